// What the track loader calls of the editor: setting it up for the loaded
// track and releasing it again.  Only called when the editor is enabled;
// the front end installs editor_track_events with set_track_events.
#pragma once
#include "track/track_loader.h"

struct VelkWindow;
struct Terrain;

void editor_init(VelkWindow* window, Terrain* terrain);
void editor_free();

// {editor_init, editor_free}.
extern const TrackEvents editor_track_events;
