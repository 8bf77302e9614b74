// The program's start-up and shutdown: the module list whose init functions the global
// initialisation calls in order (each followed by its log label) and whose exit functions the global
// exit calls in the same order.
#pragma once

struct module_entry {
  void (*init)();
  void (*exit)();
  const char* label;   // logged with the free heap after the init
};
inline constexpr int kModuleCount = 24;
extern const module_entry kModules[kModuleCount];

void GlobalInit();
void GlobalExit();
// The value of PlayFilm's restore argument: the screen and palette are kept around the film.
bool FilmRestoresScreen();
// The heap reserve handed to garbage_collection at start.
int HeapReserveSize();
// The office screen (zeoffice): 1 when the game is over, 0 when the player leaves it.
int OfficeScreen();
void HQ_InitGlobalData();
void HQ_ExitGlobalData();
void Finance_InitGlobalData();
void Finance_ExitGlobalData();
void zemmenu_InitGlobalData();
void zemmenu_ExitGlobalData();

int zemo_main();
