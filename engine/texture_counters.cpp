/*
 * Defines the two counters of the texture code, both starting at 0.
 */
#include "engine/texture_counters.h"

int texture_generation = 0;
int texture_memory = 0;
