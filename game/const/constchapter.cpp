/*
 * Returns one of three text ids of a chapter, read from a single generated row with the chapter
 * number as its index.
 */
#include "game/const/constchapter.h"

#include "base/core/assert.h"

namespace {

// Declared ahead of the generated include, whose rows use it.
struct ConstChapterText {
    u32 title;
    u32 label;
    u32 name;
};

} // namespace

#include "game/const/constgen/constchapter.inc"

static_assert(arrsize(s_chapterText) == CHAPTERS);

u32 ConstChapterGetTitleText(u32 chapter) {
    ASSERT(chapter < CHAPTERS);
    return s_chapterText[chapter].title;
}

u32 ConstChapterGetLabelText(u32 chapter) {
    ASSERT(chapter < CHAPTERS);
    return s_chapterText[chapter].label;
}

u32 ConstChapterGetNameText(u32 chapter) {
    ASSERT(chapter < CHAPTERS);
    return s_chapterText[chapter].name;
}
