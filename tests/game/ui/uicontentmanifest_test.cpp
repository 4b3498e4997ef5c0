// The sample content and the start-up manifest agree: the interface reads its art and its fonts at start,
// before it could wait for a download, so the start-up download must fetch every such file the content
// holds. Its English string files too: a text whose file is missing is fetched on demand, behind whatever the
// background download has asked for, so a window opened in the pregame (the options) would stand without
// its labels for seconds.
#include "game/const/constfont.h"
#include "game/const/constmanifest.h"
#include "game/const/consttext.h"
#include "tools/uicontent/uicontent.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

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
    // The English string files: the other languages' files, which hold only each language's own name, come
    // when a list of languages is shown (their scripts' glyph ranges are not in the sample content).
    const std::map<u32, std::vector<u8>> strings = UiContentStringFiles();
    const ConstFileId *const *english = ConstTextGetFileIds(0);
    for (u32 i = 0; i < CONST_TEXT_FILES; ++i) {
        if (english[i] && strings.count(english[i]->fileId)) read.insert(english[i]->fileId);
    }
    std::string missing;
    for (u32 id : read) {
        if (!startUp.count(id)) missing += " " + std::to_string(id);
    }
    // The line game/const/data/account.txt needs for them.
    EXPECT_TRUE(missing.empty()) << "manifestfile 0" << missing;
}

} // namespace

} // namespace uicontentmanifest_test
