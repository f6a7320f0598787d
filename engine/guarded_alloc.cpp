// Allocation that never returns NULL, and the fatal path on exhausted memory.
#include "engine/core_utils.h"

#include <cstdio>
#include <cstdlib>

namespace {

void do_nothing() {}

void print_message_box(const char* title, const char* text) {
    fprintf(stderr, "%s: %s\n", title, text);
}

void* default_realloc(void* block, size_t bytes) {
    return realloc(block, bytes);
}

}  // namespace

void (*out_of_memory_close_sound)() = do_nothing;
void (*out_of_memory_destroy_window)() = do_nothing;
void (*out_of_memory_message_box)(const char* title, const char* text) = print_message_box;
void* (*core_realloc)(void* block, size_t bytes) = default_realloc;

void exit_out_of_memory() {
    // A hook that runs out of memory itself must not come back here forever.
    static bool exiting = false;
    if (!exiting) {
        exiting = true;
        if (out_of_memory_close_sound) out_of_memory_close_sound();
        if (out_of_memory_destroy_window) out_of_memory_destroy_window();
        if (out_of_memory_message_box) out_of_memory_message_box("Error", "Out of virtual memory");
    }
    exit(1);
}

void* alloc_or_die(size_t bytes) {
    void* block = core_realloc(nullptr, bytes ? bytes : 1);
    if (!block) exit_out_of_memory();
    return block;
}
