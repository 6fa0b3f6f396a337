#include "popup_art.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "image.h"

namespace gen {

namespace {

constexpr int kW = 258, kH = 159;
const Rgba kMagenta{255, 0, 255, 255};
const Rgba kWhite{255, 255, 255, 255};

// The 32 corner pixels cut away by the window's shape.
bool IsCorner(int x, int y) {
    auto edge = [&](int row, int width) { return y == row && (x < width || x >= kW - width); };
    return edge(0, 4) || edge(kH - 1, 4) || edge(1, 2) || edge(kH - 2, 2) || edge(2, 1) ||
           edge(3, 1) || edge(kH - 4, 1) || edge(kH - 3, 1);
}

// 12 x 12 glyphs of the title 提示信息, drawn by hand.
const char* const kTitleGlyphs[4][12] = {
    {".#...######.", ".#...#....#.", "####.######.", ".#...#....#.", ".#...######.", ".##.........",
     "##.#########", ".#.....#....", ".#..#..####.", ".#..#..#....", ".#.#.#.#....",
     "##.#..######"},
    {"..########..", "............", "............", "############", ".....#......", ".....#......",
     "..#..#..#...", ".#...#...#..", "#....#....#.", ".....#......", "....##......",
     "............"},
    {"..#...#.....", "..#....#....", ".#.########.", ".#..........", "##..######..", ".#..........",
     ".#..######..", ".#..........", ".#..######..", ".#..#....#..", ".#..#....#..",
     ".#..######.."},
    {".....#......", "..#######...", "..#.....#...", "..#######...", "..#.....#...", "..#######...",
     "..#.....#...", "..#######...", "............", ".#..#..#..#.", "#...#...#..#",
     "#..####....#"},
};

Rgba Lerp(Rgba a, Rgba b, double t) {
    auto m = [&](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>(std::lround(x + (y - x) * t));
    };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), 255};
}

// The palette of a picture: its own colours when they are few enough.
std::vector<Rgba> PaletteOf(const Canvas& c) {
    std::map<std::tuple<int, int, int>, int> seen;
    std::vector<Rgba> palette;
    for (int y = 0; y < c.h(); ++y) {
        for (int x = 0; x < c.w(); ++x) {
            const Rgba p = c.at(x, y);
            if (seen.emplace(std::make_tuple(p.r, p.g, p.b), 0).second)
                palette.push_back({p.r, p.g, p.b, 255});
        }
    }
    return palette.size() <= 256 ? palette : StandardPalette();
}

// Everything opaque: what lies under the art is the given colour.
void Flatten(Canvas& c, Rgba under) {
    for (int y = 0; y < c.h(); ++y) {
        for (int x = 0; x < c.w(); ++x) {
            Rgba& p = c.at(x, y);
            const double a = p.a / 255.0;
            p = {static_cast<std::uint8_t>(std::lround(p.r * a + under.r * (1 - a))),
                 static_cast<std::uint8_t>(std::lround(p.g * a + under.g * (1 - a))),
                 static_cast<std::uint8_t>(std::lround(p.b * a + under.b * (1 - a))), 255};
        }
    }
}

Canvas DrawBackground() {
    Canvas c(kW, kH);
    const Rgba outline{16, 40, 120, 255}, frame{40, 100, 200, 255}, body{182, 230, 242, 255};
    const Rgba top{110, 170, 240, 255}, bottom{30, 80, 180, 255};
    // The blue ground: the title strip's gradient, the margins and the bottom strip.
    for (int y = 0; y < kH; ++y) {
        const Rgba row =
            y <= 24 ? Lerp(top, bottom, y / 24.0) : Lerp(bottom, top, (y - 25) / 300.0);
        c.Rect(0, y, kW, y + 1, row);
    }
    c.Rect(6, 25, 252, 145, body);
    // The body's blue frame.
    c.Rect(5, 25, 253, 26, frame);
    c.Rect(5, 144, 253, 145, frame);
    c.Rect(5, 25, 6, 145, frame);
    c.Rect(252, 25, 253, 145, frame);
    // The fruit: a red apple with a green leaf, a brown stem and a highlight.
    {
        Canvas fruit(18, 18);
        fruit.Disc(0.5, 0.58, 0.36, {220, 40, 40, 255});
        fruit.Disc(0.36, 0.46, 0.10, {255, 170, 150, 255});
        fruit.Line(0.5, 0.24, 0.56, 0.06, 0.10, {110, 70, 30, 255});
        fruit.Fill(
            [](double u, double v) {
                const double du = (u - 0.70) / 0.20, dv = (v - 0.14) / 0.08;
                return du * du + dv * dv <= 1;
            },
            {60, 170, 60, 255});
        fruit.Disc(0.74, 0.80, 0.16, {250, 190, 30, 255});  // a small orange beside it
        for (int y = 0; y < 18; ++y) {
            for (int x = 0; x < 18; ++x) {
                const Rgba f = fruit.at(x, y);
                if (f.a == 0) continue;
                Rgba& d = c.at(5 + x, 3 + y);
                d = Lerp(d, {f.r, f.g, f.b, 255}, f.a / 255.0);
            }
        }
    }
    // The title in yellow with a dark shadow.
    const Rgba yellow{255, 230, 40, 255}, shadow{10, 20, 60, 255};
    for (int g = 0; g < 4; ++g) {
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 12; ++x) {
                if (kTitleGlyphs[g][y][x] != '#') continue;
                const int px = 28 + g * 14 + x, py = 6 + y;
                c.at(px + 1, py + 1) = shadow;
            }
        }
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 12; ++x) {
                if (kTitleGlyphs[g][y][x] == '#') c.at(28 + g * 14 + x, 6 + y) = yellow;
            }
        }
    }
    // The dark outline all round, then the cut corners.
    c.Rect(0, 0, kW, 1, outline);
    c.Rect(0, kH - 1, kW, kH, outline);
    c.Rect(0, 0, 1, kH, outline);
    c.Rect(kW - 1, 0, kW, kH, outline);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            if (IsCorner(x, y)) c.at(x, y) = kMagenta;
        }
    }
    return c;
}

// A red square with a white diagonal cross and a thin dark blue edge.
Canvas DrawClose(double light) {
    Canvas c(18, 18);
    const Rgba red =
        Lerp({200, 30, 30, 255}, light > 0 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255},
             std::fabs(light));
    c.Rect(0, 0, 18, 18, {20, 40, 110, 255});
    c.Rect(1, 1, 17, 17, red);
    c.Line(0.28, 0.28, 0.72, 0.72, 0.13, kWhite);
    c.Line(0.72, 0.28, 0.28, 0.72, 0.13, kWhite);
    Flatten(c, red);
    return c;
}

Bytes Chime() {
    // Two bell-like notes, E6 then C6, each a decaying tone with a soft
    // octave partial; 9981 samples of unsigned 8-bit PCM at 11025 Hz.
    const int rate = 11025, n = 9981;
    Bytes pcm;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        double s = 0;
        const double notes[2][2] = {{0.0, 1318.51}, {0.42, 1046.50}};
        for (const auto& note : notes) {
            const double u = t - note[0];
            if (u < 0) continue;
            const double attack = std::min(1.0, u / 0.004);
            const double env = attack * std::exp(-u * 5.5);
            s += env * (0.75 * std::sin(2 * M_PI * note[1] * u) +
                        0.25 * std::sin(2 * M_PI * 2 * note[1] * u) * std::exp(-u * 9));
        }
        // Fade the last few milliseconds so the loop joins without a click.
        const double tail = std::min(1.0, (n - 1 - i) / 110.0);
        const double v = 128 + 90 * s * tail;
        pcm.push_back(static_cast<std::uint8_t>(std::lround(std::max(0.0, std::min(255.0, v)))));
    }
    Bytes b = {'R', 'I', 'F', 'F'};
    const std::uint32_t padded = static_cast<std::uint32_t>(n + (n & 1));
    Put32(b, 4 + (8 + 16) + (8 + padded));
    for (char ch : std::string("WAVEfmt ")) b.push_back(static_cast<std::uint8_t>(ch));
    Put32(b, 16);
    Put16(b, 1);     // PCM
    Put16(b, 1);     // mono
    Put32(b, rate);  // samples per second
    Put32(b, rate);  // bytes per second
    Put16(b, 1);     // block align
    Put16(b, 8);     // bits per sample
    for (char ch : std::string("data")) b.push_back(static_cast<std::uint8_t>(ch));
    Put32(b, static_cast<std::uint32_t>(n));
    b.insert(b.end(), pcm.begin(), pcm.end());
    if (n & 1) b.push_back(0);  // chunks are word-aligned
    return b;
}

}  // namespace

bool WritePopupArt(const std::string& dir) {
    bool ok = true;
    const Canvas background = DrawBackground();
    ok &= WriteFile(dir + "/popup_background.bmp", Bmp8(background, PaletteOf(background), true));

    std::vector<std::uint8_t> shape;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) shape.push_back(IsCorner(x, y) ? 0 : 1);
    }
    ok &= WriteFile(dir + "/popup_shape.gif", Gif2(shape, kW, kH, kMagenta, kWhite));

    const std::pair<const char*, double> buttons[] = {
        {"close_normal.bmp", 0.0}, {"close_hover.bmp", 0.3}, {"close_pressed.bmp", -0.35}};
    for (const auto& b : buttons) {
        const Canvas c = DrawClose(b.second);
        ok &= WriteFile(dir + "/" + b.first, Bmp8(c, PaletteOf(c)));
    }
    ok &= WriteFile(dir + "/chime.wav", Chime());
    return ok;
}

}  // namespace gen
