/*
 * Computes small test pictures in memory from simple formulas, packs two kinds of them into file
 * bytes, and measures how close two pictures are. The functions share no state and can be called
 * in any order. Pixels lie row by row with their channels side by side.
 */
#include "tests/support/image_fixtures.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "engine/fonts.h"
#include "engine/png_files.h"

std::string encode_predictive(const std::vector<unsigned char>& px, int w, int h, int c) {
    std::string out = (c == 3 ? "Z6\n" : "Z7\n") + std::to_string(w) + " " +
                      std::to_string(h) + "\n";
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int k = 0; k < c; k++) {
                // The same channel k at another pixel.
                auto at = [&](int xx, int yy) { return (int)px[((size_t)yy * w + xx) * c + k]; };
                int p;
                if (x == 0 && y == 0) p = 0;
                else if (y == 0) p = at(x - 1, 0);
                else if (x == 0) p = at(0, y - 1);
                else {
                    // Left plus above minus the corner, clamped: 240 + 250 - 200 = 290 predicts
                    // 255.
                    p = at(x, y - 1) + at(x - 1, y) - at(x - 1, y - 1);
                    p = p < 0 ? 0 : p > 255 ? 255 : p;
                }
                // The cast wraps: sample 3 with prediction 250 stores 9, and 250 + 9 comes back to
                // 3 modulo 256.
                out += (char)(unsigned char)(at(x, y) - p);
            }
    return out;
}

void make_test_digits(FontRecord* f, int cell, int height, int rim, std::vector<unsigned char>& px) {
    memset(f, 0, sizeof *f);
    int w = cell * 10;
    px.assign((size_t)w * height * 4, 0);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < w; x++) {
            int cx = x % cell;
            bool edge = cx < rim || cx >= cell - rim || y < rim || y >= height - rim;
            unsigned char* p = &px[((size_t)y * w + x) * 4];
            p[0] = p[1] = p[2] = edge ? 255 : 0;
            p[3] = 255;
        }
    // Resizing px later would leave this pointer dangling.
    f->pixels = px.data();
    f->width = w;
    f->height = height;
    for (int d = 0; d < 10; d++) {
        float* uv = f->glyph_uv['0' + d];
        // Left, top, right, bottom as fractions of the strip: digit 3 spans u 0.3 to 0.4.
        uv[0] = (float)d * cell / w, uv[1] = 0, uv[2] = (float)(d + 1) * cell / w, uv[3] = 1;
    }
}

std::string banded_title_png(int width, int height, float band_fraction) {
    std::vector<unsigned char> px((size_t)width * height * 4);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            // Taken at pixel centres, so u and v stay strictly between 0 and 1.
            float u = (x + 0.5f) / width, v = (y + 0.5f) / height;
            bool band = u < band_fraction || u > 1 - band_fraction || v < band_fraction || v > 1 - band_fraction;
            unsigned char* p = &px[((size_t)y * width + x) * 4];
            p[0] = (unsigned char)(255 * u + 0.5f);
            p[1] = (unsigned char)(255 * v + 0.5f);
            p[2] = band ? 255 : 0;
            p[3] = 255;
        }
    unsigned char* bytes = nullptr;
    size_t size = 0;
    if (!encode_png(px.data(), width, height, 4, &bytes, &size)) return std::string();
    std::string png((const char*)bytes, size);
    free(bytes);
    return png;
}

// b must be at least as long as a, and a must not be empty.
double psnr(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); i++) sum += double(int(a[i]) - int(b[i])) * (int(a[i]) - int(b[i]));
    const double mse = sum / a.size();
    return mse == 0 ? INFINITY : 10 * log10(255.0 * 255.0 / mse);
}
