/*
 * Writes timestamped lines to one log file and looks up bracketed settings in an environment
 * string. The first message passes through the choice of a path, and log_opened then marks that
 * choice as made, whether or not a file came of it. Later messages go straight to the control-byte
 * check and then, under log_mutex, to the file. The option readers search a private copy of the
 * environment text and report unreadable values through the same log.
 */
#include "platform/log_options.h"

#include "platform/clock.h"

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace {

const char NAMING_PREFIX[] = "VELK_LOGFILE=";
const size_t NAMING_PREFIX_LENGTH = sizeof(NAMING_PREFIX) - 1;
const char CONTROL_BYTE = 0x13;

FILE* log_file = nullptr;
std::atomic<bool> log_opened{false};
std::atomic<bool> log_flush{true};
// Closing must not race a line being written from the window or mixing
// thread.
std::mutex log_mutex;

// An open mode from the environment is used only when it is a write or
// append mode; anything else keeps the mode the path asked for.
bool is_write_mode(const char* mode) {
    if (mode[0] != 'w' && mode[0] != 'a') return false;
    for (const char* c = mode + 1; *c; c++)
        if (*c != 'b' && *c != '+' && *c != 't') return false;
    return strlen(mode) <= 4;
}

void open_log_file(const char* path) {
    const char* mode = "w";
    if (path[0] == '>' && path[1] == '>') {
        mode = "a";
        path += 2;
    } else if (path[0] == '>') {
        path += 1;
    }
    const char* flags = getenv("VELK_LOGFILE_FLAGS");
    if (flags && is_write_mode(flags)) mode = flags;
    log_file = fopen(path, mode);
    // Set before the two messages below: with the flag still false, the nested velk_log would come
    // back here and open the file without end. log_mutex is not held here, as velk_log takes it
    // itself.
    log_opened = true;
    velk_log("Logfile \"%s\" opened\n", path);
    velk_log("VELK 0.31\n");
}

void write_prefix() {
    int seconds = 0, microseconds = 0;
    velk_get_time(&seconds, &microseconds);
    // 3725 seconds and 250000 microseconds print as [1:02:05.25].
    fprintf(log_file, "[%d:%02d:%02d.%02d] ", seconds / 3600, (seconds / 60) % 60, seconds % 60,
            microseconds / 10000);
}

// The caller holds log_mutex and has checked log_file. fflush comes first, since fsync only
// reaches bytes that have left the stdio buffer.
void commit_log() {
    fflush(log_file);
    fsync(fileno(log_file));
}

const char* options_text() {
    static const char* text = nullptr;
    static std::once_flag once;
    // The copy is made once even when threads ask together, so later changes to the environment
    // have no effect.
    std::call_once(once, [] {
        const char* env = getenv("VELK_OPTIONS");
        text = strdup(env ? env : "");
        if (!text) text = "";
    });
    return text;
}

// The text right after "[name:" in the options, or NULL.
const char* find_option(const char* name) {
    char pattern[80];
    snprintf(pattern, sizeof pattern, "[%.60s:", name);
    const char* at = strstr(options_text(), pattern);
    return at ? at + strlen(pattern) : nullptr;
}

}  // namespace

void velk_log(const char* format, ...) {
    if (!log_opened) {
        // The first message decides the log file, once per process.
        if (!format) {
            log_opened = true;
            return;
        }
        const char* path = getenv("VELK_LOGFILE");
        bool naming = strncmp(format, NAMING_PREFIX, NAMING_PREFIX_LENGTH) == 0;
        if (naming && !path) path = format + NAMING_PREFIX_LENGTH;
        if (path) {
            open_log_file(path);
        } else {
            log_opened = true;
        }
        if (naming) return;
    }
    if (!format) {
        velk_close_log();
        return;
    }
    if (format[0] == CONTROL_BYTE) {
        if (strcmp(format + 1, "FLUSH") == 0) log_flush = true;
        else if (strcmp(format + 1, "NOFLUSH") == 0) log_flush = false;
        return;
    }
    std::lock_guard<std::mutex> lock(log_mutex);
    if (!log_file) return;
    write_prefix();
    if (strncmp(format, NAMING_PREFIX, NAMING_PREFIX_LENGTH) == 0) {
        // A naming message carries a path, which is never a format.
        fputs(format, log_file);
    } else {
        va_list args;
        va_start(args, format);
        vfprintf(log_file, format, args);
        va_end(args);
    }
    if (log_flush) commit_log();
}

void velk_close_log() {
    std::lock_guard<std::mutex> lock(log_mutex);
    // Marks the choice of a file as made, so a message after an early close cannot open one.
    log_opened = true;
    if (log_file) {
        fclose(log_file);
        log_file = nullptr;
    }
}

void velk_error(const char* text) {
    velk_log("Error: %s\n", text ? text : "");
}

int velk_option_bool(const char* name, int default_value) {
    const char* value = find_option(name);
    if (!value) return default_value;
    // The closing bracket is part of the comparison, so "[threaded:only]" is not read as on.
    if (strncmp(value, "yes]", 4) == 0 || strncmp(value, "on]", 3) == 0) return 1;
    if (strncmp(value, "no]", 3) == 0 || strncmp(value, "off]", 4) == 0) return 0;
    velk_log("unrecognized setting for %s\n", name);
    return default_value;
}

int velk_option_int(const char* name, int default_value) {
    const char* value = find_option(name);
    if (!value) return default_value;
    char* end = nullptr;
    long number = strtol(value, &end, 10);
    if (end == value) {
        velk_log("unrecognized setting for %s\n", name);
        return default_value;
    }
    // strtol stops at the closing bracket, so "44100]" gives 44100. Where long is wider than int,
    // larger values are pinned to the int limits instead of being cut.
    if (number > INT_MAX) return INT_MAX;
    if (number < INT_MIN) return INT_MIN;
    return int(number);
}
