/*
 * Turns link ids into web addresses, opens addresses in the browser and builds service host names.
 * A table gives each id a type and a piece of data; UrlFormatPage switches on the type, asks
 * ReadHost for the site and joins the parts, adding the language where the type calls for it. The
 * three opening functions all end in UrlOpenStringA, which checks the address before the shell
 * gets it. The current language is the only state kept between calls, and it starts at 0, English.
 */
#include "base/services/url.h"

#include "base/core/assert.h"
#include "base/os/osreg.h"
#include "base/os/osstr.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "platform/shell/pshell.h"

#include <atomic>
#include <cstdlib>

namespace {

// Atomic, so setting and reading it from different threads needs no lock. UrlSetLanguage stores
// nothing outside 0..10, which lets UrlFormatPage index the abbreviations without a check.
std::atomic<i32> s_language{0};

// Indexed by language number, so the order must agree with the LANGUAGE_ constants below.
const char *const s_languageAbbrev[URL_LANGUAGES] = {"en",  "kr",  "fr",  "de", "it", "es",
                                                     "cht", "chs", "jpn", "pl", "ru"};
// Names just the languages that have a support host of their own; the others share
// URL_HOST_SUPPORT_OTHER.
constexpr i32 LANGUAGE_FRENCH = 2, LANGUAGE_GERMAN = 3, LANGUAGE_ITALIAN = 4, LANGUAGE_SPANISH = 5,
              LANGUAGE_JAPANESE = 8;

// Where one host is looked up: env is the environment variable, value the registry value, fallback
// the built-in text. ReadHost indexes the table by UrlHost, so the rows must follow the order of
// that enum.
struct HostSetting {
    const char *env;
    const wchar *value;
    const char *fallback;
};
// Help and account sites use HTTPS, the other formatted sites HTTP; literal sites are whole addresses.
const HostSetting s_hosts[URL_HOSTS] = {
    {"TN_HOST_PRODUCT", u"HostProduct", "http://www.tarnhollow.com"},
    {"TN_HOST_ACCOUNT", u"HostAccount", "https://account.tarnhollow.com"},
    {"TN_HOST_HELP", u"HostHelp", "https://help.tarnhollow.com"},
    {"TN_HOST_WIKI", u"HostWiki", "http://wiki.tarnhollow.com"},
    {"TN_HOST_STORE", u"HostStore", "https://store.tarnhollow.com"},
    {"TN_HOST_SECURE", u"HostSecure", "https://secure.kestrova.com"},
    {"TN_HOST_OTHER", u"HostOther", "http://www.kestrova.com"},
    {"TN_HOST_SUPPORT_FR", u"HostSupportFr", "http://fr.support.tarnhollow.com"},
    {"TN_HOST_SUPPORT_DE", u"HostSupportDe", "http://de.support.tarnhollow.com"},
    {"TN_HOST_SUPPORT_IT", u"HostSupportIt", "http://it.support.tarnhollow.com"},
    {"TN_HOST_SUPPORT_ES", u"HostSupportEs", "http://es.support.tarnhollow.com"},
    {"TN_HOST_SUPPORT_JPN", u"HostSupportJpn", "http://jp.support.tarnhollow.com"},
    {"TN_HOST_SUPPORT_OTHER", u"HostSupport", "http://support.tarnhollow.com"},
    {"TN_HOST_DNS_SERVICE", u"HostDnsService", "tarnhollow.com"},
    {"TN_HOST_DNS_PLATFORM", u"HostDnsPlatform", "kestrova.net"},
};

// One link. The type decides where data goes in the address, as a path, an article name or a news
// number; host is read for literal entries alone.
struct UrlEntry {
    u32 type;
    const char *data;
    u32 host; // literal addresses: the site the data is a page of
};
// One past the last host, so it must not reach ReadHost. The non-literal types ignore the field,
// and id 0, a literal that carries it, is ruled out by the first assertion in UrlFormatPage.
constexpr u32 NO_HOST = URL_HOSTS;

// The link id is the index, so moving a row changes what existing ids open. A row left off the end
// would still compile, as a zeroed entry with a null data pointer.
const UrlEntry s_urls[URL_IDS] = {
    /* 0 */ {URL_TYPE_LITERAL, "", NO_HOST},
    /* 1 */ {URL_TYPE_HELP, "3d-init-failure", NO_HOST},
    /* 2 */ {URL_TYPE_HELP, "unsupported-hardware", NO_HOST},
    /* 3 */ {URL_TYPE_WIKI, "List_of_fansites", NO_HOST},
    /* 4 */ {URL_TYPE_PRODUCT_PAGE, "", NO_HOST},
    /* 5 */ {URL_TYPE_WIKI, "Category:Guides", NO_HOST},
    /* 6 */ {URL_TYPE_HELP, "graphics-driver-failure", NO_HOST},
    /* 7 */ {URL_TYPE_HELP, "hardware-failure", NO_HOST},
    /* 8 */ {URL_TYPE_HELP, "networknews", NO_HOST},
    /* 9 */ {URL_TYPE_HELP, "new-player-faq", NO_HOST},
    /* 10 */ {URL_TYPE_LITERAL, "", URL_HOST_ACCOUNT},
    /* 11 */ {URL_TYPE_ACCOUNT_PAGE, "password-reset", NO_HOST},
    /* 12 */ {URL_TYPE_LITERAL, "modals/change-pw", URL_HOST_ACCOUNT},
    /* 13 */ {URL_TYPE_HELP, "blocked-region", NO_HOST},
    /* 14 */ {URL_TYPE_HELP, "gold-buying", NO_HOST},
    /* 15 */ {URL_TYPE_LITERAL, "hc/en-us/articles/360001804087", URL_HOST_HELP},
    /* 16 */ {URL_TYPE_HELP, "open-proxy", NO_HOST},
    /* 17 */ {URL_TYPE_LITERAL, "hc", URL_HOST_HELP},
    /* 18 */ {URL_TYPE_SUPPORT, "", NO_HOST},
    /* 19 */ {URL_TYPE_WIKI, "Game_updates", NO_HOST},
    /* 20 */ {URL_TYPE_WIKI, "", NO_HOST},
    /* 21 */ {URL_TYPE_NEWS, "2", NO_HOST},
    /* 22 */ {URL_TYPE_NEWS, "4", NO_HOST},
    /* 23 */ {URL_TYPE_NEWS, "5", NO_HOST},
    /* 24 */ {URL_TYPE_NEWS, "1", NO_HOST},
    /* 25 */ {URL_TYPE_NEWS, "3", NO_HOST},
    /* 26 */ {URL_TYPE_LITERAL, "support/account_create-chs.html", URL_HOST_PRODUCT},
    /* 27 */ {URL_TYPE_LITERAL, "support/account_create-jpn.html", URL_HOST_PRODUCT},
    /* 28 */ {URL_TYPE_LITERAL, "support/account_create-kr.html", URL_HOST_PRODUCT},
    /* 29 */ {URL_TYPE_LITERAL, "", URL_HOST_STORE},
    /* 30 */ {URL_TYPE_LITERAL, "support/account_create-cht.html", URL_HOST_PRODUCT},
    /* 31 */ {URL_TYPE_LITERAL, "support/account_edit-chs.html", URL_HOST_PRODUCT},
    /* 32 */ {URL_TYPE_LITERAL, "support/account_edit-jpn.html", URL_HOST_PRODUCT},
    /* 33 */ {URL_TYPE_LITERAL, "cgi-bin/accountManagement.pl", URL_HOST_SECURE},
    /* 34 */ {URL_TYPE_LITERAL, "support/account_edit-lumenet.html", URL_HOST_PRODUCT},
    /* 35 */ {URL_TYPE_LITERAL, "support/account_edit-cht.html", URL_HOST_PRODUCT},
    /* 36 */ {URL_TYPE_LITERAL, "support/account_edit_password-cht.html", URL_HOST_PRODUCT},
    /* 37 */ {URL_TYPE_LITERAL, "login", URL_HOST_SECURE},
    /* 38 */ {URL_TYPE_LITERAL, "", URL_HOST_OTHER},
    /* 39 */ {URL_TYPE_HELP, "articles/115015910888-Error-Code-45", NO_HOST},
    /* 40 */ {URL_TYPE_NEWS_ANY, "11", NO_HOST},
    /* 41 */ {URL_TYPE_NEWS_ANY, "12", NO_HOST},
    /* 42 */ {URL_TYPE_NEWS_ANY, "13", NO_HOST},
    /* 43 */ {URL_TYPE_NEWS_ANY, "14", NO_HOST},
    /* 44 */ {URL_TYPE_NEWS_ANY, "15", NO_HOST},
    /* 45 */ {URL_TYPE_NEWS_ANY, "16", NO_HOST},
    /* 46 */ {URL_TYPE_NEWS_ANY, "17", NO_HOST},
    /* 47 */ {URL_TYPE_NEWS_ANY, "18", NO_HOST},
    /* 48 */ {URL_TYPE_LITERAL, "", URL_HOST_STORE},
    /* 49 */ {URL_TYPE_NEWS_ANY, "20", NO_HOST},
    /* 50 */ {URL_TYPE_NEWS_ANY, "21", NO_HOST},
    /* 51 */ {URL_TYPE_NEWS_ANY, "23", NO_HOST},
};

// A host as configured: the environment, the user's registry folder, the built-in default.
void ReadHost(u32 host, char *dst, u32 chars) {
    // Nothing is cached: each call looks at the environment and the registry again, so a changed
    // setting takes effect with the next link.
    const HostSetting &s = s_hosts[host];
    const char *env = getenv(s.env);
    // A variable set to an empty string counts as unset and lets the registry have its say.
    if (env && *env) {
        StrCopyA(dst, env, chars);
        return;
    }
    // Starts empty, so a key that cannot be opened leads to the fallback below.
    wchar value[256] = {};
    if (OsRegKey key = OsRegOpenKey(OS_REG_USER, OS_REG_PROGRAM_KEY, OS_REG_READ)) {
        OsRegGetString(key, s.value, arrsize(value), value);
        OsRegCloseKey(key);
    }
    if (value[0]) {
        StrToUtf8(dst, value, chars);
    } else {
        StrCopyA(dst, s.fallback, chars);
    }
}

} // namespace

void UrlSetLanguage(i32 language) {
    // An unknown language becomes 0 rather than an error: both -1 and 11 select English.
    s_language = language >= 0 && language < URL_LANGUAGES ? language : 0;
}

i32 UrlGetLanguage() {
    return s_language;
}

const char *UrlGetLanguageAbbrev(i32 language) {
    // Works on the argument, not the current language, with the same fall back to 0. The result
    // points to a string literal, which the caller must not free.
    return s_languageAbbrev[language >= 0 && language < URL_LANGUAGES ? language : 0];
}

u32 UrlGetType(u32 urlId) {
    // Id 0 is accepted here, although UrlFormatPage rejects it.
    ASSERT(urlId < arrsize(s_urls));
    return s_urls[urlId].type;
}

const char *UrlGetHostSettingName(u32 host) {
    ASSERT(host < URL_HOSTS);
    // Gives the environment variable's name; the registry value has a different one.
    return s_hosts[host].env;
}

// The checked way into ReadHost, which itself tests neither the host index nor the buffer.
void UrlGetHost(u32 host, char *dst, u32 chars) {
    ASSERT(host < URL_HOSTS);
    ASSERT(dst && chars);
    ReadHost(host, dst, chars);
}

// Only wiki links use pageName. Literal, help and URL_TYPE_NEWS entries assert that it is empty,
// and the remaining types ignore it.
void UrlFormatPage(u32 urlId, const char *pageName, u32 chars, char *buffer) {
    ASSERT(urlId != URL_ID_NONE);
    ASSERT(urlId < arrsize(s_urls));
    ASSERT(pageName);
    ASSERT(buffer);
    ASSERT(chars > 0);
    const UrlEntry &entry = s_urls[urlId];
    const char *language = s_languageAbbrev[s_language];
    char site[256];
    switch (entry.type) {
    case URL_TYPE_PRODUCT_PAGE:
        ReadHost(URL_HOST_PRODUCT, site, arrsize(site));
        // Without data its slash must go too, or the address would have two in a row before the
        // language.
        if (entry.data[0]) {
            StrPrintfA(buffer, chars, "%s/%s/%s", site, entry.data, language);
        } else {
            StrPrintfA(buffer, chars, "%s/%s", site, language);
        }
        break;
    case URL_TYPE_ACCOUNT_PAGE:
        ReadHost(URL_HOST_ACCOUNT, site, arrsize(site));
        StrPrintfA(buffer, chars, "%s/%s", site, entry.data);
        break;
    case URL_TYPE_NEWS:
    case URL_TYPE_NEWS_ANY:
        if (entry.type == URL_TYPE_NEWS) ASSERT(!pageName[0]);
        ReadHost(URL_HOST_PRODUCT, site, arrsize(site));
        // Data is the news number here: id 21 in German carries id=2 and lang=de.
        StrPrintfA(buffer, chars, "%s/herald/default.php?id=%s&lang=%s", site, entry.data, language);
        break;
    case URL_TYPE_LITERAL:
        ASSERT(!pageName[0]);
        ReadHost(entry.host, site, arrsize(site));
        StrPrintfA(buffer, chars, "%s/%s", site, entry.data);
        break;
    case URL_TYPE_HELP:
        ASSERT(!pageName[0]);
        ReadHost(URL_HOST_HELP, site, arrsize(site));
        // Language 0 is written as en-us instead of its abbreviation en; the others use theirs, so
        // French gives hc/fr.
        StrPrintfA(buffer, chars, "%s/hc/%s/%s", site, s_language == 0 ? "en-us" : language, entry.data);
        break;
    case URL_TYPE_WIKI: {
        // The caller's page wins over the table's, which is how UrlFormatWikiSearch puts its query
        // behind wiki/.
        const char *page = pageName[0] ? pageName : entry.data[0] ? entry.data : "Main_Page";
        ReadHost(URL_HOST_WIKI, site, arrsize(site));
        StrPrintfA(buffer, chars, "%s/wiki/%s", site, page);
        break;
    }
    case URL_TYPE_SUPPORT: {
        u32 host;
        switch (s_language) {
        case LANGUAGE_FRENCH: host = URL_HOST_SUPPORT_FR; break;
        case LANGUAGE_GERMAN: host = URL_HOST_SUPPORT_DE; break;
        case LANGUAGE_ITALIAN: host = URL_HOST_SUPPORT_IT; break;
        case LANGUAGE_SPANISH: host = URL_HOST_SUPPORT_ES; break;
        case LANGUAGE_JAPANESE: host = URL_HOST_SUPPORT_JPN; break;
        default: host = URL_HOST_SUPPORT_OTHER; break;
        }
        // A support address is the host alone, with no path to add, so it goes straight into the
        // caller's buffer.
        ReadHost(host, buffer, chars);
        break;
    }
    default: FATAL("unknown link type");
    }
}

void UrlFormat(u32 urlId, u32 chars, char *buffer) {
    UrlFormatPage(urlId, "", chars, buffer);
}

void UrlFormatWikiSearch(const wchar *searchText, u32 chars, char *buffer) {
    ASSERT(searchText);
    ASSERT(searchText[0]);
    char utf8[256];
    StrToUtf8(utf8, searchText, arrsize(utf8));
    // Room for the worst case, three characters for every byte and a terminator, 3 * 256 + 1 =
    // 769, so the encoding step cannot cut the text.
    char encoded[3 * arrsize(utf8) + 1];
    UrlEncode(encoded, utf8, arrsize(encoded));
    char page[256];
    StrPrintfA(page, arrsize(page), "?search=%s", encoded);
    // The page begins with a question mark, so the search becomes the query of the wiki address.
    UrlFormatPage(URL_ID_WIKI_SEARCH, page, chars, buffer);
}

char *UrlEncode(char *buffer, const char *text, u32 chars) {
    ASSERT(buffer);
    ASSERT(text);
    ASSERT(chars);
    static const char hex[] = "0123456789ABCDEF";
    u32 used = 0;
    // Bytes are read as unsigned because hex is indexed by their upper half: a UTF-8 byte 0xC3
    // gives 12 and 3, written %C3, where a signed char could give a negative index.
    for (const u8 *p = (const u8 *)text; *p; ++p) {
        u8 c = *p;
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        u32 need = plain || c == ' ' ? 1 : 3;
        // The test is >= to keep one place for the terminator. With chars 4, an escape of three
        // still fits; with chars 3, none of it is written and the result is empty.
        if (used + need >= chars) break;
        if (plain) {
            buffer[used++] = (char)c;
        } else if (c == ' ') {
            buffer[used++] = '+';
        } else {
            buffer[used++] = '%';
            buffer[used++] = hex[c >> 4];
            buffer[used++] = hex[c & 15];
        }
    }
    buffer[used] = 0;
    return buffer;
}

u32 UrlEncodedSize(const char *text) {
    ASSERT(text);
    // Assumes that every byte becomes an escape: three bytes of text give 3 * 3 + 1 = 10.
    return StrLenA(text) * 3 + 1;
}

bool UrlOpen(u32 urlId) {
    char url[256];
    UrlFormat(urlId, arrsize(url), url);
    // Links from the table pass the same check as outside addresses, because their host may come
    // from the environment or the registry.
    return UrlOpenStringA(url);
}

bool UrlOpenStringA(const char *url) {
    ASSERT(url);
    ASSERT(url[0]);
    // Only web pages: a configured or composed address with another scheme (file:, a program) or control
    // characters is never handed to the shell.
    // An address may carry a sign-in token in its query: the lines that show one are secret.
    if (!PsIsWebAddress(url)) {
        // The precision limits the logged address to its first 200 characters.
        LogPrintfA(2 | LOG_SECRET, "UrlOpen: refused address '%.200s'", url);
        return false;
    }
    if (!PsOpenUrl(url)) {
        LogPrintfA(2 | LOG_SECRET, "UrlOpen: unable to open '%.200s'", url);
        return false;
    }
    // Says that PsOpenUrl reported success, not that the page loaded.
    return true;
}

bool UrlOpenString(const wchar *url) {
    ASSERT(url);
    ASSERT(url[0]);
    char narrow[1024];
    StrToUtf8(narrow, url, arrsize(narrow));
    // A cut address is not the address asked for.
    if (StrUtf8Bytes(url) > arrsize(narrow)) {
        // The address is left out of this message, so the line does not need LOG_SECRET.
        LogPrintfA(2, "UrlOpen: address too long");
        return false;
    }
    return UrlOpenStringA(narrow);
}

u32 DnsNameFormat(u32 dnsBase, const wchar *prefix, u32 number, i32 instance, u32 dstChars, wchar *dst,
                  u32 flags) {
    ASSERTMSG(dnsBase < 2, "(unsigned)dnsBase < arrsize(s_dnsBaseNames)");
    ASSERT(prefix);
    ASSERT(dst && dstChars);
    // The instance part keeps at most three characters: the point and two digits.
    wchar instancePart[4] = {};
    // Left empty when the instance is not shown, so the format below needs no second case.
    if (instance != 1 || (flags & DNS_NAME_FORCE_INSTANCE)) StrPrintf(instancePart, 4, u".%d", instance);
    char base[256];
    // The base domain is a host setting like the web sites, so the environment or registry can
    // replace it.
    ReadHost(dnsBase == 0 ? URL_HOST_DNS_SERVICE : URL_HOST_DNS_PLATFORM, base, arrsize(base));
    // The base is a narrow string in a wide format, hence %S for it and %s for the wide parts.
    StrPrintf(dst, dstChars, u"%s%u%s.%S%s", prefix, number, instancePart, base,
              (flags & DNS_NAME_FQDN) ? u"." : u"");
    // Measured from the buffer, so a name cut to dstChars reports the length it really has.
    return StrLen(dst);
}
