// The configuration file "@config": one "key=value" line per setting, read
// once at start-up (before the command line is parsed) and written whole at
// exit.  The key is everything before the first '=' exactly; the value
// everything after it less trailing carriage returns and line feeds.  Lines
// longer than 1023 bytes, lines without '=', unknown keys and values that
// don't read are skipped one by one.  The bike-setup keys come first, then
// the game keys, the 40 gates (slot00..slot39) and the server history
// (server_name_hist00..15).  --password is never stored.
#pragma once

struct Stream;

enum { CONFIG_LINE_MAX = 1023 };

// Reads "@config" when it exists; nothing happens otherwise.
void read_config();
// Applies one line's key and value (read_config's work per line).
void apply_config_line(const char* key, const char* value);
// Writes every setting to "@config" through a temporary file renamed over
// the old one, so an interrupted write leaves the old file whole.  1 when
// written; 0 (and one log line) when it could not be.
int write_config();

// Reads a file of "key=value" lines (the configuration, setup files): for
// each line of at most CONFIG_LINE_MAX bytes that holds a '=', apply gets
// the key and the value without its trailing carriage returns and line
// feeds.  A longer line is skipped to its end.
void read_setting_lines(Stream* stream, void (*apply)(const char* key, const char* value));

// Numbers of the configuration, setup files and the command line.  A whole
// number takes the leading digits (after blanks and a sign) as "%d" does,
// clamped to int range: 1 when there were digits.  A float reads as "%f":
// 1 when it read and is finite.
int read_whole_number(const char* text, int* value);
int read_finite_float(const char* text, float* value);
// A number converted to int toward zero, kept within int range (NaN: 0).
int truncate_to_int(double value);

// Tests: called after each of the ten groups of lines write_config writes
// (1..10, the file still under its temporary name) and with 0 once the new
// file has replaced the old one.  NULL (the default) for none.
extern void (*config_write_hook)(int step);
