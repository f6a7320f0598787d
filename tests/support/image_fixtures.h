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
