// Input events: a code, a pressed-or-released flag and the platform time at
// which it happened, kept in one time-ordered ring per window.
//
// Codes: 0..255 characters (press only); VELK_CODE_KEY + scan code (set-1
// scan codes, extended keys + 0x100) for keys; the three mouse buttons; the
// close request; and device buttons, the device id (bits 16..30) OR the
// button index.  Bit 31 is never part of a code: in the ring it marks a
// release.
#pragma once
#include <cstdint>

enum {
    VELK_CODE_KEY = 0x1000,
    VELK_CODE_MOUSE_LEFT = 0x2000,
    VELK_CODE_MOUSE_MIDDLE = 0x2001,
    VELK_CODE_MOUSE_RIGHT = 0x2002,
    VELK_CODE_CLOSE = 0xdead,
};

const uint32_t VELK_RELEASED = 0x80000000u;
const int VELK_QUEUE_SIZE = 256;

struct EventQueue {
    int32_t head;   // index of the oldest event
    int32_t count;  // 0..VELK_QUEUE_SIZE
    uint32_t codes[VELK_QUEUE_SIZE];
    int32_t seconds[VELK_QUEUE_SIZE];
    int32_t microseconds[VELK_QUEUE_SIZE];
};

// Inserts an event in time order (equal stamps keep their arrival order);
// the caller holds the window's queue mutex.  A full queue drops a new
// press, but makes room for a release so that no control stays held.
// Returns 1 when the event was queued.
int velk_push_event(EventQueue* queue, uint32_t code, int pressed, int seconds, int microseconds);

// Takes the oldest event; 1 when one was taken.
int velk_pop_event(EventQueue* queue, int* code, int* pressed, int* seconds, int* microseconds);
// Takes the oldest event only when it is stamped at or before the time.
int velk_pop_event_until(EventQueue* queue, int* code, int* pressed, int seconds, int microseconds);

struct VelkWindow;

// Pumps the window's messages and takes the oldest event stamped at or
// before the time; when none is waiting, polls the devices with bound
// buttons and tries once more.  0 leaves code and pressed unchanged.
int velk_next_event_until(VelkWindow* window, int* code, int* pressed, int seconds, int microseconds);
// The same, whatever the stamp of the oldest event.
int velk_next_event(VelkWindow* window, int* code, int* pressed);

// Pushes under the window's queue mutex; used by the window procedure and
// the devices.
int velk_queue_event(VelkWindow* window, uint32_t code, int pressed, int seconds, int microseconds);
