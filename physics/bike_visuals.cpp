// Skins, models, surface maps and the number plate of a bike.
#include "physics/bike_visuals.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core_utils.h"
#include "physics/bike_instance.h"
#include "track/art_services.h"
#include "track/track_settings.h"

namespace {

// Loads what a bike is drawn with through the art services: textures, models, surface maps and the
// number plate. load_bike_visuals_from_caches drives the rest in a fixed order: it tries the
// requested skins, puts the definition's default in place of a skin whose texture or main model is
// missing, and then uses the skins that remain for the plate colours and maps. Failure travels as
// 0 or NULL, and the fallbacks are chosen from that. Log lines go into fixed buffers, with the
// names cut to fit.
void warn_one(const char* name) {
    char line[1024];
    snprintf(line, sizeof line, "Warning: Can't load %.900s", name);
    show_message(line);
}

// The first texture found among the skin's name with its ending replaced
// by each of the companion endings; 0 when none (or no '.' in the name).
int companion_texture(const char* name, const char* const endings[3]) {
    if (!name) return 0;
    const char* dot = strrchr(name, '.');
    if (!dot) return 0;
    // The order of the endings is the order of preference. With the _norm list, "red.png" is tried
    // as "red_norm.seq", then "red_norm.png", then "red_norm.ppm".
    for (int i = 0; i < 3; i++) {
        char* candidate = replace_suffix(name, dot, endings[i]);
        if (!candidate) continue;
        int texture = art_load_texture(candidate);
        free(candidate);
        if (texture) return texture;
    }
    return 0;
}

// Tries the skin's full name, then its variant stem, then the default skin's stem with this skin's
// variant. For "bike-red-7.png" the second try looks for companions of "bike-red", so skins that
// differ after the second '-' can share one map.
int surface_map(const char* skin, const char* default_skin, const char* const endings[3]) {
    int texture = companion_texture(skin, endings);
    if (!texture) {
        // ".foo" is never loaded; it gives companion_texture a last '.' at which to cut. A NULL
        // stem yields 0 there, and free accepts it.
        char* stem = skin_variant_path(skin, skin, ".foo");
        texture = companion_texture(stem, endings);
        free(stem);
    }
    if (!texture && default_skin) {
        char* stem = skin_variant_path(default_skin, skin, ".foo");
        texture = companion_texture(stem, endings);
        free(stem);
    }
    return texture;
}

// A missing name counts as a failed load, which makes the caller fall back to the default skin.
int load_skin(const char* name) { return name ? art_load_texture(name) : 0; }

// May run twice for one bike, the second time with the default skin. The models belong to their
// cache, so the earlier pointers are simply overwritten.
void load_bike_models(BikeInstance* b, const char* skin) {
    const BikeDefinition& d = b->definition;
    b->frame_model = load_model_variant(d.frame_model_file, skin, 1);
    b->side_plates_model = load_model_variant(d.side_plates_model_file, skin, 1);
    b->fork_upper_model = load_model_variant(d.fork_upper_model_file, skin, 1);
    b->front_plate_model = load_model_variant(d.front_plate_model_file, skin, 1);
    b->fork_lower_model = load_model_variant(d.fork_lower_model_file, skin, 1);
    b->swingarm_model = load_model_variant(d.swingarm_model_file, skin, 1);
}

void load_wheel_models(BikeInstance* b, const char* skin) {
    b->front_wheel_model = load_model_variant(b->definition.front_wheel_model_file, skin, 1);
    b->rear_wheel_model = load_model_variant(b->definition.rear_wheel_model_file, skin, 1);
}

// The number plate and the rider's-eye model are loaded without a warning, so their absence goes
// unreported.
void load_rider_models(BikeInstance* b, const char* skin) {
    b->rider_plate_model = load_model_variant(b->definition.rider_plate_model_file, skin, 0);
    b->rider_model = load_model_variant(b->definition.rider_model_file, skin, 1);
    b->rider_fp_model = load_model_variant(b->definition.rider_fp_model_file, skin, 0);
}

}  // namespace

// Once the skin names a variant, the plain model is not tried: if both places for the variant
// fail, the result is NULL and the caller must choose another skin.
Model* load_model_variant(const char* file, const char* skin, int warn) {
    if (!file) return nullptr;
    char* variant = skin ? skin_variant_path(file, skin, ".zm") : nullptr;
    if (!variant) {
        Model* model = art_load_model(file);
        if (!model && warn) warn_one(file);
        return model;
    }
    Model* model = art_load_model(variant);
    if (model) {
        free(variant);
        return model;
    }
    // skin can't be NULL here, since a variant is made only from a skin.
    const char* folder_end = strrchr(skin, '/');
    if (folder_end) {
        // The variant's file name in the skin's own folder.
        const char* part = strrchr(variant, '/');
        // Without a folder in the variant's path, a leading '@' is dropped before the name is
        // joined to the skin's folder.
        part = part ? part + 1 : (variant[0] == '@' ? variant + 1 : variant);
        // The folder length includes its '/', and the final 1 is for the terminator: "skins/" and
        // "bike-red.zm" need 6 + 11 + 1 = 18 bytes.
        size_t folder = (size_t)(folder_end - skin) + 1;
        size_t length = folder + strlen(part) + 1;
        char* beside = (char*)alloc_or_die(length);
        memcpy(beside, skin, folder);
        strcpy(beside + folder, part);
        model = art_load_model(beside);
        if (!model && warn) {
            char line[1024];
            snprintf(line, sizeof line, "Warning: Can't load %.450s or %.450s", variant, beside);
            show_message(line);
        }
        free(beside);
    } else if (warn) {
        warn_one(variant);
    }
    free(variant);
    return model;
}

void load_surface_maps(int* normal, int* specular, const char* skin, const char* default_skin) {
    static const char* const norm[3] = {"_norm.seq", "_norm.png", "_norm.ppm"};
    static const char* const specular_names[3] = {"_spec.seq", "_spec.png", "_spec.ppm"};
    *normal = *specular = 0;
    // Both results are already 0 here, so an early return means no maps.
    if (!shaders_active || !skin) return;
    *normal = surface_map(skin, default_skin, norm);
    *specular = surface_map(skin, default_skin, specular_names);
}

void load_bike_visuals_from_caches(BikeInstance* b, const char* rider_skin, const char* head_skin,
                                   const char* bike_skin, const char* wheels_skin) {
    const BikeDefinition& d = b->definition;
    b->bike_texture = load_skin(bike_skin);
    b->wheels_texture = load_skin(wheels_skin);
    b->rider_texture = load_skin(rider_skin);
    b->head_texture = load_skin(head_skin);

    load_bike_models(b, bike_skin);
    load_wheel_models(b, wheels_skin);
    load_rider_models(b, rider_skin);
    b->head_model = load_model_variant(d.head_model_file, head_skin, 1);

    // Texture and models are replaced as a group, so a fallback doesn't mix two skins. The frame
    // model alone decides for the models; a missing side plate or swingarm doesn't trigger it.
    // bike_skin is reassigned because the surface maps below must follow the skin in use.
    if (!b->bike_texture || !b->frame_model) {
        bike_skin = d.bike_skin_file;
        b->bike_texture = load_skin(bike_skin);
        load_bike_models(b, bike_skin);
    }
    if (!b->wheels_texture || !b->front_wheel_model || !b->rear_wheel_model) {
        wheels_skin = d.wheels_skin_file;
        b->wheels_texture = load_skin(wheels_skin);
        load_wheel_models(b, wheels_skin);
    }
    // As with the bike, one main part decides: a missing plate or rider's-eye model leaves the
    // chosen skin in place.
    if (!b->rider_texture || !b->rider_model) {
        rider_skin = d.rider_skin_file;
        b->rider_texture = load_skin(rider_skin);
        load_rider_models(b, rider_skin);
    }
    if (!b->head_texture || !b->head_model) {
        head_skin = d.head_skin_file;
        b->head_texture = load_skin(head_skin);
        b->head_model = load_model_variant(d.head_model_file, head_skin, 1);
    }

    // Black on white unless the bike texture's text says otherwise. This must come after the bike
    // fallback, or the colours would be read from a skin that was given up.
    uint8_t background[3] = {255, 255, 255}, foreground[3] = {0, 0, 0};
    parse_number_colours(b->bike_texture ? art_texture_text(b->bike_texture) : nullptr, background, foreground);
    b->number_texture = art_make_number_texture(b->number, NUMBER_TEXTURE_SIZE, NUMBER_TEXTURE_SIZE, background,
                                                 foreground);

    load_surface_maps(&b->bike_normal_map, &b->bike_specular_map, bike_skin, d.bike_skin_file);
    load_surface_maps(&b->wheels_normal_map, &b->wheels_specular_map, wheels_skin, d.wheels_skin_file);
    load_surface_maps(&b->rider_normal_map, &b->rider_specular_map, rider_skin, d.rider_skin_file);
    load_surface_maps(&b->head_normal_map, &b->head_specular_map, head_skin, d.head_skin_file);
}

// Textures and models from the caches stay loaded; the plate texture is made for this one bike and
// is deleted here. number_texture keeps its old value, so call this once per bike.
void release_bike_visuals_from_caches(BikeInstance* bike) {
    if (bike->number_texture) art_delete_texture((int)bike->number_texture);
}
