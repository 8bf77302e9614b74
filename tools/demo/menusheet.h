// The menus of a built tree on the screen: each menu that has items drawn over the picture its screen
// shows (the dialog background, picture 9, for the others) in the game's mode, as a PNG file.
#pragma once

#include <string>

namespace demo {

// Writes OUT/menus-LIST-NN.png for each menu with items of lists 39 and 23; the number written, or -1
// with err when the tree does not load.
int write_menu_sheets(const std::string& game_dir, const std::string& out_dir, std::string& err);

}  // namespace demo
