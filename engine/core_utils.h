// Small services nearly everything uses: the message log that the console
// and the heads-up display show, allocation that never returns NULL, the
// growable array behind every list, string interning, the heap sort, the
// suffix swap for companion file names and the working-set set-up done when
// a race starts.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Message log ---------------------------------------------------------

enum { MESSAGE_RING_LINES = 1000, MESSAGE_LINE_BYTES = 128 };

// The newest 1000 message lines, each NUL-terminated and at most 127 bytes
// (colour escapes and a final '\n' kept).  Line message_head is written next.
extern char message_ring[MESSAGE_RING_LINES][MESSAGE_LINE_BYTES];
extern int message_head;        // 0..999
extern int message_visible;     // newest lines shown over the game, 0..message_line_limit
extern double message_expiry;   // game_time of the newest message + 2 s
extern int message_line_limit;  // most message lines shown at once (a setting)

// Posts one message line: to the log file (a line end added unless the text
// has one, a colour reset added when the text holds an escape) and to the
// ring; shows one more line up to message_line_limit.  Returns
// message_visible.
int show_message(const char* text);

// Empties every line of the ring (the program does it at start-up).
void clear_message_ring();

// ---- Guarded allocation --------------------------------------------------

// A new block of the size (free it with free); never NULL: exhausted memory
// ends the program through exit_out_of_memory.
void* alloc_or_die(size_t bytes);

// The fatal out-of-memory path: closes the sound, destroys the game window,
// shows the message box "Error" / "Out of virtual memory" and exits with
// status 1.  Loaders whose own allocations fail call it too.
[[noreturn]] void exit_out_of_memory();

// Set by the platform and the front end once sound, window and message box
// exist.  The defaults do nothing (sound, window) and print the message to
// standard error (message box).
extern void (*out_of_memory_close_sound)();
extern void (*out_of_memory_destroy_window)();
extern void (*out_of_memory_message_box)(const char* title, const char* text);

// Every block of alloc_or_die, the growable arrays and the interned texts
// comes from this function (realloc by default; with a NULL block it
// allocates).  Tests replace it to make allocations fail.
extern void* (*core_realloc)(void* block, size_t bytes);

// ---- Growable array ------------------------------------------------------

enum { GROW_ARRAY_START = 16 };

// Elements stored by value, back to back, found by index 0..count-1.  When an
// element is added to a full array the capacity doubles; when that fails the
// element is not added and the array stays as it was.  A zeroed GrowArray
// with its element_size set is a valid empty array.  The owner frees data.
struct GrowArray {
    void* data;
    int capacity;
    int count;
    int element_size;
};

// Makes an empty array with room for `capacity` elements (alloc_or_die).
void grow_array_init(GrowArray* array, int element_size, int capacity = GROW_ARRAY_START);
// Copies the element (NULL: a zeroed one) to the end; its index, or -1 when
// the array could not grow.
int grow_array_append(GrowArray* array, const void* element);
// Inserts the element (NULL: zeroed) at the index 0..count, moving the later
// ones up; the index, or -1 when the index is out of range or it could not grow.
int grow_array_insert(GrowArray* array, int index, const void* element);
// Removes the element at the index, moving the later ones down; out of range
// does nothing.
void grow_array_remove(GrowArray* array, int index);
// The element at the index, or NULL when out of range.
void* grow_array_at(const GrowArray* array, int index);
// count = 0; the storage stays.
void grow_array_clear(GrowArray* array);
// Frees the storage and zeroes the record (element_size kept).
void grow_array_free(GrowArray* array);

// Typed views of the elements.
template <class T>
inline T* grow_array_items(const GrowArray* array) {
    return static_cast<T*>(array->data);
}
template <class T>
inline T* grow_array_item(const GrowArray* array, int index) {
    return static_cast<T*>(grow_array_at(array, index));
}

// ---- Interning, sorting, names -------------------------------------------

// The texts interned so far (elements: const char*).
extern GrowArray intern_list;

// The one stored copy of the text (exact comparison); interned texts are
// never freed and are compared by pointer.
const char* intern_string(const char* text);

// Compare function: > 0 when the first element sorts after the second.
typedef int (*SortCompare)(const void* a, const void* b);

// Sorts count elements of element_size bytes in place, ascending; not
// stable, never allocates.
void heap_sort(void* base, int count, int element_size, SortCompare compare);

// When the name ends with old_ending: a new text (alloc_or_die; free it) of
// the name with that ending replaced by new_ending; otherwise NULL.
char* replace_suffix(const char* name, const char* old_ending, const char* new_ending);

// ---- Working set -----------------------------------------------------------

// The working-set range for a machine with the physical memory: 1 with
// minimum and maximum filled, 0 below 64 MB.  maximum = min(physical, 2 GB)
// - 32 MB, minimum = min(1 GB, maximum).
int working_set_range(uint64_t physical_bytes, uint32_t* minimum, uint32_t* maximum);

// Sets the process working-set range at race start and logs it.
void tune_working_set();
