// The log file and the platform options.
//
// One text log per process.  Where it goes is decided by the first message
// logged: a message that begins with "VELK_LOGFILE=" names the file (the
// rest of the text is the path, taken literally and never formatted; the
// environment variable VELK_LOGFILE, when set, wins over it), and
// VELK_LOGFILE_FLAGS may give the open mode.  A path that begins with ">>"
// appends, one ">" truncates (the default).  Every written line carries the
// prefix "[h:mm:ss.cc] " of the platform clock; hours do not wrap.
//
// A message whose first byte is 0x13 is a control message and never
// written: "\x13" "FLUSH" turns flushing (and committing to disk) after every
// line on, "\x13" "NOFLUSH" turns it off.  Flushing starts on.
//
// The platform options are read from the environment variable VELK_OPTIONS,
// a run of bracketed entries such as "[threaded:on][sound-rate:44100]".
#pragma once

// Writes one printf-style message; the message supplies its own line end.
// Pass a naming message as the format itself: velk_log(text) with
// text = "VELK_LOGFILE=" + path; such a text is never formatted.
// A NULL format closes the log for good.
void velk_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Closes the log file; nothing is logged afterwards.
void velk_close_log();

// Logs "Error: %s\n" with the text.
void velk_error(const char* text);

// The option's value as 1 ("yes" or "on") or 0 ("no" or "off"), or the
// default when it is not given or not readable (the latter is logged).
int velk_option_bool(const char* name, int default_value);

// The option's integer value, or the default when it is not given or has no
// digits (the latter is logged).
int velk_option_int(const char* name, int default_value);
