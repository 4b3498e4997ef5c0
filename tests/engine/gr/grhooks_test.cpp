// The graphics modules' seams: what the device and the services table call on registered modules, and
// what they answer while no module is registered.
#include "engine/gr/grdev.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grid.h"
#include "engine/gr/grtrans.h"
#include "tests/engine/gr/grrecord.h"
#include "tests/engine/gr/grtestutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace grhooks_test {

namespace {

// The log sits at namespace scope because the fakes below are lambdas without captures and could
// not reach a log owned by a fixture or a test. It therefore outlives each test, so SetUp empties
// it, and tests clear it again right before the step whose calls they compare.
std::vector<std::string> s_calls;
void Log(const std::string &call) {
    s_calls.push_back(call);
}

// A reference-counted object that logs its end.
class LoggedObject : public CRefObject {
public:
    // Takes the first reference itself, so a fake can return the new object as it is and a single
    // release by its holder ends it and writes the log entry.
    explicit LoggedObject(const char *name) : m_name(name) { AddRef(); }
    ~LoggedObject() override { Log(std::string("~") + m_name); }

private:
    // Only the pointer is kept and it is read again in the destructor, so the name must outlive
    // the object; the tests pass literals.
    const char *m_name;
};

// Fakes of every module the device calls, each logging its calls.
struct FakeModules {
    GrFontProcs m_fonts{[] { Log("font"); }};
    FntPageProcs m_pages{[](bool all) { Log(all ? "pages:all" : "pages"); }};
    GrLightProcs m_lights{[] { Log("light:stats"); }, [] { Log("light:free"); }};
    // The larger tables start from the seam's defaults, so a test replaces only the procs it
    // watches and the rest keep behaving as if no module were registered.
    GrPerfProcs m_perf = g_grPerfSeam.Defaults();
    GrTextureProcs m_textures = g_grTextureSeam.Defaults();
    GrMaterialProcs m_materials = g_grMaterialSeam.Defaults();
    GrModelProcs m_models = g_grModelSeam.Defaults();

    FakeModules() {
        m_perf.endFrame = [] { Log("perf"); };
        m_textures.modResetFrameCount = [] { Log("texmod"); };
        m_textures.frameUpdate = [] { Log("texture"); };
        m_textures.cubeFrameUpdate = [] { Log("cube"); };
        m_textures.flushDirty = [] { Log("dirty"); };
        m_textures.applyPending = [](CIGrIdObject *texture) {
            Log("pending:" + std::to_string(texture->GetId()));
        };
        m_materials.pollLoads = [] { Log("material"); };
        m_models.renderQueueRelease = [](u32) { Log("models"); };
        // The addresses of this object's own tables are registered, so a test may still swap a
        // proc in modules after construction and see it called.
        g_grFontSeam.Register(&m_fonts);
        g_fntPageSeam.Register(&m_pages);
        g_grLightSeam.Register(&m_lights);
        g_grPerfSeam.Register(&m_perf);
        g_grTextureSeam.Register(&m_textures);
        g_grMaterialSeam.Register(&m_materials);
        g_grModelSeam.Register(&m_models);
    }
    // Unregisters all seven tables, since they end with this object. A fake that is local to a
    // test body is gone before TearDown closes the device, so that close logs nothing through it.
    ~FakeModules() {
        g_grFontSeam.Register(nullptr);
        g_fntPageSeam.Register(nullptr);
        g_grLightSeam.Register(nullptr);
        g_grPerfSeam.Register(nullptr);
        g_grTextureSeam.Register(nullptr);
        g_grMaterialSeam.Register(nullptr);
        g_grModelSeam.Register(nullptr);
    }
};

class GrSeamTest : public testing::Test {
protected:
    void SetUp() override {
        // The transform state is shared between tests, so it is reset here and once more in
        // TearDown.
        GrTransformInit();
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        // A failed assertion here skips the test body but still runs TearDown, which is why
        // TearDown checks m_device for null.
        ASSERT_NE(m_device, nullptr);
        GrDeviceValidate(m_device);
        // Creating and validating the device may already send commands. Both logs are emptied last
        // so that a test sees only what it causes itself.
        m_backEnd.Clear();
        s_calls.clear();
    }
    void TearDown() override {
        if (m_device) HandleClose(m_device);
        GrTransformInit();
    }

    // As a member the recorder exists before SetUp creates the device and until TearDown has
    // closed it.
    RecordingBackEnd m_backEnd;
    HGrDevice m_device = nullptr;
};

TEST_F(GrSeamTest, EndOfFrameRunsEveryModulesUpkeepInOrder) {
    FakeModules modules;
    GrDeviceEndFrame(m_device);
    // The whole vector is compared, so a missing, repeated or reordered call fails. Dirty textures
    // come first and the glyph pages last, and "pages" without ":all" shows that the proc was
    // given false.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"dirty", "models", "light:free", "font", "light:stats",
                                                 "perf", "texmod", "material", "texture", "cube", "pages"}));
}

TEST_F(GrSeamTest, TheLastDeviceGoneEmptiesTheGlyphPageCache) {
    FakeModules modules;
    // The second device is created with the fakes registered, so whatever its creation logs is
    // cleared before the close under test.
    HGrDevice second = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    s_calls.clear();
    HandleClose(second);
    // m_device is still open here, so the glyph pages must stay: no "pages:all" entry.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"font", "models", "dirty"}));
    s_calls.clear();
    HandleClose(m_device);
    // Keeps TearDown from closing the same handle a second time.
    m_device = nullptr;
    EXPECT_EQ(s_calls, (std::vector<std::string>{"font", "models", "dirty", "pages:all"}));
}

TEST_F(GrSeamTest, TheFrameTimeGraphIsFedAtEveryEndOfFrameAndReleasedWithTheDevice) {
    // Static so that the procs, which capture nothing, can write to them.
    static std::u16string s_title;
    static std::vector<f32> s_values;
    GrPerfProcs perf = g_grPerfSeam.Defaults();
    perf.graphCreate = [](const wchar *title, u32 seriesCount, const wchar *const *names, const u32 *colors,
                          const u32 range[2], u32 toggleCount, const wchar *const *) -> CRefObject * {
        s_title = title;
        EXPECT_EQ(seriesCount, 2u);
        EXPECT_EQ(std::u16string(names[1]), u"Smooth time");
        EXPECT_EQ(colors[0], 0xFF4040FFu);
        EXPECT_EQ(range[1], 100u);
        EXPECT_EQ(toggleCount, 0u);
        // The device takes over the one reference the constructor took; its release at close is
        // what logs "~graph".
        return new LoggedObject("graph");
    };
    perf.graphSetData = [](CRefObject *, const f32 *values) { s_values.assign(values, values + 2); };
    // Must precede the creation below, because the graph is made while the device is created. The
    // fixture's own device was created without this module.
    g_grPerfSeam.Register(&perf);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    EXPECT_EQ(s_title, u"Frame Time (ms)");
    // Emptied so that the two values checked below can only come from the end of the frame.
    s_values.clear();
    GrDeviceEndFrame(device);
    ASSERT_EQ(s_values.size(), 2u);
    // The measured time differs from run to run, so only its sign is checked.
    EXPECT_GE(s_values[0], 0.0f);
    s_calls.clear();
    HandleClose(device);
    EXPECT_EQ(s_calls, std::vector<std::string>{"~graph"});
    g_grPerfSeam.Register(nullptr);
}

TEST_F(GrSeamTest, TheDebugRendererOfAModeAdjustsClearsAndIsReleasedOnAModeChange) {
    // Only mode 2 yields a renderer. Any other mode gets null, which leaves the device without
    // one.
    GrDebugProcs debug{
        [](u32 mode) -> CRefObject * { return mode == 2 ? new LoggedObject("renderer") : nullptr; },
        [](CRefObject *, u32 *flags, u32 *color) {
            *flags |= DDI_CLEAR_COLOR;
            *color = 0x00000080;
        },
        [](CRefObject *, u32 *, u32 *, u32 *, u32 *) {}};
    g_grDebugSeam.Register(&debug);
    GrDeviceSetDebugMode(m_device, 2);
    u32 color = 0xffffffff;
    // The call asks for no clear flags. The renderer adds the colour flag and replaces 0xffffffff
    // with 0x00000080, and the recorded command must carry both changes.
    GrDeviceClear(m_device, 0, color);
    // The clear is only queued until this flush hands it to the back end.
    GrDeviceFlush(m_device);
    ASSERT_EQ(m_backEnd.Types(), std::vector<u32>{DDI_CMD_CLEAR});
    EXPECT_EQ(m_backEnd.m_log[0].As<DdiCmdClear>().flags, (u32)DDI_CLEAR_COLOR);
    EXPECT_EQ(m_backEnd.m_log[0].As<DdiCmdClear>().color, 0x00000080u);
    s_calls.clear();
    // Mode 0 creates nothing, so the one logged event is the old renderer losing its last
    // reference.
    GrDeviceSetDebugMode(m_device, 0);
    EXPECT_EQ(s_calls, std::vector<std::string>{"~renderer"});
    g_grDebugSeam.Register(nullptr);
}

TEST_F(GrSeamTest, MaterialValidationAndCursorsAskTheirModules) {
    FakeModules modules;
    // Replaced after registration, which works because the seam reads the table through its
    // address. The id 9 written here must come back in the prepare command.
    modules.m_materials.shaderReady = [](CRefObject *, u32 *shaderId) {
        *shaderId = 9;
        return true;
    };
    // DDI_IDS is the count of id types and not a type itself, so this object gets DDI_INVALID_ID
    // and stands for a material without using up an id.
    auto *material = new CIGrIdObject(DDI_IDS);
    HGrMaterial handle =
        (HGrMaterial)HandleCreate(material, "HGrMaterial", GR_MATERIAL_ACCESS_KEY, nullptr, nullptr);
    DxDeviceContext *context = DxDdiGetContext(GrDeviceGetDefaultId());
    // The command reaches its handler only with a device object; this one is never called.
    context->device = reinterpret_cast<IDirect3DDevice9 *>(context);
    EXPECT_EQ(GrDeviceValidateMaterial(m_device, handle), 1u);
    // Taken back right after the one call that needs it, before anything else can treat the
    // context's address as a device.
    context->device = nullptr;
    ASSERT_EQ(m_backEnd.Types(), std::vector<u32>{DDI_CMD_PREPARE_MATERIAL});
    EXPECT_EQ(m_backEnd.m_log[0].As<DdiCmdPrepareMaterial>().shaderId, 9u);
    HandleClose(handle);

    auto *textureObject = new CIGrIdObject(DDI_ID_TEXTURE);
    HGrTexture texture =
        (HGrTexture)HandleCreate(textureObject, "HGrTexture", GR_TEXTURE_ACCESS_KEY, nullptr, nullptr);
    s_calls.clear();
    GrDeviceSetCursor(m_device, texture, 0, 0);
    // Only the last entry is compared, so other module calls made while setting the cursor do not
    // matter.
    EXPECT_EQ(s_calls.back(), "pending:" + std::to_string(textureObject->GetId()));
    // The cursor lets go of the texture before its handle is closed.
    GrDeviceSetCursor(m_device, nullptr, 0, 0);
    HandleClose(texture);
}

TEST_F(GrSeamTest, ARegisteredBlitterConvertsCapturesTheFallbackCannot) {
    // Plays the back end's part in a capture by handing the command's own pixelProc one row of
    // four single-byte palette pixels. The destination arguments come from the command unchanged.
    m_backEnd.m_onCommand = [](DxDeviceContext *, const DdiCommand *cmd) {
        if (cmd->type != DDI_CMD_CAPTURE_BACK_BUFFER) return;
        auto *capture = (const DdiCmdCaptureBackBuffer *)cmd;
        static const u8 s_source[4] = {1, 2, 3, 4};
        capture->pixelProc(capture->destBits, capture->destFormat, capture->destCx, capture->destCy, s_source,
                           GR_FORMAT_P8, 4, 1, 4);
    };
    // The sevens differ from the source bytes 1 to 4, so an untouched destination can be told from
    // a converted one.
    u32 dest[4] = {7, 7, 7, 7};
    GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, {4, 1}, dest);
    EXPECT_EQ(dest[0], 7u); // palette formats are beyond the fallback: the destination stays
    // Widens each byte to a 32-bit pixel without any palette, so the row 1, 2, 3, 4 turns dest[3]
    // from 7 into 4. Returning true reports the conversion as done.
    ImgBltProcs blitter{[](void *dest, u32, u32, const void *source, u32, u32, u32 cx, u32) {
        for (u32 x = 0; x < cx; ++x) ((u32 *)dest)[x] = ((const u8 *)source)[x];
        return true;
    }};
    g_imgBltSeam.Register(&blitter);
    GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, {4, 1}, dest);
    EXPECT_EQ(dest[3], 4u);
    g_imgBltSeam.Register(nullptr);
}

TEST_F(GrSeamTest, ServiceSlotsForwardToTheRegisteredModules) {
    const GrDdiServices *services = GrDdiGetServices();
    // Checked before any module is registered: a slot must be callable even then, and the
    // forwarding happens inside it.
    for (u32 slot = 0; slot < GR_DDI_SERVICES; ++slot) EXPECT_NE(services->slot[slot], nullptr) << slot;

    // Registered after the services table was fetched, so the slots have to find the module at the
    // time of the call.
    FakeModules modules;
    modules.m_textures.getDesc = [](u32 id, u32 *width, u32 *height, u32 *levels, u32 *flags) {
        *width = id, *height = 2 * id, *levels = 3, *flags = 4;
    };
    modules.m_textures.idIsValid = [](u32 id) { return id == 5; };
    modules.m_perf.addCounter = [](u32 counter, u32 amount) {
        Log("count:" + std::to_string(counter * amount));
    };
    modules.m_materials.constantRegister = [](const char *name, u32 registers) {
        return (u32)strlen(name) + registers;
    };
    modules.m_models.getDebugTag = [](u32 id) { return id + 100; };

    u32 width = 0, height = 0, levels = 0, flags = 0;
    // Id 7 yields width 7 and height 14, so the checks show that the id went in and the results
    // came back through the caller's pointers in the right order.
    GrDdiService<GrDdiSvcTextureGetDesc>(services, GR_DDI_SVC_TEXTURE_GET_DESC)(7, &width, &height, &levels,
                                                                                &flags);
    EXPECT_EQ(height, 14u);
    EXPECT_EQ(flags, 4u);
    EXPECT_TRUE(GrDdiService<GrDdiSvcTextureIdIsValid>(services, GR_DDI_SVC_TEXTURE_ID_IS_VALID)(5));
    GrDdiService<GrDdiSvcPerfAddCounter>(services, GR_DDI_SVC_PERF_ADD_COUNTER)(2, 6);
    EXPECT_EQ(s_calls.back(), "count:12");
    // The name "fog" has three characters and two registers are asked for, hence 5.
    EXPECT_EQ(GrDdiService<GrDdiSvcMaterialConstantRegister>(services,
                                                             GR_DDI_SVC_MATERIAL_CONSTANT_REGISTER)("fog", 2),
              5u);
    EXPECT_EQ(GrDdiService<GrDdiSvcModelGetDebugTag>(services, GR_DDI_SVC_MODEL_GET_DEBUG_TAG)(1), 101u);
}

TEST_F(GrSeamTest, UnregisteredServicesAnswerAsForIdsNobodyHandedOut) {
    const GrDdiServices *services = GrDdiGetServices();
    EXPECT_FALSE(GrDdiService<GrDdiSvcTextureIdIsValid>(services, GR_DDI_SVC_TEXTURE_ID_IS_VALID)(3));
    EXPECT_STREQ(
        GrDdiService<GrDdiSvcMaterialConstantGetName>(services, GR_DDI_SVC_MATERIAL_CONSTANT_GET_NAME)(0),
        "");
    // Starting at 9 proves that the zeros are written by the service. The outputs passed as null
    // are ones the caller does not want.
    u32 seriesCount = 9, toggleCount = 9;
    GrDdiService<GrDdiSvcPerfGraphGetInfo>(services, GR_DDI_SVC_PERF_GRAPH_GET_INFO)(
        1, nullptr, &seriesCount, nullptr, nullptr, nullptr, &toggleCount, nullptr, nullptr);
    EXPECT_EQ(seriesCount, 0u);
    EXPECT_EQ(toggleCount, 0u);
    // Some services have no harmless answer: describing an unknown texture and reserving a
    // constant register assert when no module is there, unlike the queries above.
    TestExpectAssertion(
        [&] {
            u32 width, height, levels, flags;
            GrDdiService<GrDdiSvcTextureGetDesc>(services, GR_DDI_SVC_TEXTURE_GET_DESC)(3, &width, &height,
                                                                                        &levels, &flags);
        },
        "ptr");
    TestExpectAssertion(
        [&] {
            GrDdiService<GrDdiSvcMaterialConstantRegister>(services,
                                                           GR_DDI_SVC_MATERIAL_CONSTANT_REGISTER)("fog", 1);
        },
        "GrMaterialConstantRegister without materials");
}

TEST_F(GrSeamTest, ModelTransformsComeFromTheModelsModule) {
    static const GrMatrix s_transforms[2] = {};
    auto *model = new CIGrIdObject(DDI_ID_MODEL);
    // The test holds its own reference until the Release at the end, which keeps the id valid for
    // both lookups.
    model->AddRef();
    u32 count = 9;
    // Both outputs start with values that differ from the expected answer, so the call has to
    // overwrite them.
    const GrMatrix *transforms = s_transforms;
    IGrModelGetTransforms(model->GetId(), 0, &count, &transforms);
    EXPECT_EQ(count, 0u); // no models module: no transforms
    EXPECT_EQ(transforms, nullptr);
    FakeModules modules;
    modules.m_models.getTransforms = [](CIGrIdObject *, u32 submodel, u32 *count,
                                        const GrMatrix **transforms) {
        *count = submodel + 1;
        *transforms = s_transforms;
    };
    // The call takes an id while the module's proc gets the object, so the lookup happens in
    // between. Submodel 1 gives a count of 2.
    IGrModelGetTransforms(model->GetId(), 1, &count, &transforms);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(transforms, s_transforms);
    model->Release();
}

} // namespace

} // namespace grhooks_test
