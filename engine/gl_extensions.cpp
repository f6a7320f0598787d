/*
 * Asks the current OpenGL context what it offers and leaves the answers in three globals.
 * init_gl_extensions stores the driver's strings first, because the flag tests search the stored
 * extension list; it then sets the flags and fetches the entry points through the window layer. A
 * flag tied to entry points stays set only if its whole group was found. The list search and the
 * version parser make no GL calls, so they work on plain text without a context.
 */
#include "engine/gl_extensions.h"

#include <stdio.h>
#include <string.h>

#include "platform/log_options.h"
#include "platform/window.h"

// The values follow the field order of GLInfo: four strings, then nine integers. The text "NULL"
// in place of a null pointer lets the strings be searched or printed before set-up.
GLInfo gl_info = {"NULL", "NULL", "NULL", "NULL", 0, 0, 0, 0, 0, 0, 0, 0, 0};
GLProcs gl_procs;
int texture_units = 1;

int extension_listed(const char* extensions, const char* name) {
    // An empty name would match everywhere and one with a space could span two neighbouring
    // entries, so both count as not listed.
    if (!extensions || !name || !*name || strchr(name, ' ')) return 0;
    size_t length = strlen(name);
    // strstr also finds the name inside longer ones, so the search resumes one character after a
    // hit that is not a whole word. For GL_EXT_texture in "GL_EXT_texture3D GL_EXT_texture" the
    // first hit fails at the 3 and the second counts.
    for (const char* p = strstr(extensions, name); p; p = strstr(p + 1, name)) {
        // The test for the start of the text comes first, so p[-1] is never read before the
        // string.
        bool starts = p == extensions || p[-1] == ' ';
        bool ends = p[length] == ' ' || p[length] == 0;
        if (starts && ends) return 1;
    }
    return 0;
}

int has_gl_extension(const char* name) { return extension_listed(gl_info.gl_extensions, name); }

void parse_gl_version(const char* version, int* major, int* minor) {
    int a = 0, b = 0;
    // Text after the second number is ignored: "2.1.0 build" gives 2 and 1. A lone "2" fills only
    // a, which is set back to 0 here.
    if (!version || sscanf(version, "%d.%d", &a, &b) != 2) a = b = 0;
    *major = a;
    *minor = b;
}

static const char* gl_text(GLenum what) {
    const GLubyte* s = glGetString(what);
    return s ? reinterpret_cast<const char*>(s) : "NULL";
}

namespace {
// Fetches the named entry point into the slot; 1 when the driver gave one.
template <class F>
int fetch(F* slot, const char* name) {
    *slot = reinterpret_cast<F>(velk_gl_proc_address(name));
    return *slot != nullptr;
}

void drop_extension(int* flag, const char* name) {
    // A missing entry point is normal for an extension the driver never listed, so that case
    // leaves no log line.
    if (!*flag) return;
    *flag = 0;
    velk_log("%s is listed but its entry points are missing; not used\n", name);
}
}  // namespace

void init_gl_extensions() {
    gl_info.gl_vendor = gl_text(GL_VENDOR);
    gl_info.gl_renderer = gl_text(GL_RENDERER);
    gl_info.gl_version = gl_text(GL_VERSION);
    gl_info.gl_extensions = gl_text(GL_EXTENSIONS);
    parse_gl_version(gl_info.gl_version, &gl_info.gl_major, &gl_info.gl_minor);

    gl_info.has_generate_mipmap = has_gl_extension("GL_SGIS_generate_mipmap");
    gl_info.has_framebuffer_object = has_gl_extension("GL_EXT_framebuffer_object");
    gl_info.has_multitexture = has_gl_extension("GL_ARB_multitexture");
    gl_info.has_fragment_shader = has_gl_extension("GL_ARB_fragment_shader");
    gl_info.has_vertex_shader = has_gl_extension("GL_ARB_vertex_shader");

    if (gl_info.has_multitexture) {
        // Starts at 1 so that a query which writes nothing still leaves one usable unit.
        GLint units = 1;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        texture_units = units;
        velk_log("%d texture units\n", texture_units);
    }

    GLProcs& p = gl_procs;
    int multitexture = 1;
    // The &= does not short-circuit, so every slot is filled even after an earlier miss, and one
    // miss leaves the group's result 0.
    multitexture &= fetch(&p.glActiveTextureARB, "glActiveTextureARB");
    multitexture &= fetch(&p.glClientActiveTextureARB, "glClientActiveTextureARB");
    multitexture &= fetch(&p.glMultiTexCoord3fvARB, "glMultiTexCoord3fvARB");
    multitexture &= fetch(&p.glMultiTexCoord4fvARB, "glMultiTexCoord4fvARB");
    multitexture &= fetch(&p.glMultiTexCoord4ivARB, "glMultiTexCoord4ivARB");
    int framebuffer = 1;
    framebuffer &= fetch(&p.glGenFramebuffersEXT, "glGenFramebuffersEXT");
    framebuffer &= fetch(&p.glBindFramebufferEXT, "glBindFramebufferEXT");
    framebuffer &= fetch(&p.glFramebufferTexture2DEXT, "glFramebufferTexture2DEXT");
    framebuffer &= fetch(&p.glCheckFramebufferStatusEXT, "glCheckFramebufferStatusEXT");
    framebuffer &= fetch(&p.glDeleteFramebuffersEXT, "glDeleteFramebuffersEXT");
    framebuffer &= fetch(&p.glGenerateMipmapEXT, "glGenerateMipmapEXT");
    int shaders = 1;
    shaders &= fetch(&p.glCreateShaderObjectARB, "glCreateShaderObjectARB");
    shaders &= fetch(&p.glShaderSourceARB, "glShaderSourceARB");
    shaders &= fetch(&p.glCompileShaderARB, "glCompileShaderARB");
    shaders &= fetch(&p.glCreateProgramObjectARB, "glCreateProgramObjectARB");
    shaders &= fetch(&p.glAttachObjectARB, "glAttachObjectARB");
    shaders &= fetch(&p.glLinkProgramARB, "glLinkProgramARB");
    shaders &= fetch(&p.glGetObjectParameterivARB, "glGetObjectParameterivARB");
    shaders &= fetch(&p.glGetInfoLogARB, "glGetInfoLogARB");
    shaders &= fetch(&p.glDetachObjectARB, "glDetachObjectARB");
    shaders &= fetch(&p.glDeleteObjectARB, "glDeleteObjectARB");
    shaders &= fetch(&p.glUseProgramObjectARB, "glUseProgramObjectARB");
    shaders &= fetch(&p.glGetUniformLocationARB, "glGetUniformLocationARB");
    shaders &= fetch(&p.glUniform1iARB, "glUniform1iARB");
    shaders &= fetch(&p.glUniform3fvARB, "glUniform3fvARB");
    shaders &= fetch(&p.glUniformMatrix3fvARB, "glUniformMatrix3fvARB");

    // A flag must be enough to guard a call: an extension without all the
    // entry points the game calls is treated as not offered.
    if (!multitexture) drop_extension(&gl_info.has_multitexture, "GL_ARB_multitexture");
    if (!framebuffer) drop_extension(&gl_info.has_framebuffer_object, "GL_EXT_framebuffer_object");
    // Vertex and fragment shaders share the same object and program functions, so a gap in that
    // group takes both flags away.
    if (!shaders) {
        drop_extension(&gl_info.has_vertex_shader, "GL_ARB_vertex_shader");
        drop_extension(&gl_info.has_fragment_shader, "GL_ARB_fragment_shader");
    }
}
