#include "popup_art.h"

#include "image.h"

namespace gen {

bool WritePopupArt(const std::string&) { return true; }

}  // namespace gen
