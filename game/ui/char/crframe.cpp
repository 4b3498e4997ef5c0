// The character creation frame: six states (chapter, profession, sex, appearance, body, name), the pages of
// the current state, the state bar and the state buttons; at the end the creation request and, once the
// new character exists, the request to play it. It owns the creation context and forwards the character
// and item clients' answers to it.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/text/text.h"
#include "game/char/cli/chcliapi.h"
#include "game/composite/cpsapi.h"
#include "game/const/programmer/constpref.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/prapi.h"
#include "game/ui/char/chapi.h"
#include "game/ui/char/crint.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlwizard.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiart.h"
#include "game/ui/uierror.h"
#include "game/ui/uigame.h"
#include "game/ui/uiicon.h"
#include "game/ui/uimsg.h"
#include "game/ui/uipregame.h"

#include <cstring>

namespace {

// All 32 bits set, so the title belongs to every state that StateMask can express.
constexpr u32 ROW_ALL = 0xffffffff;
// A child's place in the table is also its child code, so the rows must stay in the order of the
// CHAR_CREATE_CHILD codes. Bit n of mask means the child is shown in state n.
struct ChildRow {
    const wchar *name;
    FrameProc proc;
    u32 mask;
    i32 layer;
    bool focus;
};
// For example, the doll's 0x38 is bits 3, 4 and 5: appearance, body and name. Next has 0x1f, all
// but the last state, and Prev 0x3e, all but the first, where Cancel takes its place.
const ChildRow s_children[CHAR_CREATE_CHILDREN] = {
    {u"Appearance", CharCreateAppearanceProc, 0x08, 0, false},
    {u"BodyScale", CharCreateBodyScaleProc, 0x10, 0, false},
    {u"CameraHelp", CharCreateCameraHelpProc, 0x20, 0, false},
    {u"Chapter", CharCreateChapterProc, 0x01, 0, false},
    {u"Doll", CharCreateDollProc, 0x38, 0, false},
    {u"ItemColor", CharCreateItemColorProc, 0x10, 0, false},
    {u"Name", CharCreateNameProc, 0x20, 0, true},
    {u"Profession", CharCreateProfessionProc, 0x02, 0, false},
    {u"Sex", CharCreateSexProc, 0x04, 0, true},
    {u"State", CharCreateStateBarProc, 0x3f, 0, false},
    {u"StateCancel", UiBtnPrevProc, 0x01, 2, false},
    {u"StateCreate", CharCreateBtnCreateProc, 0x20, 2, false},
    {u"StateNext", UiBtnNextProc, 0x1f, 2, false},
    {u"StatePrev", UiBtnPrevProc, 0x3e, 2, false},
    {u"StateTitle", CharCreateTitleProc, ROW_ALL, 1, false},
};

struct StateRow {
    const wchar *form;
    u32 title;
    u32 marker;
};
// Indexed by state, in the same order as the mask bits above.
const StateRow s_states[CREATE_STATES] = {
    {u"CharCreate-StateChapterSelection", 362, 348},
    {u"CharCreate-StateProfession", 364, 349},
    {u"CharCreate-StateSex", 366, 351},
    {u"CharCreate-StateAppearance", 360, 346},
    {u"CharCreate-StateBody", 361, 347},
    {u"CharCreate-StateName", 365, 350},
};

// What child controls report to this frame. The next line holds what this frame reports to its
// parent; the numbers overlap, but they travel in opposite directions.
constexpr u32 NOTIFY_CLICK = 6, NOTIFY_SECOND = 7;
constexpr u32 NOTIFY_LOGOUT = 6, NOTIFY_CANCELLED = 7, NOTIFY_CREATED = 8;
constexpr u32 ERROR_TYPE_UNKNOWN = 0;
constexpr u32 STATE_NAME = 5;

const CharCreateRequests s_accountRequests = {GcRequestPlayCharacter};
// Where OnCreated sends the play request; CharCreateSetRequests can point it elsewhere.
const CharCreateRequests *s_requests = &s_accountRequests;

// Shifting a 32-bit value by 32 or more is undefined, so such a state gets an empty mask, which
// hides even the title.
u32 StateMask(u32 state) {
    return state < 32 ? 1u << state : 0;
}

void Click() {
    UiSoundCreate(CHAR_CREATE_SOUND_CLICK, nullptr);
}

class CharCreateFrame : public UiCtlInstance {
public:
    // The pages and the doll were given this same pointer and don't own it, so none of them may
    // use it after this.
    ~CharCreateFrame() override { delete m_context; }

    void OnCreate(void *data) override {
        // data points at the create parameter, a pointer that may be null; then creation is
        // roleplay with scene id 0.
        const UiCharCreateParam *param = *(const UiCharCreateParam *const *)data;
        const u32 pvp = param ? param->pvp : 0, scene = param ? param->pregameId : 0;
        // The skill overlays are made once for the program.
        if (!UiIconGetOverlays()) UiIconInitOverlays();
        m_context = NEW(CharCreateContext)(scene);
        if (pvp)
            m_context->StartPvp();
        else
            m_context->StartRoleplay();
        // Made in every state, ahead of the table, so the doll exists from the start. The next
        // call then hides it when the first state is not in its mask.
        FrameCreate(m_frameId, 0, CHAR_CREATE_CHILD_DOLL, CharCreateDollProc, m_context, u"Doll");
        // Called directly because the state message is registered only below, so the first page
        // can't depend on it.
        CharCreateUpdateChildren();
        for (u32 msg : {CHAR_CREATE_MSG_STATE, CHAR_CREATE_MSG_CAN_CREATE, (u32)FRAME_MSG_UPDATE,
                        UI_MSG_AGENT_PROFESSIONS_SET, UI_MSG_MISSION_CHAR_CREATE_DONE,
                        UI_MSG_MISSION_CHAR_CREATE_READY, UI_MSG_ITEM_CREATION_F6, UI_MSG_ITEM_CREATION_F7,
                        UI_MSG_ITEM_CREATION_F9, UI_MSG_ITEM_CREATION_F5, UI_MSG_CHAR_CREATE_QUERY_CANCELLED,
                        UI_MSG_CHAR_CREATE_QUERY_PLAY_PENDING})
            FrameRegisterMessage(m_frameId, msg);
    }
    void OnDestroy() override { CompositeShutdown(); }
    void OnUpdate(void *) override { m_context->Tick(); }
    void OnNotify(void *data) override;
    void OnAppEvent(void *data) override;

    i32 OnMessage(u32 msgId, void *data, void *out);

private:
    u32 Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    void CharCreateUpdateChildren();
    void CharCreateEnableChildren(bool enable);
    void CharCreateNextState();
    void PrevState();
    void ReadName(wchar *buffer) const;
    void CharCreateSendRequest();
    void StoreSlotOrder(const wchar *name);
    void OnCreated(const UiMsgCharCreateReady &notice);
    void OnRefused(u32 errorType);

    CharCreateContext *m_context = nullptr;
    // CHAR_CREATE_FLAG bits: cancelled stays set once set, while play pending lasts from the play
    // request to its answer. Other frames read both through the query messages.
    u32 m_flags = 0;
    // Before creation only the name counts, kept for sending and resending the request. OnCreated
    // then replaces the whole record, which is what the parent receives.
    CharCreatedRecord m_record = {};
};

// Brings the children in line with the current state. A child is created the first time its state
// comes up and afterwards only hidden and shown, so a page is the same frame when the player
// returns to it.
void CharCreateFrame::CharCreateUpdateChildren() {
    const u32 state = m_context->GetState();
    for (u32 code = 0; code < CHAR_CREATE_CHILDREN; ++code) {
        const ChildRow &row = s_children[code];
        u32 child = Child(code);
        if (!(row.mask & StateMask(state))) {
            if (child) FrameShow(child, 0);
            continue;
        }
        if (child) {
            FrameShow(child, 1);
        } else {
            // The row index becomes the child id, which is how Child finds it on the next pass.
            child = FrameCreate(m_frameId, 0, code, row.proc, m_context, row.name);
            if (row.focus) FrameSubclass(child, CtlDefDlgProc, 0);
            if (row.layer) FrameSetLayer(child, row.layer);
        }
        // Given on every visit, not just at creation. The two focus rows, Name 0x20 and Sex 0x04,
        // share no state, so they never compete.
        if (row.focus) FrameSetKeyFocus(child);
        if (code == CHAR_CREATE_CHILD_TITLE && state < CREATE_STATES)
            CtlTextSetCodedText(child, TextEncodeId(s_states[state].title));
    }
    // Last, when every child of this state exists.
    if (state < CREATE_STATES) FrameApplyForm(m_frameId, s_states[state].form);
}

// Locks or unlocks the whole page set around a request. Children not created yet are skipped.
void CharCreateFrame::CharCreateEnableChildren(bool enable) {
    for (u32 code = 0; code < CHAR_CREATE_CHILDREN; ++code)
        if (const u32 child = Child(code)) FrameEnable(child, enable ? 1 : 0);
    // The loop enabled Create along with the rest, so it is corrected here: it stays disabled
    // while the context says the character can't be created.
    if (const u32 create = Child(CHAR_CREATE_CHILD_CREATE))
        FrameEnable(create, enable && m_context->CanCreate() ? 1 : 0);
}

void CharCreateFrame::CharCreateNextState() {
    Click();
    const u32 state = m_context->GetState();
    // The last state has no successor; there only the click sound is heard. The children are not
    // touched here but when CHAR_CREATE_MSG_STATE arrives.
    if (state < STATE_NAME) m_context->SetState(state + 1);
}

void CharCreateFrame::PrevState() {
    Click();
    const u32 state = m_context->GetState();
    // The lower bound keeps the unsigned state from wrapping round at 0.
    if (state >= 1 && state <= STATE_NAME) m_context->SetState(state - 1);
}

// The buffer must hold GC_NAME_CHARS characters. It is emptied first, so a missing name page
// yields an empty name, and the last character is forced to 0, so the result is terminated
// whatever the page wrote.
void CharCreateFrame::ReadName(wchar *buffer) const {
    buffer[0] = 0;
    CharCreateNameRequest request = {GC_NAME_CHARS, buffer};
    if (const u32 page = Child(CHAR_CREATE_CHILD_NAME))
        FrameSendMessage(page, CHAR_CREATE_MSG_GET_NAME, &request, nullptr);
    buffer[GC_NAME_CHARS - 1] = 0;
}

void CharCreateFrame::OnNotify(void *data) {
    const FrameNotifyData &n = *(const FrameNotifyData *)data;
    switch (n.childCode) {
    // A click reported by one of these three pages moves on just like the Next button.
    case CHAR_CREATE_CHILD_CHAPTER:
    case CHAR_CREATE_CHILD_PROFESSION:
    case CHAR_CREATE_CHILD_SEX:
    case CHAR_CREATE_CHILD_NEXT:
        if (n.notifyId == NOTIFY_CLICK) CharCreateNextState();
        break;
    case CHAR_CREATE_CHILD_PREV:
        if (n.notifyId == NOTIFY_CLICK) PrevState();
        break;
    case CHAR_CREATE_CHILD_CANCEL:
        if (n.notifyId != NOTIFY_CLICK) break;
        Click();
        // Set before the parent is told, so a query made while it handles the notice already gets
        // the right answer.
        m_flags |= CHAR_CREATE_FLAG_CANCELLED;
        FrameNotifyParent(m_frameId, NOTIFY_CANCELLED, 0, 0);
        break;
    case CHAR_CREATE_CHILD_CREATE:
        if (n.notifyId != NOTIFY_CLICK) break;
        // Read into the record and not a local, because a resend from the refusal dialog uses the
        // stored name without asking the page again.
        ReadName(m_record.name);
        CharCreateSendRequest();
        break;
    case CHAR_CREATE_CHILD_REFUSED:
        // The second choice sends the same name again; the first returns to the pages for changes.
        if (n.notifyId == NOTIFY_SECOND)
            CharCreateSendRequest();
        else if (n.notifyId == NOTIFY_CLICK)
            CharCreateEnableChildren(true);
        break;
    case CHAR_CREATE_CHILD_PLAY_ERROR:
        // Either answer ends in a logout notice; there is no second attempt to play from here.
        if (n.notifyId == NOTIFY_CLICK || n.notifyId == NOTIFY_SECOND)
            FrameNotifyParent(m_frameId, NOTIFY_LOGOUT, 0, 0);
        break;
    default: break;
    }
}

// Works out where the new character belongs in the list and saves the slot order with it inserted.
void CharCreateFrame::StoreSlotOrder(const wchar *name) {
    TArray<u8> old;
    CharListReadSlotOrder(&old);
    TArray<CharListEntry> list;
    CharListEntry entry = {};
    // Ends at the first index without a character. Entries with a nonzero state are left out and
    // so don't count towards the position.
    for (u32 i = 0; GcGetCharacter(i, &entry.record); ++i)
        if (!entry.record.state) list.Add(entry);
    u32 position = 0;
    // Counts the names that sort before the new one or equal it, which is its insertion index:
    // with Ann and Cid in the list, Bea gets 1.
    for (u32 i = 0; i < list.Count(); ++i)
        if (StrCmp(list[i].record.name, name, GC_NAME_CHARS) <= 0) ++position;
    // Stays -1 when there is no scene or it doesn't answer.
    i32 slot = -1;
    if (const u32 scene = m_context->GetSceneFrame())
        FrameSendMessage(scene, UI_PREGAME_MSG_GET_CREATION_SLOT, nullptr, &slot);
    TArray<u8> order;
    CharCreateSlotOrderInsert(old.Ptr(), old.Count(), list.Count(), position, slot, &order);
    CharListWriteSlotOrder(order.Ptr(), order.Count());
}

// Expects the name in m_record. The pages are locked until an answer arrives, so the name and
// appearance can't change under a running request.
void CharCreateFrame::CharCreateSendRequest() {
    Click();
    const u32 appearance = m_context->GetAppearance();
    CharCreateEnableChildren(false);
    StoreSlotOrder(m_record.name);
    // The appearance fills the first four of the eight bytes; the others are sent as 0.
    u8 record[8] = {};
    memcpy(record, &appearance, 4);
    MissionCliSendCharRecord(m_record.name, record);
}

void CharCreateFrame::OnCreated(const UiMsgCharCreateReady &notice) {
    // A summary longer than the record holds is not a character this client can hand on: it counts as
    // refused and nothing of it is copied.
    CharCreatedRecord record;
    // Filled into a local, so a failure leaves m_record and the name a resend needs untouched.
    if (!CharCreateRecordFill(notice, &record)) {
        OnRefused(ERROR_TYPE_UNKNOWN);
        return;
    }
    PrefSetString((u32)PrefString::SecurityCharacterName, record.name);
    CharCreateEnableChildren(false);
    m_context->SetCreated();
    FrameCreate(m_frameId, 0, CHAR_CREATE_CHILD_WAIT, DlgNetCancelProc, nullptr, nullptr);
    UiMsgScreenState screen = {0, 0};
    FrameBroadcastMessage(UI_MSG_UI_SCREEN_STATE, &screen, nullptr);
    m_record = record;
    // Registered before the play request goes out, because its answer comes as an app event.
    // OnAppEvent unregisters it again.
    FrameRegisterMessage(m_frameId, FRAME_MSG_APP_EVENT);
    s_requests->playCharacter(m_record.name);
    m_flags |= CHAR_CREATE_FLAG_PLAY_PENDING;
}

// Unlocks the pages first, then shows the error with the name as the page holds it now. The dialog
// is the REFUSED child, whose buttons OnNotify handles.
void CharCreateFrame::OnRefused(u32 errorType) {
    CharCreateEnableChildren(true);
    wchar name[GC_NAME_CHARS];
    ReadName(name);
    UiErrorShowType(m_frameId, CHAR_CREATE_CHILD_REFUSED, errorType, name);
}

// Takes the answer to the play request. Other events, and answers when no request is pending, are
// ignored; clearing the flag up front means one request is answered once.
void CharCreateFrame::OnAppEvent(void *data) {
    const FrameAppEventData &event = *(const FrameAppEventData *)data;
    if (event.code != GC_EVENT_PLAY_CHARACTER || !(m_flags & CHAR_CREATE_FLAG_PLAY_PENDING)) return;
    m_flags &= ~CHAR_CREATE_FLAG_PLAY_PENDING;
    FrameUnregisterMessage(m_frameId, FRAME_MSG_APP_EVENT);
    if (const u32 wait = Child(CHAR_CREATE_CHILD_WAIT)) FrameDestroy(wait);
    // Neither 0 nor 1, so an answer too short to hold a result ends up in the error branches.
    u32 result = (u32)-1;
    if (event.bytes >= 4 && event.data) memcpy(&result, event.data, 4);
    // 0 hands the parent a pointer to m_record, valid only while this frame lives; 1 asks for
    // logout. Any other result shows an error: from the event's own data if it is long enough for
    // that, else the unknown type with the character's name.
    if (result == 0)
        FrameNotifyParent(m_frameId, NOTIFY_CREATED, 0, (unsigned_ptr)&m_record);
    else if (result == 1)
        FrameNotifyParent(m_frameId, NOTIFY_LOGOUT, 0, 0);
    else if (event.bytes >= UiErrorRecordBytes(event.code))
        UiErrorShowFromEvent(m_frameId, CHAR_CREATE_CHILD_PLAY_ERROR, event.code, event.data);
    else
        UiErrorShowType(m_frameId, CHAR_CREATE_CHILD_PLAY_ERROR, ERROR_TYPE_UNKNOWN, m_record.name);
}

// Returns 1 for a message handled here and 0 to let CharCreateProc pass it on.
i32 CharCreateFrame::OnMessage(u32 msgId, void *data, void *out) {
    switch (msgId) {
    case CHAR_CREATE_MSG_STATE: CharCreateUpdateChildren(); return 1;
    case CHAR_CREATE_MSG_CAN_CREATE:
        if (const u32 create = Child(CHAR_CREATE_CHILD_CREATE))
            FrameEnable(create, m_context->CanCreate() ? 1 : 0);
        return 1;
    case UI_MSG_AGENT_PROFESSIONS_SET: {
        const u32 *words = (const u32 *)data;
        // The first word is the agent, the second its new profession. Changes to agents other than
        // the controlled one don't concern creation.
        if (words && words[0] == CharCliAgentGetControlled()) m_context->OnProfessionChanged(words[1]);
        return 1;
    }
    // The item client's creation notices: an item added (F6), removed (F7), replaced by itself (F9) or
    // updated (F5); the last two count as removed and added again.
    case UI_MSG_ITEM_CREATION_F6:
    case UI_MSG_ITEM_CREATION_F7:
    case UI_MSG_ITEM_CREATION_F9:
    case UI_MSG_ITEM_CREATION_F5: {
        if (!data) return 1;
        const u32 item = *(const u32 *)data;
        // For a replaced or updated item both calls run, and the removal must come first, or it
        // would take away the item just added.
        if (msgId != UI_MSG_ITEM_CREATION_F6) m_context->OnItemRemoved(item);
        if (msgId != UI_MSG_ITEM_CREATION_F7) m_context->OnItemAdded(item);
        return 1;
    }
    case UI_MSG_MISSION_CHAR_CREATE_READY:
        // A notice without data is ignored, whereas the DONE notice without data still counts as a
        // refusal of unknown type.
        if (data) OnCreated(*(const UiMsgCharCreateReady *)data);
        return 1;
    case UI_MSG_MISSION_CHAR_CREATE_DONE: OnRefused(data ? *(const u32 *)data : ERROR_TYPE_UNKNOWN); return 1;
    case UI_MSG_CHAR_CREATE_QUERY_CANCELLED:
        if (out) *(u32 *)out = (m_flags & CHAR_CREATE_FLAG_CANCELLED) ? 1 : 0;
        return 1;
    case UI_MSG_CHAR_CREATE_QUERY_PLAY_PENDING:
        if (out) *(u32 *)out = (m_flags & CHAR_CREATE_FLAG_PLAY_PENDING) ? 1 : 0;
        return 1;
    default: return 0;
    }
}

} // namespace

// Only the pointer is kept, so the table must live as long as it is set. Null goes back to the
// default.
void CharCreateSetRequests(const CharCreateRequests *requests) {
    s_requests = requests ? requests : &s_accountRequests;
}

i32 CharCreateProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Extended messages go to OnMessage first, but only once the instance exists. Those it
    // declines, and all lower ids, take the normal path through the instance class.
    if (hdr.msgId >= FRAME_MSG_EX && hdr.param && *hdr.param) {
        if (UiCtlInstanceFromMsg<CharCreateFrame>(hdr)->OnMessage(hdr.msgId, data, out)) return 0;
    }
    return UiCtlInstanceFrameProc<CharCreateFrame>(hdr, data, out);
}

// ---- The Create button and the camera help

namespace {

constexpr u32 TEXT_CREATE = 447;
constexpr u32 STYLES_CREATE = 0x20000, STYLES_CREATE_DISABLED = 0x4000 | 0x2;

} // namespace

// Builds on the standard button by answering the base class query. The create parameter is the
// creation context here; the base button gets the encoded label in its place.
i32 CharCreateBtnCreateProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_CREATE) return 0;
    if (hdr.msgId != FRAME_MSG_GET_BASE_CLASS) return FrameCallBaseProc(hdr, data, out);
    const FrameBaseClassData &query = *(const FrameBaseClassData *)data;
    const CharCreateContext *context = (const CharCreateContext *)query.createParam;
    // Only the starting look: later changes reach the button through CHAR_CREATE_MSG_CAN_CREATE.
    if (context && !context->CanCreate()) *query.styles |= STYLES_CREATE_DISABLED;
    *query.styles |= STYLES_CREATE;
    *query.baseProc = UiCtlBtnProc;
    *query.baseCreateParam = (void *)TextEncodeId(TEXT_CREATE);
    return 0;
}

namespace {

constexpr u32 TEXT_CAMERA_HELP = 438, FILE_CAMERA_HELP = 175120;
constexpr u32 WHITE = 0xffffffff;

// Makes a material with a single texture, or returns null if the texture can't be loaded. The
// caller must close the material.
HGrMaterial ArtMaterial(u32 fileId, u32 loadFlags, u32 op, u32 flags) {
    wchar path[3];
    MakeArchiveFilePath(fileId, path);
    HGrTexture texture = GrTextureLoad(path, loadFlags);
    if (!texture) return nullptr;
    const u32 texFlags = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, flags, 0);
    // The local texture handle is closed whether or not the material was made.
    HandleClose(texture);
    return material;
}

} // namespace

i32 CharCreateCameraHelpProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const u32 text = FrameCreate(hdr.frameId, 0x100, 0, CtlTextProc,
                                     (void *)TextEncodeId(TEXT_CAMERA_HELP), u"TxtHelp");
        u32 color = WHITE;
        FrameSendMessage(text, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
        FrameSendMessage(text, CTLTEXT_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)16, nullptr);
        const u32 image = FrameCreate(hdr.frameId, 0, 1, CtlImgProc, nullptr, u"ImgHelp");
        // If the art can't be loaded, the image child stays without a picture and the help text
        // still appears.
        if (HGrMaterial material = ArtMaterial(FILE_CAMERA_HELP, 0x30, 7, 0x3e0)) {
            CtlImgSetImageData set = {material, {1, 1}, {0, 0}, {64, 128}};
            FrameSendMessage(image, CTL_IMG_MSG_SET_IMAGE, &set, nullptr);
            HandleClose(material);
        }
        FrameSubclass(hdr.frameId, UiArtFrameProc, 0);
        FrameApplyForm(hdr.frameId, u"CharCreate-CameraHelp");
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}
