// Start-up of the game.
#include <cstdio>

#include "platform/pc.h"

int zemo_main() {
  pc::boot();
  char line[64];
  std::snprintf(line, sizeof line, "Version: %s\n", "1.0c.USK");
  pc::console_write(line);
  return 1;
}
