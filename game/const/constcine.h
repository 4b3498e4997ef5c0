// Parameter lists of the cinematic script statements.
#pragma once

#include "base/core/types.h"

constexpr u32 CINE_STATEMENTS = 95;

struct ConstCineParam {
    u32 a;
    u32 b;
    u32 c;
};
constexpr ConstCineParam CINE_PARAM_END = {24, 24, 5};

// The statement's parameter list ended by CINE_PARAM_END, or null.
const ConstCineParam *ConstCineGetParams(u32 statement);
