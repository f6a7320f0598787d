// The Graphics/Sound Setup and Advanced Graphics Setup screens: the display
// mode with its switch, the cameras and volumes, the four detail presets and
// the name of the one the settings match, and the twelve detail settings
// with what the card offers for them.
#pragma once

enum { GRAPHICS_SOUND_LAST_ROW = 16, ADVANCED_GRAPHICS_LAST_ROW = 12 };

// The preset column (0..3) that all twelve detail settings match (numbers
// exactly, choices by index), or -1; and the label the screen shows,
// "Current Settings: High FPS" or "Current Settings: Custom".
int matching_graphics_preset();
const char* current_settings_label();

// Switch To Selected Mode Now: "Windowed" opens a window of the stored
// windowed size, every other entry goes full screen in its mode (the first,
// 0 x 0, in the desktop's); the entry becomes the window's mode.
void switch_to_selected_mode();

// "Available" or "Not Available" beside Terrain Rendering Method (row 6)
// and Use Shader Programs (row 7): 1 when available.
int render_method_available();
int shader_programs_available();

