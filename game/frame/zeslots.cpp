// The slot files of the saved games, the slot dialog and the result boxes.
#include <cstdio>
#include <cstring>

#include "engine/core/qzerror.h"
#include "engine/ui/qzanim.h"
#include "engine/ui/qzmenu3.h"
#include "engine/ui/qzmenu5.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzfnt.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeoption.h"
#include "game/frame/zesave.h"
#include "game/frame/zeutils.h"
#include "platform/pc.h"

// Keeps the saved games as one file per slot and runs the dialog that picks a slot. Saving writes
// a temporary file that takes the slot's place by a rename; loading reads header and body, then
// applies the options and the seeds. BuildSlotList fills SlotValid and SlotHeaders, on which
// SaveSlotDialog and AskSaveName rely. The name typed stays in SaveHeader, where SaveGameWith
// picks it up, so the dialog comes before the save.
uint8_t SlotValid[kSaveSlots];

namespace {

constexpr int kEntryWidth = 100;

std::string dir_file(const char* name) {
  char path[160];
  std::snprintf(path, sizeof path, "%s%s", HARDDISKPATH, name);
  return path;
}

// Over the 23 groups the steps add up to 108: 3, 3, 7, 0 and nineteen times 5.
int16_t save_step(int group) {
  switch (group) {
    case 1:
    case 2: return 3;
    case 3: return 7;
    case 22: return 0;
    default: return 5;
  }
}

// These add up to 105; the 3 that LoadSlot adds after the header bring a load to the same 108 as a
// save.
int16_t load_step(int group) {
  switch (group) {
    case 1:
    case 2: return 3;
    case 3: return 7;
    case 9:
    case 15:
    case 16:
    case 18:
    case 21:
    case 22: return 2;
    case 12: return 15;
    default: return 5;
  }
}

void result_box(int16_t text) {
  alert_menu(-2, -2, &Font[1], &FrameStyleB, &ScreenPic[2], 1, 212, "%s", GeneralTexts.get(9),
             GeneralTexts.get(text));
}

}  // namespace

// The text lives in a static buffer that the next call overwrites, so a caller that needs it
// longer has to copy it, as SaveGameWith does.
const char* SaveFileName(uint16_t slot) {
  static char path[160];
  std::snprintf(path, sizeof path, "%sSAVEGAME.%3u", HARDDISKPATH, unsigned(slot));
  return path;
}

void DeleteSaveGame(uint16_t slot) { pc::dos::remove(SaveFileName(slot)); }

bool SaveGameWith(uint16_t slot, const std::function<bool(std::FILE*)>& body) {
  const std::string final_name = SaveFileName(slot);
  const std::string temp = dir_file("SAVEGAME.TMP");
  std::FILE* f = pc::dos::fopen(temp, "wb");
  if (!f) return false;
  SaveHeader.version = kSaveVersion;
  SaveHeader.name[sizeof SaveHeader.name - 1] = 0;
  bool ok = WriteSaveHeader(f, SaveHeader);
  ShowLoadingBar(GeneralTexts.get(451));
  ok = ok && body(f);
  // The flush and the close stand left of ok so that they run even after a failed write: buffered
  // data may fail only here, and the file has to be closed before it is renamed or removed.
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = pc::dos::rename(temp, final_name) == 0;
  if (!ok) pc::dos::remove(temp);
  HideLoadingBar();
  return ok;
}

bool SaveGame(uint16_t slot) {
  return SaveGameWith(slot, [](std::FILE* f) {
    return SaveGameBody(f, [](int group) { AdvanceLoadingBar(save_step(group)); });
  });
}

bool LoadSlot(uint16_t slot) {
  std::FILE* f = pc::dos::fopen(SaveFileName(slot), "rb");
  if (!f) return false;
  saved_seeds seeds;
  bool ok = ReadSaveHeader(f, SaveHeader);
  if (ok) {
    AdvanceLoadingBar(3);
    ok = LoadGameBody(f, seeds, [](int group) { AdvanceLoadingBar(load_step(group)); });
  }
  std::fclose(f);
  if (!ok) return false;
  SpecialStart = 0;
  Options->Apply();
  // The generator's words go back last, after everything that draws while loading.
  RestoreSeeds(seeds);
  return true;
}

bool LoadGame(uint16_t slot) {
  if (GameInMemory == 1) {
    SET_ERROR_LOCATION();
    fatal_error("Previous game has not been removed zemain@LoadGame");
  }
  mouse_hide();
  ShowLoadingBar(GeneralTexts.get(450));
  const bool ok = LoadSlot(slot);
  HideLoadingBar();
  if (ok) FadeOut();
  mouse_show();
  return ok;
}

void BuildSlotList(char* const* entries) {
  const char* empty = GeneralTexts.get(4);
  for (int s = 0; s < kSaveSlots; ++s) {
    SaveHeaderRecord& h = SlotHeaders[s];
    SlotNames[s] = h.name;
    SlotValid[s] = 0;
    std::FILE* f = pc::dos::fopen(SaveFileName(uint16_t(s)), "rb");
    if (f) {
      SaveHeaderRecord read;
      // The clock's record follows the header directly, so it is read from where the header ended;
      // it supplies the date and the number of humans for the entry. A file failing any of the
      // three tests is listed as empty.
      if (ReadRecord(f, read, "header") && read.version == kSaveVersion && SlotListStatus.LoadGameState(f)) {
        h = read;
        // Cuts the name to 21 characters, the same length that AskSaveName offers and passes to
        // the input.
        h.name[21] = 0;
        SlotValid[s] = 1;
      }
      std::fclose(f);
    }
    if (SlotValid[s]) {
      char date[40];
      OutFormatDatum(date, SlotListStatus.date);
      std::snprintf(entries[s], kEntryWidth, "%2u:^0%u %s^1%s^2%s", unsigned(s), unsigned(SlotListStatus.humans),
                    GeneralTexts.get(439), date, h.name);
    } else {
      std::snprintf(h.name, sizeof h.name, "%s", empty);
      h.name[21] = 0;
      std::snprintf(entries[s], kEntryWidth, "%2u:^0%s", unsigned(s), empty);
    }
  }
  // A slot that does not read is no load failure.
  clear_load_failure();
}

bool AskSaveName(uint16_t slot) {
  // Clears the whole field, so no bytes of an earlier, longer name remain behind the end of the
  // new one.
  std::memset(SaveHeader.name, 0, sizeof SaveHeader.name);
  if (slot < kSaveSlots && SlotValid[slot]) std::snprintf(SaveHeader.name, 22, "%s", SlotHeaders[slot].name);
  const char* prompt = GeneralTexts.get(7);
  return input_menu(-2, -2, int16_t(Font[1].text_width(prompt)), &Font[1], &FrameStyleB, &ScreenPic[2],
                    SaveHeader.name, 21, 212, 88, "%s", prompt) != 0;
}

bool SaveSlotDialog(int mode, uint16_t& slot) {
  char** entries = nullptr;
  generate_menu_array(&entries, nullptr, nullptr, kSaveSlots, kEntryWidth);
  set_tab_width(0, 20);
  set_tab_width(1, 60);
  set_tab_width(2, 95);
  BuildSlotList(entries);
  menu* m = find_menu(Menus, 15);
  if (!m) {
    free_menu_array(entries);
    return false;
  }
  m->assign_textlist(94, entries, kSaveSlots, nullptr, 0, nullptr);
  if (auto* list = dynamic_cast<textlistmitem*>(m->find_item(94))) list->select(int16_t(LastSlot));
  m->assign_text(977, GeneralTexts.get(440));
  m->assign_text(97, GeneralTexts.get(mode == 1 ? 5 : 6));
  m->show(1);
  bool result = false;
  for (;;) {
    int16_t hit = m->wait_select(2);
    // A 0 from the menu is handled like item 95 and leaves the dialog without a slot; items other
    // than 96 go on waiting.
    if (hit == 0) hit = 95;
    if (hit == 95) break;
    if (hit != 96) continue;
    const int16_t chosen = m->get_selected(94);
    // OK with nothing selected, or a slot that holds no game in load mode, is ignored.
    if (chosen < 0 || chosen >= kSaveSlots) continue;
    if (mode == 1 && !SlotValid[chosen]) continue;
    // Remembered for the preselection of the next dialog, even when the name prompt that follows
    // is cancelled.
    LastSlot = uint16_t(chosen);
    slot = uint16_t(chosen);
    result = mode == 1 ? true : AskSaveName(slot);
    break;
  }
  m->hide();
  // The list item was given these entries, so they are freed only after the menu is hidden.
  free_menu_array(entries);
  return result;
}

void SavedBox() { result_box(8); }
void SaveFailedBox() { result_box(10); }
void LoadFailedBox() { result_box(11); }
