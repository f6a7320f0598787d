/*
 * Translates between input codes and readable names, in both directions, and owns the alias table
 * and the interned strings used for them. velk_key_code resolves an alias, then tries known key
 * names, a hexadecimal scan code and finally a device button. velk_key_name goes the other way and
 * returns interned text the caller must not free. The alias table, interned strings and key cache
 * are shared by all windows and take no lock here.
 */
#include "platform/input_names.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/events.h"
#include "platform/input_devices.h"
#include "platform/internal/velk_internal.h"
#include "platform/log_options.h"
#include "platform/window.h"

namespace {

struct SpecialName {
    int code;
    const char* name;
};

const SpecialName special_names[] = {
    {VELK_CODE_CLOSE, "Close"},
    {VELK_CODE_MOUSE_LEFT, "Mouse Left"},
    {VELK_CODE_MOUSE_MIDDLE, "Mouse Middle"},
    {VELK_CODE_MOUSE_RIGHT, "Mouse Right"},
};

struct KeyName {
    int scan;
    const char* name;
};

// Searched in this order; a code maps back to its first row.
const KeyName key_names[] = {
    {0x01, "Esc"}, {0x0b, "0"}, {0x02, "1"}, {0x03, "2"},
    {0x04, "3"}, {0x05, "4"}, {0x06, "5"}, {0x07, "6"},
    {0x08, "7"}, {0x09, "8"}, {0x0a, "9"}, {0x1e, "A"},
    {0x30, "B"}, {0x2e, "C"}, {0x20, "D"}, {0x12, "E"},
    {0x21, "F"}, {0x22, "G"}, {0x23, "H"}, {0x17, "I"},
    {0x24, "J"}, {0x25, "K"}, {0x26, "L"}, {0x32, "M"},
    {0x31, "N"}, {0x18, "O"}, {0x19, "P"}, {0x10, "Q"},
    {0x13, "R"}, {0x1f, "S"}, {0x14, "T"}, {0x16, "U"},
    {0x2f, "V"}, {0x11, "W"}, {0x2d, "X"}, {0x15, "Y"},
    {0x2c, "Z"}, {0x0c, "-"}, {0x0d, "="}, {0x1a, "["},
    {0x1b, "]"}, {0x27, ";"}, {0x28, "'"}, {0x29, "`"},
    {0x2b, "\\"}, {0x33, ","}, {0x34, "."}, {0x35, "/"},
    {0x0e, "Backspace"}, {0x0f, "Tab"}, {0x1c, "Enter"}, {0x1d, "Left Ctrl"},
    {0x2a, "Left Shift"}, {0x36, "Right Shift"}, {0x39, "Space"}, {0x39, " "},
    {0x3a, "Caps Lock"}, {0x11d, "Right Ctrl"}, {0x152, "Insert"}, {0x153, "Delete"},
    {0x147, "Home"}, {0x14f, "End"}, {0x149, "Page Up"}, {0x151, "Page Down"},
    {0x148, "Up"}, {0x150, "Down"}, {0x14b, "Left"}, {0x14d, "Right"},
    {0x3b, "F1"}, {0x3c, "F2"}, {0x3d, "F3"}, {0x3e, "F4"},
    {0x3f, "F5"}, {0x40, "F6"}, {0x41, "F7"}, {0x42, "F8"},
    {0x43, "F9"}, {0x44, "F10"}, {0x57, "F11"}, {0x58, "F12"},
    {0x45, "Pause"}, {0x145, "Num Lock"}, {0x135, "Keypad /"}, {0x37, "Keypad *"},
    {0x4a, "Keypad -"}, {0x47, "Keypad 7"}, {0x48, "Keypad 8"}, {0x49, "Keypad 9"},
    {0x4e, "Keypad +"}, {0x4b, "Keypad 4"}, {0x4c, "Keypad 5"}, {0x4d, "Keypad 6"},
    {0x4f, "Keypad 1"}, {0x50, "Keypad 2"}, {0x51, "Keypad 3"}, {0x11c, "Keypad Enter"},
    {0x52, "Keypad 0"}, {0x53, "Keypad ."},
};

// Covers scan codes 0 to 0x1ff, the same range velk_key_code accepts in hexadecimal.
const int KEY_CACHE_SIZE = 512;
const char* key_cache[KEY_CACHE_SIZE];
bool key_cache_built = false;

struct Alias {
    char* name;
    char* value;
};
std::vector<Alias> aliases;          // newest last (searched from the end)
std::vector<char*> interned_names;   // ascending byte order

// Both lists only grow while the process runs; their texts go with it.
struct NameTexts {
    // name_texts is defined after both vectors and is therefore destroyed before them, so they can
    // still be walked here.
    ~NameTexts() {
        for (Alias& a : aliases) {
            free(a.name);
            free(a.value);
        }
        for (char* text : interned_names) free(text);
    }
} name_texts;

void build_key_cache() {
    if (key_cache_built) return;
    key_cache_built = true;
    const char* empty = velk_intern("");
    for (int i = 0; i < KEY_CACHE_SIZE; i++) {
        const char* name = velk_backend->key_name ? velk_backend->key_name(i) : nullptr;
        char buffer[256];
        if (name && *name) {
            // Names longer than 255 bytes are cut.
            snprintf(buffer, sizeof buffer, "%s", name);
            key_cache[i] = velk_intern(buffer);
        } else {
            key_cache[i] = empty;
        }
        // No entry stays null, even if interning ran out of memory, because find_key and
        // velk_key_name read the first character without a check.
        if (!key_cache[i]) key_cache[i] = "";
    }
}

int loose_char(unsigned char c) {
    // Blanks and underscores count as the same character, and case is ignored below.
    if (isspace(c) || c == '_') return ' ';
    return tolower(c);
}

typedef int (*NameCompare)(const char*, const char*);

// Looks in the special names first, then the backend's names, then the built-in table, so a name
// the backend gives to a key wins over the same name in the table. The comparison is passed in so
// that velk_key_code can run an exact and a loose pass over the same order.
int find_key(const char* name, NameCompare compare, int* code) {
    for (const SpecialName& s : special_names)
        if (compare(s.name, name) == 0) {
            *code = s.code;
            return 1;
        }
    for (int i = 0; i < KEY_CACHE_SIZE; i++)
        if (key_cache[i][0] && compare(key_cache[i], name) == 0) {
            *code = VELK_CODE_KEY + i;
            return 1;
        }
    for (const KeyName& k : key_names)
        if (compare(k.name, name) == 0) {
            *code = VELK_CODE_KEY + k.scan;
            return 1;
        }
    return 0;
}

}  // namespace

void velk_reset_key_names() {
    // Only the flag is cleared; the next lookup asks the backend again. Names returned earlier
    // stay valid because interned texts are not freed until exit.
    key_cache_built = false;
}

int velk_loose_compare(const char* a, const char* b) {
    for (;; a++, b++) {
        unsigned char ca = *a, cb = *b;
        // A string that ends first sorts before the longer one. "left_shift" equals "Left Shift",
        // but two blanks do not equal one.
        if (!ca || !cb) return int(ca) - int(cb);
        int la = loose_char(ca), lb = loose_char(cb);
        if (la != lb) return la - lb;
    }
}

// Gives one lasting copy per distinct text, so equal texts can be compared by pointer. Returned
// pointers survive growth of the list, since only the pointers in it move. Returns null when
// memory runs out.
const char* velk_intern(const char* text) {
    size_t lo = 0, hi = interned_names.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        int c = strcmp(interned_names[mid], text);
        if (c == 0) return interned_names[mid];
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // lo is now the place that keeps the order. With "A" and "C" stored, looking for "B" ends at
    // lo = 1, between them.
    char* copy = strdup(text);
    if (!copy) return nullptr;
    try {
        interned_names.insert(interned_names.begin() + lo, copy);
    } catch (const std::bad_alloc&) {
        free(copy);
        return nullptr;
    }
    return copy;
}

// Follows a single step: a value that is itself an alias is not resolved further. Without a match
// the caller's own pointer comes back, which velk_alias uses to tell whether the name is taken.
const char* velk_resolve_alias(const char* name) {
    for (size_t i = aliases.size(); i-- > 0;)
        if (strcmp(aliases[i].name, name) == 0) return aliases[i].value;
    return name;
}

int velk_alias(const char* name, const char* value) {
    if (velk_resolve_alias(name) != name) {
        velk_log("Second alias for '%s' ('%s') ignored\n", name, value);
        return 0;
    }
    Alias a{strdup(name), strdup(value)};
    bool ok = a.name && a.value;
    if (ok) {
        try {
            aliases.push_back(a);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    if (!ok) {
        // Either copy may be null here, which free accepts.
        free(a.name);
        free(a.value);
        velk_log("Can't alias %s to %s -- out of memory\n", name, value);
        return 0;
    }
    return 1;
}

int velk_key_code(VelkWindow* window, int* code, const char* name) {
    if (!name) return 0;
    build_key_cache();
    name = velk_resolve_alias(name);
    int found;
    // The exact pass runs over all names before the loose one, so an exact match further down
    // beats a loose match near the top.
    if (find_key(name, strcmp, &found) || find_key(name, velk_loose_compare, &found)) {
        *code = found;
        return 1;
    }
    unsigned value;
    int used = 0;
    // %n records how much was read and is not counted in the result, so text after the digits is
    // rejected. "0x1e" gives 0x1000 + 0x1e = 0x101e.
    if (sscanf(name, "0x%x%n", &value, &used) == 1 && name[used] == 0 && value <= 0x1ff) {
        *code = int(VELK_CODE_KEY + value);
        return 1;
    }
    char device_name[64];
    int index;
    if (window && (sscanf(name, "%63[^.].key[%d]", device_name, &index) == 2 ||
                   sscanf(name, "%63s button %d", device_name, &index) == 2)) {
        InputDevice* device = velk_find_device(window, device_name);
        // The limit of 255 matches the low byte that velk_key_name takes as the button index.
        if (device && index >= 0 && index <= 255 && index < device->buttons) {
            // Looking up a button name has a side effect: it starts the device and marks it
            // polled, and from then on velk_poll_devices reads it. Without this its presses would
            // be noticed only when an axis is read.
            device->polled = device->enable_buttons(device);
            *code = int(device->id | uint32_t(index));
            return 1;
        }
    }
    return 0;
}

const char* velk_key_name(VelkWindow* window, int code) {
    // Checked first because these codes lie outside the scan-code range and would otherwise be
    // taken apart as device ids.
    for (const SpecialName& s : special_names)
        if (s.code == code) return velk_intern(s.name);
    if (code >= VELK_CODE_KEY && code < VELK_CODE_KEY + KEY_CACHE_SIZE) {
        build_key_cache();
        int i = code - VELK_CODE_KEY;
        // The backend's name comes first, then the table, then hexadecimal, so each code in this
        // range has some text. The hexadecimal form can be read back by velk_key_code.
        if (key_cache[i][0]) return key_cache[i];
        for (const KeyName& k : key_names)
            if (k.scan == i) return velk_intern(k.name);
        char text[16];
        snprintf(text, sizeof text, "0x%x", i);
        return velk_intern(text);
    }
    // The upper half holds the device id and the low byte the button. Character codes 0..255 have
    // an id of 0 and therefore no name.
    uint32_t id = uint32_t(code) & 0xffff0000u;
    if (!window || id == 0) return nullptr;
    for (InputDevice* d = window->devices; d; d = d->next)
        if (d->id == id) {
            char text[1100];
            snprintf(text, sizeof text, "%.1000s button %d", d->name, code & 0xff);
            return velk_intern(text);
        }
    return nullptr;
}
