// libFuzzer target of the template dialogs' paths and links: the input as a folder and a typed name (UTF-16,
// split at the first zero word) through the bounded join and the chat link. A joined path fits its buffer
// and is the folder (without the leading backslash of the type's folder) followed by the name; a path too
// long is empty; a link is "[", the name without '[', ']' and ';', ";", the code, "]". Nothing may crash,
// assert or leak.
#include "game/mission/account/accttemplstore.h"
#include "game/ui/game/templates/templateshelpers.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 2048) return 0;
    std::u16string folder, name;
    bool inName = false;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t c = (char16_t)(data[i] | data[i + 1] << 8);
        if (!c && !inName) {
            inName = true;
            continue;
        }
        if (!c) break;
        (inName ? name : folder) += c;
    }
    wchar path[ACCOUNT_TEMPLATE_PATH_CHARS];
    const std::u16string relative = !folder.empty() && folder[0] == u'\\' ? folder.substr(1) : folder;
    if (TemplatesJoinPath(folder.c_str(), name.c_str(), path)) {
        if (relative + name != std::u16string(path)) abort();
    } else if (path[0] || relative.size() + name.size() < ACCOUNT_TEMPLATE_PATH_CHARS) {
        abort();
    }
    TArray<wchar> link;
    TemplatesLinkText(name.c_str(), u"OQcT", &link);
    const std::u16string text(link.Ptr());
    std::u16string expected = u"[";
    for (char16_t c : name)
        if (c != u'[' && c != u']' && c != u';') expected += c;
    expected += u";OQcT]";
    if (text != expected) abort();
    return 0;
}
