// Every test program and benchmark starts as the game does: it hands the
// digests of our own data files, compiled in from the generator's output,
// to the checks that compare against them.
#include "engine/digest.h"

extern const char base_archive_digest_hex[];
extern const char fixed_files_digest_hex[];

namespace {

struct ExpectedDigestsAtStart {
    ExpectedDigestsAtStart() { set_expected_digests(base_archive_digest_hex, fixed_files_digest_hex); }
} expected_digests_at_start;

}  // namespace
