// Sending a file to the server: the pieces and their pacing, files of
// every awkward size arriving byte-identical, the refused names, the
// server's refusal in mid-file, and what the reset and being offline do.
#include "tests/net/net_session.h"

namespace {

// Starts each test already racing, with the join's messages and commands discarded, so that
// peer.commands[0] is the first command of the upload itself.
struct Upload : NetSession {
    void SetUp() override {
        NetSession::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked again
        // before joining.
        if (IsSkipped()) return;
        ASSERT_GE(join(), 0);
        first_message = message_head;
        peer.commands.clear();
        peer.command_ticks.clear();
    }
    void send_file(const std::string& name, int limit_steps = 20 * 128) {
        start_file_upload(("sendfile " + name).c_str());
        // The upload is done when its file is closed and no reliable message is left in the queue.
        // The default limit is 20 s; the largest file here, 10240 bytes, is 40 pieces and needs
        // about 10 s.
        for (int i = 0; i < limit_steps && (upload_stream || reliable_queue); i++) step();
        steps(4);
    }
};

}  // namespace

TEST_F(Upload, PiecesOf256BytesAQuarterSecondApartThenTheName) {
    write_outgoing("six.bin", seeded_bytes(600, 1));
    send_file("six.bin");
    EXPECT_EQ(peer.commands, (std::vector<std::string>{"sendfile", "sendpart 256", "sendpart 256", "sendpart 88",
                                                      "namefile six.bin"}));
    ASSERT_EQ(peer.command_ticks.size(), 5u);
    // Starts at 2 because the gap between "sendfile" and the first piece depends on the server's
    // answer. The others, including the one before the name, are 32 ticks, a quarter of 128.
    for (size_t i = 2; i < 5; i++) EXPECT_EQ(peer.command_ticks[i] - peer.command_ticks[i - 1], 32u) << i;
    EXPECT_EQ(peer.files["six.bin"], seeded_bytes(600, 1));
    EXPECT_TRUE(said("Sending file"));
}

TEST_F(Upload, EverySizeArrivesByteIdentical) {
    // Sizes on both sides of the 256-byte piece, and an exact multiple of it. The size is also the
    // seed, so the files differ in content.
    for (size_t size : {0, 1, 255, 256, 257, 10240}) {
        const std::string name = "f" + std::to_string(size) + ".bin";
        write_outgoing(name, seeded_bytes(size, uint32_t(size)));
        send_file(name);
        // Checked with count first, because files[name] would create an empty entry and let a
        // missing f0.bin pass as equal.
        ASSERT_TRUE(peer.files.count(name)) << name;
        EXPECT_EQ(peer.files[name], seeded_bytes(size, uint32_t(size))) << name;
    }
    // The empty file: its name right after the answer, no piece.
    EXPECT_EQ(peer.commands[0], "sendfile");
    EXPECT_EQ(peer.commands[1], "namefile f0.bin");
}

TEST_F(Upload, DeniedInMidFileStopsTheFile) {
    write_outgoing("big.bin", seeded_bytes(4000, 2));
    start_file_upload("sendfile big.bin");
    // 4000 bytes make 16 pieces at 32 steps each, so after 96 steps most of the file is still to
    // come.
    steps(3 * 32);
    // reliable_seq_in is the sequence expected next, so the command is acted on within this call.
    // The checks below follow without a step between.
    hand_to_client(server_reliable(reliable_seq_in, INNER_COMMAND, "senddenied"));
    EXPECT_EQ(upload_stream, nullptr);
    EXPECT_EQ(upload_text[0], 0);
    steps(8 * 32);
    EXPECT_TRUE(said("Send file denied"));
    for (const std::string& c : peer.commands) EXPECT_NE(c.compare(0, 9, "namefile "), 0) << c;
    EXPECT_LT(peer.file_parts.size(), 4000u);
}

TEST_F(Upload, RefusedNames) {
    struct Case {
        std::string line, message;
    } cases[] = {
        {"sendfile a b", "Filename may only contain alphanumeric characters, '_' or '.'"},
        {"sendfile ../config", "Filename may only contain alphanumeric characters, '_' or '.'"},
        {"sendfile a-b", "Filename may only contain alphanumeric characters, '_' or '.'"},
        {"sendfile", "Filename may only contain alphanumeric characters, '_' or '.'"},
        {"sendfile .", "Filename may only contain alphanumeric characters, '_' or '.'"},
        {"sendfile ..", "Filename may only contain alphanumeric characters, '_' or '.'"},
        {"sendfile " + std::string(458, 'n'), "Filename too long"},
        {"sendfile " + std::string(1014, 'n'), "Filename too long"},
        {"sendfile missing.bin", "Can't open file"},
        {"sendfile " + std::string(457, 'n'), "Can't open file"},   // long, but its closing command fits
    };
    // Each row starts its own message window, so exactly one message is expected. The
    // 457-character name fails only at opening, which shows that 458 is the first length refused.
    for (const Case& c : cases) {
        first_message = message_head;
        start_file_upload(c.line.c_str());
        EXPECT_EQ(messages(), std::vector<std::string>{c.message}) << c.line.substr(0, 40);
        EXPECT_EQ(upload_stream, nullptr);
    }
    EXPECT_EQ(reliable_queue, nullptr);
}

TEST_F(Upload, TheResetEndsAnUploadAndOfflineNothingOpens) {
    write_outgoing("big.bin", seeded_bytes(4000, 2));
    start_file_upload("sendfile big.bin");
    steps(2 * 32);
    // Makes sure that the reset below meets an upload still in progress.
    ASSERT_NE(upload_stream, nullptr);
    reset_network_client();
    EXPECT_EQ(upload_stream, nullptr);
    EXPECT_EQ(upload_ready, 0);
    first_message = message_head;
    start_file_upload("sendfile big.bin");
    EXPECT_EQ(messages(), std::vector<std::string>{"Not connected to server"});
    EXPECT_EQ(upload_stream, nullptr);
}
