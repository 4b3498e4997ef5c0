// The card selector of the select screen: one card per slot in the pregame's card carousel, each character
// card holding its record and a reference on the character's preview; the carousel's choices become
// selections of the screen.
#include "game/ui/char/chapi.h"
#include "game/ui/char/chint.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/gr/dx9/dxadapter.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/model/model.h"
#include "game/const/constmission.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uiart.h"
#include "game/ui/uicardselect.h"
#include "game/ui/uiseam.h"

#include "game/ui/char/chmodel.h"

#include <cmath>
#include <cstring>

namespace {

constexpr u32 CHILD_CAROUSEL = 0;
constexpr u32 FILE_EMPTY_CARD = 164398;
constexpr u32 EMPTY_TEXTURE_FLAGS = 0x20;

constexpr u32 TARGETS = 8;
constexpr u32 TARGET_SIZE = 128;
constexpr u32 ACTION_POINT_CAMERA = 39456;
constexpr GrVec3 NO_POINT_TARGET{0, 0, -60};
constexpr GrVec3 EYE_OFFSET{0, 77.07708f, 27.727728f};
constexpr f32 FIELD_OF_VIEW = 0.21055f;
constexpr f32 NEAR_DISTANCE = 1000;
constexpr u32 FILE_STRIP = 200570;
constexpr f32 STRIP_HEIGHT = 256, STRIP_CAP = 502;

// Card pictures by the region of the character's last map.
constexpr u32 s_regionPictures[] = {164400, 164406, 164414, 164418, 164410, 164402, 164422, 164404, 164420,
                                    164408, 164416, 164412, 256676, 256674, 256670, 256672, 256678, 283980,
                                    283986, 283982, 283984, 293931, 256674, 283984, 164412, 164400, 164400};
// The table has 27 entries, so valid regions run from 0 to 26.
constexpr u32 REGIONS = sizeof(s_regionPictures) / sizeof(s_regionPictures[0]);
// Used when the record does not decode, or when its map or region is out of range; entry 7 is
// picture 164404.
constexpr u32 DEFAULT_REGION = 7;

// Builds a material with a single layer: the three pointers passed on are to single values, so the
// layer count must stay 1. The caller keeps its own texture handle and still has to close it.
HGrMaterial OneLayerMaterial(HGrTexture texture, u32 materialFlags, u32 sortOrder) {
    const u32 op = 0, layerValue = 0x180;
    return GrMaterialCreate(1, &texture, &op, &layerValue, nullptr, nullptr, materialFlags, sortOrder);
}

// The texture handle is closed once the material is built, so the caller owns nothing but the
// returned material.
HGrMaterial CardMaterial(u32 fileId, u32 textureFlags, u32 materialFlags) {
    HGrTexture texture = GrTextureLoad(UiArtFile(fileId), textureFlags);
    HGrMaterial material = OneLayerMaterial(texture, materialFlags, 0);
    HandleClose(texture);
    return material;
}

// Owns its background handle and one reference on the preview, both released in DestroyCard. The
// two arrays are scratch space for RenderCard, which empties and refills them on each call, so
// their contents mean nothing between renders.
struct UiCharCard {
    HGrModel background = nullptr;
    UiCharModel *preview = nullptr;
    GcCharacterInfo record;
    TArray<HGrModel> renderList{64};
    TArray<GrVec3> points{21};
};

u32 RegionOf(const GcCharacterInfo &record) {
    UiChSummary summary;
    // The order of the tests matters: mapId is read after a successful decode, and the bound is
    // checked before the id is used for the table lookup. A record in the short stored form
    // decodes with mapId 0 and so takes the region of map 0.
    if (!UiChSummaryDecodeRecord(record, &summary, nullptr) || summary.mapId >= UI_CH_MAPS) return DEFAULT_REGION;
    const u32 region = ConstMissionGetClientData(summary.mapId)->loadingArt;
    return region < REGIONS ? region : DEFAULT_REGION;
}

// The card's background: the region's picture on a quad that always fills the target.
HGrModel CardBackground(const GcCharacterInfo &record) {
    // The region is bounded by RegionOf, so the table index needs no further check here. The
    // caller owns the returned quad and must close it.
    HGrTexture texture = GrTextureLoad(UiArtFile(s_regionPictures[RegionOf(record)]), 0);
    HGrMaterial material = OneLayerMaterial(texture, 0x1c0, 1);
    HGrModel quad = GrModelCreateQuad({-1, -1, 1, 1}, 0, 1, material);
    HandleClose(material);
    HandleClose(texture);
    // The quad's view is captured once, here, under its own orthographic projection spanning -1 to
    // 1. The three stacks are pushed first and popped afterwards so that the caller's transforms
    // survive, and the identity world must be in place before the model takes its transform.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(quad, 0);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, {-1, -1, 1, 1}, 1);
    GrModelCaptureViewArray(1, &quad);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return quad;
}

// A card's index in m_cards is also its index in the carousel, and messages in both directions
// rely on that. Add therefore appends to both, Remove leaves a null entry instead of closing the
// gap, and clearing empties both. A null entry stands for an empty slot.
class UiCharSelector final : public UiCtlInstance {
public:
    TArray<UiCharCard *> m_cards{64};
    HGrMaterial m_emptyMaterial = nullptr;
    // Index of the target used last; OnRender advances it before use, so the first card drawn gets
    // target 1, and target 0 follows target 7.
    u32 m_nextTarget = 0;
    HGrMaterial m_targetMaterials[TARGETS] = {};
    HGrTexture m_targets[TARGETS] = {};
    // Either 0 or 1, and 1 only when the whole set of targets was made; OnRender does nothing
    // while it is 0.
    u32 m_hasTargets = 0;

    UiCharSelector() { MakeTargets(); }
    ~UiCharSelector() override {
        DestroyCards();
        if (m_emptyMaterial) HandleClose(m_emptyMaterial);
        CloseTargets();
    }
    // Accepts a partly filled set, as left by a failed MakeTargets, and nulls the entries so that
    // the destructor can call it again without closing a handle twice.
    void CloseTargets() {
        for (u32 i = 0; i < TARGETS; ++i) {
            if (m_targetMaterials[i]) HandleClose(m_targetMaterials[i]);
            if (m_targets[i]) HandleClose(m_targets[i]);
            m_targetMaterials[i] = nullptr;
            m_targets[i] = nullptr;
        }
    }
    // Eight small render targets, used in turn by the cards in view; none without render-target textures.
    void MakeTargets() {
        m_hasTargets = (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & DX_CAPS_RENDER_TARGET_TEXTURES) ? 1 : 0;
        if (!m_hasTargets) return;
        bool flushed = GrDeviceFlush(nullptr);
        for (u32 i = 0; i < TARGETS && flushed; ++i) {
            m_targets[i] = GrTextureCreateRenderTarget({TARGET_SIZE, TARGET_SIZE}, 0);
            GrDeviceSetRenderTarget(nullptr, m_targets[i], false);
            // Flushing with the new target bound tests whether the device accepts it. The first
            // missing texture or failed flush ends the loop, and the set is then dropped as a
            // whole.
            flushed = m_targets[i] && GrDeviceFlush(nullptr);
            if (flushed) m_targetMaterials[i] = OneLayerMaterial(m_targets[i], 0x180, 0);
        }
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
        // The flush stands on the left of the && so that it runs even after a failed loop, once
        // the default target has been restored.
        flushed = GrDeviceFlush(nullptr) && flushed;
        if (!flushed) CloseTargets();
        m_hasTargets = flushed ? 1 : 0;
    }
    // Redraws the cards in view and hands the carousel the material of the target just drawn.
    // Empty slots are skipped and keep the empty-card material they were given in Add or Remove.
    void OnRender(void *) override {
        if (!FrameIsVisible(m_frameId) || !m_hasTargets) return;
        for (u32 i = 0; i < m_cards.Count(); ++i) {
            UiCharCard *card = m_cards[i];
            if (!card) continue;
            // Starts at 0, so a card counts as out of view unless the carousel answers otherwise.
            u32 inView = 0;
            FrameSendMessage(Carousel(), UI_CARD_MSG_IS_IN_VIEW, (void *)(unsigned_ptr)i, &inView);
            if (!inView) continue;
            // Targets belong to no card; they rotate, so up to eight cards in view during one
            // render get different targets. The material has to be sent again after each draw
            // because a card's target changes from frame to frame.
            m_nextTarget = (m_nextTarget + 1) % TARGETS;
            RenderCard(card, m_targets[m_nextTarget]);
            UiCardSelectMaterial material = {i, m_targetMaterials[m_nextTarget]};
            FrameSendMessage(Carousel(), UI_CARD_MSG_SET_MATERIAL, &material, nullptr);
        }
    }
    // Draws one card into the given target: aims the camera, captures the preview's models under
    // it, adds the background, then renders with the target bound. The transform stacks and the
    // default render target are restored before returning.
    void RenderCard(UiCharCard *card, HGrTexture target) {
        card->points.SetCount(0);
        if (card->preview) card->preview->GetActionPoint(ACTION_POINT_CAMERA, &card->points, nullptr);
        // Without a preview or an action point the camera aims at the fixed target, which puts the
        // eye at (0, 77.07708, -32.272272).
        const GrVec3 at = card->points.Count() ? card->points[0] : NO_POINT_TARGET;
        const GrVec3 eye{at.x + EYE_OFFSET.x, at.y + EYE_OFFSET.y, at.z + EYE_OFFSET.z};
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        // Up is negative z, so the positive z of EYE_OFFSET places the eye lower than the point it
        // looks at.
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, at, {0, 0, -1});
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        // Half the window's extent at NEAR_DISTANCE, from half the angle: 1000 * tan(0.105275) is
        // about 105.7. The same value serves both axes because the target is square.
        const f32 half = NEAR_DISTANCE * std::tan(FIELD_OF_VIEW / 2);
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, {-half, -half, half, half}, NEAR_DISTANCE);
        // Both conversions depend on the view and projection set just above, so they must come
        // after them. The model code gets the centre of the screen and the direction through it as
        // its view.
        const GrVec3 centre = GrTransformScreenToWorld(0, 0, false);
        const GrVec3 direction = GrTransformScreenToWorldDir(0, 0);
        ModelSetView(centre.x, centre.y, centre.z, direction.x, direction.y, direction.z);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        card->renderList.SetCount(0);
        if (card->preview) card->preview->AppendModels(&card->renderList);
        if (card->renderList.Count()) GrModelCaptureViewArray(card->renderList.Count(), card->renderList.Ptr());
        // Added after the capture on purpose: the background already holds the orthographic view
        // from CardBackground, and capturing it here would put it under the perspective camera.
        // The list thus always has at least this one model to render.
        card->renderList.Add(card->background);
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, target, true);
        GrDeviceClear(nullptr, 2, 0);
        GrDeviceRenderModels(nullptr, card->renderList.Count(), card->renderList.Ptr(), 0);
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
        GrDeviceFlush(nullptr);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    void OnPaint(void *data) override {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (!(paint.layers & 1)) return;
        // A new strip is built to the frame's current size on each paint of this layer, and the
        // local handle is closed once the frame has been given the model.
        HGrModel strip = UiCharSelectorStrip(paint.width, paint.height);
        FrameAddModels(m_frameId, 1, &strip, 0);
        HandleClose(strip);
    }
    u32 Carousel() const { return FrameGetChild(m_frameId, CHILD_CAROUSEL); }
    void OnCreate(void *) override {
        // Must exist before the first Add, which passes it to the carousel as the new card's
        // picture.
        m_emptyMaterial = CardMaterial(FILE_EMPTY_CARD, EMPTY_TEXTURE_FLAGS, 0x180);
        UiCardSelectParams params = {0.4f, 0.4f, 0.0f, 1.0f, 1.0f, 8};
        FrameCreate(m_frameId, 128, CHILD_CAROUSEL, UiCardSelectProc, &params, nullptr);
        // OnRender depends on this registration for the frame's render message.
        FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER);
    }
    void OnShow(void *data) override {
        if (data) FrameSendMessage(Carousel(), UI_CARD_MSG_RESTART_FADE, nullptr, nullptr);
    }
    // Translates the carousel's choice of an index into a name for the parent. An empty slot is
    // reported with a null name but a valid index. The choice lives on the stack and its name
    // points into the card, so the parent must copy what it wants to keep.
    void OnNotify(void *data) override {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode != CHILD_CAROUSEL || n.notifyId != UI_CARD_NOTIFY_CHOSEN) return;
        const UiCardSelectChosen &chosen = *(const UiCardSelectChosen *)n.value2;
        ASSERTMSG(chosen.index < m_cards.Count(), "index < m_cards.Count()");
        const UiCharCard *card = m_cards[chosen.index];
        UiCharSelectorChoice choice = {card ? card->record.name : nullptr, chosen.flag, (i32)chosen.index};
        FrameNotifyParent(m_frameId, 7, 0, (unsigned_ptr)&choice);
    }
    void DestroyCard(UiCharCard *card) {
        if (!card) return;
        if (card->preview) card->preview->Release();
        if (card->background) HandleClose(card->background);
        delete card;
    }
    void DestroyCards() {
        for (u32 i = 0; i < m_cards.Count(); ++i) DestroyCard(m_cards[i]);
        // Emptied at once, so that the destructor cannot release the same cards again after a
        // clear.
        m_cards.SetCount(0);
    }
    // Returns the index of the first card with this name, or -1. Empty slots are passed over, so
    // they can never be found by name.
    i32 Find(const wchar *name) const {
        for (u32 i = 0; i < m_cards.Count(); ++i)
            if (m_cards[i] && !StrCmp(m_cards[i]->record.name, name, GC_NAME_CHARS)) return (i32)i;
        return -1;
    }
    // A null note, or one without a record, adds an empty slot, which still takes an index and a
    // place in the carousel. The record is copied, and the preview gets a reference of its own, so
    // the note need not outlive the call.
    void Add(const UiCharSlotNote *note) {
        UiCharCard *card = nullptr;
        if (note && note->record) {
            card = NEW(UiCharCard);
            card->record = *note->record;
            card->preview = note->model;
            if (card->preview) card->preview->AddRef();
            card->background = CardBackground(card->record);
        }
        m_cards.Add(card);
        UiCardSelectAdd add = {1, m_emptyMaterial, 0, 0, 1, 1};
        FrameSendMessage(Carousel(), UI_CARD_MSG_ADD, &add, nullptr);
    }
    void Remove(const wchar *name) {
        const i32 index = Find(name);
        if (index < 0) return;
        DestroyCard(m_cards[(u32)index]);
        // The entry stays as null so that later indexes still match the carousel: removing card 1
        // of three leaves the last card at index 2. The carousel is then given the empty picture
        // in place of a render target.
        m_cards[(u32)index] = nullptr;
        UiCardSelectMaterial material = {(u32)index, m_emptyMaterial};
        FrameSendMessage(Carousel(), UI_CARD_MSG_SET_MATERIAL, &material, nullptr);
    }
    // Changes the name in the card's copy of the record, so later finds and choices use the new
    // one. An unknown old name is ignored, and the card keeps its index.
    void Rename(const CharRenameRecord &rename) {
        const i32 index = Find(rename.oldName);
        if (index >= 0) StrCopy(m_cards[(u32)index]->record.name, rename.newName, GC_NAME_CHARS);
    }
};

} // namespace

// The caller owns the returned model and must close it.
HGrModel UiCharSelectorStrip(f32 w, f32 h) {
    // Two caps of the art and a stretched middle; a frame narrower than two caps shows two mirrored halves.
    f32 split = STRIP_CAP, uSplit = STRIP_CAP / 512;
    // The switch comes at a width of 1004. At 1200 the edges are 0, 502, 698 and 1200; at 800 both
    // splits fall on 400 and the middle quad has no width.
    if (w - STRIP_CAP < STRIP_CAP) {
        split = w / 2;
        uSplit = split / STRIP_CAP;
    }
    struct Vertex {
        f32 x, y, z, u, v;
    };
    const f32 top = h - STRIP_HEIGHT, vTop = 511.0f / 512, vBottom = 1.0f / 512;
    const f32 xs[4] = {0, split, w - split, w};
    // The u values rise to the split and fall back again, which mirrors the right cap. Across the
    // middle u is constant, so one column of the picture is stretched over it.
    const f32 us[4] = {1.0f / 1024, uSplit, uSplit, 0};
    Vertex vertices[8];
    for (u32 i = 0; i < 4; ++i) {
        vertices[2 * i] = {xs[i], top, 0, us[i], vTop};
        vertices[2 * i + 1] = {xs[i], h, 0, us[i], vBottom};
    }
    // Even vertices lie on the top edge and odd ones on the bottom. Six indices make each of the
    // three quads; the left one is the triangles 0, 2, 3 and 0, 3, 1.
    const u16 indices[18] = {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3, 4, 6, 7, 4, 7, 5};
    HGrGeoset geoset = GrGeosetCreate(8, 0x101, vertices, 18, indices, 0);
    HGrTexture texture = GrTextureLoad(UiArtFile(FILE_STRIP), 0x30);
    const u32 op = 7, layerValue = 0x192;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerValue, nullptr, nullptr, 0x3e0, 0);
    const void *geometry[1] = {geoset};
    HGrModel model = GrModelCreate(1, geometry, &material, nullptr, nullptr);
    HandleClose(material);
    HandleClose(texture);
    HandleClose(geoset);
    // The model takes its transform under an identity world, so the vertices stay in frame
    // coordinates whatever world the caller has set; the pop brings the caller's back.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return model;
}

i32 UiCharSelectorProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // The range test relies on the selector's message ids being consecutive, from ADD to RENAME.
    // These messages return 1 here; everything else goes to the shared control procedure, which
    // leads to the On... handlers.
    if (hdr.msgId >= UI_CHAR_SELECTOR_MSG_ADD && hdr.msgId <= UI_CHAR_SELECTOR_MSG_RENAME) {
        UiCharSelector *s = UiCtlInstanceFromMsg<UiCharSelector>(hdr);
        switch (hdr.msgId) {
        case UI_CHAR_SELECTOR_MSG_ADD: s->Add((const UiCharSlotNote *)data); break;
        case UI_CHAR_SELECTOR_MSG_CLEAR:
            // The carousel and m_cards are emptied together, or their indexes would no longer
            // match.
            FrameSendMessage(s->Carousel(), UI_CARD_MSG_CLEAR, nullptr, nullptr);
            s->DestroyCards();
            break;
        case UI_CHAR_SELECTOR_MSG_SELECT: {
            const i32 index = data ? s->Find((const wchar *)data) : -1;
            // A name that is not found leaves the selection alone, while a null name is passed on
            // as index 0xFFFFFFFF.
            if (data && index < 0) break;
            FrameSendMessage(s->Carousel(), UI_CARD_MSG_SELECT, (void *)(unsigned_ptr)(u32)index, nullptr);
            break;
        }
        case UI_CHAR_SELECTOR_MSG_GET: {
            i32 selected = -1;
            FrameSendMessage(s->Carousel(), UI_CARD_MSG_GET_SELECTED, nullptr, &selected);
            if (out) *(i32 *)out = selected;
            break;
        }
        case UI_CHAR_SELECTOR_MSG_REMOVE: s->Remove((const wchar *)data); break;
        case UI_CHAR_SELECTOR_MSG_RENAME: s->Rename(*(const CharRenameRecord *)data); break;
        }
        return 1;
    }
    return UiCtlInstanceFrameProc<UiCharSelector>(hdr, data, out);
}
