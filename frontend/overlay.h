// The overlay drawn over every view: the message lines and the counters.
#pragma once

void draw_overlay();
