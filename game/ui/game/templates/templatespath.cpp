// The paths and chat links of the template dialogs: a typed name joined to the list's folder in a bounded
// buffer, and a template's link with the characters that would end it taken out of its name. Outside bytes
// (typed names, file names) pass through here; the template path fuzz target runs them.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "game/mission/account/accttemplstore.h"
#include "game/ui/game/templates/templateshelpers.h"

bool TemplatesJoinPath(const wchar *folder, const wchar *name, wchar *path) {
    ASSERTMSG(path, "path");
    path[0] = 0;
    // The list's folders start with a backslash for the type's folder itself; the store names its templates
    // relative to that folder, without it.
    if (folder && *folder == u'\\') ++folder;
    const u32 folderChars = folder ? StrLen(folder) : 0, nameChars = name ? StrLen(name) : 0;
    if (folderChars + nameChars >= ACCOUNT_TEMPLATE_PATH_CHARS) {
        LogPrintfA(2, "Templates: a path of %u characters is too long", folderChars + nameChars);
        return false;
    }
    for (u32 i = 0; i < folderChars; ++i) path[i] = folder[i];
    for (u32 i = 0; i < nameChars; ++i) path[folderChars + i] = name[i];
    path[folderChars + nameChars] = 0;
    return true;
}

void TemplatesLinkText(const wchar *name, const wchar *code, TArray<wchar> *link) {
    ASSERTMSG(link, "link");
    link->Clear();
    link->Add(u'[');
    u32 dropped = 0;
    for (const wchar *c = name; c && *c; ++c) {
        if (*c == u'[' || *c == u']' || *c == u';') {
            ++dropped;
            continue;
        }
        link->Add(*c);
    }
    if (dropped) LogPrintfA(2, "Templates: %u characters of a link's name would end the link", dropped);
    link->Add(u';');
    for (const wchar *c = code; c && *c; ++c) link->Add(*c);
    link->Add(u']');
    link->Add(0);
}
