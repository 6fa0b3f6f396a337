// What the user has asked of every program through the system's settings:
// fewer animations, a high-contrast theme, notifications shown longer.
#pragma once

namespace tabrino {

// Whether the system shows animations ("show animations in Windows").
bool SystemAnimations();
// Whether a high-contrast theme is on: then windows are drawn in the
// system's colours only, without pictures behind their text.
bool HighContrast();
// How long the user wants notifications shown ("show notifications for"),
// in seconds; 0 when the system does not say.
unsigned NotificationSeconds();

}  // namespace tabrino
