// The loading and title screen: the title image filling the window (cropped
// at the sides, or at top and bottom on windows wider than 2:1), a progress
// message and the build label.  It is the title view when no track is
// loaded and the progress screen of the track loader and the race start.
#pragma once

// The build's label, "YYYY-MM-DD-HHMM snapshot", drawn at the bottom right;
// the program sets it at start-up ("" until then).
extern const char* build_label;

// Draws one whole screen into the current frame, in the frame that
// set_projection (frame width, height, Field Of View) made: black, the
// title image (title_texture; none when it is 0), the message at the top
// left ("" for none; a message is also written to the log file) and the
// build label.  Callers outside the main loop begin a frame, set the
// projection, call this and end the frame.  Leaves a modelview of its own.
void draw_loading_screen(const char* message);

// One textured quad at z 0: blending off, REPLACE, white, texture (0, 0) at
// (x0, y0), (0, 1) at (x0, y1), (1, 1) at (x1, y1), (1, 0) at (x1, y0);
// afterwards texture 0 is bound and texturing is off.
void draw_textured_quad(int texture, float x0, float y0, float x1, float y1);
