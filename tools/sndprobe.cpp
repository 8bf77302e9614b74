// sndprobe: the sound drivers on the virtual PC's cards, from the outside. The configuration is
// rqsound.cfg in the DOS current directory (drive C: is ZEMO_ROOT or the current directory); names
// are looked up in the sound directory SOUND\.
//   sndprobe --cfg                           every configuration field and device flag, name=value
//   sndprobe --wav NAME [--stream] [--seconds S]
//                                            plays SOUND\NAME.WAV once (streamed: through a ring)
//   sndprobe --song NAME [--seconds S]       plays SOUND\NAME.MID with its instrument list
//   sndprobe --smf FILE                      "division D ticks T bytes N", then the merged events
//   sndprobe --convert NAME OUT.raw          the data WaveLoad makes of SOUND\NAME.WAV
//   sndprobe --bank TEXT OUT.BNK             an FM bank file from its text (host paths)
//   sndprobe --pat FILE                      walks an UltraSound patch (host path) as its upload
//                                            does, without sound: "ok" or "code N"
//   sndprobe --sf FILE                       loads a SoundFont bank (host path) on the AWE32: "ok", or
//                                            "code N" from its header check (1: it does not load)
// Exit status 3 when sound is not configured.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/qzdpmi.h"
#include "engine/core/qzstdfnc.h"
#include "platform/pc.h"
#include "sound/acmus.h"
#include "sound/awe32.h"
#include "sound/awebank.h"
#include "sound/instlist.h"
#include "sound/fmbankw.h"
#include "sound/gus.h"
#include "sound/smfread.h"
#include "sound/sndcfg.h"
#include "sound/wavfile.h"
#include "tools/tool_common.h"

namespace {

const char* tool_name() { return "sndprobe"; }

int usage() {
  std::fputs(
      "usage: sndprobe --cfg\n"
      "       sndprobe --wav NAME [--stream] [--seconds S]\n"
      "       sndprobe --song NAME [--seconds S]\n"
      "       sndprobe --smf FILE\n"
      "       sndprobe --convert NAME OUT.raw\n"
      "       sndprobe --bank TEXT OUT.BNK\n"
      "       sndprobe --pat FILE\n"
      "       sndprobe --sf FILE\n",
      stderr);
  return 1;
}

constexpr int kNotConfigured = 3;

void print_config() {
  const sound_config_t& c = sound_config;
  const sound_devices_t& d = sound_devices;
  std::printf("sb_port=0x%X\nsb_irq=%u\nsb_dma=%u\nsb_dma16=%u\nsb_type=%u\nawe_port=0x%X\nawe_count=%u\n"
              "awe_set=%u\nmpu_port=0x%X\nmpu_in_port=0x%X\nmpu_in_irq=%u\nmpu_synth=%u\nwss_port=0x%X\n"
              "opl_port=0x%X\nsb_emulation=%u\nold_irqs=%d\ntune=%d\nfm_speed=%u\nram_segment=0x%X\n"
              "bit_mode=%u\nextra_wait_states=%u\nno_vds=%u\nwant_16bit=%u\nultra_dir=%s\nultra_snd=%s\n"
              "ultra_mid=%s\nos2_box=%u\nsb_variant=%u\nout_stereo=%u\nout_16bit=%u\ndma_auto_init=%u\n"
              "mixer_source_mask=0x%X\nsb16_keep_treble=%u\n",
              c.sb_port, c.sb_irq, c.sb_dma, c.sb_dma16, c.sb_type, c.awe_port, c.awe_count, c.awe_set,
              c.mpu_port, c.mpu_in_port, c.mpu_in_irq, c.mpu_synth, c.wss_port, c.opl_port, c.sb_emulation,
              c.old_irqs, c.tune, c.fm_speed, c.ram_segment, c.bit_mode, c.extra_wait_states, c.no_vds,
              c.want_16bit, c.ultra_dir, c.ultra_snd, c.ultra_mid, c.os2_box, c.sb_variant, c.out_stereo,
              c.out_16bit, c.dma_auto_init, c.mixer_source_mask, c.sb16_keep_treble);
  std::printf("midi_fm=%u\nmidi_opl3=%u\nmidi_mpu=%u\nuse_gravis=%u\nuse_monterey=%u\nmidi_none=%u\n"
              "card_audiotrix=%u\nmidi_volume_on_cc7=%u\nwave_dma=%u\nwave_pas=%u\nwave_wss=%u\n"
              "wave_soundman=%u\nwave_soundscape=%u\nwave_rap10=%u\nwave_ess16=%u\nwave_none=%u\n"
              "midi_external=%u\nsound_ready=%u\n",
              d.midi_fm, d.midi_opl3, d.midi_mpu, d.use_gravis, d.use_monterey, d.midi_none, d.card_audiotrix,
              d.midi_volume_on_cc7, d.wave_dma, d.wave_pas, d.wave_wss, d.wave_soundman, d.wave_soundscape,
              d.wave_rap10, d.wave_ess16, d.wave_none, d.midi_external, d.sound_ready);
}

// The events of a merged stream, one a line: the tick, then the bytes of the event in hex.
void print_events(const uint8_t* p, int32_t length) {
  const uint8_t* end = p + length;
  uint32_t tick = 0;
  uint8_t status = 0;
  while (p < end) {
    int32_t n = 0;
    tick += SmfReadVarLen(p, end, n);
    if (!n) break;
    p += n;
    if (p >= end) break;
    std::string line = std::to_string(tick);
    auto hex = [&line](uint8_t b) {
      char t[4];
      std::snprintf(t, sizeof t, " %02x", b);
      line += t;
    };
    const uint8_t* start = p;
    if (*p == 0xFF || *p == 0xF0 || *p == 0xF7) {
      const uint8_t* q = p + (*p == 0xFF ? 2 : 1);
      if (q > end) break;
      const uint32_t len = SmfReadVarLen(q, end, n);
      q += n;
      if (!n || uint32_t(end - q) < len) break;
      p = q + len;
    } else {
      if (*p & 0x80) status = *p++;
      const uint8_t type = status & 0xF0;
      p += (type == 0xC0 || type == 0xD0) ? 1 : 2;
      if (p > end) break;
      if (!(*start & 0x80)) hex(status);
    }
    for (const uint8_t* b = start; b < p; ++b) hex(*b);
    std::puts(line.c_str());
  }
}

// FILE is a host path.
int smf(const char* file) {
  std::FILE* f = std::fopen(file, "rb");
  if (!f) fail("%s: cannot be read", file);
  std::string bytes;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, got);
  std::fclose(f);
  int32_t division = 0, length = 0, ticks = 0;
  uint8_t* stream = SmfConvertBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), division, length,
                                    ticks);
  if (!stream) fail("%s: not a readable MIDI file", file);
  std::printf("division %d ticks %d bytes %d\n", division, ticks, length);
  print_events(stream, length);
  std::free(stream);
  return 0;
}

// S seconds of virtual time by the sound clock, refilling the stream and reaping the samples.
void run_for(double seconds, wave_stream* ws) {
  const uint32_t start = sound_time();
  const uint32_t hundredths = uint32_t(seconds * 100 + 0.5);
  while (sound_time() - start < hundredths) {
    if (ws) wave_stream_refill(*ws);
    sample_reap();
  }
}

int convert(const char* name, const char* out) {
  const std::string path = std::string(kDefaultSoundDir) + name + ".wav";
  uint8_t* data = nullptr;
  uint32_t size = 0;
  uint16_t rate = 0;
  uint8_t channels = 0, bits = 0;
  if (!WaveLoad(path.c_str(), data, size, rate, channels, bits)) fail("%s: cannot be loaded", path.c_str());
  std::FILE* f = std::fopen(out, "wb");
  if (!f || std::fwrite(data, 1, size, f) != size) fail("%s: cannot be written", out);
  std::fclose(f);
  dpmi_unlock_region(reinterpret_cast<uintptr_t>(data), size);
  std::free(data);
  std::fprintf(stderr, "%u bytes, %u channel(s), %u bits, rate %u\n", size, channels, bits, rate);
  return 0;
}

int bank(const char* text_path, const char* out) {
  std::FILE* f = std::fopen(text_path, "rb");
  if (!f) fail("%s: cannot be read", text_path);
  std::string text;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, got);
  std::fclose(f);
  std::vector<uint8_t> bytes;
  std::string error;
  if (!FmBankFromText(text, bytes, error)) fail("%s: %s", text_path, error.c_str());
  std::FILE* o = std::fopen(out, "wb");
  if (!o || std::fwrite(bytes.data(), 1, bytes.size(), o) != bytes.size()) fail("%s: cannot be written", out);
  std::fclose(o);
  return 0;
}

// FILE is a host path; the bank goes into slot 1 behind the sound ROM's.
int soundfont(const char* file) {
  if (!sound_config.awe_count) {
    std::fputs("sndprobe: no AWE32\n", stderr);
    return kNotConfigured;
  }
  std::FILE* f = std::fopen(file, "rb");
  if (!f) fail("%s: cannot be read", file);
  std::vector<uint8_t> head(kAweHeadBytes);
  const size_t got = std::fread(head.data(), 1, head.size(), f);
  std::fclose(f);
  int32_t code = 2;
  if (got == head.size()) {
    AweBankListReset();
    const uint32_t sizes[2] = {0, awe_state.dram_words * 2};
    awe_bank_request_t r;
    r.slot_count = 2;
    r.slot_sizes = sizes;
    AweBankSizesDefine(r);
    r.slot = 1;
    r.head = head.data();
    code = AweSoundFontLoad(r);
    if (!code) {
      // Drive C: becomes the file's own directory for the load.
      const std::string host = file;
      const size_t slash = host.rfind('/');
      pc::dos::set_root(slash == std::string::npos ? "." : host.substr(0, slash + 1));
      awe_bank_request_t load;
      code = SoundFontBankLoad(("C:\\" + host.substr(slash + 1)).c_str(), load) ? 0 : 1;
      if (code) std::fprintf(stderr, "%s\n", instruments.list_text);
    }
  }
  if (code) std::printf("code %d\n", code);
  else std::puts("ok");
  return code ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode, name, out;
  bool stream = false;
  double seconds = 1.0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--cfg") {
      mode = a;
    } else if (a == "--wav" || a == "--song" || a == "--smf" || a == "--pat" || a == "--sf") {
      const char* v = next();
      if (!v) return usage();
      mode = a;
      name = v;
    } else if (a == "--convert" || a == "--bank") {
      const char* v = next();
      const char* o = next();
      if (!v || !o) return usage();
      mode = a;
      name = v;
      out = o;
    } else if (a == "--stream") {
      stream = true;
    } else if (a == "--seconds") {
      const char* v = next();
      if (!v) return usage();
      seconds = std::atof(v);
      if (!(seconds >= 0 && seconds < 36000)) return usage();
    } else {
      return usage();
    }
  }
  if (mode.empty()) return usage();

  pc::boot();
  console_to_stderr();
  if (mode == "--smf") return smf(name.c_str());
  if (mode == "--pat") {
    const int32_t code = GusPatchCheck(name.c_str());
    if (code) std::printf("code %d\n", code);
    else std::puts("ok");
    return code ? 1 : 0;
  }
  if (mode == "--bank") return bank(name.c_str(), out.c_str());
  const std::string root = pc::dos::root(), cwd = pc::dos::getcwd();
  start_library_in_scratch(1);
  pc::dos::set_root(root);
  pc::dos::chdir(cwd);

  const int32_t configured = sound_init_default();
  if (mode == "--cfg") {
    print_config();
    if (configured) sound_shutdown();
    return configured ? 0 : kNotConfigured;
  }
  if (!configured) {
    std::fputs("sndprobe: sound not configured\n", stderr);
    return kNotConfigured;
  }
  int status = 0;
  if (mode == "--sf") {
    status = soundfont(name.c_str());
  } else if (mode == "--convert") {
    status = convert(name.c_str(), out.c_str());
  } else if (mode == "--wav" && stream) {
    wave_stream ws;
    wave_stream_open(name.c_str(), ws, 0);
    wave_stream_start(ws, 1);
    const uint32_t start = sound_time();
    const uint32_t hundredths = uint32_t(seconds * 100 + 0.5);
    while (sound_time() - start < hundredths) {
      wave_stream_refill(ws);
      // The ring loops: the stream ends when its data has played.
      if (!wave_stream_playing(ws)) wave_stream_stop(ws);
    }
    wave_stream_stop(ws);
    wave_stream_close(ws);
  } else if (mode == "--wav") {
    if (!sample_play(name.c_str(), 0)) {
      std::fprintf(stderr, "sndprobe: %s cannot be played\n", name.c_str());
      status = 1;
    }
    run_for(seconds, nullptr);
  } else {
    music_song song;
    music_load(name.c_str(), song, 0);
    if (!music_play(song)) {
      std::fprintf(stderr, "sndprobe: %s does not start\n", name.c_str());
      status = 1;
    }
    run_for(seconds, nullptr);
    music_stop(song);
    music_free(song);
  }
  sound_shutdown();
  return status;
}
