// The robot riders' personalities: which line plans a robot prefers near
// the lead and far from it, and how it reacts at the start.  Row 0 stands
// for a rider that is not a robot.
#pragma once

enum { AUTOPILOT_PERSONALITIES = 5 };

struct AutopilotPersonality {
    const char* name;
    int plan_near;            // plan type while not leading by more than the threshold
    int plan_far;
    float lead_threshold;     // s
    float start_delay_min;    // s
    float start_delay_max;    // s
};

extern const AutopilotPersonality autopilot_personalities[AUTOPILOT_PERSONALITIES];
