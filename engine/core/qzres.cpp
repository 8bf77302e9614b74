// Resource libraries: directory reading, lookups, changes and the rebuild with its header file.
#include "engine/core/qzres.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzstdfnc.h"
#include "platform/pc.h"

// Serves named and numbered data blocks out of one library file and writes the file anew when its
// contents change. open() checks the directory and loads it into memory; the seek calls then
// return streams placed at an entry. add() and kill() just mark entries in memory, and the file
// changes when flush() runs, called by close(), by the destructor or by an open() of another
// library. flush() lets a rebuild copy kept and external data into a temporary file, which takes
// the library's place. Code that changes ids or roles must call rebuild_index() before the next
// find_id().
qzres main_resource;

namespace {

constexpr char kMagic[6] = {'Q', 'Z', 'R', '1', '.', '0'};
constexpr size_t kMaxName = 12;   // "NAME.EXT"

// The entry that eof() looked up last, with the library it belongs to.
const qzres* eof_library = nullptr;
int eof_index = 32000;

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string upper_string(const char* s) {
  std::string r(s ? s : "");
  for (char& c : r) c = upper(c);
  return r;
}

// Compares without regard to ASCII case. Both strings must be non-null; the terminator takes part
// in the comparison, so "ABC" and "ABCD" differ at the fourth character and neither string is read
// past its end.
bool same_name(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (upper(*a) != upper(*b)) return false;
    if (!*a) return true;
  }
}

size_t name_length(const char* s) { return s ? std::strlen(s) : 0; }

// Start of the file-name part of a DOS path.
size_t file_part(const std::string& path) {
  const size_t slash = path.find_last_of("\\:");
  return slash == std::string::npos ? 0 : slash + 1;
}

// The full upper-case library name as open() takes it: a name with a backslash as it stands, otherwise
// in the start directory; the extension (looked for in the file-name part only) becomes ".QZR".
std::string library_name(const char* name) {
  if (!name) name = "";
  std::string full = std::strchr(name, '\\') ? std::string(name) : std::string(build_path(vexil_lib.start_dir_copy, name));
  full = upper_string(full.c_str());
  // The last dot counts only if it lies in the file-name part. In "C:\GAME.V1\MAIN" the dot is at
  // 7 and the file part starts at 11, so nothing is cut and the result is "C:\GAME.V1\MAIN.QZR";
  // "C:\DATA.OLD" becomes "C:\DATA.QZR".
  const size_t dot = full.rfind('.');
  if (dot != std::string::npos && dot >= file_part(full)) full.resize(dot);
  return full + ".QZR";
}

bool ending() { return vexil_lib.exiting != 0 || pc::exiting(); }

// The modification time of a file as a 32-bit value: seconds since 1970; 0 when it cannot be read.
uint32_t file_stamp(const std::string& dos_path) {
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(pc::dos::host_path(dos_path), ec);
  if (ec) return 0;
  const auto sys = std::chrono::file_clock::to_sys(t);
  return uint32_t(std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count());
}

// Fills the whole field with zeros first, so the result is terminated even after a cut and no
// leftover bytes reach the file when to_bytes() writes the field out in full.
void copy_cut(char* dst, size_t size, const char* src) {
  std::memset(dst, 0, size);
  std::strncpy(dst, src ? src : "", size - 1);
}

// The text of the header file for a directory in file order (members after their heads).
std::string make_header_text(const std::string& header_path, const std::vector<qzres_entry>& dir) {
  // The guard comes from the file-name part with its dots replaced: "C:\DATA\MAIN.H" gives
  // __MAIN_H.
  std::string guard = header_path.substr(file_part(header_path));
  std::replace(guard.begin(), guard.end(), '.', '_');
  std::string out;
  char line[256];
  std::snprintf(line, sizeof line, "#ifndef __%s\n#define __%s\n", guard.c_str(), guard.c_str());
  out += line;
  static const char* const kComment[8] = {
      "//---------------- Other Data ------------------", "//----------------- Pictures -------------------",
      "//------------------ Images --------------------", "//------------------ Fonts ---------------------",
      "//----------------- Palettes -------------------", "//------------------ Menues --------------------",
      "//---------------- Animations ------------------", "//------------------- Texts --------------------",
  };
  // One pass over the directory for each kind groups the defines under their headings, and a
  // heading is written only when its first entry turns up. An entry "TITLE.QZP" with id 5 becomes
  // r_TITLE_QZP with the value 5.
  for (int kind = 0; kind < 8; ++kind) {
    bool any = false;
    for (size_t i = 0; i < dir.size(); ++i) {
      const qzres_entry& e = dir[i];
      // Members are passed over here because the inner loop writes them beneath their head,
      // whatever kind the head has.
      if (e.role == QZR_MEMBER || e.role == QZR_DROPPED || qzres_kind(e.name) != kind) continue;
      if (!any) {
        out += kComment[kind];
        out += '\n';
        any = true;
      }
      std::string fname(e.name);
      const size_t dot = fname.find('.');
      if (dot != std::string::npos) fname[dot] = '_';
      std::snprintf(line, sizeof line, "#define r_%-24s     (short)%4d\n", fname.c_str(), int(e.id));
      out += line;
      if (e.chunk[0]) {
        std::snprintf(line, sizeof line, "#define   r_%-16s           (short)%4d\n", e.chunk, int(e.id));
        out += line;
      }
      // A head's members are the unbroken run of member entries right behind it, so the order of
      // the directory carries the relation; sorting or inserting entries would give members to the
      // wrong head.
      for (size_t j = i + 1; j < dir.size() && dir[j].role == QZR_MEMBER; ++j) {
        const std::string joined = std::string(e.chunk) + "_" + dir[j].chunk;
        std::snprintf(line, sizeof line, "#define   r_%-24s   (short)%4d\n", joined.c_str(), int(dir[j].id));
        out += line;
      }
    }
  }
  out += "//------------------- END ----------------------\n#endif\n";
  return out;
}

// Ids in use, for the lowest-free-id rule.
struct IdSet {
  std::vector<bool> used = std::vector<bool>(65536, false);
  // Shifts the signed id into the range of the table: -32768 goes to 0, -1 to 32767 and 32767 to
  // 65535, so any int16_t is a valid index.
  void add(int16_t id) { used[size_t(int32_t(id) + 32768)] = true; }
  // The lowest id above base that is free, or base when there is none.
  int16_t lowest_above(int16_t base) const {
    // The counter is 32 bits wide so that it can pass 32767 and end the loop; an int16_t could
    // not. With base 0 and the ids 1, 2 and 4 in use the result is 3.
    for (int32_t id = int32_t(base) + 1; id <= 32767; ++id)
      if (!used[size_t(id + 32768)]) return int16_t(id);
    return base;
  }
};

}  // namespace

// ---------------------------------------------------------------- entries

void qzres_entry::to_bytes(uint8_t out[kSize]) const {
  std::memset(out, 0, kSize);
  std::memcpy(out, name, kNameSize);
  put_le16(out + 14, uint16_t(id));
  put_le32(out + 16, uint32_t(offset));
  put_le32(out + 20, uint32_t(size));
  put_le32(out + 24, stamp);
  out[28] = state;
  out[29] = role;
  std::memcpy(out + 30, chunk, kChunkSize);
}

bool qzres_entry::from_bytes(const uint8_t in[kSize], qzres_entry& e) {
  // Both text fields must hold a terminator before anything is copied, since the rest of the code
  // treats them as C strings. On failure the entry is left untouched.
  if (!std::memchr(in, 0, kNameSize) || !std::memchr(in + 30, 0, kChunkSize)) return false;
  std::memcpy(e.name, in, kNameSize);
  e.id = int16_t(get_le16(in + 14));
  e.offset = int32_t(get_le32(in + 16));
  e.size = int32_t(get_le32(in + 20));
  e.stamp = get_le32(in + 24);
  e.state = in[28];
  e.role = in[29];
  std::memcpy(e.chunk, in + 30, kChunkSize);
  return true;
}

// The position in the table is the kind, and make_header_text() uses the same number to pick its
// heading, so kExt and kComment must stay in the same order. The last dot decides; a null name, a
// missing dot or an unknown extension gives QZR_KIND_OTHER.
int qzres_kind(const char* name) {
  const char* dot = name ? std::strrchr(name, '.') : nullptr;
  if (!dot) return QZR_KIND_OTHER;
  static const char* const kExt[8] = {"", "QZP", "QZI", "QZF", "QZC", "QZM", "QZA", "QZT"};
  for (int k = 1; k < 8; ++k)
    if (same_name(dot + 1, kExt[k])) return k;
  return QZR_KIND_OTHER;
}

const char* qzres_file_name(const qzres& library) { return library.path(); }

// ---------------------------------------------------------------- life

qzres::qzres() = default;

qzres::~qzres() {
  // The argument 0 keeps give_up() in flush() from raising its coded error, so a rebuild that
  // gives up here is answered with this console warning.
  if (!flush(0)) console_printf("\r\nWARNING: Resource %s could not be flushed!", path_);
}

void qzres::reset() {
  dir_.clear();
  by_id_.clear();
  loaded_ = false;
  stored_count_ = 0;
  path_[0] = 0;
  // The remembered index belongs to the directory just cleared; without this, eof() could match it
  // against the next directory loaded into the same object.
  if (eof_library == this) eof_library = nullptr;
}

// Builds the pairs of id and directory position that find_id() searches by halving. It has to run
// after each change to an id, a role or the order of dir_. Dropped entries stay out, as they share
// the id -1.
void qzres::rebuild_index() {
  by_id_.clear();
  by_id_.reserve(dir_.size());
  for (size_t i = 0; i < dir_.size(); ++i)
    if (dir_[i].role != QZR_DROPPED) by_id_.emplace_back(dir_[i].id, int32_t(i));
  std::sort(by_id_.begin(), by_id_.end());
}

// Keeps the trailing backslash or colon, so a file name can be appended directly, as flush() does
// for its temporary file.
std::string qzres::directory() const {
  const std::string p(path_);
  return p.substr(0, file_part(p));
}

// Returns 1 when the library is loaded and 0 otherwise. If the same library is already loaded,
// nothing is read again, which keeps changes that are still waiting for a rebuild.
int qzres::open(const char* name) {
  const std::string full = library_name(name);
  if (loaded_ && full == path_) return 1;
  // Must come before path_ is overwritten, because the rebuild of the previous library reads and
  // replaces the file named there.
  close();
  if (full.size() >= sizeof path_) {
    SET_ERROR_LOCATION();
    fatal_error("Res %s missing", full.c_str());
    return 0;
  }
  copy_cut(path_, sizeof path_, full.c_str());

  set_error_class(ERR_OPEN);
  SET_ERROR_LOCATION();
  file_stream f(open_file(path_, "rb"));
  if (!f) {
    SET_ERROR_LOCATION();
    fatal_error("Res %s missing", path_);
    return 0;
  }
  // Every number of the directory is checked against the file before it is used.
  std::fseek(f, 0, SEEK_END);
  const long length = std::ftell(f);
  uint32_t raw_offset = 0;
  char magic[6] = {};
  // The smallest candidate has the six magic bytes and the four-byte directory offset at the very
  // end. A failed ftell() gives -1 and fails this test too.
  bool library = length >= long(sizeof magic + 4);
  if (library) {
    std::fseek(f, length - 4, SEEK_SET);
    library = read_le32(f, raw_offset);
  }
  const int32_t dir_offset = int32_t(raw_offset);
  const long dir_end = length - 4;   // the directory lies before the offset field
  // Leaves room for the magic between the directory offset and the end field. For the 14 bytes
  // that create() writes, dir_end is 10 and dir_offset 0, so 0 + 6 <= 10 holds.
  if (library) library = dir_offset >= 0 && long(dir_offset) + long(sizeof magic) <= dir_end;
  if (library) {
    std::fseek(f, dir_offset, SEEK_SET);
    library = std::fread(magic, 1, sizeof magic, f) == sizeof magic && std::memcmp(magic, kMagic, sizeof magic) == 0;
  }
  // A file without a valid directory mark yields a plain 0 with no error report, unlike a library
  // whose directory proves damaged further down.
  if (!library) return 0;

  const char* damage = nullptr;
  uint16_t base = 0, count = 0;
  if (long(dir_offset) + long(kDirHeadSize) > dir_end || !read_le16(f, base) || !read_le16(f, count))
    damage = "directory cut short";
  // The count is stored unsigned but used as a signed 16-bit number: a stored 40000 turns into
  // -25536 and is refused by the next check.
  const int16_t n = int16_t(count);
  if (!damage && n < 0) damage = "negative entry count";
  if (!damage && long(dir_offset) + long(kDirHeadSize) + long(n) * long(qzres_entry::kSize) > dir_end)
    damage = "entry count past the end of the file";
  std::vector<qzres_entry> entries;
  if (!damage) {
    // The count has been measured against the file's length by now, so a false count cannot cause
    // a huge allocation.
    entries.resize(size_t(n));
    uint8_t raw[qzres_entry::kSize];
    int head = -1;   // the head the following members belong to
    for (int16_t i = 0; i < n && !damage; ++i) {
      qzres_entry& e = entries[size_t(i)];
      if (std::fread(raw, 1, sizeof raw, f) != sizeof raw) {
        damage = "directory cut short";
      } else if (!qzres_entry::from_bytes(raw, e)) {
        damage = "name without terminator";
      } else if (e.state != QZR_STORED || e.role > QZR_MEMBER) {
        damage = "entry state or role";
      } else if (e.role == QZR_MEMBER) {
        const qzres_entry* h = head >= 0 ? &entries[size_t(head)] : nullptr;
        // A member's offset counts from the start of the library, not of its head, and at least
        // its object header must fit inside the head's data. The sums use 64 bits so that large
        // offsets cannot wrap around.
        if (!h || e.offset < h->offset || int64_t(e.offset) + int64_t(ObjectHeader::kSize) > int64_t(h->offset) + h->size)
          damage = "chunk member outside its head";
      } else {
        // Data has to end where the directory starts or earlier: with the directory at 150, offset
        // 100 and size 50 pass, while size 51 is refused.
        if (e.offset < 0 || e.size < 0 || int64_t(e.offset) + e.size > dir_offset)
          damage = "entry data outside the file";
        // A plain entry ends the run of members, so a member that follows it has no head and
        // counts as damage.
        head = e.role == QZR_HEAD ? i : -1;
      }
    }
  }
  f.close();
  if (damage) {
    debug_log("Res %s damaged: %s", path_, damage);
    set_error_class(ERR_RESOURCE);
    set_resource_context(RESCTX_PLAIN, path_, -1, this);
    SET_ERROR_LOCATION();
    char text[200];
    std::snprintf(text, sizeof text, "Res %s damaged", path_);
    return fail_named(text);
  }
  // Only here does the object take over the result; until this point the entries were local, so a
  // damaged directory never gets into dir_.
  dir_ = std::move(entries);
  id_base_ = int16_t(base);
  stored_count_ = n;
  loaded_ = true;
  rebuild_index();
  return 1;
}

void qzres::close() { flush(1); }

// Writes an empty library: magic, id base 0, count 0 and a directory offset of 0, since the
// directory itself starts at the first byte. An existing file of that name is overwritten.
int qzres::create(const char* name) {
  const std::string full = library_name(name);
  std::FILE* f = pc::dos::fopen(full, "wb");
  if (!f) return 0;
  bool ok = std::fwrite(kMagic, 1, sizeof kMagic, f) == sizeof kMagic && write_le16(f, 0) && write_le16(f, 0) &&
            write_le32(f, 0);
  // The file is closed even after a failed write, and the result of closing counts, because
  // buffered bytes may reach the disk only then.
  ok = std::fclose(f) == 0 && ok;
  return ok ? 1 : 0;
}

// ---------------------------------------------------------------- lookups

int qzres::find_id(int16_t id) const {
  const auto it = std::lower_bound(by_id_.begin(), by_id_.end(), std::pair<int16_t, int32_t>(id, INT32_MIN));
  return it != by_id_.end() && it->first == id ? int(it->second) : -1;
}

// Walks the directory in order and returns a position or -1; null and empty names match nothing.
// Members are left out because they are known by their chunk, not by a file name.
int qzres::find_name(const char* name) const {
  if (!name || !*name) return -1;
  for (size_t i = 0; i < dir_.size(); ++i)
    if (dir_[i].role != QZR_DROPPED && dir_[i].role != QZR_MEMBER && same_name(dir_[i].name, name)) return int(i);
  return -1;
}

// Returns id_base_ itself when no id is free, which add() takes as failure. A killed entry has the
// id -1, so its former id can be given out again.
int16_t qzres::free_id() const {
  IdSet ids;
  for (const qzres_entry& e : dir_) ids.add(e.id);
  return ids.lowest_above(id_base_);
}

// The caller gets a newly opened stream at the start of the entry's data and has to close it; null
// follows a reported error. For a member the position is that of its object header inside the
// head's data.
std::FILE* qzres::seek_id(int16_t id) {
  set_resource_context(RESCTX_ID, "", id, this);
  if (!loaded_) {
    SET_ERROR_LOCATION();
    fatal_error("seeklib not opened (ID: %d)", int(id));
    return nullptr;
  }
  file_stream f(pc::dos::fopen(path_, "rb"));
  if (!f) {
    SET_ERROR_LOCATION();
    fatal_error("Res %s missing", path_);
    return nullptr;
  }
  const int i = find_id(id);
  if (i < 0) {
    f.close();
    SET_ERROR_LOCATION();
    fatal_error("Missing id %d in %s", int(id), path_);
    return nullptr;
  }
  const qzres_entry& e = dir_[size_t(i)];
  set_resource_context(RESCTX_ID, e.name, id, this);
  // An entry marked by add() has its current data in the separate file until flush() copies it, so
  // its offset in the library must not be used yet.
  if (e.state == QZR_EXTERN) {
    f.close();
    set_error_class(ERR_RESOURCE);
    SET_ERROR_LOCATION();
    std::FILE* x = pc::dos::fopen(e.name, "rb");
    if (!x) coded_error(ERR_RESOURCE, "Couldn't open extern %s", e.name);
    return x;
  }
  std::fseek(f, e.offset, SEEK_SET);
  return f.release();
}

std::FILE* qzres::seek_file(const char* name) {
  if (!name) name = "";
  set_resource_context(RESCTX_NAME, name, 0, this);
  SET_ERROR_LOCATION();
  if (!loaded_) {
    fatal_error("Seeklib not opened (FILE: %s)", name);
    return nullptr;
  }
  if (std::strlen(name) > kMaxName) {
    fatal_error("Filename too long (%s)", name);
    return nullptr;
  }
  file_stream f(pc::dos::fopen(path_, "rb"));
  if (!f) {
    fatal_error("Res %s missing", path_);
    return nullptr;
  }
  const int i = find_name(name);
  if (i < 0) {
    f.close();
    fatal_error("Missing file %s in %s", name, path_);
    return nullptr;
  }
  const qzres_entry& e = dir_[size_t(i)];
  if (e.state == QZR_EXTERN) {
    f.close();
    set_error_class(ERR_RESOURCE);
    std::FILE* x = pc::dos::fopen(e.name, "rb");
    if (!x) coded_error(ERR_RESOURCE, "Couldn't open extern %s", e.name);
    return x;
  }
  std::fseek(f, e.offset, SEEK_SET);
  return f.release();
}

std::FILE* qzres::seek_name_ext(const char* name, const char* ext) {
  char joined[64];
  std::snprintf(joined, sizeof joined, "%s.%s", name ? name : "", ext ? ext : "");
  return seek_file(joined);
}

// Moves the given stream, or opens the library when there is none. After an illegal offset the
// stream is still returned, unmoved, so the caller keeps hold of it and can close it.
std::FILE* qzres::seek_offset(std::FILE* stream, int32_t offset) {
  char text[32];
  std::snprintf(text, sizeof text, "Offset %ld", long(offset));
  set_resource_context(RESCTX_OFFSET, text, 0, this);
  SET_ERROR_LOCATION();
  if (!stream) {
    stream = pc::dos::fopen(path_, "rb");
    if (!stream) {
      fatal_error("Lib %s missing", path_);
      return nullptr;
    }
  }
  if (std::ftell(stream) < 0 || offset < 0) {
    fatal_error("Illegal file during seek");
    return stream;
  }
  std::fseek(stream, offset, SEEK_SET);
  return stream;
}

// Either match is enough. The file name is compared with plain entries and heads, the chunk name
// with heads and members alike; a null or empty argument is left out of the comparison.
int qzres::exists(const char* name, const char* chunk) {
  SET_ERROR_LOCATION();
  if (!loaded_) {
    fatal_error("Seeklib not opened qzres::exists");
    return 0;
  }
  if (name_length(name) > kMaxName) {
    fatal_error("Filename too long qzres::exists");
    return 0;
  }
  for (const qzres_entry& e : dir_) {
    if (e.role == QZR_DROPPED) continue;
    if (name && *name && e.role != QZR_MEMBER && same_name(e.name, name)) return 1;
    if (chunk && *chunk && e.chunk[0] && same_name(e.chunk, chunk)) return 1;
  }
  return 0;
}

int qzres::exists_ext(const char* name, const char* ext) {
  SET_ERROR_LOCATION();
  if (!loaded_) {
    fatal_error("Seeklib not opened qzres::exists");
    return 0;
  }
  if (name_length(name) > 8 || name_length(ext) > 3) {
    fatal_error("Filename too long qzres::exists");
    return 0;
  }
  // The limits of 8 and 3 characters make the joined name at most 12 long, which fits in the 16
  // bytes with its terminator, so nothing is cut.
  char joined[16];
  std::snprintf(joined, sizeof joined, "%s.%s", name ? name : "", ext ? ext : "");
  return find_name(joined) >= 0 ? 1 : 0;
}

// An unknown name gives 0 without an error, so 0 can mean either missing or empty. The size comes
// from the directory, which for an external entry is not updated before the rebuild.
int32_t qzres::get_filesize(const char* name) {
  SET_ERROR_LOCATION();
  if (!loaded_) {
    fatal_error("get_filesize: Seeklib not opened (FILE: %s)", name ? name : "");
    return 0;
  }
  if (name_length(name) > kMaxName) {
    fatal_error("Filename too long (%s)", name);
    return 0;
  }
  const int i = find_name(name);
  return i < 0 ? 0 : dir_[size_t(i)].size;
}

int32_t qzres::get_filesize(int16_t id) {
  SET_ERROR_LOCATION();
  if (!loaded_) {
    fatal_error("get_filesize: Seeklib not opened (ID: %d)", int(id));
    return 0;
  }
  const int i = find_id(id);
  return i < 0 ? 0 : dir_[size_t(i)].size;
}

int32_t qzres::offset_of(const char* name) {
  if (!name) name = "";
  SET_ERROR_LOCATION();
  if (!loaded_) {
    fatal_error("Seeklib not opened (FILE: %s)", name);
    return 0;
  }
  if (std::strlen(name) > kMaxName) {
    fatal_error("Filename too long (%s)", name);
    return 0;
  }
  const int i = find_name(name);
  if (i < 0) {
    fatal_error("Missing file %s in %s", name, path_);
    return 0;
  }
  return dir_[size_t(i)].offset;
}

// Returns the id of the named member under the named head. Names of 16 or 8 characters and more
// give 0 at once without a report; a failed search reports an error and gives 0.
int16_t qzres::chunk_id(const char* head, const char* member) {
  if (!head) head = "";
  if (!member) member = "";
  SET_ERROR_LOCATION();
  if (!loaded_) {
    fatal_error("Seeklib not opened (CHUNK: %s)", head);
    return 0;
  }
  if (std::strlen(head) >= 16 || std::strlen(member) >= 8) return 0;
  for (size_t i = 0; i < dir_.size(); ++i) {
    // Reaching the end of one head's members does not end the search: a later head with the same
    // chunk name is tried too.
    if (dir_[i].role != QZR_HEAD || !same_name(dir_[i].chunk, head)) continue;
    for (size_t j = i + 1; j < dir_.size() && dir_[j].role == QZR_MEMBER; ++j)
      if (same_name(dir_[j].chunk, member)) return dir_[j].id;
  }
  fatal_error("Missing chunks %s, %s in %s", head, member, path_);
  return 0;
}

// Finds the pair as chunk_id() does, but returns an open stream at the member's object header,
// which the caller must close.
std::FILE* qzres::chunk_seek(const char* head, const char* member) {
  if (!head) head = "";
  if (!member) member = "";
  SET_ERROR_LOCATION();
  if (!loaded_) {
    fatal_error("Seeklib not opened (CHUNK: %s)", head);
    return nullptr;
  }
  if (std::strlen(head) > 16) {
    fatal_error("chunk_seek headerchunk too long (%s)", head);
    return nullptr;
  }
  if (std::strlen(member) > 8) {
    fatal_error("chunk_seek namechunk too long (%s)", member);
    return nullptr;
  }
  file_stream f(pc::dos::fopen(path_, "rb"));
  if (!f) {
    fatal_error("Res %s missing", path_);
    return nullptr;
  }
  for (size_t i = 0; i < dir_.size(); ++i) {
    if (dir_[i].role != QZR_HEAD || !same_name(dir_[i].chunk, head)) continue;
    for (size_t j = i + 1; j < dir_.size() && dir_[j].role == QZR_MEMBER; ++j) {
      if (same_name(dir_[j].chunk, member)) {
        std::fseek(f, dir_[j].offset, SEEK_SET);
        return f.release();
      }
    }
  }
  f.close();
  fatal_error("Missing chunks %s, %s in %s", head, member, path_);
  return nullptr;
}

// Tells whether a stream on the library has reached the end of the named entry, which normally
// comes long before the end of the file. Null streams and reported errors also give 1, so a
// reading loop stops.
int qzres::eof(std::FILE* stream, const char* name) {
  if (!name) name = "";
  SET_ERROR_LOCATION();
  if (!loaded_) {
    fatal_error("Seeklib not opened qzres::eof");
    return 1;
  }
  if (!stream) return 1;
  // The remembered entry is used only if it still belongs to this library, lies within the
  // directory, is not dropped and has the same name; otherwise the name is looked up again.
  if (eof_library != this || eof_index < 0 || eof_index >= int(dir_.size()) ||
      dir_[size_t(eof_index)].role == QZR_DROPPED || !same_name(dir_[size_t(eof_index)].name, name)) {
    const int i = find_name(name);
    if (i < 0) {
      fatal_error("Missing file %s in %s", name, path_);
      return 1;
    }
    eof_library = this;
    eof_index = i;
  }
  if (std::feof(stream)) return 1;
  const qzres_entry& e = dir_[size_t(eof_index)];
  // With offset 1000 and size 200 the result is 0 at position 1199 and 1 at 1200.
  return std::ftell(stream) >= int64_t(e.offset) + e.size ? 1 : 0;
}

int qzres::has_changes(const char* name) const {
  // For the library already held the answer is 0, because open() would return at once and rebuild
  // nothing.
  if (library_name(name) == path_) return 0;
  for (const qzres_entry& e : dir_)
    if (e.state != QZR_STORED) return 1;
  return 0;
}

// ---------------------------------------------------------------- changes

qzres_entry* qzres::add(const char* name) {
  if (!name) name = "";
  SET_ERROR_LOCATION();
  if (!loaded_) {
    fatal_error("Seeklib not opened qzres::add");
    return nullptr;
  }
  if (std::strlen(name) > kMaxName) {
    fatal_error("qzres filename too long");
    return nullptr;
  }
  if (!*name) {
    fatal_error("qzres filename missing");
    return nullptr;
  }
  int i = find_name(name);
  if (i < 0) {
    const int16_t id = free_id();
    // The limit keeps the number of entries within the signed 16-bit count that open() accepts.
    if (id == id_base_ || dir_.size() >= 32767) {
      coded_error(ERR_MEMORY, "res add");
      return nullptr;
    }
    qzres_entry e;
    copy_cut(e.name, sizeof e.name, upper_string(name).c_str());
    e.id = id;
    dir_.push_back(e);
    i = int(dir_.size()) - 1;
  } else if (dir_[size_t(i)].role == QZR_HEAD) {
    // The members describe the old data of this head. They are dropped here, and copy_external()
    // makes new ones, with ids of its own choosing, from the replacement file.
    for (size_t j = size_t(i) + 1; j < dir_.size() && dir_[j].role == QZR_MEMBER; ++j) {
      dir_[j].role = QZR_DROPPED;
      dir_[j].state = QZR_DELETED;
      dir_[j].id = -1;
    }
  }
  dir_[size_t(i)].state = QZR_EXTERN;
  rebuild_index();
  return &dir_[size_t(i)];
}

qzres_entry* qzres::add(const char* name, int16_t id) {
  SET_ERROR_LOCATION();
  if (!loaded_) {
    fatal_error("Seeklib not opened qzres::add");
    return nullptr;
  }
  if (id <= id_base_) {
    fatal_error("qzres id %d not above the base %d", int(id), int(id_base_));
    return nullptr;
  }
  const int same = find_name(name ? name : "");
  const int holder = find_id(id);
  // An entry may be added again under the id it already has; an id held by a different entry is
  // refused, even if that entry is a member of the same head. Checking before add() leaves the
  // directory unchanged on refusal.
  if (holder >= 0 && holder != same) {
    fatal_error("qzres id %d in use (%s)", int(id), dir_[size_t(holder)].name);
    return nullptr;
  }
  qzres_entry* e = add(name);
  if (!e) return nullptr;
  e->id = id;
  // add() indexed the entry under the id it had then, so the index has to be built again for the
  // requested one.
  rebuild_index();
  return e;
}

qzres_entry* qzres::add_ext(const char* name, const char* ext) {
  char joined[64];
  std::snprintf(joined, sizeof joined, "%s.%s", name ? name : "", ext ? ext : "");
  return add(joined);
}

// The entry stays in dir_ as a dropped one, so the positions of the others do not move. An unknown
// name is ignored without a report, and a later add() of the same name makes a new entry.
void qzres::kill(const char* name) {
  if (!name) name = "";
  SET_ERROR_LOCATION();
  if (!loaded_) {
    fatal_error("Seeklib not opened qzres::kill");
    return;
  }
  if (std::strlen(name) > kMaxName) {
    fatal_error("Filename too long qzres::kill");
    return;
  }
  const int i = find_name(name);
  if (i < 0) return;
  qzres_entry& e = dir_[size_t(i)];
  // Has to be read before the role is overwritten below, or the members would stay behind without
  // their head.
  const bool head = e.role == QZR_HEAD;
  e.state = e.state == QZR_EXTERN ? QZR_DELETED : QZR_DELETED_DATA;
  e.id = -1;
  e.role = QZR_DROPPED;
  if (head) {
    for (size_t j = size_t(i) + 1; j < dir_.size() && dir_[j].role == QZR_MEMBER; ++j) {
      dir_[j].state = QZR_DELETED;
      dir_[j].id = -1;
      dir_[j].role = QZR_DROPPED;
    }
  }
  rebuild_index();
}

// ---------------------------------------------------------------- header file

std::string qzres::header_file_name(const char* library_path) {
  std::string p(library_path ? library_path : "");
  const size_t dot = p.find('.', file_part(p));
  if (dot != std::string::npos) p.resize(dot);
  return p + ".H";
}

std::string qzres::header_text() const { return make_header_text(header_file_name(path_), dir_); }

// ---------------------------------------------------------------- rebuild

namespace {

// One rebuild of a library into the temporary file. It works on a copy of the directory: a rebuild
// that gives up leaves the library and its object as they were.
struct rebuild {
  rebuild(const char* p, std::string d, int16_t base, bool s, std::FILE* o, const std::vector<qzres_entry>& dir)
      : path(p), dir(std::move(d)), id_base(base), show(s), out(o), work(dir), regen(dir.size()) {
    for (const qzres_entry& e : work) ids.add(e.id);
  }
  const char* path;   // the library
  std::string dir;    // its directory part, where the external files lie
  int16_t id_base;
  bool show;          // the progress marks of a rebuild at the program's end
  // Opened and closed by flush(); the rebuild only writes to it.
  std::FILE* out;
  std::vector<qzres_entry> work;
  std::vector<qzres_entry> members;               // regenerated chunk members
  std::vector<std::pair<size_t, size_t>> regen;   // first member and count, per head
  // Starts with the ids of the whole old directory and takes in each new member's id as it is
  // given, so members made in the same run cannot clash.
  IdSet ids;
  int64_t running = 0;   // data bytes written so far
  // Why it gave up: the coded error's class and text, unless the error was reported already.
  int16_t cls = ERR_OPEN;
  std::string why;
  bool reported = false;

  // Stores the reason for flush() to pass to give_up() and returns false, so a copying step can
  // leave with a single return.
  bool fail(int16_t c, const char* text) {
    cls = c;
    why = text;
    return false;
  }
  bool copy_kept(std::FILE* from, size_t i);
  bool copy_external(size_t i);
  std::vector<qzres_entry> final_directory() const;
};

// A kept entry is read from where the directory says it is; a head's members move with it.
bool rebuild::copy_kept(std::FILE* from, size_t i) {
  qzres_entry& e = work[i];
  std::fseek(from, e.offset, SEEK_SET);
  if (copy_stream_block(out, from, e.size) != e.size) {
    char text[160];
    std::snprintf(text, sizeof text, "Res %s damaged", path);
    return fail(ERR_READWRITE, text);
  }
  if (show) console_printf(".");
  if (e.role == QZR_HEAD) {
    // Members move by the same distance as their head: if the head goes from 500 to 300, a member
    // at 520 goes to 320. This needs the head's old offset, so it must come before the assignment
    // below.
    for (size_t j = i + 1; j < work.size() && work[j].role == QZR_MEMBER; ++j)
      work[j].offset = int32_t(work[j].offset + (running - e.offset));
  }
  e.offset = int32_t(running);
  running += e.size;
  return true;
}

// An external file is copied whole; a chunked file gets one member for each named object.
bool rebuild::copy_external(size_t i) {
  qzres_entry& e = work[i];
  const std::string ext_name = build_path(dir.c_str(), e.name);
  set_error_class(ERR_OPEN);
  file_stream x(pc::dos::fopen(ext_name, "rb"));
  if (!x) return fail(ERR_OPEN, ext_name.c_str());
  if (show) console_printf("*");
  std::fseek(x, 0, SEEK_END);
  const long size = std::ftell(x);
  std::fseek(x, 0, SEEK_SET);
  char text[160];
  // Offsets and sizes are stored in 32 signed bits, so the end of the copied file must stay within
  // INT32_MAX. The sum is formed in 64 bits.
  if (size < 0 || running + size > INT32_MAX) {
    std::snprintf(text, sizeof text, "%s too large", ext_name.c_str());
    return fail(ERR_READWRITE, text);
  }
  FileHeader fh;
  long copied_head = 0;
  regen[i] = {members.size(), 0};
  // Chunk name and role of the former data are cleared first, since the replacement may have no
  // chunks at all.
  e.chunk[0] = 0;
  e.role = QZR_PLAIN;
  if (FileHeader::read(x, fh)) {
    if (!FileHeader::write(out, fh)) {
      SET_ERROR_LOCATION();
      fatal_error("Data could not be written");
      reported = true;
      return false;
    }
    copied_head = long(FileHeader::kSize);
    copy_cut(e.chunk, sizeof e.chunk, fh.name());
    const long start = std::ftell(x);
    ObjectHeader oh;
    while (ObjectHeader::read(x, oh)) {
      // The header has just been read, so its start lies one header size back. If the file lands
      // at 5000 in the library and the header is at 100, the member's offset is 5100.
      const long at = std::ftell(x) - long(ObjectHeader::kSize);
      if (oh.name[0]) {
        qzres_entry m;
        m.offset = int32_t(running + at);
        m.state = QZR_STORED;
        m.role = QZR_MEMBER;
        oh.name_string(m.chunk);
        m.id = ids.lowest_above(id_base);
        if (m.id == id_base || work.size() + members.size() >= 32767) return fail(ERR_MEMORY, "Close res 1");
        ids.add(m.id);
        members.push_back(m);
      }
      // A length shorter than the header itself would never move on.
      if (oh.length < ObjectHeader::kSize || at + int64_t(oh.length) >= size) break;
      std::fseek(x, at + long(oh.length), SEEK_SET);
    }
    regen[i].second = members.size() - regen[i].first;
    if (regen[i].second) e.role = QZR_HEAD_REGEN;
    // The walk over the objects moved the stream, so it goes back to just behind the file header,
    // which is already written; only the remaining bytes are copied below.
    std::fseek(x, start, SEEK_SET);
  }
  e.stamp = file_stamp(ext_name);
  e.size = int32_t(size);
  const int32_t rest = int32_t(size - copied_head);
  if (copy_stream_block(out, x, rest) != rest) return fail(ERR_READWRITE, ext_name.c_str());
  // Set before running grows, so the entry starts at the same base that its members' offsets were
  // counted from.
  e.offset = int32_t(running);
  running += size;
  return true;
}

// Every entry not dropped, regenerated members right after their heads.
std::vector<qzres_entry> rebuild::final_directory() const {
  std::vector<qzres_entry> final_dir;
  for (size_t i = 0; i < work.size(); ++i) {
    qzres_entry e = work[i];
    if (e.role == QZR_DROPPED) continue;
    e.state = QZR_STORED;
    if (e.role == QZR_HEAD_REGEN) {
      e.role = QZR_HEAD;
      final_dir.push_back(e);
      // The new members must follow their head directly, because lookups and open() tell the owner
      // by position alone. Kept members need no such step, as they already stand behind their
      // heads in work.
      for (size_t k = 0; k < regen[i].second; ++k) final_dir.push_back(members[regen[i].first + k]);
    } else {
      final_dir.push_back(e);
    }
  }
  return final_dir;
}

// "QZR1.0", the id base, the count, the entries and, last, the directory's offset.
bool write_directory(std::FILE* out, const std::vector<qzres_entry>& dir, int16_t id_base, int32_t dir_offset) {
  bool ok = std::fwrite(kMagic, 1, sizeof kMagic, out) == sizeof kMagic && write_le16(out, uint16_t(id_base)) &&
            write_le16(out, uint16_t(dir.size()));
  uint8_t raw[qzres_entry::kSize];
  for (size_t i = 0; ok && i < dir.size(); ++i) {
    dir[i].to_bytes(raw);
    ok = std::fwrite(raw, 1, sizeof raw, out) == sizeof raw;
  }
  return ok && write_le32(out, uint32_t(dir_offset));
}

// One rename over the library, so that it is never missing whatever happens in between; then the
// header file of its ids, which is only logged when it cannot be written.
bool replace_file(const std::string& tmp, const char* path, const std::vector<qzres_entry>& dir) {
  if (pc::dos::rename(tmp, path) != 0) {
    pc::dos::remove(tmp);
    return false;
  }
  const std::string header_name = qzres::header_file_name(path);
  if (file_stream h{pc::dos::fopen(header_name, "w")}) {
    const std::string htext = make_header_text(header_name, dir);
    std::fwrite(htext.data(), 1, htext.size(), h);
  } else {
    debug_log("Header file %s could not be written", header_name.c_str());
  }
  return true;
}

}  // namespace

// Returns 1 when nothing is loaded or everything is stored, and 0 when the rebuild failed, in
// which case the directory in memory stays loaded with its changes. After success reset() has
// closed the library, so it must be opened again before use.
int qzres::flush(int16_t fatal) {
  if (!loaded_) return 1;
  const bool changed = std::any_of(dir_.begin(), dir_.end(), [](const qzres_entry& e) { return e.state != QZR_STORED; });
  if (!changed) {
    reset();
    return 1;
  }

  // The temporary file lies in the library's own directory, so that the final rename stays on one
  // drive and needs no copying.
  const std::string tmp = directory() + kTempName;
  file_stream old_file, out;
  // Closes both streams, drops the temporary file and, when fatal, reports the coded error.
  const auto give_up = [&](int16_t cls, const char* text, bool reported = false) {
    old_file.close();
    if (out) {
      out.close();
      pc::dos::remove(tmp);
    }
    if (fatal && !reported) {
      SET_ERROR_LOCATION();
      coded_error(cls, "%s", text);
    }
    return 0;
  };
  SET_ERROR_LOCATION();
  set_error_class(ERR_OPEN);
  old_file.reset(open_file(path_, "rb"));
  if (!old_file) return give_up(ERR_OPEN, path_);
  out.reset(open_file(tmp.c_str(), "wb"));
  if (!out) return give_up(ERR_OPEN, tmp.c_str());

  rebuild r(path_, directory(), id_base_, ending(), out, dir_);
  if (r.show) console_printf("\r\nFlushing %s", path_);
  for (size_t i = 0; i < r.work.size(); ++i) {
    const qzres_entry& e = r.work[i];
    if (e.role == QZR_MEMBER) continue;   // its data lies inside its head's
    // Deleted entries (states 2 and 3) leave nothing in the new file.
    const bool copied = e.state == QZR_STORED   ? r.copy_kept(old_file, i)
                        : e.state == QZR_EXTERN ? r.copy_external(i)
                                                : true;
    if (!copied) return give_up(r.cls, r.why.c_str(), r.reported);
  }

  const std::vector<qzres_entry> final_dir = r.final_directory();
  // Regenerated members can make the directory longer than the one in memory, so the total is
  // checked again before it is written as a 16-bit count.
  if (final_dir.size() > 32767) return give_up(ERR_MEMORY, "Close res 2");
  // The data was written without gaps from the start of the file, so the number of bytes so far is
  // also where the directory begins.
  bool ok = write_directory(out, final_dir, id_base_, int32_t(r.running));
  old_file.close();
  // Both streams are closed before the rename, and closing comes first in the expression so that
  // it happens even after a failed write; its own failure counts as well.
  ok = out.close() && ok;
  if (!ok) {
    pc::dos::remove(tmp);
    SET_ERROR_LOCATION();
    fatal_error("Header could not be written");
    return 0;
  }
  if (!replace_file(tmp, path_, final_dir)) return give_up(ERR_READWRITE, path_);
  if (r.show) console_printf("\r\nOK!");
  reset();
  return 1;
}

// ---------------------------------------------------------------- loads by id

void library_load_failed(const char* what, int16_t id) {
  SET_ERROR_LOCATION();
  coded_error(ERR_RESOURCE, "%s::load (%d)", what, int(id));
}

namespace {

// The end of the library entry a stream was opened at, for the count checks.
std::FILE* entry_stream = nullptr;
// The value -1 stands for an unknown end and is passed on for streams that no scope covers.
long entry_end = -1;

}  // namespace

// Must be made while the stream stands at the start of the entry, because the end is its position
// plus the entry's size in main_resource: position 1000 and size 200 give 1200. The former pair is
// kept so that scopes can be nested, with the inner one ending first.
library_entry_scope::library_entry_scope(std::FILE* f, int16_t id)
    : saved_stream_(entry_stream), saved_end_(entry_end) {
  entry_stream = f;
  entry_end = f ? std::ftell(f) + long(main_resource.get_filesize(id)) : -1;
}

library_entry_scope::~library_entry_scope() {
  entry_stream = saved_stream_;
  entry_end = saved_end_;
}

// The entry's end applies only to the stream the current scope was made for; for another stream
// the end is passed as unknown.
long library_bytes_left(std::FILE* f) { return stream_bytes_left(f, f == entry_stream ? entry_end : -1); }
