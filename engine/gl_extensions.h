// The OpenGL driver as the game sees it: its identification strings and
// version, the five extensions the game uses when they are listed, the
// number of texture units and the extension entry points.
//
// Filled once by init_gl_extensions after the window and its context exist.
// Extension functions are called only through gl_procs and only when the
// matching flag of gl_info is set.
#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

struct GLInfo {
    const char* gl_extensions;  // the driver's strings, or "NULL"
    const char* gl_version;
    const char* gl_renderer;
    const char* gl_vendor;
    int shader_switches;        // program changes (render statistics)
    int texture_switches;       // texture binds counted by the world renderer
    int gl_minor;
    int gl_major;
    int has_multitexture;       // GL_ARB_multitexture
    int has_vertex_shader;      // GL_ARB_vertex_shader
    int has_fragment_shader;    // GL_ARB_fragment_shader
    int has_generate_mipmap;    // GL_SGIS_generate_mipmap
    int has_framebuffer_object; // GL_EXT_framebuffer_object
};

// The entry points the game calls.
struct GLProcs {
    // GL_ARB_multitexture
    PFNGLACTIVETEXTUREARBPROC glActiveTextureARB;
    PFNGLCLIENTACTIVETEXTUREARBPROC glClientActiveTextureARB;
    PFNGLMULTITEXCOORD3FVARBPROC glMultiTexCoord3fvARB;
    PFNGLMULTITEXCOORD4FVARBPROC glMultiTexCoord4fvARB;
    PFNGLMULTITEXCOORD4IVARBPROC glMultiTexCoord4ivARB;
    // GL_EXT_framebuffer_object
    PFNGLGENFRAMEBUFFERSEXTPROC glGenFramebuffersEXT;
    PFNGLBINDFRAMEBUFFEREXTPROC glBindFramebufferEXT;
    PFNGLFRAMEBUFFERTEXTURE2DEXTPROC glFramebufferTexture2DEXT;
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC glCheckFramebufferStatusEXT;
    PFNGLDELETEFRAMEBUFFERSEXTPROC glDeleteFramebuffersEXT;
    PFNGLGENERATEMIPMAPEXTPROC glGenerateMipmapEXT;
    // GL_ARB_shader_objects (with the vertex and fragment shaders)
    PFNGLCREATESHADEROBJECTARBPROC glCreateShaderObjectARB;
    PFNGLSHADERSOURCEARBPROC glShaderSourceARB;
    PFNGLCOMPILESHADERARBPROC glCompileShaderARB;
    PFNGLCREATEPROGRAMOBJECTARBPROC glCreateProgramObjectARB;
    PFNGLATTACHOBJECTARBPROC glAttachObjectARB;
    PFNGLLINKPROGRAMARBPROC glLinkProgramARB;
    PFNGLGETOBJECTPARAMETERIVARBPROC glGetObjectParameterivARB;
    PFNGLGETINFOLOGARBPROC glGetInfoLogARB;
    PFNGLDETACHOBJECTARBPROC glDetachObjectARB;
    PFNGLDELETEOBJECTARBPROC glDeleteObjectARB;
    PFNGLUSEPROGRAMOBJECTARBPROC glUseProgramObjectARB;
    PFNGLGETUNIFORMLOCATIONARBPROC glGetUniformLocationARB;
    PFNGLUNIFORM1IARBPROC glUniform1iARB;
    PFNGLUNIFORM3FVARBPROC glUniform3fvARB;
    PFNGLUNIFORMMATRIX3FVARBPROC glUniformMatrix3fvARB;
};

extern GLInfo gl_info;
extern GLProcs gl_procs;
extern int texture_units;   // 1 until measured

// Reads the driver's strings, version, extension flags, texture units and
// entry points of the current context.  An extension whose listed entry
// points the driver does not give counts as absent (one log line).
void init_gl_extensions();

// 1 when the name stands in gl_info.gl_extensions as a whole word.
int has_gl_extension(const char* name);
// The same test on any extension text: the name (never one holding a
// space) at the start of the text or after a space, and followed by a
// space or the end.
int extension_listed(const char* extensions, const char* name);
// gl_major and gl_minor from a version text read as "%d.%d"; both 0 when it
// does not parse.
void parse_gl_version(const char* version, int* major, int* minor);
