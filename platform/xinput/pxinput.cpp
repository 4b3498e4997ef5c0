/*
 * Turns Linux joystick events into pad snapshots that callers poll. A caller loads the library,
 * asks it for the reader and calls that once per pad index; the reader opens the device on first
 * use, drains its waiting events into a stored state and copies that out. Events carry only
 * changes, so the state must live on between polls. The test functions swap in scripted pads or
 * another folder, and one mutex guards all of this shared state.
 */
#include "platform/xinput/pxinput.h"
#include "platform/xinput/pxtest.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/joystick.h>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A device that cannot be opened is tried again after this long, not on every poll.
constexpr u32 REOPEN_INTERVAL_MS = 1000;

struct Pad {
    int fd = -1;
    u32 lastTry = 0;
    // Tells "no attempt yet" from an attempt at time 0; without it, the first open could be
    // refused while the clock still reads under a second.
    bool tried = false;
    // Both maps have the full size that the JSIOCGAXMAP and JSIOCGBTNMAP requests write, whatever
    // the pad's own counts are.
    u8 axisMap[ABS_CNT];
    u16 buttonMap[KEY_MAX - BTN_MISC + 1];
    u32 axisCount = 0, buttonCount = 0;
    PxPadState state{};
};

struct Scripted {
    bool connected = false;
    PxPadState state{};
};

std::mutex s_lock;
Pad s_pads[PX_MAX_PADS];
Scripted s_script[PX_MAX_PADS];
bool s_useScript;
int s_forcePresent = -1; // -1: as the interface says
u32 s_loadAttempts;
std::string s_folder = "/dev/input";
int s_library; // the one library object handed out

// The 32-bit count wraps after about 49.7 days, so compare times only by unsigned difference, as
// OpenPad does: from 4294967000 to 200 is 496 ms.
u32 NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u32)((u64)ts.tv_sec * 1000 + (u64)ts.tv_nsec / 1000000);
}

void ClosePad(Pad &pad) {
    if (pad.fd >= 0) close(pad.fd);
    pad.fd = -1;
    pad.state = {};
}

// Without the driver's maps the usual layout of a game pad is assumed.
void DefaultMaps(Pad &pad) {
    const u8 axes[] = {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ, ABS_HAT0X, ABS_HAT0Y};
    // An event's number is an index into this list. BTN_MODE has no case in ApplyButton but must
    // keep its place, or both thumb buttons would shift down by one.
    const u16 buttons[] = {BTN_A,      BTN_B,     BTN_X,    BTN_Y,      BTN_TL,    BTN_TR,
                           BTN_SELECT, BTN_START, BTN_MODE, BTN_THUMBL, BTN_THUMBR};
    memcpy(pad.axisMap, axes, sizeof(axes));
    // The byte size equals the count, 8, only because each entry is one byte; the 16-bit buttons
    // need the division.
    pad.axisCount = sizeof(axes);
    memcpy(pad.buttonMap, buttons, sizeof(buttons));
    pad.buttonCount = sizeof(buttons) / sizeof(buttons[0]);
}

bool OpenPad(u32 index, Pad &pad) {
    u32 now = NowMs();
    if (pad.tried && (u32)(now - pad.lastTry) < REOPEN_INTERVAL_MS) return false;
    pad.tried = true;
    pad.lastTry = now;
    std::string path = s_folder + "/js" + std::to_string(index);
    // Drain reads until nothing is left, so a blocking descriptor would stall the caller with
    // s_lock held.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    pad.fd = fd;
    pad.state = {};
    u8 axes = 0, buttons = 0;
    // If any request fails, as all do on a plain file in a test's folder, DefaultMaps replaces the
    // counts and the map entries they cover.
    if (ioctl(fd, JSIOCGAXES, &axes) == 0 && ioctl(fd, JSIOCGBUTTONS, &buttons) == 0 &&
        ioctl(fd, JSIOCGAXMAP, pad.axisMap) == 0 && ioctl(fd, JSIOCGBTNMAP, pad.buttonMap) == 0) {
        pad.axisCount = axes;
        pad.buttonCount = buttons;
    } else {
        DefaultMaps(pad);
    }
    return true;
}

// Joystick y grows downward, PxPadState's upward. Negating -32768 gives 32768, which i16 cannot
// hold, so it becomes 32767.
i16 Invert(i16 v) {
    return v == -32768 ? 32767 : (i16)-v;
}
// Maps the whole axis range to a byte: -32767 gives 0, 0 gives 127 and 32767 gives 255. -32768
// also gives 0, as the division truncates toward zero.
u8 TriggerOf(i16 v) {
    return (u8)(((i32)v + 32767) * 255 / 65534);
}

void ApplyAxis(PxPadState &s, u8 axis, i16 v) {
    switch (axis) {
    case ABS_X: s.thumbLX = v; break;
    case ABS_Y: s.thumbLY = Invert(v); break;
    case ABS_RX: s.thumbRX = v; break;
    case ABS_RY: s.thumbRY = Invert(v); break;
    case ABS_Z:
    case ABS_BRAKE: s.leftTrigger = TriggerOf(v); break;
    case ABS_RZ:
    case ABS_GAS: s.rightTrigger = TriggerOf(v); break;
    case ABS_HAT0X:
        // A hat reports one signed value for two buttons, so both bits are cleared first; a jump
        // from left to right would otherwise leave both set.
        s.buttons &= (u16) ~(PX_DPAD_LEFT | PX_DPAD_RIGHT);
        if (v < 0) s.buttons |= PX_DPAD_LEFT;
        if (v > 0) s.buttons |= PX_DPAD_RIGHT;
        break;
    case ABS_HAT0Y:
        s.buttons &= (u16) ~(PX_DPAD_UP | PX_DPAD_DOWN);
        if (v < 0) s.buttons |= PX_DPAD_UP;
        if (v > 0) s.buttons |= PX_DPAD_DOWN;
        break;
    default: break;
    }
}

void ApplyButton(PxPadState &s, u16 code, bool down) {
    u16 bit = 0;
    switch (code) {
    case BTN_A: bit = PX_A; break;
    case BTN_B: bit = PX_B; break;
    case BTN_X: bit = PX_X; break;
    case BTN_Y: bit = PX_Y; break;
    case BTN_TL: bit = PX_LEFT_SHOULDER; break;
    case BTN_TR: bit = PX_RIGHT_SHOULDER; break;
    case BTN_SELECT: bit = PX_BACK; break;
    case BTN_START: bit = PX_START; break;
    case BTN_THUMBL: bit = PX_LEFT_THUMB; break;
    case BTN_THUMBR: bit = PX_RIGHT_THUMB; break;
    case BTN_DPAD_UP: bit = PX_DPAD_UP; break;
    case BTN_DPAD_DOWN: bit = PX_DPAD_DOWN; break;
    case BTN_DPAD_LEFT: bit = PX_DPAD_LEFT; break;
    case BTN_DPAD_RIGHT: bit = PX_DPAD_RIGHT; break;
    // Triggers reported as buttons are either fully pressed or released. They share their field
    // with the trigger axes, so on a pad that sends both the later event wins.
    case BTN_TL2: s.leftTrigger = down ? 255 : 0; return;
    case BTN_TR2: s.rightTrigger = down ? 255 : 0; return;
    default: return;
    }
    if (down) {
        s.buttons |= bit;
    } else {
        s.buttons &= (u16)~bit;
    }
}

// Reads every waiting event; false when the device went away.
bool Drain(Pad &pad) {
    js_event events[64];
    for (;;) {
        ssize_t n = read(pad.fd, events, sizeof(events));
        // EAGAIN means the queue is empty; after EINTR the rest waits for the next poll. Other
        // errors count as a lost device.
        if (n < 0) return errno == EAGAIN || errno == EINTR;
        if (n == 0) return true;
        bool changed = false;
        for (size_t i = 0; i < (size_t)n / sizeof(js_event); ++i) {
            const js_event &e = events[i];
            // On opening, the driver reports the current position of each control with this flag
            // set; removing it lets those events fill the cleared state.
            u8 type = e.type & (u8)~JS_EVENT_INIT;
            if (type == JS_EVENT_AXIS && e.number < pad.axisCount) {
                ApplyAxis(pad.state, pad.axisMap[e.number], e.value);
                changed = true;
            } else if (type == JS_EVENT_BUTTON && e.number < pad.buttonCount) {
                ApplyButton(pad.state, pad.buttonMap[e.number], e.value != 0);
                changed = true;
            }
        }
        // Advances once per batch of up to 64 events, so its step does not tell how many arrived.
        if (changed) ++pad.state.packet;
        if ((size_t)n < sizeof(events)) return true;
    }
}

u32 GetState(u32 index, PxPadState *state) {
    if (index >= PX_MAX_PADS || !state) return PX_BAD_ARGUMENTS;
    std::lock_guard<std::mutex> lock(s_lock);
    if (s_useScript) {
        if (!s_script[index].connected) return PX_NOT_CONNECTED;
        *state = s_script[index].state;
        return PX_OK;
    }
    Pad &pad = s_pads[index];
    if (pad.fd < 0 && !OpenPad(index, pad)) return PX_NOT_CONNECTED;
    if (!Drain(pad)) {
        ClosePad(pad);
        // Lets the next call reopen at once instead of waiting out REOPEN_INTERVAL_MS.
        pad.tried = false;
        return PX_NOT_CONNECTED;
    }
    *state = pad.state;
    return PX_OK;
}

} // namespace

PxLibrary PxLoadLibrary(const char *name) {
    std::lock_guard<std::mutex> lock(s_lock);
    ++s_loadAttempts;
    if (!name) return nullptr;
    const char *names[] = {"xinput1_4", "xinput9_1_0", "xinput1_3", "xinput1_1"};
    bool known = false;
    for (const char *n : names) known = known || strcmp(n, name) == 0;
    if (!known) return nullptr;
    bool present;
    if (s_forcePresent >= 0) {
        present = s_forcePresent != 0;
    } else {
        struct stat st;
        // Only the folder is checked, so the library can load with no pad attached.
        present = stat(s_folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    return present ? (PxLibrary)&s_library : nullptr;
}

PxGetStateProc PxGetProc(PxLibrary library, const char *name) {
    if (library != (PxLibrary)&s_library || !name || strcmp(name, "XInputGetState") != 0) return nullptr;
    return GetState;
}

// The handle is the address of a static object, so nothing is released: open pads stay open and a
// reader already obtained keeps working.
void PxFreeLibrary(PxLibrary library) {}

void PxTestReset() {
    std::lock_guard<std::mutex> lock(s_lock);
    for (Pad &pad : s_pads) {
        ClosePad(pad);
        pad.tried = false;
    }
    for (Scripted &pad : s_script) pad = {};
    s_useScript = false;
    s_forcePresent = -1;
    s_loadAttempts = 0;
    s_folder = "/dev/input";
}

void PxTestUseScript(bool on) {
    std::lock_guard<std::mutex> lock(s_lock);
    s_useScript = on;
}

void PxTestSetPad(u32 index, bool connected, const PxPadState &state) {
    if (index >= PX_MAX_PADS) return;
    std::lock_guard<std::mutex> lock(s_lock);
    s_script[index] = {connected, state};
}

void PxTestSetLibraryPresent(bool present) {
    std::lock_guard<std::mutex> lock(s_lock);
    s_forcePresent = present ? 1 : 0;
}

u32 PxTestLoadAttempts() {
    std::lock_guard<std::mutex> lock(s_lock);
    return s_loadAttempts;
}

void PxTestSetDeviceFolder(const char *folder) {
    std::lock_guard<std::mutex> lock(s_lock);
    // An open descriptor would go on reading from the old folder, so each pad is closed and may be
    // retried immediately.
    for (Pad &pad : s_pads) {
        ClosePad(pad);
        pad.tried = false;
    }
    s_folder = folder ? folder : "/dev/input";
}
