#include "tests/support/track_fakes.h"

#include <stdlib.h>
#include <string.h>

#include "engine/core_utils.h"
#include "track/track_hooks.h"

FakeTrackHooks fake_track;
static std::vector<const char*> texture_names;   // interned; id = index + 1

static int fake_load_texture(const char* name) {
    if (!name || strstr(name, "missing")) return 0;
    fake_track.textures_loaded.push_back(name);
    const char* interned = intern_string(name);
    for (size_t i = 0; i < texture_names.size(); i++)
        if (texture_names[i] == interned) return (int)i + 1;
    texture_names.push_back(interned);
    return (int)texture_names.size();
}

static const char* fake_texture_name_of(int texture) {
    if (texture < 1 || texture > (int)texture_names.size()) return nullptr;
    return texture_names[texture - 1];
}

static Model* fake_load_model(const char* name) {
    if (!name || strstr(name, "missing")) return nullptr;
    return (Model*)intern_string(name);
}

static const char* fake_model_name(const Model* model) { return (const char*)model; }

void install_fake_track_hooks() {
    reset_track_hooks();
    fake_track = FakeTrackHooks();
    track_load_texture = fake_load_texture;
    track_texture_name = fake_texture_name_of;
    track_load_model = fake_load_model;
    track_model_name = fake_model_name;
}

std::string fake_texture_name(int texture) {
    const char* name = fake_texture_name_of(texture);
    return name ? name : "";
}
