/*
 * Builds textures in layers: a source, or a recoloured copy of it, is drawn into a destination,
 * and alpha decides where a later layer shows. Component blits take the model's texture from the
 * shared s_session and place their pixels by the region table. A blit that had to open the session
 * also ends it, which hands the texture back to the model; a caller with several blits for one
 * model can open it first and must end it afterwards. Tabards are layered into a texture the
 * caller supplies. Item images are decoded from archive streams or a model file, then tinted
 * through their mask.
 */
#include "game/composite/cpstex.h"

#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/riff.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/map/map.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlformat.h"
#include "game/composite/cpsint.h"
#include "game/composite/data/cpsdata.h"
#include "game/const/constdefs.h"
#include "game/const/programmer/constguild.h"
#include "game/const/tool/constitemcolor.h"
#include "game/item/cli/itcliapi.h"

#include <algorithm>
#include <cstring>

namespace {

// Divisors from full-resolution pixels, indexed by resolution: x = 128 stays 128 at resolution 0
// and becomes 64 at resolution 1.
const u32 s_scaleR[COMPOSITE_RESOLUTIONS] = {1, 2};

// Brightness, contrast, hue, saturation, value of trim styles 1..13.
const f32 s_trimStyles[COMPOSITE_TRIM_STYLES][5] = {
    {0.15f, 0.6f, 0, 0, 1.0f},       {0.15f, 1.0f, 0.8f, 0.65f, 1.0f}, {0.15f, 1.0f, 0.6f, 0.9f, 0.4f},
    {0.15f, 0.9f, 0, 0.9f, 0.35f},   {0.15f, 1.0f, 3.8f, 0.8f, 0.5f},  {0.15f, 0.8f, 2.2f, 0.6f, 0.7f},
    {0.15f, 0.5f, 5.0f, 1.0f, 0.2f}, {0.15f, 1.0f, 0.5f, 0.8f, 0.7f},  {0.15f, 0, 0, 0, 0},
    {0.3f, 0.8f, 0, 0, 1.0f},        {0.15f, 1.0f, 5.8f, 0.7f, 0.6f},  {0.3f, 1.0f, 0, 0, 1.0f},
    {0.9f, 1.0f, 2.8f, 0.9f, 1.0f},
};

// Returns the caller's buffer so that the call can stand inside an argument list; the buffer must
// outlive the use of the path. The id must be non-zero, as CompositeDataMakePath asserts.
const wchar *Path(u32 fileId, wchar path[4]) {
    CompositeDataMakePath(fileId, path, 4);
    return path;
}

// Rounds up: 65 gives 128, 64 stays 64, and 0 gives 1, so a texture side is never zero.
u32 NextPowerOfTwo(u32 v) {
    u32 p = 1;
    while (p < v) p <<= 1;
    return p;
}

// Runs before a session is opened or a table is indexed, so a bad argument stops here and not
// halfway through a blit.
void CheckBlitArgs(u32 profession, u32 blitId, u32 component, u32 resolution) {
    ASSERTMSG(blitId < MODEL_NUM_TEX_BLITIDS, "blitId < MODEL_NUM_TEX_BLITIDS");
    ASSERTMSG(component < COMPOSITE_COMPONENTS, "component < COMPOSITE_COMPONENTS");
    ASSERTMSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    ASSERTMSG(resolution < COMPOSITE_RESOLUTIONS, "resolution < arrsize(s_scaleR)");
}

// Lays the component's regions of the source (laid out relative to their bounding rectangle) into the
// destination at their places.
void BlitRegions(HGrTexture dest, HGrTexture source, u32 profession, u32 sex, u32 blitId, u32 component,
                 u32 resolution, u32 mode) {
    const u32 s = s_scaleR[resolution];
    const CompositeRect bounds = CompositeGetBlitBounds(profession, sex, blitId, component);
    // The source's pixel (0, 0) is the corner of the bounding rectangle, so this corner is
    // subtracted from each region. With bounds starting at x = 96 and a region at x = 128, width
    // 64, resolution 1 reads source columns 16 to 48 and writes destination columns from 64.
    const u32 bx = bounds.x0 / s, by = bounds.y0 / s;
    u32 count = 0;
    const ConstCompositeBlit *blits = ConstCompositeGetBlits(profession, sex, blitId, component, &count);
    for (u32 i = 0; i < count; ++i) {
        const ConstCompositeBlit &b = blits[i];
        // The far edge is divided, not the width, so that neighbours still meet after rounding: x
        // = 5, width 3 at half size ends at 8 / 2 = 4, where a region starting at 8 begins.
        // Halving the width would end it at 3.
        const u32 x0 = b.x / s, y0 = b.y / s, x1 = (b.x + b.width) / s, y1 = (b.y + b.height) / s;
        GrTextureBltRect(dest, {x0, y0}, source, {x0 - bx, y0 - by, x1 - bx, y1 - by}, 0, mode);
    }
}

// The open blit session.
struct BlitSession {
    // Null means that no session is open.
    HModel model = nullptr;
    HGrTexture texture[MODEL_NUM_TEX_BLITIDS] = {};
    // Set once the model has been asked, so that a null texture can be told apart from one not yet
    // fetched.
    bool fetched[MODEL_NUM_TEX_BLITIDS] = {};
    // Marks the textures that CompositeEndBlits hands back to the model.
    bool changed[MODEL_NUM_TEX_BLITIDS] = {};
};
BlitSession s_session;

// The destination of a blit routine: the open session's, or a session of the routine's own (*own).
HGrTexture BlitDest(HModel model, u32 blitId, bool *own) {
    *own = s_session.model != model;
    // Opening asserts that no session is running, so a blit for one model must not come while a
    // session for another is open.
    if (*own) CompositeBeginBlits(model);
    HGrTexture dest = CompositeGetBlitTarget(blitId);
    // Callers return at once on null without ending anything, so a session opened here has to be
    // closed here too.
    if (!dest && *own) CompositeEndBlits();
    return dest;
}

} // namespace

// Only the model is recorded; textures are fetched when first asked for. A session that ends
// without a blit therefore sets nothing on the model.
void CompositeBeginBlits(HModel model) {
    ASSERTMSG(!s_session.model, "one blit session at a time");
    ASSERTMSG(model, "model");
    s_session = BlitSession{};
    s_session.model = model;
}

HGrTexture CompositeGetBlitTarget(u32 blitId) {
    ASSERTMSG(s_session.model, "a blit session");
    ASSERTMSG(blitId < MODEL_NUM_TEX_BLITIDS, "blitId < MODEL_NUM_TEX_BLITIDS");
    // Later blits must reach the same texture object, or each would draw into a separate copy. A
    // null answer is remembered as well, so the model is asked once per id and session.
    if (!s_session.fetched[blitId]) {
        ModelGetTexture(s_session.model, blitId, &s_session.texture[blitId], nullptr);
        s_session.fetched[blitId] = true;
    }
    // Handing the texture out counts as changing it, whether or not the caller then draws. The
    // session keeps the handle, so the caller must not close it.
    if (s_session.texture[blitId]) s_session.changed[blitId] = true;
    return s_session.texture[blitId];
}

void CompositeEndBlits() {
    ASSERTMSG(s_session.model, "a blit session");
    for (u32 id = 0; id < MODEL_NUM_TEX_BLITIDS; ++id) {
        // The texture is set on the model while the session's handle is still open; only then is
        // that handle released, along with those of slots that were never fetched and are null.
        if (s_session.changed[id]) ModelSetBlitTexture(s_session.model, id, s_session.texture[id]);
        HandleCloseSafe(s_session.texture[id]);
    }
    s_session = BlitSession{};
}

void CompositeApplyShift(HGrTexture texture, const ConstColorShift &shift) {
    // The five values have the order of the trim table's columns, brightness first.
    GrTextureAdjustColor(texture, shift.v[0], shift.v[1], shift.v[2], shift.v[3], shift.v[4]);
}

// Virtual, and ITextureBlit recolours through it, so a derived class can replace the adjustment
// without changing the blit.
void CIColorShift::Apply(HGrTexture texture) const {
    CompositeApplyShift(texture, m_shift);
}

HGrTexture CompositeCreateBlitTexture(u32 blitId, u32 resolution, u32 flags) {
    ASSERTMSG(resolution < COMPOSITE_RESOLUTIONS, "resolution < arrsize(s_scaleR)");
    u32 width, height;
    ConstCompositeGetDims(blitId, &width, &height);
    // Size and format follow from the blit id alone: a 512 by 256 entry becomes 256 by 128 at
    // resolution 1. The caller's flags are kept, with the detail flag added for the half size.
    const u32 s = s_scaleR[resolution];
    return GrTextureCreateEmpty(ConstCompositeGetFormat(blitId), {width / s, height / s}, 0,
                                flags | (resolution == 1 ? GR_TEXTURE_HIGH_DETAIL : 0));
}

HGrTextureCube CompositeGetEnvironmentCube(const GrVec3 &) {
    // The map's own cube wins, and the fallback file is loaded only when there is none.
    // CompositeCreateBodyModel closes the handle in both cases.
    HGrTextureCube cube = MapGetCubeMapByKind(1);
    if (cube) return cube;
    wchar path[4];
    return GrTextureCubeLoad(Path(COMPOSITE_ENVIRONMENT_FALLBACK, path), 0);
}

HModel CompositeCreateBodyModel(u32 skeletonFileId, u32 resolution, const GrVec3 &position, u32 modelFlags) {
    HGrTexture textures[MODEL_NUM_TEX_BLITIDS] = {};
    textures[COMPOSITE_BLIT_MAIN] = CompositeCreateBlitTexture(COMPOSITE_BLIT_MAIN, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
    // With bit 0x1 set, the emblem and skin slots stay null and the model is created with the main
    // and environment textures only.
    if (!(modelFlags & 0x1)) {
        textures[COMPOSITE_BLIT_EMBLEM] =
            CompositeCreateBlitTexture(COMPOSITE_BLIT_EMBLEM, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
        textures[MODEL_TEX_BLITID_SKIN] =
            CompositeCreateBlitTexture(MODEL_TEX_BLITID_SKIN, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
    }
    // The cube travels in the same array as the flat textures, hence the cast; its slot is the
    // only one holding a cube.
    textures[COMPOSITE_BLIT_ENVIRONMENT] = (HGrTexture)CompositeGetEnvironmentCube(position);
    wchar path[4];
    HModel model = ModelCreateFromSkeleton(Path(skeletonFileId, path), position, modelFlags, textures);
    ASSERTMSG(model, "model");
    // These are the local handles, released once the model has been created from them. Slots that
    // were not filled are null, so the plain close is not used.
    for (HGrTexture t : textures) HandleCloseSafe(t);
    return model;
}

CompositeRect CompositeGetBlitBounds(u32 profession, u32 sex, u32 blitId, u32 component) {
    u32 width, height;
    ConstCompositeGetDims(blitId, &width, &height);
    // Starts inverted, so the first region sets all four sides. Regions at (0, 0) sized 64 by 32
    // and at (64, 16) sized 32 by 48 give {0, 0, 96, 64}. A component without regions keeps the
    // inverted rectangle, which callers must not treat as an area.
    CompositeRect r{width, height, 0, 0};
    u32 count = 0;
    const ConstCompositeBlit *blits = ConstCompositeGetBlits(profession, sex, blitId, component, &count);
    for (u32 i = 0; i < count; ++i) {
        r.x0 = std::min(r.x0, blits[i].x);
        r.y0 = std::min(r.y0, blits[i].y);
        r.x1 = std::max(r.x1, blits[i].x + blits[i].width);
        r.y1 = std::max(r.y1, blits[i].y + blits[i].height);
    }
    return r;
}

void CompositeBlitComponent(HModel model, HGrTexture texture, u32 profession, u32 sex, u32 blitId, u32 component,
                            u32 resolution, u32 mode) {
    CheckBlitArgs(profession, blitId, component, resolution);
    bool own = false;
    HGrTexture dest = BlitDest(model, blitId, &own);
    // A model without this blit texture is skipped silently; ITextureBlit logs the same case.
    if (!dest) return;
    BlitRegions(dest, texture, profession, sex, blitId, component, resolution, mode);
    // A session opened by the caller stays open, so its further blits gather in the same texture.
    if (own) CompositeEndBlits();
}

void ITextureBlit(HModel model, HGrTexture texture, u32 profession, u32 sex, u32 blitId, u32 component,
                  u32 resolution, u32 mode, const CIColorShift &shift, HGrTexture mask) {
    CheckBlitArgs(profession, blitId, component, resolution);
    bool own = false;
    HGrTexture dest = BlitDest(model, blitId, &own);
    if (!dest) {
        LogPrintfA(2, "Composite::ITextureBlit(): ModelGetTexture() with blit id %u failed", blitId);
        return;
    }
    HGrTexture temp;
    // The mask needs a layer that carries the source's colour and the mask's alpha; without one,
    // the whole source is recoloured and a duplicate is enough.
    if (mask) {
        const CompositeRect b = CompositeGetBlitBounds(profession, sex, blitId, component);
        // A component without regions would have inverted bounds, and the subtractions below would
        // wrap around.
        ASSERTMSG(b.x0 < b.x1 && b.y0 < b.y1, "MathRectIsValid(rect)");
        const u32 s = s_scaleR[resolution];
        // Both sides go up to powers of two, and the width is then raised to at least the height.
        // Bounds of 192 by 96 at half size measure 96 by 48 and give 128 by 64; bounds of 64 by
        // 256 at full size give 256 by 256.
        const u32 w = NextPowerOfTwo(b.x1 / s - b.x0 / s), h = NextPowerOfTwo(b.y1 / s - b.y0 / s);
        temp = GrTextureCreateEmpty(GR_FORMAT_DXT5, {std::max(w, h), h}, 0, 0);
        GrTextureBlt(temp, {0, 0}, texture, 0);
        // Replaces only the alpha, so it must follow the colour copy above, which would otherwise
        // overwrite the mask.
        GrTextureBlt(temp, {0, 0}, mask, GR_BLT_PRESERVE_DEST_RGB);
    } else {
        temp = GrTextureDuplicate(texture);
    }
    // Works on the temporary, which leaves the caller's texture in its own colours for the layer
    // below.
    shift.Apply(temp);
    if (mask) {
        // The unshifted source goes down first with the caller's mode and settles the
        // destination's alpha. The shifted copy is then blended over it: where the mask is 0 the
        // original colour stays, where it is full the shifted one replaces it.
        BlitRegions(dest, texture, profession, sex, blitId, component, resolution, mode);
        BlitRegions(dest, temp, profession, sex, blitId, component, resolution,
                    GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
    } else {
        BlitRegions(dest, temp, profession, sex, blitId, component, resolution, mode);
    }
    HandleClose(temp);
    if (own) CompositeEndBlits();
}

HGrTexture CompositeCreateTabardTexture(u32 resolution) {
    // Same size and format as the body model's emblem texture, since both are created from the
    // same blit id.
    return CompositeCreateBlitTexture(COMPOSITE_BLIT_EMBLEM, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
}

void CompositeComposeTabard(HGrTexture texture, u32 resolution, const CompositeTabard *tabard, u32 teamColorId) {
    // Forwards with the last two arguments swapped.
    CompositeComposeTabardTexture(texture, resolution, teamColorId, tabard);
}

void CompositeComposeTabardTexture(HGrTexture dest, u32 resolution, u32 teamColorId, const CompositeTabard *tabard) {
    // Either may be absent, but not both, because the base colour comes from one of them. A team
    // colour overrides the guild's background and pattern colours.
    ASSERTMSG(teamColorId || tabard, "teamColorId || tabard");
    ASSERTMSG(resolution < COMPOSITE_RESOLUTIONS, "resolution < arrsize(s_scaleR)");
    const u32 cacheFlags = resolution == 1 ? 3 : 0;
    u32 scaled;
    // A base index past the table means none: the first base.
    const u32 baseIndex = tabard && tabard->baseIndex < ConstGuildGetTabardBaseCount() ? tabard->baseIndex : 0;
    const ConstGuildTabardBase *base = ConstGuildGetTabardBase(baseIndex);
    // Stays open until the end, because the pattern layer starts from the base's original colours,
    // which dest loses once it is shifted.
    HGrTexture b = CompositeCacheGetTexture(base->file, cacheFlags, &scaled);
    GrTextureBlt(dest, {0, 0}, b, 0);
    ConstColorShift shift;
    if (teamColorId) {
        shift = *ConstColorGetTeamShift(teamColorId);
    } else {
        ConstColorUnpackGuildShift(tabard->backgroundColor, &shift);
    }
    CompositeApplyShift(dest, shift);
    // A team colour alone gives just the tinted base; the remaining layers read the tabard.
    if (!tabard) {
        HandleClose(b);
        return;
    }
    // Pattern.
    const u32 patternIndex = tabard->patternIndex < ConstGuildGetTabardPatternCount() ? tabard->patternIndex : 0;
    // An index past the table gives file 0, which skips the layer, whereas a bad base index falls
    // back to the first base.
    const u32 pattern = tabard->patternIndex < ConstGuildGetTabardPatternCount()
                            ? ConstGuildGetTabardPattern(patternIndex)
                            : 0;
    if (pattern) {
        HGrTexture p = CompositeCacheGetTexture(pattern, cacheFlags, &scaled);
        HGrTexture d = GrTextureDuplicate(b);
        // The layer has the untinted base's colour and the pattern's alpha, so after its own shift
        // the cloth's shading still shows inside the pattern.
        GrTextureBlt(d, {0, 0}, p, GR_BLT_PRESERVE_DEST_RGB);
        HandleClose(p);
        if (teamColorId) {
            shift = *ConstColorGetTeamShift(teamColorId);
            // The pattern would vanish in the base if both had the same team shift, so its
            // brightness is lowered: 0.15 becomes -0.10. The shift is a copy, so the team table is
            // unchanged.
            shift.v[0] -= 0.25f;
        } else {
            ConstColorUnpackGuildShift(tabard->patternColor, &shift);
        }
        CompositeApplyShift(d, shift);
        GrTextureBlt(dest, {0, 0}, d, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
        HandleClose(d);
    }
    // Trim: a style outside 1..13 (from a server or a guild record) means none.
    if (tabard->trimStyle >= 1 && tabard->trimStyle <= COMPOSITE_TRIM_STYLES) {
        HGrTexture cached = CompositeCacheGetTexture(base->secondFile, cacheFlags, &scaled);
        // The recolouring below is done on a duplicate, not on the texture obtained from the
        // cache.
        HGrTexture t = GrTextureDuplicate(cached);
        HandleClose(cached);
        // Two passes: this one affects only the destination's alpha, and the one after the
        // recolouring affects only its colour.
        GrTextureBlt(dest, {0, 0}, t, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB);
        // Styles count from 1 and rows from 0, so style 13 reads row 12.
        const f32 *row = s_trimStyles[tabard->trimStyle - 1];
        GrTextureAdjustColor(t, row[0], row[1], row[2], row[3], row[4]);
        GrTextureUnpack(t, 1);
        GrTextureBlt(dest, {0, 0}, t, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
        HandleClose(t);
    }
    // Emblem: an index past the table means none.
    const u32 emblem =
        tabard->emblemIndex < ConstGuildGetEmblemCount() ? ConstGuildGetEmblem(tabard->emblemIndex) : 0;
    if (emblem) {
        u32 width, height;
        ConstCompositeGetDims(COMPOSITE_BLIT_EMBLEM, &width, &height);
        // Two thirds of the width, rounded down to a multiple of 4, less 64, then scaled: width
        // 256 gives 170, 168, 104, and 52 at half size. The width must be at least 96, or the
        // unsigned subtraction wraps.
        const u32 x = ((2 * width / 3) / 4 * 4 - 64) / s_scaleR[resolution];
        HGrTexture cached = CompositeCacheGetTexture(emblem, cacheFlags, &scaled);
        HGrTexture e = GrTextureDuplicate(cached);
        HandleClose(cached);
        // The same two passes as for the trim: alpha first, then the recoloured image.
        GrTextureBlt(dest, {x, 0}, e, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB);
        // The emblem keeps the guild's colour even when a team colour is given.
        ConstColorUnpackGuildShift(tabard->emblemColor, &shift);
        CompositeApplyShift(e, shift);
        GrTextureUnpack(e, 1);
        GrTextureBlt(dest, {x, 0}, e, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
        HandleClose(e);
    }
    HandleClose(b);
}

namespace {

// The image behind a user-interface chunk's 16-byte head ({1, ?, 1, image offset}); null when the head is
// wrong or the image does not decode.
HGrTexture DecodeUiChunk(const u8 *chunk, u32 size, u32 flags) {
    u32 w[4] = {};
    if (!chunk || size < 16) return nullptr;
    // Copied out, so the chunk need not be aligned for 32-bit reads.
    memcpy(w, chunk, 16);
    // The image must start behind the head and inside the chunk: for 100 bytes, offsets 16 to 99
    // pass. This also keeps the length passed to the decoder above zero.
    if (w[0] != 1 || w[2] != 1 || w[3] < 16 || w[3] >= size) return nullptr;
    void **levels = nullptr;
    u32 *palette = nullptr, format = 0, levelCount = 0;
    ImgDims dims{};
    // The image runs from its offset to the chunk's end.
    if (!GrImageDecode(size - w[3], chunk + w[3], &levels, &palette, &format, &dims, &levelCount)) return nullptr;
    // The texture takes the decoded block over.
    return GrTextureCreate(levels, format, dims, levelCount, flags | GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// A user-interface stream of an archive file (stream 1 or 12: the chunk's bytes as the bloat stored them).
HGrTexture LoadUiStream(u32 fileId, u8 stream, u32 flags) {
    if (!ArchiveHasStream(nullptr, fileId, stream)) return nullptr;
    HFile file = FileOpenInArchive(nullptr, fileId, stream, FILE_OPEN_READ, nullptr);
    if (!file) return nullptr;
    u32 bytes = 0;
    const void *data = FileLockData(file, &bytes);
    // Decoding happens while the bytes are locked, since the chunk points straight into them. A
    // failed lock gives null, which DecodeUiChunk refuses.
    HGrTexture texture = DecodeUiChunk((const u8 *)data, bytes, flags);
    if (data) FileUnlockData(file, data);
    HandleClose(file);
    return texture;
}

} // namespace

void LoadModelUiTexture(const wchar *path, HGrTexture *texture, u32 textureFlags, HGrTexture *mask, u32 maskFlags) {
    *texture = nullptr;
    // Both results are cleared first, so every early return leaves null and not a stale handle.
    if (mask) *mask = nullptr;
    u8 stream = 0;
    const u32 fileId = ExtractArchiveFileId(path, &stream);
    if (fileId) {
        // The streams hold the chunks' bytes with their heads, which the texture loader does not read: they
        // are decoded here.
        if (ArchiveHasStream(nullptr, fileId, MDL_STREAM_UI_IMAGE) || IMdlDecompUnpackUiImpostor(fileId)) {
            *texture = LoadUiStream(fileId, MDL_STREAM_UI_IMAGE, textureFlags);
            if (mask) *mask = LoadUiStream(fileId, MDL_STREAM_UI_IMAGE2, maskFlags);
        }
        // An archive file without a usable image leaves null here, and LoadUiTexture then takes
        // the stored fallback pair.
        return;
    }
    // A model file outside the archive: its user-interface chunk.
    HFile file = FileOpen(path, FILE_OPEN_READ, nullptr);
    if (!file) return;
    u32 bytes = 0;
    const void *data = FileLockData(file, &bytes);
    const u32 type = data ? RiffGetType(bytes, data) : 0;
    // Only the texture is filled on this route; the mask stays null, so such an image is never
    // tinted by LoadUiTexture.
    if (type == 2 || type == 5) {
        // The riff is opened on the locked bytes themselves, so it is closed before they are
        // unlocked.
        HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
        if (riff) {
            u32 size = 0;
            const u8 *chunk = (const u8 *)RiffChunkReadLock(riff, 4003, &size);
            if (chunk) {
                *texture = DecodeUiChunk(chunk, size, textureFlags);
                // A head that names an image which does not decode: a white texture.
                if (!*texture && size >= 16) *texture = GrTextureCreateSolidColor(0xFFFFFFFF);
                RiffChunkReadUnlock(riff, 4003);
            }
            HandleClose(riff);
        }
    }
    if (data) FileUnlockData(file, data);
    HandleClose(file);
}

HGrTexture LoadUiTexture(u32 id, u32 itemFlags, u32 colour, u32 dye) {
    u32 fileId = id;
    if (itemFlags & ITEM_FLAG_COMPOSITE) {
        // With the composite flag, the id names a composite record, and the file depends on the
        // controlled player.
        fileId = GetCompositeGeometry(id, CompositeGetControlledPlayer());
        if (!fileId) {
            LogPrintfA(2, "LoadUiTexture(): Composite %u does not have geometry.", id);
            return GrTextureCreateSolidColor(0xFFFFFFFF);
        }
    }
    wchar path[4];
    HGrTexture t = nullptr, m = nullptr;
    // File id 0 goes straight to the fallback, because building a path from it would assert.
    if (fileId) LoadModelUiTexture(Path(fileId, path), &t, 112, &m, 2);
    if (!t) {
        ASSERTMSG(!m, "texture || !maskTexture");
        t = GrTextureLoad(Path(COMPOSITE_UI_FALLBACK_TEXTURE, path), 112);
        m = GrTextureLoad(Path(COMPOSITE_UI_FALLBACK_MASK, path), 112);
        LogPrintfA(2, "LoadUiTexture(): Model (fileId = 0x%x) missing ui texture.", fileId);
    }
    // Without a mask or a real colour change, the loaded texture is returned as it is; the mask is
    // owned here and has to be closed.
    if (!m || ConstItemColorIsIdentity(colour, itemFlags)) {
        HandleCloseSafe(m);
        return t;
    }
    ConstColorShift shift;
    ConstItemColorGetShift(colour, itemFlags, dye, &shift);
    // The tinted copy gets the mask as its alpha and is blended over the original, so only masked
    // parts change colour.
    HGrTexture d = GrTextureDuplicate(t);
    CompositeApplyShift(d, shift);
    GrTextureBlt(d, {0, 0}, m, GR_BLT_PRESERVE_DEST_RGB);
    // A tinted result is always 64 by 64, whatever size the image had.
    HGrTexture r = GrTextureCreateEmpty(GR_FORMAT_DXT3, {64, 64}, 0, 112);
    GrTextureBlt(r, {0, 0}, t, 0);
    HandleClose(t);
    GrTextureBlt(r, {0, 0}, d, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
    HandleClose(d);
    HandleClose(m);
    return r;
}
