// DOS on the host: drive C: is the game's root directory, DOS paths go through one resolver, handles
// are host file descriptors, the clock is the virtual clock plus an origin. Also the real-time clock
// of BIOS interrupt 1Ah, which reads the same time.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/bus.h"
#include "platform/pc.h"

extern char** environ;

namespace pc::dos {
namespace {

// ---------------------------------------------------------------- state
std::recursive_mutex g_mu;
std::string g_root;                     // host directory of C:\, no trailing slash (except "/")
std::vector<std::string> g_cwd;         // DOS current directory below C:\, upper case
std::map<std::string, std::string> g_env;   // set by setenv; looked up before the host's environment

constexpr int kDrives = 5;              // LASTDRIVE=E
constexpr int kStdHandles = 5;          // 0..4: input, output, error, auxiliary, printer
constexpr int kMaxHandleLimit = 255;
int g_max_handles = 20;
std::map<int, int> g_handles;           // DOS handle -> host descriptor

// The InDOS byte in DOS's data segment 0070h.
constexpr uint16_t kDosDataSegment = 0x0070;
constexpr uint16_t kInDosOffset = 0x0010;
constexpr uint32_t kInDosLinear = uint32_t(kDosDataSegment) * 16 + kInDosOffset;
// What function 30h reports: minor << 8 | major.
uint16_t g_version = 22 << 8 | 6;
// Protected-mode pointers use the flat data selector, base 0.
constexpr uint16_t kFlatSelector = 0x0010;

// InDOS is non-zero while a DOS function runs, as a handler that checks it before calling DOS expects.
struct InDos {
  InDos() { std::atomic_ref<uint8_t>(*low(kInDosLinear)).fetch_add(1); }
  ~InDos() { std::atomic_ref<uint8_t>(*low(kInDosLinear)).fetch_sub(1); }
  InDos(const InDos&) = delete;
  InDos& operator=(const InDos&) = delete;
};

std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = char(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

const std::string& root_dir() {
  if (g_root.empty()) {
    const char* env = std::getenv("ZEMO_ROOT");
    if (env && *env) {
      set_root(env);
    } else {
      char buf[PATH_MAX];
      set_root(::getcwd(buf, sizeof buf) ? buf : ".");
    }
  }
  return g_root;
}

std::vector<std::string> dir_entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(std::move(n));
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

bool is_dir(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---------------------------------------------------------------- character devices
std::map<std::string, std::function<void(std::string_view)>> g_devices;   // upper-case name

ssize_t device_write(void* cookie, const char* buf, size_t n) {
  std::function<void(std::string_view)> write;
  {
    std::lock_guard lk(g_mu);
    auto it = g_devices.find(*static_cast<std::string*>(cookie));
    if (it != g_devices.end()) write = it->second;
  }
  if (write) write(std::string_view(buf, n));
  return ssize_t(n);
}
ssize_t device_read(void*, char*, size_t) { return 0; }
int device_close(void* cookie) {
  delete static_cast<std::string*>(cookie);
  return 0;
}

// The device the last component of a path names, as a stream; null when it names none.
std::FILE* open_device(std::string_view dos_path, const char* mode) {
  if (!mode) return nullptr;
  const size_t slash = dos_path.find_last_of("\\/:");
  std::string_view last = slash == std::string_view::npos ? dos_path : dos_path.substr(slash + 1);
  last = last.substr(0, last.find('.'));
  std::string key = upper(last);
  {
    std::lock_guard lk(g_mu);
    if (key.empty() || !g_devices.count(key)) return nullptr;
  }
  cookie_io_functions_t io{device_read, device_write, nullptr, device_close};
  auto* cookie = new std::string(std::move(key));
  std::FILE* f = ::fopencookie(cookie, mode, io);
  if (!f) delete cookie;
  else std::setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

bool is_file(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A DOS path as the components below C:\ (".." and "." applied), relative paths from the current
// directory. Empty optional for a drive other than C:.
std::optional<std::vector<std::string>> dos_components(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') {
    if (std::toupper(static_cast<unsigned char>(path[0])) != 'C') return std::nullopt;
    path.remove_prefix(2);
  }
  std::vector<std::string> parts;
  if (path.empty() || (path[0] != '\\' && path[0] != '/')) parts = g_cwd;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view c = path.substr(i, j - i);
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!c.empty() && c != ".") {
      parts.emplace_back(c);
    }
    i = j + 1;
  }
  return parts;
}

// Directory listings kept for the lookups without regard to case. A listing stands while its
// directory's identity and times are those it was read with, and is kept only when the directory was
// last modified well before the reading (a change within the same tick of a coarse file-system
// clock would not show); the program's own creates, renames and deletes drop every listing.
struct listing {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{}, ctime{};
  std::vector<std::string> names;
};
std::map<std::string, listing> g_listings;
constexpr size_t kMaxListings = 64;
constexpr time_t kSettledSeconds = 2;

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

void forget_listings() { g_listings.clear(); }

// The names of the host directory, from the kept listing while it stands.
const std::vector<std::string>& listed(const std::string& dir, std::vector<std::string>& fresh) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) {
    g_listings.erase(dir);
    fresh.clear();
    return fresh;
  }
  auto it = g_listings.find(dir);
  if (it != g_listings.end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino &&
      same_time(it->second.mtime, st.st_mtim) && same_time(it->second.ctime, st.st_ctim))
    return it->second.names;
  if (it != g_listings.end()) g_listings.erase(it);
  fresh = dir_entries(dir);
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (st.st_mtim.tv_sec + kSettledSeconds >= now.tv_sec) return fresh;
  if (g_listings.size() >= kMaxListings) g_listings.clear();
  listing& l = g_listings[dir];
  l.dev = st.st_dev;
  l.ino = st.st_ino;
  l.mtime = st.st_mtim;
  l.ctime = st.st_ctim;
  l.names = std::move(fresh);
  return l.names;
}

// Matches each component against the host directory without regard to case; an exact match wins
// over others that differ in case. From the first missing component on, names stay as written.
std::string resolve(const std::vector<std::string>& parts) {
  std::string host = root_dir();
  bool matching = true;
  std::vector<std::string> fresh;
  for (const std::string& c : parts) {
    std::string name = c;
    if (matching) {
      // An entry of exactly this name is the match; only without one is the directory searched.
      struct stat st;
      if (::lstat(join(host, c).c_str(), &st) != 0) {
        const std::vector<std::string>& names = listed(host, fresh);
        auto it = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return iequal(n, c); });
        if (it != names.end())
          name = *it;
        else
          matching = false;
      }
    }
    host = join(host, name);
  }
  return host;
}

// ---------------------------------------------------------------- 8.3 names and wildcards
// A name split into the 11 characters of a directory entry (blank padded), as DOS compares them.
bool to_fcb(std::string_view name, char out[11], bool pattern) {
  std::memset(out, ' ', 11);
  size_t dot = name.rfind('.');
  std::string_view base = name.substr(0, dot), ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (name == "." || name == "..") return false;
  if (!pattern && (base.empty() || base.size() > 8 || ext.size() > 3 || base.find('.') != std::string_view::npos))
    return false;
  auto fill = [&](std::string_view part, char* dst, size_t width) {
    for (size_t i = 0; i < width && i < part.size(); ++i) {
      char ch = part[i];
      if (pattern && ch == '*') {
        std::memset(dst + i, '?', width - i);
        return;
      }
      dst[i] = char(std::toupper(static_cast<unsigned char>(ch)));
    }
  };
  fill(base, out, 8);
  fill(ext, out + 8, 3);
  return true;
}

bool wildcard_match(const char pattern[11], const char name[11]) {
  for (int i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

// ---------------------------------------------------------------- the clock
// Wall time in PIT clocks since 1.1.1980 00:00:00 at virtual time 0.
constexpr uint64_t kClocksPerDay = uint64_t(kPitHz) * 86400;
bool g_origin_set = false;
uint64_t g_origin = 0;

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int month_days(int y, int m) {
  static const int d[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : d[m - 1];
}

bool valid_date(const Date& d) {
  return d.year >= 1980 && d.year <= 2099 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= month_days(d.year, d.month);
}
bool valid_time(const Time& t) { return t.hour < 24 && t.minute < 60 && t.second < 60 && t.hundredths < 100; }

uint64_t days_since_1980(const Date& d) {
  uint64_t days = 0;
  for (int y = 1980; y < d.year; ++y) days += leap(y) ? 366 : 365;
  for (int m = 1; m < d.month; ++m) days += month_days(d.year, m);
  return days + d.day - 1;
}

uint64_t clocks_of(const Time& t) {
  uint64_t hundredths = ((uint64_t(t.hour) * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
  return (hundredths * kPitHz + 99) / 100;   // the first clock of that hundredth
}

// Deterministic runs start at a fixed time: 5.3.1996 14:07:09.
uint64_t fixed_origin() { return days_since_1980(Date{1996, 3, 5, 0}) * kClocksPerDay + clocks_of(Time{14, 7, 9, 0}); }

// Realtime runs: the host's local time now stands for the virtual time now.
uint64_t host_origin() {
  std::time_t now = std::time(nullptr);
  std::tm lt{};
  ::localtime_r(&now, &lt);
  Date d{uint16_t(lt.tm_year + 1900), uint8_t(lt.tm_mon + 1), uint8_t(lt.tm_mday), 0};
  Time t{uint8_t(lt.tm_hour), uint8_t(lt.tm_min), uint8_t(std::min(lt.tm_sec, 59)), 0};
  if (!valid_date(d)) return fixed_origin();
  const uint64_t wall = days_since_1980(d) * kClocksPerDay + clocks_of(t), v = pc::now();
  return wall > v ? wall - v : 0;
}

// The origin is chosen at boot by the run's mode (boot sets devices up with the clock standing
// still, so the clock's mode then says nothing); without boot, by the clock's mode at first use.
void choose_origin(bool fixed) {
  if (g_origin_set) return;
  g_origin_set = true;
  g_origin = fixed ? fixed_origin() : host_origin();
}

uint64_t wall_clocks() {
  std::lock_guard lk(g_mu);
  choose_origin(deterministic());
  return g_origin + pc::now();
}

Date date_of(uint64_t wall) {
  uint64_t days = wall / kClocksPerDay;
  Date d{1980, 1, 1, uint8_t((days + 2) % 7)};   // 1.1.1980 was a Tuesday
  while (days >= uint64_t(leap(d.year) ? 366 : 365)) days -= leap(d.year++) ? 366 : 365;
  while (days >= uint64_t(month_days(d.year, d.month))) days -= month_days(d.year, d.month++);
  d.day = uint8_t(days + 1);
  return d;
}

Time time_of(uint64_t wall) {
  uint64_t hundredths = wall % kClocksPerDay * 100 / kPitHz;
  Time t;
  t.hundredths = uint8_t(hundredths % 100);
  t.second = uint8_t(hundredths / 100 % 60);
  t.minute = uint8_t(hundredths / 6000 % 60);
  t.hour = uint8_t(hundredths / 360000);
  return t;
}

uint8_t bcd(unsigned v) { return uint8_t((v / 10 % 10) << 4 | v % 10); }

// ---------------------------------------------------------------- handles
int host_fd(int handle) {
  auto it = g_handles.find(handle);
  return it == g_handles.end() ? -1 : it->second;
}

// ---------------------------------------------------------------- interrupt services
void set_dx_dh_dl(Regs& r, uint8_t dh, uint8_t dl) { r.edx = (r.edx & ~0xFFFFu) | uint32_t(dh) << 8 | dl; }
void set_cx(Regs& r, uint16_t v) { r.ecx = (r.ecx & ~0xFFFFu) | v; }
void set_ax(Regs& r, uint16_t v) { r.eax = (r.eax & ~0xFFFFu) | v; }
void set_dx(Regs& r, uint16_t v) { r.edx = (r.edx & ~0xFFFFu) | v; }

// IOCTL 4408h/4409h: BL 0 the current drive, 1 A:, 2 B:, 3 C:.
int ioctl_drive(const Regs& r) {
  int d = uint8_t(r.ebx);
  return d == 0 ? 3 : d;
}

void int21_ioctl(Regs& r) {
  const int drive = ioctl_drive(r);
  switch (r.al()) {
    case 0x08:   // removable? AX 0 removable, 1 fixed
      if (drive < 1 || drive > 3) break;
      set_ax(r, drive == 3 ? 1 : 0);
      return;
    case 0x09:   // remote? DX bit 12 set for a remote drive; all drives here are local
      if (drive < 1 || drive > 3) break;
      set_dx(r, 0);
      return;
    default:
      set_ax(r, 0x01);   // invalid function
      r.cflag = true;
      return;
  }
  set_ax(r, 0x0F);       // invalid drive
  r.cflag = true;
}

void register_services() {
  bus::set_service_fn(0x21, 0x2A, [](Regs& r) {
    InDos busy;
    Date d = get_date();
    r.set_al(d.weekday);
    set_cx(r, d.year);
    set_dx_dh_dl(r, d.month, d.day);
  });
  bus::set_service_fn(0x21, 0x2C, [](Regs& r) {
    InDos busy;
    Time t = get_time();
    set_cx(r, uint16_t(t.hour << 8 | t.minute));
    set_dx_dh_dl(r, t.second, t.hundredths);
  });
  bus::set_service_fn(0x21, 0x2D, [](Regs& r) {
    InDos busy;
    Time t{uint8_t(r.ecx >> 8), uint8_t(r.ecx), uint8_t(r.edx >> 8), uint8_t(r.edx)};
    r.set_al(set_time(t) ? 0x00 : 0xFF);
  });
  bus::set_service_fn(0x21, 0x30, [](Regs& r) {   // version: AL major, AH minor
    set_ax(r, g_version);
    r.ebx &= ~0xFFFFu;
    r.ecx &= ~0xFFFFu;
  });
  bus::set_service_fn(0x21, 0x34, [](Regs& r) {
    r.es = kFlatSelector;
    r.ebx = kInDosLinear;
  });
  bus::set_service_fn(0x21, 0x44, [](Regs& r) {
    InDos busy;
    int21_ioctl(r);
  });
  // Real mode: 34h answers with the segment; everything else as in protected mode.
  bus::set_real_service(0x21, [](RealModeRegs& r) {
    if (uint8_t(r.eax >> 8) == 0x34) {
      r.es = kDosDataSegment;
      r.ebx = (r.ebx & ~0xFFFFu) | kInDosOffset;
      return;
    }
    bus::real_via_protected(0x21, r);
  });

  bus::set_service(0x1A, [](Regs& r) {
    const uint64_t wall = wall_clocks();
    switch (r.ah()) {
      case 0x00: {   // ticks since midnight in CX:DX, AL the midnight flag
        const uint32_t ticks = uint32_t(wall % kClocksPerDay / 65536);
        set_cx(r, uint16_t(ticks >> 16));
        set_dx(r, uint16_t(ticks));
        r.set_al(0);
        return;
      }
      case 0x02: {   // the RTC's time in BCD
        Time t = time_of(wall);
        set_cx(r, uint16_t(bcd(t.hour) << 8 | bcd(t.minute)));
        set_dx_dh_dl(r, bcd(t.second), 0);
        return;
      }
      case 0x04: {   // the RTC's date in BCD
        Date d = date_of(wall);
        set_cx(r, uint16_t(bcd(d.year / 100) << 8 | bcd(d.year % 100)));
        set_dx_dh_dl(r, bcd(d.month), bcd(d.day));
        return;
      }
      default:
        r.cflag = true;
    }
  });
}

}  // namespace

// ---------------------------------------------------------------- root and current directory
void set_root(const std::string& host_dir) {
  std::lock_guard lk(g_mu);
  std::string r = host_dir.empty() ? "." : host_dir;
  if (r[0] != '/') {
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf)) r = join(buf, r);
  }
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  g_root = r;
  g_cwd.clear();
  forget_listings();
}

std::string root() {
  std::lock_guard lk(g_mu);
  return root_dir();
}

std::string getcwd() {
  std::lock_guard lk(g_mu);
  std::string s = "C:";
  if (g_cwd.empty()) return s + "\\";
  for (const std::string& c : g_cwd) s += "\\" + c;
  return s;
}

bool chdir(std::string_view dos_path) {
  std::lock_guard lk(g_mu);
  InDos busy;
  auto parts = dos_components(dos_path);
  if (!parts || !is_dir(resolve(*parts))) return false;
  for (std::string& c : *parts) c = upper(c);
  g_cwd = std::move(*parts);
  return true;
}

bool mkdir(std::string_view dos_path) {
  std::lock_guard lk(g_mu);
  InDos busy;
  std::string host = host_path(dos_path);
  if (host.empty()) return false;
  forget_listings();
  return ::mkdir(host.c_str(), 0777) == 0 || is_dir(host);
}

int select_drive(int) { return kDrives; }   // only C: exists; it stays the current drive

std::string host_path(std::string_view dos_path) {
  std::lock_guard lk(g_mu);
  auto parts = dos_components(dos_path);
  return parts ? resolve(*parts) : std::string();
}

// ---------------------------------------------------------------- files
void set_device(std::string_view name, std::function<void(std::string_view bytes)> write) {
  std::lock_guard lk(g_mu);
  const std::string key = upper(name);
  if (write) g_devices[key] = std::move(write);
  else g_devices.erase(key);
}

std::FILE* fopen(std::string_view dos_path, const char* mode) {
  InDos busy;
  if (std::FILE* dev = open_device(dos_path, mode)) return dev;
  std::string host = host_path(dos_path);
  if (host.empty() || !mode) return nullptr;
  if (std::strpbrk(mode, "wa+")) {
    std::lock_guard lk(g_mu);
    forget_listings();
  }
  std::FILE* f = std::fopen(host.c_str(), mode);
  // A directory opens for reading on the host; it is no file.
  struct stat st;
  if (f && (::fstat(::fileno(f), &st) != 0 || S_ISDIR(st.st_mode))) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

int rename(std::string_view from, std::string_view to) {
  InDos busy;
  std::string a = host_path(from), b = host_path(to);
  if (a.empty() || b.empty() || !is_file(a) || is_dir(b)) return -1;
  {
    std::lock_guard lk(g_mu);
    forget_listings();
  }
  return std::rename(a.c_str(), b.c_str()) == 0 ? 0 : -1;   // replaces b in one step
}

int remove(std::string_view dos_path) {
  InDos busy;
  std::string host = host_path(dos_path);
  if (host.empty() || !is_file(host)) return -1;
  {
    std::lock_guard lk(g_mu);
    forget_listings();
  }
  return std::remove(host.c_str()) == 0 ? 0 : -1;
}

bool exists(std::string_view dos_path) {
  std::string host = host_path(dos_path);
  return !host.empty() && is_file(host);
}

long file_length(std::string_view dos_path) {
  std::string host = host_path(dos_path);
  struct stat st;
  if (host.empty() || ::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return long(st.st_size);
}

std::vector<std::string> find(std::string_view dos_pattern) {
  std::lock_guard lk(g_mu);
  InDos busy;
  std::vector<std::string> found;
  auto parts = dos_components(dos_pattern);
  if (!parts || parts->empty()) return found;
  char pattern[11];
  const std::string last = parts->back();
  parts->pop_back();
  if (!to_fcb(last, pattern, true)) return found;
  const std::string dir = resolve(*parts);
  for (const std::string& name : dir_entries(dir)) {
    char fcb[11];
    if (to_fcb(name, fcb, false) && wildcard_match(pattern, fcb) && is_file(join(dir, name))) found.push_back(name);
  }
  return found;
}

int set_max_handles(int n) {
  std::lock_guard lk(g_mu);
  g_max_handles = std::clamp(n, kStdHandles + 1, kMaxHandleLimit);
  return g_max_handles;
}

std::string getenv(std::string_view name) {
  std::lock_guard lk(g_mu);
  std::string key = upper(name);
  auto it = g_env.find(key);
  if (it != g_env.end()) return it->second;
  const char* v = std::getenv(key.c_str());
  return v ? v : "";
}

void setenv(std::string_view name, std::string_view value) {
  std::lock_guard lk(g_mu);
  g_env[upper(name)] = std::string(value);
}

// ---------------------------------------------------------------- handles
int open(std::string_view dos_path, bool write) {
  std::lock_guard lk(g_mu);
  InDos busy;
  if (int(g_handles.size()) + kStdHandles >= g_max_handles) return -1;   // too many open files
  std::string host = host_path(dos_path);
  if (host.empty() || !is_file(host)) return -1;
  int fd = ::open(host.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return -1;
  int h = kStdHandles;
  while (g_handles.count(h)) ++h;
  g_handles[h] = fd;
  return h;
}

long read(int handle, void* buf, long n) {
  std::lock_guard lk(g_mu);
  InDos busy;
  int fd = host_fd(handle);
  if (fd < 0 || n < 0 || (n > 0 && !buf)) return -1;
  long done = 0;
  while (done < n) {
    ssize_t got = ::read(fd, static_cast<char*>(buf) + done, size_t(n - done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return done ? done : -1;
    if (got == 0) break;
    done += long(got);
  }
  return done;
}

long write(int handle, const void* buf, long n) {
  std::lock_guard lk(g_mu);
  InDos busy;
  int fd = host_fd(handle);
  if (fd < 0 || n < 0 || (n > 0 && !buf)) return -1;
  long done = 0;
  while (done < n) {
    ssize_t put = ::write(fd, static_cast<const char*>(buf) + done, size_t(n - done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return done ? done : -1;
    done += long(put);
  }
  return done;
}

long seek(int handle, long offset, int whence) {
  std::lock_guard lk(g_mu);
  InDos busy;
  int fd = host_fd(handle);
  if (fd < 0 || (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)) return -1;
  off_t pos = ::lseek(fd, off_t(offset), whence);
  return pos < 0 ? -1 : long(pos);
}

int close(int handle) {
  std::lock_guard lk(g_mu);
  InDos busy;
  auto it = g_handles.find(handle);
  if (it == g_handles.end()) return -1;
  int rc = ::close(it->second);
  g_handles.erase(it);
  return rc == 0 ? 0 : -1;
}

// ---------------------------------------------------------------- date and time
Date get_date() { return date_of(wall_clocks()); }

Time get_time() { return time_of(wall_clocks()); }

bool set_time(const Time& t) {
  if (!valid_time(t)) return false;
  std::lock_guard lk(g_mu);
  const uint64_t wall = wall_clocks(), v = pc::now();
  const uint64_t target = wall / kClocksPerDay * kClocksPerDay + clocks_of(t);
  g_origin = target > v ? target - v : 0;
  return true;
}

void set_version(uint8_t major, uint8_t minor) { g_version = uint16_t(minor << 8 | major); }

void set_clock_origin(const Date& d, const Time& t) {
  std::lock_guard lk(g_mu);
  if (!valid_date(d) || !valid_time(t)) bus::fatal("bad clock origin %u.%u.%u", d.day, d.month, d.year);
  g_origin = days_since_1980(d) * kClocksPerDay + clocks_of(t);
  g_origin_set = true;
}

uint32_t indos_flag_address() { return kInDosLinear; }

// ---------------------------------------------------------------- the shell
// The user's shell in the terminal the program was started from, with PROMPT set: 0 when it ran and
// ended, -1 when it could not be started or was killed.
int run_shell(const std::string& prompt) {
  const char* shell = std::getenv("SHELL");
  if (!shell || !*shell) shell = "/bin/sh";
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "PROMPT=", 7) != 0) env.emplace_back(*e);
  env.push_back("PROMPT=" + prompt);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = shell;
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid;
  if (::posix_spawn(&pid, shell, nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  // The status of a shell that ran is that of the user's last command; callers log it and go on.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace pc::dos

namespace pc::bus::core {
void dos_init() {
  std::lock_guard lk(dos::g_mu);
  poke8(dos::kInDosLinear, 0);
  dos::choose_origin(headless());
  dos::register_services();
}
}  // namespace pc::bus::core
