// Screenshots: numbered PNG files "screenshotNNN.png" in the user's folder.
// The Screenshot key asks for one; the next drawn frame is saved at the
// point where the video writer reads it (world, HUD and overlay, before the
// pause texts and the menus), so a screenshot equals that frame's video
// image.
#pragma once

// The number the next screenshot takes; 0 or less: not yet determined.
extern int screenshot_number;
// A screenshot was asked for and the next drawn frame takes it.
extern int screenshot_requested;

// The highest number n of the names "screenshot<n>..." (".ppm" and ".png"
// alike, as soon as the number reads) plus 1; 1 when there is none.
// Numbers above 999999 are ignored.
int screenshot_number_after(const char* const* names);

// The number of the next screenshot, taken from the data file list the
// first time, then counted on.
int take_screenshot_number();

// The Screenshot key: the next drawn frame is saved.
void save_screenshot();

// Writes "@screenshot%03d.png" with the next number from 8-bit RGB pixels
// (bottom row first) and posts "Saved \"screenshot%03d.png\"" when the file
// was written.  1 when written.
int write_screenshot(const unsigned char* pixels, int width, int height);
