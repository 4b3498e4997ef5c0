#include "game/ui/game/panels/score.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/text/text.h"
#include "game/char/cli/chclimorale.h"
#include "game/const/programmer/constcolor.h"
#include "game/gamemsg.h"
#include "game/ui/controls/uictlskin.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

u32 s_lastScoreType = 2;

// The score types in list order: {value, text}.
constexpr u32 s_types[][2] = {{2, 53736}, {0, 53227}, {1, 53228}};

constexpr f32 DEFAULT_WIDTH = 512, DEFAULT_HEIGHT = 256;
constexpr f32 SAMPLE_STEP = 32.0f / 15; // units between two drawn samples
constexpr u32 SCROLL_PER_SAMPLE = 2;    // units of the scroll range per sample
constexpr u32 LABEL_STEP = 32;          // units between two time labels, 30 seconds
constexpr f32 BOTTOM = 12;              // the time labels' strip
constexpr f32 BAND = 1.5f;              // half the curve's thickness
constexpr u32 BACKGROUND = 0xC0000000, GRID = 0xFF808080, LABEL_COLOR = 0xFFFFEAB8;
constexpr f32 DASH_PERIOD = 8, GRID_LINE = 1;
// The dash texture: 8 x 4 texels, the left half grey and the right half clear, repeated every 8 units.
constexpr u32 DASH_TEXELS_X = 8, DASH_TEXELS_Y = 4;
constexpr i32 STEP_SMALL = 32, STEP_PAGE = 128;
constexpr u32 FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE;
constexpr u32 FVF_TEXTURED = FVF | GR_FVF_TEXCOORD0;
constexpr u32 MATERIAL_FLAGS = 0x3E0;
// The time labels' font: a kit font slot drawn 7 units high in the strip below the grid.
constexpr u32 LABEL_FONT_SLOT = 8;
constexpr f32 LABEL_HEIGHT = 7;
// Label models are cached by their second; past this many the cache starts again.
constexpr u32 LABEL_CACHE_MAX = 1024;
// More samples than a match can have: a count beyond it is the table's bound, not a width to scroll to.
constexpr u32 SAMPLES_MAX = 1u << 24;

struct Vertex {
    f32 x, y, z;
    u32 color;
};
struct TexturedVertex {
    f32 x, y, z;
    u32 color;
    f32 u, v;
};

// A model drawn from one dynaset and a solid material.
struct Mesh {
    HGrDynaset dynaset = nullptr;
    HGrMaterial material = nullptr;
    HGrModel model = nullptr;
    u32 vertices = 0;

    void Create(u32 color) { CreateWith(FVF, GrMaterialCreateSolidColorFlags(color, MATERIAL_FLAGS, 0)); }
    // Takes the material's reference.
    void CreateWith(u32 fvf, HGrMaterial mat) {
        dynaset = GrDynasetCreate(fvf, 0);
        material = mat;
        const void *geometry[1] = {dynaset};
        model = GrModelCreate(1, geometry, &material, nullptr, nullptr);
        if (model) {
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(model, 0);
        }
    }
    void Destroy() {
        HandleCloseSafe(model);
        HandleCloseSafe(material);
        HandleCloseSafe(dynaset);
        model = nullptr;
        material = nullptr;
        dynaset = nullptr;
    }
    // Triangles from a vertex list (three a triangle).
    template <class V> void Set(const std::vector<V> &list) {
        vertices = (u32)list.size();
        if (!dynaset) return;
        auto *out = (V *)GrDynasetLockVertices(dynaset, vertices);
        GrVec3 lo{0, 0, 0}, hi{0, 0, 0};
        for (u32 i = 0; i < vertices; ++i) {
            if (out) out[i] = list[i];
            lo = {std::min(lo.x, list[i].x), std::min(lo.y, list[i].y), 0};
            hi = {std::max(hi.x, list[i].x), std::max(hi.y, list[i].y), 0};
        }
        GrDynasetUnlockVertices(dynaset, lo, hi);
    }
};

// Vertices are white: each mesh's material carries its colour.
constexpr u32 VERTEX_WHITE = 0xFFFFFFFF;

void Quad(std::vector<Vertex> *list, f32 x0, f32 y0, f32 x1, f32 y1, u32 color = VERTEX_WHITE) {
    list->insert(list->end(), {{x0, y0, 0, color},
                               {x1, y0, 0, color},
                               {x1, y1, 0, color},
                               {x0, y0, 0, color},
                               {x1, y1, 0, color},
                               {x0, y1, 0, color}});
}

struct History {
    u32 frameId = 0;
    f32 width = DEFAULT_WIDTH, height = DEFAULT_HEIGHT;
    u32 scoreType = 2;
    u32 offset = 0;
    TArray<u32> teams{8};
    TArray<u32> m_teamEnable{8};
    std::vector<Mesh> m_seriesModel;
    TArray<u32> firstSamples{64};
    std::map<u32, HGrModel> labelCache; // seconds -> label model
    std::vector<u32> shownLabels;       // the seconds of the labels in view, left to right
    HGrFont labelFont = nullptr;
    Mesh background, grid;
    bool dirty = true, contentChanged = true;

    void ClearLabels() {
        for (auto &[seconds, model] : labelCache) HandleCloseSafe(model);
        labelCache.clear();
    }
    ~History() {
        for (Mesh &m : m_seriesModel) m.Destroy();
        background.Destroy();
        grid.Destroy();
        ClearLabels();
        HandleCloseSafe(labelFont);
    }
};

// The grid's material: the dash texture, repeated along the lines.
HGrMaterial DashMaterial() {
    u32 texels[DASH_TEXELS_X * DASH_TEXELS_Y];
    for (u32 y = 0; y < DASH_TEXELS_Y; ++y)
        for (u32 x = 0; x < DASH_TEXELS_X; ++x)
            texels[y * DASH_TEXELS_X + x] = x < DASH_TEXELS_X / 2 ? GRID : 0;
    const void *levels[1] = {texels};
    HGrTexture texture = GrTextureCreate(levels, GR_FORMAT_ARGB8888, {DASH_TEXELS_X, DASH_TEXELS_Y}, 1, 0);
    const u32 op = GR_TEXOP_BLEND_ALPHA, flags = GR_TEXFLAG_MIP_POINT;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, MATERIAL_FLAGS, GR_SORT_DEFAULT);
    HandleCloseSafe(texture);
    return material;
}

// A curve's colour: its team's with alpha 0xC0 (team indices start at 1).
u32 CurveColor(u32 team) {
    return (ConstColorGetTeamArgb(team) & 0x00FFFFFF) | 0xC0000000;
}

History *Instance(const FrameMsgHdr &hdr) {
    History *h = hdr.param ? (History *)*hdr.param : nullptr;
    ASSERTMSG(h, "ptr");
    return h;
}

// The teams with history, from the character client's score table; each curve again.
void RebuildTeams(History *h) {
    for (Mesh &m : h->m_seriesModel) m.Destroy();
    h->m_seriesModel.clear();
    h->teams.Clear();
    h->m_teamEnable.Clear();
    u32 cursor = 0;
    while (h->teams.Count() < SCORE_HISTORY_TEAMS_MAX) {
        const u32 before = cursor;
        const u32 column = ScoreTableNextColumn(&cursor);
        if (cursor <= before || column < before) break;
        // The team enumeration ends at 0: a column 0 is no team's history and has no colour.
        if (!column) {
            LogPrintfA(2, "Score chart: score history in column 0 names no team; not drawn");
            continue;
        }
        TArray<u32> samples;
        ScoreTableGetColumn(column, 0, &samples);
        if (!samples.Count()) break;
        h->teams.Add(column);
        h->m_teamEnable.Add(1);
        h->m_seriesModel.emplace_back();
        h->m_seriesModel.back().Create(CurveColor(column));
    }
    h->dirty = h->contentChanged = true;
}

void BuildCurves(History *h) {
    const u32 first = h->offset / SCROLL_PER_SAMPLE;
    const f32 span = h->height - BOTTOM;
    for (u32 t = 0; t < h->teams.Count(); ++t) {
        TArray<u32> samples;
        ScoreTableGetColumn(h->teams[t], h->scoreType, &samples);
        std::vector<Vertex> list;
        const u32 remaining = samples.Count() > first ? samples.Count() - first : 0;
        const u32 count = std::min(remaining, (u32)std::max(h->width, 0.0f));
        const u32 color = VERTEX_WHITE;
        for (u32 k = 1; count >= 2 && k < count; ++k) {
            auto at = [&](u32 i) {
                const f32 x = (f32)h->offset + ((f32)i - 1) * SAMPLE_STEP;
                const f32 y = (f32)std::min(samples[first + i], 255u) / 255 * span + BOTTOM;
                return std::pair{x, y};
            };
            const auto [x0, y0] = at(k - 1);
            const auto [x1, y1] = at(k);
            list.insert(list.end(), {{x0, y0 - BAND, 0, color},
                                     {x1, y1 - BAND, 0, color},
                                     {x1, y1 + BAND, 0, color},
                                     {x0, y0 - BAND, 0, color},
                                     {x1, y1 + BAND, 0, color},
                                     {x0, y0 + BAND, 0, color}});
        }
        h->m_seriesModel[t].Set(list);
    }
    h->dirty = false;
}

void BuildBackground(History *h) {
    std::vector<Vertex> quad;
    Quad(&quad, 0, 0, h->width, h->height);
    h->background.Set(quad);
    // Three dashed lines at a quarter, a half and three quarters above the labels' strip, the dash texture
    // once every 8 units along them (a quad each: long thin triangles would blur its edges).
    std::vector<TexturedVertex> lines;
    const f32 span = h->height - BOTTOM, length = h->width + LABEL_STEP;
    // A texel a unit across the line too, so the texture is not read from a smaller copy.
    const f32 V = GRID_LINE / DASH_TEXELS_Y;
    for (u32 q = 1; q <= 3; ++q) {
        const f32 y = BOTTOM + span * (f32)q / 4, y0 = y - GRID_LINE / 2, y1 = y + GRID_LINE / 2;
        for (f32 x = 0; x < length; x += DASH_PERIOD) {
            const f32 x1 = x + DASH_PERIOD;
            const TexturedVertex a{x, y0, 0, VERTEX_WHITE, 0, V}, b{x1, y0, 0, VERTEX_WHITE, 1, V},
                c{x1, y1, 0, VERTEX_WHITE, 1, 0}, d{x, y1, 0, VERTEX_WHITE, 0, 0};
            lines.insert(lines.end(), {a, b, c, a, c, d});
        }
    }
    h->grid.Set(lines);
}

// A label's model: its time centred on its x in the strip below the grid (view units, so the model stays
// valid while the view scrolls).
HGrModel LabelModel(History *h, u32 x, u32 seconds) {
    if (!h->labelFont) {
        // Taken when the first label is made: a graph never laid out draws no labels.
        f32 lineHeight = 0;
        u32 fontFlags = 0;
        FrameFontGet(LABEL_FONT_SLOT, &h->labelFont, &lineHeight, &fontFlags);
        if (!h->labelFont) return nullptr;
    }
    char text[16];
    ScoreChartFormatTime(seconds, text, sizeof(text));
    wchar wide[16];
    u32 length = 0;
    for (; text[length] && length + 1 < 16; ++length) wide[length] = (wchar)text[length];
    wide[length] = 0;
    f32 width = 0;
    GrFontMeasureText(h->labelFont, wide, length, (f32)LABEL_STEP * 2, LABEL_HEIGHT, 0, nullptr, &width);
    const f32 left = (f32)x - width / 2, bottom = (BOTTOM - LABEL_HEIGHT) / 2;
    const GrRect bounds{left, 0, left + width + 1, BOTTOM};
    return GrFontBuildModel(h->labelFont, wide, length, LABEL_HEIGHT, {left, bottom, 0}, bounds, LABEL_COLOR,
                            0);
}

// The labels of the view: one every 32 units from the offset (down to a multiple of 32) to the right edge.
void PlaceLabels(History *h) {
    const u32 start = h->offset / LABEL_STEP * LABEL_STEP;
    const u32 end = h->offset + (u32)h->width + LABEL_STEP;
    h->shownLabels.clear();
    for (u32 x = start; x <= end; x += LABEL_STEP) {
        const u32 seconds = x * 30 / LABEL_STEP;
        if (!h->labelCache.count(seconds)) {
            if (h->labelCache.size() >= LABEL_CACHE_MAX) h->ClearLabels();
            h->labelCache[seconds] = LabelModel(h, x, seconds);
        }
        h->shownLabels.push_back(seconds);
    }
}

void NotifyWidth(History *h, u32 samples) {
    samples = std::min(samples, SAMPLES_MAX);
    const i32 w = (i32)(SCROLL_PER_SAMPLE * samples) - (i32)h->width;
    FrameNotifyParent(h->frameId, SCORE_HISTORY_NOTIFY_WIDTH, w > 0 ? (u32)w : 0, 0);
}

void ContentWidth(History *h) {
    h->firstSamples.Clear();
    if (h->teams.Count()) ScoreTableGetColumn(h->teams[0], h->scoreType, &h->firstSamples);
    h->contentChanged = false;
    NotifyWidth(h, h->firstSamples.Count());
}

void Draw(History *h) {
    if (h->dirty) BuildCurves(h);
    std::vector<HGrModel> models;
    if (h->background.model) models.push_back(h->background.model);
    if (h->grid.model) {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, {(f32)(h->offset / LABEL_STEP * LABEL_STEP), 0, 0});
        GrModelSetTransform(h->grid.model, 0);
        models.push_back(h->grid.model);
    }
    if (h->background.model) {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, {(f32)h->offset, 0, 0});
        GrModelSetTransform(h->background.model, 0);
    }
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    for (u32 seconds : h->shownLabels)
        if (HGrModel label = h->labelCache[seconds]) {
            GrModelSetTransform(label, 0);
            models.push_back(label);
        }
    for (u32 t = 0; t < h->teams.Count(); ++t)
        if (h->m_teamEnable[t] && h->m_seriesModel[t].model && h->m_seriesModel[t].vertices)
            models.push_back(h->m_seriesModel[t].model);
    if (models.empty()) return;
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformTranslate(GR_TRANSFORM_VIEW, {-(f32)h->offset, 0, 0.5f});
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRect{0, 0, h->width, h->height}, 1);
    GrModelCaptureViewArray((u32)models.size(), models.data());
    // One call a model, in the list's order: within one call the core draws translucent models of equal
    // depth by their shader and texture-set ids, and those ids are reused in whatever order the process
    // freed them, so one call would lay the background over the labels or one curve over another by chance.
    for (HGrModel model : models) GrDeviceRenderModels(nullptr, 1, &model, 0);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

void OnHistoryCreate(const FrameMsgHdr &hdr, u32 scoreType) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    ASSERTMSG(scoreType < CHAR_SCORES_TEAM, "scoreType < CHAR_SCORES_TEAM");
    History *h = new History;
    *hdr.param = h;
    h->frameId = hdr.frameId;
    h->scoreType = scoreType;
    h->background.Create(BACKGROUND);
    h->grid.CreateWith(FVF_TEXTURED, DashMaterial());
    for (u32 msg : {UI_MSG_SCORE_HISTORY_REPLACED, UI_MSG_SCORE_HISTORY_SLICE_ADDED, (u32)FRAME_MSG_RENDER,
                    (u32)FRAME_MSG_DRAW})
        FrameRegisterMessage(hdr.frameId, msg);
    RebuildTeams(h);
    BuildBackground(h);
}

// ---- The chart

u32 Child(u32 frame, u32 code) {
    return FrameGetChild(frame, code);
}

CtlScrollRange Range(u32 bar) {
    CtlScrollRange range{0, 0};
    FrameSendMessage(bar, CTL_SCROLL_MSG_GET_RANGE, nullptr, &range);
    return range;
}

i32 Position(u32 bar) {
    i32 pos = 0;
    FrameSendMessage(bar, CTL_SCROLL_MSG_GET_POS, nullptr, &pos);
    return pos;
}

void ScrollTo(u32 frame, i32 pos) {
    const u32 bar = Child(frame, SCORE_CHART_CHILD_SCROLLBAR);
    const CtlScrollRange range = Range(bar);
    pos = std::clamp(pos, range.min, std::max(range.min, range.max));
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_POS, (void *)(unsigned_ptr)(u32)pos, nullptr);
    FrameSendMessage(Child(frame, SCORE_CHART_CHILD_HISTORY), SCORE_HISTORY_MSG_SET_OFFSET,
                     (void *)(unsigned_ptr)(u32)std::max(Position(bar), 0), nullptr);
}

// The content width changed: the range grows to it; a thumb at the end follows the newest samples.
void Follow(u32 frame, u32 width) {
    const u32 bar = Child(frame, SCORE_CHART_CHILD_SCROLLBAR);
    const CtlScrollRange old = Range(bar);
    const i32 max = (i32)width + STEP_SMALL;
    if (old.max == max) return;
    const i32 pos = Position(bar);
    const CtlScrollRange range{0, max};
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_RANGE, (void *)&range, nullptr);
    if (pos >= old.max - STEP_SMALL && pos < (i32)width) ScrollTo(frame, (i32)width + 2 * STEP_SMALL);
}

void OnChartCreate(const FrameMsgHdr &hdr) {
    const u32 frame = hdr.frameId;
    const u32 list =
        FrameCreate(frame, 0, SCORE_CHART_CHILD_DROPLIST, UiCtlDropListProc, nullptr, u"ScoreDroplist");
    i32 selected = 0;
    for (u32 i = 0; i < std::size(s_types); ++i) {
        CtlDropListAddItem(list, TextEncodeId(s_types[i][1]), s_types[i][0]);
        if (s_types[i][0] == s_lastScoreType) selected = (i32)i;
    }
    CtlDropListSetSelection(list, selected);
    FrameCreate(frame, 0, SCORE_CHART_CHILD_HISTORY, ScoreHistoryProc, (void *)(unsigned_ptr)s_lastScoreType,
                u"History");
    const u32 bar = FrameCreate(frame, CTL_SCROLL_STYLE_HORIZONTAL, SCORE_CHART_CHILD_SCROLLBAR,
                                UiCtlScrollProc, nullptr, u"Scrollbar");
    const CtlScrollRange range{0, 0};
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_RANGE, (void *)&range, nullptr);
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_POS, nullptr, nullptr);
    FrameApplyForm(frame, u"ScoreChart");
}

void OnChartNotify(u32 frame, const FrameNotifyData &n) {
    switch (n.childCode) {
    case SCORE_CHART_CHILD_DROPLIST:
        if (n.notifyId != CTL_DROPLIST_NOTIFY_SELECT) return;
        if (n.value1 < std::size(s_types)) {
            s_lastScoreType = s_types[n.value1][0];
            FrameSendMessage(Child(frame, SCORE_CHART_CHILD_HISTORY), SCORE_HISTORY_MSG_SET_TYPE,
                             (void *)(unsigned_ptr)s_lastScoreType, nullptr);
        }
        return;
    case SCORE_CHART_CHILD_SCROLLBAR: {
        const i32 pos = Position(Child(frame, SCORE_CHART_CHILD_SCROLLBAR));
        switch (n.notifyId) {
        case CTL_SCROLL_NOTIFY_STEP_FORWARD: return ScrollTo(frame, pos + STEP_SMALL);
        case CTL_SCROLL_NOTIFY_STEP_BACK: return ScrollTo(frame, pos - STEP_SMALL);
        case CTL_SCROLL_NOTIFY_PAGE_FORWARD: return ScrollTo(frame, pos + STEP_PAGE);
        case CTL_SCROLL_NOTIFY_PAGE_BACK: return ScrollTo(frame, pos - STEP_PAGE);
        case CTL_SCROLL_NOTIFY_POSITION: return ScrollTo(frame, (i32)n.value1);
        }
        return;
    }
    case SCORE_CHART_CHILD_HISTORY:
        if (n.notifyId == SCORE_HISTORY_NOTIFY_WIDTH) Follow(frame, n.value1);
        return;
    }
}

} // namespace

u32 ScoreChartLastType() {
    return s_lastScoreType;
}

void ScoreChartFormatTime(u32 seconds, char *buffer, u32 chars) {
    if (seconds < 3600)
        snprintf(buffer, chars, "%02u:%02u", seconds / 60, seconds % 60);
    else
        snprintf(buffer, chars, "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

i32 ScoreChartProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: OnChartCreate(hdr); break;
    case FRAME_MSG_NOTIFY: OnChartNotify(hdr.frameId, *(const FrameNotifyData *)data); return 0;
    case SCORE_CHART_MSG_ENABLE_TEAM:
        FrameSendMessage(Child(hdr.frameId, SCORE_CHART_CHILD_HISTORY), SCORE_HISTORY_MSG_ENABLE_TEAM, data,
                         nullptr);
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 ScoreHistoryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // The graph draws itself with the graphics core in its own viewport.
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->styles |= FRAME_STYLE_NORMALIZED; break;
    case FRAME_MSG_CREATE: OnHistoryCreate(hdr, (u32)(unsigned_ptr) * (void **)data); break;
    case FRAME_MSG_DESTROY:
        if (hdr.param && *hdr.param) {
            delete (History *)*hdr.param;
            *hdr.param = nullptr;
        }
        break;
    case FRAME_MSG_SIZE: {
        History *h = Instance(hdr);
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        h->width = size.clientWidth;
        h->height = size.clientHeight;
        BuildBackground(h);
        PlaceLabels(h);
        h->dirty = true;
        ContentWidth(h);
        return 0;
    }
    case SCORE_HISTORY_MSG_ENABLE_TEAM: {
        History *h = Instance(hdr);
        const u32 *v = (const u32 *)data;
        ASSERTMSG(v && v[0] < h->teams.Count(), "teamIndex < m_teams.Count()");
        h->m_teamEnable[v[0]] = v[1] ? 1 : 0;
        return 0;
    }
    case SCORE_HISTORY_MSG_SET_TYPE: {
        History *h = Instance(hdr);
        const u32 type = (u32)(unsigned_ptr)data;
        ASSERTMSG(type < CHAR_SCORES_TEAM, "scoreType < CHAR_SCORES_TEAM");
        h->scoreType = type;
        h->dirty = true;
        ContentWidth(h);
        return 0;
    }
    case SCORE_HISTORY_MSG_SET_OFFSET: {
        History *h = Instance(hdr);
        const i32 offset = (i32)(u32)(unsigned_ptr)data;
        ASSERTMSG(offset >= 0, "offset >= 0");
        h->offset = (u32)offset & ~1u;
        h->dirty = true;
        PlaceLabels(h);
        return 0;
    }
    case SCORE_HISTORY_MSG_QUERY: {
        History *h = Instance(hdr);
        if (h->dirty) BuildCurves(h);
        ScoreHistoryState &s = *(ScoreHistoryState *)out;
        s = {};
        s.scoreType = h->scoreType;
        s.offset = h->offset;
        s.teamCount = h->teams.Count();
        for (u32 t = 0; t < s.teamCount; ++t) {
            s.teams[t] = h->teams[t];
            s.enabled[t] = h->m_teamEnable[t];
            s.vertices[t] = h->m_seriesModel[t].vertices;
        }
        for (u32 seconds : h->shownLabels)
            if (s.labelCount < std::size(s.labelSeconds)) s.labelSeconds[s.labelCount++] = seconds;
        return 0;
    }
    case UI_MSG_SCORE_HISTORY_REPLACED: {
        History *h = Instance(hdr);
        RebuildTeams(h);
        ContentWidth(h);
        return 0;
    }
    case UI_MSG_SCORE_HISTORY_SLICE_ADDED: {
        // A new sample: the width grows, and the curves take it at the next render.
        History *h = Instance(hdr);
        if (!h->teams.Count()) RebuildTeams(h);
        h->dirty = true;
        NotifyWidth(h, data ? *(const u32 *)data : 0);
        return 0;
    }
    case FRAME_MSG_RENDER: {
        History *h = Instance(hdr);
        if (h->contentChanged) ContentWidth(h);
        if (h->dirty) BuildCurves(h);
        break;
    }
    case FRAME_MSG_DRAW: Draw(Instance(hdr)); return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}
