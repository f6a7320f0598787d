// Streams: reading plain files, archive members and gzip files through one
// record, writing through a temporary name, and the scanf-like reader.
#include "engine/streams.h"

#include "engine/file_system.h"
#include "engine/core_utils.h"

#include <limits.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

// Gives callers one way to read bytes, whether they come straight from a file, from a limited
// stretch of one or through inflate, and one way to write. take_byte and read_bytes draw on the
// source, and read_char and peek_char add a single byte of pushback. The scanning code looks ahead
// only through these two, so the byte that ends a number is still there for the next call. Writers
// note any error in the stream's failed flag, and close_stream uses that flag to decide whether a
// temporary file takes over the final name.
const uint32_t PLAIN_LIMIT = 2147483647u;

// The static is set up on the first call and shared afterwards. It keeps the decimal point a '.'
// whatever locale the process uses.
locale_t c_locale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return loc;
}

// One line in the message log: "Warning: " what " " name.
void report_problem(const char* what, const char* name) {
    char line[1024];
    // Cutting the name at 900 bytes keeps the newline inside the buffer: with "Can't write" the
    // line is at most 9 + 11 + 1 + 900 + 1 = 922 characters.
    snprintf(line, sizeof(line), "Warning: %s %.900s\n", what, name ? name : "?");
    show_message(line);
}

// Works on a half-filled record too: calloc leaves unset names null, and free accepts null.
void free_names(Stream* s) {
    free(s->final_path);
    free(s->temp_path);
    free(s->source_name);
    s->final_path = s->temp_path = s->source_name = nullptr;
}

// One byte from the source (not the pushback), or -1.
inline int take_byte(Stream* s) {
    if (s->inflating) {
        unsigned char c;
        // Bytes between output_read and next_out are already inflated and are handed out first;
        // inflate_read is called only when they are used up.
        if (s->output_read < s->inflater.next_out) {
            c = *s->output_read++;
        } else if (inflate_read(s, &c, 1) != 1) {
            return -1;
        }
        s->position++;
        return c;
    }
    // The limit ends the data at the member's last byte even though the file itself may go on.
    if (s->position < s->limit) {
        int c = getc_unlocked(s->file);
        if (c != EOF) {
            s->position++;
            return c;
        }
    }
    return -1;
}

}  // namespace

// On failure the file is already closed and s->file is null, so the caller must not close it
// again. A start of 0 with PLAIN_LIMIT means a whole plain file; no seek is made then and the file
// stays at its current position.
int setup_stream(Stream* s, FILE* file, int32_t member_start, uint32_t limit) {
    s->file = file;
    s->member_start = member_start;
    s->limit = limit;
    s->position = 0;
    s->pushback = -1;
    s->inflating = 0;
    s->at_end = 0;
    s->failed = 0;
    if (member_start != 0 || limit != PLAIN_LIMIT) {
        if (member_start < 0 || fseeko(file, (off_t)member_start, SEEK_SET) != 0) {
            fclose(file);
            s->file = nullptr;
            return 0;
        }
    }
    return 1;
}

Stream* open_stream(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    Stream* s = (Stream*)calloc(1, sizeof(Stream));
    if (!s) return nullptr;
    // Zero from calloc would count as a waiting byte of value 0; -1 means that nothing is pushed
    // back.
    s->pushback = -1;
    s->source_name = strdup(name);
    if (!s->source_name || !open_data_file(s, name, mode)) {
        free_names(s);
        free(s);
        return nullptr;
    }
    return s;
}

// For a file written through a temporary name the order matters: flush, sync and close come before
// the rename, so the final name never refers to half-written data. Any error on the way, or an
// earlier one kept in failed, removes the temporary file and leaves what stood under the final
// name. The record is freed whatever the result.
int close_stream(Stream* s) {
    if (!s) return 0;
    int ok = !s->failed;
    if (s->inflating) inflateEnd(&s->inflater);
    if (s->file) {
        if (s->temp_path) {
            if (fflush(s->file) != 0 || ferror(s->file)) ok = 0;
            if (ok && fsync(fileno(s->file)) != 0) ok = 0;
        }
        // fclose may still write buffered data, so its result counts as well.
        if (fclose(s->file) != 0) ok = 0;
    }
    if (s->temp_path) {
        if (ok && rename(s->temp_path, s->final_path) != 0) ok = 0;
        if (ok) sync_folder_of(s->final_path);   // the new name, kept over a power cut
        if (!ok) {
            remove(s->temp_path);
            report_problem("Can't write", s->final_path);
        }
    }
    free_names(s);
    free(s);
    return ok;
}

// The way to abandon a write: the temporary file is removed without a rename, so the final name
// isn't touched.
void discard_stream(Stream* s) {
    if (!s) return;
    if (s->inflating) inflateEnd(&s->inflater);
    if (s->file) fclose(s->file);
    if (s->temp_path) remove(s->temp_path);
    free_names(s);
    free(s);
}

int stream_failed(const Stream* s) {
    return s ? s->failed : 1;
}

int read_char(Stream* s) {
    // position stays as it is here, because take_byte counted this byte when it was peeked.
    if (s->pushback >= 0) {
        int c = s->pushback;
        s->pushback = -1;
        return c;
    }
    return take_byte(s);
}

int peek_char(Stream* s) {
    // At the end of the data take_byte gives -1, which leaves the pushback empty, so the next peek
    // asks the source again.
    if (s->pushback < 0) s->pushback = take_byte(s);
    return s->pushback;
}

// Keeps the newline, as fgets does. A line longer than size - 1 bytes is continued by the next
// call, and a last line without a newline is still returned. With size 1 nothing is read and the
// result is an empty string.
char* read_line(Stream* s, char* buffer, int size) {
    if (size <= 0) return nullptr;
    int n = 0;
    while (n < size - 1) {
        int c = read_char(s);
        if (c < 0) {
            if (n == 0) return nullptr;
            break;
        }
        buffer[n++] = (char)c;
        if (c == '\n') break;
    }
    buffer[n] = 0;
    return buffer;
}

int read_bytes(Stream* s, void* buffer, int count) {
    if (count <= 0) return 0;
    unsigned char* out = (unsigned char*)buffer;
    int delivered = 0;
    // A peeked byte goes out first and is already included in position. With one waiting, count
    // 10, position 95 and limit 100, room is 5, so 1 + 5 = 6 bytes are delivered and position ends
    // at 100.
    if (s->pushback >= 0) {
        out[0] = (unsigned char)s->pushback;
        s->pushback = -1;
        delivered = 1;
        count--;
    }
    uint32_t room = s->limit - s->position;
    uint32_t n = (uint32_t)count < room ? (uint32_t)count : room;
    if (n == 0) return delivered;
    int got;
    if (s->inflating)
        got = inflate_read(s, out + delivered, (int)n);
    else
        got = (int)fread(out + delivered, 1, n, s->file);
    s->position += (uint32_t)got;
    return delivered + got;
}

int seek_stream(Stream* s, uint32_t offset) {
    // While inflating, position counts inflated bytes, which say nothing about a place in the
    // file. An offset equal to the limit is refused too.
    if (s->inflating || offset >= s->limit) return 0;
    // The waiting byte belongs to the old place and must not be read at the new one.
    s->pushback = -1;
    if (fseeko(s->file, (off_t)s->member_start + (off_t)offset, SEEK_SET) != 0) return 0;
    s->position = offset;
    return 1;
}

int write_char(Stream* s, int byte) {
    if (fputc(byte, s->file) == EOF) {
        // The flag stays set even if later writes succeed, so close_stream won't put an incomplete
        // file under the final name.
        s->failed = 1;
        return 0;
    }
    return 1;
}

int write_text(Stream* s, const char* text) {
    int r = fputs(text, s->file);
    if (r < 0) s->failed = 1;
    return r;
}

int write_bytes(Stream* s, const void* data, int count) {
    if (count <= 0) return 0;
    size_t n = fwrite(data, 1, (size_t)count, s->file);
    if (n != (size_t)count) s->failed = 1;
    return (int)n;
}

int vprint_formatted(Stream* s, const char* format, va_list args) {
    locale_t c = c_locale();
    // uselocale changes the calling thread only, and the old locale is put back before returning,
    // so other code keeps its own number format.
    locale_t old = c ? uselocale(c) : (locale_t)0;
    int r = vfprintf(s->file, format, args);
    if (c) uselocale(old);
    if (r < 0) s->failed = 1;
    return r;
}

int print_formatted(Stream* s, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int r = vprint_formatted(s, format, args);
    va_end(args);
    return r;
}

int flush_stream(Stream* s) {
    int r = fflush(s->file);
    if (r != 0) s->failed = 1;
    return r;
}

// ---- the scanf-like reader -------------------------------------------------

namespace {

// The two failures differ only while nothing has been stored: scan_formatted then returns -1 for
// SCAN_END and 0 for SCAN_NO_MATCH. After a stored item both give the count so far.
enum ScanResult { SCAN_OK, SCAN_NO_MATCH, SCAN_END };

// Stands in for a width the format leaves out.
const int DEFAULT_WIDTH = 1000000;

inline bool is_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// 99 is above every base, so any other byte, and the -1 at the end of the data, stops a number. A
// 'g' gives 16, which base 16 refuses.
inline int digit_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// Skips whitespace; 0 when the data ended.
bool skip_space(Stream* s) {
    for (;;) {
        int c = peek_char(s);
        if (c < 0) return false;
        if (!is_space(c)) return true;
        read_char(s);
    }
}

// base 0: as %i, from the prefix.
ScanResult scan_integer(Stream* s, int base, int width, uint32_t* out) {
    // Sign and prefix bytes count against the width as well as the digits.
    int taken = 0;
    bool negative = false;
    int c = peek_char(s);
    if (c < 0) return SCAN_END;
    if (c == '-' || c == '+') {
        negative = (c == '-');
        read_char(s);
        taken++;
        c = peek_char(s);
        // A digit must follow the sign within the width. With base 0 the test is against 10,
        // because a prefix also begins with a decimal digit.
        if (taken >= width || c < 0 || digit_value(c) >= (base ? base : 10)) return SCAN_NO_MATCH;
    }
    uint32_t value = 0;
    bool any = false;
    if (base == 0) {
        if (c >= '1' && c <= '9') {
            base = 10;
        } else if (c == '0') {
            read_char(s);
            taken++;
            // The leading 0 is already a complete number, so "0" gives 0, while "017" goes on in
            // octal to 15.
            any = true;
            base = 8;
            c = peek_char(s);
            if (taken < width && (c == 'x' || c == 'X')) {
                read_char(s);
                taken++;
                base = 16;
                any = false;
                c = peek_char(s);
                // After "0x" a hexadecimal digit is required: "0x1f" gives 31, "0xg" is no match.
                if (taken >= width || c < 0 || digit_value(c) >= 16) return SCAN_NO_MATCH;
            }
        } else {
            return SCAN_NO_MATCH;
        }
    }
    while (taken < width) {
        c = peek_char(s);
        if (c < 0) break;
        int d = digit_value(c);
        if (d >= base) break;
        read_char(s);
        taken++;
        // Unsigned arithmetic wraps modulo 2^32 instead of overflowing, so 4294967295 read with %d
        // is stored as -1. A minus sign is applied the same way: -5 becomes 4294967291, which the
        // caller's cast turns back into -5.
        value = value * (uint32_t)base + (uint32_t)d;
        any = true;
    }
    if (!any) return SCAN_NO_MATCH;
    *out = negative ? 0u - value : value;
    return SCAN_OK;
}

// The number is read into a compact text (significant digits and a decimal
// exponent) and converted with the C library in the C locale.  Digits past
// the first MAX_DIGITS are not kept, but when any of them is not zero a
// single 1 stands for them: the text then lies strictly between the same two
// 800-digit neighbours as the number itself.  No point halfway between two
// floats or two doubles lies strictly between such neighbours (those points
// have at most 768 significant digits), so float and double round correctly
// however long the number is.  A long double is rounded correctly for up to
// 800 significant digits; beyond that its last bit may be off.
const int MAX_DIGITS = 800;

// kind selects the result: 0 float, 1 double, 2 long double; only the matching pointer is written.
// The number is gathered as an integer and a power of ten: "12.50" gives digits 1250 and exponent
// -2, hence 1250 / 100 = 12.5.
ScanResult scan_float(Stream* s, int width, int kind, long double* out_ld, double* out_d,
                      float* out_f) {
    int taken = 0;
    bool negative = false;
    int c = peek_char(s);
    if (c < 0) return SCAN_END;
    if (c == '-' || c == '+') {
        negative = (c == '-');
        read_char(s);
        taken++;
    }
    char digits[MAX_DIGITS + 32];
    int ndigits = 0;
    long long exponent = 0;
    bool any_digit = false, seen_dot = false, dropped_nonzero = false;
    while (taken < width) {
        c = peek_char(s);
        if (c >= '0' && c <= '9') {
            read_char(s);
            taken++;
            any_digit = true;
            // Leading zeros are not kept, but after the point they still move the exponent: "0.05"
            // gives the single digit 5 with exponent -2.
            if (ndigits == 0 && c == '0') {
                if (seen_dot) exponent--;
            } else if (ndigits < MAX_DIGITS) {
                digits[ndigits++] = (char)c;
                if (seen_dot) exponent--;
            } else {
                // A digit that is not kept still makes the number ten times larger when it stands
                // before the point; after the point it only matters for the flag.
                if (!seen_dot) exponent++;
                if (c != '0') dropped_nonzero = true;
            }
        } else if (c == '.' && !seen_dot) {
            read_char(s);
            taken++;
            seen_dot = true;
        } else {
            break;
        }
    }
    if (!any_digit && !seen_dot) return SCAN_NO_MATCH;
    if (taken < width && (peek_char(s) == 'e' || peek_char(s) == 'E')) {
        read_char(s);
        taken++;
        bool eneg = false;
        c = peek_char(s);
        if (taken < width && (c == '-' || c == '+')) {
            eneg = (c == '-');
            read_char(s);
            taken++;
        }
        long long e = 0;
        while (taken < width) {
            c = peek_char(s);
            if (c < '0' || c > '9') break;
            read_char(s);
            taken++;
            // The cap keeps e at 999999999 or less however many digits follow; the rest are
            // consumed but ignored.
            if (e < 100000000) e = e * 10 + (c - '0');
        }
        exponent += eneg ? -e : e;
    }
    long double value = 0;
    double dvalue = 0;
    float fvalue = 0;
    // Short numbers, such as those of the model files, skip the text: with
    // at most 7 digits the digits are exact in a float, as is a power of ten
    // up to 10^10, and one rounded multiplication or division of two exact
    // numbers is the correctly rounded result the C library would give.
    if (kind == 0 && !dropped_nonzero && ndigits <= 7 && exponent >= -10 && exponent <= 10) {
        static const float powers[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
        // With no digits kept, as for "0.000", the mantissa stays 0 and the result is zero.
        long mantissa = 0;
        for (int i = 0; i < ndigits; i++) mantissa = mantissa * 10 + (digits[i] - '0');
        const float m = (float)mantissa;
        fvalue = exponent < 0 ? m / powers[-exponent] : m * powers[exponent];
        if (out_f) *out_f = negative ? -fvalue : fvalue;
        return SCAN_OK;
    }
    if (dropped_nonzero) {
        // One more digit makes the integer ten times larger, so the exponent drops by one to keep
        // the size of the number.
        digits[ndigits++] = '1';
        exponent--;
    }
    // Without digits the number is zero, whatever its exponent, and the values keep their initial
    // 0.
    if (ndigits > 0) {
        // The clamp limits the exponent text to 12 characters, as in "e-2000000000". With 801
        // digits and the closing zero that makes 814 of the 832 bytes in the buffer.
        if (exponent > 2000000000) exponent = 2000000000;
        if (exponent < -2000000000) exponent = -2000000000;
        snprintf(digits + ndigits, sizeof(digits) - ndigits, "e%lld", exponent);
        if (kind == 2)
            value = strtold_l(digits, nullptr, c_locale());
        else if (kind == 1)
            dvalue = strtod_l(digits, nullptr, c_locale());
        else
            fvalue = strtof_l(digits, nullptr, c_locale());
    }
    if (kind == 2 && out_ld) *out_ld = negative ? -value : value;
    if (kind == 1 && out_d) *out_d = negative ? -dvalue : dvalue;
    if (kind == 0 && out_f) *out_f = negative ? -fvalue : fvalue;
    return SCAN_OK;
}

// Bytes consumed since the call started, counting a pushed-back byte as not
// yet consumed.
inline int32_t consumed_mark(const Stream* s) {
    return (int32_t)(s->position - (s->pushback >= 0 ? 1u : 0u));
}

}  // namespace

// Walks the format and the data together, and returns the number of items stored if the whole
// format was matched. While matching goes on result stays -2; setting it to anything else ends the
// loop and becomes the return value. What was consumed before a failure is not given back.
int scan_formatted(Stream* s, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int count = 0;
    const int32_t start_mark = consumed_mark(s);
    const unsigned char* f = (const unsigned char*)format;
    int result = -2;  // -2: still walking
    while (*f && result == -2) {
        int fc = *f;
        if (is_space(fc)) {
            // Space in the format matches any amount of white space, including none, so the end of
            // the data is no failure here.
            skip_space(s);
            f++;
            continue;
        }
        if (fc != '%') {
            int c = peek_char(s);
            if (c < 0 || c != fc) {
                // A literal that doesn't match gives -1 even after stored items: "%d,%d" on "5;6"
                // stores 5 and returns -1. Callers should compare the result with the full count
                // they expect.
                result = -1;
                break;
            }
            read_char(s);
            f++;
            continue;
        }
        f++;
        int width = 0;
        bool suppress = false, half = false;
        int longs = 0;
        for (;; f++) {
            if (*f >= '0' && *f <= '9') {
                // Once the width reaches a million further digits are ignored, so it stays below
                // ten million and can't overflow.
                if (width < DEFAULT_WIDTH) width = width * 10 + (*f - '0');
            } else if (*f == '*') {
                suppress = true;
            } else if (*f == 'h') {
                half = true;
            } else if (*f == 'l') {
                longs++;
            } else if (*f == 'L' || *f == 'q') {
                longs = 2;
            } else {
                break;
            }
        }
        int conv = *f;
        if (conv == 0) break;
        f++;
        ScanResult r = SCAN_OK;
        switch (conv) {
        case '%': {
            int c = peek_char(s);
            if (c != '%') {
                result = -1;
                continue;
            }
            read_char(s);
            // This continues the outer loop and skips the counting after the switch, so "%%" is
            // not an item.
            continue;
        }
        case 'd': case 'i': case 'o': case 'x': case 'X': {
            int base = conv == 'd' ? 10 : conv == 'i' ? 0 : conv == 'o' ? 8 : 16;
            uint32_t v = 0;
            // White space before the number is skipped outside the width. If the data end there,
            // the result is SCAN_END.
            r = skip_space(s) ? scan_integer(s, base, width ? width : DEFAULT_WIDTH, &v) : SCAN_END;
            if (r == SCAN_OK && !suppress) {
                // Only h changes the size stored. An l has no effect on integers, so the argument
                // must point to 32 bits even for %ld.
                if (half)
                    *va_arg(args, int16_t*) = (int16_t)(uint16_t)v;
                else
                    *va_arg(args, int32_t*) = (int32_t)v;
            }
            break;
        }
        case 'f': {
            // %f stores a float, %lf a double, and %Lf or %llf a long double.
            int kind = longs >= 2 ? 2 : longs;
            long double ld = 0;
            double d = 0;
            float fl = 0;
            r = skip_space(s) ? scan_float(s, width ? width : DEFAULT_WIDTH, kind, &ld, &d, &fl)
                              : SCAN_END;
            if (r == SCAN_OK && !suppress) {
                if (kind == 2)
                    *va_arg(args, long double*) = ld;
                else if (kind == 1)
                    *va_arg(args, double*) = d;
                else
                    *va_arg(args, float*) = fl;
            }
            break;
        }
        case 's': {
            int w = width ? width : DEFAULT_WIDTH;
            if (!skip_space(s)) {
                r = SCAN_END;
                break;
            }
            // The buffer needs room for the width plus the closing zero.
            char* out = suppress ? nullptr : va_arg(args, char*);
            int n = 0;
            while (n < w) {
                int c = peek_char(s);
                if (c < 0 || is_space(c)) break;
                read_char(s);
                if (out) out[n] = (char)c;
                n++;
            }
            if (out) out[n] = 0;
            break;
        }
        case 'c': {
            // Unlike %s, this skips no white space and adds no closing zero.
            int w = width ? width : 1;
            char* out = suppress ? nullptr : va_arg(args, char*);
            for (int n = 0; n < w; n++) {
                int c = read_char(s);
                if (c < 0) {
                    r = SCAN_END;
                    break;
                }
                if (out) out[n] = (char)c;
            }
            // The next byte is only peeked at; consumed_mark leaves it out, so a following %n is
            // not affected.
            if (r == SCAN_OK) peek_char(s);
            break;
        }
        case '[': {
            bool member[256] = {false};
            bool negated = false;
            if (*f == '^') {
                negated = true;
                f++;
            }
            // A ']' directly after "[" or "[^" belongs to the set instead of closing it, so
            // "%[]x]" accepts ']' and 'x'.
            if (*f == ']') {
                member[']'] = true;
                f++;
            }
            while (*f && *f != ']') {
                // A '-' makes a range, both ends included, only when a character other than ']'
                // follows. In "[a-]" it is an ordinary member.
                if (f[1] == '-' && f[2] && f[2] != ']') {
                    for (int ch = f[0]; ch <= f[2]; ch++) member[ch] = true;
                    f += 3;
                } else {
                    member[*f] = true;
                    f++;
                }
            }
            if (!*f) {
                // A set without its closing ']' ends the scan with the count so far.
                result = count;
                continue;
            }
            f++;
            int w = width ? width : DEFAULT_WIDTH;
            char* out = suppress ? nullptr : va_arg(args, char*);
            int n = 0;
            while (n < w) {
                int c = peek_char(s);
                if (c < 0) {
                    if (n == 0) r = SCAN_END;
                    break;
                }
                // True for a byte outside the wanted set. With "[^,]" a comma has member true and
                // negated true, so the run stops in front of it.
                if (member[c] == negated) break;
                read_char(s);
                if (out) out[n] = (char)c;
                n++;
            }
            // An empty run is a failure, and the caller's buffer is then left unwritten. %s needs
            // no such test, since skip_space has already found a byte for it.
            if (r == SCAN_OK && n == 0) r = SCAN_NO_MATCH;
            if (r == SCAN_OK && out) out[n] = 0;
            break;
        }
        case 'n': {
            // Counts the bytes this call has consumed, skipped white space included. If the call
            // starts with a byte waiting at position 10, the mark is 9; after three bytes and one
            // more peek position is 13, the mark 12, and the result 3.
            int32_t n = consumed_mark(s) - start_mark;
            if (!suppress) {
                if (half)
                    *va_arg(args, int16_t*) = (int16_t)n;
                else
                    *va_arg(args, int32_t*) = n;
            }
            continue;
        }
        default:
            result = count;
            continue;
        }
        if (r == SCAN_END) {
            // Only stored items count, so "%*d %d" on data that end after the first number returns
            // -1.
            result = count ? count : -1;
        } else if (r == SCAN_NO_MATCH) {
            result = count;
        } else if (!suppress) {
            count++;
        }
    }
    va_end(args);
    return result == -2 ? count : result;
}
