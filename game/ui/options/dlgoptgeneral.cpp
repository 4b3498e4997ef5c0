// The General page of the options window: text and speech language, chat filter, clock, a column of check
// boxes for interface behaviour and three sliders. Every control edits its preference at once.
#include "game/ui/options/dlgoptgeneral.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlslider.h"
#include "engine/text/text.h"
#include "game/lang/langapi.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/options/dlgoptpages.h"
#include "game/ui/uierror.h"
#include "game/ui/uilanguage.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

#include <algorithm>

namespace {

constexpr i32 TEXT_STYLE_HEADER_2 = 8;
constexpr u32 LABEL_STYLES = 0x20000; // half a line of room above and below
// Two of these share the number 8: an unchecked box and a released slider. OnNotify therefore has
// to know the sender before it reads the number.
constexpr u32 NOTIFY_SELECTED = 6, NOTIFY_CHECKED = 7, NOTIFY_UNCHECKED = 8, NOTIFY_RELEASED = 8;
constexpr u32 TIMER_RELAYOUT = 0;
constexpr u32 LAST_RELAYOUT_CODE = 28; // the controls whose moves lay the page out again
constexpr float SPACE = 3, LABEL_EXTRA = 10;

constexpr u32 TEXT_HEADER = 38702, TEXT_SAME_AS_TEXT = 56291, TEXT_SIMPLIFIED_CHINESE = 2573;
constexpr u32 TEXT_NATIVE_NAME = 71289, TEXT_LANGUAGE_TERRITORY = 1382, TEXT_LANGUAGE_STATE = 40930;
// The position in this array is the filter level that gets stored, and the clock texts work the
// same way, so reordering the texts would change what a stored preference means.
constexpr u32 s_filterTexts[3] = {1379, 1380, 1381};
constexpr u32 s_clockTexts[3] = {78874, 78875, 78876};
constexpr u32 TERRITORY_KOREA = 1, TERRITORY_RESTRICTED_A = 5, TERRITORY_RESTRICTED_B = 6;
// The root's child that shows a refused language.
constexpr u32 ROOT_CHILD_LANGUAGE_ERROR = 7;

// One check box and the preference flag behind it. With inverted set the box shows the opposite of
// the flag: flag 23 set leaves its box unchecked, and checking the box writes 0.
struct CheckRow {
    u32 code;
    const wchar *name;
    u32 text, flag;
    bool inverted;
};
// In creation order.
constexpr CheckRow s_checks[] = {
    {7, u"CheckMouseDisableWalk", 1393, 23, true},
    {8, u"CheckMouseInvertVertical", 1394, 22, false},
    {23, u"CheckWalkDoubleTap", 1415, 66, false},
    {5, u"CheckCompassLock", 78871, 92, false},
    {6, u"CheckMouseDisableAction", 1392, 21, true},
    {19, u"CheckTargetEnableAutoForCombat", 73529, 57, false},
    {20, u"CheckTargetEnableAutoForNonCombat", 73530, 58, false},
    {21, u"CheckTargetHighlight", 1405, 59, false},
    {24, u"CheckWindowDisableClose", 55111, 69, false},
    {14, u"CheckSkillHotkeyDisableTip", 55110, 52, false},
    {10, u"CheckSkillDescriptionUseConciseText", 76863, 50, false},
    {11, u"CheckIgnoreNonFriendWhispers", 100269, 85, false},
    {12, u"CheckChatTimestamps", 100271, 86, false},
    {15, u"CheckInventoryCollapseBags", 100286, 87, false},
    {16, u"CheckInventoryShowRarity", 100287, 88, false},
    {17, u"CheckNameplatesShowOther", 1476, 89, false},
    {18, u"CheckNameplatesShowTargets", 1478, 90, false},
    {22, u"CheckTargetTagDistanceFadeEnable", 78225, 60, true},
    {13, u"CheckSkillEffectDisableTip", 55297, 51, false},
    {25, u"CheckFloaterSkillShowText", 56289, 17, false},
};
// Kept out of the table above because it is created for one territory only; OnNotify handles it
// separately for the same reason.
constexpr CheckRow s_koreanRatings = {DLG_GENERAL_CHILD_KOREAN_RATINGS, u"CheckShowKoreanRatings", 73953, 18,
                                      false};
// The column's order of the check boxes.
constexpr u32 s_checkLayout[] = {5,  7,  8,  23, 6,  21, 24, 14, 13, 25, 19,
                                 20, 22, 10, 11, 12, 15, 16, 17, 18, 9};

// The order of the rows matters beyond the layout: Create takes the first four as drop lists and
// pairs the rest by position with the sliders.
struct LabelRow {
    u32 label;
    const wchar *labelName;
    u32 text;
    u32 control;
};
// The label and control pairs in the column's order.
constexpr LabelRow s_rows[] = {
    {0, u"LanguagesText", 1377, DLG_GENERAL_CHILD_LANGUAGES},
    {1, u"LanguagesAudioText", 56290, DLG_GENERAL_CHILD_LANGUAGES_AUDIO},
    {2, u"FilterText", 1378, DLG_GENERAL_CHILD_FILTER},
    {3, u"ClockText", 78873, DLG_GENERAL_CHILD_CLOCK},
    {26, u"FloaterScaleLabel", 31686, DLG_GENERAL_CHILD_FLOATER_SCALE},
    {27, u"CameraFovLabel", 100272, DLG_GENERAL_CHILD_CAMERA_FOV},
    {28, u"CameraRotateLabel", 100273, DLG_GENERAL_CHILD_CAMERA_ROTATE},
};

// A slider with the limits of its value and the preference it edits. Entry i belongs to the label
// row 4 + i, so both tables must be changed together.
struct SliderRow {
    u32 code;
    const wchar *name;
    CtlSliderRange range;
    u32 pref;
};
constexpr SliderRow s_sliders[] = {
    {DLG_GENERAL_CHILD_FLOATER_SCALE, u"FloaterScaleSlider", {0, 100}, PrefValue::FloaterScale},
    {DLG_GENERAL_CHILD_CAMERA_FOV, u"CameraFovSlider", {50, 100}, PrefValue::CameraFov},
    {DLG_GENERAL_CHILD_CAMERA_ROTATE, u"CameraRotateSlider", {25, 175}, PrefValue::CameraRotationSpeed},
};

// The page's state, reached through the frame's class word from Create until the frame is
// destroyed.
class GeneralPage {
public:
    virtual ~GeneralPage() = default;
    // Lays the controls out in one column.
    virtual void BuildLayout();

    u32 m_frameId = 0;
    Ui::CLayout m_layout;
    // Indexed by language. A stored name includes its terminator, so fewer than two characters
    // means it is empty or hasn't arrived.
    TArray<wchar> m_decodedNativeLanguageNames[LANGUAGE_INTERFACE_LAST + 1];
    // True from the request for a new layout until the timer has carried it out, so a burst of
    // moves leads to a single layout.
    bool m_relayoutPending = false;
    // Stays false while Create runs, which makes ScheduleRelayout ignore the moves of controls
    // being made.
    bool m_created = false;
};

GeneralPage *Page(const FrameMsgHdr &hdr) {
    return CtlInstanceFromMsg<GeneralPage>(hdr);
}

u32 Child(u32 page, u32 code) {
    return FrameGetChild(page, code);
}

void GeneralPage::BuildLayout() {
    Ui::CLayout &layout = m_layout;
    // Starts from an empty layout, so the method can run again whenever texts or controls change.
    layout.ClearNodes();
    float labelWidth = 0;
    for (const LabelRow &row : s_rows)
        labelWidth = std::max(labelWidth, FrameMeasureUnbounded(Child(m_frameId, row.label)).x);
    // The widest label sets the width for all rows, which lines up the controls: if the widest
    // measures 130, each label gets 140.
    labelWidth += LABEL_EXTRA;
    layout.BeginColumn(3, 0, true);
    layout.AddFrame(DLG_GENERAL_CHILD_HEADER, 3, 0, true);
    layout.AddSpace(SPACE, 1, 0);
    for (const LabelRow &row : s_rows) {
        layout.BeginRow(3, 0, true);
        layout.AddFrame(row.label, 0, 1, true)->SetDims({labelWidth, 0}, Ui::CLayout::DIMS_FIXED);
        layout.AddFrame(row.control, 3, 1, true);
        layout.End();
    }
    for (u32 code : s_checkLayout) {
        // A box that wasn't created, such as the ratings one outside its territory, is left out
        // together with the space above it.
        if (!Child(m_frameId, code)) continue;
        layout.AddSpace(SPACE, 1, 0);
        layout.AddFrame(code, 3, 0, true);
    }
    layout.End();
}

i32 CurrentLanguage(u32 use) {
    return UiLanguageGet(use);
}

// Gives the name in the current text language and adds the language's own name for the others.
// Until that name is decoded the plain one is used, which is why the lists are filled again later.
const TextCoded *LanguageDisplayName(const GeneralPage &page, u32 language) {
    const TextCoded *name = TextEncodeId(LangGetNameTextId(language));
    if (language == LANG_SIMPLIFIED_CHINESE)
        name = TextEncode(TEXT_SIMPLIFIED_CHINESE, {TextParamCoded(10, name)});
    // The upper limit must be checked before the array is indexed, as it has entries only up to
    // LANGUAGE_INTERFACE_LAST. The current text language is left out because its name is already
    // in that language.
    if ((i32)language != CurrentLanguage(LANGUAGE_USE_TEXT) && language <= LANGUAGE_INTERFACE_LAST) {
        const TArray<wchar> &native = page.m_decodedNativeLanguageNames[language];
        if (native.Count() > 1)
            name = TextEncode(TEXT_NATIVE_NAME, {TextParamCoded(10, name), TextParamText(8, native.Ptr())});
    }
    return name;
}

// The index of the item with the value, or -1.
i32 FindItem(u32 list, u32 value) {
    const u32 count = CtlDropListGetCount(list);
    for (u32 i = 0; i < count; ++i)
        if (CtlDropListGetItemValue(list, i) == value) return (i32)i;
    return CTL_DROPLIST_INDEX_NULL;
}

// Runs at creation, when the native names are in, and after a change of language. Each item's
// value is the language, since the index shifts with the languages that are left out.
void FillLanguageLists(const GeneralPage &page) {
    u32 reason = 0;
    const u32 text = Child(page.m_frameId, DLG_GENERAL_CHILD_LANGUAGES);
    CtlSendMsg72(text);
    for (u32 i = 0; i < LANG_ENUM_COUNT; ++i) {
        const u32 language = LangGetByIndex(i);
        if (!LangIsValidForText(language) || !UiLanguageIsAllowed(language, LANGUAGE_USE_TEXT, &reason))
            continue;
        CtlDropListAddItem(text, LanguageDisplayName(page, language), language);
    }
    CtlDropListSetSelection(text, FindItem(text, (u32)CurrentLanguage(LANGUAGE_USE_TEXT)));

    const u32 audio = Child(page.m_frameId, DLG_GENERAL_CHILD_LANGUAGES_AUDIO);
    CtlSendMsg72(audio);
    // Added first so that it has index 0, which the selection below and OnSpeechLanguage count on.
    CtlDropListAddItem(audio, TextEncodeId(TEXT_SAME_AS_TEXT), DLG_GENERAL_SAME_AS_TEXT);
    for (u32 i = 0; i < LANG_ENUM_COUNT; ++i) {
        const u32 language = LangGetByIndex(i);
        // A speech language must be valid for text as well as for audio, and allowed for audio
        // use.
        if (!LangIsValidForText(language) || !LangIsValidForAudio(language) ||
            !UiLanguageIsAllowed(language, LANGUAGE_USE_AUDIO, &reason))
            continue;
        CtlDropListAddItem(audio, LanguageDisplayName(page, language), language);
    }
    const bool matchText = PrefGetFlag(PrefFlag::LanguageAudioMatchText) != 0;
    CtlDropListSetSelection(audio, matchText ? 0 : FindItem(audio, (u32)CurrentLanguage(LANGUAGE_USE_AUDIO)));
}

void ShowLanguageError(u32 language, u32 reason) {
    u32 text;
    // Two refusal reasons have a message; for others nothing is shown.
    if (reason == LANGUAGE_REASON_TERRITORY_CHINESE_ONLY)
        text = TEXT_LANGUAGE_TERRITORY;
    else if (reason == LANGUAGE_REASON_STATE)
        text = TEXT_LANGUAGE_STATE;
    else
        return;
    // Falls back to the root frame itself if it has no child named Root.
    u32 root = FrameGetChildByName(FrameGetRootId(), u"Root");
    if (!root) root = FrameGetRootId();
    UiErrorShowText(root, ROOT_CHILD_LANGUAGE_ERROR,
                    TextEncode(text, {TextParamCoded(10, TextEncodeId(LangGetNameTextId(language)))}), 0, 0);
}

void OnTextLanguage(const GeneralPage &page, u32 language) {
    // Choosing the language already in use is a no-op, so putting the old selection back after a
    // refusal can't start another change.
    if ((i32)language == CurrentLanguage(LANGUAGE_USE_TEXT)) return;
    u32 reason = 0;
    if (UiLanguageSet(language, LANGUAGE_USE_TEXT, &reason)) {
        // While speech follows text, a new text language is applied to speech as well.
        if (PrefGetFlag(PrefFlag::LanguageAudioMatchText))
            UiLanguageSet(language, LANGUAGE_USE_AUDIO, &reason);
        return;
    }
    // After a refusal the list shows a language that isn't in use, so the current one is looked up
    // by value and selected again.
    const u32 list = Child(page.m_frameId, DLG_GENERAL_CHILD_LANGUAGES);
    const i32 current = FindItem(list, (u32)CurrentLanguage(LANGUAGE_USE_TEXT));
    if (current == CTL_DROPLIST_INDEX_NULL) return;
    CtlDropListSetSelection(list, current);
    ShowLanguageError(language, reason);
}

void OnSpeechLanguage(const GeneralPage &page, u32 value) {
    const u32 match = value == DLG_GENERAL_SAME_AS_TEXT ? 1 : 0;
    const u32 wasMatching = PrefGetFlag(PrefFlag::LanguageAudioMatchText);
    // Choosing to follow the text language when that is already so changes nothing. An explicit
    // language goes on, since it may differ from the present one.
    if (match == wasMatching && wasMatching) return;
    PrefSetFlag(PrefFlag::LanguageAudioMatchText, match);
    const u32 wanted = match ? (u32)CurrentLanguage(LANGUAGE_USE_TEXT) : value;
    // The flag may have changed although the language doesn't: with text and speech both at 2,
    // picking 2 outright only ends the following.
    if ((i32)wanted == CurrentLanguage(LANGUAGE_USE_AUDIO)) return;
    u32 reason = 0;
    if (UiLanguageSet(wanted, LANGUAGE_USE_AUDIO, &reason)) return;
    const u32 list = Child(page.m_frameId, DLG_GENERAL_CHILD_LANGUAGES_AUDIO);
    // If speech was following the text before, the refused choice is undone by restoring the flag
    // and selecting item 0; otherwise the speech language in use is selected again.
    if (wasMatching) {
        PrefSetFlag(PrefFlag::LanguageAudioMatchText, 1);
        CtlDropListSetSelection(list, 0);
    } else {
        const i32 current = FindItem(list, (u32)CurrentLanguage(LANGUAGE_USE_AUDIO));
        if (current != CTL_DROPLIST_INDEX_NULL) CtlDropListSetSelection(list, current);
    }
    ShowLanguageError(wanted, reason);
}

void ScheduleRelayout(GeneralPage *page) {
    // Moves while the page is being made are covered by the layout made at its end.
    if (page->m_relayoutPending || !page->m_created) return;
    // Set before the timer so that further moves in the meantime don't ask again. Putting the work
    // on a timer gathers them into one layout after the current notification.
    page->m_relayoutPending = true;
    FrameTimerSet(page->m_frameId, TIMER_RELAYOUT, 0);
}

void OnNotify(GeneralPage *page, const FrameNotifyData &notify) {
    const u32 code = notify.childCode;
    // Position notices are dealt with ahead of the per-control code, as labels and controls alike
    // can send them.
    if (notify.notifyId == FRAME_NOTIFY_POSITION) {
        if (code <= LAST_RELAYOUT_CODE) ScheduleRelayout(page);
        return;
    }
    for (const CheckRow &row : s_checks) {
        if (row.code != code) continue;
        if (notify.notifyId != NOTIFY_CHECKED && notify.notifyId != NOTIFY_UNCHECKED) return;
        const u32 checked = notify.notifyId == NOTIFY_CHECKED ? 1 : 0;
        // The inverse of what CreateCheck does when it reads the flag, so both must treat inverted
        // the same way.
        PrefSetFlag(row.flag, row.inverted ? !checked : checked);
        return;
    }
    if (code == s_koreanRatings.code) {
        if (notify.notifyId == NOTIFY_CHECKED || notify.notifyId == NOTIFY_UNCHECKED)
            PrefSetFlag(s_koreanRatings.flag, notify.notifyId == NOTIFY_CHECKED ? 1 : 0);
        return;
    }
    switch (code) {
    case DLG_GENERAL_CHILD_CLOCK:
        // The notification carries the item's index. FillChoices gives item i the value i, so the
        // index can be stored directly; the language lists below need a lookup instead.
        if (notify.notifyId == NOTIFY_SELECTED) PrefSetValue(PrefValue::ClockMode, notify.value1);
        break;
    case DLG_GENERAL_CHILD_FILTER:
        if (notify.notifyId == NOTIFY_SELECTED) {
            u32 level = notify.value1;
            // The level is kept in a local variable because the broadcast passes its address. The
            // preference is written first, so receivers that read it get the new level.
            PrefSetChatFilterLevel(level);
            FrameBroadcastMessage(UI_MSG_CUSTOMIZE_CHANGED, &level, nullptr);
        }
        break;
    case DLG_GENERAL_CHILD_FLOATER_SCALE:
        if (notify.notifyId == NOTIFY_RELEASED) PrefSetValue(PrefValue::FloaterScale, notify.value1);
        break;
    case DLG_GENERAL_CHILD_CAMERA_FOV:
        if (notify.notifyId != NOTIFY_RELEASED) break;
        PrefSetValue(PrefValue::CameraFov, notify.value1);
        // Storing the value is not enough for the camera sliders; the game view is told as well,
        // so the change shows at once.
        g_uiGameViewSeam.Get()->gmApiSetCameraFov(notify.value1);
        break;
    case DLG_GENERAL_CHILD_CAMERA_ROTATE:
        if (notify.notifyId != NOTIFY_RELEASED) break;
        PrefSetValue(PrefValue::CameraRotationSpeed, notify.value1);
        // The slider and the preference hold percent while the view takes a factor: the range 25
        // to 175 becomes 0.25 to 1.75.
        g_uiGameViewSeam.Get()->gmApiSetCameraRotationSpeed(notify.value1 / 100.0f);
        break;
    case DLG_GENERAL_CHILD_LANGUAGES:
    case DLG_GENERAL_CHILD_LANGUAGES_AUDIO: {
        if (notify.notifyId != NOTIFY_SELECTED) break;
        const u32 value = CtlDropListGetItemValue(Child(page->m_frameId, code), notify.value1);
        if (code == DLG_GENERAL_CHILD_LANGUAGES)
            OnTextLanguage(*page, value);
        else
            OnSpeechLanguage(*page, value);
        break;
    }
    default: break;
    }
}

// Takes one native language name. The string's parameter is the language, as passed to
// FrameDecodeString in Create, so other decodes sent to this frame would trip the assertion.
void OnString(GeneralPage *page, const FrameStringMsgData &string) {
    ASSERTMSG(string.param < arrsize(page->m_decodedNativeLanguageNames),
              "language < arrsize(m_decodedNativeLanguageNames)");
    TArray<wchar> &name = page->m_decodedNativeLanguageNames[string.param];
    name.Clear();
    const u32 chars = StrLen(string.text);
    // Runs up to and including the terminator: a name of three characters is stored as four, which
    // gives a count above 1 for a name that isn't empty.
    for (u32 i = 0; i <= chars; ++i) name.Add(string.text[i]);
    // The language lists stay disabled until each of the names is in; the last one to arrive
    // enables them and refills them with the native names.
    for (const TArray<wchar> &decoded : page->m_decodedNativeLanguageNames)
        if (decoded.Count() < 2) return;
    FrameEnable(Child(page->m_frameId, DLG_GENERAL_CHILD_LANGUAGES), 1);
    FrameEnable(Child(page->m_frameId, DLG_GENERAL_CHILD_LANGUAGES_AUDIO), 1);
    FillLanguageLists(*page);
}

void Label(u32 page, u32 code, const wchar *name, u32 styles, const TextCoded *text) {
    FrameCreate(page, styles, code, UiCtlTextProc, (void *)text, name);
}

void CreateCheck(u32 page, const CheckRow &row) {
    const u32 box = FrameCreate(page, CTL_BTN_STYLE_CHECK, row.code, UiCtlBtnProc,
                                (void *)TextEncodeId(row.text), row.name);
    // Reduced to 0 or 1 so that it can be inverted and compared as a check state.
    const u32 flag = PrefGetFlag(row.flag) ? 1 : 0;
    CtlBtnSetChecked(box, row.inverted ? !flag : flag);
}

void FillChoices(u32 list, const u32 *texts, u32 count, u32 selection) {
    for (u32 i = 0; i < count; ++i) CtlDropListAddItem(list, TextEncodeId(texts[i]), i);
    // A stored choice beyond the last text selects the last one: with 3 texts a stored 7 becomes
    // 2. The count must not be 0, because count - 1 would wrap around.
    CtlDropListSetSelection(list, (i32)std::min(selection, count - 1));
}

void Create(const FrameMsgHdr &hdr, const void *createParam) {
    auto *page = new GeneralPage;
    *hdr.param = page;
    const u32 frameId = hdr.frameId;
    page->m_frameId = frameId;
    page->m_layout.SetFrame(frameId);

    Label(frameId, DLG_GENERAL_CHILD_HEADER, u"HeaderText", 0, TextEncodeId(TEXT_HEADER));
    FrameSetTextStyle(Child(frameId, DLG_GENERAL_CHILD_HEADER), TEXT_STYLE_HEADER_2);
    const u32 territory = GcGetHomeTerritory();
    if (territory == TERRITORY_KOREA) CreateCheck(frameId, s_koreanRatings);
    // The four drop lists. The first two are the language lists, which start disabled and are
    // enabled in OnString.
    for (u32 i = 0; i < 4; ++i) {
        const LabelRow &row = s_rows[i];
        Label(frameId, row.label, row.labelName, LABEL_STYLES, TextEncodeId(row.text));
        static const wchar *const s_listNames[4] = {u"LanguagesDropList", u"LanguagesAudioDropList",
                                                    u"FilterDropList", u"ClockDropList"};
        const u32 styles = i < 2 ? FRAME_STYLE_DISABLED : 0;
        FrameCreate(frameId, styles, row.control, UiCtlDropListProc, nullptr, s_listNames[i]);
    }
    for (const CheckRow &row : s_checks) CreateCheck(frameId, row);
    for (u32 i = 0; i < arrsize(s_sliders); ++i) {
        // Skips the four drop list rows: slider 0 takes row 4, slider 1 row 5, slider 2 row 6.
        const LabelRow &row = s_rows[4 + i];
        const SliderRow &slider = s_sliders[i];
        Label(frameId, row.label, row.labelName, 0, TextEncodeId(row.text));
        const u32 id = FrameCreate(frameId, 0, slider.code, UiCtlSliderProc, nullptr, slider.name);
        // A copy, because the table is constant and the message takes a pointer to modifiable
        // data. The range is sent before the value so that the value meets the right limits.
        CtlSliderRange range = slider.range;
        FrameSendMessage(id, CTL_SLIDER_MSG_SET_RANGE, &range, nullptr);
        CtlBtnSetChecked(id, PrefGetValue(slider.pref));
    }

    // The filter can't be changed when a create parameter is given or in the two restricted
    // territories; it still shows the stored level.
    if (createParam || territory == TERRITORY_RESTRICTED_A || territory == TERRITORY_RESTRICTED_B)
        FrameEnable(Child(frameId, DLG_GENERAL_CHILD_FILTER), 0);

    // Each language's own name, decoded in that language.
    const u32 language = TextGetLanguage();
    // Counts from the last language down to 0, as the test uses n before lowering it. The text
    // language is switched for each request, and n goes along as the tag that OnString uses as its
    // index.
    for (u32 n = LANGUAGE_INTERFACE_LAST + 1; n--;) {
        TextSetLanguage(n);
        FrameDecodeString(frameId, TextEncodeId(LangGetNameTextId(n)), n);
    }
    // The setting is shared by the whole program, so it has to be put back before further texts
    // are made for the user.
    TextSetLanguage(language);

    FillChoices(Child(frameId, DLG_GENERAL_CHILD_CLOCK), s_clockTexts, 3, PrefGetValue(PrefValue::ClockMode));
    FillChoices(Child(frameId, DLG_GENERAL_CHILD_FILTER), s_filterTexts, 3, PrefGetChatFilterLevel());
    FillLanguageLists(*page);
    FrameRegisterMessage(frameId, FRAME_MSG_LANGUAGE);
    // Laid out once everything exists; from the next line on, moves of the controls schedule new
    // layouts.
    page->BuildLayout();
    page->m_created = true;
}

} // namespace

i32 DlgOptGeneralProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    // The create parameter is optional, so the data pointer is tested before it is followed.
    case FRAME_MSG_CREATE: Create(hdr, data ? *(void **)data : nullptr); break;
    case FRAME_MSG_DESTROY:
        delete Page(hdr);
        *hdr.param = nullptr;
        break;
    case FRAME_MSG_NOTIFY: OnNotify(Page(hdr), *(const FrameNotifyData *)data); break;
    case FRAME_MSG_SIZE: Page(hdr)->m_layout.Arrange(((const FrameMsgSize *)data)->frame); break;
    case FRAME_MSG_MEASURE: {
        // The base answers first and its size stands if the layout reports nothing; otherwise the
        // layout's size replaces it.
        FrameCallBaseProc(hdr, data, out);
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const FrameVec2 size = Page(hdr)->m_layout.Measure({measure.availWidth, measure.availHeight});
        if (size.x || size.y) *measure.size = size;
        return 1;
    }
    case FRAME_MSG_STRING: OnString(Page(hdr), *(const FrameStringMsgData *)data); break;
    case FRAME_MSG_TIMER: {
        if (((const FrameMsgTimer *)data)->code != TIMER_RELAYOUT) break;
        GeneralPage *page = Page(hdr);
        page->BuildLayout();
        FrameInvalidate(frameId);
        FrameInvalidatePosition(frameId);
        // A page whose size stays the same gets no new size message: arrange it in its place now.
        const FrameRect frame = FrameGetFrameRect(frameId), client = FrameGetClientRect(frameId);
        // The layout works relative to the client area: a frame from 100 to 500 whose client area
        // starts at 104 is arranged from -4 to 396.
        page->m_layout.Arrange(
            {frame.x0 - client.x0, frame.y0 - client.y0, frame.x1 - client.x0, frame.y1 - client.y0});
        // Cleared last, so that position notices sent while the controls are being arranged don't
        // schedule another layout and keep the timer going.
        page->m_relayoutPending = false;
        break;
    }
    case FRAME_MSG_LANGUAGE:
        // A new text language changes the names in the lists and the widths of the labels, so the
        // lists are refilled and the column is measured again.
        FillLanguageLists(*Page(hdr));
        Page(hdr)->BuildLayout();
        break;
    default: break;
    }
    return FrameCallBaseProc(hdr, data, out);
}
