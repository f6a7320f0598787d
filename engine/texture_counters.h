// The texture manager's own counters, which the track loader and the bike
// code read and adjust headless too.
#pragma once

extern int texture_generation;   // generation stamped on textures, images, models
extern int texture_memory;       // bytes of texture memory
