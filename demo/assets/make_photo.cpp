// Draws the demo chat's photo, an evening town over a river at 1600 × 1200, and writes it as a JPEG
// (make_photo <out.jpg>). The build runs it, so the photo has its full resolution without a large
// committed file; fine detail (windows, rails, ripples) shows whether the viewer draws it sharp.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// libjpeg's header needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1200;
constexpr int kHorizon = 760;

struct Rgb {
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A small deterministic hash: the same picture at every build.
double noise(int x, int y) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<double>((h ^ (h >> 16)) & 0xffff) / 65535.0;
}

class Canvas {
public:
    Canvas() : pixels_(static_cast<std::size_t>(kWidth) * kHeight) {}

    void put(int x, int y, Rgb c) {
        if (x >= 0 && y >= 0 && x < kWidth && y < kHeight)
            pixels_[static_cast<std::size_t>(y) * kWidth + x] = c;
    }
    Rgb at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * kWidth + x]; }
    void rect(int x0, int y0, int x1, int y1, Rgb c) {
        for (int y = std::max(y0, 0); y < std::min(y1, kHeight); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, kWidth); ++x)
                put(x, y, c);
    }

    bool write(const char *path) const {
        std::FILE *file = std::fopen(path, "wb");
        if (file == nullptr)
            return false;
        jpeg_compress_struct info{};
        jpeg_error_mgr error{};
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        jpeg_stdio_dest(&info, file);
        info.image_width = kWidth;
        info.image_height = kHeight;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 85, TRUE);
        jpeg_start_compress(&info, TRUE);
        std::vector<JSAMPLE> line(static_cast<std::size_t>(kWidth) * 3);
        while (info.next_scanline < info.image_height) {
            const int y = static_cast<int>(info.next_scanline);
            for (int x = 0; x < kWidth; ++x) {
                const Rgb c = at(x, y);
                line[static_cast<std::size_t>(x) * 3] = static_cast<JSAMPLE>(std::clamp(c.r, 0.0, 255.0));
                line[static_cast<std::size_t>(x) * 3 + 1] = static_cast<JSAMPLE>(std::clamp(c.g, 0.0, 255.0));
                line[static_cast<std::size_t>(x) * 3 + 2] = static_cast<JSAMPLE>(std::clamp(c.b, 0.0, 255.0));
            }
            JSAMPROW row = line.data();
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        return std::fclose(file) == 0;
    }

private:
    std::vector<Rgb> pixels_;
};

void sky(Canvas &c) {
    const Rgb top{38, 52, 110}, middle{214, 104, 92}, low{252, 196, 120};
    for (int y = 0; y < kHorizon; ++y) {
        const double t = static_cast<double>(y) / kHorizon;
        const Rgb base = t < 0.6 ? mix(top, middle, t / 0.6) : mix(middle, low, (t - 0.6) / 0.4);
        for (int x = 0; x < kWidth; ++x) {
            const double dx = x - 1120.0, dy = y - 610.0;
            const double d = std::sqrt(dx * dx + dy * dy);
            Rgb p = base;
            if (d < 70)
                p = {255, 236, 190};
            else if (d < 260)
                p = mix(p, Rgb{255, 214, 150}, 0.55 * (1 - (d - 70) / 190));
            c.put(x, y, p);
        }
    }
}

void hills(Canvas &c) {
    const Rgb far{120, 78, 110}, near{70, 50, 88};
    for (int x = 0; x < kWidth; ++x) {
        const double top_far = 600 + 40 * std::sin(x / 170.0) + 18 * std::sin(x / 53.0 + 1.3);
        const double top_near = 680 + 30 * std::sin(x / 230.0 + 2.0) + 10 * std::sin(x / 31.0);
        for (int y = static_cast<int>(top_far); y < kHorizon; ++y)
            c.put(x, y, y >= top_near ? near : far);
    }
}

void town(Canvas &c) {
    int x = 20;
    int k = 0;
    while (x < kWidth - 20) {
        const int w = 60 + static_cast<int>(noise(k, 1) * 90);
        const int h = 90 + static_cast<int>(noise(k, 2) * 230);
        const Rgb wall = mix(Rgb{44, 40, 66}, Rgb{70, 58, 86}, noise(k, 3));
        c.rect(x, kHorizon - h, x + w, kHorizon, wall);
        // Lit and dark windows, 6 × 8 each: the detail a blurred picture loses first.
        for (int wy = kHorizon - h + 12; wy + 8 < kHorizon - 6; wy += 16)
            for (int wx = x + 8; wx + 6 < x + w - 6; wx += 12) {
                const bool lit = noise(wx, wy) > 0.45;
                c.rect(wx, wy, wx + 6, wy + 8, lit ? Rgb{255, 212, 120} : Rgb{30, 28, 46});
            }
        // A mast on every third roof.
        if (k % 3 == 0)
            c.rect(x + w / 2, kHorizon - h - 40, x + w / 2 + 2, kHorizon - h, wall);
        x += w + 6 + static_cast<int>(noise(k, 4) * 20);
        ++k;
    }
    // The embankment with its railing.
    c.rect(0, kHorizon, kWidth, kHorizon + 24, Rgb{58, 52, 64});
    c.rect(0, kHorizon - 14, kWidth, kHorizon - 12, Rgb{200, 190, 180});
    for (int px = 0; px < kWidth; px += 18)
        c.rect(px, kHorizon - 14, px + 2, kHorizon, Rgb{200, 190, 180});
}

void river(Canvas &c) {
    const int top = kHorizon + 24;
    for (int y = top; y < kHeight; ++y) {
        const double depth = static_cast<double>(y - top) / (kHeight - top);
        for (int x = 0; x < kWidth; ++x) {
            // The town mirrored in the water, broken up by ripples.
            const int ripple = static_cast<int>(6 * std::sin(y / 3.0 + x / 40.0) * (0.3 + depth));
            const int my = std::clamp(2 * top - y - 40, 0, kHorizon - 1);
            const int mx = std::clamp(x + ripple, 0, kWidth - 1);
            Rgb p = mix(c.at(mx, my), Rgb{24, 30, 60}, 0.35 + 0.45 * depth);
            if ((y / 2) % 7 == 0 && noise(x / 9, y) > 0.7)
                p = mix(p, Rgb{255, 220, 160}, 0.5);
            c.put(x, y, p);
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: make_photo <out.jpg>\n", stderr);
        return 2;
    }
    Canvas canvas;
    sky(canvas);
    hills(canvas);
    town(canvas);
    river(canvas);
    if (!canvas.write(argv[1])) {
        std::fprintf(stderr, "make_photo: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
