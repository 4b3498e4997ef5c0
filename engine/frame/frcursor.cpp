// Cursors: six system cursors and each frame's own cursor art; the frame under the mouse decides which art
// is shown, as the device's hardware cursor or, when the device has none, as a software cursor model drawn
// over the interface. Also the show count, and the drag frame that follows the mouse.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/frame/frint.h"
#include "engine/gr/grdev.h"
#include "engine/event/event.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"

namespace {

// One 32 by 32 cursor image with its hot spot in pixels from the top left. System cursors and the
// frames' own cursors share this form. The handles belong to the art, and the material is made
// from the texture when first needed.
struct CursorArt {
    i32 hotX, hotY;
    HGrMaterial material;
    HGrTexture m_texture;
    // Asks for the image to be handed to the device again; only the hardware path reads it.
    u32 dirty;
};

constexpr u32 CURSOR_TEXTURE_FLAGS = 0x44;
constexpr u32 ADAPTER_HARDWARE_CURSOR = 0x40;
constexpr u32 CURSOR_PIXELS = 32;

CursorArt s_sysArt[FRAME_CURSORS];
u32 s_curSystem;
// Borrowed: points into s_sysArt or at a frame's own art, so it must be moved elsewhere before
// that art is freed.
CursorArt *s_activeArt;
FrameRecord *s_owner;
u32 s_cursorCount;
i32 s_showCount;
// Null when the device has its own cursor, so the rest of the code tests this handle to choose
// between the two ways of showing it.
HGrModel s_swCursorModel;
HGrTexture s_arrow;
FrameVec2 s_mouse;
FrameRecord *s_dragFrame;
// Kept beside the pointer because the record can be destroyed, and its address used again, during
// a drag.
u32 s_dragFrameId;
FrameVec2 s_dragHotSpot;

struct CursorTextureEntry {
    wchar *name;
    HGrTexture texture;
};
TArray<CursorTextureEntry> s_textureCache;

// The built-in arrow: 64 DXT1 blocks of black (index 0), white (1) and transparent (3), row by row.
const u32 s_arrowIndices[48] = {
    0x14C4F0FC, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0x54545454, 0x15C5F1FC, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0x54545454, 0x15555555, 0x00C5F1FC, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xF0C41454, 0x53531414, 0xFCFCFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFC, 0x3F3F4F4F, 0xC5C5F1F1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFF0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
};

HGrTexture BuildArrow() {
    u8 blocks[64 * 8];
    for (u32 i = 0; i < 64; ++i) {
        u8 *block = blocks + i * 8;
        // The smaller colour comes first, which puts a DXT1 block in three-colour mode, where
        // index 3 is transparent; in the other order index 3 would be an opaque blend.
        block[0] = 0x00; // colour 0: black
        block[1] = 0x00;
        block[2] = 0xFF; // colour 1: white
        block[3] = 0xFF;
        // The table covers six of the eight block rows, the top 24 pixel rows; the rest is filled
        // with index 3.
        const u32 indices = i < 48 ? s_arrowIndices[i] : 0xFFFFFFFF;
        for (u32 b = 0; b < 4; ++b) block[4 + b] = (u8)(indices >> (8 * b));
    }
    const void *bits = blocks;
    return GrTextureCreate(&bits, GR_FORMAT_DXT1, {32, 32}, 1, CURSOR_TEXTURE_FLAGS);
}

// Copies source into the art's texture: into the existing one, or as a new own copy.
void CopyTexture(CursorArt *art, HGrTexture source) {
    // Copying into the existing texture keeps the material built on it valid. A new texture makes
    // an old material useless, so it is dropped and ArtMaterial builds another.
    if (art->m_texture) {
        GrTextureBlt(art->m_texture, {0, 0}, source, 0);
    } else {
        art->m_texture = GrTextureDuplicate(source);
        HandleCloseSafe(art->material);
        art->material = nullptr;
    }
    art->dirty = 1;
}

void FreeArt(CursorArt *art) {
    HandleCloseSafe(art->m_texture);
    HandleCloseSafe(art->material);
    *art = {};
}

HGrMaterial ArtMaterial(CursorArt *art) {
    if (!art->material) {
        const u32 op = 7, arg = 0;
        art->material = GrMaterialCreate(1, &art->m_texture, &op, &arg, nullptr, nullptr, 992, 11);
    }
    return art->material;
}

// The root frame's view, moved by offset (UI units).
void FrameCursorRootView(FrameVec2 offset) {
    FrameContentLoadView(FrameGetRoot(), false);
    GrTransformTranslate(GR_TRANSFORM_VIEW, {offset.x, offset.y, 0});
}

float ModelSize() {
    // The image's side in UI units: with a pixel of 0.5 it is 16.
    return (float)CURSOR_PIXELS * FrameRectGetPixel();
}

// The art on the model, its hot-spot pixel's centre at the model's origin (row 0 of the image on top).
void FrameCursorApplyArt(CursorArt *art, HGrModel model) {
    GrModelSetSubmodelMaterial(model, 0, ArtMaterial(art));
    const float s = ModelSize();
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // Model y runs upward and image rows downward, hence the subtraction from 1 on y; 1/64 is half
    // a pixel of 32. For hot spot (4, 4) and s of 32 the shift is (-4.5, -27.5).
    GrTransformTranslate(GR_TRANSFORM_WORLD, {-((float)art->hotX / 32 + 1.0f / 64) * s,
                                              -(1 - (float)art->hotY / 32 - 1.0f / 64) * s, 0});
    GrModelSetTransform(model, 0);
    // The world transform is shared, so it is put back to keep the cursor's shift out of later
    // drawing.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
}

// The model is placed in the root's view; while the root is being built (the first frame) that view does not
// exist yet, and the model is placed before it is first drawn.
bool s_placePending;

void FrameCursorPlaceModel() {
    if (!s_swCursorModel) return;
    s_placePending = !FrameGetRoot();
    if (s_placePending) return;
    const FrameVec2 screen = FrameRectGetScreen();
    // The mouse position is a fraction of the screen: 0.5 on a screen 800 wide is 400. The view
    // has to be loaded before the capture below.
    FrameCursorRootView({s_mouse.x * screen.x, s_mouse.y * screen.y});
    GrModelCaptureView(s_swCursorModel);
}

HGrModel FrameCursorCreateModel(CursorArt *art) {
    const float s = ModelSize();
    HGrModel model = FrameModelQuad({0, 0, s, s}, {0, 0}, {1, 1}, ArtMaterial(art));
    ASSERTMSG(model, "s_swCursorModel");
    FrameCursorApplyArt(art, model);
    return model;
}

void Activate(CursorArt *art) {
    // Nothing happens for art that is already active, so code that changes its hot spot must
    // itself call FrameCursorApplyArt for the software model or mark the art dirty for the device.
    if (art == s_activeArt) return;
    s_activeArt = art;
    if (s_swCursorModel)
        FrameCursorApplyArt(art, s_swCursorModel);
    else
        art->dirty = 1;
}

CursorArt *OwnArt(FrameRecord *frame) {
    return (CursorArt *)frame->m_cursor;
}

// The frame's own art, made from system cursor 0 when it has none; *created tells which.
CursorArt *EnsureArt(FrameRecord *frame, bool *created) {
    *created = false;
    if (CursorArt *art = OwnArt(frame)) return art;
    CursorArt *art = NEW(CursorArt){};
    art->hotX = s_sysArt[0].hotX;
    art->hotY = s_sysArt[0].hotY;
    // System cursor 0 is also what an owner without art shows, so the new copy looks the same
    // until it is changed.
    CopyTexture(art, s_sysArt[0].m_texture);
    frame->m_cursor = art;
    *created = true;
    return art;
}

void ActivateIfOwnerGotArt(FrameRecord *frame, bool created) {
    if (created && frame == s_owner) Activate(OwnArt(frame));
}

HGrTexture FrameCursorLoadTexture(const wchar *name) {
    // Names match without regard to case. The cache keeps the returned handle, so callers copy
    // from it and do not close it.
    for (u32 i = 0; i < s_textureCache.Count(); ++i) {
        if (!StrCmpI(s_textureCache[i].name, name)) return s_textureCache[i].texture;
    }
    CursorTextureEntry entry{StrDup(name), GrTextureLoad(name, CURSOR_TEXTURE_FLAGS)};
    s_textureCache.Add(entry);
    return entry.texture;
}

void FrameCursorInit(FrameRecord *frame) {
    frame->m_cursor = nullptr;
    // The first frame builds what all frames share; later ones only raise the count.
    if (s_cursorCount++) return;
    s_arrow = BuildArrow();
    for (CursorArt &art : s_sysArt) {
        art.hotX = art.hotY = 0;
        CopyTexture(&art, s_arrow);
    }
    s_curSystem = 0;
    s_showCount = 0;
    u32 caps = 0;
    GrDeviceGetAdapterInfo(0, 0, 0, nullptr, &caps, nullptr);
    if (!(caps & ADAPTER_HARDWARE_CURSOR)) {
        s_swCursorModel = FrameCursorCreateModel(&s_sysArt[0]);
        FrameCursorPlaceModel();
    }
    // Activate ignores art that is already active, so null makes sure that the selected cursor is
    // really applied.
    s_activeArt = nullptr;
    Activate(&s_sysArt[s_curSystem]);
    s_owner = nullptr;
}

void FrameCursorDestroy(FrameRecord *frame) {
    if (frame == s_dragFrame) s_dragFrame = nullptr;
    if (frame == s_owner) {
        Activate(&s_sysArt[s_curSystem]);
        s_owner = nullptr;
    }
    if (CursorArt *art = OwnArt(frame)) {
        // Moved off this art before it is freed, even if the frame is not the owner; otherwise the
        // model or the next update would use dead handles.
        if (art == s_activeArt) Activate(&s_sysArt[s_curSystem]);
        FreeArt(art);
        delete art;
        frame->m_cursor = nullptr;
    }
    ASSERTMSG(s_cursorCount, "s_cursorCount");
    if (--s_cursorCount) return;
    HandleCloseSafe(s_arrow);
    s_arrow = nullptr;
    HandleCloseSafe(s_swCursorModel);
    // The next first frame creates a model only for a device without a hardware cursor and does
    // not clear this, so a stale handle would pick the wrong path.
    s_swCursorModel = nullptr;
    for (CursorArt &art : s_sysArt) FreeArt(&art);
    for (u32 i = 0; i < s_textureCache.Count(); ++i) {
        MemFree(s_textureCache[i].name);
        HandleCloseSafe(s_textureCache[i].texture);
    }
    s_textureCache.Clear();
    s_activeArt = nullptr;
    s_owner = nullptr;
    s_dragFrame = nullptr;
}

} // namespace

void FrameCursorSetTexture(FrameRecord *frame, HGrTexture texture) {
    ASSERTMSG(texture, "texture");
    bool created;
    CursorArt *art = EnsureArt(frame, &created);
    // The pixels go into the frame's own texture, so the caller keeps its handle, the material
    // stays valid and the hot spot is unchanged.
    GrTextureBlt(art->m_texture, {0, 0}, texture, 1);
    art->dirty = 1;
    ActivateIfOwnerGotArt(frame, created);
}

void FrameCursorSetFile(FrameRecord *frame, const wchar *filename) {
    ASSERTMSG(filename, "filename");
    FrameCursorSetTexture(frame, FrameCursorLoadTexture(filename));
}

void FrameCursorSetSystem(FrameRecord *frame, u32 cursor) {
    ASSERTMSG(cursor < FRAME_CURSORS, "cursor < arrsize(s_sysArt)");
    bool created;
    CursorArt *art = EnsureArt(frame, &created);
    CopyTexture(art, s_sysArt[cursor].m_texture);
    art->hotX = s_sysArt[cursor].hotX;
    art->hotY = s_sysArt[cursor].hotY;
    if (art == s_activeArt && s_swCursorModel) FrameCursorApplyArt(art, s_swCursorModel);
    ActivateIfOwnerGotArt(frame, created);
}

void FrameCursorSetArt(FrameRecord *frame, const wchar *filename, FrameCursorHotSpot hotSpot) {
    ASSERTMSG(filename, "filename");
    bool created;
    CursorArt *art = EnsureArt(frame, &created);
    CopyTexture(art, FrameCursorLoadTexture(filename));
    art->hotX = hotSpot.x;
    art->hotY = hotSpot.y;
    if (art == s_activeArt && s_swCursorModel) FrameCursorApplyArt(art, s_swCursorModel);
    // Unlike the other setters, this makes the frame the cursor's owner at once.
    FrameCursorActivate(frame);
}

void FrameCursorClear(FrameRecord *frame) {
    if (CursorArt *art = OwnArt(frame)) {
        // Only the owner's art is ever shown; it is chosen again below.
        if (art == s_activeArt) s_activeArt = nullptr;
        FreeArt(art);
        delete art;
        frame->m_cursor = nullptr;
    }
    // The owner stays the owner and now falls back to system cursor 0.
    if (frame == s_owner) FrameCursorActivate(frame);
}

void FrameCursorSetSystemFile(u32 cursor, const wchar *filename, FrameCursorHotSpot hotSpot) {
    ASSERTMSG(cursor < FRAME_CURSORS, "cursor < arrsize(s_sysArt)");
    ASSERTMSG(filename, "filename");
    CursorArt *art = &s_sysArt[cursor];
    // Frames that copied this system cursor earlier keep their copy.
    CopyTexture(art, FrameCursorLoadTexture(filename));
    art->hotX = hotSpot.x;
    art->hotY = hotSpot.y;
    if (art == s_activeArt && s_swCursorModel) FrameCursorApplyArt(art, s_swCursorModel);
}

void FrameCursorSelectSystem(u32 cursor) {
    ASSERTMSG(cursor < FRAME_CURSORS, "cursor < arrsize(s_sysArt)");
    s_curSystem = cursor;
    // While a frame owns the cursor the choice is only remembered, for when there is no owner.
    if (!s_owner) Activate(&s_sysArt[cursor]);
}

void FrameCursorActivate(FrameRecord *frame) {
    if (frame) {
        // Three cases: a frame's own art, system cursor 0 for a frame without any, and the
        // selected system cursor when there is no frame.
        CursorArt *art = OwnArt(frame);
        Activate(art ? art : &s_sysArt[0]);
    } else {
        Activate(&s_sysArt[s_curSystem]);
    }
    s_owner = frame;
}

void FrameCursorShow(bool show) {
    const i32 old = s_showCount;
    s_showCount += show ? 1 : -1;
    if (s_swCursorModel) return;
    // Calls nest: after two hides from 0 the count is -2, the first show gives -1 and stays
    // hidden, and the second reaches 0. Marking the art dirty lets the next update set it again,
    // while hiding clears the device cursor at once.
    if (show && old < 0) {
        if (s_activeArt) s_activeArt->dirty = 1;
    } else if (!show && old >= 0) {
        GrDeviceSetCursor(nullptr, nullptr, 0, 0);
    }
}

void FrameCursorOnMouseMove(FrameVec2 position) {
    s_mouse = position;
    FrameCursorPlaceModel();
    // The id must still lead to this same record; a frame destroyed in the meantime is left alone.
    if (s_dragFrame && FrameIdIsValid(s_dragFrameId) && FrameFromId(s_dragFrameId) == s_dragFrame) {
        const FrameVec2 screen = FrameRectGetScreen();
        FrameRectMoveTo(s_dragFrame,
                        {position.x * screen.x - s_dragHotSpot.x, position.y * screen.y - s_dragHotSpot.y});
    }
}

void FrameCursorSetDragFrame(FrameRecord *frame, FrameVec2 hotSpot) {
    s_dragFrame = frame;
    s_dragFrameId = frame ? frame->m_msg.m_id : 0;
    s_dragHotSpot = hotSpot;
}

void FrameCursorCloseDragFrame() {
    FrameRecord *frame = s_dragFrame;
    const u32 id = s_dragFrameId;
    // Forgotten before FrameClose, so code run by the closing no longer finds a drag frame.
    s_dragFrame = nullptr;
    s_dragFrameId = 0;
    // The drag frame may have gone another way meanwhile.
    if (frame && FrameIdIsValid(id) && FrameFromId(id) == frame) FrameClose(id);
}

bool FrameCursorIsDragFrame(FrameRecord *frame) {
    return frame && frame == s_dragFrame;
}

void FrameCursorUpdateHardware() {
    // While hidden, dirty stays set, so the change reaches the device after the cursor is shown.
    if (s_swCursorModel || s_showCount < 0) return;
    ASSERTMSG(s_activeArt, "s_activeArt");
    ASSERTMSG(s_activeArt->m_texture, "m_texture");
    if (!s_activeArt->dirty) return;
    GrDeviceSetCursor(nullptr, s_activeArt->m_texture, s_activeArt->hotX, s_activeArt->hotY);
    s_activeArt->dirty = 0;
}

void FrameCursorRender() {
    if (s_showCount < 0 || !s_swCursorModel) return;
    if (s_placePending) FrameCursorPlaceModel();
    GrDeviceRenderModels(nullptr, 1, &s_swCursorModel, 1);
}

void FrameCursorRebuildModel() {
    if (!s_swCursorModel) return;
    HandleClose(s_swCursorModel);
    // Built afresh because the quad's size follows from the pixel size.
    s_swCursorModel = FrameCursorCreateModel(s_activeArt ? s_activeArt : &s_sysArt[s_curSystem]);
    FrameCursorPlaceModel();
}

i32 FrameCursorGetShowCount() {
    return s_showCount;
}

u32 FrameCursorGetCount() {
    return s_cursorCount;
}

HGrTexture FrameCursorGetActiveTexture(FrameCursorHotSpot *hotSpot) {
    // With no active art hotSpot is left as it was. The returned handle still belongs to the art.
    if (!s_activeArt) return nullptr;
    if (hotSpot) *hotSpot = {s_activeArt->hotX, s_activeArt->hotY};
    return s_activeArt->m_texture;
}

HGrTexture FrameCursorGetFrameTexture(FrameRecord *frame) {
    CursorArt *art = OwnArt(frame);
    return art ? art->m_texture : nullptr;
}

HGrModel FrameCursorGetModel() {
    return s_swCursorModel;
}

namespace {

// The frame system's steps: event 5 (0 captured: hide, 1 released: show), the pass's hardware update and
// drawing, and the rebuild after a display change.
void OnShowCursor(const EventInfo *info, const void *data) {
    if (!CHECKMSG_REPORT(info->bytes == sizeof(u32), "hdr.bytes == sizeof(*data)")) return;
    FrameCursorShow(*(const u32 *)data != 0);
}
void ShowStep(i32 show) {
    FrameCursorShow(show > 0);
}

} // namespace

void FrameCursorRegister() {
    // Register before the first frame is created: until then frames get the empty default steps,
    // and the count would not match. The tables are static so that they outlive this call.
    static const FrameCursorPartProcs part = {FrameCursorInit, FrameCursorDestroy};
    g_frameCursorPartSeam.Register(&part);
    static const FrameCursorProcs steps = {OnShowCursor, ShowStep, FrameCursorUpdateHardware, FrameCursorRender,
                                           FrameCursorRebuildModel};
    g_frameCursorSeam.Register(&steps);
}
