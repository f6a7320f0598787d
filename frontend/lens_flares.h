// Lens flares of the track's lighting: after the world is drawn each flare
// in view is tested against one read-back pixel of the frame (near white,
// and nothing in front of the light), faded near the screen edges, and its
// elements drawn as additive squares along the line from the light through
// the screen centre.
#pragma once

struct LensFlare;

// Pixels read back by the flare pass since start (colour and depth count
// one each).
extern int flare_pixel_reads;

// Where the test pixel of a flare comes from: the frame (the game) or a
// table (tests).
struct FlarePixelSource {
    void (*colour)(int x, int y, unsigned char rgb[3]);
    float (*depth)(int x, int y);   // the depth buffer's value 0..1
};
extern const FlarePixelSource frame_pixels;

// A depth-buffer value turned into a linear depth 0..1 between the near
// and far planes n and f (0 when f is not beyond n).
float depth_to_linear(float d, float n, float f);

// Visibility 0..1 of a flare for the camera at eye with rotation R (columns
// right, up, back), a view of half extents W, H at depth 1 in a viewport of
// width x height pixels; writes the flare's screen position and visibility.
float flare_visibility(LensFlare* flare, const float eye[3], const float R[9], float W, float H, int width,
                       int height, const FlarePixelSource& pixels);

// The whole pass over track_flares, with the identity modelview and the
// depth function ALWAYS; nothing when Enable Lens Flares is "No".
void draw_lens_flares(const float eye[3], const float R[9]);
