/*
 * Takes a screenshot in two steps with one rendered frame between them. UiScreenPrepare saves the
 * current detail settings in s_capture, changes them for the shot and marks it as waiting;
 * UiScreenCapture then finds a free file name, writes the back buffer and puts the saved settings
 * back. The waiting mark ties the two together: it makes a second Prepare return at once, Capture
 * asserts it, and UiScreenIsPending reports it. Saving tries JPEG first and falls back to BMP,
 * changing the name in the caller's buffer.
 */
#include "game/ui/uiscreen.h"

#include "base/core/assert.h"
#include "base/os/install/install.h"
#include "base/os/ospath.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "game/main/mainhooks.h"
#include "game/param/param.h"
#include "game/seam/mdlseam.h"
#include "game/ui/uiseam.h"

namespace {

constexpr u32 CHAT_CHANNEL_SCREENSHOT = 10;
constexpr u32 TEXT_SCREENSHOT_SAVED = 1862, TEXT_SCREENSHOT_NO_NAME = 1863;
constexpr u32 MAP_PREF_REFLECTIONS = 1, MAP_PREF_TERRAIN_QUALITY = 2, AV_PREF_SHADOW_QUALITY = 0;
constexpr u32 SHOT_QUALITY = 3;
constexpr u32 SHOT_NUMBERS = 1000; // numbers 1..999

// The saved settings have meaning only while waitComplete is set. uiHidden records whether Capture
// has an interface to show again.
struct CaptureState {
    bool waitComplete;
    bool uiHidden;
    u32 reflections, terrainQuality, shadowQuality;
    u32 textureLevel[2]; // full-screen and windowed
};
CaptureState s_capture;

constexpr u32 SHOT_MODES[2] = {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED};

bool IsDigit(wchar c) {
    return c >= '0' && c <= '9';
}

// The number of a "tnNNN.ext" name, or -1 when the three characters before the extension are not all
// digits.
i32 ShotNumber(const wchar *path) {
    const wchar *name = PathGetFileName(path);
    const wchar *ext = PathGetExtension(name);
    // For tn042.jpg the stem is 5 characters and the digits are 0, 4 and 2, giving 42. A name such
    // as tn12.jpg fails on its n. Stems under three characters are refused first, since ext - 3
    // would point before the name.
    const u32 stem = (u32)(ext - name);
    if (stem <= 2) return -1;
    const wchar *digits = ext - 3;
    if (!IsDigit(digits[0]) || !IsDigit(digits[1]) || !IsDigit(digits[2])) return -1;
    return (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
}

} // namespace

void UiScreenPrepare(u32 showUi) {
    if (s_capture.waitComplete) return;
    if (!showUi) {
        s_capture.uiHidden = true;
        FrameShowUi(false);
        g_uiAvSeam.Get()->avSuspendAgents();
    }
    FrameShowCursor(0);
    g_gameModelSeam.Get()->modelDisableImpostors(1);
    // Read before anything is raised, or Capture would restore the raised values.
    s_capture.reflections = g_uiMapSeam.Get()->mapGetPref(MAP_PREF_REFLECTIONS);
    s_capture.terrainQuality = g_uiMapSeam.Get()->mapGetPref(MAP_PREF_TERRAIN_QUALITY);
    s_capture.shadowQuality = g_uiAvSeam.Get()->avGetPref(AV_PREF_SHADOW_QUALITY);
    const bool device = GrDeviceExists();
    for (u32 i = 0; i < 2; ++i)
        s_capture.textureLevel[i] = device ? GrDeviceGetModeMetric(nullptr, SHOT_MODES[i], GR_METRIC_TEXTURE_QUALITY) : 0;
    g_uiMapSeam.Get()->mapSetPref(MAP_PREF_TERRAIN_QUALITY, SHOT_QUALITY);
    g_uiMapSeam.Get()->mapSetPref(MAP_PREF_REFLECTIONS, SHOT_QUALITY);
    // Shadows keep a setting already above 3: a saved 2 becomes 3, a saved 4 stays 4. Terrain and
    // reflections are set to 3 whatever they were.
    g_uiAvSeam.Get()->avSetPref(AV_PREF_SHADOW_QUALITY, s_capture.shadowQuality > SHOT_QUALITY
                                                            ? s_capture.shadowQuality
                                                            : SHOT_QUALITY);
    if (device) {
        for (u32 mode : SHOT_MODES) GrDeviceSetModeMetric(nullptr, mode, GR_METRIC_TEXTURE_QUALITY, 0);
    }
    g_uiMapSeam.Get()->mapApplyTerrainPrefs();
    s_capture.waitComplete = true;
}

void UiScreenCapture() {
    ASSERTMSG(s_capture.waitComplete, "s_waitComplete");
    wchar path[MAX_PATH];
    if (!UiScreenMakePath(MAX_PATH, path)) {
        g_uiCommCliSeam.Get()->commCliWriteChannel(CHAT_CHANNEL_SCREENSHOT,
                                                   TextEncodeId(TEXT_SCREENSHOT_NO_NAME));
    } else if (UiScreenSave(MAX_PATH, path)) {
        // path is read after the save because a BMP fallback changes its extension, so the line
        // names the file really written.
        g_uiCommCliSeam.Get()->commCliWriteChannel(
            CHAT_CHANNEL_SCREENSHOT,
            TextEncode(TEXT_SCREENSHOT_SAVED, {TextParamText(TEXT_PARAM_STR1, path)}));
        // The log names the file too: the chat line is shown only once the chat is up.
        char narrow[3 * MAX_PATH];
        // A UTF-16 unit needs at most three bytes in UTF-8, hence three times MAX_PATH.
        StrToUtf8(narrow, path, sizeof(narrow));
        LogPrintfA(1, "Screenshot: saved %s", narrow);
    }
    if (s_capture.uiHidden) {
        s_capture.uiHidden = false;
        FrameShowUi(true);
        g_uiAvSeam.Get()->avResumeAgents();
    }
    FrameShowCursor(1);
    g_gameModelSeam.Get()->modelDisableImpostors(0);
    g_uiMapSeam.Get()->mapSetPref(MAP_PREF_TERRAIN_QUALITY, s_capture.terrainQuality);
    g_uiMapSeam.Get()->mapSetPref(MAP_PREF_REFLECTIONS, s_capture.reflections);
    g_uiAvSeam.Get()->avSetPref(AV_PREF_SHADOW_QUALITY, s_capture.shadowQuality);
    if (GrDeviceExists()) {
        for (u32 i = 0; i < 2; ++i)
            GrDeviceSetModeMetric(nullptr, SHOT_MODES[i], GR_METRIC_TEXTURE_QUALITY, s_capture.textureLevel[i]);
    }
    g_uiMapSeam.Get()->mapApplyTerrainPrefs();
    s_capture.waitComplete = false;
}

bool UiScreenIsPending() {
    return s_capture.waitComplete;
}

u32 UiScreenMakePath(u32 chars, wchar *path) {
    wchar folder[MAX_PATH];
    InGetUserDataPath(folder, MAX_PATH);
    PathCombine(folder, folder, u"Screens", MAX_PATH);
    if (PathCreateDirectory(folder, PATH_CREATE_ALL) != PATH_CREATE_OK) return 0;

    wchar pattern[MAX_PATH];
    // Any three-character extension matches, so a number used by a BMP is also taken for a JPEG.
    PathCombine(pattern, folder, u"tn???.???", MAX_PATH);
    TArray<PathFindRecord> files;
    PathFindFiles(&files, pattern, PATH_FIND_FILES);
    bool used[SHOT_NUMBERS] = {};
    i32 largest = 0;
    for (u32 i = 0; i < files.Count(); ++i) {
        // Only names with three digits count: "tnabc.jpg" is some other file.
        const i32 number = ShotNumber(files[i].path);
        if (number < 0) continue;
        if (number > largest) largest = number;
        used[number] = true;
    }
    // Numbering goes on from the largest, leaving gaps alone: with 1 and 5 present the next is 6.
    // Once 999 exists, the search starts again at 1 and takes the first gap.
    u32 next = (u32)largest + 1;
    if (next >= SHOT_NUMBERS) {
        next = 1;
        while (next < SHOT_NUMBERS && used[next]) ++next;
        if (next == SHOT_NUMBERS) return 0;
    }
    wchar name[16];
    StrPrintf(name, arrsize(name), u"tn%03u.jpg", next);
    PathCombine(path, folder, name, chars);
    return 1;
}

u32 UiScreenSave(u32 chars, wchar *path) {
    // Without a device there is no frame to save.
    if (!GrDeviceExists()) return 0;
    const ImgDims dims{GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH), GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT)};
    // A zero width or height would ask for an image without pixels.
    if (!dims.cx || !dims.cy) return 0;
    // 32 bits a pixel, the fourth byte unused: the layout the JPEG writer takes.
    void **srcBits = GrImageAlloc(GR_FORMAT_XRGB8888, dims, 1, nullptr);
    ASSERTMSG(srcBits, "srcBits");
    ASSERTMSG(srcBits[0], "srcBits[0]");
    GrDeviceCaptureBackBuffer(nullptr, GR_FORMAT_XRGB8888, dims, srcBits[0]);
    u32 result = 0;
    // The flag is tested first, so with it set no JPEG is attempted.
    if (!ParamGetFlag(PARAM_FLAG_BMP) && GrImageSave(path, srcBits, nullptr, GR_FORMAT_XRGB8888, dims, 1)) {
        result = 1;
    } else {
        // path changes before the write, so it ends in .bmp even when 0 is returned.
        PathSetExt(path, path, u".bmp", chars);
        void **dstBits = GrImageAlloc(GR_FORMAT_RGB888, dims, 1, nullptr);
        ASSERTMSG(dstBits, "dstBits");
        ASSERTMSG(dstBits[0], "dstBits[0]");
        GrImageBlt(dstBits, nullptr, GR_FORMAT_RGB888, srcBits, nullptr, GR_FORMAT_XRGB8888, dims, 1, 0);
        result = GrImageSave(path, dstBits, nullptr, GR_FORMAT_RGB888, dims, 1) ? 1 : 0;
        GrImageFree(dstBits);
    }
    GrImageFree(srcBits);
    return result;
}
