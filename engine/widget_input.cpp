// Keys and the mouse on the widgets.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "engine/engine_settings.h"
#include "engine/widgets.h"

const ChoiceWidget* active_choice = nullptr;
char choice_search[CHOICE_SEARCH_MAX + 1] = "";

// The edges themselves count as outside. A hidden widget, with all four edges at -1, therefore
// never holds the mouse, since x cannot be both above and below -1.
int mouse_in_rect(const WidgetRect* r) {
    int x = mouse_pos[0], y = mouse_pos[1];
    return r->x0 < x && x < r->x1 && r->y0 < y && y < r->y1;
}

// The first match wins where rectangles overlap, so the order of the list decides. A null list
// gives -1.
int hit_test_rects(const WidgetRect* const* rects) {
    for (int i = 0; rects && rects[i]; i++)
        if (mouse_in_rect(rects[i])) return i;
    return -1;
}

static bool is_key(int key, int which) { return key == menu_keys[which]; }

// Enter, keypad Enter and space act wherever the mouse is, so the caller must send the key to the
// one button it means. A left click arrives as a key too and counts only inside the rectangle of
// the last draw.
int button_activated(const ButtonWidget* button, int key) {
    if (is_key(key, MENU_KEY_ENTER) || is_key(key, MENU_KEY_KEYPAD_ENTER) || key == ' ') return 1;
    return is_key(key, MENU_KEY_CURSOR_LEFT) && mouse_in_rect(&button->rect);
}

static int lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// 1 when the text holds the needle, ignoring case.
static int contains(const char* text, const char* needle) {
    if (!text) return 0;
    size_t n = strlen(needle);
    // The terminator is tried as a start too, so the scan ends there. An empty needle matches any
    // non-null text at once.
    for (const char* p = text;; p++) {
        size_t k = 0;
        while (k < n && p[k] && lower((unsigned char)p[k]) == lower((unsigned char)needle[k])) k++;
        if (k == n) return 1;
        if (!*p) return 0;
    }
}

// Corrects a single step past either end: of 5 entries, -1 gives 4 and 5 gives 0.
static int wrap(int index, int count) {
    if (index < 0) return count - 1;
    if (index >= count) return 0;
    return index;
}

// Walks at most `count` entries from `start` to the first holding the
// search text; -1 when none does.
static int find_entry(const ChoiceWidget* c, int start) {
    for (int k = 0; k < c->count; k++) {
        int i = (start + k) % c->count;
        if (contains(c->names[i], choice_search)) return i;
    }
    return -1;
}

void choice_key(ChoiceWidget* c, int key) {
    if (c != active_choice) {
        active_choice = c;
        choice_search[0] = 0;
    }
    // A choice without entries has nothing to step to.
    if (c->count <= 0 || !c->names) return;
    // An index out of range is read as 0 here, so stepping and searching start from a valid entry.
    int selected = c->selected >= 0 && c->selected < c->count ? c->selected : 0;
    if (key == 8) {
        choice_search[0] = 0;
        return;
    }
    // Tab goes to the next match. The search starts one past the current entry, which is therefore
    // tested last; without a match it just moves one on.
    if (key == 9) {
        int next = wrap(selected + 1, c->count);
        int found = find_entry(c, next);
        c->selected = found >= 0 ? found : next;
        return;
    }
    // Type-ahead starts at the current entry, which stays selected while it still matches. Among
    // Alpha, Beta and Bravo, "b" selects Beta and a following "r" moves on to Bravo. A character
    // that leaves no match is taken back off the search text. Space is search text here, not a
    // step.
    if (key >= 32 && key <= 126) {
        size_t length = strlen(choice_search);
        if (length >= (size_t)CHOICE_SEARCH_MAX) return;
        choice_search[length] = (char)key;
        choice_search[length + 1] = 0;
        int found = find_entry(c, selected);
        if (found >= 0)
            c->selected = found;
        else
            choice_search[length] = 0;
        return;
    }
    int step = 0;
    if (is_key(key, MENU_KEY_ENTER) || is_key(key, MENU_KEY_KEYPAD_ENTER) || is_key(key, MENU_KEY_RIGHT) ||
        (is_key(key, MENU_KEY_CURSOR_LEFT) && mouse_in_rect(&c->rect)))
        step = 1;
    else if (is_key(key, MENU_KEY_LEFT))
        step = -1;
    if (!step) return;
    choice_search[0] = 0;
    c->selected = wrap(selected + step, c->count);
}

void number_key(NumberWidget* n, int key) {
    double v;
    if (is_key(key, MENU_KEY_LEFT)) {
        v = n->value - n->step;
    } else if (is_key(key, MENU_KEY_RIGHT)) {
        v = n->value + n->step;
    } else {
        if (!is_key(key, MENU_KEY_CURSOR_LEFT) && key != WIDGET_DRAG_KEY) return;
        int x = mouse_pos[0];
        // A click up to 15 pixels beyond either end still counts, which makes the minimum and
        // maximum easy to reach; the clamp below takes care of the overshoot.
        if (!mouse_in_rect(&n->rect) || x < n->bar_x0 - 15 || x > n->bar_x1 + 15) return;
        // A bar of no width has no positions to click.
        if (n->bar_x1 == n->bar_x0) return;
        // For a bar from 100 to 300, a range of 0 to 10 and a step of 0.5, x = 163 gives 3.15,
        // which rounds to 6 steps, or 3.0. Steps count from the minimum; a step of 0 leaves the
        // value continuous.
        double along = (double)(x - n->bar_x0) / (n->bar_x1 - n->bar_x0) * (n->max - n->min);
        v = n->step > 0 ? n->min + n->step * floor(along / n->step + 0.5) : n->min + along;
    }
    float value = (float)v, lo = (float)n->min, hi = (float)n->max;
    // A NaN would pass both comparisons below, so the old value is kept instead.
    if (!isfinite(value)) return;
    if (value < lo) value = lo;
    if (value > hi) value = hi;
    n->value = value;
}

void text_field_key(TextFieldWidget* f, int key) {
    if (!f->buffer || f->max_length <= 0) return;
    int length = (int)strlen(f->buffer);
    if (f->caret > length) f->caret = length;
    if (f->caret < 0) f->caret = 0;
    char* b = f->buffer;
    if (is_key(key, MENU_KEY_LEFT)) {
        if (f->caret > 0) f->caret--;
    } else if (is_key(key, MENU_KEY_RIGHT)) {
        if (f->caret < length) f->caret++;
    } else if (key == 8) {
        if (f->caret > 0) {
            f->caret--;
            // The count includes the terminator: in "abc" with the caret moved back to 1, the two
            // bytes "c" and zero move down.
            memmove(b + f->caret, b + f->caret + 1, length - f->caret);
        }
    } else if (key == 127) {
        if (f->caret < length) memmove(b + f->caret, b + f->caret + 1, length - f->caret);
    } else if (key >= 32 && key <= 126 && f->caret < f->max_length) {
        if (f->insert == 1) {
            // In a full field the last character drops off: "abcd" with a maximum of 4, the caret
            // at 1 and "x" typed becomes "axbc".
            memmove(b + f->caret + 1, b + f->caret, f->max_length - 1 - f->caret);
            b[f->max_length] = 0;
        }
        // At the end of the text this replaces the terminator, so the bytes beyond the text must
        // already be zero.
        b[f->caret++] = (char)key;
    }
}

int set_choice_by_name(ChoiceWidget* c, const char* text) {
    if (!text || !c->names) return 0;
    char cut[1024];
    snprintf(cut, sizeof cut, "%s", text);
    for (int i = 0; i < c->count; i++) {
        if (c->names[i] && strcmp(c->names[i], cut) == 0) {
            c->selected = i;
            return 1;
        }
    }
    return 0;
}

// Text after the number is ignored, and the value is clamped but not rounded to a step. On failure
// the old value stays.
int set_number_from_text(NumberWidget* n, const char* text) {
    float v;
    if (!text || sscanf(text, "%f", &v) != 1 || !isfinite(v)) return 0;
    if (v < n->min) v = (float)n->min;
    if (v > n->max) v = (float)n->max;
    n->value = v;
    return 1;
}

int set_text_field(TextFieldWidget* f, const char* text) {
    if (!f->buffer || f->max_length < 0) return 0;
    if (!text) text = "";
    int i = 0;
    for (; i < f->max_length && text[i]; i++) f->buffer[i] = text[i];
    // Zeroing the whole rest keeps the rule that text_field_key relies on when it appends.
    for (; i <= f->max_length; i++) f->buffer[i] = 0;
    int length = (int)strlen(f->buffer);
    if (f->caret > length) f->caret = length;
    return 1;
}
