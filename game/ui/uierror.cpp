// Error texts: codes and completion records of the account client turned into coded texts. Records come
// from the server by way of the account client, so strings are read within their fields only.
#include "game/ui/uierror.h"

#include "base/core/assert.h"
#include "base/os/exe/exeaddr.h"
#include "game/const/constdefs.h"
#include "game/const/constmissioncli.h"
#include "game/const/consttext.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcevent.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiseam.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

constexpr u32 TEXT_UNKNOWN = 1272;
constexpr u32 TEXT_LITERAL = 8; // "%str1%": a literal as a coded text
constexpr u32 TEXT_CHOOSE_REGION = 17;
constexpr u32 TEXT_TERRITORY = 1295, TEXT_TERRITORY_AT = 1296;
constexpr u32 TEXT_SERVER = 1241, TEXT_SERVERS = 38864;
constexpr u32 ADDRESS_CHARS = 32;
// The limit is the last value still told in hours: 365 days are 8760 hours, and UiErrorTextBan
// treats anything above 8759 as permanent.
constexpr u32 HOURS_PER_YEAR = 8759;

// Text parameter codes.
constexpr u32 P_NUMBER = 1, P_TEXT = 7, P_CODED1 = 10, P_CODED2 = 11, P_CODED3 = 12;

struct CodeText {
    u32 code, text;
};
// UiErrorTextForCode looks here last, after s_retryCodes and the codes 128 and 167, so an entry
// added for one of those would have no effect.
constexpr CodeText s_codeTexts[] = {
    {5, 1258},    {6, 1255},     {7, 1257},    {9, 1283},    {11, 1265},   {12, 1256},   {17, 1279},
    {26, 1264},   {34, 1302},    {35, 1282},   {41, 1266},   {43, 1267},   {44, 1268},   {45, 1271},
    {47, 1281},   {49, 1263},    {58, 1253},   {93, 1284},   {94, 1299},   {95, 1300},   {102, 1244},
    {103, 1243},  {104, 1246},   {105, 1247},  {107, 1254},  {116, 1288},  {119, 1250},  {120, 1248},
    {121, 1249},  {122, 1251},   {125, 1297},  {126, 1298},  {133, 1245},  {140, 1306},  {141, 1305},
    {164, 1259},  {165, 1260},   {180, 61773}, {181, 41983}, {186, 47358}, {207, 59815}, {223, 81475},
    {247, 99707},
};
// These codes share the single text TEXT_RETRY. Some callers give a listed code its own text
// first, as UiErrorTextFromEvent does with 19 when entering a map.
constexpr u32 s_retryCodes[] = {3, 4, 10, 13, 15, 16, 19, 20, 24, 40, 42, 46, 48, 50, 56, 57, 72, 109, 127, 241};
constexpr u32 TEXT_RETRY = 1262;

// Ban texts by kind: permanent, and for a number of hours.
constexpr CodeText s_banPermanent[] = {{4, 1315},   {5, 1309},   {6, 1308},   {7, 1307},  {16, 1311}, {17, 1312},
                                       {18, 1313},  {19, 1314},  {20, 81870}, {26, 81875}, {27, 81874}, {29, 88053},
                                       {30, 88053}};
// Kinds missing from a table get its general text, TEXT_BAN_HOURS here and TEXT_BAN_PERMANENT
// above. Kinds 29 and 30 have the same text in both.
constexpr CodeText s_banHours[] = {{1, 1319},  {2, 1321},  {4, 1322},  {5, 1318},  {6, 1317},  {7, 1316},
                                   {10, 1320}, {12, 1324}, {13, 1325}, {14, 1326}, {15, 1327}, {16, 1328},
                                   {17, 1329}, {18, 1330}, {19, 1331}, {21, 1333}, {22, 1334}, {28, 85985},
                                   {29, 88053}, {30, 88053}};
constexpr u32 TEXT_BAN_NONE = 1271, TEXT_BAN_PERMANENT = 1310, TEXT_BAN_HOURS = 1323;
// This kind is special only for bans told in hours; a permanent one is not in s_banPermanent and
// gets the general permanent text.
constexpr u32 BAN_KIND_REVIEW = 25, TEXT_BAN_REVIEW = 79423, TEXT_BAN_REVIEW_NOTE = 81877;

// Store reason sub-codes → text ids, as runs {first sub-code, last sub-code, first text id}.
struct SubRun {
    // Both ends belong to the run, and the text ids rise in step with the sub-codes.
    u32 first, last, text;
};
// The runs must not overlap, because the search in UiErrorTextStore does not stop at a match and a
// later run would win. Sub-codes in the gaps, such as 1034 and 1035, have no text of their own and
// fall back to the text of the main code.
constexpr SubRun s_storeRuns[] = {
    {1001, 1008, 39379}, {1009, 1021, 39388}, {1022, 1022, 38529}, {1023, 1032, 39401}, {1036, 1049, 39411},
    {1051, 1071, 39425}, {1072, 1072, 40463}, {1073, 1078, 39446}, {1079, 1080, 38534}, {1081, 1082, 39452},
    {1083, 1087, 39372}, {1088, 1089, 39454}, {1090, 1090, 39377}, {1091, 1092, 39456}, {1093, 1093, 39378},
    {1094, 1110, 39458}, {1111, 1111, 39387}, {1112, 1125, 39475}, {1126, 1126, 40833}, {1129, 1129, 78168},
    {1131, 1131, 38529}, {1132, 1132, 77601}, {1133, 1133, 77643}, {1175, 1175, 58887}, {1187, 1187, 68153},
    {1188, 1188, 77602}, {1189, 1189, 81086}, {1190, 1203, 81326}, {1204, 1204, 81088}, {1205, 1238, 81340},
    {1239, 1240, 81089}, {1241, 1252, 81374}, {1253, 1253, 81091}, {1254, 1255, 81386}, {1256, 1257, 81092},
    {1258, 1288, 81388}, {1289, 1289, 81094}, {1290, 1296, 81419}, {1297, 1297, 81095}, {1298, 1322, 81426},
    {1323, 1323, 81096}, {1324, 1338, 81451}, {1339, 1339, 81087}, {1340, 1346, 81466},
};

u32 Lookup(const CodeText *table, u32 count, u32 code, u32 otherwise) {
    for (u32 i = 0; i < count; ++i) {
        if (table[i].code == code) return table[i].text;
    }
    return otherwise;
}

// A string id the string files can hold and the encoder does not refuse.
bool StringExists(u32 id) {
    // The range test comes first, so an id out of range does not index the bit table. A set bit
    // means refused: id 70 is bit 6 of word 2.
    return id < CONST_TEXT_STRINGS && !((ConstTextGetSecurityBits()[id / 32] >> (id % 32)) & 1);
}

// Null and all-zero addresses count as absent; a single non-zero byte makes one present.
bool AddressPresent(const ExeAddr *address) {
    if (!address) return false;
    const u8 *bytes = (const u8 *)address;
    for (u32 i = 0; i < sizeof(ExeAddr); ++i) {
        if (bytes[i]) return true;
    }
    return false;
}

// The address as a literal coded text; the buffer must outlive the encode of the text that takes it.
const TextCoded *AddressText(const ExeAddr &address, wchar (&buffer)[ADDRESS_CHARS]) {
    ExeAddrToString(address, buffer, ADDRESS_CHARS, EXE_ADDR_FORMAT_IP_PORT);
    return TextEncode(TEXT_LITERAL, {TextParamText(P_TEXT, buffer)});
}

// Record fields, read by offset: the record is the kind's completion record as the account client laid it.
u32 ReadU32(const void *record, size_t offset) {
    u32 v;
    // Copied rather than read through a cast, so the field needs no alignment. No length is
    // checked here: the record must be at least as long as UiErrorRecordBytes says for its kind.
    memcpy(&v, (const u8 *)record + offset, sizeof(v));
    return v;
}

ExeAddr ReadAddress(const void *record, size_t offset) {
    ExeAddr a;
    memcpy(&a, (const u8 *)record + offset, sizeof(a));
    return a;
}

// A wide string field of chars units, terminated within the copy whatever the record holds.
template <u32 N> void ReadString(const void *record, size_t offset, wchar (&out)[N]) {
    // Reads N - 1 units, so the buffer must be exactly one unit longer than the field; a larger
    // one would read into whatever follows it.
    memcpy(out, (const u8 *)record + offset, (N - 1) * sizeof(wchar));
    out[N - 1] = 0;
}

const TextCoded *NameText(u32 textId, const wchar *name) {
    return TextEncode(textId, {TextParamText(P_TEXT, name)});
}

// The login record's error text; *addressShown tells whether the territory text showed the address.
const TextCoded *LoginText(u32 code, const void *record, const ExeAddr &address, u32 *addressShown) {
    wchar email[GC_EMAIL_CHARS + 1];
    switch (code) {
    case 8:
        return UiErrorTextTerritory((i32)ReadU32(record, offsetof(GcLoginResult, territory)), &address, addressShown);
    case 18:
        return TextEncodeId(1280);
    case 21:
        ReadString(record, offsetof(GcLoginResult, email), email);
        return NameText(1277, email);
    case 32:
        return TextEncodeId(1261);
    // The record's banA is taken as the minutes and banB as the kind. Elsewhere code 45 goes
    // through s_codeTexts, which holds only the text for no remaining time.
    case 45:
        return UiErrorTextBan(ReadU32(record, offsetof(GcLoginResult, banA)), ReadU32(record, offsetof(GcLoginResult, banB)));
    case 128:
        return TextEncode(81872, {TextParamCoded(P_CODED1, TextEncodeId(81862))});
    case 224:
        return TextEncodeId(81871);
    case 225:
        return TextEncode(81873, {TextParamCoded(P_CODED1, TextEncodeId(81864))});
    case 226:
        return TextEncodeId(82873);
    case 227:
        return TextEncodeId(89055);
    case 244:
        ReadString(record, offsetof(GcLoginResult, email), email);
        return NameText(99708, email);
    case 249:
        return TextEncodeId(TEXT_UNKNOWN);
    default:
        return UiErrorTextForCode(code);
    }
}

// "\n\n[%d:%u:%u:%d]" with the login library's status words, when the first is not 0.
const TextCoded *AppendStatus(const TextCoded *text, const void *record) {
    u16 status[4];
    memcpy(status, (const u8 *)record + offsetof(GcLoginResult, portalStatus), sizeof(status));
    // A first word of 0 means there is no status to show, and the text goes back unchanged.
    if (!(i16)status[0]) return text;
    char narrow[64];
    // The first and last words are signed, the middle two unsigned: 0xFFFF, 2, 3, 0 prints as
    // [-1:2:3:0]. The longest result has 29 characters, well within the buffer.
    snprintf(narrow, sizeof(narrow), "\n\n[%d:%u:%u:%d]", (int)(i16)status[0], (unsigned)status[1],
             (unsigned)status[2], (int)(i16)status[3]);
    wchar wide[64];
    u32 i = 0;
    // Widens the characters one by one and stops a unit early to leave room for the terminator.
    for (; narrow[i] && i + 1 < arrsize(wide); ++i) wide[i] = (wchar)(u8)narrow[i];
    wide[i] = 0;
    return TextConcat(text, TextEncode(TEXT_LITERAL, {TextParamText(P_TEXT, wide)}));
}

// Codes 232 and 235 have a named text only for a paid rename. An id of 0 means no named text
// applies, and the name is then not read from the record.
const TextCoded *NamedResult(u32 code, const void *record, bool paid) {
    wchar name[GC_NAME_CHARS + 1];
    u32 id = 0;
    switch (code) {
    case 25: id = 1273; break;
    case 29: id = 1274; break;
    case 31: id = 1275; break;
    case 232: id = paid ? 88054 : 0; break;
    case 235: id = paid ? 87738 : 0; break;
    default: break;
    }
    if (!id) return UiErrorTextForCode(code);
    ReadString(record, offsetof(GcRenameResult, newName), name);
    return NameText(id, name);
}

} // namespace

// Tries the retry list, then the two codes whose text takes another coded text as its parameter,
// then the table. An unlisted code ends as TEXT_UNKNOWN, so callers need not check the code
// beforehand.
const TextCoded *UiErrorTextForCode(u32 code) {
    for (u32 retry : s_retryCodes) {
        if (retry == code) return TextEncodeId(TEXT_RETRY);
    }
    if (code == 128) return TextEncode(81872, {TextParamCoded(P_CODED1, TextEncodeId(81862))});
    if (code == 167) return TextEncode(31413, {TextParamCoded(P_CODED1, TextEncodeId(31412))});
    return TextEncodeId(Lookup(s_codeTexts, arrsize(s_codeTexts), code, TEXT_UNKNOWN));
}

// The bytes a record of this kind must have before it may go to UiErrorTextFromEvent, which takes
// no length. Keep it in step with the fields read there: a kind that starts reading more than the
// first word needs its own case here.
u32 UiErrorRecordBytes(u32 eventKind) {
    switch (eventKind) {
    case GC_EVENT_LOGIN: return sizeof(GcLoginResult);
    case GC_EVENT_CHANGE_EMAIL: return sizeof(GcChangeEmailResult);
    case GC_EVENT_PASSWORD_RESET: return sizeof(GcEmailResult);
    case 22: return 4 + sizeof(ExeAddr);
    case GC_EVENT_ENTER_MAP: return sizeof(GcEnterMapResult);
    case GC_EVENT_JOIN_GAME: return sizeof(GcJoinResult);
    case GC_EVENT_PLAY_CHARACTER: return sizeof(GcPlayResult);
    case GC_EVENT_RENAME:
    case GC_EVENT_PAID_RENAME: return sizeof(GcRenameResult);
    case GC_EVENT_STORE_RESULT:
    case GC_EVENT_STORE_PURCHASE:
    case GC_EVENT_STORE_SUBTOTAL: return 2 * sizeof(u32);
    default: return sizeof(u32);
    }
}

// Each kind picks its text and notes the server address its record carries; the common end then
// adds the address. The error code is the first word of the record for all kinds.
const TextCoded *UiErrorTextFromEvent(u32 eventKind, const void *record, u32 *errorCode) {
    ASSERTMSG(errorCode, "errorCode");
    ASSERT(record);
    const u32 code = ReadU32(record, 0);
    *errorCode = code;
    ExeAddr address = {};
    bool hasAddress = false;
    u32 addressShown = 0;
    const TextCoded *text = nullptr;
    wchar email[GC_EMAIL_CHARS + 1];
    switch (eventKind) {
    case GC_EVENT_LOGIN:
        address = ReadAddress(record, offsetof(GcLoginResult, gameServer));
        hasAddress = true;
        text = AppendStatus(LoginText(code, record, address, &addressShown), record);
        break;
    case GC_EVENT_CHANGE_EMAIL:
        // This 22 is an error code; the case 22 further down is an event kind.
        if (code == 22) {
            ReadString(record, offsetof(GcChangeEmailResult, newEmail), email);
            text = NameText(1270, email);
        } else {
            text = code == 70 ? TextEncodeId(1252) : UiErrorTextForCode(code);
        }
        break;
    case GC_EVENT_PASSWORD_RESET:
        if (code == 21 || code == 67) {
            ReadString(record, offsetof(GcEmailResult, email), email);
            text = NameText(code == 21 ? 1277 : 1278, email);
        } else {
            text = code == 68 ? TextEncodeId(1269) : UiErrorTextForCode(code);
        }
        break;
    case 22:
        address = ReadAddress(record, 4);
        hasAddress = true;
        text = UiErrorTextForCode(code);
        break;
    case GC_EVENT_ENTER_MAP:
        address = ReadAddress(record, offsetof(GcEnterMapResult, gameServer));
        hasAddress = true;
        // Must be tested before the general lookup, where 19 is one of the retry codes and would
        // lose the choice between the two texts.
        if (code == 19)
            text = TextEncodeId(ReadU32(record, offsetof(GcEnterMapResult, value12)) ? 1290 : 1289);
        else
            text = code == 33 ? TextEncodeId(1291) : UiErrorTextForCode(code);
        break;
    case GC_EVENT_JOIN_GAME:
        address = ReadAddress(record, offsetof(GcJoinResult, gameServer));
        hasAddress = true;
        text = UiErrorTextForCode(code);
        break;
    case GC_EVENT_PLAY_CHARACTER:
        address = ReadAddress(record, offsetof(GcPlayResult, gameServer));
        hasAddress = true;
        // The territory comes from the account client here, while a login takes it from its
        // record.
        text = code == 8 ? UiErrorTextTerritory((i32)GcGetHomeTerritory(), &address, &addressShown)
                         : UiErrorTextForCode(code);
        break;
    case GC_EVENT_RENAME:
        text = NamedResult(code, record, false);
        break;
    case GC_EVENT_PAID_RENAME:
        text = NamedResult(code, record, true);
        break;
    // Returns directly, because UiErrorTextStore sets the error code anew and adds the server
    // itself.
    case GC_EVENT_STORE_RESULT:
    case GC_EVENT_STORE_PURCHASE:
    case GC_EVENT_STORE_SUBTOTAL:
        return UiErrorTextStore(record, errorCode);
    default:
        text = UiErrorTextForCode(code);
        break;
    }
    // An address already shown in the territory text is withheld, or it would appear twice.
    return UiErrorAddServer(code, hasAddress && !addressShown ? &address : nullptr, text);
}

const TextCoded *UiErrorTextStore(const void *record, u32 *errorCode) {
    const u32 code = ReadU32(record, 0), sub = ReadU32(record, 4);
    *errorCode = code;
    switch (code) {
    case 173:
    case 174: {
        const u32 id = code == 173 ? 40825 : 41252;
        // When the string cannot be used, the fallback is TEXT_UNKNOWN, since neither 173 nor 174
        // has an entry in the tables.
        return UiErrorAddServer(code, nullptr, StringExists(id) ? TextEncodeId(id) : UiErrorTextForCode(code));
    }
    // For these two the reported error code joins both numbers: 175 with sub-code 1037 becomes
    // 1751037.
    case 175:
    case 179: {
        *errorCode = code * 10000 + sub;
        u32 id = 0;
        for (const SubRun &run : s_storeRuns) {
            // Sub-code 1037 lies in the run from 1036 to 1049 with first text 39411, which gives
            // 39411 + 1 = 39412.
            if (sub >= run.first && sub <= run.last) id = run.text + (sub - run.first);
        }
        // An id of 0 means that no run held the sub-code.
        const TextCoded *text = id && StringExists(id) ? TextEncodeId(id) : UiErrorTextForCode(code);
        return UiErrorAddServer(*errorCode, nullptr, text);
    }
    default:
        return UiErrorAddServer(code, nullptr, UiErrorTextForCode(code));
    }
}

const TextCoded *UiErrorTextBan(u32 minutes, u32 banKind) {
    if (!minutes) return TextEncodeId(TEXT_BAN_NONE);
    // Rounds up to whole hours, so 60 minutes give 1 and 61 give 2. The 64-bit sum keeps the added
    // 59 from wrapping for minutes near the top of the 32-bit range.
    const u64 rounded = ((u64)minutes + 59) / 60;
    const u32 hours = rounded ? (u32)rounded : 1;
    // 525540 minutes are 8759 hours and are still told in hours; one minute more rounds up to 8760
    // and counts as permanent.
    if (hours > HOURS_PER_YEAR)
        return TextEncodeId(Lookup(s_banPermanent, arrsize(s_banPermanent), banKind, TEXT_BAN_PERMANENT));
    // Handled apart from s_banHours because its text takes a coded note besides the number.
    if (banKind == BAN_KIND_REVIEW)
        return TextEncode(TEXT_BAN_REVIEW,
                          {TextParamCoded(P_CODED1, TextEncodeId(TEXT_BAN_REVIEW_NOTE)), TextParamNumber(P_NUMBER, hours)});
    return TextEncode(Lookup(s_banHours, arrsize(s_banHours), banKind, TEXT_BAN_HOURS), {TextParamNumber(P_NUMBER, hours)});
}

const TextCoded *UiErrorTextTerritory(i32 territory, const ExeAddr *address, u32 *addressShown) {
    const TextCoded *name = TextEncodeId(UiTerritoryGetNameId(territory));
    const TextCoded *region = TextEncodeId(TEXT_CHOOSE_REGION);
    if (AddressPresent(address)) {
        // Only ever set to 1 here and left alone otherwise, so the caller must start it at 0. It
        // may be null.
        if (addressShown) *addressShown = 1;
        wchar buffer[ADDRESS_CHARS];
        return TextEncode(TEXT_TERRITORY_AT, {TextParamCoded(P_CODED1, name),
                                              TextParamCoded(P_CODED2, AddressText(*address, buffer)),
                                              TextParamCoded(P_CODED3, region)});
    }
    return TextEncode(TEXT_TERRITORY, {TextParamCoded(P_CODED1, name), TextParamCoded(P_CODED2, region)});
}

// Wraps the text with up to two server addresses: the one given and, for a lost connection, the
// one the mission client reports. Without either the text is returned as it came. Each address has
// its own buffer because both may go into one message.
const TextCoded *UiErrorAddServer(u32 code, const ExeAddr *address, const TextCoded *text) {
    wchar first[ADDRESS_CHARS], second[ADDRESS_CHARS];
    const TextCoded *s = AddressPresent(address) ? AddressText(*address, first) : nullptr;
    const TextCoded *q = nullptr;
    if (code == GC_ERROR_CONNECTION_LOST) {
        ExeAddr last;
        g_missionCliSeam.Get()->missionCliGetServerAddress(&last);
        // The reported address is added only when it differs from the given one, and takes the
        // first place when none was given. A set first text implies that address is not null, so
        // the comparison is reached only with a valid pointer.
        if (AddressPresent(&last) && (!s || memcmp(&last, address, sizeof(last)))) {
            if (s)
                q = AddressText(last, second);
            else
                s = AddressText(last, first);
        }
    }
    if (s && q)
        return TextEncode(TEXT_SERVERS, {TextParamCoded(P_CODED1, text), TextParamCoded(P_CODED2, s), TextParamCoded(P_CODED3, q)});
    if (s) return TextEncode(TEXT_SERVER, {TextParamCoded(P_CODED1, text), TextParamCoded(P_CODED2, s)});
    return text;
}
