// The immediate-mode widgets of the menus, the console and the editor's
// panel: labels, buttons, list rows, choices, number bars and text fields,
// drawn anew every frame inside a 2D frame; drawing records each widget's
// rectangle in window pixels, which the key and mouse handling tests
// against the mouse.
//
// Units: one text line (a glyph height), x right, y up; a widget occupies
// (0, 0)-(width, 1) at the current origin.  Beside the GL frame the caller
// keeps a cursor `pos` (units from the window's top-left corner, y up) and
// a `scale` (pixels per unit in x, and its negative in y).
#pragma once

struct WidgetRect {
    int x0, y0, x1, y1;  // window pixels, y down; all -1 = not shown
};

struct ButtonWidget {
    const char* label;
    WidgetRect rect;
};

// A static label: the same shape as a button.
typedef ButtonWidget StaticLabel;

struct ChoiceWidget {
    const char* label;
    const char* const* names;
    int count;
    int selected;
    WidgetRect rect;
};

struct NumberWidget {
    const char* label;
    double value, step, min, max;
    WidgetRect rect;
    int bar_x0, bar_x1;  // window pixels of the bar's ends at the last draw
};

struct TextFieldWidget {
    const char* label;
    int max_length;
    char* buffer;  // max_length + 1 bytes, zero beyond the text
    int caret;
    int insert;    // 1 insert, otherwise overwrite
    WidgetRect rect;
};

struct WidgetColours {
    float background[4];
    float foreground[4];
};

struct WidgetStyle {
    float label_width;
    float border;
    WidgetColours item_colours;
    WidgetColours selected_item_colours;
    WidgetColours normal_colours;
    WidgetColours highlighted_colours;
    WidgetColours green_colours;
    WidgetColours strong_green_colours;
    WidgetColours plain_colours;
    WidgetColours note_green_colours;
    WidgetColours note_red_colours;
    float shade_colour[4];
};
extern const WidgetStyle widget_style;

// The largest 4:3 area centred in the view, `units` high; the origin at
// (x, y) of it.  Pushes the modelview matrix.
void begin_menu_frame(float units, float x, float y, float pos[2], float scale[2]);
// A frame of `lines` text lines per window height, the first filling the
// top line from the left edge.  Pushes the modelview matrix.
void begin_text_frame(float lines);
void end_frame();
void move_cursor(float pos[2], const float scale[2], float dx, float dy);
void hide_widget(WidgetRect* rect);
// The rectangle of a widget of width w drawn at pos.
WidgetRect widget_rect(const float pos[2], const float scale[2], float width);

void fill_quad(float r, float g, float b, float a, float x0, float y0, float x1, float y1);
void draw_label(const char* text, const float foreground[4], const float background[4], float width, float align);
void draw_static_label(StaticLabel* label, const float pos[2], const float scale[2], float width, float align,
                       const float foreground[4], const float background[4]);
void draw_button(ButtonWidget* button, int highlighted, const float pos[2], const float scale[2], float width,
                 float align);
// flags bit 0: the row is selected.
void draw_list_item(ButtonWidget* row, int highlighted, const float pos[2], const float scale[2], float width,
                    float align, int flags);
void draw_choice(ChoiceWidget* choice, int highlighted, const float pos[2], const float scale[2], float width,
                 float align, float split);
void draw_number(NumberWidget* number, int highlighted, const float pos[2], const float scale[2], float width,
                 float align, float split);
void draw_text_field(TextFieldWidget* field, int highlighted, const float pos[2], const float scale[2],
                     float width, float align, float split);
void draw_caret(const TextFieldWidget* field, float r, float g, float b, int index);

// The text a choice shows: its entry (empty when there is none), with the
// type-ahead match in red while it is the active choice.
void choice_shown_text(const ChoiceWidget* choice, char* buffer, int size);
// The bar's filled fraction of a number, 0..1.
double number_fraction(const NumberWidget* number);

// ---- Input -----------------------------------------------------------------

// The choice last given a key, and its type-ahead text.
extern const ChoiceWidget* active_choice;
const int CHOICE_SEARCH_MAX = 255;
extern char choice_search[CHOICE_SEARCH_MAX + 1];

// Key code sent by the main loop when the mouse moves with the left button
// held.
const int WIDGET_DRAG_KEY = 16;

int mouse_in_rect(const WidgetRect* rect);
// The index of the first rectangle of the NULL-terminated list that holds
// the mouse, or -1.
int hit_test_rects(const WidgetRect* const* rects);
int button_activated(const ButtonWidget* button, int key);
void choice_key(ChoiceWidget* choice, int key);
void number_key(NumberWidget* number, int key);
void text_field_key(TextFieldWidget* field, int key);
int set_choice_by_name(ChoiceWidget* choice, const char* text);
int set_number_from_text(NumberWidget* number, const char* text);
int set_text_field(TextFieldWidget* field, const char* text);
