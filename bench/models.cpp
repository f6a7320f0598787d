// Text models: ".zm" parsing speed (plain text and the gzipped files of the
// data), the time to load the models and decode the skins of 40 riders on
// 40 different bikes into an empty cache, CPU skinning of the rider body
// and environment coordinates of a reflective part.  Under a display, also
// the time to draw 40 bikes with their riders (a trend only: on llvmpipe it
// measures the processor).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "bench/bench_window.h"
#include "engine/file_system.h"
#include "engine/shader_programs.h"
#include "frontend/bike_drawing.h"
#include "frontend/gl_startup.h"
#include "frontend/settings.h"
#include "physics/bike_instance.h"
#include "physics/physics_world.h"
#include "tests/support/model_renderer.h"
#include "track/lighting_cameras.h"
#include "engine/models.h"
#include "engine/png_files.h"
#include "engine/engine_settings.h"
#include "engine/streams.h"
#include "physics/bike_definitions.h"
#include "tests/support/file_fixtures.h"

namespace {

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// The whole inflated text of a data name.
std::string text_of(const char* name) {
    std::string out;
    Stream* s = open_stream(name, "rb");
    if (!s) return out;
    char buffer[65536];
    int n;
    while ((n = read_bytes(s, buffer, sizeof buffer)) > 0) out.append(buffer, n);
    close_stream(s);
    return out;
}

void free_cache() {
    for (int i = 0; i < model_cache.models.count; i++) {
        Model* m = grow_array_items<Model*>(&model_cache.models)[i];
        free_model_lods(m->next_lod);
        free_model_parts(m);
    }
    grow_array_clear(&model_cache.models);
}

// 40 bikes in five rows of eight, 6 ft apart, riders posed on them, seen
// from behind the field as a start would show them, with reflections: the
// mean time of a frame with every bike drawn in both passes.
void draw_forty_bikes() {
    const int W = 640, H = 480;
    VelkWindow* w = open_bench_window("dirtvale-bench-models", W, H);
    if (!w) return;
    use_shader_option.selected = 1;
    if (!start_gl(w)) return;
    load_lighting("@sample/lighting");
    reflections_enabled = 1;
    init_physics_world();
    std::vector<BikeInstance*> bikes;
    for (int i = 0; i < 40; i++) {
        BikeInstance* b = create_bike(bike_definitions[i % BIKE_DEFINITION_COUNT]->name, i, "12", nullptr, nullptr,
                                      nullptr, nullptr);
        translate_bike(b, (i % 8 - 3.5f) * 6, 0, (i / 8) * 10.0f);
        bikes.push_back(b);
    }
    const RenderView view = {{0, 9, 70}, {0, 1, 15}, 45};
    const float sky[3] = {0.55f, 0.65f, 0.8f};
    const int FRAMES = 20;
    double t = 0;
    for (int f = 0; f <= FRAMES; f++) {
        const double start = now();
        model_cache.model_triangles_drawn = 0;
        begin_render_view(view, W, H, sky);
        for (BikeInstance* b : bikes) draw_bike_and_rider(b, DRAW_WHOLE_RIDER, view.eye);
        glFinish();
        if (f > 0) t += now() - start;   // the first frame warms the driver
    }
    printf("draw_40_bikes_with_riders: %.1f ms\n", t / FRAMES * 1000);
    printf("draw_40_bikes_triangles: %d triangles\n", model_cache.model_triangles_drawn);
    printf("draw_40_bikes_shaders: %d on\n", shaders_active);
    for (BikeInstance* b : bikes) free_bike(b);
    close_physics_world();
}

}  // namespace

int main() {
    char dir[] = "/tmp/dv_bench_models_XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string base = std::string(dir) + "/";
    use_game_data(DV_BENCH_DATA_DIR, base + "user");

    // Parsing plain text: the frame, bars and rider body written out unzipped.
    const char* samples[] = {"@crf450v2013_frame.zm", "@crf450v2013_fork_upper.zm", "@rider_body.zm",
                             "@front_wheel.zm"};
    size_t bytes = 0;
    std::vector<std::string> plain;
    for (const char* name : samples) {
        std::string text = text_of(name);
        std::string path = base + (name + 1);
        write_fixture_file(path, text);
        plain.push_back(path);
        bytes += text.size();
    }
    const int RUNS = 10;
    double t = now();
    for (int r = 0; r < RUNS; r++)
        for (const std::string& path : plain) free_model_parts(read_model_file(path.c_str()));
    printf("zm_parse_plain: %.1f MB/s\n", bytes * (double)RUNS / (now() - t) / 1e6);
    t = now();
    for (int r = 0; r < RUNS; r++)
        for (const char* name : samples) free_model_parts(read_model_file(name));
    printf("zm_parse_gzipped: %.1f MB/s\n", bytes * (double)RUNS / (now() - t) / 1e6);

    // 40 riders on 40 different bikes (the rows' own prefixes first, then
    // the same again): their twelve models with levels, and the four skins
    // with their maps decoded.
    t = now();
    int models = 0, skins = 0;
    std::vector<std::string> decoded;
    double model_seconds = 0;   // the texture manager loads a name once
    for (int i = 0; i < 40; i++) {
        const BikeDefinition& d = *bike_definitions[i % BIKE_DEFINITION_COUNT];
        for (const char* file : {d.frame_model_file, d.side_plates_model_file, d.fork_upper_model_file,
                                 d.front_plate_model_file, d.fork_lower_model_file, d.swingarm_model_file,
                                 d.front_wheel_model_file, d.rear_wheel_model_file, d.head_model_file,
                                 d.rider_model_file, d.rider_fp_model_file, d.rider_plate_model_file})
        {
            const double start = now();
            models += load_model(file) != nullptr;
            model_seconds += now() - start;
        }
        for (const char* skin : {d.bike_skin_file, d.wheels_skin_file, d.rider_skin_file, d.head_skin_file}) {
            std::string stem(skin, strlen(skin) - 4);
            for (std::string name : {stem + ".png", stem + "_norm.png", stem + "_spec.png"}) {
                bool known = false;
                for (const std::string& n : decoded) known |= n == name;
                if (known) continue;
                decoded.push_back(name);
                unsigned char* pixels = nullptr;
                char* text = nullptr;
                int w, h, c;
                skins += read_png(name.c_str(), &pixels, &w, &h, &c, &text);
                free(pixels);
                free(text);
            }
        }
    }
    printf("rider_models_and_skins_40: %.0f ms\n", (now() - t) * 1000);
    printf("rider_models_and_skins_40_models_only: %.0f ms\n", model_seconds * 1000);
    printf("rider_models_loaded: %d models\n", models);
    printf("rider_skin_images_decoded: %d images\n", skins);

    // Skinning the rider body with nine bones, on one core.
    Model* body = read_model_file("@rider_body.zm");
    if (!body) return 1;
    float centres[27], moves[27], turns[81];
    for (int b = 0; b < 9; b++) {
        memcpy(centres + 3 * b, bike_definitions[0]->rider_bone_rest_points[b], sizeof(float) * 3);
        moves[3 * b] = centres[3 * b] + 0.1f, moves[3 * b + 1] = centres[3 * b + 1], moves[3 * b + 2] = 0.2f;
        const float c = 0.8f, s = 0.6f;   // a turn about z
        const float r[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
        memcpy(turns + 9 * b, r, sizeof r);
    }
    shaders_active = 0;
    long vertices = 0;
    t = now();
    while (now() - t < 1.0) {
        for (int k = 0; k < 50; k++)
            for (Model* p = body; p; p = p->next_part) {
                skin_part(p, centres, moves, turns, 9);
                vertices += p->vertex_count;
            }
    }
    printf("skin_part: %.1f Mvertices/s\n", vertices / (now() - t) / 1e6);
    free_model_parts(body);

    // Environment coordinates of the frame's parts (as if all reflective).
    Model* frame = read_model_file("@crf450v2013_frame.zm");
    if (!frame) return 1;
    const float eye[3] = {10, 5, 20}, at[3] = {0, 2, 0}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    vertices = 0;
    t = now();
    while (now() - t < 1.0) {
        for (int k = 0; k < 50; k++)
            for (Model* p = frame; p; p = p->next_part) {
                compute_environment_uvs(p, eye, at, identity);
                vertices += p->vertex_count;
            }
    }
    printf("environment_uvs: %.1f Mvertices/s\n", vertices / (now() - t) / 1e6);
    free_model_parts(frame);
    free_cache();
    draw_forty_bikes();
    remove_fixture_tree(dir);
    return 0;
}
