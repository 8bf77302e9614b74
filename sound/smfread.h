// Standard MIDI Files merged into one event stream in time order, as the sequencer plays it: per
// event a delta time and a channel event (running status kept while no tempo or system-exclusive
// event comes between), a tempo meta event or a system-exclusive event; the stream ends with
// 00 FF 2F 00. Within a tick: tempo, system-exclusive and the other channel events first, then the
// melodic note-ons, then the drum note-ons (channel 9).
#pragma once

#include <cstddef>
#include <cstdint>

// The merged stream of the file (from SoundAlloc; freed with std::free), or nullptr on any failure.
uint8_t* SmfConvert(const char* path, int32_t& division, int32_t& length, int32_t& length_ticks);
// The same over the file's bytes.
uint8_t* SmfConvertBytes(const uint8_t* file, size_t size, int32_t& division, int32_t& length,
                         int32_t& length_ticks);

// Variable-length numbers: 7 bits a byte, most significant first, the top bit set on all but the
// last. Reads at most 4 bytes and not past end; count 0 when the number does not end in time.
uint32_t SmfReadVarLen(const uint8_t* p, const uint8_t* end, int32_t& count);
uint32_t SmfReadBE32(const uint8_t* p);
uint16_t SmfReadBE16(const uint8_t* p);
int32_t SmfTagMatch(const uint8_t* a, const uint8_t* b, int32_t count);
// Writes value; the pointer behind it, or nullptr when it does not fit before end.
uint8_t* EventWriteVarLen(uint8_t* out, uint8_t* end, uint32_t value);
