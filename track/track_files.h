// Small helpers shared by the readers and writers of a track folder's files.
#pragma once

// New text (alloc_or_die; free it) "@" + folder + "/" + name.
char* track_file_path(const char* folder, const char* name);
// The same for the folder of track_folder; NULL when no folder is set.
char* current_track_file(const char* name);

// Posts a printf-style message line through show_message.
void track_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// 1 when a name read from a track file may be opened: an "@" name the file
// system's validator accepts.  Otherwise posts
// "Warning: %s: refused file name '%s'" and gives 0.
int track_name_ok(const char* name, const char* file);

// sscanf in the C locale, whatever the process locale.
int scan_text(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));

// 1 when all count values are finite.
int all_finite(const float* values, int count);

// The ground height of the loaded terrain at (x, z); 0 without a terrain.
float track_ground_height(float x, float z);
