// Reading speed of Streams, byte by byte as the text loaders read: a plain
// file, a gzip file and an archive member, each 8 MB of track-like text;
// and the RIPEMD-160 digest over the same bytes.
#include "engine/digest.h"
#include "engine/file_system.h"
#include "engine/streams.h"
#include "tests/support/file_fixtures.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <string>

namespace {

// This is 8,388,608 bytes. scan_rate checks the count of each pass against it, so every fixture
// must hold exactly this much text.
const size_t DATA_BYTES = 8u << 20;

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

std::string track_like_text() {
    std::string s;
    s.reserve(DATA_BYTES + 64);
    // A fixed seed makes the same text on every run. The fields below use bits 3 and up, since the
    // lowest bits of such a generator repeat quickly.
    unsigned x = 2024;
    char line[64];
    while (s.size() < DATA_BYTES) {
        x = x * 1103515245u + 12345u;
        snprintf(line, sizeof(line), "%u %u.%02u %d\n", (x >> 4) % 4096, (x >> 10) % 500,
                 (x >> 3) % 100, (int)((x >> 16) % 64) - 32);
        s += line;
    }
    // The last line may run past the mark; the cut leaves exactly DATA_BYTES.
    s.resize(DATA_BYTES);
    return s;
}

// MB/s reading the name byte-wise, best of three passes.
double scan_rate(const char* name) {
    double best = 0;
    for (int pass = 0; pass < 3; pass++) {
        double t0 = now();
        Stream* s = open_stream(name, "rb");
        if (!s) return 0;
        size_t n = 0;
        unsigned sum = 0;
        int c;
        while ((c = read_char(s)) >= 0) {
            sum += (unsigned)c;
            n++;
        }
        close_stream(s);
        double t = now() - t0;
        // A short or overlong read reports 0 rather than a rate for the wrong amount of work.
        if (n != DATA_BYTES || sum == 0) return 0;
        double rate = n / t / 1e6;
        if (rate > best) best = rate;
    }
    return best;
}

}  // namespace

int main() {
    char folder[] = "/tmp/dv-file-scan-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    std::string base = std::string(folder) + "/";
    setenv("DV_HOME", folder, 1);
    setenv("XDG_DATA_HOME", (base + "user").c_str(), 1);
    reset_file_system_for_tests();

    std::string text = track_like_text();
    // The member's line gives its size, 8388608, and its name; the dash ends the list. The data
    // follow in list order, so the four x's belong to "before" and the text starts after them.
    std::string saf = "4 before\n" + std::to_string(text.size()) + " tracks/a/terrain.txt\n-\nxxxx" + text;
    bool ok = write_fixture_file(base + "plain.txt", text) && write_fixture_file(base + "packed.txt.gz", make_gzip(text)) &&
              write_fixture_file(base + "base.saf", saf);
    if (!ok) {
        fprintf(stderr, "file_scan: can't write the bench files in %s\n", folder);
        return 1;
    }
    printf("scan_plain: %.1f MB/s\n", scan_rate("@plain.txt"));
    // No file has this bare name: the text is there only as packed.txt.gz, so the open has to find
    // the compressed one.
    printf("scan_gzip: %.1f MB/s\n", scan_rate("@packed.txt"));
    printf("scan_archive_member: %.1f MB/s\n", scan_rate("@tracks/a/terrain.txt"));

    double best = 0;
    for (int pass = 0; pass < 3; pass++) {
        uint8_t digest[DIGEST_BYTES];
        double t0 = now();
        digest_bytes(text.data(), text.size(), digest);
        double t = now() - t0;
        if (text.size() / t / 1e6 > best) best = text.size() / t / 1e6;
    }
    printf("ripemd160: %.1f MB/s\n", best);

    // rmdir removes only an empty folder, so a new fixture file needs its name in this list.
    for (const char* f : {"plain.txt", "packed.txt.gz", "base.saf"}) remove((base + f).c_str());
    rmdir(folder);
    return 0;
}
