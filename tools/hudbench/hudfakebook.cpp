// The recording stand-ins of the book window's calls: book items' rows and bound pages, items' definitions
// and the player's items by definition, page texts by book item ("Title 3", "Missing 3", "Body 3" unless the
// state names a page without a body), book names "Book N"; the book requests are logged
// ("ItemCliBookInsertPage 9 31 2") and change nothing.
#include "base/rtl/file.h"
#include "engine/text/text.h"
#include "game/ui/uiseam.h"
#include "tools/hudbench/hudfake.h"

#include <string>

namespace {

HudFakeState::Book &Books() {
    return HudFake::State().book;
}

const wchar *Coded(const std::string &plain, std::u16string *keep) {
    keep->assign(plain.begin(), plain.end());
    return TextEncode(8, {TextParamText(7, keep->c_str())});
}

} // namespace

void HudFake::FillBook(UiItemCliProcs *items) {
    items->itemCliGetBook = [](u32 item) -> u32 {
        auto it = Books().books.find(item);
        return it == Books().books.end() ? 33 : it->second;
    };
    items->itemCliGetBookPageMask = [](u32 item) -> u32 {
        auto it = Books().masks.find(item);
        return it == Books().masks.end() ? 0 : it->second;
    };
    items->itemCliGetBookPage = [](u32 item, u32 column, ItemBookPage *page) {
        *page = {};
        if (!Books().books.count(item)) return false;
        static std::u16string s_texts[4];
        const std::string n = std::to_string(column + 1);
        page->texts[0] = Coded("Title " + n, &s_texts[0]);
        page->texts[1] = Books().noAbsentTitle ? nullptr : Coded("Missing " + n, &s_texts[1]);
        page->texts[2] = Books().noBody.count(column + 1) ? nullptr : Coded("Body " + n, &s_texts[2]);
        return true;
    };
    // Items the book state does not know answer as the merchants' stand-in installed before says.
    static auto s_otherDef = items->itemCliGetItemDef;
    s_otherDef = items->itemCliGetItemDef;
    items->itemCliGetItemDef = [](u32 item, u32 *def) {
        auto it = Books().defs.find(item);
        if (it == Books().defs.end()) return s_otherDef ? s_otherDef(item, def) : false;
        *def = it->second;
        return true;
    };
    items->itemCliInventoryFindNext = [](u32 def, u32 previous) -> u32 {
        // The player's items in id order.
        for (const auto &[item, itemDef] : Books().defs)
            if (itemDef == def && item > previous && Books().carried.count(item)) return item;
        return 0;
    };
    items->itemCliGetNameAndDetail = [](u32 item, u32, u32, u32, const wchar **name,
                                        const wchar **description) {
        static std::u16string s_name;
        if (name)
            *name = Books().books.count(item) ? Coded("Book " + std::to_string(item), &s_name) : nullptr;
        if (description) *description = nullptr;
    };
    items->itemCliBookAction = [](u32 book) {
        Calls().push_back("ItemCliBookAction " + std::to_string(book));
        return true;
    };
    items->itemCliBookInsertPage = [](u32 book, u32 pageItem, u32 page) {
        Calls().push_back("ItemCliBookInsertPage " + std::to_string(book) + " " + std::to_string(pageItem) +
                          " " + std::to_string(page));
        return true;
    };
    items->itemCliBookRemovePage = [](u32 book, u32 page, i32 bagSlot, u32 slot) {
        Calls().push_back("ItemCliBookRemovePage " + std::to_string(book) + " " + std::to_string(page) + " " +
                          std::to_string(bagSlot) + " " + std::to_string((i32)slot));
        return true;
    };
}

void HudFake::FillBookSounds(UiAvProcs *views) {
    views->avPlayCharSound = [](u32 agent, const wchar *file, u32 flags) {
        Calls().push_back("AvPlayCharSound " + std::to_string(agent) + " " +
                          std::to_string(ExtractArchiveFileId(file, nullptr)) + " " + std::to_string(flags));
    };
}
