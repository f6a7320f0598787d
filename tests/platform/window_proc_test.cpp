// The window procedure's translation of SDL's input into the game's events,
// fed with made-up SDL events (no display needed).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/velk.h"

namespace {

// Hand-built SDL events go straight into velk_window_proc on a VelkWindow that is merely
// constructed, so no real window is opened. The queue this fills is then drained through
// velk_next_event and compared as a whole list, which makes order and surplus events count as much
// as the values. Each group of events is drained before the next is fed in, since leftovers would
// spoil the following comparison.
struct Ev {
    int code, pressed;
    bool operator==(const Ev& o) const { return code == o.code && pressed == o.pressed; }
};

// Empties the queue while reading it, so each comparison covers just the events since the previous
// call.
std::vector<Ev> taken(VelkWindow* w) {
    std::vector<Ev> out;
    int c, p;
    while (velk_next_event(w, &c, &p)) out.push_back({c, p});
    return out;
}

// The zeroed union leaves keysym.sym at 0, so the characters the test expects can come only from
// the scan code.
SDL_Event key(Uint32 type, SDL_Scancode sc, int repeat = 0) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = type;
    e.key.keysym.scancode = sc;
    e.key.repeat = Uint8(repeat);
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

TEST(WindowProc, KeysGiveScanCodesAndTheControlCharacters) {
    VelkWindow* w = new VelkWindow();
    // A code is 0x1000 plus the set-1 scan code, with 0x100 more for extended keys: Return and
    // keypad Enter share 0x1c, giving 0x101c and 0x111c.
    struct Case {
        SDL_Scancode sc;
        int code, character;  // -1: no character event
    } cases[] = {
        {SDL_SCANCODE_BACKSPACE, 0x100e, 8}, {SDL_SCANCODE_TAB, 0x100f, 9},
        {SDL_SCANCODE_RETURN, 0x101c, 13},   {SDL_SCANCODE_KP_ENTER, 0x111c, 13},
        {SDL_SCANCODE_ESCAPE, 0x1001, 27},   {SDL_SCANCODE_DELETE, 0x1153, 127},
        {SDL_SCANCODE_LEFT, 0x114b, -1},     {SDL_SCANCODE_RCTRL, 0x111d, -1},
    };
    for (const Case& c : cases) {
        SDL_Event down = key(SDL_KEYDOWN, c.sc), up = key(SDL_KEYUP, c.sc);
        velk_window_proc(w, &down);
        velk_window_proc(w, &up);
        std::vector<Ev> want = {{c.code, 1}};
        // The character falls between the press and release of its key and has no release of its
        // own.
        if (c.character >= 0) want.push_back({c.character, 1});
        want.push_back({c.code, 0});
        EXPECT_EQ(taken(w), want) << c.sc;
    }
    // Holding a key: repeated presses (each with its character), one release.
    SDL_Event d1 = key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE), d2 = key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, 1),
              u = key(SDL_KEYUP, SDL_SCANCODE_BACKSPACE), unknown = key(SDL_KEYDOWN, SDL_SCANCODE_UNKNOWN);
    velk_window_proc(w, &d1);
    velk_window_proc(w, &d2);
    velk_window_proc(w, &unknown);  // no scan code: no event
    velk_window_proc(w, &u);
    std::vector<Ev> held = {{0x100e, 1}, {8, 1}, {0x100e, 1}, {8, 1}, {0x100e, 0}};
    EXPECT_EQ(taken(w), held);
    delete w;
}

TEST(WindowProc, TextGivesLatin1CharactersAndButtonsTheMouseCodes) {
    VelkWindow* w = new VelkWindow();
    SDL_Event t;
    memset(&t, 0, sizeof t);
    t.type = SDL_TEXTINPUT;
    strcpy(t.text.text, "a\xc3\xa9\xe2\x82\xac!");  // a, e-acute, euro sign (not Latin-1), !
    velk_window_proc(w, &t);
    // The bytes c3 a9 decode to 0xe9, which fits in Latin-1; e2 82 ac decode to 0x20ac, which is
    // dropped without losing the character after it.
    std::vector<Ev> text = {{'a', 1}, {0xe9, 1}, {'!', 1}};
    EXPECT_EQ(taken(w), text);

    const Uint8 buttons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT, SDL_BUTTON_X1};
    for (Uint8 b : buttons)
        for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
            SDL_Event e;
            memset(&e, 0, sizeof e);
            e.type = type;
            e.button.button = b;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            velk_window_proc(w, &e);
        }
    // The X1 button was fed in too, and must leave no entry here.
    std::vector<Ev> mouse = {{0x2000, 1}, {0x2000, 0}, {0x2001, 1}, {0x2001, 0}, {0x2002, 1}, {0x2002, 0}};
    EXPECT_EQ(taken(w), mouse);

    // The close box asks once; SDL's own quit that follows adds nothing.
    SDL_Event close, quit;
    memset(&close, 0, sizeof close);
    memset(&quit, 0, sizeof quit);
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    quit.type = SDL_QUIT;
    velk_window_proc(w, &close);
    velk_window_proc(w, &quit);
    std::vector<Ev> closing = {{VELK_CODE_CLOSE, 1}};
    EXPECT_EQ(taken(w), closing);

    // Once the window is closing nothing more is queued.
    w->close_flag = 1;
    velk_window_proc(w, &close);
    EXPECT_TRUE(taken(w).empty());
    delete w;
}

}  // namespace
