// Shared race state that the engine, the track and the physics read.
#pragma once

extern int race_tick;            // the race clock in ticks of tick_dt
extern int race_start_tick;      // the tick the starting gates dropped
extern int finish_lap;           // 0 = not set yet
extern int texture_generation;   // generation stamped on textures, images, models
extern int texture_memory;       // bytes of texture memory

// The fixed simulation step.
constexpr double tick_dt = 1.0 / 128.0;
constexpr int MAX_RIDERS = 160;
