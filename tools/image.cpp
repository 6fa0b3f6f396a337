#include "image.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <map>

namespace gen {

// Tests 16 points in each pixel and blends c by the share that falls inside. The callback gets
// fractions of the width and height, so one shape fits any canvas size. With 8 hits, an opaque
// colour on an empty pixel keeps its colour and gets alpha 128.
void Canvas::Fill(const std::function<bool(double, double)>& inside, Rgba c) {
    const int n = 4;
    for (int y = 0; y < h_; ++y) {
        for (int x = 0; x < w_; ++x) {
            int hits = 0;
            for (int sy = 0; sy < n; ++sy) {
                for (int sx = 0; sx < n; ++sx) {
                    // Samples sit in the middle of their sub-cells, at 0.125, 0.375, 0.625 and
                    // 0.875 of the pixel, so they are spread evenly about its centre.
                    const double u = (x + (sx + 0.5) / n) / w_;
                    const double v = (y + (sy + 0.5) / n) / h_;
                    hits += inside(u, v) ? 1 : 0;
                }
            }
            if (hits == 0) continue;
            const double cov = hits / double(n * n) * (c.a / 255.0);
            Rgba& d = at(x, y);
            const double da = d.a / 255.0;
            // Colours are stored without alpha multiplied in, so the weighted sum in mix is
            // divided by the resulting alpha. That alpha is zero when a fully transparent colour
            // meets an empty pixel, which is why mix tests it first.
            const double oa = cov + da * (1 - cov);
            auto mix = [&](std::uint8_t s, std::uint8_t t) {
                return static_cast<std::uint8_t>(
                    std::lround(oa > 0 ? (s * cov + t * da * (1 - cov)) / oa : 0));
            };
            // The complete new pixel is built before it is assigned, so each mix still reads the
            // old value through d.
            d = {mix(c.r, d.r), mix(c.g, d.g), mix(c.b, d.b),
                 static_cast<std::uint8_t>(std::lround(oa * 255))};
        }
    }
}

// Distances are in canvas fractions, so the disc is round only on a square canvas and becomes an
// ellipse on others.
void Canvas::Disc(double cx, double cy, double r, Rgba c) {
    Fill([=](double u, double v) { return (u - cx) * (u - cx) + (v - cy) * (v - cy) <= r * r; }, c);
}

// Both radii are compared squared, which spares a square root; points exactly on either edge
// belong to the ring.
void Canvas::Ring(double cx, double cy, double r0, double r1, Rgba c) {
    Fill(
        [=](double u, double v) {
            const double d = (u - cx) * (u - cx) + (v - cy) * (v - cy);
            return d >= r0 * r0 && d <= r1 * r1;
        },
        c);
}

void Canvas::Line(double x0, double y0, double x1, double y1, double width, Rgba c) {
    Fill(
        [=](double u, double v) {
            const double dx = x1 - x0, dy = y1 - y0;
            // t is the position along the segment of the point nearest the sample, 0 at the first
            // end and 1 at the second. Limiting it to that range makes the ends round instead of
            // letting the line run on.
            double t = ((u - x0) * dx + (v - y0) * dy) / (dx * dx + dy * dy);
            t = t < 0 ? 0 : t > 1 ? 1 : t;
            const double px = x0 + t * dx - u, py = y0 + t * dy - v;
            // width is the full thickness, so the allowed distance is half of it, or width * width
            // / 4 when squared.
            return px * px + py * py <= width * width / 4;
        },
        c);
}

// Works in whole pixels, unlike the shapes above, and leaves out x1 and y1. It overwrites alpha
// too, so a transparent colour clears an area; parts outside the canvas are skipped.
void Canvas::Rect(int x0, int y0, int x1, int y1, Rgba c) {
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (x >= 0 && y >= 0 && x < w_ && y < h_) at(x, y) = c;
        }
    }
}

// Low byte first, as BMP, ICO and GIF need: 0x1234 is stored as 34 12. PNG wants the opposite
// order and has its own helper.
void Put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// 216 colours in steps of 51 (5 * 51 = 255) plus 40 greys fill the 256 entries of an 8-bit table.
// Black comes first, at index 0, the index Dib8 gives to transparent pixels.
std::vector<Rgba> StandardPalette() {
    std::vector<Rgba> p;
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) {
                p.push_back({static_cast<std::uint8_t>(r * 51), static_cast<std::uint8_t>(g * 51),
                             static_cast<std::uint8_t>(b * 51), 255});
            }
        }
    }
    for (int i = 0; i < 40; ++i) {
        // Spreads the greys from 6 to 255: i = 0 gives 6, i = 1 gives 12 and i = 39 gives 6 + 249.
        const auto v = static_cast<std::uint8_t>(6 + i * 249 / 39);
        p.push_back({v, v, v, 255});
    }
    return p;
}

// Compares by weighted squared distance, green counting most and blue least, and ignores alpha.
// Ties keep the lower index, so white finds the colour cube's entry at 215 before the last grey.
// The result is one byte, so the palette may hold at most 256 colours.
std::uint8_t Nearest(const std::vector<Rgba>& palette, Rgba c) {
    int best = 0;
    long bestD = -1;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const long dr = palette[i].r - c.r, dg = palette[i].g - c.g, db = palette[i].b - c.b;
        const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = static_cast<int>(i);
        }
    }
    return static_cast<std::uint8_t>(best);
}

namespace {

void InfoHeader(Bytes& b, int w, int h, int bits, std::uint32_t imageSize, int colours) {
    Put32(b, 40);
    Put32(b, static_cast<std::uint32_t>(w));
    Put32(b, static_cast<std::uint32_t>(h));
    Put16(b, 1);
    Put16(b, static_cast<unsigned>(bits));
    Put32(b, 0);  // BI_RGB
    Put32(b, imageSize);
    // Pixels per metre, about 72 per inch.
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, static_cast<std::uint32_t>(colours));
    Put32(b, 0);
}

int Stride(int w, int bits) {
    // Bitmap rows are padded to a multiple of four bytes: 17 pixels of 8 bits take 136 bits,
    // rounded up to 5 words or 20 bytes.
    return ((w * bits + 31) / 32) * 4;
}

// Opaque pixels over the window colour; transparent ones as black, masked out.
Rgba Flatten(Rgba c) {
    // The limit of 128 must match the mask test in Dib8; otherwise a pixel could be written black
    // and still be shown.
    return c.a >= 128 ? Rgba{c.r, c.g, c.b, 255} : Rgba{0, 0, 0, 0};
}

}  // namespace

// With iconHeight set, a one-bit mask follows the colours, and the header gives twice the height
// because icons count both parts. Without it the result is the plain bitmap Bmp8 needs.
Bytes Dib8(const Canvas& c, const std::vector<Rgba>& palette, bool iconHeight) {
    Bytes b;
    const int stride = Stride(c.w(), 8);
    const int maskStride = Stride(c.w(), 1);
    const auto pixels = static_cast<std::uint32_t>(stride * c.h());
    InfoHeader(b, c.w(), iconHeight ? c.h() * 2 : c.h(), 8,
               pixels + (iconHeight ? static_cast<std::uint32_t>(maskStride * c.h()) : 0), 256);
    for (const Rgba& p : palette) {
        b.push_back(p.b);
        b.push_back(p.g);
        b.push_back(p.r);
        b.push_back(0);
    }
    // The header promises 256 colours and Bmp8 computes its pixel offset from that, so a shorter
    // palette is filled up with zeros.
    for (std::size_t i = palette.size(); i < 256; ++i) Put32(b, 0);
    // A positive height in the header means the bottom row comes first.
    for (int y = c.h() - 1; y >= 0; --y) {
        for (int x = 0; x < c.w(); ++x) {
            const Rgba p = Flatten(c.at(x, y));
            b.push_back(p.a ? Nearest(palette, p) : 0);
        }
        for (int x = c.w(); x < stride; ++x) b.push_back(0);
    }
    if (iconHeight) {
        for (int y = c.h() - 1; y >= 0; --y) {
            Bytes row(static_cast<std::size_t>(maskStride), 0);
            for (int x = 0; x < c.w(); ++x) {
                // A set bit hides the pixel, and the leftmost pixel is the highest bit: x = 10
                // sets 0x20 in byte 1.
                if (c.at(x, y).a < 128)
                    row[static_cast<std::size_t>(x / 8)] |=
                        static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
            b.insert(b.end(), row.begin(), row.end());
        }
    }
    return b;
}

namespace {

// The rows of an 8-bit DIB (bottom-up, stride-padded) in BI_RLE8: runs of one
// colour as count and index, stretches without runs in absolute mode, each
// row closed by an end of line and the picture by an end of bitmap.
Bytes RunLength8(const std::uint8_t* rows, int w, int h) {
    Bytes out;
    const int stride = Stride(w, 8);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = rows + static_cast<std::size_t>(y) * stride;
        int x = 0;
        while (x < w) {
            int run = 1;
            while (x + run < w && run < 255 && row[x + run] == row[x]) ++run;
            if (run >= 2) {
                out.push_back(static_cast<std::uint8_t>(run));
                out.push_back(row[x]);
                x += run;
                continue;
            }
            // Up to the next run of three or more, which codes better alone.
            int n = 0;
            while (x + n < w && n < 255 &&
                   !(x + n + 2 < w && row[x + n] == row[x + n + 1] && row[x + n] == row[x + n + 2]))
                ++n;
            if (n < 3) {  // absolute mode needs three bytes at least
                for (int i = 0; i < n; ++i) {
                    out.push_back(1);
                    out.push_back(row[x + i]);
                }
            } else {
                out.push_back(0);
                out.push_back(static_cast<std::uint8_t>(n));
                out.insert(out.end(), row + x, row + x + n);
                if (n & 1) out.push_back(0);  // absolute runs end on a word
            }
            x += n;
        }
        out.push_back(0);
        out.push_back(y == h - 1 ? 1 : 0);
    }
    return out;
}

}  // namespace

Bytes Bmp8(const Canvas& c, const std::vector<Rgba>& palette, bool runLength) {
    Bytes dib = Dib8(c, palette, false);
    if (runLength) {
        const std::size_t head = 40 + 256 * 4;
        const Bytes coded = RunLength8(dib.data() + head, c.w(), c.h());
        dib.resize(head);
        dib.insert(dib.end(), coded.begin(), coded.end());
        const auto size = static_cast<std::uint32_t>(coded.size());
        for (int i = 0; i < 4; ++i) {
            dib[16 + i] = static_cast<std::uint8_t>(i == 0 ? 1 : 0);  // BI_RLE8
            dib[20 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        }
    }
    Bytes b = {'B', 'M'};
    Put32(b, static_cast<std::uint32_t>(14 + dib.size()));
    Put32(b, 0);
    Put32(b, 14 + 40 + 256 * 4);
    b.insert(b.end(), dib.begin(), dib.end());
    return b;
}

namespace {

Bytes Dib32(const Canvas& c) {
    Bytes b;
    const int maskStride = Stride(c.w(), 1);
    InfoHeader(b, c.w(), c.h() * 2, 32,
               static_cast<std::uint32_t>(c.w() * c.h() * 4 + maskStride * c.h()), 0);
    // Four bytes per pixel always end on a four-byte boundary, so these rows need no padding.
    for (int y = c.h() - 1; y >= 0; --y) {
        for (int x = 0; x < c.w(); ++x) {
            const Rgba p = c.at(x, y);
            b.push_back(p.b);
            b.push_back(p.g);
            b.push_back(p.r);
            b.push_back(p.a);
        }
    }
    for (int y = c.h() - 1; y >= 0; --y) {
        Bytes row(static_cast<std::size_t>(maskStride), 0);
        for (int x = 0; x < c.w(); ++x) {
            // Only fully transparent pixels are masked here; partly transparent ones keep their
            // alpha for smooth edges, while Dib8 has to cut at 128.
            if (c.at(x, y).a == 0)
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

}  // namespace

Bytes Png(const Canvas& c) {
    auto put32be = [](Bytes& b, std::uint32_t v) {
        for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto chunk = [&](Bytes& out, const char* type, const Bytes& data) {
        put32be(out, static_cast<std::uint32_t>(data.size()));
        // The checksum covers the type and the data but not the length, so these two are joined
        // first.
        Bytes typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        out.insert(out.end(), typed.begin(), typed.end());
        put32be(out, static_cast<std::uint32_t>(
                         crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    };
    Bytes raw;
    for (int y = 0; y < c.h(); ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < c.w(); ++x) {
            const Rgba p = c.at(x, y);
            raw.insert(raw.end(), {p.r, p.g, p.b, p.a});
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9);
    // compressBound gave the worst case and compress2 has set packedSize to the real length; the
    // chunk must not carry the unused rest.
    packed.resize(packedSize);
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put32be(header, static_cast<std::uint32_t>(c.w()));
    put32be(header, static_cast<std::uint32_t>(c.h()));
    header.insert(header.end(),
                  {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter kinds, no interlace
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});
    return png;
}

Bytes Ico(const std::vector<IconImage>& images) {
    const std::vector<Rgba> palette = StandardPalette();
    // All images are encoded before the directory is written, since each entry holds its image's
    // size and offset. An 8-bit image is written as a bitmap even if png is set.
    std::vector<Bytes> bodies;
    for (const IconImage& im : images) {
        bodies.push_back(im.bits == 8 ? Dib8(*im.canvas, palette, true)
                         : im.png     ? Png(*im.canvas)
                                      : Dib32(*im.canvas));
    }
    Bytes b;
    Put16(b, 0);
    Put16(b, 1);
    Put16(b, static_cast<unsigned>(images.size()));
    // The directory takes 6 bytes plus 16 per image, so with three images the first body starts at
    // 54. The bodies must be appended in this same order.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const Canvas& c = *images[i].canvas;
        // The size field is one byte, and 0 in it stands for 256.
        b.push_back(static_cast<std::uint8_t>(c.w() >= 256 ? 0 : c.w()));
        b.push_back(static_cast<std::uint8_t>(c.h() >= 256 ? 0 : c.h()));
        b.push_back(0);  // colour count: 0 for 256 colours and more
        b.push_back(0);
        Put16(b, 1);
        Put16(b, static_cast<unsigned>(images[i].bits));
        Put32(b, static_cast<std::uint32_t>(bodies[i].size()));
        Put32(b, offset);
        offset += static_cast<std::uint32_t>(bodies[i].size());
    }
    for (const Bytes& body : bodies) b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes Gif2(const std::vector<std::uint8_t>& indices, int w, int h, Rgba c0, Rgba c1) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(b, static_cast<unsigned>(w));
    Put16(b, static_cast<unsigned>(h));
    b.push_back(0x80);  // global colour table of 2 entries, 1 bit of colour resolution
    b.push_back(0);
    b.push_back(0);
    for (const Rgba& c : {c0, c1}) {
        b.push_back(c.r);
        b.push_back(c.g);
        b.push_back(c.b);
    }
    // A graphic control block that names no transparent colour: the
    // picture's colours are all opaque.
    for (const std::uint8_t v : {0x21, 0xF9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}) b.push_back(v);
    b.push_back(0x2C);  // image descriptor, not interlaced, no local table
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, static_cast<unsigned>(w));
    Put16(b, static_cast<unsigned>(h));
    b.push_back(0);

    // LZW with a minimum code size of 2 (the smallest GIF allows).
    const int minCode = 2;
    // Clear is 4 and end is 5, so new strings start at code 6 and the first codes are 3 bits wide.
    const int clear = 1 << minCode, end = clear + 1;
    Bytes data;
    std::uint32_t acc = 0;
    int accBits = 0;
    int codeSize = minCode + 1;
    // Packs codes from the lowest bit up and keeps the bits that do not yet fill a byte in acc for
    // the next call.
    auto emit = [&](int code) {
        acc |= static_cast<std::uint32_t>(code) << accBits;
        accBits += codeSize;
        while (accBits >= 8) {
            data.push_back(static_cast<std::uint8_t>(acc));
            acc >>= 8;
            accBits -= 8;
        }
    };
    std::map<std::pair<int, int>, int> dict;
    int next = end + 1;
    emit(clear);
    // An empty picture has no first index; -1 keeps the last prefix from being written, leaving
    // just clear and end.
    int prefix = indices.empty() ? -1 : indices[0];
    for (std::size_t i = 1; i < indices.size(); ++i) {
        const int k = indices[i];
        // The key is the code of the string so far plus the next index. As long as it is known the
        // string grows; otherwise its code is written and a new string starts at k.
        const auto it = dict.find({prefix, k});
        if (it != dict.end()) {
            prefix = it->second;
            continue;
        }
        emit(prefix);
        if (next < 4096) {
            dict[{prefix, k}] = next++;
            // A decoder adds each string one code later than this loop, so the width grows only
            // once next has passed the limit: after code 8 is added, next is 9 and codes become 4
            // bits wide.
            if (next > (1 << codeSize) && codeSize < 12) ++codeSize;
        } else {
            // The table is full at 4096 codes. Clear goes out at the old width, and only then are
            // table and width reset, in step with the decoder.
            emit(clear);
            dict.clear();
            next = end + 1;
            codeSize = minCode + 1;
        }
        prefix = k;
    }
    if (prefix >= 0) emit(prefix);
    emit(end);
    if (accBits > 0) data.push_back(static_cast<std::uint8_t>(acc));

    b.push_back(static_cast<std::uint8_t>(minCode));
    // GIF data is cut into blocks of at most 255 bytes, each led by its length; the zero after the
    // loop ends the list.
    for (std::size_t i = 0; i < data.size(); i += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - i);
        b.push_back(static_cast<std::uint8_t>(n));
        b.insert(b.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                 data.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    b.push_back(0);
    b.push_back(0x3B);
    return b;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // too, because buffered data may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

}  // namespace gen
