// The General page's children (DlgOptGeneralProc is declared with the other pages).
#pragma once

#include "base/core/types.h"

enum : u32 {
    DLG_GENERAL_CHILD_CLOCK = 4,
    DLG_GENERAL_CHILD_KOREAN_RATINGS = 9, // only for the home territory 1
    DLG_GENERAL_CHILD_HEADER = 29,
    DLG_GENERAL_CHILD_LANGUAGES = 30,
    DLG_GENERAL_CHILD_LANGUAGES_AUDIO = 31,
    DLG_GENERAL_CHILD_FILTER = 32,
    DLG_GENERAL_CHILD_FLOATER_SCALE = 33,
    DLG_GENERAL_CHILD_CAMERA_FOV = 34,
    DLG_GENERAL_CHILD_CAMERA_ROTATE = 35,
};
// The speech list's first item: speech follows the text language.
constexpr u32 DLG_GENERAL_SAME_AS_TEXT = 0xFFFF;
