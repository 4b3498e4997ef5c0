// What character creation's frames share inside the module: the creation frame's children, the pages of
// the six states, the doll and the rules the pages compute with.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/frame/frame.h"
#include "game/gamemsg.h"
#include "game/ui/char/crcontext.h"
#include "game/ui/uigame.h"

// Closes a handle held in a variable and empties the variable (nothing for an empty one).
template <typename H> void CharCreateRelease(H &handle) {
    if (handle) HandleClose(handle);
    handle = nullptr;
}

// ---- The creation frame (the Game frame's child 3). Create parameter: UiCharCreateParam (game/ui/uigame.h).
i32 CharCreateProc(const FrameMsgHdr &hdr, void *data, void *out);

// Children of the creation frame (child code = row of its table).
enum : u32 {
    CHAR_CREATE_CHILD_APPEARANCE = 0,
    CHAR_CREATE_CHILD_BODY_SCALE = 1,
    CHAR_CREATE_CHILD_CAMERA_HELP = 2,
    CHAR_CREATE_CHILD_CHAPTER = 3,
    CHAR_CREATE_CHILD_DOLL = 4,
    CHAR_CREATE_CHILD_ITEM_COLOR = 5,
    CHAR_CREATE_CHILD_NAME = 6,
    CHAR_CREATE_CHILD_PROFESSION = 7,
    CHAR_CREATE_CHILD_SEX = 8,
    CHAR_CREATE_CHILD_STATE = 9,
    CHAR_CREATE_CHILD_CANCEL = 10,
    CHAR_CREATE_CHILD_CREATE = 11,
    CHAR_CREATE_CHILD_NEXT = 12,
    CHAR_CREATE_CHILD_PREV = 13,
    CHAR_CREATE_CHILD_TITLE = 14,
    CHAR_CREATE_CHILDREN = 15,
    CHAR_CREATE_CHILD_WAIT = 16,
    CHAR_CREATE_CHILD_REFUSED = 17,
    CHAR_CREATE_CHILD_PLAY_ERROR = 18,
};
// The most summary bytes a created character's record holds.
constexpr u32 NET_CHARACTER_SUMMARY_MAX = 64;

// The creation frame's flags (answered by the two queries).
constexpr u32 CHAR_CREATE_FLAG_CANCELLED = 0x1;
constexpr u32 CHAR_CREATE_FLAG_PLAY_PENDING = 0x2;

// The account server's play request the creation frame sends for the new character. Tests put a recording
// one here (CharCreateSetRequests; null restores the account client's).
struct CharCreateRequests {
    void (*playCharacter)(const wchar *name);
};
void CharCreateSetRequests(const CharCreateRequests *requests);

// Class message of the name page: {max units, buffer} copies the entered name.
constexpr u32 CHAR_CREATE_MSG_GET_NAME = 70;
struct CharCreateNameRequest {
    u32 maxUnits;
    wchar *buffer;
};

// The click sound of the creation screens.
constexpr u32 CHAR_CREATE_SOUND_CLICK = 175328;
constexpr u32 CHAR_CREATE_SOUND_PICK = 175330;

// The record of a created-character notice: false, with nothing copied, when the summary is longer than the
// record's 64 bytes (or missing). The name is cut to 19 units and terminated.
bool CharCreateRecordFill(const UiMsgCharCreateReady &notice, CharCreatedRecord *record);

// The stored slot order with the new character inserted: the first `position` bytes of the old order, the
// byte of the creation slot (slot + 1), then the old bytes from `position` up to `characters`. Only the
// bytes present are read. A slot outside 0..253 has no byte: the order is cut after the first `position`
// bytes, which leaves the later characters to the list's own slot assignment.
void CharCreateSlotOrderInsert(const u8 *old, u32 oldCount, u32 characters, u32 position, i32 creationSlot,
                               TArray<u8> *order);

// The new choice of an appearance picker of `count` choices after an arrow key (28 up, 29 left, 30 right,
// 31 down), rows of four filled from the bottom. The count is clamped to 16 and the current choice below it
// first; returns false for a key that is not an arrow or an empty picker.
bool CharCreatePickKey(u32 key, u32 current, u32 count, u32 *result);

// The creation pages (create parameter: a pointer to the context).
i32 CharCreateChapterProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CharCreateAdProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CharCreateProfessionProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CharCreateSexProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CharCreateNameProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CharCreateAppearanceProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CharCreateAppearancePickProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CharCreatePickCellProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CharCreatePickBackgroundProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CharCreateLabelArtProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CharCreateBodyScaleProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CharCreateScaleSliderProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CharCreateSliderMarkerProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CharCreateItemColorProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CharCreateItemColorSlotProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CharCreateShowHeadProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CharCreateDollProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CharCreateDownloadProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CharCreateStateBarProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CharCreateStateMarkerProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CharCreateBtnCreateProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CharCreateCameraHelpProc(const FrameMsgHdr &hdr, void *data, void *out);

// Class messages of the picker (70 {open}) and its cells (84 {highlight}, 85 {from, to, seconds}).
constexpr u32 CHAR_CREATE_PICK_MSG_OPEN = 70;
constexpr u32 CHAR_CREATE_CELL_MSG_HIGHLIGHT = 84;
constexpr u32 CHAR_CREATE_CELL_MSG_FADE = 85;
struct CharCreateCellFade {
    f32 from, to, seconds;
};
constexpr u32 CHAR_CREATE_PICK_CELLS = 16;
// Create parameter of a picker: the context, the appearance property it picks and its cells' doll preset.
struct CharCreatePickParam {
    CharCreateContext *context;
    u32 property, preset;
};

// The height slider's track line over a rectangle of the page (UI coordinates): the track art's body
// stretched, its last CHAR_CREATE_TRACK_END pixels one to one at the right end; texture transform 0 moves
// the art. Null when the art or the device refuses.
constexpr u32 CHAR_CREATE_TRACK_ART_WIDTH = 256, CHAR_CREATE_TRACK_ART_HEIGHT = 32,
              CHAR_CREATE_TRACK_END = 87;
HGrModel CharCreateTrackModel(const FrameRect &rect);

// Class messages of the download strip: an equip slot waits for its files (70) or has them (71); the
// equip slots listed, in order (72, out: TArray<u32> *).
constexpr u32 CHAR_CREATE_DOWNLOAD_MSG_ADD = 70;
constexpr u32 CHAR_CREATE_DOWNLOAD_MSG_DONE = 71;
constexpr u32 CHAR_CREATE_DOWNLOAD_MSG_GET_SLOTS = 72;
// Class message of the doll: its waiting equip slots (out: u32 bit mask).
constexpr u32 CHAR_CREATE_DOLL_MSG_GET_WAITING = 90;

// What the doll's download strip lists, for tests: the equip slots, in order.
void CharCreateDownloadGetSlots(u32 stripFrame, TArray<u32> *slots);
// The doll's waiting equip slots (bit mask), for tests; 0 without a doll.
u32 CharCreateDollGetWaiting(u32 dollFrame);
// Forgets the doll's file cache (the class's unregistration does the same).
void CharCreateDollForgetFiles();
