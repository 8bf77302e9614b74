// Text resources: text, strings and array.
#include "engine/core/qztext.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "engine/core/qzerror.h"
#include "engine/core/qzres.h"

namespace {

constexpr int32_t kMaxCount = 32767;    // counts and string lengths are signed 16-bit
// Size of the stack block in write_line: longer lines are shifted and written in pieces of this
// size, so no heap memory is needed.
constexpr size_t kWriteBlock = 2048;

// Where the data of a main-library entry ends in the library file: a text read by id must not run
// into the next entry. -1 for an entry taken from an external file (its stream is that file).
long entry_end(int16_t id) {
  const int i = main_resource.find_id(id);
  if (i < 0) return -1;
  const qzres_entry& e = main_resource.entry(i);
  return e.state == QZR_STORED ? long(e.offset) + long(e.size) : -1;
}

// The version byte, or -1 when it is not one of 96, 97, 98. Records the read position for the
// class-4 report.
int peek_version(std::FILE* f) {
  const int v = peek_type_byte(f);
  return v >= TEXT_PLAIN && v <= TEXT_INDEXED ? v : -1;
}

// size and count after the version byte.
bool read_size_count(std::FILE* f, int32_t& size, int16_t& count) {
  uint32_t s = 0;
  uint16_t c = 0;
  if (!read_le32(f, s) || !read_le16(f, c)) return false;
  // Both fields are read unsigned and reinterpreted as signed, so a stored count of 0xFFFF arrives
  // as -1. Nothing is rejected here; callers test for negative values before they use a field as a
  // length.
  size = int32_t(s);
  count = int16_t(c);
  return true;
}

// One line up to its line feed (not kept), at most limit bytes. False when the stream ends before a
// byte or a line feed was read; a last line that the end of the stream cuts counts as a line.
bool read_line(std::FILE* f, std::string& line, long limit, bool& had_feed) {
  line.clear();
  had_feed = false;
  for (long n = 0; n < limit; n++) {
    const int c = std::getc(f);
    if (c == EOF) break;
    if (c == '\n') {
      had_feed = true;
      return true;
    }
    line.push_back(char(c));
  }
  return !line.empty();
}

void lower_bytes(std::string& line) {
  // The subtraction wraps modulo 256: a stored 75 becomes 65, a stored 5 becomes 251.
  for (char& c : line) c = char(uint8_t(c) - TEXT_SHIFT);
}

// Writes the bytes (raised by shift) and a line feed; false when the write fails.
bool write_line(std::FILE* f, const char* s, size_t n, uint8_t shift) {
  // The shifted bytes go into a copy because the source belongs to a string or cell that must stay
  // unchanged.
  char block[kWriteBlock];
  while (n > 0) {
    const size_t k = std::min(n, sizeof block);
    for (size_t i = 0; i < k; i++) block[i] = char(uint8_t(s[i]) + shift);
    if (std::fwrite(block, 1, k, f) != k) return false;
    s += k;
    n -= k;
  }
  // The feed is written unshifted, since the readers look for line ends in the stored bytes before
  // lowering anything.
  return std::fputc('\n', f) != EOF;
}

// Closes a stream that was written; a failed close (data not flushed) is a write error.
int32_t close_written(std::FILE* f, int32_t result) {
  // The close comes first in the condition, so the stream is closed even after a failed write. A
  // result of 0 skips the second report, as the writer has already raised its own error.
  if (std::fclose(f) != 0 && result) {
    set_error_class(ERR_READWRITE);
    return fail_on_error();
  }
  return result;
}

// Goes back to pos, writes the s32 size (and the s16 count when count >= 0), returns to the end.
bool patch_size(std::FILE* f, long pos, int32_t size, int32_t count) {
  const long end = std::ftell(f);
  if (end < 0 || std::fseek(f, pos, SEEK_SET) != 0) return false;
  if (!write_le32(f, uint32_t(size))) return false;
  if (count >= 0 && !write_le16(f, uint16_t(count))) return false;
  return std::fseek(f, end, SEEK_SET) == 0;
}

// A cell's text length, never beyond its width.
size_t cell_length(const char* cell, int16_t width) {
  // A cell filled to its last byte has no zero, and a plain strlen would run on into the next
  // cell.
  const void* end = std::memchr(cell, 0, size_t(width));
  return end ? size_t(static_cast<const char*>(end) - cell) : size_t(width);
}

char g_empty_line[1] = {};

}  // namespace

// ================================================================ text

void text::clear() {
  count_ = 0;
  lines_.clear();
  lines_.shrink_to_fit();
  buffer_.clear();
  buffer_.shrink_to_fit();
}

// Reads all lines in one block and splits it in place: each line feed becomes a zero and lines_
// keeps the start of each line. With size 6 and the lines "ab" and "cd", the pointers are at bytes
// 0 and 3. The error class is set ahead of each step because fail_on_error() takes no argument
// saying what failed.
int32_t text::read_lines(std::FILE* f, long end, bool& ok) {
  ok = false;
  clear();
  SET_ERROR_LOCATION();
  FileHeader::read(f, header_);
  set_error_class(ERR_VERSION);
  const int version = peek_version(f);
  if (version < 0) return fail_on_error();
  // Peeking left the version byte in the stream; it must be consumed before size and count can be
  // read.
  std::fgetc(f);

  set_error_class(ERR_READWRITE);
  int32_t size = 0;
  int16_t count = 0;
  if (!read_size_count(f, size, count)) return fail_on_error();
  if (size < 0 || count < 0) {
    set_error_class(ERR_FORMAT);
    return fail_on_error();
  }
  // The offset table and the lines must be in the file: a size beyond it is a short read.
  const long table = version == TEXT_INDEXED ? 4L * count : 0;
  const long avail = stream_bytes_left(f, end);
  // Comparing size with avail - table, after table is known to fit, keeps the sum of the two from
  // overflowing. This also bounds the allocation below by what the file really holds.
  if (avail < 0 || table > avail || size > avail - table) return fail_on_error();
  // The offsets are skipped, not used: the lines are found by their feeds, so version 98 loads
  // like 97 from here on.
  if (table && std::fseek(f, table, SEEK_CUR) != 0) return fail_on_error();

  set_error_class(ERR_MEMORY);
  try {
    lines_.resize(size_t(count));
  } catch (const std::bad_alloc&) {
    coded_error(ERR_MEMORY, "text::load txoff");
    return 0;
  }
  try {
    buffer_.resize(size_t(size) + 1);   // one byte more: the buffer always ends in a zero
  } catch (const std::bad_alloc&) {
    clear();
    coded_error(ERR_MEMORY, "text::load");
    return 0;
  }

  // The allocations changed the class to memory; a short read must be reported as a read error
  // again.
  set_error_class(ERR_READWRITE);
  if (std::fread(buffer_.data(), 1, size_t(size), f) != size_t(size)) {
    clear();
    return fail_on_error();
  }

  // Every line must end with its line feed inside the buffer.
  const bool shifted = version != TEXT_PLAIN;
  char* const base = buffer_.data();
  size_t pos = 0;
  for (int16_t i = 0; i < count; i++) {
    char* line = base + pos;
    // pos equals size once the block is used up. A count larger than the number of feeds therefore
    // ends here as a format error.
    char* feed = pos < size_t(size) ? static_cast<char*>(std::memchr(line, '\n', size_t(size) - pos)) : nullptr;
    if (!feed) {
      clear();
      set_error_class(ERR_FORMAT);
      return fail_on_error();
    }
    // Lowering must wait until the feed is found: a stored 20 becomes 10, which a search
    // afterwards would take for a line end.
    if (shifted)
      for (char* p = line; p < feed; p++) *p = char(uint8_t(*p) - TEXT_SHIFT);
    *feed = '\0';
    // The cut is searched after lowering, so in a shifted file it is stored as 8 (254 + 10 modulo
    // 256). It only shortens the visible line; the next line still starts after the feed.
    if (char* cut = static_cast<char*>(std::memchr(line, TEXT_CUT, size_t(feed - line)))) *cut = '\0';
    lines_[size_t(i)] = line;
    pos = size_t(feed - base) + 1;
  }
  // Set only when every line has passed, so after a failed read count_ stays 0 and get() refuses
  // every number.
  count_ = count;
  set_error_class(ERR_MEMORY);
  ok = true;
  return count;
}

int32_t text::read(std::FILE* stream) {
  bool ok = false;
  // ok is dropped here, so a caller cannot tell a result of 0 for an empty text from a failure
  // that returns 0.
  return read_lines(stream, -1, ok);
}

void text::load(int16_t id) {
  SET_ERROR_LOCATION();
  load_library_entry(id, "text", [this, id](std::FILE* f) {
    bool ok = false;
    read_lines(f, entry_end(id), ok);
    // Returns 1 and not the line count, because a valid text without lines would otherwise hand
    // back 0 like a failed one.
    return ok ? 1 : 0;
  });
}

int32_t text::load_file(const char* name) {
  set_file_context(name, "QZT");
  SET_ERROR_LOCATION();
  file_stream s(open_file_ext(name, "qzt", "rb"));
  if (!s.get()) return 0;
  bool ok = false;
  return read_lines(s.get(), -1, ok);
}

const char* text::get(int16_t n) const {
  if (n < 1 || n > count_) {
    SET_ERROR_LOCATION();
    fatal_error("Trying to access unknown text (%d) in text (max: %d)", int(n), int(count_));
    // Reached only if fatal_error returns; the caller still gets a valid empty line.
    return g_empty_line;
  }
  return lines_[size_t(n - 1)];
}

// Fetches one line through the offset table without loading the text, so only version 98 will do.
// The checks of load are repeated for this single line, and on any error buffer is left untouched.
char* text::get_relative(int16_t id, int16_t n, int16_t max, char* buffer) {
  SET_ERROR_LOCATION();
  file_stream s(main_resource.seek_id(id));
  if (!s.get()) return buffer;
  std::FILE* f = s.get();
  FileHeader header;
  FileHeader::read(f, header);
  set_error_class(ERR_VERSION);
  if (peek_type_byte(f) != TEXT_INDEXED) {
    SET_ERROR_LOCATION();
    fatal_error("Wrong text version");
    return buffer;
  }
  std::fgetc(f);
  set_error_class(ERR_READWRITE);

  int32_t size = 0;
  int16_t count = 0;
  // A failed read is not reported at once: head skips the lookup, found stays false and the common
  // error below covers it.
  const bool head = read_size_count(f, size, count);
  if (head && (n < 1 || n > count)) {
    SET_ERROR_LOCATION();
    fatal_error("Trying to access unknown filetext (%d) in text (max: %d)", int(n), int(count));
    return buffer;
  }

  // The line must start inside the lines and end with its line feed before their end.
  std::string line;
  bool found = false;
  if (head && size >= 0) {
    const long table = std::ftell(f);
    const long avail = stream_bytes_left(f, entry_end(id));
    const long lines_start = table + 4L * count;
    const long lines_end = lines_start + size;
    uint32_t offset = 0;
    if (table >= 0 && avail >= 0 && lines_end <= table + avail &&
        std::fseek(f, table + 4L * (n - 1), SEEK_SET) == 0 && read_le32(f, offset)) {
      // Offset n counts from its own end, which is table + 4n. With two lines, a first offset of 4
      // skips the second offset and gives table + 8, the start of the lines.
      const long at = table + 4L * n + long(int32_t(offset));
      bool had_feed = false;
      if (int32_t(offset) >= 0 && at >= lines_start && at < lines_end && std::fseek(f, at, SEEK_SET) == 0) {
        read_line(f, line, lines_end - at, had_feed);
        // A line that runs to the end of the lines without a feed is treated as damaged, as in
        // read_lines.
        found = had_feed;
      }
    }
  }
  if (!found) {
    SET_ERROR_LOCATION();
    fatal_error("Couldn't read relative text (%d)", int(n));
    return buffer;
  }
  lower_bytes(line);
  // The length stops at a zero byte first and then at a cut before it, which matches what a reader
  // of text::get sees.
  size_t len = std::strlen(line.c_str());
  if (const void* cut = std::memchr(line.data(), TEXT_CUT, len)) len = size_t(static_cast<const char*>(cut) - line.data());
  // Always terminated: a longer line is cut to max - 1 characters.
  if (buffer && max > 0) {
    // With max 10 up to 9 characters are copied and the zero follows; with max 1 the result is an
    // empty string.
    len = std::min(len, size_t(max - 1));
    std::memcpy(buffer, line.data(), len);
    buffer[len] = '\0';
  }
  return buffer;
}

// ================================================================ string

char* string::set(const char* t) {
  if (!t) return nullptr;
  const size_t len = std::min(std::strlen(t), size_t(kMaxCount));
  char* copy = nullptr;
  if (len) {
    copy = new (std::nothrow) char[len + 1];
    if (!copy) {
      SET_ERROR_LOCATION();
      coded_error(ERR_MEMORY, "string");
      return text_;
    }
    std::memcpy(copy, t, len);
    copy[len] = '\0';
  }
  delete[] text_;
  text_ = copy;
  length_ = int16_t(len);
  return text_;
}

// ================================================================ strings

void strings::clear() {
  for (string* s : list_) delete s;
  list_.clear();
}

int16_t strings::add(int16_t k) {
  if (k <= 0) return -1;
  // Keeps the size within 32767, the largest number that count() and the 16-bit count in the file
  // can carry.
  if (int32_t(list_.size()) + k > kMaxCount) {
    SET_ERROR_LOCATION();
    coded_error(ERR_MEMORY, "str add");
    return -1;
  }
  try {
    // Reserving first means that push_back below cannot throw and lose a string that was just
    // allocated.
    list_.reserve(list_.size() + size_t(k));
  } catch (const std::bad_alloc&) {
    SET_ERROR_LOCATION();
    coded_error(ERR_MEMORY, "str add");
    return -1;
  }
  for (int16_t i = 0; i < k; i++) {
    string* s = new (std::nothrow) string;
    if (!s) {
      SET_ERROR_LOCATION();
      coded_error(ERR_MEMORY, "str add2");
      return -1;
    }
    list_.push_back(s);
  }
  // With 5 strings present and k = 3 the list has 8, and 8 - 3 + 1 gives 6, the first new number.
  return int16_t(int32_t(list_.size()) - k + 1);
}

string* strings::get(int16_t n) const {
  if (n < 1 || n > count()) {
    static string none;
    SET_ERROR_LOCATION();
    fatal_error("Trying to access unknown text (%d) in strings (%s max: %d)", int(n), header_.name(), int(count()));
    return &none;
  }
  return list_[size_t(n - 1)];
}

int16_t strings::first_empty() const {
  for (size_t i = 0; i < list_.size(); i++)
    if (list_[i]->length() == 0) return int16_t(i + 1);
  return 0;
}

void strings::kill(int16_t n) {
  if (n < 1 || n > count()) {
    SET_ERROR_LOCATION();
    fatal_error("Trying to kill unknown string (%d) in strings (max: %d)", int(n), int(count()));
    return;
  }
  // Frees the text but keeps the entry, so the numbers of the other strings do not change and
  // first_empty() can offer this one again.
  list_[size_t(n - 1)]->set("");
}

int32_t strings::read(std::FILE* f) { return read_until(f, -1); }

// Reads line by line with count deciding how many; size is read only to get past it. Unlike text,
// the last line may lack its feed, and a 0xFE byte stays in the string instead of cutting it.
int32_t strings::read_until(std::FILE* f, long end) {
  clear();
  SET_ERROR_LOCATION();
  FileHeader::read(f, header_);
  set_error_class(ERR_VERSION);
  const int version = peek_version(f);
  if (version < 0) return fail_on_error();
  set_error_class(ERR_READWRITE);
  std::fgetc(f);
  int32_t size = 0;
  int16_t count = 0;
  if (!read_size_count(f, size, count)) return fail_on_error();
  if (count < 0) {
    set_error_class(ERR_FORMAT);
    return fail_on_error();
  }
  // Each line takes at least its line feed: a count beyond the file is a missing line.
  const long table = version == TEXT_INDEXED ? 4L * count : 0;
  const long avail = stream_bytes_left(f, end);
  if (avail < 0 || table + count > avail) return fail_on_error();
  if (table && std::fseek(f, table, SEEK_CUR) != 0) return fail_on_error();

  // For a count of 0 add returns -1 and the list stays empty; the loop does nothing and the result
  // is still 1.
  add(count);
  std::string line;
  long left = avail - table;
  for (string* s : list_) {
    bool had_feed = false;
    if (!read_line(f, line, left, had_feed)) {
      clear();
      return fail_on_error();
    }
    // left counts stored bytes including the feed: with 10 left, a line of 3 and its feed leave 6.
    // It keeps the next line inside the library entry.
    left -= long(line.size()) + (had_feed ? 1 : 0);
    if (version != TEXT_PLAIN) lower_bytes(line);
    s->set(line.c_str());
  }
  return 1;
}

void strings::load(int16_t id) {
  SET_ERROR_LOCATION();
  load_library_entry(id, "strings", [this, id](std::FILE* f) { return read_until(f, entry_end(id)); });
}

int32_t strings::load_file(const char* name) {
  set_file_context(name, "QZT");
  SET_ERROR_LOCATION();
  file_stream s(open_file_ext(name, "qzt", "rb"));
  return s.get() ? read(s.get()) : 0;
}

int32_t strings::write(std::FILE* f) const {
  SET_ERROR_LOCATION();
  set_error_class(ERR_READWRITE);
  if (std::fputc(TEXT_INDEXED, f) == EOF) return fail_on_error();
  const long pos = std::ftell(f);
  const int16_t n = count();
  // The size is written as 0 for now and patched once the lines are out; pos remembers where it
  // stands.
  if (pos < 0 || !write_le32(f, 0) || !write_le16(f, uint16_t(n))) return fail_on_error();
  // d is the distance from the end of the current offset to its line. For lengths 3 and 5 it
  // starts at 8: the first offset is 4 (the second offset lies between), then 4 + 4 - 4 gives 4
  // again, the bytes of the first line.
  int32_t d = 4 * int32_t(n);
  for (const string* s : list_) {
    d -= 4;
    if (!write_le32(f, uint32_t(d))) return fail_on_error();
    d += s->length() + 1;
  }
  int32_t sum = 0;
  for (const string* s : list_) {
    // An empty string stores no text, so get() is null and "" takes its place; only the feed is
    // written.
    if (!write_line(f, s->get() ? s->get() : "", size_t(s->length()), TEXT_SHIFT)) return fail_on_error();
    sum += s->length() + 1;
  }
  if (!patch_size(f, pos, sum, -1)) return fail_on_error();
  return 1;
}

int32_t strings::save_file(const char* name) const {
  set_file_context(name, "QZT");
  SET_ERROR_LOCATION();
  std::FILE* f = open_file_ext(name, "qzt", "wb");
  if (!f) return 0;
  // The argument write(f) is evaluated before close_written is entered, so all data is written
  // before the stream is closed.
  return close_written(f, write(f));
}

// ================================================================ array

// A cell holds at least its terminating zero.
array::array(int16_t width) : width_(width > 0 ? width : 1) {}

// width_ and header_ stay, so the array can be filled again with cells of the same width.
void array::reset() {
  count_ = 0;
  all_empty_ = 1;
  table_.clear();
  table_.shrink_to_fit();
  storage_.clear();
  storage_.shrink_to_fit();
}

int16_t array::add(int16_t k) {
  if (k <= 0) return -1;
  if (int32_t(count_) + k > kMaxCount) {
    SET_ERROR_LOCATION();
    coded_error(ERR_MEMORY, "array add");
    return -1;
  }
  const size_t n = size_t(count_) + size_t(k);
  const char* old_base = storage_.data();
  try {
    // Reserved before the storage changes, so the push_back calls below cannot throw once the
    // cells have moved.
    table_.reserve(n);
  } catch (const std::bad_alloc&) {
    SET_ERROR_LOCATION();
    coded_error(ERR_MEMORY, "array add");
    return -1;
  }
  try {
    // New cells are filled with zeros, which makes them empty strings and lets read_until copy
    // lines without adding a terminator.
    storage_.resize(n * size_t(width_), '\0');
  } catch (const std::bad_alloc&) {
    SET_ERROR_LOCATION();
    coded_error(ERR_MEMORY, "array add2");
    return -1;
  }
  // The storage may have moved: each entry keeps its cell, so a sorted order survives.
  char* base = storage_.data();
  for (char*& cell : table_) cell = base + (cell - old_base);
  for (size_t i = size_t(count_); i < n; i++) table_.push_back(base + i * size_t(width_));
  count_ = int16_t(n);
  all_empty_ = 0;
  // Growing from 6 to 10 cells with k = 4 returns 7, the first new cell.
  return int16_t(count_ - k + 1);
}

// n is a position in the current table order, so after sort() the same number may mean another
// cell. The pointer goes stale when add() moves the storage or reset() frees it.
char* array::get(int16_t n) const {
  if (n < 1 || n > count_) {
    SET_ERROR_LOCATION();
    fatal_error("Trying to access unknown text (%d) in array (max: %d)", int(n), int(count_));
    // The line is handed out writable, so text left in it by an earlier caller is removed first.
    g_empty_line[0] = '\0';
    return g_empty_line;
  }
  return table_[size_t(n - 1)];
}

void array::kill(int16_t n) {
  if (n < 1 || n > count_) {
    SET_ERROR_LOCATION();
    fatal_error("Trying to kill unknown text (%d) in array (max: %d)", int(n), int(count_));
    return;
  }
  // Clears the whole width, not just the first byte, so no old text remains behind the terminator.
  std::memset(table_[size_t(n - 1)], 0, size_t(width_));
  for (const char* cell : table_)
    if (cell[0]) return;
  all_empty_ = 1;
}

void array::clear_all() {
  // Only the contents go: the count and the table order, sorted or not, stay as they were.
  std::fill(storage_.begin(), storage_.end(), '\0');
  all_empty_ = 1;
}

int16_t array::first_empty() const {
  for (size_t i = 0; i < table_.size(); i++)
    if (!table_[i][0]) return int16_t(i + 1);
  return 0;
}

void array::sort() {
  if (count_ < 2) return;
  // Empty cells go last and keep their order among themselves.
  std::stable_sort(table_.begin(), table_.end(), [](const char* a, const char* b) {
    // Testing a first makes two empty cells compare equal, which stable_sort needs for a
    // consistent order. "b", "", "a" becomes "a", "b", "".
    if (!a[0]) return false;
    if (!b[0]) return true;
    return std::strcmp(a, b) < 0;
  });
}

int32_t array::read(std::FILE* f) { return read_until(f, -1); }

// Accepts plain lines only and copies each into its own cell. As in strings, count decides how
// many lines are read, size is only passed over, and the last line may end with the file instead
// of a feed.
int32_t array::read_until(std::FILE* f, long end) {
  reset();
  SET_ERROR_LOCATION();
  FileHeader::read(f, header_);
  set_error_class(ERR_VERSION);
  if (peek_type_byte(f) != TEXT_PLAIN) return fail_on_error();
  set_error_class(ERR_READWRITE);
  std::fgetc(f);
  int32_t size = 0;
  int16_t count = 0;
  if (!read_size_count(f, size, count)) return fail_on_error();
  if (count < 0) {
    set_error_class(ERR_FORMAT);
    return fail_on_error();
  }
  const long avail = stream_bytes_left(f, end);
  if (avail < 0 || count > avail) return fail_on_error();

  add(count);
  std::string line;
  long left = avail;
  for (int16_t i = 0; i < count; i++) {
    bool had_feed = false;
    if (!read_line(f, line, left, had_feed)) {
      reset();
      return fail_on_error();
    }
    left -= long(line.size()) + (had_feed ? 1 : 0);
    // One byte is kept for the terminator: width 8 takes at most 7 characters. A longer line is an
    // error and is not cut, and the cells already read are dropped.
    if (line.size() >= size_t(width_)) {
      reset();
      SET_ERROR_LOCATION();
      coded_error(ERR_STANDARD, "Text too large for array");
      return 0;
    }
    std::memcpy(table_[size_t(i)], line.data(), line.size());
  }
  all_empty_ = 0;
  return 1;
}

void array::load(int16_t id) {
  SET_ERROR_LOCATION();
  load_library_entry(id, "array", [this, id](std::FILE* f) { return read_until(f, entry_end(id)); });
}

int32_t array::load_file(const char* name) {
  set_file_context(name, "QZT");
  SET_ERROR_LOCATION();
  file_stream s(open_file_ext(name, "qzt", "rb"));
  return s.get() ? read(s.get()) : 0;
}

int32_t array::write(std::FILE* f) const {
  SET_ERROR_LOCATION();
  set_error_class(ERR_READWRITE);
  if (std::fputc(TEXT_PLAIN, f) == EOF) return fail_on_error();
  const long pos = std::ftell(f);
  if (pos < 0 || !write_le32(f, 0) || !write_le16(f, uint16_t(count_))) return fail_on_error();
  int32_t sum = 0;
  // Cells are written in table order, so a sorted array is saved sorted and gets that order as its
  // numbering when read back.
  for (const char* cell : table_) {
    const size_t len = cell_length(cell, width_);
    if (!write_line(f, cell, len, 0)) return fail_on_error();
    sum += int32_t(len) + 1;
  }
  if (!patch_size(f, pos, sum, count_)) return fail_on_error();
  return 1;
}

int32_t array::save_file(const char* name) const {
  set_file_context(name, "QZT");
  SET_ERROR_LOCATION();
  std::FILE* f = open_file_ext(name, "qzt", "wb");
  if (!f) return 0;
  // As in strings::save_file, the writer has finished before the close, whose own failure turns a
  // successful result into a write error.
  return close_written(f, write(f));
}
