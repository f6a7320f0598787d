/*
 * Answers texture and model requests by interning the name: a texture id is the name's place in
 * texture_names plus one, and a model is the interned name itself cast to a pointer, so it must
 * not be read as a Model. Successful texture requests are also logged in fake_art, which
 * install_fake_art_services empties while the ids stay as they were.
 */
#include "tests/support/track_fakes.h"

#include <stdlib.h>
#include <string.h>

#include "engine/core_utils.h"

FakeArtRequests fake_art;
ArtServices fake_art_services;
static std::vector<const char*> texture_names;   // interned; id = index + 1

static int fake_load_texture(const char* name) {
    if (!name || strstr(name, "missing")) return 0;
    fake_art.textures_loaded.push_back(name);
    const char* interned = intern_string(name);
    // Interned names compare by pointer, so a repeated name gets its first id back: a, b, a gives
    // 1, 2, 1.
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

void install_fake_art_services() {
    fake_art = FakeArtRequests();
    fake_art_services = ArtServices();
    fake_art_services.load_texture = fake_load_texture;
    fake_art_services.texture_name = fake_texture_name_of;
    fake_art_services.load_model = fake_load_model;
    fake_art_services.model_name = fake_model_name;
    set_art_services(&fake_art_services);
}

std::string fake_texture_name(int texture) {
    const char* name = fake_texture_name_of(texture);
    return name ? name : "";
}
