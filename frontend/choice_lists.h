// Choice lists whose entries depend on what is installed: the skins of the
// rider, helmet, bike and wheels (the image files of the data folders and
// archives), the video modes (the display), and the callback through which
// the list chooser stores the entry picked for a choice.
#pragma once
#include "engine/core_utils.h"
#include "engine/widgets.h"

// ---- Skins -----------------------------------------------------------------

enum {
    VARIANT_RIDING_GEAR,
    VARIANT_HELMET,
    VARIANT_BIKE_GRAPHICS,
    VARIANT_WHEEL_GRAPHICS,
    VARIANT_LIST_COUNT
};

// One skin choice's entries: two parallel arrays of const char*.  Entry 0 is
// "default" with the value NULL (the model's own skin); every further entry
// is the skin's name as shown, with the image's data name ("@" + file name)
// as its value.  All texts interned.
struct VariantList {
    GrowArray labels;
    GrowArray values;
};
extern VariantList variant_lists[VARIANT_LIST_COUNT];

// File-name prefixes of the fixed lists: "rider_body-", "rider_head-",
// NULL (Bike Graphics takes the current bike's bike_texture_prefixes entry)
// and "wheels-".
extern const char* const variant_prefixes[VARIANT_LIST_COUNT];

// Empties the two arrays (giving them storage first when they have none)
// and fills them from the sorted data file list: every ".png" whose base
// name (after the last '/') begins with the prefix, except the "_norm.png"
// and "_spec.png" maps, labelled with the base name less the prefix and
// ".png".
void build_skin_choices(GrowArray* values, GrowArray* labels, const char* prefix);

// Builds variant list `which` from the prefix and points the choice's entry
// names and count at its labels.  The selected index is left alone.
void build_variant_choice(int which, const char* prefix, ChoiceWidget* choice);

// The skin file of an entry of variant list `which`: NULL for "default" and
// for an index outside the list.
const char* variant_value(int which, int index);

// ---- Video modes -------------------------------------------------------------

enum { VIDEO_MODE_DEFAULT_FULLSCREEN = 0, VIDEO_MODE_WINDOWED = 1 };

struct VideoMode {
    int width, height;  // 0 x 0 for the first two entries
};
// The entries of the Video Mode choice: "Default Fullscreen" (the display's
// size, full screen), "Windowed" (window_width x window_height), then one
// "%dx%d" full-screen entry per display mode of the desktop's colour depth,
// in the platform's order.  video_mode_labels holds const char* (interned).
extern GrowArray video_modes;
extern GrowArray video_mode_labels;

// Builds video_modes and its labels from velk_display_modes() and points
// the choice at the labels; its selected index is left as it was.
void build_video_mode_list(ChoiceWidget* video_mode_choice);

// The entry to open the window with: the index when it names an entry of
// the list, else 0 ("Default Fullscreen"): a configured mode the display no
// longer offers falls back to the display's own size.
int checked_video_mode(int index);

// ---- List chooser pick -------------------------------------------------------

// What the list chooser screen is choosing for: the callback it calls with
// the picked index, the choice that opened it and its current page.
struct ChooserState {
    void (*pick)(int index);
    ChoiceWidget* choice;
    int page;
};
extern ChooserState chooser_state;

// The usual pick callback: selects the picked entry of chooser_state's
// choice.  An index outside the choice's entries changes nothing.
void store_picked_choice(int index);
