// The sample content and the start-up manifest agree: the interface reads its art and its fonts at start,
// before it could wait for a download, so the start-up download must fetch every such file the content
// holds. Its string files too: a text whose file is missing is fetched on demand, behind whatever the
// background download has asked for, so a window opened in the pregame (the options) would stand without
// its labels for seconds.
#include "game/const/constfont.h"
#include "game/const/constmanifest.h"
#include "tools/uicontent/uicontent.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace uicontentmanifest_test {

namespace {

TEST(UiContentManifest, TheStartUpManifestListsEveryArtFileFontStringFileAndTheForms) {
    u32 count = 0;
    const u32 *ids = ConstManifestGetFileIds(0, &count);
    const std::set<u32> startUp(ids, ids + count);
    std::set<u32> read = {UI_CONTENT_FORM_FILE_ID};
    for (const UiContentArt &art : UiContentArtTable()) read.insert(art.fileId);
    for (u32 id = 0; id < CONST_FONTS; ++id) {
        const ConstFont *font = ConstFontGet(id);
        if (font->glyphFiles[0] && font->glyphFiles[0]->fileId) read.insert(font->glyphFiles[0]->fileId);
    }
    for (const auto &[id, bytes] : UiContentStringFiles()) read.insert(id);
    std::string missing;
    for (u32 id : read) {
        if (!startUp.count(id)) missing += " " + std::to_string(id);
    }
    // The line game/const/data/account.txt needs for them.
    EXPECT_TRUE(missing.empty()) << "manifestfile 0" << missing;
}

} // namespace

} // namespace uicontentmanifest_test
