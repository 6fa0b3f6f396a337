// The table's errors in words, once for each language it is told in: in
// English for the companion (and its scripts), in Chinese for the window's
// boxes. Side by side, so that a new error is worded in both.
#pragma once

#include "table_file.h"

namespace tabrino {

// A short English description of error, for the command line.
const char* TableErrorText(TableError error);
// Why the table could not be opened or changed, as the window tells the
// user (naming Date.Edb, as the user finds it beside the program).
const char* TableErrorWords(TableError error);

}  // namespace tabrino
