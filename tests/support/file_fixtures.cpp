/*
 * Puts test files and folders on disk, builds gzip and archive bytes in memory, and points the
 * game's file system at a chosen folder. Writing a file makes its parent folders first. The two
 * functions that choose folders set both environment variables before they reset the file system,
 * and that order must stay.
 */
#include "tests/support/file_fixtures.h"

#include "engine/file_system.h"

#include <errno.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <zlib.h>

void make_fixture_folders(const std::string& path) {
    // Makes only prefixes that end before a slash: "a/b/c" gives "a" and "a/b", so a last folder
    // needs a trailing slash. Starting at 1 skips the empty name before a leading slash.
    for (size_t i = 1; i < path.size(); i++)
        if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0777);
}

bool write_fixture_file(const std::string& path, const std::string& bytes) {
    make_fixture_folders(path);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closes even after a short write; buffered bytes can still fail to reach the disk here, so
    // its result counts too.
    return fclose(f) == 0 && ok;
}

std::string read_fixture_file(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

bool fixture_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

static int remove_one(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
}

void remove_fixture_tree(const std::string& path) {
    // FTW_DEPTH visits contents before their folder, which remove() needs empty; FTW_PHYS keeps
    // the walk from following symbolic links.
    nftw(path.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
}

static void put_le(std::string& s, unsigned long v, int bytes) {
    for (int i = 0; i < bytes; i++) s += (char)((v >> (8 * i)) & 0xFF);
}

std::string make_gzip(const std::string& bytes, int flags) {
    std::string out;
    out += '\x1f';
    out += '\x8b';
    out += '\x08';
    out += (char)flags;
    put_le(out, 0x5eed1e55ul, 4);   // MTIME
    out += '\0';                    // XFL
    out += '\x03';                  // OS
    if (flags & GZ_FEXTRA) {
        std::string extra = "DV\x04\x00" "abcd";
        put_le(out, extra.size(), 2);
        out += extra;
    }
    if (flags & GZ_FNAME) out += std::string("terrain.hf") + '\0';
    if (flags & GZ_FCOMMENT) out += std::string("made for a test") + '\0';
    // The header checksum covers every byte before it, so this stays after the optional fields.
    if (flags & GZ_FHCRC) put_le(out, crc32(0, (const Bytef*)out.data(), (uInt)out.size()) & 0xFFFF, 2);

    z_stream z = {};
    // Negative window bits give raw deflate, as the gzip header and trailer are written by hand.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string packed(deflateBound(&z, bytes.size()) + 16, '\0');
    z.next_in = (Bytef*)bytes.data();
    z.avail_in = (uInt)bytes.size();
    z.next_out = (Bytef*)&packed[0];
    z.avail_out = (uInt)packed.size();
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    out += packed;
    put_le(out, crc32(0, (const Bytef*)bytes.data(), (uInt)bytes.size()), 4);
    put_le(out, bytes.size() & 0xFFFFFFFFul, 4);
    return out;
}

std::string make_saf(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string dir, data;
    for (auto& m : members) {
        dir += std::to_string(m.second.size()) + " " + m.first + "\n";
        data += m.second;
    }
    // Members "a" holding "xy" and "b" holding "z" give "2 a\n1 b\n-\nxyz"; sizes alone separate
    // the data.
    return dir + "-\n" + data;
}

FixtureRoots make_fixture_roots(const std::string& base) {
    remove_fixture_tree(base);
    make_fixture_folders(base + "/");
    FixtureRoots r;
    r.base = base;
    // Names are appended directly, so base must end in '/'.
    r.user = base + "xdg/Dirtvale/";
    r.game = base + "game/";
    setenv("XDG_DATA_HOME", (base + "xdg").c_str(), 1);
    setenv("DV_HOME", (base + "game").c_str(), 1);
    mkdir(r.game.c_str(), 0777);
    reset_file_system_for_tests();
    return r;
}

void use_game_data(const std::string& game, const std::string& user_base) {
    setenv("XDG_DATA_HOME", user_base.c_str(), 1);
    setenv("DV_HOME", game.c_str(), 1);
    reset_file_system_for_tests();
}

bool make_trackless_data_folder(const std::string& folder, const std::string& game_data) {
    // Read before the removal, so the bytes survive even if both folders are the same.
    std::string archive = read_fixture_file(game_data + "/zzzz.saf");
    remove_fixture_tree(folder);
    return !archive.empty() && write_fixture_file(folder + "/zzzz.saf", archive);
}
