/*
 * Keeps converters in a hash table whose entries live inside CImgRegistration objects: the
 * constructor fills and links the entry, the destructor unlinks it. The table is told the offset
 * of the embedded link, so an entry must stay in place from the moment it is added until it is
 * removed.
 */
#include "engine/gr/img/imgreg.h"

#include <cstddef>

CImgRegistry::CImgRegistry() {
    m_table.SetLinkOffset((i32)offsetof(ImgRegEntry, link));
}

u32 CImgRegistry::KeyHash(const u32 key[IMG_REG_MAX_KEYS]) {
    // All 12 bytes are hashed, so unused fields must hold the same value, 0, when adding and when
    // finding.
    return HashBytes(key, IMG_REG_MAX_KEYS * sizeof(u32));
}

void CImgRegistry::Add(ImgRegEntry *entry) {
    m_table.Add(entry, KeyHash(entry->key));
}

void CImgRegistry::Remove(ImgRegEntry *entry) {
    m_table.Unlink(entry);
}

const void *CImgRegistry::Find(const u32 key[IMG_REG_MAX_KEYS]) const {
    // The hash only spreads the keys over the slots; equality of every key field decides.
    u32 hash = KeyHash(key);
    for (ImgRegEntry *entry = m_table.FindHash(hash); entry; entry = m_table.FindHashNext(entry, hash)) {
        if (entry->key[0] == key[0] && entry->key[1] == key[1] && entry->key[2] == key[2]) {
            return entry->converter;
        }
    }
    return nullptr;
}

CImgRegistration::CImgRegistration(CImgRegistry &registry, const void *converter, u32 key0, u32 key1,
                                   u32 key2)
    : m_registry(registry) {
    m_entry.key[0] = key0;
    m_entry.key[1] = key1;
    m_entry.key[2] = key2;
    m_entry.converter = converter;
    m_registry.Add(&m_entry);
}

CImgRegistration::~CImgRegistration() {
    m_registry.Remove(&m_entry);
}
