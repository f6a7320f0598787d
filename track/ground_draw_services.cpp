#include "track/ground_draw_services.h"

namespace {

void no_upload(int, int, int, int, const uint8_t*) {}
void no_bind(const Terrain*, int, int, int) {}
void no_fan(const Terrain*, const float (*)[3], const float (*)[2], int) {}
int no_build(Terrain*, int, int, int, int, int) { return 0; }
void no_shading_bind(int, const float*, const float*) {}

const GroundDrawServices default_services = {no_upload, no_bind, no_fan, no_build, no_shading_bind};

}  // namespace

GroundDrawServices ground_draw_services = default_services;

void reset_ground_draw_services() {
    ground_draw_services = default_services;
}
