// The player's settings: animations, map animation level, music, song, effects, speech, volumes,
// menu sounds. Modules test the flags for the value 1.
#pragma once

#include <cstdint>
#include <cstdio>

class OptionsNode {
 public:
  uint8_t animations = 0;
  uint8_t reserved = 0;
  uint16_t map_level = 0;      // 0 to 3
  uint8_t music = 0;
  uint16_t song = 0;           // 0 random theme, 1 to 4 song number + 1
  uint8_t effects = 0;
  uint16_t effects_volume = 0; // 0 to 14
  uint8_t speech = 0;
  uint16_t music_volume = 0;   // 0 to 14
  uint8_t menu_sounds = 0;

  void SetDefaults();
  bool LoadGameState(std::FILE* file);
  bool SaveGameState(std::FILE* file);
  void Apply();
  void ApplyVolumes();
};

template <class S>
void sync(S& s, OptionsNode& r) {
  s.u8("animations", r.animations);
  s.u8("reserved", r.reserved);
  s.u16("map_level", r.map_level);
  s.check(r.map_level <= 3, "map_level");
  s.u8("music", r.music);
  s.pad("", 1);
  s.u16("song", r.song);
  s.check(r.song <= 4, "song");
  s.u8("effects", r.effects);
  s.pad("", 1);
  s.u16("effects_volume", r.effects_volume);
  s.check(r.effects_volume <= 14, "effects_volume");
  s.u8("speech", r.speech);
  s.pad("", 1);
  s.u16("music_volume", r.music_volume);
  s.check(r.music_volume <= 14, "music_volume");
  s.u8("menu_sounds", r.menu_sounds);
  s.pad("", 1);
}

void OptionsScreen();
// One step of a volume down (direction < 0) or up, kept within 0..14: the new volume.
int16_t VolumeStep(uint16_t& volume, int direction);
// The text a volume shows: "1" to "15".
const char* VolumeText(uint16_t volume);
void Options_InitGlobalData();
void Options_ExitGlobalData();
