// Resource libraries (.QZR): entries' data one after another from offset 0, then the directory
// ("QZR1.0", id base, count, 48-byte entries) and its offset as the file's last four bytes.
// Entries are found by 16-bit id or by 8.3 file name; added, replaced or killed entries are written
// by a rebuild through "QZSQZSQZ.XYZ" when the library is closed, with a header file of r_ constants.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/qzfile.h"

// Entry states.
enum : uint8_t {
  QZR_STORED = 0,        // data in the library
  QZR_EXTERN = 1,        // to be taken from an external file of the same name
  QZR_DELETED = 2,       // deleted, no data in the library
  QZR_DELETED_DATA = 3,  // deleted, its data still in the library
};
// Entry roles.
enum : uint8_t {
  QZR_PLAIN = 0,
  QZR_HEAD = 1,          // head of a chunked file
  QZR_MEMBER = 2,        // chunk member, following its head
  QZR_HEAD_REGEN = 3,    // in memory while rebuilding: head whose members are regenerated
  QZR_DROPPED = 4,       // in memory: not written again
};
// Entry kinds by extension, for the header file.
enum : int {
  QZR_KIND_OTHER = 0,
  QZR_KIND_PICTURE = 1,  // QZP
  QZR_KIND_IMAGE = 2,    // QZI
  QZR_KIND_FONT = 3,     // QZF
  QZR_KIND_PALETTE = 4,  // QZC
  QZR_KIND_MENU = 5,     // QZM
  QZR_KIND_ANIM = 6,     // QZA
  QZR_KIND_TEXT = 7,     // QZT
};

// One directory entry, 48 bytes on disk.
struct qzres_entry {
  static constexpr size_t kSize = 48;
  static constexpr size_t kNameSize = 14;
  static constexpr size_t kChunkSize = 18;

  char name[kNameSize] = {};    // "NAME.EXT", upper case; empty for a chunk member
  int16_t id = 0;               // -1 when deleted
  int32_t offset = 0;           // data (a member: its ObjectHeader) in the library file
  int32_t size = 0;
  uint32_t stamp = 0;           // modification time of the external file the data came from
  uint8_t state = QZR_STORED;
  uint8_t role = QZR_PLAIN;
  char chunk[kChunkSize] = {};  // a head: its FileHeader's name; a member: its ObjectHeader's name

  void to_bytes(uint8_t out[kSize]) const;
  // false when a name lacks its terminator.
  static bool from_bytes(const uint8_t in[kSize], qzres_entry& e);
};

// The kind of a file name by its extension (QZR_KIND_*).
int qzres_kind(const char* name);

class qzres {
 public:
  qzres();
  ~qzres();
  qzres(const qzres&) = delete;
  qzres& operator=(const qzres&) = delete;

  // Opens a library: a name with a backslash as it stands, otherwise in the start directory; the
  // extension becomes ".QZR". 1 when open (or open already), 0 when the file is not a library or its
  // directory is damaged (at the severe exit level a damaged directory is a fatal coded error).
  // A missing file is fatal: "Res %s missing".
  int open(const char* name);
  // Writes an empty library (id base 0) at name (resolved as open resolves it): 1, or 0 when it
  // cannot be written.
  static int create(const char* name);
  // flush(1): rebuilds when anything changed, every failure fatal, and closes.
  void close();
  // 1, or 0 when a rebuild failed and fatal is 0 (the old library then stays as it was).
  int flush(int16_t fatal);
  int is_open() const { return loaded_ ? 1 : 0; }

  // Newly opened streams positioned at an entry's data; the caller closes them. Failures are fatal.
  std::FILE* seek_id(int16_t id);
  std::FILE* seek_file(const char* name);
  std::FILE* seek_name_ext(const char* name, const char* ext);
  // Positions stream (or a newly opened one on the library when it is nullptr) at an absolute offset.
  std::FILE* seek_offset(std::FILE* stream, int32_t offset);
  // A stream positioned at a chunk member's ObjectHeader.
  std::FILE* chunk_seek(const char* head, const char* member);

  // 1 when an entry has that file name or that chunk name (either may be nullptr).
  int exists(const char* name, const char* chunk);
  // 1 when "NAME.EXT" is an entry (name at most 8, ext at most 3 characters).
  int exists_ext(const char* name, const char* ext);
  int32_t get_filesize(const char* name);
  int32_t get_filesize(int16_t id);
  int32_t offset_of(const char* name);
  int16_t chunk_id(const char* head, const char* member);

  // Adds an entry for the external file name (in the library's directory), or marks an existing one
  // for replacement; a replaced entry keeps its id. The returned entry is valid until the next change.
  qzres_entry* add(const char* name);
  // As add, the entry taking the given id (above the id base). An id that another live entry holds is
  // fatal: that entry would shadow the new one in every lookup.
  qzres_entry* add(const char* name, int16_t id);
  qzres_entry* add_ext(const char* name, const char* ext);
  void kill(const char* name);
  // 1 when name is not the open library and the open library has changes.
  int has_changes(const char* name) const;
  // 1 when the stream has reached the end of the named entry's data (or is none or at its end).
  int eof(std::FILE* stream, const char* name);

  // The header file's text for the directory as it stands (members after their heads).
  std::string header_text() const;
  // The header file's name for a library path: its extension replaced by "H" ("ZEMOMAIN.H").
  static std::string header_file_name(const char* library_path);

  const char* path() const { return path_; }
  int16_t count() const { return int16_t(dir_.size()); }
  int16_t stored_count() const { return stored_count_; }
  int16_t id_base() const { return id_base_; }
  const qzres_entry& entry(int index) const { return dir_[size_t(index)]; }
  // Index of the first live entry with that id, or -1 (a binary search over the sorted id index).
  int find_id(int16_t id) const;
  // Index of the live entry of that file name (any case), or -1.
  int find_name(const char* name) const;
  // The lowest id above the id base that no entry uses.
  int16_t free_id() const;

  // "QZSQZSQZ.XYZ": the rebuild's temporary file, in the library's directory.
  static constexpr const char* kTempName = "QZSQZSQZ.XYZ";
  // The bytes before the directory entries: "QZR1.0", id base, count.
  static constexpr size_t kDirHeadSize = 10;

 private:
  void reset();
  void rebuild_index();
  // The library's directory part, with its final backslash ("" when there is none).
  std::string directory() const;

  char path_[128] = {};
  bool loaded_ = false;
  std::vector<qzres_entry> dir_;
  int16_t stored_count_ = 0;
  int16_t id_base_ = 0;
  // (id, index) of every live entry, sorted: lookups by id are binary searches.
  std::vector<std::pair<int16_t, int32_t>> by_id_;
};

// The library's file name, shown by the error layer after "Res:".
const char* qzres_file_name(const qzres& library);

// The engine's main resource library, opened by vexil_lib_init.
extern qzres main_resource;

// The fatal coded error of a failed load by id (class 8): "WHAT::load (ID)".
void library_load_failed(const char* what, int16_t id);

// Reads entry ID of the main library: READ gets the stream at the entry, which is closed after it.
// A result of 0 is library_load_failed(WHAT, ID). Returns READ's result.
template <class Read>
int32_t load_library_entry(int16_t id, const char* what, Read&& read) {
  file_stream f(main_resource.seek_id(id));
  const int32_t r = f ? int32_t(read(f.get())) : 0;
  f.close();
  if (!r) library_load_failed(what, id);
  return r;
}

// While it lives, notes where the main-library entry stream F was opened at (by id ID) ends, so that
// library_bytes_left stops there; the note it replaced comes back after it.
class library_entry_scope {
 public:
  library_entry_scope(std::FILE* f, int16_t id);
  ~library_entry_scope();
  library_entry_scope(const library_entry_scope&) = delete;
  library_entry_scope& operator=(const library_entry_scope&) = delete;

 private:
  std::FILE* saved_stream_;
  long saved_end_;
};

// Bytes from the position to the end of the stream (or of the library entry a library_entry_scope
// notes for it); -1 when it cannot be told.
long library_bytes_left(std::FILE* f);
