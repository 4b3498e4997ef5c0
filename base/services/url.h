// Web links and service host names: the table of the pages the client opens (help articles, the account
// site, the wiki, news, the store), formatted for the current language, percent-encoding for queries,
// opening an address in the user's browser, and the names of service hosts built from a prefix and a
// number.
//
// The hosts are settings: each is read from its environment variable, else from the user's program
// registry folder, else its built-in default (see UrlGetHost).
#pragma once

#include "base/core/types.h"

// Languages 0..10; the current one picks the abbreviation links carry.
constexpr i32 URL_LANGUAGES = 11;
void UrlSetLanguage(i32 language);
i32 UrlGetLanguage();
const char *UrlGetLanguageAbbrev(i32 language);

constexpr u32 URL_ID_NONE = 0;
constexpr u32 URL_IDS = 52;
// Link ids the code names.
constexpr u32 URL_ID_PRODUCT_HOME = 4, URL_ID_PASSWORD_RESET = 11, URL_ID_SUPPORT = 18,
              URL_ID_WIKI_SEARCH = 20;

// Link types: how an entry builds its address.
enum UrlType : u32 {
    URL_TYPE_PRODUCT_PAGE = 0, // product site [/ data] / language
    URL_TYPE_ACCOUNT_PAGE = 1, // account site / data
    URL_TYPE_NEWS = 2,         // product site /herald/default.php?id=data&lang=language; no page name
    URL_TYPE_LITERAL = 3,      // a whole address; no page name
    URL_TYPE_HELP = 4,         // help site /hc/ locale / data; no page name
    URL_TYPE_WIKI = 5,         // wiki site /wiki/ page (the caller's, else data, else Main_Page)
    URL_TYPE_SUPPORT = 6,      // the support address of the language
    URL_TYPE_NEWS_ANY = 7,     // as URL_TYPE_NEWS, page names not checked
};
u32 UrlGetType(u32 urlId);

// The configured hosts (web sites with their scheme, no trailing '/'; the two service domains bare).
enum UrlHost : u32 {
    URL_HOST_PRODUCT,
    URL_HOST_ACCOUNT,
    URL_HOST_HELP,
    URL_HOST_WIKI,
    URL_HOST_STORE,
    URL_HOST_SECURE,     // the publisher's secure site
    URL_HOST_OTHER,      // another product's site
    URL_HOST_SUPPORT_FR, // support addresses by language
    URL_HOST_SUPPORT_DE,
    URL_HOST_SUPPORT_IT,
    URL_HOST_SUPPORT_ES,
    URL_HOST_SUPPORT_JPN,
    URL_HOST_SUPPORT_OTHER,
    URL_HOST_DNS_SERVICE,  // the maker's service domain (DNS base 0)
    URL_HOST_DNS_PLATFORM, // the publisher's platform domain (DNS base 1)
    URL_HOSTS
};
// The environment variable and registry value naming a host, and the host as configured now.
const char *UrlGetHostSettingName(u32 host);
void UrlGetHost(u32 host, char *dst, u32 chars);

// The address of a link (the id 1..51) in the buffer of chars narrow characters, cut when longer and
// always terminated. UrlFormat is UrlFormatPage with an empty page name.
void UrlFormatPage(u32 urlId, const char *pageName, u32 chars, char *buffer);
void UrlFormat(u32 urlId, u32 chars, char *buffer);
// The wiki's search page for the (non-empty) text.
void UrlFormatWikiSearch(const wchar *searchText, u32 chars, char *buffer);

// Percent-encoding for a query: A-Z, a-z, 0-9 and '_' stay, a blank becomes '+', every other byte %XX.
// Stops before an escape that would not fit whole; always terminated.
char *UrlEncode(char *buffer, const char *text, u32 chars);
// A size that always holds the encoded text.
u32 UrlEncodedSize(const char *text);

// Opening in the user's browser; nothing waits for it. Only http and https addresses without blanks or
// control characters are opened: anything else is logged and refused (false).
bool UrlOpen(u32 urlId);
bool UrlOpenStringA(const char *url);
bool UrlOpenString(const wchar *url);

// Flags of DnsNameFormat.
constexpr u32 DNS_NAME_FQDN = 1;           // a trailing '.'
constexpr u32 DNS_NAME_FORCE_INSTANCE = 2; // the instance even when it is 1
// prefix + number [+ "." instance] + "." + base domain [+ "."]; the characters written.
u32 DnsNameFormat(u32 dnsBase, const wchar *prefix, u32 number, i32 instance, u32 dstChars, wchar *dst,
                  u32 flags);
