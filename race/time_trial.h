// The time trial: the player (slot 0) rides flying laps against a ghost of
// the fastest lap (slots 1..).  Each lap is recorded into the track folder's
// "lastlap.dvdemo"; a lap that beats the ghost (or the first one, when no
// "fastlap.dvdemo" exists yet) is copied to "fastlap.dvdemo", and the next
// attempt starts at once against that file's ghost.
#pragma once

// Puts the player two gate positions before the end of the first lap,
// facing along the gate, with the ghost and both demos closed; the lap he
// then completes starts the first timed attempt.
void restart_time_trial();
// The race step's time-trial laps, after the demo data of the tick: the
// ghost's lap (slot 1's lap count changed from laps1) improves the best lap;
// the player's (slot 0's changed from laps0) ends the attempt: the recording
// is stopped, the lap kept as the fastest when it beats the ghost, the ghost
// of the fastest lap loaded and the next attempt's recording started.
void time_trial_laps(int laps0, int laps1);
