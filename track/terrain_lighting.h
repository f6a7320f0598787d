// Baked lighting of the terrain, on the processor: the smooth normal of a
// height sample, the RGB shading of a rectangle of samples from the sun and
// ambient light (at half intensity, as the Terrain keeps it), and the shadow
// mask cast by the height field itself.  No graphics calls: the track
// generator and the ground's relighting after edits share these.
#pragma once

struct Terrain;
struct SceneLighting;

// Unit normal at sample (i, j): the sum of the eight unit normals of the
// triangles between the sample and its neighbours (positions from the
// unclamped indices, heights from the clamped samples), normalised.
// (0, 1, 0) on flat ground.
void vertex_normal(const Terrain* terrain, int i, int j, float out[3]);

// Recomputes the shading (and, with per-pixel lighting, the normal map) of
// the samples i0..i1 x j0..j1 (inclusive, clamped to the field) from the
// sun vector, sun colour and ambient light of `light` and the shadow mask:
// channel k = clamp(trunc(255 (sun_color[k] w (1 - shadow / 255) +
// ambient[k]) / 2), 0, 255), w = clamp(normal . sun_vector, 0, 1).
void shade_terrain_rect(Terrain* terrain, const SceneLighting* light, int i0, int j0, int i1,
                        int j1);

// The shadow mask (0 lit, 255 full shadow) of every sample for a sun in the
// direction sun_vector (towards the sun, need not be unit): a ray from just
// above each sample towards the sun is shadowed by the ground it passes
// under, fading in over the first half foot below the ground.  A sun at or
// below the horizon shadows everything.
void compute_terrain_shadows(Terrain* terrain, const float sun_vector[3]);
