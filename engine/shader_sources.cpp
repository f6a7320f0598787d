// The GLSL sources of the seven programs (GLSL 1.10, fixed-function state
// read through the built-in uniforms).  All quantities are in eye space.
#include "engine/shader_programs.h"

// Opens every shader text below and sizes the GLSL bone arrays. It must agree with the C++
// MAX_BONE, to which set_bone_uniforms limits its count. skin_slot clamps to it as well: bone
// number 12 would read bone 9. The newline matters, since a GLSL directive needs a line of its
// own.
#define HEADER "#define MAX_BONE 10\n"

// Bone uniforms and the skinning of the position, the normal and (with
// TANGENT defined) the tangent over four weighted slots.
#define SKINNING                                                              \
    "uniform int nbones;\n"                                                   \
    "uniform vec3 bone_c[MAX_BONE];\n"                                        \
    "uniform vec3 bone_t[MAX_BONE];\n"                                        \
    "uniform mat3 bone_r[MAX_BONE];\n"                                        \
    "varying vec3 N;\n"                                                       \
    "varying vec3 V;\n"                                                       \
    "#ifdef TANGENT\n"                                                        \
    "varying vec3 T;\n"                                                       \
    "#endif\n"                                                                \
    "vec3 skin_p; vec3 skin_n; vec3 skin_t;\n"                                \
    "void skin_slot(float w, float bone) {\n"                                 \
    "    int b = int(clamp(bone, 0.0, float(MAX_BONE - 1)));\n"               \
    "    mat3 r = bone_r[b];\n"                                               \
    "    skin_p += w * (r * (gl_Vertex.xyz - bone_c[b]) + bone_t[b]);\n"      \
    "    skin_n += w * (r * gl_Normal);\n"                                    \
    "#ifdef TANGENT\n"                                                        \
    "    skin_t += w * (r * gl_MultiTexCoord1.xyz);\n"                        \
    "#endif\n"                                                                \
    "}\n"                                                                     \
    "void transform() {\n"                                                    \
    "    if (nbones == 0) {\n"                                                \
    "        N = normalize(gl_NormalMatrix * gl_Normal);\n"                   \
    "#ifdef TANGENT\n"                                                        \
    "        T = normalize(gl_NormalMatrix * gl_MultiTexCoord1.xyz);\n"       \
    "#endif\n"                                                                \
    "        vec4 e = gl_ModelViewMatrix * gl_Vertex;\n"                      \
    "        V = e.xyz / e.w;\n"                                              \
    "        gl_Position = ftransform();\n"                                   \
    "    } else {\n"                                                          \
    "        skin_p = vec3(0.0); skin_n = vec3(0.0); skin_t = vec3(0.0);\n"   \
    "        skin_slot(gl_MultiTexCoord2.x, gl_MultiTexCoord3.x);\n"          \
    "        skin_slot(gl_MultiTexCoord2.y, gl_MultiTexCoord3.y);\n"          \
    "        skin_slot(gl_MultiTexCoord2.z, gl_MultiTexCoord3.z);\n"          \
    "        skin_slot(gl_MultiTexCoord2.w, gl_MultiTexCoord3.w);\n"          \
    "        V = (gl_ModelViewMatrix * vec4(skin_p, 1.0)).xyz;\n"             \
    "        N = normalize(gl_NormalMatrix * skin_n);\n"                      \
    "#ifdef TANGENT\n"                                                        \
    "        T = normalize(gl_NormalMatrix * skin_t);\n"                      \
    "#endif\n"                                                                \
    "        gl_Position = gl_ModelViewProjectionMatrix * vec4(skin_p, 1.0);\n" \
    "    }\n"                                                                 \
    "}\n"

// Light 0 and the front material: direction, diffuse and ambient terms.
#define LIGHT_VARYINGS "varying vec3 L;\nvarying vec4 D;\nvarying vec4 A;\n"
// AMBIENT_MODEL is expanded where LIGHT_TERMS is used, not here, so its definition at that point
// decides the ambient sum. The light position is used as a direction, the same for every vertex.
// A.a becomes the surface's alpha; two ambient products of alpha 1 would add up to 2, hence the
// limit.
#define LIGHT_TERMS                                                                  \
    "    L = normalize(gl_LightSource[0].position.xyz);\n"                           \
    "    D = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;\n"                \
    "    A = gl_FrontMaterial.ambient * gl_LightSource[0].ambient" AMBIENT_MODEL ";\n" \
    "    A.a = min(A.a, 1.0);\n"
// Adds the scene's ambient light; in force for the lit programs 1, 3 and 5.
#define AMBIENT_MODEL " + gl_LightModel.ambient * gl_FrontMaterial.ambient"

// The lit vertex stage of programs 1, 3 and 5.
#define LIT_VERTEX                        \
    SKINNING LIGHT_VARYINGS               \
    "void main() {\n"                     \
    "    transform();\n" LIGHT_TERMS      \
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n" \
    "}\n"

// The environment vertex stage of programs 2 and 4.
#define ENV_VERTEX                              \
    SKINNING                                    \
    "varying vec4 K;\n"                         \
    "void main() {\n"                           \
    "    transform();\n"                        \
    "    K = gl_Color;\n"                       \
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n" \
    "}\n"

// rdl^e, with 0 for rdl 0 whatever the exponent.
#define SPECULAR_POWER "float specular_power(float rdl, float e) { return rdl > 0.0 ? pow(rdl, e) : 0.0; }\n"

// The normal-map frame: the "nmap" texel turned from tangent space.
#define NORMAL_MAP                                                       \
    "uniform sampler2D nmap;\n"                                          \
    "vec3 mapped_normal() {\n"                                           \
    "    vec3 g = normalize(N);\n"                                       \
    "    vec3 t = normalize(T - g * dot(g, T));\n"                       \
    "    vec3 b = cross(g, t);\n"                                        \
    "    vec3 m = texture2D(nmap, gl_TexCoord[0].st).rgb * 2.0 - 1.0;\n" \
    "    return normalize(t * m.x + b * m.y + g * m.z);\n"               \
    "}\n"

// ndl and rdl of a normal; both 0 facing away from the light.
#define LIGHT_FACTORS                                                \
    "void light_factors(vec3 n, out float ndl, out float rdl) {\n"   \
    "    ndl = dot(n, L);\n"                                         \
    "    rdl = max(dot(reflect(normalize(V), n), L), 0.0);\n"        \
    "    if (ndl < 0.0) { ndl = 0.0; rdl = 0.0; }\n"                 \
    "}\n"

// Exponential fog by the fragment's eye depth.
#define FOG                                                                               \
    "vec3 fogged(vec3 c) {\n"                                                             \
    "    float z = gl_FragCoord.z / gl_FragCoord.w;\n"                                    \
    "    float f = clamp(exp2(-1.4426950408889634 * gl_Fog.density * z), 0.0, 1.0);\n"    \
    "    return gl_Fog.color.rgb * (1.0 - f) + c * f;\n"                                  \
    "}\n"

// The varyings come first because light_factors reads V and L, and GLSL needs declarations before
// use. V points from the eye to the surface, so its reflection is compared directly with L. With
// ndl -0.2 and rdl 0.5 both become 0, which keeps highlights off the unlit side. In the fog,
// density times z of 1 gives 2^-1.4427, so about 0.37 of the colour remains.
#define FRAGMENT_COMMON                                   \
    "uniform sampler2D tex;\n"                            \
    "varying vec3 N;\nvarying vec3 V;\n" LIGHT_VARYINGS   \
    SPECULAR_POWER LIGHT_FACTORS FOG

// The shaded colour with the material's specular term.
#define SHADED_MATERIAL_MAIN                                                                    \
    "void main() {\n"                                                                           \
    "    vec3 n = NORMAL;\n"                                                                    \
    "    float ndl, rdl;\n"                                                                     \
    "    light_factors(n, ndl, rdl);\n"                                                         \
    "    vec4 colour = A;\n"                                                                    \
    "    colour.rgb += D.rgb * ndl;\n"                                                          \
    "    colour *= texture2D(tex, gl_TexCoord[0].st);\n"                                        \
    "    colour.rgb += gl_FrontMaterial.specular.rgb * gl_LightSource[0].specular.rgb *\n"      \
    "                  specular_power(rdl, gl_FrontMaterial.shininess);\n"                      \
    "    gl_FragColor = vec4(fogged(colour.rgb), colour.a);\n"                                  \
    "}\n"

// The environment colour: the reflected direction turned by envmat picks
// a texel of the "tex" map.
#define ENV_FRAGMENT_MAIN                                                              \
    "uniform sampler2D tex;\n"                                                         \
    "uniform mat3 envmat;\n"                                                           \
    "varying vec4 K;\n"                                                                \
    "void main() {\n"                                                                  \
    "    vec3 n = NORMAL;\n"                                                           \
    "    vec3 v = normalize(envmat * reflect(V, n));\n"                                \
    "    vec2 tc = normalize(v.xz) * acos(v.y) * 0.15915494309189535 + 0.5;\n"         \
    "    gl_FragColor = texture2D(tex, tc) * K;\n"                                     \
    "}\n"

// With nbones 0, its value after linking, the vertex takes the fixed-function transform. Otherwise
// four slots are summed, with weights from texture coordinate set 2 and bone numbers from set 3:
// weights 0.75 and 0.25 give three quarters of one bone's position plus a quarter of the other's.
// The weights are not normalised here, so they must add up to 1. Each bone subtracts its centre,
// rotates, then adds its translation.
static const char lit_vertex[] = HEADER LIT_VERTEX;
// NORMAL is replaced by the GLSL preprocessor, not the C++ one, so its define must stand before
// the main text. The specular term is added after the texture multiplication, so a dark texel does
// not dim the highlight.
static const char lit_fragment[] = HEADER FRAGMENT_COMMON "#define NORMAL normalize(N)\n" SHADED_MATERIAL_MAIN;

static const char env_vertex[] = HEADER ENV_VERTEX;
// The angle between the reflected direction and +y becomes the distance from the map's centre:
// straight ahead along +x, acos(0) * 0.159 = 0.25, which gives the texel (0.75, 0.5), and
// directions near -y approach the rim at 0.5. Normalising v first keeps acos within its range. The
// result is multiplied by the vertex colour and gets no fog.
static const char env_fragment[] =
    HEADER "varying vec3 N;\nvarying vec3 V;\n#define NORMAL normalize(N)\n" ENV_FRAGMENT_MAIN;

// TANGENT must be defined before the skinning text, whose #ifdef blocks then declare and fill T.
// The mesh supplies the tangent in texture coordinate set 1.
static const char norm_lit_vertex[] = HEADER "#define TANGENT\n" LIT_VERTEX;
// T is declared ahead of NORMAL_MAP because mapped_normal reads it. Interpolation can tilt T
// towards the normal, so that part is removed before the third axis is formed by a cross product.
// A texel of (0.5, 0.5, 1.0) unpacks to (0, 0, 1) and leaves the surface normal as it was.
static const char norm_lit_fragment[] =
    HEADER FRAGMENT_COMMON "varying vec3 T;\n" NORMAL_MAP "#define NORMAL mapped_normal()\n" SHADED_MATERIAL_MAIN;

static const char norm_env_vertex[] = HEADER "#define TANGENT\n" ENV_VERTEX;
// The same environment lookup as env_fragment, with only NORMAL changed to the mapped one.
static const char norm_env_fragment[] =
    HEADER "varying vec3 N;\nvarying vec3 V;\nvarying vec3 T;\n" NORMAL_MAP
    "#define NORMAL mapped_normal()\n" ENV_FRAGMENT_MAIN;

static const char norm_spec_lit_vertex[] = HEADER "#define TANGENT\n" LIT_VERTEX;
static const char norm_spec_lit_fragment[] =
    HEADER FRAGMENT_COMMON "varying vec3 T;\n" NORMAL_MAP
    "uniform sampler2D smap;\n"
    "void main() {\n"
    "    vec3 n = mapped_normal();\n"
    "    float ndl, rdl;\n"
    "    light_factors(n, ndl, rdl);\n"
    "    vec4 colour = A;\n"
    "    colour.rgb += D.rgb * ndl;\n"
    "    colour *= texture2D(tex, gl_TexCoord[0].st);\n"
    "    vec4 s = texture2D(smap, gl_TexCoord[0].st);\n"
    "    float e = s.a * 128.0 + 0.125;\n"
    "    if (e >= 127.875) e = gl_FrontMaterial.shininess;\n"
    "    colour.rgb += s.rgb * gl_LightSource[0].specular.rgb * specular_power(rdl, e);\n"
    "    gl_FragColor = vec4(fogged(colour.rgb), colour.a);\n"
    "}\n";

// Packed terrain normals: the tile's normal texel turned into the ground
// texture's frame and onto the base normal of the terrain.
static const char terrain_normals_vertex[] =
    HEADER
    "varying vec2 tc;\n"
    "void main() {\n"
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "    vec4 t = gl_TextureMatrix[1] * gl_Vertex;\n"
    "    tc = t.xy / t.w;\n"
    "    gl_Position = ftransform();\n"
    "}\n";
// The screen derivatives of s give the direction a that turns the normal's horizontal part; a =
// (1, 0) leaves it unchanged. The base normal's y is rebuilt from x and z because its green
// channel holds a separate factor, passed through to the output. A flat base (0, 1, 0) yields the
// plain axes, so the tile normal survives as it is. Steep normals are cut to a horizontal length
// of 126/128, so terrain_fragment can still rebuild a y of about 0.18. Texture matrix 1 must map
// vertices to base coordinates.
static const char terrain_normals_fragment[] =
    HEADER
    "uniform sampler2D tex;\n"
    "uniform sampler2D base;\n"
    "varying vec2 tc;\n"
    "void main() {\n"
    "    vec2 a = normalize(vec2(dFdx(gl_TexCoord[0].s), -dFdy(gl_TexCoord[0].s)));\n"
    "    vec4 c = texture2D(tex, gl_TexCoord[0].st);\n"
    "    vec3 n = vec3(c.x, c.z, c.y) * 2.0 - 1.0;\n"
    "    n.x = -n.x;\n"
    "    vec2 xz = vec2(dot(n.xz, a), dot(n.xz, vec2(-a.y, a.x)));\n"
    "    n.x = xz.x;\n"
    "    n.z = xz.y;\n"
    "    vec3 r1 = texture2D(base, tc).rgb;\n"
    "    float baselen = r1.g;\n"
    "    r1 = r1 * 2.0 - 1.0;\n"
    "    r1.y = sqrt(max(0.0, 1.0 - r1.z * r1.z - r1.x * r1.x));\n"
    "    vec3 r0 = vec3(1.0, 0.0, 0.0);\n"
    "    vec3 r2 = normalize(cross(r0, r1));\n"
    "    r0 = normalize(cross(r1, r2));\n"
    "    n = normalize(r0 * n.x + r1 * n.y + r2 * n.z);\n"
    "    if (n.x * n.x + n.z * n.z > (126.0 / 128.0) * (126.0 / 128.0)) {\n"
    "        n.y = 0.0;\n"
    "        n = normalize(n) * (126.0 / 128.0);\n"
    "    }\n"
    "    gl_FragColor = vec4(n.x * 0.5 + 0.5, baselen, n.z * 0.5 + 0.5, c.a);\n"
    "}\n";

#undef AMBIENT_MODEL
// From here on LIGHT_TERMS leaves out the scene's ambient light. The strings above are already
// expanded and keep it, so the order of these definitions matters.
#define AMBIENT_MODEL ""
// The lit terrain: normals from the packed "nmap", specular from "smap".
static const char terrain_vertex[] =
    HEADER LIGHT_VARYINGS
    "varying vec3 V;\n"
    "void main() {\n"
    "    vec4 e = gl_ModelViewMatrix * gl_Vertex;\n"
    "    V = e.xyz / e.w;\n"
    "    gl_Position = ftransform();\n" LIGHT_TERMS
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "}\n";
// Unpacks the layout that terrain_normals_fragment writes: x in red, a factor in green, z in blue.
// The max guards the square root when x and z together exceed unit length. The factor scales
// diffuse and specular but not ambient, so 0.5 halves the direct light only. From "smap", red is
// the specular strength and green the exponent.
static const char terrain_fragment[] =
    HEADER
    "uniform sampler2D tex;\n"
    "uniform sampler2D nmap;\n"
    "uniform sampler2D smap;\n"
    "varying vec3 V;\n" LIGHT_VARYINGS SPECULAR_POWER LIGHT_FACTORS FOG
    "void main() {\n"
    "    vec3 m = texture2D(nmap, gl_TexCoord[0].st).rgb;\n"
    "    float len = m.y;\n"
    "    vec3 n = m * 2.0 - 1.0;\n"
    "    n.y = sqrt(max(0.0, 1.0 - n.z * n.z - n.x * n.x));\n"
    "    n = normalize(gl_NormalMatrix * n);\n"
    "    float ndl, rdl;\n"
    "    light_factors(n, ndl, rdl);\n"
    "    vec4 colour = A;\n"
    "    colour.rgb += D.rgb * ndl * len;\n"
    "    colour *= texture2D(tex, gl_TexCoord[0].st);\n"
    "    vec4 s = texture2D(smap, gl_TexCoord[0].st);\n"
    "    colour.rgb += s.r * gl_LightSource[0].specular.rgb * specular_power(rdl, s.g * 128.0 + 0.125) * len;\n"
    "    gl_FragColor = vec4(fogged(colour.rgb), colour.a);\n"
    "}\n";

// The order of this table and the two below must follow the ShaderProgram enumerators, as all are
// read with the same index.
const char* const shader_names[SHADER_PROGRAM_COUNT] = {
    "", "lit", "env", "norm_lit", "norm_env", "norm_spec_lit", "terrain_normals", "terrain",
};
// Entry 0 is not read, since building starts at 1. A null in another entry makes the whole build
// fail.
const char* shader_vertex_sources[SHADER_PROGRAM_COUNT] = {
    nullptr, lit_vertex, env_vertex, norm_lit_vertex, norm_env_vertex, norm_spec_lit_vertex,
    terrain_normals_vertex, terrain_vertex,
};
// Each entry is linked with the vertex source of the same index, so the varyings it reads must be
// declared there with the same types.
const char* shader_fragment_sources[SHADER_PROGRAM_COUNT] = {
    nullptr, lit_fragment, env_fragment, norm_lit_fragment, norm_env_fragment, norm_spec_lit_fragment,
    terrain_normals_fragment, terrain_fragment,
};
