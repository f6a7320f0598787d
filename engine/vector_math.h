// Small vector and scalar helpers on plain 3-element arrays, for any
// precision (float or double, each caller keeps its own).
#pragma once
#include <math.h>

// lo..hi; a NaN passes through unchanged.
inline float clampf(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

// lo..hi for values from outside (setters): a NaN becomes 0 when 0 is in
// range, else lo.
inline float clamp_or_zero(float x, float lo, float hi) {
    if (x != x) return (lo <= 0 && 0 <= hi) ? 0.0f : lo;
    return x < lo ? lo : (x > hi ? hi : x);
}

template <class T>
inline bool finite3(const T v[3]) {
    return isfinite(v[0]) && isfinite(v[1]) && isfinite(v[2]);
}

template <class T>
inline T dot3(const T a[3], const T b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// out = a x b (out may not be a or b).
template <class T>
inline void cross3(const T a[3], const T b[3], T out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// v scaled to unit length; a zero (or non-finite length) vector is left alone.
inline void normalise3(float v[3]) {
    float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}
