// libFuzzer target of the item name composer: a base name, a count, a type (sometimes past the table), a
// level, part and item flags, a value, a quoted price and up to 64 code words, each word's modifier mostly
// one the composer knows. Every text it gives back is a valid coded string.
#include "base/rtl/prop.h"
#include "engine/text/text.h"
#include "game/item/cli/itcliapi.h"

#include <cstdlib>
#include <cstring>

namespace {

bool Register() {
    static PropContext *s_context = PropContextCreate(0); // with its text engine
    PropContextSet(s_context);
    atexit([] {
        PropContextSet(nullptr);
        PropContextDestroy(s_context);
    });
    return true;
}

class Input {
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_at < m_size; }
    u32 Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    u32 Word() { return Byte() | Byte() << 8 | Byte() << 16 | Byte() << 24; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

void Check(const TextCoded *text) {
    if (text && !TextValidateCoded(text)) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool registered = Register();
    (void)registered;
    Input in(data, size);
    const u32 count = in.Byte(), type = in.Byte() % 50, level = in.Byte() % 24;
    const u32 partFlags = in.Byte() | (in.Byte() & 0x7) << 8;
    const u32 itemFlags = in.Word(), value = in.Word() & 0xFFFF, quoted = in.Byte() * 7;
    u32 code[64];
    u32 words = 0;
    while (in.More() && words < 64) {
        u32 w = in.Word();
        // Mostly modifiers the composer reads (0-20 and 513-649), their arguments as they come.
        const u32 pick = w >> 24;
        if (pick < 200) w = (w & 0xC00FFFFF & ~0xC0000000u) | ((pick < 40 ? pick % 21 : 513 + pick % 137) << 20);
        code[words++] = w;
    }
    const TextCoded *full = nullptr, *single = nullptr, *description = nullptr;
    ItemNameCompose(TextEncodeId(100 + count), count, type, level, partFlags, itemFlags, value, quoted, words, code,
                    &full, &single, &description);
    Check(full);
    Check(single);
    Check(description);
    TextReleaseBuffers();
    return 0;
}
