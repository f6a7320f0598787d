#include "race/robot_driver.h"

#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "track/line_store.h"

void drive_robot(BikeInstance* bike) {
    if (!bike || bike->robot_state.autopilot_personality == 0) return;
    set_stop_wheelies(bike, 3);
    set_front_antilock(bike, 1);
    set_rear_antilock(bike, 1);
    set_auto_shift(bike, 1);
    if (bike->robot_state.line_point_index >= bike->active_line.count) {
        // Nothing ahead: wait with the brakes on and a foot down.
        bike->throttle = 0;
        bike->clutch = 0;
        bike->front_brake = 1;
        bike->rear_brake = 1;
        bike->steer = 0;
        bike->sit_dab = 1;
    }
}

float line_position(const BikeInstance* bike) {
    const int index = bike->robot_state.line_point_index;
    const LinePoint* points = (const LinePoint*)bike->active_line.data;
    const int n = bike->active_line.count;
    if (index <= 0 || !points || n <= 0) return 0;
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    const dReal* R = dBodyGetRotation(bike->bodies[BODY_FRAME]);
    const double forward[3] = {-R[2], -R[6], -R[10]};
    auto ahead = [&](int i) {
        return (float)((points[i].x - p[0]) * forward[0] + (points[i].y - p[1]) * forward[1] +
                       (points[i].z - p[2]) * forward[2]);
    };
    // The first point behind, searching back from the horizon.
    int k = (index < n ? index : n) - 1;
    float d_next = -1, d_k = 0;
    for (; k >= 0; k--) {
        d_k = ahead(k);
        if (d_k < 0) break;
        d_next = d_k;
    }
    if (k < 0) return 0;        // every point ahead: before the first
    if (d_next > 0) {
        float t = -d_k / (d_next - d_k);
        return (float)(k + 1) + (t < 0 ? 0 : (t > 1 ? 1 : t));
    }
    return (float)(k + 1);
}
