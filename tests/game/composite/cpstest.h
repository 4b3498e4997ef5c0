// The composite tests' content: an archive holding a composite data file of one race written by cpsgen's
// writer, mdlgen's character parts (skeleton, body, head), and solid
// textures (each with its half-size file under the next id), on the software device.
#pragma once

#include "base/rtl/log.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grshader.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/img/imgdds.h"
#include "engine/model/mdlload.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/mdlrecord.h"
#include "engine/model/mdltex.h"
#include "game/char/cli/chcliapi.h"
#include "game/composite/cpsapi.h"
#include "game/composite/cpsbase.h"
#include "game/composite/cpsint.h"
#include "game/composite/cpsplayer.h"
#include "game/composite/data/cpsdata.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/engine/model/mdlbloattest.h"
#include "tools/cpsgen/cpsgen.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace cpstest {

inline std::vector<std::string> &Log() {
    static std::vector<std::string> s_log;
    return s_log;
}
inline void Sink(u32, const wchar *text) {
    const std::u16string wide(text);
    Log().emplace_back(wide.begin(), wide.end());
}
inline bool Logged(const std::string &part) {
    for (const std::string &line : Log())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// File ids of the content.
enum : u32 {
    SKELETON = 0x7000,
    BODY = 0x7001,
    HEAD = 0x7002,
    TEXTURES = 0x7100, // texture i at TEXTURES + 2 i, its half size at + 1
};
// Solid colours that survive the DXT codes exactly (565 values with alpha 255).
constexpr u32 COLOURS[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF,
                           0xFFFFFFFF, 0xFF000000, 0xFF840000, 0xFF008200, 0x00FFFFFF};
constexpr u32 MASK_OPAQUE = 7, MASK_CLEAR = 10; // colour masks: the whole texture, none of it
inline u32 TextureId(u32 i) {
    return TEXTURES + 2 * i;
}

// Record ids of the data file.
enum : u16 {
    ID_SKELETON = 1,
    ID_FACE0,   // type 11 (sex 0)
    ID_FACE1,   // type 10
    ID_HAIR0,   // type 13
    ID_HAIR1,   // type 12
    ID_BODY3,   // types 3, 4, 5, 6
    ID_BODY4,
    ID_BODY5,
    ID_BODY6,
    ID_EMBLEM,  // type 9
    ID_ITEM14,  // items of types 14..19, profession 1, main texture COLOURS[i - 14]
    ID_ITEM15,
    ID_ITEM16,
    ID_ITEM17,
    ID_ITEM18,
    ID_ITEM19,
    ID_OVERLAY15, // type 15 with the overlay flag, head geometry
    ID_DEV,       // type 16, development record
    ID_OTHER,     // type 16 of profession 2
    ID_MODEL_ITEM, // type 14 with a finished model in slot 10
    ID_MASKED_CLEAR, // type 16, main texture 2 with a mask that takes no colour
    ID_MASKED_OPAQUE, // type 16, main texture 2 with a mask that takes colour everywhere
    ID_COUNT
};
constexpr u32 PROFESSION = 1;

inline CpsGenData Data() {
    CpsGenData d;
    d.races = 1;
    d.records.assign(ID_COUNT, CpsGenRecord(0, {}));
    auto part = [&](u16 id, u32 type, u32 profession, u32 geometry, u32 texture, u32 flags = 0) {
        std::vector<u32> files(COMPOSITE_FILES, 0);
        files[0] = files[COMPOSITE_SLOT_SEX1] = geometry;
        if (texture != ~0u) files[1] = files[COMPOSITE_SLOT_SEX1 + 1] = TextureId(texture);
        d.records[id] = CpsGenRecord(CpsGenWord(type, profession, flags), files);
    };
    part(ID_SKELETON, 1, PROFESSION, SKELETON, ~0u);
    part(ID_FACE0, 11, PROFESSION, HEAD, 9);
    part(ID_FACE1, 10, PROFESSION, HEAD, 9);
    part(ID_HAIR0, 13, PROFESSION, HEAD, 9);
    part(ID_HAIR1, 12, PROFESSION, HEAD, 9);
    for (u16 i = 0; i < 4; ++i) part(ID_BODY3 + i, 3 + i, PROFESSION, BODY, 8);
    part(ID_EMBLEM, 9, PROFESSION, 0, ~0u);
    for (u16 i = 0; i < 6; ++i) part(ID_ITEM14 + i, 14 + i, PROFESSION, i == 3 ? HEAD : BODY, i);
    part(ID_OVERLAY15, 15, PROFESSION, HEAD, 6, COMPOSITE_FLAG_OVERLAY);
    part(ID_DEV, 16, PROFESSION, BODY, 2, COMPOSITE_FLAG_DEV);
    part(ID_OTHER, 16, 2, BODY, 2);
    part(ID_MODEL_ITEM, 14, PROFESSION, BODY, 0);
    d.records[ID_MODEL_ITEM].file[COMPOSITE_SLOT_MODEL] = BODY;
    part(ID_MASKED_CLEAR, 16, PROFESSION, BODY, 2);
    d.records[ID_MASKED_CLEAR].file[2] = TextureId(MASK_CLEAR);
    part(ID_MASKED_OPAQUE, 16, PROFESSION, BODY, 2);
    d.records[ID_MASKED_OPAQUE].file[2] = TextureId(MASK_OPAQUE);
    for (const auto &[type, id] : std::vector<std::pair<u32, u16>>{{1, ID_SKELETON}, {11, ID_FACE0}, {10, ID_FACE1},
                                                                  {13, ID_HAIR0}, {12, ID_HAIR1}, {3, ID_BODY3},
                                                                  {4, ID_BODY4}, {5, ID_BODY5}, {6, ID_BODY6},
                                                                  {9, ID_EMBLEM}})
        d.lists[{0, PROFESSION, type}] = {id};
    return d;
}

// The appearance word of profession 1, race 0, the sex and the height step (-8..7).
inline u32 Appearance(u32 sex, i32 height = 0) {
    return CharCliAppearanceEncode(3, PROFESSION) | CharCliAppearanceEncode(4, 0) | CharCliAppearanceEncode(6, sex) |
           CharCliAppearanceEncode(5, (u32)height & 15);
}

inline CIGrTexture2dData *TextureData(HGrTexture texture) {
    return (CIGrTexture2dData *)IGrTextureFromHandle(texture)->m_data;
}

class CpsTest : public MdlArchiveTest {
protected:
    void SetUp() override {
        MdlArchiveTest::SetUp();
        m_device = m_testDevice.Start(64, 64);
        ASSERT_NE(m_device, nullptr);
        GrMaterialFileRegister();
        GrTextureSetThrottle(0);
        Log().clear();
        LogSinkAdd(Sink);
        CompositeDataSetRequestProc([](u32) {});
        m_instances = MdlInstanceCount();
    }
    void TearDown() override {
        for (const void *handle : m_handles) HandleCloseSafe(handle);
        CompositeShutdown();
        EXPECT_EQ(CompositeCount(), 0u);
        EXPECT_EQ(CompositeCacheCount(), 0u);
        CompositeDataClear();
        CompositeDataSetRequestProc(nullptr);
        for (HFile file : m_held) HandleClose(file);
        LogSinkRemove(Sink);
        EXPECT_EQ(MdlInstanceCount(), m_instances);
        ModelPreloadShutdown();
        MdlFlushUnusedFiles();
        ModelMtlsFlushIdle();
        if (ModelTexIsInitialized()) ModelTexShutdown();
        m_testDevice.Close();
        g_grMaterialDataSeam.Register(nullptr);
        m_testDevice.Unregister();
        MdlArchiveTest::TearDown();
    }
    template <typename H> H Keep(H handle) {
        m_handles.push_back(handle);
        return handle;
    }
    // A model file of the preset (shipped and bloated).
    void PutModel(u32 fileId, const std::string &preset) {
        ASSERT_TRUE(Ship(fileId, MdlTestBuild(MdlTestPreset(preset))));
    }
    // Reads a stream ahead and keeps it open, so that texture loads of it are ready at once.
    void Preread(u32 fileId, u8 stream) {
        HFile file = FileOpenInArchive(nullptr, fileId, stream, FILE_OPEN_READ, nullptr);
        ASSERT_NE(file, nullptr);
        u32 bytes;
        FileUnlockData(file, FileLockData(file, &bytes));
        m_held.push_back(file);
    }
    // A DDS file of a solid side x side image, ARGB 8888 or DXT5 (encoded once a process).
    static MdlBytes Dds(u32 side, u32 colour, bool dxt5) {
        static std::map<std::tuple<u32, u32, bool>, MdlBytes> s_files;
        MdlBytes &file = s_files[{side, colour, dxt5}];
        if (file.empty()) file = EncodeDds(side, colour, dxt5);
        return file;
    }
    static MdlBytes EncodeDds(u32 side, u32 colour, bool dxt5) {
        const ImgDims dims{side, side};
        std::vector<u32> texels((size_t)side * side, colour);
        std::vector<u8> blocks((size_t)side * side); // DXT5: a byte a texel
        const void *argb[1] = {texels.data()};
        void *dxt[1] = {blocks.data()};
        if (dxt5) GrImageBlt(dxt, nullptr, GR_FORMAT_DXT5, argb, nullptr, GR_FORMAT_ARGB8888, dims, 1, 0);
        const void *levels[1] = {dxt5 ? (const void *)blocks.data() : texels.data()};
        TArray<u8> out;
        EXPECT_TRUE(ImgDdsWrite(levels, nullptr, dxt5 ? GR_FORMAT_DXT5 : GR_FORMAT_ARGB8888, dims, 1, &out));
        return MdlBytes(out.Ptr(), out.Ptr() + out.Count());
    }
    // A solid texture of side x side (read ahead, so that loads are ready at once).
    void PutTexture(u32 fileId, u32 colour, u32 side, bool dxt5 = false) {
        Put(fileId, 0, Dds(side, colour, dxt5));
        Preread(fileId, 0);
    }
    // The whole content; half-size files are left out when halfSizeOnly is false for none.
    void PutContent(bool full = true, bool half = true) {
        PutModel(SKELETON, "parts/skel");
        PutModel(BODY, "parts/body");
        PutModel(HEAD, "parts/head");
        for (u32 i = 0; i < std::size(COLOURS); ++i) {
            if (full) PutTexture(TextureId(i), COLOURS[i], 512, true);
            if (half) PutTexture(TextureId(i) + 1, COLOURS[i], 256, true);
        }
        const std::vector<u8> bytes = CpsGenDataBytes(Data());
        Put(COMPOSITE_DATA_FILE_ID, 0, MdlBytes(bytes.begin(), bytes.end()));
        CompositeInitialize();
        ASSERT_TRUE(CompositeDataIsLoaded());
    }
    // Pending rebuilds until none is left (at most the count of passes).
    void Settle(u32 passes = 4) {
        for (u32 i = 0; i < passes && CompositePendingList().Head(); ++i) {
            CompositeUpdatePending();
            GrTexModResetFrameCount();
            GrTextureFrameUpdate();
        }
        GrTexModResetFrameCount();
        GrTextureFrameUpdate();
    }
    // The texture's level 0 as ARGB 8888 texels, row by row.
    static std::vector<u32> Texels(HGrTexture texture, ImgDims *dims) {
        CIGrTexture2dData *data = TextureData(texture);
        data->ApplyPending();
        *dims = data->m_dims;
        std::vector<u32> out((size_t)dims->cx * dims->cy);
        void *dest[1] = {out.data()};
        GrImageBlt(dest, nullptr, GR_FORMAT_ARGB8888, (const void *const *)data->m_bits, nullptr, data->m_format, *dims,
                   1, 0);
        return out;
    }
    // The geometry files of the list, as the rebuild hands them to the model (read back from the component
    // state: base shown unless an item without overlay replaces it).
    static std::vector<u32> Geometry(CICompositePlayer *p) {
        std::vector<u32> out;
        for (u32 i = 0; i < COMPOSITE_COMPONENTS; ++i) {
            const CICompositeComponent &base = p->m_componentBase[i], &item = p->m_componentItem[i];
            const bool baseShown = (p->m_baseVisible >> i & 1) && base.m_id;
            const bool itemShown = (p->m_itemVisible >> i & 1) && item.m_id;
            const bool overlay = itemShown && (item.m_flags & COMPONENT_OVERLAY);
            if (baseShown && (!itemShown || !item.m_geometry || overlay) && base.m_geometry)
                out.push_back(base.m_geometry);
            if (itemShown && item.m_geometry) out.push_back(item.m_geometry);
        }
        return out;
    }
    static CICompositePlayer *PlayerOf(const void *handle) {
        return (CICompositePlayer *)HandleGetObject(handle, COMPOSITE_ACCESS_KEY);
    }

    CTestDevice m_testDevice;
    HGrDevice m_device = nullptr;
    std::vector<const void *> m_handles;
    std::vector<HFile> m_held;
    u32 m_instances = 0;
};

} // namespace cpstest
