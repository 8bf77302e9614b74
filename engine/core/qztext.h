// Text resources: files of numbered lines (".QZT"), loaded from the main resource library by id or
// from disk. `text` holds all lines in one read-only buffer, `strings` a list of changeable strings,
// `array` fixed-width cells that can be sorted. Lines are numbered from 1.
//
// File: an optional FileHeader; the version byte (96 plain lines, 97 shifted lines, 98 shifted lines
// with a table of line offsets); size (s32, the bytes of all lines with their line feeds); count (s16);
// for 98 count s32 offsets (offset i: from the end of offset i to the first byte of line i); the lines,
// each ended by a line feed. In shifted lines every byte before the line feed is stored raised by
// TEXT_SHIFT (modulo 256).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/core/qzfile.h"

enum : uint8_t { TEXT_PLAIN = 96, TEXT_SHIFTED = 97, TEXT_INDEXED = 98 };

// The raise of shifted lines. 10 is the one value for which no byte of a zero-terminated string is
// stored as a line feed: only a zero byte would be.
inline constexpr uint8_t TEXT_SHIFT = 10;

// A byte 0xFE ends the visible part of a `text` line.
inline constexpr uint8_t TEXT_CUT = 0xFE;

class text {
 public:
  text() = default;
  text(const text&) = delete;
  text& operator=(const text&) = delete;

  // Text resource id of the main library; every failure is fatal. Loading again replaces the lines.
  void load(int16_t id);
  // NAME.qzt from the disk: the line count, 0 when the file cannot be opened or is damaged (below the
  // severe exit level).
  int32_t load_file(const char* name);
  // Reads a text file at the stream's position: the line count, or fail_on_error() when damaged.
  int32_t read(std::FILE* stream);

  // Line n (1 to count), zero-terminated; any other n is fatal.
  const char* get(int16_t n) const;
  int16_t count() const { return count_; }
  const FileHeader& header() const { return header_; }

  // Line n of text resource id (version 98) straight from the main library, into buffer: at most max
  // bytes, always terminated when max is above 0. Errors are fatal. Returns buffer.
  static char* get_relative(int16_t id, int16_t n, int16_t max, char* buffer);

 private:
  // As read(), the text ending before the stream position end (-1: the end of the file); ok tells
  // success apart from an empty text.
  int32_t read_lines(std::FILE* stream, long end, bool& ok);
  void clear();

  int16_t count_ = 0;
  std::vector<char*> lines_;   // into buffer_
  std::vector<char> buffer_;   // the lines, each terminated
  FileHeader header_;
};

// One changeable line of a `strings` list.
class string {
 public:
  string() = default;
  ~string() { delete[] text_; }
  string(const string&) = delete;
  string& operator=(const string&) = delete;

  // Replaces the text with a copy (at most 32767 characters); an empty text stores none. A none
  // argument changes nothing and returns none. Returns the stored text.
  char* set(const char* text);
  char* get() const { return text_; }
  int16_t length() const { return length_; }

 private:
  char* text_ = nullptr;
  int16_t length_ = 0;
};

class strings {
 public:
  strings() = default;
  ~strings() { clear(); }
  strings(const strings&) = delete;
  strings& operator=(const strings&) = delete;

  void clear();
  // As text::load; failures of the reader are fatal ("strings::load (%d)").
  void load(int16_t id);
  // NAME.qzt: the reader's result, 0 when the file cannot be opened.
  int32_t load_file(const char* name);
  // Reads a text file of any version into the list (which is emptied first); 1 or fail_on_error().
  int32_t read(std::FILE* stream);
  // Version 98 without a FileHeader; 1 or fail_on_error().
  int32_t write(std::FILE* stream) const;
  // NAME.qzt, opened "wb": the writer's result, 0 when it cannot be created.
  int32_t save_file(const char* name) const;

  // String n (1 to count); any other n is fatal.
  string* get(int16_t n) const;
  int16_t count() const { return int16_t(list_.size()); }
  // Appends k empty strings: the number of the first, -1 for k <= 0.
  int16_t add(int16_t k);
  // The number of the first string of length 0, or 0.
  int16_t first_empty() const;
  // Empties string n; any other n than 1 to count is fatal.
  void kill(int16_t n);
  const FileHeader& header() const { return header_; }

 private:
  // As read(), the text ending before the stream position end (-1: the end of the file).
  int32_t read_until(std::FILE* stream, long end);

  std::vector<string*> list_;   // owned
  FileHeader header_;
};

// Fixed-width cells, each a zero-terminated string shorter than the width. Reads and writes version 96
// only.
class array {
 public:
  explicit array(int16_t width);
  ~array() = default;
  array(const array&) = delete;
  array& operator=(const array&) = delete;

  // Frees everything: count 0, the all-empty flag set.
  void reset();
  void load(int16_t id);                 // fatal on failure ("array::load (%d)")
  int32_t load_file(const char* name);   // NAME.qzt; 0 when it cannot be opened
  // The array is emptied first; a line of the width or longer is fatal. 1 or fail_on_error().
  int32_t read(std::FILE* stream);
  int32_t write(std::FILE* stream) const;
  int32_t save_file(const char* name) const;

  // Cell n (1 to count); any other n is fatal.
  char* get(int16_t n) const;
  // Appends k empty cells (and clears the all-empty flag): the number of the first, -1 for k <= 0.
  int16_t add(int16_t k);
  // Empties cell n (fatal outside 1 to count); sets the all-empty flag when no filled cell remains.
  void kill(int16_t n);
  void clear_all();
  // The number of the first empty cell, or 0.
  int16_t first_empty() const;
  int16_t count() const { return count_; }
  int16_t width() const { return width_; }
  bool is_empty() const { return all_empty_ != 0; }
  // The cell pointers in their current (possibly sorted) order.
  char* const* table() const { return table_.data(); }
  // Sorts the table (the cells do not move): byte order, empty cells last.
  void sort();
  const FileHeader& header() const { return header_; }

 private:
  int32_t read_until(std::FILE* stream, long end);

  int16_t count_ = 0;
  int16_t width_;
  uint8_t all_empty_ = 1;
  std::vector<char*> table_;   // into storage_
  std::vector<char> storage_;  // count × width bytes
  FileHeader header_;
};
