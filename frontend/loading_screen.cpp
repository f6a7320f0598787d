/*
 * Puts the title picture, a progress message and the build label on the screen with fixed-function
 * GL. draw_loading_screen resets the modelview, paints black, lays the picture over it with
 * draw_textured_quad and then writes the texts, so later layers cover earlier ones without a depth
 * test.
 */
#include "frontend/loading_screen.h"

#include <GL/gl.h>

#include "engine/engine_settings.h"
#include "engine/fonts.h"
#include "engine/widgets.h"
#include "frontend/gl_state.h"
#include "platform/velk.h"

const char* build_label = "";

void draw_textured_quad(int texture, float x0, float y0, float x1, float y1) {
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(x0, y0, 0);
    glTexCoord2f(0, 1);
    glVertex3f(x0, y1, 0);
    glTexCoord2f(1, 1);
    glVertex3f(x1, y1, 0);
    glTexCoord2f(1, 0);
    glVertex3f(x1, y0, 0);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

void draw_loading_screen(const char* message) {
    float W = overlay_extent[0], H = overlay_extent[1];
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glPushMatrix();
    glTranslatef(0, 0, -1);
    fill_quad(0, 0, 0, 1, -W, H, W, -H);
    // The 2:1 picture fills the height and loses its sides, or on a window
    // wider than 2:1 fills the width and loses top and bottom.  Without a
    // title image the screen stays black.
    if (title_texture) {
        // With W = 2.5 and H = 1 the quad reaches 2.5 by 1.25, so 0.25 is cut off above and below;
        // with W = 1.5 it reaches 2 by 1 and 0.5 is cut off at each side.
        if (W > 2 * H)
            draw_textured_quad(title_texture, -W, W / 2, W, -W / 2);
        else
            draw_textured_quad(title_texture, -2 * H, H, 2 * H, -H);
    }
    glPopMatrix();
    if (message && *message) {
        velk_log("%s\n", message);
        begin_text_frame(25);
        draw_text_white(message);
        end_frame();
    }
    // Starts again from the identity, with the origin in the bottom right corner and 32 text units
    // to the window height.
    glLoadIdentity();
    glTranslatef(W, -H, -1);
    glScalef(H / 16, H / 16, H / 16);
    draw_text_right_shadowed(0.75f, 0.75f, 0.75f, 1, 0, build_label ? build_label : "");
}
