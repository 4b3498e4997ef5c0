// Model files for the model benchmarks, made with tools/mdlgen.
#pragma once

#include "base/rtl/handle.h"
#include "base/rtl/riff.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlformat.h"
#include "tools/mdlgen/mdlgen.h"

#include <cmath>
#include <cstdlib>
#include <string>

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
