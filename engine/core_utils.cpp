// String interning, the heap sort, the suffix swap and the working set.
#include "engine/core_utils.h"

#include "platform/log_options.h"

#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

// Keeps one shared copy of each interned text, sorts arrays in place, builds file names with
// another ending and sets a memory limit from the size of physical memory. These jobs don't call
// each other. Only interning carries state from call to call, in this list, which holds pointers
// to the texts and not their characters.
GrowArray intern_list = {nullptr, 0, 0, int(sizeof(const char*))};

const char* intern_string(const char* text) {
    if (!text) text = "";
    // Fetched before the append below, which may move the list's storage; stored must not be used
    // after it.
    const char** stored = grow_array_items<const char*>(&intern_list);
    for (int i = 0; i < intern_list.count; i++)
        if (strcmp(stored[i], text) == 0) return stored[i];
    size_t bytes = strlen(text) + 1;
    char* copy = static_cast<char*>(alloc_or_die(bytes));
    memcpy(copy, text, bytes);
    // When the list can't grow the copy is still handed out, just not kept.
    const char* element = copy;
    grow_array_append(&intern_list, &element);
    return copy;
}

namespace {

void swap_elements(char* a, char* b, size_t size) {
    // Elements of any size pass through this small buffer in pieces: 150 bytes go as 64, 64 and
    // 22.
    char chunk[64];
    while (size > 0) {
        size_t n = size < sizeof chunk ? size : sizeof chunk;
        memcpy(chunk, a, n);
        memcpy(a, b, n);
        memcpy(b, chunk, n);
        a += n;
        b += n;
        size -= n;
    }
}

// Moves the element at index at down until neither child is larger. Both subtrees below it must
// already be heaps.
void sift_down(char* base, size_t at, size_t count, size_t size, SortCompare compare) {
    for (;;) {
        size_t left = 2 * at + 1;
        if (left >= count) return;
        size_t larger = left;
        size_t right = left + 1;
        if (right < count && compare(base + right * size, base + left * size) > 0) larger = right;
        if (compare(base + larger * size, base + at * size) <= 0) return;
        swap_elements(base + larger * size, base + at * size, size);
        at = larger;
    }
}

}  // namespace

void heap_sort(void* base, int count, int element_size, SortCompare compare) {
    if (count < 2 || element_size <= 0) return;
    char* bytes = static_cast<char*>(base);
    size_t n = size_t(count), size = size_t(element_size);
    // Elements from n / 2 on have no children, so building starts at the last parent: with 5
    // elements, i takes 1, then 0.
    for (size_t i = n / 2; i-- > 0;) sift_down(bytes, i, n, size, compare);
    // The root is the largest of the first end elements; it goes to the last of those places, and
    // the heap shrinks by one.
    for (size_t end = n; end > 1; end--) {
        swap_elements(bytes, bytes + (end - 1) * size, size);
        sift_down(bytes, 0, end - 1, size, compare);
    }
}

char* replace_suffix(const char* name, const char* old_ending, const char* new_ending) {
    if (!name || !old_ending || !new_ending) return nullptr;
    size_t name_length = strlen(name), old_length = strlen(old_ending);
    // Must precede the subtraction, which is unsigned and would wrap.
    if (old_length > name_length) return nullptr;
    size_t stem = name_length - old_length;
    if (memcmp(name + stem, old_ending, old_length) != 0) return nullptr;
    size_t new_length = strlen(new_ending);
    char* text = static_cast<char*>(alloc_or_die(stem + new_length + 1));
    memcpy(text, name, stem);
    memcpy(text + stem, new_ending, new_length + 1);
    return text;
}

int working_set_range(uint64_t physical_bytes, uint32_t* minimum, uint32_t* maximum) {
    const uint64_t MB = 1024 * 1024;
    if (physical_bytes < 64 * MB) return 0;
    // The 2 GB cap keeps both results within 32 bits: 4 GB gives 1024 to 2016 MB, while 512 MB
    // gives 480 for both.
    uint64_t p = physical_bytes < 2048 * MB ? physical_bytes : 2048 * MB;
    uint64_t high = p - 32 * MB;
    uint64_t low = high < 1024 * MB ? high : 1024 * MB;
    *minimum = uint32_t(low);
    *maximum = uint32_t(high);
    return 1;
}

void tune_working_set() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long page_size = sysconf(_SC_PAGE_SIZE);
    // sysconf returns -1 on failure; that counts as 0 bytes, so the limit is left alone.
    uint64_t physical = pages > 0 && page_size > 0 ? uint64_t(pages) * uint64_t(page_size) : 0;
    uint32_t minimum = 0, maximum = 0;
    if (!working_set_range(physical, &minimum, &maximum)) {
        velk_log("Working set left alone - less than 64 MB physical memory\n");
        return;
    }
    velk_log("Setting working set range to %u - %u\n", minimum, maximum);
    // The nearest the system offers is the resident-set limit; only the soft
    // limit is set, so a later race start can set it again.
    rlimit limit;
    bool ok = getrlimit(RLIMIT_RSS, &limit) == 0;
    if (ok) {
        rlim_t wanted = rlim_t(maximum);
        // setrlimit refuses a soft limit above the hard one.
        if (limit.rlim_max != RLIM_INFINITY && wanted > limit.rlim_max) wanted = limit.rlim_max;
        limit.rlim_cur = wanted;
        ok = setrlimit(RLIMIT_RSS, &limit) == 0;
    }
    velk_log(ok ? "Working set successfully updated\n" : "Working set update failed\n");
}
