// Keyboard layouts: which virtual key and which characters each key of the PC keyboard gives, by its scan
// code. US English, French and German are built in; the X11 back end builds the user's layout from the
// display's keymap.
#include "platform/window/pwinternal.h"

#include <cstring>

// Answers which virtual key and which characters a keyboard key gives, from a table of 128 entries
// per layout indexed by scan code. The French and German tables start as copies of the US one and
// overwrite the keys that differ. Extended keys and the digits of the numeric pad are not in the
// tables: small switch functions shared by all layouts supply them, and the lookups consult those
// first where they apply. PwLayoutKeyVk and PwLayoutKeyChar go from a key to its meaning, while
// PwLayoutMap also searches backwards from a virtual key. Finished tables are neither changed nor
// freed, so a plain pointer serves as a layout handle.
struct PwKeyLayout {
    // Eight hexadecimal digits and the terminating zero, which the strcmp in PwLayoutFind needs.
    char id[9];
    PwLayoutKeyDef keys[128];
};

namespace {

constexpr u32 SCAN_COUNT = 128;

// Replaces the whole entry and clears both dead flags, so a call to Dead for the same key has to
// come after this one.
void Set(PwKeyLayout &l, u32 scan, u8 vk, char16_t normal, char16_t shifted, bool letter = false) {
    l.keys[scan] = {vk, normal, shifted, false, false, letter};
}

void Dead(PwKeyLayout &l, u32 scan, bool normal, bool shifted) {
    l.keys[scan].normalDead = normal;
    l.keys[scan].shiftedDead = shifted;
}

void BuildUs(PwKeyLayout &l) {
    // Keys that are not set below keep virtual key 0, which the lookups report as no key.
    memset(&l, 0, sizeof(l));
    memcpy(l.id, "00000409", 9);
    Set(l, 0x01, PW_VK_ESCAPE, 0x1B, 0x1B);
    const char digitsShifted[] = "!@#$%^&*()";
    for (u32 i = 0; i < 10; ++i) {
        // The row runs 1 to 9 and then 0: i = 0 gives '1' at scan code 0x02 and i = 9 gives '0' at
        // 0x0B. The virtual key of a digit is its ASCII code.
        char16_t digit = (char16_t)(i == 9 ? '0' : '1' + i);
        Set(l, 0x02 + i, (u8)digit, digit, (char16_t)digitsShifted[i]);
    }
    Set(l, 0x0C, PW_VK_OEM_MINUS, '-', '_');
    Set(l, 0x0D, PW_VK_OEM_PLUS, '=', '+');
    Set(l, 0x0E, PW_VK_BACK, 0x08, 0x08);
    Set(l, 0x0F, PW_VK_TAB, 0x09, 0x09);
    const char *rows[3] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    const u32 rowStart[3] = {0x10, 0x1E, 0x2C};
    for (u32 r = 0; r < 3; ++r) {
        for (u32 i = 0; rows[r][i]; ++i) {
            char16_t upper = (char16_t)rows[r][i];
            // A letter's virtual key is its capital's ASCII code, and adding 32 gives the small
            // letter: 'Q' is 81 and 'q' is 113. The letter flag lets Caps Lock act on the key.
            Set(l, rowStart[r] + i, (u8)upper, (char16_t)(upper + 32), upper, true);
        }
    }
    Set(l, 0x1A, PW_VK_OEM_4, '[', '{');
    Set(l, 0x1B, PW_VK_OEM_6, ']', '}');
    Set(l, 0x1C, PW_VK_RETURN, '\r', '\r');
    Set(l, 0x1D, PW_VK_CONTROL, 0, 0);
    Set(l, 0x27, PW_VK_OEM_1, ';', ':');
    Set(l, 0x28, PW_VK_OEM_7, '\'', '"');
    Set(l, 0x29, PW_VK_OEM_3, '`', '~');
    Set(l, 0x2A, PW_VK_SHIFT, 0, 0);
    Set(l, 0x2B, PW_VK_OEM_5, '\\', '|');
    Set(l, 0x33, PW_VK_OEM_COMMA, ',', '<');
    Set(l, 0x34, PW_VK_OEM_PERIOD, '.', '>');
    Set(l, 0x35, PW_VK_OEM_2, '/', '?');
    Set(l, 0x36, PW_VK_SHIFT, 0, 0);
    Set(l, 0x37, PW_VK_MULTIPLY, '*', '*');
    Set(l, 0x38, PW_VK_MENU, 0, 0);
    Set(l, 0x39, PW_VK_SPACE, ' ', ' ');
    Set(l, 0x3A, PW_VK_CAPITAL, 0, 0);
    for (u32 i = 0; i < 10; ++i) Set(l, 0x3B + i, (u8)(PW_VK_F1 + i), 0, 0);
    Set(l, 0x45, PW_VK_NUMLOCK, 0, 0);
    Set(l, 0x46, PW_VK_SCROLL, 0, 0);
    // The numeric pad as the navigation keys it is without Num Lock.
    Set(l, 0x47, PW_VK_HOME, 0, 0);
    Set(l, 0x48, PW_VK_UP, 0, 0);
    Set(l, 0x49, PW_VK_PRIOR, 0, 0);
    Set(l, 0x4A, PW_VK_SUBTRACT, '-', '-');
    Set(l, 0x4B, PW_VK_LEFT, 0, 0);
    Set(l, 0x4C, PW_VK_CLEAR, 0, 0);
    Set(l, 0x4D, PW_VK_RIGHT, 0, 0);
    Set(l, 0x4E, PW_VK_ADD, '+', '+');
    Set(l, 0x4F, PW_VK_END, 0, 0);
    Set(l, 0x50, PW_VK_DOWN, 0, 0);
    Set(l, 0x51, PW_VK_NEXT, 0, 0);
    Set(l, 0x52, PW_VK_INSERT, 0, 0);
    Set(l, 0x53, PW_VK_DELETE, 0, 0);
    Set(l, 0x54, PW_VK_SNAPSHOT, 0, 0);
    Set(l, 0x56, PW_VK_OEM_102, '\\', '|');
    Set(l, 0x57, PW_VK_F11, 0, 0);
    Set(l, 0x58, PW_VK_F12, 0, 0);
    // Keys of Japanese and Korean keyboards: kana/hangul and kanji/hanja.
    Set(l, 0x70, PW_VK_KANA, 0, 0);
    Set(l, 0x71, PW_VK_KANJI, 0, 0);
    Set(l, 0x72, PW_VK_KANA, 0, 0);
}

void BuildFrench(PwKeyLayout &l) {
    // BuildUs clears the table and writes its own id, so it must run before the id and the keys of
    // this layout are set.
    BuildUs(l);
    memcpy(l.id, "0000040C", 9);
    const char16_t digitRow[10] = {'&', 0xE9, '"', '\'', '(', '-', 0xE8, '_', 0xE7, 0xE0};
    for (u32 i = 0; i < 10; ++i) {
        char16_t digit = (char16_t)(i == 9 ? '0' : '1' + i);
        // The digits need Shift here, yet the virtual key stays the digit: scan code 0x02 has
        // virtual key '1', types '&' alone and '1' with Shift. Without the letter flag, Caps Lock
        // leaves this row alone.
        Set(l, 0x02 + i, (u8)digit, digitRow[i], digit);
    }
    Set(l, 0x0C, PW_VK_OEM_4, ')', 0xB0);
    Set(l, 0x0D, PW_VK_OEM_PLUS, '=', '+');
    Set(l, 0x10, 'A', 'a', 'A', true);
    Set(l, 0x11, 'Z', 'z', 'Z', true);
    Set(l, 0x1A, PW_VK_OEM_6, '^', 0xA8);
    Dead(l, 0x1A, true, true);
    Set(l, 0x1B, PW_VK_OEM_1, '$', 0xA3);
    Set(l, 0x1E, 'Q', 'q', 'Q', true);
    Set(l, 0x27, 'M', 'm', 'M', true);
    Set(l, 0x28, PW_VK_OEM_3, 0xF9, '%');
    Set(l, 0x29, PW_VK_OEM_7, 0xB2, 0);
    Set(l, 0x2B, PW_VK_OEM_5, '*', 0xB5);
    Set(l, 0x2C, 'W', 'w', 'W', true);
    // This is the M key of the US table. M has moved to 0x27, so leaving this entry would put the
    // letter on two keys.
    Set(l, 0x32, PW_VK_OEM_COMMA, ',', '?');
    Set(l, 0x33, PW_VK_OEM_PERIOD, ';', '.');
    Set(l, 0x34, PW_VK_OEM_2, ':', '/');
    Set(l, 0x35, PW_VK_OEM_8, '!', 0xA7);
    Set(l, 0x56, PW_VK_OEM_102, '<', '>');
}

void BuildGerman(PwKeyLayout &l) {
    BuildUs(l);
    memcpy(l.id, "00000407", 9);
    // Only the digits whose shifted character differs from the US table are set again; 1, 4 and 5
    // keep '!', '$' and '%'.
    Set(l, 0x03, '2', '2', '"');
    Set(l, 0x04, '3', '3', 0xA7);
    Set(l, 0x07, '6', '6', '&');
    Set(l, 0x08, '7', '7', '/');
    Set(l, 0x09, '8', '8', '(');
    Set(l, 0x0A, '9', '9', ')');
    Set(l, 0x0B, '0', '0', '=');
    Set(l, 0x0C, PW_VK_OEM_4, 0xDF, '?');
    Set(l, 0x0D, PW_VK_OEM_6, 0xB4, '`');
    Dead(l, 0x0D, true, true);
    Set(l, 0x15, 'Z', 'z', 'Z', true);
    // The umlauts are marked as letters so that Caps Lock gives their capitals, although their
    // virtual keys are not letter codes.
    Set(l, 0x1A, PW_VK_OEM_1, 0xFC, 0xDC, true);
    Set(l, 0x1B, PW_VK_OEM_PLUS, '+', '*');
    Set(l, 0x27, PW_VK_OEM_3, 0xF6, 0xD6, true);
    Set(l, 0x28, PW_VK_OEM_7, 0xE4, 0xC4, true);
    Set(l, 0x29, PW_VK_OEM_5, '^', 0xB0);
    // Only the plain character is dead; with Shift the key types the degree sign at once.
    Dead(l, 0x29, true, false);
    Set(l, 0x2B, PW_VK_OEM_2, '#', '\'');
    Set(l, 0x2C, 'Y', 'y', 'Y', true);
    Set(l, 0x33, PW_VK_OEM_COMMA, ',', ';');
    Set(l, 0x34, PW_VK_OEM_PERIOD, '.', ':');
    Set(l, 0x35, PW_VK_OEM_MINUS, '-', '_');
    Set(l, 0x56, PW_VK_OEM_102, '<', '>');
}

struct BuiltIn {
    PwKeyLayout us, french, german;
    BuiltIn() {
        BuildUs(us);
        BuildFrench(french);
        BuildGerman(german);
    }
};

const BuiltIn &Layouts() {
    // Built on first use, which C++ makes safe between threads, and never deleted, so layout
    // pointers stay good even while static objects are destroyed at exit.
    static const BuiltIn *layouts = new BuiltIn;
    return *layouts;
}

// Numeric-pad keys that give digits with Num Lock on: scan code -> digit (10 = decimal point).
int PadDigit(u32 scan) {
    switch (scan) {
    case 0x47: return 7;
    case 0x48: return 8;
    case 0x49: return 9;
    case 0x4B: return 4;
    case 0x4C: return 5;
    case 0x4D: return 6;
    case 0x4F: return 1;
    case 0x50: return 2;
    case 0x51: return 3;
    case 0x52: return 0;
    case 0x53: return 10;
    // Also the answer for the pad's minus and plus (0x4A and 0x4E), which mean the same with and
    // without Num Lock.
    default: return -1;
    }
}

u32 ExtendedVk(u32 scan) {
    switch (scan) {
    case 0x1C: return PW_VK_RETURN;
    case 0x1D: return PW_VK_CONTROL;
    case 0x35: return PW_VK_DIVIDE;
    case 0x37: return PW_VK_SNAPSHOT;
    case 0x38: return PW_VK_MENU;
    case 0x45: return PW_VK_NUMLOCK;
    case 0x47: return PW_VK_HOME;
    case 0x48: return PW_VK_UP;
    case 0x49: return PW_VK_PRIOR;
    case 0x4B: return PW_VK_LEFT;
    case 0x4D: return PW_VK_RIGHT;
    case 0x4F: return PW_VK_END;
    case 0x50: return PW_VK_DOWN;
    case 0x51: return PW_VK_NEXT;
    case 0x52: return PW_VK_INSERT;
    case 0x53: return PW_VK_DELETE;
    case 0x5B: return PW_VK_LWIN;
    case 0x5C: return PW_VK_RWIN;
    case 0x5D: return PW_VK_APPS;
    default: return 0;
    }
}

// Scan codes of virtual keys that only the numeric pad or an extended key gives.
u32 SpecialVkScan(u32 vk) {
    switch (vk) {
    case PW_VK_DIVIDE: return 0x35;
    case PW_VK_DECIMAL: return 0x53;
    case PW_VK_LWIN: return 0x5B;
    case PW_VK_RWIN: return 0x5C;
    case PW_VK_APPS: return 0x5D;
    case 0xA0: return 0x2A;
    case 0xA1: return 0x36;
    case 0xA2:
    case 0xA3: return 0x1D;
    case 0xA4:
    case 0xA5: return 0x38;
    case PW_VK_PAUSE: return 0x45;
    default: break;
    }
    if (vk >= PW_VK_NUMPAD0 && vk <= PW_VK_NUMPAD0 + 9) {
        // Indexed by digit, the reverse of PadDigit: digit 7 gives 0x47, for which PadDigit
        // returns 7.
        const u32 scans[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
        return scans[vk - PW_VK_NUMPAD0];
    }
    return 0;
}

char16_t PadChar(u32 vk) {
    if (vk >= PW_VK_NUMPAD0 && vk <= PW_VK_NUMPAD0 + 9) return (char16_t)('0' + vk - PW_VK_NUMPAD0);
    switch (vk) {
    case PW_VK_MULTIPLY: return '*';
    case PW_VK_ADD: return '+';
    case PW_VK_SUBTRACT: return '-';
    case PW_VK_DECIMAL: return '.';
    case PW_VK_DIVIDE: return '/';
    default: return 0;
    }
}

} // namespace

const PwKeyLayout *PwLayoutFind(const char *id) {
    if (!id) return nullptr;
    const BuiltIn &l = Layouts();
    // Only the built-in layouts are searched, by exact comparison, so "0000040c" with a small c is
    // not found.
    for (const PwKeyLayout *layout : {&l.us, &l.french, &l.german}) {
        if (strcmp(layout->id, id) == 0) return layout;
    }
    return nullptr;
}

const PwKeyLayout *PwLayoutUs() {
    return &Layouts().us;
}

u32 PwLayoutKeyVk(const PwKeyLayout *layout, u32 scan, bool extended, bool numLock) {
    if (scan >= SCAN_COUNT) return 0;
    // The extended flag is tested before Num Lock because the arrow block shares scan codes with
    // the pad. With Num Lock on, 0x47 is Home when extended and digit 7 of the pad when not.
    if (extended) return ExtendedVk(scan);
    // The table holds Num Lock at this code for PwLayoutMap, but as a key press the code means Num
    // Lock only when extended.
    if (scan == 0x45) return PW_VK_PAUSE;
    int digit = PadDigit(scan);
    if (numLock && digit >= 0) return digit == 10 ? PW_VK_DECIMAL : PW_VK_NUMPAD0 + (u32)digit;
    return layout->keys[scan].vk;
}

char16_t PwLayoutKeyChar(const PwKeyLayout *layout, u32 scan, bool extended, bool shift, bool caps,
                         bool numLock) {
    if (scan >= SCAN_COUNT) return 0;
    if (extended) return scan == 0x1C ? '\r' : scan == 0x35 ? '/' : 0;
    int digit = PadDigit(scan);
    if (digit >= 0) {
        // Shift suspends Num Lock for typing, so the pad key then gives no character.
        if (!numLock || shift) return 0;
        return digit == 10 ? '.' : (char16_t)('0' + digit);
    }
    const PwLayoutKeyDef &key = layout->keys[scan];
    // Caps Lock reverses Shift, for letters only. With Caps Lock on, Q alone gives true and types
    // 'Q', Q with Shift gives false and types 'q', and a digit key follows Shift alone.
    bool useShift = shift != (caps && key.letter);
    // A dead key types nothing by itself. The flag is checked for the character chosen, as one key
    // can be dead in only one of its two states.
    if (useShift ? key.shiftedDead : key.normalDead) return 0;
    return useShift ? key.shifted : key.normal;
}

u32 PwLayoutMap(const PwKeyLayout *layout, u32 code, u32 mapType) {
    switch (mapType) {
    case PW_MAP_VSC_TO_VK: return code < SCAN_COUNT ? layout->keys[code].vk : 0;
    case PW_MAP_VK_TO_VSC: {
        // Zero has to be refused here, since it would match the first unused entry in the table.
        if (!code || code > 0xFF) return 0;
        if (u32 scan = SpecialVkScan(code)) return scan;
        // The lowest scan code wins where several keys share a virtual key: Shift gives 0x2A, not
        // 0x36.
        for (u32 scan = 1; scan < SCAN_COUNT; ++scan) {
            if (layout->keys[scan].vk == code) return scan;
        }
        // The built-in tables and SpecialVkScan already cover each of these keys, so this search
        // matters for a layout built from a keymap that lacks some of them.
        for (u32 scan = 1; scan < SCAN_COUNT; ++scan) {
            if (ExtendedVk(scan) == code) return scan;
        }
        return 0;
    }
    case PW_MAP_VK_TO_CHAR: {
        if (char16_t c = PadChar(code)) return c;
        for (u32 scan = 1; scan < SCAN_COUNT; ++scan) {
            const PwLayoutKeyDef &key = layout->keys[scan];
            if (key.vk != code) continue;
            if (key.letter) return key.shifted;
            // The dead mark is added to the character: on the German layout PW_VK_OEM_5 gives '^'
            // combined with PW_CHAR_DEAD.
            return key.normal | (key.normalDead ? PW_CHAR_DEAD : 0);
        }
        return 0;
    }
    default: return 0;
    }
}

const PwKeyLayout *PwLayoutFromKeys(const PwLayoutKeyDef *keys) {
    // Layouts built from a keymap live as long as the process: handles to them may be kept anywhere.
    static std::vector<std::unique_ptr<PwKeyLayout>> built;
    auto layout = std::make_unique<PwKeyLayout>();
    memset(layout.get(), 0, sizeof(PwKeyLayout));
    memcpy(layout->id, "00000000", 9);
    // The size is that of the destination, so the caller's array must have all 128 entries.
    memcpy(layout->keys, keys, sizeof(layout->keys));
    built.push_back(std::move(layout));
    // The vector holds pointers, so this address stays the same when the vector grows.
    return built.back().get();
}

const PwLayoutKeyDef *PwLayoutKeys(const PwKeyLayout *layout) {
    return layout->keys;
}
