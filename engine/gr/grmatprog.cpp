/*
 * Keeps one shared object per distinct shader program and per distinct list of constant names, and
 * numbers constant names for the whole process. Creation hashes the kind and bytes and searches
 * the intern table; on a miss it copies the bytes, interns the names and takes a DDI id, and
 * either way the caller gets a handle. The back end comes from the other side, turning an id into
 * the object to read its bytes and names. Destructors take objects out of the intern tables again,
 * while the constant registry only grows.
 */
#include "engine/gr/grmatprog.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grdev.h"

#include <cstddef>
#include <cstring>

namespace {

// HandleCreate and HandleGetObject must be given the same key, so both take it from here.
constexpr u32 GR_MATERIAL_PROGRAM_ACCESS_KEY = GrTag("grmp");

// A registered constant; records live for the life of the process.
struct MaterialConstant {
    char *name;
    // Equals the record's position in ConstantsByIndex().
    u32 index;
    // Can go down after the first registration, never up.
    u32 registerCount;
    THashLink link;
};

struct ConstantKey {
    using Key = const char *;
    static u32 Hash(const char *key) { return HashBytes(key, (u32)strlen(key)); }
    static bool Equal(const MaterialConstant *node, const char *key) { return !strcmp(node->name, key); }
};

// The records live for the life of the process, so their tables are never destroyed either.
using ConstantTable = THashDeclare<MaterialConstant, ConstantKey, offsetof(MaterialConstant, link)>;
ConstantTable &Constants() {
    static ConstantTable *s_table = NEW(ConstantTable)();
    return *s_table;
}
TArray<MaterialConstant *> &ConstantsByIndex() {
    static TArray<MaterialConstant *> *s_array = NEW(TArray<MaterialConstant *>)();
    return *s_array;
}

// Intern tables outlive every object (they are never destroyed), so objects released at exit still unlink.
THash<CIGrConstantNames> &NameLists() {
    static THash<CIGrConstantNames> *s_table = NEW(THash<CIGrConstantNames>)();
    return *s_table;
}

THash<CIGrMaterialProgram> &Programs() {
    static THash<CIGrMaterialProgram> *s_table = NEW(THash<CIGrMaterialProgram>)();
    return *s_table;
}

char *CopyString(const char *text) {
    u32 bytes = (u32)strlen(text) + 1;
    return (char *)MemAllocCopy(text, bytes, 0, __FILE__, __LINE__);
}

// The count seeds the hash and each terminator is hashed too, so the lists "ab", "c" and "a", "bc"
// feed it different bytes.
u32 HashNames(u32 count, const char *const *names) {
    u32 hash = HashU32(count);
    for (u32 i = 0; i < count; ++i) hash = HashBytes(names[i], (u32)strlen(names[i]) + 1, hash);
    return hash;
}

// Takes no reference for the caller, who must add one as GrMaterialProgramCreate does. Order
// counts: the same names in another order make another list.
CIGrConstantNames *InternNames(u32 count, const char *const *names) {
    const u32 hash = HashNames(count, names);
    THash<CIGrConstantNames> &table = NameLists();
    // An equal hash only makes a candidate; the count and every string must match as well.
    for (CIGrConstantNames *list = table.FindHash(hash); list; list = table.FindHashNext(list, hash)) {
        if (list->m_count != count) continue;
        u32 i = 0;
        while (i < count && !strcmp(list->m_names[i], names[i])) ++i;
        if (i == count) return list;
    }
    auto *list = NEW(CIGrConstantNames)();
    list->m_count = count;
    list->m_names = (char **)ALLOC(count * (u32)sizeof(char *));
    for (u32 i = 0; i < count; ++i) list->m_names[i] = CopyString(names[i]);
    GrInternAdd(table, list, &list->m_link, hash);
    return list;
}

// The kind goes in because equal bytes of different kinds are separate programs. The constant
// names stay out.
u32 HashProgram(u32 kind, u32 size, const void *data) {
    return HashBytes(data, size, HashU32(kind) ^ size);
}

CIGrMaterialProgram *Deref(u32 type, u32 id) {
    return (CIGrMaterialProgram *)GrIdDeref(type, id);
}

// The pointers handed out refer to memory the program owns or shares, so they are good only while
// the program lives. The program must exist, since its fields are read directly.
void GetInfo(CIGrMaterialProgram *program, u32 *bytes, const void **code, u32 *constantCount,
             const char *const **constantNames) {
    *bytes = program->m_bytes;
    *code = program->m_code;
    *constantCount = program->m_names ? program->m_names->Count() : 0;
    *constantNames = program->m_names ? program->m_names->Names() : nullptr;
}

} // namespace

// Unlinks first, so that no lookup can reach a list whose strings are already freed.
CIGrConstantNames::~CIGrConstantNames() {
    NameLists().Unlink(this);
    for (u32 i = 0; i < m_count; ++i) FREE(m_names[i]);
    FREE(m_names);
}

// Gives back the reference on the name list that creation took; other programs may still share
// that list.
CIGrMaterialProgram::~CIGrMaterialProgram() {
    Programs().Unlink(this);
    if (m_names) m_names->Release();
    FREE(m_code);
}

HGrMaterialProgram GrMaterialProgramCreate(u32 kind, u32 size, const void *data, u32 constantCount,
                                           const char *const *constants) {
    ASSERT(kind == GR_MATERIAL_PROGRAM_PIXEL || kind == GR_MATERIAL_PROGRAM_VERTEX);
    if (!size) ASSERT(size);
    if (!data) ASSERT(data);
    if (constantCount && !constants) ASSERT(!constantCount || constants);
    const u32 hash = HashProgram(kind, size, data);
    THash<CIGrMaterialProgram> &table = Programs();
    CIGrMaterialProgram *program = table.FindHash(hash);
    // Ends with program null when no candidate matches, which the test below relies on. A match
    // keeps the names it was first created with, since the constants are not compared.
    for (; program; program = table.FindHashNext(program, hash)) {
        if (program->m_kind == kind && program->m_bytes == size && !memcmp(program->m_code, data, size))
            break;
    }
    if (!program) {
        program = NEW(CIGrMaterialProgram)();
        program->m_kind = kind;
        program->m_bytes = size;
        program->m_code = (u8 *)MemAllocCopy(data, size, 0, __FILE__, __LINE__);
        // Without constants m_names stays null, and GetInfo then reports a count of 0 and no
        // names.
        if (constantCount) {
            program->m_names = InternNames(constantCount, constants);
            program->m_names->AddRef();
        }
        const u32 type = kind == GR_MATERIAL_PROGRAM_PIXEL ? DDI_ID_PIXEL_PROGRAM : DDI_ID_VERTEX_PROGRAM;
        ASSERT(type < DDI_IDS);
        // The constructor leaves the object with type DDI_IDS and no id; the real type follows
        // from the kind and is known only here.
        ASSERT(program->m_id == DDI_INVALID_ID);
        ASSERT(program->m_type == DDI_IDS);
        program->IdAlloc(type);
        // Filed under the hash searched for above, so the next creation with the same kind and
        // bytes finds it.
        GrInternAdd(table, program, &program->m_link, hash);
    }
    ASSERT(PropIsInteractive());
    // A match gets its own handle too: two creations from the same bytes give two handles on one
    // program.
    return (HGrMaterialProgram)HandleCreate(program, "HGrMaterialProgram", GR_MATERIAL_PROGRAM_ACCESS_KEY,
                                            nullptr, nullptr);
}

CIGrMaterialProgram *GrMaterialProgramGetObject(HGrMaterialProgram program) {
    return (CIGrMaterialProgram *)HandleGetObject(program, GR_MATERIAL_PROGRAM_ACCESS_KEY);
}

// A repeated name keeps its index. Registered with 4 registers, then 2, then 4 again, a name ends
// with 2, and both later calls write to the log.
u32 GrMaterialConstantRegister(const char *name, u32 registerCount) {
    ASSERT(name);
    MaterialConstant *constant = Constants().Find(name);
    if (constant) {
        if (constant->registerCount != registerCount) {
            LogPrintfA(2, "Constant %s already specified as %u registers not %u.", name,
                       constant->registerCount, registerCount);
            if (registerCount < constant->registerCount) constant->registerCount = registerCount;
        }
        return constant->index;
    }
    constant = NEW(MaterialConstant)();
    constant->name = CopyString(name);
    // Taken before the record is added, so the count is the slot it is about to fill: with two
    // records present the new one gets index 2.
    constant->index = ConstantsByIndex().Count();
    constant->registerCount = registerCount;
    ConstantsByIndex().Add(constant);
    Constants().Add(constant, ConstantKey::Hash(name));
    return constant->index;
}

u32 GrMaterialConstantRegister1(const char *name) {
    return GrMaterialConstantRegister(name, 1);
}

const char *IGrMaterialConstantGetName(u32 index) {
    TArray<MaterialConstant *> &byIndex = ConstantsByIndex();
    return index < byIndex.Count() ? byIndex[index]->name : "";
}

u32 GrMaterialConstantGetRegisterCount(const char *name) {
    MaterialConstant *constant = Constants().Find(name);
    return constant ? constant->registerCount : 0;
}

void IGrPixelProgramGetInfo(u32 programId, u32 *bytes, const void **code, u32 *constantCount,
                            const char *const **constantNames) {
    GetInfo(Deref(DDI_ID_PIXEL_PROGRAM, programId), bytes, code, constantCount, constantNames);
}

void IGrVertexProgramGetInfo(u32 programId, u32 *bytes, const void **code, u32 *constantCount,
                             const char *const **constantNames) {
    GetInfo(Deref(DDI_ID_VERTEX_PROGRAM, programId), bytes, code, constantCount, constantNames);
}
