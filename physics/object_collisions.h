// One simulated rider against the ground and the track's statues, once per
// race tick before the world step.
#pragma once

struct BikeInstance;

// collide_bike_with_terrain, then every statue listed in the object-grid
// buckets under the square of +-6 ft around the frame (each statue once, in
// ascending order) against the bike with contact joints; a statue that was touched gets the
// current race_tick in its contact_tick.
void collide_with_objects(BikeInstance* bike);
// The statues' part of it alone.
void collide_with_statues(BikeInstance* bike);
