// Roost and ruts: a spinning or sliding tyre throws dirt (roost) or water
// (splash) from the roost descriptions of the tile it touches, and a tyre
// that pushes hard on soft ground digs a rut and piles the dirt up behind
// it once the bike has moved on.
//
// Particles come from a fixed pool of 2000 nodes, each drawn through one
// billboard of track_billboards (the track loader makes them; see
// particle_billboards).  Two singly linked lists run through the pool: the
// flying particles and the free ones.  Nothing is allocated per particle or
// per rut sample.  Every value made here stays finite, whatever the tile
// descriptions hold.
//
// The race step calls emit_wheel_roost for every rider before the world
// step, apply_ruts after it while erode_factor is above 0, and
// update_roost_particles once per tick.  Main thread only.
#pragma once

struct BikeInstance;
struct RoostType;
struct WheelContact;

enum { ROOST_PARTICLES = 2000 };

struct RoostParticle {
    float position[3];
    float velocity[3];
    int billboard;              // index into track_billboards
    const RoostType* type;
    RoostParticle* next;
};

extern RoostParticle particle_nodes[ROOST_PARTICLES];
extern RoostParticle* particles_active;
extern RoostParticle* particles_free;

// The settings the roost reads: "Roost Frequency" 0..1000 and the erode
// factor 0..100 (ruts only above 0).
extern int roost_frequency;
extern float erode_factor;

// Race start: no particle flies; all nodes are chained in index order into
// the free list, node k with the billboard particle_billboards[k], every
// one hidden (texture 0).
void reset_roost_particles();
// A particle from the free list at p with velocity v, drawn as the type
// says: 1, or 0 when the pool is empty (or p, v are not finite).
int spawn_roost_particle(const float p[3], const float v[3], const RoostType* type);
// One tick of every flying particle: it moves, slows with the type's drag,
// falls, grows and fades; one that falls below the ground is freed.
void update_roost_particles();
// Both wheels of a bike: roost_frequency / 100 candidates per wheel (the
// remainder as a chance).  computed: the wheels' contacts are this tick's
// (simulated bikes); else they are searched here (bikes from the history).
void emit_wheel_roost(BikeInstance* bike, int computed);
// One wheel: at most n particles per roost type of the tile under the
// contact, thrown over at most max_angle of the tread.
void emit_roost(WheelContact* wheel, int computed, int n, float max_angle);
// Queues where and how hard the tyre pushed (when it touches and the ring
// has room).
void queue_rut_sample(BikeInstance* bike, const WheelContact* wheel);
// Queues both wheels, then digs at most four waiting ruts that the bike has
// left 10 ft behind.
void apply_ruts(BikeInstance* bike);
