// What the track loader calls of the editor: setting it up for the loaded
// track and releasing it again.  Only called when the editor is enabled.
#pragma once

struct VelkWindow;
struct Terrain;

void editor_init(VelkWindow* window, Terrain* terrain);
void editor_free();
