// Resource identifiers shared by the resource script and the program.
#pragma once

#define IDI_TABRINO 1

// The reminder pop-up's pictures and sound.
#define IDB_POPUP_BACKGROUND 101
#define IDB_CLOSE_NORMAL 102
#define IDB_CLOSE_HOVER 103
#define IDB_CLOSE_PRESSED 104
#define IDR_POPUP_SHAPE 201
#define IDR_REMINDER_CHIME 202
