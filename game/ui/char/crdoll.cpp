// Character creation's doll: keeps the character in the pregame scene dressed like the character being
// created. An item shows only once every file it needs has arrived; until then its slot stays empty and the
// download strip shows a small icon for it. The doll also runs the composite and model updates on every
// rendered frame while creation runs.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/model/model.h"
#include "engine/text/text.h"
#include "game/char/cli/chcliapi.h"
#include "game/composite/cpsapi.h"
#include "game/download/dnapi.h"
#include "game/item/cli/itcliapi.h"
#include "game/ui/char/crint.h"
#include "game/ui/uimsg.h"
#include "game/ui/uipregame.h"
#include "game/ui/uiseam.h"

#include <cstddef>

namespace {

// Equip slots run from 0 to 8. The same 9 serves as the table size and as the answer for a
// creation slot that has no equip slot, so anything at or above it must be skipped before it is
// used as an index or a shift.
constexpr u32 EQUIP_SLOTS = 9, NO_EQUIP_SLOT = 9;
constexpr u32 EQUIP_HEAD = 4;
constexpr u32 STATE_BODY = 4;
constexpr u32 CREATION_HEAD = 0;
constexpr u32 CHILD_DOWNLOAD = 0;
constexpr u32 DOWNLOAD_FLAGS = 16;
constexpr u32 OPEN_FLAGS = 1;
constexpr u32 NO_ICON = 0xffffffff;
// The download strip's icon of each equip slot (none for the hand-held slots).
constexpr u32 s_slotIcon[EQUIP_SLOTS] = {NO_ICON, NO_ICON, 2, 3, 4, 5, 6, 2, 2};

// ---- Which files have arrived. A record, once ready, stays ready; one lookup per waiting file a frame.
struct FileRecord {
    u32 fileId = 0; // the key: first
    // Null until an open succeeds. FileReady releases it once the file is ready, if the caller
    // asked for that.
    HFile file = nullptr;
    u8 ready = 0;
    THashLink link;
};
THashDeclare<FileRecord, HashKeyU32, offsetof(FileRecord, link)> s_files;

// The record doubles as the note that a download was requested: the request goes out only when no
// record exists, so polling each frame doesn't repeat it. One call can go all the way from request
// to ready if the file is already there.
bool FileReady(u32 fileId, bool close) {
    FileRecord *record = s_files.Find(fileId);
    if (!record) {
        DownloadRequest(1, &fileId, DOWNLOAD_FLAGS);
        record = NEW(FileRecord);
        record->fileId = fileId;
        s_files.Add(record, HashU32(fileId));
    }
    // Tested before the handle, because the handle of a ready file may already have been released
    // and must not decide anything.
    if (record->ready) return true;
    if (!record->file) {
        u32 error = 0;
        record->file = FileOpenById(fileId, OPEN_FLAGS, &error);
        if (!record->file) return false; // tried again next time
    }
    if (!FileIsReady(record->file)) return false;
    record->ready = 1;
    if (close) CharCreateRelease(record->file);
    return true;
}

// Asks the creation frame above the doll. Without a parent or an answer the result stays 0, which
// counts as not pending.
bool PlayPending(u32 doll) {
    u32 pending = 0;
    if (const u32 frame = FrameGetParent(doll))
        FrameSendMessage(frame, UI_MSG_CHAR_CREATE_QUERY_PLAY_PENDING, nullptr, &pending);
    return pending != 0;
}

// A composite item needs every file in its manifest, another item just its own file. An empty
// manifest list counts as ready.
bool ItemFilesReady(u32 doll, u32 item) {
    // While the play request is out, no item counts as ready, so no new download is requested and
    // no file is opened.
    if (PlayPending(doll)) return false;
    const ItemCliData *data = ItemCliGetData(item);
    if (!data) return false;
    TArray<u32> files;
    if (data->flags & ITEM_FLAG_COMPOSITE)
        CompositeGetManifestFiles(1, &data->fileId, &files);
    else
        files.Add(data->fileId);
    // Stops at the first file that is not ready. With files A, B and C, B is not even requested
    // until A has arrived, so a large manifest can take several frames to work through.
    for (u32 i = 0; i < files.Count(); ++i)
        if (!FileReady(files[i], true)) return false;
    return true;
}

// ---- The doll

struct Doll {
    // Borrowed from the creation frame, which deletes it; the doll must not outlive it.
    CharCreateContext *context = nullptr;
    // The identity last seen by OnAppearance. Its first call compares against these start values,
    // so it undresses the character if the context differs in any of the three.
    u32 profession = 0, race = 3, sex = 2;
    u32 frame = 0;
    // One bit per equip slot, 1 << equip: equip slot 4 is 0x10. RefreshSlot sets a bit when files
    // are missing, and OnRender polls just the slots whose bit is set.
    u32 waiting = 0;
    u32 showHead = 0;

    u32 Scene() const { return context->GetSceneFrame(); }
    // Without a scene frame the message is dropped, so callers need no check of their own.
    void SendScene(u32 msg, void *data) const {
        if (const u32 scene = Scene()) FrameSendMessage(scene, msg, data, nullptr);
    }
    // The scene gets the packed bits and also the five values decoded from them, both taken from
    // the context at this moment.
    void SendAppearance() const {
        UiCharSummary summary;
        summary.bits = context->GetAppearance();
        for (u32 i = 0; i < 5; ++i) summary.appearance[i] = CharCliAppearanceDecode(i, summary.bits);
        SendScene(UI_PREGAME_MSG_SET_APPEARANCE, &summary);
    }
    void SendItem(u32 item, u32 equip) const {
        UiPregameCharValue value = {item, equip};
        SendScene(UI_PREGAME_MSG_SET_VALUE, &value);
    }
    // The equip number travels in the data pointer itself, not behind it; CharCreateDownloadProc
    // casts it back the same way.
    void Strip(u32 msg, u32 equip) const {
        if (const u32 strip = FrameGetChild(frame, CHILD_DOWNLOAD))
            FrameSendMessage(strip, msg, (void *)(unsigned_ptr)equip, nullptr);
    }
    // The last step for every slot change. The arrival is booked first, from the item as passed
    // in, and only then do the display rules blank it. A ready head item in state 3 therefore
    // clears bit 0x10 and its icon, while the scene still gets item 0.
    void SetSlotItem(u32 equip, u32 item) {
        if (item) {
            waiting &= ~(1u << equip);
            Strip(CHAR_CREATE_DOWNLOAD_MSG_DONE, equip);
        }
        const u32 state = context->GetState();
        // The hand-held slots 0 and 1 show their items in the body state alone.
        if ((equip == 0 || equip == 1) && state != STATE_BODY) item = 0;
        // The head item needs both the body state and the show-head option; in any other case the
        // head stays bare.
        if (equip == EQUIP_HEAD && !(state == STATE_BODY && showHead)) item = 0;
        // An id the item client doesn't accept is logged and shown as an empty slot instead of
        // being passed to the scene.
        if (item && !ItemCliValidate(item)) {
            LogPrintfA(2, "Invalid item id %u set on slot %u", item, equip);
            item = 0;
        }
        SendItem(item, equip);
    }
    // Shows the slot's current item, or empties the slot and leaves the rest to OnRender. It may
    // be called again while the slot waits: the bit is simply set again and the strip ignores a
    // second icon for the same slot.
    void RefreshSlot(u32 slot) {
        // A busy slot is left exactly as it is, both in the scene and in the waiting mask.
        if (context->IsSlotBusy(slot)) return;
        const u32 equip = CharCreateSlotGetEquipSlot(slot);
        if (equip >= NO_EQUIP_SLOT) return;
        const u32 item = CharCreateSlotGetItem(slot);
        if (item && !ItemFilesReady(frame, item)) {
            SetSlotItem(equip, 0);
            waiting |= 1u << equip;
            Strip(CHAR_CREATE_DOWNLOAD_MSG_ADD, equip);
            return;
        }
        SetSlotItem(equip, item);
    }
    void RefreshAll() {
        for (u32 slot = 0; slot < EQUIPMENT_SLOTS; ++slot) RefreshSlot(slot);
    }
    // Acts only when the option really changed, and then refreshes just the head, the one slot
    // whose display depends on it.
    void TakeShowHead() {
        const u32 now = context->TestOption(CHAR_CREATE_OPTION_SHOW_HEAD) ? 1 : 0;
        if (now == showHead) return;
        showHead = now;
        RefreshSlot(CREATION_HEAD);
    }
    // On a change of sex, profession or race the order matters: all nine slots are emptied, the
    // new appearance is sent, and only then is the character dressed again, so no item of the old
    // identity is on it when the appearance changes. Without such a change only the appearance is
    // sent.
    void OnAppearance() {
        const bool changed =
            context->GetSex() != sex || context->GetProfession() != profession || context->GetRace() != race;
        sex = context->GetSex();
        profession = context->GetProfession();
        race = context->GetRace();
        if (changed)
            for (u32 equip = 0; equip < EQUIP_SLOTS; ++equip) SendItem(0, equip);
        SendAppearance();
        if (changed) RefreshAll();
    }
    // Retries the waiting slots, then runs the updates. A pending play request stops both, not
    // just the retries.
    void OnRender(f32 elapsed) {
        if (PlayPending(frame)) return;
        for (u32 slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
            const u32 equip = CharCreateSlotGetEquipSlot(slot);
            if (equip >= NO_EQUIP_SLOT || !(waiting & (1u << equip))) continue;
            const u32 item = CharCreateSlotGetItem(slot);
            if (!item)
                SetSlotItem(equip, 0);
            else if (ItemFilesReady(frame, item))
                SetSlotItem(equip, item);
        }
        // Runs after the slot loop, so an item sent to the scene in this frame is already there
        // when the updates run.
        CompositeUpdatePending();
        ModelSystemUpdate(elapsed);
    }
};

Doll *DollOf(const FrameMsgHdr &hdr) {
    return hdr.param ? (Doll *)*hdr.param : nullptr;
}

} // namespace

// The first switch holds the messages that create or destroy the doll or concern the class, and so
// work without one. Everything after the null check may rely on the doll.
i32 CharCreateDollProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Doll *doll = DollOf(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        doll = NEW(Doll);
        *hdr.param = doll;
        // For the create message, data points at the create parameter, which is itself the context
        // pointer; hence the double indirection.
        doll->context = *(CharCreateContext **)data;
        ASSERTMSG(doll->context, "m_context");
        doll->frame = hdr.frameId;
        // Set to 0 for as long as the doll exists; the destroy case sets it back to 1, so the two
        // calls must stay paired.
        GrTextureSetThrottle(0);
        FrameCreate(hdr.frameId, 0, CHILD_DOWNLOAD, CharCreateDownloadProc, nullptr, u"Download");
        for (u32 msg : {CHAR_CREATE_MSG_APPEARANCE, CHAR_CREATE_MSG_SEX, CHAR_CREATE_MSG_SLOT_ITEM,
                        CHAR_CREATE_MSG_OPTIONS, CHAR_CREATE_MSG_STATE, (u32)FRAME_MSG_RENDER})
            FrameRegisterMessage(hdr.frameId, msg);
        doll->SendAppearance();
        // Before RefreshAll, so that the head is judged by the current option and not by the
        // initial 0.
        doll->TakeShowHead();
        doll->RefreshAll();
        FrameApplyForm(hdr.frameId, u"CharCreate-Doll");
        return 0;
    }
    case FRAME_MSG_DESTROY:
        GrTextureSetThrottle(1);
        delete doll;
        *hdr.param = nullptr;
        return 0;
    // The file records are shared by all dolls, so they go with the class and not with a single
    // doll.
    case FRAME_MSG_CLASS_UNREGISTER: CharCreateDollForgetFiles(); return 0;
    default: break;
    }
    if (!doll) return FrameCallBaseProc(hdr, data, out);
    switch (hdr.msgId) {
    case FRAME_MSG_SHOW: doll->SendScene(UI_PREGAME_MSG_HIGHLIGHT_CREATION, data); return 0;
    case FRAME_MSG_RENDER: doll->OnRender(data ? *(const f32 *)data : 0); return 0;
    case CHAR_CREATE_MSG_APPEARANCE:
    case CHAR_CREATE_MSG_SEX: doll->OnAppearance(); return 0;
    case CHAR_CREATE_MSG_SLOT_ITEM: {
        const u32 slot = (u32)(unsigned_ptr)data;
        // The slot number arrives as a bare integer from the sender, so it is checked before it is
        // used.
        if (slot < EQUIPMENT_SLOTS) doll->RefreshSlot(slot);
        return 0;
    }
    case CHAR_CREATE_MSG_OPTIONS: doll->TakeShowHead(); return 0;
    case CHAR_CREATE_MSG_STATE: doll->RefreshAll(); return 0;
    case CHAR_CREATE_DOLL_MSG_GET_WAITING:
        if (out) *(u32 *)out = doll->waiting;
        return 0;
    default: return FrameCallBaseProc(hdr, data, out);
    }
}

u32 CharCreateDollGetWaiting(u32 dollFrame) {
    u32 waiting = 0;
    if (dollFrame) FrameSendMessage(dollFrame, CHAR_CREATE_DOLL_MSG_GET_WAITING, nullptr, &waiting);
    return waiting;
}

// Each record is unlinked before it is deleted, because the hash link lives inside it. A file
// asked for afterwards starts over with a new request.
void CharCreateDollForgetFiles() {
    while (FileRecord *record = s_files.Head()) {
        s_files.Unlink(record);
        CharCreateRelease(record->file);
        delete record;
    }
}

// ---- The download strip

namespace {

constexpr u32 TEXT_DOWNLOADING = 684;
constexpr u32 ART_ICONS = 122641;
// A step of 28 with icons 24 wide leaves a gap of 4.
constexpr f32 FADE = 0.5f, ICON = 24, STEP = 28;

// The icon slides from start to target while progress goes from 0 to 1.
struct StripEntry {
    f32 start, target, progress;
    u32 equip;
};

struct Strip {
    f32 width = 0, height = 0;
    u32 frame = 0;
    TArray<StripEntry> entries;

    // Linear: start 112, target 84 and progress 0.5 give 98.
    f32 Position(const StripEntry &e) const { return e.start + e.progress * (e.target - e.start); }
    // Targets follow the order of the entries behind the text: with a text 80 wide they are 84,
    // 112 and 140. Each slide restarts from where the icon is now, so start must be computed
    // before target and progress are overwritten, or a moving icon would jump.
    void Layout() {
        const u32 text = FrameGetChild(frame, 0);
        f32 x = FrameMeasureUnbounded(text).x + 4;
        for (u32 i = 0; i < entries.Count(); ++i) {
            StripEntry &e = entries[i];
            e.start = Position(e);
            e.target = x;
            e.progress = 0;
            x += STEP;
        }
    }
    i32 Find(u32 equip) const {
        for (u32 i = 0; i < entries.Count(); ++i)
            if (entries[i].equip == equip) return (i32)i;
        return -1;
    }
    void Add(u32 equip);
    // Drops the entry at once while its picture fades out, so the others close the gap
    // immediately. The picture is child equip + 1, since child 0 is the text. When the last entry
    // goes, the text fades too.
    void Done(u32 equip) {
        const i32 index = Find(equip);
        if (index < 0) return;
        if (const u32 picture = FrameGetChild(frame, equip + 1)) FrameFadeOpacity(picture, 1, 0, FADE, 1);
        entries.DeleteOrdered((u32)index);
        Layout();
        if (!entries.Count()) FrameFadeOpacity(FrameGetChild(frame, 0), 1, 0, FADE, 0);
    }
    void Render(f32 elapsed) {
        for (u32 i = 0; i < entries.Count(); ++i) {
            StripEntry &e = entries[i];
            // Capped at 1, so an icon stops on its target. Every slide takes the same time
            // whatever its length: with elapsed 0.25 it is done in four frames.
            e.progress = e.progress + elapsed < 1 ? e.progress + elapsed : 1;
            if (const u32 picture = FrameGetChild(frame, e.equip + 1))
                FrameSetPosition(picture, {Position(e), 0}, {ICON, ICON});
        }
    }
};

// One list for all strips, made when the class is registered and released when it is unregistered.
HFrameImageList s_icons = nullptr;

void Strip::Add(u32 equip) {
    // The range check comes first because it guards the table index. An equip slot already listed
    // is ignored.
    if (equip >= EQUIP_SLOTS || s_slotIcon[equip] == NO_ICON || Find(equip) >= 0) return;
    // Must run before the entry is added: an empty list is what marks the first icon, which brings
    // the text in.
    if (!entries.Count()) FrameFadeOpacity(FrameGetChild(frame, 0), 0, 1, FADE, 0);
    entries.Add({0, 0, 0, equip});
    // A picture left by an earlier Done for this slot may still hold the child id.
    if (const u32 old = FrameGetChild(frame, equip + 1)) FrameDestroy(old);
    const u32 picture = FrameCreate(frame, 0, equip + 1, CtlImgProc, nullptr, nullptr);
    FrameSetPosition(picture, {0, 0}, {ICON, ICON});
    FrameFadeOpacity(picture, 0, 1, FADE, 4);
    // Without the icon list the picture stays blank but keeps its place in the row.
    if (s_icons) {
        FrameVec2 size = {}, position = {};
        if (HGrMaterial material = FrameImageListGetImage(s_icons, s_slotIcon[equip], &size, &position)) {
            CtlImgSetImageData set = {material, size, position, {1, 1}};
            FrameSendMessage(picture, CTL_IMG_MSG_SET_IMAGE, &set, nullptr);
            HandleClose(material);
        }
    }
    Layout();
    StripEntry &added = entries[entries.Count() - 1];
    // Layout made the new icon slide in from 0. Setting start to the target puts it straight in
    // its place, while the older icons go on sliding.
    added.start = added.target;
    FrameSetPosition(picture, {added.target, 0}, {ICON, ICON});
}

} // namespace

i32 CharCreateDownloadProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Strip *strip = hdr.param ? (Strip *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        wchar path[3];
        MakeArchiveFilePath(ART_ICONS, path);
        if (!s_icons) s_icons = FrameImageListCreateFromArt(17, 7, 18, {32, 32}, {128, 64}, path, 8);
        return 0;
    }
    case FRAME_MSG_CLASS_UNREGISTER: CharCreateRelease(s_icons); return 0;
    case FRAME_MSG_CREATE: {
        strip = NEW(Strip);
        strip->frame = hdr.frameId;
        *hdr.param = strip;
        const u32 text = FrameCreate(hdr.frameId, 0x22000, 0, CtlTextProc,
                                     (void *)TextEncodeId(TEXT_DOWNLOADING), nullptr);
        // Invisible until the first Add fades it in.
        FrameSetOpacity(text, 0);
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_RENDER);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete strip;
        *hdr.param = nullptr;
        return 0;
    default: break;
    }
    if (!strip) return FrameCallBaseProc(hdr, data, out);
    switch (hdr.msgId) {
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        strip->width = size.clientWidth;
        strip->height = size.clientHeight;
        const u32 text = FrameGetChild(hdr.frameId, 0);
        FrameSetPosition(text, {0, 0}, {FrameMeasureUnbounded(text).x, size.clientHeight});
        return 0;
    }
    case FRAME_MSG_RENDER: strip->Render(data ? *(const f32 *)data : 0); return 0;
    case CHAR_CREATE_DOWNLOAD_MSG_ADD: strip->Add((u32)(unsigned_ptr)data); return 0;
    case CHAR_CREATE_DOWNLOAD_MSG_DONE: strip->Done((u32)(unsigned_ptr)data); return 0;
    case CHAR_CREATE_DOWNLOAD_MSG_GET_SLOTS:
        // Only appends; CharCreateDownloadGetSlots empties the array beforehand.
        if (out)
            for (u32 i = 0; i < strip->entries.Count(); ++i)
                ((TArray<u32> *)out)->Add(strip->entries[i].equip);
        return 0;
    default: return FrameCallBaseProc(hdr, data, out);
    }
}

void CharCreateDownloadGetSlots(u32 stripFrame, TArray<u32> *slots) {
    slots->SetCount(0);
    if (stripFrame) FrameSendMessage(stripFrame, CHAR_CREATE_DOWNLOAD_MSG_GET_SLOTS, nullptr, slots);
}
