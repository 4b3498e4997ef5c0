// ctldemo edit: an e-mail field with its hint, a password field that warns about Caps Lock, and a
// multi-line field for a message. Headless a scripted user clicks each field and types into it (Caps
// Lock on and off again in the password field), then the mode prints what each field holds and whether
// the warning showed.
#include "tools/ctldemo/ctldemo.h"

#include "engine/controls/ctledit.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

enum : u32 { CODE_SCENE = 0x5002, CODE_EMAIL = 1, CODE_PASSWORD = 2, CODE_MESSAGE = 3 };

constexpr u32 SCAN_SHIFT = 0x2A;
constexpr u32 SCAN_CAPS_LOCK = 0x3A;

u32 s_scene;
u32 s_warningText;

// A skin of the password field: the text of its Caps Lock warning.
i32 PasswordSkinProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == CTL_EDIT_MSG_CAPS_WARNING) {
        ((CtlEditCapsWarning *)out)->codedText = CtlDemoCoded(s_warningText);
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

u32 Field(u32 code, u32 styles, FrameVec2 offset, FrameVec2 size) {
    const u32 field = FrameCreate(s_scene, styles, code, CtlEditProc, nullptr, nullptr);
    FrameSetPosition(field, offset, size);
    return field;
}

void Build() {
    const u32 hint = CtlDemoAddText(u"E-mail address");
    s_warningText = CtlDemoAddText(u"Caps Lock is on");
    s_scene = CtlDemoScene(CODE_SCENE, FrameDefProc);
    const u32 email = Field(CODE_EMAIL, CTL_EDIT_STYLE_NO_WHITESPACE, {40, 500}, {320, 30});
    FrameSendMessage(email, CTL_EDIT_MSG_SET_HINT, (void *)CtlDemoCoded(hint), nullptr);
    const u32 password = Field(CODE_PASSWORD, CTL_EDIT_STYLE_PASSWORD, {40, 440}, {320, 30});
    FrameSubclass(password, PasswordSkinProc, 0);
    Field(CODE_MESSAGE, CTL_EDIT_STYLE_MULTILINE | CTL_EDIT_STYLE_ENABLE_IME, {40, 200}, {420, 200});
}

// ---- The scripted user: one action a drawn frame.

struct Action {
    enum Kind { CLICK, TYPE, KEY, WAIT_WARNING_GONE, PRINT_WARNING } kind;
    u32 code;              // the field clicked
    u32 scan;              // the key pressed
    const char16_t *text;  // the text typed, all in one frame
};
std::vector<Action> s_script;
u32 s_next;

// The US layout's keys of the characters the script types.
bool ScanOf(char16_t c, u32 *scan, bool *shift) {
    static const char *const rows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const u32 firsts[] = {0x02, 0x10, 0x1E, 0x2C};
    *shift = c >= 'A' && c <= 'Z';
    const char lower = (char)(*shift ? c - 'A' + 'a' : c);
    for (u32 r = 0; r < 4; ++r) {
        for (u32 i = 0; rows[r][i]; ++i) {
            if (rows[r][i] == lower) {
                *scan = firsts[r] + i;
                return true;
            }
        }
    }
    switch (c) {
    case ' ': *scan = 0x39; return true;
    case '.': *scan = 0x34; return true;
    case '@': *scan = 0x03, *shift = true; return true;
    case '\n': *scan = CTLDEMO_SCAN_ENTER; return true;
    default: return false;
    }
}

void Script() {
    s_script = {
        {Action::CLICK, CODE_EMAIL, 0, nullptr},
        {Action::TYPE, 0, 0, u"me@example.com"},
        {Action::CLICK, CODE_PASSWORD, 0, nullptr},
        {Action::TYPE, 0, 0, u"Secret1"},
        {Action::KEY, 0, SCAN_CAPS_LOCK, nullptr},
        {Action::PRINT_WARNING, 0, 0, nullptr},
        {Action::KEY, 0, SCAN_CAPS_LOCK, nullptr},
        {Action::WAIT_WARNING_GONE, 0, 0, nullptr}, // it fades out, then goes
        {Action::PRINT_WARNING, 0, 0, nullptr},
        {Action::CLICK, CODE_MESSAGE, 0, nullptr},
        {Action::TYPE, 0, 0, u"Meet at the gate\nafter the raid."},
    };
}

void Press(u32 scan, bool shift) {
    if (shift) CtlDemoKey(SCAN_SHIFT, true);
    CtlDemoKey(scan, true);
    CtlDemoKey(scan, false);
    if (shift) CtlDemoKey(SCAN_SHIFT, false);
}

void Type(const char16_t *text) {
    for (const char16_t *c = text; *c; ++c) {
        u32 scan = 0;
        bool shift = false;
        if (ScanOf(*c, &scan, &shift)) Press(scan, shift);
    }
}

bool WarningShown() {
    return FrameGetChild(FrameGetChild(s_scene, CODE_PASSWORD), CTL_EDIT_CHILD_CAPS_WARNING) != 0;
}

std::string Utf8(const std::u16string &text) {
    std::string out;
    for (char16_t c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c < 0x80) {
            out += (char)c;
        } else {
            out += '?';
        }
    }
    return out;
}

std::u16string TextOf(u32 code) {
    wchar buffer[256];
    CtlEditGetText(FrameGetChild(s_scene, code), 256, buffer);
    return buffer;
}

void PrintResult() {
    printf("e-mail: %s\n", Utf8(TextOf(CODE_EMAIL)).c_str());
    printf("password: %zu characters\n", TextOf(CODE_PASSWORD).size());
    printf("message: %s\n", Utf8(TextOf(CODE_MESSAGE)).c_str());
}

bool Step(u32 drawn) {
    if (drawn == 2) {
        Script();
        s_next = 0;
    }
    if (drawn < 3) return true;
    if (s_next == s_script.size()) {
        PrintResult();
        return false;
    }
    const Action &a = s_script[s_next++];
    switch (a.kind) {
    case Action::TYPE: Type(a.text); break;
    case Action::WAIT_WARNING_GONE:
        if (WarningShown()) --s_next;
        break;
    case Action::CLICK: {
        const FrameVec2 centre = CtlDemoCentre(FrameGetChild(s_scene, a.code));
        CtlDemoMouseMove(centre);
        CtlDemoMouseButton(centre, true);
        CtlDemoMouseButton(centre, false);
        break;
    }
    case Action::KEY: Press(a.scan, false); break;
    case Action::PRINT_WARNING: printf("caps lock warning: %s\n", WarningShown() ? "shown" : "none"); break;
    }
    return true;
}

} // namespace

const CtlDemoMode g_ctlDemoEdit = {
    "edit", "an e-mail, a password and a multi-line field; headless: what scripted typing left in them",
    Build,  Step,
    nullptr,
};
