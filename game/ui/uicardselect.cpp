// The card carousel: cards on a Catmull-Rom path in front of a fixed camera, each a face quad with the
// owner's material, a clone of the shared glowing frame stretched to the card by its four corner groups,
// a shine strip running round the selected card, and optional text models.
#include "game/ui/uicardselect.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grvec.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uiapi.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float EYE_DISTANCE = 1.3032253f;
constexpr float PROJECTION_DEPTH = 100;
// Card-space z. The camera looks along +z, so more negative is nearer: the face lies at -0.005,
// the shine at twice that, -0.01, and the frame's inner edge at -0.019, in front of both.
constexpr float FACE_DEPTH = -0.005f;
constexpr float HIT_TOLERANCE = 0.01f;
constexpr u32 LANGUAGE_VERTICAL_COLUMN = 7;
constexpr u32 TEXT_COLOR_ENABLED = 0xFFFFFFFF;
constexpr u32 TEXT_COLOR_DISABLED = 0xFFA0A0A0;
constexpr u32 CLEAR_DEPTH = 2;
// Keys 28 and 29 step backwards, 30 and 31 forwards.
constexpr u32 KEY_FIRST = 28, KEY_LAST = 31;
// The shine's materials: added, clamped, drawn from both sides after the translucent group.
constexpr u32 SHINE_TEXTURE_FLAGS = 768;
constexpr u32 SHINE_MATERIAL_FLAGS = 384;
constexpr u32 SHINE_SORT_ORDER = 15;

// CARD_FADED_IN is set when a card's fade starts, not when it ends. PlaceCard refreshes
// CARD_VISIBLE on each render for HitTest and Draw to read, HitTest toggles CARD_HIGHLIGHTED and
// Choose sets CARD_SELECTED.
enum : u32 {
    CARD_FADED_IN = 0x1,
    CARD_ENABLED = 0x2,
    CARD_HIGHLIGHTED = 0x4,
    CARD_SELECTED = 0x8,
    CARD_VERTICAL_TEXT = 0x10,
    CARD_VISIBLE = 0x20,
};

// ---- The shared frame mesh ----------------------------------------------------------------------------
// A bevelled ribbon round a rounded rectangle: per corner one station in the middle of each of its two
// sides and 21 stations round its arc, each station an outer vertex (set back) and an inner one (towards
// the camera). Stations in the middle of a side belong to different corners, so the sides stretch.
constexpr float FRAME_HALF_X = 0.195f, FRAME_HALF_Y = 0.193f;
constexpr float FRAME_RADIUS = 0.04f, FRAME_WIDTH = 0.028f;
constexpr float FRAME_SIDE_MIDDLE = 0.0912f;
constexpr float FRAME_Z_OUTER = 0.016f, FRAME_Z_INNER = -0.019f;
constexpr u32 FRAME_ARC_STATIONS = 21;
// 4 * (21 + 2) = 92 stations, which gives 184 vertices at two per station and 552 indices at two
// triangles per station. The asserts below tie these to the sizes in the header, so a change to
// the arc count has to be made in both places.
constexpr u32 FRAME_STATIONS = 4 * (FRAME_ARC_STATIONS + 2);
static_assert(FRAME_STATIONS * 2 == UI_CARD_FRAME_VERTICES);
static_assert(FRAME_STATIONS * 6 == UI_CARD_FRAME_INDICES);

struct FrameMesh {
    UiCardFrameVertex vertices[UI_CARD_FRAME_VERTICES];
    u16 indices[UI_CARD_FRAME_INDICES];
};

// A zero vector comes back as zero instead of dividing by zero, so a caller that needs a real
// direction has to test for that case first, as PlaceCard does with the tangent.
GrVec3 Normalize(const GrVec3 &v) {
    const float length = std::sqrt(GrVec3Dot(v, v));
    return length > 0 ? v / length : GrVec3{0, 0, 0};
}

// Writes the vertex pair of one station: the outer vertex at index station * 2 and the inner one
// right after it. BuildFrameMesh relies on that order when it makes the indices. The normals tilt
// outwards on the outer edge and slightly inwards on the inner one, which makes the ribbon look
// bevelled under the glow lookup.
void AddStation(FrameMesh *mesh, u32 station, float x, float y, float outX, float outY, float inX, float inY,
                GrVec3 outward, u32 group) {
    const GrVec3 outerNormal = Normalize(outward * 0.6f + GrVec3{0, 0, -0.8f});
    const GrVec3 innerNormal = Normalize(outward * -0.3f + GrVec3{0, 0, -0.95f});
    const float px[2] = {x + outX, x + inX}, py[2] = {y + outY, y + inY};
    const float pz[2] = {FRAME_Z_OUTER, FRAME_Z_INNER};
    const GrVec3 normal[2] = {outerNormal, innerNormal};
    for (u32 k = 0; k < 2; ++k) {
        UiCardFrameVertex &v = mesh->vertices[station * 2 + k];
        v.x = px[k];
        v.y = py[k];
        v.z = pz[k];
        v.group = group;
        v.nx = normal[k].x;
        v.ny = normal[k].y;
        v.nz = normal[k].z;
        // Maps the frame's full width to 0.0005..0.9995, just inside the texture's edges: x =
        // -0.195 gives 0.0005, x = 0 gives 0.5 and x = 0.195 gives 0.9995. v does the same with y
        // turned over, so the top of the frame reads the top of the texture.
        v.u = 0.0005f + 0.999f * (px[k] / (2 * FRAME_HALF_X) + 0.5f);
        v.v = 0.0005f + 0.999f * (0.5f - py[k] / (2 * FRAME_HALF_Y));
    }
}

FrameMesh BuildFrameMesh() {
    FrameMesh mesh{};
    // Corners in loop order (counter-clockwise from the bottom right): their group, the signs of their
    // quadrant and whether the loop enters them along a horizontal side.
    struct Corner {
        u32 group;
        float sx, sy;
    };
    // The group numbers are 0 top left, 1 top right, 2 bottom left and 3 bottom right. They have
    // to match the order of the corner offsets in PlaceModels, which sets one matrix per group.
    const Corner corners[4] = {{3, 1, -1}, {1, 1, 1}, {0, -1, 1}, {2, -1, -1}};
    u32 station = 0;
    for (u32 c = 0; c < 4; ++c) {
        const Corner &k = corners[c];
        // Bottom-right and top-left corners are entered along a horizontal side, the others along a
        // vertical one.
        const bool horizontalFirst = (c % 2) == 0;
        const float cx = k.sx * (FRAME_HALF_X - FRAME_RADIUS), cy = k.sy * (FRAME_HALF_Y - FRAME_RADIUS);
        auto sideStation = [&](bool horizontal) {
            if (horizontal) {
                const GrVec3 out{0, k.sy, 0};
                AddStation(&mesh, station++, k.sx * FRAME_SIDE_MIDDLE, k.sy * FRAME_HALF_Y, 0, 0, 0,
                           -k.sy * FRAME_WIDTH, out, k.group);
            } else {
                const GrVec3 out{k.sx, 0, 0};
                AddStation(&mesh, station++, k.sx * FRAME_HALF_X, k.sy * FRAME_SIDE_MIDDLE, 0, 0,
                           -k.sx * FRAME_WIDTH, 0, out, k.group);
            }
        };
        sideStation(horizontalFirst);
        // The arc from the entering side's direction to the leaving side's, counter-clockwise.
        const float startAngle = std::atan2(horizontalFirst ? k.sy : 0.0f, horizontalFirst ? 0.0f : k.sx);
        // The four corners start at -90, 0, 90 and 180 degrees and each sweeps 90 more, with
        // station 0 and station 20 exactly on the two ends. The outer radius is 0.04 and the inner
        // one 0.04 - 0.028 = 0.012, so the inner edge stays rounded as well.
        for (u32 i = 0; i < FRAME_ARC_STATIONS; ++i) {
            const float a = startAngle + (PI / 2) * (float)i / (float)(FRAME_ARC_STATIONS - 1);
            const float ca = std::cos(a), sa = std::sin(a);
            AddStation(&mesh, station++, cx, cy, FRAME_RADIUS * ca, FRAME_RADIUS * sa,
                       (FRAME_RADIUS - FRAME_WIDTH) * ca, (FRAME_RADIUS - FRAME_WIDTH) * sa,
                       GrVec3{ca, sa, 0}, k.group);
        }
        sideStation(!horizontalFirst);
    }
    ASSERT(station == FRAME_STATIONS);
    // Two triangles between each station and the next, round the closed loop.
    u32 n = 0;
    for (u32 s = 0; s < FRAME_STATIONS; ++s) {
        // The modulo joins station 91 back to station 0 and closes the ring. The largest index is
        // 183, well inside u16. The winding of these triangles does not matter, because the
        // frame's material turns culling off.
        const u16 a = (u16)(s * 2), b = (u16)(((s + 1) % FRAME_STATIONS) * 2);
        const u16 quad[6] = {a, (u16)(a + 1), (u16)(b + 1), a, (u16)(b + 1), b};
        for (u16 i : quad) mesh.indices[n++] = i;
    }
    return mesh;
}

// Built on first use and kept for the life of the program, so the pointers given out by
// UiCardFrameMeshVertices and UiCardFrameMeshIndices stay valid.
const FrameMesh &Mesh() {
    static const FrameMesh s_mesh = BuildFrameMesh();
    return s_mesh;
}

constexpr u32 FRAME_FVF = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TEXCOORD0;
constexpr u32 FACE_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;

// The shared frame model: made with the first card, closed with the last.
u32 s_cardCount;
// Cards do not draw this model itself: Add clones it for each card, because every card needs its
// own four corner matrices.
HGrModel s_frameModel;

HGrTexture LoadArchiveTexture(u32 fileId, u32 flags) {
    wchar path[3];
    MakeArchiveFilePath(fileId, path);
    return GrTextureLoad(path, flags);
}

// Counts one reference per card over all carousels and builds the model on the first. It has to
// run before the card clones s_frameModel, and each call needs one FrameModelRelease, which Clear
// makes per card.
void FrameModelAddRef() {
    if (s_cardCount++) return;
    const FrameMesh &mesh = Mesh();
    // One matrix for each of the four vertex groups, with group g using matrix g. That is why
    // PlaceModels can move a corner by setting transform slot g of the clone.
    const u32 groupTransforms[4] = {1, 1, 1, 1};
    const u32 transformIndices[4] = {0, 1, 2, 3};
    HGrGeoset geoset =
        GrGeosetCreateGrouped(UI_CARD_FRAME_VERTICES, FRAME_FVF, mesh.vertices, UI_CARD_FRAME_INDICES,
                              mesh.indices, 4, groupTransforms, 4, transformIndices, 0);
    ASSERT(geoset);
    u32 glow[32 * 32];
    UiCardGlowPixels(glow);
    const void *levels[1] = {glow};
    HGrTexture textures[2] = {LoadArchiveTexture(UI_CARD_FILE_FRAME_TEXTURE, 0),
                              GrTextureCreate(levels, GR_FORMAT_ARGB8888, ImgDims{32, 32}, 1, 0)};
    // The frame texture is laid down first and the glow added on top, so black glow pixels leave
    // the frame's own colour unchanged.
    const u32 ops[2] = {GR_TEXOP_LOAD, GR_TEXOP_ADD};
    const u32 texFlags[2] = {0, GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V | GR_TEXFLAG_TRANSFORM};
    // The glow is looked up by the camera-space normal through the model's texture transform.
    const i32 texArray[2] = {0, GR_TEXARRAY_GENERATED_2};
    const i32 texTransform[2] = {0, 0};
    HGrMaterial material = GrMaterialCreate(2, textures, ops, texFlags, texArray, texTransform,
                                            GR_MATERIAL_DISABLE_CULLING, GR_SORT_DEFAULT);
    const void *geometry[1] = {geoset};
    s_frameModel = GrModelCreate(1, geometry, &material, nullptr, nullptr);
    // The model goes on using these after creation, so the local handles are closed here and the
    // model's handle is the one left to release.
    HandleClose(material);
    HandleClose(textures[0]);
    HandleClose(textures[1]);
    HandleClose(geoset);
}

void FrameModelRelease() {
    ASSERTMSG(s_cardCount, "s_cardCount");
    if (--s_cardCount) return;
    HandleCloseSafe(s_frameModel);
    s_frameModel = nullptr;
}

// ---- Geometry of a card ------------------------------------------------------------------------------
struct FaceVertex {
    float x, y, z, u, v;
};

// The quad takes the caller's material and texture window. vMax goes with the lower edge y0 and
// vMin with the upper edge y1, so the picture stands upright although y grows upwards. The caller
// of this function owns the returned model.
HGrModel BuildFace(const FrameRect &rect, const UiCardSelectAdd &add) {
    const FaceVertex vertices[4] = {{rect.x0, rect.y0, FACE_DEPTH, add.uMin, add.vMax},
                                    {rect.x1, rect.y0, FACE_DEPTH, add.uMax, add.vMax},
                                    {rect.x1, rect.y1, FACE_DEPTH, add.uMax, add.vMin},
                                    {rect.x0, rect.y1, FACE_DEPTH, add.uMin, add.vMin}};
    // Clockwise as the camera (looking along +z) sees it: the front face.
    const u16 indices[6] = {0, 2, 1, 0, 3, 2};
    HGrGeoset geoset = GrGeosetCreate(4, FACE_FVF, vertices, 6, indices, 0);
    ASSERT(geoset);
    const void *geometry[1] = {geoset};
    HGrModel model = GrModelCreate(1, geometry, &add.material, nullptr, nullptr);
    HandleClose(geoset);
    return model;
}

} // namespace

// A strip of the given width round one half of the rect, inset by inset (negative: outside it); u runs
// 0..1 along the half's length, v across the strip.
static HGrGeoset UiCardSelectShineStrip(const FrameRect &rect, float inset, float width, bool upper) {
    // A negative inset grows the rect. With the values Add passes, -0.015 and 0.0234375, the strip
    // starts 0.015 outside the card and ends 0.0084375 inside it.
    const float x0 = rect.x0 + inset, x1 = rect.x1 - inset, y0 = rect.y0 + inset, y1 = rect.y1 - inset;
    const float ym = (y0 + y1) / 2;
    // The half's path: up the left side, across, down the right side (upper); mirrored below.
    const GrVec2 upperPath[4] = {{x0, ym}, {x0, y1}, {x1, y1}, {x1, ym}};
    const GrVec2 lowerPath[4] = {{x1, ym}, {x1, y0}, {x0, y0}, {x0, ym}};
    const GrVec2 *path = upper ? upperPath : lowerPath;
    float along[4] = {0, 0, 0, 0};
    // Running length along the path, later divided by its total so the texture moves at an even
    // pace round the corners. For a grown rect of 0.38 x 0.53 the lengths are 0, 0.265, 0.645 and
    // 0.91, which gives u = 0, 0.29, 0.71 and 1.
    for (u32 i = 1; i < 4; ++i)
        along[i] = along[i - 1] + std::fabs(path[i].x - path[i - 1].x) + std::fabs(path[i].y - path[i - 1].y);
    const float cx = (x0 + x1) / 2, cy = ym;
    FaceVertex vertices[8];
    for (u32 i = 0; i < 4; ++i) {
        // The inner edge moves towards the centre by the width.
        const float dx = path[i].x < cx ? width : -width;
        // The exact comparison works because the two end points were given ym itself. They move
        // sideways only, so the upper and the lower strip meet along the middle line without a gap
        // or an overlap.
        const float dy = path[i].y == ym ? 0 : (path[i].y < cy ? width : -width);
        const float u = along[i] / along[3];
        vertices[i * 2] = {path[i].x, path[i].y, FACE_DEPTH * 2, u, 0};
        vertices[i * 2 + 1] = {path[i].x + dx, path[i].y + dy, FACE_DEPTH * 2, u, 1};
    }
    u16 indices[18];
    u32 n = 0;
    for (u16 i = 0; i < 3; ++i) {
        const u16 a = (u16)(i * 2), b = (u16)(i * 2 + 2);
        const u16 quad[6] = {a, (u16)(a + 1), (u16)(b + 1), a, (u16)(b + 1), b};
        for (u16 k : quad) indices[n++] = k;
    }
    return GrGeosetCreate(8, FACE_FVF, vertices, 18, indices, 0);
}

namespace {

// One card and the models it owns; Clear closes them and deletes the card. The fade is not kept
// here but in the carousel's m_fadeIn at the same index.
struct UiCard {
    HGrModel glow = nullptr;
    u32 flags = 0;
    HGrModel face = nullptr;
    FrameRect rect{};
    SmoothDamp scale{0.1f, 1, 1, 0};
    float shinePhase = 0;
    HGrModel shine = nullptr;
    // Holds up to two strings one after the other: the coded source with its terminator, then the
    // decoded text starting at decodedStart. Keeping the source lets OnLanguage decode it again.
    TArray<wchar> text{16};
    // -1 while no decoded text has arrived; LayText then lays out nothing.
    i32 decodedStart = -1;
    TArray<HGrModel> textModels{8};
    TArray<float> textLineHeights{8}; // per text model, for the column layout
    GrVec3 textPos{0, 0, 0};
};

class UiCardSelect;
// The live carousels, filled by the constructor and emptied by the destructor, so that
// UiCardSelectGetState can find one by its frame id.
TArray<UiCardSelect *> s_instances{4};

class UiCardSelect : public UiCtlInstance {
public:
    UiCardSelect() { s_instances.Add(this); }
    ~UiCardSelect() override {
        Clear();
        // After a deletion the same slot is looked at again, since another entry may have taken
        // it. At i = 0 the unsigned decrement wraps round and the loop's increment brings it back
        // to 0.
        for (u32 i = 0; i < s_instances.Count(); ++i)
            if (s_instances[i] == this) s_instances.DeleteUnordered(i--);
    }

    // The state reports the full number of cards, while the arrays are filled for at most maxCards
    // of them. An array passed as null is skipped.
    void GetState(UiCardSelectState *state, u32 maxCards, u32 *cardFlags, float *fade,
                  u32 *textModels) const {
        *state = {m_scroll.value, m_scroll.target, m_phase, m_total, m_cards.Count()};
        for (u32 i = 0; i < m_cards.Count() && i < maxCards; ++i) {
            if (cardFlags) cardFlags[i] = m_cards[i]->flags;
            if (fade) fade[i] = m_fadeIn[i].value;
            if (textModels) textModels[i] = m_cards[i]->textModels.Count();
        }
    }

    void OnCreate(void *data) override {
        // data points to a pointer to the parameters. They are copied, so the caller's struct is
        // not needed after creation.
        const UiCardSelectParams *params = *(const UiCardSelectParams **)data;
        ASSERTMSG(params, "params");
        m_params = *params;
        // Card spacing and the scroll limits divide by visibleCards - 1, and the path has that
        // many control points, so a value below 2 would give a division by zero or an empty path.
        ASSERTMSG(m_params.visibleCards >= 2, "m_params.visibleCards >= 2");
        m_outerRect = {-m_params.width / 2, -m_params.height / 2, m_params.width / 2, m_params.height / 2};
        m_innerRect = {m_outerRect.x0 * 0.875f, m_outerRect.y0 * 0.875f, m_outerRect.x1 * 0.875f,
                       m_outerRect.y1 * 0.875f};
        // The size is still zero here and Aspect answers 1, which gives a usable path before
        // OnSize computes the real one.
        ComputePath();
        FrameRegisterMessage(m_frameId, FRAME_MSG_LANGUAGE);
        FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER);
        for (u32 key = KEY_FIRST; key <= KEY_LAST; ++key)
            FrameRegisterKey(m_frameId, key, FRAME_KEY_IGNORE_MODIFIERS);
    }

    void OnKeyDown(void *data) override {
        const FrameKeyMsg &key = *(const FrameKeyMsg *)data;
        const u32 count = m_cards.Count();
        if (!count || key.key < KEY_FIRST || key.key > KEY_LAST) return;
        const bool forward = key.key >= 30;
        i32 index = m_selected;
        // Without a valid selection the search starts one step before the wanted end. With 5
        // cards, forward starts at 4 and first tries 0, while backward starts at 0 and first tries
        // 4.
        if (index < 0 || (u32)index >= count) index = forward ? (i32)count - 1 : 0;
        // At most count steps, so the search ends even when no card is enabled. The last step
        // comes back to the starting card, which is chosen again if it is the only enabled one.
        for (u32 step = 0; step < count; ++step) {
            index = forward ? (index + 1) % (i32)count : (index + (i32)count - 1) % (i32)count;
            if (m_cards[index]->flags & CARD_ENABLED) {
                Choose((u32)index, 0);
                return;
            }
        }
    }

    void OnLanguage(void *) override {
        for (u32 i = 0; i < m_cards.Count(); ++i) {
            UiCard *card = m_cards[i];
            if (card->decodedStart < 0) continue;
            // Drops the decoded text and keeps the coded source before it, then asks for a new
            // decode with the card's index as the parameter. LayText in between removes the models
            // of the old language; OnString lays out the new text when it arrives.
            card->text.Truncate((u32)card->decodedStart);
            card->decodedStart = -1;
            LayText(i);
            if (card->text.Count()) FrameDecodeString(m_frameId, card->text.Ptr(), i);
        }
    }

    void OnMouseDown(void *data) override {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        GrVec3 origin, direction;
        // Turns the mouse position into a ray from the eye and tests the faces in card order, so
        // the first card hit takes the click. An enabled card is chosen, a disabled one is only
        // reported to the parent.
        Ray(mouse.x, mouse.y, &origin, &direction);
        for (u32 i = 0; i < m_cards.Count(); ++i) {
            const float t = CardT(i);
            // Cards off the path keep the transform of the last render that placed them, so their
            // faces must not take part in the hit test.
            if (t < 0 || t > 1) continue;
            float distance = FLT_MAX;
            if (!GrModelIntersectRay(m_cards[i]->face, origin, direction, HIT_TOLERANCE, &distance, 0))
                continue;
            if (m_cards[i]->flags & CARD_ENABLED)
                Choose(i, mouse.buttonState & 1);
            else
                FrameNotifyParent(m_frameId, UI_CARD_NOTIFY_DISABLED_CLICK, 0, i);
            return;
        }
    }

    void OnMouseMove(void *data) override {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        // Only stored. Render does the hit testing and the edge scrolling, because cards also move
        // under a mouse that stands still.
        m_mouse = {mouse.x, mouse.y};
    }

    void OnRender(void *data) override { Render(*(const float *)data); }
    void OnDraw(void *) override { Draw(); }

    void OnSize(void *data) override {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const float pixel = FrameGetPixelSize();
        m_size = {size.clientWidth / pixel, size.clientHeight / pixel};
        ComputePath();
        // The inner rect's extent on screen at the far depth of the path, in clip units.
        const GrVec2 a = Project({m_innerRect.x0, m_innerRect.y0, m_params.pathFar});
        const GrVec2 b = Project({m_innerRect.x1, m_innerRect.y1, m_params.pathFar});
        // Clip units run from -1 to 1, so half the projected extent times the view size is the
        // card's size on screen. Dividing by textScale makes the box smaller, and the text comes
        // out larger once it is stretched back over the card.
        m_textBox = {std::fabs(b.x - a.x) * 0.5f * m_size.x / m_params.textScale,
                     std::fabs(b.y - a.y) * 0.5f * m_size.y / m_params.textScale};
        // Card units per text unit, the inverse of the step above: an inner width of 0.35 with a
        // text box 140 wide gives 0.0025. An empty box gives 0 instead of a division by zero, and
        // LayText makes no models for it.
        m_textFactor = {m_textBox.x > 0 ? (m_innerRect.x1 - m_innerRect.x0) / m_textBox.x : 0,
                        m_textBox.y > 0 ? (m_innerRect.y1 - m_innerRect.y0) / m_textBox.y : 0, 1};
        // Every text was laid out for the old box, so it has to be made again for the new one.
        for (u32 i = 0; i < m_cards.Count(); ++i) LayText(i);
    }

    void OnString(void *data) override {
        const FrameStringMsgData &msg = *(const FrameStringMsgData *)data;
        // The parameter is the card index given with the decode request. The cards may have been
        // cleared since, so it is checked before use.
        if (msg.param >= m_cards.Count() || !msg.text) return;
        UiCard *card = m_cards[msg.param];
        // A repeated answer replaces the earlier decoded text instead of piling up behind it.
        if (card->decodedStart >= 0) card->text.Truncate((u32)card->decodedStart);
        card->decodedStart = (i32)card->text.Count();
        card->text.AddCount(msg.text, StrLen(msg.text) + 1);
        LayText(msg.param);
    }

    // ---- Class messages ---------------------------------------------------------------------------
    void Add(const UiCardSelectAdd &add) {
        UiCard *card = NEW(UiCard);
        // Has to come before the clone of s_frameModel further down, because for the first card
        // this call is what creates that model.
        FrameModelAddRef();
        card->rect = m_innerRect;
        card->flags = add.enabled ? CARD_ENABLED : 0;
        // The shine: two strips round the card, the upper half's texture running with the phase.
        HGrGeoset strips[2] = {UiCardSelectShineStrip(card->rect, -0.015f, 0.0234375f, true),
                               UiCardSelectShineStrip(card->rect, -0.015f, 0.0234375f, false)};
        HGrTexture shineTexture = LoadArchiveTexture(UI_CARD_FILE_SHINE_TEXTURE, GR_TEXTURE_NO_MIP_LEVELS);
        HGrMaterial materials[2];
        const u32 op = GR_TEXOP_ADD;
        const u32 flags[2] = {SHINE_TEXTURE_FLAGS, SHINE_TEXTURE_FLAGS | GR_TEXFLAG_TRANSFORM};
        for (u32 k = 0; k < 2; ++k)
            materials[k] = GrMaterialCreate(1, &shineTexture, &op, &flags[k], nullptr, nullptr,
                                            SHINE_MATERIAL_FLAGS, SHINE_SORT_ORDER);
        const void *geometry[2] = {strips[0], strips[1]};
        card->shine = GrModelCreate(2, geometry, materials, nullptr, nullptr);
        for (u32 k = 0; k < 2; ++k) {
            HandleClose(materials[k]);
            HandleClose(strips[k]);
        }
        HandleClose(shineTexture);
        card->face = BuildFace(card->rect, add);
        card->glow = GrModelClone(s_frameModel);
        // m_cards and m_fadeIn grow together and have to stay the same length, since Render,
        // GetState and RestartFade use one index for both.
        m_cards.Add(card);
        m_fadeIn.Add(SmoothDamp{0.2f, 0, 1, 0});
        LayText(m_cards.Count() - 1);
    }

    void Clear() {
        for (u32 i = 0; i < m_cards.Count(); ++i) {
            UiCard *card = m_cards[i];
            // Releases everything Add and LayText made for the card, and then its reference on the
            // shared frame. The last card of the last carousel closes that frame model.
            ReleaseText(card);
            HandleCloseSafe(card->glow);
            HandleCloseSafe(card->face);
            HandleCloseSafe(card->shine);
            delete card;
            FrameModelRelease();
        }
        m_cards.Clear();
        m_fadeIn.Clear();
        // The draw list holds handles borrowed from the cards that were just closed, so it must
        // not outlive them.
        m_models.Clear();
    }

    void Disable(u32 index) {
        if (!CHECKMSG_REPORT(index < m_cards.Count(), "index < m_cards.Count()")) return;
        m_cards[index]->flags &= ~CARD_ENABLED;
        // The text colour is fixed when the models are made, so a change of the enabled state
        // needs a new layout.
        LayText(index);
        if (m_selected != (i32)index) return;
        const u32 count = m_cards.Count();
        // When the selected card is disabled, the next enabled one after it is chosen, wrapping
        // round at the end. If none is enabled, the selection stays where it is.
        for (u32 step = 1; step <= count; ++step) {
            const u32 next = (index + step) % count;
            if (m_cards[next]->flags & CARD_ENABLED) {
                Choose(next, 0);
                return;
            }
        }
    }

    void Enable(u32 index) {
        if (!CHECKMSG_REPORT(index < m_cards.Count(), "index < m_cards.Count()")) return;
        m_cards[index]->flags |= CARD_ENABLED;
        LayText(index);
    }

    u32 IsInView(u32 index) const {
        if (index >= m_cards.Count()) return 0;
        const float t = CardT(index);
        return t >= 0 && t <= 1 ? 1 : 0;
    }

    void RestartFade() {
        ASSERTMSG(m_fadeIn.Count() == m_cards.Count(), "m_fadeIn.Count() == m_cards.Count()");
        // Starts the stagger again from the first render. Clearing CARD_FADED_IN makes the fade
        // sound play once more for each card.
        m_phase = 0;
        m_total = 0;
        for (u32 i = 0; i < m_fadeIn.Count(); ++i) {
            m_fadeIn[i].value = 0;
            m_fadeIn[i].target = 1;
            m_cards[i]->flags &= ~CARD_FADED_IN;
        }
    }

    void Select(i32 index) {
        // Changes the selection quietly: unlike Choose, it plays no sound, sends no message to the
        // parent and leaves CARD_SELECTED alone. With a negative index there is nothing to scroll
        // to.
        m_selected = index;
        ScrollToSelected();
    }

    void SetTransform(const UiCardSelectTransform &msg) {
        ASSERTMSG(msg.index < m_cards.Count(), "msg.index < m_cards.Count()");
        ASSERTMSG(msg.world, "msg.world");
        // The model takes its matrix from the world stack, so the given one is loaded for the call
        // and the stack restored after it. While the card is on the path, the next render replaces
        // this transform.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoad(GR_TRANSFORM_WORLD, *msg.world);
        GrModelSetTransform(m_cards[msg.index]->face, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }

    void SetText(const UiCardSelectText &msg) {
        ASSERTMSG(msg.index < m_cards.Count(), "msg.index < m_cards.Count()");
        UiCard *card = m_cards[msg.index];
        // Throws away both the coded and the decoded string. LayText then finds no decoded text
        // and removes the old models, so the card stays blank until OnString answers. A null text
        // leaves it blank.
        card->text.Truncate(0);
        card->decodedStart = -1;
        if (msg.text) card->text.AddCount(msg.text, StrLen(msg.text) + 1);
        if (msg.flags & UI_CARD_TEXT_VERTICAL)
            card->flags |= CARD_VERTICAL_TEXT;
        else
            card->flags &= ~CARD_VERTICAL_TEXT;
        LayText(msg.index);
        if (msg.text) FrameDecodeString(m_frameId, card->text.Ptr(), msg.index);
    }

    i32 m_selected = -1;
    TArray<UiCard *> m_cards{64};

private:
    // ---- Path and projection ----------------------------------------------------------------------
    float Aspect() const { return m_size.x > 0 && m_size.y > 0 ? m_size.x / m_size.y : 1.0f; }
    // Half extents of the view at unit distance from the eye.
    GrVec2 ViewTangents() const {
        const float tx = std::tan(m_fieldOfView / 2);
        return {tx, tx / Aspect()};
    }

    // Chooses the field of view and the path from the aspect ratio and the card height. It has to
    // run again when the size changes, before anything that uses Project or Ray.
    void ComputePath() {
        const float a = Aspect();
        const float b = 1.2f * m_params.height;
        // At z = 0 the wide setting shows a width of 2 * 1.3032 * tan(0.6545) = 2, hence a height
        // of 2 / a. If that is more than 1.2 card heights it is kept. Otherwise the view is set so
        // that exactly 1.2 card heights fit: with a = 16/9 and height 1, 1.125 is too little, so
        // the height becomes 1.2 and the width 2.13.
        if (2 / a > b) {
            m_pathDistance = 2;
            m_fieldOfView = 1.308997f;
        } else {
            m_pathDistance = a * b;
            m_fieldOfView = 2 * std::atan(a * b * 0.3836635f);
        }
        const u32 n = m_params.visibleCards - 1;
        // Half the view plus half a card, both measured at z = 0, so the centre of a card at
        // either end of the path lies half a card beyond the edge of the view.
        const float e = 0.5f * m_params.width + 0.5f * m_pathDistance;
        const float f = e * (m_params.pathFar - m_params.pathNear);
        m_controlPoints.Truncate(0);
        for (u32 i = 0; i < n; ++i) {
            const float g = n > 1 ? PI * (float)i / (float)(n - 1) : 0;
            // A half turn from left to right: x goes from -e to e, while z starts at pathNear,
            // reaches pathNear + f in the middle and returns to pathNear.
            m_controlPoints.Add(GrVec3{-e * std::cos(g), 0, f * std::sin(g) + m_params.pathNear});
        }
    }

    // The inverse of Ray: a point on the ray through (x, y) projects back to (x, y). Points at or
    // behind the eye give (0, 0), which avoids dividing by zero or mirroring the result.
    GrVec2 Project(const GrVec3 &p) const {
        const GrVec2 tangents = ViewTangents();
        const float depth = p.z + EYE_DISTANCE;
        if (depth <= 0) return {0, 0};
        return {p.x / (depth * tangents.x), p.y / (depth * tangents.y)};
    }

    void Ray(float x, float y, GrVec3 *origin, GrVec3 *direction) const {
        const GrVec2 tangents = ViewTangents();
        *origin = {0, 0, -EYE_DISTANCE};
        *direction = Normalize({x * tangents.x, y * tangents.y, 1});
    }

    void SetProjection() const {
        // Uses the same half angle and aspect as ViewTangents. Picking through Ray matches the
        // picture only while the two agree.
        const float x = PROJECTION_DEPTH * std::tan(m_fieldOfView / 2);
        const float y = x / Aspect();
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, {-x, -y, x, y}, PROJECTION_DEPTH);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, -EYE_DISTANCE}, {0, 0, 0}, {0, 1, 0});
    }

    // The card's place on the path, where 0 is the left end, 1 the right end and anything outside
    // is off the path. Cards are 1 / (v - 1) apart and centred on 0.5 at scroll 0: 3 cards with v
    // = 5 lie at 0.25, 0.5 and 0.75.
    float CardT(u32 index) const {
        const float n = (float)m_cards.Count(), v = (float)m_params.visibleCards;
        return 0.5f - 0.5f * (n - 1) / (v - 1) + (float)index / (v - 1) + m_scroll.value;
    }

    // ---- Per frame --------------------------------------------------------------------------------
    void Render(float dt) {
        // The first two renders only advance the phase and their dt is not counted, so a long
        // first step cannot use up the staggered starts below.
        if (m_phase < 2)
            ++m_phase;
        else
            m_total += dt;
        const u32 n = m_cards.Count();
        const float v = (float)m_params.visibleCards;
        for (u32 i = 0; i < n; ++i) {
            // Spreads the starts over half a unit of time: with 5 cards they begin at 0, 0.125,
            // 0.25, 0.375 and 0.5.
            const float start = n > 1 ? 0.5f * (float)i / (float)(n - 1) : 0;
            if (!(m_total > start)) continue;
            SmoothDampUpdate(&m_fadeIn[i], dt);
            if (!(m_cards[i]->flags & CARD_FADED_IN)) {
                m_cards[i]->flags |= CARD_FADED_IN;
                UiSoundCreate(UI_CARD_SOUND_FADE_IN, nullptr);
            }
        }
        GrVec3 origin, direction;
        Ray(m_mouse.x, m_mouse.y, &origin, &direction);
        SmoothDampUpdate(&m_scroll, dt);
        const bool mouseOver = FrameIsMouseOver(m_frameId);
        // Edge scrolling waits until a scroll towards a selected card has practically settled, so
        // the two do not pull against each other.
        if (mouseOver && std::fabs(m_scroll.value - m_scroll.target) < 0.001f) {
            if (m_mouse.x < -0.75f) {
                const float s = (-0.75f - m_mouse.x) * 4;
                // The speed grows with the square of the distance into the outer band. With v = 5,
                // x = -0.875 gives s = 0.5 and a speed of 0.4, and x = -1 gives s = 1 and 1.6.
                // Value and target are set together so that the damping has nothing left to catch
                // up.
                m_scroll.value = m_scroll.target = m_scroll.value + s * s * (8 / v) * dt;
            } else if (m_mouse.x > 0.75f) {
                const float s = (m_mouse.x - 0.75f) * 4;
                m_scroll.value = m_scroll.target = m_scroll.value - s * s * (8 / v) * dt;
            }
        }
        // At the limit the outermost card stops 1.5 card spacings inside the path's end. With n =
        // 9 and v = 5, m is 3.5 / 4 = 0.875, and card 0 comes to rest at 0.5 - 1 + 0.875 = 0.375.
        const float m = (0.5f * ((float)n - 1) - 0.5f * v + 2) / (v - 1);
        if (m >= 0 && (float)n > v - 2) {
            m_scroll.value = std::clamp(m_scroll.value, -m, m);
            m_scroll.target = std::clamp(m_scroll.target, -m, m);
        } else {
            // A row this short fits on the path as a whole, so it stays centred.
            m_scroll.value = m_scroll.target = 0;
        }
        for (u32 i = 0; i < n; ++i) {
            if (!FrameIsValid(m_frameId)) return;
            // Placing comes first, because the hit test uses the face transform and the
            // CARD_VISIBLE flag that it sets.
            PlaceCard(i, dt);
            HitTest(i, origin, direction, mouseOver);
        }
    }

    void PlaceCard(u32 index, float dt) {
        UiCard *card = m_cards[index];
        const float t = CardT(index);
        if (t < 0 || t > 1) {
            // A card off the path is left out of drawing and hit testing. Its transforms, scale
            // and shine phase stand still until it comes back.
            card->flags &= ~CARD_VISIBLE;
            return;
        }
        const float fade = m_fadeIn[index].value;
        if (fade > 0)
            card->flags |= CARD_VISIBLE;
        else
            card->flags &= ~CARD_VISIBLE;
        card->scale.target = (card->flags & CARD_SELECTED)      ? 1.2f
                             : (card->flags & CARD_HIGHLIGHTED) ? 1.1f
                                                                : 1.0f;
        SmoothDampUpdate(&card->scale, dt);
        // Kept in 0..1 and advanced by half of dt, so the shine repeats every two units of time.
        card->shinePhase = std::fmod(card->shinePhase + 0.5f * dt, 1.0f);
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, {-card->shinePhase, 0, 0});
        GrModelSetTextureTransform(card->shine, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);

        GrVec3 p, tangent;
        UiCardSelectPathEval(m_controlPoints.Ptr(), m_controlPoints.Count(), t, &p, &tangent);
        // The tangent is zero at t = 0, where three of the four curve points coincide, and for a
        // path with one point. The x axis stands in for it, because a zero tangent would flatten
        // the whole matrix.
        tangent = GrVec3Dot(tangent, tangent) < 1e-8f ? GrVec3{1, 0, 0} : Normalize(tangent);
        const GrVec3 normal = Normalize(GrVec3Cross(tangent, {0, 1, 0}));
        const GrVec3 binormal = GrVec3Cross(normal, tangent);
        // The columns are the card's right, up and depth axes and its position. For a tangent of
        // (1, 0, 0) the normal is (0, 0, 1) and the binormal (0, 1, 0), so the card faces the
        // camera without any rotation.
        const f32 r0[4] = {tangent.x, binormal.x, normal.x, p.x};
        const f32 r1[4] = {tangent.y, binormal.y, normal.y, p.y};
        const f32 r2[4] = {tangent.z, binormal.z, normal.z, p.z};
        GrMatrix world = GrMatrixFromRows(r0, r1, r2);
        // Cards flip up about their own x axis while they fade in.
        const float angle = fade * PI / 2 - PI / 2;
        // At fade 0 the angle is -90 degrees and the card is seen edge on, at 0.5 it is -45
        // degrees, and at 1 the card stands upright.
        const float c = std::cos(angle), s = std::sin(angle);
        const f32 x0[4] = {1, 0, 0, 0}, x1[4] = {0, c, -s, 0}, x2[4] = {0, s, c, 0};
        world = GrMatrixMultiplyByRows(world, x0, x1, x2, GR_MATRIX_ROTATION);
        const float k = card->scale.value;
        const f32 s0[4] = {k, 0, 0, 0}, s1[4] = {0, k, 0, 0}, s2[4] = {0, 0, k, 0};
        world = GrMatrixMultiplyByRows(world, s0, s1, s2, GR_MATRIX_SCALE);
        PlaceModels(card, world);
    }

    void PlaceModels(UiCard *card, const GrMatrix &world) {
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        // Maps a normal's x and y from -1..1 to texture coordinates 0..1, with y turned over. A
        // normal pointing straight at the camera reads the bright middle of the glow, and a
        // sideways one its black rim.
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, {0.5f, 0.5f, 0});
        GrTransformScaleXyz(GR_TRANSFORM_TEXTURE, {0.5f, -0.5f, 1});
        GrModelSetTextureTransform(card->glow, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);

        const FrameRect &r = card->rect;
        const GrVec3 corners[4] = {{r.x0 + UI_CARD_FRAME_CORNER, r.y1 - UI_CARD_FRAME_CORNER, 0},
                                   {r.x1 - UI_CARD_FRAME_CORNER, r.y1 - UI_CARD_FRAME_CORNER, 0},
                                   {r.x0 + UI_CARD_FRAME_CORNER, r.y0 + UI_CARD_FRAME_CORNER, 0},
                                   {r.x1 - UI_CARD_FRAME_CORNER, r.y0 + UI_CARD_FRAME_CORNER, 0}};
        GrTransformPush(GR_TRANSFORM_WORLD);
        for (u32 g = 0; g < 4; ++g) {
            // The offsets go into the card's own space, before path, flip and scale, so the
            // corners keep their shape and the frame stays fitted to the card while it moves.
            GrTransformLoad(GR_TRANSFORM_WORLD, GrMatrixPostTranslate(world, corners[g]));
            GrModelSetTransform(card->glow, g);
        }
        GrTransformLoad(GR_TRANSFORM_WORLD, world);
        GrModelSetTransform(card->face, 0);
        GrModelSetTransform(card->shine, 0);
        for (u32 i = 0; i < card->textModels.Count(); ++i) {
            GrMatrix text = GrMatrixPostTranslate(world, card->textPos);
            if ((card->flags & CARD_VERTICAL_TEXT) && TextGetLanguage() == LANGUAGE_VERTICAL_COLUMN) {
                // Each character model stacked downwards by its line height.
                float down = 0;
                for (u32 k = 0; k < i; ++k) down += card->textLineHeights[k];
                text = GrMatrixPostTranslate(text, {0, -down * m_textFactor.y, 0});
            } else if (card->flags & CARD_VERTICAL_TEXT) {
                const f32 z0[4] = {0, 1, 0, 0}, z1[4] = {-1, 0, 0, 0}, z2[4] = {0, 0, 1, 0};
                // Turns the text so that its reading direction runs down the card and its upper
                // side points to the right. The scale follows in the text's own axes, so it still
                // applies along and across the line.
                text = GrMatrixMultiplyByRows(text, z0, z1, z2, GR_MATRIX_ROTATION);
            }
            const f32 f0[4] = {m_textFactor.x, 0, 0, 0}, f1[4] = {0, m_textFactor.y, 0, 0},
                      f2[4] = {0, 0, 1, 0};
            text = GrMatrixMultiplyByRows(text, f0, f1, f2, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
            GrTransformLoad(GR_TRANSFORM_WORLD, text);
            GrModelSetTransform(card->textModels[i], 0);
        }
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }

    void HitTest(u32 index, const GrVec3 &origin, const GrVec3 &direction, bool mouseOver) {
        UiCard *card = m_cards[index];
        bool hit = false;
        if (card->flags & CARD_VISIBLE) {
            float distance = FLT_MAX;
            hit = GrModelIntersectRay(card->face, origin, direction, HIT_TOLERANCE, &distance, 0) != 0;
        }
        // The selected card counts as highlighted even without the mouse. The notification's value
        // tells the cases apart: it is 1 only when the mouse is on the card.
        const bool highlight = (hit && mouseOver) || m_selected == (i32)index;
        // Goes on only when the state changes, so sound and notification come once per change and
        // not on each render.
        if (highlight == ((card->flags & CARD_HIGHLIGHTED) != 0)) return;
        card->flags ^= CARD_HIGHLIGHTED;
        FrameNotifyParent(m_frameId, UI_CARD_NOTIFY_HIGHLIGHT, hit && mouseOver ? 1 : 0, index);
        // The phase is 1 only during the first render after creation or RestartFade, so the
        // highlight of an already selected card appears there without a sound.
        if (m_phase != 1) UiSoundCreate(UI_CARD_SOUND_HIGHLIGHT, nullptr);
    }

    void Draw() {
        // Rebuilt for each draw from handles the cards own; nothing is closed here. The shine goes
        // in for the selected card alone.
        m_models.Truncate(0);
        for (u32 i = 0; i < m_cards.Count(); ++i) {
            const UiCard *card = m_cards[i];
            if (!(card->flags & CARD_VISIBLE)) continue;
            m_models.Add(card->face);
            for (u32 k = 0; k < card->textModels.Count(); ++k) m_models.Add(card->textModels[k]);
            if (m_selected == (i32)i) m_models.Add(card->shine);
            m_models.Add(card->glow);
        }
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        // Replaces the projection and the view, which is why both are pushed before and popped
        // after. They have to be in place before the models are captured and rendered.
        SetProjection();
        GrModelCaptureViewArray(m_models.Count(), m_models.Ptr());
        GrDeviceClear(nullptr, CLEAR_DEPTH, 0);
        GrDeviceRenderModels(nullptr, m_models.Count(), m_models.Ptr(), 0);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    }

    // ---- Choosing and scrolling -------------------------------------------------------------------
    void Choose(u32 index, u32 flag) {
        UiSoundCreate(UI_CARD_SOUND_CHOOSE, nullptr);
        // Copied because the parent may destroy this frame while it handles the notification, and
        // the member could then no longer be read for the check below.
        const u32 frameId = m_frameId;
        m_selected = (i32)index;
        UiCardSelectChosen chosen{flag, index};
        FrameNotifyParent(frameId, UI_CARD_NOTIFY_CHOSEN, 0, (unsigned_ptr)&chosen);
        // The parent gets a pointer to chosen and can change the flag. If it is set afterwards,
        // the function stops: m_selected already holds the new index, but the selected flags and
        // the scroll stay as they were.
        if (chosen.flag || !FrameIsValid(frameId)) return;
        for (u32 i = 0; i < m_cards.Count(); ++i) {
            if (i == index)
                m_cards[i]->flags |= CARD_SELECTED;
            else
                m_cards[i]->flags &= ~CARD_SELECTED;
        }
        ScrollToSelected();
    }

    // Moves the row only when the selected card is near an end of the path, by giving it the place
    // of a reference card further in. The new target is limited by the clamp in Render.
    void ScrollToSelected() {
        const u32 n = m_cards.Count();
        if (m_selected < 0 || (u32)m_selected >= n) return;
        i32 first = -1;
        for (u32 i = 0; i < n && first < 0; ++i) {
            const float t = CardT(i);
            if (t >= 0 && t <= 1) first = (i32)i;
        }
        if (first < 0) return;
        const float ts = CardT((u32)m_selected);
        i32 reference;
        // With n = 9, v = 5 and no scroll, cards 2 to 6 are on the path and first is 2. Choosing
        // card 6 (ts = 1) takes card 4 at 0.5 as reference and sets the target to -0.5; choosing
        // card 2 (ts = 0) takes card 3 at 0.25 and sets it to 0.25.
        if (ts > 0.9f)
            reference = (i32)m_params.visibleCards + first - 3;
        else if (ts < 0.1f)
            reference = first + 1;
        else
            return;
        // The reference index may lie outside the row: its position follows the same line.
        const float n1 = (float)n, v = (float)m_params.visibleCards;
        const float tr = 0.5f - 0.5f * (n1 - 1) / (v - 1) + (float)reference / (v - 1) + m_scroll.value;
        m_scroll.target = m_scroll.value - (ts - tr);
    }

    // ---- Text -------------------------------------------------------------------------------------
    static void ReleaseText(UiCard *card) {
        for (u32 i = 0; i < card->textModels.Count(); ++i) HandleClose(card->textModels[i]);
        card->textModels.Truncate(0);
        card->textLineHeights.Truncate(0);
    }

    // Rebuilds a card's text models from its decoded text. It has to be called after a change to
    // the text, the enabled state, the direction or the text box. The old models are released
    // first, so leaving early means no text.
    void LayText(u32 index) {
        UiCard *card = m_cards[index];
        ReleaseText(card);
        if (card->decodedStart < 0 || m_textBox.x <= 0 || m_textBox.y <= 0) return;
        const wchar *text = card->text.Ptr() + card->decodedStart;
        const u32 chars = StrLen(text);
        if (!chars) return;
        const u32 color = (card->flags & CARD_ENABLED) ? TEXT_COLOR_ENABLED : TEXT_COLOR_DISABLED;
        const FrameRect &r = card->rect;
        const bool vertical = (card->flags & CARD_VERTICAL_TEXT) != 0;
        if (vertical && TextGetLanguage() == LANGUAGE_VERTICAL_COLUMN) {
            // One character at a time in a column down the card's middle.
            const FrameRect cell{0, 0, m_textBox.y, m_textBox.x};
            for (u32 i = 0; i < chars; ++i) {
                const u32 before = card->textModels.Count();
                FrameCreateTextModels(m_frameId, text + i, 1, cell,
                                      FRAME_TEXT_CENTER | FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0,
                                      color, nullptr, &card->textModels);
                // The line height of the frame's own text style.
                const float height = FrameGetTextHeight(m_frameId);
                // Adds an entry for every model made, so that textLineHeights keeps the length of
                // textModels; PlaceModels uses one index for both.
                for (u32 k = before; k < card->textModels.Count(); ++k)
                    card->textLineHeights.Add(k == before ? height : 0);
            }
            // Centres the cell on the card's middle and puts its upper edge at the card's top. The
            // cell is m_textBox.x high, so its origin lies that far below in card units.
            card->textPos = {(r.x0 + r.x1) / 2 - m_textBox.y * m_textFactor.x / 2,
                             r.y1 - m_textBox.x * m_textFactor.y, 0};
            return;
        }
        if (vertical) {
            // Laid out across the card's height, then turned a quarter to the right.
            const FrameRect box{0, 0, m_textBox.y, m_textBox.x};
            FrameCreateTextModels(m_frameId, text, chars, box, FRAME_TEXT_CENTER, FRAME_TEXT_STYLE_DEFAULT, 0,
                                  color, nullptr, &card->textModels);
            // The quarter turn makes this origin the start of the line at the card's top, with the
            // box reaching from there to the right and downwards.
            card->textPos = {r.x0 + 0.46875f * (r.x1 - r.x0), r.y1, 0};
            return;
        }
        const FrameRect box{0, 0, m_textBox.x, m_textBox.y};
        FrameCreateTextModels(m_frameId, text, chars, box, FRAME_TEXT_CENTER, FRAME_TEXT_STYLE_DEFAULT, 0,
                              color, nullptr, &card->textModels);
        // The block's top edge sits 0.46875 of the box below the card's top.
        card->textPos = {r.x0, r.y1 - 0.46875f * (r.y1 - r.y0) - (r.y1 - r.y0), 0};
    }

    UiCardSelectParams m_params{};
    FrameRect m_innerRect{}, m_outerRect{};
    // One fade per card, at the same index as in m_cards; its value drives the flip and the
    // visibility in PlaceCard.
    TArray<SmoothDamp> m_fadeIn{16};
    GrVec2 m_size{0, 0};
    float m_fieldOfView = 1.308997f, m_pathDistance = 2;
    GrVec2 m_mouse{0, 0};
    SmoothDamp m_scroll{0.5f, 0, 0, 0};
    TArray<GrVec3> m_controlPoints{8};
    u32 m_phase = 0;
    float m_total = 0;
    GrVec2 m_textBox{0, 0};
    GrVec3 m_textFactor{0, 0, 1};
    // Scratch list for Draw, kept as a member so its storage can be used again.
    TArray<HGrModel> m_models{64};
};

} // namespace

// Answers false and leaves the outputs untouched when no live carousel has this frame id.
bool UiCardSelectGetState(u32 frameId, UiCardSelectState *state, u32 maxCards, u32 *cardFlags, float *fade,
                          u32 *textModels) {
    for (u32 i = 0; i < s_instances.Count(); ++i) {
        if (s_instances[i]->m_frameId != frameId) continue;
        s_instances[i]->GetState(state, maxCards, cardFlags, fade, textModels);
        return true;
    }
    return false;
}

const UiCardFrameVertex *UiCardFrameMeshVertices() {
    return Mesh().vertices;
}

const u16 *UiCardFrameMeshIndices() {
    return Mesh().indices;
}

void UiCardGlowPixels(u32 pixels[32 * 32]) {
    for (u32 j = 0; j < 32; ++j) {
        for (u32 i = 0; i < 32; ++i) {
            const float x = ((float)i / 32 - 0.5f) * 2, y = ((float)j / 32 - 0.5f) * 2;
            const float r = std::sqrt(x * x + y * y);
            const float k = std::max(0.0f, 1 - r);
            // Falls off with the square of the distance from the middle: 200 at pixel (16, 16), 50
            // at (24, 16) where r is 0.5, and 0 from r = 1 outwards. The rim is therefore black,
            // and clamped lookups past it add no light.
            const u32 grey = (u32)std::lround(200 * k * k);
            pixels[j * 32 + i] = 0xFF000000 | grey << 16 | grey << 8 | grey;
        }
    }
}

// Evaluates the curve through the control points, with t running evenly over the segments and not
// over their length. The tangent is the derivative within the segment and is not normalized.
void UiCardSelectPathEval(const GrVec3 *points, u32 count, float t, GrVec3 *position, GrVec3 *tangent) {
    ASSERTMSG(t >= 0.0f && t <= 1.0f, "t >= 0.0f && t <= 1.0f");
    ASSERTMSG(count, "count");
    const float s = t * (float)(count - 1);
    // With 4 points, t = 0.5 gives s = 1.5: the segment from point 1 to point 2 at u = 0.5, shaped
    // by points 0 and 3. At a whole s both indices are equal and u is 0, so the position is the
    // control point itself. At t = 1 this also keeps i1 inside the array.
    const u32 i0 = (u32)std::floor(s), i1 = (u32)std::ceil(s);
    ASSERTMSG(i0 < count, "i0 < count");
    ASSERTMSG(i1 < count, "i1 < count");
    // The first and the last point are used twice where a neighbour is lacking, so the curve
    // reaches both ends without reading outside the array.
    const GrVec3 &p0 = points[i0 ? i0 - 1 : 0], &p1 = points[i0], &p2 = points[i1];
    const GrVec3 &p3 = points[i1 + 1 < count ? i1 + 1 : count - 1];
    const GrVec3 a = (-p0 + p1 * 3 - p2 * 3 + p3) * 0.5f;
    const GrVec3 b = p0 - p1 * 2.5f + p2 * 2 - p3 * 0.5f;
    const GrVec3 c = (p2 - p0) * 0.5f;
    const float u = s - (float)i0;
    *position = ((a * u + b) * u + c) * u + p1;
    *tangent = (a * (3 * u) + b * 2) * u + c;
}

// Answers the carousel's own messages here and passes the others to the shared instance procedure.
// Depending on the message, data is either a pointer to a struct or the card index itself cast to
// a pointer.
i32 UiCardSelectProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // Handled without looking up an instance, since it changes just the style bits of the class.
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->styles |= FRAME_STYLE_NORMALIZED; return 0;
    case UI_CARD_MSG_ADD:
        UiCtlInstanceFromMsg<UiCardSelect>(hdr)->Add(*(const UiCardSelectAdd *)data);
        return 0;
    case UI_CARD_MSG_CLEAR: UiCtlInstanceFromMsg<UiCardSelect>(hdr)->Clear(); return 0;
    case UI_CARD_MSG_DISABLE:
        UiCtlInstanceFromMsg<UiCardSelect>(hdr)->Disable((u32)(unsigned_ptr)data);
        return 0;
    case UI_CARD_MSG_ENABLE:
        UiCtlInstanceFromMsg<UiCardSelect>(hdr)->Enable((u32)(unsigned_ptr)data);
        return 0;
    case UI_CARD_MSG_GET_SELECTED:
        *(i32 *)out = UiCtlInstanceFromMsg<UiCardSelect>(hdr)->m_selected;
        return 0;
    case UI_CARD_MSG_IS_IN_VIEW:
        *(u32 *)out = UiCtlInstanceFromMsg<UiCardSelect>(hdr)->IsInView((u32)(unsigned_ptr)data);
        return 0;
    case UI_CARD_MSG_RESTART_FADE: UiCtlInstanceFromMsg<UiCardSelect>(hdr)->RestartFade(); return 0;
    case UI_CARD_MSG_SELECT:
        UiCtlInstanceFromMsg<UiCardSelect>(hdr)->Select((i32)(unsigned_ptr)data);
        return 0;
    case UI_CARD_MSG_SET_TRANSFORM:
        UiCtlInstanceFromMsg<UiCardSelect>(hdr)->SetTransform(*(const UiCardSelectTransform *)data);
        return 0;
    case UI_CARD_MSG_SET_TEXT:
        UiCtlInstanceFromMsg<UiCardSelect>(hdr)->SetText(*(const UiCardSelectText *)data);
        return 0;
    case UI_CARD_MSG_SET_MATERIAL: {
        const UiCardSelectMaterial &msg = *(const UiCardSelectMaterial *)data;
        UiCardSelect *select = UiCtlInstanceFromMsg<UiCardSelect>(hdr);
        ASSERTMSG(msg.index < select->m_cards.Count(), "msg.index < m_cards.Count()");
        // Replaces the material on the face alone; frame, shine and text keep theirs.
        GrModelSetMaterial(select->m_cards[msg.index]->face, msg.material);
        return 0;
    }
    }
    return UiCtlInstanceFrameProc<UiCardSelect>(hdr, data, out);
}
