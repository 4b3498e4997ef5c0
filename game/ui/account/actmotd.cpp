// The message-of-the-day panel: announcements from file 10 filtered by territory and language, the seasonal
// ones between their dates and the two weekly ones, each a header that expands to its body.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/profile.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/programmer/constchar.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/account/actapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiart.h"

namespace {

constexpr u32 MOTD_FILE_ID = 10;
constexpr u32 FRAME_ART = 192406;
constexpr u32 TOGGLE_SOUND = 175330;
constexpr u32 TEXT_ANNOUNCE = 33250;
constexpr u32 TEXT_LITERAL = 8; // "%str1%"
constexpr u32 TOKEN_CHARS = 255;
constexpr float FADE_SECONDS = 0.25f;
constexpr float NONCLIENT_INSET = 16;
constexpr float ITEM_WIDTH = 310;
constexpr u32 LANGUAGE_CHT = 6;
constexpr u32 URL_CHARS = 256;

enum : u32 { CHILD_ANNOUNCE = 0, CHILD_LIST = 1 };
enum : u32 { ITEM_BUTTON = 0, ITEM_HEADER = 1, ITEM_BODY = 2 };

struct FlagToken {
    const char *name;
    u32 bit;
};
constexpr FlagToken s_tokens[] = {
    {"LangEnglish", 0x1},      {"LangKorean", 0x2},     {"LangFrench", 0x4},     {"LangGerman", 0x8},
    {"LangItalian", 0x10},     {"LangSpanish", 0x20},   {"LangCHT", 0x40},       {"LangCHS", 0x80},
    {"LangJPN", 0x100},        {"LangPolish", 0x200},   {"LangRussian", 0x400},  {"LocAmerica", 0x10000},
    {"LocKorea", 0x20000},     {"LocEurope", 0x40000},  {"LocCHT", 0x80000},     {"LocJPN", 0x100000},
    {"LocCHS", 0x200000},      {"LocCHN", 0x400000},
};

// A date of the seasonal table: month, day, hour; a year offset for entries that end in the next year.
struct Moment {
    u8 month, day, hour, nextYear;
};
struct Seasonal {
    Moment start, end;
    u32 header, body;
};
constexpr Seasonal s_seasonal[] = {
    {{1, 24, 20, 0}, {2, 7, 20, 0}, 99835, 99836},   {{6, 20, 19, 0}, {7, 4, 19, 0}, 99845, 99846},
    {{10, 11, 19, 0}, {11, 2, 20, 0}, 99855, 99856}, {{12, 12, 20, 0}, {1, 2, 20, 1}, 99859, 99860},
    {{1, 1, 0, 0}, {1, 2, 20, 0}, 99859, 99860},     {{3, 7, 19, 0}, {3, 21, 19, 0}, 99837, 99838},
    {{4, 1, 7, 0}, {4, 2, 7, 0}, 99839, 99840},      {{4, 3, 19, 0}, {4, 17, 19, 0}, 99841, 99842},
    {{4, 15, 19, 0}, {5, 6, 19, 0}, 99843, 99844},   {{7, 17, 19, 0}, {7, 31, 19, 0}, 99847, 99848},
    {{8, 18, 19, 0}, {9, 1, 19, 0}, 99849, 99850},   {{9, 6, 19, 0}, {9, 20, 19, 0}, 99851, 99852},
    {{10, 1, 7, 0}, {11, 1, 8, 0}, 99853, 99854},    {{11, 14, 20, 0}, {11, 28, 20, 0}, 99857, 99858},
};

struct Weekly {
    u32 value, header, body;
};
constexpr Weekly s_weeklyA[] = {{24, 100075, 100076},  {12, 100069, 100070},  {25, 100073, 100074},
                                {23, 100081, 100082},  {128, 100085, 100086}, {129, 100079, 100080},
                                {130, 100071, 100072}, {131, 100077, 100078}, {132, 100083, 100084}};
constexpr Weekly s_weeklyB[] = {{28, 100057, 100058}, {9, 100065, 100066},  {14, 100063, 100064},
                                {92, 100067, 100068}, {6, 100059, 100060}, {30, 100061, 100062}};

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
i64 DaysFromCivil(i64 y, u32 m, u32 d) {
    y -= m <= 2;
    const i64 era = (y >= 0 ? y : y - 399) / 400;
    const u32 yoe = (u32)(y - era * 400);
    const u32 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const u32 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (i64)doe - 719468;
}
// The civil year of days since 1970-01-01.
i64 YearFromDays(i64 z) {
    z += 719468;
    const i64 era = (z >= 0 ? z : z - 146096) / 146097;
    const u32 doe = (u32)(z - era * 146097);
    const u32 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const u32 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const u32 mp = (5 * doy + 2) / 153;
    const u32 m = mp < 10 ? mp + 3 : mp - 9;
    return (i64)yoe + era * 400 + (m <= 2);
}
// Seconds from 1970 to 2001-01-01.
constexpr i64 EPOCH_2001 = 978307200;

i64 MomentSeconds(i64 year, const Moment &m) {
    return DaysFromCivil(year + m.nextYear, m.month, m.day) * 86400 + m.hour * 3600;
}

bool CharEqualFold(wchar a, char b) {
    if (a >= 'A' && a <= 'Z') a = (wchar)(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = (char)(b - 'A' + 'a');
    return a == (wchar)(u8)b;
}

// The bit of a token (chars characters), or 0 when it begins with no keyword.
u32 TokenBit(const wchar *token, u32 chars) {
    for (const FlagToken &t : s_tokens) {
        u32 n = 0;
        while (t.name[n] && n < chars && CharEqualFold(token[n], t.name[n])) ++n;
        if (!t.name[n]) return t.bit;
    }
    return 0;
}

bool IsBlank(wchar c) {
    return c == ' ' || c == '\t';
}

void CopyString(TArray<wchar> *dest, const wchar *text) {
    const u32 chars = text ? StrLen(text) : 0;
    dest->SetCount(chars + 1);
    for (u32 i = 0; i < chars; ++i) (*dest)[i] = text[i];
    (*dest)[chars] = 0;
}

// ---- The panel.
struct Motd {
    u32 frameId;
};

void AddEntry(u32 list, u32 *code, ActMotdEntry *entry) {
    entry->expanded = *code == 0;
    CtlFrameListAddItem(list, 0, (*code)++, ActMotdItemProc, entry);
}

void AddIdEntry(u32 list, u32 *code, u32 headerId, u32 bodyId) {
    ActMotdEntry entry;
    CopyString(&entry.header, u"...");
    CopyString(&entry.body, u"...");
    entry.headerId = headerId;
    entry.bodyId = bodyId;
    AddEntry(list, code, &entry);
}

i32 PanelProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        Motd *motd = NEW(Motd);
        motd->frameId = hdr.frameId;
        *hdr.param = motd;
        const u32 announce = FrameCreate(hdr.frameId, 0, CHILD_ANNOUNCE, CtlTextProc,
                                         (void *)TextEncodeId(TEXT_ANNOUNCE), u"Announce");
        FrameSetTextStyle(announce, 8);
        const u32 view = FrameCreate(hdr.frameId, 0x20000, CHILD_LIST, UiCtlViewProc, nullptr, u"List");
        CtlViewCreatePage(view, 0, CtlTextMlProc, nullptr);
        FrameSetOpacity(hdr.frameId, 0);
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_LANGUAGE);
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_APP_EVENT);
        ActMotdBuild(hdr.frameId);
        FrameApplyForm(hdr.frameId, u"Motd");
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete (Motd *)*hdr.param;
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (paint.layers & 1)
            FrameAddArtGrid(hdr.frameId, paint.frame, UiArtFile(FRAME_ART), {128, 128}, 0, 0, 0, nullptr);
        break;
    }
    case FRAME_MSG_GET_INSETS: {
        FrameInsets *insets = (FrameInsets *)out;
        *insets = {NONCLIENT_INSET, NONCLIENT_INSET, NONCLIENT_INSET, NONCLIENT_INSET};
        return 0;
    }
    case FRAME_MSG_LANGUAGE: ActMotdBuild(hdr.frameId); break;
    case FRAME_MSG_APP_EVENT: {
        const FrameAppEventData &event = *(const FrameAppEventData *)data;
        if (event.code == GC_EVENT_HELLO || event.code == GC_EVENT_FILTER_FILE) ActMotdBuild(hdr.frameId);
        break;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- One announcement.
struct MotdItem {
    u32 frameId;
    u32 expanded;
};

u32 CreateItemText(u32 parent, u32 styles, u32 code, u32 textId, const TArray<wchar> &text) {
    const u32 id = FrameCreate(parent, styles, code, CtlTextMlProc, nullptr, nullptr);
    if (textId != ACT_MOTD_NO_TEXT) {
        FrameSendMessage(id, CTLTEXTML_MSG_SET_CODED_TEXT, (void *)TextEncodeId(textId), nullptr);
    } else {
        // The file's strings are shown literally.
        const TextCoded *coded = TextEncode(TEXT_LITERAL, {TextParamText(TEXT_PARAM_STR1, text.Ptr())});
        FrameSendMessage(id, CTLTEXTML_MSG_SET_CODED_TEXT, (void *)coded, nullptr);
    }
    const bool cht = TextGetLanguage() == LANGUAGE_CHT;
    FrameSetTextStyle(id, cht ? 1 : 7);
    const u32 color = cht ? 0xFFFFFFFF : 0xFFF0F0F0;
    FrameSendMessage(id, CTLTEXTML_MSG_SET_COLOR, (void *)&color, nullptr);
    FrameSendMessage(id, CTLTEXTML_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)272, nullptr);
    return id;
}

void ItemSetExpanded(MotdItem *item, u32 expanded) {
    item->expanded = expanded;
    FrameShow(FrameGetChild(item->frameId, ITEM_BODY), expanded);
    FrameInvalidatePosition(item->frameId);
    FrameSendMessage(FrameGetChild(item->frameId, ITEM_BUTTON), CTL_BTN_MSG_SET_CHECKED,
                     (void *)(unsigned_ptr)expanded, nullptr);
}

void ItemToggle(MotdItem *item) {
    UiSoundCreate(TOGGLE_SOUND, nullptr);
    ItemSetExpanded(item, !item->expanded);
}

void ItemOpenLink(u32 body, const FrameNotifyData &note) {
    wchar url[URL_CHARS] = {};
    if (!CtlTextMlGetAnchorParamText(body, note.value1, url, URL_CHARS) || !url[0])
        CtlTextMlGetAnchorText(body, note.value1, url, URL_CHARS);
    url[URL_CHARS - 1] = 0;
    // Only absolute web addresses leave the program: the file comes from the server.
    if (StrCmpI(url, u"http://", 7) && StrCmpI(url, u"https://", 8)) {
        char narrow[URL_CHARS];
        StrToUtf8(narrow, url, sizeof(narrow));
        LogPrintfA(2, "MotD link '%s' refused: not an http or https address", narrow);
        return;
    }
    UiLaunchUrlWide(url);
}

i32 ItemProc(const FrameMsgHdr &hdr, void *data, void *out) {
    MotdItem *item = hdr.param ? (MotdItem *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const ActMotdEntry &entry = **(const ActMotdEntry **)data;
        item = NEW(MotdItem);
        item->frameId = hdr.frameId;
        item->expanded = 0;
        *hdr.param = item;
        const u32 header = CreateItemText(hdr.frameId, 0x300, ITEM_HEADER, entry.headerId, entry.header);
        CreateItemText(hdr.frameId, 0x301, ITEM_BODY, entry.bodyId, entry.body);
        const u32 button = FrameCreate(hdr.frameId, CTL_BTN_STYLE_CHECK, ITEM_BUTTON, UiCtlBtnExpandProc,
                                       nullptr, nullptr);
        FrameSetCursor(header, 1);
        FrameSetCursor(button, 1);
        ItemSetExpanded(item, entry.expanded);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete item;
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        if ((note.childCode == ITEM_BUTTON && note.notifyId == 5) ||
            (note.childCode == ITEM_HEADER && (note.notifyId == 5 || note.notifyId == 7)))
            ItemToggle(item);
        else if (note.childCode == ITEM_BODY && note.notifyId == 7)
            ItemOpenLink(note.childId, note);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const u32 header = FrameGetChild(hdr.frameId, ITEM_HEADER), body = FrameGetChild(hdr.frameId, ITEM_BODY);
        const FrameVec2 h = FrameMeasure(header, {ITEM_WIDTH, 100000});
        const FrameVec2 b = FrameMeasure(body, {ITEM_WIDTH, 100000});
        const float height = ((const FrameMsgSize *)data)->clientHeight;
        // Positions from the top, turned into the frame's bottom-up coordinates.
        float headerTop = 10;
        if (item->expanded) {
            FrameSetPosition(body, {20, height - 10 - b.y}, {ITEM_WIDTH, b.y});
            headerTop = 20 + b.y;
        }
        FrameSetPosition(header, {20, height - headerTop - h.y}, {ITEM_WIDTH, h.y});
        const float buttonTop = headerTop + h.y - 13;
        FrameSetPosition(FrameGetChild(hdr.frameId, ITEM_BUTTON), {0, height - buttonTop - 16}, {16, 16});
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameVec2 h = FrameMeasure(FrameGetChild(hdr.frameId, ITEM_HEADER), {ITEM_WIDTH, 100000});
        FrameVec2 size{h.x, h.y + 20};
        if (item->expanded) size.y += FrameMeasure(FrameGetChild(hdr.frameId, ITEM_BODY), {ITEM_WIDTH, 100000}).y + 10;
        *((const FrameMsgMeasure *)data)->size = size;
        return 1;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

} // namespace

bool ActMotdParseFlags(const wchar *value, u32 *flags) {
    *flags = 0;
    if (!value) return true;
    const wchar *p = value;
    for (;;) {
        while (IsBlank(*p)) ++p;
        if (!*p) return true;
        const wchar *start = p;
        while (*p && !IsBlank(*p)) ++p;
        const u32 chars = (u32)(p - start);
        // A token longer than any that may stand in the file is unknown as it is.
        const u32 bit = chars <= TOKEN_CHARS ? TokenBit(start, chars) : 0;
        if (!bit) {
            char narrow[TOKEN_CHARS * 3 + 1];
            TArray<wchar> token{chars + 1};
            const u32 kept = chars <= TOKEN_CHARS ? chars : TOKEN_CHARS;
            token.SetCount(kept + 1);
            for (u32 i = 0; i < kept; ++i) token[i] = start[i];
            token[kept] = 0;
            StrToUtf8(narrow, token.Ptr(), sizeof(narrow));
            LogPrintfA(2, "Unknown flag token '%s' in MotD file", narrow);
            return false;
        }
        *flags |= bit;
    }
}

u32 ActMotdClientMask(i32 territory, u32 language) {
    const u32 t = territory < 0 ? 0 : (u32)territory;
    return (0x10000u << t) | (1u << language);
}

void ActMotdCollectFile(const wchar *text, u32 chars, u32 mask, TArray<ActMotdEntry *> *entries) {
    HProfile profile = ProfileCreate();
    ProfileParseText(profile, text, chars);
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const wchar *section = ProfileSectionEnumNext(sections)) {
        if (!StrCmpI(section, u"ChatFilter")) continue;
        u32 exact = 0, partial = 0;
        if (!ActMotdParseFlags(ProfileGetString(profile, section, u"exact", u"", 0), &exact)) continue;
        if (!ActMotdParseFlags(ProfileGetString(profile, section, u"partial", u"", 0), &partial)) continue;
        if ((exact & mask) != exact) continue;
        if (partial && !(partial & mask)) continue;
        ActMotdEntry *entry = NEW(ActMotdEntry);
        CopyString(&entry->header, ProfileGetString(profile, section, u"header", u"", 0));
        CopyString(&entry->body, ProfileGetString(profile, section, u"text", u"", 0));
        entries->Add(entry);
    }
    HandleClose(sections);
    HandleClose(profile);
}

void ActMotdCollectSeasonal(u32 seconds, TArray<u32> *indexes) {
    const i64 now = EPOCH_2001 + (i64)seconds;
    const i64 year = YearFromDays(now / 86400);
    for (u32 i = 0; i < arrsize(s_seasonal); ++i) {
        const Seasonal &s = s_seasonal[i];
        if (MomentSeconds(year, s.start) < now && now < MomentSeconds(year, s.end)) indexes->Add(i);
    }
}

void ActMotdSeasonalTexts(u32 index, u32 *headerId, u32 *bodyId) {
    ASSERT(index < arrsize(s_seasonal));
    *headerId = s_seasonal[index].header;
    *bodyId = s_seasonal[index].body;
}

bool ActMotdWeekly(u32 rotation, u32 value, u32 *headerId, u32 *bodyId) {
    const Weekly *rows = rotation ? s_weeklyB : s_weeklyA;
    const u32 count = rotation ? arrsize(s_weeklyB) : arrsize(s_weeklyA);
    for (u32 i = 0; i < count; ++i) {
        if (rows[i].value != value) continue;
        *headerId = rows[i].header;
        *bodyId = rows[i].body;
        return true;
    }
    return false;
}

void ActMotdBuild(u32 frameId) {
    FrameFadeOpacity(frameId, 1, 0, FADE_SECONDS, 0);
    u32 territory = NET_PENDING;
    GcGetHelloValue(&territory);
    if (territory == NET_PENDING) return;
    const i32 t = (i32)territory < 0 || territory >= TERRITORIES ? 0 : (i32)territory;
    const u32 view = FrameGetChild(frameId, CHILD_LIST);
    CtlViewCreatePage(view, 0, CtlFrameListProc, nullptr);
    const u32 list = CtlViewGetPage(view);
    u32 code = 0;
    const u32 mask = ActMotdClientMask(t, TextGetLanguage());
    if (HFile file = FileOpenById(MOTD_FILE_ID, FILE_OPEN_READ, nullptr)) {
        u32 bytes = 0;
        const wchar *text = FileReadText(file, &bytes);
        TArray<ActMotdEntry *> entries{8};
        ActMotdCollectFile(text, bytes / sizeof(wchar), mask, &entries);
        FileUnlockData(file, text);
        HandleClose(file);
        for (u32 i = 0; i < entries.Count(); ++i) {
            AddEntry(list, &code, entries[i]);
            delete entries[i];
        }
    }
    TArray<u32> seasonal{4};
    ActMotdCollectSeasonal(TimeGetSeconds(), &seasonal);
    for (u32 i = 0; i < seasonal.Count(); ++i) {
        u32 header, body;
        ActMotdSeasonalTexts(seasonal[i], &header, &body);
        AddIdEntry(list, &code, header, body);
    }
    u32 header, body;
    if (ActMotdWeekly(0, ConstCharGetWeeklyRotationA(), &header, &body)) AddIdEntry(list, &code, header, body);
    if (ActMotdWeekly(1, ConstCharGetWeeklyRotationB(), &header, &body)) AddIdEntry(list, &code, header, body);
    if (code) FrameFadeOpacity(frameId, 0, 1, FADE_SECONDS, 0);
}

i32 ActMotdProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return PanelProc(hdr, data, out);
}

i32 ActMotdItemProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return ItemProc(hdr, data, out);
}
