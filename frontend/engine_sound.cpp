#include "frontend/engine_sound.h"

EngineSound engine_sounds[MAX_RIDERS];

// No voice is made yet, so there is nothing to feed or free.
void synthesize_engine_sound(int, BikeInstance*, EngineSound*, float) {}
void free_engine_sound_tables() {}
