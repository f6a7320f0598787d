// The heads-up display of the viewed rider.
#pragma once

// Draws the HUD of the rider in the slot over the view.
void draw_hud(int slot);
