// Which racing-line segment a rider is in, from how many gate positions of
// the run it has passed.
#pragma once

// The number of counted gates (lap entries below LAP_UNCOUNTED) among the
// first n gate positions of a run; positions past the first lap wrap into
// the normal-lap list.  0 for n <= 0 or when there are no laps.
int counted_gates(int n);
