// Demo files: a race recorded into a ".dvdemo" file, and played back, skipped
// and rewound.  A demo is a text header (the track and the riders) and then
// chunks of time-stamped Snapshots taken from the riders' history rings (and
// text messages).  Playback reads the chunks a little ahead of the race clock
// into the rings of history-driven riders, which the race step poses.
//
// Version 6 (the one written), little-endian, after the header lines
//   "DV06 riders time_limit extra_laps start_tick", the track folder, and per
//   recorded rider "bike|body|bike skin|wheel skin|head", the number, the
//   name and a blank line:
// chunks back to back:
//    0  4  u32 payload length XOR the previous chunk's (0 before the first)
//    4  4  u32 race tick
//    8  1  type: 1 states (44-byte entries: rider index, u32 tick, Snapshot),
//          2 a message text (no terminator)
//    9     payload
// The XOR chain lets a reader that knows the length of the chunk it stands
// after walk back to the chunk before.  Versions 4 and 5 (played only): two
// header lines per rider (no name) and then, for every tick, one record per
// rider of 26 or 39 bytes.
#pragma once
#include <stdint.h>

#include "race/online_state.h"

struct Stream;

enum {
    DEMO_VERSION = 6,
    DEMO_CHUNK_HEADER_BYTES = 9,
    DEMO_ENTRY_BYTES = 44,              // index, tick, 39-byte Snapshot
    DEMO_STATE_CHUNK = 1,
    DEMO_TEXT_CHUNK = 2,
    DEMO_SAMPLE_TICKS = 4,              // a Snapshot of every simulated rider
    DEMO_CHUNK_TICKS = 16,              // a chunk of all pending samples
    DEMO_READ_AHEAD_TICKS = 64,
    DEMO_READ_CHUNKS = 128,             // at most per call
    DEMO_HEADER_LINE = 1024,            // bytes of a header line, its newline included
    DEMO_MAX_BACKUPS = 100,
    DEMO_NAME_SIZE = 1024,
    DEMO_LAST_TICK = 1 << 30,           // a tick above it ends the data
};

// The demo being recorded (NULL when none) and the payload length of the
// last chunk written to it (0 after the header): the chain's last link.
extern Stream* demo_writer;
extern int demo_text_length;

struct DemoReader {
    Stream* stream;                     // NULL when no demo is being played
    const char* track;                  // the demo's track folder, interned
    int tick_offset;                    // added to every sample tick (time trial)
    int first_chunk_tick;               // -1 until the first states are read
    int next_tick;                      // read up to this tick
    int version;                        // 4, 5 or 6
    int previous_length;                // payload length of the last chunk read
    int64_t read_position;              // offset of the next chunk
    int64_t header_end;                 // offset of the first chunk
    int ended;                          // the data ended (short read, tick out of range)
};
extern DemoReader demo_reader;

extern int demo_rider_count;                    // riders of the demo being played
extern RemoteRider demo_riders[MAX_RIDERS];     // their strings
extern int demo_rider_slot[MAX_RIDERS];         // the slot each demo rider rides in, -1 none

// The demo file to play (command line or Playback menu), NULL for the usual
// one; the name the console gave the demo being recorded ("" none); the
// number of "@demos/defaultNN.dvdemo" backups kept (0..100); and whether a
// skip forward in an old demo simulates the skipped ticks.
extern const char* demo_argument;
extern char demo_name[DEMO_NAME_SIZE];
extern int demo_backup_count;
extern int accurate_skip;

// The little-endian u32 at `at`.
inline uint32_t demo_u32(const uint8_t* at) {
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

// Bytes of one fixed record of a version-4 or 5 demo (26, 39), else 0.
int demo_record_size(int version);
// 1 when the slot's rider goes into the demo being recorded: offline local
// and robot riders; online while racing every rider; online while only
// watching history and robot riders.
int demo_slot_recorded(int slot);

// Opens the demo for writing and writes its header: "@demos/default.dvdemo"
// (the older ones moved on to the backups first), or in a time trial the
// track folder's "lastlap.dvdemo".  A file that can't be made means no
// recording.
void start_demo_recording();
// Closes the demo being recorded (it becomes the file now) and, when the
// console named it, renames it to "@demos/" + demo_name; a name that is not
// a safe data name is refused with a warning and the demo keeps its name.
void stop_demo_recording();
// Per tick: every 4 ticks (or now when force is set) a Snapshot of every
// local and robot rider into its ring; every 16 ticks (or now) a chunk of
// every recorded rider's pending samples, then a flush.
void record_demo_states(int force);
// A text chunk of the message at the race tick (the network client's chat),
// keeping the chain.  Nothing without a recording.
void write_demo_text(const char* text);

// Opens the demo to play (demo_argument, else the track's "fastlap.dvdemo" in
// a time trial, else "@demos/default.dvdemo") and reads its header into the
// demo rider tables and the race's time limit, laps and start tick.  1 on
// success; 0 with no demo riders when the file is missing or its header
// malformed.
int open_demo();
// Closes the demo being played, if any.
void close_played_demo();
// The format version of the demo being played, 0 when none is open.
int demo_version_playing();
// Reads the demo being played ahead of the race clock into the rings of the
// demo riders' slots (version 6: up to 64 ticks ahead; 4 and 5: 8 ticks).
void read_demo_ahead();
// Skips (seconds > 0) or rewinds (< 0) the demo being played.  Only while
// nothing is recorded and every rider present is history-driven.
void seek_demo(double seconds);
