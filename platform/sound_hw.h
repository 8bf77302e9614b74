// The virtual PC's sound hardware as tools and tests see it: the cards plugged in (ZEMO_CARDS), the
// 8237 DMA pair, the 44.1 kHz output (ZEMO_AUDIO) with its taps, and the test fakes of Virtual DMA
// Services. The drivers themselves only use ports, DMA, IRQs and the BLASTER-style settings.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"

namespace pc::sound {

// ---------------------------------------------------------------- cards
// One card of ZEMO_CARDS: a model name and its BLASTER-style jumpers ("sb16 A220 I5 D1 H5").
struct CardSettings {
  std::string model;
  std::map<char, uint32_t> jumpers;   // A, P, E, W and M are hexadecimal, the others decimal
  bool has(char j) const { return jumpers.count(j) != 0; }
  uint32_t get(char j, uint32_t fallback) const {
    auto it = jumpers.find(j);
    return it == jumpers.end() ? fallback : it->second;
  }
};

// A plugged-in card. Dropping it unplugs it (ports unmapped, its output gone).
class Card {
 public:
  virtual ~Card() = default;
  // The sound clock: the earliest time the card needs control (UINT64_MAX for none), and the call at
  // that time.
  virtual uint64_t next_event() { return UINT64_MAX; }
  virtual void at(uint64_t /*t*/) {}
  // Brings the card's DMA use up to time t (before the DMA controller's registers are read).
  virtual void sync(uint64_t /*t*/) {}
};

// The card models, by name. A model registers itself from its own file:
//   static const pc::sound::CardModel sb16{"sb16", &plug_sb16};
// The plug function checks the jumpers (bus::fatal on a bad one) and maps the card's ports; `index`
// is the card's place in ZEMO_CARDS (its taps go by it).
using CardPlug = std::unique_ptr<Card> (*)(const CardSettings&, int index);
void add_card_model(const char* name, CardPlug plug);
struct CardModel {
  CardModel(const char* name, CardPlug plug) { add_card_model(name, plug); }
};
bool card_model_known(std::string_view name);

// Parses a ZEMO_CARDS text: `;`-separated cards; "none" or an empty text is a PC without sound.
// Returns false with a message for a text it cannot read.
bool parse_cards(std::string_view text, std::vector<CardSettings>& out, std::string& error);
// Unplugs every card, resets the DMA controllers and plugs these in (fatal on a bad text). Boot plugs
// ZEMO_CARDS, or the default "sb16 A220 I5 D1 H5".
void set_cards(std::string_view text);
inline constexpr const char* kDefaultCards = "sb16 A220 I5 D1 H5";
int card_count();

// ---------------------------------------------------------------- 8237 DMA pair
namespace dma {
// Channels 0..3 move bytes, 4..7 words. Test access to a channel's registers.
struct State {
  uint16_t base_address, base_count, address, count;
  uint8_t page, mode;
  bool masked, terminal_count;
};
State state(int channel);
// The physical address the channel's next transfer unit comes from.
uint32_t next_physical(int channel);
// Moves up to `units` units from memory to a device (bytes, or words as 2 bytes); returns the units
// moved. A masked channel or one at its terminal count in single mode moves nothing. `tc` tells
// whether the terminal count was reached.
uint32_t read(int channel, uint8_t* out, uint32_t units, bool* tc = nullptr);
void reset();
}  // namespace dma

// ---------------------------------------------------------------- output
inline constexpr uint32_t kOutRate = 44100;
// Frames of the mix with time <= t: the frame k stands at time k * kPitHz / 44100.
inline uint64_t frames_due(uint64_t t) { return t * kOutRate / kPitHz + 1; }

// Brings the mix up to the current time: every device renders what it played until now, and the
// sinks (the WAV file, the window's ring, the mix tap) receive the frames. Runs by itself every 10 ms
// of virtual time; call it before reading the mix tap.
void mix_now();
// The mix as it left the machine: interleaved stereo int16 at 44.1 kHz, from when it was enabled.
void set_mix_tap(bool on);
std::vector<int16_t> mix_tap();
// The frames the SDL callback found missing, and the frames the ring had no room for.
uint64_t underruns();
uint64_t overruns();
// Records the mix to a 44.1 kHz stereo 16-bit WAV file (what ZEMO_AUDIO does); "" stops. The file
// is complete whenever close_wav ran (at exit, or by the next open).
void open_wav(const std::string& host_path);
void close_wav();

// What a device played at its own rate: interleaved stereo int16 frames, before the mixer's levels.
// Its rate is num / den frames a second, in runs (a DSP's rate follows its registers): a run holds
// from its first frame to the next run's.
struct TapRun {
  uint64_t first;
  uint32_t num, den;
};
struct Tap {
  std::vector<int16_t> frames;
  std::vector<TapRun> runs;
};
// Card `card` (in ZEMO_CARDS order) has devices "dsp" and "opl". Taps record from when they are on.
void set_tap(int card, const char* device, bool on);
Tap tap(int card, const char* device);

// ---------------------------------------------------------------- MIDI out
// Every MIDI byte a card's MIDI port received, gathered into messages (running status expanded,
// system exclusive kept whole, real-time and system common bytes left out). ZEMO_MIDI=FILE.mid
// records them as a standard MIDI file (format 0, one tick a millisecond).
struct MidiEvent {
  uint64_t time;                // PIT clocks: when the message's last byte came
  std::vector<uint8_t> bytes;   // status byte first
};
void set_midi_tap(bool on);
std::vector<MidiEvent> midi_tap();
// Starts recording to a host file ("" stops); the file is complete whenever close_midi ran.
void open_midi(const std::string& host_path);
void close_midi();

// ---------------------------------------------------------------- the awe32's synthesiser (first awe32)
// A voice as its registers set it. Addresses are sample-memory words (DRAM from 200000h).
struct AweVoice {
  uint16_t pitch = 0;            // 0E000h plays the sample at 44.1 kHz, 4096 more an octave higher
  uint8_t attenuation = 0;       // 0x1800's low byte
  uint8_t cutoff = 0;            // its high byte
  uint8_t pan = 0;               // 0x6000's top byte
  uint8_t reverb = 0, chorus = 0;
  uint32_t current = 0;          // where it plays now
  uint32_t loop_start = 0, loop_end = 0;
  uint16_t envelope = 0;         // 0x5400: the volume envelope's sustain and decay, bit 15 release
  bool sounding = false;         // the envelope was started and the voice not released
};
// A note start: the voice as it stood when its envelope started.
struct AweNote {
  int voice = 0;
  AweVoice state;
};
AweVoice awe_voice(int voice);
std::vector<AweNote> awe_notes();
// A word of the sample memory (the ROM below 200000h, the DRAM with its mirrors above).
uint16_t awe_memory(uint32_t word_address);
// A register cell by the driver's identifier (voice in bits 0-4, port in 10-11, second word bit 9,
// register in 12-14).
uint16_t awe_register(uint16_t id);

// ---------------------------------------------------------------- Pro Audio Spectrum
// The calls its resident driver's mixer took through real-mode interrupt 66h (the first pas16).
struct PasMixerCall {
  uint16_t si, bx, cx, dx;
};
std::vector<PasMixerCall> pas_mixer_calls();
// What was written to the driver's DOS device "MVPROAS" since the card was plugged.
std::string pas_device_bytes();

// ---------------------------------------------------------------- test fakes
// Virtual DMA Services on interrupt 4Bh and bit 5 of 0040:007Bh (off at boot).
void set_vds(bool present);
// The answers of the next lock calls (8103h), in order; when none are left a lock maps the region
// one to one. carry: the call fails, with `size` written to the descriptor's size field (the largest
// block the service could lock); otherwise `physical` goes to its physical field.
struct VdsAnswer {
  bool carry;
  uint32_t size;
  uint32_t physical;
};
void vds_script(std::vector<VdsAnswer> answers);
struct VdsStats {
  int locks, unlocks;
  int translation_disabled[8];   // net count of 810Bh minus 810Ch per channel
};
VdsStats vds_stats();

// Windows on interrupt 2Fh: AX 1600h answers "no Windows" (AL 0) unless the fake is on. The fake is
// enhanced mode 3.10 with the sound card's virtual device 045Fh (1684h gives its entry point), whose
// functions (DX) answer through real-mode interrupt 1Fh: 0 AX = 0; 1 fills the parameter block at
// ES:BX (word port at +6, IRQ at +8, DMA at +9); 2 and 3 (acquire, release with BX 1 or 2) AX = 0.
struct WindowsFake {
  bool on = false;
  uint16_t port = 0x530;
  uint8_t irq = 7, dma = 1;
};
void set_windows(const WindowsFake& fake);
struct WindowsStats {
  int calls[4];   // the virtual device's functions 0..3
};
WindowsStats windows_stats();

}  // namespace pc::sound
