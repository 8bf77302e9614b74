// libFuzzer target over the saved game's reader: the input as a save file, header and body. A file
// that loads must save, load and save again to the same bytes, and a refused one leaves no game.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/qzstdfnc.h"
#include "fuzz/fuzz_common.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeoption.h"
#include "game/frame/zesave.h"

namespace {

using fuzz::check;
using fuzz::fatal_exit;

std::vector<uint8_t> save_all() {
  std::FILE* f = std::tmpfile();
  check(f && WriteSaveHeader(f, SaveHeader) && SaveGameBody(f));
  std::vector<uint8_t> b(size_t(std::ftell(f)));
  std::rewind(f);
  check(std::fread(b.data(), 1, b.size(), f) == b.size());
  std::fclose(f);
  return b;
}

bool load_all(const uint8_t* data, size_t size) {
  std::FILE* f = fuzz::stream_of(data, size);
  saved_seeds seeds;
  clear_load_failure();
  const bool ok = ReadSaveHeader(f, SaveHeader) && LoadGameBody(f, seeds);
  std::fclose(f);
  if (ok) RestoreSeeds(seeds);
  else check(GameInMemory == 0 && GameStatus == nullptr && !last_load_failure().reason.empty());
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_machine();
  fuzz::drive_in_temp("zemo-fuzz-savegame");
  vexil_lib.exit_level = 0;
  vexil_lib.debug_mode = DEBUG_OFF;
  text_from_lines(GeneralTexts, std::vector<std::string>(520, "x"));
  Options = new OptionsNode;
  Options->SetDefaults();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    if (load_all(data, size)) {
      const std::vector<uint8_t> first = save_all();
      RemoveGame();
      check(load_all(first.data(), first.size()));
      check(save_all() == first);
    }
  } catch (const fatal_exit&) {
    // A fatal error ends the game for good; here the objects a cut-short load made are freed too.
    GameInMemory = 1;
  }
  RemoveGame();
  vexil_lib.debug_mode = DEBUG_OFF;
  return 0;
}
