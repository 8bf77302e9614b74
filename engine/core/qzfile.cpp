// File envelopes and file utilities.
#include "engine/core/qzfile.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>

#include "engine/core/qzerror.h"
#include "engine/core/qzres.h"
#include "platform/pc.h"

namespace {

// Reads and writes the tagged headers that precede file data, and provides the file utilities
// built around them: stamping, copying, backups, path building, identifiers and wildcards. Streams
// and DOS handles share one parser per header type, which consumes a complete header or steps back
// over the bytes it tried. Stamping joins several of these parts: it writes a header to a
// temporary file, copies the old contents behind it and renames the result into place.
constexpr size_t kCopyBlock = 2048;

// The two places an envelope is read from: a stream and a DOS handle.
struct StreamIo {
  std::FILE* f;
  size_t read(void* buf, size_t n) { return std::fread(buf, 1, n, f); }
  void skip(long n) { std::fseek(f, n, SEEK_CUR); }
};
struct HandleIo {
  int h;
  size_t read(void* buf, size_t n) {
    const long got = pc::dos::read(h, buf, long(n));
    // A read error (negative) counts as 0 bytes, so the parsers handle it like the end of the
    // file.
    return got > 0 ? size_t(got) : 0;
  }
  void skip(long n) { pc::dos::seek(h, n, SEEK_CUR); }
};

// The magic is read on its own before the rest, so a file without a header costs only a two-byte
// step back. Returns 1 with the position behind the header, or 0 with it where it began. Io is
// passed by value, but the copy refers to the same stream or handle, so the caller sees the
// position move.
template <class Io>
int read_file_header(Io io, FileHeader& header) {
  uint8_t raw[FileHeader::kSize];
  const size_t got = io.read(raw, 2);
  if (got < 2) {
    // With 0 or 1 bytes available there is nothing to compare; the header is left unchanged on
    // this path.
    io.skip(-long(got));
    return 0;
  }
  if (get_le16(raw) == FILE_HEADER_MAGIC) {
    const size_t rest = io.read(raw + 2, FileHeader::kSize - 2);
    if (rest == FileHeader::kSize - 2) {
      header = FileHeader::from_bytes(raw);
      return 1;
    }
    // A header cut short by the end of the file is no header.
    io.skip(-long(2 + rest));
  } else {
    io.skip(-2);
  }
  // Clearing the first name byte is enough to make name() return an empty text; the other fields
  // keep their old values.
  header.text[FileHeader::kNameOffset] = 0;
  return 0;
}

// Works like read_file_header, but first steps over a version marker if one is there. The marker
// is not given back when no object header follows: the steps back below cover only the bytes read
// after it.
template <class Io>
int read_object_header(Io io, ObjectHeader& header) {
  uint8_t raw[ObjectHeader::kSize];
  size_t got = io.read(raw, 2);
  if (got == 2 && get_le16(raw) == VERSION_MARKER_MAGIC) {
    uint8_t count[2];
    if (io.read(count, 2) == 2) {
      io.skip(long(get_le16(count)));
      got = io.read(raw, 2);
    } else {
      // A marker cut short leaves nothing to step back over and ends in the return of 0 below.
      got = 0;
    }
  }
  if (got < 2) {
    io.skip(-long(got));
    return 0;
  }
  if (get_le16(raw) == OBJECT_HEADER_MAGIC) {
    const size_t rest = io.read(raw + 2, ObjectHeader::kSize - 2);
    if (rest == ObjectHeader::kSize - 2) {
      header = ObjectHeader::from_bytes(raw);
      return 1;
    }
    io.skip(-long(2 + rest));
  } else {
    io.skip(-2);
  }
  // The whole field is cleared, since an object name may fill it without a terminator.
  std::memset(header.name, 0, sizeof header.name);
  return 0;
}

// The extension of a path starts after the last "." of its file-name part; npos when it has none.
size_t extension_dot(const std::string& path) {
  const size_t slash = path.find_last_of("\\/:");
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return dot;
  // A dot before the last separator belongs to a directory: in "A.B\FILE" the dot is at 1 and the
  // slash at 3, so there is no extension.
  if (slash != std::string::npos && dot < slash) return std::string::npos;
  return dot;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Compares a part of a name with a part of a pattern ("?" any character, "*" the rest).
bool match_part(const char* name, size_t name_len, const char* pat, size_t pat_len) {
  for (size_t i = 0; i < pat_len; ++i) {
    // The star is tested before the name's length, so "A*" also matches "A" itself. Whatever
    // follows the star in the pattern is ignored.
    if (pat[i] == '*') return true;
    if (i >= name_len) return false;
    if (pat[i] != '?' && pat[i] != name[i]) return false;
  }
  // Without a star the lengths must agree: "AB?" matches "ABC" but neither "AB" nor "ABCD".
  return name_len == pat_len;
}

}  // namespace

// ---------------------------------------------------------------- little-endian fields

bool read_le16(std::FILE* f, uint16_t& v) {
  uint8_t b[2];
  // On a short read v keeps its previous value, but the bytes that were read stay consumed.
  if (std::fread(b, 1, 2, f) != 2) return false;
  v = get_le16(b);
  return true;
}

bool read_le32(std::FILE* f, uint32_t& v) {
  uint8_t b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  v = get_le32(b);
  return true;
}

bool write_le16(std::FILE* f, uint16_t v) {
  uint8_t b[2];
  put_le16(b, v);
  return std::fwrite(b, 1, 2, f) == 2;
}

bool write_le32(std::FILE* f, uint32_t v) {
  uint8_t b[4];
  put_le32(b, v);
  return std::fwrite(b, 1, 4, f) == 4;
}

long stream_bytes_left(std::FILE* f, long limit) {
  // Measures by seeking to the end and back, so the stream must be seekable. The position is
  // restored before the result is worked out.
  const long pos = std::ftell(f);
  if (pos < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(f);
  if (std::fseek(f, pos, SEEK_SET) != 0) return -1;
  if (limit >= 0 && limit < end) end = limit;
  // At position 100 of a 500-byte file, a limit of 300 gives 200 and a limit of 50 gives -1. A
  // negative limit means the file's real end counts.
  return end < pos ? -1 : end - pos;
}

// ---------------------------------------------------------------- FileHeader

void FileHeader::clear() {
  magic = FILE_HEADER_MAGIC;
  length = 0;
  std::memset(text, 0, sizeof text);
}

// The result normally points into this header and is valid only as long as the header is unchanged
// and alive.
const char* FileHeader::name() const {
  // A name without its terminator is returned from a copy, cut before the last text byte.
  const void* end = std::memchr(text + kNameOffset, 0, kTextSize - kNameOffset);
  if (!end) {
    // Shared by all headers on a thread: the next call that needs the copy overwrites the text
    // returned before.
    static thread_local char cut[kTextSize - kNameOffset];
    std::memcpy(cut, text + kNameOffset, sizeof cut - 1);
    cut[sizeof cut - 1] = 0;
    return cut;
  }
  return reinterpret_cast<const char*>(text + kNameOffset);
}

void FileHeader::set_name(const char* name) {
  std::memset(text + kNameOffset, 0, kTextSize - kNameOffset);
  // Copies at most one byte less than the field holds, so the zero fill above supplies the
  // terminator even for a name that is cut.
  if (name) std::strncpy(reinterpret_cast<char*>(text + kNameOffset), name, kTextSize - kNameOffset - 1);
}

// Fields are placed one by one (magic at 0, length at 2, text at 6), so padding in the struct
// never reaches the file. from_bytes must use the same offsets.
void FileHeader::to_bytes(uint8_t out[kSize]) const {
  put_le16(out, magic);
  put_le32(out + 2, length);
  std::memcpy(out + 6, text, kTextSize);
}

FileHeader FileHeader::from_bytes(const uint8_t in[kSize]) {
  FileHeader h;
  h.magic = get_le16(in);
  h.length = get_le32(in + 2);
  std::memcpy(h.text, in + 6, kTextSize);
  return h;
}

int FileHeader::read(std::FILE* stream, FileHeader& header) { return read_file_header(StreamIo{stream}, header); }

int FileHeader::read_handle(int handle, FileHeader& header) { return read_file_header(HandleIo{handle}, header); }

int FileHeader::write(std::FILE* stream, const FileHeader& header) {
  uint8_t raw[kSize];
  header.to_bytes(raw);
  return std::fwrite(raw, 1, kSize, stream) == kSize ? 1 : 0;
}

// ---------------------------------------------------------------- ObjectHeader

void ObjectHeader::clear() {
  magic = OBJECT_HEADER_MAGIC;
  length = 0;
  std::memset(name, 0, sizeof name);
}

void ObjectHeader::set_name(const char* n) {
  std::memset(name, 0, sizeof name);
  // A name as long as the field or longer fills it completely and leaves no terminator; use
  // name_string to get C text.
  if (n) std::memcpy(name, n, std::min(std::strlen(n), sizeof name));
}

void ObjectHeader::name_string(char out[kNameSize + 1]) const {
  // The field may lack a terminator, so one is added behind it; out needs room for kNameSize + 1
  // bytes.
  std::memcpy(out, name, kNameSize);
  out[kNameSize] = 0;
}

void ObjectHeader::to_bytes(uint8_t out[kSize]) const {
  put_le16(out, magic);
  put_le32(out + 2, length);
  std::memcpy(out + 6, name, kNameSize);
}

ObjectHeader ObjectHeader::from_bytes(const uint8_t in[kSize]) {
  ObjectHeader h;
  h.magic = get_le16(in);
  h.length = get_le32(in + 2);
  std::memcpy(h.name, in + 6, kNameSize);
  return h;
}

int ObjectHeader::read(std::FILE* stream, ObjectHeader& header) {
  return read_object_header(StreamIo{stream}, header);
}

int ObjectHeader::read_handle(int handle, ObjectHeader& header) {
  return read_object_header(HandleIo{handle}, header);
}

int ObjectHeader::write(std::FILE* stream, ObjectHeader& header, uint32_t record_length) {
  // The stored length includes the header itself: a record of 100 bytes is written as 100 + kSize.
  // The caller's header is changed too.
  header.length = record_length + uint32_t(kSize);
  uint8_t raw[kSize];
  header.to_bytes(raw);
  return std::fwrite(raw, 1, kSize, stream) == kSize ? 1 : 0;
}

// ---------------------------------------------------------------- VersionMarker

int VersionMarker::check(std::FILE* stream) {
  uint8_t raw[2];
  const size_t got = std::fread(raw, 1, 2, stream);
  if (got == 2 && get_le16(raw) == VERSION_MARKER_MAGIC) {
    std::fseek(stream, 2, SEEK_CUR);
    return 1;
  }
  // Steps back by what was really read, which may be 0 or 1 byte at the end of the file.
  std::fseek(stream, -long(got), SEEK_CUR);
  return 0;
}

int VersionMarker::write(std::FILE* stream) const {
  return write_le16(stream, magic) && write_le16(stream, version) ? 1 : 0;
}

// ---------------------------------------------------------------- peeks

int peek_magic(std::FILE* stream, uint16_t magic) {
  const long pos = std::ftell(stream);
  uint8_t raw[2];
  const size_t got = std::fread(raw, 1, 2, stream);
  // Restores the saved position whether or not two bytes were there; a successful seek also clears
  // the end-of-file state.
  std::fseek(stream, pos, SEEK_SET);
  return got == 2 && get_le16(raw) == magic ? 1 : 0;
}

int peek_type_byte(std::FILE* stream) {
  const long pos = std::ftell(stream);
  // Kept for error reports: fatal_error prints this position when the error class is ERR_VERSION.
  error_state.read_position = int32_t(pos);
  const int c = std::fgetc(stream);
  std::fseek(stream, pos, SEEK_SET);
  // A byte is returned as 0 to 255, so -1 cannot be confused with data.
  return c == EOF ? -1 : c;
}

int skip_file_header(std::FILE* stream) {
  // Only a whole header is skipped: one cut short by the end of the file stays where it is.
  FileHeader header;
  return FileHeader::read(stream, header);
}

// ---------------------------------------------------------------- stamping

int stamp_file(const char* name, FileHeader& header) {
  if (!name) name = "";
  std::string tmp(name);
  const size_t slash = tmp.rfind('\\');
  // The temporary file goes into the directory of the stamped file, so the final rename does not
  // have to move it elsewhere.
  tmp = (slash == std::string::npos ? std::string() : tmp.substr(0, slash + 1)) + qzres::kTempName;

  SET_ERROR_LOCATION();
  const int in = pc::dos::open(name, false);
  if (in < 0) {
    coded_error(ERR_OPEN, "%s", name);
    return 0;
  }
  const long length = pc::dos::seek(in, 0, SEEK_END);
  pc::dos::seek(in, 0, SEEK_SET);
  // The length covers the new header plus the whole old file: 1000 bytes become 1000 + kSize. The
  // seek back to 0 matters, because the copy below starts at the handle's current position.
  header.length = uint32_t(length) + uint32_t(FileHeader::kSize);
  // The count is 16 bits wide and goes from 65535 to 0. The caller's header keeps the new count
  // and length even if a later step fails.
  header.set_stamp_count(uint16_t(header.stamp_count() + 1));

  std::FILE* out = open_file(tmp.c_str(), "wb");
  if (!out) {
    pc::dos::close(in);
    return 0;
  }
  if (!FileHeader::write(out, header)) {
    std::fclose(out);
    pc::dos::close(in);
    pc::dos::remove(tmp);
    return 0;
  }
  copy_handle_to_stream(out, in);
  pc::dos::close(in);
  // Buffered data may reach the disk only at the close, so its result decides whether the copy is
  // complete. On failure the temporary file is removed and the named file has not been touched.
  if (std::fclose(out) != 0) {
    pc::dos::remove(tmp);
    return 0;
  }
  // One rename over the stamped file: it is never missing, whatever happens in between.
  if (pc::dos::rename(tmp, name) != 0) {
    pc::dos::remove(tmp);
    return 0;
  }
  return 1;
}

int stamp_file_ext(const char* base, const char* ext, FileHeader& header) {
  char name[260];
  std::snprintf(name, sizeof name, "%s.%s", base ? base : "", ext ? ext : "");
  return stamp_file(name, header);
}

// ---------------------------------------------------------------- paths

const char* build_path(const char* dir, const char* name) {
  // Four buffers are used in turn, so a result stays valid through the next three calls and is
  // overwritten by the fourth. Callers that keep a path longer must copy it.
  static char buffers[4][128];
  static int next = 0;
  char* out = buffers[next];
  next = (next + 1) & 3;
  std::string joined(dir ? dir : "");
  // An empty directory gets no backslash, which keeps the name relative. "C:" gets one, so "C:"
  // and "A.B" give "C:\A.B".
  if (!joined.empty() && joined.back() != '\\') joined += '\\';
  joined += name ? name : "";
  // Cut to the buffer, as the fixed-size buffers always were.
  const size_t n = std::min(joined.size(), size_t(127));
  std::memcpy(out, joined.data(), n);
  out[n] = 0;
  return out;
}

const char* build_path_ext(const char* dir, const char* name, const char* ext) {
  char joined[128];
  // The name with its extension is cut to 127 characters here, before the directory is put in
  // front.
  std::snprintf(joined, sizeof joined, "%s.%s", name ? name : "", ext ? ext : "");
  return build_path(dir, joined);
}

// ---------------------------------------------------------------- copies

int32_t copy_stream_block(std::FILE* dst, std::FILE* src, int32_t count) {
  char buf[kCopyBlock];
  int32_t copied = 0;
  // A count of 5000 is copied as 2048, 2048 and 904 bytes; zero or a negative count copies
  // nothing.
  while (count > 0) {
    const size_t want = count >= int32_t(kCopyBlock) ? kCopyBlock : size_t(count);
    const size_t got = std::fread(buf, 1, want, src);
    if (got > 0 && std::fwrite(buf, 1, got, dst) != got) {
      SET_ERROR_LOCATION();
      fatal_error("Data could not be written");
      return copied;
    }
    copied += int32_t(got);
    count -= int32_t(got);
    // The source ended early; the caller can tell because the result is less than the count it
    // asked for.
    if (got < want) break;
  }
  return copied;
}

int32_t copy_handle_to_stream(std::FILE* dst, int handle) {
  char buf[kCopyBlock];
  int32_t copied = 0;
  for (;;) {
    long got = pc::dos::read(handle, buf, long(kCopyBlock));
    if (got < 0) got = 0;
    if (got > 0 && std::fwrite(buf, 1, size_t(got), dst) != size_t(got)) {
      SET_ERROR_LOCATION();
      fatal_error("Data could not be written");
      return copied;
    }
    copied += int32_t(got);
    // A block that is not full marks the end. A file of exactly 4096 bytes therefore takes two
    // full reads and a third that returns 0. A read error ends the copy in the same way.
    if (got < long(kCopyBlock)) break;
  }
  return copied;
}

// ---------------------------------------------------------------- backups

void backup_name(const char* name, char* out, size_t size) {
  std::string s(name ? name : "");
  // Upper case comes first so that the "QZ" test below also finds lower-case extensions.
  // "level.qzm" becomes "LEVEL.BKM", "data.txt" becomes "DATA.bak" and "readme" becomes
  // "README.bak".
  for (char& c : s) c = upper(c);
  const size_t dot = extension_dot(s);
  if (dot == std::string::npos)
    s += ".bak";
  else if (s.compare(dot + 1, 2, "QZ") == 0)
    s.replace(dot + 1, 2, "BK");
  else
    s = s.substr(0, dot + 1) + "bak";
  std::snprintf(out, size, "%s", s.c_str());
}

int make_backup(const char* name) {
  char backup[260];
  backup_name(name, backup, sizeof backup);
  // The result is ignored because there may be no earlier backup to remove.
  pc::dos::remove(backup);
  // Returns the rename's own result, where 0 is success, unlike the functions here that return 1
  // for success.
  return pc::dos::rename(name ? name : "", backup);
}

int make_backup_ext(const char* base, const char* ext) {
  char name[260];
  std::snprintf(name, sizeof name, "%s.%s", base ? base : "", ext ? ext : "");
  return make_backup(name);
}

// ---------------------------------------------------------------- identifiers and wildcards

char* make_identifier(char* name) {
  static const unsigned char kReplaced[] = {' ', '.', ',', '-', '+', '!', 0xA7, '$', '%', '&', '/', '(', ')',
                                            '=', '?', 0xB4, '`', '\'', '#', '~', '<', '>', ';', ':', '@', '|'};
  // Works in place and keeps the length: "my file-1" becomes "MY_FILE_1". The unsigned type lets
  // codes above 127 match the table and the cases below.
  for (unsigned char* p = reinterpret_cast<unsigned char*>(name); *p; ++p) {
    if (std::memchr(kReplaced, *p, sizeof kReplaced)) *p = '_';
    if (*p >= 'a' && *p <= 'z') *p = uint8_t(*p - 'a' + 'A');
    // These codes lie outside a to z, so the case step above leaves them alone; they are folded to
    // plain letters here.
    switch (*p) {
      case 132: case 142: *p = 'A'; break;
      case 148: case 153: *p = 'O'; break;
      case 129: case 154: *p = 'U'; break;
      case 225: *p = 'S'; break;
      default: break;
    }
  }
  return name;
}

void append_format(std::vector<char>& out, const char* format, ...) {
  char line[200];
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  // vsnprintf returns the length the full text would have: for 250 characters only the 199 that
  // fit in line are appended. No terminator is added, and an error or an empty text appends
  // nothing.
  if (n > 0) out.insert(out.end(), line, line + std::min<size_t>(size_t(n), sizeof line - 1));
}

// The text callback receives the identifier and runs only after the file has been opened. For
// "SRC\my-file" the identifier is "MY_FILE" and the output is "SRC\MY_FILE.h". A dot in the name
// also becomes an underscore, so "a.b" is written to "A_B.h".
int32_t write_header_file(const char* name, const std::function<std::vector<char>(const char* ident)>& text) {
  const std::string path = name ? name : "";
  const size_t cut = path.find_last_of("\\/:");
  const std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
  std::string ident = base;
  make_identifier(ident.data());
  // The file takes the identifier's spelling, beside NAME.
  const std::string file = path.substr(0, path.size() - base.size()) + ident + ".h";
  std::FILE* f = pc::dos::fopen(file.c_str(), "wb");
  if (!f) return 0;
  const std::vector<char> bytes = text(ident.c_str());
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close stands first in the condition so that it happens even after a failed write.
  return std::fclose(f) == 0 && ok ? 1 : 0;
}

// Only the pattern is put into upper case; letters in the name are compared as they stand, so
// callers pass upper-case names.
int wildcard_match(const char* name, const char* pattern) {
  if (!name || !pattern) return 0;
  std::string pat(pattern);
  for (char& c : pat) c = upper(c);
  if (pat == ".") return 1;

  // Both sides are split at their first dot and the two parts are matched separately, so a star in
  // the base does not reach into the extension.
  const size_t pdot = pat.find('.');
  const std::string pbase = pat.substr(0, pdot);
  const char* ndot = std::strchr(name, '.');
  const size_t nbase_len = ndot ? size_t(ndot - name) : std::strlen(name);
  if (!match_part(name, nbase_len, pbase.data(), pbase.size())) return 0;

  if (pdot == std::string::npos) return 1;   // the name's extension is not looked at
  const std::string pext = pat.substr(pdot + 1);
  const char* next = ndot ? ndot + 1 : "";
  const size_t next_len = std::strlen(next);
  // A pattern ending in its dot, such as "A.", accepts only names with no extension or an empty
  // one.
  if (pext.empty()) return next_len == 0 ? 1 : 0;
  // Here the pattern asks for an extension, so even "*.*" refuses a name without a dot.
  if (!ndot) return 0;
  return match_part(next, next_len, pext.data(), pext.size()) ? 1 : 0;
}

// ---------------------------------------------------------------- existence and length

int file_exists(const char* name) { return name && !pc::dos::find(name).empty() ? 1 : 0; }

// A file that cannot be opened is a fatal error rather than a length of 0; use file_exists first
// when absence is acceptable. A failed seek does give 0.
int32_t file_length(const char* name) {
  if (!name) name = "";
  SET_ERROR_LOCATION();
  const int h = pc::dos::open(name, false);
  if (h < 0) {
    coded_error(ERR_OPEN, "%s", name);
    return 0;
  }
  const long n = pc::dos::seek(h, 0, SEEK_END);
  pc::dos::close(h);
  return int32_t(n < 0 ? 0 : n);
}

std::FILE* open_main_resource(const char* name) { return main_resource.seek_file(name); }
