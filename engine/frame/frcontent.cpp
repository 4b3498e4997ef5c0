// Content layers: the models each frame draws, kept between rebuilds. A frame's procedure builds a layer's
// models only while that layer is being rebuilt (FRAME_MSG_ADD_CONTENT for layer 0, then FRAME_MSG_PAINT);
// invalidation is deferred to the next update, where every queued frame is rebuilt once. Also here: the
// view snapshots of the models, frame opacity and fades, the blinking caret layer and the dimming backdrop
// of modal frames.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/frame/frint.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr u32 CARET_LAYER = 7;
constexpr float CARET_HALF_PERIOD = 0.5f; // seconds
constexpr float BACKDROP_FADE = 0.25f;    // seconds
// Bit 9 is 0x200 and bits 0 to 3 are 0xF. Together with the next mask this must match s_passes in
// frcache.cpp, or a model would be projected for one clip rect and drawn in the viewport of
// another.
constexpr u32 FRAME_VIEW_LAYERS = 0x20F;  // layers 0-3 and 9
constexpr u32 CLIENT_VIEW_LAYERS = 0x1F0; // layers 4-8
constexpr u32 BACKDROP_COLOR = 0xFF000000;
constexpr float VIEW_DEPTH_RANGE = 2; // UI units of depth the orthographic projection spans

// The link sits inside the part, so a frame invalidated several times before an update has one
// place in the queue and is rebuilt once for all its marked layers.
TListDeclare<FrameContentPart, offsetof(FrameContentPart, m_queueLink)> s_rebuildQueue;
TListDeclare<FrameContentPart, offsetof(FrameContentPart, m_fadeLink)> s_fadeList;
// Uses the same link member as s_fadeList, so a frame is in at most one of the two, and linking it
// here takes it out of the fades.
TListDeclare<FrameContentPart, offsetof(FrameContentPart, m_fadeLink)> s_destroyList;
TListDeclare<FrameBackdrop, offsetof(FrameBackdrop, m_link)> s_backdropList;
// Shared by all backdrops: made with the first one and closed with the last, as counted by
// s_backdropCount.
HGrMaterial s_material;
u32 s_backdropCount;
u32 s_layerInvalid; // layers of the frame being rebuilt; 0 outside a rebuild
FrameRecord *s_caretOwner;
bool s_caretVisible = true;
float s_caretTimer;

bool IsInvisibleInTree(const FrameRecord *frame) {
    return !FrameStateIsVisible(frame);
}

// Rounds to the nearest step: 0.5 gives 127.5 and so 128, while 0.001 gives 0.255 and so 0, which
// FrameContentApplyOpacity treats as fully transparent.
u32 AlphaOf(float opacity) {
    return (u32)std::lround(opacity * 255.0f);
}

// Null for a layer that has not received a model yet, so callers test the result.
FrameContentLayer *LayerOf(FrameRecord *frame, u32 layer) {
    FrameContentPart &part = frame->m_content;
    return layer < part.m_layers.Count() ? part.m_layers[layer] : nullptr;
}

// Closes the models of the layers in mask. The FrameContentLayer objects stay, emptied, for the
// next rebuild; FrameContentDestroy deletes them.
void ReleaseLayers(FrameRecord *frame, u32 mask) {
    FrameContentPart &part = frame->m_content;
    bool dropped = false;
    for (u32 layer = 0; layer < part.m_layers.Count() && layer < 32; ++layer) {
        if (!(mask & 1u << layer)) continue;
        FrameContentLayer *models = part.m_layers[layer];
        if (!models || !models->m_models.Count()) continue;
        // The command list holds the same handles without owning them, so it must go before the
        // first one is closed. Once is enough for the whole loop, and a frame without models
        // leaves the list alone.
        if (!dropped) {
            FrameCacheDropCommands();
            dropped = true;
        }
        for (u32 i = 0; i < models->m_models.Count(); ++i) HandleClose(models->m_models[i]);
        models->m_models.SetCount(0);
    }
}

// The frame's view (layers 0-3, 9) projects its outer clip rect, the client view (layers 4-8) its inner one,
// orthographically onto the render target; both put the origin at the client rect's x0, y0 corner rounded
// to the pixel. Content lies at depth 0; the view moves it one unit in, to the middle of the orthographic
// depth range (on the near plane it would be clipped).
void LoadView(const FrameRecord *frame, bool clientView) {
    // Loads the global projection and view transforms, which the capture calls then store in the
    // models. It must therefore run directly before a capture, with no other view loaded in
    // between.
    FrameRect clip = clientView ? FrameCacheInnerClip(frame) : FrameCacheOuterClip(frame);
    // An empty clip draws nothing (its viewport is never set); it still needs a projection to capture.
    if (clip.x1 <= clip.x0) clip.x1 = clip.x0 + 1;
    if (clip.y1 <= clip.y0) clip.y1 = clip.y0 + 1;
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, {clip.x0, clip.y0, clip.x1, clip.y1}, VIEW_DEPTH_RANGE);
    FrameVec2 origin = FrameRoundPointToPixel({frame->m_rect.m_client.x0, frame->m_rect.m_client.y0});
    GrTransformTranslate(GR_TRANSFORM_VIEW, {origin.x, origin.y, VIEW_DEPTH_RANGE / 2});
}

// Stores the frame's current position in its existing models, which lets a moved frame go without
// a rebuild. One round serves each of the two views.
void FrameContentCaptureViews(FrameRecord *frame, u32 mask) {
    for (int client = 0; client < 2; ++client) {
        u32 layers = mask & (client ? CLIENT_VIEW_LAYERS : FRAME_VIEW_LAYERS);
        if (!layers) continue;
        bool loaded = false;
        for (u32 layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
            if (!(layers & 1u << layer)) continue;
            FrameContentLayer *models = LayerOf(frame, layer);
            if (!models || !models->m_models.Count()) continue;
            // The view is loaded at the first layer that has models, so a frame with nothing to
            // capture costs no transform work.
            if (!loaded) {
                LoadView(frame, client != 0);
                loaded = true;
            }
            GrModelCaptureViewArray(models->m_models.Count(), models->m_models.Ptr());
        }
    }
}

// Hidden models stay in their layer and in the command list, so a caret blink needs a draw but no
// rebuild.
void SetLayerVisible(FrameRecord *frame, u32 layer, bool visible) {
    FrameRequestDraw();
    if (FrameContentLayer *models = LayerOf(frame, layer)) {
        for (u32 i = 0; i < models->m_models.Count(); ++i) GrModelSetVisible(models->m_models[i], visible);
    }
}

void BuildBackdropModel(FrameBackdrop *backdrop) {
    // The old model may still be in the command list, so that list is dropped before the handle is
    // closed.
    if (backdrop->m_model) {
        FrameCacheDropCommands();
        HandleClose(backdrop->m_model);
        backdrop->m_model = nullptr;
    }
    FrameRecord *root = FrameGetRoot();
    const FrameRect &f = root->m_rect.m_frame, &c = root->m_rect.m_client;
    // The quad covers the root's frame rect, given relative to its client corner because LoadView
    // puts the origin there. A frame rect {0, 0, 800, 600} with the client corner at 10, 20 gives
    // {-10, -20, 790, 580}.
    FrameRect rect{f.x0 - c.x0, f.y0 - c.y0, f.x1 - c.x0, f.y1 - c.y0};
    backdrop->m_model = FrameModelQuad(rect, {0, 0}, {1, 1}, s_material);
    LoadView(root, true);
    GrModelCaptureView(backdrop->m_model);
    // The alpha comes from the elapsed time, so a backdrop rebuilt halfway through its fade goes
    // on from the same point.
    GrModelSetAlpha(backdrop->m_model, FrameContentBackdropAlpha(backdrop->m_elapsed));
    // Needed even when there was no old model: the new one gets into the command list only when
    // that is built again.
    FrameCacheDropCommands();
}

void FrameContentRebuild(FrameRecord *frame) {
    FrameContentPart &part = frame->m_content;
    FramePaintData paint = FrameContentPaintRecord(frame);
    const FrameRect &f = frame->m_rect.m_frame;
    // A hidden or empty frame gives up its models, but m_invalid keeps its bits, so the layers are
    // still marked when the frame is next queued.
    if (IsInvisibleInTree(frame) || f.x0 >= f.x1 || f.y0 >= f.y1) {
        ReleaseLayers(frame, 0xffffffff);
        return;
    }
    u32 mask = part.m_invalid;
    ReleaseLayers(frame, mask);
    // From here until the reset at the end, FrameContentAddModels accepts exactly these layers.
    // Their old models are already released, so new ones do not pile up on them.
    s_layerInvalid = mask;
    // Cleared before any procedure runs, so that bits found here afterwards must have been set
    // during the rebuild.
    part.m_invalid = 0;
    paint.layers = mask;
    u32 id = frame->m_msg.m_id;
    if (mask & 1) {
        if (part.m_backdrop) BuildBackdropModel(part.m_backdrop);
        FrameAddContentData add{0, 0, paint.frame, 0, nullptr};
        FrameMsgSend(frame, FRAME_MSG_ADD_CONTENT, &add, nullptr);
    }
    // The procedure may have destroyed the frame while adding content. The id was saved
    // beforehand, and it must still lead to the same record before the frame is touched again.
    if (FrameIdIsValid(id) && FrameFromId(id) == frame) FrameMsgSend(frame, FRAME_MSG_PAINT, &paint, nullptr);
    if (FrameIdIsValid(id) && FrameFromId(id) == frame) {
        // The views are captured last, since the models exist only after both messages.
        FrameContentCaptureViews(frame, mask);
        if (part.m_invalid)
            LogPrintfA(1, "Frame: Cyclical model invalidation detected (layers:%u)", part.m_invalid);
    }
    s_layerInvalid = 0;
}

// Applies opacity o to the frame and, multiplied by their own, to its children (popups and overlays
// start their own products). False when the frame went away.
bool FrameContentApplyOpacity(FrameRecord *frame, float o) {
    u32 id = frame->m_msg.m_id;
    u32 a = AlphaOf(o);
    FrameRequestDraw();
    bool transparent = (frame->m_state & FRAME_STATE_TRANSPARENT) != 0;
    // The state changes only when its bit disagrees with the rounded alpha. The change may run
    // procedures, hence the id check that follows.
    if (transparent != (a == 0)) FrameStateChange(frame, 0, 0, FRAME_STATE_TRANSPARENT);
    if (!FrameIdIsValid(id) || FrameFromId(id) != frame) return false;
    // Such a frame is told its opacity and sets its own models; FrameContentAddModels leaves their
    // alpha alone as well.
    if (frame->m_state & FRAME_STATE_CUSTOM_OPACITY) {
        float value = o;
        FrameMsgSend(frame, FRAME_MSG_OPACITY, &value, nullptr);
        if (!FrameIdIsValid(id) || FrameFromId(id) != frame) return false;
    } else {
        FrameContentPart &part = frame->m_content;
        for (u32 layer = 0; layer < part.m_layers.Count(); ++layer) {
            if (FrameContentLayer *models = part.m_layers[layer]) {
                for (u32 i = 0; i < models->m_models.Count(); ++i) GrModelSetAlpha(models->m_models[i], a);
            }
        }
    }
    // The ids are gathered first, because procedures called for one child may destroy or move
    // others while the list is being walked.
    TArray<u32> children{16};
    for (FrameRelation *c = frame->m_relation.m_childList.Head(); c;
         c = frame->m_relation.m_childList.Next(c)) {
        if (c->m_frame && !(c->m_frame->m_styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)))
            children.Add(c->m_frame->m_msg.m_id);
    }
    for (u32 i = 0; i < children.Count(); ++i) {
        if (!FrameIdIsValid(children[i])) continue;
        FrameRecord *child = FrameFromId(children[i]);
        // With o at 0.5 and a child's own opacity at 0.5 the child gets 0.25, which is alpha 64.
        FrameContentApplyOpacity(child, std::clamp(child->m_content.m_opacity * o, 0.0f, 1.0f));
    }
    return true;
}

void ApplyEffective(FrameRecord *frame) {
    FrameContentApplyOpacity(frame, FrameContentEffectiveOpacity(frame));
}

// The inverse of the interpolation in FrameContentUpdate: fading from 0 to 1 in 2 seconds, an
// opacity of 0.25 stands at 0.5 seconds. Without a duration or a difference there is nothing to
// divide by, and the full duration marks the fade as finished.
float FrameContentFadeElapsed(const FrameContentPart &part, float opacity) {
    if (part.m_fadeDuration > 0 && part.m_fadeSource != part.m_fadeTarget)
        return part.m_fadeDuration * (opacity - part.m_fadeSource) / (part.m_fadeTarget - part.m_fadeSource);
    return part.m_fadeDuration;
}

void StateHook(FrameRecord *frame, u32 newState, u32 changed) {
    FrameContentOnStateChange(frame, newState, changed);
}

void RectsChanged(FrameRecord *frame, bool sizeChanged, bool clientSizeChanged, bool clientMoved,
                  bool viewChanged) {
    FrameRequestDraw();
    // A new size means new models for every layer, while a mere move, handled last, only captures
    // the views of the existing ones again.
    if (sizeChanged) FrameContentInvalidate(frame, 0, 0);
    if (clientSizeChanged) {
        FrameContentInvalidate(frame, 2, 0);
    } else if (!sizeChanged && (clientMoved || viewChanged)) {
        FrameContentInvalidate(frame, 3, 0);
    }
}

// FrameDefProc's answer to FRAME_MSG_ADD_CONTENT: a quad of the layer's colour over the rect snapped to
// the pixel grid.
i32 DefaultContent(u32 frameId, const FrameAddContentData &add, u32 argb) {
    if (!FrameIdIsValid(frameId)) return 0;
    FrameRecord *frame = FrameFromId(frameId);
    FrameRect r{FrameSnapToPixel(add.rect.x0), FrameSnapToPixel(add.rect.y0), FrameSnapToPixel(add.rect.x1),
                FrameSnapToPixel(add.rect.y1)};
    HGrMaterial material = GrMaterialCreateSolidColorFlags(argb, 0x3e0, 0);
    HGrModel model = FrameModelQuad(r, {0, 0}, {1, 1}, material);
    HandleClose(material);
    // When the caller asks for the model, the layer takes a duplicate and the caller gets this
    // handle to close; otherwise the layer takes over the handle itself.
    FrameContentAddModels(frame, 1, &model, add.layer, add.model ? 0 : 1);
    if (add.model) *add.model = model;
    return 1;
}

// A modal frame gets its backdrop record here; the model follows when layer 0 is rebuilt.
void CreateStep(FrameRecord *frame) {
    if (frame->m_styles & FRAME_STYLE_MODAL) FrameContentAddBackdrop(frame);
}

const FrameContentProcs s_procs = {StateHook,           RectsChanged,     DefaultContent,
                                   FrameContentDestroy, FrameContentInit, CreateStep};

} // namespace

void FrameContentLoadView(const FrameRecord *frame, bool clientView) {
    LoadView(frame, clientView);
}

void FrameContentRegister() {
    g_frameContentSeam.Register(&s_procs);
}

void FrameContentInit(FrameRecord *frame) {
    FrameContentPart &part = frame->m_content;
    // A set owner marks the part as started; FrameContentDestroy and FrameContentOnStateChange do
    // nothing without it.
    part.m_owner = frame;
    part.m_fadeDuration = part.m_fadeElapsed = 0;
    part.m_fadeFlags = 0;
    part.m_fadeSource = part.m_fadeTarget = 0;
    // Every layer starts out invalid and the frame is queued, so the first update builds it
    // completely.
    part.m_invalid = 0xffffffff;
    part.m_opacity = 1;
    s_rebuildQueue.LinkTail(&part);
}

void FrameContentAddBackdrop(FrameRecord *frame) {
    FrameContentPart &part = frame->m_content;
    if (part.m_backdrop) return;
    // The count is raised after the test, so only the step from 0 to 1 creates the material.
    if (!s_backdropCount++) {
        HGrTexture texture = GrTextureCreateSolidColorFlags(BACKDROP_COLOR, 0);
        const u32 op = 7, texFlags = 0x12;
        s_material =
            GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, FRAME_MODEL_MATERIAL_FLAGS, 10);
        HandleClose(texture);
    }
    part.m_backdrop = NEW(FrameBackdrop);
    // The list holds the backdrops still fading in; FrameContentUpdate unlinks each one when its
    // fade is over, while the frame goes on owning it.
    s_backdropList.LinkTail(part.m_backdrop);
}

void FrameContentDestroy(FrameRecord *frame) {
    FrameContentPart &part = frame->m_content;
    if (!part.m_owner) return; // never started (the frame core ran without this module)
    ReleaseLayers(frame, 0xffffffff);
    if (FrameBackdrop *backdrop = part.m_backdrop) {
        if (backdrop->m_model) {
            FrameCacheDropCommands();
            HandleClose(backdrop->m_model);
        }
        delete backdrop; // unlinks it
        part.m_backdrop = nullptr;
        ASSERT(s_backdropCount);
        if (!--s_backdropCount) {
            HandleClose(s_material);
            s_material = nullptr;
        }
    }
    // This takes the frame out of the fade list or the destroy list, whichever it is in. Both
    // lists and the queue would otherwise point into a dead record.
    part.m_fadeLink.Unlink();
    part.m_queueLink.Unlink();
    for (u32 i = 0; i < part.m_layers.Count(); ++i) delete part.m_layers[i];
    part.m_layers.Clear();
    if (s_caretOwner == frame) s_caretOwner = nullptr;
}

// Appends models to a layer of the frame being rebuilt. A nonzero take hands the caller's handles
// over to the layer; with 0 the layer gets duplicates and the caller still has to close its own.
void FrameContentAddModels(FrameRecord *frame, u32 count, const HGrModel *models, u32 layer, u32 take) {
    ASSERTMSG(count, "modelCount");
    ASSERTMSG(models, "models");
    ASSERTMSG(layer < 32 && (s_layerInvalid & 1u << layer), "s_layerInvalid & 1 << layer");
    FrameContentPart &part = frame->m_content;
    while (part.m_layers.Count() <= layer) part.m_layers.Add(nullptr);
    // The array is filled with nulls up to the layer: a first model in layer 7 gives 8 entries,
    // and only the last has an object.
    if (!part.m_layers[layer]) part.m_layers[layer] = NEW(FrameContentLayer);
    TArray<HGrModel> &list = part.m_layers[layer]->m_models;
    u32 first = list.Count();
    for (u32 i = 0; i < count; ++i) list.Add(take ? models[i] : (HGrModel)HandleDuplicate(models[i]));
    if (!(frame->m_state & FRAME_STATE_CUSTOM_OPACITY)) {
        u32 a = AlphaOf(FrameContentEffectiveOpacity(frame));
        // Full opacity is skipped, which relies on new models starting out opaque. The loop begins
        // at first, so models added earlier are not touched.
        if (a != 255) {
            for (u32 i = first; i < list.Count(); ++i) GrModelSetAlpha(list[i], a);
        }
    }
    FrameCacheDropCommands();
    // Caret models start hidden unless this frame has the caret and the blink is in its visible
    // half; SetLayerVisible shows them later.
    if (layer == CARET_LAYER && !(s_caretOwner == frame && s_caretVisible)) {
        for (u32 i = first; i < list.Count(); ++i) GrModelSetVisible(list[i], 0);
    }
}

// Elements 0 and 2 rebuild every layer, 1 and 3 only capture the views again, at once and without
// queueing, and 4 rebuilds the layers in mask, which the others ignore.
void FrameContentInvalidate(FrameRecord *frame, u32 element, u32 mask) {
    switch (element) {
    case 0:
    case 2: FrameContentInvalidateMask(frame, 0xffffffff); break;
    case 1:
    case 3:
        FrameContentCaptureViews(frame, FRAME_VIEW_LAYERS | CLIENT_VIEW_LAYERS);
        // The backdrop covers the screen from the root's view; it moves with nothing.
        break;
    case 4: FrameContentInvalidateMask(frame, mask); break;
    default: FATAL("No valid case for switch variable 'element'");
    }
}

// Marks the layers and queues the frame; the models stay in use until the rebuild. An empty mask
// is not allowed, as it would queue a rebuild of nothing.
void FrameContentInvalidateMask(FrameRecord *frame, u32 mask) {
    ASSERTMSG(mask, "layerFlags");
    frame->m_content.m_invalid |= mask;
    s_rebuildQueue.LinkTail(&frame->m_content);
}

// Goes through the whole child list, popups and overlays included, and queues children ahead of
// their parent.
void FrameContentInvalidateTree(FrameRecord *frame) {
    for (FrameRelation *c = frame->m_relation.m_childList.Head(); c;
         c = frame->m_relation.m_childList.Next(c)) {
        if (c->m_frame) FrameContentInvalidateTree(c->m_frame);
    }
    FrameContentInvalidateMask(frame, 0xffffffff);
}

void FrameContentSetOpacity(FrameRecord *frame, float opacity) {
    ASSERTMSG(opacity >= 0.0f, "opacity >= 0.0f");
    ASSERTMSG(opacity <= 1.0f, "opacity <= 1.0f");
    FrameContentPart &part = frame->m_content;
    if (part.m_opacity == opacity) return;
    part.m_opacity = opacity;
    // A running fade is moved to the point where it would have had this opacity, so it continues
    // from there instead of jumping back at the next update.
    if (part.m_fadeLink.IsLinked()) part.m_fadeElapsed = FrameContentFadeElapsed(part, opacity);
    ApplyEffective(frame);
}

// The flag 4 sets the opacity to source at once, 2 takes the key focus from the frame when the
// fade ends, and 1 destroys the frame after the end.
void FrameContentFade(FrameRecord *frame, float source, float target, float seconds, u32 flags) {
    ASSERTMSG(seconds >= 0.0f, "seconds >= 0.0f");
    ASSERTMSG(source >= 0.0f, "sourceOpacity >= 0.0f");
    ASSERTMSG(source <= 1.0f, "sourceOpacity <= 1.0f");
    ASSERTMSG(target >= 0.0f, "targetOpacity >= 0.0f");
    ASSERTMSG(target <= 1.0f, "targetOpacity <= 1.0f");
    FrameContentPart &part = frame->m_content;
    u32 id = frame->m_msg.m_id;
    if (flags & 4) {
        part.m_opacity = source;
        ApplyEffective(frame);
        if (!FrameIdIsValid(id) || FrameFromId(id) != frame) return;
    }
    part.m_fadeDuration = seconds;
    part.m_fadeFlags = flags;
    part.m_fadeSource = source;
    part.m_fadeTarget = target;
    // The fade starts from the present opacity: from 0 to 1 in 2 seconds with m_opacity at 0.75,
    // elapsed begins at 1.5 and half a second remains. An opacity short of source gives a negative
    // elapsed time, so the fade runs longer at the same speed.
    if (seconds > 0 && target != source)
        part.m_fadeElapsed = seconds * (part.m_opacity - source) / (target - source);
    else
        part.m_fadeElapsed = seconds;
    s_fadeList.LinkTail(&part);
}

void FrameContentOnStateChange(FrameRecord *frame, u32 newState, u32 changed) {
    if (!frame->m_content.m_owner) return;
    // Gaining the focus restarts the blink, so the caret stays visible for a full half period
    // first.
    if (changed & FRAME_STATE_KEY_FOCUS) {
        bool focus = (newState & FRAME_STATE_KEY_FOCUS) != 0;
        SetLayerVisible(frame, CARET_LAYER, focus);
        s_caretVisible = true;
        s_caretTimer = 0;
        s_caretOwner = focus ? frame : nullptr;
    }
    // The whole subtree is queued, since hiding or showing a frame decides whether its descendants
    // keep their models.
    if (FrameStateVisibilityChanged(newState, changed)) FrameContentInvalidateTree(frame);
}

// Adds a layer's models without duplicating them, the backdrop ahead of layer 0's own. False means
// that no layer entries exist from this one on, which lets the cache stop early.
bool FrameContentCollectLayer(FrameRecord *frame, u32 layer, TArray<HGrModel> *list) {
    FrameContentPart &part = frame->m_content;
    if (layer == 0 && part.m_backdrop && part.m_backdrop->m_model) list->Add(part.m_backdrop->m_model);
    if (layer >= part.m_layers.Count()) return false;
    if (FrameContentLayer *models = part.m_layers[layer])
        list->AddCount(models->m_models.Ptr(), models->m_models.Count());
    return true;
}

void FrameContentUpdate(float dt) {
    // 1. Rebuilds, including frames queued while the pass runs.
    while (FrameContentPart *part = s_rebuildQueue.Head()) {
        // Unlinked before the rebuild, so that an invalidation during it can queue the frame
        // again. A procedure must not invalidate its frame at every paint, or this loop would not
        // end.
        s_rebuildQueue.Unlink(part);
        FrameContentRebuild(part->m_owner);
    }
    // 2. Frames whose fade ended at the last update.
    while (FrameContentPart *part = s_destroyList.Head()) {
        s_destroyList.Unlink(part);
        FrameDestroyRecord(part->m_owner);
    }
    // 3. Caret blink.
    s_caretTimer += dt;
    // At most one change per update, however long dt is, and the timer starts again from 0.
    if (s_caretTimer > CARET_HALF_PERIOD) {
        if (s_caretOwner) SetLayerVisible(s_caretOwner, CARET_LAYER, !s_caretVisible);
        s_caretVisible = !s_caretVisible;
        s_caretTimer = 0;
    }
    // 4. Fades. Procedures told of the opacity may end fades or destroy frames: walk by id.
    TArray<u32> fading{16};
    for (FrameContentPart *part = s_fadeList.Head(); part; part = s_fadeList.Next(part))
        fading.Add(part->m_owner->m_msg.m_id);
    for (u32 i = 0; i < fading.Count(); ++i) {
        if (!FrameIdIsValid(fading[i])) continue;
        FrameRecord *frame = FrameFromId(fading[i]);
        FrameContentPart &part = frame->m_content;
        // A procedure called for an earlier frame of this walk may have ended this fade.
        if (!part.m_fadeLink.IsLinked()) continue;
        part.m_fadeElapsed += dt;
        // A fade without duration goes straight to its target and avoids the division. From 1 to 0
        // in 2 seconds, an elapsed 0.5 gives 1 - 1 * 0.25, or 0.75; the cap at 1 stops a late
        // update from overshooting.
        float opacity =
            part.m_fadeDuration <= 0
                ? part.m_fadeTarget
                : part.m_fadeSource + (part.m_fadeTarget - part.m_fadeSource) *
                                          std::min(part.m_fadeElapsed / part.m_fadeDuration, 1.0f);
        part.m_opacity = opacity;
        u32 id = fading[i];
        ApplyEffective(frame);
        if (!FrameIdIsValid(id) || FrameFromId(id) != frame) continue;
        if (part.m_fadeElapsed >= part.m_fadeDuration) {
            if (part.m_fadeFlags & 2) {
                g_frameInputSeam.Get()->takeKeyFocus(frame);
                if (!FrameIdIsValid(id) || FrameFromId(id) != frame) continue;
            }
            // Linking to the destroy list also leaves the fade list. The frame itself goes in the
            // second step of the next update, outside this walk.
            if (part.m_fadeFlags & 1)
                s_destroyList.LinkTail(&part);
            else
                part.m_fadeLink.Unlink();
        }
    }
    // 5. Backdrops fading in.
    for (FrameBackdrop *backdrop = s_backdropList.Head(); backdrop;) {
        // Read before the unlinking below, after which the backdrop no longer leads to its
        // neighbour.
        FrameBackdrop *next = s_backdropList.Next(backdrop);
        backdrop->m_elapsed += dt;
        FrameRequestDraw();
        // The model is missing until layer 0 has been rebuilt; the time runs on meanwhile.
        if (backdrop->m_model)
            GrModelSetAlpha(backdrop->m_model, FrameContentBackdropAlpha(backdrop->m_elapsed));
        if (backdrop->m_elapsed >= BACKDROP_FADE) backdrop->m_link.Unlink();
        backdrop = next;
    }
}

// Multiplies the opacities from the frame upwards, up to and including the first popup or overlay:
// a popup at 0.5 under a parent at 0.5 stays at 0.5.
float FrameContentEffectiveOpacity(const FrameRecord *frame) {
    float o = 1;
    for (; frame; frame = FrameParentOf(frame)) {
        o *= frame->m_content.m_opacity;
        if (frame->m_styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)) break;
    }
    return std::clamp(o, 0.0f, 1.0f);
}

// Rises fast and then levels off: age 0 gives 0, 0.125 gives 38 and 0.25 or more gives 51, a fifth
// of full alpha. The factor 4 is 1 / BACKDROP_FADE, so the two must change together.
u32 FrameContentBackdropAlpha(float age) {
    float c = std::max(0.0f, (BACKDROP_FADE - age) * 4);
    return (u32)std::lround((0.2f - 0.2f * c * c) * 255.0f);
}

// All rects are relative to the client corner. A frame {100, 100, 300, 200} with the client rect
// {105, 120, 295, 195} gives width 190, height 75 and a frame rect of {-5, -20, 195, 80}.
FramePaintData FrameContentPaintRecord(FrameRecord *frame) {
    const FrameRect &c = frame->m_rect.m_client, &f = frame->m_rect.m_frame;
    FramePaintData paint{};
    paint.layers = frame->m_content.m_invalid;
    paint.width = c.x1 - c.x0;
    paint.height = c.y1 - c.y0;
    paint.client = {0, 0, paint.width, paint.height};
    paint.frame = {f.x0 - c.x0, f.y0 - c.y0, f.x1 - c.x0, f.y1 - c.y0};
    g_frameInputSeam.Get()->nonClientState(frame, &paint.nonClientClick, &paint.nonClientTrack);
    return paint;
}

u32 FrameContentBackdropCount() {
    return s_backdropCount;
}

bool FrameContentHasMaterial() {
    return s_material != nullptr;
}

FrameRecord *FrameContentGetCaretOwner() {
    return s_caretOwner;
}

// Counts by walking the queue, so the cost grows with its length.
u32 FrameContentQueueCount() {
    u32 count = 0;
    for (FrameContentPart *p = s_rebuildQueue.Head(); p; p = s_rebuildQueue.Next(p)) ++count;
    return count;
}
