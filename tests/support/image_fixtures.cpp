#include "tests/support/image_fixtures.h"

std::string encode_predictive(const std::vector<unsigned char>& px, int w, int h, int c) {
    std::string out = (c == 3 ? "Z6\n" : "Z7\n") + std::to_string(w) + " " +
                      std::to_string(h) + "\n";
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int k = 0; k < c; k++) {
                auto at = [&](int xx, int yy) { return (int)px[((size_t)yy * w + xx) * c + k]; };
                int p;
                if (x == 0 && y == 0) p = 0;
                else if (y == 0) p = at(x - 1, 0);
                else if (x == 0) p = at(0, y - 1);
                else {
                    p = at(x, y - 1) + at(x - 1, y) - at(x - 1, y - 1);
                    p = p < 0 ? 0 : p > 255 ? 255 : p;
                }
                out += (char)(unsigned char)(at(x, y) - p);
            }
    return out;
}
