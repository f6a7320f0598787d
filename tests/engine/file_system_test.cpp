// The virtual file system: roots, "@" names across roots, ".gz" variants,
// the file index with its priorities and case-insensitive lookup, archives,
// renaming, the start-up check and the validator of outside names.
#include "engine/file_system.h"

#include "engine/streams.h"
#include "tests/support/file_fixtures.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Gives the running test its own folder, named after the test without its suite, so two tests of
// the same name would share one. Tests that call it again rely on empty roots: the archive loops
// below count index entries and would otherwise see the files of the case before.
FixtureRoots fresh_roots() {
    const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return make_fixture_roots(std::string(DV_TEST_TMP_DIR) + "fs/" + test + "/");
}

// The whole data of a name, or "<none>" when it can't be opened.
std::string read_name(const std::string& name) {
    Stream* s = open_stream(name.c_str(), "rb");
    if (!s) return "<none>";
    std::string out;
    char buf[1000];
    int n;
    while ((n = read_bytes(s, buf, sizeof(buf))) > 0) out.append(buf, n);
    close_stream(s);
    return out;
}

// One setting of the environment and the roots it must lead to. A false flag means the variable is
// unset before the roots are asked for.
struct EnvCase {
    bool xdg, home, dv_home;
    const char* root0;      // relative to the test's base folder; "<exe>" the program's folder
    const char* root1;      // NULL: no second root
};

TEST(DataRoots, FollowTheEnvironment) {
    char exe[PATH_MAX];
    // readlink writes no terminating zero, so one byte of the buffer is held back for the zero
    // stored at exe[n].
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    const char* home_now = getenv("HOME");
    // Copied because the setenv calls below may invalidate the pointer from getenv. The pointer is
    // afterwards used just to tell whether HOME was set at all.
    std::string saved_home = home_now ? home_now : "";
    // Keeps the path up to and including its last slash: "/x/bin/tests" becomes "/x/bin/data/".
    std::string exe_data = std::string(exe).substr(0, std::string(exe).rfind('/') + 1) + "data/";
    const EnvCase cases[] = {
        {true, true, true, "xdg/Dirtvale/", "game/"},
        {false, true, true, "home/.local/share/Dirtvale/", "game/"},
        {true, true, false, "xdg/Dirtvale/", "<exe>"},
        {false, false, true, "game/", nullptr},
    };
    for (const EnvCase& c : cases) {
        // Each case starts from a full environment. The second case unsets XDG_DATA_HOME and the
        // third expects it again, so the cases depend on this call to set it.
        FixtureRoots r = fresh_roots();
        if (!c.xdg) unsetenv("XDG_DATA_HOME");
        setenv("HOME", (r.base + "home").c_str(), 1);
        if (!c.home) unsetenv("HOME");
        if (!c.dv_home) unsetenv("DV_HOME");
        // Must follow the changes to the environment, so that the roots are worked out from the
        // new values and not kept from the case before.
        reset_file_system_for_tests();
        auto expect = [&](const char* want) {
            return std::string(want) == "<exe>" ? exe_data : r.base + want;
        };
        // A null root has to stop the test here, because comparing a null pointer with a
        // std::string is undefined.
        ASSERT_NE(data_root(0), nullptr);
        EXPECT_EQ(data_root(0), expect(c.root0));
        if (c.root1) {
            ASSERT_NE(data_root(1), nullptr);
            EXPECT_EQ(data_root(1), expect(c.root1));
            EXPECT_EQ(data_root(2), nullptr);
        } else {
            EXPECT_EQ(data_root(1), nullptr);
        }
        // Asking for the roots creates nothing.
        EXPECT_FALSE(fixture_exists(r.base + "xdg"));
    }
    if (home_now)
        setenv("HOME", saved_home.c_str(), 1);
    else
        unsetenv("HOME");
    // The last case left XDG_DATA_HOME unset, so the roots are set up once more for tests that run
    // later in this process.
    fresh_roots();
}

TEST(DataRoots, JoinPathCollapsesSeparators) {
    // Backslashes turn into slashes, and a run of separators shrinks to one even where it spans
    // the seam: "x//" and "//y//z" meet with four slashes and give "x/y/z". A leading slash is
    // kept.
    struct { const char* a; const char* b; const char* joined; } cases[] = {
        {"a/", "/b", "a/b"},
        {"C:\\games\\dv", "\\data", "C:/games/dv/data"},
        {"x//", "//y//z", "x/y/z"},
        {"", "", ""},
        {"/", "rest", "/rest"},
    };
    for (auto& c : cases) {
        char* j = join_path(c.a, c.b);
        ASSERT_NE(j, nullptr);
        EXPECT_STREQ(j, c.joined);
        // The joined path is allocated for the caller, who has to free it.
        free(j);
    }
    EXPECT_EQ(join_path(nullptr, "b"), nullptr);
    EXPECT_EQ(join_path("a", nullptr), nullptr);
}

TEST(DataNames, ResolveAcrossRoots) {
    FixtureRoots r = fresh_roots();
    write_fixture_file(r.user + "both.txt", "user copy");
    // The same name in both roots with different text, so the data read shows which root won.
    write_fixture_file(r.game + "both.txt", "game copy");
    write_fixture_file(r.game + "tracks/a/desc", "A sample track");
    write_fixture_file(r.game + "tracks/a/terrain.hf.gz", make_gzip("heights of track a"));
    write_fixture_file(r.game + "tracks/b/tilemap", "plain map");
    write_fixture_file(r.game + "tracks/b/tilemap.gz", make_gzip("packed map"));
    write_fixture_file(r.base + "plain/file", "by path");
    struct { std::string name; const char* data; } cases[] = {
        {"@both.txt", "user copy"},
        {"@tracks/a/desc", "A sample track"},
        {"@Tracks/A/DESC", "A sample track"},                 // through the index
        {"@tracks/a/terrain.hf", "heights of track a"},       // the ".gz" variant
        {"@tracks/b/tilemap", "plain map"},                   // the plain file first
        {"@tracks/a/missing", "<none>"},
        {"@tracks/a", "<none>"},                              // a folder is no file
        {r.base + "plain/file", "by path"},
        {r.base + "plain/missing", "<none>"},
    };
    for (auto& c : cases) EXPECT_EQ(read_name(c.name), c.data) << c.name;
}

TEST(DataNames, WritesGoToTheUsersFolder) {
    FixtureRoots r = fresh_roots();
    write_fixture_file(r.game + "config", "shipped");
    // Opening for writing picks the user's folder even though the name so far exists just in the
    // game's folder. The shipped file must stay as it was, and later reads find the user's copy
    // first.
    Stream* s = open_stream("@config", "wb");
    ASSERT_NE(s, nullptr);
    write_text(s, "Field Of View = 70\n");
    // The result of closing is checked because buffered data may reach the disk only then.
    EXPECT_EQ(close_stream(s), 1);
    EXPECT_EQ(read_fixture_file(r.user + "config"), "Field Of View = 70\n");
    EXPECT_EQ(read_fixture_file(r.game + "config"), "shipped");
    EXPECT_EQ(read_name("@config"), "Field Of View = 70\n");
    // Folders are made on the way; written files are found without the index.
    s = open_stream("@tracks/new/lines_expert", "wb");
    ASSERT_NE(s, nullptr);
    write_text(s, "line");
    EXPECT_EQ(close_stream(s), 1);
    EXPECT_EQ(read_name("@tracks/new/lines_expert"), "line");
}

TEST(FileIndex, PrioritiesAndGzVariants) {
    FixtureRoots r = fresh_roots();
    write_fixture_file(r.game + "Models/Bike.zm", "loose model");
    write_fixture_file(r.user + "skins/red.png", "user skin");
    write_fixture_file(r.game + "aaaa.saf", make_saf({{"shared", "from aaaa"},
                                                       {"packed.gz", make_gzip("inflated from aaaa")},
                                                       {"both", "plain both"},
                                                       {"both.gz", make_gzip("packed both")}}));
    // Archives are numbered from 2 in name order, after the two roots. "packed" tests that
    // priority counts before spelling: "packed.gz" at 2 beats the plain "packed" at 3.
    write_fixture_file(r.game + "zzzz.saf", make_saf({{"models/bike.zm", "archived model"},
                                                       {"shared", "from zzzz"},
                                                       {"packed", "plain in zzzz"},
                                                       {"Skins/Red.png", "archived skin"},
                                                       {"only/zzzz", "z"}}));
    struct { const char* name; const char* data; } cases[] = {
        {"@models/bike.zm", "loose model"},        // loose in root 1 wins over a member
        {"@skins/RED.png", "user skin"},           // root 0 before root 1 and archives
        {"@shared", "from aaaa"},                  // 'aaaa.saf' is number 2, "zzzz.saf" 3
        {"@packed", "inflated from aaaa"},         // a ".gz" entry of lower priority
        {"@both", "plain both"},                   // a tie keeps the plain name
        {"@only/zzzz", "z"},
        {"@ONLY/ZZZZ", "z"},
    };
    for (auto& c : cases) EXPECT_EQ(read_name(c.name), c.data) << c.name;

    // The lookup returns the first of the entries that share a name. They lie side by side by
    // rising priority, so the next entry is the copy in "zzzz.saf".
    int shared = find_index_entry("SHARED");
    ASSERT_GE(shared, 0);
    EXPECT_EQ(index_entry(shared)->priority, 2);
    EXPECT_EQ(index_entry(shared + 1)->priority, 3);
    // These two names would sort after the last entry and before the first, which tries both ends
    // of the search.
    EXPECT_EQ(find_index_entry("zzzzz"), -1);
    EXPECT_EQ(find_index_entry(""), -1);

    // One listed name per name, first spelling kept, in order.
    std::vector<std::string> names;
    // The list ends with a null pointer.
    for (const char* const* n = list_data_files(); *n; n++) names.push_back(*n);
    // "shared" is in both archives but is listed once. The archived "models/bike.zm" and
    // "Skins/Red.png" give way to the spelling of the loose files, and the order ignores case.
    std::vector<std::string> want = {"aaaa.saf", "both",   "both.gz",       "Models/Bike.zm",
                                     "only/zzzz", "packed", "packed.gz",    "shared",
                                     "skins/red.png", "zzzz.saf"};
    EXPECT_EQ(names, want);
}

TEST(FileIndex, DescribesEntries) {
    FixtureRoots r = fresh_roots();
    write_fixture_file(r.game + "desc", "x");
    build_file_index();
    char buf[256];
    ASSERT_EQ(describe_index_entry(0, buf, sizeof(buf)), 1);
    EXPECT_EQ(std::string(buf), "desc -> " + r.game + "desc");
    // Seven bytes hold six characters and the zero, so the text is cut to "desc -". A cut text
    // still counts as success.
    ASSERT_EQ(describe_index_entry(0, buf, 7), 1);
    EXPECT_STREQ(buf, "desc -");
    EXPECT_EQ(describe_index_entry(1, buf, sizeof(buf)), 0);
    EXPECT_EQ(describe_index_entry(-1, buf, sizeof(buf)), 0);
}

TEST(Archives, MemberOffsetsAndWindows) {
    FixtureRoots r = fresh_roots();
    // A directory line holds a size, a space and a name, and "-" ends the directory. The lines
    // take 18, 20 and 2 bytes, so the data starts at 40 and the second member at 40 + 12 = 52. The
    // bytes after the second member belong to no member.
    write_fixture_file(r.game + "zzzz.saf",
                       "12 models/bike.zm\n10 tracks//a///desc\n-\n" +
                       std::string("twelve bytes") + "ten bytes!" + "and more after");
    build_file_index();
    int bike = find_index_entry("models/bike.zm");
    ASSERT_GE(bike, 0);
    EXPECT_EQ(index_entry(bike)->offset, 40);
    EXPECT_EQ(index_entry(bike)->size, 12);
    int desc = find_index_entry("tracks/a/desc");      // runs of '/' count as one
    ASSERT_GE(desc, 0);
    EXPECT_EQ(index_entry(desc)->offset, 52);

    Stream* s = open_stream("@Tracks/A/Desc", "rb");
    ASSERT_NE(s, nullptr);
    char buf[100];
    // A hundred bytes are asked for but ten arrive: the stream must end with its member although
    // the archive goes on behind it.
    EXPECT_EQ(read_bytes(s, buf, 100), 10);
    EXPECT_EQ(std::string(buf, 10), "ten bytes!");
    EXPECT_EQ(read_char(s), -1);
    // Position 10 is the member's end and is refused, while positions inside it are accepted.
    // Positions count from the member's start, not the archive's.
    EXPECT_EQ(seek_stream(s, 10), 0);
    ASSERT_EQ(seek_stream(s, 4), 1);
    char word[16];
    int n = -1;
    // After "ten " the scan takes the six characters "bytes!". It returns 1 because %n stores a
    // count but isn't itself counted as a conversion.
    EXPECT_EQ(scan_formatted(s, "%s%n", word, &n), 1);
    EXPECT_STREQ(word, "bytes!");
    EXPECT_EQ(n, 6);
    ASSERT_EQ(seek_stream(s, 0), 1);
    // The member has no newline, so the line ends where the member does, not in the bytes that
    // follow.
    EXPECT_EQ(read_line(s, buf, sizeof(buf)), buf);
    EXPECT_STREQ(buf, "ten bytes!");
    close_stream(s);

    // A 12-byte member after a directory of two lines, 20 bytes in all.
    FixtureRoots r2 = fresh_roots();
    write_fixture_file(r2.game + "x.saf", "12 models/bike.zm\n-\ntwelve bytes");
    build_file_index();
    bike = find_index_entry("models/bike.zm");
    ASSERT_GE(bike, 0);
    EXPECT_EQ(index_entry(bike)->offset, 20);
    EXPECT_EQ(read_name("@models/bike.zm"), "twelve bytes");
}

TEST(Archives, MalformedDirectoriesContributeNothing) {
    const std::string good = "3 good/member\n-\nabc";
    // One bad line voids the whole archive. In the case with 3000000000, member "a" is valid on
    // its own, yet it must not be indexed either.
    const std::string cases[] = {
        "3 a\n",                                  // no end line
        "3 a\n-",                                 // end line without '\n'
        "3 a\nx b\n-\nabc",                       // no digits
        "-3 a\n-\nabc",                           // a negative size
        "4 a\n-\nabc",                            // reaches past the end
        "1 a\n3000000000 b\n-\nabc",              // far past the end
        "3\n-\nabc",                              // no separator, no name
        "3 " + std::string(1100, 'n') + "\n-\nabc",   // a line over 1023 bytes
        "",                                       // empty
        std::string("3 a\0b\n-\nabc", 12),        // a NUL in a line
    };
    int k = 0;
    for (const std::string& bytes : cases) {
        FixtureRoots r = fresh_roots();
        write_fixture_file(r.game + "bad.saf", bytes);
        write_fixture_file(r.game + "good.saf", good);
        build_file_index();
        for (int i = 0; i < index_entry_count(); i++)
            if (index_entry(i)->priority >= 2) {
                // Entries from priority 2 up are archive members, and their path names the archive
                // that holds them. The loose entry for "bad.saf" itself is allowed.
                EXPECT_EQ(strstr(index_entry(i)->path, "bad.saf"), nullptr) << "case " << k;
            }
        EXPECT_EQ(index_entry_count(), 3) << "case " << k;   // the two files, one member
        // A bad archive must not stop the next one from being read, and "bad.saf" sorts before
        // "good.saf".
        EXPECT_EQ(read_name("@good/member"), "abc") << "case " << k;
        k++;
    }
}

TEST(Archives, TruncatedAndMutatedArchivesStayInside) {
    const std::string archive = make_saf({{"colors/white.png", std::string(40, 'w')},
                                          {"dirtvale.txt", "Dirtvale base archive\n"},
                                          {"tracks/a/desc", "A track"}});
    std::vector<std::string> variants;
    // Cuts at every third length, from an empty file on, so the end falls in sizes, names, the end
    // line and member data.
    for (size_t cut = 0; cut <= archive.size(); cut += 3) variants.push_back(archive.substr(0, cut));
    // The first "-\n" is the end line, so dir_end is the offset where the member data begins.
    size_t dir_end = archive.find("-\n") + 2;
    for (size_t at = 0; at < dir_end; at++) {
        // Each byte of the directory is replaced in turn. A newline splits a line, a 9 can enlarge
        // a size, and a minus can make one negative or look like the end line. The index may then
        // hold odd names, but no entry may reach outside the file.
        for (char c : {'\n', '9', '-', '/', ' ', '\0'}) {
            std::string m = archive;
            m[at] = c;
            variants.push_back(m);
        }
    }
    for (const std::string& bytes : variants) {
        FixtureRoots r = fresh_roots();
        write_fixture_file(r.game + "zzzz.saf", bytes);
        build_file_index();
        for (int i = 0; i < index_entry_count(); i++) {
            const FileIndexEntry* e = index_entry(i);
            ASSERT_GE(e->offset, 0);
            ASSERT_GE(e->size, 0);
            // The sum is taken in size_t, since two large int values could overflow before the
            // comparison.
            ASSERT_LE((size_t)e->offset + (size_t)e->size, bytes.size());
            if (e->priority < 2) continue;
            Stream* s = open_stream(("@" + std::string(e->name)).c_str(), "rb");
            ASSERT_NE(s, nullptr) << e->name;
            // Ten spare bytes leave room for a read that runs past the member, so it would show as
            // too large a count.
            std::vector<char> buf((size_t)e->size + 10);
            // The lowest-priority entry of the name is what opens.
            const FileIndexEntry* first = index_entry(find_index_entry(e->name));
            EXPECT_EQ(read_bytes(s, buf.data(), (int)buf.size()), first->size);
            close_stream(s);
        }
    }
}

TEST(Renaming, ReplacesAtomicallyInTheUsersFolder) {
    FixtureRoots r = fresh_roots();
    write_fixture_file(r.user + "demos/a.dvdemo", "new demo");
    write_fixture_file(r.user + "demos/b.dvdemo", "old demo");
    // The target already exists and is replaced, and the old name is gone afterwards.
    EXPECT_EQ(rename_data_file("@demos/a.dvdemo", "@demos/b.dvdemo"), 1);
    EXPECT_EQ(read_fixture_file(r.user + "demos/b.dvdemo"), "new demo");
    EXPECT_FALSE(fixture_exists(r.user + "demos/a.dvdemo"));
    // A rename that fails leaves the target alone.
    EXPECT_EQ(rename_data_file("@demos/missing.dvdemo", "@demos/b.dvdemo"), 0);
    EXPECT_EQ(read_fixture_file(r.user + "demos/b.dvdemo"), "new demo");
    // A rename doesn't make missing folders, unlike opening a name for writing. The source must
    // survive the failure.
    EXPECT_EQ(rename_data_file("@demos/b.dvdemo", "@nofolder/c.dvdemo"), 0);
    EXPECT_EQ(read_fixture_file(r.user + "demos/b.dvdemo"), "new demo");
    // Plain paths are used as they are.
    EXPECT_EQ(rename_data_file((r.user + "demos/b.dvdemo").c_str(), (r.base + "c").c_str()), 1);
    EXPECT_EQ(read_fixture_file(r.base + "c"), "new demo");
    // The folder a rename wrote to is synced: the one of the path, the
    // working folder for a bare name, the root for a name right under it.
    struct Folder {
        std::string path;
        int synced;
    } folders[] = {{r.base + "c", 1}, {"c", 1}, {"/c", 1}, {r.base + "nofolder/c", 0}};
    // The result depends on the folder: "/c" must lead to "/" and not to an empty path, and a
    // folder that doesn't exist gives 0.
    for (const Folder& f : folders) EXPECT_EQ(sync_folder_of(f.path.c_str()), f.synced) << f.path;
}

TEST(OutsideNames, OnlySafeDataNamesPass) {
    // A name passes with "@" in front, after at most one "!". Its parts must be non-empty and none
    // may be "..", though "..x" and "y.." are ordinary names. Backslashes are refused as well,
    // since join_path would turn them into separators.
    struct { const char* name; int safe; } cases[] = {
        {"@tracks/a/terrain.png", 1},
        {"@config", 1},
        {"!@colors/white.png", 1},
        {"@a/./b", 1},
        {"@..x/y..", 1},
        {"tracks/a/terrain.png", 0},     // not a data name
        {"/etc/passwd", 0},
        {"@/etc/passwd", 0},
        {"@../config", 0},
        {"@tracks/../../x", 0},
        {"@tracks/..", 0},
        {"@..", 0},
        {"@tracks\\a", 0},
        {"@tracks//a", 0},
        {"@tracks/a/", 0},
        {"@", 0},
        {"", 0},
        {"!", 0},
        {"!!@a", 0},
    };
    for (auto& c : cases) EXPECT_EQ(is_safe_data_name(c.name), c.safe) << c.name;
    EXPECT_EQ(is_safe_data_name(nullptr), 0);
}

TEST(OutsideNames, OpenRefusesWhatTheValidatorRefuses) {
    FixtureRoots r = fresh_roots();
    write_fixture_file(r.game + "tracks/a/desc", "A track");
    // From the user's root, two folders down at "xdg/Dirtvale/", the name "../../secret" would
    // lead to this file. The null result below is thus a refusal and not just a file that isn't
    // there.
    write_fixture_file(r.base + "secret", "not for peers");
    Stream* s = open_outside_name("@tracks/a/desc", "rb");
    ASSERT_NE(s, nullptr);
    close_stream(s);
    EXPECT_EQ(open_outside_name("@../../secret", "rb"), nullptr);
    EXPECT_EQ(open_outside_name((r.base + "secret").c_str(), "rb"), nullptr);
    // Names are refused for writing too, here one that also holds a newline and an escape byte.
    EXPECT_EQ(open_outside_name("@../../planted\n\x1b[31m", "wb"), nullptr);
    EXPECT_FALSE(fixture_exists(r.base + "planted"));
}

TEST(GameData, FindsTheGeneratedBaseArchive) {
    FixtureRoots r = fresh_roots();
    setenv("DV_HOME", DV_TEST_DATA_DIR, 1);
    // DV_HOME has just changed, so the roots have to be worked out again before the search.
    reset_file_system_for_tests();
    EXPECT_EQ(find_game_data(), 1);
    // Unlike asking for the roots, looking for the game data makes the user's folder.
    EXPECT_TRUE(fixture_exists(r.user));             // the user's folder, for the log
    EXPECT_NE(read_name("@dirtvale.txt").find("Dirtvale"), std::string::npos);

    // A different "zzzz.saf" is not the game's.
    FixtureRoots r2 = fresh_roots();
    // The file name alone isn't enough: this archive even has a member "dirtvale.txt", but its
    // content differs.
    write_fixture_file(r2.game + "zzzz.saf", make_saf({{"dirtvale.txt", "something else"}}));
    EXPECT_EQ(find_game_data(), 0);
    // A copy in the user's folder counts.
    write_fixture_file(r2.user + "zzzz.saf", read_fixture_file(std::string(DV_TEST_DATA_DIR) + "zzzz.saf"));
    // There is no reset since the failed search, so find_game_data must look at the disk again and
    // not repeat its earlier answer. The wrong archive in the game's folder doesn't hide the right
    // one.
    EXPECT_EQ(find_game_data(), 1);
}

}  // namespace
