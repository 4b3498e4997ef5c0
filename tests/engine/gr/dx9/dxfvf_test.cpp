/*
 * Checks how GR vertex formats become Direct3D 9 vertex state. GR bits are first turned into FVF
 * codes and codes into declaration elements, both without a device. A fixture then adds a device
 * and follows DxFvfSet: a plain code ends in SetFVF, a code with tangent bits in a vertex
 * declaration cached in the context. The teardown counts references, so a test must release what
 * it gets from the device.
 */
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxfvf.h"
#include "engine/gr/grfvf.h"
#include "platform/d3d9/pd3dtest.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>
#include <vector>

namespace dxfvf_test {

namespace {

// GR keeps one bit per coordinate set from 0x100 up, Direct3D a count in the same place. Two sets
// give 0x200, and with position 0x2 and normal 0x10 the code is 0x212. The group index turns
// position 0x2 into 0x6, one blend weight, and adds 0x8000, which makes that weight a packed
// colour.
TEST(DxFvf, GrFormatsMapToDirect3DCodes) {
    struct Case {
        u32 gr;
        u32 d3d;
    } cases[] = {
        {GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(2), 0x212},
        {GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_DIFFUSE, 0x8046},
        {GR_FVF_POSITION | GR_FVF_TANGENT_FRAME | GR_FVF_TEXCOORDS(1), 0x40102},
        {GR_FVF_POSITION, 0x2},
        {GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_DIFFUSE | GR_FVF_TANGENT | GR_FVF_BITANGENT |
             GR_FVF_TEXCOORDS(8),
         0x30852},
        {GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TANGENT_FRAME | GR_FVF_TEXCOORDS(3), 0x48306},
        {GR_FVF_TEXCOORD0 << 2 | GR_FVF_POSITION, 0x302}, // the count is the highest set plus one
    };
    for (const Case &c : cases) EXPECT_EQ(DxFvfFromGr(c.gr), c.d3d) << std::hex << c.gr;
    EXPECT_EQ(GR_FVF_TEXCOORD_COUNT(0x0F00), 4u);
    EXPECT_EQ(GR_FVF_TEXCOORD_COUNT(0x0100), 1u);
    EXPECT_EQ(GR_FVF_TEXCOORD_COUNT(0), 0u);
}

// In turn: a bit that has no code, a group index without a position, and a normal given both on
// its own and within the tangent frame. The expected texts quote the asserted expressions, so
// rewording an assertion means changing them here.
TEST(DxFvf, FormatsWithoutACodeAreAssertions) {
    TestExpectAssertion([] { DxFvfFromGr(GR_FVF_POSITION | 0x80); }, "currFlag");
    TestExpectAssertion([] { DxFvfFromGr(GR_FVF_GROUP); }, "currFlag");
    TestExpectAssertion([] { DxFvfFromGr(GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TANGENT_FRAME); },
                        "!(grfvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT))");
}

// Stream and Method are left out because Declaration checks them against fixed values. The lists
// fill the fields by position, so their order matters.
struct Element {
    u16 m_offset;
    u8 m_type;
    u8 m_usage;
    u8 m_usageIndex;
    bool operator==(const Element &o) const {
        return m_offset == o.m_offset && m_type == o.m_type && m_usage == o.m_usage &&
               m_usageIndex == o.m_usageIndex;
    }
};

// The count includes the end marker, whose stream is 0xFF, so the loop stops one short: a count of
// 6 gives five elements.
std::vector<Element> Declaration(u32 fvf) {
    D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH];
    u32 count = DxFvfBuildDeclaration(fvf, elements);
    EXPECT_EQ(elements[count - 1].Stream, 0xFF);
    std::vector<Element> list;
    for (u32 i = 0; i + 1 < count; ++i) {
        EXPECT_EQ(elements[i].Stream, 0);
        EXPECT_EQ(elements[i].Method, D3DDECLMETHOD_DEFAULT);
        list.push_back({elements[i].Offset, elements[i].Type, elements[i].Usage, elements[i].UsageIndex});
    }
    return list;
}

// Each offset is the sum of the sizes before it: 12 bytes for FLOAT3, 8 for FLOAT2, 4 for
// D3DCOLOR.
TEST(DxFvf, DeclarationsFollowTheGrLayout) {
    // A packed tangent frame: three colours at 12, 16 and 20, the coordinates at 24.
    EXPECT_EQ(Declaration(0x40102),
              (std::vector<Element>{{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
                                    {12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_NORMAL, 0},
                                    {16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_TANGENT, 0},
                                    {20, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BINORMAL, 0},
                                    {24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}}));
    // Diffuse with separate tangents: the colour sits where the GR vertex has it, before the tangent.
    const u32 grFvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_DIFFUSE | GR_FVF_TANGENT | GR_FVF_BITANGENT |
                      GR_FVF_TEXCOORDS(2);
    EXPECT_EQ(Declaration(DxFvfFromGr(grFvf)),
              (std::vector<Element>{{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
                                    {12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
                                    {24, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
                                    {28, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0},
                                    {40, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0},
                                    {52, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
                                    {60, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1}}));
    // The group index follows the position.
    EXPECT_EQ(Declaration(DxFvfFromGr(GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TANGENT | GR_FVF_NORMAL)),
              (std::vector<Element>{{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
                                    {12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 0},
                                    {16, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
                                    {28, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0}}));
}

// A context with a software device behind it.
class DxFvfDeviceTest : public testing::Test {
protected:
    // The reset comes first because the tests compare exact call and object counts. No window is
    // made: the address of params serves as a handle that is not null.
    void SetUp() override {
        Pd3dTestReset();
        m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS params = {};
        params.BackBufferWidth = 8;
        params.BackBufferHeight = 8;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.hDeviceWindow = &params;
        params.Windowed = 1;
        ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                      &params, &m_context.device),
                  D3D_OK);
    }
    // The cached declarations go first, then the device, then the IDirect3D9 object the device
    // refers to. Release returns the references left, so zero shows that nobody kept one.
    void TearDown() override {
        DxFvfReleaseDeclarations(&m_context);
        EXPECT_EQ(m_context.vertexDeclarations, nullptr);
        EXPECT_EQ(m_context.device->Release(), 0u);
        EXPECT_EQ(m_d3d->Release(), 0u);
        EXPECT_EQ(Pd3dTestGetLive().declarations, 0u);
    }
    u32 DeviceFvf() {
        u32 fvf = 0;
        m_context.device->GetFVF(&fvf);
        return fvf;
    }
    IDirect3D9 *m_d3d = nullptr;
    DxDeviceContext m_context = {};
};

TEST_F(DxFvfDeviceTest, PlainCodesGoToSetFvfExtendedOnesThroughTheCache) {
    DxFvfSet(&m_context, 0x212);
    EXPECT_EQ(DeviceFvf(), 0x212u);
    EXPECT_EQ(DxFvfGetDeclarationCount(&m_context), 0u);

    DxFvfSet(&m_context, 0x40102);
    EXPECT_EQ(DeviceFvf(), 0u);
    IDirect3DVertexDeclaration9 *first = nullptr;
    m_context.device->GetVertexDeclaration(&first);
    ASSERT_NE(first, nullptr);
    D3DVERTEXELEMENT9 elements[8];
    u32 count = 0;
    first->GetDeclaration(elements, &count);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(elements[4].Offset, 24);
    // Gives back the reference that GetVertexDeclaration added. The cache still holds its own, so
    // the pointer can be compared below.
    first->Release();

    // The plain code replaces the declaration on the device, so finding it there afterwards shows
    // that the second 0x40102 set it again.
    DxFvfSet(&m_context, 0x212);
    DxFvfSet(&m_context, 0x40102); // from the cache: the same object again
    IDirect3DVertexDeclaration9 *again = nullptr;
    m_context.device->GetVertexDeclaration(&again);
    EXPECT_EQ(again, first);
    again->Release();
    DxFvfSet(&m_context, 0x30352);
    EXPECT_EQ(DxFvfGetDeclarationCount(&m_context), 2u);
    EXPECT_EQ(Pd3dTestGetCallCount("CreateVertexDeclaration"), 2u);
}

TEST_F(DxFvfDeviceTest, ADeclarationThatCannotBeMadeSetsNothing) {
    DxFvfSet(&m_context, 0x212);
    // One creation uses up the failure, so the second attempt succeeds. Caching the failed one
    // would leave the code without a declaration for good.
    Pd3dTestInjectResult("CreateVertexDeclaration", 1, 1, E_OUTOFMEMORY);
    DxFvfSet(&m_context, 0x40102);
    EXPECT_EQ(DeviceFvf(), 0x212u); // unchanged
    EXPECT_EQ(DxFvfGetDeclarationCount(&m_context), 0u);
    DxFvfSet(&m_context, 0x40102); // made on the next use
    EXPECT_EQ(DxFvfGetDeclarationCount(&m_context), 1u);
    EXPECT_EQ(Pd3dTestGetLive().declarations, 1u);
}

// Unlike a failed CreateVertexDeclaration, which leaves the earlier state in place, a failed
// SetFVF is an assertion.
TEST_F(DxFvfDeviceTest, FailedCallsAreFatalWithTheirResult) {
    TestExpectAssertion(
        [this] {
            Pd3dTestInjectResult("SetFVF", 1, 1, D3DERR_INVALIDCALL);
            DxFvfSet(&m_context, 0x212);
        },
        "!FAILED(result), result = 0x8876086c");
    // 0x40012 is position 0x2, normal 0x10 and tangent frame 0x40000, which already holds a
    // normal.
    TestExpectAssertion(
        [this] { DxFvfSet(&m_context, 0x40012); },
        "!(fvf & D3DFVF_TANGENT_FRAME) || !(fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT))");
}

} // namespace

} // namespace dxfvf_test
