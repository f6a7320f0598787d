/*
 * Picks an unused number for a captured frame and writes its pixels as a PNG. The data file list
 * is read only while screenshot_number is 0 or less; after that the counter alone hands out
 * numbers.
 */
#include "frontend/screenshots.h"

#include <stdio.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/file_system.h"
#include "engine/png_files.h"

int screenshot_number = 0;
int screenshot_requested = 0;

namespace {
// Larger numbers in file names are not counted (nor overflow the count).
const int LARGEST_COUNTED_NUMBER = 999999;
}

int screenshot_number_after(const char* const* names) {
    int highest = 0;
    for (int i = 0; names && names[i]; i++) {
        const char* p = names[i];
        if (strncmp(p, "screenshot", 10) != 0) continue;
        p += 10;
        if (*p < '0' || *p > '9') continue;
        int value = 0;
        for (; *p >= '0' && *p <= '9'; p++) {
            value = value * 10 + (*p - '0');
            // Stopping at the first value above 999999 keeps the next multiplication by ten inside
            // an int.
            if (value > LARGEST_COUNTED_NUMBER) break;
        }
        if (value <= LARGEST_COUNTED_NUMBER && value > highest) highest = value;
    }
    return highest + 1;
}

int take_screenshot_number() {
    if (screenshot_number <= 0) {
        int number = screenshot_number_after(list_data_files());
        // The counter holds the number after the one returned: with 7 the highest found, this
        // returns 8 and stores 9.
        screenshot_number = number + 1;
        return number;
    }
    return screenshot_number++;
}

void save_screenshot() { screenshot_requested = 1; }

int write_screenshot(const unsigned char* pixels, int width, int height) {
    int number = take_screenshot_number();
    char name[48];
    // The number is already spent here, so a failed write leaves a gap.
    snprintf(name, sizeof name, "@screenshot%03d.png", number);
    if (!write_png_rgb(name, pixels, width, height)) return 0;
    char message[64];
    snprintf(message, sizeof message, "Saved \"%s\"", name + 1);
    show_message(message);
    return 1;
}
