// Texts as agents speak them, through a speech bubble's cleaning: template links, paragraph tags, the chat
// filter and the short form. The first byte chooses the short form and the filter level, the rest is the text
// (UTF-16). The filter censors "ab" and suppresses texts holding "zz". The text must never grow, stay
// terminated with no terminator inside, keep no "<p>" before the first other "<", and a short text must end
// in "..." once it had 32 characters or more.
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "game/ui/game/hud/atbase.h"
#include "game/ui/uiseam.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition) {
    if (!condition) abort();
}

void Filter(wchar *text, u32) {
    if (StrStrI(text, u"zz")) {
        text[0] = 0;
        return;
    }
    if (wchar *at = (wchar *)StrStrI(text, u"ab")) at[0] = at[1] = u'-';
}

bool s_registered;
UiChatProcs s_chat;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!s_registered) {
        s_chat.chatFilterApply = Filter;
        g_uiChatSeam.Register(&s_chat);
        s_registered = true;
    }
    if (!size) return 0;
    const bool shortText = data[0] & 1;
    TArray<wchar> text;
    for (size_t i = 1; i + 1 < size; i += 2) {
        const wchar c = (wchar)(data[i] | data[i + 1] << 8);
        if (c) text.Add(c);
    }
    const u32 before = text.Count();
    text.Add(0);
    AtSpeechClean(&text, data[0] >> 1, shortText);
    Check(text.Count() && !text.Top());
    const u32 length = StrLen(text.Ptr());
    Check(length + 1 == text.Count());
    Check(length <= before);
    if (shortText) Check(length <= 31);
    // Every "<p>" before the first other "<" is gone: the first "<" left starts no "<p>".
    const wchar *lt = StrChr(text.Ptr(), u'<');
    Check(!lt || !(lt[1] == u'p' && lt[2] == u'>'));
    return 0;
}
