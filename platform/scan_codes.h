// Keyboard scan codes: SDL's key positions translated to the set-1 scan
// codes of the key events (extended keys + 0x100), so that key codes and
// names read the same on every keyboard driver.
#pragma once

// The scan code of an SDL scancode, or 0 when the key has none.
int velk_scan_code_from_sdl(int sdl_scancode);
// The SDL scancode of a scan code (0..0x1ff), or 0 (unknown) when none.
int velk_sdl_from_scan_code(int scan_code);
