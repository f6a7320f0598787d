// The growable array behind every list of the game.
#include "engine/core_utils.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Does no range check; the index may equal count, the slot just past the last element. Both
// factors are widened before the multiplication so that the byte offset can't overflow an int.
char* element_address(const GrowArray* array, int index) {
    return static_cast<char*>(array->data) + size_t(index) * size_t(array->element_size);
}

// Makes room for one more element; 0 (and the array unchanged) when it can't.
int make_room(GrowArray* array) {
    if (array->count < array->capacity) return 1;
    if (array->element_size <= 0) return 0;
    // Capacity 0 means the array was freed or never given a block; it then starts at
    // GROW_ARRAY_START without doubling.
    int capacity = array->capacity > 0 ? array->capacity : GROW_ARRAY_START;
    if (array->capacity > 0) {
        // Tested before the doubling, which would otherwise overflow int.
        if (capacity > INT_MAX / 2) return 0;
        capacity *= 2;
    }
    void* data = core_realloc(array->data, size_t(capacity) * size_t(array->element_size));
    // The old block is still valid when realloc fails, so data and capacity change only after
    // success.
    if (!data) return 0;
    array->data = data;
    array->capacity = capacity;
    return 1;
}

void store_element(GrowArray* array, int index, const void* element) {
    // A null element adds one filled with zero bytes.
    if (element)
        memcpy(element_address(array, index), element, size_t(array->element_size));
    else
        memset(element_address(array, index), 0, size_t(array->element_size));
}

}  // namespace

void grow_array_init(GrowArray* array, int element_size, int capacity) {
    array->element_size = element_size > 0 ? element_size : 1;
    array->capacity = capacity > 0 ? capacity : 1;
    array->count = 0;
    array->data = alloc_or_die(size_t(array->capacity) * size_t(array->element_size));
}

int grow_array_append(GrowArray* array, const void* element) {
    if (!make_room(array)) return -1;
    int index = array->count++;
    store_element(array, index, element);
    return index;
}

int grow_array_insert(GrowArray* array, int index, const void* element) {
    if (index < 0 || index > array->count) return -1;
    if (!make_room(array)) return -1;
    // The ranges overlap, hence memmove. With 5 elements and index 2, three elements move to slots
    // 3 to 5; at index 5 nothing moves and the insert acts as an append.
    memmove(element_address(array, index + 1), element_address(array, index),
            size_t(array->count - index) * size_t(array->element_size));
    array->count++;
    store_element(array, index, element);
    return index;
}

void grow_array_remove(GrowArray* array, int index) {
    if (index < 0 || index >= array->count) return;
    // Closes the gap and keeps the order: removing index 1 of 4 moves two elements down.
    memmove(element_address(array, index), element_address(array, index + 1),
            size_t(array->count - index - 1) * size_t(array->element_size));
    array->count--;
}

void* grow_array_at(const GrowArray* array, int index) {
    if (index < 0 || index >= array->count) return nullptr;
    return element_address(array, index);
}

void grow_array_clear(GrowArray* array) {
    // The block and its capacity stay for reuse.
    array->count = 0;
}

void grow_array_free(GrowArray* array) {
    free(array->data);
    // element_size is kept, so a later append can start a new block.
    array->data = nullptr;
    array->capacity = 0;
    array->count = 0;
}
