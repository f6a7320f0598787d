/*
 * Compiles, links and switches the GLSL programs through the ARB entry points in gl_procs.
 * build_shader_programs resets the shared table, builds each program and points its samplers at
 * texture units; one failure deletes the whole set. Uniforms go to the current program, so
 * use_shader_program comes before set_bone_uniforms, while set_env_matrix switches by itself. The
 * table's current index stands in for asking GL, so a switch made directly in GL would leave it
 * stale.
 */
#include "engine/shader_programs.h"

#include <stdlib.h>

#include "engine/core_utils.h"
#include "platform/log_options.h"

ShaderProgramTable shader_programs = {};

// Starts at 1 because entry 0, the fixed-function pipeline, has no program object. It is already
// true while a build is only partly done.
static bool any_built() {
    for (int i = 1; i < SHADER_PROGRAM_COUNT; i++)
        if (shader_programs.programs[i]) return true;
    return false;
}

int shader_programs_built() { return any_built(); }

// A location belongs to one linked program, so old ones mean nothing after a rebuild. The table
// starts zeroed, and 0 would pass for a valid location, hence the explicit -1.
static void clear_locations() {
    for (int i = 0; i < SHADER_PROGRAM_COUNT; i++) {
        shader_programs.nbones_location[i] = -1;
        shader_programs.bone_c_location[i] = -1;
        shader_programs.bone_t_location[i] = -1;
        shader_programs.bone_r_location[i] = -1;
    }
    shader_programs.env_location[0] = shader_programs.env_location[1] = -1;
}

// Writes an object's information log, whole, when it is not empty.
static void write_info_log(GLhandleARB object, const char* status, const char* name) {
    GLint length = 0;
    gl_procs.glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    // The length counts the terminator, so 1 is an empty log.
    if (length <= 1) return;
    // The extra byte leaves room for the terminator even when written equals length.
    char* log = static_cast<char*>(alloc_or_die((size_t)length + 1));
    GLsizei written = 0;
    gl_procs.glGetInfoLogARB(object, length, &written, log);
    if (written < 0) written = 0;
    if (written > length) written = length;
    log[written] = 0;
    if (written > 0) velk_log("%s for %s:\n%s\n", status, name, log);
    free(log);
}

// Accepts a half-made set: zero handles are skipped. Shaders are detached first because GL keeps
// an attached shader alive until its program lets go of it. Clearing the handles makes a second
// call harmless.
static void delete_one(GLhandleARB* program, GLhandleARB* vertex, GLhandleARB* fragment) {
    const GLProcs& p = gl_procs;
    if (*program) {
        if (*vertex) p.glDetachObjectARB(*program, *vertex);
        if (*fragment) p.glDetachObjectARB(*program, *fragment);
    }
    if (*vertex) p.glDeleteObjectARB(*vertex);
    if (*fragment) p.glDeleteObjectARB(*fragment);
    if (*program) p.glDeleteObjectARB(*program);
    *program = *vertex = *fragment = 0;
}

// The log is written before the status is asked, so warnings of a successful compile are kept too.
static int compile(GLhandleARB shader, const char* source, const char* status, const char* name) {
    gl_procs.glShaderSourceARB(shader, 1, &source, nullptr);
    gl_procs.glCompileShaderARB(shader);
    write_info_log(shader, status, name);
    GLint ok = 0;
    gl_procs.glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &ok);
    return ok != 0;
}

// *program must be 0 on entry, since a failed compile hands it to delete_one before it is
// assigned. On success the shaders stay attached and their handles stay with the caller for the
// later deletion.
int build_shader_program(GLhandleARB* program, GLhandleARB* vertex, GLhandleARB* fragment,
                         const char* vertex_source, const char* fragment_source, const char* name) {
    const GLProcs& p = gl_procs;
    *vertex = p.glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
    *fragment = p.glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
    // The chain stops at the first failure, so a bad vertex shader leaves the fragment shader
    // uncompiled.
    if (!*vertex || !*fragment || !vertex_source || !fragment_source ||
        !compile(*vertex, vertex_source, "vertex shader status", name) ||
        !compile(*fragment, fragment_source, "fragment shader status", name)) {
        delete_one(program, vertex, fragment);
        return 0;
    }
    *program = p.glCreateProgramObjectARB();
    if (!*program) {
        delete_one(program, vertex, fragment);
        return 0;
    }
    p.glAttachObjectARB(*program, *vertex);
    p.glAttachObjectARB(*program, *fragment);
    p.glLinkProgramARB(*program);
    write_info_log(*program, "link status", name);
    GLint ok = 0;
    p.glGetObjectParameterivARB(*program, GL_OBJECT_LINK_STATUS_ARB, &ok);
    if (!ok) {
        delete_one(program, vertex, fragment);
        return 0;
    }
    return 1;
}

// The switch to 0 has to come before the deletions: use_shader_program calls GL only while some
// program is built, so afterwards it would change the index alone.
void delete_shader_programs() {
    ShaderProgramTable& t = shader_programs;
    if (any_built() || t.vertex_shaders[0] || t.fragment_shaders[0]) {
        // Nothing may stay current that is about to go.
        use_shader_program(0);
    }
    for (int i = 0; i < SHADER_PROGRAM_COUNT; i++) {
        if (t.programs[i] || t.vertex_shaders[i] || t.fragment_shaders[i])
            delete_one(&t.programs[i], &t.vertex_shaders[i], &t.fragment_shaders[i]);
    }
    clear_locations();
}

// Points one sampler of a program at a texture unit.
static void bind_sampler(int program, const char* sampler, int unit) {
    use_shader_program(program);
    GLint location = gl_procs.glGetUniformLocationARB(shader_programs.programs[program], sampler);
    // The location is -1 when the linked program has no active uniform of that name.
    if (location != -1) gl_procs.glUniform1iARB(location, unit);
    use_shader_program(0);
}

int build_shader_programs() {
    if (!gl_info.has_fragment_shader || !gl_info.has_vertex_shader) return 0;
    ShaderProgramTable& t = shader_programs;
    for (int i = 0; i < SHADER_PROGRAM_COUNT; i++) t.programs[i] = t.vertex_shaders[i] = t.fragment_shaders[i] = 0;
    clear_locations();
    for (int i = 1; i < SHADER_PROGRAM_COUNT; i++) {
        if (!build_shader_program(&t.programs[i], &t.vertex_shaders[i], &t.fragment_shaders[i],
                                  shader_vertex_sources[i], shader_fragment_sources[i], shader_names[i])) {
            // A failure at program 5 also removes programs 1 to 4, so drawing sees the full set or
            // none.
            delete_shader_programs();
            return 0;
        }
    }
    // Relies on the three normal-mapped programs having consecutive indexes. "tex" is not set
    // anywhere here: uniforms are 0 after linking, which is texture unit 0.
    for (int i = SHADER_NORM_LIT; i <= SHADER_NORM_SPEC_LIT; i++) bind_sampler(i, "nmap", 1);
    bind_sampler(SHADER_NORM_SPEC_LIT, "smap", 2);
    bind_sampler(SHADER_TERRAIN_NORMALS, "base", 1);
    bind_sampler(SHADER_TERRAIN, "nmap", 1);
    bind_sampler(SHADER_TERRAIN, "smap", 2);
    return 1;
}

// Asking for the program that is already current costs no GL call and is not counted.
void use_shader_program(int index) {
    if (index < 0 || index >= SHADER_PROGRAM_COUNT || index == shader_programs.current) return;
    shader_programs.current = index;
    gl_info.shader_switches++;
    // Without built programs there is nothing to switch (the entry point
    // may not even exist).
    if (any_built()) gl_procs.glUseProgramObjectARB(shader_programs.programs[index]);
}

void set_env_matrix(const float m[9]) {
    // GL takes the matrix in column order: the nine row-major floats
    // transposed.
    const float columns[9] = {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};
    const int programs[2] = {SHADER_ENV, SHADER_NORM_ENV};
    bool built = any_built();
    for (int k = 0; k < 2; k++) {
        use_shader_program(programs[k]);
        if (!built) continue;
        // A reference into the table, so the location found here is kept for the next call.
        GLint& location = shader_programs.env_location[k];
        if (location == -1)
            location = gl_procs.glGetUniformLocationARB(shader_programs.programs[programs[k]], "envmat");
        if (location != -1) gl_procs.glUniformMatrix3fvARB(location, 1, GL_FALSE, columns);
    }
    use_shader_program(0);
}

// Rotations are sent untransposed, so each group of nine floats must already be in column order,
// unlike the row-major matrix given to set_env_matrix.
void set_bone_uniforms(int count, const float* centres, const float* translations, const float* rotations) {
    int p = shader_programs.current;
    if (p == 0 || !shader_programs.programs[p]) return;
    if (count > MAX_BONE) count = MAX_BONE;
    if (count < 0) count = 0;
    ShaderProgramTable& t = shader_programs;
    // nbones stands for all four locations: they are looked up together and cached for each
    // program.
    if (t.nbones_location[p] == -1) {
        GLhandleARB h = t.programs[p];
        t.nbones_location[p] = gl_procs.glGetUniformLocationARB(h, "nbones");
        t.bone_c_location[p] = gl_procs.glGetUniformLocationARB(h, "bone_c");
        t.bone_t_location[p] = gl_procs.glGetUniformLocationARB(h, "bone_t");
        t.bone_r_location[p] = gl_procs.glGetUniformLocationARB(h, "bone_r");
    }
    // The count is sent even when it is 0, because the program keeps its last value and would
    // otherwise go on skinning the next rigid mesh. The arrays are then not needed.
    if (t.nbones_location[p] != -1) gl_procs.glUniform1iARB(t.nbones_location[p], count);
    if (count <= 0) return;
    if (t.bone_c_location[p] != -1) gl_procs.glUniform3fvARB(t.bone_c_location[p], count, centres);
    if (t.bone_t_location[p] != -1) gl_procs.glUniform3fvARB(t.bone_t_location[p], count, translations);
    if (t.bone_r_location[p] != -1) gl_procs.glUniformMatrix3fvARB(t.bone_r_location[p], count, GL_FALSE, rotations);
}
