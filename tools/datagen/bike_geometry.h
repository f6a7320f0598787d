// The one geometry description of the bike that the collision shapes and
// the text models are both made from, so that they agree: where the
// engine, the tank, the shrouds, the seat, the clamps, the bar, the fork
// sliders and the swingarm arms are.  Points are in the build frame
// (upright, y up, front toward -z, the rider's right toward +x) unless
// named as body points; sizes in feet.  Every definition shares the one
// geometry, so it is made from the first.
#pragma once

struct BikeDefinition;

struct Ball {
    float centre[3];
    float radius;
};

struct BikeGeometry {
    // Frame body.
    Ball engine;                // cylinder and cases
    Ball tank;
    Ball head_tube;
    Ball shrouds[2];            // left, right
    Ball seat_front, seat_rear;
    Ball side_panels[2];
    Ball rear_fender;
    // Fork upper ("bars") body.
    Ball top_clamp;
    Ball front_plate;
    Ball bar_middle;
    Ball bar_ends[2];           // inboard of the grips
    // Fork lower body: the slider of each leg runs from the fork lower
    // position toward the axle, at +-slider_x.
    float slider_x;
    float slider_radius;
    float slider_marks[2];      // fractions of the way where the shape's spheres sit
    // Swingarm: the two arms from the pivot to the axle at +-arm_x.
    float arm_x;
    float arm_radius;
    float arm_marks[3];
    Ball linkage;
};

// The geometry of a definition.
BikeGeometry bike_geometry(const BikeDefinition& d);
