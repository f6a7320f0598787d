/*
 * Copies drawn frames out as a video stream or screenshot, and sound blocks into a file.
 * capture_drawn_frame reads the picture once and gives the same pixels to both picture writers;
 * write_video_frame turns them top first in a second buffer and sends header and rows together. A
 * failed write sets video_stream_stopped, after which no more frames are read for video. The audio
 * calls share audio_stream and run in the order open, write per step, close.
 */
#include "frontend/recording.h"

#include <GL/gl.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "engine/engine_settings.h"
#include "engine/streams.h"
#include "frontend/screenshots.h"
#include "platform/velk.h"

int video_output_fd = 1;
int video_stream_stopped = 0;

namespace {

Stream* audio_stream = nullptr;

// A buffer kept from frame to frame (a frame is megabytes); NULL when it
// can't grow to the size.
struct FrameBuffer {
    unsigned char* bytes = nullptr;
    size_t size = 0;
    // Grows but doesn't shrink. A failed realloc leaves the old bytes and size in place, so a
    // later, smaller frame can still use them. Growing may move the block, which makes earlier
    // pointers from here stale.
    unsigned char* reserve(size_t wanted) {
        if (wanted > size) {
            void* grown = realloc(bytes, wanted);
            if (!grown) return nullptr;
            bytes = static_cast<unsigned char*>(grown);
            size = wanted;
        }
        return bytes;
    }
};
// Two buffers, because the row flip copies from one into the other.
FrameBuffer read_back, stream_out;

// A pipe may accept part of the data, so the loop goes on from where the last write ended: 600 of
// 1000 bytes taken leaves 400 for the next round.
int write_all(int fd, const unsigned char* data, size_t count) {
    while (count > 0) {
        ssize_t n = write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as a failure too; otherwise a write that takes nothing would loop forever.
        if (n <= 0) return 0;
        data += n;
        count -= (size_t)n;
    }
    return 1;
}

}  // namespace

int write_video_frame(const unsigned char* pixels, int width, int height) {
    if (video_stream_stopped || width <= 0 || height <= 0) return 0;
    // The encoder reading the stream may exit at any time: a write to the
    // closed pipe then fails instead of ending the game.
    static int sigpipe_ignored = 0;
    if (!sigpipe_ignored) {
        signal(SIGPIPE, SIG_IGN);
        sigpipe_ignored = 1;
    }
    char header[48];
    int header_size = snprintf(header, sizeof header, "P6\n%d %d\n255\n", width, height);
    // At 640 by 480 a row is 1920 bytes and the header 15, so the whole frame takes 921615.
    size_t row = (size_t)width * 3;
    unsigned char* out = stream_out.reserve(header_size + row * height);
    if (!out) return 0;   // this frame is left out
    memcpy(out, header, header_size);
    // The rows come bottom first; the picture goes top first.
    for (int y = 0; y < height; y++)
        memcpy(out + header_size + row * y, pixels + row * (height - 1 - y), row);
    // A write that returns 0 sets no error, so an old errno would otherwise be logged as the
    // cause.
    errno = 0;
    if (!write_all(video_output_fd, out, header_size + row * height)) {
        velk_log("Video stream stopped: %s\n", errno ? strerror(errno) : "nothing written");
        video_stream_stopped = 1;
        return 0;
    }
    return 1;
}

void capture_drawn_frame(int write_video) {
    // The request is taken before anything can fail, so it isn't tried again on the next frame.
    int shot = screenshot_requested;
    screenshot_requested = 0;
    int video = write_video && !video_stream_stopped;
    if (!shot && !video) return;
    int width = viewport_size[0], height = viewport_size[1];
    unsigned char* pixels = nullptr;
    if (width > 0 && height > 0) pixels = read_back.reserve((size_t)width * height * 3);
    if (!pixels) {
        if (shot) take_screenshot_number();   // used up all the same
        return;
    }
    // The default alignment of 4 pads rows: at width 641 a row of 1923 bytes would take 1924 and
    // overrun the buffer sized above.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    if (shot) write_screenshot(pixels, width, height);
    if (video) write_video_frame(pixels, width, height);
}

// Ends a recording still open before starting the next. The device is opened even without a file,
// and a null or empty name counts as a file that can't be opened.
VelkSoundDevice* open_audio_recording(VelkWindow* window, const char* file_name) {
    if (audio_stream) close_audio_recording();
    audio_stream = file_name && *file_name ? open_stream(file_name, "wb") : nullptr;
    if (!audio_stream) velk_log("Can't open the audio recording file \"%s\"\n", file_name ? file_name : "");
    return velk_sound_open_readback(window, AUDIO_RECORD_RATE, AUDIO_RECORD_FRAMES);
}

void write_audio_block(VelkSoundDevice* device) {
    if (!audio_stream || !device) return;
    const uint8_t* block = velk_sound_read(device);
    if (block) write_bytes(audio_stream, block, AUDIO_BLOCK_BYTES);
}

// The stream is dropped even when closing fails, so the failure is reported once and a second call
// returns 1.
int close_audio_recording() {
    if (!audio_stream) return 1;
    int ok = close_stream(audio_stream);
    audio_stream = nullptr;
    if (!ok) velk_log("Can't write the audio recording\n");
    return ok;
}
