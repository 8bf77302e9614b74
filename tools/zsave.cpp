// zsave: saved games from the command line, through the game's own records.
//   zsave new OUT --texts FILE --names A[,B..] [--humans N] [--mode M] [--special] [--seed S1 S2]
//   zsave dump FILE      one line per stored block: @OFFSET LENGTH NAME name=value ...
//   zsave check FILE     status 0 when the whole file loads, else "refused at @OFFSET: REASON"
//   zsave rewrite IN OUT read into objects and written again
// FILE of --texts: line n is general text n. Humans take the colours 0 to N-1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/qzrandom.h"
#include "engine/core/qzstdfnc.h"
#include "game/economy/zeeco.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zemmenu.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zesave.h"
#include "platform/pc.h"
#include "tools/tool_common.h"

namespace {

const char* tool_name() { return "zsave"; }

constexpr const char* kUsage =
    "usage: zsave new OUT --texts FILE --names A[,B..] [--humans N] [--mode M] [--special] [--seed S1 S2]\n"
    "       zsave dump FILE\n"
    "       zsave check FILE\n"
    "       zsave rewrite IN OUT\n";

long number(const char* s, long lo, long hi, const char* what) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (end == s || *end || v < lo || v > hi) fail("not a %s: %s", what, s);
  return v;
}

void load_texts(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("%s: cannot be read", path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  if (lines.size() > 32767) fail("%s: too many lines", path);
  text_from_lines(GeneralTexts, lines);
}

std::FILE* open_or_fail(const char* path, const char* mode) {
  std::FILE* f = std::fopen(path, mode);
  if (!f) fail("%s: cannot be opened", path);
  return f;
}

void write_game(const char* path) {
  std::FILE* f = open_or_fail(path, "wb");
  SaveHeader.version = kSaveVersion;
  const bool ok = WriteSaveHeader(f, SaveHeader) && SaveGameBody(f);
  if (std::fclose(f) != 0 || !ok) fail("%s: cannot be written", path);
}

// Reads the whole file into the game area; false with the failure printed.
bool read_game(const char* path) {
  std::FILE* f = open_or_fail(path, "rb");
  clear_load_failure();
  saved_seeds seeds;
  bool ok = ReadSaveHeader(f, SaveHeader) && LoadGameBody(f, seeds);
  if (ok) {
    const long at = std::ftell(f);
    if (std::fgetc(f) != EOF) {
      note_load_failure(at, "bytes after the last record");
      RemoveGame();
      ok = false;
    }
  }
  std::fclose(f);
  if (!ok) {
    const load_failure& e = last_load_failure();
    std::fprintf(stderr, "refused at @%ld: %s\n", e.offset, e.reason.c_str());
    return false;
  }
  RestoreSeeds(seeds);
  return true;
}

int cmd_new(int argc, char** argv) {
  if (argc < 3) fail("new: no output file");
  const char* out = argv[2];
  const char* texts = nullptr;
  std::vector<std::string> names;
  long humans = 1, mode = 0;
  bool special = false, seeded = false;
  long s1 = -1, s2 = -1;
  for (int i = 3; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto next = [&]() -> const char* {
      if (i + 1 >= argc) fail("%s: value missing", argv[i]);
      return argv[++i];
    };
    if (a == "--texts") texts = next();
    else if (a == "--names") {
      std::string list = next();
      for (size_t p = 0;;) {
        const size_t c = list.find(',', p);
        names.push_back(list.substr(p, c == std::string::npos ? std::string::npos : c - p));
        if (c == std::string::npos) break;
        p = c + 1;
      }
    } else if (a == "--humans") humans = number(next(), 1, 4, "number of human players");
    else if (a == "--mode") mode = number(next(), 0, 3, "start mode");
    else if (a == "--special") special = true;
    else if (a == "--seed") {
      s1 = number(next(), -32768, 32767, "seed");
      s2 = number(next(), -32768, 32767, "seed");
      seeded = true;
    } else fail("unknown option %s", argv[i]);
  }
  if (!texts) fail("new: --texts missing");
  if (names.size() < size_t(humans)) fail("new: %ld names needed", humans);
  for (const std::string& n : names)
    if (n.empty() || n.size() > 39) fail("new: a name of 1 to 39 characters: \"%s\"", n.c_str());
  load_texts(texts);
  // No resource library here: the market starts without stocks, the labour market without labourers,
  // and every vehicle type is a plain one.
  for (int16_t id : {3, 5, 6, 7}) SetEconomyText(id, {});
  SetEconomyText(11, std::vector<std::string>(18, "Fahrzeug 0 1000 10000 100 100 4 500"));
  SetEconomyText(492, std::vector<std::string>(11, "Waffe\x15 Stueck - Stuecke - 1000 - 40 - 3 - 2"));
  random_seed(int16_t(seeded ? s1 : -1), int16_t(seeded ? s2 : -1));

  const new_game_hook hook;
  NewGameBegin(hook);
  GameStatus->mode = uint16_t(special ? 0 : mode);
  GameStatus->humans = uint16_t(humans);
  SpecialStart = special ? 1 : 0;
  NewGamePlayers(hook);
  for (long h = 0; h < humans; ++h) {
    Player[h]->SetName(names[size_t(h)].c_str());
    Player[h]->colour = uint16_t(h);
  }
  NewGameFinish(hook);
  write_game(out);
  RemoveGame();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string_view cmd = argv[1];
  if (!(cmd == "new" || ((cmd == "dump" || cmd == "check") && argc == 3) || (cmd == "rewrite" && argc == 4))) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  pc::boot();
  // The library's start-up line stays off standard error, which carries only the refusals.
  pc::set_console_sink([](std::string_view) {});
  start_library_in_scratch(0);
  console_to_stderr();
  Options = new OptionsNode;
  Options->SetDefaults();

  int rc = 0;
  if (cmd == "new") {
    rc = cmd_new(argc, argv);
  } else if (cmd == "dump") {
    set_block_hook([](long offset, size_t length, const std::string& name, const std::string& fields) {
      std::printf("@%ld %zu %s%s\n", offset, length, name.c_str(), fields.c_str());
    });
    rc = read_game(argv[2]) ? 0 : 1;
  } else if (cmd == "check") {
    rc = read_game(argv[2]) ? 0 : 1;
  } else {
    if (!read_game(argv[2])) return 1;
    write_game(argv[3]);
  }
  RemoveGame();
  delete Options;
  Options = nullptr;
  return rc;
}
