// Options.
#include "game/frame/zeoption.h"

#include "engine/core/qzrandom.h"
#include "engine/ui/qzmenu2.h"
#include "game/city/zemap.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zesound.h"
#include "game/frame/zestatus.h"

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
  if (GameInMemory) SetMapAnimationLevel();
  if (Options && Options->music == 1) {
    if (song == 0) PlaySong(0, int16_t(random(3)));
    else PlaySong(1, int16_t(song - 1));
  } else {
    StopSong();
  }
  ApplyVolumes();
}

void OptionsNode::ApplyVolumes() {
  if (!(SoundOps.mixer_sources() & 1)) return;
  const uint8_t volumes[5] = {127, 127, uint8_t(music_volume * 127 / 14), 127, 0};
  SoundOps.mixer_set_volumes(volumes);
  SoundOps.sample_set_volume(effects_volume * 127 / 14);
  enable_menu_sounds(menu_sounds == 1 ? 1 : 0);
}

void OptionsScreen() {}
void Options_InitGlobalData() {}
void Options_ExitGlobalData() {}
