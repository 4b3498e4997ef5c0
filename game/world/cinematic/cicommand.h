// The statement table of cinematic scripts: for each statement code its fields in order, each a value type
// and a target slot with its conversion.
#pragma once

#include "base/core/types.h"

enum CineFieldType : u8 { CINE_BYTE = 1, CINE_U16 = 2, CINE_U32 = 4, CINE_STRING = 8 };
enum CineConvert : u8 {
    CINE_RAW,      // the integer as stored
    CINE_DISTANCE, // 16-bit to float
    CINE_FOV,      // signed 8-bit degrees to radians
    CINE_YAW,      // signed 16-bit degrees to radians
    CINE_PITCH,    // signed 8-bit degrees to radians
    CINE_INT_FLOAT // 32-bit signed integer to float
};
struct CineField {
    u8 type; // CineFieldType
    u8 slot; // 0-3: A-D
    u8 convert;
};
constexpr u32 CINE_MAX_FIELDS = 4;
struct CineStatementDef {
    u8 defined;
    u8 head; // the common head (group, track, time) follows the code
    u8 count;
    CineField fields[CINE_MAX_FIELDS];
};
// The definition of a code below CINE_STATEMENTS; defined is 0 for a code without one.
const CineStatementDef &CineGetStatementDef(u32 code);
