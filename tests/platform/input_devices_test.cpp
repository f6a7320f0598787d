#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

#include "platform/internal/velk_internal.h"
#include "platform/velk.h"

namespace {

// A controller whose changes the test scripts.
struct FakeStick {
    std::deque<VelkDeviceItem> items;
    int acquired = 0, acquires = 0, released = 0;
};

int fake_acquire(void* d) {
    FakeStick* s = (FakeStick*)d;
    s->acquired = 1;
    s->acquires++;
    return 1;
}
void fake_unacquire(void* d) { ((FakeStick*)d)->acquired = 0; }
int fake_next(void* d, VelkDeviceItem* out) {
    FakeStick* s = (FakeStick*)d;
    if (s->items.empty()) return 0;
    *out = s->items.front();
    s->items.pop_front();
    return 1;
}
void fake_release(void* d) { ((FakeStick*)d)->released = 1; }
const VelkDeviceSource fake_source = {fake_acquire, fake_unacquire, fake_next, fake_release};

int64_t fake_now_us = 0;
int64_t fake_clock() { return fake_now_us; }

int fake_cursor(VelkWindow*, int* x, int* y) {
    *x = 321;
    *y = -5;  // above the client area
    return 1;
}

struct Devices : ::testing::Test {
    void SetUp() override {
        backend = velk_sdl_backend;
        backend.cursor_position = fake_cursor;
        backend.roll_call = nullptr;
        velk_set_backend(&backend);
        velk_set_clock_source(fake_clock);
        fake_now_us = 100 * 1000000LL;
        w = new VelkWindow();
    }
    void TearDown() override {
        velk_close_devices(w);
        free(w->axis_names);
        delete w;
        velk_set_clock_source(nullptr);
        velk_set_backend(nullptr);
    }
    InputDevice* add(const char* instance, FakeStick* s, int axes, int buttons, const int* relative = nullptr,
                     int reported_axes = -1) {
        VelkDeviceDesc d{};
        d.instance_name = instance;
        d.product_name = "Test Stick";
        d.reported_axes = reported_axes < 0 ? axes : reported_axes;
        d.reported_buttons = buttons;
        d.axes = axes;
        d.buttons = buttons;
        d.axis_relative = relative;
        d.source = &fake_source;
        d.source_data = s;
        return velk_add_device(w, &d);
    }
    VelkBackend backend{};
    VelkWindow* w = nullptr;
    FakeStick sticks[6];  // outlive the devices, which are closed in TearDown
};

TEST_F(Devices, NamesAreCleanedAndMadeUniqueWithTheirOwnIds) {
    FakeStick &a = sticks[0], &b = sticks[1], &c = sticks[2], &e = sticks[3], &f = sticks[4];
    InputDevice* first = add("Joystick 1", &a, 2, 4);
    InputDevice* second = add("Joystick 1", &b, 2, 4);
    ASSERT_TRUE(first && second);
    EXPECT_STREQ(first->name, "Joystick1");
    EXPECT_STREQ(second->name, "Joystick1#2");
    EXPECT_NE(first->id, second->id);

    // Unprintable bytes, dots and blanks go; the suffix fits in 63 characters.
    std::string longname = "Wheel.Pro\x01\x7f " + std::string(80, 'x');
    InputDevice* l1 = add(longname.c_str(), &c, 1, 1);
    InputDevice* l2 = add(longname.c_str(), &e, 1, 1);
    EXPECT_EQ(std::string(l1->name), "WheelPro" + std::string(55, 'x'));
    EXPECT_EQ(strlen(l2->name), 63u);
    EXPECT_EQ(std::string(l2->name).substr(61), "#2");
    EXPECT_NE(velk_find_device(w, l2->name), nullptr);

    // Bytes above 127 count as negative: the id stays a true modulo and never
    // reaches the release bit.
    EXPECT_EQ(velk_device_id_of_name("A"), 65u << 16);
    EXPECT_EQ(velk_device_id_of_name("\xff\xff"), uint32_t(((-256 - 1) % 32768 + 32768) % 32768) << 16);
    for (const char* name : {"\x80\x80\x80\x80", "\xc0", "Joystick1"}) {
        uint32_t id = velk_device_id_of_name(name);
        EXPECT_EQ(id & 0x8000ffffu, 0u) << name;
    }
    // A device whose name gives the id of another gets the next one.
    InputDevice* clash = add("AB", &f, 0, 1);   // 'A' + 'B' * 256
    FakeStick& g = sticks[5];
    InputDevice* clash2 = add("BA", &g, 0, 1);  // differs in order: a different id
    EXPECT_NE(clash->id, clash2->id);
    EXPECT_NE(clash->id, 0u);
}

TEST_F(Devices, BoundButtonsBecomeEventsStampedNoLaterThanTheClock) {
    FakeStick& s = sticks[0];
    InputDevice* d = add("Joystick 1", &s, 2, 3);
    velk_alias("joystick-a-2", "Joystick1.key[1]");
    int code = 0;
    ASSERT_EQ(velk_key_code(w, &code, "joystick-a-2"), 1);
    EXPECT_EQ(uint32_t(code), d->id | 1);
    EXPECT_EQ(d->polled, 1);
    EXPECT_EQ(s.acquired, 1);
    EXPECT_STREQ(velk_key_name(w, code), "Joystick1 button 1");
    int other = 0;
    EXPECT_EQ(velk_key_code(w, &other, "Joystick1 button 2"), 1);
    EXPECT_EQ(velk_key_code(w, &other, "Joystick1 button 3"), 0);  // only 3 buttons
    EXPECT_EQ(velk_key_code(w, &other, "Joystick1 button 300"), 0);

    // The device's clock runs 40 ms ahead: the first event is moved back to
    // the platform clock and later ones by the same adjustment.
    s.items.push_back({0, 1, 1, 100000 + 40});
    s.items.push_back({0, 1, 1, 100000 + 45});  // same state again: ignored
    int pressed = -1;
    ASSERT_EQ(velk_next_event(w, &code, &pressed), 1);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(d->stamp_adjustment_ms, 40u);
    EXPECT_EQ(velk_next_event(w, &code, &pressed), 0);
    fake_now_us += 50000;
    s.items.push_back({0, 1, 0, 100000 + 40 + 30});
    velk_poll_devices(w);
    int sec, us, c, p;
    ASSERT_EQ(velk_pop_event(&w->queue, &c, &p, &sec, &us), 1);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(sec, 100);
    EXPECT_EQ(us, 30000);
    EXPECT_EQ(d->stamp_adjustment_ms, 40u);

    // A button event older than a queued key event comes out first.
    fake_now_us = 101 * 1000000LL;
    velk_queue_event(w, 0x1011, 1, 100, 900000);
    s.items.push_back({0, 0, 1, 100500 + 40});
    EXPECT_EQ(velk_next_event_until(w, &code, &pressed, 100, 0), 0);  // polls the stick
    EXPECT_EQ(velk_next_event(w, &code, &pressed), 1);
    EXPECT_EQ(uint32_t(code), d->id | 0);
    EXPECT_EQ(velk_next_event(w, &code, &pressed), 1);
    EXPECT_EQ(code, 0x1011);
}

TEST_F(Devices, AxesOpenByNameAndCountTheirUsers) {
    FakeStick& s = sticks[0];
    InputDevice* d = add("Joystick 1", &s, 5, 2, nullptr, 6);
    EXPECT_EQ(d->axes, 5);  // the enumerated count wins over the reported one
    velk_enumerate_devices(w);  // adds the cursor (the roll call is off here)
    const char* const* names = velk_axis_names(w);
    ASSERT_NE(names[0], nullptr);
    EXPECT_STREQ(names[0], "Joystick1 axis 0");
    EXPECT_STREQ(names[4], "Joystick1 axis 4");
    EXPECT_EQ(names[5], nullptr);  // the cursor's axes are not listed

    EXPECT_EQ(velk_axis_open(w, "Joystick1.axis[5]"), nullptr);
    EXPECT_EQ(velk_axis_open(w, "Joystick2.axis[0]"), nullptr);
    EXPECT_EQ(velk_axis_open(w, "Mouse.axis[0]"), nullptr);  // no mouse device
    AxisHandle* h1 = velk_axis_open(w, "Joystick1.axis[3]");
    AxisHandle* h2 = velk_axis_open(w, "Joystick1 axis 3");
    ASSERT_TRUE(h1 && h2);
    EXPECT_EQ(s.acquires, 1);  // opened once
    s.items.push_back({1, 3, -32767, 100000});
    EXPECT_EQ(velk_axis_read(h1), -32767);
    EXPECT_EQ(velk_axis_read(h2), -32767);  // absolute: the value stays
    velk_axis_release(h1);
    EXPECT_EQ(s.acquired, 1);
    velk_axis_release(h2);
    EXPECT_EQ(s.acquired, 0);  // closed with the last user

    AxisHandle* cy = velk_axis_open(w, "cursor-y");
    AxisHandle* cx = velk_axis_open(w, "cursor.axis[0]");
    ASSERT_TRUE(cx && cy);
    EXPECT_EQ(velk_axis_read(cx), 321);
    EXPECT_EQ(velk_axis_read(cy), -5);
    velk_axis_release(cx);
    velk_axis_release(cy);
}

TEST_F(Devices, RelativeAxesGiveTheMotionOnceAndStayOutOfTheList) {
    FakeStick& s = sticks[0];
    const int kinds[3] = {1, 0, 1};  // first axis relative: the device is relative
    InputDevice* d = add("Mouse", &s, 3, 3, kinds);
    EXPECT_EQ(d->relative, 1);
    EXPECT_EQ(velk_axis_names(w)[0], nullptr);
    AxisHandle* x = velk_axis_open(w, "Mouse.axis[0]");
    ASSERT_NE(x, nullptr);
    s.items.push_back({1, 0, 7, 100000});
    s.items.push_back({1, 0, -2, 100000});
    EXPECT_EQ(velk_axis_read(x), 5);
    EXPECT_EQ(velk_axis_read(x), 0);
    velk_axis_release(x);

    // A device with neither axes nor buttons is dropped.
    FakeStick& none = sticks[1];
    EXPECT_EQ(add("Dunsel", &none, 0, 0), nullptr);
    EXPECT_EQ(none.released, 1);
}

}  // namespace
