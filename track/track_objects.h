// The things a track places on and above its ground: billboards
// (camera-facing sprites), statues (placed models with collision shapes) and
// flaggers (billboards that change texture with the race state), with the
// readers of the "billboards", "statues" and "flaggers" files and the
// writers the editor's Save uses.
#pragma once
#include "engine/core_utils.h"

struct Model;
struct CollisionShape;

struct Billboard {
    float x, y, z;              // y = terrain height at (x, z) + y_offset
    float height;               // ft
    float y_offset;             // as written in the file
    float width_ratio;          // width as a multiple of the height
    int sort_key;               // depth key of the billboard pass
    int texture;                // 0 when none
    unsigned char r, g, b, a;
};

// A statue angle at or above this means "not turned": the statue keeps the
// identity orientation and is not tilted to the ground.
constexpr float UNTURNED_ANGLE = 3.25f;

struct Statue {
    Model* model;               // NULL when none
    CollisionShape* shape;      // the statue's own copy, NULL when none; freed with the track
    int texture;
    int normal_map;             // 0 when none
    int specular_map;           // 0 when none
    float x, y, z;              // y = terrain height at (x, z) + y_offset
    float y_offset;
    float angle;                // heading, radians, as written in the file
    float orientation[3][3];
    float angle_power;          // 2^angle when angle >= UNTURNED_ANGLE, else 0
    int contact_tick;           // race_tick of the last contact with a rider
};

enum { START_FLAGGER_TEXTURES = 5, LAP_FLAGGER_TEXTURES = 4, FLAGGER_GATES = 4 };

struct StartFlagger {
    int billboard;              // -1 none
    int textures[START_FLAGGER_TEXTURES];
    float point_a[3];
    float point_b[3];
    float duration;             // default 1.0
};

struct LapFlagger {
    int billboard;              // -1 none
    int textures[LAP_FLAGGER_TEXTURES];
};

struct TrackFlaggers {
    StartFlagger start;
    LapFlagger lap;
};

struct CheckpointFlagger {
    int billboard;
    int normal_texture;
    int alert_texture;
    int gates[FLAGGER_GATES];   // timing gate indices, -1 none
};

extern GrowArray track_billboards;      // of Billboard
extern GrowArray billboard_order;       // of int, two per billboard (the renderer's)
extern GrowArray track_statues;         // of Statue
extern GrowArray checkpoint_flaggers;   // of CheckpointFlagger
extern TrackFlaggers track_flaggers;
extern int first_file_statue;           // statues before the statues file (gate statues)
extern int first_file_billboard;        // billboards before the billboards file

// Appends a billboard; the texture name may carry a colour "#rrggbb#name".
// Its index (the last existing one when the list can't grow).
int add_billboard(float x, float y_offset, float z, float height, float width_ratio,
                  const char* texture_name);
// Appends a statue; every name may be NULL.  Its index (the last existing one
// when the list can't grow).
int add_statue(float x, float y_offset, float z, float angle,
               const char* model_name, const char* texture_name,
               const char* shape_name);
// After an edit: height and orientation again from the ground.
void resnap_statue(Statue* statue);
// When name ends with ending: the texture of the name with that ending
// replaced by new_ending; else 0.
int load_texture_variant(const char* name, const char* ending, const char* new_ending);

// Readers of the track files (path: "@" + folder + "/" + file).  A missing
// file adds nothing; the first record that does not read ends the file.  0
// when a record holds a number that is not finite (the track is refused).
int load_billboards(const char* path);
int load_statues(const char* path);
int load_flaggers(const char* path);

// Writers of the editor's Save, into the folder of track_folder: 1 when the
// file was written completely and put in place, else 0 with a message (the
// old file then stays).
int save_billboards();
int save_statues();

// Resets the flaggers to none.
void reset_flaggers();
// Frees every billboard, statue (with its shape) and flagger list and resets
// the flaggers; the lists stay valid and empty.
void clear_track_objects();

// The orientation of an object standing on the ground at (x, z), turned by
// angle about the vertical (row-major 3 x 3): the identity for an unturned angle,
// else the heading tilted to the ground (upright for angle <= -2 pi).
void ground_orientation(float m[3][3], float x, float z, float angle);
