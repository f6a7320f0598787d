// The lens-flare art of the sample track: four white textures with smooth
// alpha (the flare colours come from the lighting file), and the sun flare's
// elements spread along the line from the sun through the screen centre.
#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sample_track.h"

namespace sample {

namespace {

const int FLARE_SIZE = 64;

float smooth(float edge0, float edge1, float x) {
    float t = std::min(1.0f, std::max(0.0f, (x - edge0) / (edge1 - edge0)));
    return t * t * (3 - 2 * t);
}

// White pixels whose alpha is f(u, v), u and v from -1 to 1 across the image.
template <class F>
bool flare_texture(std::vector<File>* files, const char* name, F alpha) {
    std::vector<uint8_t> pixels((size_t)FLARE_SIZE * FLARE_SIZE * 4);
    for (int y = 0; y < FLARE_SIZE; y++)
        for (int x = 0; x < FLARE_SIZE; x++) {
            float u = (x + 0.5f) / FLARE_SIZE * 2 - 1, v = (y + 0.5f) / FLARE_SIZE * 2 - 1;
            float a = std::min(1.0f, std::max(0.0f, alpha(u, v)));
            uint8_t* p = &pixels[((size_t)y * FLARE_SIZE + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = (uint8_t)lroundf(a * 255);
        }
    return encode_pixels(files, name, pixels.data(), FLARE_SIZE, FLARE_SIZE, 4);
}

// Distance from the centre of a regular hexagon's edge measure: 1 on the
// edge of the hexagon inscribed in the unit circle.
float hexagon_radius(float u, float v) {
    float best = 0;
    for (int k = 0; k < 3; k++) {
        float angle = k * 3.14159265f / 3;
        best = std::max(best, fabsf(u * cosf(angle) + v * sinf(angle)));
    }
    return best / 0.8660254f;
}

}  // namespace

bool make_flare_art(std::vector<File>* files) {
    bool ok = true;
    ok &= flare_texture(files, "flare-glow.png", [](float u, float v) {
        float r = sqrtf(u * u + v * v);
        return powf(1 - smooth(0, 1, r), 2.2f);
    });
    ok &= flare_texture(files, "flare-ring.png", [](float u, float v) {
        float r = sqrtf(u * u + v * v);
        float d = fabsf(r - 0.8f) / 0.07f;
        return (1 - smooth(0, 1, d)) * 0.9f + (1 - smooth(0, 0.8f, r)) * 0.08f;
    });
    ok &= flare_texture(files, "flare-hex.png", [](float u, float v) {
        float h = hexagon_radius(u, v);
        return (1 - smooth(0.82f, 0.92f, h)) * (0.35f + 0.45f * smooth(0.4f, 0.9f, h));
    });
    ok &= flare_texture(files, "flare-streak.png", [](float u, float v) {
        float across = 1 - smooth(0, 0.08f, fabsf(v));
        float along = 1 - smooth(0.1f, 1, fabsf(u));
        return across * along;
    });
    return ok;
}

std::string sun_flare_lines(const float sun[3]) {
    // a (sideways), b (along the line: 1 at the sun, -1 opposite), colour,
    // size at depth 1, texture: a large glow at the sun, then ghosts.
    struct Element {
        float a, b, r, g, bl, size;
        const char* texture;
    } elements[] = {
        {0, 1.0f, 1.0f, 0.95f, 0.82f, 0.42f, "flare-glow.png"},
        {0, 1.0f, 0.9f, 0.92f, 1.0f, 0.55f, "flare-streak.png"},
        {0, 0.55f, 0.55f, 0.75f, 1.0f, 0.11f, "flare-hex.png"},
        {0, 0.25f, 0.7f, 1.0f, 0.65f, 0.06f, "flare-hex.png"},
        {0, -0.15f, 1.0f, 0.8f, 0.5f, 0.14f, "flare-ring.png"},
        {0, -0.45f, 0.5f, 0.7f, 1.0f, 0.17f, "flare-hex.png"},
        {0, -0.75f, 1.0f, 0.65f, 0.85f, 0.08f, "flare-hex.png"},
        {0, -1.0f, 0.65f, 0.85f, 1.0f, 0.32f, "flare-ring.png"},
    };
    std::string text;
    char line[256];
    for (const Element& e : elements) {
        snprintf(line, sizeof line, "flare_element [ %g %g ] [ %g %g %g ] %g %s\n", e.a, e.b, e.r, e.g, e.bl,
                 e.size, data_name(e.texture).c_str());
        text += line;
    }
    snprintf(line, sizeof line, "flare_vector [ %g %g %g ]\n", sun[0], sun[1], sun[2]);
    return text + line;
}

}  // namespace sample
