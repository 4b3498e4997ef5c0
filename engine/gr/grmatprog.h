// Material programs and material constants. Programs are Direct3D 9 shader token streams that game code
// hands over in memory (pixel programs, kind 0, and vertex programs, kind 1), each with the names of the
// constants it reads; a material made of programs refers to them per pass and the back end reads them by
// DDI id. Material constants are a process-wide numbering of constant names: a name's index is its slot
// in the device's material-constant array and in the constant overrides of draw items.
#pragma once

#include "base/core/types.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "engine/gr/grid.h"

HANDLE_DECLARE(HGrMaterialProgram);

// Adds a node to an intern table, whose link offset is taken from the first node (the interned classes are
// polymorphic, so the offset is not a constant expression).
template <typename T> void GrInternAdd(THash<T> &table, T *node, THashLink *link, u32 hash) {
    if (table.m_linkOffset == LINK_OFFSET_UNINIT)
        table.SetLinkOffset((i32)((const char *)link - (const char *)node));
    table.Add(node, hash);
}

constexpr u32 GR_MATERIAL_PROGRAM_PIXEL = 0;
constexpr u32 GR_MATERIAL_PROGRAM_VERTEX = 1;

// A program's constant names in order, interned (equal lists share one object).
class CIGrConstantNames : public CRefObject {
public:
    ~CIGrConstantNames() override;
    u32 Count() const { return m_count; }
    const char *const *Names() const { return m_names; }

    u32 m_count = 0;
    char **m_names = nullptr; // own copies
    THashLink m_link;
};

// A material program: an id object of type DDI_ID_PIXEL_PROGRAM or DDI_ID_VERTEX_PROGRAM, interned by kind
// and bytes.
class CIGrMaterialProgram : public CIGrIdObject {
public:
    CIGrMaterialProgram() : CIGrIdObject(DDI_IDS) {}
    ~CIGrMaterialProgram() override;

    u32 m_kind = 0;
    u32 m_bytes = 0;
    u8 *m_code = nullptr;                 // own copy; the first token is the version token
    CIGrConstantNames *m_names = nullptr; // with a reference, or none
    THashLink m_link;
};

// A new handle holding one reference on the (interned) program; null when an argument is missing.
HGrMaterialProgram GrMaterialProgramCreate(u32 kind, u32 size, const void *data, u32 constantCount,
                                           const char *const *constants);
// The program behind a handle; null for a null handle.
CIGrMaterialProgram *GrMaterialProgramGetObject(HGrMaterialProgram program);

// The index of a constant name, handed out from 0 in order of first registration and never reused. A
// name registered again with another register count keeps the smaller count (and says so in the log).
u32 GrMaterialConstantRegister(const char *name, u32 registerCount);
u32 GrMaterialConstantRegister1(const char *name);
// The name of an index, or "" for an index never registered.
const char *IGrMaterialConstantGetName(u32 index);
// The register count of a registered name; 0 when unknown.
u32 GrMaterialConstantGetRegisterCount(const char *name);

// Services 27 and 28: a program's bytes and constant names (count 0 and none without a list).
void IGrPixelProgramGetInfo(u32 programId, u32 *bytes, const void **code, u32 *constantCount,
                            const char *const **constantNames);
void IGrVertexProgramGetInfo(u32 programId, u32 *bytes, const void **code, u32 *constantCount,
                             const char *const **constantNames);
