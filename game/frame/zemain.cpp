// Start-up and shutdown.
#include "game/frame/zemain.h"

#include "aniscr/rtime.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "engine/core/qzstdfnc.h"
#include "game/city/zecity.h"
#include "game/city/zeimmobi.h"
#include "game/city/zemap.h"
#include "game/crime/zeboss.h"
#include "game/crime/zekrimi.h"
#include "game/crime/zeschutz.h"
#include "game/economy/zeausbil.h"
#include "game/economy/zebestec.h"
#include "game/economy/zefahrze.h"
#include "game/economy/zelabour.h"
#include "game/economy/zelager.h"
#include "game/economy/zespende.h"
#include "game/economy/zewaffen.h"
#include "game/frame/zedate.h"
#include "game/frame/zeglobal.h"
#include "game/media/zenews.h"
#include "game/frame/zeoption.h"
#include "game/frame/zemmenu.h"
#include "game/frame/zeutils.h"
#include "game/frame/zesound.h"
#include "game/media/zeereig.h"
#include "game/media/zepaper.h"
#include "game/media/zerepo.h"
#include "platform/pc.h"

// Brings the program up, runs the title menu and takes the program down again. zemo_main boots the
// platform, lets GlobalInit walk this table, locks memory, turns the interrupts on, plays the
// opening films and hands control to TitleMenu; when that returns, GlobalExit walks the table once
// more and pc::exit ends the process. The row order is therefore the call order in both
// directions, and a module whose init uses another module's data has to stand below it.
const module_entry kModules[kModuleCount] = {
    {zeglobal_InitGlobalData, zeglobal_ExitGlobalData, "GLOBALINIT: %lu"},
    {zelabour_InitGlobaldata, zelabour_ExitGlobalData, "LABOURINIT: %lu"},
    {zemmenu_InitGlobalData, zemmenu_ExitGlobalData, "MENUINIT: %lu"},
    {zekrimi_InitGlobalData, zekrimi_ExitGlobalData, "KRIMIINIT: %lu"},
    {zemap_InitGlobalData, zemap_ExitGlobalData, "MAPINIT: %lu"},
    {HQ_InitGlobalData, HQ_ExitGlobalData, "HQINIT: %lu"},
    {Options_InitGlobalData, Options_ExitGlobalData, "OPTIONINIT: %lu"},
    {zedate_InitGlobalData, zedate_ExitGlobalData, "DATEINIT: %lu"},
    {zefahrze_InitGlobalData, zefahrze_ExitGlobalData, "FAHRINIT: %lu"},
    {zecity_InitGlobalData, zecity_ExitGlobalData, "CITYINIT: %lu"},
    {Finance_InitGlobalData, Finance_ExitGlobalData, "BUERO: %lu"},
    {zerepo_InitGlobalData, zerepo_ExitGlobalData, "REPOINIT: %lu"},
    {zeimmobi_InitGlobalData, zeimmobi_ExitGlobalData, "IMMOINIT: %lu"},
    {zepaper_InitGlobalData, zepaper_ExitGlobalData, "PAPERINIT: %lu"},
    {zenews_InitGlobalData, zenews_ExitGlobalData, "NEWSINIT: %lu"},
    {zebestec_InitGlobalData, zebestec_ExitGlobalData, "BESTECHINIT: %lu"},
    {zeausbil_InitGlobalData, zeausbil_ExitGlobalData, "AUSBILINIT: %lu"},
    {zeschutz_InitGlobalData, zeschutz_ExitGlobalData, "SCHUTZINIT: %lu"},
    {zelager_InitGlobalData, zelager_ExitGlobalData, "LAGERINIT: %lu"},
    {zeboss_InitGlobalData, zeboss_ExitGlobalData, "BOSSINIT: %lu"},
    {zewaffen_InitGlobalData, zewaffen_ExitGlobalData, "WAFFENINIT: %lu"},
    {zeereig_InitGlobalData, zeereig_ExitGlobalData, "EREIGINIT: %lu"},
    {zesound_InitGlobalData, zesound_ExitGlobalData, "SOUND: %lu"},
    {zespende_InitGlobalData, zespende_ExitGlobalData, "SPENDE: %lu"},
};

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The label itself is the printf format, which is why the warning is switched off around this
// line. It must hold exactly one %lu, matching the cast to unsigned long.
void log_heap(const char* label) { debug_log(label, (unsigned long)heap_free_bytes()); }
#pragma GCC diagnostic pop

}  // namespace

void GlobalInit() {
  for (const module_entry& m : kModules) {
    m.init();
    SET_ERROR_LOCATION();
    // Logged after the init, so the difference between two neighbouring lines is what the later
    // module took from the heap.
    log_heap(m.label);
  }
  SET_ERROR_LOCATION();
  log_heap("ENDGLOBALINIT: %lu");
}

void GlobalExit() {
  // Runs from the first row to the last, so when a module's exit is called the rows above it have
  // already been shut down and their data may be gone.
  for (const module_entry& m : kModules) m.exit();
}

bool FilmRestoresScreen() { return true; }
int HeapReserveSize() { return 0; }

// The modules still to come have nothing to set up yet.
void zemmenu_InitGlobalData() {}
void zemmenu_ExitGlobalData() {}

int zemo_main() {
  pc::boot();
  garbage_collection(int16_t(HeapReserveSize()));
  console_printf("Version: %s", "1.0c.USK");
  delay_ms(450);
  GlobalInit();
  // Comes before int_on: under DPMI, memory touched by an interrupt handler has to be locked,
  // because a page fault inside the handler cannot be served. A failure ends the program here.
  if (!lock_int_mem()) {
    SET_ERROR_LOCATION();
    fatal_error("DPMI Page-Locking failed zemain@main");
  }
  int_prep();
  int_on();
  // Options is used without a null test, so this has to stay behind GlobalInit, whose table
  // contains Options_InitGlobalData.
  Options->ApplyVolumes();
  PlayFilm(23, "KORVANE3", FilmRestoresScreen());
  PlayIntroFilm();
  PlayFilm(24, "TITLE", FilmRestoresScreen());
  PlaySong(1, int16_t(random(4)));
  TitleMenu();
  GlobalExit();
  // The handlers registered at start-up run on the way out: music, graphics, the library.
  pc::exit(0);
}
