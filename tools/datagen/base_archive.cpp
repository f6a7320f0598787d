// The base archive "zzzz.saf": the members the other steps add, written
// last, in name order, and the digest of its first 1048576 bytes that the
// game compares against at start-up.
#include "datagen.h"

#include "engine/digest.h"
#include "engine/png_files.h"

#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <string>

namespace {

// The static is built on the first call, so it is ready whatever order the source files initialise
// in. The map sorts by name, so the archive's order doesn't depend on the order of adding.
std::map<std::string, std::string>& members() {
    static std::map<std::string, std::string> m;
    return m;
}

const char ABOUT_TEXT[] =
    "Dirtvale base archive\n"
    "\n"
    "Every file of the game data is made by the Dirtvale data generator from\n"
    "its own procedural data. This archive holds the shared members; loose\n"
    "files in the user's folder or the game data folder take their place.\n";

std::string hex_of(const uint8_t* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        // High half first: 0x3f gives "3f".
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

bool write_base_archive(const std::string& data_dir) {
    add_archive_member("dirtvale.txt", ABOUT_TEXT);
    std::string directory, data;
    for (const auto& m : members()) {
        // No offset is stored: data is joined in the same loop, so a member starts at the sum of
        // the sizes listed before it. Sizes 5 and 7 put the third member at byte 12 of the data.
        directory += std::to_string(m.second.size()) + " " + m.first + "\n";
        data += m.second;
    }
    std::string archive = directory + "-\n" + data;
    uint8_t digest[DIGEST_BYTES];
    // The digest covers the directory as well as the data; an archive under 1048576 bytes is
    // hashed whole.
    digest_bytes(archive.data(), archive.size() < 1048576 ? archive.size() : 1048576, digest);
    add_generated_constant("base_archive_digest_hex", hex_of(digest, DIGEST_BYTES));
    return write_data_file(data_dir, "zzzz.saf", archive.data(), archive.size());
}

}  // namespace

void add_archive_member(const std::string& name, const std::string& bytes) {
    // A repeated name replaces the earlier bytes. There is no lock, so parallel steps must add
    // after their threads finish.
    members()[name] = bytes;
}

bool add_png_member(const std::string& name, const unsigned char* pixels, int width, int height, int channels) {
    unsigned char* bytes = nullptr;
    size_t size = 0;
    if (!encode_png(pixels, width, height, channels, &bytes, &size)) {
        fprintf(stderr, "datagen: can't encode %s\n", name.c_str());
        return false;
    }
    // The explicit size keeps zero bytes inside the PNG.
    add_archive_member(name, std::string((const char*)bytes, size));
    free(bytes);
    return true;
}

// Runs after every step that adds members.
DATAGEN_STEP("base archive", 1000, write_base_archive);
