// The OpenGL services in a real game window under X: extensions, the
// shader programs and their arithmetic read back from the frame, and the
// texture manager read back from the driver.  Skips without a display.
#include <GL/gl.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "engine/engine_settings.h"
#include "engine/gl_extensions.h"
#include "engine/images.h"
#include "engine/png_files.h"
#include "engine/shader_programs.h"
#include "engine/texture_manager.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/gl_window.h"
#include "tests/support/image_fixtures.h"

namespace {

// Drives the engine's GL code in a live context and judges it by what comes back: texture
// parameters, texels, posted messages, log text and the pixel at the centre of a drawn quad.
// Pictures are made in memory, encoded, written below the game root and loaded by their "@" names,
// so file reading, decoding and upload are tested together. The GL fixture opens the window and
// resets the detail, compression and debug settings; Programs adds built shaders on top of it.
// Engine globals, the message ring and the written files are shared between tests, so a test that
// changes another global puts it back itself.
typedef std::vector<unsigned char> Bytes;

// Must stand above the environment object: objects of one source file are constructed in order of
// definition, and that constructor reads this string.
const std::string LOG = DV_TEST_TMP_DIR "gl.log";

// The constructor runs before main, so the folder and the variable exist before a fixture opens
// its window. A failed mkdir is reported but does not stop the run.
struct Environment {
    Environment() {
        if (system("mkdir -p '" DV_TEST_TMP_DIR "'") != 0) perror(DV_TEST_TMP_DIR);
        // The last argument 1 replaces a value inherited from the shell; otherwise log_text()
        // could read a file that is not being written.
        setenv("VELK_LOGFILE", LOG.c_str(), 1);
    }
} environment;

std::string log_text() { return read_fixture_file(LOG); }

// The newest message lies one slot behind message_head. Adding the ring size less one before the
// modulo steps back without going negative: a head of 0 gives the last slot.
const char* last_message() { return message_ring[(message_head + MESSAGE_RING_LINES - 1) % MESSAGE_RING_LINES]; }
// Searches the ring by substring, in no particular order. Messages left by earlier loads match
// too, so a test that needs fresh ones must clear the ring first.
bool posted(const std::string& text) {
    for (int i = 0; i < MESSAGE_RING_LINES; i++)
        if (strstr(message_ring[i], text.c_str())) return true;
    return false;
}

// The data roots of this program, made once: files are written into the
// game data folder and named "@name".
const FixtureRoots& roots() {
    // Built on the first call and not during static initialisation; later calls return the same
    // object.
    static FixtureRoots r = make_fixture_roots(DV_TEST_TMP_DIR "roots/");
    return r;
}

// The encoder hands over a malloc buffer. Its bytes are copied by length, since PNG data contains
// zero bytes, and the buffer is freed here.
std::string png_bytes(const Bytes& px, int w, int h, int c) {
    unsigned char* bytes = nullptr;
    size_t size = 0;
    EXPECT_EQ(encode_png(px.data(), w, h, c, &bytes, &size), 1);
    std::string out((const char*)bytes, size);
    free(bytes);
    return out;
}

// Copies the first c bytes of the four colour values, so c must be 1 to 4. With c = 3 the alpha
// argument has no effect.
Bytes solid(int w, int h, int c, unsigned char r, unsigned char g, unsigned char b, unsigned char a = 255) {
    Bytes px((size_t)w * h * c);
    for (size_t i = 0; i < (size_t)w * h; i++) {
        const unsigned char v[4] = {r, g, b, a};
        memcpy(&px[i * c], v, c);
    }
    return px;
}

// The root and the name are joined as they stand, so the root has to end in a slash. The result is
// the "@" name, ready to pass to load_texture or load_image.
std::string data_file(const std::string& name, const std::string& bytes) {
    EXPECT_TRUE(write_fixture_file(roots().game + name, bytes));
    return "@" + name;
}

// The default shade gives the colour (200, 100, 40); the image test relies on that 200.
std::string png_file(const std::string& name, int w, int h, int c = 3, unsigned char shade = 200) {
    return data_file(name, png_bytes(solid(w, h, c, shade, shade / 2, 40), w, h, c));
}

// Starts from -1 because a GL query that fails leaves its output untouched, and 0 would look like
// a real answer. Binding 0 at the end drops whatever the active unit had bound before.
GLint level_parameter(int texture, int level, GLenum what) {
    GLint v = -1;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, what, &v);
    glBindTexture(GL_TEXTURE_2D, 0);
    return v;
}

GLint parameter(int texture, GLenum what) {
    GLint v = -1;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexParameteriv(GL_TEXTURE_2D, what, &v);
    glBindTexture(GL_TEXTURE_2D, 0);
    return v;
}

// Asks for RGBA whatever the texture's own format. Rows of 4-byte pixels meet GL's default pack
// alignment, so w * h * 4 bytes are exactly enough; an RGB texture reads back with alpha 255.
Bytes level_pixels(int texture, int level, int w, int h) {
    Bytes px((size_t)w * h * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return px;
}

struct GL : GLWindowTest {
    void SetUp() override {
        GLWindowTest::SetUp();
        // A skip or fatal failure in the base SetUp leaves just that function, so it must be
        // tested for here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        roots();
        texture_mip_drop = 0;
        texture_compress_mode = 1;
        debug_level = 0;
    }
};

// ---- Extensions and programs --------------------------------------------------

TEST_F(GL, LlvmpipeOffersEveryExtensionAndEightUnits) {
    EXPECT_EQ(gl_info.has_multitexture, 1);
    EXPECT_EQ(gl_info.has_vertex_shader, 1);
    EXPECT_EQ(gl_info.has_fragment_shader, 1);
    EXPECT_EQ(gl_info.has_generate_mipmap, 1);
    EXPECT_EQ(gl_info.has_framebuffer_object, 1);
    EXPECT_GE(gl_info.gl_major, 2);
    EXPECT_STRNE(gl_info.gl_renderer, "NULL");
    EXPECT_GE(texture_units, 4);
    // The exact count is checked for this software renderer alone; other drivers need just the
    // minimum of four.
    if (strstr(gl_info.gl_renderer, "llvmpipe")) {
        EXPECT_EQ(texture_units, 8);
    }
    std::string line = std::to_string(texture_units) + " texture units\n";
    EXPECT_NE(log_text().find(line), std::string::npos) << line;
    EXPECT_NE(gl_procs.glUseProgramObjectARB, nullptr);
    EXPECT_NE(gl_procs.glGenerateMipmapEXT, nullptr);
}

// Runs a test with the programs built and goes back to fixed function before the window's own
// teardown, even when an ASSERT ended the test early.
struct Programs : GL {
    void SetUp() override {
        GL::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Programs that still stand from an earlier test are reused; the build runs again only
        // when they are gone.
        if (!shader_programs_built()) {
            ASSERT_EQ(build_shader_programs(), 1);
        }
    }
    void TearDown() override {
        use_shader_program(0);
        GL::TearDown();
    }
    // Gives -1 for a name the linked program does not use. That includes a uniform which is
    // declared but was dropped by the linker as having no effect.
    static GLint location(int program, const char* name) {
        return gl_procs.glGetUniformLocationARB(shader_programs.programs[program], name);
    }
};

TEST_F(Programs, AllSevenBuildWithoutLogsAndTheirUniformsResolve) {
    // Starts at 1 because slot 0 stands for fixed function and holds no program.
    for (int i = 1; i < SHADER_PROGRAM_COUNT; i++) {
        EXPECT_NE(shader_programs.programs[i], 0u) << i;
        EXPECT_NE(shader_programs.vertex_shaders[i], 0u) << i;
        EXPECT_NE(shader_programs.fragment_shaders[i], 0u) << i;
    }
    // Searches the whole log, so this test belongs before the one that breaks a shader on purpose
    // and writes such a line.
    EXPECT_EQ(log_text().find(" status for "), std::string::npos) << log_text();
    // Counts through the enumerators, so the programs from SHADER_LIT to SHADER_NORM_SPEC_LIT must
    // keep consecutive values.
    for (int i = SHADER_LIT; i <= SHADER_NORM_SPEC_LIT; i++) {
        for (const char* u : {"nbones", "bone_c", "bone_t", "bone_r", "tex"}) EXPECT_NE(location(i, u), -1) << i << u;
    }
    for (int i : {SHADER_ENV, SHADER_NORM_ENV}) EXPECT_NE(location(i, "envmat"), -1) << i;
    for (int i : {SHADER_NORM_LIT, SHADER_NORM_ENV, SHADER_NORM_SPEC_LIT, SHADER_TERRAIN})
        EXPECT_NE(location(i, "nmap"), -1) << i;
    for (int i : {SHADER_NORM_SPEC_LIT, SHADER_TERRAIN}) EXPECT_NE(location(i, "smap"), -1) << i;
    EXPECT_NE(location(SHADER_TERRAIN_NORMALS, "base"), -1);
    // The samplers point at their units.
    auto get_uniform = reinterpret_cast<PFNGLGETUNIFORMIVARBPROC>(velk_gl_proc_address("glGetUniformivARB"));
    ASSERT_NE(get_uniform, nullptr);
    struct Row {
        int program;
        const char* sampler;
        int unit;
    } rows[] = {{SHADER_NORM_LIT, "nmap", 1}, {SHADER_NORM_SPEC_LIT, "smap", 2}, {SHADER_TERRAIN_NORMALS, "base", 1},
                {SHADER_TERRAIN, "smap", 2},  {SHADER_LIT, "tex", 0}};
    // The values are read from the program objects, so none of them has to be current. A sampler
    // is 0 after linking, so the rows expecting 1 or 2 are the ones that prove an assignment took
    // place.
    for (const Row& r : rows) {
        GLint unit = -1;
        get_uniform(shader_programs.programs[r.program], location(r.program, r.sampler), &unit);
        EXPECT_EQ(unit, r.unit) << r.program << " " << r.sampler;
    }
}

TEST_F(Programs, SwitchesAreCountedOnce) {
    use_shader_program(0);
    int before = gl_info.shader_switches;
    use_shader_program(3);
    // Choosing the program that is already current must not raise the counter, hence one switch
    // for two calls.
    use_shader_program(3);
    EXPECT_EQ(gl_info.shader_switches, before + 1);
    // Slots run from 0 to 7. Both 8 and -1 are out of range and must leave program 3 in force, in
    // the engine's record as well as in the driver.
    use_shader_program(8);
    use_shader_program(-1);
    EXPECT_EQ(shader_programs.current, 3);
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ((GLuint)current, shader_programs.programs[3]);
    use_shader_program(0);
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
}

// A quad filling the view at eye depth 2, with the frustum near 1, far 10.
void eye_quad(float nx, float ny, float nz) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // At depth 2 this frustum reaches 2 to each side and 1.5 up and down. The quad reaches 3 both
    // ways, so it covers the whole view and the centre pixel looks straight down -z.
    glFrustum(-1, 1, -0.75, 0.75, 1, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_QUADS);
    glNormal3f(nx, ny, nz);
    glColor4f(1, 1, 1, 1);
    glTexCoord2f(0, 0);
    glVertex3f(-3, -3, -2);
    glTexCoord2f(1, 0);
    glVertex3f(3, -3, -2);
    glTexCoord2f(1, 1);
    glVertex3f(3, 3, -2);
    glTexCoord2f(0, 1);
    glVertex3f(-3, 3, -2);
    glEnd();
}

// Puts the picture at the front of a buffer sized for the whole mip chain, and the smaller levels
// are filled in behind it. A 4 x 4 picture needs 16 + 4 + 1 = 21 texels, or 63 bytes in RGB. The
// caller deletes the texture.
int texture_of(const Bytes& px, int w, int h, int c) {
    Bytes chain(mip_chain_pixels(w, h) * c);
    memcpy(chain.data(), px.data(), px.size());
    make_mip_chain(chain.data(), w, h, c, 0);
    return make_texture(chain.data(), w, h, c);
}

void bind(int unit, int texture) {
    gl_procs.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Unit 0 is made active again because the other helpers bind textures without choosing a unit.
    gl_procs.glActiveTextureARB(GL_TEXTURE0_ARB);
}

void set_light(const float position[4], const float ambient[4], const float diffuse[4], const float specular[4]) {
    // GL transforms the position by the modelview matrix current at this call, so the values are
    // eye-space directions only while that matrix is the identity. The w of 0 in the callers makes
    // the light directional.
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
}

Bytes centre_pixel() { return GLWindowTest::read_pixels(GLWindowTest::width() / 2, GLWindowTest::height() / 2, 1, 1); }

// Recomputes the lighting and fog on the CPU and compares the centre pixel. The light, material
// and fog values differ between channels, so a mixed-up term shows in at least one of them.
TEST_F(Programs, LitProgramShadesByTheFormula) {
    const float position[4] = {0, 0, 1, 0}, lamb[4] = {0.2f, 0.3f, 0.1f, 1}, ldif[4] = {0.6f, 0.5f, 0.4f, 1},
                lspec[4] = {0.3f, 0.3f, 0.3f, 1};
    const float mamb[4] = {0.5f, 0.5f, 0.5f, 1}, mdif[4] = {0.5f, 0.4f, 0.3f, 1}, mspec[4] = {0.5f, 0.5f, 0.5f, 1};
    const float model[4] = {0.1f, 0.1f, 0.1f, 1};
    set_light(position, lamb, ldif, lspec);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, model);
    glMaterialfv(GL_FRONT, GL_AMBIENT, mamb);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, mdif);
    glMaterialfv(GL_FRONT, GL_SPECULAR, mspec);
    glMaterialf(GL_FRONT, GL_SHININESS, 8);
    const float fog_colour[4] = {0, 0, 1, 1};
    glFogfv(GL_FOG_COLOR, fog_colour);
    glFogf(GL_FOG_DENSITY, 0.1f);
    const float tex[3] = {0.8f, 0.6f, 0.4f};
    // 204, 153 and 102 divided by 255 are the 0.8, 0.6 and 0.4 of tex above; the two must be
    // changed together.
    int t = texture_of(solid(4, 4, 3, 204, 153, 102), 4, 4, 3);
    bind(0, t);
    use_shader_program(SHADER_LIT);
    set_bone_uniforms(0, nullptr, nullptr, nullptr);
    eye_quad(0, 0, 1);
    use_shader_program(0);
    Bytes px = centre_pixel();
    // At the centre: n = L = (0, 0, 1), V along -z, so ndl = rdl = 1.
    // Depth: window z of eye depth 2 for near 1, far 10, times w = 2.
    double zn = (10.0 + 1) / (10 - 1) - 2 * 10.0 * 1 / ((10 - 1) * 2);
    // With zn = 11/9 - 10/9 = 0.111, window z is 0.556 and z comes to 1.111, so f = exp(-0.111) =
    // 0.895.
    double z = (zn * 0.5 + 0.5) * 2;
    double f = exp(-0.1 * z);
    for (int i = 0; i < 3; i++) {
        double a = mamb[i] * lamb[i] + model[i] * mamb[i];
        // The highlight is added after the texture is multiplied in, so the texture does not tint
        // it. For red, a = 0.1 + 0.05 = 0.15 and c = (0.15 + 0.3) * 0.8 + 0.15 = 0.51; fog takes
        // that to 0.456, or about 116 of 255.
        double c = (a + mdif[i] * ldif[i]) * tex[i] + mspec[i] * lspec[i];
        c = fog_colour[i] * (1 - f) + c * f;
        EXPECT_NEAR(px[i], 255 * c, 2.0) << "channel " << i;
    }
    glDeleteTextures(1, (GLuint*)&t);
}

TEST_F(Programs, EnvironmentMatrixPicksTheReflectedTexel) {
    // A map whose red and green give s and t.
    const int n = 64;
    Bytes map((size_t)n * n * 3);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            // Neighbouring texels differ by about 4 in colour, so the tolerance of 6 below allows
            // an error of little more than one texel.
            map[(y * n + x) * 3] = (unsigned char)(x * 255 / (n - 1));
            map[(y * n + x) * 3 + 1] = (unsigned char)(y * 255 / (n - 1));
            map[(y * n + x) * 3 + 2] = 0;
        }
    int t = texture_of(map, n, n, 3);
    bind(0, t);
    struct Row {
        float m[9];
        float s, t;
    } rows[] = {
        {{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0.75f, 0.5f},
        // Turns +x to +z: sampled at (0.5, 0.75) only when applied row by row.
        {{0, 0, -1, 0, 1, 0, 1, 0, 0}, 0.5f, 0.75f},
    };
    for (const Row& r : rows) {
        // Wipes the previous row's quad, so that a draw which fails cannot pass on old pixels.
        glClear(GL_COLOR_BUFFER_BIT);
        // Taken by rows, the second matrix turns (1, 0, 0) into (0, 0, 1); taken by columns it
        // would give (0, 0, -1) and a different texel.
        set_env_matrix(r.m);
        // Setting the matrix leaves fixed function current, so the program has to be chosen after
        // this call.
        EXPECT_EQ(shader_programs.current, 0);
        use_shader_program(SHADER_ENV);
        // The reflection of the view ray (0, 0, -1) on this normal runs along +x.
        eye_quad(0.70710678f, 0, 0.70710678f);
        use_shader_program(0);
        Bytes px = centre_pixel();
        EXPECT_NEAR(px[0], 255 * r.s, 6) << r.s;
        EXPECT_NEAR(px[1], 255 * r.t, 6) << r.t;
    }
    glDeleteTextures(1, (GLuint*)&t);
}

// Ambient and diffuse are black, which leaves the highlight as the only light. The direction (0.6,
// 0, 0.8) already has length 1, so its z can serve directly as the cosine.
TEST_F(Programs, SpecularMapAlphaChoosesTheExponent) {
    const float position[4] = {0.6f, 0, 0.8f, 0}, none[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    set_light(position, none, none, white);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glMaterialfv(GL_FRONT, GL_AMBIENT, none);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, none);
    glMaterialf(GL_FRONT, GL_SHININESS, 2);
    // Zero density makes the fog factor exp(0) = 1, so the expected value needs no fog term.
    glFogf(GL_FOG_DENSITY, 0);
    int tex = texture_of(solid(4, 4, 3, 255, 255, 255), 4, 4, 3);
    int nmap = texture_of(solid(4, 4, 3, 128, 128, 255), 4, 4, 3);
    struct Row {
        unsigned char alpha;
        double exponent;
    } rows[] = {{255, 2.0}, {0, 0.125}};
    // Alpha 255 keeps the material's shininess: 0.8 squared is 0.64, or 163. Alpha 0 gives the
    // exponent 0.125, and 0.8 to that power is 0.972, or 248. The two lie far apart compared with
    // the tolerance of 3.
    for (const Row& r : rows) {
        int smap = texture_of(solid(4, 4, 4, 255, 255, 255, r.alpha), 4, 4, 4);
        bind(0, tex);
        bind(1, nmap);
        bind(2, smap);
        use_shader_program(SHADER_NORM_SPEC_LIT);
        // Set before the quad begins, this value holds for its four vertices, because eye_quad
        // gives coordinates for unit 0 alone. The temporary vector lives until the call returns.
        gl_procs.glMultiTexCoord4fvARB(GL_TEXTURE1_ARB, std::vector<float>{1, 0, 0, 0}.data());
        eye_quad(0, 0, 1);
        use_shader_program(0);
        Bytes px = centre_pixel();
        // rdl = L.z = 0.8 at the centre.
        EXPECT_NEAR(px[0], 255 * pow(0.8, r.exponent), 3) << (int)r.alpha;
        bind(2, 0);
        glDeleteTextures(1, (GLuint*)&smap);
    }
    bind(1, 0);
    glDeleteTextures(1, (GLuint*)&tex);
    glDeleteTextures(1, (GLuint*)&nmap);
}

// Feeds the terrain shader a normal texel whose square root would be taken of 1 - 1 - 1 = -1. An
// undefined root would spread through the whole lighting sum.
TEST_F(Programs, TerrainOnAWallNormalStaysFinite) {
    const float position[4] = {0, 0, 1, 0}, amb[4] = {0.4f, 0.4f, 0.4f, 1}, dif[4] = {0.5f, 0.5f, 0.5f, 1},
                none[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    set_light(position, amb, dif, none);
    glMaterialfv(GL_FRONT, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
    glFogf(GL_FOG_DENSITY, 0);
    int tex = texture_of(solid(4, 4, 3, 255, 255, 255), 4, 4, 3);
    // x and z decode to 1, so 1 - z^2 - x^2 is below zero.
    int nmap = texture_of(solid(4, 4, 3, 255, 200, 255), 4, 4, 3);
    int smap = texture_of(solid(4, 4, 3, 0, 0, 0), 4, 4, 3);
    bind(0, tex);
    bind(1, nmap);
    bind(2, smap);
    use_shader_program(SHADER_TERRAIN);
    eye_quad(0, 0, 1);
    use_shader_program(0);
    Bytes px = centre_pixel();
    // The wall's normal is (1, 0, 1) / sqrt 2 once the root is kept at 0:
    // ambient 0.4 plus diffuse 0.5 x ndl x len (the green of the texel).
    double expected = 0.4 + 0.5 * (1 / sqrt(2.0)) * (200 / 255.0);
    // The sum is 0.4 + 0.5 * 0.707 * 0.784 = 0.677, or about 173 in each channel.
    for (int i = 0; i < 3; i++) EXPECT_NEAR(px[i], 255 * expected, 2) << i;
    bind(1, 0);
    bind(2, 0);
    GLuint ids[3] = {(GLuint)tex, (GLuint)nmap, (GLuint)smap};
    glDeleteTextures(3, ids);
}

TEST_F(Programs, AFailedProgramDeletesAllAndFixedFunctionStillDraws) {
    // The table entry is swapped for a broken source and put back right after the build. No ASSERT
    // stands between, so the restoring line is always reached.
    const char* saved = shader_fragment_sources[SHADER_NORM_ENV];
    shader_fragment_sources[SHADER_NORM_ENV] = "void main() { this does not compile }\n";
    EXPECT_EQ(build_shader_programs(), 0);
    shader_fragment_sources[SHADER_NORM_ENV] = saved;
    std::string log = log_text();
    EXPECT_NE(log.find("fragment shader status for norm_env:\n"), std::string::npos) << log;
    // One bad shader takes the other programs with it, including those that compiled before it, so
    // callers see either a full set or none.
    for (int i = 0; i < SHADER_PROGRAM_COUNT; i++) {
        EXPECT_EQ(shader_programs.programs[i], 0u) << i;
        EXPECT_EQ(shader_programs.vertex_shaders[i], 0u) << i;
        EXPECT_EQ(shader_programs.fragment_shaders[i], 0u) << i;
    }
    EXPECT_EQ(shader_programs_built(), 0);
    // Without programs the switches only keep the books.
    use_shader_program(SHADER_LIT);
    const float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    set_env_matrix(m);
    use_shader_program(SHADER_LIT);
    set_bone_uniforms(3, m, m, m);
    use_shader_program(0);
    // GL holds an error until it is asked for, so this one check covers the calls above.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // With lighting and texturing off, the quad's white vertex colour reaches the frame unchanged.
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    eye_quad(0, 0, 1);  // white over the black clear
    Bytes px = centre_pixel();
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[2], 255);
    // A failed build must not be final: with the source restored, the same call succeeds.
    EXPECT_EQ(build_shader_programs(), 1);
}

// ---- Texture manager ---------------------------------------------------------------

TEST_F(GL, DetailDropAndPowerOfTwoSizes) {
    // The drop is the number of halvings asked for: 1024 dropped by 2 gives 256, but a 256 picture
    // loses just one level and stops at 128. Names starting with "!" keep full size. Sizes that
    // are not powers of two are raised, 300 x 200 to 512 x 256, with a warning.
    struct Row {
        const char* name;
        int w, h, drop;
        int expect_w, expect_h;
        bool warned;
    } rows[] = {
        {"drop/big.png", 1024, 1024, 2, 256, 256, false},
        {"drop/mid.png", 256, 256, 2, 128, 128, false},
        {"!@drop/hud.png", 1024, 1024, 2, 1024, 1024, false},
        {"drop/odd.png", 300, 200, 0, 512, 256, true},
        {"drop/odd-drop.png", 600, 300, 1, 512, 256, true},
    };
    for (const Row& r : rows) {
        // The "!" belongs to the name passed to the loader and not to the file on disk, so
        // "!@drop/hud.png" is written as "drop/hud.png".
        std::string file = r.name[0] == '!' ? std::string(r.name + 2) : r.name;
        png_file(file, r.w, r.h);
        texture_mip_drop = r.drop;
        // Blanks the newest slot, so that a warning from the row before is not taken for this
        // row's when the load posts nothing.
        message_ring[(message_head + MESSAGE_RING_LINES - 1) % MESSAGE_RING_LINES][0] = 0;
        std::string name = r.name[0] == '!' ? r.name : "@" + file;
        int t = load_texture(name.c_str());
        ASSERT_NE(t, 0) << r.name;
        EXPECT_EQ(level_parameter(t, 0, GL_TEXTURE_WIDTH), r.expect_w) << r.name;
        EXPECT_EQ(level_parameter(t, 0, GL_TEXTURE_HEIGHT), r.expect_h) << r.name;
        EXPECT_EQ(strstr(last_message(), "Warning: Non power of 2 texture '") != nullptr, r.warned)
            << r.name << ": " << last_message();
    }
    texture_mip_drop = 0;
}

TEST_F(GL, WrapModesByName) {
    struct Row {
        const char* name;
        GLint s, t;
    } rows[] = {
        {"wrap/a-repeat.png", GL_REPEAT, GL_REPEAT},
        {"wrap/a-hrepeat.png", GL_REPEAT, GL_CLAMP_TO_EDGE},
        {"wrap/a-vrepeat.png", GL_CLAMP_TO_EDGE, GL_REPEAT},
        {"wrap/a.png", GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
        {"wrap/a-repeated.png", GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
    };
    // The hyphen is part of the marker and the marker must end the name: "-hrepeat" also ends in
    // "repeat" yet wraps in s alone, and "-repeated" counts for nothing.
    for (const Row& r : rows) {
        int t = load_texture(png_file(r.name, 8, 8).c_str());
        ASSERT_NE(t, 0);
        EXPECT_EQ(parameter(t, GL_TEXTURE_WRAP_S), r.s) << r.name;
        EXPECT_EQ(parameter(t, GL_TEXTURE_WRAP_T), r.t) << r.name;
        EXPECT_EQ(parameter(t, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
        EXPECT_EQ(parameter(t, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    }
}

TEST_F(GL, CompressionByTextModeAndVersion) {
    struct Row {
        const char* name;
        bool tagged;
        int mode, major;
        bool compressed;
    } rows[] = {
        {"pack/tag1.png", true, 1, 4, true},   {"pack/tag0.png", true, 0, 4, false},
        {"pack/tag1gl1.png", true, 1, 1, false}, {"pack/plain1.png", false, 1, 4, false},
        {"pack/plain2.png", false, 2, 4, true},
    };
    // The driver's real version is kept here. Each row pretends another one just for its load and
    // restores it before the ASSERT, so a failing row cannot leave the false number behind.
    int major = gl_info.gl_major;
    for (const Row& r : rows) {
        std::string name = png_file(r.name, 64, 64);
        // The tag sits in a side file named after the picture plus ".info", and it has to be there
        // before the load.
        if (r.tagged) data_file(std::string(r.name) + ".info", "[compress]\n");
        texture_compress_mode = r.mode;
        gl_info.gl_major = r.major;
        int before = texture_memory;
        int t = load_texture(name.c_str());
        gl_info.gl_major = major;
        ASSERT_NE(t, 0);
        EXPECT_EQ(level_parameter(t, 0, GL_TEXTURE_COMPRESSED) != 0, r.compressed) << r.name;
        if (r.compressed) {
            // A 64 x 64 level has 16 x 16 = 256 blocks of 4 x 4 texels; at 8 bytes a block that is
            // 2048.
            EXPECT_EQ(level_parameter(t, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE), 2048) << r.name;
            int sum = 0;
            for (int level = 0; level <= 6; level++) sum += level_parameter(t, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE);
            EXPECT_EQ(texture_memory - before, sum);
        } else {
            // Uncompressed, the chain from 64 x 64 to 1 x 1 has 5461 texels, so texture_memory
            // grows by 16383 bytes.
            EXPECT_EQ(texture_memory - before, (int)mip_chain_pixels(64, 64) * 3);
        }
    }
    texture_compress_mode = 1;
}

TEST_F(GL, EachLevelComesFromItsPlaceInTheChain) {
    Bytes chain(mip_chain_pixels(64, 16) * 4);
    // The i / 13 term shifts the pattern as it goes on, so a level read from a wrong offset is
    // unlikely to match.
    for (size_t i = 0; i < chain.size(); i++) chain[i] = (unsigned char)(i * 7 + i / 13);
    int t = upload_texture(chain.data(), 64, 16, 4, 0);
    // Each side halves until it reaches 1 and then stays there. Together the levels have 1367
    // texels, or 5468 bytes, which the final offset must equal.
    const int sizes[7][2] = {{64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
    size_t offset = 0;
    for (int level = 0; level < 7; level++) {
        int w = sizes[level][0], h = sizes[level][1];
        EXPECT_EQ(level_parameter(t, level, GL_TEXTURE_WIDTH), w) << level;
        EXPECT_EQ(level_parameter(t, level, GL_TEXTURE_HEIGHT), h) << level;
        Bytes px = level_pixels(t, level, w, h);
        EXPECT_EQ(memcmp(px.data(), chain.data() + offset, px.size()), 0) << level;
        offset += px.size();
    }
    EXPECT_EQ(offset, chain.size());
    // The RGB mip levels 2 x 1 and 1 x 1 are not rows of 4 bytes.
    Bytes rgb(mip_chain_pixels(64, 16) * 3, 90);
    // With the base level alone, the filter must be plain GL_LINEAR: a mipmap filter would make
    // the texture incomplete for want of its smaller levels.
    int u = upload_texture(rgb.data(), 64, 16, 3, TEXTURE_BASE_ONLY);
    EXPECT_EQ(parameter(u, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    GLuint ids[2] = {(GLuint)t, (GLuint)u};
    glDeleteTextures(2, ids);
}

TEST_F(GL, RgbBorderColourIsTheCommonestEdgeColour) {
    Bytes px = solid(16, 16, 3, 10, 250, 10);
    for (int x = 0; x < 16; x++) {  // most of the edge is red
        for (int y : {0, 15}) px[(y * 16 + x) * 3] = 200, px[(y * 16 + x) * 3 + 1] = 0;
        // x % 2 * 15 is column 0 for even x and 15 for odd x, so both sides turn red at heights 0,
        // 3, 6, 9, 12 and 15. With the full top and bottom rows, 40 of the 60 edge texels are red.
        for (int y = 0; y < 16; y += 3) px[(y * 16 + x % 2 * 15) * 3] = 200, px[(y * 16 + x % 2 * 15) * 3 + 1] = 0;
    }
    int t = texture_of(px, 16, 16, 3);
    float border[4] = {-1, -1, -1, -1};
    glBindTexture(GL_TEXTURE_2D, t);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_NEAR(border[0], 5 / 7.0f, 1e-6);  // floor(7 x 200 / 255) = 5
    EXPECT_NEAR(border[1], 0, 1e-6);
    EXPECT_NEAR(border[2], 0, 1e-6);
    EXPECT_NEAR(border[3], 0, 1e-6);
    // A four-channel picture gets no edge colour; its border stays at zero.
    int a = texture_of(solid(4, 4, 4, 9, 9, 9), 4, 4, 4);
    glBindTexture(GL_TEXTURE_2D, a);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(border[0] + border[1] + border[2] + border[3], 0.0f);
    GLuint ids[2] = {(GLuint)t, (GLuint)a};
    glDeleteTextures(2, ids);
}

std::string z7_frame(unsigned char r, unsigned char g, int w = 4, int h = 4) {
    return encode_predictive(solid(w, h, 4, r, g, 0), w, h, 4);
}

// Tells the frames apart: frame 0 is pure red and gives 255, frame 1 is pure green and gives 0.
int shown_red(int texture) { return level_pixels(texture, 0, 4, 4)[0]; }

TEST_F(GL, AnimationScheduleReadBack) {
    std::string frames = z7_frame(255, 0) + "\n" + z7_frame(0, 255);
    // The header gives 3 steps, 2 frames, 10 ticks a step and a loop flag; the next line names the
    // frame of each step. Steps 0 1 1 therefore show frame 0 for ticks 0 to 9 and frame 1 for
    // ticks 10 to 29.
    int looping = load_texture(data_file("anim/loop.seq", "ANIM1 3 2 10 1\n0 1 1\n" + frames).c_str());
    int once = load_texture(data_file("anim/once.seq", "ANIM1 3 2 10 0\n0 1 1\n" + frames).c_str());
    ASSERT_NE(looping, 0);
    ASSERT_NE(once, 0);
    start_texture_animation(looping, 0);
    start_texture_animation(once, 0);
    for (int tick = 0; tick <= 30; tick++) {
        animate_textures(tick);
        // At tick 30 the looping texture is back at its first step, while the other one holds its
        // last frame.
        int frame = tick < 10 ? 0 : tick < 30 ? 1 : 0;
        EXPECT_EQ(shown_red(looping), frame == 0 ? 255 : 0) << tick;
        EXPECT_EQ(shown_red(once), tick < 10 ? 255 : 0) << tick;
    }
    // Stopped, it keeps its frame; restarted, it begins again.
    stop_texture_animation(looping);
    animate_textures(45);
    EXPECT_EQ(shown_red(looping), 255);
    // The schedule counts from the tick given here: at 50 it is 10 ticks old, which is step 1 and
    // so frame 1.
    start_texture_animation(looping, 40);
    animate_textures(50);
    EXPECT_EQ(shown_red(looping), 0);
    EXPECT_EQ(texture_name(looping), std::string("@anim/loop.seq"));
}

TEST_F(GL, AnimationFilesThatDoNotFitAreRefused) {
    std::string png = png_bytes(solid(4, 4, 3, 1, 2, 3), 4, 4, 3);
    data_file("anim/frame-rgb.png", png);
    // Covers frames of unequal size or depth, unknown and cut-off frame entries, a missing file, a
    // period of 0, a step naming frame 1 of a single frame, too many steps, and a path that climbs
    // out of the data folder.
    struct Row {
        const char* name;
        std::string body;
        const char* message;
    } rows[] = {
        {"anim/size.seq", "ANIM1 2 2 5 1\n0 1\n" + z7_frame(1, 1) + z7_frame(1, 1, 8, 4),
         "Width/height mismatch reading .seq"},
        {"anim/depth.seq", "ANIM1 2 2 5 1\n0 1\n" + z7_frame(1, 1) + "PNG @anim/frame-rgb.png\n",
         "Depth mismatch reading .seq"},
        {"anim/frame.seq", "ANIM1 1 2 5 1\n0\n" + z7_frame(1, 1) + "JPG x\n", "Error reading .seq frame 1"},
        {"anim/missing.seq", "ANIM1 1 1 5 1\n0\nPNG @anim/none.png\n", "Can't read @anim/none.png"},
        {"anim/eof.seq", "ANIM1 1 1 5 1\n0\nPNG", "EOF while reading .seq"},
        {"anim/period.seq", "ANIM1 1 1 0 1\n0\n" + z7_frame(1, 1), "Bad .seq header in '@anim/period.seq'"},
        {"anim/index.seq", "ANIM1 2 1 5 1\n0 1\n" + z7_frame(1, 1), "Bad .seq header in '@anim/index.seq'"},
        {"anim/huge.seq", "ANIM1 70000 1 5 1\n", "Bad .seq header in '@anim/huge.seq'"},
        {"anim/path.seq", "ANIM1 1 1 5 1\n0\nPNG @../../escape.png\n", "Warning: refused file name"},
    };
    for (const Row& r : rows) {
        // posted() looks through the whole ring, so the ring is emptied to make sure the message
        // comes from this row.
        for (int i = 0; i < MESSAGE_RING_LINES; i++) message_ring[i][0] = 0;
        int before = texture_animations.count;
        EXPECT_EQ(load_texture(data_file(r.name, r.body).c_str()), 0) << r.name;
        EXPECT_TRUE(posted(r.message)) << r.name << " wants " << r.message;
        // A refused file must not leave a half-made entry in the animation table.
        EXPECT_EQ(texture_animations.count, before);
    }
    // A PNG frame sequence loads.
    data_file("anim/f0.png", png_bytes(solid(4, 4, 4, 255, 0, 0), 4, 4, 4));
    data_file("anim/f1.png", png_bytes(solid(4, 4, 4, 0, 255, 0), 4, 4, 4));
    // The extra spaces around the first file name are deliberate and must be accepted.
    int t = load_texture(data_file("anim/png.seq", "ANIM1 2 2 3 1\n1 0\nPNG  @anim/f0.png \nPNG @anim/f1.png\n").c_str());
    ASSERT_NE(t, 0);
    EXPECT_EQ(shown_red(t), 0);  // sequence[0] is frame 1
}

TEST_F(GL, LinksAreFollowedOnceAndBounded) {
    data_file("colors/white.png", png_bytes(solid(2, 2, 3, 255, 255, 255), 2, 2, 3));
    int white = load_texture("@colors/white.png");
    int a = load_texture(png_file("textures/a.png", 8, 8).c_str());
    std::string link = data_file("links/to-a.png", "LINK  @textures/a.png \n");
    EXPECT_EQ(load_texture(link.c_str()), a);
    // With the file gone, the second load can succeed only if the first one remembered where the
    // link led.
    remove((roots().game + "links/to-a.png").c_str());
    EXPECT_EQ(load_texture(link.c_str()), a);  // from the LINK table, no file opened
    EXPECT_EQ(load_texture(data_file("links/self.png", "LINK @links/self.png").c_str()), white);
    // Seventeen links in a row: the last is one too many.
    for (int i = 0; i < 17; i++)
        data_file("links/chain" + std::to_string(i) + ".png",
                  "LINK " + (i < 16 ? "@links/chain" + std::to_string(i + 1) + ".png" : std::string("@textures/a.png")));
    // chain0 to chain16 make 17 links. The limit is met at chain16, so the real picture behind it
    // is not reached and white is returned.
    EXPECT_EQ(load_texture("@links/chain0.png"), white);
    EXPECT_TRUE(posted("Warning: LINK chain too long at '@links/chain16.png'"));
    for (int i = 0; i < 15; i++)
        data_file("links/short" + std::to_string(i) + ".png",
                  "LINK " + (i < 14 ? "@links/short" + std::to_string(i + 1) + ".png" : std::string("@textures/a.png")));
    EXPECT_EQ(load_texture("@links/short0.png"), a);
    // A refused path gives 0 and not white, unlike a link that loops or runs too long.
    EXPECT_EQ(load_texture(data_file("links/out.png", "LINK /etc/passwd").c_str()), 0);
    EXPECT_TRUE(posted("Warning: refused file name /etc/passwd"));
}

TEST_F(GL, GenerationsAcrossTwoRaceStarts) {
    debug_level = 1;
    // Textures loaded at generation 0 are permanent: later releases spare them and a reload does
    // not count their memory again.
    texture_generation = 0;
    int permanent = load_texture(png_file("gen/menu.png", 8, 8).c_str());
    texture_generation = 1;
    texture_memory = 0;
    int dropped = load_texture(png_file("gen/old.png", 8, 8).c_str());
    int kept = load_texture(png_file("gen/kept.png", 16, 16).c_str());
    unsigned char* px;
    int w, h;
    ASSERT_EQ(load_image(png_file("gen/old-image.png", 8, 8).c_str(), &px, &w, &h), 1);
    // Nothing goes yet, because both textures were loaded in the generation still running.
    release_old_textures();
    EXPECT_TRUE(glIsTexture(dropped));
    texture_generation = 2;
    texture_memory = 0;
    // Asking for the texture again marks it as used in generation 2, which is what saves it from
    // the release below. Its 341 * 3 = 1023 bytes are counted afresh, as the total was set to 0.
    EXPECT_EQ(load_texture("@gen/kept.png"), kept);
    EXPECT_EQ(texture_memory, (int)mip_chain_pixels(16, 16) * 3);
    EXPECT_EQ(load_texture("@gen/menu.png"), permanent);
    EXPECT_EQ(texture_memory, (int)mip_chain_pixels(16, 16) * 3);  // permanent: not counted again
    release_old_textures();
    EXPECT_FALSE(glIsTexture(dropped));
    EXPECT_TRUE(glIsTexture(kept));
    EXPECT_TRUE(glIsTexture(permanent));
    EXPECT_EQ(texture_name(dropped), nullptr);
    EXPECT_TRUE(posted("deleting tid " + std::to_string(dropped) + " (@gen/old.png)"));
    EXPECT_TRUE(posted("deleting image @gen/old-image.png"));
    // The pixels are gone by now; px serves just as a key for the lookup and must not be read
    // through.
    EXPECT_EQ(image_name(px), nullptr);
    debug_level = 0;
    // The fixture does not reset the generation, so it goes back to 0 here for the tests that
    // follow.
    texture_generation = 0;
}

TEST_F(GL, ImagesAreWidenedAndNamesMatchIgnoringCase) {
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(load_image(png_file("img/rgb.png", 8, 4).c_str(), &px, &w, &h), 1);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 4);
    // The image comes back as RGBA with its whole mip chain, 32 + 8 + 2 + 1 = 43 texels, and the
    // added alpha must be 255 in the smaller levels too.
    size_t n = mip_chain_pixels(8, 4);
    for (size_t i = 0; i < n; i++) ASSERT_EQ(px[i * 4 + 3], 255) << i;
    EXPECT_EQ(px[0], 200);
    EXPECT_EQ(image_name(px), std::string("@img/rgb.png"));
    unsigned char* again = nullptr;
    EXPECT_EQ(load_image("@img/RGB.png", &again, &w, &h), 1);
    // The same buffer is returned for both spellings, so it is shared and stays with the engine's
    // image table.
    EXPECT_EQ(again, px);
    EXPECT_STREQ(last_message(), "Warning: case mismatch on '@img/RGB.png'");

    int sky = load_texture(png_file("img/sky.png", 8, 8).c_str());
    // An unchanged record count shows that the second load was answered from the table without
    // another upload.
    int uploads = texture_records.count;
    EXPECT_EQ(load_texture("@img/sky.png"), sky);
    EXPECT_EQ(texture_records.count, uploads);
    EXPECT_EQ(load_texture("@img/Sky.png"), sky);
    EXPECT_STREQ(last_message(), "Warning: case mismatch on '@img/Sky.png'");
    // Unknown first tokens fall through to the PNG reader and give 0.
    EXPECT_EQ(load_texture(data_file("img/junk.png", "JUNK 1 2 3").c_str()), 0);
    EXPECT_EQ(load_texture("@img/absent.png"), 0);
    // The message about a missing file is checked at debug level 1. The load gives 0 at either
    // level.
    debug_level = 1;
    EXPECT_EQ(load_texture("@img/absent.png"), 0);
    EXPECT_STREQ(last_message(), "Can't open texture \"@img/absent.png\"");
    debug_level = 0;
}

}  // namespace
