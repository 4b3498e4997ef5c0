// What the login screens' files share: a child's destruction when it is still alive, and the wipe of
// credentials once they are used.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"

inline bool ActAlive(u32 id) {
    return id && FrameIsValid(id) && !FrameIsDestroying(id);
}

// Destroys the child of the code unless it is gone or already going.
inline void ActDestroyChild(u32 frameId, u32 code) {
    const u32 child = FrameGetChild(frameId, code);
    if (ActAlive(child)) FrameDestroy(child);
}

// Zeroes a password's bytes; volatile, so the stores are not dropped as dead.
inline void ActWipe(void *data, u32 bytes) {
    volatile u8 *p = (volatile u8 *)data;
    while (bytes--) *p++ = 0;
}

// ---- The table-driven children of the multi-step account screens (creation and editing).
class UiInterfaceState;
// One child per row (the child code is the row index; rows without a procedure are unused codes).
constexpr u32 ACT_ROW_FOCUS = 0x1;        // takes the key focus when shown
constexpr u32 ACT_ROW_NEXT_ENABLED = 0x4; // enabled only while the state has a next state
struct ActChildRow {
    const wchar *name;
    FrameProc proc;
    u32 stateMask; // bit s: shown in state s
    i32 layer;
    u32 flags;
    bool art; // the bordered art panel pushed on creation
};
// Shows, creates or hides every row's child for the current state, then sets the title child's text and
// applies the form.
void ActCreateUpdate(u32 frameId, const UiInterfaceState &state, const ActChildRow *rows, u32 count, u32 titleCode,
                    u32 titleText, const wchar *form);
// Enables or disables every existing child of the table.
void ActCreateEnableAll(u32 frameId, u32 count, bool enable);

// Names a base class with added styles and, when textId is not 0, a coded caption as its create parameter;
// for the fixed buttons and texts of the account screens.
template <FrameProc BASE, u32 STYLES, u32 TEXT> i32 ActBasedProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_CREATE) return 0;
    if (hdr.msgId != FRAME_MSG_GET_BASE_CLASS) return FrameCallBaseProc(hdr, data, out);
    const FrameBaseClassData &query = *(const FrameBaseClassData *)data;
    *query.baseProc = BASE;
    *query.styles |= STYLES;
    if (TEXT) *query.baseCreateParam = (void *)TextEncodeId(TEXT);
    return 0;
}
