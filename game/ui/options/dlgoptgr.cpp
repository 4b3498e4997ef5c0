// The graphics page of the options window. Display-mode changes go to the device at once; a change that
// could leave the user with a black screen opens the countdown dialog, and only a confirmed change
// becomes the committed selection that a revert goes back to.
#include "game/ui/options/dlgoptgr.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/event/event.h"
#include "engine/gr/grdev.h"
#include "engine/services/postproc/postproc.h"
#include "game/alert/alert.h"
#include "game/const/consttext.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/options/dlgoptgrint.h"
#include "game/ui/options/dlgoptpages.h"
#include "game/ui/uiboxes.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <vector>

namespace {

constexpr u32 TEXT_HEADER = 1349, TEXT_FULL_SCREEN = 1352, TEXT_RATE = 1354, TEXT_RATE_DEFAULT = 1355;
constexpr u32 TEXT_REFUSED = 1356, TEXT_OK = 23, TEXT_CONFIRM = 1373, TEXT_REVERT = 30, TEXT_KEEP = 1374;
constexpr u32 TEXTEMB_MODE_FAILED = 60, URL_ID_NO_DEVICE = 1;
constexpr u32 STYLE_HEADER_2 = 8;
constexpr u32 STYLES_QUALITY_HIGH = CTLTEXT_STYLE_RIGHT;
constexpr u32 STYLES_REFUSED = 0x88020, STYLES_COUNTDOWN = 0x20;
constexpr u32 MIN_COLOR_BITS = 24, MIN_WIDTH = 800, MIN_HEIGHT = 600;
constexpr u32 IME_STATE_READY = 3;
constexpr u32 NOTIFY_CHANGED = 6, NOTIFY_VALUE_CHANGING = 7;
constexpr float SLIDER_WIDTH = 260, ROW_SPACE = 3;

// Apply's answer.
constexpr u32 APPLY_REFUSED = 1, APPLY_CONFIRM = 2;

// The windowed entries: one per window style.
constexpr u32 WINDOWED_TEXTS[] = {1351, 78864, 100267};
// Entries' windowStyle runs from 0 to this count less one and indexes WINDOWED_TEXTS, so a new
// window style needs a text there and a higher count here.
constexpr u32 WINDOWED_ENTRIES = 3;

// The multisample rows: value, the capability bit the device needs (0: none), text.
struct MultiSampleRow {
    // The value doubles as the index into PageRecord::multiSampleIndex, so it has to stay below
    // MULTISAMPLE_VALUES.
    u32 value, capability, text;
};
// The first row needs no capability, so the list has at least one item and index 0 is a valid
// fallback selection.
constexpr MultiSampleRow MULTISAMPLE_ROWS[] = {
    {0, 0, 1360}, {1, 0x400, 1361}, {2, 0x800, 1362}, {3, 0x1000, 1363}, {4, 0x2000, 100268}};
constexpr u32 MULTISAMPLE_VALUES = 5;

// The value is signed because one scale is -1. It travels through the list as a u32 (0xFFFFFFFF)
// and is cast back to i32 wherever it is read.
struct ScaleItem {
    u32 text;
    i32 value;
};
// The order matters: SelectScale shows the first item, value -1, when scaling is unavailable or no
// item matches.
constexpr ScaleItem SCALE_ITEMS[] = {{1397, -1}, {1396, 0}, {1398, 1}, {1399, 2}};

// The six detail settings of each quality step.
struct QualityPreset {
    u32 terrain, reflections, shader, textureFilter, shadows, textureLod, postProcess, playerResolution;
};
// QualityFromSettings maps these rows back to a step: terrain 1, 2 and 3 give steps 0, 1 and 2,
// and reflections 3 together with shadows 4 gives step 3. Change those columns and that method
// together, or the slider will jump to another step when the page is read again.
constexpr QualityPreset QUALITY_PRESETS[] = {
    {1, 0, 1, 0, 1, 1, 0, 0},
    {2, 1, 2, 0, 2, 0, 0, 0},
    {3, 2, 3, 0, 3, 0, 1, 0},
    {3, 3, 3, 1, 4, 0, 1, 1},
};
constexpr u32 QUALITY_STEPS = 4;

// State of one open page, made on the create message and freed on destroy. An entry's index equals
// its item's index in the resolution list, so the two must be filled in the same order.
struct PageRecord {
    u32 frameId;
    Ui::CLayout layout;
    // List index of each multisample value. The two differ once the device lacks a level: with
    // capabilities 0x400 and 0x1000 alone, values 0, 1 and 3 sit at indices 0, 1 and 2.
    u32 multiSampleIndex[MULTISAMPLE_VALUES];
    // One pool of rates for all entries; each entry owns the slice of refreshCount rates that
    // starts at refreshFirst.
    TArray<u32> refresh;
    TArray<DlgOptGrResolution> entries{10};
    // Set while a relayout timer is waiting, so that a burst of position notices leads to one
    // rebuild.
    bool relayoutPending;
};

u32 Child(u32 page, u32 code) {
    return FrameGetChild(page, code);
}

// Asks about the full-screen mode whatever mode is current. RefreshMultiSample combines it with
// the current mode, while Apply uses it alone to leave the full-screen multisample level
// untouched.
bool FullScreenLocked() {
    return GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_DIALOG_MODE) != 0;
}

u32 Label(u32 page, u32 code, u32 styles, u32 text, const wchar *name) {
    return FrameCreate(page, styles, code, UiCtlTextProc, (void *)TextEncodeId(text), name);
}

// ---- Lists.

void FillMultiSample(PageRecord *record) {
    const u32 list = Child(record->frameId, DLG_OPT_GR_MULTISAMPLE);
    const u32 caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    // Levels the device lacks keep 0 and so show as the first row.
    for (u32 &index : record->multiSampleIndex) index = 0;
    u32 items = 0;
    for (const MultiSampleRow &row : MULTISAMPLE_ROWS) {
        if (row.capability && !(caps & row.capability)) continue;
        CtlDropListAddItem(list, TextEncodeId(row.text), row.value);
        // The counter moves on for added rows alone, which keeps it equal to the list position.
        record->multiSampleIndex[row.value] = items++;
    }
}

// Selects the multisample level of the current mode; the list is locked in full screen while the frame
// system asks for it.
void RefreshMultiSample(PageRecord *record) {
    const u32 list = Child(record->frameId, DLG_OPT_GR_MULTISAMPLE);
    const u32 level = GrDeviceGetMetric(nullptr, GR_METRIC_MULTISAMPLE);
    // The level comes from the device, so it is checked against the array size before it is used
    // as an index.
    CtlDropListSetSelection(list, (i32)(level < MULTISAMPLE_VALUES ? record->multiSampleIndex[level] : 0));
    FrameEnable(list, !(GrDeviceGetMode(nullptr) == GR_MODE_FULLSCREEN && FullScreenLocked()));
}

// Both comparisons are strict: a mode of exactly 800 x 600 has no scale choice, 1024 x 768 has one
// unless the text scale is automatic.
bool ScaleAvailable() {
    const u32 mode = GrDeviceGetMode(nullptr);
    return GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_WIDTH) > MIN_WIDTH &&
           GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_HEIGHT) > MIN_HEIGHT && !FrameIsTextScaleAuto();
}

// Shows the current text scale, or the first item in a disabled list when the mode is too small or
// the scale is automatic. It has to run again whenever the screen size changes, since availability
// depends on it.
void SelectScale(u32 page) {
    const u32 list = Child(page, DLG_OPT_GR_SCALE);
    i32 selection = 0;
    const bool available = ScaleAvailable();
    if (available) {
        const i32 scale = FrameRefreshTextScale();
        for (u32 i = 0; i < CtlDropListGetCount(list); ++i)
            if ((i32)CtlDropListGetItemValue(list, i) == scale) selection = (i32)i;
    }
    CtlDropListSetSelection(list, selection);
    FrameEnable(list, available);
}

// Builds the entries, the rate pool and the resolution list's items. The two arrays are cleared
// first but the list is not, so a second call on the same list would add its items twice.
void FillResolutions(PageRecord *record) {
    record->entries.Clear();
    record->refresh.Clear();
    // This must be the pool's first rate: the windowed entries below refer to it with refreshFirst
    // 0 and refreshCount 1.
    record->refresh.Add(0); // the windowed entries share the default rate
    for (u32 style = 0; style < WINDOWED_ENTRIES; ++style)
        record->entries.Add({GR_MODE_WINDOWED, style, 0, 0, 0, 1});
    // The adapter's modes of true colour from 800 x 600 up, one entry per size.
    struct Group {
        u32 width, height;
        std::vector<u32> rates; // the default rate first
    };
    std::vector<Group> groups;
    const u32 interfaceId = GrDeviceGetInterface(nullptr);
    u32 width = 0, height = 0, bits = 0, rate = 0;
    for (u32 index = 0; GrDeviceGetDisplayMode(interfaceId, 0, index, &width, &height, &bits, &rate); ++index) {
        if (bits < MIN_COLOR_BITS || width < MIN_WIDTH || height < MIN_HEIGHT) continue;
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const Group &g) { return g.width == width && g.height == height; });
        // Each new size starts with rate 0, the default, so even a size with a single reported
        // rate offers two choices.
        if (group == groups.end()) group = groups.insert(groups.end(), Group{width, height, {0}});
        // Modes of other colour formats repeat a size's rates.
        if (std::find(group->rates.begin(), group->rates.end(), rate) == group->rates.end())
            group->rates.push_back(rate);
    }
    // Width decides first, then height: 1024 x 768 comes before 1280 x 720, which comes before
    // 1280 x 1024.
    std::sort(groups.begin(), groups.end(), [](const Group &a, const Group &b) {
        return a.width != b.width ? a.width < b.width : a.height < b.height;
    });
    for (Group &group : groups) {
        // Rates are unsigned, so the default rate 0 stays in front after sorting, where
        // FillRefresh expects it when it selects item 0.
        std::sort(group.rates.begin(), group.rates.end());
        // The pool's count is read before the group's rates are appended, which makes it the index
        // of the group's first rate. With the shared 0 already in the pool, a first size with
        // rates 0, 60 and 75 gets refreshFirst 1 and refreshCount 3, and the next size starts at
        // 4.
        record->entries.Add({GR_MODE_FULLSCREEN, 0, group.width, group.height, record->refresh.Count(),
                             (u32)group.rates.size()});
        record->refresh.AddCount(group.rates.data(), (u32)group.rates.size());
    }
    const u32 list = Child(record->frameId, DLG_OPT_GR_RESOLUTION);
    for (u32 i = 0; i < record->entries.Count(); ++i) {
        const DlgOptGrResolution &entry = record->entries[i];
        if (entry.mode == GR_MODE_WINDOWED) {
            CtlDropListAddItem(list, TextEncodeId(WINDOWED_TEXTS[entry.windowStyle]), i);
            continue;
        }
        // Two 32-bit numbers of up to ten digits, the separator and the terminator take at most 24
        // characters.
        wchar size[32];
        StrPrintf(size, 32, u"%u x %u", entry.width, entry.height);
        CtlDropListAddItem(list, TextEncode(TEXT_FULL_SCREEN, {TextParamText(TEXT_PARAM_STR1, size)}), i);
    }
}

// The reference points into record->entries and holds until FillResolutions rebuilds them. The
// resolution list must have a selection.
const DlgOptGrResolution &SelectedEntry(PageRecord *record) {
    const i32 index = CtlDropListGetSelection(Child(record->frameId, DLG_OPT_GR_RESOLUTION));
    ASSERTMSG(index != CTL_DROPLIST_INDEX_NULL, "resIndex != CTL_DROPLIST_INDEX_NULL");
    return record->entries[(u32)index];
}

// Rebuilds the refresh list from the entry's slice, in slice order, because Apply adds the list
// index to refreshFirst to find the rate. The default rate ends up selected; callers that want
// another rate select it afterwards. A windowed entry gets the default alone, in a disabled list.
void FillRefresh(PageRecord *record, const DlgOptGrResolution &entry) {
    ASSERTMSG(entry.refreshCount, "res.refreshCount");
    const u32 list = Child(record->frameId, DLG_OPT_GR_REFRESH);
    FrameSendMessage(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    for (u32 i = 0; i < entry.refreshCount; ++i) {
        const u32 rate = record->refresh[entry.refreshFirst + i];
        const TextCoded *text =
            rate ? TextEncode(TEXT_RATE, {TextParamNumber(TEXT_PARAM_NUM1, rate)}) : TextEncodeId(TEXT_RATE_DEFAULT);
        CtlDropListAddItem(list, text, rate);
    }
    CtlDropListSetSelection(list, 0);
    FrameEnable(list, entry.mode == GR_MODE_FULLSCREEN);
}

// ---- Device and controls.

// The slider's step for the current detail settings (those the page and the advanced panel store).
u32 QualityFromSettings() {
    const u32 terrain = PrefGetEnum(PrefEnum::TerrainQuality);
    // The stored setting may come from an edited profile: out-of-range terrain levels read as the nearest
    // step instead of stopping the program.
    u32 quality = terrain <= 1 ? 0 : terrain == 2 ? 1 : 2;
    // Running post-processing lifts the result to step 2 at least, even when terrain is at level 0
    // or 1.
    if (PostProcIsInitialized()) quality = std::max(quality, 2u);
    // Checked last so that it overrides the terrain level: this pair of values occurs in the
    // highest preset alone.
    if (PrefGetEnum(PrefEnum::Reflections) == 3 && PrefGetEnum(PrefEnum::ShadowQuality) == 4) quality = 3;
    return quality;
}

// Copies the device's state into the controls, the opposite direction to Apply. It moves the
// selections but leaves the committed ones alone; callers decide whether a Commit follows.
void ReadDevice(PageRecord *record) {
    const u32 page = record->frameId;
    const u32 mode = GrDeviceGetMode(nullptr);
    const u32 width = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_WIDTH);
    const u32 height = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_HEIGHT);
    const u32 style = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_WINDOW_STYLE);
    // The first windowed entry stands in when nothing matches, for example when the device runs a
    // full-screen size that FillResolutions filtered out.
    u32 selected = 0;
    for (u32 i = 0; i < record->entries.Count(); ++i) {
        const DlgOptGrResolution &entry = record->entries[i];
        if (entry.mode != mode) continue;
        // Windowed entries are told apart by style and full-screen entries by size, because the
        // other fields are 0 in each kind.
        if (mode == GR_MODE_WINDOWED ? entry.windowStyle != style : entry.width != width || entry.height != height)
            continue;
        selected = i;
        break;
    }
    CtlDropListSetSelection(Child(page, DLG_OPT_GR_RESOLUTION), (i32)selected);
    // Has to come before the search for the rate, since it empties and refills the refresh list. A
    // rate that is not listed leaves the default selected.
    FillRefresh(record, record->entries[selected]);
    const u32 refresh = Child(page, DLG_OPT_GR_REFRESH);
    const u32 rate = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_REFRESH_RATE);
    for (u32 i = 0; i < CtlDropListGetCount(refresh); ++i) {
        if (CtlDropListGetItemValue(refresh, i) == rate) {
            CtlDropListSetSelection(refresh, (i32)i);
            break;
        }
    }
    RefreshMultiSample(record);
    CtlBtnSetChecked(Child(page, DLG_OPT_GR_QUALITY), QualityFromSettings());
}

// The committed selection: what a revert goes back to. The multisample list keeps its index too, so
// that a revert restores the committed level.
void Commit(PageRecord *record) {
    // List indices are stored, not values. The resolution and multisample lists keep their items
    // for the life of the page, but a refresh index means something only together with the
    // committed resolution. Scale and quality are not part of this and a revert does not touch
    // them.
    for (u32 code : {DLG_OPT_GR_RESOLUTION, DLG_OPT_GR_REFRESH, DLG_OPT_GR_MULTISAMPLE}) {
        const u32 list = Child(record->frameId, code);
        FrameSetUserData(list, (u32)CtlDropListGetSelection(list));
    }
}

// Sends the selections to the device, writing just what differs, and validates the result. It
// returns a mix of the APPLY_ bits, or 0 when nothing needs an answer from the user. A new
// full-screen size, a new rate or a switch to full screen asks for confirmation; window style and
// multisample changes do not. It never opens a dialog or commits, which is left to the callers.
u32 Apply(PageRecord *record) {
    const u32 page = record->frameId;
    const DlgOptGrResolution &entry = SelectedEntry(record);
    u32 result = 0;
    if (entry.mode == GR_MODE_WINDOWED) {
        if (entry.windowStyle != GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WINDOW_STYLE)) {
            GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WINDOW_STYLE, entry.windowStyle);
            PrefSetValue(PrefValue::ScreenBorderless, entry.windowStyle);
        }
    } else {
        // The comparison is with the values the device holds for full screen, not with the current
        // mode. Going from a window back to the same full-screen size therefore changes nothing
        // here, and the mode switch below asks for the confirmation instead.
        if (entry.width != GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH) ||
            entry.height != GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT)) {
            GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, entry.width);
            GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, entry.height);
            result |= APPLY_CONFIRM;
        }
        const i32 index = CtlDropListGetSelection(Child(page, DLG_OPT_GR_REFRESH));
        ASSERTMSG(index != CTL_DROPLIST_INDEX_NULL, "refreshIndex != CTL_DROPLIST_INDEX_NULL");
        // The list index is relative to the entry's slice: with refreshFirst 4 and the third item
        // selected, the rate is at pool index 6. This holds as long as FillRefresh last ran for
        // this same entry.
        const u32 rate = record->refresh[entry.refreshFirst + (u32)index];
        if (rate != GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE)) {
            GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, rate);
            PrefSetValue(PrefValue::Refresh, rate);
            result |= APPLY_CONFIRM;
        }
    }
    // The switch follows the size and rate changes so that the new mode is entered with its
    // metrics already set.
    if (GrDeviceGetMode(nullptr) != entry.mode) {
        GrDeviceSetMode(nullptr, entry.mode);
        if (entry.mode == GR_MODE_FULLSCREEN)
            result |= APPLY_CONFIRM;
        else
            PrefSetFlag(PrefFlag::Windowed, 1);
    }
    const u32 list = Child(page, DLG_OPT_GR_MULTISAMPLE);
    const i32 index = CtlDropListGetSelection(list);
    ASSERTMSG(index != CTL_DROPLIST_INDEX_NULL, "multiSampleIndex != CTL_DROPLIST_INDEX_NULL");
    const u32 level = CtlDropListGetItemValue(list, (u32)index);
    if (level != GrDeviceGetModeMetric(nullptr, entry.mode, GR_METRIC_MULTISAMPLE)) {
        GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_MULTISAMPLE, level);
        // Both modes normally get the same level, so that switching between them keeps it; a
        // locked full-screen mode keeps its own.
        if (!FullScreenLocked()) GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_MULTISAMPLE, level);
        PrefSetEnum(PrefEnum::MultiSample, level);
    }
    // Validation covers all the changes above at once. The refused bit can come together with the
    // confirm bit, so callers have to test for refusal first.
    if (!GrDeviceValidate(nullptr)) result |= APPLY_REFUSED;
    return result;
}

// Puts the committed selections back into the lists and applies them. The order is fixed: the
// resolution first, then its rates, then the committed rate, because FillRefresh resets the
// refresh selection to the default.
void Revert(PageRecord *record) {
    const u32 page = record->frameId;
    const u32 resolution = Child(page, DLG_OPT_GR_RESOLUTION);
    CtlDropListSetSelection(resolution, (i32)FrameGetUserData(resolution));
    FillRefresh(record, SelectedEntry(record));
    const u32 refresh = Child(page, DLG_OPT_GR_REFRESH);
    CtlDropListSetSelection(refresh, (i32)FrameGetUserData(refresh));
    const u32 multiSample = Child(page, DLG_OPT_GR_MULTISAMPLE);
    CtlDropListSetSelection(multiSample, (i32)FrameGetUserData(multiSample));
    // The confirm bit is ignored on purpose here: going back to a committed selection must not
    // open another countdown.
    if (!(Apply(record) & APPLY_REFUSED)) return;
    // Not even the settings that worked before take: nothing can be shown any more.
    AlertRun(ConstTextEmbGet(TEXTEMB_MODE_FAILED), URL_ID_NO_DEVICE);
    EventQuitAll();
}

void CloseChild(u32 page, u32 code) {
    if (const u32 open = Child(page, code)) FrameDestroy(open);
}

// The path for user changes to resolution, rate and multisampling. A refused change is reverted
// and reported, a risky one starts the countdown, and any other is committed at once unless a
// countdown is still open.
void ApplyWithConfirmation(PageRecord *record) {
    const u32 page = record->frameId;
    const u32 result = Apply(record);
    if (result & APPLY_REFUSED) {
        Revert(record);
        // Revert may have run the alert and asked the program to quit, so the page is checked
        // again before a child is created on it.
        if (!FrameIsValid(page)) return;
        CloseChild(page, DLG_OPT_GR_REFUSED);
        const u32 box = UiBoxCreate(page, DLG_OPT_GR_REFUSED, STYLES_REFUSED, TextEncodeId(TEXT_REFUSED));
        UiBoxSetText(box, UI_BOX_BUTTON_5, TextEncodeId(TEXT_OK));
    } else if (result & APPLY_CONFIRM) {
        // A second change while one waits is confirmed or reverted together with it.
        CloseChild(page, DLG_OPT_GR_COUNTDOWN);
        const u32 dialog = FrameCreate(page, STYLES_COUNTDOWN, DLG_OPT_GR_COUNTDOWN, DlgTimeoutProc,
                                       (void *)TextEncodeId(TEXT_CONFIRM), nullptr);
        DlgMsgSetButtonText(dialog, DLG_MSG_CHILD_BTN_4, TextEncodeId(TEXT_REVERT));
        DlgMsgSetButtonText(dialog, DLG_MSG_CHILD_BTN_6, TextEncodeId(TEXT_KEEP));
        FrameSubclass(dialog, UiCtlDlgProc, 0);
        // The answer comes back as a notification from this child; OnNotify then commits or
        // reverts.
        DlgTimeoutStart(dialog, DLG_OPT_GR_CONFIRM_SECONDS);
    } else if (!Child(page, DLG_OPT_GR_COUNTDOWN)) {
        // Skipped while a countdown is open, since a commit would also take in the unconfirmed
        // mode. If the user changes the resolution and then the multisample level before
        // answering, a revert undoes both.
        Commit(record);
    }
}

// Puts one preset row into effect and stores it in the preferences, so that QualityFromSettings
// can find the step again. A step outside 0 to 3 stops the program.
void ApplyQuality(u32 page, i32 quality) {
    if (quality < 0 || (u32)quality >= QUALITY_STEPS) FATAL("No valid case for switch variable 'quality'");
    const QualityPreset &preset = QUALITY_PRESETS[quality];
    g_uiMapSeam.Get()->mapSetPref(DLG_OPT_GR_MAP_PREF_TERRAIN_QUALITY, preset.terrain);
    PrefSetEnum(PrefEnum::TerrainQuality, preset.terrain);
    g_uiMapSeam.Get()->mapSetPref(DLG_OPT_GR_MAP_PREF_REFLECTIONS, preset.reflections);
    PrefSetEnum(PrefEnum::Reflections, preset.reflections);
    DlgOptGrSetBothModes(GR_METRIC_SHADER_QUALITY, preset.shader);
    PrefSetEnum(PrefEnum::ShaderQuality, preset.shader);
    DlgOptGrSetBothModes(GR_METRIC_TEXTURE_FILTER, preset.textureFilter);
    PrefSetValue(PrefValue::TexFilterMode, preset.textureFilter);
    g_uiAvSeam.Get()->avSetPref(DLG_OPT_GR_AV_PREF_SHADOW_QUALITY, preset.shadows);
    PrefSetEnum(PrefEnum::ShadowQuality, preset.shadows);
    DlgOptGrSetBothModes(GR_METRIC_TEXTURE_QUALITY, preset.textureLod);
    PrefSetValue(PrefValue::TextureLod, preset.textureLod);
    if (preset.postProcess)
        PostProcCheckDevice();
    else
        PostProcReset();
    PrefSetFlag(PrefFlag::PostProcess, preset.postProcess);
    PrefSetFlag(PrefFlag::PlayerResolution, preset.playerResolution);
    // Comes after the map preferences above have been set, so that one call takes up the whole
    // preset.
    g_uiMapSeam.Get()->mapApplyTerrainPrefs();
    // Lets the advanced panel show the preset's values. In the other direction, the panel's change
    // notice makes OnNotify call ReadDevice, which moves the slider.
    if (const u32 advanced = Child(page, DLG_OPT_GR_ADVANCED))
        FrameSendMessage(advanced, DLG_OPT_GR_ADVANCED_MSG_READ, nullptr, nullptr);
}

// ---- Layout.

constexpr DlgOptGrRow LAYOUT_ROWS[] = {{DLG_OPT_GR_TXT_RESOLUTION, DLG_OPT_GR_RESOLUTION},
                                      {DLG_OPT_GR_TXT_REFRESH, DLG_OPT_GR_REFRESH},
                                      {DLG_OPT_GR_TXT_MULTISAMPLE, DLG_OPT_GR_MULTISAMPLE},
                                      {DLG_OPT_GR_TXT_SCALE, DLG_OPT_GR_SCALE}};

// Rebuilds the whole layout from the current children; Create, the relayout timer and a language
// change call it. The row count passed below must match LAYOUT_ROWS.
void BuildLayout(PageRecord *record) {
    using Ui::CLayout;
    CLayout &layout = record->layout;
    const float labelWidth =
        DlgOptGrBeginRows(&layout, record->frameId, DLG_OPT_GR_TXT_HEADER, LAYOUT_ROWS, 4, ROW_SPACE);
    layout.AddFrame(DLG_OPT_GR_TXT_QUALITY, 0, 0, true);
    // The slider between its two ends' labels, under the list column.
    layout.BeginRow(3, 0, true);
    // Taking the label column's width here is what lines the slider up with the lists above it.
    layout.AddFrame(DLG_OPT_GR_TXT_QUALITY_LOW, 0, 1, true)->SetDims({labelWidth, 0}, CLayout::DIMS_FIXED);
    layout.AddFrame(DLG_OPT_GR_QUALITY, 0, 1, true)->SetDims({SLIDER_WIDTH, 0}, CLayout::DIMS_FIXED);
    layout.AddSpace(ROW_SPACE * 3, 0, 1);
    layout.AddFrame(DLG_OPT_GR_TXT_QUALITY_HIGH, 0, 1, true);
    layout.End();
    // The first End closes the slider's row; this one and the last close levels that
    // DlgOptGrBeginRows left open. The advanced panel goes between them and so sits outside the
    // inner level.
    layout.End();
    layout.AddFrame(DLG_OPT_GR_ADVANCED, 3, 0, true);
    layout.End();
}

// Creates the children, then fills and selects. The lists and the index map must be complete
// before ReadDevice selects in them, and ReadDevice must run before Commit, so that a revert has a
// valid target from the start.
void Create(PageRecord *record) {
    const u32 page = record->frameId;
    FrameSetTextStyle(Label(page, DLG_OPT_GR_TXT_HEADER, 0, TEXT_HEADER, u"TxtHeader"), STYLE_HEADER_2);
    Label(page, DLG_OPT_GR_TXT_RESOLUTION, 0, 1350, u"TxtResolution");
    FrameCreate(page, 0, DLG_OPT_GR_RESOLUTION, UiCtlDropListProc, nullptr, u"DropResolution");
    Label(page, DLG_OPT_GR_TXT_REFRESH, 0, 1353, u"TxtRefresh");
    FrameCreate(page, 0, DLG_OPT_GR_REFRESH, UiCtlDropListProc, nullptr, u"DropRefresh");
    Label(page, DLG_OPT_GR_TXT_MULTISAMPLE, 0, 1364, u"TxtMultiSample");
    FrameCreate(page, 0, DLG_OPT_GR_MULTISAMPLE, UiCtlDropListProc, nullptr, u"DropMultiSample");
    Label(page, DLG_OPT_GR_TXT_SCALE, 0, 1395, u"TxtScale");
    const u32 scale = FrameCreate(page, 0, DLG_OPT_GR_SCALE, UiCtlDropListProc, nullptr, u"DropScale");
    Label(page, DLG_OPT_GR_TXT_QUALITY, 0, 1357, u"TxtQualityLabel");
    Label(page, DLG_OPT_GR_TXT_QUALITY_LOW, 0, 1358, u"TxtQualityLow");
    Label(page, DLG_OPT_GR_TXT_QUALITY_HIGH, STYLES_QUALITY_HIGH, 1359, u"TxtQualityHigh");
    const u32 slider = FrameCreate(page, 0, DLG_OPT_GR_QUALITY, UiCtlSliderProc, nullptr, u"SliderQuality");
    FrameCreate(page, 0, DLG_OPT_GR_ADVANCED, DlgOptGrAdvancedProc, nullptr, u"Advanced");
    for (u32 msg : {FRAME_MSG_LANGUAGE, FRAME_MSG_IME_STATE_CHANGED, FRAME_MSG_SCREEN_SIZE})
        FrameRegisterMessage(page, msg);
    // Both ends count: the slider gives 0 to 3, the valid indices of QUALITY_PRESETS.
    CtlSliderRange range{0, (i32)QUALITY_STEPS - 1};
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_RANGE, &range, nullptr);
    FillMultiSample(record);
    for (const ScaleItem &item : SCALE_ITEMS) CtlDropListAddItem(scale, TextEncodeId(item.text), (u32)item.value);
    SelectScale(page);
    FillResolutions(record);
    ReadDevice(record);
    Commit(record);
    BuildLayout(record);
}

void OnNotify(PageRecord *record, const FrameNotifyData &note) {
    const u32 page = record->frameId;
    // Children with codes from the countdown on are left out, so moving a dialog does not rebuild
    // the page's layout. The rebuild waits for a timer instead of running inside the notice.
    if (note.childCode < DLG_OPT_GR_COUNTDOWN && note.notifyId == FRAME_NOTIFY_POSITION) {
        if (!record->relayoutPending) {
            record->relayoutPending = true;
            FrameTimerSet(page, 0, 0);
        }
        return;
    }
    switch (note.childCode) {
    case DLG_OPT_GR_ADVANCED:
        if (note.notifyId == NOTIFY_CHANGED) ReadDevice(record);
        break;
    case DLG_OPT_GR_COUNTDOWN:
        // Commits what the lists show at this moment, including changes made while the countdown
        // ran.
        if (note.notifyId == DLG_TIMEOUT_NOTIFY_KEEP) Commit(record);
        if (note.notifyId == DLG_TIMEOUT_NOTIFY_REVERT) Revert(record);
        break;
    case DLG_OPT_GR_RESOLUTION:
        if (note.notifyId != NOTIFY_CHANGED) break;
        // The rates must belong to the new resolution before Apply reads the refresh index. This
        // also drops the chosen rate: a user at 144 Hz who picks another size starts there at the
        // default rate.
        FillRefresh(record, SelectedEntry(record));
        ApplyWithConfirmation(record);
        break;
    case DLG_OPT_GR_REFRESH:
    case DLG_OPT_GR_MULTISAMPLE:
        if (note.notifyId == NOTIFY_CHANGED) ApplyWithConfirmation(record);
        break;
    case DLG_OPT_GR_QUALITY:
        if (note.notifyId == NOTIFY_VALUE_CHANGING) ApplyQuality(page, (i32)note.value1);
        break;
    case DLG_OPT_GR_SCALE: {
        if (note.notifyId != NOTIFY_CHANGED) break;
        const u32 list = Child(page, DLG_OPT_GR_SCALE);
        const i32 index = CtlDropListGetSelection(list);
        if (index == CTL_DROPLIST_INDEX_NULL) break;
        const i32 value = (i32)CtlDropListGetItemValue(list, (u32)index);
        FrameSetTextScale(value);
        PrefSetEnum(PrefEnum::UiScale, (u32)value);
        break;
    }
    }
}

} // namespace

// Create and destroy are handled before the record is looked up. Of the other messages, those that
// break also reach the base procedure, while those that return stop here.
i32 DlgOptGrProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        PageRecord *record = CtlInstance<PageRecord>::Create(hdr);
        record->frameId = hdr.frameId;
        Create(record);
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<PageRecord>::Destroy(hdr); return 0;
    }
    // Without a record, as before creation or after destruction, there is no page state to work
    // on, so the base procedure takes the message.
    if (!hdr.param || !*hdr.param) return FrameCallBaseProc(hdr, data, out);
    PageRecord *record = CtlInstance<PageRecord>::Ptr(hdr);
    const u32 page = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_IME_STATE_CHANGED:
        if (((const FrameImeStateChangedMsg *)data)->newValue == IME_STATE_READY) RefreshMultiSample(record);
        break;
    // The new size may cross the 800 x 600 limit and so enable or disable the scale list.
    case FRAME_MSG_SCREEN_SIZE: SelectScale(page); break;
    case FRAME_MSG_TIMER:
        // Cleared before the rebuild, so that a position notice sent during it can schedule
        // another one.
        record->relayoutPending = false;
        BuildLayout(record);
        FrameUpdatePosition(page);
        return 0;
    case FRAME_MSG_LANGUAGE:
        BuildLayout(record);
        FrameUpdatePosition(page);
        break;
    case FRAME_MSG_NOTIFY: OnNotify(record, *(const FrameNotifyData *)data); return 0;
    case FRAME_MSG_SIZE: {
        ReadDevice(record);
        // A size change can come from a mode that still awaits its answer. Committing it then
        // would leave Revert nothing older to go back to, so the committed selection stays as it
        // is until the countdown ends.
        if (!Child(page, DLG_OPT_GR_COUNTDOWN)) Commit(record);
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        record->layout.Arrange({0, 0, size.clientWidth, size.clientHeight});
        break;
    }
    case FRAME_MSG_MEASURE: return DlgOptGrMeasure(&record->layout, hdr, data, out);
    }
    return FrameCallBaseProc(hdr, data, out);
}
