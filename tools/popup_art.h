#pragma once

#include <string>

namespace gen {

// Writes popup_background.bmp, popup_shape.gif, close_normal.bmp,
// close_hover.bmp, close_pressed.bmp and chime.wav into dir.
bool WritePopupArt(const std::string& dir);

}  // namespace gen
