// Where each surface lies in the 512 x 512 skin atlases, shared by the
// models (their texture coordinates) and the skin painter.  Fractions of
// the image from its top-left corner.
#pragma once
#include "mesh_toolkit.h"

namespace atlas {

const int SIZE = 512;

// Bike skins ("<prefix>.png" and their colourways).
const mesh::Rect BIKE_PLASTIC = {0.0, 0.0, 0.5, 0.25};      // fenders, plain plastic
const mesh::Rect BIKE_TANK = {0.5, 0.0, 0.75, 0.25};
const mesh::Rect BIKE_SEAT = {0.75, 0.0, 1.0, 0.25};
const mesh::Rect BIKE_FRAME = {0.0, 0.25, 0.25, 0.5};
const mesh::Rect BIKE_ENGINE = {0.25, 0.25, 0.5, 0.5};
const mesh::Rect BIKE_EXHAUST = {0.5, 0.25, 0.75, 0.5};
const mesh::Rect BIKE_FORK = {0.75, 0.25, 1.0, 0.5};
const mesh::Rect BIKE_PLATE = {0.0, 0.5, 0.25, 0.75};       // the number background colour
const mesh::Rect BIKE_SHROUD = {0.25, 0.5, 0.75, 0.75};     // shroud graphics
const mesh::Rect BIKE_DARK = {0.75, 0.5, 1.0, 0.75};        // black plastic, grips, calipers
const mesh::Rect BIKE_RADIATOR = {0.0, 0.75, 0.25, 1.0};
const mesh::Rect BIKE_SPRING = {0.25, 0.75, 0.5, 1.0};
const mesh::Rect BIKE_ALLOY = {0.5, 0.75, 0.75, 1.0};       // clamps, swingarm, pegs
const mesh::Rect BIKE_SILENCER = {0.75, 0.75, 1.0, 1.0};

// "@wheels.png" and its finishes.
const mesh::Rect WHEEL_TYRE = {0.0, 0.0, 0.5, 0.5};
const mesh::Rect WHEEL_KNOB = {0.5, 0.0, 1.0, 0.25};
const mesh::Rect WHEEL_RIM = {0.5, 0.25, 1.0, 0.5};
const mesh::Rect WHEEL_HUB = {0.0, 0.5, 0.5, 1.0};
const mesh::Rect WHEEL_SPOKE = {0.5, 0.5, 0.75, 0.75};
const mesh::Rect WHEEL_DISC = {0.75, 0.5, 1.0, 1.0};

// "@rider_body.png" and its colours.
const mesh::Rect RIDER_JERSEY = {0.0, 0.0, 0.5, 0.5};
const mesh::Rect RIDER_PANTS = {0.5, 0.0, 1.0, 0.5};
const mesh::Rect RIDER_KNEE = {0.0, 0.5, 0.25, 0.75};
const mesh::Rect RIDER_BOOT = {0.25, 0.5, 0.5, 0.75};
const mesh::Rect RIDER_GLOVE = {0.5, 0.5, 0.75, 0.75};
const mesh::Rect RIDER_NECK = {0.75, 0.5, 1.0, 0.75};
const mesh::Rect RIDER_SLEEVE = {0.0, 0.75, 0.5, 1.0};
const mesh::Rect RIDER_SOLE = {0.5, 0.75, 1.0, 1.0};

// "@rider_head.png" and its colours.
const mesh::Rect HEAD_SHELL = {0.0, 0.0, 0.5, 0.5};
const mesh::Rect HEAD_PEAK = {0.5, 0.0, 1.0, 0.5};
const mesh::Rect HEAD_CHIN = {0.0, 0.5, 0.5, 0.75};
const mesh::Rect HEAD_STRAP = {0.5, 0.5, 1.0, 0.75};
const mesh::Rect HEAD_LENS = {0.0, 0.75, 0.5, 1.0};
const mesh::Rect HEAD_LINING = {0.5, 0.75, 1.0, 1.0};

// The number plates cover the whole 128 x 128 number texture.
const mesh::Rect NUMBER = {0.0, 0.0, 1.0, 1.0};

}  // namespace atlas
