#include "editor/editor_hooks.h"

// The editor proper sets up its view, lists and undo slots here; without it
// there is nothing to set up or release.
void editor_init(VelkWindow*, Terrain*) {}
void editor_free() {}

const TrackEvents editor_track_events = {editor_init, editor_free};
