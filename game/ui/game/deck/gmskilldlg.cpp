// The skill capture, placement and tome dialogs: each picks one skill or skill-bar slot and sends one
// request.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/text/text.h"
#include "game/const/constchapter.h"
#include "game/const/constdefs.h"
#include "game/const/constskill.h"
#include "game/const/programmer/constchar.h"
#include "game/gamemsg.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/controls/gmskimage.h"
#include "game/ui/game/deck/deck.h"
#include "game/ui/game/deck/deckint.h"
#include "game/ui/game/gmtipskill.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/uitip.h"

#include <algorithm>
#include <cstdio>

namespace {

// Button notifications with another id are ignored by all three dialogs, so a button acts on a
// completed click.
constexpr u32 NOTIFY_CLICKED = 6;
// Both flags go on together because the two list dialogs test different ones: CaptureEvaluate
// looks at the desaturated flag, TomeEvaluate at tag 903.
constexpr u32 ENTRY_OWNED = GM_CTL_SKILL_LIST_ENTRY_DESATURATED | GM_CTL_SKILL_LIST_ENTRY_TAG_903;
constexpr u32 TEXT_CANCEL = 24;
// The capture's texts.
constexpr u32 TEXT_CAPTURE_OK = 863, TEXT_CAPTURE_CANCEL = 864, TEXT_CAPTURE_LABEL = 861;
constexpr u32 TEXT_SUMMARY_CHOOSE = 865, TEXT_SUMMARY_ALL_OWNED = 866, TEXT_SUMMARY_NONE = 867;
constexpr u32 TEXT_HEADER_TWO = 868, TEXT_HEADER_ONE = 869, TEXT_CHAPTER_CLOSED = 71304;
constexpr u32 LABEL_TEXT_STYLE = 8;
// The local player's data block: primary and secondary profession.
constexpr u32 PLAYER_DATA_PRIMARY = 5, PLAYER_DATA_SECONDARY = 6;
constexpr float CAPTURE_BUTTON_MIN = 120, CAPTURE_BOSS_INDENT = 20;
// The placement's texts, learned and not.
constexpr u32 TEXT_PLACE_TITLE = 870, TEXT_PLACE_LATER = 873;
constexpr u32 TEXT_PLACE_LEARNED[2] = {56176, 871}, TEXT_PLACE_NO_ROOM[2] = {56177, 872};
constexpr u32 TEXT_PLACE_EQUIP[2] = {56175, 874}, TEXT_PLACE_CANCEL[2] = {TEXT_CANCEL, 875};
// Slot indices start at 0, so "no slot" needs a negative value. PlaceSend casts it to u32, and the
// request then carries 0xFFFFFFFF.
constexpr i32 PLACE_NONE = -1;
constexpr float PLACE_PREVIEW_LIFT = 2, SLOT_GROWTH = 0.1f;
constexpr u32 SKIMAGE_LAYER_ICON = 5;
// The tome's texts.
constexpr u32 TEXT_TOME_OK = 58763, TEXT_TOME_TEXT = 58764, TEXT_TOME_ELITE = 58898,
              TEXT_TOME_REGULAR = 58899;
constexpr float TOME_BUTTON_MIN = 100;
constexpr u32 LIST_REFRESH_TOME = (u32)-3, LIST_PREF_TYPE_TOME = 2;

// Read afresh at each use instead of being kept in a record, so a change of controlled agent is
// picked up by the next message. FillSlots takes 0 as "no agent".
u32 Controlled() {
    return DeckChar().charCliAgentGetControlled();
}

// The result doubles as a yes or no: CaptureCreate counts an offered skill as owned when it is
// nonzero.
u32 OwnedFlags(u32 skill) {
    return DeckChar().charCliSkillInventoryGetCopies(skill) ? ENTRY_OWNED : 0;
}

// Professions come from the server: one past the table is shown as none.
const TextCoded *ProfessionName(u32 profession) {
    return TextEncodeId(profession < CHAR_PROFESSIONS ? ConstCharGetProfessionName(profession) : 3);
}

// Campaign 0 needs no access. Otherwise the campaign number selects a bit of the access mask, so
// campaign 3 tests 0x8; the modulo keeps the shift below the width of the mask. The skill id must
// already be checked against SKILLS, because it goes straight into the table lookup.
bool ChapterOpen(u32 skill) {
    const u32 chapter = ConstSkillGet(skill)->campaign;
    return !chapter || (g_missionCliSeam.Get()->missionCliGetChapterAccessMask() & (1u << (chapter % 32)));
}

// The flags stored here are the ones the Evaluate functions later get back through Selection, so
// they decide whether OK can be pressed.
void AddSkill(u32 list, u32 skill, u32 flags) {
    const GmCtlSkListEntry entry{skill, flags};
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD, (void *)&entry, nullptr);
}

GmCtlSkListEntry Selection(u32 list) {
    // Zeroed first, so a missing list gives skill 0 with no flags, which callers treat as nothing
    // selected.
    GmCtlSkListEntry selection{};
    if (list) FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &selection);
    return selection;
}

// A dialog that cannot show what it was opened with goes on the next tick, after its creator is done
// with it.
constexpr u32 TIMER_GO = 1;
// Hiding is immediate, while the zero-delay timer leaves the destruction to Common. Creation
// returns right after this call, so the record keeps its defaults and the children are absent;
// handlers that can still run must cope with both.
void Refuse(u32 frameId, const char *why) {
    LogPrintfA(2, "%s", why);
    FrameShow(frameId, 0);
    FrameTimerSet(frameId, TIMER_GO, 0);
}

// Cancel then OK at the bottom right, each at least min wide; the rest loses the taller one's height.
void PlaceButtons(u32 frameId, u32 ok, u32 cancel, float minWidth, FrameRect *margins) {
    // The buttons use up space in a copy. The caller's margins stay whole until the end, so the
    // row costs height and no width.
    FrameRect row = *margins;
    float tallest = 0;
    for (u32 code : {cancel, ok})
        if (const u32 button = FrameGetChild(frameId, code)) {
            // Fresh parameters for each button keep the height reported for one from leaking into
            // the next.
            FrameMarginsParams params{};
            params.inputMask = FrameMarginsParams::INPUT_WIDTH_MAX;
            params.width = minWidth;
            FrameMarginsPlace(button, 0x89, &row, &params);
            tallest = std::max(tallest, params.outHeight);
        }
    // With heights of 24 and 30 the caller loses 30. If neither button exists, the inset is zero.
    FrameMarginsInset(tallest, 0x1, margins);
}

// A child that was never created takes no space, so the next one moves up into its place.
void Place(u32 frameId, u32 code, u32 flags, FrameRect *margins) {
    if (const u32 child = FrameGetChild(frameId, code)) FrameMarginsPlace(child, flags, margins, nullptr);
}

// ---- Skill capture.

struct Capture {
    u32 frameId;
    // Stays false for a refused offer, and then closing the window sends no decline for something
    // that was never shown.
    bool valid = false;
    // Set by the first answer, whether a skill or a decline, and blocks a second one.
    bool answered = false;
};

// Sets the OK button from the current selection. It runs after creation, on a selection change and
// when an offered skill becomes owned; the last case can change the result while the selection
// stays put.
void CaptureEvaluate(const Capture *capture) {
    const u32 ok = FrameGetChild(capture->frameId, CAPTURE_CHILD_OK);
    if (!ok) return;
    const GmCtlSkListEntry selection = Selection(FrameGetChild(capture->frameId, CAPTURE_CHILD_SKILLS));
    // The range test comes before ChapterOpen, which would otherwise index the skill table with 0
    // or an id past its end.
    const bool known = selection.skillId && selection.skillId < SKILLS;
    const bool free = known && !(selection.flags & GM_CTL_SKILL_LIST_ENTRY_DESATURATED);
    const bool open = known && ChapterOpen(selection.skillId);
    FrameEnable(ok, free && open);
    // The tip explains a closed chapter and nothing else. A skill that is already owned disables
    // OK without a tip, even if its chapter is closed too.
    if (free && !open) {
        const ConstSkill &row = *ConstSkillGet(selection.skillId);
        const TextCoded *tip = TextEncode(
            TEXT_CHAPTER_CLOSED,
            {TextParamCoded(10, TextEncodeId(row.nameText)),
             TextParamCoded(
                 11, TextEncodeId(row.campaign < CHAPTERS ? ConstChapterGetNameText(row.campaign) : 3))});
        // The size is in bytes and includes the terminator: a text of 9 units is passed as 10
        // units.
        FrameSetTip(ok, 0, UiTipTextProc, tip, (StrLen(tip) + 1) * (u32)sizeof(TextCoded));
    } else {
        // Without this, the chapter tip of an earlier selection would stay on the button.
        FrameClearTip(ok);
    }
}

void CaptureCreate(const FrameMsgHdr &hdr, const GameMsgSkillCapture *param) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    // The record is attached before the offer is checked, since a refused dialog still gets close
    // and destroy messages that read it.
    Capture *capture = new Capture{hdr.frameId};
    *hdr.param = capture;
    const u32 id = hdr.frameId;
    // The offer comes from the server: {boss count, bosses, skill count, skills}.
    const u32 bossCount = param ? param->secondCount : 0;
    const u32 *bosses = param ? param->second : nullptr;
    const u32 skillCount = param ? param->firstCount : 0;
    const u32 *skills = param ? param->first : nullptr;
    // An offer with bosses but no skills is accepted and gets the "none" summary; a nonzero skill
    // count with a null array is refused. A null parameter ends up here as well, because it gives
    // a boss count of 0.
    if (!bossCount || !bosses || (skillCount && !skills)) {
        Refuse(id, "Skill capture: an offer without bosses is not shown");
        return;
    }
    // From here on the server is owed an answer, so closing the window counts as declining.
    capture->valid = true;
    FrameCreate(id, 0x220000, CAPTURE_CHILD_OK, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CAPTURE_OK),
                u"BtnOk");
    FrameCreate(id, 0x220000, CAPTURE_CHILD_CANCEL, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CAPTURE_CANCEL),
                u"BtnCancel");
    if (const u32 list = FrameCreate(id, 0x100, CAPTURE_CHILD_BOSSES, CtlFrameListProc, nullptr, u"Bosses"))
        for (u32 i = 0; i < bossCount; ++i) {
            // A boss without a known name still gets a row, with the same fallback text that
            // ProfessionName uses.
            const TextCoded *name = DeckChar().charCliAgentGetName(bosses[i]);
            CtlFrameListAddItem(list, 0x80000, i, CtlTextMlProc, (void *)(name ? name : TextEncodeId(3)));
        }
    const u32 list = FrameCreate(id, 0x100, CAPTURE_CHILD_SKILLS, GmCtlSkListProc, nullptr, u"Skills");
    if (list) {
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_REFRESH, DeckValue(0), nullptr);
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_USER, DeckValue(Controlled()), nullptr);
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, DeckValue(0), nullptr);
        // Without player data both professions become 0, which leads to the one-profession header.
        const u32 *player = DeckChar().charCliPlayerGetData(g_missionCliSeam.Get()->missionCliGetPlayerId());
        const u32 primary = player ? player[PLAYER_DATA_PRIMARY] : 0;
        const u32 secondary = player ? player[PLAYER_DATA_SECONDARY] : 0;
        const TextCoded *header =
            secondary ? TextEncode(TEXT_HEADER_TWO, {TextParamCoded(10, ProfessionName(primary)),
                                                     TextParamCoded(11, ProfessionName(secondary))})
                      : TextEncode(TEXT_HEADER_ONE, {TextParamCoded(10, ProfessionName(primary))});
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_LABEL, (void *)header, nullptr);
    }
    if (const u32 label = FrameCreate(id, 0x100, CAPTURE_CHILD_LABEL, CtlTextProc,
                                      (void *)TextEncodeId(TEXT_CAPTURE_LABEL), u"Label"))
        FrameSetTextStyle(label, LABEL_TEXT_STYLE);
    u32 owned = 0, offered = 0;
    for (u32 i = 0; i < skillCount; ++i) {
        // Skipped ids are left out of both counts, so a bad id cannot change which summary is
        // chosen.
        if (!skills[i] || skills[i] >= SKILLS) {
            LogPrintfA(2, "Skill capture: skill %u is not offered", skills[i]);
            continue;
        }
        const u32 flags = OwnedFlags(skills[i]);
        // The counting goes on even if the list could not be created, so the summary still matches
        // the offer.
        if (list) AddSkill(list, skills[i], flags);
        ++offered;
        owned += flags ? 1 : 0;
    }
    // The zero test must come first, since 0 owned of 0 offered would otherwise read as "all
    // owned". With three ids of which one is invalid and the other two are owned, the counts are 2
    // and 2 and the "all owned" text is shown.
    const u32 summary = !offered           ? TEXT_SUMMARY_NONE
                        : owned == offered ? TEXT_SUMMARY_ALL_OWNED
                                           : TEXT_SUMMARY_CHOOSE;
    FrameCreate(id, 0x100, CAPTURE_CHILD_SUMMARY, CtlTextMlProc, (void *)TextEncodeId(summary), u"Summary");
    // Needs the OK button and the filled list, so it comes after both; it gives the button its
    // starting state.
    CaptureEvaluate(capture);
    // A refused offer returns before this point and is not registered for either message.
    FrameRegisterMessage(id, UI_MSG_SKILL_COPIED);
    FrameRegisterMessage(id, UI_MSG_SKILL_CAPTURE_RESULT);
}

// Skill 0 means decline and sends the other request. The flag is raised before sending, so a close
// query that follows OK or Cancel finds the offer already answered.
void CaptureAnswer(Capture *capture, u32 skill) {
    if (capture->answered) return;
    capture->answered = true;
    if (skill)
        DeckChar().charCliSendSkillCapture(skill);
    else
        DeckChar().charCliSendSkillCaptureOut88();
}

void CaptureNotify(Capture *capture, const FrameNotifyData &n) {
    // Copied out because destroying the dialog ends with Common deleting the record.
    const u32 id = capture->frameId;
    switch (n.childCode) {
    case CAPTURE_CHILD_OK: {
        if (n.notifyId != NOTIFY_CLICKED) return;
        // The selection is read again at the moment of the click; the record does not store it.
        const GmCtlSkListEntry selection = Selection(FrameGetChild(id, CAPTURE_CHILD_SKILLS));
        // The button is enabled only over a skill that may be chosen.
        if (!selection.skillId) {
            LogPrintfA(2, "Skill capture: OK without a selected skill");
            return;
        }
        // The answer goes out first, while the record is still there to hold the flag.
        CaptureAnswer(capture, selection.skillId);
        FrameDestroy(id);
        return;
    }
    case CAPTURE_CHILD_CANCEL:
        if (n.notifyId != NOTIFY_CLICKED) return;
        CaptureAnswer(capture, 0);
        FrameDestroy(id);
        return;
    case CAPTURE_CHILD_SKILLS:
        if (n.notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION) CaptureEvaluate(capture);
        return;
    }
}

// Works inward from the edges: the button row, the summary, the label and the boss list take their
// heights in turn, and the skill list gets what is left. Each step depends on the margins the
// previous one left, so changing the order changes the layout.
void CaptureSize(u32 id, const FrameMsgSize &size) {
    const float t = FrameGetTextHeight(id);
    FrameRect margins{0, 0, size.clientWidth, size.clientHeight};
    PlaceButtons(id, CAPTURE_CHILD_OK, CAPTURE_CHILD_CANCEL, CAPTURE_BUTTON_MIN, &margins);
    Place(id, CAPTURE_CHILD_SUMMARY, 0x114, &margins);
    FrameMarginsInset(t, 0x10, &margins);
    Place(id, CAPTURE_CHILD_LABEL, 0x114, &margins);
    // The indent is applied to a copy so that it affects the boss list alone. Copying y1 back
    // afterwards accounts for the height the bosses used, while the skill list returns to the full
    // width.
    FrameRect indented = margins;
    FrameMarginsInset(CAPTURE_BOSS_INDENT, 0x4, &indented);
    Place(id, CAPTURE_CHILD_BOSSES, 0x114, &indented);
    margins.y1 = indented.y1;
    FrameMarginsInset(t, 0x10, &margins);
    Place(id, CAPTURE_CHILD_SKILLS, 0x60, &margins);
}

// ---- Skill placement.

struct Placement {
    u32 frameId;
    // Index of the marked slot, from 0 to SKILL_BAR_SLOTS - 1, or PLACE_NONE until one is pressed.
    i32 chosen = PLACE_NONE;
    u32 skillId = 0;
    // Guards the single answer. It is also raised for a refused dialog, which then sends nothing
    // when destroyed.
    bool sent = false;
};

// Mirrors the controlled agent's skill bar into the slot children, at creation and again whenever
// that bar changes. The message passes through GmSkillPlaceSlotProc, which updates the slot's tip
// at the same time.
void FillSlots(const Placement *place) {
    const u32 agent = Controlled();
    for (u32 i = 0; i < SKILL_BAR_SLOTS; ++i) {
        // Reset for each slot, so without a controlled agent all of them are shown empty. An id
        // past the skill table is shown as empty too.
        u32 skill = 0, copy = 0;
        if (agent) DeckChar().charCliSkillHotkeyGet(agent, i, &skill, &copy);
        if (const u32 slot = FrameGetChild(place->frameId, PLACE_CHILD_SLOT_FIRST + i))
            FrameSendMessage(slot, GM_CTL_SKIMAGE_MSG_SET_SKILL, DeckValue(skill < SKILLS ? skill : 0),
                             nullptr);
    }
}

void PlaceCreate(const FrameMsgHdr &hdr, const GameMsgWords *param) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    Placement *place = new Placement{hdr.frameId};
    *hdr.param = place;
    const u32 id = hdr.frameId;
    // Word 0 is the skill to place and word 2 tells whether it was learned. The skill is checked
    // before any child is created.
    if (!param || !param->word[0] || param->word[0] >= SKILLS) {
        place->sent = true; // nothing was offered, nothing is answered
        Refuse(id, "Skill placement: no skill to place");
        return;
    }
    place->skillId = param->word[0];
    // Reduced to 0 or 1 because it indexes the two-entry text tables: entry 0 is for a skill not
    // learned, entry 1 for a learned one. A word of 5 must become 1 here.
    const u32 learned = param->word[2] != 0;
    const u32 agent = Controlled();
    if (const u32 title = FrameCreate(id, 0, PLACE_CHILD_TITLE, CtlTextProc,
                                      (void *)TextEncodeId(TEXT_PLACE_TITLE), u"TxtTitle"))
        FrameSetTextStyle(title, LABEL_TEXT_STYLE);
    FrameCreate(id, 0, PLACE_CHILD_LEARNED, CtlTextMlProc, (void *)TextEncodeId(TEXT_PLACE_LEARNED[learned]),
                u"TxtLearned");
    if (const u32 card = FrameCreate(id, 0, PLACE_CHILD_CARD, GmCtlSkCardProc, nullptr, u"SkillInfo")) {
        FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_AGENT, DeckValue(agent), nullptr);
        FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, DeckValue(place->skillId), nullptr);
        FrameSubclass(card, UiCtlHighlightProc, UI_HIGHLIGHT_ART_2);
    }
    FrameCreate(id, 0, PLACE_CHILD_NO_ROOM, CtlTextMlProc, (void *)TextEncodeId(TEXT_PLACE_NO_ROOM[learned]),
                u"TxtNoRoom");
    for (u32 i = 0; i < SKILL_BAR_SLOTS; ++i) {
        wchar name[16];
        char narrow[16];
        // The names count from 1 while the child codes count from 0, so slot index 0 is
        // "SkillIcon1". The text is formatted narrow and then widened unit by unit, because frame
        // names are wide.
        std::snprintf(narrow, sizeof(narrow), "SkillIcon%u", i + 1);
        for (u32 c = 0; c < sizeof(narrow); ++c) name[c] = (wchar)narrow[c];
        // The codes must stay consecutive: PlaceNotify subtracts the first one to get the slot
        // index.
        FrameCreate(id, 0, PLACE_CHILD_SLOT_FIRST + i, GmSkillPlaceSlotProc, nullptr, name);
    }
    // Created hidden with its skill already set; PlaceChoose then just has to move and show it.
    if (const u32 preview =
            FrameCreate(id, FRAME_STYLE_HIDDEN, PLACE_CHILD_PREVIEW, GmCtlSkImageProc, nullptr, u"Preview"))
        FrameSendMessage(preview, GM_CTL_SKIMAGE_MSG_SET_SKILL, DeckValue(place->skillId), nullptr);
    if (learned)
        FrameCreate(id, 0, PLACE_CHILD_LATER, CtlTextMlProc, (void *)TextEncodeId(TEXT_PLACE_LATER),
                    u"TxtLater");
    // Stays disabled until PlaceChoose has a slot to send.
    if (const u32 equip = FrameCreate(id, 0x24000, PLACE_CHILD_EQUIP, UiCtlBtnProc,
                                      (void *)TextEncodeId(TEXT_PLACE_EQUIP[learned]), u"BtnEquip"))
        FrameEnable(equip, 0);
    FrameCreate(id, 0x20000, PLACE_CHILD_CANCEL, UiCtlBtnProc,
                (void *)TextEncodeId(TEXT_PLACE_CANCEL[learned]), u"BtnCancel");
    if (const u32 border = FrameCreate(id, 0, PLACE_CHILD_BORDER, UiCtlHighlightProc, nullptr, u"IconBorder"))
        FrameSetMouseFlags(border, 0, ~0u);
    // This dialog has no size handler of its own; its arrangement comes from the form, applied
    // once the named children exist. The form depends on whether the skill was learned, as the
    // "later" text exists in that case alone.
    FrameApplyForm(id, learned ? u"GmSkillPlace" : u"GmSkillPlace-NotOwned");
    // Has to follow the creation of the slots, since it looks them up by child code.
    FillSlots(place);
    FrameRegisterMessage(id, UI_MSG_SKILL_BAR_CHANGED);
}

// Marks one slot as the target and moves the preview to it. Pressing the marked slot again changes
// nothing, and nothing is sent until the equip button is clicked.
void PlaceChoose(Placement *place, u32 slotIndex) {
    if (place->chosen == (i32)slotIndex) return;
    const u32 id = place->frameId;
    const u32 slot = FrameGetChild(id, PLACE_CHILD_SLOT_FIRST + slotIndex);
    if (!slot) return;
    FrameSendMessage(slot, GM_CTL_SKIMAGE_MSG_EFFECT5, DeckValue(1), nullptr);
    const u32 preview = FrameGetChild(id, PLACE_CHILD_PREVIEW);
    ASSERTMSG(preview, "unequipId");
    FrameVec2 position{}, size{}, parent{};
    u32 flags = 0;
    FrameGetLayout(slot, &position, &size, &parent, &flags);
    // The slot's size at its left edge, lifted above its top edge.
    FrameSetPosition(preview, {position.x, position.y + size.y + PLACE_PREVIEW_LIFT}, size);
    FrameShow(preview, 1);
    // The earlier slot loses its mark here, which is why the chosen index is not overwritten until
    // the end.
    if (place->chosen != PLACE_NONE)
        if (const u32 old = FrameGetChild(id, PLACE_CHILD_SLOT_FIRST + (u32)place->chosen))
            FrameSendMessage(old, GM_CTL_SKIMAGE_MSG_EFFECT5, DeckValue(0), nullptr);
    if (const u32 equip = FrameGetChild(id, PLACE_CHILD_EQUIP)) FrameEnable(equip, 1);
    place->chosen = (i32)slotIndex;
}

// Reached from the equip button with a slot and from destruction with PLACE_NONE; whichever comes
// first is the answer that counts.
void PlaceSend(Placement *place, i32 slot) {
    if (place->sent) return;
    place->sent = true;
    DeckChar().charCliSendSkillPlace((u32)slot);
}

void PlaceNotify(Placement *place, const FrameNotifyData &n) {
    const u32 id = place->frameId;
    if (n.childCode >= PLACE_CHILD_SLOT_FIRST && n.childCode < PLACE_CHILD_SLOT_FIRST + SKILL_BAR_SLOTS) {
        // A slot reacts to the mouse button going down, not to a finished click. Its other
        // notifications are dropped by the return below.
        if (n.notifyId == FRAME_NOTIFY_MOUSE_DOWN) PlaceChoose(place, n.childCode - PLACE_CHILD_SLOT_FIRST);
        return;
    }
    if (n.notifyId != NOTIFY_CLICKED) return;
    if (n.childCode == PLACE_CHILD_EQUIP && place->chosen != PLACE_NONE) {
        // Sending before destroying matters: the destroy handler sends PLACE_NONE if no answer has
        // gone out yet.
        PlaceSend(place, place->chosen);
        FrameDestroy(id);
    } else if (n.childCode == PLACE_CHILD_CANCEL) {
        // No request is sent here. The "no slot" answer goes out when the frame is destroyed, so
        // Cancel and closing the window share one path.
        FrameClose(id);
    }
}

// ---- Skill tome.

struct Tome {
    u32 frameId;
    // Zero marks a refused dialog, and the message handlers test it before they act on the record.
    u32 itemId = 0;
    u32 profession = 0;
    u32 elite = 0;
};

// Owned skills stay in the list but cannot be confirmed: OK needs a selected skill without tag
// 903.
void TomeEvaluate(const Tome *tome) {
    const GmCtlSkListEntry selection = Selection(FrameGetChild(tome->frameId, TOME_CHILD_SKILLS));
    if (const u32 ok = FrameGetChild(tome->frameId, TOME_CHILD_OK))
        FrameEnable(ok, selection.skillId && !(selection.flags & GM_CTL_SKILL_LIST_ENTRY_TAG_903));
}

// Rebuilds the whole list from the account's unlocked skills, keeping those of the tome's
// profession and kind whose chapter is open. It serves both creation and later changes to what is
// owned or unlocked.
void TomeFill(const Tome *tome) {
    const u32 list = FrameGetChild(tome->frameId, TOME_CHILD_SKILLS);
    if (!list) return;
    // Has to be read before the clear, so the player's choice can be restored after the refill.
    const GmCtlSkListEntry selection = Selection(list);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
    const CBitArray *unlocked = nullptr;
    g_uiAccountCliSeam.Get()->accountCliGetUnlockedSkills(&unlocked);
    if (unlocked)
        for (u32 skill = 1; skill < SKILLS; ++skill) {
            if (!unlocked->TestBit(skill)) continue;
            const ConstSkill &row = *ConstSkillGet(skill);
            if (row.profession != tome->profession) continue;
            // Both sides are turned into booleans before they are compared, so an elite tome lists
            // elite skills alone and a regular tome the others.
            if (((row.flags & SKILLFLAG_ELITE) != 0) != (tome->elite != 0) || !ChapterOpen(skill)) continue;
            AddSkill(list, skill, OwnedFlags(skill));
        }
    else
        LogPrintfA(2, "Skill tome: the account's unlocked skills are not known");
    if (selection.skillId)
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT, DeckValue(selection.skillId), nullptr);
    // Called even when the same skill is selected again, since its owned flag may have changed in
    // the refill.
    TomeEvaluate(tome);
}

void TomeCreate(const FrameMsgHdr &hdr, const u32 *param) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    Tome *tome = new Tome{hdr.frameId};
    *hdr.param = tome;
    const u32 id = hdr.frameId;
    // The words are the item id, the profession and the elite flag. A bad profession is refused
    // here rather than shown under the fallback name. The item id is not stored until the check
    // has passed, so it stays 0 in a refused record.
    if (!param || !param[0] || param[1] >= CHAR_PROFESSIONS) {
        Refuse(id, "Skill tome: no tome item or no profession to show");
        return;
    }
    tome->itemId = param[0];
    tome->profession = param[1];
    tome->elite = param[2] != 0;
    FrameCreate(id, 0x20100, TOME_CHILD_OK, UiCtlBtnProc, (void *)TextEncodeId(TEXT_TOME_OK), u"BtnOk");
    FrameCreate(id, 0x20100, TOME_CHILD_CANCEL, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CANCEL),
                u"BtnCancel");
    if (const u32 list = FrameCreate(id, 0x100, TOME_CHILD_SKILLS, GmCtlSkListProc, nullptr, u"Skills")) {
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_REFRESH, DeckValue(LIST_REFRESH_TOME), nullptr);
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_USER, DeckValue(Controlled()), nullptr);
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, DeckValue(LIST_PREF_TYPE_TOME), nullptr);
        const TextCoded *label = TextEncode(tome->elite ? TEXT_TOME_ELITE : TEXT_TOME_REGULAR,
                                            {TextParamCoded(10, ProfessionName(tome->profession))});
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_LABEL, (void *)label, nullptr);
    }
    FrameCreate(id, 0x100, TOME_CHILD_TEXT, CtlTextMlProc, (void *)TextEncodeId(TEXT_TOME_TEXT), u"Text");
    // Comes after the OK button and the list, because the fill ends by evaluating both.
    TomeFill(tome);
    // The first message can close the dialog over a profession change and the last when the tome
    // item moves. The five between them refill the list.
    for (u32 msg : {UI_MSG_AGENT_PROFESSIONS_SET, UI_MSG_SKILL_COPIED, UI_MSG_SKILL_COPY_REMOVED,
                    UI_MSG_SKILLS_KNOWN_CHANGED, UI_MSG_UNLOCK_BLURB_SKILL, UI_MSG_UNLOCKED_SKILLS_REPLACED,
                    UI_MSG_ITEM_MOVED})
        FrameRegisterMessage(id, msg);
}

void TomeNotify(Tome *tome, const FrameNotifyData &n) {
    const u32 id = tome->frameId;
    switch (n.childCode) {
    case TOME_CHILD_OK: {
        if (n.notifyId != NOTIFY_CLICKED) return;
        const GmCtlSkListEntry selection = Selection(FrameGetChild(id, TOME_CHILD_SKILLS));
        if (!selection.skillId) {
            LogPrintfA(2, "Skill tome: OK without a selected skill");
            return;
        }
        // This is the dialog's one request. Cancel and closing the window send nothing, so no
        // record of an answer is needed.
        g_uiItemCliSeam.Get()->itemCliUseSkillTome(tome->itemId, selection.skillId);
        FrameDestroy(id);
        return;
    }
    case TOME_CHILD_CANCEL:
        if (n.notifyId == NOTIFY_CLICKED) FrameDestroy(id);
        return;
    case TOME_CHILD_SKILLS:
        if (n.notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION) TomeEvaluate(tome);
        return;
    }
}

void TomeSize(u32 id, const FrameMsgSize &size) {
    const float t = FrameGetTextHeight(id);
    FrameRect margins{0, 0, size.clientWidth, size.clientHeight};
    PlaceButtons(id, TOME_CHILD_OK, TOME_CHILD_CANCEL, TOME_BUTTON_MIN, &margins);
    Place(id, TOME_CHILD_TEXT, 0x130, &margins);
    // Leaves half a text height free on two edges, 8 units for a text height of 16, before the
    // list takes the rest.
    FrameMarginsInset(t / 2, 0x11, &margins);
    Place(id, TOME_CHILD_SKILLS, 0x60, &margins);
}

// Shared by the three dialogs: the base class, the deferred refusal, the record's end.
template <typename T> bool Common(const FrameMsgHdr &hdr, void *data, i32 *result) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *((FrameBaseClassData *)data)->baseProc = CtlDefDlgProc;
        *result = 0;
        return true;
    case FRAME_MSG_TIMER:
        // Timers with other codes are left to the base dialog.
        if (((const FrameMsgTimer *)data)->code != TIMER_GO) return false;
        FrameDestroy(hdr.frameId);
        *result = 0;
        return true;
    case FRAME_MSG_DESTROY:
        // Returning false afterwards lets the base class see the destruction too. The placement
        // dialog handles this message itself, because it has an answer to send before the record
        // goes.
        delete (T *)*hdr.param;
        *hdr.param = nullptr;
        return false;
    }
    return false;
}

} // namespace

i32 GmSkillCaptureProc(const FrameMsgHdr &hdr, void *data, void *out) {
    i32 result = 0;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: CaptureCreate(hdr, *(const GameMsgSkillCapture **)data); return 0;
    case FRAME_MSG_QUERY_CLOSE: {
        // Closing the window declines the offer, then lets it go.
        Capture *capture = DeckRecord<Capture>(hdr);
        if (capture->valid) CaptureAnswer(capture, 0);
        break;
    }
    case FRAME_MSG_NOTIFY:
        // The record pointer is null once the dialog has let it go, and a child's notification is
        // then ignored.
        if (*hdr.param) CaptureNotify((Capture *)*hdr.param, *(const FrameNotifyData *)data);
        return 0;
    case FRAME_MSG_SIZE: CaptureSize(hdr.frameId, *(const FrameMsgSize *)data); return 0;
    case UI_MSG_SKILL_COPIED: {
        const u32 list = FrameGetChild(hdr.frameId, CAPTURE_CHILD_SKILLS);
        const u32 skill = data ? *(const u32 *)data : 0;
        u32 copies = 0;
        // The count stays 0 if there is no list or no skill id, and the message then has no
        // effect.
        if (list && skill)
            FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, DeckValue(skill), &copies);
        if (!copies) return 0;
        // The entry is taken out and added again so that it carries the owned flags. OK is then
        // evaluated again, as the skill just gained may be the selected one.
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_REMOVE, DeckValue(skill), nullptr);
        AddSkill(list, skill, ENTRY_OWNED);
        CaptureEvaluate(DeckRecord<Capture>(hdr));
        return 0;
    }
    // Destroys the dialog without sending an answer of its own.
    case UI_MSG_SKILL_CAPTURE_RESULT: FrameDestroy(hdr.frameId); return 0;
    default:
        if (Common<Capture>(hdr, data, &result)) return result;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 GmSkillPlaceProc(const FrameMsgHdr &hdr, void *data, void *out) {
    i32 result = 0;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: PlaceCreate(hdr, *(const GameMsgWords **)data); return 0;
    case FRAME_MSG_DESTROY:
        // Every placement dialog answers once: the chosen slot, or none.
        if (Placement *place = (Placement *)*hdr.param) PlaceSend(place, PLACE_NONE);
        delete (Placement *)*hdr.param;
        *hdr.param = nullptr;
        break;
    case FRAME_MSG_NOTIFY:
        if (*hdr.param) PlaceNotify((Placement *)*hdr.param, *(const FrameNotifyData *)data);
        return 0;
    case PLACE_MSG_GET_CHOSEN:
        // Gives the slot index, or -1 while none has been chosen.
        if (out) *(i32 *)out = DeckRecord<Placement>(hdr)->chosen;
        return 0;
    case UI_MSG_SKILL_BAR_CHANGED:
        // The message names an agent; changes to another agent's bar leave the slots as they are.
        if (data && *(const u32 *)data == Controlled()) FillSlots(DeckRecord<Placement>(hdr));
        return 0;
    default:
        if (Common<Placement>(hdr, data, &result)) return result;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 GmSkillTomeProc(const FrameMsgHdr &hdr, void *data, void *out) {
    i32 result = 0;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: TomeCreate(hdr, *(const u32 **)data); return 0;
    case FRAME_MSG_NOTIFY:
        if (*hdr.param) TomeNotify((Tome *)*hdr.param, *(const FrameNotifyData *)data);
        return 0;
    case FRAME_MSG_SIZE: TomeSize(hdr.frameId, *(const FrameMsgSize *)data); return 0;
    case UI_MSG_AGENT_PROFESSIONS_SET: {
        const Tome *tome = DeckRecord<Tome>(hdr);
        const u32 *words = (const u32 *)data;
        if (!words || !tome->itemId || words[0] != Controlled()) return 0;
        // The tome must match one of the agent's two professions. For a tome of profession 3,
        // professions 3 and 5 keep the dialog open, while 1 and 5 close it.
        if (tome->profession != words[1] && tome->profession != words[2]) FrameDestroy(hdr.frameId);
        return 0;
    }
    case UI_MSG_ITEM_MOVED: {
        const Tome *tome = DeckRecord<Tome>(hdr);
        // The second word is the moved item. Once it is the tome, the stored item id is no longer
        // relied on and the dialog closes.
        if (data && tome->itemId && ((const u32 *)data)[1] == tome->itemId) FrameDestroy(hdr.frameId);
        return 0;
    }
    case UI_MSG_SKILL_COPIED:
    case UI_MSG_SKILL_COPY_REMOVED:
    case UI_MSG_SKILLS_KNOWN_CHANGED:
    case UI_MSG_UNLOCK_BLURB_SKILL:
    case UI_MSG_UNLOCKED_SKILLS_REPLACED:
        if (DeckRecord<Tome>(hdr)->itemId) TomeFill(DeckRecord<Tome>(hdr));
        return 0;
    default:
        if (Common<Tome>(hdr, data, &result)) return result;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// Extends the skill image with a skill tip and a picture that grows under the mouse. Messages it
// does not deal with go to GmCtlSkImageProc unchanged.
i32 GmSkillPlaceSlotProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = GmCtlSkImageProc; return 0;
    case FRAME_MSG_CREATE: {
        const i32 result = FrameCallBaseProc(hdr, data, out);
        FrameSetTipPlacement(hdr.frameId, 12, 3, {-4, -4});
        return result;
    }
    case GM_CTL_SKIMAGE_MSG_SET_SKILL: {
        // The base image takes the skill first, then the tip is made to match: replaced for a
        // skill, removed for an empty slot.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        const u32 skill = (u32)(unsigned_ptr)data;
        if (skill) {
            const TipSkillMsgCreate tip{skill, 0, 0, Controlled(), 0};
            FrameSetTip(hdr.frameId, 0, GmTipSkillProc, &tip, sizeof(tip));
        } else {
            FrameClearTip(hdr.frameId);
        }
        return result;
    }
    case FRAME_MSG_MOUSE_HOVER: {
        const bool over = (u32)(unsigned_ptr)data != 0; // the hover flag
        // The enlarged picture reaches past the slot's own edges, so the slot changes layer while
        // the mouse is over it. The repaint is needed because the paint handler picks the size
        // from the mouse state.
        FrameSetLayer(hdr.frameId, over ? 1 : 0);
        FrameInvalidate(hdr.frameId);
        break;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (!FrameIsMouseOver(hdr.frameId) || !(paint.layers & (1u << SKIMAGE_LAYER_ICON))) break;
        // The picture grows by a tenth of the slot on every side while the mouse is over it.
        FramePaintData others = paint;
        // The base paints the remaining layers without the icon; otherwise the picture would
        // appear at normal size as well as enlarged.
        others.layers &= ~(1u << SKIMAGE_LAYER_ICON);
        const i32 result = FrameCallBaseProc(hdr, &others, out);
        const float w = paint.width, h = paint.height;
        // A slot of 50 by 50 gives a rectangle from -5 to 55 on both axes, 60 units wide and high.
        const FrameRect grown{-SLOT_GROWTH * w, -SLOT_GROWTH * h, (1 + SLOT_GROWTH) * w,
                              (1 + SLOT_GROWTH) * h};
        ASSERTMSG(MathRectIsValid(grown), "MathRectIsValid(rect)");
        GmCtlSkImageIconModel icon{};
        FrameSendMessage(hdr.frameId, GM_CTL_SKIMAGE_MSG_GET_ICON_MODEL, nullptr, &icon);
        if (icon.model) {
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{grown.x0, grown.y0, 0});
            // Scaling by the full width and height treats the model as one unit on a side. With
            // the 50-unit slot it becomes 60 units and starts at -5.
            GrTransformScaleXyz(GR_TRANSFORM_WORLD, GrVec3{grown.x1 - grown.x0, grown.y1 - grown.y0, 1});
            GrModelSetTransform(icon.model, 0);
            FrameAddModels(hdr.frameId, 1, &icon.model, SKIMAGE_LAYER_ICON);
            // The handle obtained through the message is released here, after the model has been
            // added to the frame.
            HandleClose(icon.model);
        }
        return result;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
