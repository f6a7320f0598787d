/*
 * Keeps a window's input events in a ring ordered by time stamp and hands them out oldest first.
 * Producers come in through velk_queue_event, which takes the window's queue mutex around
 * velk_push_event. Consumers go through fetch, which pumps messages, tries the queue, polls the
 * devices if nothing was due, and tries once more. The push and pop functions that take an
 * EventQueue do no locking themselves.
 */
#include "platform/events.h"

#include "platform/clock.h"
#include "platform/input_devices.h"
#include "platform/window.h"

namespace {

// Maps a position counted from the oldest event to an array index. With head 250, position 10 is
// (250 + 10) % 256 = 4.
int slot(const EventQueue* q, int i) { return (q->head + i) % VELK_QUEUE_SIZE; }

// Removes the event at position i (0 = oldest), closing the gap.
void remove_at(EventQueue* q, int i) {
    // Later events move one position towards the head, so the time order survives and head itself
    // stays put.
    for (int j = i; j + 1 < q->count; j++) {
        int a = slot(q, j), b = slot(q, j + 1);
        q->codes[a] = q->codes[b];
        q->seconds[a] = q->seconds[b];
        q->microseconds[a] = q->microseconds[b];
    }
    q->count--;
}

// Room for a release in a full queue.  When the matching press is still
// waiting, the pair is dropped together (returns 0: nothing to add).  Else
// the newest waiting press of another kind makes way (not a close request);
// a press nobody has seen yet is harmless to lose, a lost release would
// leave a control held.  Returns 1 when a slot was freed.
int make_room_for_release(EventQueue* q, uint32_t code) {
    // code arrives without the release bit, so only a waiting press can equal it. The search runs
    // from the newest event, which pairs the release with the latest press.
    for (int i = q->count - 1; i >= 0; i--) {
        uint32_t c = q->codes[slot(q, i)];
        if (c == code) {
            remove_at(q, i);
            return 0;
        }
    }
    for (int i = q->count - 1; i >= 0; i--) {
        uint32_t c = q->codes[slot(q, i)];
        if (!(c & VELK_RELEASED) && c != VELK_CODE_CLOSE) {
            remove_at(q, i);
            return 1;
        }
    }
    return 0;
}

// The caller must have checked that the queue is not empty. Null output pointers are skipped.
int take(EventQueue* q, int* code, int* pressed, int* seconds, int* microseconds) {
    int s = q->head;
    uint32_t c = q->codes[s];
    if (code) *code = int(c & ~VELK_RELEASED);
    if (pressed) *pressed = (c & VELK_RELEASED) ? 0 : 1;
    if (seconds) *seconds = q->seconds[s];
    if (microseconds) *microseconds = q->microseconds[s];
    q->head = (q->head + 1) % VELK_QUEUE_SIZE;
    q->count--;
    return 1;
}

}  // namespace

int velk_push_event(EventQueue* q, uint32_t code, int pressed, int seconds, int microseconds) {
    code &= ~VELK_RELEASED;
    if (q->count >= VELK_QUEUE_SIZE) {
        // A full ring refuses a press outright. A release is refused only when it cancelled its
        // own press or when no press could make way.
        if (pressed || !make_room_for_release(q, code)) return 0;
    }
    int i = q->count;
    int s = slot(q, i);
    q->codes[s] = pressed ? code : (code | VELK_RELEASED);
    q->seconds[s] = seconds;
    q->microseconds[s] = microseconds;
    q->count++;
    // Device events may be stamped earlier than events already queued.
    while (i > 0) {
        int a = slot(q, i - 1), b = slot(q, i);
        // True only for a strictly earlier stamp: at-or-before one way and not the other way
        // round. Equal stamps stop the walk, which keeps their arrival order.
        int earlier = velk_time_at_or_before(q->seconds[b], q->microseconds[b], q->seconds[a], q->microseconds[a]) &&
                      !velk_time_at_or_before(q->seconds[a], q->microseconds[a], q->seconds[b], q->microseconds[b]);
        if (!earlier) break;
        uint32_t tc = q->codes[a];
        int32_t ts = q->seconds[a], tu = q->microseconds[a];
        q->codes[a] = q->codes[b];
        q->seconds[a] = q->seconds[b];
        q->microseconds[a] = q->microseconds[b];
        q->codes[b] = tc;
        q->seconds[b] = ts;
        q->microseconds[b] = tu;
        i--;
    }
    return 1;
}

int velk_pop_event(EventQueue* q, int* code, int* pressed, int* seconds, int* microseconds) {
    if (q->count <= 0) return 0;
    return take(q, code, pressed, seconds, microseconds);
}

int velk_pop_event_until(EventQueue* q, int* code, int* pressed, int seconds, int microseconds) {
    if (q->count <= 0) return 0;
    int s = q->head;
    if (!velk_time_at_or_before(q->seconds[s], q->microseconds[s], seconds, microseconds)) return 0;
    return take(q, code, pressed, nullptr, nullptr);
}

int velk_queue_event(VelkWindow* window, uint32_t code, int pressed, int seconds, int microseconds) {
    std::lock_guard<std::recursive_mutex> lock(window->queue_mutex);
    return velk_push_event(&window->queue, code, pressed, seconds, microseconds);
}

namespace {

int fetch(VelkWindow* window, int* code, int* pressed, int limited, int seconds, int microseconds) {
    velk_pump_messages(window);
    for (int attempt = 0; attempt < 2; attempt++) {
        {
            std::lock_guard<std::recursive_mutex> lock(window->queue_mutex);
            // Locals take the result first, so the caller's variables are written only on success.
            int c, p;
            int got = limited ? velk_pop_event_until(&window->queue, &c, &p, seconds, microseconds)
                              : velk_pop_event(&window->queue, &c, &p, nullptr, nullptr);
            if (got) {
                if (code) *code = c;
                if (pressed) *pressed = p;
                return 1;
            }
        }
        // Runs with the mutex released; each button change found takes it again in
        // velk_queue_event. The second attempt then sees those events, and there is no further
        // poll after it.
        if (attempt == 0) velk_poll_devices(window);
    }
    return 0;
}

}  // namespace

int velk_next_event_until(VelkWindow* window, int* code, int* pressed, int seconds, int microseconds) {
    return fetch(window, code, pressed, 1, seconds, microseconds);
}

int velk_next_event(VelkWindow* window, int* code, int* pressed) {
    return fetch(window, code, pressed, 0, 0, 0);
}
