// The pregame frame: its dialogs, the character slots with their models and deferred equipment, and the
// translation of the dialogs' notifications into the "Game" frame's.
#include "game/ui/uipregame.h"

#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grdev.h"
#include "engine/sound/sndmain.h"
#include "game/const/programmer/constchar.h"
#include "game/download/dnapi.h"
#include "game/net/cli/gcapi.h"
#include "game/seam/cpsseam.h"
#include "game/seam/mdlseam.h"
#include "game/ui/uiapi.h"
#include "game/ui/uimsg.h"
#include "game/ui/uipregameint.h"
#include "game/ui/uiseam.h"

#include <cstring>

// The single live scene: FRAME_MSG_CREATE asserts it is null and sets it, FRAME_MSG_DESTROY
// deletes it and sets it back to null. The free functions at the end of the file read the scene
// through it, so each must cope with null.
UiPregameScene *g_uiPregameScene;

namespace {

// Whether this pregame frame has been rendered once (the log says so once per frame, for whoever waits
// for the pregame to show).
bool s_renderedOnce;

// The timers poll for downloaded files. UiPregameOnTimer sets them again for as long as something
// is still missing.
constexpr u32 TIMER_DEFERRED = 1;
constexpr u32 TIMER_MUSIC = 2;
constexpr u32 DIALOG_STYLE = FRAME_STYLE_FILL_PARENT;
constexpr u32 KEY_FIRST = 28, KEY_LAST = 31;
constexpr u32 MUSIC_REQUEST_FLAGS = 0x11;
constexpr u32 ITEM_REQUEST_FLAGS = 16;
constexpr u32 AMBIENT_SOUND_FLAGS = 0x41;
constexpr u32 MUSIC_SOUND_FLAGS = 0x43;
// Composites of these two kinds are skipped in UiPregameLoadSlotAppearance when the summary is not
// a PvP one.
constexpr u32 HIDDEN_KIND_A = 17, HIDDEN_KIND_B = 19;
constexpr u32 PROFESSION_SLOT_KIND = 17;
constexpr u32 ANIMATION_SET = 14;
constexpr float LOGIN_FADE_SECONDS = 0.25f;
// 75 degrees in radians: 75 * pi / 180 = 1.3089970.
constexpr float FOV_75 = 1.3089970f;
constexpr float PITCH_SELECT = 0.0190058f;

void PlayArchiveSound(u32 fileId, u32 flags) {
    wchar path[3];
    MakeArchiveFilePath(fileId, path);
    SndPlay(path, flags);
}

// The range is inclusive, so keys 28, 29, 30 and 31 are registered. UiPregameLogout drops them
// again, and both ways into the character select register them anew.
void RegisterKeys(u32 frameId) {
    for (u32 key = KEY_FIRST; key <= KEY_LAST; ++key)
        FrameRegisterKey(frameId, key, FRAME_KEY_IGNORE_MODIFIERS);
}

bool Exists(u32 frameId) {
    return frameId && FrameIsValid(frameId);
}

// Copies at most 19 characters and ends the result with a zero, so a 25 character source is cut to
// its first 19. A null source gives an empty name.
void CopyName(wchar dest[20], const wchar *source) {
    u32 i = 0;
    if (source)
        for (; i < 19 && source[i]; ++i) dest[i] = source[i];
    dest[i] = 0;
}

} // namespace

const u32 g_uiPregameSceneFiles[UI_PREGAME_SCENE_MODELS] = {301007, 301072, 300852, 300851, 229360,
                                                            164377, 301069, 301016, 301026};

// ---- Lifetime ----------------------------------------------------------------------------------------
UiPregameScene::UiPregameScene(u32 frameId) : m_frame(frameId) {
    // Switched on for the lifetime of the scene; the destructor sets it back to 0.
    g_gameModelSeam.Get()->modelSetMaterialMode(1);
}

UiPregameScene::~UiPregameScene() {
    // Asks for the head again after each delete: the loop relies on a deleted entry leaving the
    // list by itself.
    for (UiPregameDeferred *d = m_listDeferred.Head(); d; d = m_listDeferred.Head()) delete d;
    // Each filled slot owns one reference to its model, taken in AddSlot or UiPregameBeginCreate.
    // Empty slots hold null.
    for (u32 i = 0; i < m_charSlots.Count(); ++i)
        if (m_charSlots[i].model) g_uiCharSeam.Get()->uiCharModelRelease(m_charSlots[i].model);
    m_charSlots.Clear();
    for (HModel &model : m_models) {
        HandleCloseSafe(model);
        model = nullptr;
    }
    HandleCloseSafe(m_light3);
    HandleCloseSafe(m_light2);
    HandleCloseSafe(m_lightZone);
    HandleCloseSafe(m_light1);
    g_gameModelSeam.Get()->modelSetMaterialMode(0);
}

// The email decides the first dialog: with one, the login opens and gets it as its create
// parameter; with null, the login is skipped and the character select opens at once. The scene is
// built before either, because the dialogs' steps move its camera.
void UiPregameScene::UiPregameOnCreate(const wchar *email) {
    BuildScene();
    // A still stage is not drawn again: OnRender asks for the passes it moves in.
    FrameSetDrawOnRequest(m_frame, true);
    if (email)
        FrameCreate(m_frame, DIALOG_STYLE, UI_PREGAME_CHILD_LOGIN, g_uiAccountSeam.Get()->actFrLoginProc,
                    (void *)email, nullptr);
    else
        UiPregameShowCharSelect();
    const u32 dnStat = FrameCreate(m_frame, 0, UI_PREGAME_CHILD_DNSTAT, g_uiDnStatSeam.Get()->dnStatProc,
                                   nullptr, u"DnStat");
    FrameSetLayer(dnStat, 1);
    FrameApplyForm(m_frame, u"UiPregame");
    // The music may still have to be downloaded, so it is requested here and started by
    // TIMER_MUSIC, whose first check has no delay. The ambient sound does not wait for it.
    const u32 music = UI_PREGAME_FILE_MUSIC;
    DownloadRequest(1, &music, MUSIC_REQUEST_FLAGS);
    PlayArchiveSound(UI_PREGAME_SOUND_AMBIENT, AMBIENT_SOUND_FLAGS);
    FrameTimerSet(m_frame, TIMER_MUSIC, 0);
    GrDeviceSetHaze(nullptr, UI_PREGAME_CLEAR_COLOR, 1190, 13503);
    GrDeviceSetHazeHeight(nullptr, 4999, 5000);
    // Both broadcasts reach UiPregameProc, which hands them to OnUiMessage.
    FrameRegisterMessage(m_frame, UI_MSG_UI_DISTRICT_CHANGED);
    FrameRegisterMessage(m_frame, UI_MSG_GAME_SESSION_RESET);
}

// ---- State and dialogs -------------------------------------------------------------------------------
i32 UiPregameScene::GetState() const {
    // Returns 1 for login, 2 for character select, 3 for the PvP/PvM choice and 5 for none of
    // them. The choice is tested first because the character select lives on, hidden, behind it;
    // the other order would report 2 while the choice is open.
    const u32 choice = FrameGetChild(m_frame, UI_PREGAME_CHILD_PVP_PVM);
    if (choice && !FrameIsDestroying(choice)) return 3;
    // Tested before the login, which may still be fading out when the character select already
    // exists.
    if (FrameGetChild(m_frame, UI_PREGAME_CHILD_CHAR_SELECT)) return 2;
    const u32 login = FrameGetChild(m_frame, UI_PREGAME_CHILD_LOGIN);
    // A login on its way out no longer counts as state 1, so UI_PREGAME_MSG_AUTO_LOGIN must not be
    // sent to it.
    if (login) return FrameIsDestroying(login) ? 5 : 1;
    return 5;
}

// Used at start without a login and after a successful login. It makes a new dialog each time, so
// a caller that may already have one destroys it first, as UI_PREGAME_MSG_LOGIN_DONE does.
void UiPregameScene::UiPregameShowCharSelect() {
    LogPrintfA(1, "Pregame: character select");
    FrameBroadcastMessage(UI_MSG_RATING_NOTICE_RESTART, nullptr, nullptr);
    RegisterKeys(m_frame);
    FrameCreate(m_frame, DIALOG_STYLE, UI_PREGAME_CHILD_CHAR_SELECT, g_uiCharSeam.Get()->uiCharSelectProc,
                nullptr, nullptr);
    m_fieldOfView.target = FOV_75;
    // Pitch, distance and yaw get new targets only when the camera comes from the login view; from
    // another mode they stay as they are. The test must therefore come before m_mode is
    // overwritten.
    if (m_mode == PREGAME_CAMERA_LOGIN) {
        m_pitch.target = PITCH_SELECT;
        m_distance.target = 100;
        m_yaw.target = 0;
    }
    m_mode = PREGAME_CAMERA_SELECT;
    UiPregameFrameCamera(1);
}

// Goes back from the PvP/PvM choice to the character select that was hidden when the choice
// opened. The slot list is kept, and the highlight is taken from the dialog again because opening
// the choice cleared it.
void UiPregameScene::UiPregameCancelCreate() {
    FrameDestroy(FrameGetChild(m_frame, UI_PREGAME_CHILD_PVP_PVM));
    RegisterKeys(m_frame);
    const u32 select = FrameGetChild(m_frame, UI_PREGAME_CHILD_CHAR_SELECT);
    if (Exists(select)) {
        // Starts at -1 so that a dialog that gives no answer means no highlight.
        i32 slot = -1;
        FrameSendMessage(select, UI_CHAR_SELECT_MSG_GET_SLOT, nullptr, &slot);
        // An index outside the list also becomes -1: with 4 slots, 3 is accepted and 4 is not.
        m_highlighted = slot >= 0 && (u32)slot < m_charSlots.Count() ? slot : -1;
        if (m_highlighted >= 0 && m_charSlots[m_highlighted].model)
            g_uiCharSeam.Get()->uiCharModelMakeCurrent(m_charSlots[m_highlighted].model);
        // Undoes the hide and disable done by notification 8 and by UiPregameBeginCreate.
        FrameShow(select, 1);
        FrameEnable(select, 1);
    }
    m_fieldOfView.target = FOV_75;
    if (m_mode == PREGAME_CAMERA_LOGIN) {
        m_pitch.target = PITCH_SELECT;
        m_distance.target = 100;
        m_yaw.target = 0;
    }
    m_mode = PREGAME_CAMERA_SELECT;
    UiPregameFrameCamera(1);
}

// Returns to the login from any dialog except the PvP/PvM choice, which it does not close;
// OnUiMessage closes that one beforehand. A non-zero flag adds 1 to the login dialog's style.
void UiPregameScene::UiPregameLogout(u32 flag) {
    // The timer goes before the list is emptied, since its handler asserts that the list has an
    // entry. The entries name slots by index, so they must not outlive the slots released below.
    FrameTimerKill(m_frame, TIMER_DEFERRED);
    for (UiPregameDeferred *d = m_listDeferred.Head(); d; d = m_listDeferred.Head()) delete d;
    FrameUnregisterKeys(m_frame);
    FrameDestroy(FrameGetChild(m_frame, UI_PREGAME_CHILD_CHAR_SELECT));
    // The highlight is an index into m_charSlots, so it is cleared before the slots go away.
    if (m_highlighted >= 0) {
        m_highlighted = -1;
        UiPregameFrameCamera(0);
    }
    m_charCreation = -1;
    for (u32 i = 0; i < m_charSlots.Count(); ++i)
        if (m_charSlots[i].model) g_uiCharSeam.Get()->uiCharModelRelease(m_charSlots[i].model);
    m_charSlots.Truncate(0);
    g_uiChatSeam.Get()->chatLogClear();
    GcLogout();
    // The login opens without a preset email here, unlike at creation of the frame.
    FrameCreate(m_frame, DIALOG_STYLE + (flag ? 1 : 0), UI_PREGAME_CHILD_LOGIN,
                g_uiAccountSeam.Get()->actFrLoginProc, nullptr, nullptr);
    m_pitch.target = 0;
    m_distance.target = 100;
    m_fieldOfView.target = FOV_75;
    m_mode = PREGAME_CAMERA_LOGIN;
    UiPregameFrameCamera(1);
    FrameBroadcastMessage(UI_MSG_UI_STATE_CHANGED, nullptr, nullptr);
}

// Starts the making of a character in the slot that notification 8 stored in m_createSlot; without
// one nothing happens. It picks the slot, gives it a fresh model and leaves that model as the one
// FramedModel returns.
void UiPregameScene::UiPregameBeginCreate() {
    if (m_createSlot < 0) return;
    // The dialogs are hidden, not destroyed, so that UI_PREGAME_MSG_TAKE_BACK can show the choice
    // again.
    for (u32 child : {UI_PREGAME_CHILD_PVP_PVM, UI_PREGAME_CHILD_CHAR_SELECT}) {
        const u32 id = FrameGetChild(m_frame, child);
        FrameEnable(id, 0);
        FrameShow(id, 0);
    }
    // A creation slot already chosen is kept. Otherwise the requested slot is used if it has no
    // model, else the first one without: with m_createSlot 1 and models in slots 0 and 1, slot 2
    // is taken. If every slot has a model the result stays -1 and the assert below fires.
    if (m_charCreation < 0) {
        ASSERTMSG((u32)m_createSlot < m_charSlots.Count(), "m_createSlot < m_charSlots.Count()");
        m_charCreation = m_createSlot;
        if (m_charSlots[m_charCreation].model) {
            m_charCreation = -1;
            for (u32 i = 0; i < m_charSlots.Count() && m_charCreation < 0; ++i)
                if (!m_charSlots[i].model) m_charCreation = (i32)i;
        }
    }
    ASSERTMSG(m_charCreation != -1, "m_charCreation != (unsigned)-1");
    ASSERTMSG((u32)m_charCreation < m_charSlots.Count(), "m_charCreation < m_charSlots.Count()");
    UiCharModel *model = g_uiCharSeam.Get()->uiCharModelCreate();
    if (model) {
        // This reference belongs to the slot and is given back by ReleaseSlot, UiPregameLogout or
        // the destructor.
        g_uiCharSeam.Get()->uiCharModelAddRef(model);
        g_uiCharSeam.Get()->uiCharModelMakeCurrent(model);
        g_uiCharSeam.Get()->uiCharModelSetPlacement(model, &m_centre.x, &m_direction.x);
        const u32 sequence = 1;
        g_uiCharSeam.Get()->uiCharModelSetSequence(model, 1, 1, &sequence);
        g_uiCharSeam.Get()->uiCharModelUpdate(model);
    }
    UiCharSlot &slot = m_charSlots[m_charCreation];
    // When creation begins again with the same slot, the model of the earlier attempt is still
    // here and its reference must be dropped before the pointer is replaced.
    if (slot.model) g_uiCharSeam.Get()->uiCharModelRelease(slot.model);
    slot.model = model;
    slot.name[0] = 0;
    // With no highlight, FramedModel falls through to the creation slot and so yields the new
    // model.
    m_highlighted = -1;
}

// ---- Slots -------------------------------------------------------------------------------------------
i32 UiPregameScene::FindSlot(const wchar *name) const {
    // Returns the first slot whose name matches exactly, or -1 for null or an unknown name.
    // Emptied slots have an empty name, so a real name does not hit them.
    if (!name) return -1;
    for (u32 i = 0; i < m_charSlots.Count(); ++i)
        if (StrCmp(m_charSlots[i].name, name) == 0) return (i32)i;
    return -1;
}

// Drops the first waiting equipment entry of the slot, if there is one. The loop ends right after
// the delete, so it does not step on from a deleted entry.
void UiPregameScene::UiPregameRemoveDeferred(u32 slot) {
    for (UiPregameDeferred *d = m_listDeferred.Head(); d; d = m_listDeferred.Next(d)) {
        if (d->slot != slot) continue;
        delete d;
        break;
    }
    // The timer must not outlive the last entry, because UiPregameOnTimer asserts that the list is
    // not empty.
    if (!m_listDeferred.Head()) FrameTimerKill(m_frame, TIMER_DEFERRED);
}

// Empties the slot but leaves it in the array, so the indexes held by m_highlighted,
// m_charCreation and the deferred entries still fit the other slots. Callers reset their own index
// to this slot.
void UiPregameScene::ReleaseSlot(u32 slot) {
    UiCharSlot &s = m_charSlots[slot];
    if (s.model) g_uiCharSeam.Get()->uiCharModelRelease(s.model);
    s.model = nullptr;
    s.name[0] = 0;
    UiPregameRemoveDeferred(slot);
}

// Appends one slot per notification 7. Without a record or a model the slot is added empty, and
// UiPregameBeginCreate can fill it later.
void UiPregameScene::AddSlot(const UiCharSlotNote *note) {
    if (!note || !note->record || !note->model) {
        m_charSlots.Add(UiCharSlot{nullptr, {0}});
        return;
    }
    const GcCharacterInfo &record = *note->record;
    UiCharModel *model = note->model;
    // The slot keeps its own reference, independent of the sender of the notification.
    g_uiCharSeam.Get()->uiCharModelAddRef(model);
    UiCharSlot slot{model, {0}};
    CopyName(slot.name, record.name);
    m_charSlots.Add(slot);
    g_uiCharSeam.Get()->uiCharModelSetPlacement(model, &m_centre.x, &m_direction.x);
    const u32 sequence = 1;
    g_uiCharSeam.Get()->uiCharModelSetSequence(model, 1, 1, &sequence);
    g_uiCharSeam.Get()->uiCharModelUpdate(model);
    UiCharSummary summary;
    // A summary that does not load is logged and the slot is kept, so the character still appears
    // in the list.
    if (!g_uiCharSeam.Get()->uiCharSummaryLoadRecord(&summary, record.summaryBytes, record.summary,
                                                     record.summaryBytes)) {
        char name[64];
        StrToUtf8(name, slot.name, sizeof(name));
        LogPrintfA(
            2,
            "Character summary invalid for '%s'.  Please log in with this character to correct the problem.",
            name);
    }
    // The summary is handed over only if appearance[4] is below 3; from 3 upwards the model gets
    // null instead.
    g_uiCharSeam.Get()->uiCharModelSetAppearance(model, summary.appearance[4] < 3 ? &summary : nullptr);
    // The new slot is the last one, so its index is the count less one: 2 after the third Add.
    UiPregameLoadSlotAppearance(m_charSlots.Count() - 1, summary);
}

// Collects the summary's item composites, expands them to the files they need and returns whether
// the archive has all of them. Without items or files the answer is true. A non-zero request also
// asks for the download; the timer passes 0, so polling does not repeat the request.
bool UiPregameScene::UiPregameEquipmentReady(const UiCharSummary &summary, u32 request) const {
    TArray<u32> composites{8};
    for (u32 i = 0; i < summary.items.Count(); ++i)
        if (g_gameCompositeSeam.Get()->compositeIsItem(summary.items[i].composite))
            composites.Add(summary.items[i].composite);
    TArray<u32> files{8};
    g_gameCompositeSeam.Get()->compositeGetManifestFiles(composites.Count(), composites.Ptr(), &files);
    // The whole list is requested, not just the missing files, and before the check below, which
    // stops at the first one missing.
    if (request && files.Count()) DownloadRequest(files.Count(), files.Ptr(), ITEM_REQUEST_FLAGS);
    for (u32 i = 0; i < files.Count(); ++i)
        if (!ArchiveHasStream(nullptr, files[i], 0)) return false;
    return true;
}

// Dresses the slot's model at once if all files are there; otherwise it queues the work for
// TIMER_DEFERRED. The slot must already hold a model. The animation is set in both cases, so a
// model still waiting for its equipment has one too.
void UiPregameScene::UiPregameLoadSlotAppearance(u32 slot, const UiCharSummary &summary) {
    UiCharModel *charModel = m_charSlots[slot].model;
    ASSERTMSG(charModel, "charModel");
    const u32 profession = summary.appearance[3];
    if (UiPregameEquipmentReady(summary, 1)) {
        for (u32 i = 0; i < summary.items.Count(); ++i) {
            const UiCharSummaryItem &item = summary.items[i];
            const u32 kind = g_gameCompositeSeam.Get()->compositeGetKind(item.composite);
            if (!summary.pvp && (kind == HIDDEN_KIND_A || kind == HIDDEN_KIND_B)) continue;
            // Items are equipped with their colour and value. Other composites are attached as a
            // plain file, and only if they suit the character's profession.
            if (g_gameCompositeSeam.Get()->compositeIsItem(item.composite))
                g_uiCharSeam.Get()->uiCharModelEquip(charModel, item.composite, item.color, item.value);
            else if (g_gameCompositeSeam.Get()->compositeIsProfessionItem(item.composite, profession,
                                                                          PROFESSION_SLOT_KIND))
                g_uiCharSeam.Get()->uiCharModelAttachFile(charModel, item.composite);
        }
    } else {
        // Armed for the first entry only, as the handler keeps the timer going for later ones. The
        // test must come before Link, after which the head is no longer null.
        if (!m_listDeferred.Head()) FrameTimerSet(m_frame, TIMER_DEFERRED, 1);
        UiPregameDeferred *deferred = NEW(UiPregameDeferred);
        deferred->slot = slot;
        // A copy is needed: the summary passed in is a local of AddSlot and is gone when the timer
        // fires.
        deferred->summary = summary;
        m_listDeferred.Link(deferred, 1, nullptr);
    }
    // The chapter comes from the summary, else from the profession, else it is 1: a summary with 0
    // and a profession that also gives 0 end up with 1.
    u32 chapter = summary.chapter;
    if (!chapter) chapter = ConstCharGetProfessionChapter(profession);
    if (!chapter) chapter = 1;
    g_uiCharSeam.Get()->uiCharModelSetAnimation(charModel, chapter, ANIMATION_SET);
}

// Moves the highlight to a slot, or removes it with -1. Pass notify as 0 when the change came from
// the character select itself, as notification 15 does, so that the dialog is not told what it
// just reported.
void UiPregameScene::UiPregameHighlightSlot(i32 slot, u32 notify) {
    const u32 index = (u32)slot;
    ASSERTMSG(index == (unsigned)-1 || index < m_charSlots.Count(),
              "index == (unsigned)-1 || index < m_charSlots.Count()");
    if (slot == m_highlighted) return;
    m_highlighted = slot;
    if (slot >= 0 && m_charSlots[slot].model) UiPregamePlaceMarker(m_charSlots[slot].model);
    UiPregameFrameCamera(0);
    // The dialog knows slots by name, so it is sent the slot's name, or null for no highlight.
    if (notify)
        FrameSendMessage(FrameGetChild(m_frame, UI_PREGAME_CHILD_CHAR_SELECT), UI_CHAR_SELECT_MSG_HIGHLIGHT,
                         slot >= 0 ? (void *)m_charSlots[slot].name : nullptr, nullptr);
}

// The highlighted model wins over the one being created. A highlight on an empty slot counts as
// none, and the result is null if the creation slot has no model either.
UiCharModel *UiPregameScene::FramedModel() const {
    if (m_highlighted >= 0 && (u32)m_highlighted < m_charSlots.Count() && m_charSlots[m_highlighted].model)
        return m_charSlots[m_highlighted].model;
    if (m_charCreation >= 0 && (u32)m_charCreation < m_charSlots.Count())
        return m_charSlots[m_charCreation].model;
    return nullptr;
}

// ---- Timers ------------------------------------------------------------------------------------------
void UiPregameScene::UiPregameOnTimer(u32 code) {
    if (code == TIMER_DEFERRED) {
        // Holds because UiPregameRemoveDeferred and UiPregameLogout kill the timer when they empty
        // the list.
        ASSERTMSG(m_listDeferred.Head(), "m_listDeferred.Head()");
        for (UiPregameDeferred *d = m_listDeferred.Head(); d;) {
            // Fetched first, since d may be deleted below.
            UiPregameDeferred *next = m_listDeferred.Next(d);
            if (UiPregameEquipmentReady(d->summary, 0)) {
                UiCharModel *charModel = m_charSlots[d->slot].model;
                ASSERTMSG(charModel, "charModel");
                // The model is stripped first, so the deferred items do not add to anything it
                // already wears.
                g_uiCharSeam.Get()->uiCharModelClearEquipment(charModel);
                for (u32 i = 0; i < d->summary.items.Count(); ++i) {
                    const UiCharSummaryItem &item = d->summary.items[i];
                    if (g_gameCompositeSeam.Get()->compositeIsItem(item.composite))
                        g_uiCharSeam.Get()->uiCharModelEquip(charModel, item.composite, item.color,
                                                             item.value);
                }
                delete d;
            }
            d = next;
        }
        // Entries still missing files stay in the list and are tried again at the next tick; with
        // none left the timer is not set again.
        if (m_listDeferred.Head()) FrameTimerSet(m_frame, TIMER_DEFERRED, 1);
    } else if (code == TIMER_MUSIC) {
        // Once the file is in the archive the music starts and the timer ends; until then it keeps
        // checking.
        if (ArchiveHasStream(nullptr, UI_PREGAME_FILE_MUSIC, 0))
            PlayArchiveSound(UI_PREGAME_FILE_MUSIC, MUSIC_SOUND_FLAGS);
        else
            FrameTimerSet(m_frame, TIMER_MUSIC, 1);
    }
}

// ---- Notifications of the dialogs ----------------------------------------------------------------------
void UiPregameScene::UiPregameOnNotify(const FrameNotifyData &note) {
    const u32 frame = m_frame;
    const u32 login = FrameGetChild(frame, UI_PREGAME_CHILD_LOGIN);
    const u32 select = FrameGetChild(frame, UI_PREGAME_CHILD_CHAR_SELECT);
    const u32 choice = FrameGetChild(frame, UI_PREGAME_CHILD_PVP_PVM);
    // Forwards a dialog's notification to the parent under this frame's own code, with both values
    // unchanged.
    auto pass = [&](u32 code) { FrameNotifyParent(frame, code, note.value1, note.value2); };
    // The second test matters because FrameGetChild gives 0 for a dialog that does not exist, and
    // a child id of 0 must not match it.
    if (note.childId == login && login) {
        switch (note.notifyId) {
        case 6: pass(UI_PREGAME_NOTIFY_LOGIN_DONE); break;
        case 7: pass(UI_PREGAME_NOTIFY_ACCOUNT_CREATE); break;
        case 8: FrameNotifyParent(frame, UI_PREGAME_NOTIFY_ACCOUNT_CONTENT, 0, 0); break;
        }
        return;
    }
    if (note.childId == choice && choice) {
        if (note.notifyId == 6) UiPregameCancelCreate();
        if (note.notifyId == 7) pass(UI_PREGAME_NOTIFY_CREATE);
        return;
    }
    if (note.childId != select || !select) return;
    switch (note.notifyId) {
    case 6: FrameNotifyParent(frame, UI_PREGAME_NOTIFY_ACCOUNT_EDIT, note.value1, note.value2); break;
    case 7: AddSlot((const UiCharSlotNote *)note.value2); break;
    // The character select asks for a new character in slot value1. It is hidden and kept while
    // the choice dialog opens and the camera moves to the login view; the slot waits in
    // m_createSlot for UI_PREGAME_MSG_CREATE_BEGIN.
    case 8: {
        FrameEnable(select, 0);
        ASSERTMSG(note.value1 < m_charSlots.Count(), "slot < m_charSlots.Count()");
        m_createSlot = (i32)note.value1;
        FrameShow(select, 0);
        FrameCreate(frame, DIALOG_STYLE, UI_PREGAME_CHILD_PVP_PVM, g_uiGameSeam.Get()->uiCharCreatePvpPvmProc,
                    nullptr, nullptr);
        m_pitch.target = 0;
        m_distance.target = 100;
        m_fieldOfView.target = FOV_75;
        m_mode = PREGAME_CAMERA_LOGIN;
        UiPregameFrameCamera(1);
        m_highlighted = -1;
        break;
    }
    case 9:
        // Released one by one, so that each slot's deferred entry goes with it, before the array
        // is cut to nothing.
        for (u32 i = 0; i < m_charSlots.Count(); ++i) ReleaseSlot(i);
        m_charSlots.Truncate(0);
        break;
    case 10: {
        const i32 slot = FindSlot((const wchar *)note.value2);
        if (slot < 0) break;
        // Cleared before the release, so the highlight does not stay on a slot without a model.
        if (m_highlighted == slot) m_highlighted = -1;
        ReleaseSlot((u32)slot);
        break;
    }
    case 11: UiPregameLogout(0); break;
    case 12: pass(UI_PREGAME_NOTIFY_STORE); break;
    case 13: {
        // A rename: value2 points to two names in fields of 20 characters, the old one at 0 and
        // the new one at 20.
        const wchar *names = (const wchar *)note.value2;
        if (!names) break;
        const i32 slot = FindSlot(names);
        if (slot >= 0) CopyName(m_charSlots[slot].name, names + 20);
        break;
    }
    case 14: pass(UI_PREGAME_NOTIFY_PLAY); break;
    case 15: {
        // An unknown or null name gives -1, which removes the highlight.
        const i32 slot = FindSlot((const wchar *)note.value2);
        UiPregameHighlightSlot(slot, 0);
        break;
    }
    case 16: pass(UI_PREGAME_NOTIFY_EMAIL); break;
    }
}

// ---- Class and UI messages -----------------------------------------------------------------------------
i32 UiPregameScene::OnClassMessage(u32 msgId, void *data, void *out) {
    const u32 frame = m_frame;
    switch (msgId) {
    case UI_PREGAME_MSG_TAKE_BACK: {
        // One step back from character making: if the choice dialog still exists it is shown again
        // and the unfinished model is discarded; otherwise the way leads back to the character
        // select.
        const u32 choice = FrameGetChild(frame, UI_PREGAME_CHILD_PVP_PVM);
        if (Exists(choice)) {
            FrameShow(choice, 1);
            FrameEnable(choice, 1);
            if (m_charCreation >= 0) {
                ReleaseSlot((u32)m_charCreation);
                m_charCreation = -1;
            }
        } else {
            UiPregameCancelCreate();
        }
        m_highlighted = -1;
        return 0;
    }
    case UI_PREGAME_MSG_CREATE_BEGIN: UiPregameBeginCreate(); return 0;
    case UI_PREGAME_MSG_GET_HEIGHT: {
        float *height = (float *)out;
        *height = 0;
        if (m_charCreation < 0 || !m_charSlots[m_charCreation].model) return 0;
        float heights[2], third = 0;
        // The third value is reported only if one of the two heights is non-zero, so a model that
        // gives 0 and 0 reports a height of 0.
        g_uiCharSeam.Get()->uiCharModelGetHeights(m_charSlots[m_charCreation].model, heights, &third);
        *height = heights[0] == 0 && heights[1] == 0 ? 0 : third;
        return 0;
    }
    case UI_PREGAME_MSG_GET_SCREEN_RANGE: ScreenRange((float *)out); return 0;
    case UI_PREGAME_MSG_SET_APPEARANCE: {
        if (m_charCreation < 0) return 0;
        UiCharModel *model = m_charSlots[m_charCreation].model;
        if (!model) return 0;
        g_uiCharSeam.Get()->uiCharModelSetAppearance(model, (const UiCharSummary *)data);
        g_gameCompositeSeam.Get()->compositeUpdatePending(0);
        TArray<HGrModel> models{16};
        g_uiCharSeam.Get()->uiCharModelCollectModels(model, 0, &models);
        // A new appearance can change the model's size, so the camera is framed again, except in
        // the wide and close modes, which keep their view.
        if (m_mode != PREGAME_CAMERA_WIDE && m_mode != PREGAME_CAMERA_CLOSE) UiPregameFrameCamera(0);
        g_gameModelSeam.Get()->modelSetScale(m_models[5], g_uiCharSeam.Get()->uiCharModelGetScale(model));
        return 0;
    }
    case UI_PREGAME_MSG_SET_VALUE: {
        const UiPregameCharValue &value = *(const UiPregameCharValue *)data;
        if (m_charCreation >= 0 && m_charSlots[m_charCreation].model)
            g_uiCharSeam.Get()->uiCharModelSetValue(m_charSlots[m_charCreation].model, value.value,
                                                    value.index);
        return 0;
    }
    // The data pointer serves as a flag: non-null highlights the creation slot, null removes the
    // highlight.
    case UI_PREGAME_MSG_HIGHLIGHT_CREATION: m_highlighted = data ? m_charCreation : -1; return 0;
    case UI_PREGAME_MSG_GET_CREATION_SLOT: *(i32 *)out = m_charCreation; return 0;
    case UI_PREGAME_MSG_GET_STATE: UiPregameGetState((i32 *)out); return 0;
    case UI_PREGAME_MSG_AUTO_LOGIN: {
        ASSERTMSG(GetState() == 1 && !FrameGetChild(frame, UI_PREGAME_CHILD_CHAR_SELECT), "IsStateLogin()");
        g_uiAccountSeam.Get()->actFrLoginSubmitPassword(FrameGetChild(frame, UI_PREGAME_CHILD_LOGIN),
                                                        (const wchar *)data);
        return 0;
    }
    case UI_PREGAME_MSG_LOGIN_DONE: {
        // An old character select goes first, as UiPregameShowCharSelect creates another under the
        // same child code.
        FrameDestroy(FrameGetChild(frame, UI_PREGAME_CHILD_CHAR_SELECT));
        const u32 login = FrameGetChild(frame, UI_PREGAME_CHILD_LOGIN);
        if (login) {
            // Disabled at once, so that the login takes no more input during its quarter second of
            // fading.
            FrameEnable(login, 0);
            FrameFadeOpacity(login, 1, 0, LOGIN_FADE_SECONDS, 1);
        }
        UiPregameShowCharSelect();
        return 0;
    }
    // The mode is carried in the pointer itself; data is not an address here.
    case UI_PREGAME_MSG_SET_CAMERA: UiPregameSetCameraMode((u32)(unsigned_ptr)data); return 0;
    case UI_PREGAME_MSG_STORE_CLOSED:
        FrameSendMessage(FrameGetChild(frame, UI_PREGAME_CHILD_CHAR_SELECT), UI_CHAR_SELECT_MSG_STORE_CLOSED,
                         nullptr, nullptr);
        return 0;
    case UI_PREGAME_MSG_SHOW_DIALOGS: {
        // Here data does point to a flag, and null counts as hide. Only the dialog of the current
        // state is touched; state 5 changes nothing.
        const u32 show = data && *(const u32 *)data ? 1 : 0;
        switch (GetState()) {
        case 1: FrameShow(FrameGetChild(frame, UI_PREGAME_CHILD_LOGIN), show); break;
        case 2:
            FrameShow(FrameGetChild(frame, UI_PREGAME_CHILD_CHAR_SELECT), show);
            if (show) {
                // Hiding parks the highlight and showing brings it back: slot 2 is saved as 2,
                // becomes -1 while hidden and is 2 again afterwards.
                m_highlighted = m_savedHighlight;
            } else {
                m_savedHighlight = m_highlighted;
                m_highlighted = -1;
            }
            break;
        case 3: FrameShow(FrameGetChild(frame, UI_PREGAME_CHILD_PVP_PVM), show); break;
        }
        return 0;
    }
    }
    return 0;
}

void UiPregameScene::OnUiMessage(u32 msgId, void *data) {
    if (msgId == UI_MSG_UI_DISTRICT_CHANGED) {
        // A district change is passed on as a session reset with a = 0. That broadcast is
        // registered here as well, but the test of a below ends it, so a district change does not
        // log out.
        UiMsgSessionReset reset{0, 0};
        FrameBroadcastMessage(UI_MSG_GAME_SESSION_RESET, &reset, nullptr);
        return;
    }
    if (msgId != UI_MSG_GAME_SESSION_RESET) return;
    const UiMsgSessionReset *reset = (const UiMsgSessionReset *)data;
    if (!reset || !reset->a) return;
    // UiPregameLogout does not close the choice dialog, so it has to be closed before.
    if (GetState() == 3) {
        FrameDestroy(FrameGetChild(m_frame, UI_PREGAME_CHILD_CHAR_SELECT));
        UiPregameCancelCreate();
    }
    UiPregameLogout(0);
}

// ---- The frame procedure -------------------------------------------------------------------------------
void UiPregameGetState(i32 *state) {
    // Without a scene the state is 5, the same as for a scene with no active dialog.
    ASSERTMSG(state, "state");
    *state = g_uiPregameScene ? g_uiPregameScene->GetState() : 5;
}

// The first switch serves messages that need no scene or that make and end it. After it, a frame
// that does not own the scene gets the base behaviour, and the second switch passes the rest on to
// the scene's handlers.
i32 UiPregameProc(const FrameMsgHdr &hdr, void *data, void *out) {
    UiPregameScene *scene = g_uiPregameScene;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->styles |= FRAME_STYLE_NORMALIZED; return 0;
    case FRAME_MSG_CREATE:
        ASSERTMSG(!g_uiPregameScene, "!s_scene");
        // The global is set before UiPregameOnCreate runs, so messages that arrive while the
        // dialogs are being created already find the scene.
        g_uiPregameScene = NEW(UiPregameScene)(hdr.frameId);
        s_renderedOnce = false;
        g_uiPregameScene->UiPregameOnCreate(*(const wchar **)data);
        return 0;
    case FRAME_MSG_DESTROY:
        // Only the frame that owns the scene may delete it.
        if (scene && scene->m_frame == hdr.frameId) {
            delete scene;
            g_uiPregameScene = nullptr;
        }
        return 0;
    }
    if (!scene || scene->m_frame != hdr.frameId) return FrameCallBaseProc(hdr, data, out);
    switch (hdr.msgId) {
    case FRAME_MSG_ENABLE: {
        // Only some of the children exist at a time (login or character select, the card selector only
        // while a character is made): those there follow.
        const u32 flag = (u32)(unsigned_ptr)data;
        for (u32 code : {UI_PREGAME_CHILD_LOGIN, UI_PREGAME_CHILD_CHAR_SELECT, UI_PREGAME_CHILD_PVP_PVM,
                         UI_PREGAME_CHILD_DNSTAT})
            if (const u32 child = FrameGetChild(hdr.frameId, code)) FrameEnable(child, flag);
        return 0;
    }
    case FRAME_MSG_MOUSE_DOWN: scene->OnMouseDown(*(const FrameMouseMsg *)data); return 0;
    case FRAME_MSG_MOUSE_DELTA: scene->OnMouseDelta(*(const FrameMouseMsg *)data); return 0;
    case FRAME_MSG_MOUSE_WHEEL: scene->OnMouseWheel(*(const FrameMouseMsg *)data); return 0;
    case FRAME_MSG_NOTIFY: scene->UiPregameOnNotify(*(const FrameNotifyData *)data); return 0;
    case FRAME_MSG_DRAW: scene->OnDraw(((const FrameMsgDraw *)data)->elapsed); return 0;
    case FRAME_MSG_SIZE: scene->UiPregameFrameCamera(0); return 0;
    case FRAME_MSG_RENDER:
        scene->OnRender(*(const float *)data);
        if (!s_renderedOnce) {
            s_renderedOnce = true;
            LogPrintfA(1, "Pregame: shown");
        }
        return 0;
    case FRAME_MSG_TIMER: scene->UiPregameOnTimer(((const FrameMsgTimer *)data)->code); return 0;
    case UI_MSG_UI_DISTRICT_CHANGED:
    case UI_MSG_GAME_SESSION_RESET: scene->OnUiMessage(hdr.msgId, data); return 0;
    }
    // The class messages form one closed range of ids. A new one must lie between these two ends
    // to reach OnClassMessage.
    if (hdr.msgId >= UI_PREGAME_MSG_TAKE_BACK && hdr.msgId <= UI_PREGAME_MSG_SHOW_DIALOGS)
        return scene->OnClassMessage(hdr.msgId, data, out);
    return FrameCallBaseProc(hdr, data, out);
}

// Copies the camera, slot and highlight values into the caller's struct. Without a scene it
// returns false and leaves the struct untouched. The initialisers follow the order of the struct's
// fields, so the two must change together.
bool UiPregameGetSceneState(UiPregameSceneState *state) {
    const UiPregameScene *s = g_uiPregameScene;
    if (!s) return false;
    *state = {{s->m_pitch.value, s->m_pitch.target},
              {s->m_distance.value, s->m_distance.target},
              {s->m_fieldOfView.value, s->m_fieldOfView.target},
              {s->m_yaw.value, s->m_yaw.target},
              {s->m_focus.value[0], s->m_focus.value[1]},
              {s->m_focus.target[0], s->m_focus.target[1]},
              s->m_mode,
              s->m_eye,
              s->m_target,
              s->m_centre,
              s->m_charSlots.Count(),
              s->m_highlighted,
              s->m_charCreation,
              s->m_createSlot,
              0};
    // The count starts at the 0 given as the last initialiser and is found by walking the list.
    for (const UiPregameDeferred *d = s->m_listDeferred.Head(); d; d = s->m_listDeferred.Next(d))
        ++state->deferredCount;
    return true;
}

// Returns null without a scene or past the last slot, and an empty string for an empty slot. The
// pointer leads into the slot array, so do not keep it across changes to the slots.
const wchar *UiPregameGetSlotName(u32 slot) {
    const UiPregameScene *s = g_uiPregameScene;
    if (!s || slot >= s->m_charSlots.Count()) return nullptr;
    return s->m_charSlots[slot].name;
}
