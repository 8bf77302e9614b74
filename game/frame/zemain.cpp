// Start-up of the game: the version banner and the engine library. The rest of the start-up sequence
// follows the engine as it grows.
#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "platform/pc.h"

int zemo_main() {
  pc::boot();
  console_printf("Version: %s\n", "1.0c.USK");
  delay_ms(500);
  SET_ERROR_LOCATION();
  vexil_lib_init(1, "res\\zemomain", nullptr);
  SET_ERROR_LOCATION();
  fatal_error("The game frame is not built yet zemain@zemo_main");
  return 1;
}
