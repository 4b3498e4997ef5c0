/*
 * Runs one notice window from its queued record to its fade-out. Creation picks the icon, name and
 * description by the record's kind and builds them as child frames while the window is at opacity
 * 0. A notice starts once its display time is known and the queue has made it active, and either
 * may come last: OnDescription asks the parent, while the activation message looks at the stored
 * seconds. Starting fades it in, sets the display timer and writes the chat line; the timer or a
 * dequeue then leads to Leave. The handlers share one Notice per window, reached through the
 * message header.
 */
#include "game/ui/game/hud/gmunlock.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltextml.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/text/text.h"
#include "game/composite/cpsapi.h"
#include "game/composite/data/cpsdata.h"
#include "game/const/constdefs.h"
#include "game/const/consthero.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/gamemsg.h"
#include "game/seam/cpsseam.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlmissionicon.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/controls/gmskimage.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/gmpanelmsg.h"
#include "game/ui/game/gmskhelpers.h"
#include "game/ui/uiframequeue.h"
#include "game/ui/uiseam.h"

#include <algorithm>

namespace {

constexpr u32 STYLE_HEADING = 0x80300, STYLE_NAME = 0x80300, STYLE_DESCRIPTION = 0x300, STYLE_DOLL = 0xD000;
constexpr u32 STYLE_NOTICE = 0x20;
constexpr i32 TEXT_STYLE_HEADING = 9, TEXT_STYLE_NAME = 8, TEXT_STYLE_DESCRIPTION = 0;
constexpr u32 TIMER_DISPLAY = 0;
constexpr f32 FADE_SECONDS = 1;
constexpr u32 FADE_DESTROY = 1;
constexpr f32 COLUMN_INSET = 8, NAME_GAP = 2, DESCRIPTION_MIN_WIDTH = 200;
constexpr f32 ICON_SIZE = 64, PICTURE_WIDTH = 52, PICTURE_HEIGHT = 64;
constexpr u32 NOTIFY_TEXT_LAID_OUT = 9; // from the multi-line text

struct Row {
    // Text ids. The chat text takes the unlocked thing's name as its parameter, see
    // GmUnlockBlurbStart.
    u32 heading, chat;
};
constexpr Row s_rows[GM_UNLOCK_TYPES] = {{55785, 55786}, {1154, 1157}, {1155, 1158}, {1156, 1159}};

struct Notice {
    u32 frameId;
    // A GM_UNLOCK_ value, or GM_UNLOCK_TYPES once Create has found that there is nothing to show.
    u32 type;
    f32 seconds; // 0 until the description is laid out
    // Made only for an item whose icon texture was found; the notice owns it and closes it on
    // FRAME_MSG_DESTROY.
    HGrMaterial material;
};

Notice *NoticeOf(const FrameMsgHdr &hdr) {
    return CtlInstance<Notice>::Ptr(hdr);
}

// First word of the record's data. Null reads as 0, which the skill case refuses but the mission
// case takes as map 0.
u32 Word(const void *data) {
    return data ? *(const u32 *)data : 0;
}

// A null or empty text is passed on as null, so callers need not check a missing description
// first.
u32 MakeText(u32 frameId, u32 styles, u32 code, const TextCoded *text, i32 textStyle) {
    const u32 id = FrameCreate(frameId, styles, code, CtlTextMlProc,
                               (void *)(text && text[0] ? text : nullptr), nullptr);
    FrameSetTextStyle(id, textStyle);
    FrameSetMouseFlags(id, 0, (u32)-1);
    return id;
}

// Makes the one icon child that fits the type, then the three text children shared by all types.
// Each refusal returns before the first FrameCreate of its case, so false means that no child was
// made.
bool GmUnlockBlurbBuild(Notice *n, const void *data) {
    const u32 frameId = n->frameId;
    const TextCoded *name = nullptr, *description = nullptr;
    switch (n->type) {
    case GM_UNLOCK_HERO: {
        // The account flag that unlocked the hero: the flag is the hero, its two words the figure's model and
        // geometry files.
        const UiMsgAccountFlagSet &flag = *(const UiMsgAccountFlagSet *)data;
        // The id is checked against the table size before the lookup, because it arrives in a
        // message.
        const ConstHeroClientData *row = flag.flag < HEROES ? ConstHeroGet(flag.flag) : nullptr;
        if (!row) return false;
        name = TextEncodeId(row->nameText);
        description = TextEncodeId(row->texts[0]);
        const u32 doll = FrameCreate(frameId, STYLE_DOLL, GM_UNLOCK_CHILD_DOLL, GmDollProc, nullptr, nullptr);
        FrameSubclass(doll, UiCtlHighlightProc, 0);
        // No model file (or one no archive can hold) leaves the figure out; the geometry is optional.
        if (flag.value1 && !(flag.value1 & FILE_ID_RESERVED_BIT)) {
            // A geometry id with the reserved bit set counts as none, so the figure is still made
            // from its model alone.
            const u32 geometry = flag.value2 & FILE_ID_RESERVED_BIT ? 0 : flag.value2;
            if (HComposite composite =
                    CompositeMonsterCreate(flag.value1, geometry, GrVec3{0, 0, 0}, nullptr, nullptr)) {
                // The doll keeps its own handle.
                FrameSendMessage(doll, DOLL_MSG_SOURCE, (void *)composite, nullptr);
                HandleCloseSafe(composite);
            }
        }
        // Create has already set the notice to opacity 0, so the doll starts unseen too. It gets
        // its opacity by message, which is why the tick handler has to repeat this during the
        // fades.
        const f32 opacity = FrameGetOpacity(frameId);
        FrameSendMessage(doll, DOLL_MSG_OPACITY, (void *)&opacity, nullptr);
        const GmDollMsgMouse mouse{0, 0, 14};
        FrameSendMessage(doll, DOLL_MSG_MOUSE, (void *)&mouse, nullptr);
        const GmDollMsgPreset preset{3, 1};
        FrameSendMessage(doll, DOLL_MSG_PRESET, (void *)&preset, nullptr);
        // Only hero notices ask for ticks, as only they have a doll that must follow the fades.
        FrameRegisterMessage(frameId, FRAME_MSG_TICK);
        break;
    }
    case GM_UNLOCK_ITEM: {
        const UiMsgUnlockBlurbPvp *item = (const UiMsgUnlockBlurbPvp *)data;
        if (!item || !item->name) return false;
        name = item->name;
        description = item->description;
        // With no text to read, the time is fixed here. Activation can then start the notice
        // without waiting for a layout notification, and OnDescription leaves the value alone.
        if (!description || !description[0]) n->seconds = GM_UNLOCK_MIN_SECONDS;
        HGrTexture texture = g_gameCompositeSeam.Get()->compositeGetIcon(item->imageFile, 0);
        if (texture) {
            const u32 op = GR_TEXOP_BLEND_ALPHA;
            n->material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0);
            // Only the material is kept from here on; the texture handle is given back once the
            // material has been made from it.
            HandleClose(texture);
            const CtlImgSetImageData image{n->material, {1, 1}, {0, 0}, {PICTURE_WIDTH, PICTURE_HEIGHT}};
            // Without a texture this child is missing, and Icon then reports size 0 so that the
            // text starts at the left edge.
            const u32 id =
                FrameCreate(frameId, 0, GM_UNLOCK_CHILD_PICTURE, CtlImgProc, (void *)&image, nullptr);
            FrameSetMouseFlags(id, 0, (u32)-1);
        }
        break;
    }
    case GM_UNLOCK_MISSION: {
        u32 map = Word(data);
        // Map 0 is a valid index here, unlike skill 0 below.
        const ConstMissionClientData *row = map < MISSIONS ? ConstMissionGetClientData(map) : nullptr;
        if (!row) return false;
        name = TextEncodeId(row->nameText);
        description = TextEncodeId(row->descriptionText);
        // The create parameter points at the local variable, so it holds good only during this
        // call.
        FrameCreate(frameId, 0, GM_UNLOCK_CHILD_MISSION, UiCtlMissionIconProc, &map, nullptr);
        break;
    }
    case GM_UNLOCK_SKILL: {
        const u32 skill = Word(data);
        // Skill 0 is refused together with ids past the table.
        const ConstSkill *row = skill && skill < SKILLS ? ConstSkillGet(skill) : nullptr;
        if (!row) return false;
        name = TextEncodeId(row->nameText);
        description = GmSkillGetDescription(skill);
        const u32 id = FrameCreate(frameId, 0, GM_UNLOCK_CHILD_SKILL, GmCtlSkImageProc, nullptr, nullptr);
        // The id itself travels in the pointer argument, not its address.
        FrameSendMessage(id, GM_CTL_SKIMAGE_MSG_SET_SKILL, (void *)(unsigned_ptr)skill, nullptr);
        FrameSetMouseFlags(id, 0, (u32)-1);
        break;
    }
    default: return false;
    }
    // Only the four known types get past the switch, so the index into s_rows is in range.
    MakeText(frameId, STYLE_HEADING, GM_UNLOCK_CHILD_HEADING, TextEncodeId(s_rows[n->type].heading),
             TEXT_STYLE_HEADING);
    const u32 nameId = MakeText(frameId, STYLE_NAME, GM_UNLOCK_CHILD_NAME, name, TEXT_STYLE_NAME);
    const u32 color = GM_UNLOCK_NAME_COLOR;
    FrameSendMessage(nameId, CTLTEXTML_MSG_SET_COLOR, (void *)&color, nullptr);
    FrameSetUserData(nameId, n->type);
    MakeText(frameId, STYLE_DESCRIPTION, GM_UNLOCK_CHILD_DESCRIPTION, description, TEXT_STYLE_DESCRIPTION);
    return true;
}

// The parent answers by writing through the passed pointer. Without an answer the value stays 0
// and the notice counts as waiting.
bool IsActive(u32 frameId) {
    u32 active = 0;
    FrameNotifyParent(frameId, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, 0, (unsigned_ptr)&active);
    return active != 0;
}

void GmUnlockBlurbStart(Notice *n) {
    // Dropping a timer that may still run leaves one display period, counted from this start.
    FrameTimerKill(n->frameId, TIMER_DISPLAY);
    FrameFadeOpacity(n->frameId, 0, 1, FADE_SECONDS, 0);
    // The extra second covers the fade-in, so the reading time counts from full opacity: 6 seconds
    // of reading set the timer to 7.
    FrameTimerSet(n->frameId, TIMER_DISPLAY, n->seconds + 1);
    TArray<wchar> name;
    // The name is read back from its child frame, which works alike for all types and needs no
    // pointer into the record after creation.
    CtlTextMlGetCodedText(FrameGetChild(n->frameId, GM_UNLOCK_CHILD_NAME), &name);
    const TextCoded *line = TextEncode(s_rows[n->type].chat, {TextParamCoded(TEXT_PARAM_CODED1, name.Ptr())});
    g_uiCommCliSeam.Get()->commCliWriteChannel(GM_UNLOCK_CHAT_CHANNEL, line);
    FrameActivate(n->frameId);
}

// The timer passes true, so that the queue learns the notice is done. A dequeue passes false,
// since there the queue itself sent the message.
void Leave(Notice *n, bool notifyQueue) {
    FrameTimerKill(n->frameId, TIMER_DISPLAY);
    FrameFadeOpacity(n->frameId, 1, 0, FADE_SECONDS, FADE_DESTROY);
    if (notifyQueue) FrameNotifyParent(n->frameId, UI_FRAME_QUEUE_NOTIFY_DONE_KEEP_VISIBLE, 0, 0);
}

void Create(const FrameMsgHdr &hdr, const GmViewUnlockBlurb *record) {
    ASSERTMSG(record, "msg.createParam");
    Notice *n = CtlInstance<Notice>::Create(hdr);
    n->frameId = hdr.frameId;
    n->type = record->kind;
    // Hidden until GmUnlockBlurbStart fades it in; the children are built and laid out meanwhile.
    FrameSetOpacity(hdr.frameId, 0);
    // The tests run left to right, so Build is called only with data and a type inside the table.
    if (!record->data || n->type >= GM_UNLOCK_TYPES || !GmUnlockBlurbBuild(n, record->data)) {
        // The record comes from the server's messages: one naming nothing known is not shown.
        LogPrintfA(2, "Unlock notice of type %u names nothing known; not shown", record->kind);
        FrameDestroyChildren(hdr.frameId);
        // Marks the notice as empty. The frame stays until the queue activates it, and the
        // activation handler then ends it at once.
        n->type = GM_UNLOCK_TYPES;
    }
}

// The description is laid out: its reading time is known, and an active notice starts.
void OnDescription(Notice *n, u32 textId) {
    // Later layouts of the same text, and items whose time Build has already set, must neither
    // change the time nor start the notice again.
    if (n->seconds != 0) return;
    TArray<wchar> text;
    CtlTextMlGetDecodedText(textId, &text);
    // GM_UNLOCK_MIN_SECONDS is the floor: a text worth 4 seconds stays 6, one worth 11 stays 11.
    n->seconds = std::max(GM_UNLOCK_MIN_SECONDS, GmApiGetTextDisplayTime(text.Count() ? text.Ptr() : u""));
    // A notice still waiting in the queue is started later by UI_FRAME_QUEUE_ITEM_ACTIVATED, which
    // finds the seconds set.
    if (IsActive(n->frameId)) GmUnlockBlurbStart(n);
}

// Returns the icon child and writes the size it is laid out at. Build makes at most one of the
// four, so the search order decides nothing; with none the result is 0 and the size is {0, 0}.
u32 Icon(u32 frameId, FrameVec2 *size) {
    if (const u32 picture = FrameGetChild(frameId, GM_UNLOCK_CHILD_PICTURE)) {
        *size = {PICTURE_WIDTH, PICTURE_HEIGHT};
        return picture;
    }
    for (u32 code : {GM_UNLOCK_CHILD_DOLL, GM_UNLOCK_CHILD_SKILL, GM_UNLOCK_CHILD_MISSION})
        if (const u32 icon = FrameGetChild(frameId, code)) {
            *size = {ICON_SIZE, ICON_SIZE};
            return icon;
        }
    *size = {0, 0};
    return 0;
}

// Heights count up from the bottom edge, so h is the top. In a window 100 high a 64 high icon sits
// at y 36, and the text column starts at x 60 beside a picture or 72 beside another icon.
void Size(u32 frameId, f32 w, f32 h) {
    FrameVec2 iconSize{};
    if (const u32 icon = Icon(frameId, &iconSize)) FrameSetPosition(icon, {0, h - iconSize.y}, iconSize);
    // The column width is held at 0 or more when the window is narrower than the icon and its
    // inset.
    const f32 x = iconSize.x + (iconSize.x ? COLUMN_INSET : 0), cw = std::max(0.0f, w - x);
    f32 top = h;
    auto place = [&](u32 code, f32 gapAfter) {
        const u32 id = FrameGetChild(frameId, code);
        if (!id) return;
        // Measured at the column width, so a wrapped text gets the height it needs before top
        // moves down past it.
        const f32 th = FrameMeasure(id, {cw, 0}).y;
        FrameSetPosition(id, {x, top - th}, {cw, th});
        top -= th + gapAfter;
    };
    place(GM_UNLOCK_CHILD_HEADING, NAME_GAP);
    place(GM_UNLOCK_CHILD_NAME, FrameGetTextHeight(frameId));
    place(GM_UNLOCK_CHILD_DESCRIPTION, 0);
}

FrameVec2 Measure(u32 frameId) {
    FrameVec2 iconSize{};
    Icon(frameId, &iconSize);
    const auto natural = [&](u32 code) {
        const u32 id = FrameGetChild(frameId, code);
        return id ? FrameMeasureUnbounded(id) : FrameVec2{0, 0};
    };
    const FrameVec2 heading = natural(GM_UNLOCK_CHILD_HEADING), name = natural(GM_UNLOCK_CHILD_NAME);
    const u32 descriptionId = FrameGetChild(frameId, GM_UNLOCK_CHILD_DESCRIPTION);
    // The description wraps at the wider of heading and name but never below 200, so short names
    // do not squeeze it into a thin column.
    const f32 textWidth = std::max({heading.x, name.x, DESCRIPTION_MIN_WIDTH});
    const FrameVec2 description =
        descriptionId ? FrameMeasure(descriptionId, {textWidth, 0}) : FrameVec2{0, 0};
    const f32 w = std::max(textWidth, description.x) + iconSize.x + COLUMN_INSET;
    const f32 h = heading.y + name.y + 2 * NAME_GAP + FrameGetTextHeight(frameId) + description.y;
    // A short text still leaves room for the whole icon.
    return {w, std::max(h, iconSize.y)};
}

} // namespace

// Types past the table give text id 0 here and in GmUnlockChatText.
u32 GmUnlockHeadingText(u32 type) {
    return type < GM_UNLOCK_TYPES ? s_rows[type].heading : 0;
}

u32 GmUnlockChatText(u32 type) {
    return type < GM_UNLOCK_TYPES ? s_rows[type].chat : 0;
}

// Messages that break out of the switch go on to the tip base class after the work here; those
// that return are finished.
i32 GmUnlockBlurbProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = UiCtlTipProc;
        *base.baseFlags = UI_TIP_CLOSE;
        *base.styles |= STYLE_NOTICE;
        return 0;
    }
    case FRAME_MSG_CREATE: Create(hdr, *(const GmViewUnlockBlurb **)data); return 0;
    case FRAME_MSG_DESTROY: {
        Notice *n = NoticeOf(hdr);
        // The material goes first, because n is gone once the instance is destroyed.
        if (n->material) HandleClose(n->material);
        CtlInstance<Notice>::Destroy(hdr);
        break;
    }
    case UI_FRAME_QUEUE_ITEM_ACTIVATED: {
        Notice *n = NoticeOf(hdr);
        if (n->type >= GM_UNLOCK_TYPES) {
            // The empty notice reports itself done so that the queue can move on, then leaves with
            // a fade of zero length.
            FrameNotifyParent(hdr.frameId, UI_FRAME_QUEUE_NOTIFY_DONE_KEEP_VISIBLE, 0, 0);
            FrameFadeOpacity(hdr.frameId, 0, 0, 0, FADE_DESTROY);
        } else if (n->seconds != 0) {
            // With seconds still 0 nothing happens here: the description is not laid out yet, and
            // OnDescription will start the notice.
            GmUnlockBlurbStart(n);
        }
        return 0;
    }
    case UI_FRAME_QUEUE_ITEM_DEQUEUE:
        if (out) *(i32 *)out = 0;
        Leave(NoticeOf(hdr), false);
        return 0;
    case FRAME_MSG_TIMER:
        if (((const FrameMsgTimer *)data)->code == TIMER_DISPLAY) Leave(NoticeOf(hdr), true);
        return 0;
    case FRAME_MSG_TICK:
        if (const u32 doll = FrameGetChild(hdr.frameId, GM_UNLOCK_CHILD_DOLL)) {
            const f32 opacity = FrameGetOpacity(hdr.frameId);
            FrameSendMessage(doll, DOLL_MSG_OPACITY, (void *)&opacity, nullptr);
        }
        break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        if (note.childCode == GM_UNLOCK_CHILD_DESCRIPTION && note.notifyId == NOTIFY_TEXT_LAID_OUT)
            OnDescription(NoticeOf(hdr), note.childId);
        break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        // A press of button 0 removes the frame directly, without the fade that Leave runs.
        if (mouse.button == 0 && mouse.buttonState) FrameDestroy(hdr.frameId);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        Size(hdr.frameId, size.clientWidth, size.clientHeight);
        return 0;
    }
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = Measure(hdr.frameId); return 1;
    }
    return FrameCallBaseProc(hdr, data, out);
}
