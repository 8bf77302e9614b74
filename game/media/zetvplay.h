// Playing the TV news queued in the events' record.
#pragma once

#include <cstdint>

class EreignisNode;

// The intro and every queued item in order; a right click ends the show. Nothing with an empty queue.
void PlayTvNews(EreignisNode* events);
// One item: the presenter with the headline sample (none: nullptr), then the clip film with the
// report sample. The input that cut it short, or 0.
int32_t TvNewsPlayItem(int16_t film, const char* headline, const char* report);
