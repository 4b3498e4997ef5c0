/*
 * Builds a tuning dialog of labelled sliders and applies each movement to the sound system at
 * once. Child codes carry the structure: rows of label, slider and value text, so a notification's
 * code tells which parameter or category moved. The four distance parameters live in static
 * storage and survive closing the dialog, while category distances are set to 0 whenever it opens.
 * Creation, the form and the notification handler all compute the same codes and have to be
 * changed together.
 */
#include "game/ui/dialog/dlgdevsound.h"

#include "base/core/assert.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/sound/sndmain.h"
#include "game/const/constmissioncli.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/uiseam.h"

#include <cstdint>
#include <cstdio>

namespace {

// FallOff, MinDist, MaxDist, DefDist: their start values and slider ranges.
constexpr u32 PARAMS = 4;
// Names, ranges and start values are parallel arrays indexed by parameter, so their order must
// match the PARAM_ constants below.
const char *const PARAM_NAMES[PARAMS] = {"FallOff", "MinDist", "MaxDist", "DefDist"};
constexpr CtlSliderRange PARAM_RANGES[PARAMS] = {{0, 1000}, {0, 100}, {1, 10000}, {1, 500}};
constexpr u32 PARAM_FALL_OFF = 0, PARAM_MIN_DIST = 1, PARAM_MAX_DIST = 2, PARAM_DEF_DIST = 3;
// Whole numbers, because the sliders work in integers. FallOff is in hundredths (100 is 1.00),
// MinDist and MaxDist are percentages of DefDist, and DefDist is the distance itself.
u32 s_params[PARAMS] = {100, 30, 1200, 90};

// Parameters take codes 0 to 11, three each, and the two derived labels 12 and 13. Category row r
// starts at 14 + 3r, so row 1 has label 17, slider 18 and value 19.
constexpr u32 CHILD_DEF_MIN = 12, CHILD_DEF_MAX = 13, CHILD_FIRST_CATEGORY = 14;
constexpr u32 CATEGORY_ROWS = 23; // the rows the dialog's form places
constexpr CtlSliderRange CATEGORY_RANGE = {-4000, 0};
constexpr u32 LABEL_STYLES_FIRST = 0xA0000, LABEL_STYLES = 0x20000;
constexpr u32 NOTIFY_VALUE_CHANGING = 7;

constexpr u16 DIALOG_WIDTH = 404, ROW_HEIGHT = 24;
constexpr u32 FORM_ROWS = 5 + CATEGORY_ROWS;
constexpr u32 FORM_CONTROLS = CHILD_FIRST_CATEGORY + 3 * CATEGORY_ROWS; // 83
// The columns sit 4 apart: 4 + 120 ends at 124 and the next starts at 128. The last ends at 400,
// leaving 4 of the 404 width.
constexpr u32 COLUMN_X[3] = {4, 128, 332}, COLUMN_WIDTH[3] = {120, 200, 68};

i32 s_instance;

// Plain text into a label (the labels show literal text, not coded strings).
void SetLabel(u32 label, const char *text) {
    wchar wide[64];
    u32 i = 0;
    // Stops at 63 characters to leave room for the terminator; longer text is cut. The cast
    // through u8 keeps bytes above 127 from being sign-extended.
    for (; text[i] && i + 1 < 64; ++i) wide[i] = (wchar)(u8)text[i];
    wide[i] = 0;
    CtlTextSetText(label, wide);
}

u32 Label(u32 dialog, u32 code, u32 styles, const char *text) {
    const u32 label = FrameCreate(dialog, styles, code, UiCtlTextProc, nullptr, nullptr);
    SetLabel(label, text);
    return label;
}

u32 Slider(u32 dialog, u32 code, CtlSliderRange range, i32 value) {
    const u32 slider = FrameCreate(dialog, 0, code, UiCtlSliderProc, nullptr, nullptr);
    // The range is sent first so that the start value is set under the range it belongs to. The
    // value travels inside the data pointer, and the intptr_t cast preserves its sign.
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_RANGE, &range, nullptr);
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_VALUE, (void *)(std::intptr_t)value, nullptr);
    return slider;
}

// Rewrites the value text in the parameter's third column, at code param * 3 + 2. The stored
// integers 100, 30, 1200 and 90 appear as "1.00", "30%", "1200%" and "90'".
void RefreshParam(u32 dialog, u32 param) {
    char text[32];
    const u32 value = s_params[param];
    switch (param) {
    case PARAM_FALL_OFF: snprintf(text, sizeof(text), "%.2f", value / 100.0); break;
    case PARAM_MIN_DIST:
    case PARAM_MAX_DIST: snprintf(text, sizeof(text), "%u%%", value); break;
    default: snprintf(text, sizeof(text), "%u'", value); break;
    }
    SetLabel(FrameGetChild(dialog, param * 3 + 2), text);
}

// Shows the percentages applied to DefDist. With the start values that is 90 * 30 / 100 = 27.00'
// and 90 * 1200 / 100 = 1080.00'.
void RefreshDerived(u32 dialog) {
    char text[48];
    const double def = s_params[PARAM_DEF_DIST];
    snprintf(text, sizeof(text), "DefMinDist: %.2f'", def * s_params[PARAM_MIN_DIST] / 100);
    SetLabel(FrameGetChild(dialog, CHILD_DEF_MIN), text);
    snprintf(text, sizeof(text), "DefMaxDist: %.2f'", def * s_params[PARAM_MAX_DIST] / 100);
    SetLabel(FrameGetChild(dialog, CHILD_DEF_MAX), text);
}

void RefreshCategory(u32 dialog, u32 row, i32 value) {
    char text[16];
    snprintf(text, sizeof(text), "%d", value);
    SetLabel(FrameGetChild(dialog, CHILD_FIRST_CATEGORY + 3 * row + 2), text);
}

void RegisterForm(u32 dialog) {
    // Indexed by child code, so the loops below must place every code from 0 to 82 or leave a
    // record uninitialised. All 23 category rows are placed, even if fewer categories exist.
    FormControlRecord records[FORM_CONTROLS];
    auto place = [&](u32 code, u32 row, u32 column, u32 columns) {
        // A columns value of 1 uses the three-column grid; 2 splits the dialog in halves, giving
        // width 194 at x 4 or 206 for the two derived labels.
        const u32 width = columns == 1 ? COLUMN_WIDTH[column] : DIALOG_WIDTH / 2 - 8;
        const u32 x = columns == 1 ? COLUMN_X[column] : 4 + column * (DIALOG_WIDTH / 2);
        records[code] = {code, x, 4 + row * ROW_HEIGHT, width, ROW_HEIGHT - 4,
                         FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0};
    };
    for (u32 param = 0; param < PARAMS; ++param)
        for (u32 column = 0; column < 3; ++column) place(param * 3 + column, param, column, 1);
    place(CHILD_DEF_MIN, PARAMS, 0, 2);
    place(CHILD_DEF_MAX, PARAMS, 1, 2);
    for (u32 row = 0; row < CATEGORY_ROWS; ++row)
        for (u32 column = 0; column < 3; ++column)
            place(CHILD_FIRST_CATEGORY + 3 * row + column, PARAMS + 1 + row, column, 1);
    const u16 defSize[2] = {DIALOG_WIDTH, (u16)(FORM_ROWS * ROW_HEIGHT + 8)};
    FrameRegisterForm(dialog, u"GmView-DlgDevSound", defSize, FORM_CONTROLS, records);
}

void Create(u32 dialog) {
    FrameSetTitle(dialog, TextEncode(8, {TextParamText(7, u"DlgDevSound")}));
    for (u32 param = 0; param < PARAMS; ++param) {
        Label(dialog, param * 3, param ? LABEL_STYLES : LABEL_STYLES_FIRST, PARAM_NAMES[param]);
        Slider(dialog, param * 3 + 1, PARAM_RANGES[param], (i32)s_params[param]);
        Label(dialog, param * 3 + 2, LABEL_STYLES, "");
        RefreshParam(dialog, param);
    }
    Label(dialog, CHILD_DEF_MIN, LABEL_STYLES, "");
    Label(dialog, CHILD_DEF_MAX, LABEL_STYLES, "");
    RefreshDerived(dialog);
    u32 count = 0;
    SndDistanceCategory *rows = SndGetDistanceCategories(&count);
    // The form has places for 23 rows, so further categories get no controls.
    if (count > CATEGORY_ROWS) count = CATEGORY_ROWS;
    for (u32 row = 0; row < count; ++row) {
        // Opening the dialog starts every category from 0.
        rows[row].distance = 0;
        const u32 code = CHILD_FIRST_CATEGORY + 3 * row;
        Label(dialog, code, LABEL_STYLES, rows[row].name);
        Slider(dialog, code + 1, CATEGORY_RANGE, 0);
        Label(dialog, code + 2, LABEL_STYLES, "");
        RefreshCategory(dialog, row, 0);
    }
    RegisterForm(dialog);
}

// Handles slider movement only. In both code ranges the slider is the middle column, hence the
// remainder 1; codes of labels are ignored.
void OnSlider(u32 dialog, const FrameNotifyData &notify) {
    if (notify.notifyId != NOTIFY_VALUE_CHANGING) return;
    const i32 value = (i32)notify.value1;
    if (notify.childCode < CHILD_DEF_MIN) {
        if (notify.childCode % 3 != 1) return;
        const u32 param = notify.childCode / 3;
        s_params[param] = (u32)value;
        RefreshParam(dialog, param);
        // FallOff has no part in either derived distance, so those labels stay as they are when it
        // moves.
        if (param != PARAM_FALL_OFF) RefreshDerived(dialog);
        // All four values go out together whichever slider moved, turned from integers into the
        // units passed on: the start values become 1.0, 0.3, 12.0 and 90 * 12 = 1080. Opening the
        // dialog does not make this call.
        SndSetRolloff(s_params[PARAM_FALL_OFF] / 100.0f, s_params[PARAM_MIN_DIST] / 100.0f,
                      s_params[PARAM_MAX_DIST] / 100.0f, s_params[PARAM_DEF_DIST] * 12.0f);
        return;
    }
    // Code 18 gives 18 - 14 = 4, remainder 1, so it is the slider of row 1. The derived labels 12
    // and 13 are turned away by the first test.
    if (notify.childCode < CHILD_FIRST_CATEGORY || (notify.childCode - CHILD_FIRST_CATEGORY) % 3 != 1) return;
    const u32 row = (notify.childCode - CHILD_FIRST_CATEGORY) / 3;
    u32 count = 0;
    SndDistanceCategory *rows = SndGetDistanceCategories(&count);
    if (row >= count) return;
    rows[row].distance = value;
    RefreshCategory(dialog, row, value);
}

} // namespace

i32 DlgDevSoundProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = UiCtlTipProc;
        *base.styles |= FRAME_STYLE_POPUP;
        return 0;
    }
    case FRAME_MSG_CREATE:
        ASSERTMSG(!s_instance++, "!s_instance++");
        Create(frameId);
        return 0;
    case FRAME_MSG_DESTROY: ASSERTMSG(!--s_instance, "!--s_instance"); return 0;
    case FRAME_MSG_NOTIFY: OnSlider(frameId, *(const FrameNotifyData *)data); return 1;
    case FRAME_MSG_MEASURE: {
        // A fixed size of 404 by 28 * 24 + 8 = 680, the same as the form's default size in
        // RegisterForm(); the two must stay equal.
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {DIALOG_WIDTH, (float)(FORM_ROWS * ROW_HEIGHT + 8)};
        return 1;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

void DlgDevSoundGetParams(u32 params[4]) {
    for (u32 i = 0; i < PARAMS; ++i) params[i] = s_params[i];
}

u32 DlgDevSoundToggle(u32 gameViewId) {
    // An open dialog is closed before the game-master check, so closing does not depend on that
    // status. Only opening does.
    if (const u32 open = FrameGetChild(gameViewId, GM_VIEW_CHILD_DEV_SOUND)) {
        FrameDestroy(open);
        return 0;
    }
    if (!g_missionCliSeam.Get()->missionCliIsGameMaster()) return 0;
    return FrameCreate(gameViewId, 0, GM_VIEW_CHILD_DEV_SOUND, DlgDevSoundProc, nullptr, nullptr);
}
