// Saving the edited track and the editor's own files: edinfo, the POV-Ray
// scene against its golden file, identifiers, a save read back, and saves
// that fail (a file in the way, a full disk) leaving every old file as it
// was.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <math.h>

#include <map>
#include <set>
#include <vector>

#include "engine/file_system.h"
#include "engine/png_files.h"
#include "engine/streams.h"
#include "tests/editor/editor_track.h"
#include "track/terrain.h"

using namespace editor_fixture;

namespace {

// Saves the edited track and checks the bytes that reach the disk, both when the save works and
// when it cannot. The tests change the global terrain_store and editor_state, send 's' or 'p' or
// call the save functions directly, and then compare the files, the status text, the unsaved bit
// and the logged messages. These names are the files that a save is compared by, before and after;
// the exported scene is compared on its own. Tests of a failing save need files or a loaded track
// in place first, so that there is something to preserve.
const char* const SAVED_FILES[] = {"billboards", "timing_gates", "terrain.hf", "terrain.png", "shading.ppm",
                                   "shadingx2.ppm", "tilemap", "statues", "edinfo"};

// Looks for the text anywhere in a line of the ring. Older messages stay there, so a test clears
// the ring before the action it asks about.
bool message_logged(const char* text) {
    for (int i = 0; i < MESSAGE_RING_LINES; i++)
        if (strstr(message_ring[i], text)) return true;
    return false;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    // Moves on by one character and not by the length of the match, so overlapping matches count:
    // "aa" is found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

class EditorFiles : public EditorTrack {
protected:
    // Keyed by file name, so that two saves can be compared with one ==.
    std::map<std::string, std::string> saved_files() const {
        std::map<std::string, std::string> files;
        for (const char* f : SAVED_FILES) files[f] = saved(f);
        return files;
    }
};

TEST_F(EditorFiles, EdinfoIsWrittenAsItWasRead) {
    ASSERT_EQ(editor_state.gradients.count, 1);
    ASSERT_TRUE(save_edinfo());
    // The new file must equal the one in the game data byte for byte, which also fixes the number
    // format and the order of the lines.
    EXPECT_EQ(saved("edinfo"), read_fixture_file(roots.game + EDITOR_TRACK + "/edinfo"));
    // A fresh gradient: its end points and two Line points, the second at 50.
    editor_state.view_x = 10, editor_state.view_z = 20;
    // The new gradient starts at the view's position (10, 20) and runs 50 ft along x, hence the
    // end at 60. Its second point lies at that same distance of 50.
    new_gradient();
    ASSERT_TRUE(save_edinfo());
    std::string text = saved("edinfo");
    EXPECT_NE(text.find("add_gradient 10.000000 20.000000 60.000000 20.000000\n"
                        "add_point 0 0.000000 0.000000\n"
                        "add_point 0 50.000000 0.000000\n"),
              std::string::npos)
        << text;
    // No gradients: an empty file.
    editor_free();
    const char* folder = track_folder;
    track_folder = nullptr;   // set up without reading the old edinfo
    editor_init(nullptr, &terrain_store);
    // Put back before the save, which needs the folder to know where to write.
    track_folder = folder;
    ASSERT_EQ(editor_state.gradients.count, 0);
    ASSERT_TRUE(save_edinfo());
    // The earlier saves left gradients in this file, so the save has to replace it with an empty
    // one and not skip the writing.
    EXPECT_EQ(saved("edinfo"), "");
}

// The identifier starts at the last slash, which itself becomes an underscore, and ends before the
// last dot. Other characters that an identifier can't hold become underscores, and a leading digit
// gets one in front. So "models/tree.zm" gives "_tree", "a.b.c" gives "a_b", and "x/.hidden" keeps
// just its slash and gives "_".
TEST_F(EditorFiles, PovIdentifiers) {
    struct Case {
        const char* name;
        const char* identifier;
    } cases[] = {{"models/tree.zm", "_tree"}, {"@models/tree.zm", "_tree"}, {"9post.png", "_9post"},
                 {"rock-1.zm", "rock_1"},     {"a.b.c", "a_b"},            {"@t/x.ppm", "_x"},
                 {"noext", "noext"},          {"x/.hidden", "_"},          {"", "_"}};
    std::string path = roots.base + "identifiers";
    for (const Case& c : cases) {
        // The mode "wb" empties the file on each pass, so one path serves all the cases.
        Stream* s = open_stream(path.c_str(), "wb");
        ASSERT_NE(s, nullptr);
        pov_identifier(s, c.name);
        ASSERT_TRUE(close_stream(s));
        EXPECT_EQ(read_fixture_file(path), c.identifier) << c.name;
    }
}

TEST_F(EditorFiles, PovSceneMatchesItsGoldenFile) {
    press('p');
    EXPECT_EQ(editor_state.status_text, std::string("Pov!"));
    std::string pov = saved("track.pov");
    // The golden file lies beside this source file, so the source tree must still be at the path
    // it was compiled from.
    std::string source = __FILE__;
    std::string golden_path = source.substr(0, source.rfind('/') + 1) + "editor_track.pov";
    // With the variable set, the golden file is rewritten first and the comparison below then
    // passes by itself. Set it when the scene format is meant to change, and read the difference
    // afterwards.
    if (getenv("DV_WRITE_GOLDEN")) write_fixture_file(golden_path, pov);
    EXPECT_EQ(pov, read_fixture_file(golden_path));
    // Two models: _9post_a (three statues) and rock_1, a union of its two
    // parts; four statue objects; the textured ones with their image type.
    EXPECT_EQ(count_of(pov, "#declare _9post_a = mesh2 {"), 1);
    EXPECT_EQ(count_of(pov, "#declare rock_1 = union {\nmesh2 {"), 1);
    // One mesh for _9post_a and two inside the union of rock_1.
    EXPECT_EQ(count_of(pov, "mesh2 {"), 3);
    EXPECT_EQ(count_of(pov, "\tobject {\n\t\t"), 4);
    EXPECT_EQ(count_of(pov, "image_map { ppm \"t/x.ppm\"}"), 1);
    EXPECT_EQ(count_of(pov, "image_map { png \"fixture/cone.png\"}"), 1);
    EXPECT_EQ(count_of(pov, "\t_9bush_b()\n"), 1);
    EXPECT_EQ(count_of(pov, "\t_tree()\n"), 1);
    // Without statues: billboards and ground only.
    clear_track_objects();
    // The second export replaces the first file, so the counts below see the new scene alone.
    press('p');
    pov = saved("track.pov");
    EXPECT_EQ(count_of(pov, "#declare statues"), 0);
    // The billboards union is declared even with nothing in it, while the statues get no
    // declaration at all.
    EXPECT_EQ(count_of(pov, "#declare billboards = union {\n}\n"), 1);
    EXPECT_EQ(count_of(pov, "#declare ground = height_field {"), 1);
}

// The scene that includes track.pov: a macro per billboard texture (before
// the file calls them), the ground, the statues, a camera and a light.
const char* const POV_SCENE =
    "#macro _tree() sphere { <0, 3, 0>, 3 pigment { rgb <0.1, 0.6, 0.1> } } #end\n"
    "#macro _9bush_b() sphere { <0, 1, 0>, 1.5 pigment { rgb <0.3, 0.5, 0.1> } } #end\n"
    "#include \"track.pov\"\n"
    "camera { location <200, 120, 60> look_at <160, 0, 140> }\n"
    "light_source { <1000, 2000, -500> color rgb 1 }\n"
    "background { rgb <0.5, 0.7, 1> }\n"
    "object { ground pigment { gradient y color_map { [0 rgb <0.3, 0.2, 0.1>] [1 rgb <0.6, 0.8, 0.3>] } "
    "scale 40 } }\n"
    "object { statues scale 4 }\n"
    "object { billboards }\n";

TEST_F(EditorFiles, PovRayRendersTheScene) {
    // The renderer is an outside program, so a machine without it skips the test and does not fail
    // it.
    if (system("command -v povray >/dev/null 2>&1") != 0) GTEST_SKIP() << "povray is not installed";
    // Every texture the track names, as a plain file where it is named.
    std::vector<unsigned char> pixels(16 * 16 * 3);
    // Multiplying by 37 and keeping the low byte gives 0, 37, 74 and so on, wrapping from 222 to
    // 3, so the textures are not of one colour.
    for (size_t k = 0; k < pixels.size(); k++) pixels[k] = (unsigned char)(k * 37);
    for (const char* name : {"fixture/cone.png", "fixture/rock.png", "fixture/tree.png", "fixture/9bush-b.png"})
        ASSERT_TRUE(write_png_rgb((roots.game + name).c_str(), pixels.data(), 16, 16)) << name;
    press('s');
    ASSERT_EQ(editor_state.status_text, std::string("Saved!"));
    press('p');
    ASSERT_EQ(editor_state.status_text, std::string("Pov!"));
    std::string track = roots.user + EDITOR_TRACK + "/";
    ASSERT_TRUE(write_fixture_file(track + "scene.pov", POV_SCENE));
    std::string image = roots.base + "scene.png";
    // Runs inside the track folder, with that folder and the user and game roots as library paths,
    // so that the texture names in the scene can be found under any of them. -D turns the preview
    // window off, and the renderer's output goes to a file that is shown if the command fails.
    std::string command = "cd '" + track + "' && povray +W160 +H120 -D +L'" + track + "' +L'" + roots.user + "' +L'" +
                          roots.game + "' +Iscene.pov +O'" + image + "' >'" + roots.base + "povray.txt' 2>&1";
    ASSERT_EQ(system(command.c_str()), 0) << read_fixture_file(roots.base + "povray.txt");
    unsigned char* rgb = nullptr;
    int width = 0, height = 0, channels = 0;
    char* text = nullptr;
    ASSERT_TRUE(read_png(image.c_str(), &rgb, &width, &height, &channels, &text));
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 120);
    std::set<int> colours;
    // Steps by the channel count, so an image with alpha is read correctly too. The three colour
    // bytes are packed into one int to be counted as a single value.
    for (int k = 0; k < width * height; k++)
        colours.insert(rgb[k * channels] << 16 | rgb[k * channels + 1] << 8 | rgb[k * channels + 2]);
    EXPECT_GT(colours.size(), 50u) << "the image is not uniform";
    // The pixels and the text from read_png belong to the caller.
    free(rgb);
    free(text);
}

TEST_F(EditorFiles, ClashingAndUnquotableNamesInThePovScene) {
    // The same file name as a model already on the track but in another folder: both give the
    // identifier _9post_a, so the later one must get a number.
    write_fixture_file(roots.game + "other/9post-a.zm", "ZM1\n" + triangle_part(2));
    write_fixture_file(roots.game + "cone.zm", "ZM1\n" + triangle_part(3));
    add_statue(10, 0, 10, 0, "@other/9post-a.zm", "@bad\"name.png", nullptr);
    add_statue(20, 0, 20, 0, "@cone.zm", "@back\\slash.ppm", nullptr);
    ASSERT_TRUE(export_pov());
    std::string pov = saved("track.pov");
    EXPECT_EQ(count_of(pov, "#declare _9post_a = "), 1);
    EXPECT_EQ(count_of(pov, "#declare _9post_a_2 = "), 1) << "two models never share a declaration";
    EXPECT_EQ(count_of(pov, "#declare cone_2 = "), 1) << "a word of the scene language is taken";
    // A quote or a backslash would break the quoted file name in the scene, so these textures must
    // not appear in it. Their statues still do: four from the track and two added here make six
    // objects.
    EXPECT_EQ(count_of(pov, "bad\""), 0);
    EXPECT_EQ(count_of(pov, "slash"), 0);
    EXPECT_EQ(count_of(pov, "\tobject {\n\t\t"), 6);
}

TEST_F(EditorFiles, ASaveReadsBackAndSavesAgainByteForByte) {
    // Edits: a raised hill, painted tiles, a moved gradient.
    editor_state.mode = MODE_RAISE;
    zoom_option.value = 0;
    // Sample 128 is world 256 at 2 ft a cell, the centre of the first stroke. It is read before
    // the stroke to have a height to compare with.
    float hill_foot = height_at(128, 128);
    stroke(256, 256, 64);
    stroke(300, 200, 1);
    press(8);   // the second stroke undone
    terrain_store.tile_map[77] = 1;
    // 210.5 survives being written as decimal text and read back, which allows the exact
    // comparison after the reload.
    grow_array_item<Gradient>(&editor_state.gradients, 0)->x1 = 210.5f;
    // Copied after the undo and before the save, so these are the heights the files should give
    // back.
    std::vector<float> edited(terrain_store.heights,
                              terrain_store.heights + terrain_store.grid_size * terrain_store.grid_size);
    std::vector<uint8_t> tiles(terrain_store.tile_map, terrain_store.tile_map + 128 * 128);
    press('s');
    EXPECT_EQ(editor_state.status_text, std::string("Saved!"));
    // Saving clears the unsaved bit and leaves the changed bit set; a reload clears both.
    EXPECT_EQ(terrain_store.dirty, TERRAIN_CHANGED);
    auto first = saved_files();
    press('s');
    EXPECT_EQ(saved_files(), first) << "two saves without a reload are identical";

    ASSERT_TRUE(load_editor_track(EDITOR_TRACK));
    // Heights are stored as 65536 levels between the lowest and the highest, so a reloaded height
    // may be off by about one level. With a range of 8 ft a level is about 0.00012 ft.
    float step = (terrain_store.max_height - terrain_store.min_height) / 65535;
    for (size_t k = 0; k < edited.size(); k++)
        ASSERT_NEAR(terrain_store.heights[k], edited[k], step * 1.01f) << k;
    EXPECT_EQ(std::vector<uint8_t>(terrain_store.tile_map, terrain_store.tile_map + 128 * 128), tiles);
    EXPECT_GT(height_at(128, 128), hill_foot + 7.9f) << "the hill is there";
    // World (300, 200) is sample (150, 100), the centre of the undone stroke. The row comes first
    // in the index, with 257 samples to a row.
    EXPECT_LT(fabsf(height_at(150, 100) - edited[100 * 257 + 150]), step * 1.01f) << "the undone stroke is not";
    ASSERT_EQ(editor_state.gradients.count, 1);
    EXPECT_EQ(grow_array_item<Gradient>(&editor_state.gradients, 0)->x1, 210.5f);
    EXPECT_EQ(terrain_store.dirty, 0);
    press('s');
    // Heights already rounded to a level must round to the same level again, or the track would
    // drift with each load and save.
    EXPECT_EQ(saved_files(), first) << "saving the reloaded track changes no byte";
}

class FailingSaves : public EditorFiles {
protected:
    void edit() {
        editor_state.mode = MODE_RAISE;
        stroke(256, 256, 1);
    }
};

TEST_F(FailingSaves, AFileWhereTheTrackFolderShouldBe) {
    // The track comes from an archive; where a save would make its folder,
    // in the home folder and in the game data, plain files stand.
    std::vector<std::pair<std::string, std::string>> members;
    std::string folder = roots.game + EDITOR_TRACK + "/";
    // The files are read into memory before the folder is removed below, as the archive is built
    // from these copies.
    for (const char* f : {"terrain.hf", "shading.ppm", "tilemap", "texturelist", "lighting", "timing_gates",
                          "statues", "billboards", "edinfo"})
        members.push_back({std::string(EDITOR_TRACK) + "/" + f, read_fixture_file(folder + f)});
    free_track();
    remove_fixture_tree(folder);
    ASSERT_TRUE(write_fixture_file(roots.game + "edtrack.saf", make_saf(members)));
    ASSERT_TRUE(write_fixture_file(roots.game + EDITOR_TRACK, "in the way"));
    ASSERT_TRUE(write_fixture_file(roots.user + EDITOR_TRACK, "in the way"));
    // The file system has to look at the folders again, or it would not know the new archive.
    reset_file_system_for_tests();
    ASSERT_TRUE(load_editor_track(EDITOR_TRACK));
    // The gradient can now come from the archive alone, which shows that edinfo was read from
    // there.
    ASSERT_EQ(editor_state.gradients.count, 1);
    edit();
    clear_message_ring();
    press('s');
    EXPECT_EQ(editor_state.status_text, std::string("Save failed!"));
    // The edits must still count as unsaved, so that they are not taken for safely stored.
    EXPECT_EQ(terrain_store.dirty & TERRAIN_UNSAVED, TERRAIN_UNSAVED);
    EXPECT_EQ(read_fixture_file(roots.user + EDITOR_TRACK), "in the way");
    EXPECT_EQ(read_fixture_file(roots.game + EDITOR_TRACK), "in the way");
    EXPECT_TRUE(message_logged("Can't open 'edinfo'"));
    EXPECT_TRUE(message_logged("billboards"));
    press('p');
    EXPECT_EQ(editor_state.status_text, std::string("Pov failed!"));
}

TEST_F(FailingSaves, AFullDisk) {
    // A good save and export first, so that there are old files for the failing save to spare.
    press('s');
    ASSERT_EQ(editor_state.status_text, std::string("Saved!"));
    ASSERT_TRUE(export_pov());
    auto before = saved_files();
    std::string pov = saved("track.pov");
    edit();
    // Together with the stroke this makes the new contents differ from the old, so a file that was
    // wrongly replaced would show.
    grow_array_item<Gradient>(&editor_state.gradients, 0)->x1 = 150;
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    fflush(nullptr);
    // The size limit is set in a child process, so the parent can still write files. Failed checks
    // in the child would not reach the parent's test results, so the findings travel back as bits
    // of the exit code.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error, as it would on a full disk.
        signal(SIGXFSZ, SIG_IGN);
        // Smaller than any file the save writes.
        struct rlimit limit = {64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        clear_message_ring();
        press('s');
        int code = strcmp(editor_state.status_text, "Save failed!") == 0 ? 1 : 0;
        code |= (terrain_store.dirty & TERRAIN_UNSAVED) ? 2 : 0;
        code |= message_logged("Can't") || message_logged("failed") ? 4 : 0;
        press('p');
        code |= strcmp(editor_state.status_text, "Pov failed!") == 0 ? 8 : 0;
        // Leaves at once, without running the fixture's teardown or the rest of the test program a
        // second time in the child.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // All four bits together make 15. A result of 13, for example, means that the unsaved bit was
    // lost while the other three checks held.
    EXPECT_EQ(WEXITSTATUS(status), 15) << "1 status, 2 unsaved bit, 4 messages, 8 pov status";
    EXPECT_EQ(saved_files(), before);
    EXPECT_EQ(saved("track.pov"), pov);
}

}  // namespace
