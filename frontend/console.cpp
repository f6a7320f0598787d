// The console's line editor, its commands and chat.
#include "frontend/console.h"

#include <cstring>

TextFieldWidget console_line = {"> ", CONSOLE_LINE_LENGTH, console_line_text, 0, 1, {-1, -1, -1, -1}};
char console_line_text[CONSOLE_LINE_LENGTH + 1];
char console_history[CONSOLE_HISTORY_LINES][CONSOLE_LINE_LENGTH + 1];
int console_history_count = 1;
int console_history_pos = 0;
int console_scroll = 0;
double last_chat_time = 0.0;

void reset_console() {
    memset(console_line_text, 0, sizeof console_line_text);
    console_line.caret = 0;
    memset(console_history, 0, sizeof console_history);
    console_history_count = 1;
    console_history_pos = 0;
    console_scroll = 0;
    last_chat_time = 0.0;
}

void console_line_key(int key) { text_field_key(&console_line, key); }

int run_console_line(const char*) { return 0; }

int save_track_info() { return 0; }
