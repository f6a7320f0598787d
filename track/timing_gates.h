// The race course of a track, from its "timing_gates" file: the starting
// gate (up to 160 gates, each with a gate statue), the timing gates riders
// must pass, and the order in which they are passed on the first lap and on
// every later lap.  Reading it also makes the empty racing-line store of the
// robots, one segment per counted gate of the first and of a normal lap.
#pragma once

enum {
    MAX_START_GATES = 160,
    MAX_TIMING_GATES = 256,
    MAX_LAP_ENTRIES = 256,
    LAP_UNCOUNTED = 100000,     // added to a lap entry that starts no line segment
};

struct TimingGate {
    float x, y, z;              // centre
    float nx, ny, nz;           // direction
    float radius;
    int rider_down;             // the race code's
};

// The starting gate as parallel arrays.
struct StartGates {
    float position[MAX_START_GATES][3];
    float angle[MAX_START_GATES];       // -pi..pi
    float arm[MAX_START_GATES];         // the race code's
    int statue[MAX_START_GATES];        // index in track_statues
};

extern StartGates start_gates;
extern int start_gate_count;

extern TimingGate* track_checkpoints;   // checkpoint_count gates, NULL when none
extern int checkpoint_count;
// first_lap_length entries of the first lap, then normal_lap_length of a
// normal lap: gate indices, + LAP_UNCOUNTED for gates that start no segment.
extern int* lap_sequence;
extern int first_lap_length;
extern int normal_lap_length;
extern int first_lap_segments;          // entries below LAP_UNCOUNTED
extern int normal_lap_segments;

// The default names of a gate statue.
extern const char START_GATE_MODEL[];   // "@startgate.zm"
extern const char START_GATE_TEXTURE[]; // "@startgate.ppm"
extern const char START_GATE_SHAPE[];   // "@startgate.shp"

// Reads the timing gates file at path ("@" + folder + "/timing_gates").  A
// missing file gives no starting gate and no lap timing.  0 when the file
// holds a number that is not finite (the track is refused), else 1.
int load_timing_gates(const char* path);

// Writes "timing_gates" into the folder of track_folder; 1 when the file was
// written completely and put in place, else 0 with a message.
int save_timing_gates();

// Forgets the starting gate, the gates, the laps and the racing-line store.
void clear_timing_gates();
