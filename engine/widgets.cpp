/*
 * Draws the menu widgets with immediate-mode OpenGL and records where each one landed, so that the
 * input code can test the mouse against it. A frame function pushes the matrix, the draw calls
 * follow, and end_frame pops it. The GL origin and the caller's pos must move together, which
 * move_cursor does, because the boxes follow the first and the recorded rectangles the second.
 * Widgets are built from draw_box and draw_label, and the composite ones split their width between
 * a label and a value part.
 */
#include "engine/widgets.h"

#include <GL/gl.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "engine/engine_settings.h"
#include "engine/fonts.h"

// The values are positional and must follow the field order of WidgetStyle: two sizes, nine pairs
// of background and foreground, then the shade colour.
const WidgetStyle widget_style = {
    15.0f,
    0.125f,
    {{0.2f, 0.2f, 0.2f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}},
    {{0.3f, 0.3f, 0.3f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}},
    {{0.5f, 0.5f, 0.5f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}},
    {{0.9f, 0.9f, 0.9f, 0.8f}, {0, 0, 0, 1}},
    {{0, 1, 0, 0.3f}, {0.9f, 0.9f, 0.9f, 0.8f}},
    {{0, 1, 0, 0.8f}, {0.9f, 0.9f, 0.9f, 1}},
    {{0, 0, 0, 0.25f}, {0.9f, 0.9f, 0.9f, 1}},
    {{0, 1, 0, 0.5f}, {0.9f, 0.9f, 0.9f, 1}},
    {{1, 0, 0, 0.5f}, {0, 0, 0, 1}},
    {0.2f, 0.2f, 0.2f, 0.5f},
};

// ---- Frames ----------------------------------------------------------------

void begin_menu_frame(float a, float x, float y, float pos[2], float scale[2]) {
    float ex = overlay_extent[0], ey = overlay_extent[1];
    float W = (float)viewport_size[0], H = (float)viewport_size[1];
    glPushMatrix();
    glLoadIdentity();
    // A window wider than 4:3 uses its full height and leaves margins at the sides. With extents 2
    // and 1, a = 24 and a window of 1440 x 720, pos[0] becomes x + 8 at 30 pixels per unit: a left
    // margin of 240 pixels.
    if (ex / ey > 4.0f / 3.0f) {
        glTranslatef(-4.0f / 3.0f * ey, ey, -1);
        float s = 2 * ey / a;
        glScalef(s, s, s);
        pos[0] = x + (ex - 4.0f / 3.0f * ey) * a / (2 * ey);
        pos[1] = y;
        scale[0] = H / a;
        scale[1] = -H / a;
    } else {
        // Otherwise the full width is used, with margins above and below. With equal extents and a
        // = 24 the window is 32 units high, so pos[1] starts 4 units lower.
        glTranslatef(-ex, 0.75f * ex, -1);
        float s = 1.5f * ex / a;
        glScalef(s, s, s);
        pos[0] = x;
        pos[1] = y - (ey - 0.75f * ex) * 2 * a / (3 * ex);
        scale[0] = 3 * W / (4 * a);
        scale[1] = -3 * W / (4 * a);
    }
    // Moves the GL origin to the point that pos already describes.
    glTranslatef(x, y, 0);
}

void begin_text_frame(float lines) {
    float ex = overlay_extent[0], ey = overlay_extent[1];
    // Height of one line. The origin goes one line below the top edge, because a line of text
    // extends upwards from it.
    float h = 2 * ey / lines;
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(-ex, ey - h, -1);
    glScalef(h, h, h);
}

void end_frame() { glPopMatrix(); }

// Both positions take the same step in units; moving only one would separate what is drawn from
// what can be clicked.
void move_cursor(float pos[2], const float scale[2], float dx, float dy) {
    (void)scale;
    glTranslatef(dx, dy, 0);
    pos[0] += dx;
    pos[1] += dy;
}

// A widget that is no longer drawn needs this, since its rectangle otherwise keeps the place of
// the last draw and still answers to the mouse.
void hide_widget(WidgetRect* rect) { rect->x0 = rect->y0 = rect->x1 = rect->y1 = -1; }

// The y scale is negative, so the upper edge gives the smaller pixel row. At pos (8, -3), scale
// (30, -30) and width 10 the result is 240, 60 to 540, 90.
WidgetRect widget_rect(const float pos[2], const float scale[2], float w) {
    return {(int)(pos[0] * scale[0]), (int)((pos[1] + 1) * scale[1]), (int)((pos[0] + w) * scale[0]),
            (int)(pos[1] * scale[1])};
}

// ---- Boxes and labels ----------------------------------------------------------

void fill_quad(float r, float g, float b, float a, float x0, float y0, float x1, float y1) {
    // The quad has no texture coordinates, so texturing goes off. It stays off on return, as does
    // blending, and the current colour is changed.
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x0, y1);
    glVertex2f(x1, y1);
    glVertex2f(x1, y0);
    glEnd();
    glDisable(GL_BLEND);
}

static void fill(const float* c, float x0, float y0, float x1, float y1) { fill_quad(c[0], c[1], c[2], c[3], x0, y0, x1, y1); }

// A box from X to L with its border: four strips and the whole box, so
// the border is covered twice.
static void draw_box(const float* colour, float X, float L) {
    float b = widget_style.border;
    // The strips run top, bottom, left, right. Where the background alpha is 0.25, the second coat
    // brings the border to 1 - 0.75 * 0.75, about 0.44.
    fill(colour, X - b, 1 + b, L + b, 1);
    fill(colour, X - b, 0, L + b, -b);
    fill(colour, X - b, 1, X, 0);
    fill(colour, L, 1, L + b, 0);
    fill(colour, X - b, 1 + b, L + b, -b);
}

void draw_label(const char* text, const float fg[4], const float bg[4], float w, float align) {
    float tw = text_width(text);
    // The box grows when the text is wider than w. Otherwise align shares out the spare width: 0
    // is left, 0.5 centred and 1 right.
    float L = w > tw ? w : tw;
    draw_box(bg, 0, L);
    glPushMatrix();
    glTranslatef((L - tw) * align, 0, 0);
    draw_text_rgba(fg[0], fg[1], fg[2], fg[3], text);
    glPopMatrix();
}

void draw_static_label(StaticLabel* label, const float pos[2], const float scale[2], float w, float align,
                       const float fg[4], const float bg[4]) {
    label->rect = widget_rect(pos, scale, w);
    draw_label(label->label, fg, bg, w, align);
}

static const WidgetColours& pair_for(int highlighted) {
    return highlighted ? widget_style.highlighted_colours : widget_style.normal_colours;
}

void draw_button(ButtonWidget* button, int highlighted, const float pos[2], const float scale[2], float w,
                 float align) {
    button->rect = widget_rect(pos, scale, w);
    const WidgetColours& c = pair_for(highlighted);
    draw_label(button->label, c.foreground, c.background, w, align);
}

void draw_list_item(ButtonWidget* row, int highlighted, const float pos[2], const float scale[2], float w,
                    float align, int flags) {
    row->rect = widget_rect(pos, scale, w);
    // The highlight takes precedence over the selected colours when a row is both.
    const WidgetColours& c = highlighted    ? widget_style.highlighted_colours
                             : (flags & 1) ? widget_style.selected_item_colours
                                           : widget_style.item_colours;
    draw_label(row->label, c.foreground, c.background, w, align);
}

// ---- Choices ---------------------------------------------------------------------

static int lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// The position of the last occurrence of the needle in the text, ignoring
// case; -1 when none.
static int last_match(const char* text, const char* needle) {
    int n = (int)strlen(needle), t = (int)strlen(text);
    // Starts at the last place where the needle fits; a needle longer than the text makes i
    // negative and the loop is skipped.
    for (int i = t - n; i >= 0; i--) {
        int k = 0;
        while (k < n && lower((unsigned char)text[i + k]) == lower((unsigned char)needle[k])) k++;
        if (k == n) return i;
    }
    return -1;
}

void choice_shown_text(const ChoiceWidget* c, char* buffer, int size) {
    if (size <= 0) return;
    char value[1024] = "";
    if (c->names && c->count > 0 && c->selected >= 0 && c->selected < c->count && c->names[c->selected])
        snprintf(value, sizeof value, "%s", c->names[c->selected]);
    // Only the active choice with search text gets a marked match; the others show the plain
    // entry.
    int at = (c == active_choice && choice_search[0]) ? last_match(value, choice_search) : -1;
    if (at < 0) {
        snprintf(buffer, size, "%s", value);
        return;
    }
    // The match is written as typed, not in the entry's own case: "Bravo" with the search "AV"
    // shows as "BrAVo", the middle part in red.
    snprintf(buffer, size, "%.*s\033[31m%s\033[0m%s", at, value, choice_search, value + at + strlen(choice_search));
}

void draw_choice(ChoiceWidget* choice, int highlighted, const float pos[2], const float scale[2], float w,
                 float align, float s) {
    float b = widget_style.border;
    const WidgetColours& plain = widget_style.plain_colours;
    const WidgetColours& P = pair_for(highlighted);
    choice->rect = widget_rect(pos, scale, w);
    // The widths leave room for both borders, so the boxes just touch. With w = 20, s = 0.5 and b
    // = 0.125 the label ends at 9.875 and the value starts at 10.125.
    draw_label(choice->label, plain.foreground, plain.background, w * s - b, align);
    glPushMatrix();
    glTranslatef(w * s + b, 0, 0);
    // The value (at most 1023 bytes), the search text and both escapes.
    char shown[1024 + CHOICE_SEARCH_MAX + 16];
    choice_shown_text(choice, shown, sizeof shown);
    draw_label(shown, P.foreground, P.background, w * (1 - s) - b, align);
    glPopMatrix();
}

// ---- Numbers ---------------------------------------------------------------------

double number_fraction(const NumberWidget* n) {
    // An empty range would divide by zero, so the bar is either full or empty.
    if (n->max == n->min) return n->value >= n->max ? 1.0 : 0.0;
    double f = (n->value - n->min) / (n->max - n->min);
    // Written as a negation so that a NaN gives 0 as well.
    if (!(f > 0)) return 0;
    return f < 1 ? f : 1;
}

void draw_number(NumberWidget* number, int highlighted, const float pos[2], const float scale[2], float w,
                 float align, float s) {
    float b = widget_style.border;
    const WidgetColours& plain = widget_style.plain_colours;
    const WidgetColours& P = pair_for(highlighted);
    char widest[64], value[64];
    // The value column is sized for the maximum, or at least for 1000.00, so it keeps its width
    // while the value changes.
    snprintf(widest, sizeof widest, "%.2f", number->max > 1000 ? number->max : 1000.0);
    snprintf(value, sizeof value, "%.2f", number->value);
    float tw = text_width(widest);
    float f = (float)number_fraction(number);
    number->rect = widget_rect(pos, scale, w);
    float L = w * s;
    // Three borders are left free: one of the label and two of the value, whose outer edge then
    // meets the bar's at L.
    draw_label(number->label, plain.foreground, plain.background, L - tw - 3 * b, align);
    glPushMatrix();
    glTranslatef(L - tw - b, 0, 0);
    draw_label(value, plain.foreground, plain.background, tw, 1);
    glTranslatef(-(L - tw - b), 0, 0);
    float X = L + b;
    // number_key turns a mouse position into a value with these ends, so they must match the bar
    // drawn below.
    number->bar_x0 = (int)((X + pos[0]) * scale[0]);
    number->bar_x1 = (int)((pos[0] + w) * scale[0]);
    draw_box(P.background, X, w);
    fill(P.foreground, X, 1, X + (w - X) * f, 0);
    glPopMatrix();
}

// ---- Text fields -------------------------------------------------------------------

void draw_text_field(TextFieldWidget* field, int highlighted, const float pos[2], const float scale[2], float w,
                     float align, float s) {
    float b = widget_style.border;
    const WidgetColours& plain = widget_style.plain_colours;
    const WidgetColours& P = pair_for(highlighted);
    field->rect = widget_rect(pos, scale, w);
    float L = w * s;
    draw_label(field->label, plain.foreground, plain.background, L - b, align);
    glPushMatrix();
    glTranslatef(L + b, 0, 0);
    draw_box(P.background, 0, w * (1 - s) - b);
    // The caret is an opaque block, so it is drawn before the text, which then stays readable on
    // top.
    if (highlighted) draw_caret(field, 0.5f, 0.5f, 0.5f, field->caret);
    draw_text_rgba(P.foreground[0], P.foreground[1], P.foreground[2], P.foreground[3], field->buffer);
    glPopMatrix();
}

void draw_caret(const TextFieldWidget* field, float r, float g, float b, int i) {
    const char* text = field->buffer ? field->buffer : "";
    int length = (int)strlen(text);
    if (i < 0 || i > length) return;
    char before[1024];
    snprintf(before, sizeof before, "%.*s", i, text);
    float x0 = text_width(before);
    // The caret is as wide as the character it covers, or as a space at the end of the text. The
    // cast keeps bytes above 127 from giving a negative index.
    float w = main_font.advance[(unsigned char)(i < length ? text[i] : ' ')];
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glColor4f(r, g, b, 1);
    glBegin(GL_QUADS);
    glVertex2f(x0, 0);
    glVertex2f(x0 + w, 0);
    glVertex2f(x0 + w, 1);
    glVertex2f(x0, 1);
    glEnd();
}
