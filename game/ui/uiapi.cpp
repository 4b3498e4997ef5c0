// The UI start on the graphics device and the UI stop, the frame-rate cap, the UI state query and the
// opening of web addresses.
#include "game/ui/uiapi.h"
#include "game/ui/uiclients.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/uidnstat.h"
#include "game/ui/uigame.h"
#include "game/ui/uiicon.h"

#include "base/core/assert.h"
#include "base/os/oswindow.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/services/url.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltextml.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/gr/grdev.h"
#include "engine/services/postproc/postproc.h"
#include "engine/sound/sndmain.h"
#include "game/alert/alert.h"
#include "game/const/constfont.h"
#include "game/const/consttext.h"
#include "game/const/programmer/constkey.h"
#include "game/lang/langapi.h"
#include "game/main/mainhooks.h"
#include "game/param/param.h"
#include "game/pref/prapi.h"
#include "game/pref/prhooks.h"
#include "game/seam/mdlseam.h"
#include "game/ui/uicontext.h"
#include "game/ui/uilanguage.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// Fallback texts of the start alerts and the pages they link.
constexpr u32 TEXTEMB_NO_DEVICE = 59, TEXTEMB_DRIVER_ERROR = 58;
constexpr u32 TEXTEMB_UNSUPPORTED_CARD = 57, TEXTEMB_CONTINUE = 56;
constexpr u32 URL_ID_NO_DEVICE = 1, URL_ID_UNSUPPORTED_CARD = 2, URL_ID_DRIVER_ERROR = 6;

// The fullscreen size used when safe mode is asked for or the stored size is not among the
// adapter's 24-bit modes.
constexpr u32 SAFE_WIDTH = 800, SAFE_HEIGHT = 600;
constexpr u32 MODE_BITS = 24;
constexpr u32 NO_SHADER_CAPS = 0xC08000;
constexpr u32 UI_LANGUAGE_LAST = 10;
constexpr u32 GAMEPAD_BUTTONS = 17;
constexpr u32 FILE_ID_EFFECTS = 206255;
constexpr u32 FILE_ID_MARKER = 192402;
constexpr u32 FILE_ID_FORMS = 96337;

// Frame-rate caps.
constexpr u32 FPS_HIGHEST = 400, FPS_LOWEST = 15, FPS_DEFAULT_REFRESH = 60;

// Gamepad buttons 0..16 → game key, for the modifiers 0, 9 and 10.
constexpr u32 s_padModifiers[3] = {0, 9, 10};
// Row i belongs to s_padModifiers[i] and the column is the button number: under modifier 9, button
// 1 gives key 167.
constexpr u32 s_padMaps[3][GAMEPAD_BUTTONS] = {
    {0, 128, 302, 304, 205, 303, 0, 0, 134, 0, 0, 183, 301, 202, 306, 203, 305},
    {0, 167, 166, 165, 164, 136, 161, 0, 0, 160, 0, 183, 0, 196, 0, 197, 0},
    {0, 171, 170, 169, 168, 139, 140, 0, 0, 159, 0, 183, 0, 132, 130, 129, 131},
};

// Video cards: id ranges, both ends included.
struct DeviceRange {
    u32 vendor, first, last;
};
// Cards in this table are warned about at every start; those in s_warned only when the card
// differs from the remembered one.
constexpr DeviceRange s_alwaysWarned[] = {
    {0x10DE, 0x20, 0x20},     {0x10DE, 0x28, 0x2D},     {0x10DE, 0x2E, 0x2F},
    {0x10DE, 0xA0, 0xA0},     {0x5333, 0x8A26, 0x8A26}, {0x5333, 0x8D04, 0x8D04},
};
// A new card from a vendor outside this list gets the warning whatever its device id.
constexpr u32 s_knownVendors[] = {0x1002, 0x10DE, 0x8086};
constexpr DeviceRange s_warned[] = {
    {0x1002, 0x4337, 0x4337}, {0x1002, 0x4C59, 0x4C5A}, {0x1002, 0x4C57, 0x4C57}, {0x1002, 0x5159, 0x515A},
    {0x1002, 0x5144, 0x5144}, {0x1002, 0x5157, 0x5157}, {0x8086, 0x7800, 0x7800}, {0x8086, 0x7120, 0x712A},
    {0x8086, 0x1132, 0x1132}, {0x8086, 0x2562, 0x2562}, {0x8086, 0x3582, 0x3582}, {0x8086, 0x2572, 0x2572},
    {0x10DE, 0x100, 0x10F},   {0x10DE, 0x110, 0x11F},   {0x10DE, 0x150, 0x15F},
};

// Fallback modes, tried in order once the chosen ones failed.
struct FallbackMode {
    u32 width, height, bits;
};
constexpr FallbackMode s_fallbackModes[] = {
    {1024, 768, 32}, {1024, 768, 16}, {800, 600, 32}, {800, 600, 16}, {640, 480, 16},
};

// Key of the mode table in UiDeviceCreate. Equality must cover the same three fields that
// UiDisplayModeHash mixes.
struct DisplayModeKey {
    u32 width, height, bits;
    bool operator==(const DisplayModeKey &o) const { return width == o.width && height == o.height && bits == o.bits; }
};

// A copy of the record passed to UiStartup, which UiGetStartRecord hands out after the caller's
// own record may be gone.
GameStartRecord s_startRecord;

// Vendor and device must match within the same entry; an empty table matches nothing.
bool InRanges(const DeviceRange *ranges, u32 count, u32 vendor, u32 device) {
    for (u32 i = 0; i < count; ++i) {
        if (ranges[i].vendor == vendor && device >= ranges[i].first && device <= ranges[i].last) return true;
    }
    return false;
}

// Ends the program on a driver error: shows the alert, logs the error and quits the event context.
// It is registered only once the device has been accepted.
void UiDriverErrorProc(const EventInfo *, const void *) {
    AlertRun(ConstTextEmbGet(TEXTEMB_DRIVER_ERROR), URL_ID_DRIVER_ERROR);
    LogPrintfA(2, "Driver internal error encountered.");
    EventContextQuit();
}

// Windowed and fullscreen modes keep separate metrics, so a shared setting is written to both and
// survives a switch between them.
void SetBothModes(HGrDevice device, u32 metric, u32 value) {
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, metric, value);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, metric, value);
}

void SetFullscreenSize(HGrDevice device, u32 width, u32 height, u32 refresh, u32 bits) {
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, height);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, refresh);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, bits);
}

// The mode has to be selected first, so that the validation tests the device in that mode.
bool SelectAndValidate(HGrDevice device, u32 mode) {
    GrDeviceSetMode(device, mode);
    return GrDeviceValidate(device);
}

// Whether the card needs the warning; remembers a new card in LastDevice.
bool NeedsCardWarning(HGrDevice device) {
    const u32 pciDevice = GrDeviceGetMetric(device, GR_METRIC_PCI_DEVICE);
    const u32 vendor = GrDeviceGetMetric(device, GR_METRIC_PCI_VENDOR);
    // This test comes before the remembered card, so these cards are neither skipped nor stored.
    if (InRanges(s_alwaysWarned, arrsize(s_alwaysWarned), vendor, pciDevice)) return true;
    // A new card is stored before its verdict. Vendor 0x10DE with device 0x110 is warned about
    // once through s_warned; at the next start the ids match and no warning is due.
    if (pciDevice == PrefGetValue(PrefValue::LastDevice)) return false;
    PrefSetValue(PrefValue::LastDevice, pciDevice);
    if (std::find(std::begin(s_knownVendors), std::end(s_knownVendors), vendor) == std::end(s_knownVendors))
        return true;
    return InRanges(s_warned, arrsize(s_warned), vendor, pciDevice);
}

} // namespace

// Returns whether the start may go on. When a warning is due, the window is minimized for the
// question, and a negative answer returns false with the window left minimized.
bool UiVideoCardCheck(HGrDevice device) {
    if (!NeedsCardWarning(device)) return true;
    PwWindow window = (PwWindow)GrDeviceGetWindow(device);
    OsWindowMinimize(window);
    if (!AlertAsk(ConstTextEmbGet(TEXTEMB_UNSUPPORTED_CARD), ConstTextEmbGet(TEXTEMB_CONTINUE),
                  URL_ID_UNSUPPORTED_CARD))
        return false;
    OsWindowRestore(window);
    // The device is validated again after the window has been minimized and restored, and that
    // result decides.
    return GrDeviceValidate(device);
}

namespace {

// Sets the text language and then the audio language. If a stored choice is refused, the languages
// 0 to 10 are tried in order and the first accepted one stays. The files are initialized last,
// once both choices are made.
void ChooseLanguages() {
    if (!UiLanguageSet(PrefGetValue(PrefValue::Language), LANGUAGE_USE_TEXT, nullptr)) {
        for (u32 language = 0; language <= UI_LANGUAGE_LAST; ++language) {
            if (UiLanguageSet(language, LANGUAGE_USE_TEXT, nullptr)) break;
        }
    }
    // With the match flag set, audio follows the stored text preference, not the fallback that
    // text may have ended on.
    const u32 audio = PrefGetFlag(PrefFlag::LanguageAudioMatchText) ? PrefGetValue(PrefValue::Language)
                                                                      : PrefGetValue(PrefValue::LanguageAudio);
    if (!UiLanguageSet(audio, LANGUAGE_USE_AUDIO, nullptr)) {
        for (u32 language = 0; language <= UI_LANGUAGE_LAST; ++language) {
            if (UiLanguageSet(language, LANGUAGE_USE_AUDIO, nullptr)) break;
        }
    }
    UiLanguageInitFiles();
}

// Defines each font with one file name per glyph range, then the text styles, which refer to a
// font through style->font.
void DefineFonts() {
    const ConstGlyphRange *glyphRanges = ConstFontGetGlyphRanges();
    FrameFontRange ranges[CONST_GLYPH_RANGES];
    for (u32 r = 0; r < CONST_GLYPH_RANGES; ++r) ranges[r] = {glyphRanges[r].first, glyphRanges[r].last};
    for (u32 id = 0; id < CONST_FONTS; ++id) {
        const ConstFont *font = ConstFontGet(id);
        wchar paths[CONST_GLYPH_RANGES][3];
        const wchar *names[CONST_GLYPH_RANGES];
        for (u32 r = 0; r < CONST_GLYPH_RANGES; ++r) {
            names[r] = nullptr;
            // A range may lack a file record or have file id 0; either way its name stays null, so
            // names and ranges keep the same index.
            if (!font->glyphFiles[r] || !font->glyphFiles[r]->fileId) continue;
            MakeArchiveFilePath(font->glyphFiles[r]->fileId, paths[r]);
            names[r] = paths[r];
        }
        const u32 extents[2] = {font->extentX, font->extentY};
        FrameFontDefine(font->styleIndex, font->sizeIndex, font->slot, font->value, extents, CONST_GLYPH_RANGES,
                        names, ranges);
    }
    for (u32 id = 0; id < CONST_TEXT_STYLES; ++id) {
        const ConstTextStyle *style = ConstTextStyleGet(id);
        // The color bytes go in the order blue, green, red, then full alpha.
        const u8 color[4] = {(u8)style->blue, (u8)style->green, (u8)style->red, 255};
        FrameTextStyleSet(style->id, style->font, style->flags, color, style->name);
    }
}

// Sets the bullet picture at startup, and clears it with a null path at shutdown.
void SetMarkerArt(bool on) {
    wchar path[3];
    MakeArchiveFilePath(FILE_ID_MARKER, path);
    CtlTextMlSetBullet(on ? path : nullptr, {16, 16}, {0, 0}, {16, 16}, {0, 3.0f});
}

// Pushes the start settings to the map, camera, agent view, sound, graphics and model systems.
// Most values come from the start record, but the two camera settings are read from the
// preferences.
void ApplySettings(const GameStartRecord &record, HGrDevice device) {
    if (record.postProcess) PostProcCheckDevice();
    g_uiMapSeam.Get()->mapSetPref(1, record.reflections);
    g_uiMapSeam.Get()->mapSetPref(2, record.terrainQuality);
    g_uiMapSeam.Get()->mapSetPref(3, record.noLod ? 1 : 0);
    g_uiMapSeam.Get()->mapApplyTerrainPrefs();
    g_uiGameViewSeam.Get()->gmApiSetCameraFov(PrefGetValue(PrefValue::CameraFov));
    // The preference holds a percentage: 150 becomes a speed of 1.5.
    g_uiGameViewSeam.Get()->gmApiSetCameraRotationSpeed((float)PrefGetValue(PrefValue::CameraRotationSpeed) /
                                                        100);
    g_uiAvSeam.Get()->avSetPref(0, record.shadowQuality);
    // Sound types: 0 background, 1 effects, 2 interface, 3 music, 4 dialogue.
    SndSetMasterVolume((float)record.volMaster / 100);
    SndSetTypeVolume(SND_TYPE_MUSIC, (float)record.volMusic / 100);
    SndSetTypeVolume(SND_TYPE_BACKGROUND, (float)record.volBackground / 100);
    SndSetTypeVolume(SND_TYPE_EFFECT, (float)record.volEffect / 100);
    SndSetTypeVolume(SND_TYPE_DIALOG, (float)record.volDialog / 100);
    SndSetTypeVolume(SND_TYPE_UI, (float)record.volUi / 100);
    SndSetDetailLevel((i32)record.soundQuality);
    SndSetOptimizeStereo(record.soundOptimizeStereo);
    SndSetHardware3d(record.soundHardware3d);
    SndSetEaxEnabled(record.soundEax);
    SndSetGlobalFocus(record.soundGlobalFocus);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_QUALITY, record.textureLod);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_QUALITY, record.textureLod);
    g_gameModelSeam.Get()->modelImpostorInit();
    g_gameModelSeam.Get()->modelLoadEffects(FILE_ID_EFFECTS);
}

// Brings the interface up in dependency order: context and language first, then the device, the
// frame system on top of it, and last the settings, fonts and icons. It returns false only when no
// device could be set up or the card check refused it.
bool UiStartupStep(const GameStartRecord *record) {
    UiContextCreate();
    s_startRecord = *record;
    LangInit();
    LangKeywordsCreate();

    HGrDevice device = nullptr;
    if (!UiDeviceCreate(record->keysHeld, &device)) {
        AlertRun(ConstTextEmbGet(TEXTEMB_NO_DEVICE), URL_ID_NO_DEVICE);
        // UiDeviceCreate can fail with a device already handed out, so the handle is tested and
        // closed here.
        if (device) HandleClose(device);
        EventContextQuit();
        return false;
    }
    if (!UiVideoCardCheck(device)) {
        HandleClose(device);
        EventContextQuit();
        return false;
    }
    EventRegisterHandler(EVENT_APP_MSG_A, UiDriverErrorProc, 0);
    GrDeviceSetDefault(device);
    if (ParamGetFlag(PARAM_FLAG_NOSHADERS)) GrDeviceDisableCaps(device, NO_SHADER_CAPS);
    FrameSystemInit(device);
    CtlStartup();

    ChooseLanguages();
    FrameSetTextScale((i32)PrefGetEnum(PrefEnum::UiScale));
    SndSetWindow(GrDeviceGetWindow(device));
    // Without an interface, the frames are hidden and the agents are suspended as well.
    if (ParamGetFlag(PARAM_FLAG_NOUI)) {
        FrameShowUi(false);
        g_uiAvSeam.Get()->avSuspendAgents();
    }
    FrameKeySetRemapTable(CONST_KEY_BINDINGS, ConstKeyGetDefaultBindings());
    if (PrefGetFlag(PrefFlag::EnableGamepad)) {
        for (u32 i = 0; i < arrsize(s_padModifiers); ++i)
            FrameSetGamepadMapping(s_padModifiers[i], GAMEPAD_BUTTONS, s_padMaps[i]);
    }
    ApplySettings(*record, device);
    // The local handle is closed after its last use; the steps below work without it.
    HandleClose(device);

    DefineFonts();
    SetMarkerArt(true);
    wchar forms[3];
    MakeArchiveFilePath(FILE_ID_FORMS, forms);
    FrameLoadFormFile(forms);
    UiIconStartup();
    return true;
}

void RegisteredRemapTable(u32 count, const u32 *table) {
    FrameKeySetRemapTable(count, table);
}

} // namespace

// Hashes the three values as one block of 12 bytes. The array has no padding, so equal modes give
// equal hashes.
u32 UiDisplayModeHash(u32 width, u32 height, u32 bits) {
    const u32 key[3] = {width, height, bits};
    return HashBytes(key, sizeof(key));
}

namespace {
struct DisplayModeHasher {
    size_t operator()(const DisplayModeKey &k) const { return UiDisplayModeHash(k.width, k.height, k.bits); }
};
} // namespace

// Creates the device, fills in both modes from the preferences and tries them in turn: fullscreen
// if wanted, then windowed, then the fallback list. The handle is stored in deviceOut before
// anything else can fail, so after a false result the caller still has to close it if it is not
// null.
bool UiDeviceCreate(u32 safeMode, HGrDevice *deviceOut) {
    HGrDevice device = GrDeviceCreate(0, 0, nullptr);
    *deviceOut = device;
    if (!device) return false;

    // The refresh rates of each display mode of adapter 0, sorted, without duplicates.
    std::unordered_map<DisplayModeKey, std::vector<u32>, DisplayModeHasher> modes;
    const u32 interfaceId = GrDeviceGetInterface(device);
    u32 w, h, bits, rate;
    for (u32 index = 0; GrDeviceGetDisplayMode(interfaceId, 0, index, &w, &h, &bits, &rate); ++index) {
        std::vector<u32> &rates = modes[{w, h, bits}];
        // Inserting at the lower bound keeps the list sorted for the binary search below: 70 goes
        // between 60 and 75, and a second 60 is dropped.
        auto at = std::lower_bound(rates.begin(), rates.end(), rate);
        if (at == rates.end() || *at != rate) rates.insert(at, rate);
    }

    u32 width = PrefGetValue(PrefValue::ScreenSizeX), height = PrefGetValue(PrefValue::ScreenSizeY), refresh = 0;
    auto found = modes.find({width, height, MODE_BITS});
    // The refresh rate stays 0 with the safe size, because the stored rate is looked up only for a
    // mode that was found.
    if (found == modes.end() || safeMode) {
        width = SAFE_WIDTH;
        height = SAFE_HEIGHT;
    } else {
        const u32 wanted = PrefGetValue(PrefValue::Refresh);
        // A stored rate the mode does not offer leaves 0: wanting 85 from a list of 60 and 75 sets
        // 0.
        if (std::binary_search(found->second.begin(), found->second.end(), wanted)) refresh = wanted;
    }

    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X, PrefGetValue(PrefValue::WindowPosX));
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y, PrefGetValue(PrefValue::WindowPosY));
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, PrefGetValue(PrefValue::WindowSizeX));
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, PrefGetValue(PrefValue::WindowSizeY));
    SetFullscreenSize(device, width, height, refresh, MODE_BITS);
    SetBothModes(device, GR_METRIC_GAMMA, PrefGetValue(PrefValue::FullscreenGamma));
    SetBothModes(device, GR_METRIC_VSYNC, PrefGetFlag(PrefFlag::VerticalSync));
    SetBothModes(device, GR_METRIC_MULTISAMPLE, PrefGetEnum(PrefEnum::MultiSample));
    SetBothModes(device, GR_METRIC_SHADER_QUALITY, PrefGetEnum(PrefEnum::ShaderQuality));
    SetBothModes(device, GR_METRIC_TEXTURE_FILTER, PrefGetValue(PrefValue::TexFilterMode));
    GrDeviceSetTitle(device, u"Tarnhollow");

    // The MCE parameter forces fullscreen over both windowed settings. A mode that fails to
    // validate falls through to the windowed attempt.
    if (ParamGetFlag(PARAM_FLAG_MCE) || (!PrefGetFlag(PrefFlag::Windowed) && !ParamGetFlag(PARAM_FLAG_WINDOWED))) {
        if (SelectAndValidate(device, GR_MODE_FULLSCREEN)) return true;
    }
    // Carries the WindowedFullscreen flag over into ScreenBorderless as 2 and clears it. This must
    // happen before the window style is read below.
    if (PrefGetFlag(PrefFlag::WindowedFullscreen)) {
        PrefSetValue(PrefValue::ScreenBorderless, 2);
        PrefSetFlag(PrefFlag::WindowedFullscreen, 0);
    }
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_STYLE, PrefGetValue(PrefValue::ScreenBorderless));
    if (SelectAndValidate(device, GR_MODE_WINDOWED)) return true;

    // The last attempts are all fullscreen, without multisampling and with refresh rate 0, and the
    // first mode that validates wins.
    SetBothModes(device, GR_METRIC_MULTISAMPLE, 0);
    for (const FallbackMode &mode : s_fallbackModes) {
        SetFullscreenSize(device, mode.width, mode.height, 0, mode.bits);
        if (SelectAndValidate(device, GR_MODE_FULLSCREEN)) return true;
    }
    return false;
}

u32 UiStartup(const GameStartRecord *record) {
    return UiStartupStep(record) ? 1 : 0;
}

// Undoes the startup. The bullet, error handler, sound window and icons are released while the
// frame system still exists; the context, keywords and language go after it.
void UiShutdown() {
    SetMarkerArt(false);
    EventUnregisterHandler(EVENT_APP_MSG_A, UiDriverErrorProc);
    SndSetWindow(nullptr);
    PostProcReset();
    g_gameModelSeam.Get()->modelImpostorShutdown();
    UiIconStop();
    FrameSystemShutdown();
    UiContextDestroy();
    LangKeywordsDestroy();
    UiLanguageReset();
}

// Works out the frame limit from the request, the parameter or preference, and the display. A
// request of 0 counts as 400: with the preference at 1 it becomes 30, and with no limit and
// vertical sync on a 60 Hz display it ends as 0.
void UiSetFrameRateCap(u32 fps) {
    u32 r = fps ? fps : FPS_HIGHEST;
    u32 refresh = FPS_DEFAULT_REFRESH;
    const bool device = GrDeviceExists();
    if (device) {
        // A missing device or a reported rate of 0 leaves the assumed 60.
        if (u32 reported = GrDeviceGetMetric(nullptr, GR_METRIC_DESKTOP_REFRESH)) refresh = reported;
    }
    bool clamp = true;
    if (u32 given = ParamGetValue(PARAM_VALUE_FPS)) {
        // The parameter can only lower the request, and it takes the place of the preference. A
        // value of 10 gives 10 here and is raised to 15 by the clamp.
        r = std::min(r, given);
    } else {
        switch (PrefGetEnum(PrefEnum::FpsLimit)) {
        case 1:
            // A request already below the preference's limit is kept, so 20 stays 20.
            if (r >= 30) {
                r = 30;
                clamp = false;
            }
            break;
        case 2:
            if (r >= 60) {
                r = 60;
                clamp = false;
            }
            break;
        case 3:
            if (r >= refresh) r = refresh;
            break;
        default:
            break;
        }
    }
    if (clamp) {
        if (r == 0 || r > FPS_HIGHEST) r = FPS_HIGHEST;
        if (r < FPS_LOWEST) r = FPS_LOWEST;
    }
    // When vertical sync already holds the rate to the display's, the limit passed on is 0. This
    // follows the clamp, which would turn the 0 into 400.
    if (device && r >= refresh && GrDeviceGetMetric(nullptr, GR_METRIC_VSYNC)) r = 0;
    EventSetFrameRateLimit(r);
}

const GameStartRecord *UiGetStartRecord() {
    return &s_startRecord;
}

// Asks the frames by broadcast; if none writes an answer, the state stays UI_STATE_NONE.
i32 UiGetState() {
    i32 state = UI_STATE_NONE;
    FrameBroadcastMessage(UI_MSG_UI_GET_STATE, nullptr, &state);
    return state;
}

// The address must be neither null nor empty. A fullscreen game is minimized first, so that it
// does not cover the page that opens, and the frames are then told whether the address was
// launched or declined.
void UiOpenUrlNow(const char *url) {
    ASSERTMSG(url, "url");
    ASSERTMSG(url[0], "url[0]");
    if (GrDeviceExists() && GrDeviceGetMode(nullptr) == GR_MODE_FULLSCREEN)
        OsWindowMinimize((PwWindow)GrDeviceGetWindow(nullptr));
    UiMsgUrl msg{url};
    // Only web pages open; any other address was logged by the opener and is answered as declined.
    FrameBroadcastMessage(UrlOpenStringA(url) ? UI_MSG_URL_LAUNCHED : UI_MSG_URL_DECLINED, &msg, nullptr);
}

// Registers the interface's procedures with the seams. The tables are static so that their
// addresses stay valid after the return, and their entries are positional, so the order must match
// the struct's.
void UiRegister() {
    static const MainUiProcs s_mainProcs = {
        UiStartup,         // uiStartup
        UiCreateRoot,      // uiCreateRoot
        UiShutdown,        // uiShutdown
        UiSetFrameRateCap, // uiSetFrameRateCap
    };
    g_mainUiSeam.Register(&s_mainProcs);
    // The preference store remaps the keys of the frame system the interface brings up.
    static const PrefFrameKeyProcs s_keyProcs = {
        RegisteredRemapTable, // frameKeySetRemapTable
    };
    g_prefFrameKeySeam.Register(&s_keyProcs);
    LangRegister();
    // The "Game" frame and the character type page.
    UiGameRegister();
    // The pregame's network status icon.
    DnStatRegister();
    // The game view: the skill images' icon cache, for the "Game" frame.
    GmViewRegister();
    // The world's clients and their members of the interface's seams.
    UiClientsRegister();
    // The map.
    UiMapRegister();
}
