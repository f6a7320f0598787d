// The virtual file system: data roots, file names, the file index of loose
// files and ".saf" archive members, and the start-up check of the game data.
//
// Data roots, computed once at the first request, each ending in '/':
//   0: the user's folder, $XDG_DATA_HOME/Dirtvale/, else
//      $HOME/.local/share/Dirtvale/ (absent when neither is set);
//   1: the game data: $DV_HOME/ when DV_HOME is set, else the "data/" folder
//      beside the program file.
// When the user's folder is absent the game data become root 0.
//
// Names: "@rest" is a data name; reading tries every root (and "rest.gz"),
// then the file index (loose files and archive members, lower priority
// first); writing creates "rest" in the first root that takes it, with its
// folders.  Any other name is a plain path, used unchanged.
//
// Names that come from outside (data files, demos, the network) must pass
// is_safe_data_name before they are opened; open_outside_name does both.
#pragma once
#include <stdint.h>

struct Stream;

struct FileIndexEntry {
    char* path;         // the file to open (an archive's path is shared by its members)
    char* name;         // lookup key: relative to the root, or the member's name
    int32_t offset;     // byte offset of the data in path
    int32_t size;       // bytes of data
    int32_t priority;   // root number, or archive number counted on after the roots
};

// The index-th data root, or NULL past the last.
const char* data_root(int index);
// New text (free with free()) of a then b, every '\' turned into '/' and runs
// of '/' collapsed; NULL when either is NULL or memory runs out.
char* join_path(const char* a, const char* b);

// 1 when name was opened into the Stream record, else 0 (used by open_stream).
int open_data_file(Stream* s, const char* name, const char* mode);
// 1 when path, or for reading path + ".gz", was opened into the Stream.
int open_file_path(Stream* s, const char* path, const char* mode);
// A mode is a write mode when it holds no 'r' or holds a '+'.
int is_write_mode(const char* mode);

// The file index: built once, on the first open_data_file or list_data_files.
void build_file_index();
// Number of the first entry named name (case ignored), or -1.
int find_index_entry(const char* name);
// The entry with that number, or NULL outside the index.
const FileIndexEntry* index_entry(int number);
int index_entry_count();
// Sorted, NULL-terminated list of the distinct names in the index.
const char* const* list_data_files();
// 1 with "name -> path" in buffer (cut to fit size - 1 bytes and a NUL),
// 0 for a number outside the index.
int describe_index_entry(int number, char* buffer, int size);

// Renames a file ("@rest" names live in root 0) atomically over any file
// of the new name, then syncs the folder so that the new name survives a
// power cut; 1 when renamed.  No folder is created.
int rename_data_file(const char* old_name, const char* new_name);

// Syncs the folder that holds the file at this path (a rename is only
// durable once its folder is); 1 when synced.
int sync_folder_of(const char* path);

// Start-up: creates the user's folder, names the log file "lastlog.txt" in
// it, and checks that a data root holds the game's base archive "zzzz.saf"
// (its digest compiled in).  1 when found, else 0.
int find_game_data();
// Opens the user's folder in the desktop's file manager (xdg-open).
void open_home_folder();

// The one validator of names that come from data files, demos or the
// network: 1 only for "@" names whose rest is not empty, not absolute, holds
// no '\', no empty segment ("a//b", a trailing '/') and no ".." segment.
// A texture name's "!" prefix is taken off before checking.
int is_safe_data_name(const char* name);
// 1 when the outside name passes is_safe_data_name; otherwise posts the
// warning "Warning: refused file name ..." and gives 0.
int check_outside_name(const char* name);
// Opens an outside name as open_stream does after checking it with
// is_safe_data_name; a refused name gives a warning in the message log and
// NULL.
Stream* open_outside_name(const char* name, const char* mode);

// Tests: forget the roots and the file index, so the next request computes
// them again from the environment (DV_HOME, XDG_DATA_HOME, HOME).
void reset_file_system_for_tests();
