// Drawing text models with OpenGL: display lists, client arrays or
// immediate mode per part, the lit pass (stopping at the first reflective
// part) and the reflection pass (reflective parts only), wireframes.  The
// caller has set the modelview matrix, bound the textures and chosen the
// shader program.  Main thread, inside a frame.
#pragma once

struct Model;
struct ModelDisplayLists;

// The scene's ambient colours, restored after a self-lit part.  The front
// end writes them from the track's lighting before it draws models.
struct ModelAmbient {
    float global_ambient[3];
    float ambient[3];
};
extern ModelAmbient model_ambient;

// The display lists of a GL context: compiled from draw_part_arrays in the
// bind pose, not executed.  The GL start-up sets model_display_lists to it.
extern const ModelDisplayLists gl_model_display_lists;

void draw_part(Model* part);
void draw_part_arrays(const Model* part);
void draw_part_immediate(const Model* part);
void draw_model_wireframe(const Model* part);

// The lit pass and the reflection pass of a model at position with rotation
// (row-major 3 x 3), seen from eye, posed by count bones (bone centres,
// translations, rotations; count 0 for none).
void draw_model_with_bones(Model* model, const float eye[3], const float position[3], const float rotation[9],
                           const float* centres, const float* translations, const float* rotations, int count);
void draw_reflections_with_bones(Model* model, const float eye[3], const float position[3], const float rotation[9],
                                 const float* centres, const float* translations, const float* rotations, int count);
void draw_model(Model* model, const float eye[3], const float position[3], const float rotation[9]);
void draw_model_reflections(Model* model, const float eye[3], const float position[3], const float rotation[9]);
