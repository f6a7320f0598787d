// Names of keys, buttons and axes, their aliases and the interned copies of
// every name the platform layer hands out.
//
// Key names come from the keyboard layout (through the backend) and from a
// fixed English table; both are searched exactly first and loosely after
// (case, blanks and '_' do not matter), so a configuration written under
// another layout still binds.  Device buttons are named
// "<device> button <n>" (also read as "<device>.key[n]"), axes
// "<device> axis <n>" (also "<device>.axis[n]").
#pragma once

struct VelkWindow;

// 1 with the code of the named key or button; 0 leaves the code unchanged.
int velk_key_code(VelkWindow* window, int* code, const char* name);
// The interned name of a code, or NULL (characters and unknown codes).
const char* velk_key_name(VelkWindow* window, int code);

// 1 when added; 0 when the name already has an alias (logged) or memory
// ran out.
int velk_alias(const char* name, const char* value);
// The newest alias value of exactly this name, or the name itself.
const char* velk_resolve_alias(const char* name);
// The one stored copy equal to the text; NULL when memory ran out.
const char* velk_intern(const char* text);
// 0 when loosely equal, else the difference of the first unequal bytes.
int velk_loose_compare(const char* a, const char* b);

// Forgets the key-name cache (rebuilt from the backend at the next lookup).
void velk_reset_key_names();
