/*
 * Turns an encoded picture into a region in three stages: OLE decodes it to a bitmap, GDI copies
 * that into a 32-bit bitmap whose pixels can be read directly, and the runs of non-transparent
 * pixels become rectangles for a single ExtCreateRegion call. A failure at any stage gives an
 * empty region. The decoded bitmap belongs to the picture object, which must live until the copy
 * is done.
 */
#include "window_region.h"

#include <olectl.h>

#include <cstring>
#include <vector>

#include "ole_session.h"

namespace tabrino {
namespace {

// The picture decoded by OLE; the bitmap handle lives as long as the picture.
ComPtr<IPicture> DecodePicture(const std::uint8_t* bytes, std::size_t size) {
    // CreateStreamOnHGlobal needs movable memory, hence the lock around the copy.
    UniqueHGlobal memory(GlobalAlloc(GMEM_MOVEABLE, size));
    if (!memory) return {};
    void* p = GlobalLock(memory.get());
    if (p == nullptr) return {};
    std::memcpy(p, bytes, size);
    GlobalUnlock(memory.get());
    BeginOle();
    ComPtr<IStream> stream;
    // On success the stream owns the memory and frees it on release.
    if (FAILED(CreateStreamOnHGlobal(memory.get(), TRUE, stream.put()))) return {};
    // Given up only after the stream was made: earlier, a failure would leak the block; if kept,
    // it would be freed twice.
    memory.release();
    ComPtr<IPicture> picture;
    if (FAILED(OleLoadPicture(stream.get(), static_cast<LONG>(size), FALSE, IID_IPicture,
                              picture.put_void()))) {
        return {};
    }
    return picture;
}

}  // namespace

UniqueRegion RegionFromPicture(const std::uint8_t* bytes, std::size_t size, COLORREF transparent) {
    const ComPtr<IPicture> picture = DecodePicture(bytes, size);
    OLE_HANDLE handle = 0;
    if (!picture || FAILED(picture->get_Handle(&handle)) || handle == 0) return {};
    // Borrowed from picture, so it is not deleted here.
    const HBITMAP decoded = reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle));
    BITMAP bm = {};
    if (!GetObjectW(decoded, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return {};
    const int w = bm.bmWidth, h = bm.bmHeight;

    UniqueDc source, scan;
    {
        const WindowDc screen(nullptr);
        source.reset(CreateCompatibleDC(screen.get()));
        scan.reset(CreateCompatibleDC(screen.get()));
    }
    if (!source || !scan) return {};
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // With the top row first and 4 bytes a pixel, rows have no padding and pixel (x, y) is px[y *
    // w + x]: in a picture 10 wide, (3, 2) is px[23].
    bi.bmiHeader.biHeight = -h;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const UniqueBitmap dib(CreateDIBSection(scan.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib || bits == nullptr) return {};

    COLORREF key;
    {
        const SelectedObject sourcePicture(source.get(), decoded);
        // The transparent colour as this bitmap stores it, whatever its depth:
        // write it into a pixel and read it back.
        const COLORREF saved = GetPixel(source.get(), 0, 0);
        SetPixel(source.get(), 0, 0, transparent);
        key = GetPixel(source.get(), 0, 0);
        // The probed pixel gets its own colour back before the copy, or the corner would count as
        // transparent.
        SetPixel(source.get(), 0, 0, saved);
        const SelectedObject scanTarget(scan.get(), dib.get());
        BitBlt(scan.get(), 0, 0, w, h, source.get(), 0, 0, SRCCOPY);
        // GDI may batch drawing, so it is flushed before the bits are read through the pointer.
        // Leaving the block also takes both bitmaps out of their device contexts.
        GdiFlush();
    }

    // Every horizontal run of pixels that differ from the key is one rectangle.
    const auto* px = static_cast<const std::uint32_t*>(bits);
    // A COLORREF has red in its low byte, while these pixels have blue there, so the channels are
    // swapped: red 0x0000FF becomes 0xFF0000. The pixels' unused top byte is masked off when
    // comparing.
    const std::uint32_t keyPixel = (GetRValue(key) << 16) | (GetGValue(key) << 8) | GetBValue(key);
    std::vector<RECT> rects;
    for (int y = 0; y < h; ++y) {
        int x = 0;
        // In a row 8 wide where pixels 2 to 4 and 7 differ from the key, this gives the spans 2 to
        // 5 and 7 to 8, right edges excluded. A row that ends in key pixels leaves x equal to x0
        // at w and adds nothing.
        while (x < w) {
            while (x < w && (px[y * w + x] & 0xFFFFFF) == keyPixel) ++x;
            const int x0 = x;
            while (x < w && (px[y * w + x] & 0xFFFFFF) != keyPixel) ++x;
            if (x > x0) rects.push_back({x0, y, x, y + 1});
        }
    }
    if (rects.empty()) return {};

    // The header and the rectangles lie in one block, as RGNDATA wants: 3 rectangles take 32 + 48
    // = 80 bytes.
    std::vector<std::uint8_t> data(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    auto* rgn = reinterpret_cast<RGNDATA*>(data.data());
    rgn->rdh.dwSize = sizeof(RGNDATAHEADER);
    rgn->rdh.iType = RDH_RECTANGLES;
    rgn->rdh.nCount = static_cast<DWORD>(rects.size());
    rgn->rdh.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
    rgn->rdh.rcBound = {0, 0, w, h};
    std::memcpy(rgn->Buffer, rects.data(), rects.size() * sizeof(RECT));
    return UniqueRegion(ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), rgn));
}

}  // namespace tabrino
