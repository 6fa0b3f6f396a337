#include "dpi.h"

#include <vector>

#include "late_function_win.h"

namespace tabrino {

UINT ScreenDpi() {
    const HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

UINT WindowDpi(HWND hwnd) {
    // Windows 10 1607 and later.
    static const auto getDpi = LateFunction<UINT WINAPI(HWND)>("user32.dll", "GetDpiForWindow");
    const UINT dpi = getDpi != nullptr && hwnd != nullptr ? getDpi(hwnd) : 0;
    return dpi != 0 ? dpi : ScreenDpi();
}

bool ChineseSystem() {
    return GetACP() == 936;
}

void ForTheProgramsText(LOGFONTW& font) {
    if (!ChineseSystem()) font.lfCharSet = GB2312_CHARSET;
}

HFONT FormFont(UINT dpi) {
    const auto stock = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    const UINT system = ScreenDpi();
    if (dpi == system && ChineseSystem()) return stock;
    // One font per DPI met (a few at most), for the rest of the run.
    struct Made {
        UINT dpi;
        UniqueGdiObject font;
    };
    // This list owns the fonts, so callers must not delete what FormFont returns. Growing the list
    // moves the owners but leaves the handles valid.
    static std::vector<Made> made;
    for (const Made& m : made) {
        if (m.dpi == dpi) return static_cast<HFONT>(m.font.get());
    }
    LOGFONTW lf = {};
    if (!GetObjectW(stock, sizeof lf, &lf)) return stock;
    // The stock font is made for the system's DPI: the same point size here.
    lf.lfHeight = MulDiv(lf.lfHeight, static_cast<int>(dpi), static_cast<int>(system));
    // For example, from 96 to 144 DPI a height of -12 becomes -18; the sign is kept, and a width
    // of 0 stays 0, the font mapper's default.
    lf.lfWidth = MulDiv(lf.lfWidth, static_cast<int>(dpi), static_cast<int>(system));
    ForTheProgramsText(lf);
    UniqueGdiObject font(CreateFontIndirectW(&lf));
    if (!font) return stock;
    made.push_back({dpi, std::move(font)});
    return static_cast<HFONT>(made.back().font.get());
}

UniqueBitmap ScaledPicture(HBITMAP picture, UINT dpi) {
    BITMAP bm = {};
    if (dpi == kBaseDpi || picture == nullptr || !GetObjectW(picture, sizeof bm, &bm)) {
        return UniqueBitmap();
    }
    // MulDiv rounds to the nearest pixel: at 144 DPI, 258 x 159 becomes 387 x 239 (238.5 rounded
    // up).
    const int w = Scaled(bm.bmWidth, dpi), h = Scaled(bm.bmHeight, dpi);
    const HDC screen = GetDC(nullptr);
    // Made from the screen's DC, because a fresh memory DC holds a monochrome bitmap and would
    // yield another one.
    UniqueBitmap scaled(CreateCompatibleBitmap(screen, w, h));
    const UniqueDc from(CreateCompatibleDC(screen)), to(CreateCompatibleDC(screen));
    ReleaseDC(nullptr, screen);
    if (!scaled || !from || !to) return UniqueBitmap();
    const SelectedObject source(from.get(), picture), target(to.get(), scaled.get());
    // HALFTONE averages the source pixels under each target pixel.
    SetStretchBltMode(to.get(), HALFTONE);
    // Windows asks for the brush origin to be set again after choosing HALFTONE, or the brush
    // pattern may be misaligned.
    SetBrushOrgEx(to.get(), 0, 0, nullptr);
    StretchBlt(to.get(), 0, 0, w, h, from.get(), 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    return scaled;
}

UniqueRegion ScaledRegion(UniqueRegion region, UINT dpi) {
    if (dpi == kBaseDpi || !region) return region;
    // The first call, without a buffer, only returns the size needed.
    const DWORD size = GetRegionData(region.get(), 0, nullptr);
    if (size == 0) return region;
    std::vector<unsigned char> data(size);
    auto* rgn = reinterpret_cast<RGNDATA*>(data.data());
    if (GetRegionData(region.get(), size, rgn) != size) return region;
    // Each rectangle scaled on its own edges, so neighbours stay joined.
    auto* rects = reinterpret_cast<RECT*>(rgn->Buffer);
    // At 120 DPI, spans 0 to 5 and 5 to 9 become 0 to 6 and 6 to 11: the shared edge rounds the
    // same way in both.
    for (DWORD i = 0; i < rgn->rdh.nCount; ++i) rects[i] = Scaled(rects[i], dpi);
    rgn->rdh.rcBound = Scaled(rgn->rdh.rcBound, dpi);
    UniqueRegion scaled(ExtCreateRegion(nullptr, size, rgn));
    return scaled ? std::move(scaled) : std::move(region);
}

}  // namespace tabrino
