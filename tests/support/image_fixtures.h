// Image files made at run time for tests and benchmarks.
#pragma once
#include <string>
#include <vector>

// Pixels (c channels a pixel, 3 or 4) in the predictive Z6/Z7 format, as a
// writer of our tools would: each sample minus its prediction, modulo 256.
std::string encode_predictive(const std::vector<unsigned char>& px, int w, int h, int c);

struct FontRecord;
// A digit font of ten `cell` x `height` cells, opaque: black digits inside
// a white rim `rim` pixels wide.  The record points at px, which the
// caller keeps.
void make_test_digits(FontRecord* font, int cell, int height, int rim, std::vector<unsigned char>& px);

// A 2:1 title picture for measuring how it is cropped, as PNG bytes: red
// is 255 u and green 255 v of the pixel's place (u from the left, v from
// the top), blue 255 in bands of band_fraction along all four edges.
std::string banded_title_png(int width = 512, int height = 256, float band_fraction = 1.0f / 32);

// The peak signal-to-noise ratio of two 8-bit pictures of one size, dB
// (infinite when they are equal).
double psnr(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b);
