#include "tooltips.h"

#include <commctrl.h>

#include "dpi.h"
#include "window_text.h"

namespace tabrino {

UniqueWindow MakeTooltips(HWND owner, std::initializer_list<Tip> tips) {
    UniqueWindow tooltip(CreateWindowGbk(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP | TTS_NOPREFIX,
                                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                         nullptr, nullptr, nullptr, nullptr));
    if (!tooltip) return tooltip;
    for (const Tip& t : tips) {
        WideText text = Wide(t.text);
        TTTOOLINFOW info = {};
        info.cbSize = TTTOOLINFOW_V1_SIZE;
        info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        info.hwnd = owner;
        info.uId = reinterpret_cast<UINT_PTR>(t.control);
        info.lpszText = text.data();  // copied by the tooltip
        SendMessageW(tooltip.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    }
    SendMessageW(tooltip.get(), TTM_SETMAXTIPWIDTH, 0, 0x7FFFFFFF);
    // The system's tip font shows Chinese on a Chinese system; elsewhere
    // the form's, which is asked for it.
    if (!ChineseSystem()) {
        SendMessageW(tooltip.get(), WM_SETFONT,
                     reinterpret_cast<WPARAM>(FormFont(WindowDpi(owner))), FALSE);
    }
    return tooltip;
}

}  // namespace tabrino
