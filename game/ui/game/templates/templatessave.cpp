// The save dialog ("TempltSaveSkill", "TempltSaveEquip"): stores a build as a named template in a folder of
// the local store. The build is an agent's (its skill build at once, its PvP equipment when the item client
// answers) or ready data from the template-code dialog. Typed names pick folders and templates of the list;
// the outcome is a line in the chat log.
#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "game/char/cli/chclicontext.h"
#include "game/gamemsg.h"
#include "game/mission/account/accttemplstore.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/templates/templates.h"
#include "game/ui/game/templates/templatesdlg.h"
#include "game/ui/game/templates/templateshelpers.h"
#include "game/ui/uiseam.h"

namespace {

constexpr u32 TEXT_CLOSE = 24, TEXT_SAVE = 50492, TEXT_REFRESH = 59046, TEXT_GONE = 55528, TEXT_NAME = 50801;
constexpr u32 TEXT_SAVED = 50529, TEXT_WRITE_FAILED = 54103, TEXT_REFUSED = 54104;
constexpr u32 TEXT_BUILD_SKILLS = 58904, TEXT_BUILD_EQUIP = 58903, TEXT_NONE = 3;
constexpr u32 LABEL_COLOR = 0xFFFFEAB8;
constexpr u32 BUTTON_STYLES = 0x20100, EDIT_STYLES = 0x20100, SUMMARY_STYLES = 0x1100;
constexpr float LIST_HEIGHT = 120, EXTRA_HEIGHT = 9;
// Sizes in 32-bit words: 35 * 4 = 140 bytes for a skill build and 50 * 4 = 200 for equipment.
// OnCreate copies exactly that many bytes from the opener's data, so a changed struct changes what
// each opener must supply.
constexpr u32 SKILL_WORDS = 35, EQUIP_WORDS = 50;
static_assert(sizeof(AccountTemplateSkillData) == SKILL_WORDS * 4, "skill template words");
static_assert(sizeof(AccountTemplateEquipData) == EQUIP_WORDS * 4, "equipment template words");

// State of one open dialog. OnCreate allocates it and stores it in the frame's param slot; the
// destroy message deletes it.
struct Save {
    u32 frameId;
    // Zero when the opener supplied ready data, and again once the source agent has left.
    // EquipArrived then ignores every announcement.
    u32 sourceAgentId;
    TArray<wchar> name; // the source's coded name
    u32 m_templateType;
    // True once the build matching m_templateType is filled. Until then the Save button stays
    // disabled and Press refuses to write.
    bool valid;
    // Of the two builds just the one named by m_templateType gets filled; the other stays zeroed.
    AccountTemplateEquipData equip;
    AccountTemplateSkillData skill;
};

// Gives the dialog's state to the message handlers. It is valid between the create and destroy
// messages, and the assert catches a message outside that span.
Save *Instance(const FrameMsgHdr &hdr) {
    Save *s = hdr.param ? (Save *)*hdr.param : nullptr;
    ASSERTMSG(s, "m_save");
    return s;
}

u32 Child(const Save *s, u32 code) {
    return FrameGetChild(s->frameId, code);
}

// Copies the edit's text into the caller's buffer, which must hold ACCOUNT_TEMPLATE_PATH_CHARS
// characters because that is the limit passed on.
void Typed(const Save *s, wchar *text) {
    CtlEditGetText(Child(s, TEMPLATES_SAVE_NAME), ACCOUNT_TEMPLATE_PATH_CHARS, text);
}

// Settles which of the Save and Enter buttons shows and whether Save can be pressed. It has to run
// after a change of the typed text, the list's selection or the valid flag, since nothing else
// updates the buttons.
void Evaluate(const Save *s) {
    const u32 save = Child(s, TEMPLATES_SAVE_SAVE), enter = Child(s, TEMPLATES_SAVE_ENTER);
    // Without a build the Save button is shown but disabled, whatever is typed or selected, so the
    // user sees a dialog that is still waiting.
    if (!s->valid) {
        FrameShow(save, 1);
        FrameShow(enter, 0);
        FrameEnable(save, 0);
        return;
    }
    // A true result ends the evaluation, so the text length decides about Save only when the
    // helper reports false.
    if (TemplatesShowFolderButton(enter, save, Child(s, TEMPLATES_SAVE_LIST))) return;
    FrameEnable(save, CtlEditGetTextLength(Child(s, TEMPLATES_SAVE_NAME)) ? 1 : 0);
}

// Sends the summary its caption and then the build. The caption is the typed name if there is one,
// else a line made from the source agent's name, else the placeholder text.
void RefreshSummary(const Save *s) {
    const u32 summary = Child(s, TEMPLATES_SAVE_SUMMARY);
    wchar typed[ACCOUNT_TEMPLATE_PATH_CHARS];
    Typed(s, typed);
    const TextCoded *caption;
    if (typed[0])
        caption = TemplatesLiteral(typed);
    else if (s->name.Count())
        caption = TextEncode(s->m_templateType == ACCOUNT_TEMPLATE_TYPE_SKILL ? TEXT_BUILD_SKILLS : TEXT_BUILD_EQUIP,
                             {TextParamCoded(10, s->name.Ptr())});
    else
        caption = TextEncodeId(TEXT_NONE);
    FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_CAPTION, (void *)caption, nullptr);
    // Template id 0 makes the summary drop whatever build it shows, so a dialog still waiting for
    // equipment displays none.
    if (!s->valid)
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, TemplatesPtr(0), nullptr);
    else if (s->m_templateType == ACCOUNT_TEMPLATE_TYPE_SKILL)
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SKILLS, (void *)&s->skill, nullptr);
    else
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_EQUIP, (void *)&s->equip, nullptr);
}

// The name after its last backslash.
const wchar *LastPart(const wchar *name) {
    // A name without a backslash is its own last part; "A\B" gives "B".
    const wchar *slash = StrRChr(name, u'\\');
    return slash ? slash + 1 : name;
}

// Runs on each change of the typed text and keeps the list in step with it. Text ending in a
// backslash is taken as a move to a folder; other text is looked up as a template name in the
// current folder.
void MatchTyped(Save *s) {
    const u32 list = Child(s, TEMPLATES_SAVE_LIST), edit = Child(s, TEMPLATES_SAVE_NAME);
    wchar folder[ACCOUNT_TEMPLATE_PATH_CHARS], typed[ACCOUNT_TEMPLATE_PATH_CHARS];
    FrameSendMessage(list, TEMPLATES_LIST_MSG_GET_FOLDER, nullptr, folder);
    Typed(s, typed);
    // The store's names carry no leading backslash while the list's folder does, so "\Mine\"
    // becomes "Mine\" and "\" becomes an empty filter.
    const wchar *filter = folder[0] == u'\\' ? folder + 1 : folder;
    const u32 chars = StrLen(typed);
    // The length is tested first, because with empty text chars - 1 would wrap around and index
    // far outside the buffer.
    if (chars && typed[chars - 1] == u'\\') {
        // The closing backslash is cut so that the rest can be compared with the last part of a
        // folder's name: "Old\" becomes "Old".
        typed[chars - 1] = 0;
        u32 id = 0;
        bool found = false;
        // The id is the enumeration's cursor: it starts at 0 and holds the current folder after
        // each successful call, so after the break it is the match.
        while (AccountCliTemplateDirEnum(s->m_templateType, filter, &id)) {
            const wchar *name = AccountCliTemplateDirGetName(id);
            // A folder must begin with the current filter and end in the typed part, both without
            // regard to case. With filter "Mine\" and typed "old", the folder "Mine\Old" matches.
            if (StrCmpI(name, filter, StrLen(filter)) || StrCmpI(LastPart(name), typed)) continue;
            found = true;
            break;
        }
        // Id 0 without the template flag is sent for "..", the one text accepted without a match.
        // Other unmatched folder text returns early and leaves the text and the selection as they
        // are.
        TemplatesListSelection select{0, 0};
        if (found)
            select.id = id;
        else if (StrCmp(typed, u".."))
            return;
        FrameSendMessage(list, TEMPLATES_LIST_MSG_SELECT, &select, nullptr);
        // The text has served as navigation, so the edit is emptied for a template name to be
        // typed in the new folder.
        CtlEditSetText(edit, u"");
    } else {
        u32 id = 0;
        // The selection is sent whether or not a template matches; a new name goes out as id 0
        // with the template flag set.
        TemplatesListSelection select{0, 1};
        while (AccountCliTemplateEnum(s->m_templateType, filter, &id))
            if (!StrCmpI(AccountCliTemplateGetPath(id), filter, StrLen(filter)) &&
                !StrCmpI(AccountCliTemplateGetName(id), typed)) {
                select.id = id;
                break;
            }
        FrameSendMessage(list, TEMPLATES_LIST_MSG_SELECT, &select, nullptr);
    }
    Evaluate(s);
    RefreshSummary(s);
}

// Writes the build under the typed name, reports the outcome in chat and closes the dialog. The
// dialog closes after a failed write too, but stays open when there is no text or no build.
void Press(Save *s) {
    const u32 list = Child(s, TEMPLATES_SAVE_LIST);
    wchar folder[ACCOUNT_TEMPLATE_PATH_CHARS], typed[ACCOUNT_TEMPLATE_PATH_CHARS], path[ACCOUNT_TEMPLATE_PATH_CHARS];
    FrameSendMessage(list, TEMPLATES_LIST_MSG_GET_FOLDER, nullptr, folder);
    Typed(s, typed);
    ASSERTMSG(typed[0], "name[0]");
    if (!typed[0] || !s->valid) return;
    u32 error = ACCOUNT_TEMPLATE_ERROR_NONE;
    bool saved = false;
    // A failed join leaves the path empty, so the typed text is copied in its place to give the
    // chat line a name to show.
    if (!TemplatesJoinPath(folder, typed, path)) {
        error = ACCOUNT_TEMPLATE_ERROR_NAME;
        StrCopy(path, typed, ACCOUNT_TEMPLATE_PATH_CHARS);
    } else if (s->m_templateType == ACCOUNT_TEMPLATE_TYPE_SKILL) {
        saved = AccountCliTemplateSkillSave(ACCOUNT_TEMPLATE_STORE_LOCAL, path, s->skill, &error);
    } else {
        saved = AccountCliTemplateEquipSave(ACCOUNT_TEMPLATE_STORE_LOCAL, path, s->equip, &error);
    }
    // Three outcomes reach the user: saved, the file could not be written, or refused, which
    // covers every other error including a path that is too long.
    const u32 text = saved ? TEXT_SAVED : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEXT_WRITE_FAILED : TEXT_REFUSED;
    TemplatesWriteChat(TextEncode(text, {TextParamCoded(10, TemplatesGetTypeText(ACCOUNT_TEMPLATE_STORE_LOCAL,
                                                                                 s->m_templateType)),
                                         TextParamText(8, path)}));
    // Destroying the frame deletes the Save behind s, so this must remain the last statement and
    // callers must not use s afterwards.
    FrameDestroy(s->frameId);
}

// Takes the source agent's equipment when the item client announces it. The first delivery wins:
// once valid is set, later changes of the agent's equipment do not alter the build being saved.
void EquipArrived(Save *s, u32 inventory) {
    if (s->valid || s->m_templateType != ACCOUNT_TEMPLATE_TYPE_EQUIP || !s->sourceAgentId) return;
    // The message names an inventory and is sent for other agents as well, so it is matched
    // against the inventory of the source.
    if (inventory != GmItemGetAgentInventory(s->sourceAgentId)) return;
    AccountTemplateEquipData worn{};
    if (!g_uiItemCliSeam.Get()->itemCliInventoryGetPvpEquip(inventory, &worn)) {
        // The item client announces equipment it does not hold: nothing to save yet.
        LogPrintfA(2, "Templates: inventory %u has no PvP equipment to save", inventory);
        return;
    }
    // The equipment is fetched into a local first, so a failed fetch leaves the dialog's build
    // untouched. The flag is set after the copy because RefreshSummary sends the build as soon as
    // it is valid.
    TemplatesCopyPvpEquip(worn, &s->equip);
    s->valid = true;
    Evaluate(s);
    RefreshSummary(s);
}

// Forgets the source agent. A build captured before it left can still be saved; without one the
// dialog shows a notice in its place.
void SourceLeft(Save *s) {
    s->sourceAgentId = 0;
    if (s->valid) return;
    TemplatesShowAgentLeft(s->frameId, TEMPLATES_SAVE_GONE, TEXT_GONE, s->name.Ptr());
    FrameSendMessage(Child(s, TEMPLATES_SAVE_LIST), TEMPLATES_LIST_MSG_AGENT, TemplatesPtr(0), nullptr);
    Evaluate(s);
    // The notice is a new child, and it gets its place in Layout.
    FrameInvalidatePosition(s->frameId);
}

// Fills the build from the agent when agentId is nonzero, otherwise from create.data, which must
// then point at a full struct of the given template type. The children are made afterwards, so
// their first evaluation already knows whether a build is present.
void OnCreate(const FrameMsgHdr &hdr, const UiMsgOpenTemplatesSave &create) {
    ASSERTMSG(create.templateType < ACCOUNT_TEMPLATE_TYPES, "templateType < ACCOUNT_TEMPLATE_TYPES");
    Save *s = new Save{hdr.frameId, create.agentId, TArray<wchar>(), create.templateType, false, {}, {}};
    *hdr.param = s;
    if (s->sourceAgentId) {
        TemplatesCopyAgentName(s->sourceAgentId, &s->name);
        if (s->m_templateType == ACCOUNT_TEMPLATE_TYPE_EQUIP) {
            // Equipment is only requested here. valid stays false until EquipArrived handles the
            // answer.
            g_uiItemCliSeam.Get()->itemCliInventoryRequestPvpEquip(GmItemGetAgentInventory(s->sourceAgentId));
        } else {
            TemplatesSkillsCapture(s->sourceAgentId, &s->skill);
            s->valid = true;
        }
    } else if (s->m_templateType == ACCOUNT_TEMPLATE_TYPE_SKILL) {
        // Reads a whole AccountTemplateSkillData, so a shorter buffer would be read past its end.
        memcpy(&s->skill, create.data, sizeof(s->skill));
        s->valid = true;
    } else {
        memcpy(&s->equip, create.data, sizeof(s->equip));
        // Data from outside the dialog keeps only what a template may hold.
        TemplatesPvpEquipCheck(&s->equip);
        s->valid = true;
    }
    const u32 frame = hdr.frameId;
    TemplatesCreateButton(frame, BUTTON_STYLES, TEMPLATES_SAVE_CLOSE, TEXT_CLOSE);
    // Enter starts hidden and without a text id; Evaluate brings it up when it is needed.
    FrameShow(TemplatesCreateButton(frame, BUTTON_STYLES, TEMPLATES_SAVE_ENTER, 0), 0);
    TemplatesCreateButton(frame, BUTTON_STYLES, TEMPLATES_SAVE_SAVE, TEXT_SAVE);
    TemplatesCreateButton(frame, BUTTON_STYLES, TEMPLATES_SAVE_REFRESH, TEXT_REFRESH);
    const u32 edit = FrameCreate(frame, EDIT_STYLES, TEMPLATES_SAVE_NAME, UiCtlEditProc, nullptr, nullptr);
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, TemplatesPtr(ACCOUNT_TEMPLATE_PATH_CHARS), nullptr);
    const u32 list = FrameCreate(frame, 0x100, TEMPLATES_SAVE_LIST, TemplatesListProc, nullptr, nullptr);
    FrameCreate(frame, SUMMARY_STYLES, TEMPLATES_SAVE_SUMMARY, TemplatesSummaryProc, nullptr, nullptr);
    const u32 label =
        FrameCreate(frame, 0x100, TEMPLATES_SAVE_LABEL, CtlTextProc, (void *)TextEncodeId(TEXT_NAME), nullptr);
    CtlTextSetColor(label, &LABEL_COLOR);
    // The list must know its type before Evaluate consults it.
    FrameSendMessage(list, TEMPLATES_LIST_MSG_TYPE, TemplatesPtr(s->m_templateType), nullptr);
    Evaluate(s);
    RefreshSummary(s);
    FrameRegisterMessage(frame, UI_MSG_HERO_DEACTIVATED);
    FrameRegisterMessage(frame, UI_MSG_EQUIP_SPEC_CHANGED);
}

// Both the measuring and the layout pass a count of 3 for this array, so a new button means
// changing those too.
const u32 s_rightButtons[] = {TEMPLATES_SAVE_CLOSE, TEMPLATES_SAVE_SAVE, TEMPLATES_SAVE_ENTER};

// Lays the label and the edit side by side and returns the row's height; with place false it just
// measures. The label keeps its natural width and the edit takes the rest: of 300 units a 60 wide
// label leaves 240.
float NameRow(const Save *s, float width, float bottom, bool place) {
    const u32 label = Child(s, TEMPLATES_SAVE_LABEL), edit = Child(s, TEMPLATES_SAVE_NAME);
    const FrameVec2 l = FrameMeasureUnbounded(label);
    const float boxWidth = width > l.x ? width - l.x : 0;
    const FrameVec2 e = FrameMeasure(edit, {boxWidth, 0});
    const float h = l.y > e.y ? l.y : e.y;
    if (place) {
        // Each is centred in the taller one's height: a label of 14 beside an edit of 20 is raised
        // by 3.
        FrameSetPosition(label, {0, bottom + (h - l.y) / 2}, l);
        FrameSetPosition(edit, {l.x, bottom + (h - e.y) / 2}, {boxWidth, e.y});
    }
    return h;
}

// Positions count upward from the bottom edge: buttons, name row, list, and the summary against
// the top. The list takes whatever height remains, down to zero.
void Layout(const Save *s, const FrameMsgSize &size) {
    const float buttons =
        TemplatesLayoutButtons(s->frameId, s_rightButtons, 3, TEMPLATES_SAVE_REFRESH, size.clientWidth);
    const float bottom = buttons + NameRow(s, size.clientWidth, buttons, true);
    const u32 summary = Child(s, TEMPLATES_SAVE_SUMMARY);
    const float summaryHeight = FrameMeasure(summary, {size.clientWidth, 0}).y;
    const float top = size.clientHeight - summaryHeight;
    FrameSetPosition(summary, {0, top}, {size.clientWidth, summaryHeight});
    FrameSetPosition(Child(s, TEMPLATES_SAVE_LIST), {0, bottom}, {size.clientWidth, top > bottom ? top - bottom : 0});
    // The notice exists only after SourceLeft. It lies over the lower part of the list and takes
    // no space from it.
    if (const u32 gone = Child(s, TEMPLATES_SAVE_GONE)) {
        const FrameVec2 m = FrameMeasure(gone, {size.clientWidth, 0});
        FrameSetPosition(gone, {0, bottom}, {size.clientWidth, m.y});
    }
}

} // namespace

i32 TemplatesSaveProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // On creation data points at the pointer to the open message, hence the extra dereference.
    case FRAME_MSG_CREATE: OnCreate(hdr, *(const UiMsgOpenTemplatesSave *)*(void **)data); return 0;
    case FRAME_MSG_DESTROY:
        delete (Save *)*hdr.param;
        *hdr.param = nullptr;
        return 0;
    case UI_MSG_HERO_DEACTIVATED: {
        Save *s = Instance(hdr);
        if (s->sourceAgentId && data && ((const CharHeroActivation *)data)->agent == s->sourceAgentId) SourceLeft(s);
        return 0;
    }
    case UI_MSG_EQUIP_SPEC_CHANGED:
        if (data) EquipArrived(Instance(hdr), *(const u32 *)data);
        return 0;
    case FRAME_MSG_NOTIFY: {
        Save *s = Instance(hdr);
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        const u32 list = Child(s, TEMPLATES_SAVE_LIST);
        switch (n.childCode) {
        case TEMPLATES_SAVE_CLOSE:
            if (n.notifyId == 6) FrameDestroy(s->frameId);
            return 0;
        case TEMPLATES_SAVE_ENTER:
            if (n.notifyId == 6) {
                FrameSendMessage(list, TEMPLATES_LIST_MSG_ENTER, nullptr, nullptr);
                // Entering a folder can end with the frame gone, and s with it, so the frame is
                // checked before s is used again.
                if (FrameIsValid(hdr.frameId)) Evaluate(s);
            }
            return 0;
        case TEMPLATES_SAVE_SAVE:
            if (n.notifyId == 6) Press(s);
            return 0;
        case TEMPLATES_SAVE_REFRESH:
            if (n.notifyId == 6) FrameSendMessage(list, TEMPLATES_LIST_MSG_REFRESH, nullptr, nullptr);
            return 0;
        case TEMPLATES_SAVE_NAME:
            if (n.notifyId == CTL_EDIT_NOTIFY_CHANGE) {
                MatchTyped(s);
            } else if (n.notifyId == CTL_EDIT_NOTIFY_ENTER) {
                const u32 save = Child(s, TEMPLATES_SAVE_SAVE);
                // The Enter key presses whichever of the two buttons is on show, so it saves or
                // opens a folder just as a click would.
                FrameSendMessage(FrameIsShown(save) ? save : Child(s, TEMPLATES_SAVE_ENTER), CTL_BTN_MSG_PRESS,
                                 nullptr, nullptr);
            } else if (n.notifyId == CTL_EDIT_NOTIFY_ESCAPE) {
                FrameSetKeyFocus(0);
            }
            return 0;
        case TEMPLATES_SAVE_LIST:
            if (n.notifyId == TEMPLATES_LIST_NOTIFY_SELECTED) {
                const TemplatesListSelection &sel = *(const TemplatesListSelection *)n.value2;
                const u32 edit = Child(s, TEMPLATES_SAVE_NAME);
                // A selected template puts its name in the edit and a folder clears it. Id 0
                // without the template flag leaves the typed text alone.
                if (sel.isTemplate)
                    CtlEditSetText(edit, AccountCliTemplateGetName(sel.id));
                else if (sel.id)
                    CtlEditSetText(edit, u"");
                Evaluate(s);
                RefreshSummary(s);
            } else if (n.notifyId == TEMPLATES_LIST_NOTIFY_ACTIVATED) {
                FrameSendMessage(Child(s, TEMPLATES_SAVE_SAVE), CTL_BTN_MSG_PRESS, nullptr, nullptr);
            } else if (n.notifyId == TEMPLATES_LIST_NOTIFY_CHANGED) {
                Evaluate(s);
                RefreshSummary(s);
            }
            return 0;
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        const Save *s = Instance(hdr);
        // Adds up the same rows that Layout places, with a fixed height for the list, which can
        // stretch.
        const float buttons = TemplatesButtonRowHeight(hdr.frameId, s_rightButtons, 3);
        const float summary = FrameMeasure(Child(s, TEMPLATES_SAVE_SUMMARY), {m.availWidth, 0}).y;
        *m.size = {m.availWidth, buttons + NameRow(s, m.availWidth, 0, false) + summary + LIST_HEIGHT + EXTRA_HEIGHT};
        return 1;
    }
    case FRAME_MSG_SIZE: Layout(Instance(hdr), *(const FrameMsgSize *)data); break;
    }
    return FrameDefProc(hdr, data, out);
}
