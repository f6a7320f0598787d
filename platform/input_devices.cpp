/*
 * Manages the input devices of a window as a linked list of InputDevice records whose function
 * pointers hide the difference between the cursor and a controller. velk_enumerate_devices fills
 * the list when the window is set up and velk_close_devices empties it. Controllers deliver
 * changes through a VelkDeviceSource; refresh drains it, storing axis values in the device and
 * sending button changes to the event queue. Axes are counted by open handles, and a device stops
 * delivering when the last handle goes, unless a bound button still needs it.
 */
#include "platform/input_devices.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/events.h"
#include "platform/input_names.h"
#include "platform/internal/velk_internal.h"
#include "platform/log_options.h"
#include "platform/window.h"

namespace {

// --- the cursor device ---------------------------------------------------

int cursor_yes(InputDevice*) { return 1; }
// Stands in for both close and poll, since the cursor is read directly from the backend and has
// nothing to stop or drain.
void cursor_nothing(InputDevice*) {}
int cursor_read(InputDevice* d, int index) {
    // Without a position function in the backend both axes read 0.
    int x = 0, y = 0;
    if (velk_backend->cursor_position) velk_backend->cursor_position(d->window, &x, &y);
    return index == 0 ? x : y;
}
void cursor_destroy(InputDevice* d) { free(d); }

// --- controllers ---------------------------------------------------------

uint32_t now_ms() { return uint32_t(uint64_t(velk_time_us()) / 1000); }

// Takes every waiting item: axis values are stored (summed for relative
// devices), changed buttons become events stamped with the item's time,
// moved back by the adjustment so that no stamp runs ahead of the clock.
void refresh(InputDevice* d) {
    VelkDeviceItem item;
    while (d->source->next_item(d->source_data, &item)) {
        if (item.is_axis) {
            // Only as many axes and buttons as the arrays hold are accepted; anything the source
            // reports beyond the capped counts is dropped here.
            if (item.index < 0 || item.index >= d->axes) continue;
            if (d->relative)
                d->axis_values[item.index] += item.value;
            else
                d->axis_values[item.index] = item.value;
            continue;
        }
        if (item.index < 0 || item.index >= d->buttons) continue;
        uint8_t state = item.value ? 1 : 0;
        // Repeated reports of the same state produce no event, so presses and releases alternate
        // for each button.
        if (state == d->button_states[item.index]) continue;
        d->button_states[item.index] = state;
        uint32_t t = item.time_ms - d->stamp_adjustment_ms;
        uint32_t now = now_ms();
        // The adjustment changes only when a stamp would lie in the future. If an item says 1050
        // ms while the clock is at 1000, the adjustment becomes 50 and the stamp 1000; a later
        // item at 1060 is then stamped 1010.
        if (t > now) {
            d->stamp_adjustment_ms = item.time_ms - now;
            t = now;
        }
        // The stamp is split into seconds and microseconds: 12345 ms becomes 12 s and 345000 us.
        velk_queue_event(d->window, d->id | uint32_t(item.index), state, int(t / 1000), int(t % 1000) * 1000);
    }
}

// Serves both as open, for the first axis handle, and as enable_buttons, where the returned 1
// becomes the device's polled flag.
int controller_acquire(InputDevice* d) {
    d->source->acquire(d->source_data);
    return 1;
}

void controller_close(InputDevice* d) {
    // A bound button keeps the source delivering even after the last axis handle is released.
    if (!d->polled) d->source->unacquire(d->source_data);
}

int controller_read(InputDevice* d, int index) {
    // Draining the source handles buttons too, so reading an axis can put button events in the
    // queue.
    refresh(d);
    int value = d->axis_values[index];
    // Reading consumes the motion. Two handles on the same relative axis share one sum, so
    // whichever reads first takes it.
    if (d->relative) d->axis_values[index] = 0;
    return value;
}

void controller_poll(InputDevice* d) { refresh(d); }

void controller_destroy(InputDevice* d) {
    velk_log("Killing %s\n", d->name);
    if (int32_t(d->stamp_adjustment_ms) > 0) velk_log("Timestamp adjustment was %d\n", int(d->stamp_adjustment_ms));
    // The source may already have been unacquired by close in velk_close_devices, so it can see
    // this call twice. It has to come before release, which gives up source_data.
    d->source->unacquire(d->source_data);
    d->source->release(d->source_data);
    free(d->axis_values);
    free(d->button_states);
    free(d);
}

int name_taken(VelkWindow* w, const char* name) { return velk_find_device(w, name) != nullptr; }

// The device's name: the instance name without blanks, dots and
// unprintable bytes, at most 63 characters; a name already in the window
// gets "#2", "#3", ... with room made for the suffix.
void make_device_name(VelkWindow* w, const char* instance, char out[64]) {
    char base[64];
    int n = 0;
    for (const unsigned char* p = (const unsigned char*)(instance ? instance : ""); *p && n < 63; p++)
        if (isgraph(*p) && *p != '.') base[n++] = char(*p);
    base[n] = 0;
    // A name with no usable characters would be empty and could not be parsed back from an axis or
    // button name.
    if (n == 0) snprintf(base, sizeof base, "Device");
    snprintf(out, 64, "%s", base);
    for (int k = 2; name_taken(w, out) && k < 100000; k++) {
        char suffix[16];
        int s = snprintf(suffix, sizeof suffix, "#%d", k);
        int keep = int(strlen(base));
        // Shortens the base so that base and suffix fit into 63 characters. A 63-character base
        // with "#2" keeps 61; a short one such as "Pad" simply becomes "Pad#2".
        if (keep > 63 - s) keep = 63 - s;
        snprintf(out, 64, "%.*s%s", keep, base, suffix);
    }
}

// Finds the first free id from the given one upwards, in steps of 0x10000. The mask keeps bits
// 16..30, so 0x7fff0000 wraps to 0, which counts as used because velk_key_name treats it as no
// device, and the search goes on at 0x10000.
uint32_t free_id(VelkWindow* w, uint32_t id) {
    for (int tries = 0; tries < 65535; tries++) {
        bool used = id == 0;
        for (InputDevice* d = w->devices; d && !used; d = d->next) used = d->id == id;
        if (!used) return id;
        id = (id + 0x10000u) & 0x7fff0000u;
    }
    return 0;
}

void add_axis_name(VelkWindow* w, const char* name) {
    int n = 0;
    if (w->axis_names)
        for (; w->axis_names[n]; n++)
            if (w->axis_names[n] == name) return;
    // Room for the n present names, the new one and the closing null. If realloc fails, the old
    // list stays valid and unchanged.
    const char** grown = (const char**)realloc(w->axis_names, sizeof(char*) * (n + 2));
    if (!grown) return;
    grown[n] = name;
    grown[n + 1] = nullptr;
    w->axis_names = grown;
}

// Aliases are process-wide: defined with the first window.
void define_device_aliases() {
    // The flag spares later windows a refused duplicate for each alias. The devices named need not
    // exist, since only the texts are stored.
    static bool defined = false;
    if (defined) return;
    defined = true;
    velk_alias("mouse-x", "Mouse.axis[0]");
    velk_alias("mouse-y", "Mouse.axis[1]");
    velk_alias("mouse-left", "Mouse.key[0]");
    velk_alias("mouse-right", "Mouse.key[1]");
    velk_alias("mouse-middle", "Mouse.key[2]");
    velk_alias("joystick-a-x", "Joystick1.axis[0]");
    velk_alias("joystick-a-y", "Joystick1.axis[1]");
    velk_alias("joystick-a-1", "Joystick1.key[0]");
    velk_alias("joystick-a-2", "Joystick1.key[1]");
    velk_alias("joystick-b-x", "Joystick2.axis[0]");
    velk_alias("joystick-b-y", "Joystick2.axis[1]");
    velk_alias("joystick-b-1", "Joystick2.key[0]");
    velk_alias("joystick-b-2", "Joystick2.key[1]");
}

}  // namespace

uint32_t velk_device_id_of_name(const char* name) {
    int s0 = 0, s1 = 0;
    for (int i = 0; name[i]; i++) {
        // Bytes count as signed, so the result does not depend on whether plain char is signed on
        // the platform.
        int c = (signed char)name[i];
        if (i % 2 == 0)
            s0 += c;
        else
            s1 += c;
    }
    // Sums of even and odd positions form the low and high parts. For "AB" that is 66 * 256 + 65 =
    // 16961, or 0x4241, giving the id 0x42410000. Non-ASCII bytes can make the remainder negative,
    // hence the correction below.
    int m = (s1 * 256 + s0) % 32768;
    if (m < 0) m += 32768;
    return uint32_t(m) << 16;
}

InputDevice* velk_find_device(VelkWindow* window, const char* name) {
    for (InputDevice* d = window->devices; d; d = d->next)
        if (strcmp(d->name, name) == 0) return d;
    return nullptr;
}

// Takes over desc->source_data: it is released on each path that returns NULL, and otherwise by
// controller_destroy. The device joins the window's list only at the end, so a failure leaves no
// half-built entry behind.
InputDevice* velk_add_device(VelkWindow* w, const VelkDeviceDesc* desc) {
    InputDevice* d = (InputDevice*)calloc(1, sizeof(InputDevice));
    velk_log("%s (%s)\n", desc->instance_name ? desc->instance_name : "", desc->product_name ? desc->product_name : "");
    if (!d) {
        velk_log("Out of memory\n");
        desc->source->release(desc->source_data);
        return nullptr;
    }
    d->window = w;
    make_device_name(w, desc->instance_name, d->name);
    d->id = free_id(w, velk_device_id_of_name(d->name));
    d->enable_buttons = controller_acquire;
    d->open = controller_acquire;
    d->close = controller_close;
    d->read_axis = controller_read;
    d->poll = controller_poll;
    d->destroy = controller_destroy;
    d->source = desc->source;
    d->source_data = desc->source_data;
    // The capabilities decide here, not the enumerated counts.
    if (desc->reported_axes == 0 && desc->reported_buttons == 0) {
        velk_log("Ignoring Dunsel device\n");
        free(d);
        desc->source->release(desc->source_data);
        return nullptr;
    }
    velk_log("%d axes, %d keys\n", desc->reported_axes, desc->reported_buttons);
    int axes = desc->axes, buttons = desc->buttons;
    if (axes > VELK_MAX_AXES) {
        velk_log("Wow! This thing has a lot of axes!\nThe first ignored axis is called \"%s\"\n", "axis 100");
        axes = VELK_MAX_AXES;
    }
    if (buttons > VELK_MAX_BUTTONS) {
        velk_log("Wow! This thing has a lot of buttons!\nThe first ignored button is called \"%s\"\n", "button 256");
        buttons = VELK_MAX_BUTTONS;
    }
    if (desc->reported_axes != axes)
        velk_log("Axis count (%d) doesn't match actual number of axes (%d)\n", desc->reported_axes, axes);
    if (desc->reported_buttons != buttons)
        velk_log("Button count (%d) doesn't match actual number of buttons (%d)\n", desc->reported_buttons, buttons);
    d->axes = axes;
    d->buttons = buttons;
    // The first axis decides how the whole device is treated; a mixture is only logged.
    d->relative = axes > 0 && desc->axis_relative && desc->axis_relative[0];
    for (int i = 0; i < axes; i++) {
        int rel = desc->axis_relative && desc->axis_relative[i];
        velk_log("axis %d is %s\n", i, rel ? "relative" : "absolute");
        if (i > 0 && rel != d->relative) velk_log("'%s' has both absolute and relative axes\n", d->name);
    }
    // The extra element keeps the request above zero bytes, so a null result means out of memory
    // even for a device without axes or buttons.
    d->axis_values = (int32_t*)calloc(axes + 1, sizeof(int32_t));
    d->button_states = (uint8_t*)calloc(buttons + 1, 1);
    if (!d->axis_values || !d->button_states) {
        velk_log("Out of memory\n");
        free(d->axis_values);
        free(d->button_states);
        free(d);
        desc->source->release(desc->source_data);
        return nullptr;
    }
    if (!d->relative) {
        for (int i = 0; i < axes; i++) {
            char text[300];
            // This is the second spelling that velk_axis_open accepts, so a listed name can be
            // opened as it stands. Relative axes are not listed but can still be opened.
            snprintf(text, sizeof text, "%.200s axis %d", d->name, i);
            const char* name = velk_intern(text);
            velk_log("Adding axis \"%s\"\n", text);
            if (name) add_axis_name(w, name);
        }
    }
    d->next = w->devices;
    w->devices = d;
    return d;
}

void velk_enumerate_devices(VelkWindow* w) {
    if (!velk_option_bool("dinput", 1)) {
        velk_log("DirectInput disabled\n");
    } else if (velk_backend->roll_call) {
        velk_log("DirectInput roll call...\n");
        velk_backend->roll_call(w, velk_option_bool("dinputsticksonly", 1));
        velk_log("End of DirectInput roll call\n");
        define_device_aliases();
    }
    // Added after the controllers, so it ends up at the front of the list. It has no source and no
    // value arrays, which is why cursor_destroy frees just the record.
    InputDevice* c = (InputDevice*)calloc(1, sizeof(InputDevice));
    if (c) {
        c->window = w;
        snprintf(c->name, sizeof c->name, "cursor");
        c->id = free_id(w, velk_device_id_of_name(c->name));
        c->axes = 2;
        c->enable_buttons = cursor_yes;
        c->open = cursor_yes;
        c->close = cursor_nothing;
        c->read_axis = cursor_read;
        c->poll = cursor_nothing;
        c->destroy = cursor_destroy;
        c->next = w->devices;
        w->devices = c;
        static bool cursor_aliases = false;
        if (!cursor_aliases) {
            cursor_aliases = true;
            velk_alias("cursor-x", "cursor.axis[0]");
            velk_alias("cursor-y", "cursor.axis[1]");
        }
    }
    // Leaves an empty, null-terminated list when no absolute controller axis was added.
    if (!w->axis_names) {
        w->axis_names = (const char**)calloc(1, sizeof(char*));
    }
}

void velk_close_devices(VelkWindow* w) {
    while (InputDevice* d = w->devices) {
        // Unlinked before it is destroyed, so the list never holds a freed device. Axis handles
        // still open keep a pointer to it and must not be read or released afterwards.
        w->devices = d->next;
        if (d->axis_users) {
            d->axis_users = 0;
            d->close(d);
        }
        d->destroy(d);
    }
}

void velk_poll_devices(VelkWindow* w) {
    for (InputDevice* d = w->devices; d; d = d->next)
        if (d->polled) d->poll(d);
}

AxisHandle* velk_axis_open(VelkWindow* window, const char* name) {
    if (!window || !name) return nullptr;
    name = velk_resolve_alias(name);
    char device_name[64];
    int index;
    // Accepts "Joystick1.axis[0]" and "Joystick1 axis 0". Device names contain neither dots nor
    // blanks, so both patterns split at the right place.
    if (sscanf(name, "%63[^.].axis[%d]", device_name, &index) != 2 &&
        sscanf(name, "%63s axis %d", device_name, &index) != 2)
        return nullptr;
    InputDevice* d = velk_find_device(window, device_name);
    if (!d || index < 0 || index >= d->axes) return nullptr;
    AxisHandle* h = (AxisHandle*)malloc(sizeof(AxisHandle));
    if (!h) return nullptr;
    h->device = d;
    h->index = index;
    // Only the first handle starts the device. If that fails, the count is still 0 and the next
    // attempt tries again.
    if (d->axis_users == 0 && !d->open(d)) {
        free(h);
        return nullptr;
    }
    d->axis_users++;
    return h;
}

void velk_axis_release(AxisHandle* h) {
    if (!h) return;
    InputDevice* d = h->device;
    if (--d->axis_users <= 0) {
        d->axis_users = 0;
        d->close(d);
    }
    free(h);
}

// The handle must not be null, unlike in velk_axis_release.
int velk_axis_read(AxisHandle* h) { return h->device->read_axis(h->device, h->index); }

const char* const* velk_axis_names(VelkWindow* window) {
    // Callers can walk the result without a null check, even for a window that has no list.
    static const char* const none[1] = {nullptr};
    return window->axis_names ? window->axis_names : none;
}
