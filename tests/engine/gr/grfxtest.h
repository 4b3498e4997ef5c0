// Helpers of the effect tests (clouds, lightning): a device on the recording back end with a camera at the
// origin looking along +y (z up), the effects' generator seeded, and the dynamic-geometry output of an
// effect read as the back end would read it.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/random.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grtrans.h"
#include "tests/engine/gr/grrecord.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

// The elements of an array, for range loops.
template <typename T> std::vector<T> FxItems(const TArray<T> &array) {
    return std::vector<T>(array.Ptr(), array.Ptr() + array.Count());
}

// What one draw of dynamic geometry gets: its vertices, indices and pre-transformed flag.
template <typename Vertex> struct FxOutput {
    std::vector<Vertex> vertices;
    std::vector<u16> indices;
    u32 pretransformed = 0xFFFFFFFF;

    std::vector<u8> Bytes() const {
        std::vector<u8> bytes(vertices.size() * sizeof(Vertex) + indices.size() * 2);
        if (!vertices.empty()) memcpy(bytes.data(), vertices.data(), vertices.size() * sizeof(Vertex));
        if (!indices.empty())
            memcpy(bytes.data() + vertices.size() * sizeof(Vertex), indices.data(), indices.size() * 2);
        return bytes;
    }
};

template <typename Vertex>
FxOutput<Vertex> FxOutputOf(CIGrDynGeometry *geometry, const GrMatrix &transform, u32 drawParam = 0) {
    FxOutput<Vertex> out;
    out.vertices.resize(geometry->GetVertexCount());
    out.indices.resize(geometry->GetIndexCount());
    geometry->OutputVertices((u32)out.vertices.size(), out.vertices.data(), geometry->GetFvf(),
                             (u32)out.indices.size(), out.indices.data(), &transform, GrViewGetCurrent(),
                             &out.pretransformed, drawParam);
    return out;
}

class GrFxTest : public testing::Test {
protected:
    void SetUp() override {
        GrTransformInit();
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 100, 1.0f, GR_PERSPECTIVE_VERTICAL);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 0}, {0, 1, 0}, {0, 0, 1});
        RandCrtSeed(RAND_CRT_DEFAULT_SEED);
    }
    void TearDown() override {
        HandleClose(m_device);
        GrTransformInit();
        RandCrtSeed(RAND_CRT_DEFAULT_SEED);
    }
    RecordingBackEnd m_backEnd;
    HGrDevice m_device = nullptr;
};
