// The editor's own files in the track folder: edinfo (the gradients) and
// track.pov (a POV-Ray scene of the statues, billboards and ground).
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "engine/core_utils.h"
#include "engine/models.h"
#include "engine/streams.h"
#include "track/art_services.h"
#include "track/terrain.h"
#include "track/track_loader.h"
#include "track/track_objects.h"

namespace {

// Writes the editor's side files into the track folder: the gradients as text commands, and a
// POV-Ray scene that declares the statues, the billboards and the ground. Both exports open their
// stream here, write without testing single writes, and take the result of close_stream as the
// verdict on the whole file. For the scene, names are first turned into identifiers, and models
// are declared before the objects that refer to them. Without a track folder there is no stream
// and both exports return 0.
Stream* open_track_side_file(const char* file) {
    if (!track_folder) return nullptr;
    std::string name = std::string("@") + track_folder + "/" + file;
    return open_stream(name.c_str(), "wb");
}

// Words of the scene language an identifier must not be, and the three
// names the file declares itself.
const char* const reserved_identifiers[] = {
    "statues", "billboards", "ground",
    "abs", "adaptive", "all", "alpha", "ambient", "angle", "area_light", "array", "background",
    "bicubic_patch", "blob", "blue", "box", "brilliance", "bump_map", "camera", "case", "checker",
    "clipped_by", "color", "colour", "cone", "cos", "cylinder", "declare", "default", "difference",
    "diffuse", "direction", "disc", "else", "end", "false", "finish", "fog", "for", "gradient",
    "green", "height_field", "if", "ifdef", "image_map", "include", "interior", "intersection",
    "isosurface", "lathe", "light_source", "local", "location", "look_at", "macro", "map_type",
    "material", "matrix", "merge", "mesh", "mesh2", "no", "normal", "normal_vectors", "object",
    "off", "on", "open", "photons", "pi", "pigment", "plane", "png", "polygon", "ppm", "prism",
    "radiosity", "rand", "red", "reflection", "rgb", "rgbf", "rgbt", "right", "rotate", "scale",
    "sin", "sky", "sky_sphere", "smooth", "sor", "specular", "sphere", "spline", "spotlight", "sqrt",
    "superellipsoid", "switch", "text", "texture", "torus", "transform", "translate", "triangle",
    "true", "union", "up", "uv_mapping", "uv_vectors", "version", "vertex_vectors", "while",
    "warp", "x", "y", "yes", "z", "face_indices", "frequency", "phase", "turbulence", "bozo",
    "granite", "marble", "wood", "agate", "leopard", "onion", "spiral1", "spiral2", "ripples",
    "waves", "wrinkles", "bumps", "dents", "crackle", "hexagon", "brick", "tiga", "ttf", "tga",
    "gif", "iff", "jpeg", "pgm", "sys", "tiff", "exr", "hdr", "inverse", "hollow", "no_shadow",
    "double_illuminate", "bounded_by", "emission", "media", "density", "ior", "fresnel",
    "roughness", "metallic", "irid", "crand", "conserve_energy", "once", "interpolate", "filter",
    "transmit", "quick_color", "quick_colour", "orthographic", "perspective", "fisheye",
    "panoramic", "angle", "up", "global_settings", "assumed_gamma", "max_trace_level",
    "undef", "render", "debug", "error", "warning", "fopen", "fclose", "read", "write", "append",
    "defined", "range", "break", "then", "elseif", "function", "pattern", "internal", "image_pattern",
};

// The comparison is exact and minds case: "box" is reserved, "Box" is not.
bool is_reserved(const std::string& id) {
    for (const char* word : reserved_identifiers)
        if (id == word) return true;
    return false;
}

// Keeps the last path part without its extension and turns each byte other than an ASCII letter or
// digit into '_'. The slash itself is kept and turned too: "@rock.png" gives "rock",
// "art/rock-1.png" gives "_rock_1". A null or empty result becomes "_".
std::string identifier_of(const char* name) {
    std::string out;
    if (!name) return "_";
    if (*name == '@') name++;
    const char* start = strrchr(name, '/');
    if (!start) start = name;
    // Searched from the last slash on, so a dot in a folder name cuts nothing off.
    const char* dot = strrchr(start, '.');
    const char* end = dot ? dot : start + strlen(start);
    // An identifier can't begin with a digit: "4x4.png" becomes "_4x4".
    if (start < end && *start >= '0' && *start <= '9') out += '_';
    for (const char* p = start; p < end; p++) {
        char c = *p;
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        out += keep ? c : '_';
    }
    if (out.empty()) out = "_";
    return out;
}

// A name that can stand inside a quoted string of the scene language.
bool quotable(const char* name) {
    // Unsigned, so that bytes above 127, as in UTF-8 names, don't turn negative and fail the test
    // for control characters.
    for (const unsigned char* p = (const unsigned char*)name; *p; p++)
        if (*p == '"' || *p == '\\' || *p < 32 || *p == 127) return false;
    return true;
}

// Minds case and wants at least one character before the extension; any other name is written as a
// png.
bool ends_with_ppm(const char* name) {
    size_t n = strlen(name);
    return n > 4 && strcmp(name + n - 4, ".ppm") == 0;
}

// The model is only pointed to, not owned; the identifier is the name the scene file knows it by.
struct DeclaredModel {
    const Model* model;
    std::string identifier;
};

// The identifier declared for the model, or for another model of its name;
// NULL when none is.
const std::string* identifier_for(const std::vector<DeclaredModel>& models, const Model* model) {
    const char* name = art_model_name(model);
    // The address returned lies inside the vector, so it holds only until the vector grows or is
    // destroyed.
    for (const DeclaredModel& d : models)
        if (d.model == model || (name && art_model_name(d.model) && !strcmp(art_model_name(d.model), name)))
            return &d.identifier;
    return nullptr;
}

// The models of the statues, each once, with identifiers no other model,
// declared name or word of the scene language has.
std::vector<DeclaredModel> declared_models() {
    std::vector<DeclaredModel> models;
    for (int k = 0; k < track_statues.count; k++) {
        const Statue* s = grow_array_item<Statue>(&track_statues, k);
        if (!s->model) continue;
        if (identifier_for(models, s->model)) continue;
        std::string base = identifier_of(art_model_name(s->model)), id = base;
        // Different names can give the same identifier: "a/rock" and "b/rock" both give "_rock",
        // and the second becomes "_rock_2". A model named "box" becomes "box_2" because the word
        // is reserved. The number is always added to base, so suffixes don't pile up.
        for (int n = 2;; n++) {
            bool taken = is_reserved(id);
            for (const DeclaredModel& d : models) taken |= d.identifier == id;
            if (!taken) break;
            id = base + "_" + std::to_string(n);
        }
        models.push_back({s->model, id});
    }
    return models;
}

// Writes each model's shape once under its identifier, then one union in which each statue with a
// model refers to that identifier with its own texture, rotation and position.
void write_statues(Stream* out) {
    std::vector<DeclaredModel> models = declared_models();
    for (const DeclaredModel& d : models) {
        print_formatted(out, "#declare %s = ", d.identifier.c_str());
        if (d.model->next_part) {
            // "#declare" takes one object: several parts go into a union.
            write_text(out, "union {\n");
            for (const Model* part = d.model; part; part = part->next_part) write_model_pov(part, out);
            write_text(out, "}\n");
        } else {
            write_model_pov(d.model, out);
        }
    }
    write_text(out, "#declare statues = union {\n");
    for (int k = 0; k < track_statues.count; k++) {
        const Statue* s = grow_array_item<Statue>(&track_statues, k);
        // The same test as in declared_models, which is why the identifier looked up below is
        // never null.
        if (!s->model) continue;
        print_formatted(out, "\tobject {\n\t\t%s\n", identifier_for(models, s->model)->c_str());
        const char* texture = s->texture ? art_texture_name(s->texture) : nullptr;
        if (texture && *texture == '@') texture++;
        // A name that would break the quoted string is left out, and the statue then gets no
        // texture of its own here.
        if (texture && *texture && quotable(texture))
            print_formatted(out,
                            "\t\ttexture { uv_mapping pigment { image_map { %s \"%s\"} } scale <1,-1,1> }\n",
                            ends_with_ppm(texture) ? "ppm" : "png", texture);
        // Written column by column, because POV-Ray multiplies row vectors by its matrix; the
        // transposed order makes x come out as m[0] x + m[1] y + m[2] z. The last three zeros are
        // the matrix's own translation.
        const float* m = &s->orientation[0][0];
        print_formatted(out, "\t\tmatrix <%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,0>\n", m[0], m[3], m[6], m[1], m[4],
                        m[7], m[2], m[5], m[8]);
        // Has to follow the matrix: the other way round, the rotation would swing the statue about
        // the world's origin.
        print_formatted(out, "\t\ttranslate <%f,%f,%f>\n", s->x, s->y, s->z);
        write_text(out, "\t}\n");
    }
    write_text(out, "}\n");
}

// Each billboard becomes a call of a macro named after its texture, moved to the billboard's
// place, so "tree.png" is written as "tree()". Billboards without a texture name are skipped.
void write_billboards(Stream* out) {
    write_text(out, "#declare billboards = union {\n");
    for (int k = 0; k < track_billboards.count; k++) {
        const Billboard* b = grow_array_item<Billboard>(&track_billboards, k);
        const char* texture = b->texture ? art_texture_name(b->texture) : nullptr;
        if (!texture || !*texture) continue;
        std::string id = identifier_of(texture);
        // Unlike models, billboards with the same identifier share it on purpose of one call name;
        // only reserved words are changed, "sky" to "sky_2".
        if (is_reserved(id)) id += "_2";
        print_formatted(out, "object {\n\t%s()\n\ttranslate <%f,%f,%f>\n}\n", id.c_str(), b->x, b->y, b->z);
    }
    write_text(out, "}\n");
}

}  // namespace

// Writes the plain result of identifier_of; the test for reserved words and the numbering are left
// to the writers above.
void pov_identifier(Stream* stream, const char* name) { write_text(stream, identifier_of(name).c_str()); }

// Each gradient gives one add_gradient line with its two ends, followed at once by its add_point
// lines; only this order ties the points to their gradient. Values are rounded to six decimals.
int save_edinfo() {
    Stream* out = open_track_side_file("edinfo");
    if (!out) {
        show_message("Can't open 'edinfo'\n");
        return 0;
    }
    const GrowArray& list = editor_state.gradients;
    for (int k = 0; k < list.count; k++) {
        const Gradient* g = grow_array_item<Gradient>(&list, k);
        print_formatted(out, "add_gradient %f %f %f %f\n", g->x0, g->z0, g->x1, g->z1);
        const ProfilePoint* p = grow_array_items<ProfilePoint>(&g->points);
        const uint8_t* type = grow_array_items<uint8_t>(&g->types);
        // The smaller count bounds the loop, so neither array is read past its end; the type is
        // written before distance and height.
        for (int i = 0; i < g->points.count && i < g->types.count; i++)
            print_formatted(out, "add_point %d %f %f\n", type[i], p[i].distance, p[i].height);
    }
    // The writes above are not tested one by one, so a failure has to show here.
    if (!close_stream(out)) {
        show_message("Can't write 'edinfo'\n");
        return 0;
    }
    return 1;
}

// The billboards and the ground are declared even when there are no billboards, the statues only
// when the track has some. The ground refers to terrain.png by name; the image is not written
// here.
int export_pov() {
    const Terrain* t = editor_state.terrain;
    if (!t) return 0;
    Stream* out = open_track_side_file("track.pov");
    if (!out) return 0;
    if (track_statues.count > 0) write_statues(out);
    write_billboards(out);
    write_text(out, "#declare ground = height_field {\n\tpng \"terrain.png\"\n");
    // A height field fills the unit cube with the image's top row at z = 1. Scaling by -1 and
    // moving by 1 mirrors it within the cube (0.25 becomes 0.75), so z runs down the image as in
    // the editor; only then is it stretched to world size.
    print_formatted(out, "\tscale <1, 1, -1>\n\ttranslate <0, 0, 1>\n\tscale <%f,%f,%f>\n", t->world_size,
                    t->max_height - t->min_height, t->world_size);
    // Lifts the base to the lowest height. With heights from -10 to 30 the field is 40 high, and a
    // level of 0.25 ends up at 0.25 x 40 - 10 = 0.
    print_formatted(out, "\ttranslate <0,%f,0>\n}\n", t->min_height);
    if (!close_stream(out)) {
        show_message("Can't write 'track.pov'\n");
        return 0;
    }
    return 1;
}
