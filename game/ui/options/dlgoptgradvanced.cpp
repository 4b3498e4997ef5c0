// The advanced graphics panel under the graphics page's quality slider: one list per detail setting, the
// frame-rate limit, gamma, five switches and auto-detect. Every change is applied to the device, the map,
// the agent views and post-processing and stored in the preferences at once; then the page is told, so
// that its quality slider follows.
#include "base/core/assert.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grdev.h"
#include "engine/services/postproc/postproc.h"
#include "game/param/param.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/options/dlgoptgr.h"
#include "game/ui/options/dlgoptgrint.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr u32 TEXT_TITLE = 1349, TEXT_HEADER = 1366, TEXT_AUTO_DETECT = 1367, TEXT_INTERFACE = 1370, TEXT_DIRECT3D9 = 1372;
constexpr u32 STYLE_HEADER_2 = 8, STYLE_CONTROL = 3;
constexpr u32 LABEL_COLOR = 0xFFFFEAB8;
constexpr u32 BUTTON_STYLES = 0x220000;
constexpr u32 INTERFACE_DIRECT3D9 = 1;
// Position 166 is where DlgOptGrGammaToSlider puts a gamma of 1.0: (1.0 - 0.5) / 3 * 1000 =
// 166.67, rounded down.
constexpr u32 GAMMA_DEFAULT_POSITION = 166;
constexpr float CHECK_SPACE = 3;
// Dirty bits: values applied only after their own control changed.
constexpr u32 DIRTY_GAMMA = 1, DIRTY_SHADER = 2, DIRTY_TEXTURE = 4,
              DIRTY_VSYNC = 8, DIRTY_ALL = 0xFFFFFFFF;
// Two meanings share the number 7: a switch sends it when it becomes checked, the gamma slider
// while its value changes. OnNotify tells them apart by the child code, so the id must not be
// tested without looking at the code first.
constexpr u32 NOTIFY_CHANGED = 6, NOTIFY_CHECKED = 7, NOTIFY_UNCHECKED = 8, NOTIFY_VALUE_CHANGING = 7;

// The text id is what the list shows; the value is what the device, the map, the agent views or
// the preferences receive.
struct ListItem {
    u32 text, value;
};
// One labelled line of the panel. A null items pointer makes Create build a slider instead of a
// drop list, and itemCount is then not used.
struct Row {
    u32 labelCode, labelText;
    const wchar *labelName;
    u32 controlCode;
    const wchar *controlName;
    const ListItem *items;
    u32 itemCount;
};

constexpr ListItem TERRAIN[] = {{1389, 1}, {1390, 2}, {1391, 3}};
constexpr ListItem REFLECTIONS[] = {{1384, 0}, {1385, 1}, {1386, 2}, {1387, 3}};
// The values run against the display order here, so a list index can't stand in for a value.
// SelectValue and SelectedValue therefore go through the value stored with each item.
constexpr ListItem TEXTURE[] = {{1407, 2}, {1408, 1}, {1409, 0}};
constexpr ListItem SHADOWS[] = {{1401, 0}, {1402, 1}, {1403, 2}, {1404, 3}, {100274, 4}};
constexpr ListItem SHADER[] = {{44169, 1}, {44170, 2}, {44171, 3}};
constexpr ListItem FPS[] = {{1360, 0}, {78866, 1}, {78867, 2}, {78868, 3}};

// The order of these rows is both the creation order and the order from top to bottom in the
// layout. Each item count is written by hand and must match its array, because Create reads
// exactly that many items.
constexpr Row ROWS[] = {
    {1, 1388, u"TxtTerrainQlty", DLG_OPT_GR_ADV_TERRAIN, u"CboTerrainQlty", TERRAIN, 3},
    {2, 1383, u"TxtReflectQlty", DLG_OPT_GR_ADV_REFLECTIONS, u"CboReflectQlty", REFLECTIONS, 4},
    {3, 1406, u"TxtTextureQlty", DLG_OPT_GR_ADV_TEXTURE, u"CboTextureQlty", TEXTURE, 3},
    {4, 1400, u"TxtShadowQlty", DLG_OPT_GR_ADV_SHADOWS, u"CboShadowQlty", SHADOWS, 5},
    {5, 44168, u"TxtShaderQlty", DLG_OPT_GR_ADV_SHADER, u"CboShaderQlty", SHADER, 3},
    {6, 78865, u"TxtFps", DLG_OPT_GR_ADV_FPS, u"CboFpsLimit", FPS, 4},
    {7, 1368, u"TxtGamma", DLG_OPT_GR_ADV_GAMMA, u"SliderGamma", nullptr, 0},
};
constexpr u32 ROWS_COUNT = sizeof(ROWS) / sizeof(ROWS[0]);

struct Check {
    u32 code, text;
    const wchar *name;
};
constexpr Check CHECKS[] = {
    {DLG_OPT_GR_ADV_CHK_FORCE_FILTERING, 73189, u"ChkForceFiltering"},
    {DLG_OPT_GR_ADV_CHK_POST_PROCESS, 1365, u"ChkPostProcess"},
    {DLG_OPT_GR_ADV_CHK_VSYNC, 1369, u"ChkVsync"},
    {DLG_OPT_GR_ADV_CHK_PLAYER_RESOLUTION, 94122, u"ChkPlayerResolution"},
    {DLG_OPT_GR_ADV_CHK_NO_LOD, 78869, u"ChkNoLod"},
};
// The order of the switches in the layout.
constexpr u32 CHECK_ORDER[] = {DLG_OPT_GR_ADV_CHK_VSYNC, DLG_OPT_GR_ADV_CHK_POST_PROCESS,
                               DLG_OPT_GR_ADV_CHK_FORCE_FILTERING, DLG_OPT_GR_ADV_CHK_NO_LOD,
                               DLG_OPT_GR_ADV_CHK_PLAYER_RESOLUTION, DLG_OPT_GR_ADV_BTN_AUTO_DETECT};

// State of one panel, made in FRAME_MSG_CREATE and freed in FRAME_MSG_DESTROY. The dirty bits
// collect in OnNotify and AutoDetect and are used up by Apply; relayoutPending is true from the
// moment a relayout timer is set until its message arrives.
struct PanelRecord {
    u32 frameId;
    Ui::CLayout layout;
    u32 dirty;
    bool relayoutPending;
};

u32 Child(u32 panel, u32 code) {
    return FrameGetChild(panel, code);
}

// Selects the first item carrying the value; nothing when none does.
void SelectValue(u32 list, u32 value) {
    // Without a match the loop ends and the list keeps the selection it had, so an unlisted value
    // never forces a choice.
    const u32 count = CtlDropListGetCount(list);
    for (u32 i = 0; i < count; ++i) {
        if (CtlDropListGetItemValue(list, i) == value) {
            CtlDropListSetSelection(list, (i32)i);
            return;
        }
    }
}

// The selected item's value; false when nothing is selected.
bool SelectedValue(u32 panel, u32 code, u32 *value) {
    const u32 list = Child(panel, code);
    const i32 index = CtlDropListGetSelection(list);
    // The output stays untouched here. Apply skips the setting on false, so a list showing no
    // selection leaves the stored preference and the live value as they are.
    if (index == CTL_DROPLIST_INDEX_NULL) return false;
    *value = CtlDropListGetItemValue(list, (u32)index);
    return true;
}

u32 Checked(u32 panel, u32 code) {
    return CtlBtnIsChecked(Child(panel, code)) ? 1 : 0;
}

// Rebuilds the whole layout from ROWS and CHECK_ORDER. It needs the children to exist, since the
// label column is sized by measuring the labels, and it can run again at any time because
// DlgOptGrBeginRows clears the old nodes first.
void BuildLayout(PanelRecord *record) {
    Ui::CLayout &layout = record->layout;
    DlgOptGrRow rows[ROWS_COUNT];
    for (u32 i = 0; i < ROWS_COUNT; ++i) rows[i] = {ROWS[i].labelCode, ROWS[i].controlCode};
    DlgOptGrBeginRows(&layout, record->frameId, DLG_OPT_GR_ADV_TXT_HEADER, rows, ROWS_COUNT, 0);
    // DlgOptGrBeginRows leaves two columns open. This closes the inset one with the rows, so the
    // switches and the button go into the outer column; the End at the bottom closes that one.
    layout.End();
    for (u32 code : CHECK_ORDER) {
        layout.AddFrame(code, 0, 0, true);
        layout.AddSpace(CHECK_SPACE, 0, 0);
    }
    layout.AddFrame(DLG_OPT_GR_ADV_TXT_INTERFACE, 0, 0, true);
    layout.End();
}

// Creates the children only; values come later from Read and positions from BuildLayout. Both look
// children up by code, so this has to run before them.
void Create(PanelRecord *record) {
    const u32 panel = record->frameId;
    FrameSetTitle(panel, TextEncodeId(TEXT_TITLE));
    const u32 header =
        FrameCreate(panel, 0, DLG_OPT_GR_ADV_TXT_HEADER, UiCtlTextProc, (void *)TextEncodeId(TEXT_HEADER), u"TxtHeader");
    FrameSetTextStyle(header, STYLE_HEADER_2);
    for (const Row &row : ROWS) {
        const u32 label =
            FrameCreate(panel, 0, row.labelCode, UiCtlTextProc, (void *)TextEncodeId(row.labelText), row.labelName);
        CtlTextSetColor(label, &LABEL_COLOR);
        // The slider's range of 0 to 1000 is the scale the two gamma conversions assume, so all
        // three have to change together.
        if (!row.items) {
            const u32 slider = FrameCreate(panel, 0, row.controlCode, UiCtlSliderProc, nullptr, row.controlName);
            CtlSliderRange range{0, 1000};
            FrameSendMessage(slider, CTL_SLIDER_MSG_SET_RANGE, &range, nullptr);
            continue;
        }
        const u32 list = FrameCreate(panel, 0, row.controlCode, UiCtlDropListProc, nullptr, row.controlName);
        for (u32 i = 0; i < row.itemCount; ++i) CtlDropListAddItem(list, TextEncodeId(row.items[i].text), row.items[i].value);
    }
    // A frame-rate cap given on the command line wins over the list.
    if (ParamGetValue(PARAM_VALUE_FPS)) FrameEnable(Child(panel, DLG_OPT_GR_ADV_FPS), 0);
    for (const Check &check : CHECKS)
        FrameCreate(panel, CTL_BTN_STYLE_CHECK, check.code, UiCtlBtnProc, (void *)TextEncodeId(check.text), check.name);
    FrameCreate(panel, BUTTON_STYLES, DLG_OPT_GR_ADV_BTN_AUTO_DETECT, UiCtlBtnProc, (void *)TextEncodeId(TEXT_AUTO_DETECT),
                u"BtnAutoDetect");
    // The interface label exists only when the device reports this interface; on others no such
    // child is created.
    if (GrDeviceGetInterface(nullptr) == INTERFACE_DIRECT3D9) {
        const TextCoded *text = TextEncode(TEXT_INTERFACE, {TextParamCoded(TEXT_PARAM_CODED1, TextEncodeId(TEXT_DIRECT3D9))});
        const u32 label = FrameCreate(panel, 0, DLG_OPT_GR_ADV_TXT_INTERFACE, UiCtlTextProc, (void *)text, u"TxtInterface");
        FrameSetTextStyle(label, STYLE_CONTROL);
    }
    // Asks for the language message, on which the panel procedure measures the labels again and
    // lays the panel out anew.
    FrameRegisterMessage(panel, FRAME_MSG_LANGUAGE);
}

// Fills the controls from the state in effect: device metrics, the map's and agent views' settings
// and post-processing, with only the frame-rate limit, player resolution and no-LOD taken from the
// preferences. It runs at creation and on DLG_OPT_GR_ADVANCED_MSG_READ, and leaves the dirty bits
// alone.
void Read(u32 panel) {
    // Capped to 3, the highest value in FPS, so a larger stored number still selects an entry: a
    // stored 7 shows the item with value 3.
    SelectValue(Child(panel, DLG_OPT_GR_ADV_FPS), std::min(PrefGetEnum(PrefEnum::FpsLimit), 3u));
    SelectValue(Child(panel, DLG_OPT_GR_ADV_SHADER), GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_QUALITY));
    SelectValue(Child(panel, DLG_OPT_GR_ADV_SHADOWS),
                g_uiAvSeam.Get()->avGetPref(DLG_OPT_GR_AV_PREF_SHADOW_QUALITY));
    SelectValue(Child(panel, DLG_OPT_GR_ADV_TERRAIN),
                g_uiMapSeam.Get()->mapGetPref(DLG_OPT_GR_MAP_PREF_TERRAIN_QUALITY));
    SelectValue(Child(panel, DLG_OPT_GR_ADV_REFLECTIONS),
                g_uiMapSeam.Get()->mapGetPref(DLG_OPT_GR_MAP_PREF_REFLECTIONS));
    SelectValue(Child(panel, DLG_OPT_GR_ADV_TEXTURE), GrDeviceGetMetric(nullptr, GR_METRIC_TEXTURE_QUALITY));
    CtlBtnSetChecked(Child(panel, DLG_OPT_GR_ADV_CHK_FORCE_FILTERING),
                     GrDeviceGetMetric(nullptr, GR_METRIC_TEXTURE_FILTER) ? 1 : 0);
    CtlBtnSetChecked(Child(panel, DLG_OPT_GR_ADV_CHK_POST_PROCESS), PostProcIsInitialized() ? 1 : 0);
    CtlBtnSetChecked(Child(panel, DLG_OPT_GR_ADV_CHK_PLAYER_RESOLUTION), PrefGetFlag(PrefFlag::PlayerResolution));
    // Gamma is read from the full-screen mode even when the game runs in a window. Apply writes
    // the same value to both modes.
    const u32 gamma = GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_GAMMA);
    // The slider's position travels through the same calls as a switch's checked state, here as
    // well as in Apply and AutoDetect, so the number is 0 to 1000 and not a flag.
    CtlBtnSetChecked(Child(panel, DLG_OPT_GR_ADV_GAMMA), (u32)DlgOptGrGammaToSlider(gamma));
    CtlBtnSetChecked(Child(panel, DLG_OPT_GR_ADV_CHK_VSYNC), GrDeviceGetMetric(nullptr, GR_METRIC_VSYNC) ? 1 : 0);
    CtlBtnSetChecked(Child(panel, DLG_OPT_GR_ADV_CHK_NO_LOD), PrefGetFlag(PrefFlag::NoLod));
}

// Writes the whole panel, not just the control that changed. Shader quality, texture quality,
// vsync and gamma are the exceptions: they are written only when their dirty bit is set, so
// toggling the no-LOD switch, for example, doesn't touch the device's gamma. Callers must set the
// bit before calling.
void Apply(PanelRecord *record) {
    const u32 panel = record->frameId;
    u32 value = 0;
    if (SelectedValue(panel, DLG_OPT_GR_ADV_FPS, &value)) {
        PrefSetEnum(PrefEnum::FpsLimit, value);
        // The chosen limit isn't passed along: it is only in the preference, which is why that is
        // stored first.
        UiSetFrameRateCap(0);
    }
    if ((record->dirty & DIRTY_SHADER) && SelectedValue(panel, DLG_OPT_GR_ADV_SHADER, &value)) {
        DlgOptGrSetBothModes(GR_METRIC_SHADER_QUALITY, value);
        PrefSetEnum(PrefEnum::ShaderQuality, value);
    }
    if (SelectedValue(panel, DLG_OPT_GR_ADV_SHADOWS, &value)) {
        g_uiAvSeam.Get()->avSetPref(DLG_OPT_GR_AV_PREF_SHADOW_QUALITY, value);
        PrefSetEnum(PrefEnum::ShadowQuality, value);
    }
    if (SelectedValue(panel, DLG_OPT_GR_ADV_TERRAIN, &value)) {
        g_uiMapSeam.Get()->mapSetPref(DLG_OPT_GR_MAP_PREF_TERRAIN_QUALITY, value);
        PrefSetEnum(PrefEnum::TerrainQuality, value);
    }
    if (SelectedValue(panel, DLG_OPT_GR_ADV_REFLECTIONS, &value)) {
        g_uiMapSeam.Get()->mapSetPref(DLG_OPT_GR_MAP_PREF_REFLECTIONS, value);
        PrefSetEnum(PrefEnum::Reflections, value);
    }
    const u32 noLod = Checked(panel, DLG_OPT_GR_ADV_CHK_NO_LOD);
    g_uiMapSeam.Get()->mapSetPref(DLG_OPT_GR_MAP_PREF_NO_LOD, noLod);
    PrefSetFlag(PrefFlag::NoLod, noLod);
    if ((record->dirty & DIRTY_TEXTURE) && SelectedValue(panel, DLG_OPT_GR_ADV_TEXTURE, &value)) {
        DlgOptGrSetBothModes(GR_METRIC_TEXTURE_QUALITY, value);
        PrefSetValue(PrefValue::TextureLod, value);
    }
    const u32 filter = Checked(panel, DLG_OPT_GR_ADV_CHK_FORCE_FILTERING);
    DlgOptGrSetBothModes(GR_METRIC_TEXTURE_FILTER, filter);
    PrefSetValue(PrefValue::TexFilterMode, filter);
    const u32 post = Checked(panel, DLG_OPT_GR_ADV_CHK_POST_PROCESS);
    // This runs on every Apply, whichever control changed, so the state of post-processing follows
    // the switch each time.
    if (post)
        PostProcCheckDevice();
    else
        PostProcReset();
    PrefSetFlag(PrefFlag::PostProcess, post);
    // One call after terrain quality, reflections and no-LOD have all been handed to the map; a
    // new map setting belongs above this line.
    g_uiMapSeam.Get()->mapApplyTerrainPrefs();
    if (record->dirty & DIRTY_VSYNC) {
        const u32 vsync = Checked(panel, DLG_OPT_GR_ADV_CHK_VSYNC);
        DlgOptGrSetBothModes(GR_METRIC_VSYNC, vsync);
        PrefSetFlag(PrefFlag::VerticalSync, vsync);
    }
    // Positions are rounded down, so writing one back without a user change could shift the gamma:
    // 65536 shows as position 166, which converts to 65404. The dirty bit prevents that.
    if (record->dirty & DIRTY_GAMMA) {
        const u32 gamma = DlgOptGrGammaFromSlider((i32)CtlBtnIsChecked(Child(panel, DLG_OPT_GR_ADV_GAMMA)));
        DlgOptGrSetBothModes(GR_METRIC_GAMMA, gamma);
        PrefSetValue(PrefValue::FullscreenGamma, gamma);
    }
    PrefSetFlag(PrefFlag::PlayerResolution, Checked(panel, DLG_OPT_GR_ADV_CHK_PLAYER_RESOLUTION));
    // Cleared before the parent is told, so anything its handler sets off in this panel starts
    // with no bits left over from this pass.
    record->dirty = 0;
    FrameNotifyParent(panel, NOTIFY_CHANGED, 0, 0);
}

// Puts the computed defaults into the controls and then applies the panel as if the user had set
// them. Vsync, player resolution, no-LOD and gamma get fixed values instead of computed ones. The
// shader and frame-rate lists aren't changed, so their current selections are applied again.
void AutoDetect(PanelRecord *record) {
    const u32 panel = record->frameId;
    PrefGraphicsDefaults defaults{};
    PrefComputeGraphicsDefaults(1, &defaults);
    SelectValue(Child(panel, DLG_OPT_GR_ADV_SHADOWS), defaults.shadowQuality);
    SelectValue(Child(panel, DLG_OPT_GR_ADV_TERRAIN), defaults.terrainQuality);
    SelectValue(Child(panel, DLG_OPT_GR_ADV_REFLECTIONS), defaults.reflections);
    SelectValue(Child(panel, DLG_OPT_GR_ADV_TEXTURE), defaults.textureLod);
    CtlBtnSetChecked(Child(panel, DLG_OPT_GR_ADV_CHK_FORCE_FILTERING), defaults.forceFiltering ? 1 : 0);
    CtlBtnSetChecked(Child(panel, DLG_OPT_GR_ADV_CHK_POST_PROCESS), defaults.postProcess ? 1 : 0);
    CtlBtnSetChecked(Child(panel, DLG_OPT_GR_ADV_CHK_VSYNC), 1);
    CtlBtnSetChecked(Child(panel, DLG_OPT_GR_ADV_CHK_PLAYER_RESOLUTION), 0);
    CtlBtnSetChecked(Child(panel, DLG_OPT_GR_ADV_CHK_NO_LOD), 0);
    CtlBtnSetChecked(Child(panel, DLG_OPT_GR_ADV_GAMMA), GAMMA_DEFAULT_POSITION);
    // Texture quality, vsync and gamma were changed from code above, and Apply would pass over
    // them without their bits.
    record->dirty = DIRTY_ALL;
    Apply(record);
}

void OnNotify(PanelRecord *record, const FrameNotifyData &note) {
    const u32 code = note.childCode, id = note.notifyId;
    // Codes below 15 are the header, labels, switches, interface text and button; the lists and
    // the slider start at DLG_OPT_GR_ADV_TERRAIN and don't take this path. Several children can
    // report a new position in a row: the first sets the timer, the rest find relayoutPending set,
    // and a single rebuild follows in FRAME_MSG_TIMER.
    if (code < DLG_OPT_GR_ADV_TERRAIN && id == FRAME_NOTIFY_POSITION) {
        if (!record->relayoutPending) {
            record->relayoutPending = true;
            FrameTimerSet(record->frameId, 0, 0);
        }
        return;
    }
    const bool checkChanged = id == NOTIFY_CHECKED || id == NOTIFY_UNCHECKED;
    // Controls whose value Apply writes every time need only the call. Those guarded by a dirty
    // bit set it first, and a new guarded control must do the same or its change is dropped.
    switch (code) {
    case DLG_OPT_GR_ADV_TERRAIN:
    case DLG_OPT_GR_ADV_REFLECTIONS:
    case DLG_OPT_GR_ADV_SHADOWS:
    case DLG_OPT_GR_ADV_FPS:
        if (id == NOTIFY_CHANGED) Apply(record);
        break;
    case DLG_OPT_GR_ADV_TEXTURE:
        if (id != NOTIFY_CHANGED) break;
        record->dirty |= DIRTY_TEXTURE;
        Apply(record);
        break;
    case DLG_OPT_GR_ADV_SHADER:
        if (id != NOTIFY_CHANGED) break;
        record->dirty |= DIRTY_SHADER;
        Apply(record);
        break;
    case DLG_OPT_GR_ADV_GAMMA:
        // Gamma reacts to the changing notice, not to NOTIFY_CHANGED, so each such notice runs a
        // full Apply.
        if (id != NOTIFY_VALUE_CHANGING) break;
        record->dirty |= DIRTY_GAMMA;
        Apply(record);
        break;
    case DLG_OPT_GR_ADV_CHK_FORCE_FILTERING:
    case DLG_OPT_GR_ADV_CHK_POST_PROCESS:
    case DLG_OPT_GR_ADV_CHK_PLAYER_RESOLUTION:
    case DLG_OPT_GR_ADV_CHK_NO_LOD:
        if (checkChanged) Apply(record);
        break;
    case DLG_OPT_GR_ADV_CHK_VSYNC:
        if (!checkChanged) break;
        record->dirty |= DIRTY_VSYNC;
        Apply(record);
        break;
    case DLG_OPT_GR_ADV_BTN_AUTO_DETECT:
        if (id == NOTIFY_CHANGED) AutoDetect(record);
        break;
    }
}

} // namespace

// A straight line from 0.5 to 3.5, scaled to 16.16 and rounded down: position 0 gives 32768, 500
// gives 131072 (2.0) and 1000 gives 229376.
u32 DlgOptGrGammaFromSlider(i32 position) {
    return (u32)std::floor(((double)position / 1000 * 3 + 0.5) * 65536);
}

// The inverse line, also rounded down: 32768 gives 0 and 229376 gives 1000. A gamma of 0 is taken
// as 1.0 and gives 166.
i32 DlgOptGrGammaToSlider(u32 gamma) {
    const double g = gamma ? gamma / 65536.0 : 1.0;
    return (i32)std::floor((g - 0.5) / 3 * 1000);
}

i32 DlgOptGrAdvancedProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        PanelRecord *record = CtlInstance<PanelRecord>::Create(hdr);
        record->frameId = hdr.frameId;
        Create(record);
        Read(hdr.frameId);
        BuildLayout(record);
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<PanelRecord>::Destroy(hdr); return 0;
    }
    // Messages can arrive while the frame has no record, before creation or after destruction.
    // They go to the base procedure, since the cases below use the record.
    if (!hdr.param || !*hdr.param) return FrameCallBaseProc(hdr, data, out);
    PanelRecord *record = CtlInstance<PanelRecord>::Ptr(hdr);
    switch (hdr.msgId) {
    case DLG_OPT_GR_ADVANCED_MSG_READ: Read(hdr.frameId); return 0;
    case FRAME_MSG_NOTIFY: OnNotify(record, *(const FrameNotifyData *)data); return 0;
    case FRAME_MSG_TIMER:
        // Reset before the rebuild, so a position notice raised by the rebuild itself can set a
        // new timer instead of being swallowed.
        record->relayoutPending = false;
        BuildLayout(record);
        FrameUpdatePosition(hdr.frameId);
        return 0;
    case FRAME_MSG_LANGUAGE:
        BuildLayout(record);
        FrameUpdatePosition(hdr.frameId);
        break;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        record->layout.Arrange({0, 0, size.clientWidth, size.clientHeight});
        break;
    }
    case FRAME_MSG_MEASURE: return DlgOptGrMeasure(&record->layout, hdr, data, out);
    }
    return FrameCallBaseProc(hdr, data, out);
}
