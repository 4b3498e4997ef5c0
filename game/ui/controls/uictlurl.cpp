/*
 * Supplies two kinds of link button, both built on the text button. The fixed-link class keeps a
 * table index in its class word, and that row gives both its caption and the address it opens. The
 * web link is an instance object holding a link type and values; messages replace that target, and
 * each replacement rebuilds the tooltip. Tooltip and press both take the address from the same
 * formatter, so they agree. The caption is set by its own message, so retargeting a web link
 * leaves its caption as it was.
 */
#include "game/ui/controls/uictlurl.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/text/text.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uiapi.h"
#include "game/ui/uitip.h"

#include <cstdio>
#include <cstring>

namespace {

// One fixed link: the address id to launch and the caption's text id. Captions repeat (13 serves
// both 27 and 32), so a link is identified by its row and not by its text.
struct UrlInfo {
    u32 urlId;
    u32 textId;
};
// The row order is the index callers pass in. Index 1 means {27, 13}, so inserting a row before it
// would make stored or hard-coded indices open a different address.
const UrlInfo s_urlInfo[UI_URL_LINKS] = {
    {26, 40153}, {27, 13},    {28, 14},    {29, 16},    {30, 15},    {31, 40153}, {32, 13},
    {33, 89069}, {34, 16},    {35, 15},    {36, 15},    {4, 12},     {8, 31412},  {17, 59044},
    {40, 87515}, {41, 87516}, {42, 87517}, {43, 87518}, {44, 87519}, {45, 87520}, {46, 87521},
    {47, 87522}, {48, 87523}, {49, 87524}, {50, 87524}, {51, 87523},
};
static_assert(arrsize(s_urlInfo) == UI_URL_LINKS);

constexpr u32 NOTIFY_PRESSED = 6;
constexpr u32 NOTIFY_CAPTION_DECODED = 8;

// ---- web link -------------------------------------------------------------------------------------------

constexpr u32 LINK_TYPES = 6; // also "none"
// Selects how Url() builds the address and how m_value is read. The values run from 0 to 5, which
// leaves LINK_TYPES (6) free to mean no link; Url() asserts against that value.
enum : u32 { LINK_URL, LINK_QUEST, LINK_GUILD, LINK_MAP, LINK_SKILL, LINK_PROFESSION };
constexpr u32 CHALLENGES = 1440;
constexpr u32 MISSION_MAPS = 2;
constexpr u32 MAP_KIND_EXPLORABLE = 2;
constexpr u32 URL_ID_GAME_PAGES = 20; // the wiki, whose page names the game objects
constexpr u32 URL_CHARS = 257;        // 256 characters and the terminator
constexpr u32 TEXT_EMPTY = 3;
constexpr u32 TIP_STYLE = 0x2000;

// The state behind one web link. Every change of target must end in RefreshTip(), because the
// tooltip is a finished text and does not follow the fields by itself.
class WebLink : public UiCtlInstance {
public:
    u32 m_pageIsAvailable = 1;
    u32 m_linkType = LINK_URL; // a new link leads to the product's home page
    // Stored with its terminator, so a name of 5 characters has a count of 6 and Ptr() can be used
    // as a string. Only SetGuild() fills it.
    TArray<wchar> m_guildName{128};
    // An address, quest, map, skill or profession id, depending on m_linkType; a guild link does
    // not read it.
    u32 m_value = URL_ID_PRODUCT_HOME;
    // Read for map links only: 0 selects the outpost page, anything else the mission or explorable
    // page.
    u32 m_value2 = 0;

    u32 Caption() const { return FrameGetChild(m_frameId, 0); }

    void OnCreate(void *) override {
        // The caption has to exist before RefreshTip() runs, since the tip is attached to child 0
        // and not to this frame.
        FrameCreate(m_frameId, 0x300, 0, CtlTextBtnProc, (void *)TextEncodeId(TEXT_EMPTY), nullptr);
        RefreshTip();
    }
    void OnLanguage(void *) override { RefreshTip(); }

    void Set(u32 type, u32 value, u32 value2) {
        // Guild links are set through SetGuild(), so changing from a guild to another type drops
        // the name here.
        if (type != m_linkType) m_guildName.Clear();
        m_linkType = type;
        m_value = value;
        m_value2 = value2;
        RefreshTip();
    }
    // Copies the name, so the link does not rely on the caller's buffer later. A null or empty
    // name is asserted against, because the page address is made from the name alone.
    void SetGuild(const wchar *name) {
        ASSERTMSG(name, "guildName");
        ASSERTMSG(name[0], "guildName[0]");
        m_linkType = LINK_GUILD;
        m_guildName.Clear();
        for (const wchar *p = name; *p; ++p) m_guildName.Add(*p);
        m_guildName.Add(0);
        RefreshTip();
    }

    // Writes the current target's address into url. A site link is formatted straight from its id;
    // the other types first build a page name, which is then appended through the game-pages
    // address. Quest 12, for example, gives the page "Game_link:Quest_12".
    void Url(char *url, u32 chars) const {
        ASSERTMSG(LINK_TYPES != m_linkType, "LINK_TYPES != m_linkType");
        char page[URL_CHARS] = "";
        switch (m_linkType) {
        case LINK_URL: UrlFormat(m_value, chars, url); break;
        case LINK_QUEST: snprintf(page, sizeof(page), "Game_link:Quest_%u", m_value); break;
        case LINK_GUILD: {
            ASSERTMSG(m_guildName.Count(), "charCount");
            // Spaces become underscores before encoding, so "Two Words" is encoded as "Two_Words".
            // The loop copies the stored terminator too, which keeps the result a valid string for
            // the UTF-8 step.
            TArray<wchar> underscored;
            for (u32 i = 0; i < m_guildName.Count(); ++i)
                underscored.Add(m_guildName[i] == ' ' ? (wchar)'_' : m_guildName[i]);
            TArray<char> utf8;
            utf8.SetCount(StrUtf8Bytes(underscored.Ptr()));
            StrToUtf8(utf8.Ptr(), underscored.Ptr(), utf8.Count());
            TArray<char> encoded;
            encoded.SetCount(UrlEncodedSize(utf8.Ptr()));
            UrlEncode(encoded.Ptr(), utf8.Ptr(), encoded.Count());
            snprintf(page, sizeof(page), "Guild:%s", encoded.Ptr());
            break;
        }
        case LINK_MAP: {
            // Map 12 with m_value2 0 gives "Game_link:Outpost_12". Otherwise the map's client data
            // decides between explorable and mission, and a map without client data counts as a
            // mission.
            const char *format = "Game_link:Outpost_%u";
            if (m_value2) {
                const ConstMissionClientData *data = ConstMissionGetClientData(m_value);
                format = data && data->kind == MAP_KIND_EXPLORABLE ? "Game_link:Explorable_%u"
                                                                   : "Game_link:Mission_%u";
            }
            snprintf(page, sizeof(page), format, m_value);
            break;
        }
        case LINK_SKILL: snprintf(page, sizeof(page), "Game_link:Skill_%u", m_value); break;
        case LINK_PROFESSION: snprintf(page, sizeof(page), "Game_link:Skills_for_profession_%u", m_value); break;
        default: break;
        }
        if (m_linkType != LINK_URL) UrlFormatPage(URL_ID_GAME_PAGES, page, chars, url);
        ASSERTMSG(url[0], "urlText[0]");
    }

    void RefreshTip() {
        char url[URL_CHARS];
        Url(url, URL_CHARS);
        char tip[URL_CHARS];
        UiCtlWebLinkGetTip(url, tip, URL_CHARS);
        // The address as a literal coded text.
        TArray<TextCoded> coded;
        // The tooltip procedure takes coded text, so the plain address is wrapped as a literal
        // between its opening code and two terminators. Characters below STRING_CHAR_FIRST are
        // replaced by spaces.
        coded.Add(CONCAT_LITERAL);
        wchar wide[URL_CHARS];
        StrFromUtf8(wide, tip, URL_CHARS);
        for (const wchar *p = wide; *p; ++p) coded.Add(*p >= STRING_CHAR_FIRST ? *p : (wchar)' ');
        coded.Add(TERM_INTERMEDIATE);
        coded.Add(TERM_FINAL);
        FrameSetTip(Caption(), TIP_STYLE, UiTipTextProc, coded.Ptr(), coded.Count() * sizeof(TextCoded));
    }

    void OnNotify(void *data) override {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode != 0) return;
        if (n.notifyId == NOTIFY_PRESSED) {
            // The address is built at the moment of the press, so it reflects the latest target.
            // The full address is launched, not the shortened tooltip text.
            char url[URL_CHARS];
            Url(url, URL_CHARS);
            UiLaunchUrlText(url);
        } else if (n.notifyId == NOTIFY_CAPTION_DECODED) {
            // The caption's decoded notification (8) reaches the owner under this class's own
            // number, 7, with value1 unchanged.
            FrameNotifyParent(m_frameId, UI_WEBLINK_NOTIFY_DECODED, n.value1, 0);
        }
    }

    void OnMeasure(void *data) override {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        FrameVec2 size = FrameMeasure(Caption(), {m.availWidth, m.availHeight});
        // With style 0x1000 the link asks for 8 more units of height than its caption measures;
        // the width stays the caption's.
        if (FrameTestStyles(m_frameId, 0x1000)) size.y += 8;
        *m.size = size;
    }
    void OnSize(void *data) override {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameRect margins{0, 0, size.clientWidth, size.clientHeight};
        FrameMarginsPlace(Caption(), 196, &margins, nullptr);
    }
};

} // namespace

void UiCtlWebLinkGetTip(const char *url, char *tip, u32 chars) {
    // With no room for even a terminator, tip is left unwritten.
    if (!chars) return;
    const char *start = StrCmpIA(url, "http://", 7) == 0 ? url + 7 : url;
    snprintf(tip, chars, "%s", start);
    if (UiIsWikiUrl(tip)) {
        if (char *slash = strchr(tip, '/')) *slash = 0;
    }
}

i32 UiCtlUrlProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        const u32 url = (u32)(unsigned_ptr)base.createParam;
        ASSERTMSG(url < arrsize(s_urlInfo), "url < arrsize(s_urlInfo)");
        *base.baseProc = CtlTextBtnProc;
        *base.baseCreateParam = (void *)TextEncodeId(s_urlInfo[url].textId);
        return 0;
    }
    case FRAME_MSG_CREATE:
        // The class word keeps the link index.
        *hdr.param = *(void **)data;
        // The message still goes on to the base, so the text button handles its own creation.
        break;
    case FRAME_MSG_NOTIFY_SELF: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // The class word is read on each press, so a link rebound by UI_URL_MSG_SET_LINK opens its
        // new address.
        if (n.notifyId == NOTIFY_PRESSED) UiLaunchUrl(s_urlInfo[(u32)(unsigned_ptr)*hdr.param].urlId);
        break;
    }
    case UI_URL_MSG_SET_LINK: {
        const u32 url = (u32)(unsigned_ptr)data;
        ASSERTMSG(url < arrsize(s_urlInfo), "url < arrsize(s_urlInfo)");
        *hdr.param = data;
        // The caption changes together with the class word; updating only one would show one link
        // and open another.
        CtlTextBtnSetCodedText(hdr.frameId, TextEncodeId(s_urlInfo[url].textId));
        return 0;
    }
    default: break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 UiCtlWebLinkProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UiCtlWebLinkInstanceProc(hdr, data, out);
}

i32 UiCtlWebLinkInstanceProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Meaningful only for messages whose data is a plain number. The guild, map and caption
    // messages carry a pointer and read data directly.
    const u32 value = (u32)(unsigned_ptr)data;
    switch (hdr.msgId) {
    case UI_WEBLINK_MSG_SET_URL:
        ASSERTMSG(value != URL_ID_NONE, "urlId != URL_ID_NONE");
        ASSERTMSG(value < URL_IDS, "urlId < URL_IDS");
        UiCtlInstanceFromMsg<WebLink>(hdr)->Set(LINK_URL, value, 0);
        return 0;
    case UI_WEBLINK_MSG_SET_QUEST:
        ASSERTMSG(value < CHALLENGES, "questId < CHALLENGES");
        UiCtlInstanceFromMsg<WebLink>(hdr)->Set(LINK_QUEST, value, 0);
        return 0;
    case UI_WEBLINK_MSG_SET_GUILD: UiCtlInstanceFromMsg<WebLink>(hdr)->SetGuild((const wchar *)data); return 0;
    case UI_WEBLINK_MSG_SET_MAP: {
        const UiWebLinkMap &map = *(const UiWebLinkMap *)data;
        ASSERTMSG(map.mapId < MISSIONS, "mapId < MISSIONS");
        ASSERTMSG(map.kind < MISSION_MAPS, "mapKind < MISSION_MAPS");
        // The kind travels as the second value, where Url() uses it to choose the page form.
        UiCtlInstanceFromMsg<WebLink>(hdr)->Set(LINK_MAP, map.mapId, map.kind);
        return 0;
    }
    case UI_WEBLINK_MSG_SET_SKILL:
        ASSERTMSG(value < SKILLS, "skillId < SKILLS");
        UiCtlInstanceFromMsg<WebLink>(hdr)->Set(LINK_SKILL, value, 0);
        return 0;
    case UI_WEBLINK_MSG_SET_PROFESSION:
        ASSERTMSG(value < CHAR_PROFESSIONS, "professionId < CHAR_PROFESSIONS");
        UiCtlInstanceFromMsg<WebLink>(hdr)->Set(LINK_PROFESSION, value, 0);
        return 0;
    case UI_WEBLINK_MSG_GET_TEXT: {
        TArray<wchar> &decodedText = *(TArray<wchar> *)out;
        wchar text[URL_CHARS];
        CtlTextBtnGetText(FrameGetChild(hdr.frameId, 0), text, URL_CHARS);
        // The caller's array is replaced, not appended to. The terminator is counted, so an empty
        // caption yields a count of 1.
        decodedText.Clear();
        for (const wchar *p = text; *p; ++p) decodedText.Add(*p);
        decodedText.Add(0);
        return 0;
    }
    case UI_WEBLINK_MSG_IS_AVAILABLE: {
        const WebLink *link = UiCtlInstanceFromMsg<WebLink>(hdr);
        ASSERTMSG(link->m_pageIsAvailable, "m_pageIsAvailable");
        *(int *)out = 1;
        return 0;
    }
    case UI_WEBLINK_MSG_SET_CAPTION:
        CtlTextBtnSetCodedText(FrameGetChild(hdr.frameId, 0), (const wchar *)data);
        return 0;
    default: break;
    }
    return UiCtlInstanceFrameProc<WebLink>(hdr, data, out);
}
