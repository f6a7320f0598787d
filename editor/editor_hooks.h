// What the track loader calls of the editor: setting it up for the loaded
// track and releasing it again (editor/editor.h).  Only called when the
// editor is enabled; the front end installs editor_track_events with
// set_track_events.
#pragma once
#include "track/track_loader.h"

// {editor_init, editor_free}.
extern const TrackEvents editor_track_events;
