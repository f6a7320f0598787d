/*
 * Binds the editor's set-up and release functions to the track loader's events.
 */
#include "editor/editor_hooks.h"

#include "editor/editor.h"

const TrackEvents editor_track_events = {editor_init, editor_free};
