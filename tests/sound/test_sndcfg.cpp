// rqsound.cfg into the configuration and the device flags.
#include <cstdio>
#include <cstring>
#include <string>

#include "sound/sndcfg.h"
#include "sound_fixture.h"

namespace sound_test {
namespace {

// Reads text as the configuration file; 1 when both devices are known.
int32_t parse(const std::string& text) {
  // tmpfile opens in binary mode, so an 0x1A in the text reaches the parser unchanged. The rewind
  // is required between writing and reading on one stream, and fclose also removes the file.
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  const int32_t r = SoundConfigParse(f);
  std::fclose(f);
  return r;
}

// One text and what it must leave behind; known is the expected return value of the parser.
struct ConfigCase {
  const char* what;
  const char* text;
  int32_t known;
  // Runs after the parse and reads the globals through c and d. It is empty for the texts that are
  // refused, where only the return value counts.
  std::function<void()> check;
};

// References at namespace scope let the lambdas read the current state without capturing anything.
const sound_config_t& c = sound_config;
// The key and its equals sign take 9 characters, so a line cut at 78 keeps 69 of the 70 x's. The
// irq=3 behind them is lost with the rest. The string lives at namespace scope because the table
// keeps its c_str().
const std::string kLongLine = "wave=none\nmidi=none\nultrasnd=" + std::string(70, 'x') + "irq=3\n";
const sound_devices_t& d = sound_devices;

// The cases run one after another on the same globals, so each parse has to put the defaults back
// first: the long-line case expects IRQ 7 although earlier ones left 5, 10 and 0 there.
TEST(SoundConfig, TextsGiveTheseFieldsAndFlags) {
  const ConfigCase cases[] = {
      {"the default card: 16-bit stereo on DMA 5, OPL3 at the base",
       "wave=blaster\nmidi=blaster\nblaster=A220 I5 D1 H5 T6\n16bit\n", 1,
       [] {
         EXPECT_EQ(c.sb_port, 0x220);
         // No E is given, so the AWE port follows the A value.
         EXPECT_EQ(c.awe_port, 0x220);
         EXPECT_EQ(c.sb_irq, 5);
         // With 16bit set the H channel, 5, replaces D1 as the working DMA channel, and sb_dma16
         // is cleared afterwards.
         EXPECT_EQ(c.sb_dma, 5);
         EXPECT_EQ(c.sb_dma16, 0);
         EXPECT_EQ(c.out_16bit, 1);
         EXPECT_EQ(c.out_stereo, 2);
         EXPECT_EQ(c.dma_auto_init, 1);
         EXPECT_EQ(c.mixer_source_mask, 0x1Fu);
         EXPECT_EQ(d.midi_fm, 1);
         EXPECT_EQ(d.midi_opl3, 1);
         // Type 6 has its FM chip at the base address itself; the type 3 card below has it at
         // 0x240 + 8 = 0x248.
         EXPECT_EQ(c.opl_port, 0x220);
         EXPECT_EQ(d.wave_dma, 1);
       }},
      {"SB Pro: OPL2 at base + 8, mono unless type 2/4/5", "wave=blaster\nmidi=blaster\nblaster=A240 I7 D3 T3\n", 1,
       [] {
         EXPECT_EQ(c.opl_port, 0x248);
         EXPECT_EQ(d.midi_opl3, 0);
         EXPECT_EQ(c.out_stereo, 0);
         EXPECT_EQ(c.mixer_source_mask, 0u);
         EXPECT_EQ(c.sb_dma16, 0);
         EXPECT_EQ(c.dma_auto_init, 1);
       }},
      {"no H: sb_dma16 takes the 8-bit channel, then the device clears it", "wave=none\nmidi=none\nblaster=D3\n", 1,
       [] {
         EXPECT_EQ(c.sb_dma, 3);
         // No wave device is selected that would clear the field, so the value taken over from D3
         // stays visible.
         EXPECT_EQ(c.sb_dma16, 3);
         EXPECT_EQ(d.wave_none, 1);
         EXPECT_EQ(d.midi_none, 1);
       }},
      {"a blank before the value keeps it: unknown device", "wave = blaster\nmidi=blaster\n", 0, [] {}},
      {"blanks around the key are dropped", " wave\t=blaster\nmidi=none\n", 1, [] { EXPECT_EQ(d.wave_dma, 1); }},
      {"\" blaster\" is no device", "wave=blaster\nmidi= blaster\n", 0, [] {}},
      {"upper-case keys and values", "WAVE=BLASTER\nMIDI=NONE\nBLASTER=a220 i5 d1\n", 1,
       [] { EXPECT_EQ(c.sb_irq, 5); }},
      {"the last line wins, also when empty", "wave=blaster\nmidi=none\nirq=9\nirq=\n", 1,
       [] { EXPECT_EQ(c.sb_irq, 7); }},
      {"irq after the blaster string's I", "wave=none\nmidi=none\nblaster=I5\nirq=10\nmpuio=300\nblaster=I5 P330\n",
       1,
       [] {
         // Explicit irq and mpuio lines win over the blaster string wherever they stand: neither
         // the I5 before or after irq=10 nor the later P330 changes the result.
         EXPECT_EQ(c.sb_irq, 10);
         EXPECT_EQ(c.mpu_port, 0x300);
         EXPECT_EQ(c.mpu_in_port, 0x300);
       }},
      {"only blanks after '=' give 0", "wave=none\nmidi=none\nblaster=I5\nirq=   \n", 1,
       [] { EXPECT_EQ(c.sb_irq, 0); }},
      {"tune: the sign right before the digits", "wave=none\nmidi=none\ntune= -3\n", 1, [] { EXPECT_EQ(c.tune, -3); }},
      {"tune: a blank after the sign gives 0", "wave=none\nmidi=none\ntune=- 3\n", 1, [] { EXPECT_EQ(c.tune, 0); }},
      {"a blank between A and its number gives port 0", "wave=none\nmidi=none\nblaster=A 220\n", 1,
       [] { EXPECT_EQ(c.sb_port, 0); }},
      {"an E before A keeps the AWE port", "wave=none\nmidi=none\nblaster=E640 A240\n", 1,
       [] {
         // A fills the AWE port only while no E has been seen; here E comes first, so A240 sets
         // sb_port alone.
         EXPECT_EQ(c.awe_port, 0x640);
         EXPECT_EQ(c.sb_port, 0x240);
       }},
      {"A after E: both", "wave=none\nmidi=none\nblaster=A240 E640\n", 1, [] { EXPECT_EQ(c.awe_port, 0x640); }},
      {"byte fields keep 8 bits", "wave=none\nmidi=none\ndma=300\n", 1, [] { EXPECT_EQ(c.sb_dma, 300 & 0xFF); }},
      {"ram skips no blank", "wave=none\nmidi=none\nram= e000\n", 1, [] { EXPECT_EQ(c.ram_segment, 0u); }},
      {"ram in hex", "wave=none\nmidi=none\nram=e000\nfmspeed=512\n", 1,
       [] {
         // ram is read as hexadecimal and fmspeed as decimal.
         EXPECT_EQ(c.ram_segment, 0xE000u);
         EXPECT_EQ(c.fm_speed, 512u);
       }},
      {"mpuirq changes nothing; mpuinirq defaults to 2", "wave=none\nmidi=none\nmpuirq=9\n", 1,
       [] {
         EXPECT_EQ(c.mpu_in_irq, 2);
         EXPECT_EQ(c.sb_irq, 7);
       }},
      {"io and wss_io share one value", "wave=none\nmidi=none\nwss_io=604\nio=e80\n", 1,
       [] { EXPECT_EQ(c.wss_port, 0xE80); }},
      {"awe 0 is remembered as given", "wave=none\nmidi=none\nawe=0\n", 1,
       [] {
         // A count of 0 alone could not be told from a missing line, so awe_set records that the
         // key was given.
         EXPECT_EQ(c.awe_set, 1);
         EXPECT_EQ(c.awe_count, 0);
       }},
      {"noauto and novds as presence keys", "wave=blaster\nmidi=none\nblaster=T4\nnoauto\nnovds=\n", 1,
       [] {
         // Keys of this kind count by being there: noauto has no equals sign, and novds= has an
         // empty value.
         EXPECT_EQ(c.dma_auto_init, 0);
         EXPECT_EQ(c.no_vds, 1);
         // Type 4 gives 1 where type 6 in the first case gives 2, so the field is more than a yes
         // or no.
         EXPECT_EQ(c.out_stereo, 1);
       }},
      {"ultramid cut to 18 characters", "wave=none\nmidi=none\nultramid=abcdefghijklmnopqrstuvwxyz\n", 1,
       [] { EXPECT_STREQ(c.ultra_mid, "abcdefghijklmnopqr"); }},
      {"the end-of-file mark ends the file", "midi=none\n\x1a\nwave=none\n", 0, [] {}},
      {"a line over 78 characters loses its rest", kLongLine.c_str(), 1,
       [] {
         // Still the default, which shows that the cut-off irq=3 was not read as a line of its
         // own.
         EXPECT_EQ(c.sb_irq, 7);
         EXPECT_EQ(std::strlen(c.ultra_snd), 69u);
       }},
      {"missing midi", "wave=blaster\n", 0, [] {}},
      {"ess with 16bit: auto-init even with noauto", "wave=ess\nmidi=ess\n16bit\nnoauto\n", 1,
       [] {
         // The 16-bit ESS path keeps auto-init on, unlike the blaster case above, where noauto
         // turned it off.
         EXPECT_EQ(d.wave_ess16, 1);
         EXPECT_EQ(c.dma_auto_init, 1);
         EXPECT_EQ(c.opl_port, 0x220);
       }},
      {"soundman takes the high channel for 16-bit", "wave=soundman\nmidi=soundman\nblaster=D1 H6\n16bit\n", 1,
       [] {
         // H6 replaces D1 because 16-bit output is asked for.
         EXPECT_EQ(c.sb_dma, 6);
         EXPECT_EQ(c.sb_variant, 1);
         EXPECT_EQ(d.midi_mpu, 1);
       }},
      {"isp16 with emulation is a Sound Blaster", "wave=isp16\nmidi=isp16\nsbemul=1\n", 1,
       [] {
         // The sbemul line decides the branch: with it isp16 becomes a Sound Blaster variant and
         // wave_wss stays 0; without it, as in the next case, wave_wss is set.
         EXPECT_EQ(c.sb_variant, 2);
         EXPECT_EQ(d.wave_wss, 0);
       }},
      {"isp16 without emulation is a WSS codec", "wave=isp16\nmidi=none\n", 1,
       [] {
         EXPECT_EQ(d.wave_wss, 1);
         EXPECT_EQ(c.mixer_source_mask, 0x12u);
       }},
  };
  for (const ConfigCase& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(parse(k.text), k.known);
    k.check();
  }
}

// Hex digits are accepted in both cases. The terminating zero gives -1 like a foreign letter, so a
// number stops at the end of its string. cfg_is_lower answers 1 for the capital Q, so go by this
// result and not by the name.
TEST(SoundConfig, CharacterClasses) {
  EXPECT_EQ(cfg_hex_value('7'), 7);
  EXPECT_EQ(cfg_hex_value('b'), 11);
  EXPECT_EQ(cfg_hex_value('F'), 15);
  EXPECT_EQ(cfg_hex_value('g'), -1);
  EXPECT_EQ(cfg_hex_value(0), -1);
  EXPECT_EQ(cfg_is_space('\t'), 1);
  EXPECT_EQ(cfg_is_space('x'), 0);
  EXPECT_EQ(cfg_is_lower('Q'), 1);
  EXPECT_EQ(cfg_is_digit('a'), 0);
}

}  // namespace
}  // namespace sound_test
