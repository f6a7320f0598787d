/*
 * Feeds one file at a time into the reliable channel, driven by the shared upload variables.
 * start_file_upload checks the name, opens the file and queues the request; pace_file_upload,
 * called again and again, then queues one piece per interval while upload_ready is set. When a
 * read gives nothing more, the stream is closed and the naming command, kept in upload_text since
 * the start, is queued last. An open upload_stream is what marks a transfer as running.
 */
#include "net/upload.h"

#include <string.h>

#include "engine/core_utils.h"
#include "engine/file_system.h"
#include "engine/game_clock.h"
#include "engine/streams.h"
#include "net/reliable.h"
#include "race/online_state.h"

Stream* upload_stream = nullptr;
char upload_text[UPLOAD_TEXT_SIZE];
int upload_ready = 0;
double upload_next_time = 0;

namespace {

const char OUTGOING_PREFIX[] = "@outgoing/";
const char NAME_COMMAND[] = "namefile ";
const char PART_COMMAND[] = "sendpart -";
// Without the NUL, so the file's bytes follow the '-' directly: 10 bytes here and at most 256
// after them.
const int PART_COMMAND_BYTES = sizeof PART_COMMAND - 1;

int name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// Letters, digits, '_' and '.', and not only dots (nor empty), which would
// name the folder itself or the one above it.
int acceptable_name(const char* name) {
    int other_than_dot = 0;
    for (const char* p = name; *p; p++) {
        if (!name_character(*p)) return 0;
        if (*p != '.') other_than_dot = 1;
    }
    return other_than_dot;
}

}  // namespace

void drop_file_upload() {
    if (upload_stream) close_stream(upload_stream);
    upload_stream = nullptr;
    upload_text[0] = 0;
}

void start_file_upload(const char* line) {
    if (!race_online()) {
        show_message("Not connected to server");
        return;
    }
    // Skips the command word and the blanks around it. The name is the whole rest of the line, so
    // a trailing blank makes acceptable_name refuse it.
    const char* p = line;
    while (*p == ' ' || *p == '\t') p++;
    while (*p && *p != ' ' && *p != '\t') p++;
    while (*p == ' ' || *p == '\t') p++;
    const char* name = p;
    if (!acceptable_name(name)) {
        show_message("Filename may only contain alphanumeric characters, '_' or '.'");
        return;
    }
    // The 9 bytes of "namefile " and 457 of name make 466, RELIABLE_PAYLOAD_LIMIT.
    if (strlen(name) > UPLOAD_NAME_LIMIT) {
        show_message("Filename too long");
        return;
    }
    if (upload_stream) {
        drop_file_upload();
        show_message("Stopping previous transfer");
    }
    // The buffer holds the path only for the opening; the closing command replaces it below.
    snprintf(upload_text, sizeof upload_text, "%s%s", OUTGOING_PREFIX, name);
    upload_stream = open_outside_name(upload_text, "rb");
    if (!upload_stream) {
        upload_text[0] = 0;
        show_message("Can't open file");
        return;
    }
    snprintf(upload_text, sizeof upload_text, "%s%s", NAME_COMMAND, name);
    queue_reliable(INNER_COMMAND, "sendfile", 8);
    show_message("Sending file");
}

void pace_file_upload() {
    if (!upload_ready || game_time < upload_next_time || !upload_stream) return;
    // Counted from now and not from the last due time, so a late call doesn't cause a burst of
    // pieces.
    upload_next_time = game_time + UPLOAD_INTERVAL;
    uint8_t piece[PART_COMMAND_BYTES + UPLOAD_PIECE];
    memcpy(piece, PART_COMMAND, PART_COMMAND_BYTES);
    int n = read_bytes(upload_stream, piece + PART_COMMAND_BYTES, UPLOAD_PIECE);
    if (n > 0) {
        queue_reliable(INNER_COMMAND, piece, PART_COMMAND_BYTES + n);
        return;
    }
    // No bytes can mean the end of the file or a read error; only the end may send the name.
    if (stream_failed(upload_stream)) {
        // The server must not name a file that stopped short.
        drop_file_upload();
        show_message("Can't read file");
        return;
    }
    close_stream(upload_stream);
    upload_stream = nullptr;
    queue_reliable(INNER_COMMAND, upload_text, int(strlen(upload_text)));
}
