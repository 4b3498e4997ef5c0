// Model files for the model benchmarks, made with tools/mdlgen, and the software device they build on.
#pragma once

#include "base/rtl/handle.h"
#include "base/rtl/riff.h"
#include "bench/benchdevice.h"
#include "engine/gr/grhooks.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlformat.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/mdlrecord.h"
#include "engine/model/mdltex.h"
#include "tools/mdlgen/mdlgen.h"

#include <cmath>
#include <cstdlib>
#include <string>

// A hidden software device for the run of one model benchmark: instances build their materials on it, as
// in the program. Released material sets wait idle for reuse and the built-in textures and materials live
// until the shutdown, so the device's end flushes them first.
struct BenchModelDevice {
    HGrDevice device = nullptr;
    BenchModelDevice() {
        BenchDeviceRegister();
        bool valid = false;
        device = BenchDeviceCreate(64, 64, &valid);
        if (!valid) abort();
    }
    ~BenchModelDevice() {
        MdlFlushUnusedFiles();
        ModelMtlsFlushIdle();
        if (ModelTexIsInitialized()) ModelTexShutdown();
        HandleClose(device);
        g_grModelSeam.Register(nullptr);
        g_grTextureSeam.Register(nullptr);
        g_grMaterialSeam.Register(nullptr);
        for (u32 type = 0; type < DDI_CMDS; ++type) DxDdiSetHandler(type, nullptr);
    }
};

// The model file of m; the benchmark cannot go on without it.
inline MdlBytes BenchModelBuild(const MdlGenModel &m) {
    MdlBytes file;
    std::string error;
    if (!MdlGenBuild(m, &file, &error)) abort();
    return file;
}

// The lod_grid preset with submodels of cells x cells waved grids side by side in place of its own.
inline MdlGenModel BenchWavedGrids(u32 submodels, u32 cells) {
    MdlGenModel m;
    if (!MdlGenPreset("lod_grid", &m)) abort();
    m.submodels.clear();
    for (u32 s = 0; s < submodels; ++s) {
        MdlGenMesh mesh = MdlGenGrid(cells, 10.0f * (f32)cells);
        for (u32 i = 0; i < mesh.VertexCount(); ++i) {
            f32 *p = &mesh.positions[3 * i];
            p[0] += 10.0f * (f32)(cells * s);
            p[2] = -4 * std::sin(p[0] / 40) * std::cos(p[1] / 60);
        }
        m.submodels.push_back(MdlGenSubmodelFromMesh(mesh, 0));
    }
    return m;
}

// A chunk of the bloated model stream of a shipped file.
inline MdlBytes BenchBloatedChunk(const MdlBytes &shipped, u32 id) {
    HRiff source = RiffOpen(RIFF_OPEN_IN_PLACE, (u32)shipped.size(), shipped.data());
    HRiff model = RiffCreate(RiffGetType((u32)shipped.size(), shipped.data()));
    HRiff collision = RiffCreate(MDL_RIFF_TYPE_MODEL);
    if (!MdlBloatChunks(u"\x01FF\x0100", source, model, collision)) abort();
    u32 bytes = 0;
    const u8 *chunk = (const u8 *)RiffChunkReadLock(model, id, &bytes);
    MdlBytes out(chunk, chunk + bytes);
    RiffChunkReadUnlock(model, id);
    HandleClose(source);
    HandleClose(model);
    HandleClose(collision);
    return out;
}
