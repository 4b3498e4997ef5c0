// Cleaning a speech bubble's text: template links lose their code, paragraph tags go, the chat filter runs and
// short bubbles are cut. The steps stop at the first markup they do not know and keep the rest.
#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "game/ui/game/hud/atbase.h"
#include "game/ui/uiseam.h"

namespace {

constexpr u32 SHORT_LIMIT = 32, SHORT_KEEP = 28;

} // namespace

namespace {

// Template links: "[name;code]" becomes "[name]" while each "[" has a ";" after at least one character and
// a "]" after at least one more; the first "[" without such a pair leaves the rest as it is.
void CleanLinks(TArray<wchar> *text) {
    const u32 length = StrLen(text->Ptr());
    wchar *s = text->Ptr();
    u32 read = 0, write = 0;
    while (read < length) {
        if (s[read] != u'[') {
            s[write++] = s[read++];
            continue;
        }
        u32 semi = read + 1;
        while (semi < length && s[semi] != u';') ++semi;
        u32 close = semi + 1;
        while (close < length && s[close] != u']') ++close;
        if (semi >= length || semi == read + 1 || close >= length || close == semi + 1) break;
        for (u32 i = read; i < semi; ++i) s[write++] = s[i];
        s[write++] = u']';
        read = close + 1;
    }
    while (read < length) s[write++] = s[read++];
    s[write] = 0;
    text->Truncate(write + 1);
}

// Paragraph tags: each "<p>" goes while every "<" is one; at the first other "<" the rest stays.
void CleanParagraphs(TArray<wchar> *text) {
    const u32 length = StrLen(text->Ptr());
    wchar *s = text->Ptr();
    u32 read = 0, write = 0;
    while (read < length) {
        if (s[read] != u'<') {
            s[write++] = s[read++];
            continue;
        }
        if (read + 2 < length && s[read + 1] == u'p' && s[read + 2] == u'>') {
            read += 3;
            continue;
        }
        break;
    }
    while (read < length) s[write++] = s[read++];
    s[write] = 0;
    text->Truncate(write + 1);
}

} // namespace

void AtSpeechClean(TArray<wchar> *text, u32 filterLevel, bool shortText) {
    if (!text->Count()) text->Add(0);
    if ((*text)[text->Count() - 1] != 0) text->Add(0);
    const u32 before = text->Count();
    CleanLinks(text);
    CleanParagraphs(text);
    g_uiChatSeam.Get()->chatFilterApply(text->Ptr(), filterLevel);
    u32 length = StrLen(text->Ptr());
    text->Truncate(length + 1);
    if (shortText && length >= SHORT_LIMIT) {
        text->Truncate(SHORT_KEEP);
        for (u32 i = 0; i < 3; ++i) text->Add(u'.');
        text->Add(0);
    }
    ASSERTMSG(before >= text->Count(), "text->Count() >= newText.Count()");
}
