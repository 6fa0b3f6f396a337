// Small raster helpers for the resource generator: an RGBA canvas with
// anti-aliased discs, rings and thick lines (drawn by supersampling), and
// writers for the Windows formats the program embeds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gen {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w * h)) {}
    int w() const { return w_; }
    int h() const { return h_; }
    Rgba& at(int x, int y) { return px_[static_cast<std::size_t>(y * w_ + x)]; }
    const Rgba& at(int x, int y) const { return px_[static_cast<std::size_t>(y * w_ + x)]; }

    // Paints colour where inside(x, y) holds, in coordinates of a unit square
    // scaled to the canvas, with 4x4 supersampling for smooth edges.
    void Fill(const std::function<bool(double, double)>& inside, Rgba colour);
    void Disc(double cx, double cy, double r, Rgba c);
    void Ring(double cx, double cy, double r0, double r1, Rgba c);
    void Line(double x0, double y0, double x1, double y1, double width, Rgba c);
    void Rect(int x0, int y0, int x1, int y1, Rgba c);  // solid, pixel units, inclusive-exclusive

private:
    int w_, h_;
    std::vector<Rgba> px_;
};

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, unsigned v);
void Put32(Bytes& b, std::uint32_t v);

// The 256-colour palette of the 8-bit pictures: a 6x6x6 colour cube and 40
// greys; Nearest finds the closest entry.
std::vector<Rgba> StandardPalette();
std::uint8_t Nearest(const std::vector<Rgba>& palette, Rgba c);

// A bottom-up 8-bit DIB with its palette (BITMAPINFOHEADER + palette + rows).
Bytes Dib8(const Canvas& c, const std::vector<Rgba>& palette, bool iconHeight);
// A whole .bmp file of an 8-bit picture; runLength codes it as BI_RLE8, which
// Windows reads for a bitmap resource and which keeps a picture of large
// even areas a fraction of its size in the program.
Bytes Bmp8(const Canvas& c, const std::vector<Rgba>& palette, bool runLength = false);

struct IconImage {
    const Canvas* canvas;
    int bits;          // 8 or 32
    bool png = false;  // 32 bits stored as PNG, as icons may hold them since Vista
};
// An RGBA PNG of the picture (zlib at its best compression).
Bytes Png(const Canvas& c);
// A .ico file with the images in the given order.
Bytes Ico(const std::vector<IconImage>& images);

// A GIF89a with a two-colour palette (no transparency entry).
Bytes Gif2(const std::vector<std::uint8_t>& indices, int w, int h, Rgba c0, Rgba c1);

bool WriteFile(const std::string& path, const Bytes& bytes);

}  // namespace gen
