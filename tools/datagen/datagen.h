// The data generator: every game data file is made here, from our own
// procedural data, deterministically.  Each source file of the generator
// registers its steps with DATAGEN_STEP; main runs them in order.
#pragma once
#include <stddef.h>

#include <functional>
#include <string>

struct DatagenStep {
    const char* name;
    int order;                                  // lower runs first
    bool (*run)(const std::string& data_dir);   // data_dir ends in '/'
};

int register_datagen_step(const DatagenStep& step);

// A value compiled into the game: `const char symbol[] = "text";`.  Used for
// the digests of our own generated files, which the game checks at run time.
void add_generated_constant(const char* symbol, const std::string& text);

// Writes a file of the data folder (path relative to data_dir) through a
// temporary name; returns false and says why on stderr when it fails.
bool write_data_file(const std::string& data_dir, const std::string& rel,
                     const void* bytes, size_t size);

// Adds a member to the base archive "zzzz.saf" that the last step writes
// (members in name order, so the archive is the same whatever order the
// steps add them in).  name uses '/' between folders; adding a name again
// replaces its bytes.
void add_archive_member(const std::string& name, const std::string& bytes);
// Adds the pixels (encode_png's channels, top row first) as a PNG member;
// says why on stderr when they can't be encoded.
bool add_png_member(const std::string& name, const unsigned char* pixels, int width, int height, int channels);

// Runs job(0) .. job(count - 1) on a few threads.  A job may touch only
// what is its own (add archive members after the run, in a fixed order), so
// the data never depends on the threads.
void run_in_parallel(size_t count, const std::function<void(size_t)>& job);

#define DATAGEN_CAT2(a, b) a##b
#define DATAGEN_CAT(a, b) DATAGEN_CAT2(a, b)
#define DATAGEN_STEP(name, order, fn) \
    static int DATAGEN_CAT(datagen_step_, __LINE__) = register_datagen_step({name, order, fn})
