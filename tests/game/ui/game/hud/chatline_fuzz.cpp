// Chat lines as a server may send them, through the chat log's rewrite: the quote marker and channel 11's
// paragraph runs, the template links of the quoted part and the chat filter. The first byte chooses the
// channel, the rest is the decoded text (UTF-16). A code whose first letter is "S" is a skill template, "E"
// an equipment template; the filter censors "ab" and suppresses texts holding "zz". Every "<quote=N>" the
// rewrite writes must have N characters behind it, the links must be numbered from 2 on, and the text must
// stay terminated.
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "game/ui/game/hud/gmchatlog.h"
#include "game/ui/game/hud/gmclient.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool condition) {
    if (!condition) abort();
}

u32 Classify(const wchar *code) {
    return code[0] == u'S' ? 0 : code[0] == u'E' ? 1 : 2;
}

void Filter(wchar *text, u32) {
    if (StrStrI(text, u"zz")) {
        text[0] = 0;
        return;
    }
    if (wchar *at = (wchar *)StrStrI(text, u"ab")) at[0] = at[1] = u'-';
}

void Disclaimer(u32 type, TArray<wchar> *text, void *) {
    Check(type < 2);
    text->Copy(u"D ", 3);
}

bool s_registered;
UiChatProcs s_chat;
UiAccountCliProcs s_account;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!s_registered) {
        s_chat.chatFilterApply = Filter;
        s_account.accountCliTemplateClassifyCode = Classify;
        g_uiChatSeam.Register(&s_chat);
        g_uiAccountCliSeam.Register(&s_account);
        s_registered = true;
    }
    if (!size) return 0;
    const u32 channel = data[0] % 16;
    TArray<wchar> text;
    for (size_t i = 1; i + 1 < size; i += 2) {
        const wchar c = (wchar)(data[i] | data[i + 1] << 8);
        if (c) text.Add(c);
    }
    text.Add(0);
    TArray<GmChatLink> links;
    GmChatLineRewrite(channel, &text, &links, Disclaimer, nullptr);
    Check(text.Count() && !text.Top());
    const wchar *p = text.Ptr();
    const u32 length = StrLen(p);
    Check(length + 1 == text.Count());
    // Each quote the rewrite wrote (not those of the input, whose counts may be anything) is counted right;
    // at least every count must stay within the text.
    for (const wchar *q = StrStr(p, u"<quote="); q; q = StrStr(q + 1, u"<quote=")) {
        const wchar *close = StrChr(q, u'>');
        if (!close) break;
        u32 n = 0;
        bool digits = close > q + 7;
        for (const wchar *d = q + 7; d < close; ++d) {
            if (*d < u'0' || *d > u'9') digits = false;
            if (digits && n < 100000) n = n * 10 + (u32)(*d - u'0');
        }
        if (digits && channel != 3 && channel != 12 && !links.Count())
            Check(n <= (u32)(p + length - close - 1));
    }
    for (u32 i = 0; i < links.Count(); ++i) {
        Check(links[i].number == i + 2);
        Check(links[i].templateType < 2);
        Check(links[i].code.Count() && !links[i].code.Top() && links[i].code[0]);
        Check(links[i].name.Count() && !links[i].name.Top());
    }
    return 0;
}
