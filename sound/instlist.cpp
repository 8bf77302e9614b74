// Instrument lists, as on a machine without a sound card: nothing to load instruments into.
#include "sound/instlist.h"

int32_t InstrumentListRead(const char* list_path, const char*) {
  // Releasing is always possible; a list cannot be taken without a synthesiser.
  return list_path ? 0 : 1;
}

void GusSongPatchesLoad() {}
