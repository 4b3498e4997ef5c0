// The game's progress bars.
#include "game/ui/controls/uictlprogress.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlprogress.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgfmt.h"
#include "game/const/programmer/constcolor.h"
#include "game/ui/uiart.h"

#include <algorithm>
#include <cmath>

namespace {

// Texture op of the models: the texture's colour and alpha modulated by the model's.
constexpr u32 ART_MODE = 7;
// Same bits as the 0x1A that MaterialOver passes, so borders and fills are drawn with equal flags.
constexpr u32 BORDER_FLAGS = 26;
constexpr u32 FRAME_CONTENT_MATERIAL_FLAGS = 992;
// The frame system's render layer of interface models.
constexpr u32 MODEL_LAYER = 6;
constexpr u32 TEXT_COLOR = 0xFFF0F0F0;
constexpr u32 TEXT_LAYOUT = 21; // centred both ways, one line
constexpr float TEXT_FIT = 0.85f;

// Indexed by skin: class registration reads one entry per action skin into sm_actionFillSources.
constexpr u32 ART_ACTION_SOURCES[4] = {205419, 205420, 205421, 205422};
// Indexed by ActionInstance::flashMode, so mode 0 and mode 1 differ only in the art they show.
constexpr u32 ART_ACTION_FLASH[2] = {205423, 205425};
constexpr u32 ART_ACTION_BORDER = 205424;
constexpr u32 ART_FILL_BASE = 198581, ART_FILL_MARKER = 198582, ART_FILL_BORDER = 198583;
// Entry i becomes stat fill source i, for 0 to 9. Entry 7 is the secondary bar's and StatSourceOf
// does not hand it out for a skin.
constexpr u32 ART_STAT_SOURCES[10] = {205426, 205427, 205428, 205429, 205430,
                                      205431, 205432, 205433, 205434, 205436};
// One texture loaded eight times, each copy recoloured with a team's shift, giving stat fill
// sources 10 to 17.
constexpr u32 ART_STAT_TEAM = 205435;
constexpr u32 ART_STAT_BORDER = 205438, ART_STAT_BORDER_WIDE = 205437;
constexpr u32 ART_STAT_MARKER_0 = 205439, ART_STAT_MARKER_1 = 205440, ART_STAT_MARKER_BOTH = 205441;
constexpr u32 ART_RATE_ARROWS = 31522;

// The bar drawn when there is no fill source: the first colour up to the value, the second for the
// remainder.
constexpr u32 PLAIN_FILLED = 0xFFFF00FF, PLAIN_EMPTY = 0xFF800080;

// Start values of the fadeLeft countdowns, in the unit of the tick's elapsed time.
constexpr float CROSS_FADE_ACTION = 0.3f, CROSS_FADE_STAT = 0.2f;
constexpr float COLOR_BLEND = 0.5f;
// Both are counted from the start of the flash: it brightens until 0.2 and has faded out at 1.2,
// so the fall takes 1.0.
constexpr float FLASH_RISE = 0.2f, FLASH_END = 1.2f;
// One past the last valid index of ART_ACTION_FLASH, so it must be tested before that table is
// indexed.
constexpr u32 FLASH_NONE = 2;
constexpr u32 STAT_DIMMED_ALPHA = 60;
// The gap in StatSourceOf's mapping: skin 6 gives source 6, but skin 7 gives source 8.
constexpr u32 STAT_SECONDARY_SOURCE = 7;
// The largest u32, so the test "secondary < max" in StatBuild fails for any maximum and no second
// bar is drawn.
constexpr u32 NO_SECONDARY = 0xFFFFFFFF;

// The layer must be below 32. The masks are used both for FrameInvalidateLayers and for testing
// CtlProgressDrawData::layers.
u32 LayerMask(u32 layer) {
    return 1u << layer;
}

// Values outside 0 to 1 are clamped before scaling, then rounded to nearest: 0.5 gives 127.5 and
// so 128.
u32 AlphaOf(float value) {
    return (u32)std::lround(std::clamp(value, 0.0f, 1.0f) * 255);
}

// ---- Fill sources --------------------------------------------------------------------------------------

struct FillSource {
    // Owned reference. Null before the class is registered and after CloseSource, in which case
    // AddBar draws the plain bar.
    HGrMaterial material;
    UiCtlProgressImage image;
};

// The flags of the frame's own art materials, so that the model colour tints the texture.
HGrMaterial MaterialOver(HGrTexture texture) {
    // The caller keeps its own texture handle; both callers close it as soon as the material has
    // been made.
    const u32 op = ART_MODE, flags = 0x1A;
    return GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, FRAME_CONTENT_MATERIAL_FLAGS, 0);
}

// A source over a whole art texture; teamShift adjusts a private copy's colours.
FillSource LoadSource(u32 fileId, u32 w, u32 h, i32 a, i32 b, const ConstColorShift *teamShift = nullptr) {
    FillSource source{};
    // GrTextureAdjustColor changes the texels, so the texture must be loaded with modification
    // enabled whenever a shift is given.
    HGrTexture texture = GrTextureLoad(UiArtFile(fileId), teamShift ? GR_TEXTURE_ENABLE_MODIFICATION : 0);
    ASSERTMSG(texture, "texture");
    if (teamShift) {
        const float *v = teamShift->v;
        GrTextureAdjustColor(texture, v[0], v[1], v[2], v[3], v[4]);
    }
    source.material = MaterialOver(texture);
    HandleClose(texture);
    // The image covers the full texture. Columns a and b are what UiCtlProgressFillQuads aligns
    // with the fill edge.
    source.image = {0, 0, 1, 1, w, h, a, b};
    return source;
}

void CloseSource(FillSource *source) {
    HandleCloseSafe(source->material);
    // Cleared so that a later AddBar falls back to the plain bar and the fill class's registration
    // asserts hold again.
    source->material = nullptr;
}

struct Vertex {
    // Passed as raw memory to GrGeosetCreate, so the order and size of the fields must agree with
    // the vertex format given there.
    float x, y, z, u, v;
};

// One model of quads between y0 and y1 (texture rows t0 at the top, t1 at the bottom), identity world
// transform, the interface's render layer.
HGrModel QuadsModel(HGrMaterial material, const UiCtlProgressQuad *quads, u32 count, float y0, float y1, float t0,
                    float t1) {
    // Room for three quads, the most that UiCtlProgressFillQuads produces. A larger count would
    // write past both arrays.
    Vertex vertices[12];
    u16 indices[18];
    for (u32 i = 0; i < count; ++i) {
        const UiCtlProgressQuad &q = quads[i];
        // Corners go top left, top right, bottom left, bottom right. y grows upwards, so y1 is the
        // top edge and takes the top texture row t0.
        vertices[4 * i + 0] = {q.x0, y1, 0, q.u0, t0};
        vertices[4 * i + 1] = {q.x1, y1, 0, q.u1, t0};
        vertices[4 * i + 2] = {q.x0, y0, 0, q.u0, t1};
        vertices[4 * i + 3] = {q.x1, y0, 0, q.u1, t1};
        const u16 base = (u16)(4 * i);
        // Two triangles sharing the diagonal from corner 0 to corner 3, both wound the same way.
        // For the second quad base is 4, giving 6, 4, 7, 7, 4, 5.
        const u16 quad[6] = {2, 0, 3, 3, 0, 1};
        for (u32 k = 0; k < 6; ++k) indices[6 * i + k] = (u16)(base + quad[k]);
    }
    HGrGeoset geoset = GrGeosetCreate(4 * count, 0x101, vertices, 6 * count, indices, 0);
    ASSERTMSG(geoset, "geoset");
    const void *geometry[1] = {geoset};
    HGrModel model = GrModelCreate(1, geometry, &material, nullptr, nullptr);
    ASSERTMSG(model, "model");
    // Drops the local reference once the model has been built from the geoset. The model's own
    // reference goes to the caller, who must close it or pass it to KeptModels::Add.
    HandleClose(geoset);
    GrModelSetLayer(model, MODEL_LAYER);
    // The world transform is shared state that PlaceUnitQuad also changes, so it is reset before
    // the model takes it.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    return model;
}

// ---- Class-wide resources --------------------------------------------------------------------------------

// The solid white material of the plain bars and the rect bar's unit quad.
HGrMaterial s_whiteMaterial;
// One reference per registered bar class. The material exists exactly while this is above zero.
u32 s_whiteReferences;

void WhiteAddRef() {
    // The old count is tested: 0 means this is the first user and the material must be made,
    // anything else only counts.
    if (s_whiteReferences++) return;
    // The 4 by 4 texels of the texture, opaque white, so that modulating with the model's colour
    // yields that colour unchanged.
    u32 texels[16];
    std::fill(texels, texels + 16, 0xFFFFFFFFu);
    const void *levels[1] = {texels};
    HGrTexture texture = GrTextureCreate(levels, GR_FORMAT_ARGB8888, ImgDims{4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS);
    ASSERTMSG(texture, "texture");
    s_whiteMaterial = MaterialOver(texture);
    HandleClose(texture);
}

void WhiteRelease() {
    ASSERTMSG(s_whiteReferences, "s_whiteReferences");
    // Only the last release goes on to close the material; a release without a matching add is
    // caught by the assert.
    if (--s_whiteReferences) return;
    HandleCloseSafe(s_whiteMaterial);
    s_whiteMaterial = nullptr;
}

// Needs s_whiteMaterial, so the class must have called WhiteAddRef first. The returned model
// belongs to the caller.
HGrModel SolidModel(float x0, float y0, float x1, float y1, u32 color) {
    // All corners sample the middle of the white texture, which leaves the model's colour as the
    // only visible colour.
    const UiCtlProgressQuad quad{x0, x1, 0.5f, 0.5f};
    HGrModel model = QuadsModel(s_whiteMaterial, &quad, 1, y0, y1, 0.5f, 0.5f);
    GrModelSetColor(model, color);
    return model;
}

// The rate arrows, shared by the fill and stat classes.
HFrameImageList sm_rateArrowImageList;
// Counts the registered classes that draw arrows. The asserts tie it to the list: a first user
// must find none, a later one must find it present.
u32 sm_referenceCount;

void RateArrowsAddRef() {
    if (sm_referenceCount++) {
        ASSERTMSG(sm_rateArrowImageList, "sm_rateArrowImageList");
        return;
    }
    ASSERTMSG(!sm_rateArrowImageList, "!sm_rateArrowImageList");
    sm_rateArrowImageList =
        FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ART_MODE, 0, {10, 16}, {32, 16}, UiArtFile(ART_RATE_ARROWS), 2);
}

void RateArrowsRelease() {
    ASSERTMSG(sm_referenceCount, "sm_referenceCount");
    // The list survives while the other class still uses it, whichever of the two unregisters
    // first.
    if (--sm_referenceCount) return;
    HandleCloseSafe(sm_rateArrowImageList);
    sm_rateArrowImageList = nullptr;
}

// Filled at class registration and shared by all instances; instances refer to them by index and
// hold no reference.
FillSource sm_actionFillSources[UI_CTL_PROGRESS_ACTION_SKINS];
FillSource sm_fillBaseFillSource, sm_fillMarkerFillSource;
// Indices 0 to 9 have their own art, 10 to 17 are the team colours. FILL_SOURCE_INDICES itself
// stands for "no source" in the stat code.
FillSource sm_statFillSources[FILL_SOURCE_INDICES];
// The unit square from 0 to 1 that every rect bar clones twice and scales into place.
HGrModel sm_whiteRectangleModel;

// ---- The models an instance keeps, by content layer ----------------------------------------------------

struct KeptModels {
    // Holds one reference per model. Pointers such as crossFadeModel merely alias entries here, so
    // they go stale when their layer is released.
    TArray<HGrModel> layers[FRAME_CONTENT_LAYERS];

    // Closes the references before emptying the list. Callers must null their aliases into this
    // layer themselves.
    void Release(u32 layer) {
        for (u32 i = 0; i < layers[layer].Count(); ++i) HandleClose(layers[layer][i]);
        layers[layer].Clear();
    }
    // Called at the start of each build with the layers about to be redrawn, so that layers
    // outside the mask keep their models and references.
    void ReleaseMask(u32 mask) {
        for (u32 layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
            if (mask & LayerMask(layer)) Release(layer);
    }
    void ReleaseAll() { ReleaseMask(~0u); }
    // Adds a model the caller made (its reference passes to the list) to the frame's layer.
    HGrModel Add(u32 frameId, HGrModel model, u32 layer) {
        // The frame gets the model first, then the list takes over the caller's reference, so the
        // caller must not close it.
        FrameAddModels(frameId, 1, &model, layer);
        layers[layer].Add(model);
        return model;
    }
    // Keeps a model the frame call gave out.
    HGrModel Keep(HGrModel model, u32 layer) {
        // The frame call may leave its out pointer null. Such a result is not stored, since
        // Release and SetAlpha use the entries unchecked.
        if (model) layers[layer].Add(model);
        return model;
    }
    // Overwrites the alpha of every kept model, including fading ones. Code that gives a model its
    // own alpha has to do so after this call.
    void SetAlpha(u32 alpha) {
        for (auto &list : layers)
            for (u32 i = 0; i < list.Count(); ++i) GrModelSetAlpha(list[i], alpha);
    }
};

// A bar of a fill source (the plain bar without one) over r into the layer; the models are rotated back
// upright for a vertical bar. Answers the textured model (null for the plain bar).
HGrModel AddBar(u32 frameId, KeptModels *kept, const FillSource *source, const FrameRect &r, u32 current, u32 max,
                u32 layer, bool vertical) {
    // Enough for either branch: one textured model, or the filled and the empty part of the plain
    // bar.
    HGrModel models[2];
    u32 count = 0;
    HGrModel textured = nullptr;
    if (source && source->material) {
        UiCtlProgressQuad quads[3];
        const u32 n = UiCtlProgressFillQuads(r, source->image, current, max, quads);
        // No quads means there is no area to draw, and an empty model is not created.
        if (!n) return nullptr;
        textured = models[count++] =
            QuadsModel(source->material, quads, n, r.y0, r.y1, source->image.t0, source->image.t1);
    } else {
        // A maximum of 0 counts as an empty bar and avoids the division.
        const float f = max ? (float)current / (float)max : 0;
        // For a bar from 0 to 100 at 30 of 120, f is 0.25, so the filled part is 0 to 25 and the
        // empty part 25 to 100. The tests below skip a part of zero width.
        const float split = r.x0 + f * (r.x1 - r.x0);
        if (split > r.x0) models[count++] = SolidModel(r.x0, r.y0, split, r.y1, PLAIN_FILLED);
        if (split < r.x1) models[count++] = SolidModel(split, r.y0, r.x1, r.y1, PLAIN_EMPTY);
    }
    // For a vertical bar the caller has already passed a rotated, horizontal r. The quads are
    // built lying down and turned before the frame receives them.
    if (vertical) CtlProgressRotateModels(count, models);
    for (u32 i = 0; i < count; ++i) kept->Add(frameId, models[i], layer);
    return textured;
}

void AddRateArrows(u32 frameId, KeptModels *kept, const FrameRect &rect, i32 n, float h, float tw, u32 layer) {
    // At most 64 arrows are drawn, whatever the magnitude of n.
    FrameRect arrows[64];
    // n must not be 0, because the layout asserts it; the callers test rateArrows first.
    const u32 count = UiCtlProgressRateArrows(rect, n, h, tw, arrows, 64);
    for (u32 i = 0; i < count; ++i) {
        HGrModel model = nullptr;
        // The sign of n picks the image: 1 for a row running to the right of the centre, 0 for one
        // running to the left.
        FrameAddImage(frameId, arrows[i], sm_rateArrowImageList, n > 0 ? 1 : 0, layer, &model);
        kept->Keep(model, layer);
    }
}

FrameRect Widened(const FrameRect &r, float left, float down, float right, float up) {
    // y grows upwards, so "down" lowers y0 and "up" raises y1.
    return {r.x0 - left, r.y0 - down, r.x1 + right, r.y1 + up};
}

u32 ReadValue(u32 frameId, u32 msg) {
    // Stays 0 if the message writes no answer.
    u32 value = 0;
    FrameSendMessage(frameId, msg, nullptr, &value);
    return value;
}

// ---- Action bar -----------------------------------------------------------------------------------------

struct ActionInstance {
    u32 frameId;
    KeptModels kept;
    // The frame's opacity as last reported. The bar applies it to its models itself, having asked
    // for custom opacity at creation.
    float opacity;
    // Counts down from CROSS_FADE_ACTION to exactly 0, and 0 means no fade is running.
    float fadeLeft;
    // Indices into sm_actionFillSources; the value UI_CTL_PROGRESS_ACTION_SKINS means no texture
    // and draws the plain bar.
    u32 previousSource, currentSource;
    // Alias of the old skin's model in kept.layers[5], without a reference of its own. flashModel
    // is the same for layer 9.
    HGrModel crossFadeModel;
    float flashElapsed;
    HGrModel flashModel;
    float flashAlpha;
    u32 flashMode;
    u32 skin;
};

void ActionApplyAlphas(ActionInstance *bar) {
    // The common alpha comes first, because it also hits the two special models, which then get
    // their own values below.
    bar->kept.SetAlpha(AlphaOf(bar->opacity));
    // The old skin fades out over the new one: its factor is 1 at fadeLeft 0.3, a half at 0.15 and
    // 0 at the end. At full opacity the halfway alpha is 128.
    if (bar->crossFadeModel)
        GrModelSetAlpha(bar->crossFadeModel,
                        AlphaOf(bar->opacity * (1 - UiCtlProgressSmoothStep(bar->fadeLeft, CROSS_FADE_ACTION))));
    if (bar->flashModel) GrModelSetAlpha(bar->flashModel, AlphaOf(bar->opacity * bar->flashAlpha));
}

const FillSource *ActionSource(u32 index) {
    // The "no skin" value is out of range and yields null, which AddBar treats as the plain bar.
    return index < UI_CTL_PROGRESS_ACTION_SKINS ? &sm_actionFillSources[index] : nullptr;
}

void ActionBuild(ActionInstance *bar, const CtlProgressDrawData &draw) {
    const u32 frameId = bar->frameId;
    // Only the layers asked for are rebuilt. Their old models are released first, so the aliases
    // into layers 5 and 9 have to be cleared right after.
    bar->kept.ReleaseMask(draw.layers);
    if (draw.layers & LayerMask(5)) bar->crossFadeModel = nullptr;
    if (draw.layers & LayerMask(9)) bar->flashModel = nullptr;
    const bool vertical = CtlProgressRectIsVertical(draw.barRect);
    // Bars are built horizontally. A vertical rectangle is turned here and AddBar turns the models
    // back, while the border and flash below use the unrotated rectangle.
    const FrameRect r = vertical ? CtlProgressRotateRect(draw.barRect) : draw.barRect;
    if (draw.layers & LayerMask(4))
        AddBar(frameId, &bar->kept, ActionSource(bar->currentSource), r, draw.current, draw.max, 4, vertical);
    // Both skins are drawn at the same value during the fade, the old one in layer 5 apart from
    // the new one in layer 4, so that its alpha can be changed alone.
    if ((draw.layers & LayerMask(5)) && bar->fadeLeft > 0) {
        const u32 first = bar->kept.layers[5].Count();
        AddBar(frameId, &bar->kept, ActionSource(bar->previousSource), r, draw.current, draw.max, 5, vertical);
        // AddBar may add nothing, for instance when the rectangle has no area, so the count is
        // checked before the list is indexed.
        if (bar->kept.layers[5].Count() > first) bar->crossFadeModel = bar->kept.layers[5][first];
    }
    const FrameRect &b = draw.barRect;
    // Text needs a horizontal bar at least 0.85 of the text height tall: with a text height of 16,
    // at least 13.6.
    if ((draw.layers & LayerMask(6)) && draw.text && !vertical &&
        TEXT_FIT * FrameGetTextHeight(frameId) <= b.y1 - b.y0) {
        // Shifts the text down by one unit without changing the size of its rectangle.
        const FrameRect textRect{b.x0, b.y0 - 1, b.x1, b.y1 - 1};
        FrameAddText(frameId, draw.text, (u32)-1, textRect, TEXT_LAYOUT, FRAME_TEXT_STYLE_DEFAULT, 64, TEXT_COLOR,
                     nullptr, &bar->kept.layers[6], 6);
    }
    const FrameRect wide = Widened(b, 3, 3, 4, 2);
    if (draw.layers & LayerMask(8)) {
        HGrModel model = nullptr;
        FrameAddArtGridEx(frameId, wide, {16, 16, 16, 16}, UiArtFile(ART_ACTION_BORDER), {32, 32}, ART_MODE,
                          BORDER_FLAGS, 8, &model);
        bar->kept.Keep(model, 8);
    }
    // The mode is tested before it indexes ART_ACTION_FLASH, which has no entry for FLASH_NONE.
    if ((draw.layers & LayerMask(9)) && bar->flashMode != FLASH_NONE) {
        HGrModel model = nullptr;
        FrameAddArtGridEx(frameId, wide, {16, 16, 16, 16}, UiArtFile(ART_ACTION_FLASH[bar->flashMode]), {32, 32},
                          4, BORDER_FLAGS, 9, &model);
        bar->flashModel = bar->kept.Keep(model, 9);
    }
    // Freshly made models do not carry the bar's opacity or fade state yet.
    ActionApplyAlphas(bar);
}

void ActionTick(ActionInstance *bar, float dt) {
    bool changed = false;
    if (bar->fadeLeft > 0) {
        // Clamping lands on exactly 0, which the comparison below and the "fade running" tests
        // rely on.
        bar->fadeLeft = std::max(0.0f, bar->fadeLeft - dt);
        changed = true;
        if (bar->fadeLeft == 0) {
            // Rebuilds both fill layers. With fadeLeft at 0, ActionBuild no longer adds the old
            // skin.
            FrameInvalidateLayers(bar->frameId, LayerMask(4) | LayerMask(5));
            // The frame can be gone after the invalidation, and the instance with it, so bar must
            // not be touched again.
            if (!FrameIsValid(bar->frameId)) return;
        }
    }
    if (bar->flashMode != FLASH_NONE) {
        bar->flashElapsed += dt;
        changed = true;
        if (bar->flashElapsed < FLASH_RISE) {
            // The helper takes the time remaining, so the rise passes what is left until
            // FLASH_RISE: at 0.1 elapsed the alpha is 0.5.
            bar->flashAlpha = UiCtlProgressSmoothStep(FLASH_RISE - bar->flashElapsed, FLASH_RISE);
        } else if (bar->flashElapsed < FLASH_END) {
            // Here the argument grows instead of shrinking, which runs the curve backwards from 1
            // to 0: at 0.7 elapsed it is 0.5 again.
            bar->flashAlpha = UiCtlProgressSmoothStep(bar->flashElapsed - FLASH_RISE, FLASH_END - FLASH_RISE);
        } else {
            // Set before the invalidation so that the rebuild of layer 9 leaves the flash out.
            bar->flashMode = FLASH_NONE;
            FrameInvalidateLayers(bar->frameId, LayerMask(9));
            if (!FrameIsValid(bar->frameId)) return;
        }
    }
    if (changed) ActionApplyAlphas(bar);
}

void ActionFlash(ActionInstance *bar, u32 mode) {
    // A flash that is still running is replaced and starts over from zero alpha.
    bar->flashMode = mode;
    bar->flashElapsed = 0;
    bar->flashAlpha = 0;
    // ActionTick advances the flash, so ticks must be requested; creation does not do it for this
    // bar.
    FrameRegisterMessage(bar->frameId, FRAME_MSG_TICK);
    FrameInvalidateLayers(bar->frameId, LayerMask(9));
}

void ActionSkin(ActionInstance *bar, u32 skin) {
    // Equality is allowed: the number of skins is the value for "no skin".
    ASSERTMSG(skin <= UI_CTL_PROGRESS_ACTION_SKINS, "skin <= UI_CTL_PROGRESS_ACTION_SKINS");
    bar->skin = skin;
    bar->previousSource = bar->currentSource;
    bar->currentSource = skin;
    // A fade needs two textured sources. Changing to or from the plain bar starts none.
    if (bar->previousSource != UI_CTL_PROGRESS_ACTION_SKINS && bar->currentSource != UI_CTL_PROGRESS_ACTION_SKINS) {
        bar->fadeLeft = CROSS_FADE_ACTION;
        FrameRegisterMessage(bar->frameId, FRAME_MSG_TICK);
    }
    // Layer 4 gets the new source and layer 5 the outgoing one, so both have to be rebuilt.
    FrameInvalidateLayers(bar->frameId, LayerMask(4) | LayerMask(5));
}

// ---- Fill bar ------------------------------------------------------------------------------------------

struct FillInstance {
    u32 frameId;
    // The sign is the direction and the magnitude the number of arrows; 0 draws none.
    i32 rateArrows;
    // Alias into kept.layers[8], as fillModel is into kept.layers[4]. Null while the layer has not
    // been built.
    HGrModel borderModel;
    // Remaining time of the colour change: COLOR_BLEND shows borderOld, 0 shows borderNew. The
    // fill's three fields work alike.
    float borderBlendLeft;
    u32 borderOld, borderNew;
    HGrModel fillModel;
    float fillBlendLeft;
    u32 fillOld, fillNew;
    KeptModels kept;
};

// Applies both blends to whatever models exist; with no model yet, the colours wait in the
// instance until FillBuild calls this.
void FillTint(FillInstance *bar) {
    if (bar->borderModel)
        GrModelSetColor(bar->borderModel, UiCtlProgressBlendColor(bar->borderOld, bar->borderNew, bar->borderBlendLeft));
    if (bar->fillModel)
        GrModelSetColor(bar->fillModel, UiCtlProgressBlendColor(bar->fillOld, bar->fillNew, bar->fillBlendLeft));
}

void FillBuild(FillInstance *bar, const CtlProgressDrawData &draw) {
    const u32 frameId = bar->frameId;
    // Releasing layers 4 and 8 invalidates the two aliases, which are therefore reset before
    // anything is rebuilt.
    bar->kept.ReleaseMask(draw.layers);
    if (draw.layers & LayerMask(4)) bar->fillModel = nullptr;
    if (draw.layers & LayerMask(8)) bar->borderModel = nullptr;
    const bool vertical = CtlProgressRectIsVertical(draw.barRect);
    const FrameRect r = vertical ? CtlProgressRotateRect(draw.barRect) : draw.barRect;
    // Stays null for the plain bar, so that FillTint does not overwrite the plain bar's own two
    // colours.
    if (draw.layers & LayerMask(4))
        bar->fillModel = AddBar(frameId, &bar->kept, &sm_fillBaseFillSource, r, draw.current, draw.max, 4, vertical);
    if (draw.layers & LayerMask(5))
        AddBar(frameId, &bar->kept, &sm_fillMarkerFillSource, r, draw.current, draw.max, 5, vertical);
    // This bar draws no text, so a text width of 0 is passed and the arrows use the fixed gap
    // around the centre.
    if ((draw.layers & LayerMask(6)) && bar->rateArrows)
        AddRateArrows(frameId, &bar->kept, draw.barRect, bar->rateArrows, FrameGetTextHeight(frameId), 0, 6);
    if (draw.layers & LayerMask(8)) {
        HGrModel model = nullptr;
        FrameAddArtGrid(frameId, Widened(draw.barRect, 3, 3, 3, 3), UiArtFile(ART_FILL_BORDER), {16, 16}, ART_MODE,
                        BORDER_FLAGS, 8, &model);
        bar->borderModel = bar->kept.Keep(model, 8);
    }
    // The new models have no tint yet, and a blend may be under way.
    FillTint(bar);
}

void FillSetColor(FillInstance *bar, bool border, const void *data) {
    ASSERTMSG(data, border ? "borderColor" : "fillColor");
    const u32 color = *(const u32 *)data;
    // References into the instance, so the assignments below update the border's or the fill's own
    // fields.
    u32 &oldColor = border ? bar->borderOld : bar->fillOld;
    u32 &newColor = border ? bar->borderNew : bar->fillNew;
    float &left = border ? bar->borderBlendLeft : bar->fillBlendLeft;
    // From what is shown now, so that a second change within the blend does not jump.
    oldColor = UiCtlProgressBlendColor(oldColor, newColor, left);
    // Must follow the blend above, which still needs the previous target colour.
    newColor = color;
    // At the full time the blend returns oldColor, so the tint below still shows the colour
    // visible before the call; FillTick then moves it.
    left = COLOR_BLEND;
    FillTint(bar);
}

void FillTick(FillInstance *bar, float dt) {
    // Ticks keep arriving for this bar's whole life, so the idle case leaves early. The exact
    // comparison works because the countdowns are clamped to 0.
    if (bar->borderBlendLeft == 0 && bar->fillBlendLeft == 0) return;
    bar->borderBlendLeft = std::max(0.0f, bar->borderBlendLeft - dt);
    bar->fillBlendLeft = std::max(0.0f, bar->fillBlendLeft - dt);
    FillTint(bar);
}

// ---- Rect bar ------------------------------------------------------------------------------------------

struct RectInstance {
    u32 frameId;
    float smoothTime;
    // value is the strength of the highlight, 0 for the bar's own colour and 1 for white.
    // UiCtlProgressSpring moves it towards target and keeps velocity between ticks.
    float value, target, velocity;
    float opacity;
    // Owned clones, closed when the frame is destroyed. Unlike the other bars' models they live
    // through redraws.
    HGrModel m_backgroundModel, m_foregroundModel;
    u32 color;
    // Client size from the last size message, kept because a change of value lays the bar out
    // again without a new size.
    FrameVec2 size;
};

void RectTint(RectInstance *bar) {
    ASSERTMSG(bar->m_backgroundModel, "m_backgroundModel");
    ASSERTMSG(bar->m_foregroundModel, "m_foregroundModel");
    // Opacity is squared, so the bar fades faster than linearly: 0.5 gives 0.25, an alpha of 64.
    const u32 alpha = AlphaOf(bar->opacity * bar->opacity);
    // With the colour bits at zero the background is black at this alpha.
    GrModelSetColor(bar->m_backgroundModel, alpha << 24);
    u32 fg = alpha << 24;
    for (u32 shift = 0; shift < 24; shift += 8) {
        const float c = (float)((bar->color >> shift) & 0xFF);
        // Lifts each channel towards 255 by the highlight: a channel of 100 at value 0.5 becomes
        // 177.5, rounded to 178. The alpha byte of bar->color is not used.
        const u32 raised = (u32)std::lround(std::min(255.0f, c + (255 - c) * bar->value));
        fg |= raised << shift;
    }
    GrModelSetColor(bar->m_foregroundModel, fg);
}

void PlaceUnitQuad(HGrModel model, float x, float y, float w, float h) {
    // Rows of a 3 by 4 matrix that map the unit square onto x to x + w and y to y + h.
    const float row0[4] = {w, 0, 0, x}, row1[4] = {0, h, 0, y}, row2[4] = {0, 0, 1, 0};
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiply(GR_TRANSFORM_WORLD, row0, row1, row2);
    GrModelSetTransform(model, 0);
}

void RectLayout(RectInstance *bar) {
    const float px = FrameGetPixelSize();
    // Rounds the size to whole screen pixels, px being the size of one pixel in interface units.
    const float w = std::round(bar->size.x / px) * px, h = std::round(bar->size.y / px) * px;
    PlaceUnitQuad(bar->m_backgroundModel, 0, 0, w, h);
    // The instance keeps no copy of the value; the progress control is asked each time.
    const u32 current = ReadValue(bar->frameId, CTL_PROGRESS_MSG_GET_CURRENT),
              max = ReadValue(bar->frameId, CTL_PROGRESS_MSG_GET_MAX);
    const float f = max ? (float)current / (float)max : 0;
    // One pixel of background stays visible on either side. A bar narrower than that gets an inner
    // width of 0, not a negative one.
    const float inner = std::max(0.0f, w - 2 * px);
    // Rounded to whole pixels: with px 1 and w 102, one third fills round(33.3) = 33. The tiny
    // minimum keeps the matrix from getting a zero width scale when the bar is empty.
    const float fill = std::max(0.001f * px, std::round(inner * f / px) * px);
    PlaceUnitQuad(bar->m_foregroundModel, px, px, fill, std::max(0.0f, h - 2 * px));
}

void RectTick(RectInstance *bar, float dt) {
    // Nothing to animate once the value has reached the target and is at rest.
    if (bar->value == bar->target && bar->velocity == 0) return;
    UiCtlProgressSpring(&bar->value, &bar->velocity, bar->target, dt);
    RectTint(bar);
}

// ---- Stat bar ------------------------------------------------------------------------------------------

struct StatInstance {
    u32 frameId;
    float fadeLeft;
    u32 previousSource;
    // Alias into kept.layers[5]. It stays null while the secondary bar occupies that layer.
    HGrModel crossFadeModel;
    u32 currentSource;
    // A second value on the same scale as the bar's maximum, drawn in layer 5 while it is below
    // that maximum.
    u32 secondary;
    i32 rateArrows;
    u32 skin;
    // COLOR_IDS means no team colour; anything less selects one of the recoloured sources, if the
    // skin has them.
    u32 colorId;
    // Only ever grows, so the arrows beside the text do not move inwards again when a shorter text
    // is shown.
    float widestText;
    // Bit 1 and bit 2 are the two markers. StatBuild has separate art for either one and for both
    // together.
    u32 markers;
    KeptModels kept;
};

const FillSource *StatSource(u32 index) {
    ASSERTMSG(index <= FILL_SOURCE_INDICES, "fillSourceIndex < FILL_SOURCE_INDICES");
    // FILL_SOURCE_INDICES is a legal argument meaning "no source" and leads to the plain bar.
    return index < FILL_SOURCE_INDICES ? &sm_statFillSources[index] : nullptr;
}

u32 StatSourceOf(u32 skin, u32 colorId) {
    // Without a team colour the skins map to sources in order, stepping over index 7: skin 8 gives
    // 9.
    if (colorId == COLOR_IDS) {
        if (skin <= 6) return skin;
        if (skin == 7) return 8;
        if (skin == 8) return 9;
        return FILL_SOURCE_INDICES;
    }
    // Skin 5 alone has team versions: colour 3 gives source 13. Any other skin combined with a
    // team colour ends up as the plain bar.
    return skin == 5 ? 10 + colorId : FILL_SOURCE_INDICES;
}

bool StatDimmed(u32 frameId) {
    return FrameTestStyles(frameId, UI_CTL_PROGRESS_STAT_STYLE_DIMMED) != 0;
}

void StatApplyAlphas(StatInstance *bar) {
    // A dimmed bar gives all its models one low alpha, which also overrides a cross fade.
    if (StatDimmed(bar->frameId)) {
        bar->kept.SetAlpha(STAT_DIMMED_ALPHA);
        return;
    }
    if (bar->crossFadeModel)
        GrModelSetAlpha(bar->crossFadeModel, AlphaOf(1 - UiCtlProgressSmoothStep(bar->fadeLeft, CROSS_FADE_STAT)));
}

void StatUpdateSource(StatInstance *bar) {
    const u32 source = StatSourceOf(bar->skin, bar->colorId);
    // Setting the same skin or colour again must not restart the fade.
    if (source == bar->currentSource) return;
    bar->previousSource = bar->currentSource;
    bar->currentSource = source;
    // A fade needs a texture on both sides, and a dimmed bar would not show it.
    if (bar->previousSource != FILL_SOURCE_INDICES && source != FILL_SOURCE_INDICES && !StatDimmed(bar->frameId)) {
        bar->fadeLeft = CROSS_FADE_STAT;
        FrameRegisterMessage(bar->frameId, FRAME_MSG_TICK);
    }
    FrameInvalidateLayers(bar->frameId, LayerMask(4) | LayerMask(5));
}

void StatBuild(StatInstance *bar, const CtlProgressDrawData &draw) {
    const u32 frameId = bar->frameId;
    bar->kept.ReleaseMask(draw.layers);
    // The model was just released with its layer.
    if (draw.layers & LayerMask(5)) bar->crossFadeModel = nullptr;
    const bool vertical = CtlProgressRectIsVertical(draw.barRect);
    const FrameRect r = vertical ? CtlProgressRotateRect(draw.barRect) : draw.barRect;
    const FrameRect &b = draw.barRect;
    if (draw.layers & LayerMask(4))
        AddBar(frameId, &bar->kept, StatSource(bar->currentSource), r, draw.current, draw.max, 4, vertical);
    if (draw.layers & LayerMask(5)) {
        // The secondary bar takes precedence over the outgoing skin, since both would use layer 5.
        // Without a secondary value this test fails for any maximum.
        if (bar->secondary < draw.max) {
            AddBar(frameId, &bar->kept, StatSource(STAT_SECONDARY_SOURCE), r, bar->secondary, draw.max, 5, vertical);
        } else if (bar->fadeLeft > 0) {
            const u32 first = bar->kept.layers[5].Count();
            AddBar(frameId, &bar->kept, StatSource(bar->previousSource), r, draw.current, draw.max, 5, vertical);
            if (bar->kept.layers[5].Count() > first) bar->crossFadeModel = bar->kept.layers[5][first];
        }
    }
    if (draw.layers & LayerMask(6)) {
        HGrModel model = nullptr;
        // The wide border reaches 7 units past the bar at the sides, the normal one 2; both reach
        // 2 above and below.
        if (FrameTestStyles(frameId, UI_CTL_PROGRESS_STAT_STYLE_WIDE))
            FrameAddArtGrid(frameId, Widened(b, 7, 2, 7, 2), UiArtFile(ART_STAT_BORDER_WIDE), {32, 32}, ART_MODE,
                            BORDER_FLAGS, 6, &model);
        else
            FrameAddArtGrid(frameId, Widened(b, 2, 2, 2, 2), UiArtFile(ART_STAT_BORDER), {16, 16}, ART_MODE,
                            BORDER_FLAGS, 6, &model);
        bar->kept.Keep(model, 6);
    }
    if (draw.layers & LayerMask(8)) {
        const bool always = FrameTestStyles(frameId, UI_CTL_PROGRESS_STAT_STYLE_TEXT) != 0;
        const float lineHeight = FrameGetTextHeight(frameId);
        // The text style shows the text whatever the bar's height or direction. Otherwise it must
        // be horizontal and tall enough for 0.85 of the line height.
        if (draw.text && (always || (!vertical && TEXT_FIT * lineHeight <= b.y1 - b.y0))) {
            FrameRect textRect{b.x0, b.y0 - 1, b.x1, b.y1 - 1};
            // Widening both sides equally removes the width limit but keeps the text centred: 0 to
            // 40 becomes -5000 to 5040, still centred on 20.
            if (always) textRect.x0 -= 5000, textRect.x1 += 5000;
            FrameAddText(frameId, draw.text, (u32)-1, textRect, TEXT_LAYOUT, FRAME_TEXT_STYLE_DEFAULT, 16, TEXT_COLOR,
                         nullptr, &bar->kept.layers[8], 8);
            // Measured with the same rectangle, layout and style as the text just drawn, so the
            // arrow gap fits it.
            const FrameVec2 size =
                FrameMeasureText(frameId, draw.text, (u32)-1, textRect, TEXT_LAYOUT, FRAME_TEXT_STYLE_DEFAULT, 16, nullptr);
            bar->widestText = std::max(bar->widestText, size.x);
        }
        // Comes after the measurement so that the gap already accounts for the current text. If
        // none was measured yet the width is 0 and the fixed gap applies.
        if (bar->rateArrows) AddRateArrows(frameId, &bar->kept, b, bar->rateArrows, lineHeight, bar->widestText, 8);
    }
    if ((draw.layers & LayerMask(9)) && (bar->markers & 3)) {
        // Markers value 1 picks the first art, 2 the second, and 3 the combined one.
        const u32 art = !(bar->markers & 2) ? ART_STAT_MARKER_0 : (bar->markers & 1) ? ART_STAT_MARKER_BOTH : ART_STAT_MARKER_1;
        HGrModel model = nullptr;
        FrameAddArtGrid(frameId, Widened(b, 2, 2, 2, 2), UiArtFile(art), {16, 16}, ART_MODE, BORDER_FLAGS, 9, &model);
        bar->kept.Keep(model, 9);
    }
    StatApplyAlphas(bar);
}

void StatTick(StatInstance *bar, float dt) {
    if (bar->fadeLeft <= 0) return;
    // Clamped so that the end of the fade is exactly 0 and is noticed below.
    bar->fadeLeft = std::max(0.0f, bar->fadeLeft - dt);
    StatApplyAlphas(bar);
    // The rebuild drops the old source from layer 5, as fadeLeft is now 0.
    if (bar->fadeLeft == 0) FrameInvalidateLayers(bar->frameId, LayerMask(4) | LayerMask(5));
}

void StatSetMarker(StatInstance *bar, u32 bit, unsigned_ptr flag) {
    // Any nonzero flag sets the bit, zero clears it, and the other marker's bit is kept.
    const u32 markers = flag ? bar->markers | bit : bar->markers & ~bit;
    if (markers == bar->markers) return;
    bar->markers = markers;
    FrameInvalidateLayers(bar->frameId, LayerMask(9));
}

// ---- Shared parts of the procedures ----------------------------------------------------------------------

void Measure(u32 frameId, void *data, float height) {
    // Takes the full width on offer and a fixed height. The answer is written through the pointer
    // inside the message data, not through out.
    const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
    *measure.size = {measure.availWidth, height};
    (void)frameId;
}

} // namespace

// ---- Arithmetic ------------------------------------------------------------------------------------------

float UiCtlProgressSmoothStep(float t, float T) {
    // A zero or negative duration counts as finished and avoids the division.
    if (T <= 0) return 1;
    // t is the time remaining, so c runs from 0 at t = T to 1 at t = 0. With a quarter left, c is
    // 0.75 and the result 0.84375.
    const float c = 1 - t / T;
    return std::clamp(3 * c * c - 2 * c * c * c, 0.0f, 1.0f);
}

u32 UiCtlProgressBlendColor(u32 oldColor, u32 newColor, float t) {
    // Both ends return the exact colour without arithmetic. FillSetColor depends on the second one
    // to start without a jump.
    if (t == 0) return newColor;
    if (t == COLOR_BLEND) return oldColor;
    const float s = UiCtlProgressSmoothStep(t, COLOR_BLEND);
    u32 out = 0;
    // Goes through all four bytes, so alpha is blended like the colour channels.
    for (u32 shift = 0; shift < 32; shift += 8) {
        const i32 o = (i32)((oldColor >> shift) & 0xFF), n = (i32)((newColor >> shift) & 0xFF);
        // Signed arithmetic, because a channel may fall: from 200 to 100 with half the time left,
        // s is 0.5 and the result 150.
        const i32 c = o + (i32)((float)(n - o) * s);
        out |= (u32)std::clamp(c, 0, 255) << shift;
    }
    return out;
}

u32 UiCtlProgressFillQuads(const FrameRect &rect, const UiCtlProgressImage &image, u32 current, u32 max,
                           UiCtlProgressQuad quads[3]) {
    const float width = rect.x1 - rect.x0;
    const float f = max ? (float)current / (float)max : 0;
    // May be negative: the fill and stat art have b one column before a, the action art has b six
    // columns after it.
    const i32 d = image.b - image.a;
    // An empty bar puts column a at the left end, a full one puts column b at the right end.
    // Rounding keeps the image on whole units.
    const float p = std::round(rect.x0 + f * (width - (float)d));
    // The image at 1:1 with its column a at the fill edge p (and so its column b at p + d).
    const float W = (float)image.width;
    // Example with a 16 wide image, a = 5, b = 4, on a bar from 0 to 100 at half: p = round(50.5)
    // = 51, L = 46, R = 62. The quads are 0 to 46, 46 to 62 and 62 to 100.
    const float L = p - (float)image.a, R = L + W;
    const float du = (image.s1 - image.s0) / W;
    // Centres of the first and last texel columns, so that the stretched ends show one column
    // without blending in its neighbour.
    const float firstU = image.s0 + 0.5f * du, lastU = image.s1 - 0.5f * du;
    u32 n = 0;
    // Fills the space left of the image with its first column. An image wider than the bar, such
    // as the action art, often needs no such quad.
    if (L > rect.x0) quads[n++] = {rect.x0, std::min(L, rect.x1), firstU, firstU};
    // Clips the image to the bar and moves the texture coordinates along, so the visible part is
    // cut off, not squeezed.
    const float x0 = std::max(L, rect.x0), x1 = std::min(R, rect.x1);
    if (x1 > x0) quads[n++] = {x0, x1, image.s0 + (x0 - L) * du, image.s0 + (x1 - L) * du};
    if (R < rect.x1) quads[n++] = {std::max(R, rect.x0), rect.x1, lastU, lastU};
    return n;
}

u32 UiCtlProgressRateArrows(const FrameRect &rect, i32 n, float h, float tw, FrameRect *arrows, u32 room) {
    // Zero has no direction, so callers must filter it out. The result can be lower than the
    // magnitude of n when room or space runs out.
    ASSERTMSG(0 != n, "0 != arrows");
    ASSERTMSG(h > 0.0f, "arrowHeight > 0.0f");
    ASSERTMSG(tw >= 0.0f, "textWidth >= 0.0f");
    // Arrow width from the 10 by 16 proportions of the arrow image.
    const float w = h * 10 / 16;
    const u32 count = (u32)std::abs(n);
    // One arrow width more than the row itself, which keeps a margin at the bar's end.
    const float span = (float)(count + 1) * w;
    // Space left free around the centre: the text plus one arrow width on either side, or three
    // arrow widths without text.
    const float gap = tw > 0 ? tw + 2 * w : 3 * w;
    const float centre = (rect.x0 + rect.x1) / 2, middle = (rect.y0 + rect.y1) / 2;
    const float y0 = middle - h / 2, y1 = middle + h / 2;
    u32 out = 0;
    for (u32 i = 0; i < count && out < room; ++i) {
        float x0, x1;
        if (n > 0) {
            // Starts beside the gap, or further in if the row would run past the end. For a bar
            // from 0 to 200, n = 2, h = 16 and no text, min(170, 115) gives arrows at 115 and 125.
            x0 = std::min(rect.x1 - span, centre + gap / 2) + (float)i * w;
            x1 = x0 + w;
        } else {
            // The mirror image: the same bar with n = -2 has right edges at 85 and 75.
            x1 = std::max(rect.x0 + span, centre - gap / 2) - (float)i * w;
            x0 = x1 - w;
        }
        // Stops at the first arrow that does not fit. The vertical tolerance lets an arrow exactly
        // as tall as the bar pass despite rounding.
        if (x0 < rect.x0 || x1 > rect.x1 || y0 < rect.y0 - 0.001f || y1 > rect.y1 + 0.001f) break;
        arrows[out++] = {x0, y0, x1, y1};
    }
    return out;
}

// One step of a critically damped spring: it approaches the target smoothly, and velocity must be
// carried over between calls.
void UiCtlProgressSpring(float *value, float *velocity, float target, float dt) {
    const float smoothTime = 0.5f;
    const float omega = 2 / smoothTime;
    const float x = omega * dt;
    // Approximates exp(-x) by a polynomial. It stays between 0 and 1 for any positive step, so a
    // long frame does not make the motion blow up.
    const float k = 1 / (1 + x + 0.5f * x * x + 0.16666667f * x * x * x);
    const float change = *value - target;
    // Computed from the old velocity and used by both updates below. From value 1, target 0, at
    // rest, a step of 0.1 gives k = 0.671 and a new value of about 0.939.
    const float temp = (*velocity + omega * change) * dt;
    *velocity = (*velocity - omega * temp) * k;
    *value = target + (change + temp) * k;
}

// ---- Procedures ----------------------------------------------------------------------------------------

i32 UiCtlProgressActionProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlProgressProc; return 0;
    case FRAME_MSG_CLASS_REGISTER:
        // The plain bar needs the white material, and a new instance is plain until it is given a
        // skin.
        WhiteAddRef();
        for (u32 i = 0; i < UI_CTL_PROGRESS_ACTION_SKINS; ++i)
            sm_actionFillSources[i] = LoadSource(ART_ACTION_SOURCES[i], 256, 16, 180, 186);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        for (FillSource &source : sm_actionFillSources) CloseSource(&source);
        WhiteRelease();
        return 0;
    }
    // Class messages end above; messages for a single bar go on to the instance procedure, which
    // passes on what it does not finish itself.
    return UiCtlProgressActionInstanceProc(hdr, data, out);
}

i32 UiCtlProgressActionInstanceProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        ActionInstance *bar = CtlInstance<ActionInstance>::Create(hdr);
        bar->frameId = frameId;
        bar->opacity = 1;
        // No skin on either side, so the first skin set later appears without a cross fade.
        bar->previousSource = bar->currentSource = UI_CTL_PROGRESS_ACTION_SKINS;
        bar->flashMode = FLASH_NONE;
        bar->skin = UI_CTL_PROGRESS_ACTION_SKINS;
        // The opacity message then reaches the bar, which multiplies it into its own fades.
        FrameSetCustomOpacity(frameId, true);
        break;
    }
    case FRAME_MSG_DESTROY: {
        ActionInstance *bar = CtlInstance<ActionInstance>::Ptr(hdr);
        // The references live in the instance, so they are closed before it is destroyed.
        bar->kept.ReleaseAll();
        CtlInstance<ActionInstance>::Destroy(hdr);
        break;
    }
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {4, 2, 4, 2}; return 0;
    case FRAME_MSG_MEASURE: Measure(frameId, data, FrameGetTextHeight(frameId) + 2); return 0;
    case FRAME_MSG_OPACITY: {
        ActionInstance *bar = CtlInstance<ActionInstance>::Ptr(hdr);
        bar->opacity = *(const float *)data;
        ActionApplyAlphas(bar);
        break;
    }
    case FRAME_MSG_TICK:
        ActionTick(CtlInstance<ActionInstance>::Ptr(hdr), ((const FrameTickData *)data)->elapsed);
        // The tick may have ended with the frame gone, and then the base procedure must not be
        // called for it.
        if (!FrameIsValid(frameId)) return 0;
        break;
    case CTL_PROGRESS_MSG_DRAW_BAR:
        ActionBuild(CtlInstance<ActionInstance>::Ptr(hdr), *(const CtlProgressDrawData *)data);
        return 0;
    case CTL_PROGRESS_MSG_INVALIDATE: {
        const u32 what = (u32)(unsigned_ptr)data;
        u32 layers = 0;
        // Either of the two low bits redraws the fill and the outgoing skin together, which keeps
        // both at the same value. Bit 4 concerns the text.
        if (what & 3) layers |= LayerMask(4) | LayerMask(5);
        if (what & 4) layers |= LayerMask(6);
        if (layers) FrameInvalidateLayers(frameId, layers);
        return 0;
    }
    case UI_CTL_PROGRESS_ACTION_MSG_FLASH_0: ActionFlash(CtlInstance<ActionInstance>::Ptr(hdr), 0); return 0;
    case UI_CTL_PROGRESS_ACTION_MSG_FLASH_1: ActionFlash(CtlInstance<ActionInstance>::Ptr(hdr), 1); return 0;
    case UI_CTL_PROGRESS_ACTION_MSG_SKIN:
        // The skin number is carried in the pointer itself, not pointed to.
        ActionSkin(CtlInstance<ActionInstance>::Ptr(hdr), (u32)(unsigned_ptr)data);
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlProgressFillProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlProgressProc; return 0;
    case FRAME_MSG_CLASS_REGISTER:
        // Registering twice would overwrite the sources and lose their references.
        ASSERTMSG(!sm_fillBaseFillSource.material, "!sm_fillBaseFillSource.material");
        ASSERTMSG(!sm_fillMarkerFillSource.material, "!sm_fillMarkerFillSource.material");
        WhiteAddRef();
        sm_fillBaseFillSource = LoadSource(ART_FILL_BASE, 16, 16, 6, 5);
        sm_fillMarkerFillSource = LoadSource(ART_FILL_MARKER, 16, 16, 6, 5);
        RateArrowsAddRef();
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        CloseSource(&sm_fillBaseFillSource);
        CloseSource(&sm_fillMarkerFillSource);
        RateArrowsRelease();
        WhiteRelease();
        return 0;
    }
    return UiCtlProgressFillInstanceProc(hdr, data, out);
}

i32 UiCtlProgressFillInstanceProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        FillInstance *bar = CtlInstance<FillInstance>::Create(hdr);
        bar->frameId = frameId;
        // A white tint leaves the art's own colours as they are until a colour is set.
        bar->borderOld = bar->borderNew = bar->fillOld = bar->fillNew = 0xFFFFFFFF;
        // Ticks are requested once here, so FillSetColor can start a blend without asking for
        // them.
        FrameRegisterMessage(frameId, FRAME_MSG_TICK);
        break;
    }
    case FRAME_MSG_DESTROY: {
        FillInstance *bar = CtlInstance<FillInstance>::Ptr(hdr);
        bar->kept.ReleaseAll();
        CtlInstance<FillInstance>::Destroy(hdr);
        break;
    }
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {2, 2, 2, 2}; return 0;
    case FRAME_MSG_MEASURE: Measure(frameId, data, FrameGetTextHeight(frameId) + 2); return 0;
    case FRAME_MSG_TICK: FillTick(CtlInstance<FillInstance>::Ptr(hdr), ((const FrameTickData *)data)->elapsed); break;
    case CTL_PROGRESS_MSG_DRAW_BAR:
        FillBuild(CtlInstance<FillInstance>::Ptr(hdr), *(const CtlProgressDrawData *)data);
        return 0;
    case CTL_PROGRESS_MSG_INVALIDATE:
        // This bar shows no text, so the text bit is ignored.
        if ((u32)(unsigned_ptr)data & 3) FrameInvalidateLayers(frameId, LayerMask(4) | LayerMask(5));
        return 0;
    // Both colour messages pass a pointer to the colour, unlike the arrow count below, which
    // travels in the pointer itself.
    case UI_CTL_PROGRESS_FILL_MSG_BORDER_COLOR: FillSetColor(CtlInstance<FillInstance>::Ptr(hdr), true, data); return 0;
    case UI_CTL_PROGRESS_FILL_MSG_FILL_COLOR: FillSetColor(CtlInstance<FillInstance>::Ptr(hdr), false, data); return 0;
    case UI_CTL_PROGRESS_FILL_MSG_RATE_ARROWS: {
        FillInstance *bar = CtlInstance<FillInstance>::Ptr(hdr);
        const i32 count = (i32)(intptr_t)data;
        if (count == bar->rateArrows) return 0;
        bar->rateArrows = count;
        FrameInvalidateLayers(frameId, LayerMask(6));
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlProgressRectProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlProgressProc; return 0;
    case FRAME_MSG_CLASS_REGISTER: {
        ASSERTMSG(!sm_whiteRectangleModel, "!sm_whiteRectangleModel");
        // Must come before SolidModel, which uses the white material.
        WhiteAddRef();
        sm_whiteRectangleModel = SolidModel(0, 0, 1, 1, 0xFFFFFFFF);
        return 0;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        ASSERTMSG(sm_whiteRectangleModel, "sm_whiteRectangleModel");
        HandleClose(sm_whiteRectangleModel);
        sm_whiteRectangleModel = nullptr;
        WhiteRelease();
        return 0;
    }
    return UiCtlProgressRectInstanceProc(hdr, data, out);
}

i32 UiCtlProgressRectInstanceProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        ASSERTMSG(sm_whiteRectangleModel, "sm_whiteRectangleModel");
        RectInstance *bar = CtlInstance<RectInstance>::Create(hdr);
        bar->frameId = frameId;
        bar->smoothTime = 0.5f;
        bar->opacity = 1;
        bar->color = 0xFFFFFFFF;
        // Clones, so that colour and transform can be set per bar without touching the shared
        // square.
        bar->m_backgroundModel = GrModelClone(sm_whiteRectangleModel);
        bar->m_foregroundModel = GrModelClone(sm_whiteRectangleModel);
        FrameSetCustomOpacity(frameId, true);
        RectTint(bar);
        break;
    }
    case FRAME_MSG_DESTROY: {
        RectInstance *bar = CtlInstance<RectInstance>::Ptr(hdr);
        HandleCloseSafe(bar->m_backgroundModel);
        HandleCloseSafe(bar->m_foregroundModel);
        CtlInstance<RectInstance>::Destroy(hdr);
        break;
    }
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {0, 0, 0, 0}; return 0;
    // Three screen pixels: one for the fill and one of background above and below it.
    case FRAME_MSG_MEASURE: Measure(frameId, data, 3 * FrameGetPixelSize()); return 0;
    case FRAME_MSG_SIZE: {
        RectInstance *bar = CtlInstance<RectInstance>::Ptr(hdr);
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        bar->size = {size.clientWidth, size.clientHeight};
        // The squares are scaled to absolute sizes, so a new client size requires a new layout.
        RectLayout(bar);
        break;
    }
    case FRAME_MSG_OPACITY: {
        RectInstance *bar = CtlInstance<RectInstance>::Ptr(hdr);
        bar->opacity = *(const float *)data;
        RectTint(bar);
        break;
    }
    case FRAME_MSG_TICK: RectTick(CtlInstance<RectInstance>::Ptr(hdr), ((const FrameTickData *)data)->elapsed); break;
    case CTL_PROGRESS_MSG_DRAW_BAR: {
        RectInstance *bar = CtlInstance<RectInstance>::Ptr(hdr);
        const CtlProgressDrawData &draw = *(const CtlProgressDrawData *)data;
        // The same two models are handed over on every draw. There is no list to release, because
        // they last as long as the instance.
        if (draw.layers & LayerMask(0)) FrameAddModels(frameId, 1, &bar->m_backgroundModel, 0);
        if (draw.layers & LayerMask(1)) FrameAddModels(frameId, 1, &bar->m_foregroundModel, 1);
        return 0;
    }
    case CTL_PROGRESS_MSG_INVALIDATE:
        // A changed value just rescales the existing foreground model; no layer has to be rebuilt.
        if ((u32)(unsigned_ptr)data & 3) RectLayout(CtlInstance<RectInstance>::Ptr(hdr));
        return 0;
    case UI_CTL_PROGRESS_RECT_MSG_HIGHLIGHT: {
        RectInstance *bar = CtlInstance<RectInstance>::Ptr(hdr);
        // Jumps to full highlight at once; the ticks requested below then let it decay.
        bar->value = 1;
        FrameRegisterMessage(frameId, FRAME_MSG_TICK);
        RectTint(bar);
        return 0;
    }
    case UI_CTL_PROGRESS_RECT_MSG_COLOR: {
        ASSERTMSG(data, "color");
        RectInstance *bar = CtlInstance<RectInstance>::Ptr(hdr);
        const u32 color = *(const u32 *)data;
        // Compares without the alpha byte, which RectTint takes from the opacity instead.
        if (((color ^ bar->color) & 0x00FFFFFF) == 0) return 0;
        bar->color = color;
        RectTint(bar);
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlProgressStatProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlProgressProc; return 0;
    case FRAME_MSG_CLASS_REGISTER:
        WhiteAddRef();
        for (u32 i = 0; i < 10; ++i) sm_statFillSources[i] = LoadSource(ART_STAT_SOURCES[i], 16, 16, 5, 4);
        // Colour 0 uses the shift of team 7, so sources 10 and 17 look the same.
        for (u32 i = 0; i < 8; ++i)
            sm_statFillSources[10 + i] = LoadSource(ART_STAT_TEAM, 16, 16, 5, 4, ConstColorGetTeamShift(i ? i : 7));
        RateArrowsAddRef();
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        // Covers the team copies too, since they sit in the same array.
        for (FillSource &source : sm_statFillSources) CloseSource(&source);
        RateArrowsRelease();
        WhiteRelease();
        return 0;
    }
    return UiCtlProgressStatInstanceProc(hdr, data, out);
}

i32 UiCtlProgressStatInstanceProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        StatInstance *bar = CtlInstance<StatInstance>::Create(hdr);
        bar->frameId = frameId;
        // Starts as the plain bar: no source, no secondary value, no skin and no team colour.
        bar->previousSource = bar->currentSource = FILL_SOURCE_INDICES;
        bar->secondary = NO_SECONDARY;
        bar->skin = UI_CTL_PROGRESS_STAT_SKINS;
        bar->colorId = COLOR_IDS;
        break;
    }
    case FRAME_MSG_DESTROY: {
        StatInstance *bar = CtlInstance<StatInstance>::Ptr(hdr);
        bar->kept.ReleaseAll();
        CtlInstance<StatInstance>::Destroy(hdr);
        break;
    }
    case FRAME_MSG_GET_INSETS:
        *(FrameInsets *)out = FrameTestStyles(frameId, UI_CTL_PROGRESS_STAT_STYLE_WIDE) ? FrameInsets{0, 0, 0, 0}
                                                                                      : FrameInsets{2, 2, 2, 2};
        return 0;
    case FRAME_MSG_MEASURE: Measure(frameId, data, FrameGetTextHeight(frameId) + 2); return 0;
    case FRAME_MSG_TICK: StatTick(CtlInstance<StatInstance>::Ptr(hdr), ((const FrameTickData *)data)->elapsed); break;
    case CTL_PROGRESS_MSG_DRAW_BAR:
        StatBuild(CtlInstance<StatInstance>::Ptr(hdr), *(const CtlProgressDrawData *)data);
        return 0;
    case CTL_PROGRESS_MSG_INVALIDATE: {
        const u32 what = (u32)(unsigned_ptr)data;
        u32 layers = 0;
        // Bit 1 redraws the main fill alone, bit 2 also the layer of the secondary bar, and bit 4
        // the text layer, which holds the arrows as well.
        if (what & 1) layers |= LayerMask(4);
        if (what & 2) layers |= LayerMask(4) | LayerMask(5);
        if (what & 4) layers |= LayerMask(8);
        if (layers) FrameInvalidateLayers(frameId, layers);
        return 0;
    }
    case UI_CTL_PROGRESS_STAT_MSG_MARKER_0:
        StatSetMarker(CtlInstance<StatInstance>::Ptr(hdr), 1, (unsigned_ptr)data);
        return 0;
    case UI_CTL_PROGRESS_STAT_MSG_MARKER_1:
        StatSetMarker(CtlInstance<StatInstance>::Ptr(hdr), 2, (unsigned_ptr)data);
        return 0;
    case UI_CTL_PROGRESS_STAT_MSG_SECONDARY: {
        StatInstance *bar = CtlInstance<StatInstance>::Ptr(hdr);
        const u32 value = (u32)(unsigned_ptr)data;
        if (value == bar->secondary) return 0;
        bar->secondary = value;
        // The secondary bar has its layer to itself except during a fade, so the main fill stays
        // untouched.
        FrameInvalidateLayers(frameId, LayerMask(5));
        return 0;
    }
    case UI_CTL_PROGRESS_STAT_MSG_RATE_ARROWS: {
        StatInstance *bar = CtlInstance<StatInstance>::Ptr(hdr);
        const i32 count = (i32)(intptr_t)data;
        if (count == bar->rateArrows) return 0;
        bar->rateArrows = count;
        // The arrows share layer 8 with the text, so both are rebuilt.
        FrameInvalidateLayers(frameId, LayerMask(8));
        return 0;
    }
    case UI_CTL_PROGRESS_STAT_MSG_SKIN: {
        const u32 skin = (u32)(unsigned_ptr)data;
        ASSERTMSG(skin <= UI_CTL_PROGRESS_STAT_SKINS, "skin <= UI_CTL_PROGRESS_STAT_SKINS");
        StatInstance *bar = CtlInstance<StatInstance>::Ptr(hdr);
        bar->skin = skin;
        // The source depends on skin and team colour together, so either message stores its part
        // and has the source worked out again.
        StatUpdateSource(bar);
        return 0;
    }
    case UI_CTL_PROGRESS_STAT_MSG_COLOR_ID: {
        const u32 colorId = (u32)(unsigned_ptr)data;
        ASSERTMSG(colorId <= COLOR_IDS, "colorId <= COLOR_IDS");
        StatInstance *bar = CtlInstance<StatInstance>::Ptr(hdr);
        bar->colorId = colorId;
        StatUpdateSource(bar);
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
