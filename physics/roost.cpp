/*
 * Throws particles off the tyres and turns tyre forces into small changes of the ground.
 * emit_wheel_roost runs emit_roost for both wheels, which reads the roost types of the touched
 * tile and passes its particles to spawn_roost_particle; that moves a node from the free list to
 * the active one, and update_roost_particles moves dead nodes back. reset_roost_particles has to
 * run before the first spawn, because both lists start out empty. Ruts go another way:
 * queue_rut_sample writes into the bike's own ring and apply_ruts reads it later. Emission and
 * ruts do nothing without a terrain that has heights.
 */
#include "physics/roost.h"

#include <math.h>

#include "engine/game_clock.h"
#include "engine/random.h"
#include "engine/vector_math.h"
#include "physics/bike_instance.h"
#include "physics/wheel_contacts.h"
#include "track/art_services.h"
#include "track/terrain.h"
#include "track/track_loader.h"
#include "track/track_objects.h"

static_assert((int)ROOST_PARTICLES == (int)ROOST_POOL_SIZE, "one billboard per particle node");

RoostParticle particle_nodes[ROOST_PARTICLES];
RoostParticle* particles_active = nullptr;
RoostParticle* particles_free = nullptr;
int roost_frequency = 1000;
float erode_factor = 0.0f;

namespace {

float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// (v - lo) / (hi - lo) clamped to 0..1; a step at lo when the bounds are
// equal, 0 for anything not finite.
float ramp(float v, float lo, float hi) {
    float span = hi - lo;
    float r;
    if (span != 0)
        r = (v - lo) / span;
    else
        r = v >= lo ? 1.0f : 0.0f;
    return isfinite(r) ? clamp01(r) : 0.0f;
}

int finite3(const float v[3]) { return isfinite(v[0]) && isfinite(v[1]) && isfinite(v[2]); }

// Uniform in [0, 1) from the low 24 or 31 bits of the generator.
float random24() { return (float)(next_random() & 0xffffffu) * (1.0f / 16777216.0f); }
float random31() { return (float)((double)(next_random() & 0x7fffffffu) * (1.0 / 2147483648.0)); }

// NULL for an index outside the list. The callers then still move the particle through its life,
// it just has nothing to draw.
Billboard* particle_billboard(int index) {
    if (index < 0 || index >= track_billboards.count) return nullptr;
    return grow_array_item<Billboard>(&track_billboards, index);
}

// The sum is made in int so that it saturates instead of wrapping: 250 with a fade of 10 gives
// 255, and 5 with a fade of -10 gives 0.
uint8_t faded(uint8_t value, int8_t fade) {
    int v = (int)value + fade;
    return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

const Terrain* ground() {
    const Terrain* t = current_terrain;
    return t && t->heights ? t : nullptr;
}

}  // namespace

void reset_roost_particles() {
    particles_active = nullptr;
    for (int k = 0; k < ROOST_PARTICLES; k++) {
        RoostParticle* node = &particle_nodes[k];
        // The indices are copied here, so particle_billboards must be filled before the reset;
        // nodes keep their billboard for as long as they circulate between the lists.
        node->billboard = particle_billboards[k];
        node->type = nullptr;
        node->next = k + 1 < ROOST_PARTICLES ? &particle_nodes[k + 1] : nullptr;
        if (Billboard* b = particle_billboard(node->billboard)) b->texture = 0;
    }
    particles_free = &particle_nodes[0];
}

int spawn_roost_particle(const float p[3], const float v[3], const RoostType* type) {
    RoostParticle* node = particles_free;
    // The checks come before the node is unlinked, so a refused particle leaves both lists as they
    // were.
    if (!node || !type || !finite3(p) || !finite3(v)) return 0;
    particles_free = node->next;
    node->type = type;
    for (int i = 0; i < 3; i++) {
        node->position[i] = p[i];
        node->velocity[i] = v[i];
    }
    if (Billboard* b = particle_billboard(node->billboard)) {
        b->x = p[0];
        b->y = p[1];
        b->z = p[2];
        b->height = isfinite(type->size) ? type->size : 1.0f;
        b->texture = type->texture;
        b->r = type->r;
        b->g = type->g;
        b->b = type->b;
        b->a = type->a;
    }
    // This overwrites the free-list link, which was already saved into particles_free above. New
    // particles go to the head of the active list.
    node->next = particles_active;
    particles_active = node;
    return 1;
}

void update_roost_particles() {
    const float h = (float)tick_dt;
    const Terrain* terrain = ground();
    RoostParticle* prev = nullptr;
    RoostParticle* node = particles_active;
    while (node) {
        // Saved first, because freeing the node below points node->next into the free list.
        RoostParticle* next = node->next;
        const RoostType* type = node->type;
        float* p = node->position;
        float* v = node->velocity;
        // The position moves with the velocity from before this tick's drag and gravity.
        for (int i = 0; i < 3; i++) p[i] += v[i] * h;
        // The velocity keeps the factor 1 - h * drag. A product above 2 would flip and enlarge it
        // tick after tick, which the finite test below ends at the latest.
        float drag = h * type->drag;
        for (int i = 0; i < 3; i++) v[i] -= v[i] * drag;
        // Gravity in ft/s^2, added after the drag so that this tick's share is not slowed.
        v[1] -= 32.0f * h;
        Billboard* b = particle_billboard(node->billboard);
        if (b) {
            b->x = p[0];
            b->y = p[1];
            b->z = p[2];
            b->height += h * type->grow;
            if (!isfinite(b->height)) b->height = 0;
            b->r = faded(b->r, type->fade_r);
            b->g = faded(b->g, type->fade_g);
            b->b = faded(b->b, type->fade_b);
            b->a = faded(b->a, type->fade_a);
        }
        // A particle dies when it falls into the ground, and also when an
        // odd drag has made its motion blow up.
        int dead = !finite3(p) || !finite3(v);
        // The ground is tested just while the particle falls. One thrown upward from a contact
        // point at or below the surface would otherwise die on its first tick. Without a terrain
        // the ground is y = 0.
        if (!dead && v[1] < 0) dead = terrain ? height_grid_sample(terrain, p[0], p[2]) > p[1] : p[1] < 0;
        if (dead) {
            if (b) b->texture = 0;
            // A singly linked list needs the predecessor to unlink a node. prev stays where it is
            // after a removal, so several dead nodes in a row are handled.
            if (prev)
                prev->next = next;
            else
                particles_active = next;
            node->next = particles_free;
            particles_free = node;
        } else {
            prev = node;
        }
        node = next;
    }
}

void emit_wheel_roost(BikeInstance* bike, int computed) {
    if (!bike) return;
    // A frequency of 250 gives two candidates per wheel and a third one in half of the calls; both
    // wheels share the same draw.
    int n = roost_frequency / 100;
    if ((int)(next_random() % 100u) < roost_frequency % 100) n++;
    if (n <= 0) return;
    // The front tyre may throw over an eighth of pi of its tread, the rear one over a full turn.
    emit_roost(&bike->front_contact, computed, n, 0.3926991f);
    emit_roost(&bike->rear_contact, computed, n, 6.2831855f);
}

// The point p turned about the line through c along the unit axis a.
static void turn_about_axis(float out[3], const float p[3], const float c[3], const float a[3], float angle) {
    float v[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
    float cs = cosf(angle), sn = sinf(angle);
    float av = a[0] * v[0] + a[1] * v[1] + a[2] * v[2];
    float axv[3];
    cross3(a, v, axv);
    // Rodrigues' formula: the part of v along the axis is kept and the rest turns around it. It
    // holds for a unit axis, which emit_roost ensures by dividing by the length.
    for (int i = 0; i < 3; i++) out[i] = c[i] + v[i] * cs + axv[i] * sn + a[i] * av * (1 - cs);
}

void emit_roost(WheelContact* c, int computed, int n, float max_angle) {
    const Terrain* terrain = ground();
    if (!c || !c->wheel_body || !terrain) return;
    dBodyID wheel = c->wheel_body;
    // A wheel whose contact was not computed this tick gets it here, written into the WheelContact
    // itself. When nothing is touched, depth is set to 0 so that an older contact throws no dirt.
    if (!computed) {
        float point[3], normal[3], depth;
        if (wheel_terrain_first_contact(terrain, c, point, normal, &depth)) {
            dVector3 pv;
            dBodyGetPointVel(wheel, point[0], point[1], point[2], pv);
            for (int i = 0; i < 3; i++) {
                c->contact_point[i] = point[i];
                c->contact_normal[i] = normal[i];
                c->contact_velocity[i] = (float)pv[i];
            }
            c->depth = depth;
        } else {
            c->depth = 0;
        }
    }
    // Written as a negated comparison so that a NaN depth is refused too.
    if (!(c->depth > 0) || !finite3(c->contact_point) || !finite3(c->contact_normal)) return;
    int tile = terrain_tile_type(terrain, c->contact_point[0], c->contact_point[2]);
    const RoostType* types = terrain->roost_types[tile];
    // The types of a tile form a list that ends at the first ROOST_NONE or after ROOST_SLOTS
    // entries.
    if (types[0].kind == ROOST_NONE) return;

    const float h = (float)tick_dt;
    const dReal* lv = dBodyGetLinearVel(wheel);
    const float u[3] = {(float)lv[0], (float)lv[1], (float)lv[2]};
    const float* nrm = c->contact_normal;
    for (int k = 0; k < ROOST_SLOTS && types[k].kind != ROOST_NONE; k++) {
        const RoostType* type = &types[k];
        // The fraction of count becomes a chance: 2.25 gives 2 particles, and 3 in about a quarter
        // of the draws. total is compared with n before the conversion to int, so a huge count
        // cannot overflow; a negative or NaN count gives none.
        float whole = floorf(type->count);
        float total = whole + (random31() < type->count - whole ? 1.0f : 0.0f);
        int count = !(total > 0) ? 0 : total >= (float)n ? n : (int)total;
        if (count <= 0) continue;

        if (type->kind == ROOST_SPLASH) {
            // Two sheets of water thrown up and out to both sides of the
            // wheel's path over the ground; none at rest.
            float un = u[0] * nrm[0] + u[1] * nrm[1] + u[2] * nrm[2];
            // The wheel's velocity with its part along the normal removed, so the sheets follow
            // the ground and not a bounce.
            float t[3] = {u[0] - nrm[0] * un, u[1] - nrm[1] * un, u[2] - nrm[2] * un};
            float tl = sqrtf(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
            float a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
            // For a wheel almost at rest a and b stay zero, which avoids dividing by tl; what is
            // left is the random part of the velocity.
            if (tl > 1e-6f && isfinite(tl)) {
                // The normal and s are perpendicular unit vectors, so their sum has length 1.414.
                // The factor brings each sheet back to the ground speed: at 20 ft/s the water
                // leaves at 20 ft/s, 45 degrees up to its side.
                float L = tl * 0.70710678f;
                float d[3] = {t[0] / tl, t[1] / tl, t[2] / tl};
                float s[3];
                cross3(nrm, d, s);
                for (int i = 0; i < 3; i++) {
                    a[i] = (nrm[i] + s[i]) * L;
                    b[i] = (nrm[i] - s[i]) * L;
                }
            }
            for (int j = 0; j < count; j++) {
                // Particles alternate between the sides, and race_tick swaps which side begins.
                // With one particle per tick, both sides still get their share.
                const float* sheet = ((j ^ race_tick) & 1) ? b : a;
                // Spreads the particles over the distance of one tick so that they do not leave in
                // clumps: with four of them the leads are 0, 1/4, 1/2 and 3/4 of a tick.
                float lead = h * (float)j / (float)count;
                float p[3], v[3];
                for (int i = 0; i < 3; i++) p[i] = c->contact_point[i] + sheet[i] * lead;
                for (int i = 0; i < 3; i++) v[i] = sheet[i] + type->randomize * (random24() - 0.5f);
                float factor = type->vscale * random31();
                for (int i = 0; i < 3; i++) v[i] *= factor;
                spawn_roost_particle(p, v, type);
            }
        } else {
            const float* cv = c->contact_velocity;
            float slip2 = cv[0] * cv[0] + cv[1] * cv[1] + cv[2] * cv[2];
            // contact_velocity is the tyre's own speed at the contact, near zero while it rolls
            // without slipping. NaN fails the comparison and skips the type.
            if (!(sqrtf(slip2) >= type->slip_threshold)) continue;
            // Spread over the tread: wide when the tyre spins against the
            // bike's motion, faster spin wider; narrow otherwise.
            float g = 0.049087387f;
            if (cv[0] * u[0] + cv[1] * u[1] + cv[2] * u[2] < 0) {
                const dReal* w = dBodyGetAngularVel(wheel);
                float w2 = (float)(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
                // Squared speeds are compared, which saves the root but bends the ramp: between 10
                // and 20, a spin of 15 gives (225 - 100) / 300 = 0.42, not 0.5.
                float e = ramp(w2, type->slow_speed * type->slow_speed, type->fast_speed * type->fast_speed);
                g = type->slow_angle + e * (type->fast_angle - type->slow_angle);
                if (g > max_angle) g = max_angle;
                // A bad angle in the tile description falls back to 0, which throws everything
                // from the contact point itself.
                if (!isfinite(g)) g = 0;
            }
            const dReal* centre_d = dBodyGetPosition(wheel);
            const float centre[3] = {(float)centre_d[0], (float)centre_d[1], (float)centre_d[2]};
            dVector3 axle_d;
            dBodyVectorToWorld(wheel, c->axle_axis[0], c->axle_axis[1], c->axle_axis[2], axle_d);
            float axle[3] = {(float)axle_d[0], (float)axle_d[1], (float)axle_d[2]};
            float al = sqrtf(axle[0] * axle[0] + axle[1] * axle[1] + axle[2] * axle[2]);
            if (!(al > 0)) continue;
            for (int i = 0; i < 3; i++) axle[i] /= al;
            for (int j = 0; j < count; j++) {
                float theta = g * random24();
                float p[3];
                turn_about_axis(p, c->contact_point, centre, axle, -theta);
                dVector3 pv;
                // Taken at the turned point, so dirt from higher up the tread leaves in the
                // direction the tread moves there.
                dBodyGetPointVel(wheel, p[0], p[1], p[2], pv);
                float v[3] = {(float)pv[0], (float)pv[1], (float)pv[2]};
                float lead = h * (float)j / (float)count;
                // The lead uses the tread's velocity, so it has to come before the next line adds
                // the random part and the scale.
                for (int i = 0; i < 3; i++) p[i] += v[i] * lead;
                for (int i = 0; i < 3; i++) v[i] = (v[i] + type->randomize * (random24() - 0.5f)) * type->vscale;
                spawn_roost_particle(p, v, type);
            }
        }
    }
}

void queue_rut_sample(BikeInstance* bike, const WheelContact* c) {
    const Terrain* terrain = ground();
    if (!bike || !c || !terrain || !c->wheel_body || !(c->depth > 0)) return;
    // The mask needs RUT_QUEUE_SIZE to be a power of two. One entry stays unused, so that equal
    // indices can mean an empty ring and not a full one.
    int next = (bike->rut_write + 1) & (RUT_QUEUE_SIZE - 1);
    if (next == bike->rut_read) return;   // full
    const float* e = terrain->erode[terrain_tile_type(terrain, c->contact_point[0], c->contact_point[2])];
    const dReal* lv = dBodyGetLinearVel(c->wheel_body);
    float speed = (float)sqrt(lv[0] * lv[0] + lv[1] * lv[1] + lv[2] * lv[2]);
    // Scales the force by speed, from 0 at ERODE_OFF_SPEED to 1 at ERODE_ON_SPEED.
    float u = ramp(speed, e[ERODE_OFF_SPEED], e[ERODE_ON_SPEED]);
    // Filled in place but not yet visible to apply_ruts: the entry counts once rut_write moves at
    // the end, so a rejected sample is simply overwritten by the next one.
    RutSample* s = &bike->rut_queue[bike->rut_write & (RUT_QUEUE_SIZE - 1)];
    s->x = c->contact_point[0];
    s->z = c->contact_point[2];
    s->force_x = u * (float)c->contact_feedback.f1[0];
    s->force_z = u * (float)c->contact_feedback.f1[2];
    float f2 = s->force_x * s->force_x + s->force_z * s->force_z;
    if (!isfinite(s->x) || !isfinite(s->z) || !isfinite(f2)) return;
    // Squares are compared to save the root; 1/1024 stands for a horizontal force of 1/32, the
    // least that is queued even where the tile's lower bound is zero.
    if (f2 > e[ERODE_LOWER] * e[ERODE_LOWER] && f2 > 1.0f / 1024.0f) bike->rut_write = next;
}

void apply_ruts(BikeInstance* bike) {
    if (!bike) return;
    queue_rut_sample(bike, &bike->front_contact);
    queue_rut_sample(bike, &bike->rear_contact);
    Terrain* terrain = current_terrain;
    dBodyID frame = bike->bodies[BODY_FRAME];
    if (!terrain || !terrain->heights || !frame) return;
    const dReal* fp = dBodyGetPosition(frame);
    for (int done = 0; done < 4 && bike->rut_read != bike->rut_write; done++) {
        const RutSample s = bike->rut_queue[bike->rut_read & (RUT_QUEUE_SIZE - 1)];
        double dx = s.x - fp[0], dz = s.z - fp[2];
        // Samples are dug in the order they were made, so the loop stops here instead of looking
        // further: while the oldest is within 10 ft, the later ones wait too.
        if (dx * dx + dz * dz < 100.0) break;   // the bike is still on it
        const float* e = terrain->erode[terrain_tile_type(terrain, s.x, s.z)];
        // The sample is taken out before the tests below, so one that fails them is dropped and
        // not tried again.
        bike->rut_read = (bike->rut_read + 1) & (RUT_QUEUE_SIZE - 1);
        float B = sqrtf(s.force_x * s.force_x + s.force_z * s.force_z);
        if (!(B > 0) || !isfinite(B)) continue;
        // With bounds of 10 and 50, a force of 30 gives c = 0.5 and moves the dirt half of
        // ERODE_DISPLACEMENT.
        float c = ramp(B, e[ERODE_LOWER], e[ERODE_UPPER]);
        float D = c * e[ERODE_DISPLACEMENT];
        // The dirt is pushed against the force the ground put on the tyre.
        float px = s.x - s.force_x / B * D, pz = s.z - s.force_z / B * D;
        if (!isfinite(px) || !isfinite(pz)) continue;
        // When the pile's place is already higher than the slope limit allows over the distance D,
        // nothing is dug, which keeps repeated passes from building ever steeper walls.
        if (height_grid_sample(terrain, px, pz) - height_grid_sample(terrain, s.x, s.z) > D * e[ERODE_MAX_SLOPE])
            continue;
        // The constant is 1/2048, so the highest factor of 100 moves about 0.049 of ERODE_DEPTH
        // per sample.
        float a = erode_factor * 0.00048828125f * e[ERODE_DEPTH];
        if (!isfinite(a)) continue;
        // The hole and the pile get the same amount with opposite signs and the same radius.
        deform_terrain(terrain, s.x, s.z, e[ERODE_RADIUS], -a);
        deform_terrain(terrain, px, pz, e[ERODE_RADIUS], a);
    }
}
