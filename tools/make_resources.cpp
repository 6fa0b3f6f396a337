// Draws the program's pictures and synthesizes its chime: the window icon,
// and the reminder pop-up's background, shape, close-button pictures and
// sound. Everything is computed here; nothing is read from elsewhere.
//   make_resources OUTPUT_DIR
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "image.h"
#include "popup_art.h"

namespace {

using gen::Canvas;
using gen::Rgba;

// An alarm clock: two red bells, a white face in a blue rim, hands at ten
// past ten.
Canvas DrawIcon(int size) {
    Canvas c(size, size);
    const Rgba rim{30, 90, 200, 255}, face{250, 250, 255, 255}, bell{220, 40, 40, 255},
        hand{20, 30, 60, 255}, red{220, 40, 40, 255}, leg{40, 40, 60, 255};
    const double thick = size <= 16 ? 0.09 : 0.07;
    c.Line(0.30, 0.80, 0.20, 0.93, thick, leg);
    c.Line(0.70, 0.80, 0.80, 0.93, thick, leg);
    c.Disc(0.22, 0.20, 0.15, bell);
    c.Disc(0.78, 0.20, 0.15, bell);
    c.Disc(0.5, 0.55, 0.40, rim);
    c.Disc(0.5, 0.55, size <= 16 ? 0.29 : 0.32, face);
    if (size >= 32) {
        for (int i = 0; i < 12; ++i) {
            const double a = i * M_PI / 6;
            c.Disc(0.5 + 0.27 * std::sin(a), 0.55 - 0.27 * std::cos(a), 0.022, hand);
        }
    }
    c.Line(0.5, 0.55, 0.5 - 0.17 * std::sin(M_PI / 3), 0.55 - 0.17 * std::cos(M_PI / 3), thick,
           hand);
    c.Line(0.5, 0.55, 0.5 + 0.24 * std::sin(M_PI / 3), 0.55 - 0.24 * std::cos(M_PI / 3),
           thick * 0.8, red);
    c.Disc(0.5, 0.55, thick * 0.8, hand);
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_resources OUTPUT_DIR\n");
        return 2;
    }
    const std::string out = argv[1];
    bool ok = true;

    // 48, 32, 16 at 8 bits per pixel; 128, 64, 48, 32, 16 at 32 bits per
    // pixel, the two large ones as PNG (a fifth of the size inside the
    // program).
    std::vector<Canvas> canvases;
    for (const int s : {48, 32, 16, 128, 64, 48, 32, 16}) canvases.push_back(DrawIcon(s));
    std::vector<gen::IconImage> images;
    for (std::size_t i = 0; i < canvases.size(); ++i) {
        images.push_back({&canvases[i], i < 3 ? 8 : 32, i == 3 || i == 4});
    }
    ok &= gen::WriteFile(out + "/tabrino.ico", gen::Ico(images));

    ok &= gen::WritePopupArt(out);
    if (!ok) {
        std::fprintf(stderr, "make_resources: cannot write into %s\n", out.c_str());
        return 1;
    }
    return 0;
}
