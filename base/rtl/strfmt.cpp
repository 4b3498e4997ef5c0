// printf-style formatting for both character widths. The C library's wide formatting works on 32-bit
// characters here, so the program formats UTF-16 (and, for one set of rules in both widths, narrow
// text) itself; only floating-point conversions are delegated to snprintf, one conversion at a time.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/str.h"

#include <cstdio>
#include <type_traits>

namespace {

// Writes at most `m_room` characters; the caller terminates.
template <typename C> struct Sink {
    // Takes m_len characters so far and never more than m_room, so buf[m_len] stays free for the
    // terminator when the caller sets m_room one below the buffer size.
    C *m_buf;
    u32 m_room;
    u32 m_len = 0;
    bool m_overflow = false;

    // A full sink drops the character and only records the overflow, so formatting runs on to the
    // end and still consumes its arguments. AppendPrintf reads the flag to retry with more room;
    // BoundedPrintf ignores it and returns the truncated text.
    void Put(C c) {
        if (m_len < m_room) {
            m_buf[m_len++] = c;
        } else {
            m_overflow = true;
        }
    }
    void Repeat(C c, u32 n) {
        for (; n; --n) Put(c);
    }
};

// One parsed conversion. Width and precision have already been taken from the argument list when a
// '*' supplied them, so the formatters read only the value itself.
struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    u32 width = 0;
    int precision = -1; // -1: none
    char size = 0; // 0 default, 'H' hh, 'h', 'l', 'L' (64-bit integers), 'z' (pointer-sized), 'D' long double
    bool narrowOnly = false, wideOnly = false;
};

// Called once before and once after the body with the same bodyLen. The test spec.left != before
// lets only one of the two calls pad: the first when right-aligned, the second when left-aligned.
template <typename C> void PadTo(Sink<C> &sink, const Spec &spec, u32 bodyLen, bool before) {
    if (spec.width > bodyLen && spec.left != before) sink.Repeat(' ', spec.width - bodyLen);
}

// Lays out padding, prefix, zeros and digits in that order. For example, -42 with "%08d" has 2
// digits and a 1-character prefix, so body is 3 and 5 zeros are added: "-0000042". With "%8.3d", 5
// becomes "005" after 5 spaces.
template <typename C>
void FormatInteger(Sink<C> &sink, const Spec &spec, u64 magnitude, bool negative, u32 base, bool upper,
                   bool isSigned, u32 minDigits = 0) {
    // The longest case is a 64-bit value in octal, 22 digits. Digits are stored lowest first and
    // printed backwards.
    char digits[24];
    u32 n = 0;
    const char *set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Zero produces no digits here; its "0" comes from the default precision of 1 below.
    for (u64 v = magnitude; v; v /= base) digits[n++] = set[v % base];
    u32 precision = spec.precision >= 0 ? (u32)spec.precision : 1;
    if (minDigits > precision) precision = minDigits;
    // An explicit precision of 0 prints a zero value as no digits at all, and this also overrides
    // minDigits.
    if (!magnitude && spec.precision == 0) precision = 0;
    u32 zeros = precision > n ? precision - n : 0;
    // '#' with octal makes the first digit a 0.
    if (spec.alt && base == 8 && !zeros && (n == 0 || digits[n - 1] != '0')) zeros = 1;

    char prefix[2];
    u32 prefixLen = 0;
    if (isSigned) {
        if (negative) {
            prefix[prefixLen++] = '-';
        } else if (spec.plus) {
            prefix[prefixLen++] = '+';
        } else if (spec.space) {
            prefix[prefixLen++] = ' ';
        }
    }
    // A zero value gets no 0x prefix, even with '#'.
    if (spec.alt && base == 16 && magnitude) {
        prefix[prefixLen++] = '0';
        prefix[prefixLen++] = upper ? 'X' : 'x';
    }
    u32 body = prefixLen + zeros + n;
    // The '0' flag gives way to '-' and to an explicit precision. The fill goes into zeros rather
    // than padding so that it lands after the sign or 0x; raising body to the width keeps both
    // PadTo calls from adding spaces.
    if (spec.zero && !spec.left && spec.precision < 0 && spec.width > body) {
        zeros += spec.width - body;
        body = spec.width;
    }
    PadTo(sink, spec, body, true);
    for (u32 i = 0; i < prefixLen; ++i) sink.Put((C)prefix[i]);
    sink.Repeat('0', zeros);
    while (n) sink.Put((C)digits[--n]);
    PadTo(sink, spec, body, false);
}

// Encodes one code point in the sink's width into out; returns the units.
inline u32 EncodeFor(char *, u32 c, char *out) {
    return StrEncodeUtf8(c, out);
}
inline u32 EncodeFor(wchar *, u32 c, wchar *out) {
    return StrEncodeUtf16(c, out);
}

// A string of either width into a sink of width C. Precision limits the characters written; a
// character whose encoding would pass that limit is left out whole.
template <typename C, typename S> void FormatString(Sink<C> &sink, const Spec &spec, const S *str) {
    static const S nullText[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
    // The replacement text takes the normal path, so width and precision still apply: a null
    // string with "%.3s" prints "(nu".
    if (!str) str = nullText;
    u32 limit = spec.precision >= 0 ? (u32)spec.precision : 0xFFFFFFFF;
    // Equal widths copy units unchanged, with no decoding. The limit is tested before str[len] is
    // read, so a string without a terminator is fine when the precision stays within its length.
    if constexpr (sizeof(S) == sizeof(C)) {
        u32 len = 0;
        while (len < limit && str[len]) ++len;
        PadTo(sink, spec, len, true);
        for (u32 i = 0; i < len; ++i) sink.Put((C)str[i]);
        PadTo(sink, spec, len, false);
    } else {
        // Two passes: the converted length first, for the padding in front.
        auto walk = [&](auto emit) {
            u32 len = 0;
            const S *p = str;
            while (*p) {
                u32 cp;
                if constexpr (sizeof(S) == 1) {
                    cp = StrDecodeUtf8(p);
                } else {
                    cp = StrDecodeUtf16(p);
                }
                C enc[4];
                u32 n = EncodeFor((C *)nullptr, cp, enc);
                // The limit counts units of the sink, not of the source. With a precision of 4,
                // two characters of 3 UTF-8 bytes each give 3 bytes: the second would make 6, so
                // the walk stops there.
                if (len + n > limit) break;
                for (u32 i = 0; i < n; ++i) emit(enc[i]);
                len += n;
            }
            return len;
        };
        // The first pass only measures. Both passes apply the same limit to the same text, so the
        // padding matches what the second one writes.
        u32 len = walk([](C) {});
        PadTo(sink, spec, len, true);
        walk([&](C c) { sink.Put(c); });
        PadTo(sink, spec, len, false);
    }
}

template <typename C> void FormatChar(Sink<C> &sink, const Spec &spec, u32 codePoint) {
    C enc[4];
    u32 n;
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF && sizeof(C) == 2) {
        enc[0] = (C)codePoint; // a lone surrogate unit passes through in its own width
        n = 1;
    } else {
        // UTF-8 has no encoding for a surrogate, so a narrow sink gets the replacement character
        // instead.
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) codePoint = 0xFFFD;
        n = EncodeFor((C *)nullptr, codePoint, enc);
    }
    PadTo(sink, spec, n, true);
    for (u32 i = 0; i < n; ++i) sink.Put(enc[i]);
    PadTo(sink, spec, n, false);
}

// Rebuilds the conversion as a narrow format and lets snprintf do width, sign and padding as well,
// so PadTo is not used. Taking args by reference makes the va_arg here advance the list that
// Format goes on reading.
template <typename C> void FormatFloat(Sink<C> &sink, const Spec &spec, char conversion, va_list &args) {
    char format[32];
    u32 f = 0;
    format[f++] = '%';
    if (spec.left) format[f++] = '-';
    if (spec.plus) format[f++] = '+';
    if (spec.space) format[f++] = ' ';
    if (spec.alt) format[f++] = '#';
    if (spec.zero) format[f++] = '0';
    // Width and precision are passed as '*' arguments instead of being printed into the format,
    // which keeps it at 12 characters at most, terminator included.
    format[f++] = '*';
    if (spec.precision >= 0) {
        format[f++] = '.';
        format[f++] = '*';
    }
    if (spec.size == 'D') format[f++] = 'L';
    format[f++] = conversion;
    format[f] = 0;

    char local[128];
    char *text = local;
    int width = (int)spec.width, precision = spec.precision;
    auto print = [&](char *out, size_t bytes, auto value) {
        return spec.precision >= 0 ? snprintf(out, bytes, format, width, precision, value)
                                   : snprintf(out, bytes, format, width, value);
    };
    int n;
    if (spec.size == 'D') {
        long double value = va_arg(args, long double);
        n = print(local, sizeof(local), value);
        // snprintf returns the full length without the terminator, so a result of 128 or more
        // means local was too small. The value is held in a variable because it must be printed a
        // second time and va_arg can fetch it only once.
        if (n >= (int)sizeof(local)) {
            text = (char *)ALLOC((u32)n + 1);
            print(text, (size_t)n + 1, value);
        }
    } else {
        double value = va_arg(args, double);
        n = print(local, sizeof(local), value);
        if (n >= (int)sizeof(local)) {
            text = (char *)ALLOC((u32)n + 1);
            print(text, (size_t)n + 1, value);
        }
    }
    // A negative result from snprintf skips this loop, so the conversion prints nothing.
    for (int i = 0; i < n; ++i) sink.Put((C)(u8)text[i]);
    if (text != local) FREE(text);
}

// Types narrower than int are promoted when passed through "...", so they are read as int-sized
// and then cut down: 300 with "%hhu" prints 44. Size 'l' has no case of its own and reads 32 bits.
inline u64 ReadUnsigned(const Spec &spec, va_list &args) {
    switch (spec.size) {
    case 'H': return (u8)va_arg(args, unsigned);
    case 'h': return (u16)va_arg(args, unsigned);
    case 'L': return va_arg(args, unsigned long long);
    case 'z': return (u64)va_arg(args, size_t);
    default: return va_arg(args, u32);
    }
}

// The narrowing casts bring the sign back: 200 with "%hhd" becomes -56.
inline i64 ReadSigned(const Spec &spec, va_list &args) {
    switch (spec.size) {
    case 'H': return (i8)va_arg(args, int);
    case 'h': return (i16)va_arg(args, int);
    case 'L': return va_arg(args, long long);
    case 'z': return (i64)va_arg(args, ptrdiff_t);
    default: return va_arg(args, i32);
    }
}

// Copies plain text and parses each conversion in the fixed order flags, width, precision, size,
// letter. Arguments are consumed in that order too: '*' width, '*' precision, then the value.
template <typename C> void Format(Sink<C> &sink, const C *format, va_list &args) {
    ASSERT(format);
    using Other = std::conditional_t<sizeof(C) == 1, wchar, char>;
    const C *p = format;
    while (*p) {
        if (*p != '%') {
            sink.Put(*p++);
            continue;
        }
        const C *start = p++;
        Spec spec;
        for (;; ++p) {
            if (*p == '-') {
                spec.left = true;
            } else if (*p == '+') {
                spec.plus = true;
            } else if (*p == ' ') {
                spec.space = true;
            } else if (*p == '#') {
                spec.alt = true;
            } else if (*p == '0') {
                spec.zero = true;
            } else {
                break;
            }
        }
        if (*p == '*') {
            int w = va_arg(args, int);
            if (w < 0) {
                spec.left = true;
                // Negating the smallest int would overflow, so it becomes the largest width
                // instead.
                w = w == (int)0x80000000 ? 0x7FFFFFFF : -w;
            }
            spec.width = (u32)w;
            ++p;
        } else {
            // Once the width reaches 100000000, further digits are skipped but not added. The
            // largest result is therefore 999999999, which still fits the int that FormatFloat
            // passes on.
            for (; *p >= '0' && *p <= '9'; ++p)
                spec.width = spec.width < 100000000 ? spec.width * 10 + (*p - '0') : spec.width;
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                int prec = va_arg(args, int);
                // A negative '*' precision counts as none given, whereas a '.' without digits
                // means 0.
                spec.precision = prec < 0 ? -1 : prec;
                ++p;
            } else {
                spec.precision = 0;
                for (; *p >= '0' && *p <= '9'; ++p)
                    spec.precision =
                        spec.precision < 100000000 ? spec.precision * 10 + (*p - '0') : spec.precision;
            }
        }
        switch (*p) {
        case 'h':
            ++p;
            if (*p == 'h') {
                spec.size = 'H';
                ++p;
            } else {
                spec.size = 'h';
            }
            // The narrow and wide marks matter only to the character and string conversions;
            // integers look at size alone.
            spec.narrowOnly = true;
            break;
        case 'l':
            ++p;
            if (*p == 'l') {
                spec.size = 'L';
                ++p;
            } else {
                spec.size = 'l';
            }
            spec.wideOnly = true;
            break;
        case 'w': ++p, spec.wideOnly = true; break;
        case 'L': ++p, spec.size = 'D'; break;
        case 'q':
        case 'j': ++p, spec.size = 'L'; break;
        case 'z':
        case 't': ++p, spec.size = 'z'; break;
        case 'I':
            // The tests run left to right and stop at the first mismatch, so a format ending just
            // after 'I' is not read past its terminator.
            if (p[1] == '6' && p[2] == '4') {
                p += 3, spec.size = 'L';
            } else if (p[1] == '3' && p[2] == '2') {
                p += 3, spec.size = 'l';
            } else {
                ++p, spec.size = 'z';
            }
            break;
        default: break;
        }

        C conversion = *p;
        // At the end of the format p stays on the terminator, so the outer loop ends. A trailing
        // "%5" then reaches the default case and is printed as it stands.
        if (conversion) ++p;
        switch (conversion) {
        case 'd':
        case 'i': {
            i64 v = ReadSigned(spec, args);
            // Negating in unsigned arithmetic also works for the smallest i64, whose magnitude
            // 2^63 does not fit in an i64.
            FormatInteger(sink, spec, v < 0 ? 0 - (u64)v : (u64)v, v < 0, 10, false, true);
            break;
        }
        case 'u': FormatInteger(sink, spec, ReadUnsigned(spec, args), false, 10, false, false); break;
        case 'o': FormatInteger(sink, spec, ReadUnsigned(spec, args), false, 8, false, false); break;
        case 'x': FormatInteger(sink, spec, ReadUnsigned(spec, args), false, 16, false, false); break;
        case 'X': FormatInteger(sink, spec, ReadUnsigned(spec, args), false, 16, true, false); break;
        case 'p': {
            // Pointers print as upper-case hex filled with zeros to the full pointer size, without
            // a 0X prefix even under '#'. With 8-byte pointers, 0x1234 gives 0000000000001234.
            Spec plain = spec;
            plain.alt = false;
            FormatInteger(sink, plain, (u64)(unsigned_ptr)va_arg(args, void *), false, 16, true, false,
                          2 * sizeof(void *));
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A': FormatFloat(sink, spec, (char)conversion, args); break;
        case 'c':
        case 'C': {
            u32 value = (u32)va_arg(args, int);
            // Lower case means the sink's own width and upper case the other one, unless a size
            // prefix fixes it. In a wide sink "%c" is wide, while "%C" and "%hc" are narrow.
            bool own = conversion == 'c';
            if (spec.narrowOnly) own = sizeof(C) == 1;
            if (spec.wideOnly) own = sizeof(C) == 2;
            bool narrow = own == (sizeof(C) == 1);
            if (narrow) {
                value &= 0xFF;
                // A narrow byte above 0x7F is not a whole UTF-8 character on its own.
                if (sizeof(C) == 2 && value >= 0x80) value = 0xFFFD;
            } else {
                value &= 0xFFFF;
            }
            // A narrow byte goes into a narrow sink unencoded, so a UTF-8 character can be put
            // together from several "%c" in a row.
            if (sizeof(C) == 1 && narrow) {
                PadTo(sink, spec, 1, true);
                sink.Put((C)value);
                PadTo(sink, spec, 1, false);
            } else {
                FormatChar(sink, spec, value);
            }
            break;
        }
        case 's':
        case 'S': {
            // Same width rule as for characters. The choice also sets the pointer type read, so a
            // wrong prefix would make FormatString walk the text in the wrong unit size.
            bool own = conversion == 's';
            if (spec.narrowOnly) own = sizeof(C) == 1;
            if (spec.wideOnly) own = sizeof(C) == 2;
            if (own) {
                FormatString(sink, spec, va_arg(args, const C *));
            } else {
                FormatString(sink, spec, va_arg(args, const Other *));
            }
            break;
        }
        // The argument is still taken from the list, so that the conversions after it read their
        // own values.
        case 'n':
            // Never writes through the argument: a format must not be able to change memory.
            (void)va_arg(args, void *);
            break;
        case '%': sink.Put('%'); break;
        default:
            // An unknown conversion is printed as written.
            for (const C *q = start; q < p; ++q) sink.Put(*q);
            break;
        }
    }
}

// Returns the number of characters stored, not the length the full text would have had, so
// truncation does not show in the result. With chars at 0 nothing is written and buf may be null.
template <typename C> int BoundedPrintf(C *buf, u32 chars, const C *format, va_list args) {
    ASSERT(format);
    if (!chars) return 0;
    ASSERT(buf);
    Sink<C> sink{buf, chars - 1};
    // Format needs a real va_list to bind its reference to; where va_list is an array type, a
    // parameter of that type is only a pointer. The copy also leaves the caller's list where it
    // was.
    va_list copy;
    va_copy(copy, args);
    Format(sink, format, copy);
    va_end(copy);
    buf[sink.m_len] = 0;
    int result = (int)sink.m_len;
    ASSERTMSG(result <= (int)chars, "result <= (int)count");
    return result;
}

template <typename C> void AppendPrintf(TArray<C> *dest, const C *format, va_list args) {
    ASSERT(dest);
    ASSERT(format);
    // A non-empty array must end in a terminator. It is dropped here so that the new text joins
    // directly onto the old.
    if (dest->Count()) {
        ASSERTMSG(!dest->Top(), "!*dest->Top()");
        dest->Truncate(dest->Count() - 1);
    }
    u32 count = dest->Count();
    // Formats from the start again with twice the room until everything fits. For 300 characters,
    // 128 and 256 overflow and 512 succeeds, after which the array is cut to the old text plus
    // 301. Each round needs a fresh copy of args, and takes Ptr() again because SetCount may move
    // the storage.
    for (u32 room = 128;; room *= 2) {
        dest->SetCount(count + room);
        Sink<C> sink{dest->Ptr() + count, room - 1};
        va_list copy;
        va_copy(copy, args);
        Format(sink, format, copy);
        va_end(copy);
        if (!sink.m_overflow) {
            dest->Ptr()[count + sink.m_len] = 0;
            dest->Truncate(count + sink.m_len + 1);
            return;
        }
        // Stops the doubling before room could wrap around in 32 bits.
        ASSERT(room < 0x40000000);
    }
}

} // namespace

int StrVPrintfA(char *buf, u32 chars, const char *format, va_list args) {
    return BoundedPrintf(buf, chars, format, args);
}

int StrVPrintf(wchar *buf, u32 chars, const wchar *format, va_list args) {
    return BoundedPrintf(buf, chars, format, args);
}

int StrPrintfA(char *buf, u32 chars, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int result = BoundedPrintf(buf, chars, format, args);
    va_end(args);
    return result;
}

int StrPrintf(wchar *buf, u32 chars, const wchar *format, ...) {
    va_list args;
    va_start(args, format);
    int result = BoundedPrintf(buf, chars, format, args);
    va_end(args);
    return result;
}

void StrVPrintfAppendA(TArray<char> *dest, const char *format, va_list args) {
    AppendPrintf(dest, format, args);
}
void StrVPrintfAppend(TArray<wchar> *dest, const wchar *format, va_list args) {
    AppendPrintf(dest, format, args);
}

// Appends to text already in dest and leaves one terminator, counted in Count(), so calls can be
// chained on the same array.
void StrPrintfAppendA(TArray<char> *dest, const char *format, ...) {
    va_list args;
    va_start(args, format);
    AppendPrintf(dest, format, args);
    va_end(args);
}

void StrPrintfAppend(TArray<wchar> *dest, const wchar *format, ...) {
    va_list args;
    va_start(args, format);
    AppendPrintf(dest, format, args);
    va_end(args);
}
