// The rewrite of a chat line's decoded text and the channels' colours.
#include "game/ui/game/hud/gmchatlog.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "game/pref/prapi.h"
#include "game/ui/game/hud/gmclient.h"

namespace {

// Also the bound for valid types: a classification result of 2 or more counts as no template code
// and ends the link search.
constexpr u32 TEMPLATE_TYPES = 2; // skills, equipment

// ---- Colours.

struct ChannelColors {
    u32 text, link;
};
// Indexed by channel number, 0 to 14, so the order of the rows matters; higher channels fall back
// to COLOR_OTHER.
constexpr ChannelColors s_colors[] = {
    {0xFFE0E0E0, 0xFFFFC060}, {0xFFE0E0E0, 0xFF60A0FF}, {0xFFC0D0FF, 0xFFC0D0FF}, {0xFFFFFFFF, 0xFFFFFF80},
    {0xFFB0B0B0, 0xFFCCCCCC}, {0xFF50FFDF, 0xFF50FFDF}, {0xFFFFFFFF, 0xFFFFFFFF}, {0xFFCCCCCC, 0xFFCCCCCC},
    {0xFF50FFDF, 0xFFCCCCCC}, {0xFFE0E0E0, 0xFF00FF60}, {0xFF80FF80, 0xFF80FF80}, {0xFFE0E0E0, 0xFF80C0FF},
    {0xFFFFC4C0, 0xFFFFC0C4}, {0xFFFF9020, 0xFFFF9020}, {0xFFE0E0E0, 0xFF80C0FF},
};
constexpr u32 COLOR_OTHER = 0xFFCCCCCC;

// ---- The rewrite of decoded lines.

const wchar QUOTE[] = u"<quote>";
// Must equal the length of QUOTE without its terminator, since it is used to step past the marker.
constexpr u32 QUOTE_CHARS = 7;

// The texts built here always end with their terminator, as StrPrintfAppend keeps them.
void Append(TArray<wchar> *out, const wchar *text, u32 chars) {
    // Drops the old terminator first, or the new text would land behind it and be cut off for
    // string functions.
    if (out->Count() && !out->Top()) out->Truncate(out->Count() - 1);
    out->AddCount(text, chars);
    out->Add(0);
}
void AppendText(TArray<wchar> *out, const wchar *text) {
    Append(out, text, StrLen(text));
}
// Writes a run with its length in front: "hello" becomes "<quote=5>hello". Zero characters add
// nothing, not even a terminator, which is why callers finish with Terminate.
void AppendQuoted(TArray<wchar> *out, const wchar *text, u32 chars) {
    if (!chars) return;
    StrPrintfAppend(out, u"<quote=%u>", chars);
    Append(out, text, chars);
}
void Terminate(TArray<wchar> *text) {
    if (!text->Count() || text->Top()) text->Add(0);
}

// The paragraphs of channel 11's quoted part as runs: "<p>" ends a run; the search stops at the first "<"
// that begins no paragraph tag.
const wchar *AppendRuns(TArray<wchar> *out, const wchar *quoted) {
    const wchar *rest = quoted;
    // For "ab<p>cd" this appends "<quote=2>ab" and returns "cd"; the text behind the last "<p>" is
    // left for the caller to wrap.
    for (const wchar *p = quoted; (p = StrChr(p, u'<'));) {
        if (StrCmp(p, u"<p>", 3)) break;
        AppendQuoted(out, rest, (u32)(p - rest));
        rest = p = p + 3;
    }
    return rest;
}

// The bracketed template links of a quoted part: "[name;code]" whose code is a template code.
void GmChatLineMakeLinks(u32 channel, const wchar *quoted, TArray<wchar> *out, TArray<GmChatLink> *links,
                         void (*getDisclaimer)(u32, TArray<wchar> *, void *), void *context) {
    // Goes up only when a link is emitted, so the numbers in the text match those in the links
    // list.
    u32 number = 2;
    const wchar *rest = quoted;
    const u32 level = PrefGetChatFilterLevel();
    while (const wchar *open = StrChr(rest, u'[')) {
        const wchar *semi = open + 1;
        while (*semi && *semi != u';' && *semi != u']') ++semi;
        // A bracket without a semicolon or with an empty name ends the whole search, not just this
        // link: in "[hi] [Fire;ABC]" both stay plain text.
        if (*semi != u';' || semi == open + 1) break;
        const wchar *close = semi + 1;
        while (*close && *close != u']') ++close;
        if (*close != u']' || close == semi + 1) break;
        TArray<wchar> code;
        code.Copy(semi + 1, (u32)(close - semi - 1));
        code.Add(0);
        const u32 type = g_uiAccountCliSeam.Get()->accountCliTemplateClassifyCode(code.Ptr());
        if (type >= TEMPLATE_TYPES) break;
        TArray<wchar> name;
        name.Copy(open + 1, (u32)(semi - open - 1));
        name.Add(0);
        // Must come before the name is measured below, because the length in the quote tag has to
        // fit the filtered name.
        g_uiChatSeam.Get()->chatFilterApply(name.Ptr(), level);
        TArray<wchar> disclaimer;
        getDisclaimer(type, &disclaimer, context);
        ASSERTMSG(disclaimer.Count() && !disclaimer.Top(),
                  "decodedDisclaimerText.Top() && !*decodedDisclaimerText.Top()");
        // Plain text since the previous link: "see [Fire;ABC]!" gives "<quote=4>see ", the link,
        // then "<quote=1>!" after the loop.
        AppendQuoted(out, rest, (u32)(open - rest));
        // The link is written as three anchors sharing one number: bracket with disclaimer, name,
        // closing bracket.
        StrPrintfAppend(out, u"<a=%u color=@Quest>[%s</a>", number, disclaimer.Ptr());
        StrPrintfAppend(out, u"<a=%u color=%u><quote=%u>%s</a>", number, GmChatLineColor(channel),
                        StrLen(name.Ptr()), name.Ptr());
        StrPrintfAppend(out, u"<a=%u color=@Quest>]</a>", number);
        GmChatLink link;
        link.number = number++;
        link.code.Copy(code.Ptr(), code.Count());
        link.name.Copy(name.Ptr(), name.Count());
        link.templateType = type;
        links->Add(link);
        rest = close + 1;
    }
    // Also takes in the bracket that ended the search, with everything behind it.
    AppendQuoted(out, rest, StrLen(rest));
}

} // namespace

u32 GmChatLineColor(u32 channel) {
    return channel < arrsize(s_colors) ? s_colors[channel].text : COLOR_OTHER;
}

u32 GmChatLinkColor(u32 channel) {
    return channel < arrsize(s_colors) ? s_colors[channel].link : COLOR_OTHER;
}

// Rewrites text in place and refills links; getDisclaimer runs once per link and must leave a
// terminated string. Without a quote marker the line is only filtered.
void GmChatLineRewrite(u32 channel, TArray<wchar> *text, TArray<GmChatLink> *links,
                       void (*getDisclaimer)(u32 templateType, TArray<wchar> *text, void *context),
                       void *context) {
    links->SetCount(0);
    Terminate(text);
    const wchar *marker = StrStr(text->Ptr(), QUOTE);
    if (marker) {
        // The quoted part: channel 11's paragraphs become runs; a marker with nothing behind it goes.
        TArray<wchar> rewritten;
        Append(&rewritten, text->Ptr(), (u32)(marker - text->Ptr()));
        const wchar *rest = marker + QUOTE_CHARS;
        // The finished runs go in front of the marker, so only the last paragraph is searched for
        // links.
        if (channel == 11) rest = AppendRuns(&rewritten, rest);
        if (*rest) {
            AppendText(&rewritten, QUOTE);
            AppendText(&rewritten, rest);
        }
        Terminate(&rewritten);

        // Template links in the quoted part, unless the channel shows brackets as typed.
        if (const wchar *quote = StrStr(rewritten.Ptr(), QUOTE)) {
            TArray<wchar> linked;
            Append(&linked, rewritten.Ptr(), (u32)(quote - rewritten.Ptr()));
            const wchar *quoted = quote + QUOTE_CHARS;
            // These channels get the entire quoted part as one run, and links stays empty.
            if (channel == 3 || channel == 12)
                AppendQuoted(&linked, quoted, StrLen(quoted));
            else
                GmChatLineMakeLinks(channel, quoted, &linked, links, getDisclaimer, context);
            Terminate(&linked);
            rewritten = linked;
        }
        *text = rewritten;
    }
    g_uiChatSeam.Get()->chatFilterApply(text->Ptr(), PrefGetChatFilterLevel());
    // Takes the length anew from the first terminator, in case the filter shortened the text; the
    // result ends in exactly one terminator.
    text->SetCount(StrLen(text->Ptr()));
    text->Add(0);
}
