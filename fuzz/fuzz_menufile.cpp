// libFuzzer target over the menu file and hotspot readers: the input as a menu list, as one menu
// record (with a small menu miscellany to resolve its indexes against), as a menu miscellany and as
// a hotspot file (both with a fixed text file). At exit level 0 a damaged file makes the readers
// return 0; a fatal error would end in the exit hook, which throws back here, and is a finding.
// What was read must be written again; hotspot files and miscellanies whose image styles carry all
// sixteen images must then read and write back to the same bytes.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "engine/core/qztext.h"
#include "engine/ui/qzhot.h"
#include "engine/ui/qzmenu1.h"
#include "engine/ui/qzmenu2.h"
#include "engine/ui/qzmenu4.h"
#include "engine/ui/qzmenu6.h"
#include "engine/video/qzmode.h"
#include "fuzz/fuzz_common.h"
#include "platform/pc.h"
#include "platform/present.h"

namespace {

using fuzz::check;
using fuzz::fatal_exit;
using fuzz::stream_of;

std::vector<uint8_t> contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::vector<uint8_t> b;
  for (int c; (c = std::fgetc(f)) != EOF;) b.push_back(uint8_t(c));
  return b;
}

// A text file of three lines (version 96).
const uint8_t kTexts[] = {96, 9, 0, 0, 0, 3, 0, 'a', '\n', 'b', 'c', '\n', 'd', 'e', 'f', '\n'};

menumiscs* small_misc() {
  static menumiscs* m = [] {
    auto* misc = new menumiscs;
    misc->images_a.add(2);
    misc->images_b.add(4);
    std::FILE* t = stream_of(kTexts, sizeof kTexts);
    check(misc->texts.read(t) == 1);
    std::fclose(t);
    return misc;
  }();
  return m;
}

void fuzz_list(const uint8_t* data, size_t size) {
  std::FILE* f = stream_of(data, size);
  menus list;
  const int16_t n = list.load_stream(f, nullptr, nullptr, nullptr, small_misc());
  std::fclose(f);
  if (n == 0 || n != list.count()) return;
  std::FILE* out = std::tmpfile();
  check(list.save(out) == 1);
  std::rewind(out);
  menus back;
  check(back.load_stream(out, nullptr, nullptr, nullptr, small_misc()) == n);
  std::fclose(out);
}

void fuzz_record(const uint8_t* data, size_t size) {
  std::FILE* f = stream_of(data, size);
  menu m;
  menu_loader_set(nullptr, nullptr, nullptr, small_misc(), nullptr, nullptr, nullptr);
  const int32_t ok = m.read(f);
  std::fclose(f);
  if (!ok) return;
  std::FILE* out = std::tmpfile();
  check(m.write(out) == 1);
  std::rewind(out);
  menu back;
  check(back.read(out) == 1);
  std::fclose(out);
  check(back.inputs.size() == m.inputs.size() && back.boxtexts.size() == m.boxtexts.size() &&
        back.animations.size() == m.animations.size());
}

bool full_styles(const menumiscs& m) {
  for (const boxstyle& s : m.styles) {
    if (s.mode != BOXSTYLE_IMAGES) continue;
    for (const image* i : s.frames)
      if (!i || !i->data || i->mode == IMG_EMPTY) return false;
  }
  return true;
}

void fuzz_misc(const uint8_t* data, size_t size) {
  std::FILE* s = stream_of(data, size);
  std::FILE* t = stream_of(kTexts, sizeof kTexts);
  menumiscs m;
  const int32_t ok = m.read(s, t);
  std::fclose(s);
  std::fclose(t);
  if (!ok) return;
  std::FILE* s1 = std::tmpfile();
  std::FILE* t1 = std::tmpfile();
  check(m.write(s1, t1) == 1);
  if (full_styles(m)) {
    std::rewind(s1);
    std::rewind(t1);
    menumiscs back;
    check(back.read(s1, t1) == 1);
    std::FILE* s2 = std::tmpfile();
    std::FILE* t2 = std::tmpfile();
    check(back.write(s2, t2) == 1);
    check(contents(s1) == contents(s2));
    std::fclose(s2);
    std::fclose(t2);
  }
  std::fclose(s1);
  std::fclose(t1);
}

void fuzz_hotspots(const uint8_t* data, size_t size) {
  std::FILE* h = stream_of(data, size);
  std::FILE* t = stream_of(kTexts, sizeof kTexts);
  menuhotspots set;
  const int32_t ok = set.read(h, t);
  std::fclose(h);
  std::fclose(t);
  if (!ok) return;
  std::FILE* h1 = std::tmpfile();
  std::FILE* t1 = std::tmpfile();
  check(set.write(h1, t1) == 1);
  std::rewind(h1);
  std::rewind(t1);
  menuhotspots back;
  check(back.read(h1, t1) == 1);
  std::FILE* h2 = std::tmpfile();
  std::FILE* t2 = std::tmpfile();
  check(back.write(h2, t2) == 1);
  check(contents(h1) == contents(h2));
  for (std::FILE* f : {h1, t1, h2, t2}) std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_machine();
  pc::display::set_window_wanted(false);
  fuzz::drive_in_temp("zemo-fuzz-menufile");
  vexil_lib_init(0, nullptr, nullptr);
  vexil_lib.debug_mode = DEBUG_OFF;
  // Menus are placed on the game's screen as they are read.
  graphics_init(1, 320);
  pc::reset_exit_handlers();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (void (*step)(const uint8_t*, size_t) : {fuzz_list, fuzz_record, fuzz_misc, fuzz_hotspots}) {
    try {
      step(data, size);
    } catch (const fatal_exit&) {
      fuzz::allow_fatal({});
    }
    // A fatal error switches the log on and marks the library as ending: undo both.
    vexil_lib.debug_mode = DEBUG_OFF;
    vexil_lib.exiting = 0;
    pc::reset_exit_handlers();
  }
  return 0;
}
