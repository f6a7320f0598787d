// The message channel: every line the player may see goes to the log file
// and into the ring the console and the heads-up display show.
#include "engine/core_utils.h"

#include "engine/game_clock.h"
#include "platform/log_options.h"

#include <cstring>

char message_ring[MESSAGE_RING_LINES][MESSAGE_LINE_BYTES];
int message_head = 0;
int message_visible = 0;
double message_expiry = 0.0;
int message_line_limit = 5;

int show_message(const char* text) {
    if (!text) text = "";
    size_t length = strlen(text);
    const char* reset = strchr(text, 27) ? "\033[0m" : "";
    if (length > 0 && text[length - 1] == '\n')
        velk_log("%s%s", text, reset);
    else
        velk_log("%s%s\n", text, reset);

    if (message_head < 0 || message_head >= MESSAGE_RING_LINES) message_head = 0;
    size_t kept = length < MESSAGE_LINE_BYTES - 1 ? length : MESSAGE_LINE_BYTES - 1;
    memcpy(message_ring[message_head], text, kept);
    message_ring[message_head][kept] = 0;
    message_head = (message_head + 1) % MESSAGE_RING_LINES;

    // The overlay never shows more lines than the ring holds.
    int limit = message_line_limit < MESSAGE_RING_LINES ? message_line_limit : MESSAGE_RING_LINES;
    if (message_visible < limit) message_visible++;
    message_expiry = game_time + 2.0;
    return message_visible;
}

void clear_message_ring() {
    memset(message_ring, 0, sizeof message_ring);
    message_head = 0;
}
