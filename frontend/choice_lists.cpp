/*
 * Fills the lists behind the chooser widgets: skins found among the data files by name prefix, and
 * the display's video modes. Each chooser has parallel arrays, one of labels to show and one of
 * values, so one index must mean the same entry in both. A widget borrows the label array's
 * storage, so it is pointed there only after the list is complete. A picked index is later turned
 * back into a value or written to the widget that opened the chooser.
 */
#include "frontend/choice_lists.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/file_system.h"
#include "platform/velk.h"

VariantList variant_lists[VARIANT_LIST_COUNT];
// The entries run parallel to variant_lists. A null prefix makes build_skin_choices produce a list
// with "default" alone.
const char* const variant_prefixes[VARIANT_LIST_COUNT] = {"rider_body-", "rider_head-", nullptr, "wheels-"};

GrowArray video_modes;
GrowArray video_mode_labels;
ChooserState chooser_state;

namespace {

int ends_with(const char* text, size_t length, const char* ending) {
    // The length test comes first, since a name shorter than the ending would make the comparison
    // start before the text.
    size_t n = strlen(ending);
    return length >= n && memcmp(text + length - n, ending, n) == 0;
}

// Gives an array of texts storage when it has none, and empties it.
void start_text_list(GrowArray* list) {
    if (!list->data) grow_array_init(list, sizeof(const char*));
    grow_array_clear(list);
}

// Exhausted memory while the lists are built ends the game, as every
// allocation of the lists does: half-built parallel lists would disagree.
void append_or_die(GrowArray* list, const void* element) {
    if (grow_array_append(list, element) < 0) exit_out_of_memory();
}
// The element is the pointer itself, hence the address of the parameter. The characters are not
// copied, so the text must outlive the list; callers here pass interned strings.
void append_text(GrowArray* list, const char* text) { append_or_die(list, &text); }

void point_choice_at(ChoiceWidget* choice, const GrowArray* labels) {
    if (!choice) return;
    // This pointer goes stale if the array's storage moves, so a rebuilt list must be attached
    // again. The widget's selected index is not adjusted to the new count.
    choice->names = grow_array_items<const char*>(labels);
    choice->count = labels->count;
}

}  // namespace

void build_skin_choices(GrowArray* values, GrowArray* labels, const char* prefix) {
    start_text_list(values);
    start_text_list(labels);
    append_text(labels, intern_string("default"));
    // Entry 0 is "default" with a null value, added before the prefix test so that it exists even
    // when nothing matches.
    append_text(values, nullptr);
    if (!prefix) return;
    size_t prefix_length = strlen(prefix);
    const char* const* names = list_data_files();
    for (int i = 0; names && names[i]; i++) {
        const char* name = names[i];
        size_t length = strlen(name);
        if (!ends_with(name, length, ".png")) continue;
        // Normal and specular maps go with a skin; they are not skins.
        if (ends_with(name, length, "_norm.png") || ends_with(name, length, "_spec.png")) continue;
        const char* slash = strrchr(name, '/');
        // Only the part after the last slash is matched, so skins in subfolders are found as well.
        const char* base = slash ? slash + 1 : name;
        if (strncmp(base, prefix, prefix_length) != 0) continue;
        // The label is what lies between the prefix and the four characters of ".png". With prefix
        // "wheels-", "a/wheels-red.png" gets the label "red" and the value "@a/wheels-red.png".
        std::string label(base + prefix_length, name + length - 4 - (base + prefix_length));
        append_text(values, intern_string(("@" + std::string(name)).c_str()));
        append_text(labels, intern_string(label.c_str()));
    }
}

void build_variant_choice(int which, const char* prefix, ChoiceWidget* choice) {
    if (which < 0 || which >= VARIANT_LIST_COUNT) return;
    VariantList& list = variant_lists[which];
    build_skin_choices(&list.values, &list.labels, prefix);
    point_choice_at(choice, &list.labels);
}

const char* variant_value(int which, int index) {
    if (which < 0 || which >= VARIANT_LIST_COUNT) return nullptr;
    const char** value = grow_array_item<const char*>(&variant_lists[which].values, index);
    // Null has several causes: a list number out of range, no such item, or the "default" entry,
    // whose stored value is null.
    return value ? *value : nullptr;
}

void build_video_mode_list(ChoiceWidget* video_mode_choice) {
    if (!video_modes.data) grow_array_init(&video_modes, sizeof(VideoMode));
    grow_array_clear(&video_modes);
    start_text_list(&video_mode_labels);
    // The first two entries share the size 0 by 0, so only their index tells fullscreen from
    // windowed. Real modes start at index 2.
    const VideoMode whole_screen = {0, 0};
    append_or_die(&video_modes, &whole_screen);
    append_text(&video_mode_labels, intern_string("Default Fullscreen"));
    append_or_die(&video_modes, &whole_screen);
    append_text(&video_mode_labels, intern_string("Windowed"));
    // The desktop's mode comes first; only modes of its depth are offered.
    const VelkDisplayMode* modes = velk_display_modes();
    // A width of 0 ends the mode list. Sizes are not compared with each other, so one reported
    // twice is offered twice.
    for (int i = 0; modes && modes[i].width; i++) {
        if (modes[i].bits_per_pixel != modes[0].bits_per_pixel) continue;
        const VideoMode mode = {modes[i].width, modes[i].height};
        char label[32];
        snprintf(label, sizeof label, "%dx%d", mode.width, mode.height);
        append_or_die(&video_modes, &mode);
        append_text(&video_mode_labels, intern_string(label));
    }
    point_choice_at(video_mode_choice, &video_mode_labels);
}

// An index that no longer fits, say from a longer list, falls back to 0, the default fullscreen
// entry once the list is built.
int checked_video_mode(int index) { return index >= 0 && index < video_modes.count ? index : 0; }

void store_picked_choice(int index) {
    ChoiceWidget* choice = chooser_state.choice;
    // With no chooser target or an index outside its list, the old selection stays.
    if (!choice || index < 0 || index >= choice->count) return;
    choice->selected = index;
}
