// The game: start-up, the main loop, shutdown.
#include "engine/digest.h"
#include "frontend/main_loop.h"
#include "frontend/shutdown.h"
#include "frontend/startup.h"

// The digests of our own data files, compiled in by the data generator.
extern const char base_archive_digest_hex[];
extern const char fixed_files_digest_hex[];

int main(int argc, char** argv) {
    set_expected_digests(base_archive_digest_hex, fixed_files_digest_hex);
    int status = start_game(argc, argv);
    if (status != STARTUP_DONE) return status;
    // An end of frame that fails is a failure, not a normal exit.
    return shut_down_game(run_main_loop() == LOOP_FRAME_FAILED ? 1 : 0);
}
