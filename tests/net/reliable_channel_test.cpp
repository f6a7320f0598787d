// The reliable channel both ways and the server's commands: order and
// exactly-once delivery under loss, duplication and reordering, the held
// messages, the acknowledgments, the bounds on what the server sends, and
// each command's effect.
#include <limits.h>
#include <math.h>

#include "physics/bike_instance.h"
#include "physics/bike_setup_options.h"
#include "physics/server_flags.h"
#include "race/demo_files.h"
#include "race/timing.h"
#include "tests/net/net_session.h"

namespace {

// The cases either hand a datagram straight to the client with hand_to_client, or let steps() and
// the scripted peer carry it, and then read the client's globals: reliable_seq_in, the pending
// count, reliable_queue and the message ring. SetUp joins first, because the client sends no
// reliable message before the welcome gives it a slot. Cases that must change the script or the
// seams before joining use NetSession directly. What the client sent back shows up in the peer's
// transcript only after the peer has been pumped.
struct Reliable : NetSession {
    // Joined and racing, with remote riders in slots 0 and 1.
    void SetUp() override {
        NetSession::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the
        // set-up would carry on and try to join.
        if (IsSkipped()) return;
        peer.script.remote_slots = {0, 1};
        ASSERT_GE(join(), 0);
        // Moves the start mark past the texts the join itself printed, so messages() gives back
        // just the case's own.
        first_message = message_head;
    }
    // The acknowledgments the peer received since the case began.
    std::vector<uint32_t> acks() const {
        std::vector<uint32_t> out;
        // An acknowledgment is 13 bytes: the type, then slot, session and sequence as 32-bit
        // words, which puts the sequence at byte 9. The order of the transcript is kept, and
        // repeats are kept too.
        for (const PeerDatagram& d : peer.transcript)
            if (!d.to_client && d.bytes[0] == MSG_ACK && d.bytes.size() == 13)
                out.push_back(read_u32(&d.bytes[9]));
        return out;
    }
};

}  // namespace

TEST_F(Reliable, HeldMessagesComeOutInOrderAndDuplicatesAreOnlyAcknowledged) {
    // Sets the next expected sequence by hand so the case can use fixed numbers.
    reliable_seq_in = 5;
    peer.transcript.clear();
    hand_to_client(server_reliable(5, INNER_TEXT, "five"));
    // With 6 missing, 7 can't be shown yet and is held.
    hand_to_client(server_reliable(7, INNER_TEXT, "seven"));
    EXPECT_EQ(reliable_pending_count(), 1);
    hand_to_client(server_reliable(7, INNER_TEXT, "seven"));
    EXPECT_EQ(reliable_pending_count(), 1);
    // Fills the gap: 6 is shown, then the held 7, which takes reliable_seq_in from 6 to 8.
    hand_to_client(server_reliable(6, INNER_TEXT, "six"));
    // Sequence 4 lies below the expected one, so it counts as delivered already: nothing is shown,
    // but it is acknowledged again in case the earlier acknowledgment was lost.
    hand_to_client(server_reliable(4, INNER_TEXT, "four"));
    EXPECT_EQ(messages(), (std::vector<std::string>{"five", "six", "seven"}));
    EXPECT_EQ(reliable_seq_in, 8u);
    EXPECT_EQ(reliable_pending_count(), 0);
    // The acknowledgments sit in the peer's socket until it is pumped; acks() would be empty
    // before this.
    peer.pump(net_socket);
    // One acknowledgment for each arrival, in order of arrival and not of sequence, so 7 appears
    // twice.
    EXPECT_EQ(acks(), (std::vector<uint32_t>{5, 7, 7, 6, 4}));
    // Held in rising order whatever order they came in, each once.
    first_message = message_head;
    const char* const names[] = {"eight", "nine", "ten", "eleven", "twelve"};
    // Sequence s carries names[s - 8]. Six arrivals hold four messages, since the second 11 and
    // the second 9 are duplicates.
    for (uint32_t s : {9, 11, 10, 12, 11, 9}) hand_to_client(server_reliable(s, INNER_TEXT, names[s - 8]));
    EXPECT_EQ(reliable_pending_count(), 4);
    // The one missing message releases all four held ones in a single call, and the expected
    // sequence goes from 8 to 13.
    hand_to_client(server_reliable(8, INNER_TEXT, "eight"));
    EXPECT_EQ(messages(), (std::vector<std::string>{"eight", "nine", "ten", "eleven", "twelve"}));
    EXPECT_EQ(reliable_seq_in, 13u);
}

TEST_F(Reliable, MessagesTooFarAheadAreNeitherHeldNorAcknowledged) {
    peer.transcript.clear();
    // The window is half open: in + RELIABLE_AHEAD_LIMIT is the first sequence refused, and one
    // less is the last one held.
    const uint32_t in = reliable_seq_in;
    hand_to_client(server_reliable(in + RELIABLE_AHEAD_LIMIT, INNER_TEXT, "far"));
    hand_to_client(server_reliable(in + RELIABLE_AHEAD_LIMIT - 1, INNER_TEXT, "near"));
    EXPECT_EQ(reliable_pending_count(), 1);
    peer.pump(net_socket);
    // The refused message must stay unacknowledged. An acknowledgment would tell the server it had
    // arrived, and the client kept no copy to show later.
    EXPECT_EQ(acks(), (std::vector<uint32_t>{in + RELIABLE_AHEAD_LIMIT - 1}));
}

TEST_F(Reliable, OnlyTheHeadsAcknowledgmentFreesIt) {
    queue_reliable(INNER_TEXT, "a", 1);
    queue_reliable(INNER_TEXT, "b", 1);
    // Queued messages get consecutive sequences, so "b" is head + 1.
    const uint32_t head = reliable_queue->sequence;
    // Acknowledging "b" while "a" is still at the head frees neither, and the count stays 2.
    hand_to_client(server_datagram(MSG_ACK, {head + 1}));
    EXPECT_EQ(reliable_queue_count(), 2);
    // Now the head goes and "b" takes its place, still unacknowledged: the early acknowledgment
    // was not remembered.
    hand_to_client(server_datagram(MSG_ACK, {head}));
    EXPECT_EQ(reliable_queue_count(), 1);
    EXPECT_EQ(reliable_queue->sequence, head + 1);
}

TEST_F(Reliable, AChatLineOver466BytesIsCut) {
    std::string line(500, 'c');
    queue_reliable(INNER_TEXT, line.data(), int(line.size()));
    // Gives the queued line time to go out and the peer time to read it.
    steps(4);
    ASSERT_EQ(peer.chat.size(), 1u);
    EXPECT_EQ(peer.chat[0], std::string(466, 'c'));
}

TEST(ReliableOffline, QueueingOfflineQueuesNothing) {
    reset_network_client();
    // The refusal is written at the current head of the ring, so the position is taken before the
    // call.
    const int head = message_head;
    queue_reliable(INNER_TEXT, "x", 1);
    EXPECT_EQ(reliable_queue, nullptr);
    EXPECT_STREQ(message_ring[head], "Not connected to server");
}

TEST_F(NetSession, ReliableMessagesWaitForTheWelcomeAndCarryItsSlot) {
    // With its first hello unanswered, the client stays without a slot for the 64 steps below,
    // long enough to catch a message sent too soon.
    peer.script.ignore_first_hello = true;
    connect();
    step();
    queue_reliable(INNER_TEXT, "early", 5);
    steps(64);
    EXPECT_EQ(client_slot, NO_SLOT);
    // A reliable message carries the slot in its header, so none may leave while the slot is still
    // NO_SLOT.
    for (const PeerDatagram& d : peer.transcript) EXPECT_NE(d.bytes[0], MSG_RELIABLE);
    ASSERT_GE(step_until([] { return net_state == NET_RACING; }, 400), 0);
    steps(4);
    // The text queued before the welcome was kept, and it arrives once.
    EXPECT_EQ(peer.chat, (std::vector<std::string>{"early"}));
}

TEST_F(Reliable, ServerCommands) {
    // The rows run in order on one client and build on each other. "knockouts 7" must leave the
    // INT_MAX set by the row above it, and the nan and inf rows must leave 2 and 7.5. The last
    // number of a knockout command fills the remaining slots, so "600 300" gives slot 15 the value
    // 300, and no number at all means 0. Numbers too large for an int stop at its limits. Leading
    // blanks are accepted before knockout but not before sendready.
    struct Case {
        const char* command;
        std::function<bool()> holds;
    } cases[] = {
        {"knockout 600 300", [] { return knockout_ticks[0] == 600 && knockout_ticks[1] == 300 && knockout_ticks[15] == 300; }},
        {"knockout", [] { return knockout_ticks[0] == 0 && knockout_ticks[15] == 0; }},
        {"  knockout 5", [] { return knockout_ticks[0] == 5 && knockout_ticks[15] == 5; }},
        {"knockout 99999999999 -99999999999",
         [] { return knockout_ticks[0] == INT_MAX && knockout_ticks[1] == INT_MIN; }},
        {"knockouts 7", [] { return knockout_ticks[0] == INT_MAX; }},
        {"off_course_bias 7.5", [] { return off_course_bias == 7.5f && off_course_scale == 1.5f; }},
        {"off_course_scale 2", [] { return off_course_scale == 2.0f; }},
        {"off_course_scale nan", [] { return off_course_scale == 2.0f; }},
        {"off_course_bias inf", [] { return off_course_bias == 7.5f; }},
        {" sendready", [] { return upload_ready == 0; }},
        {"sendready", [] { return upload_ready == 1; }},
        {"senddenied now", [] { return upload_ready == 0; }},
        {"no_arcade", [&] { return no_arcade_forced == 1 && riders[3] && !get_arcade_physics(riders[3]); }},
    };
    // Arcade physics is switched on first, in the option and on the bike, so that no_arcade has
    // something to turn off.
    arcade_option.selected = 1;
    set_arcade_physics(riders[3], 1);
    for (const Case& c : cases) {
        // reliable_seq_in is read afresh on each pass, so the command is the next one due and
        // takes effect within the call.
        hand_to_client(server_reliable(reliable_seq_in, INNER_COMMAND, c.command));
        EXPECT_TRUE(c.holds()) << c.command;
    }
    EXPECT_TRUE(said("Arcade physics disabled"));
    EXPECT_TRUE(said("Send file denied"));
    reset_network_client();
    EXPECT_EQ(off_course_bias, 10.0f);
    EXPECT_EQ(off_course_scale, 1.5f);
    EXPECT_EQ(no_arcade_forced, 0);
    EXPECT_EQ(knockout_ticks[0], INT_MAX);      // the reset keeps the server's knock-out times
    // The option is a global that outlives the case, so it is put back.
    arcade_option.selected = 0;
}

TEST_F(Reliable, CrossingTablesAreBoundedAndNeverTouchTheLocalRider) {
    // Builds a crossings message: race, record count, then three words a record for slot, gate
    // position and tick. A declared count of 0 or more replaces the true one, so a message can
    // claim more records than it holds.
    auto table = [&](uint32_t race, const std::vector<std::vector<uint32_t>>& records, int declared = -1) {
        std::vector<uint32_t> w{race, uint32_t(declared < 0 ? records.size() : declared)};
        for (const auto& r : records) w.insert(w.end(), r.begin(), r.end());
        hand_to_client(server_reliable(reliable_seq_in, INNER_GATE_CROSSINGS, words(w)));
    };
    // Position 2 alone gives slot 0 three gates, because the count is position + 1. Tick -1 is
    // accepted and still counts as a position. The records for slot 3, the local rider, and slot
    // 200 are passed over without spoiling the rest.
    table(race_id, {{0, 2, 500}, {1, 0, uint32_t(-1)}, {3, 4, 600}, {200, 1, 5}});
    EXPECT_EQ(gates_passed(riders[0]), 3);
    EXPECT_EQ(gate_time_at(riders[0], 2), 500);
    EXPECT_EQ(gates_passed(riders[1]), 1);
    EXPECT_EQ(gate_time_at(riders[1], 0), -1);
    EXPECT_EQ(gates_passed(riders[3]), 0);
    table(race_id + 1, {{0, 5, 700}});                  // another race
    table(race_id, {{0, 70000, 800}});                  // a position past any track
    table(race_id, {{0, 3, 1u << 30}});                 // a tick the race can't hold
    table(race_id, {{0, 3, uint32_t(-2)}});
    // The one record that is present is applied before the data runs out, which brings slot 0 from
    // 3 gates to 4.
    table(race_id, {{0, 3, 900}}, 1000);                // n runs past the datagram
    EXPECT_EQ(gates_passed(riders[0]), 4);
    EXPECT_EQ(gate_time_at(riders[0], 3), 900);
    // The refused position 70000 did not grow the tick array either.
    EXPECT_EQ(riders[0]->gate_ticks.count, 4);
}

TEST_F(Reliable, EverythingArrivesOnceAndInOrderOverABadLine) {
    peer.to_client = {30, 10, 10, 2};
    peer.from_client = {30, 10, 0, 1};
    peer.seed = 5;
    std::vector<std::string> texts;
    for (int i = 0; i < 100; i++) {
        texts.push_back("server text " + std::to_string(i));
        peer.queue_reliable(INNER_TEXT, std::vector<uint8_t>(texts.back().begin(), texts.back().end()));
    }
    // Position i gets tick 2000 + i, so the last one, position 19, must read 2019.
    for (int i = 0; i < 20; i++) peer.queue_crossings({{0, uint32_t(i), uint32_t(2000 + i)}});
    write_outgoing("big.bin", seeded_bytes(10240, 3));
    start_file_upload("sendfile big.bin");
    std::vector<std::string> chat;
    BikeInstance* me = riders[client_slot];
    // Runs until every stream is finished, or gives up after 25600 steps. The fiftieth chat line
    // is queued at step 49 * 256 = 12544, so the loop lasts at least that long.
    for (int i = 0; i < 200 * 128 && !(peer.queue.empty() && reliable_queue == nullptr && chat.size() == 50 &&
                                      peer.files.count("big.bin") && gates_reported == 20);
         i++) {
        if (i % 256 == 0 && chat.size() < 50) {
            chat.push_back("chat line " + std::to_string(chat.size()));
            queue_reliable(INNER_TEXT, chat.back().data(), int(chat.back().size()));
        }
        // Passes one gate of the local rider every 64 steps. The time is stored first, then the
        // count is raised to take it in.
        if (i % 64 == 0 && gates_passed(me) < 20) {
            set_gate_time(me, gates_passed(me), race_tick);
            truncate_gates(me, gates_passed(me) + 1);
        }
        step();
    }
    // Other messages may be shown between the server's texts, so those are picked out by their
    // 12-character prefix. Comparing the whole list checks order, loss and repeats at once.
    std::vector<std::string> shown;
    for (const std::string& m : messages())
        if (m.compare(0, 12, "server text ") == 0) shown.push_back(m);
    EXPECT_EQ(shown, texts);
    EXPECT_EQ(gates_passed(riders[0]), 20);
    EXPECT_EQ(gate_time_at(riders[0], 19), 2019);
    EXPECT_EQ(peer.chat, chat);
    // Must stop the case on failure, since the loop below indexes 20 reports.
    ASSERT_EQ(peer.gate_reports.size(), 20u);
    for (uint32_t i = 0; i < 20; i++) {
        EXPECT_EQ(peer.gate_reports[i][0], race_id);
        EXPECT_EQ(peer.gate_reports[i][1], i);
    }
    // Asked with count() because operator[] would insert an empty file under a missing name.
    ASSERT_TRUE(peer.files.count("big.bin"));
    EXPECT_EQ(peer.files["big.bin"], seeded_bytes(10240, 3));
    // Shows that repeats really occurred; without them the exactly-once checks would prove little.
    EXPECT_GT(peer.duplicates_acked, 0);
}

TEST_F(NetSession, ServerTextsGoIntoTheDemoBeingRecorded) {
    // The seam table holds plain function pointers, so these are static members. The race start is
    // passed on to the headless version.
    struct Seams {
        static int no() { return 0; }
        static int yes() { return 1; }
        static void start(const int* l, int r, int t, int n) { headless_net_seams.start_race(l, r, t, n); }
    };
    static const NetSeams recording = {Seams::no, Seams::yes, Seams::start};
    // Has to be in place before join(), which is when the race and its recording start.
    net_seams = &recording;
    ASSERT_GE(join(), 0);
    ASSERT_NE(demo_writer, nullptr);
    const std::string text = "Welcome to the demo";
    peer.queue_reliable(INNER_TEXT, std::vector<uint8_t>(text.begin(), text.end()));
    steps(8);
    EXPECT_TRUE(said(text));
    // Recording is ended before the file is read, so that the text is looked for in a finished
    // demo.
    stop_demo_recording();
    const std::string demo = read_fixture_file(DV_TEST_TMP_DIR "user/Dirtvale/demos/default.dvdemo");
    EXPECT_NE(demo.find(text), std::string::npos);
}
