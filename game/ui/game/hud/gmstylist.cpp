/*
 * Lets the player restyle the character in a dialog, with a live figure and strips of small
 * figures to pick from. The dialog owns the working values; its setters bound them and push them
 * to the preview and the matching picker, and the pickers report presses back as notifications.
 * Appearances travel as one packed u32 whose fields are replaced singly. The sex flag must be set
 * before the maxima are computed, and the maxima before the values. The game receives the result
 * when the confirmation box is answered with yes. The strip, icon and fade functions near the end
 * hold no dialog state, so other windows can use them.
 */
#include "game/ui/game/hud/gmstylist.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/random.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/sound/sndmain.h"
#include "engine/text/text.h"
#include "game/char/cli/chcliapi.h"
#include "game/const/constmissioncli.h"
#include "game/const/programmer/constchar.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/seam/cpsseam.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/uiart.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <functional>

namespace {

constexpr u32 STYLE_CHECK = 0x8100, STYLE_BUTTON = 0x20000, STYLE_PREVIEW = 0x1040, STYLE_ICONS = 0xA000;
constexpr u32 STYLE_CONFIRM = 0x254000, STYLE_NOTICE = 0x88000, STYLE_ICON = 0x1040;
constexpr u32 TEXT_TITLE_GENDER = 84439, TEXT_HELM = 84440, TEXT_APPLY = 87740, TEXT_CANCEL = 24,
              TEXT_RANDOM = 34;
constexpr u32 TEXT_FACE = 84436, TEXT_STYLE = 84434, TEXT_COLOR = 84435, TEXT_SCALE = 84438,
              TEXT_SKIN = 84437;
constexpr u32 TEXT_INFO = 87540, TEXT_INFO_NONE = 87739, TEXT_YES = 25, TEXT_NO = 26, TEXT_OK = 23;
// Sizes run from 0 to 15 in the dialog, while the packed field stores them shifted by 8;
// PlayerSize and GmStylistAppearanceBuild convert between the two.
constexpr u32 SIZE_HIGHEST = 15, SIZE_FIELD_OFFSET = 8;
constexpr u32 CHAPTERS = 3;
constexpr u32 KIND_FACE = 0, KIND_HAIR_COLOR = 1, KIND_HAIR_STYLE = 2, KIND_SKIN_COLOR = 7;
constexpr u32 TIMER_ANIMATE = 0;
// A timer step is about a sixtieth of a second, so a full fade takes about sixty steps.
constexpr f32 ANIMATE_STEP = 0.01666f, ANIMATE_SECONDS = 1;
// These are item types, not slots: PreviewBuild asks the item client which equipment slot each
// type goes to.
constexpr u32 DOLL_SLOT_HELM_TYPE_A = 45, DOLL_SLOT_HELM_TYPE_B = 16;
constexpr u32 STATS_VIS_SLOT7 = 0x20, STATS_VIS_SLOT8 = 0x80;
constexpr u32 PREVIEW_BACKGROUND = 0xFF808080, ICON_BACKGROUND = 0xFF100060,
              ICON_BACKGROUND_SELECTED = 0xFFF0D050;
constexpr u32 ICON_LAYER_SELECTED = 8, ICON_LAYER = 9;
constexpr u32 ART_MODE = 7, ART_FLAGS = 26;
constexpr u32 ICONS_PLACE = 0x94;

u32 Field(u32 packed, u32 field) {
    return CharCliAppearanceDecode(field, packed);
}
// Encoding all ones gives the field's own mask, so the old value is cleared and the other fields
// stay. This relies on the encoder trimming a value to the field's width.
u32 WithField(u32 packed, u32 field, u32 value) {
    return (packed & ~CharCliAppearanceEncode(field, 0xFFFFFFFF)) | CharCliAppearanceEncode(field, value);
}

// Without a composite summary the result is 0, which callers treat like a real appearance with all
// fields zero.
u32 PlayerAppearance() {
    CompositeSummary summary{};
    if (!g_gameCompositeSeam.Get()->compositeGetSummary(nullptr, &summary)) return 0;
    return summary.appearance;
}

void DollOpacity(u32 doll, f32 opacity) {
    GmStylistDollOpacity(doll, opacity);
}

// The one-second fade of the figures, each step sent to the doll or to every icon.
void AnimationRestart(u32 frameId, GmStylistFade *a, void (*send)(u32, f32)) {
    // Opacity 0 goes out at once, so the changed figure does not flash at its former opacity
    // before the first timer step.
    send(frameId, 0);
    GmStylistFadeRestart(frameId, a);
}
void AnimationStep(u32 frameId, GmStylistFade *a, f32 elapsed, void (*send)(u32, f32)) {
    send(frameId, GmStylistFadeStep(frameId, a, elapsed));
}

// ---- The dialog.

struct Stylist {
    u32 frameId;
    // Signed so that -1 can stand for no value, both before the first set and when a maximum is
    // itself -1.
    i32 hairColor, hairStyle, skinColor, face, size;
    // Tells whether the wanted sex differs from the player's present one, not which sex it is. It
    // mirrors the gender checkbox.
    u32 sexSwitched;
    // Highest valid indexes, that is count minus one; an empty choice gives -1.
    i32 maxHairColor, maxHairStyle, maxSkinColor, maxFace;
};

Stylist *StylistOf(const FrameMsgHdr &hdr) {
    return CtlInstance<Stylist>::Ptr(hdr);
}

u32 Child(u32 frameId, u32 code) {
    return FrameGetChild(frameId, code);
}

bool GenderTicked(u32 frameId) {
    return CtlBtnIsChecked(Child(frameId, STYLIST_CHILD_GENDER)) == 1;
}

// The XOR turns the player's sex over when the switch is on: sex 1 with the switch set gives 0. It
// reads the stored flag and not the checkbox, so the flag has to be current.
u32 Sex(const Stylist *s) {
    return Field(PlayerAppearance(), STYLIST_FIELD_SEX) ^ (s->sexSwitched ? 1 : 0);
}

// Adds up the counts of the three chapters, so an index below the sum covers the choices of all of
// them.
u32 SumAppearances(u32 kind, u32 profession, u32 sex) {
    u32 sum = 0;
    for (u32 chapter = 0; chapter < CHAPTERS; ++chapter)
        sum += ConstCharGetAppearanceCount(kind, chapter, profession, sex);
    return sum;
}

// Depends on the player's profession and on the wanted sex, so it has to run again after
// sexSwitched changes. It leaves the dialog's current values as they are; the caller must pass
// them through the setters to bring them within the new maxima.
void ComputeMaxima(Stylist *s) {
    const u32 appearance = PlayerAppearance();
    const u32 sex = Sex(s), profession = Field(appearance, STYLIST_FIELD_PROFESSION);
    s->maxFace = (i32)SumAppearances(KIND_FACE, profession, sex) - 1;
    s->maxHairStyle = (i32)ConstCharGetHairStyleCount(profession, sex) - 1;
    s->maxHairColor = (i32)ConstCharGetHairColorCount(profession) - 1;
    s->maxSkinColor = (i32)ConstCharGetSkinColorCount(profession) - 1;
    const u32 base = WithField(appearance, STYLIST_FIELD_SEX, sex);
    const struct {
        u32 code;
        i32 max;
    } pickers[] = {{STYLIST_CHILD_HAIR_STYLE_PICKER, s->maxHairStyle},
                   {STYLIST_CHILD_HAIR_COLOR_PICKER, s->maxHairColor},
                   {STYLIST_CHILD_FACE_PICKER, s->maxFace},
                   {STYLIST_CHILD_SKIN_COLOR_PICKER, s->maxSkinColor}};
    for (const auto &p : pickers) {
        const u32 picker = Child(s->frameId, p.code);
        // The highest index goes before the base: it fills the strip with icons, and the base then
        // dresses them. In the other order newly made icons would have no appearance yet. A
        // maximum of -1 travels as 0xFFFFFFFF and the picker casts it back.
        FrameSendMessage(picker, STYLIST_PICKER_MSG_HIGHEST, (void *)(unsigned_ptr)(u32)p.max, nullptr);
        FrameSendMessage(picker, STYLIST_PICKER_MSG_BASE, (void *)(unsigned_ptr)base, nullptr);
    }
}

// A value the maximum + 1 becomes 0 (the strips wrap); one above it, or none (-1), becomes the maximum.
i32 Bound(i32 value, i32 max) {
    // Comparing as unsigned makes -1 the largest value. With max 5, 6 gives 0, while 7 and -1 give
    // 5. With max -1, 0 stays 0 and other values give -1.
    if ((u32)value == (u32)(max + 1)) return 0;
    if ((u32)value > (u32)(max + 1)) return max;
    return value;
}

// Stores the bounded value first and sends that same value to the preview and the picker, so the
// three agree even when the wanted one was out of range. It sends unchanged values too, which
// restarts the preview's fade.
void SetValue(Stylist *s, i32 *value, i32 max, i32 wanted, u32 previewMsg, u32 pickerCode) {
    *value = Bound(wanted, max);
    FrameSendMessage(Child(s->frameId, STYLIST_CHILD_PREVIEW), previewMsg, (void *)(unsigned_ptr)(u32)*value,
                     nullptr);
    FrameSendMessage(Child(s->frameId, pickerCode), STYLIST_PICKER_MSG_SELECT,
                     (void *)(unsigned_ptr)(u32)*value, nullptr);
}
void SetFace(Stylist *s, i32 v) {
    SetValue(s, &s->face, s->maxFace, v, STYLIST_PREVIEW_MSG_FACE, STYLIST_CHILD_FACE_PICKER);
}
void SetHairColor(Stylist *s, i32 v) {
    SetValue(s, &s->hairColor, s->maxHairColor, v, STYLIST_PREVIEW_MSG_HAIR_COLOR,
             STYLIST_CHILD_HAIR_COLOR_PICKER);
}
void SetHairStyle(Stylist *s, i32 v) {
    SetValue(s, &s->hairStyle, s->maxHairStyle, v, STYLIST_PREVIEW_MSG_HAIR_STYLE,
             STYLIST_CHILD_HAIR_STYLE_PICKER);
}
void SetSkinColor(Stylist *s, i32 v) {
    SetValue(s, &s->skinColor, s->maxSkinColor, v, STYLIST_PREVIEW_MSG_SKIN_COLOR,
             STYLIST_CHILD_SKIN_COLOR_PICKER);
}
void SetSize(Stylist *s, i32 v) {
    const i32 size = Bound(v, SIZE_HIGHEST);
    // Stopping on an equal size also ends any echo should setting the slider below notify the
    // dialog again.
    if (size == s->size) return;
    s->size = size;
    FrameSendMessage(Child(s->frameId, STYLIST_CHILD_PREVIEW), STYLIST_PREVIEW_MSG_SIZE,
                     (void *)(unsigned_ptr)(u32)size, nullptr);
    CtlBtnSetChecked(Child(s->frameId, STYLIST_CHILD_SIZE_SLIDER), (u32)size);
}
// Updates the flag, the checkbox and the preview but not the maxima; ComputeMaxima must follow.
void SetSexSwitched(Stylist *s, u32 on) {
    s->sexSwitched = on;
    CtlBtnSetChecked(Child(s->frameId, STYLIST_CHILD_GENDER), on);
    FrameSendMessage(Child(s->frameId, STYLIST_CHILD_PREVIEW), STYLIST_PREVIEW_MSG_SEX_SWITCHED,
                     (void *)(unsigned_ptr)on, nullptr);
}

// Turns the stored field into a slider position: stored 0 gives 8, 7 gives 15, 8 gives 0 and 15
// gives 7. GmStylistAppearanceBuild does the reverse.
u32 PlayerSize(u32 appearance) {
    return (Field(appearance, STYLIST_FIELD_SIZE) + 16 - SIZE_FIELD_OFFSET) % 16;
}

// Compares the working values with the player's appearance as it is now, so going back to the
// original choices makes nothing pending. A ticked gender box counts as a change by itself.
bool Pending(const Stylist *s) {
    if (GenderTicked(s->frameId)) return true;
    const u32 a = PlayerAppearance();
    return (u32)s->hairStyle != Field(a, STYLIST_FIELD_HAIR_STYLE) ||
           (u32)s->hairColor != Field(a, STYLIST_FIELD_HAIR_COLOR) ||
           (u32)s->skinColor != Field(a, STYLIST_FIELD_SKIN_COLOR) ||
           (u32)s->face != Field(a, STYLIST_FIELD_FACE) || (u32)s->size != PlayerSize(a);
}

u32 Credits(u32 feature) {
    return g_uiAccountCliSeam.Get()->accountCliFeatureGetUnused(feature);
}

// Runs after the values are set at creation and after notifications that may have changed them.
// With nothing pending the cost is hidden and the apply button disabled.
void RenewCost(Stylist *s) {
    const u32 cost = Child(s->frameId, STYLIST_CHILD_COST);
    const u32 apply = Child(s->frameId, STYLIST_CHILD_APPLY);
    if (!Pending(s)) {
        FrameShow(cost, 0);
        FrameEnable(apply, 0);
        return;
    }
    // The sex-change text also shows when only that kind of credit is left, because OnApply then
    // picks it for a plain restyling too: with 0 and 2 credits, a new hair colour shows the
    // sex-change cost.
    const bool sex = GenderTicked(s->frameId) || (!Credits(STYLIST_FEATURE) && Credits(STYLIST_FEATURE_SEX));
    CtlTextMlSetCodedText(cost, TextEncodeId(sex ? STYLIST_TEXT_COST_SEX : STYLIST_TEXT_COST));
    FrameShow(cost, 1);
    FrameEnable(apply, 1);
}

// With either count above zero the text lists both as parameters 1 and 2; a separate text is used
// when both are zero.
void RenewInfo(u32 frameId) {
    const u32 a = Credits(STYLIST_FEATURE), b = Credits(STYLIST_FEATURE_SEX);
    CtlTextMlSetCodedText(Child(frameId, STYLIST_CHILD_INFO),
                          a || b ? TextEncode(TEXT_INFO, {TextParamNumber(1, a), TextParamNumber(2, b)})
                                 : TextEncodeId(TEXT_INFO_NONE));
}

// Starts from the player's present appearance, so fields the dialog does not edit, such as the
// profession, pass through unchanged.
u32 Build(const Stylist *s) {
    return GmStylistAppearanceBuild(PlayerAppearance(), (u32)s->hairStyle, (u32)s->hairColor,
                                    (u32)s->skinColor, (u32)s->face, (u32)s->size,
                                    GenderTicked(s->frameId) ? 1 : 0);
}

// Only asks for confirmation; the change itself waits for the box's notification in OnNotify.
void OnApply(Stylist *s) {
    // A plain restyling falls back to the sex-change feature when its own credits are gone. With
    // no credits of either kind the lookup below finds none, and the notice is shown.
    const u32 feature =
        GenderTicked(s->frameId) || !Credits(STYLIST_FEATURE) ? STYLIST_FEATURE_SEX : STYLIST_FEATURE;
    // Both boxes use one child code, so an earlier one is removed before the next is made.
    if (const u32 old = Child(s->frameId, STYLIST_CHILD_CONFIRM)) FrameDestroy(old);
    // A game master gets the confirmation without having credits.
    if (g_missionCliSeam.Get()->missionCliIsGameMaster() || Credits(feature)) {
        const TextCoded *text =
            TextEncodeId(feature == STYLIST_FEATURE ? STYLIST_TEXT_CONFIRM : STYLIST_TEXT_CONFIRM_SEX);
        const u32 box = FrameCreate(s->frameId, STYLE_CONFIRM, STYLIST_CHILD_CONFIRM, UiCtlDlgMsgProc,
                                    (void *)text, nullptr);
        FrameSubclass(box, UiCtlDlgProc, 0);
        // Yes must stay on button 6, whose notification OnNotify takes as consent.
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_6, TextEncodeId(TEXT_YES));
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_4, TextEncodeId(TEXT_NO));
    } else {
        const u32 box = FrameCreate(s->frameId, STYLE_NOTICE, STYLIST_CHILD_CONFIRM, UiCtlDlgMsgProc,
                                    (void *)TextEncodeId(STYLIST_TEXT_NO_CREDITS), nullptr);
        FrameSubclass(box, UiCtlDlgProc, 0);
        // The notice offers button 5, which OnNotify does not act on, so acknowledging it changes
        // nothing.
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_5, TextEncodeId(TEXT_OK));
    }
}

// Copies the checkbox into the flag before ComputeMaxima, which reads it through Sex. The setters
// then fit the kept choices to the other sex's maxima: if the highest face becomes 7, face 9 turns
// into 7 and face 8 wraps to 0.
void OnGender(Stylist *s) {
    s->sexSwitched = GenderTicked(s->frameId) ? 1 : 0;
    FrameSendMessage(Child(s->frameId, STYLIST_CHILD_PREVIEW), STYLIST_PREVIEW_MSG_SEX_SWITCHED,
                     (void *)(unsigned_ptr)s->sexSwitched, nullptr);
    ComputeMaxima(s);
    SetHairStyle(s, s->hairStyle);
    SetHairColor(s, s->hairColor);
    SetFace(s, s->face);
    SetSkinColor(s, s->skinColor);
    const u32 a = PlayerAppearance();
    // The strips are dressed from the player's own hair, skin and face, not from the choices made
    // in the dialog. Size 8 encodes as stored 0, so the small figures share one size wherever the
    // slider stands.
    const u32 base = GmStylistAppearanceBuild(
        a, Field(a, STYLIST_FIELD_HAIR_STYLE), Field(a, STYLIST_FIELD_HAIR_COLOR),
        Field(a, STYLIST_FIELD_SKIN_COLOR), Field(a, STYLIST_FIELD_FACE), SIZE_FIELD_OFFSET, s->sexSwitched);
    // The loop relies on the four picker codes being consecutive, from hair style to skin colour.
    for (u32 code = STYLIST_CHILD_HAIR_STYLE_PICKER; code <= STYLIST_CHILD_SKIN_COLOR_PICKER; ++code)
        FrameSendMessage(Child(s->frameId, code), STYLIST_PICKER_MSG_BASE, (void *)(unsigned_ptr)base,
                         nullptr);
}

// Draws face, hair and skin for the wanted sex and leaves sex and size alone. The hair and skin
// maxima come from other counting calls than the picks, so the setters' bounding still matters
// here.
void OnRandom(Stylist *s) {
    const u32 sex = Sex(s), profession = Field(PlayerAppearance(), STYLIST_FIELD_PROFESSION);
    auto pick = [&](u32 kind) -> i32 {
        const u32 count = SumAppearances(kind, profession, sex);
        // An empty choice yields 0, since a remainder by zero is not allowed.
        return count ? (i32)(RandNext() % count) : 0;
    };
    SetFace(s, pick(KIND_FACE));
    SetHairColor(s, pick(KIND_HAIR_COLOR));
    SetHairStyle(s, pick(KIND_HAIR_STYLE));
    SetSkinColor(s, pick(KIND_SKIN_COLOR));
}

u32 MakeButton(u32 frameId, u32 styles, u32 code, u32 text, const wchar *name) {
    return FrameCreate(frameId, styles, code, UiCtlBtnProc, (void *)TextEncodeId(text), name);
}
u32 MakeText(u32 frameId, FrameProc proc, u32 code, const TextCoded *text, const wchar *name) {
    return FrameCreate(frameId, 0, code, proc, (void *)text, name);
}

// Makes the children before setting values, because the setters work by sending to them.
void Create(const FrameMsgHdr &hdr) {
    Stylist *s = CtlInstance<Stylist>::Create(hdr);
    const u32 f = hdr.frameId;
    s->frameId = f;
    MakeButton(f, STYLE_CHECK, STYLIST_CHILD_GENDER, TEXT_TITLE_GENDER, u"CheckboxGender");
    MakeButton(f, STYLE_CHECK, STYLIST_CHILD_HELM, TEXT_HELM, u"CheckboxHelm");
    MakeButton(f, STYLE_BUTTON, STYLIST_CHILD_APPLY, TEXT_APPLY, u"Apply");
    MakeButton(f, STYLE_BUTTON, STYLIST_CHILD_CANCEL, TEXT_CANCEL, u"Cancel");
    MakeButton(f, STYLE_BUTTON, STYLIST_CHILD_RANDOM, TEXT_RANDOM, u"Random");
    FrameCreate(f, STYLE_PREVIEW, STYLIST_CHILD_PREVIEW, GmStylistPreviewProc, nullptr, u"Preview");
    MakeText(f, CtlTextProc, STYLIST_CHILD_FACE_LABEL, TextEncodeId(TEXT_FACE), u"FaceLabel");
    MakeText(f, CtlTextProc, STYLIST_CHILD_STYLE_LABEL, TextEncodeId(TEXT_STYLE), u"StyleLabel");
    MakeText(f, CtlTextProc, STYLIST_CHILD_COLOR_LABEL, TextEncodeId(TEXT_COLOR), u"ColorLabel");
    MakeText(f, CtlTextProc, STYLIST_CHILD_SCALE_LABEL, TextEncodeId(TEXT_SCALE), u"ScaleLabel");
    MakeText(f, CtlTextProc, STYLIST_CHILD_SCALE_LABEL, TextEncodeId(TEXT_SKIN), u"SkinColorLabel");
    MakeText(f, CtlTextMlProc, STYLIST_CHILD_INFO, nullptr, u"InfoText");
    const u32 cost =
        MakeText(f, CtlTextMlProc, STYLIST_CHILD_COST, TextEncodeId(STYLIST_TEXT_COST), u"CostText");
    FrameShow(cost, 0);
    const struct {
        u32 code, field;
        const wchar *name;
    } pickers[] = {{STYLIST_CHILD_HAIR_STYLE_PICKER, STYLIST_FIELD_HAIR_STYLE, u"HairStylePicker"},
                   {STYLIST_CHILD_HAIR_COLOR_PICKER, STYLIST_FIELD_HAIR_COLOR, u"HairColorPicker"},
                   {STYLIST_CHILD_FACE_PICKER, STYLIST_FIELD_FACE, u"FacePicker"},
                   {STYLIST_CHILD_SKIN_COLOR_PICKER, STYLIST_FIELD_SKIN_COLOR, u"SkinColorPicker"}};
    // PickerCreate copies the field's number while handling its create message, so the address of
    // a local array is enough.
    for (const auto &p : pickers) FrameCreate(f, 0, p.code, GmStylistPickerProc, (void *)&p.field, p.name);
    const CtlSliderRange range{0, (i32)SIZE_HIGHEST};
    FrameCreate(f, 0, STYLIST_CHILD_SIZE_SLIDER, UiCtlSliderProc, (void *)&range, u"SizeSlider");
    FrameApplyForm(f, u"GmView-Hair");

    const u32 a = PlayerAppearance();
    // The order matters: the maxima depend on the sex flag, and the setters below bound by the
    // maxima.
    SetSexSwitched(s, 0);
    ComputeMaxima(s);
    // -1 equals no size from 0 to 15, so the early return in SetSize cannot swallow the first
    // value.
    s->hairColor = s->hairStyle = s->skinColor = s->face = s->size = -1;
    SetHairStyle(s, (i32)Field(a, STYLIST_FIELD_HAIR_STYLE));
    SetHairColor(s, (i32)Field(a, STYLIST_FIELD_HAIR_COLOR));
    SetFace(s, (i32)Field(a, STYLIST_FIELD_FACE));
    SetSkinColor(s, (i32)Field(a, STYLIST_FIELD_SKIN_COLOR));
    SetSize(s, (i32)PlayerSize(a));
    RenewInfo(f);
    // Comes after the setters, as it compares their values with the player's.
    RenewCost(s);
    // Refreshing comes last because it scrolls each strip to its selected icon, which the setters
    // have just marked.
    for (u32 code = STYLIST_CHILD_HAIR_STYLE_PICKER; code <= STYLIST_CHILD_SKIN_COLOR_PICKER; ++code)
        FrameSendMessage(Child(f, code), STYLIST_PICKER_MSG_REFRESH, nullptr, nullptr);
}

// Branches that may have changed a value break and reach RenewCost; the others return. After the
// dialog is destroyed returning is required, since its destroy message releases the record s
// points to.
void OnNotify(Stylist *s, const FrameNotifyData &n) {
    switch (n.childCode) {
    case STYLIST_CHILD_APPLY:
        if (n.notifyId == FRAME_NOTIFY_EX) OnApply(s);
        return;
    case STYLIST_CHILD_CANCEL:
        if (n.notifyId == FRAME_NOTIFY_EX) FrameDestroy(s->frameId);
        return;
    case STYLIST_CHILD_CONFIRM:
        if (n.notifyId == DLG_MSG_NOTIFY_BTN_6) {
            // The appearance is built when yes arrives, from the values and the gender checkbox as
            // they stand then, not as they were when the box opened.
            g_gameCharCliSeam.Get()->charCliSetAppearance(Build(s));
            SndPlay(UiArtFile(STYLIST_SOUND_APPLY), 0);
            FrameDestroy(s->frameId);
        }
        return;
    case STYLIST_CHILD_RANDOM:
        if (n.notifyId != FRAME_NOTIFY_EX) return;
        OnRandom(s);
        break;
    case STYLIST_CHILD_GENDER:
        if (n.notifyId != FRAME_NOTIFY_EX) return;
        OnGender(s);
        break;
    case STYLIST_CHILD_HELM:
        if (n.notifyId != FRAME_NOTIFY_EX) return;
        // The helmet choice affects the preview alone; it is not part of the appearance that is
        // sent.
        FrameSendMessage(Child(s->frameId, STYLIST_CHILD_PREVIEW), STYLIST_PREVIEW_MSG_HELM,
                         (void *)(unsigned_ptr)(CtlBtnIsChecked(n.childId) == 1), nullptr);
        break;
    case STYLIST_CHILD_HAIR_STYLE_PICKER:
    case STYLIST_CHILD_HAIR_COLOR_PICKER:
    case STYLIST_CHILD_FACE_PICKER:
    case STYLIST_CHILD_SKIN_COLOR_PICKER:
        if (n.notifyId != STYLIST_NOTIFY_SELECT) return;
        // The strip has only reported the press. The setter's select message back to the picker is
        // what marks the icon.
        if (n.childCode == STYLIST_CHILD_HAIR_STYLE_PICKER) SetHairStyle(s, (i32)n.value1);
        if (n.childCode == STYLIST_CHILD_HAIR_COLOR_PICKER) SetHairColor(s, (i32)n.value1);
        if (n.childCode == STYLIST_CHILD_FACE_PICKER) SetFace(s, (i32)n.value1);
        if (n.childCode == STYLIST_CHILD_SKIN_COLOR_PICKER) SetSkinColor(s, (i32)n.value1);
        break;
    case STYLIST_CHILD_SIZE_SLIDER:
        if (n.notifyId != 7 && n.notifyId != 8) return;
        SetSize(s, (i32)n.value1);
        break;
    default: return;
    }
    RenewCost(s);
}

// ---- The preview.

struct Preview {
    u32 frameId;
    // Copies of the dialog's values, kept current by messages. A dialog value of -1 arrives as
    // 0xFFFFFFFF, which GmStylistAppearanceBuild skips, leaving the player's own field in place.
    u32 hairStyle, hairColor, size, skinColor, face, helm, sexSwitched;
    GmStylistFade animation;
};

void SendDollOpacity(u32 frameId, f32 opacity) {
    DollOpacity(frameId, opacity);
}

// Sends the whole figure again, every equipment slot and then the appearance, so callers need not
// know what changed.
void PreviewBuild(Preview *p) {
    const u32 appearance = GmStylistAppearanceBuild(PlayerAppearance(), p->hairStyle, p->hairColor,
                                                    p->skinColor, p->face, p->size, p->sexSwitched);
    const UiItemCliProcs &items = *g_uiItemCliSeam.Get();
    const u32 inventory = items.itemCliGetPlayerInventoryId();
    const u32 vis = g_gameCharCliSeam.Get()->charCliGetStatsVis();
    const u32 helmA = items.itemCliTypeGetEquipSlot(DOLL_SLOT_HELM_TYPE_A);
    const u32 helmB = items.itemCliTypeGetEquipSlot(DOLL_SLOT_HELM_TYPE_B);
    for (u32 slot = 0; slot < DOLL_SLOTS; ++slot) {
        bool visible = false;
        u32 item = items.itemCliInventoryGetEquipped(inventory, slot, &visible);
        // Slots 7 and 8 have visibility bits of their own: with the bit clear the figure leaves
        // the slot empty although an item is equipped.
        if (!visible || (slot == 7 && !(vis & STATS_VIS_SLOT7)) || (slot == 8 && !(vis & STATS_VIS_SLOT8)))
            item = 0;
        if (!p->helm && (slot == helmA || slot == helmB)) item = 0;
        const GmDollMsgItem msg{slot, 0, item};
        // An empty slot is sent too, as item 0, so that an item taken off or hidden leaves the
        // figure.
        FrameSendMessage(p->frameId, DOLL_MSG_ITEM, (void *)&msg, nullptr);
    }
    FrameSendMessage(p->frameId, DOLL_MSG_APPEARANCE, (void *)&appearance, nullptr);
}

// Runs after the base class has handled creation, because it sends doll messages to its own frame.
void PreviewCreate(const FrameMsgHdr &hdr) {
    Preview *p = CtlInstance<Preview>::Create(hdr);
    p->frameId = hdr.frameId;
    const u32 a = PlayerAppearance();
    p->hairStyle = Field(a, STYLIST_FIELD_HAIR_STYLE);
    p->hairColor = Field(a, STYLIST_FIELD_HAIR_COLOR);
    p->skinColor = Field(a, STYLIST_FIELD_SKIN_COLOR);
    p->face = Field(a, STYLIST_FIELD_FACE);
    p->size = PlayerSize(a);
    FrameSubclass(hdr.frameId, UiCtlHighlightProc, 0);
    FrameSendMessage(hdr.frameId, DOLL_MSG_APPEARANCE, (void *)&a, nullptr);
    PreviewBuild(p);
    FrameSetMouseFlags(hdr.frameId, 9, 0);
    GmStylistDollBackground(hdr.frameId, PREVIEW_BACKGROUND);
    const GmDollMsgMouse mouse{1, 1, 3};
    FrameSendMessage(hdr.frameId, DOLL_MSG_MOUSE, (void *)&mouse, nullptr);
    const GmDollMsgPreset preset{3, 1};
    FrameSendMessage(hdr.frameId, DOLL_MSG_PRESET, (void *)&preset, nullptr);
    // Both equipment messages lead to PreviewBuild, so the figure follows gear changed while the
    // dialog is open.
    FrameRegisterMessage(hdr.frameId, UI_MSG_EQUIPMENT_CHANGED);
    FrameRegisterMessage(hdr.frameId, UI_MSG_ITEM_UNEQUIPPED);
}

// Returns false for an id it does not know, and the procedure then passes the message on to the
// doll.
bool PreviewSet(Preview *p, u32 msg, u32 value) {
    switch (msg) {
    case STYLIST_PREVIEW_MSG_FACE: p->face = value; break;
    case STYLIST_PREVIEW_MSG_SEX_SWITCHED: p->sexSwitched = value; break;
    case STYLIST_PREVIEW_MSG_HAIR_COLOR: p->hairColor = value; break;
    case STYLIST_PREVIEW_MSG_HAIR_STYLE: p->hairStyle = value; break;
    case STYLIST_PREVIEW_MSG_SIZE: p->size = value; break;
    case STYLIST_PREVIEW_MSG_SKIN_COLOR: p->skinColor = value; break;
    case STYLIST_PREVIEW_MSG_HELM: p->helm = value; break;
    default: return false;
    }
    PreviewBuild(p);
    // A restart drops the opacity to 0. Doing that for size would blank the figure at each step of
    // the slider, so size changes show at once.
    if (msg != STYLIST_PREVIEW_MSG_SIZE) AnimationRestart(p->frameId, &p->animation, SendDollOpacity);
    return true;
}

// ---- The pickers and their icons.

struct Picker {
    u32 frameId;
    // Kept when the strip is refilled, so the mark can be put on the new icon; -1 means none.
    i32 selected;
    // field is the appearance field this strip varies from icon to icon; base supplies the other
    // fields.
    u32 field, base;
    // Highest icon index, -1 for an empty strip.
    i32 highest;
    GmStylistFade animation;
};

u32 Icon(u32 frameId, u32 index) {
    return GmStylistIconStripItem(frameId, index);
}

// Has the same signature as SendDollOpacity, which lets one fade drive either a single figure or a
// whole strip.
void SendIconsOpacity(u32 frameId, f32 opacity) {
    GmStylistIconStripForEach(frameId, [opacity](u32 icon) { DollOpacity(icon, opacity); });
}

// Dresses icon i in the base appearance with the picker's field set to i, then fades the icons in
// together on the picker's one timer. It needs the strip filled beforehand.
void PickerPreviews(Picker *p) {
    const u32 profession = Field(p->base, STYLIST_FIELD_PROFESSION), sex = Field(p->base, STYLIST_FIELD_SEX);
    const u32 style = Field(p->base, STYLIST_FIELD_HAIR_STYLE);
    for (i32 i = 0; i <= p->highest; ++i) {
        // The hair style field takes 64 values and the others 32. An index past the limit keeps
        // the base's value instead of being cut to the field's width and showing a different
        // choice.
        const u32 limit = p->field == STYLIST_FIELD_HAIR_STYLE ? 64 : 32;
        u32 appearance = p->base;
        if ((u32)i < limit) appearance = WithField(appearance, p->field, (u32)i);
        // Colour icons may swap the base's hair style for a sample one: profession 4, sex 0, style
        // 19 is shown with style 15.
        if (p->field == STYLIST_FIELD_HAIR_COLOR)
            appearance = WithField(appearance, STYLIST_FIELD_HAIR_STYLE,
                                   GmStylistSampleHairStyle(profession, sex, style));
        const u32 icon = Icon(p->frameId, (u32)i);
        if (!icon) continue;
        FrameSendMessage(icon, DOLL_MSG_APPEARANCE, (void *)&appearance, nullptr);
        const GmDollMsgPreset preset{3, 1};
        FrameSendMessage(icon, DOLL_MSG_PRESET, (void *)&preset, nullptr);
        DollOpacity(icon, 0);
    }
    AnimationRestart(p->frameId, &p->animation, SendIconsOpacity);
}

// Runs before the base class builds the strip, so it may set fields but has no icons to touch.
// Without a given field the picker varies the face. Starting highest at -1 makes the first real
// maximum, even 0, fill the strip.
void PickerCreate(const FrameMsgHdr &hdr, const u32 *field) {
    Picker *p = CtlInstance<Picker>::Create(hdr);
    p->frameId = hdr.frameId;
    p->field = field ? *field : STYLIST_FIELD_FACE;
    p->highest = -1;
    p->selected = -1;
}

void PickerSelect(Picker *p, i32 index) {
    GmStylistIconStripMark(p->frameId, p->selected, index);
    p->selected = index;
}

void PickerSetHighest(Picker *p, i32 highest) {
    // An unchanged count keeps the existing icons; a following base message is enough to dress
    // them anew.
    if (highest == p->highest) return;
    p->highest = highest;
    // Highest -1 becomes a count of 0 and just empties the strip.
    GmStylistIconStripFill(p->frameId, (u32)(highest + 1), GmStylistIconProc);
    // The refill removed the marked icon, so the selection is marked again on its replacement.
    PickerSelect(p, p->selected);
}

// The shared icon's instance: marked (selected or highlighted) and its index.
struct StripIcon {
    u32 frameId;
    u32 marked, index;
};

// The icons sit in a list that is the page of the strip's view, child 0. Before that view exists
// the result is 0, which the strip functions test for.
u32 StripList(u32 strip) {
    const u32 view = FrameGetChild(strip, 0);
    return view ? CtlViewGetPage(view) : 0;
}

} // namespace

// A value outside its range leaves the field as passed in, so 0xFFFFFFFF serves as "keep". The sex
// is turned over relative to the given appearance, so callers must pass the player's own and not
// one already switched.
u32 GmStylistAppearanceBuild(u32 appearance, u32 hairStyle, u32 hairColor, u32 skinColor, u32 face, u32 size,
                             u32 sexSwitched) {
    u32 a = appearance;
    if (hairStyle < 64) a = WithField(a, STYLIST_FIELD_HAIR_STYLE, hairStyle);
    if (hairColor < 32) a = WithField(a, STYLIST_FIELD_HAIR_COLOR, hairColor);
    if (skinColor < 32) a = WithField(a, STYLIST_FIELD_SKIN_COLOR, skinColor);
    if (face < 32) a = WithField(a, STYLIST_FIELD_FACE, face);
    // Size 15 stores 7 and size 8 stores 0. Size 0 wraps below zero as unsigned, and its low four
    // bits give 8, which PlayerSize turns back into 0.
    if (size <= SIZE_HIGHEST) a = WithField(a, STYLIST_FIELD_SIZE, (size % 16) - SIZE_FIELD_OFFSET);
    if (sexSwitched) a = WithField(a, STYLIST_FIELD_SEX, Field(a, STYLIST_FIELD_SEX) ? 0 : 1);
    return a;
}

// Looks for an exact match of profession, sex and style; without one the style is returned
// unchanged. Profession 1, sex 1, style 20 gives 10.
u32 GmStylistSampleHairStyle(u32 profession, u32 sex, u32 hairStyle) {
    struct Sample {
        u8 profession, sex, style, shown;
    };
    static constexpr Sample s_samples[] = {
        {4, 0, 19, 15}, {3, 0, 0, 3},  {3, 0, 4, 3},   {3, 0, 5, 3},  {3, 0, 6, 3},  {3, 0, 7, 3},
        {3, 0, 8, 3},   {3, 0, 17, 3}, {3, 0, 18, 3},  {3, 0, 19, 3}, {3, 1, 4, 3},  {1, 0, 0, 3},
        {1, 0, 1, 3},   {1, 0, 21, 3}, {1, 1, 20, 10}, {2, 0, 17, 4}, {2, 0, 20, 4}, {2, 1, 22, 2},
        {10, 0, 1, 0},  {10, 1, 6, 3}, {8, 0, 2, 3},   {9, 0, 3, 2},
    };
    for (const Sample &s : s_samples)
        if (s.profession == profession && s.sex == sex && s.style == hairStyle) return s.shown;
    return hairStyle;
}

void GmStylistIconsLayout(const TArray<u32> &items, const FrameMsgSize &size) {
    FrameRect margins{0, 0, size.clientWidth, size.clientHeight};
    // The same margins are handed from one icon to the next, so the order of the items decides
    // their places.
    for (u32 i = 0; i < items.Count(); ++i) FrameMarginsPlace(items[i], ICONS_PLACE, &margins, nullptr);
}

// One row: widths add up and the tallest icon sets the height. Three icons of 40 x 40 measure 120
// x 40, and an empty strip 0 x 0.
void GmStylistIconsMeasure(const TArray<u32> &items, const FrameMsgMeasure &measure) {
    f32 w = 0, h = 0;
    for (u32 i = 0; i < items.Count(); ++i) {
        const FrameVec2 size = FrameMeasureUnbounded(items[i]);
        w += size.x;
        h = std::max(h, size.y);
    }
    *measure.size = {w, h};
}

// Creation and destruction also go on to the base dialog class, while notifications end here. The
// query tolerates a null out and then writes nothing.
i32 GmHairStyleProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefDlgProc; return 0;
    case FRAME_MSG_CREATE: Create(hdr); break;
    case FRAME_MSG_DESTROY: CtlInstance<Stylist>::Destroy(hdr); break;
    case FRAME_MSG_NOTIFY: OnNotify(StylistOf(hdr), *(const FrameNotifyData *)data); return 0;
    case STYLIST_MSG_QUERY:
        if (out) {
            const Stylist *s = StylistOf(hdr);
            *(StylistState *)out = {s->hairColor,    s->hairStyle,   s->skinColor,    s->face,
                                    s->size,         s->sexSwitched, s->maxHairColor, s->maxHairStyle,
                                    s->maxSkinColor, s->maxFace};
        }
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 GmStylistPreviewProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = GmDollProc; return 0;
    case FRAME_MSG_CREATE: {
        // The base class goes first so that the doll exists when PreviewCreate sends to it.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        PreviewCreate(hdr);
        return result;
    }
    case FRAME_MSG_DESTROY: CtlInstance<Preview>::Destroy(hdr); break;
    case UI_MSG_EQUIPMENT_CHANGED:
    // Changed equipment redraws the figure without a fade.
    case UI_MSG_ITEM_UNEQUIPPED: PreviewBuild(CtlInstance<Preview>::Ptr(hdr)); return 0;
    case FRAME_MSG_TIMER:
        // Other timer codes are left to the doll class.
        if (((const FrameMsgTimer *)data)->code == TIMER_ANIMATE) {
            Preview *p = CtlInstance<Preview>::Ptr(hdr);
            AnimationStep(hdr.frameId, &p->animation, ((const FrameMsgTimer *)data)->elapsed,
                          SendDollOpacity);
            return 0;
        }
        break;
    default:
        // The range is tested before the instance is fetched, so unrelated messages do not touch
        // the record.
        if (hdr.msgId >= STYLIST_PREVIEW_MSG_FACE && hdr.msgId <= STYLIST_PREVIEW_MSG_HELM &&
            PreviewSet(CtlInstance<Preview>::Ptr(hdr), hdr.msgId, (u32)(unsigned_ptr)data))
            return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 GmStylistPickerProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = GmStylistIconStripProc; return 0;
    // The create parameter is itself a pointer to the field's number, hence the double
    // indirection.
    case FRAME_MSG_CREATE: PickerCreate(hdr, *(const u32 **)data); break;
    case FRAME_MSG_DESTROY: CtlInstance<Picker>::Destroy(hdr); break;
    case STYLIST_PICKER_MSG_BASE: {
        Picker *p = CtlInstance<Picker>::Ptr(hdr);
        p->base = (u32)(unsigned_ptr)data;
        PickerPreviews(p);
        return 0;
    }
    case STYLIST_PICKER_MSG_SELECT:
        PickerSelect(CtlInstance<Picker>::Ptr(hdr), (i32)(u32)(unsigned_ptr)data);
        return 0;
    case STYLIST_PICKER_MSG_HIGHEST:
        PickerSetHighest(CtlInstance<Picker>::Ptr(hdr), (i32)(u32)(unsigned_ptr)data);
        return 0;
    // Changes no icon by itself; the new field takes effect at the next base or refresh message.
    case STYLIST_PICKER_MSG_FIELD: CtlInstance<Picker>::Ptr(hdr)->field = (u32)(unsigned_ptr)data; return 0;
    case STYLIST_PICKER_MSG_REFRESH: {
        Picker *p = CtlInstance<Picker>::Ptr(hdr);
        PickerPreviews(p);
        if (const u32 icon = p->selected >= 0 ? Icon(hdr.frameId, (u32)p->selected) : 0) {
            // Positions must be brought up to date before the rectangles are read, as the strip
            // may just have been filled.
            FrameUpdatePositions();
            const FrameRect page = FrameGetFrameRect(StripList(hdr.frameId));
            const FrameRect rect = FrameGetFrameRect(icon);
            // Measuring from the page's left edge makes the result independent of the present
            // scroll: a page at -30 and an icon at 90 give 120.
            CtlViewSetHScrollPos(FrameGetChild(hdr.frameId, 0), (i32)(rect.x0 - page.x0));
        }
        return 0;
    }
    case STYLIST_PICKER_MSG_QUERY:
        if (out) {
            const Picker *p = CtlInstance<Picker>::Ptr(hdr);
            *(StylistPickerState *)out = {p->selected, p->field, p->base, p->highest};
        }
        return 0;
    case FRAME_MSG_TIMER:
        if (((const FrameMsgTimer *)data)->code == TIMER_ANIMATE) {
            Picker *p = CtlInstance<Picker>::Ptr(hdr);
            AnimationStep(hdr.frameId, &p->animation, ((const FrameMsgTimer *)data)->elapsed,
                          SendIconsOpacity);
            return 0;
        }
        break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 GmStylistIconProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return GmStylistIconHandle(hdr, data, out, true);
}

// ---- What the mercenary roster shares.

void GmStylistDollBackground(u32 doll, u32 argb) {
    // Splits the packed colour into red, green, blue, alpha order: 0xFF100060 becomes 0x10, 0x00,
    // 0x60, 0xFF.
    const GmDollMsgBackground background{{(u8)(argb >> 16), (u8)(argb >> 8), (u8)argb, (u8)(argb >> 24)}, 0};
    FrameSendMessage(doll, DOLL_MSG_BACKGROUND, (void *)&background, nullptr);
}

void GmStylistDollOpacity(u32 doll, f32 opacity) {
    FrameSendMessage(doll, DOLL_MSG_OPACITY, &opacity, nullptr);
}

// Starting over in mid-fade is fine: time returns to 0 and the same timer code is set again.
void GmStylistFadeRestart(u32 frameId, GmStylistFade *fade) {
    fade->duration = ANIMATE_SECONDS;
    fade->time = 0;
    FrameTimerSet(frameId, TIMER_ANIMATE, ANIMATE_STEP);
}

// Sets the timer again until the time reaches the duration, so the fade ends by itself. The cap
// makes a late step finish at exactly 1; 0.25 plus a step of 0.25 in one second gives 0.5. A
// duration of 0 also gives 1, avoiding a division by zero.
f32 GmStylistFadeStep(u32 frameId, GmStylistFade *fade, f32 elapsed) {
    fade->time = std::min(fade->duration, fade->time + elapsed);
    if (fade->time < fade->duration) FrameTimerSet(frameId, TIMER_ANIMATE, ANIMATE_STEP);
    return fade->duration > 0 ? fade->time / fade->duration : 1;
}

// The result stays 0 when the strip has no list or the list writes no frame, so callers have to
// test it.
u32 GmStylistIconStripItem(u32 strip, u32 index) {
    u32 item = 0;
    if (const u32 list = StripList(strip))
        FrameSendMessage(list, CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID, (void *)(unsigned_ptr)index, &item);
    return item;
}

void GmStylistIconStripForEach(u32 strip, const std::function<void(u32)> &visit) {
    // The next child is looked up from c after the visit, so visit must not destroy the frame it
    // is given.
    if (const u32 list = StripList(strip))
        for (u32 c = FrameGetRelative(list, 1, 0); c; c = FrameGetRelative(list, 5, c)) visit(c);
}

// Unmarks before marking, so when old and now are the same icon it ends up marked. A negative
// index on either side is skipped.
void GmStylistIconStripMark(u32 strip, i32 old, i32 now) {
    if (const u32 icon = old >= 0 ? GmStylistIconStripItem(strip, (u32)old) : 0)
        FrameSendMessage(icon, STYLIST_ICON_MSG_SELECTED, nullptr, nullptr);
    if (const u32 icon = now >= 0 ? GmStylistIconStripItem(strip, (u32)now) : 0)
        FrameSendMessage(icon, STYLIST_ICON_MSG_SELECTED, (void *)1, nullptr);
}

// Replaces the icons, which loses any mark; the caller must mark its selection again. The index
// serves both as the list's item code and as the icon's create parameter, so a press reports the
// same number from either.
void GmStylistIconStripFill(u32 strip, u32 count, FrameProc iconProc) {
    const u32 list = StripList(strip);
    if (!list) return;
    FrameSendMessage(list, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
    for (u32 i = 0; i < count; ++i) {
        CtlFrameListAddData add{STYLE_ICON, i, iconProc, (void *)(unsigned_ptr)i};
        FrameSendMessage(list, CTL_FRAMELIST_MSG_ADD_ITEM, &add, nullptr);
    }
}

i32 GmStylistIconStripProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const CtlViewFrameDesc page{0, CtlFrameListProc, nullptr};
        const u32 view = FrameCreate(hdr.frameId, STYLE_ICONS, 0, UiCtlViewProc, (void *)&page, u"Icons");
        const u32 list = CtlViewGetPage(view);
        // These handlers make the list lay out and measure its icons as a single row.
        FrameSendMessage(list, CTL_FRAMELIST_MSG_SET_LAYOUT_HANDLER, (void *)&GmStylistIconsLayout, nullptr);
        FrameSendMessage(list, CTL_FRAMELIST_MSG_SET_MEASURE_HANDLER, (void *)&GmStylistIconsMeasure,
                         nullptr);
        FrameApplyForm(hdr.frameId, u"GmView-StylistOptions");
        break;
    }
    case FRAME_MSG_NOTIFY: {
        // An icon's press comes through the view and the list.
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.notifyId == FRAME_NOTIFY_EX && n.value2) {
            const CtlFrameListItemNote &item = *(const CtlFrameListItemNote *)n.value2;
            // Other item notifications stop here and do not reach the strip's parent.
            if (item.code != STYLIST_NOTIFY_SELECT) return 0;
            u32 iconCount = 0;
            GmStylistIconStripForEach(hdr.frameId, [&iconCount](u32) { ++iconCount; });
            ASSERTMSG(item.itemCode <= iconCount, "index <= m_iconCount");
            // Passed on as the strip's own notification with the icon's index in value1, where the
            // dialog reads it.
            FrameNotifyParent(hdr.frameId, STYLIST_NOTIFY_SELECT, item.itemCode, 0);
        }
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(FrameGetChild(hdr.frameId, 0), {0, 0}, {size.clientWidth, size.clientHeight});
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// Handles an icon on top of the doll class: the background and frame art show the mark, and a
// press is reported upwards. The icon does not mark itself; the mark comes back through
// STYLIST_ICON_MSG_SELECTED.
i32 GmStylistIconHandle(const FrameMsgHdr &hdr, void *data, void *out, bool noMouseZoom) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = GmDollProc; return 0;
    case FRAME_MSG_CREATE: {
        // The doll is created first, since the background and mouse messages below are addressed
        // to it.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        StripIcon *icon = CtlInstance<StripIcon>::Create(hdr);
        icon->frameId = hdr.frameId;
        icon->index = (u32)(unsigned_ptr) * (void **)data;
        GmStylistDollBackground(hdr.frameId, ICON_BACKGROUND);
        if (noMouseZoom) {
            const GmDollMsgMouse mouse{0, 0, 14};
            FrameSendMessage(hdr.frameId, DOLL_MSG_MOUSE, (void *)&mouse, nullptr);
        }
        return result;
    }
    case FRAME_MSG_DESTROY: CtlInstance<StripIcon>::Destroy(hdr); break;
    case STYLIST_ICON_MSG_SELECTED: {
        StripIcon *icon = CtlInstance<StripIcon>::Ptr(hdr);
        icon->marked = data ? 1 : 0;
        GmStylistDollBackground(hdr.frameId, icon->marked ? ICON_BACKGROUND_SELECTED : ICON_BACKGROUND);
        // The frame art depends on the mark as well as the background, so the icon is painted
        // again.
        FrameInvalidate(hdr.frameId);
        return 0;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        const StripIcon *icon = CtlInstance<StripIcon>::Ptr(hdr);
        const u32 layer = icon->marked ? ICON_LAYER_SELECTED : ICON_LAYER;
        // The mark decides the layer, 8 or 9, and painting happens when that layer is requested.
        // Marked art reaches 4 units past each side, so a frame from 0 to 64 is drawn from -4 to
        // 68.
        if (paint.layers & (1u << layer)) {
            FrameRect r = paint.frame;
            if (icon->marked) r = {r.x0 - 4, r.y0 - 4, r.x1 + 4, r.y1 + 4};
            FrameAddArtGrid(hdr.frameId, r,
                            UiArtFile(icon->marked ? STYLIST_ART_ICON_SELECTED : STYLIST_ART_ICON), {32, 32},
                            ART_MODE, ART_FLAGS, layer, nullptr);
        }
        break;
    }
    case FRAME_MSG_MOUSE_DOWN:
        // Button 0 selects; other buttons go on to the doll class.
        if (((const FrameMouseMsg *)data)->button == 0) {
            FrameNotifyParent(hdr.frameId, STYLIST_NOTIFY_SELECT, CtlInstance<StripIcon>::Ptr(hdr)->index, 0);
            return 0;
        }
        break;
    case FRAME_MSG_MEASURE:
        *((const FrameMsgMeasure *)data)->size = {STYLIST_ICON_SIZE, STYLIST_ICON_SIZE};
        return 1;
    }
    return FrameCallBaseProc(hdr, data, out);
}
