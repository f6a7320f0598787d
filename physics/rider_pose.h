// Where the rider's feet belong at this moment, as the physics and rider
// drawing both need it.
#pragma once

struct BikeInstance;

// Writes the world points of the left (first) and right feet: the pegs
// taken through the frame body, spread, lifted and brought forward while
// knocked out, lowered toward the ground beside the bike while dabbing, and
// pulled toward the simulated feet while knocked out.  The weights, when
// not NULL, say how far each foot has left its peg (0 = on the peg).
// Reads the bike only.
void rider_pose_targets(const BikeInstance* bike, float left[3], float* left_weight, float right[3],
                        float* right_weight);
