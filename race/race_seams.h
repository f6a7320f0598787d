// What the race start and end reach on the front-end side: the engine sound
// of a rider, and the release of the textures and models an older race
// loaded.  One table of functions, set once by the front end; the default
// does nothing, so races run headless.  (The loading screen goes through
// the track's loading-screen hook, which is already the front end's.)
#pragma once

struct BikeInstance;

struct RaceSeams {
    // Sets up the engine sound of the slot's rider with its bike skin.
    void (*setup_engine_sound)(int slot, BikeInstance* rider, const char* bike_skin);
    // Stops and frees the slot's engine voice, when it has one.
    void (*free_engine_voice)(int slot);
    // Frees the textures and the models of older cache generations.
    void (*release_old_textures)();
    void (*purge_models)();
    // The loudness of the slot's engine, 0..1 (an old demo's rider whose
    // record ran short goes quiet).
    void (*set_engine_gain)(int slot, float gain);
};

extern const RaceSeams headless_race_seams;
extern const RaceSeams* race_seams;     // never NULL
