// Recording a run: every drawn frame as a binary PPM image on standard
// output (--record-video, to be piped into an encoder), and the mixed sound
// through the readback driver, one block per fixed step, into a raw file
// (--record-audio), so that sound and picture stay in step whatever the
// real frame rate.
#pragma once
#include <cstdint>

struct VelkWindow;
struct VelkSoundDevice;

// ---- Video -----------------------------------------------------------------

// Where the frames go (standard output; tests point it at a pipe).
extern int video_output_fd;
// Set once a write failed: the stream has stopped for the rest of the run.
extern int video_stream_stopped;

// Writes "P6\n<w> <h>\n255\n" and the rows top first from 8-bit RGB pixels
// given bottom row first.  SIGPIPE is ignored from the first frame on, so a
// reader that goes away stops the stream with one log line instead of
// killing the game.  1 when the whole frame was written.
int write_video_frame(const unsigned char* pixels, int width, int height);

// The capture point of a drawn frame (after the view, HUD and overlay,
// before the pause texts and the menus; before velk_end_frame): reads the
// viewport (viewport_size) once and writes the screenshot asked for, and
// with write_video the video frame.  A buffer that can't be had skips both
// (a screenshot's number is used up all the same).
void capture_drawn_frame(int write_video);

// ---- Audio -----------------------------------------------------------------

enum {
    AUDIO_RECORD_RATE = 88320,    // samples per second
    AUDIO_RECORD_FRAMES = 690,    // stereo frames per block: one fixed step
    AUDIO_BLOCK_BYTES = 2 * AUDIO_RECORD_FRAMES,
};

// Opens the recording file ("wb"; a file that can't be opened gets one log
// line and the driver runs without writing) and the readback driver; the
// driver's device, or NULL when it can't open.
VelkSoundDevice* open_audio_recording(VelkWindow* window, const char* file_name);
// Appends the readback driver's next block (AUDIO_BLOCK_BYTES) to the file:
// once per fixed step run while the game is not paused and the view is not
// the title, whether or not the race stepped.  Nothing without a file.
void write_audio_block(VelkSoundDevice* device);
// Closes the recording file (the sound device is closed by its owner).
// 1 when the file holds everything written (or there was none).
int close_audio_recording();
