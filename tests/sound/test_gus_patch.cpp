// UltraSound start-up and patches: the ultra_mid options and ultra_snd settings, the patch list's
// search order, classes and two passes, patch files refused with their codes, waves placed in card
// memory (halved to 8 bits by default), and unused patches dropped when card memory runs out.
#include <filesystem>

#include "gus_fixture.h"

namespace sound_test {
namespace {

// Starts from the fixture's sine wave and swaps in constant data, so tests built on it look at
// sizes and flags, not at sound. The length is in bytes: 40000 with sixteen set is 20000 samples.
// The two mode values differ in bit 0 alone, the 16-bit flag.
GusPatchWaveSpec wave_of(uint32_t bytes, bool sixteen) {
  GusPatchWaveSpec w = gus_sine_wave();
  w.data.assign(bytes, 0x10);
  w.modes = uint8_t(sixteen ? 0x65 : 0x64);
  w.loop_end = bytes;
  return w;
}

TEST_F(GusTest, OptionsAndSettingsParse) {
  // Dash and slash both open an option, in either case, and a space may stand before the number. A
  // dash also ends a directory, so "c:\my-pats\" stops at "c:\my". A 15-character list name leaves
  // the default in place, and the unknown -X changes nothing.
  struct Case {
    const char* text;
    uint8_t to_8bit, volume, on_demand, line_in;
    const char* dir;
    const char* list;
  } cases[] = {
      {"", 1, 127, 1, 0, "", "ULTRAMID.INI"},
      {"-C -16", 0, 127, 0, 0, "", "ULTRAMID.INI"},
      {"-M100", 1, 100, 1, 0, "", "ULTRAMID.INI"},
      {"/m 90 /l", 1, 90, 1, 1, "", "ULTRAMID.INI"},
      {"-Dc:\\pats\\ -NMY.INI", 1, 127, 1, 0, "c:\\pats\\", "MY.INI"},
      {"-Dc:\\my-pats\\", 1, 127, 1, 0, "c:\\my", "ULTRAMID.INI"},
      {"-NTOOLONGNAME.INI -X", 1, 127, 1, 0, "", "ULTRAMID.INI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Options stay in gus_state, so each case has to start from the defaults or it would inherit
    // the one before.
    gus_state = GusState{};
    GusOptionsParse(c.text);
    EXPECT_EQ(gus_state.to_8bit, c.to_8bit);
    EXPECT_EQ(gus_state.synth_volume_option, c.volume);
    EXPECT_EQ(gus_state.load_on_demand, c.on_demand);
    EXPECT_EQ(gus_state.line_in, c.line_in);
    EXPECT_STREQ(gus_state.patch_dir, c.dir);
    EXPECT_STREQ(gus_state.list_name, c.list);
  }
  GusSettings s;
  // The base is read as hexadecimal; the DMA channels come before the IRQs, playback before record
  // and GF1 before MIDI.
  ASSERT_EQ(GusSettingsParse("240,1,3,5,7", s), 0);
  EXPECT_EQ(s.base, 0x240);
  EXPECT_EQ(s.playback_dma, 1);
  EXPECT_EQ(s.record_dma, 3);
  EXPECT_EQ(s.gf1_irq, 5);
  EXPECT_EQ(s.midi_irq, 7);
  // Refused here are four fields instead of five, DMA channel 0, an empty text and one that is no
  // number.
  for (const char* bad : {"240,1,1,5", "240,0,1,5,5", "", "x"}) EXPECT_EQ(GusSettingsParse(bad, s), -1) << bad;
}

TEST_F(GusTest, ThePatchListIsFoundInOrderAndReadInTwoPasses) {
  const char* list =
      "# program, alternatives for 256 KB .. 1 MB, name\n"
      "0, 0, 0, 0, 0, acpiano\n"
      "1, 0, 0, 0, 1, brite\n"
      "\n"
      "188, 188, 188, 188, 188, drumkick\n";
  gus_state = GusState{};
  // No list exists in any of the places yet.
  EXPECT_EQ(GusPatchNamesRead("MY.INI", 3, "C:\\ULTRASND"), -1);
  write_text("ULTRASND/MIDI/MY.INI", list);
  std::strcpy(gus_state.patch_dir, "C:\\PATS\\");
  write_text("PATS/MY.INI", "5, 5, 5, 5, 5, fromdir\n");
  write_text("MY.INI", "7, 7, 7, 7, 7, fromcwd\n");
  struct Step {
    const char* remove;
    const char* first;
  } steps[] = {{nullptr, "fromcwd"}, {"MY.INI", "fromdir"}, {"PATS/MY.INI", "acpiano"}};
  // Each step deletes the list that won the step before, which uncovers the next place: the
  // current directory, then patch_dir, then MIDI under the UltraSound directory.
  for (const Step& s : steps) {
    if (s.remove) std::filesystem::remove(root / s.remove);
    ASSERT_EQ(GusPatchNamesRead("MY.INI", 3, "C:\\ULTRASND"), 0);
    EXPECT_STREQ(gus_patches.table[0].name, s.first);
  }
  // Load on demand: a patch for every program.
  EXPECT_EQ(gus_patches.count, 3);
  // The map holds table indexes, with 0xFF for a program without a patch. Drum keys share it from
  // 128 up, so entry 188 is drum key 60.
  EXPECT_EQ(gus_patches.program_map[0], 0);
  EXPECT_EQ(gus_patches.program_map[1], 1);
  EXPECT_EQ(gus_patches.program_map[188], 2);
  EXPECT_EQ(gus_patches.program_map[2], 0xFF);
  // "-C": only the class's own patches; program 1 shares program 0's below 1 MB.
  struct Class {
    // The class picks one of the four alternative columns. For program 1, class 3 reads 1, its own
    // patch; class 0 reads 0, so it maps to table entry 0 and brite is left out, which leaves two
    // patches.
    int32_t memory_class, count;
    uint8_t map1;
  } classes[] = {{3, 3, 1}, {0, 2, 0}};
  gus_state.load_on_demand = 0;
  for (const Class& c : classes) {
    SCOPED_TRACE(c.memory_class);
    ASSERT_EQ(GusPatchNamesRead("MY.INI", c.memory_class, "C:\\ULTRASND"), 0);
    EXPECT_EQ(gus_patches.count, c.count);
    EXPECT_EQ(gus_patches.program_map[1], c.map1);
  }
  // The other two lists were deleted above, so this one is found, and a list without entries
  // counts as a failure.
  write_text("ULTRASND/MIDI/MY.INI", "# nothing\n");
  EXPECT_EQ(GusPatchNamesRead("MY.INI", 0, "C:\\ULTRASND"), -1);
  GusPatchesRelease();
}

TEST_F(GusTest, PatchFilesAreRefusedWithTheirCodes) {
  const std::vector<uint8_t> good = GusPatchBytes({gus_sine_wave()});
  // The cut at 150 bytes falls inside the header, so even the header read fails.
  std::vector<uint8_t> old = good, magic = good, cut(good.begin(), good.begin() + 150);
  // Bytes 8 to 10 hold the version digits, and byte 7 is the last letter of the signature before
  // them.
  old[8] = '1', old[9] = '0', old[10] = '0';
  magic[7] = 'X';
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t code;
  } cases[] = {{"GOOD.PAT", good, 0}, {"OLD.PAT", old, GUS_PATCH_VERSION}, {"MAGIC.PAT", magic, GUS_PATCH_CORRUPT},
               {"CUT.PAT", cut, GUS_PATCH_CORRUPT}};
  uint8_t header[kGusPatchHeader];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(c.name, c.bytes);
    EXPECT_EQ(GusPatchHeaderRead(c.name, header), c.code);
    // The header reader takes a DOS name and the full check a host path; both must give the same
    // code for the same file.
    EXPECT_EQ(GusPatchCheck((root / c.name).string().c_str()), c.code);
  }
  EXPECT_EQ(GusPatchHeaderRead("NONE.PAT", header), GUS_PATCH_OPEN);
  // A read-only patch reads like any other.
  std::filesystem::permissions(root / "GOOD.PAT", std::filesystem::perms::owner_read);
  EXPECT_EQ(GusPatchHeaderRead("GOOD.PAT", header), 0);
  // Waves cut short or more waves than the header counts.
  std::vector<uint8_t> short_data(good.begin(), good.end() - 10), extra = good;
  // Byte 85 is the low byte of the header's wave count: it now says none while one wave still
  // follows.
  extra[85] = 0;
  write_file("SHORT.PAT", short_data);
  write_file("EXTRA.PAT", extra);
  EXPECT_EQ(GusPatchCheck((root / "SHORT.PAT").string().c_str()), GUS_PATCH_CORRUPT);
  EXPECT_EQ(GusPatchCheck((root / "EXTRA.PAT").string().c_str()), GUS_PATCH_CORRUPT);
}

TEST_F(GusTest, SixteenBitWavesAreHalvedUnlessTheOptionKeepsThem) {
  struct Case {
    const char* option;
    // Block sizes include the pool's extra 32 bytes: 40000 bytes halve to 20000, giving 20032, or
    // stay whole, giving 40032. Halving also clears bit 0 of the modes.
    uint32_t block;
    uint8_t modes;
  } cases[] = {{"-C", 20032, 0x64}, {"-C -16", 40032, 0x65}};
  write_patch("ULTRASND/MIDI/ABCDEFGH.PAT", {wave_of(40000, true)});
  write_text("ULTRASND/MIDI/ULTRAMID.INI", "0, 0, 0, 0, 0, ABCDEFGH\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    ASSERT_EQ(start(std::string("wave=gravis\nmidi=gravis\nultrasnd=240,1,1,5,5\nultradir=C:\\ULTRASND\nultramid=") +
                    c.option + "\n"),
              1);
    const GusPatch& p = gus_patches.table[0];
    ASSERT_TRUE(p.flags & 1);
    EXPECT_EQ(GusDramBlockSize(p.waves[0].dram), c.block);
    EXPECT_EQ(p.waves[0].modes, c.modes);
    EXPECT_EQ(gus_state.waves_loaded, 1u);
    // The driver must be down and marked unconfigured before the next start, so that the other
    // option is read.
    sound_shutdown();
    sound_configured = 0;
  }
  EXPECT_EQ(pc::dpmi::locked_ranges().size(), baseline);
}

// Each wave takes a block of 150048 bytes (150000 rounded up to 150016, plus 32). Two need 300096,
// more than the 262144 on the card, so just one fits at a time.
TEST_F(GusTest, AFullCardDropsTheUnusedPatchesAndTriesOnce) {
  pc::sound::set_cards("gus A240 K256");
  write_patch("ULTRASND/MIDI/BIGA.PAT", {wave_of(150000, false)});
  write_patch("ULTRASND/MIDI/BIGB.PAT", {wave_of(150000, false)});
  write_text("ULTRASND/MIDI/ULTRAMID.INI", "0, 0, 0, 0, 0, biga\n1, 1, 1, 1, 1, bigb\n");
  ASSERT_EQ(start("wave=gravis\nmidi=gravis\nultrasnd=240,1,1,5,5\nultradir=C:\\ULTRASND\n"), 1);
  GusPatch* t = gus_patches.table;
  EXPECT_FALSE(t[0].flags & 1);   // loaded on demand only
  ASSERT_EQ(GusProgramPatchLoad(0), 0);
  const uint32_t left = GusDramFreeTotal();
  EXPECT_EQ(GusProgramPatchLoad(1), 2);   // patch 0 is in use: nothing to drop
  // A failed load must leave the card's free memory as it was.
  EXPECT_EQ(GusDramFreeTotal(), left);
  GusPatchesMarkUnused();
  // The first attempt still finds no room; dropping patch 0, now marked unused, makes the second
  // one fit.
  EXPECT_EQ(GusProgramPatchLoad(1), 0);
  EXPECT_FALSE(t[0].flags & 1);
  EXPECT_TRUE(t[1].flags & 1);
  EXPECT_EQ(GusProgramPatchLoad(1), 0);   // loaded already: only in use again
  // Flag 4 marks a patch that may be dropped; a load request leaves it clear even when the waves
  // are already on the card.
  EXPECT_FALSE(t[1].flags & 4);
}

TEST_F(GusTest, EveryFreepatsPatchWalksToTheEnd) {
  const std::filesystem::path freepats = "/usr/share/midi/freepats";
  if (!std::filesystem::exists(freepats)) GTEST_SKIP() << "freepats is not installed";
  int seen = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(freepats)) {
    if (e.path().extension() != ".pat") continue;
    ++seen;
    EXPECT_EQ(GusPatchCheck(e.path().string().c_str()), 0) << e.path();
  }
  // Without the count, a walk that found no patches would pass.
  EXPECT_EQ(seen, 128);
}

}  // namespace
}  // namespace sound_test
