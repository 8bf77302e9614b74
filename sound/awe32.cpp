/*
 * Drives a wavetable synthesizer chip through three I/O ports and turns MIDI events into register
 * writes on its voices. AweSetBase finds the ports, AweDetect initialises the chip and clears the
 * bank slots, and AweChannelsInit then installs the ROM bank and gives each channel a preset;
 * notes depend on that order. AweMidiEvent hands each message to a handler that updates the
 * channel record in awe_state and, where it matters, rewrites the voices already sounding. A
 * note-on gathers up to four layers from the compiled bank, reserves a voice for each and programs
 * it, and the voice's state word ties it to its channel and note until release. Register access
 * goes through one shared pointer port, so selecting a register and moving its data belong
 * together.
 */
#include "sound/awe32.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/pc.h"
#include "sound/awebank.h"
#include "sound/cards.h"
#include "sound/sndcfg.h"

awe_state_t awe_state;

namespace {

// Sample memory addresses count 16-bit words, not bytes, and on-board RAM begins here; lower
// addresses reach the ROM.
constexpr uint32_t kDramStart = 0x200000;
// Both limits count port reads rather than time. They bound waits on the chip's clock, so absent
// or stalled hardware cannot hang the program.
constexpr int kSampleWaitReads = 16384;
constexpr int kPointerWaitReads = 65536;

// Registers by identifier (the voice is added).
constexpr uint16_t kCpf = 0x0000, kPtrx = 0x1000, kCvcf = 0x2000, kVtft = 0x3000, kPsst = 0x6000, kCsl = 0x7000;
constexpr uint16_t kCcca = 0x0400, kIp = 0x0800, kIfatn = 0x1800, kPefe = 0x2800, kFmmod = 0x3800;
constexpr uint16_t kTremfrq = 0x4800, kFm2frq2 = 0x5800, kDcysusv = 0x5400, kDcysus = 0x7400;
constexpr uint16_t kEnvvol = 0x4400, kEnvval = 0x6400, kAtkhldv = 0x6600, kAtkhld = 0x7600, kLfo1val = 0x5600, kAtkhldMod = 0x4600;
constexpr uint16_t kSmalr = 0x1414, kSmalw = 0x1416, kSmld = 0x141A, kWc = 0x161B;
constexpr uint16_t kHwcf1 = 0x141D, kHwcf2 = 0x141E, kHwcf3 = 0x141F, kId = 0x7800;

// The chip's initialisation arrays. The first begins with the values the chip's documentation gives;
// the rest of each array is a placeholder of our own in the same shape (the virtual chip keeps the
// values without giving them a meaning).
struct InitArrays {
  uint16_t a[4][128];
  constexpr InitArrays() : a() {
    for (int i = 0; i < 128; ++i) {
      // Even entries run 0x03FF, 0x07FF and so on up to 0xFFFF at index 126; odd entries run
      // 0x0030, 0x0130 and so on. Both progressions just fit 16 bits.
      a[0][i] = uint16_t(i & 1 ? 48 + 256 * (i / 2) : 1023 + 1024 * (i / 2));
      a[1][i] = uint16_t(0x0100 + i * 8);
      a[2][i] = uint16_t(0x0200 + i * 8);
      a[3][i] = uint16_t(0x0300 + i * 8);
    }
  }
};
constexpr InitArrays kInit;

// Effect parameter sets: 8 reverb types of 28 words, 8 chorus types of three words and two double
// words. Placeholders of our own in the shape the chip takes.
struct ReverbSets {
  uint16_t w[8][28];
  constexpr ReverbSets() : w() {
    for (int t = 0; t < 8; ++t)
      for (int i = 0; i < 28; ++i) w[t][i] = uint16_t(0xB488 + t * 0x100 + i);
  }
};
constexpr ReverbSets kReverb;
// Destination register of each reverb word, in the same order as the 28 words of a set; AweSysEx
// walks both arrays with one index.
constexpr uint16_t kReverbIds[28] = {0x2403, 0x2405, 0x361F, 0x2407, 0x2614, 0x2616, 0x240F, 0x2417, 0x241F, 0x2607,
                                     0x260F, 0x2617, 0x261D, 0x261F, 0x3401, 0x3403, 0x2409, 0x240B, 0x2411, 0x2413,
                                     0x2419, 0x241B, 0x2601, 0x2603, 0x2609, 0x260B, 0x2611, 0x2613};
struct ChorusSet {
  uint16_t w[3];
  uint32_t d[2];
};
struct ChorusSets {
  ChorusSet k[8];
  constexpr ChorusSets() : k() {
    for (int t = 0; t < 8; ++t) k[t] = {{uint16_t(0xE600 + t * 0x10), uint16_t(0x0300 + t * 0x40), uint16_t(0xBC00 + t * 8)},
                                        {uint32_t(t) << 16, uint32_t(0x40 + t * 0x20)}};
  }
};
constexpr ChorusSets kChorus;

// Falling lookup tables: the values the driver states at their ends, the run between of our own.
struct RateTables {
  uint16_t attack[128], decay[128];
  RateTables() {
    // Entry 0 breaks the falling order, which is why attack searches begin at index 1.
    attack[0] = 0;
    for (int i = 1; i < 10; ++i) attack[i] = uint16_t(std::lround(11878.0 / i));
    for (int i = 10; i < 124; ++i) attack[i] = uint16_t(std::lround(1320.0 * std::pow(7.0 / 1320.0, (i - 9) / 115.0)));
    attack[124] = 7;
    attack[125] = attack[126] = attack[127] = 6;
    const uint16_t head[8] = {47513, 23756, 15838, 11878, 9503, 7919, 6788, 5939};
    std::copy(head, head + 8, decay);
    for (int i = 8; i < 126; ++i) decay[i] = uint16_t(std::lround(5939.0 * std::pow(24.0 / 5939.0, (i - 7) / 119.0)));
    decay[126] = 24;
    decay[127] = 23;
  }
};
// Built during static initialisation, since std::pow and std::lround run then; code in other units
// must not convert generators before that has happened.
const RateTables kRates;
const RateTables& rates() { return kRates; }

// The first index from `from` whose entry is below v (128 when none): the tables only fall, so a
// halving search without branches finds it.
int first_below(const uint16_t (&table)[128], int from, int32_t v) {
  const uint16_t* base = table + from;
  for (int n = 128 - from; n > 1;) {
    const int half = n / 2;
    base = int32_t(base[half]) >= v ? base + half : base;
    n -= half;
  }
  return int(base - table) + (int32_t(*base) >= v ? 1 : 0);
}

// Attenuation by velocity, volume and expression: the stated heads, then down to 0.
struct AttenuationTables {
  uint8_t velocity[128], volume[128], expression[128];
  AttenuationTables() {
    const uint8_t vh[16] = {50, 49, 48, 47, 46, 45, 44, 43, 42, 42, 41, 40, 39, 38, 37, 36};
    for (int i = 0; i < 128; ++i)
      velocity[i] = i < 16 ? vh[i] : i >= 123 ? 0 : uint8_t(std::lround(36.0 * (123 - i) / (123 - 15)));
    const uint8_t wh[9] = {43, 41, 40, 39, 38, 37, 36, 35, 34};
    for (int i = 0; i < 128; ++i)
      volume[i] = i <= 10 ? 99 : i < 20 ? wh[i - 11] : uint8_t(std::lround(34.0 * (127 - i) / (127 - 19)));
    const uint8_t eh[16] = {127, 108, 98, 90, 84, 80, 75, 72, 69, 66, 64, 61, 59, 57, 56, 54};
    // From index 15 on, each doubling of i + 1 takes 18 off: 54 at 15, 36 at 31, 18 at 63 and 0 at
    // 127.
    for (int i = 0; i < 128; ++i)
      expression[i] = i < 16 ? eh[i] : uint8_t(std::lround(54.0 * std::log2(128.0 / (i + 1)) / std::log2(128.0 / 16)));
  }
};
// Built on the first call, unlike the rate tables.
const AttenuationTables& attenuations() {
  static const AttenuationTables t;
  return t;
}

uint16_t data_port(uint16_t id) {
  const awe_state_t& s = awe_state;
  const uint16_t port = ((id >> 10) & 3) == 0 ? s.p0 : ((id >> 10) & 3) == 1 ? s.p1 : s.p2;
  return port;
}
// The pointer port takes register number times 32 plus voice, so identifier 0x161B is sent as 32 +
// 27 = 59. The choice stays in force until the next select, and the following data access depends
// on it.
void select(uint16_t id) { pc::outpw(uint16_t(awe_state.p2 + 2), uint16_t(((id >> 12) & 7) * 32 + (id & 31))); }

// A sounding voice keeps the channel in the high byte of its state and the note in the low byte,
// so channel 3, note 60 is 0x033C. A low byte of 0xFF marks a note whose key is up but which the
// pedal still holds. Values from 0xFF00 belong to no channel: 0xFFFF is free, 0xFFFE is reserved
// by a note-on, and 0xFF00 is borrowed for memory access or in the middle of a release.
bool voice_of_channel(int v, int channel) {
  const uint16_t st = awe_state.voices[v].state;
  return st < 0xFF00 && (st >> 8) == channel;
}

// Returns once the bit has the wanted value or the read limit runs out, without telling the caller
// which. It only reads the port, so the current register selection survives the wait.
void wait_pointer_bit(bool set) {
  for (int i = 0; i < kPointerWaitReads; ++i)
    if (bool(pc::inpw(uint16_t(awe_state.p2 + 2)) & 0x1000) == set) return;
}

// Borrowed voices as memory channels: writing (06h) or reading (04h).
void channels_open(const int* voices, int n, const bool* write) {
  for (int i = 0; i < n; ++i) {
    const uint16_t v = uint16_t(voices[i]);
    AweRegWrite(0x80, uint16_t(kDcysusv + v));
    for (uint16_t r : {kVtft, kCvcf, kPsst, kCsl}) AweRegWrite32(0, uint16_t(r + v));
    AweRegWrite32(0x40000000, uint16_t(kPtrx + v));
    AweRegWrite32(0x40000000, uint16_t(kCpf + v));
    AweRegWrite32(write[i] ? 0x06000000 : 0x04000000, uint16_t(kCcca + v));
  }
}
// Leaves memory mode before touching the envelope, then marks the voice free. Until that last step
// the allocator passes over the voice.
void channels_close(const int* voices, int n) {
  for (int i = 0; i < n; ++i) {
    const uint16_t v = uint16_t(voices[i]);
    AweRegWrite32(0, uint16_t(kCcca + v));
    AweRegWrite(0x807F, uint16_t(kDcysusv + v));
    awe_state.voices[v].state = 0xFFFF;
  }
}

// Needs a voice opened for reading. The address advances with each data read, so a further read of
// kSmld returns the next word, as AweRomIdRead relies on.
uint16_t dram_read(uint32_t address) {
  AweRegWrite32(address, kSmalr);
  AweRegRead(kSmld);   // the first read gives the word fetched before
  return AweRegRead(kSmld);
}

// Scales base by 8/3 and then moves the result towards 255, which is silence, by the expression's
// share. Base 30 gives 80; expression 63 has table value 18 and adds 18 x 175 / 127 = 24, making
// 104. Expression 0 has table value 127 and so reaches 255 from any base.
uint8_t attenuation_of(int32_t base, uint8_t expression) {
  int32_t a = base * 8 / 3;
  if (a >= 255) return 255;
  if (expression < 127) a += attenuations().expression[expression] * (255 - a) / 127;
  return uint8_t(std::min(a, 255));
}

// Recomputes attenuation from the values saved at note-on, so repeated volume or expression
// changes do not accumulate. The register's high byte belongs to the filter setting and is read
// back and kept.
void volume_apply(int channel) {
  const awe_channel_t& c = awe_state.channels[channel];
  for (int v = 0; v < kAweVoices; ++v) {
    if (!voice_of_channel(v, channel)) continue;
    const awe_voice_t& voice = awe_state.voices[v];
    const uint8_t a =
        c.volume <= 10 ? 255
                       : attenuation_of(attenuations().velocity[voice.velocity & 127] + (3175 - 25 * voice.attenuation) / 80 +
                                            attenuations().volume[c.volume & 127],
                                        c.expression);
    const uint16_t id = uint16_t(kIfatn + v);
    AweRegWrite(uint16_t((AweRegRead(id) & 0xFF00) | a), id);
  }
}

// Depth is the sum of modulation wheel, pressure and the layer's own amount, capped at 127 because
// it goes into a signed byte. The low byte holds another parameter and is preserved.
void vibrato_apply(int channel) {
  const awe_channel_t& c = awe_state.channels[channel];
  for (int v = 0; v < kAweVoices; ++v) {
    if (!voice_of_channel(v, channel)) continue;
    const int32_t depth = std::min(127, c.modulation + c.pressure + awe_state.voices[v].vibrato);
    const uint16_t id = uint16_t(kFmmod + v);
    AweRegWrite(uint16_t((AweRegRead(id) & 0xFF) | depth << 8), id);
  }
}

// Ends the notes whose keys came up while the pedal was down; those with keys still pressed keep
// their note number in the low byte and play on.
void sustain_release(int channel) {
  for (int v = 0; v < kAweVoices; ++v)
    if (voice_of_channel(v, channel) && (awe_state.voices[v].state & 0xFF) == 0xFF) AweVoiceRelease(v);
}

// NRPN parameter n: its generator, and the register a sounding voice takes it to (0 none) with the
// byte it replaces.
struct NrpnLive {
  uint8_t generator;
  uint16_t reg;
  bool high;
};
// Indexed by parameter number in the same order as kNrpnGenerator further down; the two must
// change together. Entries with register 0 affect only notes started later.
constexpr NrpnLive kNrpnLive[30] = {
    {21, 0, false},     {22, kTremfrq, false}, {23, 0, false},      {24, kFm2frq2, false}, {25, 0, false},
    {26, 0, false},     {27, 0, false},        {28, 0, false},      {29, 0, false},        {30, 0, false},
    {33, 0, false},     {34, 0, false},        {35, 0, false},      {36, 0, false},        {37, 0, false},
    {38, 0, false},     {4, kIp, false},       {5, kFmmod, true},   {6, kFm2frq2, true},   {7, kPefe, true},
    {13, kTremfrq, true}, {8, kIfatn, true},   {9, 0, false},       {10, kFmmod, false},   {11, kPefe, false},
    {15, 0, false},     {16, 0, false},        {17, 0, false},      {51, 0, false},        {52, 0, false}};

// The parameter's new value on every sounding voice of the channel.
void nrpn_live(int channel, int n) {
  const NrpnLive& p = kNrpnLive[n];
  if (!p.reg) return;
  // The 14-bit value is centred on 8192, so d runs from -8192 to 8191 and 0 means no offset.
  const int32_t d = int32_t(awe_state.nrpn_value[channel][n]) - 8192;
  const awe_channel_t& c = awe_state.channels[channel];
  for (int v = 0; v < kAweVoices; ++v) {
    if (!voice_of_channel(v, channel)) continue;
    const uint16_t id = uint16_t(p.reg + v);
    // Pitch fills the whole 16-bit register, so it is computed from the voice's stored pitch
    // instead of replacing one byte. The offset is in cents at 4096 units an octave: d = 300 adds
    // 1024.
    if (p.reg == kIp) {
      AweRegWrite(uint16_t(std::clamp(awe_state.voices[v].pitch + d * 4096 / 1200, 0, 0xFFFF)), id);
      continue;
    }
    int32_t x = AweGeneratorConvert(p.generator, d, 4);
    // Parameter 17 is the vibrato depth, which shares its byte with wheel and pressure and so must
    // include them, as in vibrato_apply.
    if (n == 17) x = std::min(127, x + c.modulation + c.pressure);
    const uint16_t old = AweRegRead(id);
    AweRegWrite(p.high ? uint16_t((old & 0x00FF) | uint8_t(x) << 8) : uint16_t((old & 0xFF00) | uint8_t(x)), id);
  }
}

// Data entry in NRPN mode: the selected parameter becomes active with the data value.
void nrpn_data(int channel) {
  const awe_channel_t& c = awe_state.channels[channel];
  if (c.nrpn_high != 127 || c.nrpn_low >= 30) return;
  awe_state.nrpn_active[channel][c.nrpn_low] = 1;
  awe_state.nrpn_value[channel][c.nrpn_low] = c.data;
  nrpn_live(channel, c.nrpn_low);
}

void nrpn_clear(int channel) {
  for (int p = 0; p < 30; ++p) {
    awe_state.nrpn_active[channel][p] = 0;
    awe_state.nrpn_value[channel][p] = 8192;
  }
}

}  // namespace

// The select must come directly before the data access: any other register access in between would
// redirect the value. Bit 9 of the identifier picks the upper of the two word ports.
void AweRegWrite(uint16_t value, uint16_t id) {
  select(id);
  pc::outpw(uint16_t(data_port(id) + ((id & 0x200) ? 2 : 0)), value);
}

uint16_t AweRegRead(uint16_t id) {
  select(id);
  return pc::inpw(uint16_t(data_port(id) + ((id & 0x200) ? 2 : 0)));
}

// Double words go out as two 16-bit halves, low half first, at the port and the port plus 2. Bit 9
// of the identifier is not consulted here.
void AweRegWrite32(uint32_t value, uint16_t id) {
  select(id);
  pc::outpw(data_port(id), uint16_t(value));
  pc::outpw(uint16_t(data_port(id) + 2), uint16_t(value >> 16));
}

uint32_t AweRegRead32(uint16_t id) {
  select(id);
  const uint32_t low = pc::inpw(data_port(id));
  return low | uint32_t(pc::inpw(uint16_t(data_port(id) + 2))) << 16;
}

// Waits for n ticks of the chip's 16-bit sample counter. The difference is taken in 16 bits, so
// wrapping does no harm: from 65530 to 4 counts as 10. n must stay below 65536 or the test cannot
// succeed while the clock runs. If 16384 reads in a row show the same value, the clock is taken as
// stopped and the wait ends silently.
void AweWaitSamples(uint32_t n) {
  uint16_t last = AweRegRead(kWc);
  const uint16_t start = last;
  for (int same = 0; same < kSampleWaitReads;) {
    const uint16_t now = AweRegRead(kWc);
    if (uint16_t(now - start) >= n) return;
    if (now == last) ++same;
    else same = 0;
    last = now;
    pc::poll();
  }
}

// Tries two port layouts and returns 0 with the ports of the first that answers, or 1 with those
// of the last one tried. Port 0x220 becomes 0x620, 0xA20 and 0xE20 in the first layout and 0x624,
// 0x628 and 0x62C in the second.
int32_t AweSetBase(uint16_t port) {
  awe_state_t& s = awe_state;
  const uint16_t base = port < 0x300 ? uint16_t(port + 0x400) : port;
  const uint16_t tries[2][3] = {{base, uint16_t(base + 0x400), uint16_t(base + 0x800)},
                                {uint16_t(base + 4), uint16_t(base + 8), uint16_t(base + 12)}};
  for (const auto& t : tries) {
    s.p0 = t[0];
    s.p1 = t[1];
    s.p2 = t[2];
    // The first read is thrown away and only the second is judged; AweDetect does the same.
    AweRegRead(kId);
    if ((AweRegRead(kId) & 0x0F) == 0x0C) return 0;
  }
  return 1;
}

// Needs the ports from AweSetBase and returns 0 on success. It resets every chip voice, overwrites
// sample RAM while measuring it, and empties the bank slots, so banks must be loaded afterwards.
int32_t AweDetect() {
  awe_state_t& s = awe_state;
  AweRegRead(kId);
  if ((AweRegRead(kId) & 0x0F) != 0x0C || (AweRegRead(kHwcf1) & 0x7E) != 0x58 || (AweRegRead(kHwcf2) & 3) != 3)
    return 1;
  AweRegWrite(0x59, kHwcf1);
  AweRegWrite(0x20, kHwcf2);
  AweRegWrite(0, kHwcf3);
  // All 32 hardware voices are silenced, not just the kAweVoices the allocator hands out.
  // Envelopes are switched off here, and the sound engine registers are cleared in a second pass
  // after a short wait.
  for (uint16_t v = 0; v < 32; ++v) {
    const std::pair<uint16_t, uint16_t> words[] = {
        {kDcysusv, 0x80}, {kAtkhldv & 0xFFFF, 0}, {kDcysus, 0}, {kIp, 0xD000}, {kIfatn, 0xFF00}, {kPefe, 0},
        {kFmmod, 0},      {kTremfrq, 24},          {kFm2frq2, 24}, {0x6800, 0},  {kAtkhld, 0},     {kLfo1val, 0},
        {kAtkhldMod, 0},  {kEnvvol, 0},            {kEnvval, 0}};
    for (auto [r, x] : words) AweRegWrite(x, uint16_t(r + v));
  }
  AweWaitSamples(2);
  for (uint16_t v = 0; v < 32; ++v) {
    const std::pair<uint16_t, uint32_t> dwords[] = {{kPtrx, 0}, {kVtft, 0xFFFF}, {kCvcf, 0xFFFF}, {kPsst, 0}, {kCsl, 0},
                                                    {kCpf, 0},  {kCcca, 0},      {0x5000, 0},     {0x4000, 0}};
    for (auto [r, x] : dwords) AweRegWrite32(x, uint16_t(r + v));
    AweRegWrite(0x807F, uint16_t(kDcysus + v));
    AweRegWrite(0x807F, uint16_t(kDcysusv + v));
  }
  constexpr uint16_t kQuarter[4] = {0x2400, 0x2600, 0x3400, 0x3600};
  // Spreads 128 words over four register groups of 32: entry 40 goes to 0x2600 + 8. With odd_bit
  // set, odd entries also get bit 15, so 0x0108 is sent as 0x8108.
  auto write_array = [&](int a, bool odd_bit) {
    for (int i = 0; i < 128; ++i) {
      const uint16_t x = uint16_t(kInit.a[a][i] | (odd_bit && (i & 1) ? 0x8000 : 0));
      AweRegWrite(x, uint16_t(kQuarter[i / 32] | (i % 32)));
    }
  };
  write_array(0, false);
  AweWaitSamples(1024);
  for (uint16_t i = 0; i < 20; ++i) AweRegWrite32(0, uint16_t(0x1400 + i));
  write_array(1, true);
  write_array(2, true);
  AweRegWrite32(0, 0x1409);
  AweRegWrite32(0x83, 0x140A);
  AweRegWrite32(0x8000, 0x140D);
  AweRegWrite32(0, 0x140E);
  write_array(3, false);
  // The passthrough occupies voices 30 and 31, so it is set up only when the allocator does not
  // use them.
  if (kAweVoices <= 30) AweFmPassthrough();
  s.dram_words = AweDramSize();
  AweRegWrite(4, kHwcf3);
  if (!(AweRegRead(kHwcf2) & 0x40)) return 1;
  // Measuring the memory borrowed every voice, so the records are reset only after it.
  for (int v = 0; v < kAweVoices; ++v) s.voices[v] = awe_voice_t{};
  std::fill(std::begin(s.slots), std::end(s.slots), nullptr);
  return 0;
}

// Sets up voices 30 and 31 to carry the FM synthesizer's sound through this chip. The first test
// finds an earlier setup still in place and leaves it running.
void AweFmPassthrough() {
  if (AweRegRead32(0x601E) == 0xFFFFFFE0 && AweRegRead32(0x601F) == 0xFFFFF0) return;
  AweRegWrite(0x80, 0x541E);
  AweRegWrite32(0xFFFFFFE0, 0x601E);
  AweRegWrite32(0xFFFFE8, 0x701E);
  AweRegWrite32(0, 0x101E);
  AweRegWrite32(0, 0x001E);
  AweRegWrite32(0xFFFFE3, 0x041E);
  AweRegWrite(0x80, 0x541F);
  AweRegWrite32(0xFFFFF0, 0x601F);
  AweRegWrite32(0xFFFFF8, 0x701F);
  AweRegWrite32(0xFF, 0x101F);
  AweRegWrite32(0x8000, 0x001F);
  AweRegWrite32(0xFFFFF3, 0x041F);
  // Selects register 1 of voice 30 by hand, because its low and high halves must be written at
  // different moments with the two waits between them. AweRegWrite32 would send both at once.
  pc::outpw(uint16_t(awe_state.p2 + 2), 0x3E);
  pc::outpw(awe_state.p0, 0);
  // Bounded: a chip whose sample clock stands still would hold the start forever.
  wait_pointer_bit(true);
  wait_pointer_bit(false);
  pc::outpw(uint16_t(awe_state.p0 + 2), 0x4828);
  pc::outpw(uint16_t(awe_state.p2 + 2), 0x3C);
  pc::outpw(awe_state.p1, 0);
  AweRegWrite32(0xFFFFFFFF, 0x301E);
  AweRegWrite32(0xFFFFFFFF, 0x301F);
}

// Returns a voice for the given state, stealing one if need be; the lowest score wins. The score
// is the current volume, plus 0x200 if the voice belongs to a note and 0x1000 if its envelope is
// not in release. A free, releasing voice at volume 0x10 therefore beats a silent one still owned
// by a note. Even voices are examined before odd ones, and ties go to the later voice examined.
int32_t AweVoiceAllocate(uint16_t state) {
  awe_state_t& s = awe_state;
  int best = -1;
  uint32_t best_score = UINT32_MAX;
  for (int pass = 0; pass < 2; ++pass) {
    for (int v = pass; v < kAweVoices; v += 2) {
      awe_voice_t& voice = s.voices[v];
      // A released voice that has played through to the end of its sample has nothing left to
      // sound, so it is taken at once. Setting pass to 2 ends the outer loop too.
      if (voice.release_point && (AweRegRead32(uint16_t(kCcca + v)) & 0xFFFFFF) >= voice.release_point) {
        best = v;
        best_score = 0;
        pass = 2;
        break;
      }
      // Skips reserved and borrowed voices, so several allocations in a row return different
      // voices.
      if (voice.state != 0xFFFF && voice.state >= 0x1000) continue;
      uint32_t score = AweRegRead32(uint16_t(kVtft + v)) >> 16;
      if (voice.state != 0xFFFF) {
        score += 0x200;
        if ((voice.state & 0xFF) == 0xFF) score += 0x300;
      }
      if (!(AweRegRead(uint16_t(kDcysusv + v)) & 0x8000)) score += 0x1000;
      if (score == 0) {
        best = v;
        best_score = 0;
        pass = 2;
        break;
      }
      if (score <= best_score) {
        best_score = score;
        best = v;
      }
    }
  }
  // With every voice reserved the last one is handed out anyway; the caller gets a valid index but
  // may share it.
  if (best < 0) best = kAweVoices - 1;
  s.voices[best].state = state;
  s.voices[best].release_point = 0;
  // Puts the previous note into release at once, before the caller reprograms the voice.
  AweRegWrite(0x807F, uint16_t(kDcysusv + best));
  return best;
}

// Starts the release of both envelopes with the rates saved at note-on; bit 15 selects the release
// stage. The voice is free immediately, although its sound may still be fading, and the allocator
// weighs that by its volume.
void AweVoiceRelease(int32_t v) {
  awe_voice_t& voice = awe_state.voices[v];
  voice.state = 0xFF00;
  AweRegWrite(uint16_t(voice.mod_release | 0x8000), uint16_t(kDcysus + v));
  AweRegWrite(uint16_t(voice.vol_release | 0x8000), uint16_t(kDcysusv + v));
  // For a sample with a tail after its loop, the loop is moved to the four words at the tail's
  // end, so the voice leaves the old loop and plays the tail. The end moves before the start, so
  // the start does not pass it. release_point lets the allocator see when the tail is over.
  if (voice.stream_end) {
    const uint32_t e = voice.stream_end;
    const uint16_t le = uint16_t(kCsl + v), ls = uint16_t(kPsst + v);
    AweRegWrite32((AweRegRead32(le) & 0xFF000000) | (e + 4), le);
    AweRegWrite32((AweRegRead32(ls) & 0xFF000000) | e, ls);
    voice.release_point = e;
  } else {
    voice.release_point = 0;
  }
  voice.state = 0xFFFF;
}

// Returns the RAM size in words, 0 when the first test words do not read back. It destroys what is
// stored at the start of each step, and it borrows every voice, odd ones for writing and even ones
// for reading.
uint32_t AweDramSize() {
  AweRegWrite(0x20, kHwcf2);
  int voices[kAweVoices];
  bool write[kAweVoices];
  for (int i = 0; i < kAweVoices; ++i) {
    voices[i] = AweVoiceAllocate(0xFF00);
    write[i] = voices[i] & 1;
  }
  channels_open(voices, kAweVoices, write);
  AweRegWrite32(kDramStart, kSmalw);
  for (uint16_t w : {uint16_t(0xFFFF), uint16_t(0xAAAA), uint16_t(0x5555)}) AweRegWrite(w, kSmld);
  AweRegWrite32(kDramStart, kSmalr);
  AweRegRead(kSmld);
  const bool first = AweRegRead(kSmld) == 0xFFFF && AweRegRead(kSmld) == 0xAAAA && AweRegRead(kSmld) == 0x5555;
  uint32_t a = kDramStart;
  if (first) {
    // Steps by 0x20000 words. With 0x80000 words fitted, the write at 0x280000 lands on the start
    // and replaces its 0xFFFF, so the loop stops and 0x80000 is returned. Where addresses do not
    // wrap, the second test stops at the first that fails to read back.
    while ((a += 0x20000) <= 0xFF8000) {
      AweRegWrite32(a, kSmalw);
      for (int i = 0; i < 3; ++i) AweRegWrite(0x1234, kSmld);
      if (dram_read(kDramStart) != 0xFFFF) break;   // wrapped onto the start
      if (dram_read(a) != 0x1234) break;
    }
  }
  channels_close(voices, kAweVoices);
  return a - kDramStart;
}

// Reads the words at addresses 2 and 3 and stores each high byte first, which yields the four
// characters in reading order.
void AweRomIdRead(uint8_t out[4]) {
  int voices[4];
  const bool write[4] = {};
  for (int& v : voices) v = AweVoiceAllocate(0xFF00);
  channels_open(voices, 4, write);
  const uint16_t a = dram_read(2);
  const uint16_t b = AweRegRead(kSmld);
  channels_close(voices, 4);
  out[0] = uint8_t(a >> 8);
  out[1] = uint8_t(a);
  out[2] = uint8_t(b >> 8);
  out[3] = uint8_t(b);
}

void AweChannelsInit() {
  // The bank must be in place before the loop, because each program change searches the slots for
  // its preset.
  awe_state.slots[0] = AweRomBank();
  for (int c = 0; c < 16; ++c) {
    awe_state.channels[c] = awe_channel_t{};
    AweProgramChange(0, c);
  }
}

void AweNrpnInit() {
  for (int c = 0; c < 16; ++c) nrpn_clear(c);
}

// Returns 0 when a preset was found, or 1 with the channel left on slot 0, preset 0. A bank chosen
// by controller 0 takes effect here. Only later notes are affected.
int32_t AweProgramChange(int32_t program, int32_t channel) {
  awe_channel_t& c = awe_state.channels[channel & 15];
  c.program = uint8_t(program);
  c.preset = 0;
  c.slot = 0;
  if (c.selected_bank != 0xFFFF) c.bank = c.selected_bank;
  // Presets by bank and program over the slots: the drum channel's highest kit not above the program
  // (the later one on ties), others the first match.
  auto find = [&](auto&& take) {
    for (int slot = 0; slot < 64; ++slot) {
      awe_compiled_t k;
      if (!AweCompiled(slot, k)) continue;
      // The last preset record is a terminator that closes the zone range of the one before it, so
      // it is not a candidate.
      for (uint32_t i = 0; i + 1 < k.count[AWE_PRESETS]; ++i) {
        const uint8_t* p = k.base + k.at[AWE_PRESETS] + 4 * i;
        if (take(p[0], p[1], slot, i)) return true;
      }
    }
    return false;
  };
  // Channel 9 looks for kits in bank 128. With kits 0, 8 and 16 present, program 10 selects kit 8.
  // The callback returns false so that every slot is scanned. Without a suitable kit the channel
  // falls through to the melodic search in bank 0.
  if ((channel & 15) == 9) {
    int best = -1;
    find([&](uint8_t prog, uint8_t bank, int slot, uint32_t i) {
      if (bank == 128 && prog <= program && prog >= best) {
        best = prog;
        c.slot = uint8_t(slot);
        c.preset = uint16_t(i);
      }
      return false;
    });
    if (best >= 0) return 0;
    c.bank = 0;
  }
  // A program missing from the chosen bank is looked up in bank 0 before giving up; the channel
  // keeps its bank number. The break avoids searching bank 0 twice.
  for (uint16_t bank : {c.bank, uint16_t(0)}) {
    if (find([&](uint8_t prog, uint8_t b, int slot, uint32_t i) {
          if (b != bank || prog != program) return false;
          c.slot = uint8_t(slot);
          c.preset = uint16_t(i);
          return true;
        }))
      return 0;
    if (bank == 0) break;
  }
  c.slot = 0;
  c.preset = 0;
  return 1;
}

// Forgets the banks, turns every voice down and gives the chip 128 samples to settle before FM
// passthrough is restored for whatever runs next.
void AweShutdown() {
  std::fill(std::begin(awe_state.slots), std::end(awe_state.slots), nullptr);
  for (int v = kAweVoices - 1; v >= 0; --v) {
    AweRegWrite(0xFF, uint16_t(kDcysusv + v));
    AweRegWrite32(0xFFFF, uint16_t(kVtft + v));
  }
  AweWaitSamples(128);
  AweFmPassthrough();
}

// 0xE000 is the unshifted pitch and an octave is 4096 units. Octaves round down so the rest is not
// negative: -100 cents is octave -1 plus 1100, giving 57344 - 4096 + 3754 = 57002. Anything over
// one octave up is folded down by whole octaves, so 2500 cents plays as 1300, and the result
// cannot pass 65532.
int32_t AwePitchFromCents(int32_t cents) {
  int32_t octaves = cents >= 0 ? cents / 1200 : -((-cents + 1199) / 1200);
  const int32_t rest = cents - octaves * 1200;
  octaves = std::min(octaves, 1);
  return 0xE000 + 4096 * octaves + rest * 4096 / 1200;
}

// Turns an NRPN offset v into the units of generator g; m scales the time parameters and is 4 in
// the calls here.
int32_t AweGeneratorConvert(int32_t g, int32_t v, int32_t m) {
  const RateTables& t = rates();
  switch (g) {
    case 5: case 6: case 7: return std::clamp(v, -127, 127);
    case 8: case 10: case 11: case 13: case 22: case 24: return 2 * v;
    case 9: case 14: return v / 8;
    // Delays count down from 0x8000 in steps of 0.725: v = 100 with m = 4 is 400, or 551 steps,
    // giving 32217.
    case 21: case 23: case 25: case 33: return 0x8000 - (m * v * 1000 / 725);
    case 26: case 34: {
      // The attack table bottoms out at 6, so shorter times have no entry and get the fastest
      // code. A v of 2000 gives 6, the first entry below it being 1980.
      if (v <= 6) return 127;
      const int i = first_below(t.attack, 1, v);
      return i < 128 ? i : 127;
    }
    case 27: {
      const int32_t r = 127 - v / 92;
      return r < 0 ? 0 : r > 127 ? v : r;
    }
    case 28: case 30: case 38: {
      const uint16_t x = uint16_t(m * v);
      if (!x) return 127;
      const int i = first_below(t.decay, 0, x);
      return i < 128 ? i : 127;
    }
    case 29: case 37: return std::clamp(v * 100 / 75, 0, 127);
    // Stays a time rather than a rate code, because AweNoteOn scales it by key before looking it
    // up.
    case 36: return m * v;
    default: return v;
  }
}

// Returns 0 even when no voice matches. The channel is compared unmasked, so it must be 0 to 15.
int32_t AweNoteOff(int32_t, int32_t note, int32_t channel) {
  const bool sustain = awe_state.channels[channel & 15].sustain;
  for (int v = 0; v < kAweVoices; ++v) {
    awe_voice_t& voice = awe_state.voices[v];
    if (voice.state >= 0xFF00 || (voice.state >> 8) != channel || (voice.state & 0xFF) != note) continue;
    // The note number is overwritten, so a later note-off for the same key does not match this
    // voice; it waits for the pedal or an all-notes-off.
    if (sustain) voice.state |= 0xFF;
    else AweVoiceRelease(v);
  }
  return 0;
}

// With all_sound the pedal is ignored and voices are released now; otherwise a pressed pedal turns
// them into held notes.
void AweChannelNotesOff(int32_t channel, bool all_sound) {
  const bool hold = !all_sound && awe_state.channels[channel].sustain;
  for (int v = 0; v < kAweVoices; ++v) {
    if (!voice_of_channel(v, channel)) continue;
    if (hold) awe_state.voices[v].state |= 0xFF;
    else AweVoiceRelease(v);
  }
}

// The 14-bit position is centred on 8192, and 341 units make a semitone. With range 2 and msb 96,
// b is 4096 and the offset 341, one semitone up. A range of 0 counts as 2. The offset is kept for
// later notes, and voices are bent from their unbent pitch, so bends do not add up.
int32_t AwePitchBend(int32_t msb, int32_t lsb, int32_t channel) {
  awe_channel_t& c = awe_state.channels[channel & 15];
  const int32_t b = msb * 128 + lsb - 8192;
  const int32_t range = c.bend_range ? c.bend_range : 2;
  c.bend_offset = range * 341 * b / 8192;
  for (int v = 0; v < kAweVoices; ++v)
    if (voice_of_channel(v, channel))
      AweRegWrite(uint16_t(std::clamp(awe_state.voices[v].pitch + c.bend_offset, 0, 0xFFFF)), uint16_t(kIp + v));
  return 0;
}

int32_t AweChannelPressure(int32_t value, int32_t channel) {
  // Dividing by 30 reduces 0 to 127 to a gentle 0 to 4 steps of vibrato; the modulation wheel is
  // scaled alike.
  awe_state.channels[channel & 15].pressure = uint8_t(value / 30);
  vibrato_apply(channel & 15);
  return 0;
}

int32_t AwePolyPressure(int32_t, int32_t, int32_t) { return 0; }

// Returns 0 when the controller was handled, 1 otherwise. mode records which kind of parameter was
// selected last, 0x100 for RPN and 0x200 for NRPN, and decides where data entry goes.
int32_t AweController(int32_t value, int32_t controller, int32_t channel) {
  channel &= 15;
  awe_channel_t& c = awe_state.channels[channel];
  switch (controller) {
    case 0:
      // The first bank select applies at once; later ones wait for the next program change.
      if (c.selected_bank == 0xFFFF) c.bank = uint16_t(value);
      c.selected_bank = uint16_t(value);
      return 0;
    case 1:
      c.modulation = uint8_t(value / 30);
      vibrato_apply(channel);
      return 0;
    // The high seven data bits. In NRPN mode the low bits are kept and the parameter is applied at
    // once, so a sender that omits controller 38 still gets its change.
    case 6:
      if (c.mode == 0x100 && c.rpn == 0) c.bend_range = uint8_t(value);
      else if (c.mode == 0x200) c.data = uint16_t((c.data & 0x7F) | (value & 0x7F) << 7);
      else if (c.mode == 0x100) return 1;
      if (c.mode == 0x200) nrpn_data(channel);
      return 0;
    case 7:
      c.volume = uint8_t(value);
      volume_apply(channel);
      return 0;
    case 10: c.pan = uint8_t(value); return 0;
    case 11:
      c.expression = uint8_t(value);
      volume_apply(channel);
      return 0;
    case 38:
      if (c.mode == 0x200) {
        c.data = uint16_t((c.data & 0x3F80) | (value & 0x7F));
        nrpn_data(channel);
      }
      return 0;
    case 64:
      if (value >= 64) {
        c.sustain = 1;
      } else {
        c.sustain = 0;
        sustain_release(channel);
      }
      return 0;
    case 91: c.reverb = uint8_t(value * 90 / 100); return 0;
    case 93: c.chorus = uint8_t(value * 90 / 100); return 0;
    case 98: case 99: {
      (controller == 99 ? c.nrpn_high : c.nrpn_low) = uint8_t(value);
      c.mode = 0x200;
      // A high number of 0 resets all NRPNs of the channel. Otherwise data is loaded with the
      // parameter's present value, or 8192 when unset, so that a single data byte changes only its
      // own half.
      if (c.nrpn_high == 0) nrpn_clear(channel);
      else if (c.nrpn_high == 127 && c.nrpn_low < 30)
        c.data = awe_state.nrpn_active[channel][c.nrpn_low] ? awe_state.nrpn_value[channel][c.nrpn_low] : 8192;
      return 0;
    }
    case 100: c.rpn = uint16_t((c.rpn & 0xFF00) | value); c.mode = 0x100; return 0;
    case 101: c.rpn = uint16_t((c.rpn & 0x00FF) | value << 8); c.mode = 0x100; return 0;
    case 120: AweChannelNotesOff(channel, true); return 0;
    case 121:
      c.mode = 0;
      c.rpn = 0;
      c.nrpn_high = c.nrpn_low = 0;
      c.modulation = 0;
      c.sustain = 0;
      c.expression = 127;
      volume_apply(channel);
      // The centre position gives offset 0 whatever the bend range, so the range itself is left
      // alone. Pressure and modulation are both 0 before vibrato_apply, so one pass over the
      // voices covers them.
      AwePitchBend(64, 0, channel);
      c.pressure = 0;
      vibrato_apply(channel);
      nrpn_clear(channel);
      return 0;
    case 123: AweChannelNotesOff(channel, false); return 0;
    default: return 1;
  }
}

// Accepts just the two effect macros and returns 1 for anything else or a type above 7. length
// counts from the 0xF0 to the 0xF7.
int32_t AweSysEx(int32_t length, const uint8_t* data) {
  // 0xFE in a pattern matches any byte: the device number, the effect type at index 8 and the
  // checksum, which is not verified.
  static constexpr uint8_t kReverbMacro[] = {0xF0, 0x41, 0xFE, 0x42, 0x12, 0x40, 0x01, 0x30, 0xFE, 0xFE, 0xF7};
  static constexpr uint8_t kChorusMacro[] = {0xF0, 0x41, 0xFE, 0x42, 0x12, 0x40, 0x01, 0x38, 0xFE, 0xFE, 0xF7};
  auto matches = [&](const uint8_t* pattern) {
    if (length < 11) return false;
    for (int i = 0; i < 11; ++i)
      if (pattern[i] != 0xFE && pattern[i] != data[i]) return false;
    return true;
  };
  if (matches(kReverbMacro)) {
    if (data[8] > 7) return 1;
    for (int i = 0; i < 28; ++i) AweRegWrite(kReverb.w[data[8]][i], kReverbIds[i]);
    return 0;
  }
  if (matches(kChorusMacro)) {
    if (data[8] > 7) return 1;
    const ChorusSet& k = kChorus.k[data[8]];
    AweRegWrite(k.w[0], 0x3409);
    AweRegWrite(k.w[1], 0x340C);
    AweRegWrite(k.w[2], 0x3603);
    AweRegWrite32(k.d[0], 0x1409);
    AweRegWrite32(k.d[1], 0x140A);
    AweRegWrite32(0x8000, 0x140D);
    AweRegWrite32(0, 0x140E);
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------- presets, layers and notes

namespace {

constexpr int kGenerators = 67;
constexpr int kMaxLayers = 4;
constexpr int kMaxListed = 40;

// One sample to be played for a note, with its complete set of generator values by number and its
// addresses after offsets.
struct Layer {
  int32_t g[kGenerators];
  uint32_t start, end, loop_start, loop_end;
};

constexpr uint8_t kNrpnGenerator[30] = {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 33, 34, 35, 36, 37,
                                        38, 4,  5,  6,  7,  13, 8,  9,  10, 11, 15, 16, 17, 51, 52};

// Values for generators that the bank does not mention. The key and velocity ranges, 32512 or
// 0x7F00, mean 0 to 127, and the root key is 60.
void default_generators(int32_t* g) {
  std::fill(g, g + kGenerators, 0);
  const std::pair<int, int32_t> d[] = {{8, 255},    {16, 28},     {17, 64},  {21, -32768}, {22, 128}, {23, -32768},
                                       {25, -32768}, {26, 125},   {27, 127}, {28, 127},    {30, 127}, {33, -32768},
                                       {34, 125},   {38, 127},    {43, 32512}, {44, 32512}, {48, 110}, {58, 60}};
  for (auto [i, v] : d) g[i] = v;
}

struct Gen {
  uint8_t number;
  int16_t value;
};
// Records are packed in three bytes and little-endian, so they are assembled byte by byte instead
// of through a wider pointer.
Gen gen_at(const awe_compiled_t& c, int list, uint32_t i) {
  const uint8_t* p = c.base + c.at[list] + 3 * i;
  return {p[0], int16_t(p[1] | p[2] << 8)};
}
uint16_t word_at(const awe_compiled_t& c, int list, uint32_t i) {
  const uint8_t* p = c.base + c.at[list] + 2 * i;
  return uint16_t(p[0] | p[1] << 8);
}
uint32_t sample_at(const awe_compiled_t& c, uint32_t i, int k) {
  const uint8_t* p = c.base + c.at[AWE_SAMPLES] + 16 * i + 4 * k;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// The low byte is the lowest key and the high byte the highest, both included: 0x3C24 covers 36 to
// 60.
bool in_range(int16_t range, int key) { return key >= (range & 0xFF) && key <= ((range >> 8) & 0xFF); }

// The layers of a note on the channel's preset; every index is checked against its list.
int layers_build(int channel, int note, int velocity, Layer* out) {
  const awe_channel_t& ch = awe_state.channels[channel];
  awe_compiled_t c;
  if (!AweCompiled(ch.slot, c) || uint32_t(ch.preset) + 1 >= c.count[AWE_PRESETS]) return 0;
  const uint8_t* preset = c.base + c.at[AWE_PRESETS] + 4 * ch.preset;
  const uint32_t z0 = uint32_t(preset[2] | preset[3] << 8), z1 = uint32_t(preset[6] | preset[7] << 8);
  int layers = 0;
  for (uint32_t z = z0; z < z1 && z + 1 < c.count[AWE_PRESET_ZONES] && layers < kMaxLayers; ++z) {
    Gen listed[kMaxListed];
    int n = 0;
    int key = note;
    bool skip = false, done = false;
    const uint32_t g1 = std::min<uint32_t>(word_at(c, AWE_PRESET_ZONES, z + 1), c.count[AWE_PRESET_GENS]);
    for (uint32_t gi = word_at(c, AWE_PRESET_ZONES, z); gi < g1 && !skip && !done; ++gi) {
      const Gen g = gen_at(c, AWE_PRESET_GENS, gi);
      // Generator 43 restricts the zone to a key range, 46 replaces the key used in such tests,
      // and 41 names the instrument. Others are collected in order for the layers below.
      if (g.number == 43) {
        skip = !in_range(g.value, key);
      } else if (g.number == 46) {
        key = g.value;
      } else if (g.number == 41) {
        const uint32_t inst = uint16_t(g.value);
        if (inst + 1 >= c.count[AWE_INSTRUMENTS]) break;
        const uint32_t iz1 = std::min<uint32_t>(word_at(c, AWE_INSTRUMENTS, inst + 1), c.count[AWE_INSTRUMENT_ZONES] - 1);
        for (uint32_t iz = word_at(c, AWE_INSTRUMENTS, inst); iz < iz1 && layers < kMaxLayers; ++iz) {
          int m = n;
          Gen ilisted[kMaxListed];
          // Each instrument zone starts from the preset zone's generators and appends its own, so
          // on a repeated number the instrument's value is assigned later and wins.
          std::copy(listed, listed + n, ilisted);
          int ikey = key;
          bool iskip = false;
          const uint32_t ig1 = std::min<uint32_t>(word_at(c, AWE_INSTRUMENT_ZONES, iz + 1), c.count[AWE_INSTRUMENT_GENS]);
          for (uint32_t ig = word_at(c, AWE_INSTRUMENT_ZONES, iz); ig < ig1 && !iskip; ++ig) {
            const Gen h = gen_at(c, AWE_INSTRUMENT_GENS, ig);
            if (h.number == 43) {
              iskip = !in_range(h.value, ikey);
            } else if (h.number == 46) {
              ikey = h.value;
            } else if (h.number == 53) {
              const uint32_t s = uint16_t(h.value);
              if (s >= c.count[AWE_SAMPLES]) break;
              Layer& l = out[layers++];
              default_generators(l.g);
              l.g[46] = note;
              l.g[47] = velocity;
              for (int i = 0; i < m; ++i)
                if (ilisted[i].number < kGenerators) l.g[ilisted[i].number] = ilisted[i].value;
              // Generators 0 to 3 are signed offsets; unsigned addition wraps, so a negative one
              // moves the address back correctly.
              l.start = uint32_t(l.g[0]) + sample_at(c, s, 0);
              l.end = uint32_t(l.g[1]) + sample_at(c, s, 1);
              l.loop_start = uint32_t(l.g[2]) + sample_at(c, s, 2);
              l.loop_end = uint32_t(l.g[3]) + sample_at(c, s, 3);
              // Active NRPNs come last and replace what the bank says instead of adding to it.
              for (int p = 0; p < 30; ++p)
                if (awe_state.nrpn_active[channel][p])
                  l.g[kNrpnGenerator[p]] =
                      AweGeneratorConvert(kNrpnGenerator[p], int32_t(awe_state.nrpn_value[channel][p]) - 8192, 4);
              done = true;
              break;
            } else if (m < kMaxListed) {
              ilisted[m++] = h;
            }
          }
        }
      } else if (n < kMaxListed) {
        listed[n++] = g;
        if (n == kMaxListed) break;
      }
    }
  }
  return layers;
}

uint8_t clamp_byte(int32_t v) { return uint8_t(std::clamp(v, 0, 255)); }

}  // namespace

// Returns 1 without touching a voice when no layer fits, 0 once every layer has been started. The
// channel must have a preset from AweProgramChange.
int32_t AweNoteOn(int32_t channel, int32_t note, int32_t velocity) {
  channel &= 15;
  Layer layers[kMaxLayers];
  const int n = layers_build(channel, note, velocity, layers);
  if (!n) return 1;
  int voices[kMaxLayers];
  // All voices are reserved before any is programmed. State 0xFFFE keeps the next allocation from
  // taking the same voice, and keeps the controller handlers away from it until it is ready.
  for (int i = 0; i < n; ++i) voices[i] = AweVoiceAllocate(0xFFFE);
  const awe_channel_t& ch = awe_state.channels[channel];
  const RateTables& t = rates();
  for (int i = 0; i < n; ++i) {
    int32_t* g = layers[i].g;
    const int v = voices[i];
    awe_voice_t& voice = awe_state.voices[v];
    AweRegWrite(0xE000, uint16_t(0x0800 + v));
    if (channel == 9) {
      if (g[26] == 127) g[25] = 0xB7FF;
      if (g[34] == 127) g[33] = 0xB7FF;
    } else if (g[34] < 125) {
      // Scales the filter value by velocity, treating anything under 70 as 70 so soft notes do not
      // become too dull. From 255, velocity 100 gives 201 and 70 or less gives 141. The default
      // attack of 125 is not scaled.
      g[8] = (g[8] * std::max(velocity, 70) + 64) / 127;
    }
    const int32_t key = g[46];
    // Distance of the key from the sample's own pitch, in cents. Key 72 with g[58] = 60 and g[55]
    // = 6000 gives 7200 - 6000 = 1200, one octave up.
    int32_t cents = 100 * (key + g[51]) + g[52] - (100 * g[58] - 6000 + g[55]);
    if (g[56] == 1) cents /= 2;
    if (channel != 9) {
      // Hold and decay vary with distance from key 60, so with positive factors higher keys get
      // shorter times. This works on times and must come before the two conversions to rate codes.
      g[35] = std::max(0, g[35] - (key - 60) * g[39]);
      g[36] = std::clamp(g[36] - (key - 60) * g[40], 0, 0xFFFF);
    }
    g[35] = 127 - g[35] / 92;
    const int d = first_below(t.decay, 0, g[36]);
    g[36] = d < 128 ? d : 127;
    const uint32_t start = layers[i].start - 46;
    uint32_t loop_start, loop_end;
    voice.stream_end = 0;
    // Bit 0 marks a looped sample. If at least 20 words follow the loop, stream_end is set so that
    // AweVoiceRelease plays them.
    if (g[54] & 1) {
      loop_start = layers[i].loop_start;
      loop_end = layers[i].loop_end + 1;
      if (layers[i].end - layers[i].loop_end >= 20) voice.stream_end = layers[i].end + 4;
    } else {
      // The chip keeps looping in any case, so an unlooped sample is given a four-word loop just
      // past its end, where the voice comes to rest.
      loop_start = layers[i].end + 4;
      loop_end = layers[i].end + 8;
    }
    // Stored without the bend, since AwePitchBend adds its offset to this value afresh each time.
    voice.pitch = uint16_t(AwePitchFromCents(cents - g[4]));
    const uint16_t pitch = uint16_t(std::min(int32_t(voice.pitch) + ch.bend_offset, 0xFFFF));
    const AttenuationTables& at = attenuations();
    uint8_t a = 255;
    if (ch.volume > 10)
      a = attenuation_of(at.velocity[velocity & 127] + at.volume[ch.volume & 127] + ((127 - g[48]) * 3 >> 3),
                         ch.expression);
    // Kept because later volume, vibrato and release handling needs the layer's values after the
    // layer itself is gone.
    voice.velocity = uint8_t(velocity);
    voice.attenuation = uint8_t(g[48]);
    voice.mod_release = uint8_t(g[30]);
    voice.vol_release = uint8_t(g[38]);
    voice.vibrato = uint8_t(g[5]);
    voice.bank = uint8_t(ch.bank);
    voice.program = ch.program;
    const uint16_t vv = uint16_t(v);
    // Switches the envelope off while the rest is programmed; the final write to this same
    // register, after all others, starts the note. Moving that write up would let the voice sound
    // with leftover settings.
    AweRegWrite(0x80, uint16_t(0x5400 + vv));
    AweRegWrite32(0xFFFF, uint16_t(0x3000 + vv));
    AweRegWrite(uint16_t(g[33]), uint16_t(0x4400 + vv));
    AweRegWrite(uint16_t(g[35] * 256 + g[34]), uint16_t(0x4600 + vv));
    AweRegWrite(uint16_t(g[25]), uint16_t(0x6400 + vv));
    AweRegWrite(uint16_t(g[27] * 256 + g[26]), uint16_t(0x6600 + vv));
    AweRegWrite(uint16_t(g[29] * 256 + g[28]), uint16_t(0x7400 + vv));
    AweRegWrite(pitch, uint16_t(0x0800 + vv));
    AweRegWrite(uint16_t(g[8] * 256 + a), uint16_t(0x1800 + vv));
    AweRegWrite(uint16_t(g[21]), uint16_t(0x5600 + vv));
    AweRegWrite(uint16_t(g[23]), uint16_t(0x7600 + vv));
    AweRegWrite(uint16_t(g[7] * 256 + (g[11] & 0xFF)), uint16_t(0x2800 + vv));
    AweRegWrite(uint16_t(std::min(127, g[5] + ch.modulation + ch.pressure) * 256 + (g[10] & 0xFF)),
                uint16_t(0x3800 + vv));
    AweRegWrite(uint16_t(g[13] * 256 + (g[22] & 0xFF)), uint16_t(0x4800 + vv));
    AweRegWrite(uint16_t(g[6] * 256 + (g[24] & 0xFF)), uint16_t(0x5800 + vv));
    // Only bits 8 to 15, the reverb send, are replaced; the remaining bits are read back and kept.
    const uint32_t ptrx = AweRegRead32(uint16_t(0x1000 + vv));
    AweRegWrite32((ptrx & ~0xFF00u) | uint32_t(std::min(255, ch.reverb + g[16])) << 8, uint16_t(0x1000 + vv));
    // Runs opposite to MIDI pan: with g[17] at its default 64, pan 0 gives 255, pan 64 gives 127
    // and pan 127 gives 1. The byte shares its register with the loop start, as the chorus send
    // does with the loop end.
    const int32_t pan = 255 - 2 * (g[17] + ch.pan - 64);
    const uint8_t pan_byte = pan >= 254 ? 255 : clamp_byte(pan);
    AweRegWrite32(uint32_t(pan_byte) << 24 | (loop_start & 0xFFFFFF), uint16_t(0x6000 + vv));
    AweRegWrite32(uint32_t(std::min(255, ch.chorus + g[15])) << 24 | (loop_end & 0xFFFFFF), uint16_t(0x7000 + vv));
    AweRegWrite32(uint32_t(g[9] & 15) << 28 | (start & 0xFFFFFF), uint16_t(0x0400 + vv));
    AweRegWrite(uint16_t(g[37] * 256 + g[36]), uint16_t(0x5400 + vv));
    // From here the voice belongs to the channel and answers note-off and controllers.
    voice.state = uint16_t(channel << 8 | note);
  }
  return 0;
}

// Follows the MIDI convention that a note-on with velocity 0 is a note-off.
int32_t AweNoteEvent(int32_t velocity, int32_t note, int32_t channel) {
  return velocity ? AweNoteOn(channel, note, velocity) : AweNoteOff(0, note, channel);
}

// Both data bytes are read for every type, even program change and pressure, which use one, so
// data must point to two readable bytes. Masking to seven bits keeps table indices in range;
// channel must be 0 to 15. Results of the handlers are dropped, so unsupported events pass
// silently.
void AweMidiEvent(uint8_t type, uint8_t channel, const uint8_t* data) {
  const int32_t a = data[0] & 0x7F, b = data[1] & 0x7F;
  switch (type & 0xF0) {
    case 0x80: AweNoteOff(0, a, channel); break;
    case 0x90: b ? AweNoteEvent(b, a, channel) : AweNoteOff(0, a, channel); break;
    case 0xA0: AwePolyPressure(b, a, channel); break;
    case 0xB0: AweController(b, a, channel); break;
    case 0xC0: AweProgramChange(a, channel); break;
    case 0xD0: AweChannelPressure(a, channel); break;
    // The second data byte is the high half of the bend, hence b first.
    case 0xE0: AwePitchBend(b, a, channel); break;
    default: break;
  }
}
