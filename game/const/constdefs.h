// Bounds and "none" values shared by the game's constant tables. Ids that arrive from a server are
// checked against these bounds on arrival; the accessors assert them.
#pragma once

#include "base/core/types.h"

constexpr u32 CONST_TEXT_STRINGS = 100298;          // string ids run below this
constexpr u32 CONST_TEXT_NONE = CONST_TEXT_STRINGS; // the text id that stands for no text

constexpr u32 CHAR_PROFESSIONS = 11; // 0 = none
constexpr u32 CHAR_PROFESSION_NONE = 0;
constexpr u32 CHAR_PROFESSION_ANY = 11; // in item and attribute rows: no profession of its own
constexpr u32 CHAR_APPEARANCE_SEXES = 2;
constexpr u32 CHAR_ATTRIBS = 51; // also the attribute id that stands for none
constexpr u32 TITLES = 48;       // also the title id that stands for none
constexpr u32 SKILLS = 3433;     // also the skill id that stands for none
constexpr u32 MISSIONS = 877;    // also the map id that stands for none
constexpr u32 EFFECTS = 2077;    // also the effect id that stands for none
constexpr u32 CHAPTERS = 6;
constexpr u32 MISSION_CHAPTER_COUNT = 5; // the chapters that introduce characters: 1 to 5
