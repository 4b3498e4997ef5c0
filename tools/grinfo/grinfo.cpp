// Tells what the graphics core and back end make of things, for developers:
//
//   grinfo --adapters [--profile NAME]
//     For each display adapter its name, capability bits and video memory (the adapter-information
//     command) and its display modes (the display-mode command), as the graphics core would ask for them.
//     NAME is an adapter profile of the Direct3D stand-in (a built-in name or a profile file), as
//     $TN_D3D9_PROFILE takes it.
//   grinfo --fvf SOURCE:DEST
//     The two vertex layouts, the conversion path ConvertFvf takes and a sample vertex converted.
//   grinfo --cull [--camera EX,EY,EZ,TX,TY,TZ] [--step SIZE]
//     The ground cells a camera at E looking at T sees, as a text map ('#' asked for, '.' not), north up.
//   grinfo --plan OPS [--stages N]
//     The passes a stack of layers with the texture operations OPS (comma-separated, 0-15, the bottom layer
//     first) is planned into on a device with N usable texture stages (1-6, 6 by default): each
//     pass's stage definitions and the blocks of its fixed-function stage shader, with the state names.
//   grinfo --vs KEY --fvf FORMAT [--texgen WORD,...] [--groups N]
//     The vertex shader the back end generates for a key word and a Direct3D vertex format word (with the
//     back end's tangent extension bits), with up to 7 coordinate words and N group matrices: its listing
//     and the constant registers it reads.
#include "base/rtl/str.h"
#include "engine/gr/dx9/dxbind.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxstage.h"
#include "engine/gr/dx9/dxstate.h"
#include "engine/gr/dx9/dxvsgen.h"
#include "engine/gr/grcull.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grshader.h"
#include "engine/gr/grtrans.h"
#include "platform/d3d9/pd3dsys.h"
#include "platform/d3d9/pd3dtoken.h"
#include "tools/d3dasm/d3dasm.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Prints the help to stderr and returns 2, so that a caller can refuse its arguments with "return
// Usage()". Status 1 is kept for runs that were asked for properly but failed.
int Usage() {
    fprintf(stderr,
            "usage: grinfo --adapters [--profile NAME]\n"
            "       grinfo --fvf SOURCE:DEST\n"
            "       grinfo --cull [--camera EX,EY,EZ,TX,TY,TZ] [--step SIZE]\n"
            "       grinfo --plan OPS [--stages N]\n"
            "       grinfo --vs KEY --fvf FORMAT [--texgen WORD,...] [--groups N]\n"
            "  --adapters lists each display adapter of the graphics back end with its capability bits,\n"
            "  video memory and display modes. NAME is a built-in adapter profile (soft, nvidia, ati,\n"
            "  intel, trident, nohwrast, nonmaskable, win98) or a profile file; the default is\n"
            "  $TN_D3D9_PROFILE, else soft.\n"
            "  --fvf prints two vertex formats' layouts, the conversion path and a converted vertex.\n"
            "  --cull prints the ground cells a camera sees (z up; 10 units a cell by default).\n"
            "  --plan prints the passes of layers with the texture operations OPS (0-15, comma-separated,\n"
            "  bottom layer first) on N usable texture stages (1-6; 6 by default), with their stage-shader\n"
            "  blocks.\n"
            "  --vs prints the vertex shader generated for a key word (lights in bits 0-5, haze mode 0-2 in\n"
            "  bits 6-7, lighting options in bits 8-12) and a Direct3D vertex format word, with up to 7\n"
            "  coordinate words and N group matrices (0 by default), and the constants it reads.\n");
    return 2;
}

// One vertex field: its format bit and the name to print for it.
struct Field {
    u32 bit;
    const char *name;
};
// The order is the order of the fields in memory. PrintLayout sums offsets along it, PrintVertex
// reads along it and ShowFvf writes its sample vertex in the same order, so an entry out of place
// would shift what follows it.
const Field s_fields[] = {{GR_FVF_POSITION, "position"},
                          {GR_FVF_GROUP, "group"},
                          {GR_FVF_NORMAL, "normal"},
                          {GR_FVF_DIFFUSE, "diffuse"},
                          {GR_FVF_TANGENT, "tangent"},
                          {GR_FVF_BITANGENT, "bitangent"},
                          {GR_FVF_TANGENT_FRAME, "tangent frame"}};

// Finds each field's offset by summing the sizes of the fields present before it. A format of
// position, normal and texcoord1 prints them at 0, 12 and 24.
void PrintLayout(const char *title, u32 fvf) {
    printf("%s 0x%04x, %u bytes:", title, fvf, GrFvfGetSize(fvf));
    u32 offset = 0;
    const char *separator = " ";
    for (const Field &f : s_fields) {
        if (!(fvf & f.bit)) continue;
        printf("%s%s at %u", separator, f.name, offset);
        offset += GrFvfGetSize(f.bit);
        separator = ", ";
    }
    // Coordinate sets follow the other fields, two floats (8 bytes) each. A set that is absent
    // takes no room, so texcoord1 without texcoord0 starts where texcoord0 would have.
    for (u32 set = 0; set < 8; ++set) {
        if (!(fvf & (GR_FVF_TEXCOORD0 << set))) continue;
        printf("%stexcoord%u at %u", separator, set, offset);
        offset += 8;
        separator = ", ";
    }
    printf("\n");
}

// One vertex, field by field: floats for vectors and coordinates, words in hexadecimal for colours and
// packed frames.
void PrintVertex(const char *title, u32 fvf, const u8 *p) {
    printf("%s:", title);
    const char *separator = " ";
    // Both helpers move p past what they print, so the fields must be visited in memory order. The
    // copy through memcpy avoids reading a float from a byte pointer that may not be aligned.
    auto floats = [&](u32 count) {
        printf(" (");
        for (u32 i = 0; i < count; ++i, p += 4) {
            f32 f;
            memcpy(&f, p, 4);
            printf(i ? ", %g" : "%g", f);
        }
        printf(")");
    };
    auto words = [&](u32 count) {
        for (u32 i = 0; i < count; ++i, p += 4) {
            u32 w;
            memcpy(&w, p, 4);
            printf(" 0x%08x", w);
        }
    };
    for (const Field &f : s_fields) {
        if (!(fvf & f.bit)) continue;
        printf("%s%s", separator, f.name);
        separator = "; ";
        // The widths read here have to agree with GrFvfGetSize: one word for a group or a colour,
        // three for a packed frame and three floats for the remaining fields.
        if (f.bit == GR_FVF_GROUP) {
            u32 group;
            memcpy(&group, p, 4);
            p += 4;
            printf(" %u", group);
        } else if (f.bit == GR_FVF_DIFFUSE || f.bit == GR_FVF_TANGENT_FRAME) {
            words(f.bit == GR_FVF_DIFFUSE ? 1 : 3);
        } else {
            floats(3);
        }
    }
    for (u32 set = 0; set < 8; ++set) {
        if (!(fvf & (GR_FVF_TEXCOORD0 << set))) continue;
        printf("%stexcoord%u", separator, set);
        separator = "; ";
        floats(2);
    }
    printf("\n");
}

// Reads a format word in decimal, octal or 0x hexadecimal, since base 0 lets the prefix choose.
// Text that starts with no number, or a value above 0xFFFF, gives false and leaves the result
// unset.
bool ParseFormat(const char *text, u32 *fvf) {
    char *end;
    unsigned long value = strtoul(text, &end, 0);
    if (end == text || value > 0xFFFF) return false;
    *fvf = (u32)value;
    return true;
}

int ShowFvf(const char *arg) {
    // The first colon splits the argument, as in 0x1:0x5; without one there is no destination and
    // the usage is shown.
    const char *colon = strchr(arg, ':');
    u32 source, dest;
    if (!colon || !ParseFormat(std::string(arg, colon).c_str(), &source) || *colon != ':' ||
        !ParseFormat(colon + 1, &dest))
        return Usage();
    if (!(source & GR_FVF_POSITION) && (source & GR_FVF_GROUP)) {
        fprintf(stderr, "grinfo: a format with a group index has a position\n");
        return 2;
    }
    // When the destination drops the group index, nothing later could tell which matrix the vertex
    // belongs to, so the conversion has to apply the group's transform itself.
    const bool transform = (source & GR_FVF_GROUP) && !(dest & GR_FVF_GROUP);
    PrintLayout("Source", source);
    PrintLayout("Destination", dest);
    if (source == dest) {
        printf("Path: copy\n");
    } else {
        // Walks the list of registered converters, counting from 1, until one matches the
        // destination, the source and the need for a transform. If the walk runs off the end, c is
        // null and the path is reported as generic.
        u32 number = 1;
        const CIGrFvfConverter *c = GrFvfFirstConverter();
        for (; c; c = GrFvfNextConverter(c), ++number)
            if (c->m_destFvf == dest && c->m_sourceFvf == source && c->m_transform == (u32)transform) break;
        if (c) {
            printf("Path: fast path %u%s\n", number, transform ? ", by group transforms" : "");
        } else {
            printf("Path: generic%s\n", transform ? ", by group transforms" : "");
        }
    }

    // A sample vertex in group 1, whose transform moves x by 10.
    std::vector<u8> vertex(GrFvfGetSize(source)), out(GrFvfGetSize(dest));
    // The write position, which put and putWord move on. The writes below follow the order of
    // s_fields, and together they fill exactly the bytes of the source format.
    u8 *p = vertex.data();
    auto put = [&](std::initializer_list<f32> values) {
        for (f32 v : values) memcpy(p, &v, 4), p += 4;
    };
    auto putWord = [&](u32 w) { memcpy(p, &w, 4), p += 4; };
    if (source & GR_FVF_POSITION) put({1, 2, 3});
    if (source & GR_FVF_GROUP) putWord(1);
    if (source & GR_FVF_NORMAL) put({0, 0, 1});
    if (source & GR_FVF_DIFFUSE) putWord(0xFF804020);
    if (source & GR_FVF_TANGENT) put({1, 0, 0});
    if (source & GR_FVF_BITANGENT) put({0, 1, 0});
    if (source & GR_FVF_TANGENT_FRAME) putWord(0x008080FF), putWord(0x00FF8080), putWord(0x0080FF80);
    // Each set gets values of its own, (0.25, 0.5) for set 0 and (1.25, 1.5) for set 1, so a
    // swapped or dropped set shows in the output.
    for (u32 set = 0; set < 8; ++set)
        if (source & (GR_FVF_TEXCOORD0 << set)) put({0.25f + set, 0.5f + set});
    // Group 0 stays at the identity and group 1 moves x by 10. A position of (1, 2, 3) comes out
    // as (11, 2, 3) when the right matrix is applied, and unchanged when none or the wrong one is.
    GrMatrix transforms[2] = {GrMatrixIdentity(), GrMatrixIdentity()};
    transforms[1].m[3] = 10;
    ConvertFvf(out.data(), 0, dest, vertex.data(), source, 1, transforms, false);
    PrintVertex("Source vertex", source, vertex.data());
    PrintVertex("Converted", dest, out.data());
    return 0;
}

// A device whose back end does nothing: culling needs the view snapshot, never a picture.
u32 NoDrawing(DxDeviceContext *, const DdiCommand *) {
    return 0;
}

// Sets up the camera on the transform stacks, asks the culling code for the bounds of the visible
// cells, then for the cells of each row, and prints these as text. Returns 1 when no device can be
// made.
int ShowCull(const f32 camera[6], f32 step) {
    // The handlers go in before the device is made, so that whatever commands its creation sends
    // already have somewhere to go.
    for (u32 type = 0; type < DDI_CMDS; ++type) DxDdiSetHandler(type, NoDrawing);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    if (!device) {
        fprintf(stderr, "grinfo: no device\n");
        return 1;
    }
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 100, 4.0f / 3, GR_PERSPECTIVE_VERTICAL);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {camera[0], camera[1], camera[2]}, {camera[3], camera[4], camera[5]},
                      {0, 0, 1});
    // Minimum x, minimum y, maximum x and maximum y in cells, the maxima being one past the last
    // cell.
    i32 bounds[4];
    // The first call passes an empty row range and no cell array, to learn the bounds; the second
    // can then be given an array of the right size.
    GrCullGridRows({step, step}, {0, 0}, nullptr, bounds);
    const GrCullRowRange rows = {bounds[1], bounds[3]};
    // One entry per row, the first for rows.min: rows -2 to 5 (5 excluded) need 7 entries.
    std::vector<GrCullRowCells> cells((size_t)(rows.max - rows.min));
    GrCullGridRows({step, step}, rows, cells.data(), nullptr);
    printf("Camera at (%g, %g, %g) looking at (%g, %g, %g), cells of %g\n", camera[0], camera[1], camera[2],
           camera[3], camera[4], camera[5], step);
    printf("Cells x %d to %d, rows y %d to %d\n", bounds[0], bounds[2] - 1, bounds[1], bounds[3] - 1);
    // Rounds down rather than towards zero: with cells of 10, an eye at x = -5 stands in cell -1,
    // where a plain cast would say 0.
    const i32 eyeX = (i32)floorf(camera[0] / step), eyeY = (i32)floorf(camera[1] / step);
    // Counts down because text is printed from the top and the highest y is north. Rows can be
    // negative, hence the subtraction of rows.min in the index.
    for (i32 row = rows.max - 1; row >= rows.min; --row) {
        const GrCullRowCells &r = cells[row - rows.min];
        printf("%5d ", row);
        for (i32 x = bounds[0]; x < bounds[2]; ++x) {
            // The range holds first but not last, so a row with first equal to last has no cells
            // asked for. The numbers printed after the row are this same half-open range.
            const bool asked = x >= r.first && x < r.last;
            putchar(x == eyeX && row == eyeY ? 'E' : asked ? '#' : '.');
        }
        printf("  %d..%d\n", r.first, r.last);
    }
    HandleClose(device);
    return 0;
}

// State names of the blocks the stage shaders build.
struct StateName {
    u32 state;
    const char *name;
};
const StateName s_renderNames[] = {
    {D3DRS_FILLMODE, "FILLMODE"},      {D3DRS_ALPHATESTENABLE, "ALPHATESTENABLE"},
    {D3DRS_SRCBLEND, "SRCBLEND"},      {D3DRS_DESTBLEND, "DESTBLEND"},
    {D3DRS_CULLMODE, "CULLMODE"},      {D3DRS_ALPHAREF, "ALPHAREF"},
    {D3DRS_ALPHAFUNC, "ALPHAFUNC"},    {D3DRS_ALPHABLENDENABLE, "ALPHABLENDENABLE"},
    {D3DRS_FOGCOLOR, "FOGCOLOR"},      {D3DRS_STENCILPASS, "STENCILPASS"},
    {D3DRS_STENCILFUNC, "STENCILFUNC"}};
const StateName s_stageNames[] = {{D3DTSS_COLOROP, "COLOROP"},
                                  {D3DTSS_COLORARG1, "COLORARG1"},
                                  {D3DTSS_COLORARG2, "COLORARG2"},
                                  {D3DTSS_ALPHAOP, "ALPHAOP"},
                                  {D3DTSS_ALPHAARG1, "ALPHAARG1"},
                                  {D3DTSS_ALPHAARG2, "ALPHAARG2"},
                                  {D3DTSS_TEXCOORDINDEX, "TEXCOORDINDEX"},
                                  {D3DTSS_TEXTURETRANSFORMFLAGS, "TEXTURETRANSFORMFLAGS"}};
const StateName s_samplerNames[] = {
    {D3DSAMP_ADDRESSU, "ADDRESSU"},          {D3DSAMP_ADDRESSV, "ADDRESSV"},
    {D3DSAMP_MAGFILTER, "MAGFILTER"},        {D3DSAMP_MINFILTER, "MINFILTER"},
    {D3DSAMP_MIPFILTER, "MIPFILTER"},        {D3DSAMP_MIPMAPLODBIAS, "MIPMAPLODBIAS"},
    {D3DSAMP_MAXANISOTROPY, "MAXANISOTROPY"}};

// Prints a block of `masks` masks as "PREFIX_NAME value" pairs; returns the words after it.
template <size_t N>
const u32 *PrintBlock(const char *title, const char *prefix, const StateName (&names)[N], const u32 *block,
                      u32 masks) {
    printf("    %s:", title);
    // The values follow the masks, one word for each bit set, in rising order of state. With one
    // mask of 0x12, the next two words are the values of states 1 and 4, and the block ends three
    // words after its start.
    const u32 *value = block + masks;
    bool any = false;
    for (u32 state = 0; state < 32 * masks; ++state) {
        if (!((block[state / 32] >> (state % 32)) & 1)) continue;
        const char *name = nullptr;
        for (const StateName &entry : names) {
            if (entry.state == state) name = entry.name;
        }
        // Both branches take a value, so a state without a name does not throw the later pairs out
        // of step.
        if (name)
            printf(" %s%s %u", prefix, name, *value++);
        else
            printf(" %s%u %u", prefix, state, *value++);
        any = true;
    }
    printf("%s\n", any ? "" : " (defaults)");
    return value;
}

// The callback through which DxStageBuildPasses fetches the layers of each pass; param is the
// material shader. It passes the request on to GetPassStages and prints the definitions as they go
// by, so these lines appear before the finished stage shaders. Returns 0 when the shader has no
// stages to give for the pass.
u32 PlanSource(void *param, u32 pass, u32 *counts, GrStageDef *definitions, u32 *shaderFlags, u32 *lastPass) {
    auto *shader = (CIGrMaterialShader *)param;
    *shaderFlags = shader->m_shaderFlags;
    if (!shader->GetPassStages(pass, counts, definitions, lastPass)) return 0;
    const u32 n = counts[pass];
    printf("Pass %u planned: %u definitions%s\n", pass, n, *lastPass ? ", the last pass" : "");
    for (u32 i = 0; i < n; ++i) {
        const GrStageDef &d = definitions[i];
        // This entry closes the pass instead of describing a texture stage: its colorOp holds the
        // frame-buffer operation, so it is printed in a form of its own.
        if (d.alphaOp == GR_TEXOP_PASS_END) {
            printf("  definition %u: frame-buffer operation %u, flags 0x%x\n", i, d.colorOp, d.texFlags);
            continue;
        }
        printf("  definition %u: arguments 0x%x, colour %u, alpha %u, flags 0x%x, layer %d, source %d, "
               "transform %d\n",
               i, d.argFlags, d.colorOp, d.alphaOp, d.texFlags, d.texLayer, d.texArray, d.texTransform);
    }
    return 1;
}

// Parses the operations, drops the hidden layers, makes a material shader of the rest and has the
// back end build its passes. It then walks the words built for each pass. Returns 1 when no pass
// came out.
int ShowPlan(const char *opsText, u32 stages) {
    std::vector<u32> ops;
    for (const char *at = opsText; *at;) {
        char *end = nullptr;
        const unsigned long op = strtoul(at, &end, 10);
        // Refuses text that is not a number, an operation outside the plain ones and a 33rd layer.
        // A minus sign is refused too, as strtoul wraps it round to a huge value.
        if (end == at || op >= GR_TEXOP_FIRST_EFFECT || ops.size() >= 32) return Usage();
        ops.push_back((u32)op);
        at = *end == ',' ? end + 1 : end;
        if (*end && *end != ',') return Usage();
    }
    if (ops.empty()) return Usage();
    // As a material is made: layers below the topmost load layer are dropped.
    size_t first = 0;
    // Searches from the top down. With five layers and a load at index 2, layers 2 to 4 stay.
    // Index 0 needs no test, since first is already 0, and the check for an empty list above keeps
    // the size from wrapping below zero.
    for (size_t layer = ops.size() - 1; layer >= 1; --layer) {
        if (ops[layer] == GR_TEXOP_LOAD) {
            first = layer;
            break;
        }
    }
    ops.erase(ops.begin(), ops.begin() + (long)first);
    CIGrMaterialShader *shader = GrShaderMakeLayers((u32)ops.size(), ops.data(), nullptr, nullptr, nullptr,
                                                    GrMaterialComputeShaderFlags(0, 0));
    // Holds the shader while PlanSource uses it through a bare pointer; the Release at the end
    // gives this reference back.
    shader->AddRef();
    printf("Layers");
    for (size_t i = 0; i < ops.size(); ++i) printf("%s%u", i ? "," : " ", ops[i]);
    printf(" on %u texture stages, shader flags 0x%08x\n", stages, shader->m_shaderFlags);
    const DxStageDevice device = {stages, 0, 0, false, false};
    TArray<u32> words;
    // For each pass, its number of stages and where its words start in the shared array.
    u32 count[SHADER_MAX_PASSES], offset[SHADER_MAX_PASSES];
    const u32 passes = DxStageBuildPasses(device, PlanSource, shader, &words, count, offset);
    for (u32 pass = 0; pass < passes; ++pass) {
        const u32 n = count[pass];
        const u32 *w = words.Ptr() + offset[pass];
        printf("Stage shader pass %u: frame-buffer operation %u, pass flags 0x%x, vertex colour %u\n", pass,
               w[DX_PASS_WORD_FRAME_OP], w[DX_PASS_WORD_FLAGS], w[DX_PASS_WORD_VERTEX_COLOR]);
        // After the pass's header come three rows of n words, then the state blocks. With n = 2
        // the rows start at list[0], list[2] and list[4], and the blocks at list[6].
        const u32 *list = w + DX_PASS_WORD_COORDS;
        const char *titles[3] = {"coordinates", "sampler layers", "transform sources"};
        for (u32 row = 0; row < 3; ++row) {
            printf("    %s:", titles[row]);
            for (u32 i = 0; i < n; ++i) printf(" %d", (i32)list[row * n + i]);
            printf("\n");
        }
        // The blocks have no table of offsets: each starts where the one before it ends, so they
        // must be walked in order, a stage block and a sampler block for each stage and the render
        // states last.
        const u32 *block = list + 3 * n;
        for (u32 stage = 0; stage < n; ++stage) {
            char title[32];
            snprintf(title, sizeof(title), "stage %u", stage);
            block = PrintBlock(title, "D3DTSS_", s_stageNames, block, 1);
            snprintf(title, sizeof(title), "sampler %u", stage);
            block = PrintBlock(title, "D3DSAMP_", s_samplerNames, block, 1);
        }
        // Two mask words, because render state numbers go past 31 (D3DRS_STENCILFUNC is 56); the
        // stage and sampler states listed above fit in one.
        PrintBlock("render states", "D3DRS_", s_renderNames, block, 2);
    }
    printf("%u passes\n", passes);
    shader->Release();
    return passes ? 0 : 1;
}

} // namespace

// Stricter than ParseFormat: the whole text must be one number that fits 32 bits, so "0x1F" gives
// 31 while "12x" and an empty text are refused.
bool ParseWord(const char *text, u32 *value) {
    char *end;
    // strtoull reports overflow through errno but does not clear it on success, so an old error
    // would otherwise refuse a good number.
    errno = 0;
    const unsigned long long parsed = strtoull(text, &end, 0);
    if (end == text || *end || errno || parsed > 0xFFFFFFFFull) return false;
    *value = (u32)parsed;
    return true;
}

// Checks the words, generates the shader, then prints its listing, its constants and whether
// vs_1_1 accepts it. A shader that does not fit or is refused is still reported in full and the
// status stays 0; just bad arguments end in the usage.
int ShowVertexShader(const char *keyText, const char *fvfText, const char *texGenText, u32 groups) {
    u32 key, fvf;
    // The key has 13 bits. Its two haze bits hold a mode from 0 to 2, so both bits set at once
    // (mode 3) is refused.
    if (!ParseWord(keyText, &key) || key > 0x1FFF || (key & DX_VS_KEY_HAZE) == DX_VS_KEY_HAZE ||
        !ParseWord(fvfText, &fvf))
        return Usage();
    std::vector<u32> texGen;
    if (texGenText) {
        std::string list = texGenText;
        // Running while at is no more than the size means an empty last item is parsed, and
        // refused, as in "1,". When no comma is left, comma is the size, so at ends up one past it
        // and the loop stops.
        for (size_t at = 0; at <= list.size();) {
            const size_t comma = std::min(list.find(',', at), list.size());
            u32 word;
            if (!ParseWord(list.substr(at, comma - at).c_str(), &word)) return Usage();
            texGen.push_back(word);
            at = comma + 1;
        }
        if (texGen.size() > DX_VS_MAX_TEXGEN) return Usage();
    }
    TArray<u32> tokens, constants;
    const bool fits = DxVsGenerate(&tokens, &constants, key, fvf, (u32)texGen.size(), texGen.data(), groups);
    printf("Key 0x%04x, vertex format 0x%08x, %zu coordinate words, %u groups\n", key, fvf, texGen.size(),
           groups);
    std::string listing, error;
    // A program vs_1_1 refuses (too many temporaries or instructions) has no listing.
    if (D3dDisassemble(tokens.Ptr(), tokens.Count(), &listing, &error))
        fputs(listing.c_str(), stdout);
    else
        printf("(no listing: %s)\n", error.c_str());
    printf("Constants:\n");
    // One past the highest register named in the list, from which the literals are numbered
    // further down.
    u32 end = 0;
    // The constants come in pairs: a kind, then a word with the first register in its low half and
    // the count in its high half. 0x00040008 means four registers from c8, printed as c8-c11.
    for (u32 i = 0; i + 1 < constants.Count(); i += 2) {
        const u32 kind = constants[i], first = constants[i + 1] & 0xFFFF, count = constants[i + 1] >> 16;
        const std::string registers =
            count > 1 ? "c" + std::to_string(first) + "-c" + std::to_string(first + count - 1)
                      : "c" + std::to_string(first);
        printf("  %-9s %s (kind %u)\n", registers.c_str(), DxShaderConstantName(kind), kind);
        // Kind 53 is listed like the others but does not move the point where the literals start.
        if (kind != 53) end = std::max(end, first + count);
    }
    Pd3dProgram program;
    const bool decodes = Pd3dDecodeProgram(tokens.Ptr(), tokens.Count(), &program, &error);
    // Each def instruction sets one literal register, so counting them gives the length of the
    // range: with end at 12 and three of them, c12-c14 is printed.
    u32 defs = 0;
    for (const Pd3dInstruction &ins : program.code) defs += ins.opcode == PD3D_OP_DEF;
    if (defs)
        printf("  %-9s literals\n",
               ("c" + std::to_string(end) + (defs > 1 ? "-c" + std::to_string(end + defs - 1) : "")).c_str());
    printf("%u tokens; %s; %s\n", tokens.Count(), fits ? "the constants fit" : "the constants do not fit",
           decodes ? "vs_1_1 takes it" : ("vs_1_1 refuses it: " + error).c_str());
    return 0;
}

// Reads all the options first and picks the mode afterwards, so their order does not matter. An
// option whose value is missing at the end of the line fails its test and falls through to the
// usage.
int main(int argc, char **argv) {
    bool adapters = false, cull = false;
    const char *profile = nullptr, *fvf = nullptr, *plan = nullptr, *vs = nullptr, *texGen = nullptr;
    u32 stages = 6, groups = 0;
    // By default the eye is 20 units above the origin and looks at the ground point (40, 60), with
    // cells of 10 units.
    f32 camera[6] = {0, 0, 20, 40, 60, 0}, step = 10;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--adapters")) {
            adapters = true;
        } else if (!strcmp(argv[i], "--profile") && i + 1 < argc) {
            profile = argv[++i];
        } else if (!strcmp(argv[i], "--fvf") && i + 1 < argc) {
            fvf = argv[++i];
        } else if (!strcmp(argv[i], "--plan") && i + 1 < argc) {
            plan = argv[++i];
        } else if (!strcmp(argv[i], "--stages") && i + 1 < argc) {
            char *end = nullptr;
            stages = (u32)strtoul(argv[++i], &end, 10);
            // Text without digits gives 0, which the lower bound refuses.
            if (*end || stages < 1 || stages > SHADER_MAX_STAGES - 1) return Usage();
        } else if (!strcmp(argv[i], "--vs") && i + 1 < argc) {
            vs = argv[++i];
        } else if (!strcmp(argv[i], "--texgen") && i + 1 < argc) {
            texGen = argv[++i];
        } else if (!strcmp(argv[i], "--groups") && i + 1 < argc) {
            if (!ParseWord(argv[++i], &groups) || groups > 1000) return Usage();
        } else if (!strcmp(argv[i], "--cull")) {
            cull = true;
        } else if (!strcmp(argv[i], "--camera") && i + 1 < argc) {
            // All six numbers are needed; a shorter list would leave a camera mixed from given and
            // default values.
            if (sscanf(argv[++i], "%f,%f,%f,%f,%f,%f", &camera[0], &camera[1], &camera[2], &camera[3],
                       &camera[4], &camera[5]) != 6)
                return Usage();
        } else if (!strcmp(argv[i], "--step") && i + 1 < argc) {
            step = strtof(argv[++i], nullptr);
            // Written as a negated range test so that NaN, which fails every comparison, is
            // refused as well.
            if (!(step >= 0.5f && step <= 1000)) return Usage();
        } else {
            return Usage();
        }
    }
    // Tested before the other modes because --vs uses --fvf for its own vertex format; further
    // down, --fvf alone would be taken as the conversion mode.
    if (vs) return !fvf || adapters || cull || plan ? Usage() : ShowVertexShader(vs, fvf, texGen, groups);
    // These two have a meaning just with --vs, which has returned by now.
    if (texGen || groups) return Usage();
    if (plan) return adapters || fvf || cull ? Usage() : ShowPlan(plan, stages);
    if (fvf && !adapters && !cull) return ShowFvf(fvf);
    if (cull && !adapters && !fvf) return ShowCull(camera, step);
    if (!adapters || fvf || cull) return Usage();
    // The variable has to be in place before the first adapter query brings up Direct3D. Without
    // --profile, whatever the environment already holds stays in force.
    if (profile && setenv("TN_D3D9_PROFILE", profile, 1)) return Usage();

    // The adapter and mode queries are answered by the back end's command handlers, so these are
    // registered first.
    DxRegisterHandlers();
    u32 adapter = 0;
    // Asks for adapters by rising index until one is refused; adapter is then the number found,
    // which the summary prints.
    for (;; ++adapter) {
        wchar name[256];
        u32 caps = 0, videoMemory = 0;
        if (!GrDeviceGetAdapterInfo(GR_INTERFACE_DX9, adapter, arrsize(name), name, &caps, &videoMemory))
            break;
        // UTF-8 needs at most three bytes for a 16-bit unit, so three times the name's length
        // leaves room for the longest name and its end.
        char text[3 * arrsize(name)];
        StrToUtf8(text, name, sizeof(text));
        printf("Adapter %u: %s\n", adapter, text);
        printf("  capability bits 0x%08x\n", caps);
        printf("  video memory %u bytes (%u MB)\n", videoMemory, videoMemory / (1024 * 1024));
        // Counts the same way as the adapters: the first index refused ends the list and leaves
        // mode as the total, 0 when there are none.
        u32 mode = 0, width, height, bits, refresh;
        for (; GrDeviceGetDisplayMode(GR_INTERFACE_DX9, adapter, mode, &width, &height, &bits, &refresh);
             ++mode)
            printf("  mode %u: %u x %u, %u bits, %u Hz\n", mode, width, height, bits, refresh);
        printf("  %u display modes\n", mode);
    }
    // Tells a missing runtime apart from one that reports no adapters, since the loop ends at
    // index 0 in both cases.
    if (!DxDirect3DGet())
        printf("Direct3D 9 is not available\n");
    else
        printf("%u adapters\n", adapter);
    // The query bound the runtime without counting a user; one acquire and release lets it go.
    if (DxDirect3DAcquire()) DxDirect3DRelease();
    // The text is empty when the profile was read without trouble. An error makes the status 1,
    // even though a list has been printed by then.
    if (const char *error = Pd3dGetProfileError(); *error) {
        fprintf(stderr, "grinfo: %s\n", error);
        return 1;
    }
    return 0;
}
