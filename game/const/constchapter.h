// The texts of the chapters (campaigns).
#pragma once

#include "base/core/types.h"
#include "game/const/constdefs.h"

u32 ConstChapterGetTitleText(u32 chapter);
u32 ConstChapterGetLabelText(u32 chapter);
u32 ConstChapterGetNameText(u32 chapter);
