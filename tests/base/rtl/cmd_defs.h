// The argument table the command-line parser's tests and its fuzzer parse against: switches of every
// value type, a boolean that defaults to true, a case-sensitive one, an optional positional argument
// defined before the required one, and an id beyond the id table.
#pragma once

#include "base/rtl/cmd.h"

enum : u32 {
    ID_A = 1,
    ID_B,
    ID_NAME,
    ID_COUNT,
    ID_SCALE,
    ID_OFFSET,
    ID_ON,
    ID_CASE,
    ID_FIRST,
    ID_SECOND,
    ID_FAR = 1000,
};

inline constexpr CmdArgDef CMD_TEST_DEFS[] = {
    {CMD_KIND_FLAGGED | CMD_TYPE_BOOL, u"a", ID_A},
    {CMD_KIND_FLAGGED | CMD_TYPE_BOOL, u"b", ID_B},
    {CMD_KIND_FLAGGED | CMD_TYPE_STRING, u"name", ID_NAME},
    {CMD_KIND_FLAGGED | CMD_TYPE_UNSIGNED, u"count", ID_COUNT},
    {CMD_KIND_FLAGGED | CMD_TYPE_FLOAT, u"scale", ID_SCALE},
    {CMD_KIND_FLAGGED | CMD_TYPE_INT, u"offset", ID_OFFSET},
    {CMD_KIND_FLAGGED | CMD_TYPE_BOOL | CMD_FLAG_DEFAULT_TRUE, u"on", ID_ON},
    {CMD_KIND_FLAGGED | CMD_TYPE_BOOL | CMD_FLAG_CASE_SENSITIVE, u"Case", ID_CASE},
    {CMD_KIND_OPTIONAL | CMD_TYPE_STRING, nullptr, ID_SECOND},
    {CMD_KIND_REQUIRED | CMD_TYPE_STRING, nullptr, ID_FIRST},
    {CMD_KIND_FLAGGED | CMD_TYPE_UNSIGNED, u"far", ID_FAR},
};
