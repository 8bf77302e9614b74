// File envelopes (FileHeader, ObjectHeader, VersionMarker) and the small file helpers the engine
// shares: path building, stamping, block copies, backups, identifiers, DOS wildcards.
// Streams are std::FILE* opened through pc::dos::fopen (DOS paths); handles are pc::dos handles.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

// ---------------------------------------------------------------- little-endian fields
inline uint16_t get_le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t get_le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void put_le16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void put_le32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
// Stream forms: true when every byte was transferred.
bool read_le16(std::FILE* f, uint16_t& v);
bool read_le32(std::FILE* f, uint32_t& v);
bool write_le16(std::FILE* f, uint16_t v);
bool write_le32(std::FILE* f, uint32_t v);
// Bytes from the position to the stream's end, or to the offset `limit` when that comes first
// (limit < 0: none); -1 when the stream cannot tell or the position lies past the limit.
long stream_bytes_left(std::FILE* f, long limit = -1);

// A stream that closes itself however the function is left. It stands where a FILE* does;
// release() hands the stream on, close() closes it now and says whether the last writes reached
// the file.
class file_stream {
 public:
  file_stream() = default;
  explicit file_stream(std::FILE* f) : f_(f) {}
  ~file_stream() { reset(); }
  file_stream(file_stream&& o) noexcept : f_(o.release()) {}
  file_stream& operator=(file_stream&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  file_stream(const file_stream&) = delete;
  file_stream& operator=(const file_stream&) = delete;

  operator std::FILE*() const { return f_; }
  std::FILE* get() const { return f_; }
  std::FILE* release() {
    std::FILE* f = f_;
    f_ = nullptr;
    return f;
  }
  void reset(std::FILE* f = nullptr) {
    if (f_) std::fclose(f_);
    f_ = f;
  }
  bool close() {
    std::FILE* f = release();
    return f && std::fclose(f) == 0;
  }

 private:
  std::FILE* f_ = nullptr;
};

// ---------------------------------------------------------------- envelopes
inline constexpr uint16_t FILE_HEADER_MAGIC = 0xF1E7;
inline constexpr uint16_t OBJECT_HEADER_MAGIC = 0xF1EF;
inline constexpr uint16_t VERSION_MARKER_MAGIC = 0xF1DF;   // also the extension block before an ObjectHeader

// At the start of a file, 76 bytes: magic, length (the whole file's, header included, after stamping),
// 70 bytes of text: a 16-bit stamp counter in bytes 0-1, a NUL-terminated name from byte 11 on.
struct FileHeader {
  static constexpr size_t kSize = 76;
  static constexpr size_t kTextSize = 70;
  static constexpr size_t kNameOffset = 11;

  uint16_t magic;
  uint32_t length;
  uint8_t text[kTextSize];

  FileHeader() { clear(); }
  void clear();
  // The name in the text, always terminated within the text.
  const char* name() const;
  void set_name(const char* name);   // cut to what fits the text
  uint16_t stamp_count() const { return get_le16(text); }
  void set_stamp_count(uint16_t n) { put_le16(text, n); }

  void to_bytes(uint8_t out[kSize]) const;
  static FileHeader from_bytes(const uint8_t in[kSize]);
  // 1 when a FileHeader stood at the position and was read; otherwise 0, the position unchanged and
  // the header's name emptied.
  static int read(std::FILE* stream, FileHeader& header);
  static int read_handle(int handle, FileHeader& header);
  // The 76 bytes; 1 when written.
  static int write(std::FILE* stream, const FileHeader& header);
};

// In front of one record inside a file, 16 bytes: magic, length (record + 16), name[10] NUL-padded.
struct ObjectHeader {
  static constexpr size_t kSize = 16;
  static constexpr size_t kNameSize = 10;

  uint16_t magic;
  uint32_t length;
  char name[kNameSize];

  ObjectHeader() { clear(); }
  void clear();
  void set_name(const char* name);   // cut to 10 characters
  // The name as a terminated string (it may fill all 10 bytes on disk).
  void name_string(char out[kNameSize + 1]) const;

  void to_bytes(uint8_t out[kSize]) const;
  static ObjectHeader from_bytes(const uint8_t in[kSize]);
  // Skips an extension block {0xF1DF, n, n bytes} first (it stays consumed). 1 when an ObjectHeader was
  // read; otherwise 0, the position back where the header would have stood and the name cleared.
  static int read(std::FILE* stream, ObjectHeader& header);
  static int read_handle(int handle, ObjectHeader& header);
  // Sets the length to record_length + 16 and writes the header; 0 when the write fails.
  static int write(std::FILE* stream, ObjectHeader& header, uint32_t record_length);
};

// In front of versioned lists, 4 bytes: magic, version.
struct VersionMarker {
  static constexpr size_t kSize = 4;
  uint16_t magic = VERSION_MARKER_MAGIC;
  uint16_t version = 0;

  // 1 when a marker stood at the position and was consumed (the version is not returned), else 0.
  static int check(std::FILE* stream);
  // Writes magic and version; 1 when written.
  int write(std::FILE* stream) const;
};

// 1 when the next 16-bit word equals magic; the position never moves.
int peek_magic(std::FILE* stream, uint16_t magic);
// The next byte (0..255) without consuming it, -1 at the end; its position becomes the read position
// that a class-4 error report shows.
int peek_type_byte(std::FILE* stream);
// Skips a FileHeader standing at the position: 1 when one was skipped.
int skip_file_header(std::FILE* stream);

// Puts the header in front of the file through the temporary file "QZSQZSQZ.XYZ" beside it: the length
// becomes the stamped file's length and the stamp counter goes up by one. 1 when done, 0 when the
// temporary file could not be written (the file is then untouched). A file that cannot be opened is a
// coded error of class 0.
int stamp_file(const char* name, FileHeader& header);
int stamp_file_ext(const char* base, const char* ext, FileHeader& header);

// ---------------------------------------------------------------- file utilities
// dir and name joined with one backslash, in one of four rotating 128-character buffers (a result
// stays valid for four further calls). Longer results are cut.
const char* build_path(const char* dir, const char* name);
const char* build_path_ext(const char* dir, const char* name, const char* ext);

// Copies count bytes from src to dst in blocks of 2048; a failed write is fatal ("Data could not be
// written"). Returns the bytes copied: a short read shortens the copy.
int32_t copy_stream_block(std::FILE* dst, std::FILE* src, int32_t count);
// Copies the rest of a DOS file to dst; a failed write is fatal. Returns the bytes copied.
int32_t copy_handle_to_stream(std::FILE* dst, int handle);

// Renames the file to its backup name ("MENU.QZM" -> "MENU.BKM", "save.dat" -> "SAVE.bak", a name
// without an extension gets ".bak"); only the file-name part is looked at for the extension.
// The rename's result, 0 on success.
int make_backup(const char* name);
int make_backup_ext(const char* base, const char* ext);
// The backup name that make_backup uses, into out (size bytes).
void backup_name(const char* name, char* out, size_t size);

// Turns a name, in place, into an identifier for generated header files ("Büro-Menü 2" -> "BURO_MENU_2").
char* make_identifier(char* name);
// Appends one formatted line (at most 199 bytes) of a generated header file to OUT.
void append_format(std::vector<char>& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes a generated header file: "IDENT.h" beside NAME, IDENT being NAME's last part (after its
// last backslash, slash or drive colon) as make_identifier spells it, its bytes TEXT(IDENT).
// 1, or 0 when the file cannot be written.
int32_t write_header_file(const char* name, const std::function<std::vector<char>(const char* ident)>& text);
// DOS wildcard match: the pattern is upper-cased, the name compared as it is. 1 or 0.
int wildcard_match(const char* name, const char* pattern);
// 1 when a normal file of that name (or matching that pattern) exists.
int file_exists(const char* name);
// The length of the named file; a file that cannot be opened is a coded error of class 0.
int32_t file_length(const char* name);
// A stream positioned at the named entry of the main resource library.
std::FILE* open_main_resource(const char* name);
