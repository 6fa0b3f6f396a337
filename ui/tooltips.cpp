#include "tooltips.h"

#include <commctrl.h>

namespace tabrino {

UniqueWindow MakeTooltips(HWND owner, std::initializer_list<Tip> tips) {
    UniqueWindow tooltip(CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP | TTS_NOPREFIX,
                                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                         nullptr, nullptr, nullptr, nullptr));
    if (!tooltip) return tooltip;
    for (const Tip& t : tips) {
        TTTOOLINFOA info = {};
        info.cbSize = TTTOOLINFOA_V1_SIZE;
        info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        info.hwnd = owner;
        info.uId = reinterpret_cast<UINT_PTR>(t.control);
        info.lpszText = const_cast<char*>(t.text);
        SendMessageA(tooltip.get(), TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
    }
    SendMessageA(tooltip.get(), TTM_SETMAXTIPWIDTH, 0, 0x7FFFFFFF);
    return tooltip;
}

}  // namespace tabrino
