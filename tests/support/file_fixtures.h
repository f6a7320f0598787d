// Test fixtures made at run time: files with their folders, gzip data with
// chosen header fields, ".saf" archives, and fresh data roots.
#pragma once
#include <string>
#include <utility>
#include <vector>

// Writes bytes to path, creating its folders; false when it can't.  The one
// file writer of the tests and the benchmarks.
bool write_fixture_file(const std::string& path, const std::string& bytes);
// Creates every folder of path up to its last '/' (existing ones are fine).
void make_fixture_folders(const std::string& path);
// The whole file, or "" when it can't be read.
std::string read_fixture_file(const std::string& path);
bool fixture_exists(const std::string& path);
// Removes a file or a folder tree (missing is fine).
void remove_fixture_tree(const std::string& path);

// Header flags of gzip data.
enum { GZ_FTEXT = 1, GZ_FHCRC = 2, GZ_FEXTRA = 4, GZ_FNAME = 8, GZ_FCOMMENT = 16 };
// gzip data of bytes with the header fields the flags ask for.
std::string make_gzip(const std::string& bytes, int flags = 0);

// A ".saf" archive of the members in the given order.
std::string make_saf(const std::vector<std::pair<std::string, std::string>>& members);

// Fresh, empty data roots for one test: base is removed first; the user's
// folder becomes base + "xdg/Dirtvale/" (XDG_DATA_HOME = base + "xdg"), the
// game data base + "game/" (DV_HOME); the file system forgets what it knew.
struct FixtureRoots {
    std::string base, user, game;
};
FixtureRoots make_fixture_roots(const std::string& base);

// Points the file system at the generated game data (DV_HOME) with the
// user's folder under user_base (XDG_DATA_HOME), forgetting what it knew.
void use_game_data(const std::string& game, const std::string& user_base);

// A game data folder that start-up accepts but that holds no track: only
// the base archive of the game data at game_data.  false when it can't be
// made.
bool make_trackless_data_folder(const std::string& folder, const std::string& game_data);
