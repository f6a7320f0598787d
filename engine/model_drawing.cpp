/*
 * Both passes pick one level of detail by position, hand the bones to the shader uniforms and then
 * walk that level's chain of parts. For each part they set material or colour, call skin_part if
 * there are bones, and end in draw_part, which counts the geometry and picks the way to submit it.
 * A shininess of -1 sends a part to the reflection pass and -2 makes it self-lit. Self-lit parts
 * change the scene's ambient state, which is put back from model_ambient straight after the draw.
 */
#include "engine/model_drawing.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "engine/engine_settings.h"
#include "engine/gl_extensions.h"
#include "engine/models.h"
#include "engine/shader_programs.h"

ModelAmbient model_ambient = {{0.2f, 0.2f, 0.2f}, {0.2f, 0.2f, 0.2f}};

namespace {

// Floor for the specular exponent of ordinary parts; a part with shininess 0 is drawn with 0.125.
const float MIN_SHININESS = 0.125f;

// OpenGL reads the client arrays while the list is being compiled, so the list keeps its own copy
// of the vertices and later changes to the arrays don't show. Whether tangents and bone weights
// are in it depends on shaders_active at this moment. A result of 0 means no list, and draw_part
// then falls back to the other paths.
unsigned int compile_part(Model* part) {
    const GLuint list = glGenLists(1);
    if (!list) return 0;
    glNewList(list, GL_COMPILE);
    draw_part_arrays(part);
    glEndList();
    return list;
}

void delete_list(unsigned int list) { glDeleteLists(list, 1); }

// The parts of the level chosen for the position.
Model* level_for(Model* model, const float position[3]) { return (Model*)choose_model_level(model, position); }

void set_ordinary_material(const Model* part) {
    glMaterialfv(GL_FRONT, GL_SPECULAR, part->specular);
    glMaterialf(GL_FRONT, GL_SHININESS, part->shininess > MIN_SHININESS ? part->shininess : MIN_SHININESS);
}

// Diffuse and specular are black and the global ambient is off, so the part's colour enters only
// as the ambient of light 0, which doesn't vary with the normals. Needs restore_scene_ambient
// after the draw.
void set_self_lit_material(const Model* part) {
    const float black[4] = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_AMBIENT, part->specular);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, black);
    glMaterialfv(GL_FRONT, GL_SPECULAR, black);
    glMaterialf(GL_FRONT, GL_SHININESS, 1);
}

// Specular and shininess aren't put back, because both material setters write them for the next
// lit part anyway.
void restore_scene_ambient() {
    const float global[4] = {model_ambient.global_ambient[0], model_ambient.global_ambient[1],
                             model_ambient.global_ambient[2], 1};
    const float ambient[4] = {model_ambient.ambient[0], model_ambient.ambient[1], model_ambient.ambient[2], 1};
    const float white[4] = {1, 1, 1, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
}

}  // namespace

const ModelDisplayLists gl_model_display_lists = {compile_part, delete_list};

void draw_part_arrays(const Model* part) {
    glVertexPointer(3, GL_FLOAT, 0, part->positions);
    glTexCoordPointer(2, GL_FLOAT, 0, part->uvs);
    glNormalPointer(GL_FLOAT, 0, part->normals);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    // With shaders, texture units 1 to 3 carry vertex data instead of texture coordinates:
    // tangents, then bone weights, then bone indices.
    const bool units = shaders_active && gl_info.has_multitexture;
    const bool weights = units && part->bone_weights;
    if (units) {
        gl_procs.glClientActiveTextureARB(GL_TEXTURE1_ARB);
        glTexCoordPointer(3, GL_FLOAT, 0, part->tangents);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        if (weights) {
            gl_procs.glClientActiveTextureARB(GL_TEXTURE2_ARB);
            glTexCoordPointer(4, GL_FLOAT, 0, part->bone_weights);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            gl_procs.glClientActiveTextureARB(GL_TEXTURE3_ARB);
            glTexCoordPointer(4, GL_INT, 0, part->bone_indices);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    glDrawElements(GL_TRIANGLES, 3 * part->triangle_count, GL_UNSIGNED_INT, part->triangles);
    if (units) {
        if (weights) {
            gl_procs.glClientActiveTextureARB(GL_TEXTURE3_ARB);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            gl_procs.glClientActiveTextureARB(GL_TEXTURE2_ARB);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        gl_procs.glClientActiveTextureARB(GL_TEXTURE1_ARB);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        // Unit 0 must be the active client unit again: the texture coordinate calls below, and at
        // the top of the next draw, act on whichever unit is active.
        gl_procs.glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

void draw_part_immediate(const Model* part) {
    const bool units = shaders_active && gl_info.has_multitexture;
    const bool weights = units && part->bone_weights;
    glBegin(GL_TRIANGLES);
    for (int t = 0; t < 3 * part->triangle_count; t++) {
        const int v = part->triangles[t];
        if (units) {
            gl_procs.glMultiTexCoord3fvARB(GL_TEXTURE1_ARB, part->tangents + 3 * v);
            if (weights) {
                gl_procs.glMultiTexCoord4fvARB(GL_TEXTURE2_ARB, part->bone_weights + 4 * v);
                gl_procs.glMultiTexCoord4ivARB(GL_TEXTURE3_ARB, part->bone_indices + 4 * v);
            }
        }
        // glVertex3fv emits the vertex with the attributes current at that moment, so it has to
        // come last.
        glNormal3fv(part->normals + 3 * v);
        glTexCoord2fv(part->uvs + 2 * v);
        glVertex3fv(part->positions + 3 * v);
    }
    glEnd();
}

void draw_part(Model* part) {
    model_cache.model_vertices_drawn += part->vertex_count;
    model_cache.model_triangles_drawn += part->triangle_count;
    // A compiled list wins over no_vertex_arrays, which only decides between the other two paths.
    if (part->display_list)
        glCallList(part->display_list);
    else if (no_vertex_arrays)
        draw_part_immediate(part);
    else
        draw_part_arrays(part);
}

// A line loop closes each triangle by itself; an edge shared by two triangles is drawn twice.
void draw_model_wireframe(const Model* part) {
    for (int t = 0; t < part->triangle_count; t++) {
        glBegin(GL_LINE_LOOP);
        for (int c = 0; c < 3; c++) glVertex3fv(part->positions + 3 * part->triangles[3 * t + c]);
        glEnd();
    }
}

void draw_model_with_bones(Model* model, const float*, const float position[3], const float*, const float* centres,
                           const float* translations, const float* rotations, int count) {
    Model* level = level_for(model, position);
    set_bone_uniforms(count, centres, translations, rotations);
    // Stops rather than skips at shininess -1, so parts to be lit must come before the first
    // reflective one in the chain.
    for (Model* part = level; part && part->shininess != -1; part = part->next_part) {
        const bool self_lit = part->shininess == -2;
        if (self_lit)
            set_self_lit_material(part);
        else
            set_ordinary_material(part);
        // Has to precede draw_part, which submits the arrays as they stand.
        if (count > 0) skin_part(part, centres, translations, rotations, count);
        draw_part(part);
        if (self_lit) restore_scene_ambient();
    }
}

void draw_reflections_with_bones(Model* model, const float eye[3], const float position[3], const float rotation[9],
                                 const float* centres, const float* translations, const float* rotations, int count) {
    Model* level = level_for(model, position);
    set_bone_uniforms(count, centres, translations, rotations);
    for (Model* part = level; part; part = part->next_part) {
        // Unlike the lit pass, this one skips past other parts and visits the whole chain.
        if (part->shininess != -1) continue;
        // Without shaders a reflective part read by read_model_part has no display list, so
        // coordinates worked out anew for each draw can take effect.
        if (!shaders_active) compute_environment_uvs(part, eye, position, rotation);
        const float a = part->specular[3];
        // The colour is multiplied by the part's alpha beforehand and drawn with alpha 1: red 0.8
        // at alpha 0.5 goes out as 0.4.
        glColor4f(a * part->specular[0], a * part->specular[1], a * part->specular[2], 1);
        if (count > 0) skin_part(part, centres, translations, rotations, count);
        draw_part(part);
    }
}

void draw_model(Model* model, const float eye[3], const float position[3], const float rotation[9]) {
    // A count of 0 means skin_part isn't called, so the null bone arrays are never passed to it.
    draw_model_with_bones(model, eye, position, rotation, nullptr, nullptr, nullptr, 0);
}

void draw_model_reflections(Model* model, const float eye[3], const float position[3], const float rotation[9]) {
    draw_reflections_with_bones(model, eye, position, rotation, nullptr, nullptr, nullptr, 0);
}
