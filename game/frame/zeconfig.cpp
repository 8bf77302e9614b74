// The game configuration file.
#include "game/frame/zeconfig.h"

#include <cstring>

#include "engine/core/qzstdfnc.h"
#include "game/frame/zeglobal.h"
#include "platform/pc.h"

namespace {

// The next word (characters up to any white space) into buf; false at the end of the file or when
// the word does not fit (size - 1 characters).
bool read_word(std::FILE* f, char* buf, size_t size) {
  int c;
  // Skips leading white space. The loop leaves c on the first character of the word, or on EOF
  // when nothing but white space is left.
  do c = std::fgetc(f);
  while (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f');
  if (c == EOF) return false;
  size_t n = 0;
  for (; c != EOF && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f';
       c = std::fgetc(f)) {
    // One byte is kept for the terminator: with size 100, 99 characters fit and the next one
    // fails. buf has no terminator then, so a caller must not read it after false.
    if (n + 1 >= size) return false;
    buf[n++] = char(c);
  }
  buf[n] = '\0';
  return true;
}

struct directory_record {
  char* value;
  const char* library;   // appended behind the backslash, or nullptr
};

}  // namespace

// Key and equals sign are read to move past them but not compared, so the position of a record
// decides where its value goes. The sign needs white space on both sides, or the words shift.
config_status read_configuration(std::FILE* file) {
  char key[100], equals[100];
  if (!read_word(file, key, sizeof key) || !read_word(file, equals, sizeof equals) ||
      !read_word(file, Language, sizeof Language))
    return config_status::read_error;
  // Tested before the directories, so another language leaves the path globals untouched.
  if (std::strcmp(Language, "GERMAN") != 0) return config_status::language;
  const directory_record records[15] = {
      {HARDDISKPATH, nullptr},         {MAINPATH, "res\\zemomain"}, {PICPATH, "res\\zemopics"},
      {ANI1PATH, "res\\zemoanis"},     {ANI2PATH, "res\\zemoani2"}, {ANI3PATH, "res\\zemoani3"},
      {ANI4PATH, "res\\zemoani4"},     {ANI5PATH, nullptr},         {MAPRESPATH, nullptr},
      {AKTPATH, nullptr},              {MIDIPATH, nullptr},         {CUTWAVPATH, nullptr},
      {SPEECHPATH, nullptr},           {SAMPLEPATH, nullptr},       {CDROMPATH, nullptr},
  };
  // The table order is the record order of the file. A failing record leaves the paths stored
  // before it in place.
  for (const directory_record& r : records) {
    char value[128];
    if (!read_word(file, key, sizeof key) || !read_word(file, equals, sizeof equals) ||
        !read_word(file, value, sizeof value))
      return config_status::read_error;
    size_t n = std::strlen(value);
    const bool slash = n > 0 && value[n - 1] == '\\';
    // Length of the finished path: "C:\ZEMO" has 7 characters, the missing backslash adds 1 and
    // "res\zemomain" 12, which makes 20.
    const size_t total = n + (slash ? 0 : 1) + (r.library ? std::strlen(r.library) : 0);
    // 127 characters and the terminator fill 128 bytes; the test comes before the global is
    // written.
    if (total > 127) return config_status::read_error;
    std::memcpy(r.value, value, n);
    if (!slash) r.value[n++] = '\\';
    // memcpy brought no terminator, and strcat needs one to find the end.
    r.value[n] = '\0';
    if (r.library) std::strcat(r.value, r.library);
  }
  return config_status::ok;
}

bool ReadConfiguration() {
  std::FILE* f = pc::dos::fopen("zemo.cfg", "r");
  if (!f) return false;
  const config_status s = read_configuration(f);
  std::fclose(f);
  if (s == config_status::language) {
    console_printf("Diese Sprache wird auf diesem Datentr\x84ger nicht unterst\x81tzt!!!");
    pc::exit(1);
  }
  return s == config_status::ok;
}
