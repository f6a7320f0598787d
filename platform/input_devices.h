// Input devices of a window: the "cursor" device (the pointer's position in
// the window) and one device per game controller found when the window is
// created.  Axes are opened by name and read when the game wants them;
// device buttons become events once one of them is bound by name.
#pragma once
#include <cstdint>

struct VelkWindow;

struct InputDevice {
    InputDevice* next;
    VelkWindow* window;
    char name[64];  // printable, no blanks, no dots, unique in the window
    uint32_t id;    // event-code base: 1..32767 shifted left by 16
    int32_t axis_users;
    int32_t polled;  // a button is bound: read whenever a fetch finds the queue empty
    int32_t buttons;
    int32_t axes;
    int (*enable_buttons)(InputDevice* device);
    int (*open)(InputDevice* device);
    void (*close)(InputDevice* device);
    int (*read_axis)(InputDevice* device, int index);
    void (*poll)(InputDevice* device);
    void (*destroy)(InputDevice* device);
    // Controllers read through a source.
    struct VelkDeviceSource const* source;
    void* source_data;
    int32_t* axis_values;    // relative axes: motion summed since the last read
    uint8_t* button_states;  // 0 released, else pressed
    uint32_t stamp_adjustment_ms;
    int relative;
};

struct AxisHandle {
    InputDevice* device;
    int index;
};

// One change reported by a controller.  Times are milliseconds of the
// platform clock as the source saw them.
struct VelkDeviceItem {
    int is_axis;
    int index;
    int32_t value;  // axis value or motion; button: nonzero pressed
    uint32_t time_ms;
};

// What a controller service offers for one device.
struct VelkDeviceSource {
    int (*acquire)(void* data);              // start delivering; 1 on success
    void (*unacquire)(void* data);           // stop delivering
    int (*next_item)(void* data, VelkDeviceItem* item);  // 1 when an item was taken
    void (*release)(void* data);             // the device goes away
};

// A controller as the roll call finds it.
struct VelkDeviceDesc {
    const char* instance_name;
    const char* product_name;
    int reported_axes, reported_buttons;  // from the capabilities
    int axes, buttons;                     // objects actually enumerated
    const int* axis_relative;              // per enumerated axis, NULL: all absolute
    const VelkDeviceSource* source;
    void* source_data;
};

const int VELK_MAX_AXES = 100;
const int VELK_MAX_BUTTONS = 256;

AxisHandle* velk_axis_open(VelkWindow* window, const char* name);
void velk_axis_release(AxisHandle* handle);
int velk_axis_read(AxisHandle* handle);
const char* const* velk_axis_names(VelkWindow* window);

// The device id of a name (a true modulo, so it can never reach bit 31),
// before collisions are resolved.
uint32_t velk_device_id_of_name(const char* name);

// Sets up one controller and puts it at the front of the window's list;
// adds its absolute axes to the axis names.  NULL when it is dropped.
InputDevice* velk_add_device(VelkWindow* window, const VelkDeviceDesc* desc);
// The roll call of the controllers (when the option "dinput" is on) and
// then the cursor device; finishes the axis-name list.
void velk_enumerate_devices(VelkWindow* window);
void velk_close_devices(VelkWindow* window);
void velk_poll_devices(VelkWindow* window);
InputDevice* velk_find_device(VelkWindow* window, const char* name);
