// Options.
#include "game/frame/zeoption.h"

#include "engine/core/qzrandom.h"
#include "engine/ui/qzmenu2.h"
#include "game/city/zemap.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zesound.h"
#include "game/frame/zestatus.h"
#include "game/frame/zeutils.h"
#include "engine/ui/qzmenu1.h"

// Sets, stores and puts into effect the player's settings, and runs the menu that edits them.
// OptionsScreen copies the global Options record into the menu and, after each selection, has
// read_back fetch the switches and lists while VolumeStep changes the two volumes. Apply then
// hands the record to the map, the music and, through ApplyVolumes, the mixer. Both volumes are
// kept as steps from 0 to 14 and scaled only on their way to the mixer.
void OptionsNode::SetDefaults() {
  animations = 1;
  reserved = 1;
  map_level = 1;
  music = 1;
  song = 0;
  effects = 1;
  effects_volume = 14;
  speech = 1;
  music_volume = 9;
  menu_sounds = 1;
}

bool OptionsNode::LoadGameState(std::FILE* file) { return ReadGuardedBlock(file, *this, "options"); }
bool OptionsNode::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, *this); }

void OptionsNode::Apply() {
  // The map's animation level is set only with a game in memory; music and volumes are applied
  // either way.
  if (GameInMemory) SetMapAnimationLevel();
  if (Options && Options->music == 1) {
    // A chosen song is stored one higher than its track, so song 3 plays track 2; 0 draws one of
    // the themes.
    if (song == 0) PlaySong(0, int16_t(random(3)));
    else PlaySong(1, int16_t(song - 1));
  } else {
    StopSong();
  }
  ApplyVolumes();
}

void OptionsNode::ApplyVolumes() {
  // Without source bit 1 nothing below runs, the menu sounds switch included.
  if (!(SoundOps.mixer_sources() & 1)) return;
  // Integer scaling of 0..14 to 0..127: step 9 gives 9 * 127 / 14 = 81, step 14 gives 127.
  const uint8_t volumes[5] = {127, 127, uint8_t(music_volume * 127 / 14), 127, 0};
  SoundOps.mixer_set_volumes(volumes);
  SoundOps.sample_set_volume(effects_volume * 127 / 14);
  enable_menu_sounds(menu_sounds == 1 ? 1 : 0);
}

namespace {

const char* const kVolumeTexts[15] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"};

void read_back(menu& m, OptionsNode& o) {
  o.animations = m.get_selected(99) == 1 ? 1 : 0;
  // A negative selection becomes 0; cast directly, -1 would turn into 65535, which sync rejects.
  o.map_level = uint16_t(m.get_selected(586) < 0 ? 0 : m.get_selected(586));
  o.music = m.get_selected(744) == 1 ? 1 : 0;
  o.song = uint16_t(m.get_selected(783) < 0 ? 0 : m.get_selected(783));
  o.effects = m.get_selected(778) == 1 ? 1 : 0;
  o.speech = m.get_selected(782) == 1 ? 1 : 0;
  o.menu_sounds = m.get_selected(477) == 1 ? 1 : 0;
}

}  // namespace

// The limits are tested before the step, so 0 can't wrap round to 65535; direction 0 changes
// nothing.
int16_t VolumeStep(uint16_t& volume, int direction) {
  if (direction < 0 && volume > 0) --volume;
  else if (direction > 0 && volume < 14) ++volume;
  return int16_t(volume);
}

// Step 0 reads "1" and step 14 "15"; a larger value shows the last text.
const char* VolumeText(uint16_t volume) { return kVolumeTexts[volume <= 14 ? volume : 14]; }

void OptionsScreen() {
  menu* m = find_menu(Menus, 16);
  if (!m || !Options) return;
  OptionsNode& o = *Options;
  m->assign_selected(99, o.animations ? 1 : 0);
  m->assign_selected(744, o.music ? 1 : 0);
  m->assign_selected(778, o.effects ? 1 : 0);
  m->assign_selected(782, o.speech ? 1 : 0);
  m->assign_selected(477, o.menu_sounds ? 1 : 0);
  m->assign_selected(586, int16_t(o.map_level));
  m->assign_selected(783, int16_t(o.song));
  m->set_active(589, 0);
  m->set_active(27, 0);
  m->assign_text(958, VolumeText(o.music_volume));
  m->assign_text(963, VolumeText(o.effects_volume));
  const uint8_t sources = SoundOps.mixer_sources();
  // Bit 4 enables the music volume's two buttons, bit 2 those of the effects.
  m->set_active(979, (sources & 4) ? 1 : 0);
  m->set_active(981, (sources & 4) ? 1 : 0);
  m->set_active(983, (sources & 2) ? 1 : 0);
  m->set_active(985, (sources & 2) ? 1 : 0);
  m->show(1);
  for (;;) {
    const int16_t hit = m->wait_select(2);
    if (hit == 979 || hit == 981) {
      VolumeStep(o.music_volume, hit == 979 ? -1 : 1);
      m->assign_text(958, VolumeText(o.music_volume));
      m->redraw_item(958);
    } else if (hit == 983 || hit == 985) {
      VolumeStep(o.effects_volume, hit == 983 ? -1 : 1);
      m->assign_text(963, VolumeText(o.effects_volume));
      m->redraw_item(963);
    }
    // Applied on each pass, so a change takes effect while the menu is still open; the pass that
    // leaves applies too.
    read_back(*m, o);
    o.Apply();
    if (hit <= 0) break;
  }
  read_back(*m, o);
  o.Apply();
  m->hide();
}
void Options_InitGlobalData() {}
void Options_ExitGlobalData() {}
