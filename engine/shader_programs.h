// The seven GLSL programs of the game and the one place that switches
// between them.  Programs are built once at start-up; the current program
// is known only as long as every change goes through use_shader_program.
#pragma once
#include "engine/gl_extensions.h"
#include "engine/models.h"   // MAX_BONE, the bones a program holds

// Program indexes; 0 is the fixed-function pipeline.
enum ShaderProgram {
    SHADER_FIXED = 0,
    SHADER_LIT = 1,
    SHADER_ENV = 2,
    SHADER_NORM_LIT = 3,
    SHADER_NORM_ENV = 4,
    SHADER_NORM_SPEC_LIT = 5,
    SHADER_TERRAIN_NORMALS = 6,
    SHADER_TERRAIN = 7,
    SHADER_PROGRAM_COUNT = 8,
};

struct ShaderProgramTable {
    int current;
    GLhandleARB programs[SHADER_PROGRAM_COUNT];
    GLhandleARB vertex_shaders[SHADER_PROGRAM_COUNT];
    GLhandleARB fragment_shaders[SHADER_PROGRAM_COUNT];
    // Cached uniform locations (-1 = not asked yet).
    GLint nbones_location[SHADER_PROGRAM_COUNT];
    GLint bone_c_location[SHADER_PROGRAM_COUNT];
    GLint bone_t_location[SHADER_PROGRAM_COUNT];
    GLint bone_r_location[SHADER_PROGRAM_COUNT];
    GLint env_location[2];  // "envmat" of programs 2 and 4
};
extern ShaderProgramTable shader_programs;

// Names and sources of the programs (index 0 unused).  Tests may point an
// entry at another text before building, to see a build fail.
extern const char* const shader_names[SHADER_PROGRAM_COUNT];
extern const char* shader_vertex_sources[SHADER_PROGRAM_COUNT];
extern const char* shader_fragment_sources[SHADER_PROGRAM_COUNT];

// Builds programs 1..7 and binds their samplers; 1 when all were built,
// else 0 with everything deleted (also when the driver has no shaders).
int build_shader_programs();
// Compiles and links one program into the handles; the information logs
// go to the log file.  1 on success; on failure everything it made is
// deleted and 0 returned.
int build_shader_program(GLhandleARB* program, GLhandleARB* vertex, GLhandleARB* fragment,
                         const char* vertex_source, const char* fragment_source, const char* name);
void delete_shader_programs();
// Makes program 0..7 current (counted in gl_info.shader_switches); other
// indexes are ignored.  While no program is built only the index changes.
void use_shader_program(int index);
// Sets "envmat" of programs 2 and 4 from a row-major 3 x 3 rotation and
// leaves program 0 current.
void set_env_matrix(const float m[9]);
// Sets the bone uniforms of the current program (at most MAX_BONE bones);
// nothing with the fixed-function pipeline current.
void set_bone_uniforms(int count, const float* centres, const float* translations, const float* rotations);
// 1 when the programs are built.
int shader_programs_built();
