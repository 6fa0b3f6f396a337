#include "dll_search.h"

namespace tabrino {

void LoadDllsFromTheSystemFolderOnly() {}

}  // namespace tabrino
