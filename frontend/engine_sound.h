// The engine sound of every rider slot: the voice that plays it and the
// per-frame synthesis the main loop calls.
#pragma once
#include "engine/game_clock.h"

struct BikeInstance;
struct VelkSound;

struct EngineSound {
    VelkSound* voice;    // NULL: the slot's engine is not heard
};
extern EngineSound engine_sounds[MAX_RIDERS];

// Feeds the slot's voice for this frame at the volume (0..1 of full).
void synthesize_engine_sound(int slot, BikeInstance* rider, EngineSound* sound, float volume);
// Frees every cached sound table with its samples (at exit).
void free_engine_sound_tables();
