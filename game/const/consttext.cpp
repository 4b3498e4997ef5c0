/*
 * Builds the table of string file ids for every language from the rule in constsynth, and hands
 * out one language's row of pointers at a time. It also supplies the string security bits, which
 * are all clear.
 */
#include "game/const/consttext.h"

#include "base/core/assert.h"
#include "game/const/constsynth.h"

namespace {

struct FileIdTable {
    ConstFileId m_pairs[CONST_TEXT_LANGUAGES][CONST_TEXT_FILES];
    // These point into m_pairs of the same object, so a copied table would still refer to the
    // original.
    const ConstFileId *m_entries[CONST_TEXT_LANGUAGES][CONST_TEXT_FILES];

    FileIdTable() {
        for (u32 language = 0; language < CONST_TEXT_LANGUAGES; ++language) {
            for (u32 index = 0; index < CONST_TEXT_FILES; ++index) {
                m_pairs[language][index] = {ConstSynthStringFileId(language, index), 0};
                m_entries[language][index] = &m_pairs[language][index];
            }
        }
    }
};

const FileIdTable &FileIds() {
    // Built on the first call and then kept, so returned pointers stay valid between calls.
    static const FileIdTable s_fileId;
    return s_fileId;
}

// No string of this client's content is stored enciphered.
const u32 s_securityBits[(CONST_TEXT_STRINGS + 31) / 32] = {};

} // namespace

const ConstFileId *const *ConstTextGetFileIds(u32 language) {
    ASSERTMSG(language < CONST_TEXT_LANGUAGES, "index < arrsize(s_fileId)");
    return FileIds().m_entries[language];
}

const u32 *ConstTextGetSecurityBits() {
    return s_securityBits;
}
