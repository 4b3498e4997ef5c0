// The Sound page of the options window: six volume sliders, the detail slider, four switches of the sound
// device, the name of the current output, a restore-defaults button and the outside music library's status
// icon. Every change goes to the sound system and to its preference at once.
#include "game/ui/options/dlgoptsound.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlslider.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/sound/sndmain.h"
#include "engine/text/text.h"
#include "game/pref/prapi.h"
#include "game/seam/sndseam.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/options/dlgoptpages.h"
#include "game/ui/uiseam.h"
#include "game/ui/uitip.h"

namespace {

constexpr i32 TEXT_STYLE_HEADER_2 = 8;
constexpr u32 LABEL_STYLES = FRAME_STYLE_PARENT_UPDATE | FRAME_STYLE_PARENT_UPDATE_NOW; // 0x300
constexpr u32 CHECK_STYLES = CTL_BTN_STYLE_CHECK | LABEL_STYLES;                        // 0x8300
constexpr u32 RESET_STYLES = 0x220200;
// Id 7 means a checked box as well as a moving slider, so OnNotify has to sort by child code
// before it reads the id.
constexpr u32 NOTIFY_CLICKED = 6, NOTIFY_CHECKED = 7, NOTIFY_UNCHECKED = 8, NOTIFY_VALUE_CHANGING = 7;
// Sliders work in whole steps: volumes in percent, which the sound calls take as a fraction of 1,
// and detail in the five levels 0 to 4.
constexpr CtlSliderRange VOLUME_RANGE{0, 100}, DETAIL_RANGE{0, 4};

constexpr u32 TEXT_HEADER = 1410, TEXT_DEVICE = 1414, TEXT_DEVICE_NOTE = 50541, TEXT_DETAIL = 50542;
constexpr u32 TEXT_GLOBAL_FOCUS = 50543, TEXT_HARDWARE_3D = 38707, TEXT_EAX = 38708, TEXT_STEREO = 83476;
constexpr u32 TEXT_OUTPUT = 83470, TEXT_OUTPUT_OTHER = 83471, TEXT_RESET = 22;
// The output names of the device codes SND_DEVICE_FMOD to SND_DEVICE_NONE (1..4).
constexpr u32 s_outputTexts[4] = {83472, 83473, 83474, 83475};

// The volume rows: label and slider codes, label text, sound type (none for the master volume) and the
// preference.
constexpr u32 TYPE_MASTER = 0xFFFFFFFF;
// One row drives the creation, refresh, layout, notifications and defaults of a volume, so a new
// volume needs a row here and two unused child codes.
struct VolumeRow {
    u32 label, slider, text, type, pref;
};
// Rows appear on the page in this order. Each label takes the code just below its slider's, which
// is why the literal codes 3 to 11 fill the gaps in the child enum.
constexpr VolumeRow s_volumes[] = {
    {DLG_SOUND_CHILD_MASTER_LABEL, DLG_SOUND_CHILD_MASTER, 78870, TYPE_MASTER, PrefValue::VolMaster},
    {3, DLG_SOUND_CHILD_MUSIC, 1413, SND_TYPE_MUSIC, PrefValue::VolMusic},
    {5, DLG_SOUND_CHILD_BACKGROUND, 1411, SND_TYPE_BACKGROUND, PrefValue::VolBackground},
    {7, DLG_SOUND_CHILD_EFFECT, 1412, SND_TYPE_EFFECT, PrefValue::VolEffect},
    {9, DLG_SOUND_CHILD_DIALOG, 38705, SND_TYPE_DIALOG, PrefValue::VolDialog},
    {11, DLG_SOUND_CHILD_UI, 38706, SND_TYPE_UI, PrefValue::VolUi},
};

// The music-library status icon: image and tooltip text by status 1..3.
constexpr u32 FILE_ID_MUSIC_LIBRARY_ICONS = 153578;
// Both tables are indexed with status - 1: status 2 shows image 3 and tip 482.
constexpr u32 s_libraryImages[3] = {1, 3, 0};
constexpr u32 s_libraryTips[3] = {481, 482, 483};
constexpr u32 LIBRARY_PICTURE_STYLES = 0x280, LIBRARY_MOUSE_FLAGS = 0x10;

// The page's own state. Create allocates it and stores it in the frame's parameter, and
// DlgOptSoundProc deletes it when the frame is destroyed.
struct SoundPage {
    u32 m_frameId = 0;
    Ui::CLayout m_layout;
};

u32 Percent(float volume) {
    return (u32)(volume * 100);
}

u32 Child(u32 page, u32 code) {
    return FrameGetChild(page, code);
}

void Label(u32 page, u32 code, const TextCoded *text) {
    FrameCreate(page, LABEL_STYLES, code, UiCtlTextProc, (void *)text, nullptr);
}

// The slider gets its range by message right after creation; its value comes later, from Refresh.
void Slider(u32 page, u32 code, CtlSliderRange range) {
    const u32 slider = FrameCreate(page, LABEL_STYLES, code, UiCtlSliderProc, nullptr, nullptr);
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_RANGE, &range, nullptr);
}

void Check(u32 page, u32 code, u32 text) {
    FrameCreate(page, CHECK_STYLES, code, UiCtlBtnProc, (void *)TextEncodeId(text), nullptr);
}

// Nests the device's name as a coded parameter inside the output line. Codes 1 to 4 index the
// table from 0, and a code outside that range takes the "other" text. Create alone calls this, so
// the line shows the output as it was when the page was made.
const TextCoded *OutputText() {
    const u32 code = SndGetDeviceCode();
    const u32 name = code >= SND_DEVICE_FMOD && code <= SND_DEVICE_NONE
                         ? s_outputTexts[code - SND_DEVICE_FMOD]
                         : TEXT_OUTPUT_OTHER;
    return TextEncode(TEXT_OUTPUT, {TextParamCoded(10, TextEncodeId(name))});
}

// Reduces any nonzero setting to 1 for a check box. Slider values must bypass this helper, or they
// would be cut to 0 or 1.
void SetChecked(u32 page, u32 code, u32 checked) {
    CtlBtnSetChecked(Child(page, code), checked ? 1 : 0);
}

// Brings every slider and switch in line with the sound system. The children must exist already,
// so Create calls it after making them, and RestoreDefaults calls it again after a reset.
void Refresh(u32 page) {
    for (const VolumeRow &row : s_volumes) {
        // The master volume is read from its preference, so that preference must be up to date
        // before a refresh.
        const u32 value =
            row.type == TYPE_MASTER ? PrefGetValue(row.pref) : Percent(SndGetTypeVolume(row.type));
        // The same call that checks a box sets a slider's position, so the full value goes through
        // here.
        CtlBtnSetChecked(Child(page, row.slider), value);
    }
    SetChecked(page, DLG_SOUND_CHILD_GLOBAL_FOCUS, !SndGetGlobalFocus());
    CtlBtnSetChecked(Child(page, DLG_SOUND_CHILD_DETAIL), SndGetDetailLevel());
    // Hardware 3-D counts as on only where the device has the voices for it.
    const u32 hardware3d = SndIsHardware3dAvailable() && SndGetHardware3d();
    FrameEnable(Child(page, DLG_SOUND_CHILD_HARDWARE_3D), SndIsHardware3dAvailable() ? 1 : 0);
    SetChecked(page, DLG_SOUND_CHILD_HARDWARE_3D, hardware3d);
    // EAX depends on hardware 3-D. With hardware 3-D available but off, its own box is enabled and
    // unchecked, while the EAX box is disabled and unchecked even if the sound system still has
    // EAX on.
    FrameEnable(Child(page, DLG_SOUND_CHILD_EAX), hardware3d && SndIsEaxAvailable() ? 1 : 0);
    SetChecked(page, DLG_SOUND_CHILD_EAX, hardware3d && SndGetEaxEnabled());
    FrameEnable(Child(page, DLG_SOUND_CHILD_STEREO), 1);
    SetChecked(page, DLG_SOUND_CHILD_STEREO, SndGetOptimizeStereo());
}

// Rebuilds the column from nothing, so a repeated call would not add nodes twice. Frames are named
// by child code, and groups are separated by half a text line. Each Begin call needs its own End.
void BuildLayout(SoundPage *page) {
    Ui::CLayout &layout = page->m_layout;
    layout.ClearNodes();
    const float half = FrameGetTextHeight(page->m_frameId) / 2;
    auto fill = [&](u32 code) { layout.AddFrame(code, 3, 0, true); };
    auto space = [&](float length) { layout.AddSpace(length, 1, 0); };
    layout.BeginColumn(3, 0, true);
    fill(DLG_SOUND_CHILD_HEADER);
    space(half);
    for (const VolumeRow &row : s_volumes) {
        fill(row.label);
        fill(row.slider);
        space(half);
    }
    fill(DLG_SOUND_CHILD_GLOBAL_FOCUS);
    space(half);
    for (u32 code : {DLG_SOUND_CHILD_DEVICE_LABEL, DLG_SOUND_CHILD_DEVICE_NOTE, DLG_SOUND_CHILD_DETAIL_LABEL,
                     DLG_SOUND_CHILD_DETAIL})
        fill(code);
    space(half);
    fill(DLG_SOUND_CHILD_HARDWARE_3D);
    // The nested row puts a space of 20 before the EAX box, which indents it under the hardware
    // 3-D box it depends on.
    layout.BeginRow(3, 0, true);
    layout.AddSpace(20, 0, 1);
    layout.AddFrame(DLG_SOUND_CHILD_EAX, 3, 0, true);
    layout.End();
    space(half);
    fill(DLG_SOUND_CHILD_STEREO);
    space(half);
    fill(DLG_SOUND_CHILD_OUTPUT);
    fill(DLG_SOUND_CHILD_RESET);
    fill(DLG_SOUND_CHILD_LIBRARY);
    layout.End();
}

// Stores the page record first, then makes the children, fills in their values and lays them out.
// Refresh and the header's text style look children up by code, so neither can run before those
// children exist.
void Create(const FrameMsgHdr &hdr) {
    auto *page = new SoundPage;
    *hdr.param = page;
    const u32 frameId = hdr.frameId;
    page->m_frameId = frameId;
    page->m_layout.SetFrame(frameId);
    Label(frameId, DLG_SOUND_CHILD_HEADER, TextEncodeId(TEXT_HEADER));
    FrameSetTextStyle(Child(frameId, DLG_SOUND_CHILD_HEADER), TEXT_STYLE_HEADER_2);
    for (const VolumeRow &row : s_volumes) {
        Label(frameId, row.label, TextEncodeId(row.text));
        Slider(frameId, row.slider, VOLUME_RANGE);
    }
    Check(frameId, DLG_SOUND_CHILD_GLOBAL_FOCUS, TEXT_GLOBAL_FOCUS);
    Label(frameId, DLG_SOUND_CHILD_DEVICE_LABEL, TextEncodeId(TEXT_DEVICE));
    Label(frameId, DLG_SOUND_CHILD_DEVICE_NOTE, TextEncodeId(TEXT_DEVICE_NOTE));
    Label(frameId, DLG_SOUND_CHILD_DETAIL_LABEL, TextEncodeId(TEXT_DETAIL));
    Slider(frameId, DLG_SOUND_CHILD_DETAIL, DETAIL_RANGE);
    Check(frameId, DLG_SOUND_CHILD_HARDWARE_3D, TEXT_HARDWARE_3D);
    Check(frameId, DLG_SOUND_CHILD_EAX, TEXT_EAX);
    Check(frameId, DLG_SOUND_CHILD_STEREO, TEXT_STEREO);
    Label(frameId, DLG_SOUND_CHILD_OUTPUT, OutputText());
    FrameCreate(frameId, RESET_STYLES, DLG_SOUND_CHILD_RESET, UiCtlBtnProc, (void *)TextEncodeId(TEXT_RESET),
                nullptr);
    // The icon frame is made whatever the library's state; in a state without a picture it
    // measures as zero.
    const u32 icon = FrameCreate(frameId, 0, DLG_SOUND_CHILD_LIBRARY, DlgOptSoundLibraryProc, nullptr,
                                 u"DirectSongStatus");
    FrameSetLayer(icon, 1);
    Refresh(frameId);
    BuildLayout(page);
}

// Resets the sound system first and then reads its settings back into the preferences, so the
// default values themselves stay in the sound system. Refresh comes last because it shows the
// results, including the master volume it reads from the preference.
void RestoreDefaults(u32 page) {
    SndResetOptions();
    PrefSetFlag(PrefFlag::SoundOptimizeStereo, SndGetOptimizeStereo() ? 1 : 0);
    PrefSetFlag(PrefFlag::SoundHardware3d, SndGetHardware3d() ? 1 : 0);
    PrefSetFlag(PrefFlag::SoundEax, SndGetEaxEnabled() ? 1 : 0);
    PrefSetFlag(PrefFlag::SoundGlobalFocus, SndGetGlobalFocus() ? 1 : 0);
    // The master volume has no reading of its own: its default is full.
    PrefSetValue(PrefValue::VolMaster, 100);
    for (const VolumeRow &row : s_volumes)
        if (row.type != TYPE_MASTER) PrefSetValue(row.pref, Percent(SndGetTypeVolume(row.type)));
    PrefSetValue(PrefValue::SoundQuality, SndGetDetailLevel());
    Refresh(page);
}

// Applies one switch to the sound system and then to its preference. A code that is not one of the
// four switches is ignored.
void OnCheck(u32 page, u32 code, u32 checked) {
    switch (code) {
    case DLG_SOUND_CHILD_GLOBAL_FOCUS:
        // The box shows the negation: checked keeps the sound to the active window.
        SndSetGlobalFocus(!checked);
        PrefSetFlag(PrefFlag::SoundGlobalFocus, !checked);
        break;
    case DLG_SOUND_CHILD_STEREO:
        SndSetOptimizeStereo(checked);
        PrefSetFlag(PrefFlag::SoundOptimizeStereo, checked);
        break;
    case DLG_SOUND_CHILD_EAX:
        SndSetEaxEnabled(checked);
        PrefSetFlag(PrefFlag::SoundEax, checked);
        break;
    case DLG_SOUND_CHILD_HARDWARE_3D: {
        // Unchecking leaves the sound system's EAX setting alone until the EAX box itself is used.
        const u32 eax = Child(page, DLG_SOUND_CHILD_EAX);
        // Keeps the rule of Refresh: the EAX box can be used only while hardware 3-D is on and EAX
        // is available.
        if (checked) {
            FrameEnable(eax, SndIsEaxAvailable() ? 1 : 0);
        } else {
            FrameEnable(eax, 0);
            CtlBtnSetChecked(eax, 0);
        }
        SndSetHardware3d(checked);
        PrefSetFlag(PrefFlag::SoundHardware3d, checked);
        break;
    }
    default: break;
    }
}

// Routes a child's notification by its code: volume sliders, detail slider, reset button, then the
// check boxes. The sliders must be matched before the final test, since their value id equals
// NOTIFY_CHECKED.
void OnNotify(u32 page, const FrameNotifyData &notify) {
    const u32 code = notify.childCode;
    for (const VolumeRow &row : s_volumes) {
        if (code != row.slider) continue;
        // Other slider notifications end here and do not fall through to the check box test.
        if (notify.notifyId != NOTIFY_VALUE_CHANGING) return;
        // The slider's percent is stored unchanged and divided for the sound system: 40 is saved
        // as 40 and played at 0.4.
        const u32 value = notify.value1;
        if (row.type == TYPE_MASTER)
            SndSetMasterVolume(value / 100.0f);
        else
            SndSetTypeVolume(row.type, value / 100.0f);
        PrefSetValue(row.pref, value);
        return;
    }
    if (code == DLG_SOUND_CHILD_DETAIL) {
        if (notify.notifyId != NOTIFY_VALUE_CHANGING) return;
        SndSetDetailLevel((i32)notify.value1);
        PrefSetValue(PrefValue::SoundQuality, notify.value1);
        return;
    }
    if (code == DLG_SOUND_CHILD_RESET) {
        if (notify.notifyId == NOTIFY_CLICKED) RestoreDefaults(page);
        return;
    }
    if (notify.notifyId == NOTIFY_CHECKED || notify.notifyId == NOTIFY_UNCHECKED)
        OnCheck(page, code, notify.notifyId == NOTIFY_CHECKED ? 1 : 0);
}

} // namespace

// Reads the library's state once, at creation, and builds the picture as child 0. Sizing and
// measuring then depend only on whether that child exists.
i32 DlgOptSoundLibraryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 status = g_gameSoundSeam.Get()->artistryGetState();
        // Leaving here makes no child, so the frame stays empty; the check also keeps status - 1
        // inside the two tables.
        if (status < 1 || status > 3) break;
        wchar path[3];
        MakeArchiveFilePath(FILE_ID_MUSIC_LIBRARY_ICONS, path);
        HFrameImageList images =
            FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, 7, 0, {64, 64}, {128, 128}, path, 4);
        // Images that fail to load leave the frame empty, just as a state without a picture does.
        if (!images) break;
        const CtlImageListImage image{images, s_libraryImages[status - 1]};
        const u32 picture =
            FrameCreate(frameId, LIBRARY_PICTURE_STYLES, 0, CtlImageListProc, (void *)&image, nullptr);
        // The local handle is given up only after the picture has been created from it.
        HandleClose(images);
        FrameSetMouseFlags(picture, LIBRARY_MOUSE_FLAGS, 0);
        const TextCoded *tip = TextEncodeId(s_libraryTips[status - 1]);
        // The tip's data size is in bytes and counts the terminator: a text of 5 codes is passed
        // as 6 elements.
        FrameSetTip(picture, 0, UiTipTextProc, tip, (StrLen(tip) + 1) * (u32)sizeof(TextCoded));
        break;
    }
    case FRAME_MSG_SIZE: {
        FrameRect margins = ((const FrameMsgSize *)data)->frame;
        if (const u32 picture = FrameGetChild(frameId, 0))
            FrameMarginsPlace(picture, Ui::CLayout::LEFT | Ui::CLayout::TOP, &margins, nullptr);
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        // Without a picture the size is 0 by 0, so the icon itself asks for no room in the page's
        // column.
        const u32 picture = FrameGetChild(frameId, 0);
        *measure.size =
            picture ? FrameMeasure(picture, {measure.availWidth, measure.availHeight}) : FrameVec2{0, 0};
        return 1;
    }
    default: break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// Creation, destruction, sizing and notifications also go on to the base procedure after the
// page's own work. Measuring calls the base first and returns on its own, so that the layout's
// size can replace the base's.
i32 DlgOptSoundProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: Create(hdr); break;
    case FRAME_MSG_DESTROY:
        delete (SoundPage *)*hdr.param;
        *hdr.param = nullptr;
        break;
    case FRAME_MSG_SIZE:
        CtlInstance<SoundPage>::Ptr(hdr)->m_layout.Arrange(((const FrameMsgSize *)data)->frame);
        break;
    case FRAME_MSG_MEASURE: {
        FrameCallBaseProc(hdr, data, out);
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const FrameVec2 size =
            CtlInstance<SoundPage>::Ptr(hdr)->m_layout.Measure({measure.availWidth, measure.availHeight});
        // An empty layout measures zero in both directions, and then the size from the base
        // procedure stands.
        if (size.x || size.y) *measure.size = size;
        return 1;
    }
    case FRAME_MSG_NOTIFY: OnNotify(frameId, *(const FrameNotifyData *)data); break;
    default: break;
    }
    return FrameCallBaseProc(hdr, data, out);
}
