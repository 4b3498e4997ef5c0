// Converter registries. Every family of image converters (blitters, flips, colour adjusters, mip filters,
// unpackers, glyph converters) keeps its converters the same way: each converter is one static instance
// that registers itself at start-up under its key fields in its family's hash table, and is found by
// comparing every key field. Registries never change after start-up.
#pragma once

#include "base/core/types.h"
#include "base/rtl/hash.h"

constexpr u32 IMG_REG_MAX_KEYS = 3;

struct ImgRegEntry {
    THashLink link;
    u32 key[IMG_REG_MAX_KEYS]; // unused fields stay 0
    const void *converter;
};

class CImgRegistry {
public:
    // 8 slots at first, growing by the table's rule up to 1024.
    CImgRegistry();
    void Add(ImgRegEntry *entry);
    void Remove(ImgRegEntry *entry);
    // The converter registered under exactly this key, or null.
    const void *Find(const u32 key[IMG_REG_MAX_KEYS]) const;
    u32 GetSlotCount() const { return m_table.GetSlotCount(); }
    // Every registration, in the order of registration.
    const ImgRegEntry *Head() const { return m_table.Head(); }
    const ImgRegEntry *Next(const ImgRegEntry *entry) const { return m_table.Next(entry); }

private:
    static u32 KeyHash(const u32 key[IMG_REG_MAX_KEYS]);
    THash<ImgRegEntry> m_table;
};

// A registration: construct one static instance per converter. The registry must be a function-local static
// of its family (so that it exists before the first registration and outlives the last).
class CImgRegistration {
public:
    CImgRegistration(CImgRegistry &registry, const void *converter, u32 key0, u32 key1 = 0, u32 key2 = 0);
    ~CImgRegistration();
    CImgRegistration(const CImgRegistration &) = delete;
    CImgRegistration &operator=(const CImgRegistration &) = delete;

private:
    CImgRegistry &m_registry;
    ImgRegEntry m_entry;
};
