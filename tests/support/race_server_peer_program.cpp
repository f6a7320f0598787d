// The loopback race server as a program of its own, for the runs of the
// game binary.  Its remote riders are the game's own robots, raced headless
// in this process on the track it names; its clock follows the wall clock
// at 128 ticks a second; every run is bounded and stops by itself.
//
//   race_server_peer SCRIPT PORT_FILE RESULT_FILE DATA_DIR USER_DIR
//
// Script lines (the stop tick counts from the program's start, the others
// from the client's MSG_READY, so they come while it races):
//   track NAME | password TEXT | version N | riders N | entry N | full | dead
//   text TICK TEXT | command TICK TEXT | restart TICK | stop TICK
// It ends once the client has said goodbye.  The result file lists what arrived: "states N", "rising 1", "disconnects
// N", one "chat TEXT" per line, "file NAME SIZE" per upload.
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "engine/file_system.h"
#include "engine/game_clock.h"
#include "physics/physics_world.h"
#include "physics/snapshot.h"
#include "race/race_options.h"
#include "race/race_start.h"
#include "race/race_step.h"
#include "tests/support/race_server_peer.h"
#include "track/art_services.h"
#include "track/track_loader.h"
#include "track/track_settings.h"

namespace {

const double WALL_LIMIT = 120;      // seconds, whatever the script says

struct Timed {
    uint32_t tick;
    int kind;                       // 0 text, 1 command, 2 restart
    std::string text;
};

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: race_server_peer SCRIPT PORT_FILE RESULT_FILE DATA_DIR USER_DIR\n");
        return 2;
    }
    RaceServerPeer peer;
    int robots = 0;
    uint32_t stop = 30 * 128;
    std::vector<Timed> events;
    std::ifstream script(argv[1]);
    for (std::string line; std::getline(script, line);) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        std::string rest;
        uint32_t tick = 0;
        if (word == "track") in >> peer.script.track;
        if (word == "password") in >> peer.script.password;
        if (word == "version") in >> peer.script.version;
        if (word == "riders") in >> robots;
        if (word == "entry") in >> peer.script.entry;
        if (word == "full") peer.script.full = true;
        if (word == "dead") peer.script.dead = true;
        if (word == "stop") in >> stop;
        if (word == "text" || word == "command" || word == "restart") {
            in >> tick;
            std::getline(in >> std::ws, rest);
            events.push_back({tick, word == "text" ? 0 : word == "command" ? 1 : 2, rest});
        }
    }
    if (robots > 40) robots = 40;
    // The robots race on our own copy of the track.
    setenv("DV_HOME", argv[4], 1);
    setenv("XDG_DATA_HOME", argv[5], 1);
    reset_file_system_for_tests();
    set_art_services(nullptr);
    static char* folders[] = {const_cast<char*>(peer.script.track.c_str()), nullptr};
    track_folders = folders;
    track_count = 1;
    track_option.selected = 0;
    init_physics_world();
    std::vector<int> lineup(MAX_RIDERS, LINEUP_EMPTY);
    for (int k = 0; k < robots; k++) lineup[k] = LINEUP_ROBOT;
    if (robots) start_race(lineup.data(), 0, 0, 0, 3, 2);
    uint8_t digest[DIGEST_BYTES] = {};
    if (robots) memcpy(digest, track_digest, DIGEST_BYTES);
    // The client's slot is the entry; the robots ride around it.
    peer.script.slot = peer.script.entry < MAX_RIDERS ? peer.script.entry : uint32_t(robots);
    for (int s = 0, k = 0; k < robots; s++)
        if (uint32_t(s) != peer.script.slot) peer.script.remote_slots.push_back(s), k++;
    peer.pose = [&](int slot, uint32_t, uint8_t out[SNAPSHOT_BYTES]) {
        for (size_t k = 0; k < peer.script.remote_slots.size(); k++)
            if (peer.script.remote_slots[k] == slot && riders[k]) pack_snapshot(riders[k], out);
    };
    peer.open(digest);
    if (peer.socket < 0) return 3;
    FILE* port = fopen(argv[2], "w");
    if (!port) return 4;
    fprintf(port, "%d\n", peer.port);
    fclose(port);

    // The progress, once a second, for a test to wait on: rider states
    // received, reliable messages still queued, ticks run.
    const std::string progress = std::string(argv[3]) + ".progress";
    double next_progress = 0;
    const double start = now();
    const uint32_t first = peer.peer_tick;
    uint32_t racing_since = 0;
    while (peer.peer_tick - first < stop && now() - start < WALL_LIMIT) {
        const uint32_t due = first + uint32_t((now() - start) * 128);
        while (peer.peer_tick < due) {
            if (robots) step_race();
            peer.advance(1);
            if (peer.racing && !racing_since) racing_since = peer.peer_tick;
            for (const Timed& e : events) {
                if (!racing_since || peer.peer_tick - racing_since != e.tick) continue;
                std::vector<uint8_t> bytes(e.text.begin(), e.text.end());
                if (e.kind == 0) peer.queue_reliable(19, bytes);
                if (e.kind == 1) peer.queue_reliable(24, bytes);
                if (e.kind == 2) peer.send_restart();
            }
        }
        pollfd p = {peer.socket, POLLIN, 0};
        poll(&p, 1, 2);
        peer.pump(-1);
        if (peer.disconnects && !peer.script.dead) break;   // the client has left
        if (now() > next_progress) {
            next_progress = now() + 1;
            FILE* f = fopen((progress + ".new").c_str(), "w");
            if (f) {
                fprintf(f, "states %zu\nqueued %zu\nticks %u\nrestarts %d\nracing %d\nchats %zu\nfiles %zu\n",
                        peer.states.size(), peer.queue.size(), peer.peer_tick - first, peer.restarts,
                        peer.racing ? 1 : 0, peer.chat.size(), peer.files.size());
                fclose(f);
                rename((progress + ".new").c_str(), progress.c_str());
            }
        }
    }
    FILE* result = fopen(argv[3], "w");
    if (!result) return 5;
    bool rising = true;
    for (size_t i = 1; i < peer.states.size(); i++) rising = rising && peer.states[i].own_tick > peer.states[i - 1].own_tick;
    fprintf(result, "states %zu\nrising %d\ndisconnects %d\n", peer.states.size(), rising ? 1 : 0, peer.disconnects);
    for (const std::string& c : peer.chat) fprintf(result, "chat %s\n", c.c_str());
    for (const auto& f : peer.files) fprintf(result, "file %s %zu\n", f.first.c_str(), f.second.size());
    fclose(result);
    return 0;
}
