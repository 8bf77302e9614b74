// TV news: the film and the samples of each queued item.
#pragma once

#include <cstdint>
#include <string>

class EreignisNode;

struct TvNewsClip {
  int16_t film = -1;      // clip film of the TV library
  std::string headline;   // sound directory 2 sample, empty for none
  std::string report;
};

// The clip of an item, with r (0 or 1) and the headline number (1 to 14) already drawn. False for
// a kind the table does not know and for a gang code or variant outside it: such items are skipped.
bool TvNewsChoose(uint8_t kind, int16_t value, uint8_t flag, int r, int headline, TvNewsClip& clip);
// As above for queued item i, drawing r and then, for the headline kinds, the headline number.
bool TvNewsChooseItem(const EreignisNode& events, uint16_t i, TvNewsClip& clip);
// End of a sample's playing in hundredths of a second: headlines are 44.1 kHz 16-bit stereo
// streams, reports 22.05 kHz 8-bit mono.
uint32_t TvNewsSampleEnd(uint32_t t0, uint32_t data_length, bool headline);
// Frames due at time now for a film started at t0: ten a second.
uint32_t TvNewsFramesDue(uint32_t t0, uint32_t now);
