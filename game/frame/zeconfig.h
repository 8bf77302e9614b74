// The game configuration file zemo.cfg: sixteen records of three words, the third the value (the
// language, then fifteen directories). Directories end in a backslash; the six library entries get
// their library names appended.
#pragma once

#include <cstdio>

enum class config_status {
  ok,
  read_error,   // a record short of words, or a word or path too long for its buffer
  language,     // the language word is not "GERMAN"
};

// Reads the records from file into the global object area.
config_status read_configuration(std::FILE* file);

// Reads zemo.cfg of the current directory: false when it cannot be opened or read. A language
// other than "GERMAN" ends the program with its message and status 1.
bool ReadConfiguration();
