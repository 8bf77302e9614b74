// The music and sound interface: the only face of the sound drivers that the game sees.
// Four sound directories (a name is looked up as directory + name + extension, so a directory ends
// with a backslash), MIDI songs, WAV streams through a ring of converted chunks, one-shot WAV effects
// through a queue of eight, whole samples kept for repeated use, the sample volume, the mixer and a
// clock in hundredths of a second. While sound is not configured every playing operation returns at
// once and silently (0 where it has a result), so the game runs unchanged without a sound card.
// Directory index arguments are 0 to 3; results are 1 for success or true, 0 otherwise.
#pragma once

#include <cstdint>
#include <cstdio>

inline constexpr int kSoundDirs = 4;
inline constexpr int kSoundDirSize = 80;
// The directory of a null entry.
inline constexpr const char* kDefaultSoundDir = "SOUND\\";
inline constexpr int kStreamChunks = 32;
inline constexpr int kSampleQueueSize = 8;

// A loaded MIDI song, owned by the caller.
struct music_song {
  uint8_t* events = nullptr;      // merged event stream, locked; null when none
  int32_t division = 0;           // ticks per quarter note
  int32_t length_ticks = 0;       // time of the last event
  int32_t length = 0;             // bytes of the event stream
  uint16_t handle = 0xFFFF;       // song handle, 0xFFFF when none
  int32_t saved_position = 0;     // position in ticks saved by music_pause
};

// One streamed WAV file, owned by the caller, who reads or writes none of its fields.
struct wave_stream {
  std::FILE* file = nullptr;      // positioned at the sample data
  uint8_t* ring = nullptr;        // 32 chunks of converted output
  uint8_t* work = nullptr;        // conversion buffer; null when a chunk converts in place
  uint16_t rate = 0;
  uint16_t format = 0;
  uint32_t data_length = 0;       // bytes of the WAV data chunk
  uint8_t channels = 0;
  uint8_t bits = 0;
  uint8_t out_channels = 0;       // after conversion
  uint8_t out_bits = 0;
  uint16_t block_align = 0;
  uint16_t in_unit = 0;           // block_align when 16 or more, else block_align x 8
  int32_t work_size = 0;          // bytes the conversion of one chunk needs
  int32_t in_chunk = 0;           // input bytes per ring chunk
  uint32_t out_chunk = 0;         // output bytes per ring chunk
  int32_t consumed = 0;           // input bytes read so far
  int32_t chunk = 0;              // the last chunk filled, 0 to 31
  uint16_t voice = 0xFFFF;        // voice handle of the ring
  int32_t played = 0;             // output bytes played so far
  uint32_t last_position = 0;     // ring position at the last query
};

// A sample loaded whole (also the layout of a one-shot queue slot).
struct sound_sample {
  uint32_t rate = 0;              // the loader writes the low 16 bits
  uint32_t length = 0;            // bytes of data; 0 marks a free queue slot
  uint8_t* data = nullptr;        // in the output format, locked
  uint8_t channels = 0;
  uint8_t bits = 0;
  uint16_t voice = 0xFFFF;        // 0xFFFF when the voice did not start
};

// 1 after a successful sound_init.
extern int32_t sound_configured;

// Sets the directories (null entries: "SOUND\"), clears the one-shot queue, reads the sound
// configuration and starts the drivers; 1 when sound is configured. Logs "Sound not configured"
// otherwise. dirs may be null (all four default).
int32_t sound_init(const char* const dirs[kSoundDirs]);
int32_t sound_init_default();
void sound_set_dirs(const char* const dirs[kSoundDirs]);
// 1 when directory + name (no separator inserted) opens for binary reading.
int32_t sound_file_exists(const char* name, int32_t dir);
// Stops and frees everything; once at exit.
void sound_shutdown();

// directory + name + ".mid"; with the instrument list of the first song loaded in a run.
// Fatal "loadmusic failed" or "readpatch failed".
int32_t music_load(const char* name, music_song& song, int32_t dir);
void music_free(music_song& song);
int32_t music_play(music_song& song);
int32_t music_resume(music_song& song);
int32_t music_stop(music_song& song);
int32_t music_pause(music_song& song);
int32_t music_keep_looping(music_song& song);
int32_t music_is_playing(const music_song& song);

// directory + name + ".wav" opened for streaming with its ring prefilled; fatal "error opening %s".
int32_t wave_stream_open(const char* name, wave_stream& stream, int32_t dir);
void wave_stream_start(wave_stream& stream, int32_t loop);
// Refills the chunks the play position has left behind. A poll point of the machine.
void wave_stream_refill(wave_stream& stream);
void wave_stream_stop(wave_stream& stream);
void wave_stream_close(wave_stream& stream);
// Output bytes played so far.
int32_t wave_stream_position(wave_stream& stream);
int32_t wave_stream_playing(wave_stream& stream);

void sample_stop_all();
// The volume of every sample and stream started afterwards (its low 8 bits; 127 at start).
void sample_set_volume(int32_t volume);
// directory + name + ".wav" loaded into the next queue slot and played once; 0 when the queue is
// full or the file cannot be loaded.
int32_t sample_play(const char* name, int32_t dir);
// Frees finished one-shot samples, oldest first, stopping at the first that still plays.
void sample_reap();
// A new record with directory + name + ".wav" loaded; fatal "alloc" or "failed to read %s". The
// caller frees it with sample_free and then deletes the record.
sound_sample* sample_load(const char* name, int32_t dir);
void sample_play_loaded(sound_sample* sample);
// Stops every voice (when configured), unlocks and frees the data; the record stays with the caller.
void sample_free(sound_sample* sample);

// Hundredths of a second since start, from the sound clock. A poll point of the machine.
uint32_t sound_time();

// Mixer sources the card has: bit 0 master, 1 wave, 2 FM/MIDI, 3 CD, 4 line (0: no mixer).
uint8_t mixer_sources();
// Volumes 0 to 127 in the order master, wave, FM/MIDI, CD, line; sources the card lacks are skipped.
void mixer_set_volumes(const uint8_t volumes[5]);
// The current volume of each source the card has, 0 for the others.
void mixer_get_volumes(uint8_t volumes[5]);

// Interrupt-time entries, reached from the timer layer through the callbacks sound_init sets
// (engine/core/qztimer.h): the sample refill at each engine timer interrupt, and the sequencer tick.
void sound_timer_hook();
void SequencerTick();
