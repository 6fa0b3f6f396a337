#include "reminder_popup.h"

#include <olectl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <climits>
#include <vector>

#include "resource_ids.h"

namespace tabrino {

namespace {

const char kPopupClass[] = "TabrinoReminderPopup";
const char kLabelClass[] = "TabrinoPopupLabel";
const char kCloseClass[] = "TabrinoPopupClose";
const char kOwnerClass[] = "TabrinoPopupOwner";
constexpr int kWidth = 258;
constexpr int kHeight = 159;
constexpr COLORREF kShapeTransparent = 0xFF00FF;
// The destruction asked for at the end of a close, carried out when the
// message loop next gets to it.
constexpr UINT kMsgDestroy = WM_APP + 1;

// A resource's bytes; they live as long as the program.
bool ResourceBytes(HINSTANCE instance, int id, const std::uint8_t*& data, std::size_t& size) {
    HRSRC res = FindResourceA(instance, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(10));  // RT_RCDATA
    HGLOBAL loaded = res ? LoadResource(instance, res) : nullptr;
    data = loaded ? static_cast<const std::uint8_t*>(LockResource(loaded)) : nullptr;
    size = res ? SizeofResource(instance, res) : 0;
    return data != nullptr && size > 0;
}

struct ComRelease {
    void operator()(IUnknown* p) const {
        if (p) p->Release();
    }
};

}  // namespace

void PeriodTimer::Set(int ms) {
    if (ms == period_) return;
    period_ = ms;
    if (hwnd_ == nullptr) return;
    if (ms > 0) {
        SetTimer(hwnd_, id_, static_cast<UINT>(ms), nullptr);
    } else {
        KillTimer(hwnd_, id_);
    }
}

ReminderPopup::ReminderPopup(HINSTANCE instance, TaskbarRect& taskbarRect, Hooks hooks)
    : instance_(instance), taskbarRect_(taskbarRect), hooks_(std::move(hooks)) {
    if (!hooks_.openLink) {
        hooks_.openLink = [](const std::string& link) {
            ShellExecuteA(nullptr, "open", link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        };
    }
    if (!hooks_.findTaskbar) {
        hooks_.findTaskbar = [] { return FindWindowA("Shell_TrayWnd", nullptr); };
    }
}

ReminderPopup::~ReminderPopup() {
    if (IsOpen()) DestroyWindow(hwnd_);
}

void ReminderPopup::ReleaseKeptTexts() {
    std::string().swap(state_.message);
    std::string().swap(state_.link);
}

bool ReminderPopup::RegisterClasses() {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.hInstance = instance_;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    const struct { const char* name; WNDPROC proc; LPCSTR cursor; } classes[] = {
        {kPopupClass, WindowProc, IDC_ARROW},
        {kLabelClass, LabelProc, IDC_HAND},
        {kCloseClass, CloseProc, IDC_ARROW},
        {kOwnerClass, DefWindowProcA, IDC_ARROW},
    };
    for (const auto& c : classes) {
        wc.lpszClassName = c.name;
        wc.lpfnWndProc = c.proc;
        wc.hCursor = LoadCursor(nullptr, c.cursor);
        if (!RegisterClassExA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    }
    return true;
}

void ReminderPopup::LoadPictures() {
    if (!background_) {
        background_.reset(LoadBitmapA(instance_, MAKEINTRESOURCEA(IDB_POPUP_BACKGROUND)));
    }
    const int ids[3] = {IDB_CLOSE_NORMAL, IDB_CLOSE_HOVER, IDB_CLOSE_PRESSED};
    for (int i = 0; i < 3; ++i) {
        if (!closePictures_[i]) closePictures_[i].reset(LoadBitmapA(instance_, MAKEINTRESOURCEA(ids[i])));
    }
}

int ReminderPopup::OpenReminderPopup(const std::string& message, std::uint32_t textColour,
                                     const std::string& link, int seconds) {
    // Whole seconds of display; a count beyond the timer's range is held at its end.
    const long long ms = seconds != 0 ? static_cast<long long>(seconds) * 1000 : 1000;
    state_.closePeriodMs = static_cast<int>(ms > INT_MAX ? INT_MAX : ms < INT_MIN ? INT_MIN : ms);
    state_.message = message;
    state_.textColour = textColour;
    state_.link = link;
    if (IsOpen()) return 0;

    if (!RegisterClasses()) return 0;
    LoadPictures();
    closing_ = false;
    // No taskbar button: a tool window, owned by a window that is never
    // shown (some shells list every unowned window). Always on top.
    if (!hiddenOwner_) {
        hiddenOwner_.reset(CreateWindowExA(WS_EX_TOOLWINDOW, kOwnerClass, "", WS_POPUP, 0, 0, 0, 0,
                                           nullptr, nullptr, instance_, nullptr));
    }
    const HWND hwnd = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kPopupClass, "", WS_POPUP, 0,
                                      0, kWidth, kHeight, hiddenOwner_.get(), nullptr, instance_, this);
    // A pop-up that could not be made has shown nothing: the schedule must
    // stay to be raised again, so this is not reported as opened.
    if (hwnd == nullptr) return 0;
    ShowWindow(hwnd, SW_SHOW);
    return 1;
}

ReminderPopup* ReminderPopup::From(HWND hwnd) {
    return reinterpret_cast<ReminderPopup*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

LRESULT CALLBACK ReminderPopup::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    ReminderPopup* self = nullptr;
    if (msg == WM_NCCREATE) {
        self = static_cast<ReminderPopup*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        if (self->hooks_.created) self->hooks_.created();
    } else {
        self = From(hwnd);
    }
    if (self == nullptr) return DefWindowProcA(hwnd, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        const LRESULT r = DefWindowProcA(hwnd, msg, wp, lp);
        self->hwnd_ = nullptr;
        self->透明标签_提示 = nullptr;
        self->关闭 = nullptr;
        self->时钟_循环 = PeriodTimer(1, 10);
        self->时钟_监控 = PeriodTimer(2, 0);
        if (self->hooks_.destroyed) self->hooks_.destroyed();
        return r;
    }
    return self->Handle(msg, wp, lp);
}

LRESULT ReminderPopup::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
        OnCreate();
        return 0;
    case WM_TIMER:
        if (wp == 1) {
            OnSlideTick();
        } else if (wp == 2) {
            时钟_监控.Set(0);
            CloseReminderPopup();
        }
        return 0;
    case WM_ERASEBKGND: {
        RECT rc;
        GetClientRect(hwnd_, &rc);
        PaintBackground(reinterpret_cast<HDC>(wp), 0, 0, rc);
        return 1;
    }
    case kMsgDestroy:
        DestroyWindow(hwnd_);
        return 0;
    case WM_DESTROY:
        chime_.Stop();
        return 0;
    default:
        return DefWindowProcA(hwnd_, msg, wp, lp);
    }
}

void ReminderPopup::OnCreate() {
    时钟_循环.Bind(hwnd_);
    时钟_监控.Bind(hwnd_);
    SetTimer(hwnd_, 1, static_cast<UINT>(时钟_循环.Period()), nullptr);  // runs from loading

    const HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    透明标签_提示 = CreateWindowExA(0, kLabelClass, "", WS_CHILD | WS_VISIBLE, 15, 37, 230, 96, hwnd_,
                                  reinterpret_cast<HMENU>(1), instance_, nullptr);
    SendMessageA(透明标签_提示, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    关闭 = CreateWindowExA(0, kCloseClass, "", WS_CHILD | WS_VISIBLE, 233, 3, 18, 18, hwnd_,
                         reinterpret_cast<HMENU>(2), instance_, nullptr);
    labelColour_ = 0;  // black until the sentence is set

    // 1-3: where the pop-up will rest, from the taskbar's rectangle.
    const HWND taskbar = hooks_.findTaskbar();
    RECT r;
    if (taskbar != nullptr && GetWindowRect(taskbar, &r)) {
        taskbarRect_ = {r.left, r.top, r.right, r.bottom};
    }
    state_.taskbarHeight = taskbarRect_.bottom - taskbarRect_.top - 1;
    RECT own;
    GetWindowRect(hwnd_, &own);
    const int width = own.right - own.left, height = own.bottom - own.top;
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    state_.targetTop = screenH - height - state_.taskbarHeight;
    // 4: just below the screen, flush with its right edge.
    SetWindowPos(hwnd_, HWND_TOPMOST, screenW - width, screenH, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    // 5: the sentence, in its colour.
    SetWindowTextA(透明标签_提示, state_.message.c_str());
    labelColour_ = state_.textColour;
    InvalidateRect(透明标签_提示, nullptr, TRUE);
    // 6: the rounded corners.
    const std::uint8_t* shape = nullptr;
    std::size_t shapeSize = 0;
    if (ResourceBytes(instance_, IDR_POPUP_SHAPE, shape, shapeSize)) {
        SetShapeFromPicture(shape, shapeSize, kShapeTransparent);
    }
    // 7: the display time.
    时钟_监控.Set(state_.closePeriodMs);
    // 8: the chime.
    const std::uint8_t* wave = nullptr;
    std::size_t waveSize = 0;
    if (ResourceBytes(instance_, IDR_REMINDER_CHIME, wave, waveSize)) chime_.Start(wave, waveSize);
}

void ReminderPopup::MoveTop(int top) {
    RECT r;
    GetWindowRect(hwnd_, &r);
    SetWindowPos(hwnd_, nullptr, r.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ReminderPopup::OnSlideTick() {
    RECT r;
    GetWindowRect(hwnd_, &r);
    const int target = GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top) - state_.taskbarHeight;
    if (r.top - target > 0) {
        // Four pixels a tick; the last step may overshoot by up to three,
        // and the next tick sets it right.
        MoveTop(r.top - 4);
    } else {
        时钟_循环.Set(0);
        MoveTop(state_.targetTop);
    }
}

void ReminderPopup::CloseReminderPopup() {
    if (!IsOpen() || closing_) return;
    closing_ = true;
    // The slide-out holds this thread: about 0.6 s from a bottom taskbar.
    for (;;) {
        RECT r;
        GetWindowRect(hwnd_, &r);
        if (r.top >= GetSystemMetrics(SM_CYSCREEN)) break;
        Sleep(20);
        MoveTop(r.top + 6);
        UpdateWindow(hwnd_);
    }
    chime_.Stop();
    PostMessageA(hwnd_, kMsgDestroy, 0, 0);
}

void ReminderPopup::SetShapeFromPicture(const std::uint8_t* picture, std::size_t size,
                                        COLORREF transparent) {
    // Decode with the system's picture decoder.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (memory == nullptr) return;
    if (void* p = GlobalLock(memory)) {
        memcpy(p, picture, size);
        GlobalUnlock(memory);
    }
    IStream* rawStream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &rawStream))) {
        GlobalFree(memory);
        return;
    }
    std::unique_ptr<IStream, ComRelease> stream(rawStream);
    IPicture* rawPicture = nullptr;
    if (FAILED(OleLoadPicture(stream.get(), static_cast<LONG>(size), FALSE, IID_IPicture,
                              reinterpret_cast<void**>(&rawPicture)))) {
        return;
    }
    std::unique_ptr<IPicture, ComRelease> pic(rawPicture);
    OLE_HANDLE handle = 0;
    if (FAILED(pic->get_Handle(&handle)) || handle == 0) return;
    const HBITMAP decoded = reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle));
    BITMAP bm = {};
    if (!GetObjectA(decoded, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return;
    const int w = bm.bmWidth, h = bm.bmHeight;

    const HDC screen = GetDC(nullptr);
    UniqueDc source(CreateCompatibleDC(screen));
    UniqueDc scan(CreateCompatibleDC(screen));
    ReleaseDC(nullptr, screen);
    if (!source || !scan) return;
    const HGDIOBJ oldSource = SelectObject(source.get(), decoded);
    // The transparent colour as this bitmap stores it, whatever the display depth.
    const COLORREF saved = GetPixel(source.get(), 0, 0);
    SetPixel(source.get(), 0, 0, transparent);
    const COLORREF key = GetPixel(source.get(), 0, 0);
    SetPixel(source.get(), 0, 0, saved);

    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueBitmap dib(CreateDIBSection(scan.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib || bits == nullptr) {
        SelectObject(source.get(), oldSource);
        return;
    }
    const HGDIOBJ oldScan = SelectObject(scan.get(), dib.get());
    BitBlt(scan.get(), 0, 0, w, h, source.get(), 0, 0, SRCCOPY);
    GdiFlush();
    SelectObject(source.get(), oldSource);

    // Every horizontal run of pixels that differ from the key is one row of
    // the region.
    const auto* px = static_cast<const std::uint32_t*>(bits);
    const std::uint32_t keyPixel = (GetRValue(key) << 16) | (GetGValue(key) << 8) | GetBValue(key);
    std::vector<RECT> rects;
    for (int y = 0; y < h; ++y) {
        int x = 0;
        while (x < w) {
            while (x < w && (px[y * w + x] & 0xFFFFFF) == keyPixel) ++x;
            const int x0 = x;
            while (x < w && (px[y * w + x] & 0xFFFFFF) != keyPixel) ++x;
            if (x > x0) rects.push_back({x0, y, x, y + 1});
        }
    }
    SelectObject(scan.get(), oldScan);
    if (rects.empty()) return;

    std::vector<std::uint8_t> data(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    auto* rgn = reinterpret_cast<RGNDATA*>(data.data());
    rgn->rdh.dwSize = sizeof(RGNDATAHEADER);
    rgn->rdh.iType = RDH_RECTANGLES;
    rgn->rdh.nCount = static_cast<DWORD>(rects.size());
    rgn->rdh.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
    rgn->rdh.rcBound = {0, 0, w, h};
    memcpy(rgn->Buffer, rects.data(), rects.size() * sizeof(RECT));
    UniqueRegion region(ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), rgn));
    // On success the window owns the region.
    if (region && SetWindowRgn(hwnd_, region.get(), TRUE)) region.release();
}

void ReminderPopup::PaintBackground(HDC dc, int originX, int originY, const RECT& area) const {
    BITMAP bm = {};
    if (!background_ || !GetObjectA(background_.get(), sizeof bm, &bm) || bm.bmWidth <= 0 ||
        bm.bmHeight <= 0) {
        FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
        return;
    }
    UniqueDc mem(CreateCompatibleDC(dc));
    const HGDIOBJ old = SelectObject(mem.get(), background_.get());
    // Tiled from the window's top-left corner; (originX, originY) is where the
    // painted window lies in the pop-up.
    for (int ty = 0; ty < area.bottom + originY; ty += bm.bmHeight) {
        for (int tx = 0; tx < area.right + originX; tx += bm.bmWidth) {
            BitBlt(dc, tx - originX, ty - originY, bm.bmWidth, bm.bmHeight, mem.get(), 0, 0, SRCCOPY);
        }
    }
    SelectObject(mem.get(), old);
}

void ReminderPopup::PaintLabel(HWND label) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(label, &ps);
    RECT rc;
    GetClientRect(label, &rc);
    // No background of its own: the pop-up's picture shows through.
    PaintBackground(dc, 15, 37, rc);
    const int n = GetWindowTextLengthA(label);
    std::vector<char> text(static_cast<std::size_t>(n) + 1, '\0');
    GetWindowTextA(label, text.data(), n + 1);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, labelColour_);
    const HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(label, WM_GETFONT, 0, 0)));
    DrawTextA(dc, text.data(), n, &rc, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    EndPaint(label, &ps);
}

void ReminderPopup::PaintClose(HWND button) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(button, &ps);
    const HBITMAP picture = closePictures_[static_cast<int>(closeLook_)].get();
    if (picture != nullptr) {
        UniqueDc mem(CreateCompatibleDC(dc));
        const HGDIOBJ old = SelectObject(mem.get(), picture);
        BitBlt(dc, 0, 0, 18, 18, mem.get(), 0, 0, SRCCOPY);
        SelectObject(mem.get(), old);
    }
    EndPaint(button, &ps);
}

LRESULT CALLBACK ReminderPopup::LabelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    ReminderPopup* self = From(GetParent(hwnd));
    if (self == nullptr) return DefWindowProcA(hwnd, msg, wp, lp);
    switch (msg) {
    case WM_PAINT:
        self->PaintLabel(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SETTEXT: {
        const LRESULT r = DefWindowProcA(hwnd, msg, wp, lp);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_LBUTTONDOWN:
        // Every press opens the newest link; the pop-up stays as it is.
        self->hooks_.openLink(self->state_.link);
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

LRESULT CALLBACK ReminderPopup::CloseProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    ReminderPopup* self = From(GetParent(hwnd));
    if (self == nullptr) return DefWindowProcA(hwnd, msg, wp, lp);
    auto look = [&](Look l) {
        if (self->closeLook_ == l) return;
        self->closeLook_ = l;
        InvalidateRect(hwnd, nullptr, FALSE);
    };
    switch (msg) {
    case WM_PAINT:
        self->PaintClose(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEMOVE: {
        if (GetCapture() == hwnd) {
            RECT rc;
            GetClientRect(hwnd, &rc);
            const POINT pt = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            look(PtInRect(&rc, pt) ? Look::kPressed : Look::kNormal);
        } else if (self->closeLook_ == Look::kNormal) {
            TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, hwnd, 0};
            TrackMouseEvent(&tme);
            look(Look::kHover);
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        if (GetCapture() != hwnd) look(Look::kNormal);
        return 0;
    case WM_LBUTTONDOWN:
        SetCapture(hwnd);
        look(Look::kPressed);
        return 0;
    case WM_LBUTTONUP: {
        const bool captured = GetCapture() == hwnd;
        if (captured) ReleaseCapture();
        RECT rc;
        GetClientRect(hwnd, &rc);
        const POINT pt = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        look(PtInRect(&rc, pt) ? Look::kHover : Look::kNormal);
        // Clicked: released over the button it was pressed on.
        if (captured && PtInRect(&rc, pt)) self->CloseReminderPopup();
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

}  // namespace tabrino
