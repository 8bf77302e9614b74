// The music and sound interface (module acmus).
#include "sound/acmus.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/qzdpmi.h"
#include "engine/core/qzerror.h"
#include "engine/core/qztimer.h"
#include "platform/pc.h"
#include "sound/instlist.h"
#include "sound/mixer.h"
#include "sound/pcmvoice.h"
#include "sound/sequencr.h"
#include "sound/sndcfg.h"
#include "sound/sndmem.h"
#include "sound/wavfile.h"

// Becomes 1 when sound_init has read the configuration. The song and stream functions test it and
// do nothing without it, so a game can call them on a machine with no sound set up.
int32_t sound_configured = 0;

namespace {

constexpr size_t kPathSize = 260;
// The sound clock's ticks in a hundredth of a second. 2^32 / 11931 is about 359984 hundredths, the
// hour between two wraps.
constexpr uint32_t kClocksPerHundredth = 11931;
// A stream's ring chunk holds at least this many output bytes.
constexpr uint32_t kMinChunkBytes = 4096;
constexpr const char* kConfigFile = "rqsound.cfg";
// The drivers take the directory part of a path: a sound directory followed by this.
constexpr const char* kDirProbe = "x.x";

// Directory and name are joined with nothing in between, so a directory that is not empty must end
// in its own separator.
char sound_dirs[kSoundDirs][kSoundDirSize] = {};
int16_t instruments_loaded = 0;
// Handed over when a voice starts; a change reaches later streams and samples, not those already
// playing.
uint8_t sample_volume = 127;

// The one-shot queue: head is the next slot to fill, tail the oldest not yet freed.
sound_sample sample_queue[kSampleQueueSize];
// Equal head and tail mean an empty queue. A slot is in use while its length is not 0, which is
// what sample_play tests before it fills one.
uint8_t queue_head = 0;
uint8_t queue_tail = 0;

// sound_time carries the 32-bit sound clock on past its wrap (about once an hour).
uint32_t clock_last = 0;
// Grows by 2^32 at each wrap that sound_time notices.
uint64_t clock_high = 0;

void set_location(int32_t line) { set_error_location(line, "acmus"); }

// directory + name + ext; an index outside 0..3 gives an empty path, which opens nothing.
void sound_path(char (&out)[kPathSize], int32_t dir, const char* name, const char* ext) {
  out[0] = '\0';
  if (dir < 0 || dir >= kSoundDirs) return;
  // A path too long for the buffer becomes empty instead of being cut, since a cut path could name
  // a different file.
  const int n = std::snprintf(out, sizeof out, "%s%s%s", sound_dirs[dir], name ? name : "", ext);
  if (n < 0 || size_t(n) >= sizeof out) out[0] = '\0';
}

void copy_dirs(const char* const dirs[kSoundDirs]) {
  for (int i = 0; i < kSoundDirs; ++i) {
    // A null array or a null entry falls back to the default directory, which is how
    // sound_init_default works.
    const char* d = dirs && dirs[i] ? dirs[i] : kDefaultSoundDir;
    std::snprintf(sound_dirs[i], sizeof sound_dirs[i], "%s", d);
  }
}

// Unlocks and frees a sample's data; the slot or record is free afterwards.
void free_sample_data(sound_sample& s) {
  if (s.data) {
    // Unlocking needs the address and the length, so it comes before the free and before both
    // fields are cleared. The zero length then marks a queue slot as free.
    dpmi_unlock_region(reinterpret_cast<uintptr_t>(s.data), s.length);
    std::free(s.data);
  }
  s.data = nullptr;
  s.length = 0;
}

void stop_song_and_voices(music_song& song) {
  // The song goes first, so that it cannot start new notes once they have been silenced. Note that
  // all sample voices stop here, sound effects and streams included.
  if (song.handle != kNoSong) SongStop(song.handle);
  MidiAllNotesOff();
  SampleVoiceStopAll();
}

// Voice data is signed in both widths: silence is 0.
void fill_stream_chunk(wave_stream& ws, int32_t n) {
  uint8_t* dst = ws.ring + size_t(n) * ws.out_chunk;
  if (uint32_t(ws.consumed) >= ws.data_length) {
    std::memset(dst, 0, ws.out_chunk);
    return;
  }
  // The last piece may be shorter than a chunk. With 10000 bytes of data and an in_chunk of 4096
  // the reads are 4096, 4096 and 1808, and later calls write silence.
  const int32_t a = int32_t(std::min<uint32_t>(ws.data_length - uint32_t(ws.consumed), uint32_t(ws.in_chunk)));
  // Without a work buffer the conversion takes place in the ring chunk itself, which
  // wave_stream_open allows when it needs no more room than the chunk has.
  uint8_t* buffer = ws.work ? ws.work : dst;
  const size_t got = std::fread(buffer, 1, size_t(a), ws.file);
  int32_t converted = got ? SampleConvert(buffer, int32_t(got), ws.rate, ws.channels, ws.bits, ws.format,
                                          ws.block_align, ws.work_size)
                          : 0;
  // Keeps the copy and the fill below inside the chunk, also when the conversion reports a
  // negative size.
  converted = std::clamp<int32_t>(converted, 0, int32_t(ws.out_chunk));
  if (ws.work && converted) std::memcpy(dst, ws.work, size_t(converted));
  std::memset(dst + converted, 0, ws.out_chunk - uint32_t(converted));
  // Counts the bytes asked for, not those read, so a file shorter than its header says still
  // reaches its end and turns to silence.
  ws.consumed += a;
}

// Releases what a failed open took, so that the fatal error leaves nothing behind.
void stream_release(wave_stream& ws) {
  if (ws.file) std::fclose(ws.file);
  SoundFree(ws.work);
  SoundFree(ws.ring);
  // With ring cleared, wave_stream_start and wave_stream_refill return early on a closed stream.
  ws.file = nullptr;
  ws.work = nullptr;
  ws.ring = nullptr;
}

}  // namespace

// ---------------------------------------------------------------- start-up and directories

int32_t sound_init(const char* const dirs[kSoundDirs]) {
  {
    // The timer uses both callbacks, so they are exchanged with interrupts off and it cannot see
    // one without the other.
    pc::InterruptsOff off;
    sequencer_tick_callback = SequencerTick;
    sound_timer_callback = sound_timer_hook;
  }
  instruments_loaded = 0;
  copy_dirs(dirs);
  for (sound_sample& slot : sample_queue) slot = sound_sample{};
  queue_head = queue_tail = 0;
  sound_config.sb16_keep_treble = 1;

  char probe[kPathSize];
  std::snprintf(probe, sizeof probe, "%s%s", sound_dirs[0], kDirProbe);
  // On failure the callbacks stay installed; sound_shutdown removes them whether or not sound was
  // configured.
  if (!SoundConfigRead(kConfigFile, probe)) {
    set_location(__LINE__);
    debug_log("Sound not configured");
    return 0;
  }
  sound_configured = 1;
  smf_used_instruments = nullptr;
  smf_used_drums = nullptr;
  ChannelSetVolume(9, 15);   // the drum channel at 15/16
  MixerSetVolume(MIXER_WAVE, 127);
  MixerSetVolume(MIXER_FM, 100);
  return 1;
}

int32_t sound_init_default() { return sound_init(nullptr); }

void sound_set_dirs(const char* const dirs[kSoundDirs]) { copy_dirs(dirs); }

// The name must include its extension, unlike those given to the load functions. The answer does
// not depend on sound being configured.
int32_t sound_file_exists(const char* name, int32_t dir) {
  if (dir < 0 || dir >= kSoundDirs) return 0;
  char path[kPathSize];
  const int n = std::snprintf(path, sizeof path, "%s%s", sound_dirs[dir], name ? name : "");
  if (n < 0 || size_t(n) >= sizeof path) return 0;
  std::FILE* f = pc::dos::fopen(path, "rb");
  if (!f) return 0;
  std::fclose(f);
  return 1;
}

void sound_shutdown() {
  if (sound_configured) {
    MidiAllNotesOff();
    // Walks the waiting one-shot samples from oldest to newest. Each voice is stopped before its
    // data is freed, as it may still be reading it. Samples from sample_load are not in this queue
    // and stay with their owner.
    for (uint8_t i = queue_tail; i != queue_head; i = uint8_t((i + 1) % kSampleQueueSize)) {
      sound_sample& s = sample_queue[i];
      if (!s.length) continue;
      if (s.voice != kNoVoice) SampleVoiceStop(s.voice);
      free_sample_data(s);
    }
    queue_tail = queue_head;
    char probe[kPathSize];
    std::snprintf(probe, sizeof probe, "%s%s", sound_dirs[0], kDirProbe);
    SoundShutdown(probe);
  }
  DigitalShutdown();
  // Nothing is left for the timer's callbacks to refill or sequence.
  pc::InterruptsOff off;
  // Interrupts remain off until the function returns, so no tick falls between the two
  // assignments.
  sequencer_tick_callback = nullptr;
  sound_timer_callback = nullptr;
}

// ---------------------------------------------------------------- songs

int32_t music_load(const char* name, music_song& song, int32_t dir) {
  char path[kPathSize];
  sound_path(path, dir, name, ".mid");
  // Cleared before the configuration test, so a song that was not loaded has null events and
  // music_play and music_resume simply return 0.
  song.events = nullptr;
  song.length = 0;
  song.handle = kNoSong;
  song.saved_position = 0;
  if (!sound_configured) return 0;

  set_location(__LINE__);
  if (!SongLoad(path, song.events, song.length, song.division, song.length_ticks)) {
    fatal_error("loadmusic failed");
    return 0;
  }
  if (instruments_loaded == 0) {
    // The instrument list of the first song loaded serves every later song of the run.
    char list[kPathSize], probe[kPathSize];
    // The list has the song's own name with .txt in place of .mid, so the first song loaded needs
    // such a file beside it.
    sound_path(list, dir, name, ".txt");
    sound_path(probe, dir, kDirProbe, "");
    if (!InstrumentListRead(list, probe)) {
      set_location(__LINE__);
      fatal_error("readpatch failed");
      return 0;
    }
    GusSongPatchesLoad();
    instruments_loaded = 1;
  }
  return 1;
}

void music_free(music_song& song) {
  if (song.events) {
    // SongPlay was given this pointer, so a song still playing has to be stopped with music_stop
    // before it is freed.
    dpmi_unlock_region(reinterpret_cast<uintptr_t>(song.events), uint32_t(song.length));
    std::free(song.events);
  }
  song.events = nullptr;
  song.length = 0;
}

int32_t music_play(music_song& song) {
  if (!sound_configured || !song.events) return 0;
  song.handle = uint16_t(SongPlay(song.events, song.length, 0, song.division));
  return song.handle != kNoSong ? 1 : 0;
}

int32_t music_resume(music_song& song) {
  if (!sound_configured || !song.events) return 0;
  // Differs from music_play just in the start: the position that music_pause saved, or 0 after a
  // load or music_stop.
  song.handle = uint16_t(SongPlay(song.events, song.length, song.saved_position, song.division));
  return song.handle != kNoSong ? 1 : 0;
}

int32_t music_stop(music_song& song) {
  if (!sound_configured) return 0;
  stop_song_and_voices(song);
  song.saved_position = 0;
  return 1;
}

int32_t music_pause(music_song& song) {
  if (!sound_configured) return 0;
  // The position has to be read before the song is stopped, because a stopped song has none to
  // report.
  const int32_t elapsed = SongElapsed(song.handle);
  // A song that has ended resumes from its beginning.
  song.saved_position = elapsed == kSongNotPlaying ? 0 : elapsed;
  stop_song_and_voices(song);
  return 1;
}

int32_t music_keep_looping(music_song& song) {
  // Meant to be called repeatedly: it does nothing while the song plays and starts it from the
  // beginning once it has ended. The result 1 says a restart was tried, not that it worked.
  if (!sound_configured || music_is_playing(song)) return 0;
  music_play(song);
  return 1;
}

int32_t music_is_playing(const music_song& song) {
  return sound_configured && SongElapsed(song.handle) != kSongNotPlaying ? 1 : 0;
}

// ---------------------------------------------------------------- streams

int32_t wave_stream_open(const char* name, wave_stream& ws, int32_t dir) {
  char path[kPathSize];
  sound_path(path, dir, name, ".wav");
  if (!sound_configured) return 0;
  ws = wave_stream{};

  ws.file = WaveHeaderRead(path, ws.data_length, ws.rate, ws.channels, ws.bits, ws.format, ws.block_align);
  if (!ws.file) {
    set_location(__LINE__);
    fatal_error("error opening %s", path);
    return 0;
  }
  // The smallest piece of input to convert at a time. Small blocks are grouped by eight, so 16-bit
  // stereo with 4-byte blocks gives 32; blocks of 16 bytes or more are taken singly.
  ws.in_unit = uint16_t(ws.block_align >= 16 ? ws.block_align : ws.block_align * 8);
  uint32_t unit_out = 0;
  SampleConvertSize(ws.in_unit, ws.rate, ws.channels, ws.bits, ws.format, ws.block_align, unit_out, ws.out_channels,
                    ws.out_bits);
  if (unit_out) {
    // Rounds up to whole units until a chunk reaches kMinChunkBytes. If a unit gives 32 bytes, 128
    // units are taken; if it gives 3000, two are, for 6000 bytes.
    ws.in_chunk = unit_out < kMinChunkBytes ? int32_t((kMinChunkBytes + unit_out - 1) / unit_out) * ws.in_unit
                                            : int32_t(ws.in_unit);
    ws.work_size = SampleConvertSize(ws.in_chunk, ws.rate, ws.channels, ws.bits, ws.format, ws.block_align,
                                     ws.out_chunk, ws.out_channels, ws.out_bits);
  }
  // A format that converts to nothing would give chunks of no size.
  if (!unit_out || ws.work_size <= 0 || ws.out_chunk == 0) {
    stream_release(ws);
    set_location(__LINE__);
    fatal_error("error opening %s", path);
    return 0;
  }
  // A separate buffer is needed just when the conversion takes more room than its result.
  // Otherwise work stays null and fill_stream_chunk converts in place.
  if (uint32_t(ws.work_size) > ws.out_chunk) ws.work = static_cast<uint8_t*>(SoundAlloc(uint32_t(ws.work_size)));
  ws.ring = static_cast<uint8_t*>(SoundAlloc(kStreamChunks * ws.out_chunk));
  if (!ws.ring || (uint32_t(ws.work_size) > ws.out_chunk && !ws.work)) {
    stream_release(ws);
    set_location(__LINE__);
    fatal_error("alloc");
    return 0;
  }
  std::memset(ws.ring, 0, kStreamChunks * ws.out_chunk);
  ws.consumed = 0;
  // The whole ring is filled before playback begins. Naming the last chunk as the latest filled
  // makes chunk 0 the next one, which the first refill leaves alone until the voice has moved on.
  for (int32_t n = 0; n < kStreamChunks; ++n) fill_stream_chunk(ws, n);
  ws.chunk = kStreamChunks - 1;
  return 1;
}

void wave_stream_start(wave_stream& ws, int32_t loop) {
  if (!sound_configured || !ws.ring) return;
  ws.voice = uint16_t(SampleVoicePlay(ws.ring, int32_t(kStreamChunks * ws.out_chunk), sample_volume, 64, 64,
                                      ws.out_channels, ws.out_bits, loop));
  ws.played = 0;
  ws.last_position = 0;
}

void wave_stream_refill(wave_stream& ws) {
  // Callers wait on the sound clock in loops of refills: the machine must move meanwhile.
  pc::poll();
  if (!sound_configured || !ws.ring || !ws.out_chunk) return;
  for (;;) {
    const int32_t p = SampleVoicePosition(ws.voice);
    if (p < 0) return;
    // The clamp covers a position at the very end of the ring, which would otherwise give a chunk
    // number past the last.
    const int32_t playing = int32_t(std::min<uint32_t>(uint32_t(p) / ws.out_chunk, kStreamChunks - 1));
    // Fills all chunks the voice has left since the last call. In a ring of four, with chunk 0
    // filled last and chunk 2 playing, chunk 1 is filled and the loop stops at 2. Calls must come
    // more often than the ring goes round, or old sound is heard again.
    const int32_t next = (ws.chunk + 1) % kStreamChunks;
    // The filler never enters the chunk being played.
    if (next == playing) return;
    fill_stream_chunk(ws, next);
    ws.chunk = next;
  }
}

void wave_stream_stop(wave_stream& ws) {
  if (!sound_configured) return;
  SampleVoiceStop(ws.voice);
}

// Does not stop the voice. Call wave_stream_stop first, since the voice plays from the ring that
// is freed here.
void wave_stream_close(wave_stream& ws) { stream_release(ws); }

int32_t wave_stream_position(wave_stream& ws) {
  const int32_t p = SampleVoicePosition(ws.voice);
  // A voice that has gone (stopped, or never started) plays no further.
  if (p < 0) return ws.played;
  const uint32_t pos = uint32_t(p);
  // A position below the last one means the voice has gone round. In a ring of 16384 bytes, going
  // from 9000 to 1000 is an advance of 8384. A single turn can be recognised, so this has to be
  // called at least once per turn.
  const uint32_t advance =
      pos >= ws.last_position ? pos - ws.last_position : pos + kStreamChunks * ws.out_chunk - ws.last_position;
  ws.played += int32_t(advance);
  ws.last_position = pos;
  return ws.played;
}

int32_t wave_stream_playing(wave_stream& ws) {
  return int64_t(wave_stream_position(ws)) < int64_t(ws.data_length) ? 1 : 0;
}

// ---------------------------------------------------------------- samples

void sample_stop_all() {
  if (sound_configured) SampleVoiceStopAll();
}

void sample_set_volume(int32_t volume) { sample_volume = uint8_t(volume); }

int32_t sample_play(const char* name, int32_t dir) {
  char path[kPathSize];
  sound_path(path, dir, name, ".wav");
  sound_sample& slot = sample_queue[queue_head];
  // At most seven samples wait: the slot after the head stays free.
  if (sample_queue[(queue_head + 1) % kSampleQueueSize].length || slot.length) return 0;
  uint16_t rate = 0;
  if (!WaveLoad(path, slot.data, slot.length, rate, slot.channels, slot.bits)) {
    slot.data = nullptr;
    slot.length = 0;
    return 0;
  }
  slot.rate = rate;
  slot.voice = uint16_t(SampleVoicePlay(slot.data, int32_t(slot.length), sample_volume, 64, 64, slot.channels,
                                        slot.bits, 0));
  // The result is still 1: the file was read, there was just no voice for it. The head stays, so
  // the slot is used again by the next call.
  if (slot.voice == kNoVoice) {
    // Nothing plays it: freed at once, so the queue does not fill up with samples no reap can free.
    free_sample_data(slot);
    return 1;
  }
  queue_head = uint8_t((queue_head + 1) % kSampleQueueSize);
  return 1;
}

void sample_reap() {
  // Frees strictly from the oldest on, so a long sample holds back shorter ones that ended after
  // it began. Without regular calls the queue fills up and sample_play returns 0.
  while (queue_tail != queue_head) {
    sound_sample& s = sample_queue[queue_tail];
    if (!s.length) break;
    if (s.voice != kNoVoice) {
      // A voice that is gone reports a negative position, which as an unsigned number is larger
      // than any length and so counts as finished.
      if (uint32_t(SampleVoicePosition(s.voice)) < s.length) break;   // still playing
      SampleVoiceStop(s.voice);
    }
    free_sample_data(s);
    queue_tail = uint8_t((queue_tail + 1) % kSampleQueueSize);
  }
}

// The caller owns the result and can play it any number of times. It never enters the queue, so
// sample_reap does not free it.
sound_sample* sample_load(const char* name, int32_t dir) {
  char path[kPathSize];
  sound_path(path, dir, name, ".wav");
  sound_sample* s = new (std::nothrow) sound_sample{};
  if (!s) {
    set_location(__LINE__);
    fatal_error("alloc");
    return nullptr;
  }
  uint16_t rate = 0;
  if (!WaveLoad(path, s->data, s->length, rate, s->channels, s->bits)) {
    delete s;
    set_location(__LINE__);
    fatal_error("failed to read %s", name ? name : "");
    return nullptr;
  }
  s->rate = rate;
  return s;
}

void sample_play_loaded(sound_sample* s) {
  if (!sound_configured || !s || !s->data) return;
  s->voice = uint16_t(SampleVoicePlay(s->data, int32_t(s->length), sample_volume, 64, 64, s->channels, s->bits, 0));
}

void sample_free(sound_sample* s) {
  if (!s) return;
  // The record remembers just its latest voice, and earlier plays may still be reading the data.
  // All voices are therefore stopped before it is freed, other sounds included.
  if (sound_configured) SampleVoiceStopAll();
  free_sample_data(*s);
}

// ---------------------------------------------------------------- clock and mixer

uint32_t sound_time() {
  // Loops wait on this clock: in deterministic mode the machine moves only at poll points.
  pc::poll();
  const uint32_t raw = sound_clock.load(std::memory_order_relaxed);
  // A wrap is a fall from the upper half of the range to the lower, as from 0xFFFFFF00 to 0x100. A
  // step back within one half is not counted. The function must run at least once in each half, or
  // a wrap goes unnoticed.
  if (raw < clock_last && clock_last >= 0x80000000u && raw < 0x80000000u) clock_high += uint64_t(1) << 32;
  clock_last = raw;
  // Divided in 64 bits, so the result goes on rising across a wrap: with clock_high at 2^32 and
  // raw at 0 it is 359983.
  return uint32_t((clock_high + raw) / kClocksPerHundredth);
}

uint8_t mixer_sources() { return uint8_t(sound_config.mixer_source_mask); }

void mixer_set_volumes(const uint8_t volumes[5]) {
  if (!volumes) return;
  const uint8_t mask = mixer_sources();
  // The caller's array has five entries, so MIXER_SOURCES must not exceed five. Sources missing
  // from the mask are left alone.
  for (int s = 0; s < MIXER_SOURCES; ++s)
    if (mask & (1u << s)) MixerSetVolume(s, volumes[s]);
}

void mixer_get_volumes(uint8_t volumes[5]) {
  if (!volumes) return;
  const uint8_t mask = mixer_sources();
  // A source that is not present reads as 0, whatever volume is stored for it.
  for (int s = 0; s < MIXER_SOURCES; ++s) volumes[s] = (mask & (1u << s)) ? mixer_volume[s] : 0;
}
