// TEMPORARY until the frame system's text part is merged: its declarations as that part publishes them.
#pragma once
#include "engine/frame/frame.h"
i32 FrameTextStyleFind(const wchar *markupTag);
float FrameTextStyleGetHeight(i32 style);
