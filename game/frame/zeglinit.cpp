// The first module's init and exit: the configuration, the engine's subsystems and the engine
// objects of the global object area.
#include <new>

#include "aniscr/rtime.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzfile.h"
#include "engine/core/qzrandom.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzanim.h"
#include "engine/ui/qzflcsnd.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzmode.h"
#include "game/frame/zeconfig.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeoption.h"
#include "game/frame/zesound.h"
#include "game/frame/zeutils.h"
#include "platform/pc.h"

namespace {

// Brings the program from a text console to a ready game screen and takes it down again.
// zeglobal_InitGlobalData reads the configuration first, because the paths it hands to the later
// steps are configuration values; sound, resources, graphics and mouse follow, and
// configure_objects fills the shared engine objects last. The tables here hold menu ids: the first
// three pick the picture behind a menu, the last two its box styles. zeglobal_ExitGlobalData frees
// the options, closes the resources and returns to text mode.
constexpr int16_t kBackground0[] = {2,  5,  9,  10, 11, 12, 13, 17, 28, 29, 30, 32, 36,
                                    37, 40, 52, 53, 54, 55, 57, 60, 63, 69, 88, 89};
constexpr int16_t kBackground1[] = {0,  1,  3,  4,  7,  18, 19, 20, 21, 22, 23, 24, 26, 27, 31, 49,
                                    50, 51, 56, 58, 59, 73, 74, 75, 76, 77, 78, 79, 81, 85, 90, 93};
constexpr int16_t kBackground2[] = {6,  8,  14, 15, 16, 25, 33, 34, 35, 38, 39, 41,
                                    43, 45, 46, 47, 48, 61, 62, 83, 86, 87, 92};
// These menus get the flat style first and FrameStyleB second, those in kFlatBoth the flat style
// twice. No id stands in both tables, so the order of the two loops that use them does not matter.
constexpr int16_t kFlatItems[] = {0, 1, 3, 7, 18, 19, 20, 21, 22, 23, 24, 26};
constexpr int16_t kFlatBoth[] = {2, 9, 17, 64, 65};

// N is deduced from the table, so ids can be added without keeping a count. An id that finds no
// menu is skipped. The same picture is passed for both arguments.
template <size_t N>
void set_backgrounds(menus& list, const int16_t (&ids)[N], screenbase* sb) {
  for (int16_t id : ids)
    if (menu* m = find_menu(list, id)) m->set_background(sb, sb);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// label is itself the format and must hold exactly one %lu, matching the cast; the compiler's
// check for this is switched off here.
void log_heap(const char* label) { debug_log(label, (unsigned long)heap_free_bytes()); }
#pragma GCC diagnostic pop

// Index 2 is the third style, counted from 0. Extras without that style stay as they are.
void flat_third_style(menumiscs& m) {
  if (boxstyle* s = m.style(2)) {
    s->bevel = 0;
    s->frame_w = 0;
    s->frame_h = 0;
  }
}

void immovable(menus& list) {
  for (int16_t i = 0; i < list.count(); ++i)
    if (menu* m = list.at(i)) m->movable = 0;
}

// Runs at the end of the init and depends on its own order: fonts and extras are loaded before the
// menu lists that receive them, and the lists before backgrounds and styles are set on their
// menus.
void configure_objects() {
  ScreenPic[2].generate(320, 200, SCREEN_LINEAR);
  // LoadPicture is given no target, only the palette to use, so ScreenPic[2] is switched on just
  // around the call.
  ScreenPic[2].on();
  LoadPicture(9, &DialogPalette);
  ScreenPic[2].off();
  // ScreenPic[2] is left out because it was generated above and already holds picture 9; all four
  // have the same size and layout.
  for (int i : {0, 1, 3}) ScreenPic[i].generate(320, 200, SCREEN_LINEAR);
  set_menu_anibackground(&ScreenPic[3]);

  FrameImagesA.load(304);
  FrameStyleA.assign(FrameImagesA);
  FrameStyleA.bevel = 3;
  FrameImagesB.load(321);
  FrameStyleB.assign(FrameImagesB);
  FrameStyleB.bevel = 3;

  Font[0].load(21);
  Font[0].set_colour(1, 253);
  Font[1].load(20);
  Font[1].set_colour(2, 253);
  Font[2].load(18);
  Font[2].set_colour(3, 247);
  Font[3].load(410);
  Font[3].set_colour(1, 240);
  Font[4].load(500);
  Font[4].set_colour(1, 253);
  Font[4].set_colour(2, 240);

  Texts14.load(14);
  GeneralTexts.load(2);
  ReportTexts.load(401);
  Texts4.load(4);

  log_heap("BEFORE MENULOAD %lu");
  MenuExtras.load(135, 134);
  // Flattened before Menus.load is given the extras, so the list never sees the bevelled form; the
  // exchange menus below keep the same order.
  flat_third_style(MenuExtras);
  Menus.load(39, &Font[0], &Font[1], &Font[2], &MenuExtras, &Font[2], &Font[4], nullptr);
  MenuScreen.init(nullptr, 0, nullptr);
  ExchangeMenuExtras.load(32, 33);
  flat_third_style(ExchangeMenuExtras);
  ExchangeMenus.load(23, &Font[0], &Font[1], &Font[2], &ExchangeMenuExtras, &Font[2], nullptr, nullptr);
  ExchangeMenuScreen.init(nullptr, 0, nullptr);
  immovable(Menus);
  immovable(ExchangeMenus);
  log_heap("AFTER MENULOAD %lu");

  // ResAni2 must be open by now; the init opens it before it calls configure_objects.
  set_menu_aniresource(&ResAni2);
  // The list reader takes the stream over.
  if (std::FILE* f = open_file(build_path(SAMPLEPATH, "ICONS.SRF"), "rb")) set_menu_sounds(f, 3);

  // The three tables share no id, so each menu found gets one background and the calls could run
  // in any order.
  set_backgrounds(Menus, kBackground0, &ScreenPic[0]);
  set_backgrounds(Menus, kBackground1, &ScreenPic[1]);
  set_backgrounds(Menus, kBackground2, &ScreenPic[2]);
  if (menu* m = find_menu(ExchangeMenus, 0)) m->set_background(&ScreenPic[0], &ScreenPic[0]);
  if (menu* m = find_menu(ExchangeMenus, 1)) m->set_background(&ScreenPic[2], &ScreenPic[2]);
  for (int16_t i = 2; i <= 7; ++i)
    if (menu* m = find_menu(ExchangeMenus, i)) m->set_background(&ScreenPic[1], &ScreenPic[1]);
  if (menu* m = find_menu(Menus, 14)) m->set_boxstyles(&FrameStyleB, &FrameStyleB);
  for (int16_t id : kFlatItems)
    if (menu* m = find_menu(Menus, id)) m->set_boxstyles(menu_styles.flat_style, &FrameStyleB);
  for (int16_t id : kFlatBoth)
    if (menu* m = find_menu(Menus, id)) m->set_boxstyles(menu_styles.flat_style, menu_styles.flat_style);

  // SlotNames points into the headers and copies nothing, so a name changed in SlotHeaders shows
  // through at once. Byte 21 is the last of the 22, so every name ends there at the latest.
  for (int i = 0; i < kSaveSlots; ++i) {
    SlotNames[i] = SlotHeaders[i].name;
    SlotHeaders[i].name[21] = 0;
  }
  Hotspots.load(136, 137);
  Hotspots.set_font(&Font[0]);

  // The nothrow form returns null instead of throwing, which lets a lack of memory end in the
  // usual fatal_error.
  Options = new (std::nothrow) OptionsNode;
  if (!Options) {
    SET_ERROR_LOCATION();
    fatal_error("Out of memory zeglobal@Options");
  }
  Options->SetDefaults();
}

}  // namespace

// CursorImage has to be loaded before this call. The range includes its ends: 0 to 319 is 320
// columns, 0 to 199 is 200 rows.
void SetGameCursor() {
  mouse_set_cursor(&CursorImage, 5, 1);
  mouse_set_range(0, 0, 319, 199);
}

// Each failure ends the start-up: an unreadable configuration leaves through pc::exit with code 1,
// the later ones through fatal_error.
void zeglobal_InitGlobalData() {
  console_printf("\r\nREADING CONFIGURATION-FILES...\r\n");
  if (!ReadConfiguration()) {
    console_printf("Fehler beim Lesen der Konfigurationsdatei. Bitte Install aufrufen!!!\r\n");
    pc::exit(1);
  }
  console_printf("INIT VEXILLIB-SUBSYSTEM...\r\n");
  vexil_lib_init(1, MAINPATH, nullptr);
  // Each label carries its own %s, and the path is only ever its argument, so a percent sign
  // within a path is printed as it is.
  const struct {
    const char* label;
    const char* value;
  } paths[15] = {{"HARDDISKPATH: %s", HARDDISKPATH}, {"MAINPATH: %s", MAINPATH},   {"PICPATH: %s", PICPATH},
                 {"ANI1PATH: %s", ANI1PATH},         {"ANI2PATH: %s", ANI2PATH},   {"ANI3PATH: %s", ANI3PATH},
                 {"ANI4PATH: %s", ANI4PATH},         {"ANI5PATH: %s", ANI5PATH},   {"MAPRESPATH: %s", MAPRESPATH},
                 {"AKTPATH: %s", AKTPATH},           {"MIDIPATH: %s", MIDIPATH},   {"CUTWAVPATH: %s", CUTWAVPATH},
                 {"SPEECHPATH: %s", SPEECHPATH},     {"SAMPLEPATH: %s", SAMPLEPATH}, {"CDROMPATH: %s", CDROMPATH}};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  for (const auto& p : paths) {
    SET_ERROR_LOCATION();
    debug_log(p.label, p.value);
  }
#pragma GCC diagnostic pop
  console_printf("INIT MENU-SUBSYSTEM...\r\n");
  menu_init(nullptr, nullptr);
  menu_anim_install();   // menus build their animation items as playing items
  // No line break here: OK or FAILED completes this line.
  console_printf("INIT SOUND-SUBSYSTEM...");
  // The order matters, since InitMusic receives bare pointers with nothing to tell the directories
  // apart.
  const char* const dirs[kSoundDirs] = {MIDIPATH, CUTWAVPATH, SPEECHPATH, SAMPLEPATH};
  if (InitMusic(dirs)) {
    console_printf("OK\r\n");
  } else {
    console_printf("FAILED\r\n");
    SET_ERROR_LOCATION();
    fatal_error("SOUND-CARD-INIT FAILED, PLEASE RUN QZSETUP");
  }
  console_printf("INIT RESSOURCES...\r\n");
  ResPics.open(PICPATH);
  ResAni1.open(ANI1PATH);
  ResAni2.open(ANI2PATH);
  ResAni3.open(ANI3PATH);
  ResAni4.open(ANI4PATH);
  console_printf("INIT RANDOM-DAEMON...\r\n");
  random_seed(-1, -1);
  console_printf("INIT GRAPHICS-SUBSYSTEM...\r\n");
  // Keeps the console messages up for half a second before the graphics mode is set.
  delay_ms(500);
  if (!graphics_init(1, 320)) {
    SET_ERROR_LOCATION();
    fatal_error("failed to init graphic-mode");
  }
  default_palette.set();
  if (!mouse_init()) {
    SET_ERROR_LOCATION();
    fatal_error("failed to init mouse-driver");
  }
  // The image is loaded, then set as the cursor, and only then is the mouse shown.
  CursorImage.load(175);
  SetGameCursor();
  if (!mouse_show()) {
    SET_ERROR_LOCATION();
    fatal_error("Unable to init mouse");
  }
  configure_objects();
}

// Options is emptied after the delete, so no stale pointer remains. The mouse is hidden while the
// graphics mode is still on, then text mode returns. The objects of a running game are left to
// RemoveGame.
void zeglobal_ExitGlobalData() {
  delete Options;
  Options = nullptr;
  ResPics.close();
  ResAni1.close();
  ResAni2.close();
  ResAni3.close();
  ResAni4.close();
  mouse_hide();
  restore_text_mode();
}
