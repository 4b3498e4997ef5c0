/*
 * Keeps a chart for each performance graph and draws the selected one from vertex arrays in system
 * memory. DxPerfGraphHandler makes a graph on its first command and writes later values into its
 * history; DxPerfHudDraw calls Layout, which sizes the histories and builds lines and text quads,
 * then submits them. The two halves meet in DxPerfGraph: until Layout has run for a graph its
 * history has no points, and the handler drops its values. Toggle keys change the graph's word,
 * mark it dirty for the next Layout and pass the word to the core.
 */
#include "engine/gr/dx9/dxperfhud.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "engine/gr/dx9/dxbind.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxdevice.h"
#include "platform/window/pwindow.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Direct3D reads vertex fields in its fixed order, so the structs below must keep position, rhw,
// colour and then texture coordinates.
constexpr u32 LINE_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr u32 TEXT_FVF = LINE_FVF | D3DFVF_TEX1;
constexpr u32 WHITE = 0xFFFFFFFF;
constexpr u32 GRID = 0xFF7F7F7F;
constexpr u32 TOGGLE_OFF = 0xFFC0C0C0;
constexpr u32 TEXT_WIDTH = 128;
constexpr u32 ROW = 16; // pixels per text row
constexpr u32 GRAPH_GROWTH = 64;

struct LineVertex {
    f32 x, y, z, rhw;
    u32 color;
};
struct TextVertex {
    f32 x, y, z, rhw;
    u32 color;
    f32 u, v;
};
// The sizes are also the strides given to DrawPrimitiveUP, so a new field or padding without a
// matching format code would shift the vertices.
static_assert(sizeof(LineVertex) == 20 && sizeof(TextVertex) == 28);

// Rows of text rendered once into a texture, and the quads that show them.
struct DxPerfText {
    // Owned here and released by the destructor, so a copied DxPerfText would release it twice.
    // While it is null, DrawText skips the quads.
    IDirect3DTexture9 *texture = nullptr;
    u32 height = 0; // texels
    TArray<TextVertex> quads;

    ~DxPerfText() {
        if (texture) texture->Release();
    }
    // Quad showing row r at (x, y).
    void AddQuad(f32 x, f32 y, u32 row, u32 color) {
        // A row takes ROW texels of the texture's height: with ten rows in 256 texels, s is 0.0625
        // and row 9 spans v 0.5625 to 0.625. The quad is as large in pixels as the row is in
        // texels.
        const f32 s = (f32)ROW / (f32)height, v0 = row * s, v1 = (row + 1) * s;
        const f32 x1 = x + TEXT_WIDTH, y1 = y + ROW;
        const TextVertex corners[6] = {{x, y, 0, 1, color, 0, v0},   {x1, y, 0, 1, color, 1, v0},
                                       {x, y1, 0, 1, color, 0, v1},  {x1, y, 0, 1, color, 1, v0},
                                       {x1, y1, 0, 1, color, 1, v1}, {x, y1, 0, 1, color, 0, v1}};
        for (const TextVertex &c : corners) quads.Add(c);
    }
};

} // namespace

struct DxPerfGraph {
    u32 cursor = 0;
    u32 width = 0, height = 0; // back buffer laid out for
    f32 chart[4] = {};         // left, bottom, right, top
    DxPerfText title;
    u32 graphId = 0;
    DxPerfText scale;
    DxPerfText names;
    f32 range[2] = {};
    TArray<u32> colors;
    u32 seriesCount = 0;
    u32 toggles = 0;
    // Set by a toggle key; makes Layout rebuild the lines although the back buffer kept its size.
    bool dirty = false;
    u32 toggleCount = 0;
    DxPerfText toggleNames;
    TArray<LineVertex> histories; // series after series, historyLength points each
    u32 historyLength = 0;
    TArray<LineVertex> lines;

    // The pointer holds until histories is resized. With 416 points a series, series 2 starts at
    // point 832.
    LineVertex *History(u32 series) { return histories.Ptr() + (size_t)series * historyLength; }
};

struct DxPerfHud {
    u32 shown = 0;
    // Copied without taking a reference, so the overlay must not outlive the device.
    IDirect3DDevice9 *device = nullptr;
    TArray<DxPerfGraph *> graphs{GRAPH_GROWTH}; // by graph id; entry 0 stays empty
    bool enabled = true;
};

namespace {

// Three text rows need 48 texels and get 64. Callers ask for at most 32 rows, 512 texels, far
// below the 2^31 beyond which the shift could not reach the value.
u32 PowerOfTwoAtLeast(u32 value) {
    u32 p = 1;
    while (p < value) p <<= 1;
    return p;
}

// Draws the rows with the window stand-in's font into a memory bitmap, white on black, and makes a texture
// of white texels whose alpha is the bitmap's red.
void MakeText(IDirect3DDevice9 *device, DxPerfText *text, const char *const *rows, u32 count) {
    if (!count) return;
    text->height = PowerOfTwoAtLeast(count * ROW);
    u8 *bits = nullptr;
    PwBitmap bitmap = PwCreateBitmap((i32)TEXT_WIDTH, (i32)text->height, &bits);
    if (!bitmap) return;
    PwDc dc = PwCreateMemoryDc();
    PwBitmap previousBitmap = PwSelectBitmap(dc, bitmap);
    PwFont font = PwCreateFont((i32)ROW, 400, false, "Verdana");
    PwFont previousFont = PwSelectFont(dc, font);
    PwSetTextColor(dc, PwRgb(255, 255, 255));
    for (u32 i = 0; i < count; ++i) PwTextOut(dc, 0, (i32)(ROW * i), nullptr, rows[i], (u32)strlen(rows[i]));
    // The earlier font and bitmap are selected again first, so that nothing is deleted while still
    // in use by the memory context. The bitmap itself must live on until its bits are copied
    // below.
    PwSelectFont(dc, previousFont);
    PwSelectBitmap(dc, previousBitmap);
    PwDeleteFont(font);
    PwDeleteDc(dc);
    // A managed texture survives a device reset, so the text need not be drawn again after one.
    if (SUCCEEDED(device->CreateTexture(TEXT_WIDTH, text->height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                        &text->texture, nullptr))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(text->texture->LockRect(0, &locked, nullptr, 0))) {
            // Bitmap rows hold three bytes a pixel, padded to a multiple of four; 128 pixels give
            // 384. The texture has its own pitch, so both row starts are computed separately.
            const u32 pitch = (TEXT_WIDTH * 3 + 3) & ~3u;
            for (u32 y = 0; y < text->height; ++y) {
                auto *out = (u32 *)((u8 *)locked.pBits + (size_t)y * (u32)locked.Pitch);
                const u8 *in = bits + (size_t)y * pitch;
                // White texels leave the colour to the vertices, so one texture can serve legend
                // rows of different colours.
                for (u32 x = 0; x < TEXT_WIDTH; ++x) out[x] = (u32)in[3 * x + 2] << 24 | 0xFFFFFF;
            }
            text->texture->UnlockRect(0);
        }
    }
    PwDeleteBitmap(bitmap);
}

// UTF-8 copies of wide rows for the text drawing.
void MakeWideText(IDirect3DDevice9 *device, DxPerfText *text, const wchar *const *rows, u32 count) {
    // The pointers refer to these local buffers, which is enough because MakeText has drawn the
    // rows when it returns. The count is clamped before either array is written, and a missing
    // array or row becomes an empty text.
    char buffers[32][64];
    const char *pointers[32];
    if (count > 32) count = 32;
    for (u32 i = 0; i < count; ++i) {
        StrToUtf8(buffers[i], rows && rows[i] ? rows[i] : u"", sizeof(buffers[i]));
        pointers[i] = buffers[i];
    }
    MakeText(device, text, pointers, count);
}

void AddLine(TArray<LineVertex> &lines, f32 x0, f32 y0, f32 x1, f32 y1, u32 color) {
    lines.Add({x0, y0, 0, 1, color});
    lines.Add({x1, y1, 0, 1, color});
}

void AddBox(TArray<LineVertex> &lines, f32 left, f32 top, f32 right, f32 bottom, u32 color) {
    AddLine(lines, left, top, right, top, color);
    AddLine(lines, right, top, right, bottom, color);
    AddLine(lines, right, bottom, left, bottom, color);
    AddLine(lines, left, bottom, left, top, color);
}

// Null both for an id past the end and for a slot without a graph.
DxPerfGraph *GraphOf(const DxPerfHud *hud, u32 id) {
    return id < hud->graphs.Count() ? hud->graphs[id] : nullptr;
}

// Rebuilds the graph's geometry when the back buffer changed size or a toggle marked it dirty.
// Only a new size resets the histories; a toggle leaves the curves as they are. If the back buffer
// cannot be had, the former layout stays in use.
void Layout(DxPerfHud *hud, DxPerfGraph *graph) {
    IDirect3DSurface9 *back = nullptr;
    D3DSURFACE_DESC desc = {};
    if (FAILED(hud->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) return;
    back->GetDesc(&desc);
    // GetBackBuffer added a reference; keeping it would make a later device reset fail.
    back->Release();
    const u32 W = desc.Width, H = desc.Height;
    const bool resized = W != graph->width || H != graph->height;
    if (!resized && !graph->dirty) return;
    // For 1024 by 768, h is 460 and the chart spans y 154 to 614 and x 4 to 836, which leaves the
    // right side to the scale and the legend.
    const u32 h = H * 60 / 100, topPixel = (H - h) / 2;
    const f32 left = 4, right = (f32)W - 188, top = (f32)topPixel, bottom = (f32)(topPixel + h);
    graph->chart[0] = left, graph->chart[1] = bottom, graph->chart[2] = right, graph->chart[3] = top;
    if (resized) {
        graph->width = W;
        graph->height = H;
        // One point every two pixels from x 4: a width of 1024 gives 416 points, the last at x
        // 834, just inside the right edge. The test keeps the unsigned subtraction from wrapping;
        // 192 pixels or fewer give no points.
        graph->historyLength = W > 192 ? (W - 192) / 2 : 0;
        graph->histories.SetCount(graph->historyLength * graph->seriesCount);
        for (u32 s = 0; s < graph->seriesCount; ++s) {
            // Position x and colour are set only here, the handler changes just y. Old heights
            // belong to the former rectangle, so the points restart at the bottom edge.
            LineVertex *history = graph->History(s);
            for (u32 i = 0; i < graph->historyLength; ++i)
                history[i] = {(f32)(4 + 2 * i), bottom, 0, 1, graph->colors[s]};
        }
        // A shorter history restarts its sweep rather than stop at its old position.
        if (graph->cursor >= graph->historyLength) graph->cursor = 0;
    }
    TArray<LineVertex> &lines = graph->lines;
    lines.SetCount(0);
    AddBox(lines, left, top, right, bottom, WHITE);
    for (u32 k = 1; k <= 9; ++k) {
        const f32 y = top + (bottom - top) * (f32)k / 10;
        AddLine(lines, 5, y, right, y, GRID);
    }
    // The range is fixed when the graph is made, so an existing label texture stays right. Row 0
    // holds the label a tenth up the span, row 9 the maximum.
    if (!graph->scale.texture) {
        char texts[10][17];
        const char *rows[10];
        for (u32 k = 1; k <= 10; ++k) {
            DxPerfHudFormatLabel(graph->range[0], graph->range[1], k, texts[k - 1], sizeof(texts[k - 1]));
            rows[k - 1] = texts[k - 1];
        }
        MakeText(hud->device, &graph->scale, rows, 10);
    }
    graph->scale.quads.SetCount(0);
    // Labels are placed from the top down, so rows are taken in reverse: k = 0 puts row 9, the
    // maximum, at the top edge. Moving up 8 pixels centres the 16-pixel row on its line. The
    // minimum gets no label.
    for (u32 k = 0; k < 10; ++k)
        graph->scale.AddQuad(floorf(right) + 1, floorf(top + (bottom - top) * (f32)k / 10) - 8, 9 - k, WHITE);
    const f32 boxLeft = (f32)W - 124, boxRight = (f32)W - 4;
    const f32 legendBottom = top + (f32)(ROW * graph->seriesCount);
    AddBox(lines, boxLeft, top, boxRight, legendBottom, WHITE);
    graph->names.quads.SetCount(0);
    for (u32 i = 0; i < graph->seriesCount; ++i)
        graph->names.AddQuad(floorf(boxLeft) + 2, top + (f32)(ROW * i), i, graph->colors[i]);
    graph->title.quads.SetCount(0);
    // Rows 0, 1 and 2 of the title texture are the graph's title, the legend heading and the
    // toggle heading, in the order CreateGraph gives them.
    graph->title.AddQuad(5, top - ROW, 0, WHITE);
    graph->title.AddQuad(floorf(boxLeft) + 1, top - ROW, 1, WHITE);
    graph->toggleNames.quads.SetCount(0);
    if (graph->toggleCount) {
        const f32 boxTop = legendBottom + 20, boxBottom = boxTop + (f32)(20 * graph->toggleCount);
        AddBox(lines, boxLeft, boxTop, boxRight, boxBottom, WHITE);
        for (u32 i = 0; i < graph->toggleCount; ++i) {
            const f32 x = boxLeft + 2, y = boxTop + 2 + (f32)(20 * i);
            const bool on = (graph->toggles >> i) & 1;
            AddBox(lines, x, y, x + 16, y + 16, WHITE);
            if (on) {
                AddLine(lines, x + 3, y + 8, x + 7, y + 13, WHITE);
                AddLine(lines, x + 7, y + 13, x + 13, y + 3, WHITE);
            }
            graph->toggleNames.AddQuad(floorf(boxLeft) + 20, y, i, on ? WHITE : TOGGLE_OFF);
        }
        graph->title.AddQuad(floorf(boxLeft) + 1, boxTop - ROW, 2, WHITE);
    }
    graph->dirty = false;
}

// Expects TEXT_FVF to be set. Each quad is six vertices, hence two triangles.
void DrawText(IDirect3DDevice9 *device, DxPerfText &text) {
    if (!text.texture || !text.quads.Count()) return;
    device->SetTexture(0, text.texture);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, text.quads.Count() / 3, text.quads.Ptr(), sizeof(TextVertex));
}

// Asks the core for the graph's description and keeps its own copies: colours and range as values,
// names as textures. Needs context->perfHud. The chart size and history stay zero, which makes the
// first Layout count as a resize.
DxPerfGraph *CreateGraph(DxDeviceContext *context, u32 graphId) {
    const wchar *title = nullptr;
    u32 seriesCount = 0, toggleCount = 0, toggles = 0;
    const wchar *const *seriesNames = nullptr, *const *toggleNames = nullptr;
    const u32 *colors = nullptr, *range = nullptr;
    GrDdiService<GrDdiSvcPerfGraphGetInfo>(context->services, GR_DDI_SVC_PERF_GRAPH_GET_INFO)(
        graphId, &title, &seriesCount, &seriesNames, &colors, &range, &toggleCount, &toggleNames, &toggles);
    if (!seriesCount) return nullptr; // the graph is gone
    IDirect3DDevice9 *device = context->perfHud->device;
    auto *graph = NEW(DxPerfGraph)();
    graph->graphId = graphId;
    graph->seriesCount = seriesCount;
    graph->colors.SetCount(seriesCount);
    for (u32 i = 0; i < seriesCount; ++i) graph->colors[i] = colors ? colors[i] : WHITE;
    graph->range[0] = range ? (f32)range[0] : 0;
    graph->range[1] = range ? (f32)range[1] : 0;
    // Toggles are bits of one u32, so there is room for 32.
    graph->toggleCount = toggleCount > 32 ? 32 : toggleCount;
    graph->toggles = toggles;
    const wchar *titleRows[3] = {title ? title : u"", u"Legend", u"Toggles"};
    MakeWideText(device, &graph->title, titleRows, 3);
    MakeWideText(device, &graph->names, seriesNames, seriesCount);
    MakeWideText(device, &graph->toggleNames, toggleNames, graph->toggleCount);
    GrDdiService<GrDdiSvcDeviceAddId>(context->services, GR_DDI_SVC_DEVICE_ADD_ID)(
        context->deviceId, DDI_ID_PERF_GRAPH, graphId);
    return graph;
}

} // namespace

void DxPerfHudCreate(DxDeviceContext *context) {
    // A repeated create keeps the existing overlay and its histories.
    if (context->perfHud) return;
    context->perfHud = NEW(DxPerfHud)();
    context->perfHud->device = context->device;
}

void DxPerfHudSetEnabled(DxDeviceContext *context, bool enabled) {
    if (context->perfHud) context->perfHud->enabled = enabled;
}

void DxPerfHudDestroy(DxDeviceContext *context) {
    DxPerfHud *hud = context->perfHud;
    if (!hud) return;
    // Slot 0 and released ids are null, which delete accepts.
    for (u32 i = 0; i < hud->graphs.Count(); ++i) delete hud->graphs[i];
    delete hud;
    context->perfHud = nullptr;
}

// Tries at most count slots, starting beside the one shown, and stops at the first that has a
// graph. Going back adds count - 1 so that the unsigned index cannot drop below zero: from 0 of 4
// it moves to 3. If no slot has a graph, the index comes round to where it began.
void DxPerfHudCycle(DxDeviceContext *context, bool forward) {
    DxPerfHud *hud = context->perfHud;
    if (!hud) return;
    const u32 count = hud->graphs.Count();
    if (count < 2) return;
    u32 index = hud->shown < count ? hud->shown : 0;
    for (u32 step = 0; step < count; ++step) {
        index = forward ? (index + 1) % count : (index + count - 1) % count;
        if (hud->graphs[index]) break;
    }
    hud->shown = index;
}

// Maps the character to a bit of the shown graph's word, for example 'c' to bit 12. Other
// characters, capitals included, are ignored.
void DxPerfHudToggleKey(DxDeviceContext *context, u32 character) {
    DxPerfHud *hud = context->perfHud;
    if (!hud) return;
    u32 bit;
    if (character >= '0' && character <= '9') {
        bit = character - '0';
    } else if (character >= 'a' && character <= 'z') {
        bit = (character - 'a' + 10) % 32;
    } else {
        return;
    }
    DxPerfGraph *graph = GraphOf(hud, hud->shown);
    if (!graph) return;
    graph->toggles ^= 1u << bit;
    graph->dirty = true;
    GrDdiService<GrDdiSvcPerfGraphSetToggles>(context->services, GR_DDI_SVC_PERF_GRAPH_SET_TOGGLES)(
        graph->graphId, graph->toggles);
}

// Layout runs before the scene is opened because it may create textures and must finish the arrays
// that are submitted here. Lines go first, then text, so the vertex format changes only once
// between them.
void DxPerfHudDraw(DxDeviceContext *context) {
    DxPerfHud *hud = context->perfHud;
    if (!hud || !hud->enabled) return;
    // Index 0 means that no graph has been chosen yet.
    if (!hud->shown) DxPerfHudCycle(context, true);
    DxPerfGraph *graph = GraphOf(hud, hud->shown);
    if (!graph) return;
    Layout(hud, graph);
    IDirect3DDevice9 *device = hud->device;
    if (FAILED(device->BeginScene())) return;
    device->SetFVF(LINE_FVF);
    if (graph->lines.Count())
        device->DrawPrimitiveUP(D3DPT_LINELIST, graph->lines.Count() / 2, graph->lines.Ptr(),
                                sizeof(LineVertex));
    // A strip of n points has n - 1 segments, so a single point draws nothing and zero points
    // would wrap the count.
    if (graph->historyLength > 1) {
        for (u32 s = 0; s < graph->seriesCount; ++s)
            device->DrawPrimitiveUP(D3DPT_LINESTRIP, graph->historyLength - 1, graph->History(s),
                                    sizeof(LineVertex));
    }
    device->SetFVF(TEXT_FVF);
    DrawText(device, graph->scale);
    DrawText(device, graph->title);
    DrawText(device, graph->names);
    DrawText(device, graph->toggleNames);
    // The device would otherwise keep the last text texture bound and referenced.
    device->SetTexture(0, nullptr);
    device->EndScene();
}

// Stores one value per series at the cursor and advances it, so the curve is overwritten from left
// to right. Commands still return DDI_OK when there is no overlay, no graph, no values or no
// history yet; the values are then dropped.
u32 DxPerfGraphHandler(DxDeviceContext *context, const DdiCommand *cmd) {
    DxPerfHud *hud = context ? context->perfHud : nullptr;
    if (!hud) return DDI_OK;
    auto *c = (const DdiCmdPerfGraph *)cmd;
    const u32 id = c->graphId;
    if (id >= hud->graphs.Count()) {
        const u32 old = hud->graphs.Count();
        hud->graphs.SetCount(id + 1);
        // Ids may arrive with gaps; the slots between must be null because GraphOf and the cycling
        // read them as absent graphs.
        for (u32 i = old; i <= id; ++i) hud->graphs[i] = nullptr;
    }
    if (!id) return DDI_OK;
    DxPerfGraph *graph = hud->graphs[id];
    if (!graph) graph = hud->graphs[id] = CreateGraph(context, id);
    if (!graph || !c->values || !graph->historyLength || graph->cursor >= graph->historyLength) return DDI_OK;
    const f32 top = graph->chart[3], bottom = graph->chart[1];
    const f32 span = graph->range[1] - graph->range[0];
    for (u32 s = 0; s < graph->seriesCount; ++s) {
        // With range 0 to 200, a value of 50 gives t = 0.25, and in a chart from y 154 to 614 that
        // is y 499. An empty range and a NaN, caught by t != t, both land on the bottom edge.
        f32 t = span != 0 ? (c->values[s] - graph->range[0]) / span : 0;
        t = t < 0 || t != t ? 0 : t > 1 ? 1 : t;
        graph->History(s)[graph->cursor].y = top + (1 - t) * (bottom - top);
    }
    if (++graph->cursor >= graph->historyLength) graph->cursor = 0;
    return DDI_OK;
}

void DxPerfGraphRelease(DxDeviceContext *context, u32 graphId) {
    DxPerfHud *hud = context ? context->perfHud : nullptr;
    if (!hud) return;
    DxPerfGraph *graph = GraphOf(hud, graphId);
    if (!graph) return;
    delete graph;
    // The slot is emptied before cycling, so the search cannot settle on the deleted graph.
    hud->graphs[graphId] = nullptr;
    if (hud->shown == graphId) DxPerfHudCycle(context, true);
}

void DxPerfHudFormatLabel(f32 minimum, f32 maximum, u32 k, char *out, u32 bytes) {
    const f32 span = maximum - minimum;
    // Range 0 to 25 leaves remainder 5, so k = 3 prints 7.50; range 0 to 200 prints 60.
    snprintf(out, bytes, fmod(span, 10.0) < 0.01 ? "%0.0f" : "%0.2f", minimum + (f32)k / 10 * span);
}

u32 DxPerfHudGetShown(const DxDeviceContext *context) {
    return context->perfHud ? context->perfHud->shown : 0;
}

bool DxPerfHudGetGraph(const DxDeviceContext *context, u32 graphId, u32 *toggles, u32 *cursor, f32 chart[4],
                       u32 *historyLength) {
    const DxPerfGraph *graph = context->perfHud ? GraphOf(context->perfHud, graphId) : nullptr;
    if (!graph) return false;
    *toggles = graph->toggles;
    *cursor = graph->cursor;
    memcpy(chart, graph->chart, sizeof(graph->chart));
    *historyLength = graph->historyLength;
    return true;
}

f32 DxPerfHudGetPointY(const DxDeviceContext *context, u32 graphId, u32 series, u32 point) {
    DxPerfGraph *graph = context->perfHud ? GraphOf(context->perfHud, graphId) : nullptr;
    // Chart positions are never negative, so -1 marks a point that does not exist.
    if (!graph || series >= graph->seriesCount || point >= graph->historyLength) return -1;
    return graph->History(series)[point].y;
}
