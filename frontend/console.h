// The console: the message log shown full-screen with the input line below
// it, where the player types commands ('/' or '\' first) and chat lines.
// The console screen draws from the records here; its key handler edits the
// input line, walks the history of typed lines and scrolls the log.
#pragma once
#include "engine/widgets.h"

enum {
    CONSOLE_LINE_LENGTH = 119,      // characters of a typed line
    CONSOLE_HISTORY_LINES = 100,    // line 0 (the edited line) and 99 earlier
    CONSOLE_SHOWN_LINES = 50,       // message lines on the console screen
    CONSOLE_SCROLL_MAX = 950,       // the 1000-line ring less the lines shown
};

// The input line: prompt "> ", insert mode, its text in console_line_text.
extern TextFieldWidget console_line;
extern char console_line_text[CONSOLE_LINE_LENGTH + 1];

// Typed lines: line 0 holds the line being edited while the player browses
// the history, lines 1.. the earlier lines, the most recent first.
// console_history_count lines are in use (1..100); console_history_pos is
// the line now shown in the input (0..count - 1).
extern char console_history[CONSOLE_HISTORY_LINES][CONSOLE_LINE_LENGTH + 1];
extern int console_history_count;
extern int console_history_pos;

// How many lines the console screen is scrolled back from the newest
// message (0..950).  The screen shows ring lines message_head + i -
// console_scroll - 50 for i = 0..49 (wrapped into the ring), and the scroll
// sign in place of the bottom line while scrolled back.
extern int console_scroll;

// The game_time of the last chat line accepted (chat is refused within 2 s
// of it).
extern double last_chat_time;

// The console screen's key handler (a key code of the event queue, compared
// with menu_keys): Enter runs the line, Up and Down walk the history, Page
// Up and Page Down scroll the log, every other key edits the input line.
void console_line_key(int key);

// Runs one finished line: a command, or chat.  1 when the line was taken
// (the caller clears it and keeps it in the history), 0 when it was refused
// and stays in the input.
int run_console_line(const char* line);

// The exhaust pipe of a `pipe` line for an engine class: the class's
// defaults (four-stroke "250f" and "450f": length 5.0 ft, spread 0.918 ft,
// gain -0.85; every other class 1.75, 0.3, -0.75; taps 0 to 15), replaced
// from the left by the numbers the text holds ("%f %f %f %d %d").  0 when a
// length, spread or gain reads but is not finite.
struct PipeShape;
int read_pipe_shape(const char* engine_class, const char* text, PipeShape* shape);

// Writes "@" + track_folder + ".trackinfo" in the user's folder (the
// savetrackinfo command).  1 when the file was written.
int save_track_info();

// Puts the console back as the program starts it: empty input and history,
// no scroll, chat open.
void reset_console();
