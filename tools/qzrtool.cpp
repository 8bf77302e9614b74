// qzrtool: lists, reads and changes resource libraries (.QZR) through the engine's own code.
//   qzrtool list LIB          a line per entry: id, name, kind, size (and the chunk name)
//   qzrtool get LIB ID        the entry's bytes on standard output
//   qzrtool new LIB           writes an empty library
//   qzrtool add LIB FILE [ID] adds or replaces the entry for FILE (an 8.3 name) and prints its id;
//                             with ID the entry takes that id (refused when another entry has it)
//   qzrtool kill LIB ID       deletes the entry
//   qzrtool header LIB        the header file of r_ constants on standard output
//   qzrtool text LIB ID       the lines of a text resource, one per line
// Paths are host paths. Errors go to standard error, status 1; a usage error has status 2.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "engine/core/qztext.h"
#include "platform/pc.h"
#include "tools/tool_common.h"

namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "usage: qzrtool list LIB          a line per entry: id, name, kind, size (and the chunk name)\n"
    "       qzrtool get LIB ID        the entry's bytes on standard output\n"
    "       qzrtool new LIB           writes an empty library\n"
    "       qzrtool add LIB FILE [ID] adds or replaces the entry for FILE (an 8.3 name), prints its id\n"
    "       qzrtool kill LIB ID       deletes the entry\n"
    "       qzrtool header LIB        the header file of r_ constants on standard output\n"
    "       qzrtool text LIB ID       the lines of a text resource, one per line\n"
    "       qzrtool --help\n"
    "LIB is a resource library (NAME.QZR); ID a resource id.\n";

const char* tool_name() { return "qzrtool"; }

const char* kind_name(const qzres_entry& e) {
  if (e.role == QZR_MEMBER) return "member";
  static const char* const kNames[8] = {"data", "picture", "image", "font", "palette", "menu", "anim", "text"};
  return kNames[qzres_kind(e.name)];
}

bool is_83_name(const std::string& n) {
  const size_t dot = n.find('.');
  const std::string base = n.substr(0, dot), ext = dot == std::string::npos ? "" : n.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) return false;
  return n.find_first_of(" \\/:*?") == std::string::npos;
}

// The library's directory becomes drive C: of the DOS layer; the library is opened there by name.
void open_library(const char* host_path) {
  std::error_code ec;
  const fs::path p = fs::absolute(host_path, ec);
  if (ec || !fs::is_regular_file(p, ec)) fail("%s: no such file", host_path);
  check_library_name(host_path);
  pc::dos::set_root(p.parent_path().string());
  pc::dos::chdir("C:\\");
  const std::string name = "C:\\" + p.filename().string();
  if (!main_resource.open(name.c_str())) fail("%s: not a resource library, or a damaged one", host_path);
}

int index_of(int16_t id, const char* lib) {
  const int i = main_resource.find_id(id);
  if (i < 0) {
    fail("no entry with id %d in %s", int(id), lib);
  }
  return i;
}

void write_out(const void* data, size_t n) {
  if (n && std::fwrite(data, 1, n, stdout) != n) fail("could not write to standard output");
}

int cmd_list() {
  for (int i = 0; i < main_resource.count(); ++i) {
    const qzres_entry& e = main_resource.entry(i);
    std::printf("%6d  %-12s  %-7s  %10ld", int(e.id), e.role == QZR_MEMBER ? "-" : e.name, kind_name(e), long(e.size));
    if (e.chunk[0]) std::printf("  %s", e.chunk);
    std::printf("\n");
  }
  return 0;
}

int cmd_get(const char* lib, int16_t id) {
  const qzres_entry& e = main_resource.entry(index_of(id, lib));
  std::FILE* f = main_resource.seek_id(id);
  long size = e.size;
  if (e.role == QZR_MEMBER) {
    // A member's size is not kept: its ObjectHeader's length, within its head's data.
    int h = index_of(id, lib);
    while (h > 0 && main_resource.entry(h).role == QZR_MEMBER) --h;
    const qzres_entry& head = main_resource.entry(h);
    ObjectHeader oh;
    uint8_t raw[ObjectHeader::kSize];
    const long room = long(head.offset) + head.size - e.offset;
    size = 0;
    if (std::fread(raw, 1, sizeof raw, f) == sizeof raw) {
      oh = ObjectHeader::from_bytes(raw);
      size = long(oh.length) < room ? long(oh.length) : room;
    }
    std::fseek(f, e.offset, SEEK_SET);
  }
  char buf[4096];
  while (size > 0) {
    const size_t want = size > long(sizeof buf) ? sizeof buf : size_t(size);
    const size_t got = std::fread(buf, 1, want, f);
    write_out(buf, got);
    if (got < want) {
      std::fclose(f);
      fail("%s: entry data cut short", lib);
    }
    size -= long(got);
  }
  std::fclose(f);
  return 0;
}

int cmd_new(const char* lib) {
  std::error_code ec;
  const fs::path p = fs::absolute(lib, ec);
  if (ec || !fs::is_directory(p.parent_path(), ec)) fail("%s: no such directory", lib);
  if (fs::exists(p, ec)) fail("%s: exists already", lib);
  const std::string name = p.filename().string();
  if (!is_83_name(name)) fail("%s: not an 8.3 file name", lib);
  pc::dos::set_root(p.parent_path().string());
  pc::dos::chdir("C:\\");
  if (!qzres::create(("C:\\" + name).c_str())) fail("%s: could not be written", lib);
  return 0;
}

int cmd_add(const char* lib, const char* file, const char* id_arg) {
  std::error_code ec;
  const fs::path src = fs::absolute(file, ec);
  if (ec || !fs::is_regular_file(src, ec)) fail("%s: no such file", file);
  const std::string name = src.filename().string();
  if (!is_83_name(name)) fail("%s: not an 8.3 file name", file);
  // The rebuild takes the file from the library's directory: a file elsewhere is copied there.
  const fs::path lib_dir = fs::absolute(lib).parent_path();
  const fs::path there = lib_dir / name;
  if (!fs::equivalent(src.parent_path(), lib_dir, ec)) {
    fs::copy_file(src, there, fs::copy_options::overwrite_existing, ec);
    if (ec) fail("%s: could not copy it beside the library", file);
  }
  if (id_arg) {
    const int16_t want = parse_id(id_arg);
    const int holder = main_resource.find_id(want);
    if (holder >= 0 && main_resource.find_name(name.c_str()) != holder)
      fail("id %d is taken by %s", int(want), main_resource.entry(holder).name);
    if (want <= main_resource.id_base()) fail("id %d is not above the id base %d", int(want), int(main_resource.id_base()));
  }
  const int16_t id = (id_arg ? main_resource.add(name.c_str(), parse_id(id_arg)) : main_resource.add(name.c_str()))->id;
  main_resource.close();
  std::printf("%d\n", int(id));
  return 0;
}

int cmd_kill(const char* lib, int16_t id) {
  const qzres_entry& e = main_resource.entry(index_of(id, lib));
  if (e.role == QZR_MEMBER) {
    fail("id %d is a chunk member: replace or kill its head", int(id));
  }
  const std::string name = e.name;
  main_resource.kill(name.c_str());
  main_resource.close();
  return 0;
}

int cmd_header() {
  const std::string t = main_resource.header_text();
  write_out(t.data(), t.size());
  return 0;
}

int cmd_text(const char* lib, int16_t id) {
  index_of(id, lib);
  text t;
  t.load(id);
  for (int16_t n = 1; n <= t.count(); ++n) {
    const char* line = t.get(n);
    write_out(line, std::strlen(line));
    write_out("\n", 1);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string_view cmd = argv[1];
  const char* lib = argv[2];
  const bool with_arg = cmd == "get" || cmd == "add" || cmd == "kill" || cmd == "text";
  const bool known = with_arg || cmd == "list" || cmd == "header" || cmd == "new";
  const int want = with_arg ? 4 : 3;
  if (!known || (argc != want && !(cmd == "add" && argc == 5))) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  pc::boot();
  console_to_stderr();
  // No debug log beside the library: a directory as the log's name makes every log line drop.
  vexil_lib.debug_mode = DEBUG_OFF;
  std::snprintf(vexil_lib.log_name, sizeof vexil_lib.log_name, "C:\\");
  // Below the severe exit level a damaged library is reported here instead of by the engine.
  vexil_lib.exit_level = 0;
  // The ids are checked before the library is touched.
  const int16_t id = with_arg && cmd != "add" ? parse_id(argv[3]) : 0;
  if (cmd == "new") return cmd_new(lib);
  open_library(lib);

  int rc = 0;
  if (cmd == "list") rc = cmd_list();
  else if (cmd == "get") rc = cmd_get(lib, id);
  else if (cmd == "add") rc = cmd_add(lib, argv[3], argc == 5 ? argv[4] : nullptr);
  else if (cmd == "kill") rc = cmd_kill(lib, id);
  else if (cmd == "header") rc = cmd_header();
  else rc = cmd_text(lib, id);
  std::fflush(stdout);
  return rc;
}
