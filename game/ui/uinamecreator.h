// The name entry control: the user types a new character name, guild name or guild tag. It offers the
// scripts (name modes) the account's territory allows, checks the text on every keystroke with the name
// rules, marks the offending characters in the edit box, shows one indicator line per rule (passed or
// failed) and tells its parent (notification 6) whenever the verdict may have changed.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// Create parameter: the creator type.
constexpr u32 NAME_CREATOR_CHARACTER = 0;
constexpr u32 NAME_CREATOR_GUILD = 1;
constexpr u32 NAME_CREATOR_TAG = 2;
constexpr u32 NAME_CREATOR_TYPES = 3;

constexpr u32 RULE_CHECKS = 6;
constexpr u32 CHILD_RULES_CHECK_TERM = 11; // rule r is shown by the child 5 + r

// Class messages: the edit text (data: buffer characters, out: the buffer), its length (out: u32), whether
// the name passes every rule (out: u32).
constexpr u32 UI_NAME_CREATOR_MSG_GET_TEXT = 70;
constexpr u32 UI_NAME_CREATOR_MSG_GET_LENGTH = 71;
constexpr u32 UI_NAME_CREATOR_MSG_IS_VALID = 72;
constexpr u32 UI_NAME_CREATOR_NOTIFY_CHANGED = 6;
// Class messages of a rule's indicator: how it shows (data: the mode) and whether the name passes the rule
// (data: flag).
enum : u32 {
    UI_NAME_CREATOR_RULE_MSG_SET_MODE = 70,
    UI_NAME_CREATOR_RULE_MSG_SET_PASSED = 71,
};

i32 UiNameCreatorProc(const FrameMsgHdr &hdr, void *data, void *out);
// One rule's indicator line. Create parameter: UiNameCreatorRuleParam. Messages: 70 the name mode
// (5 = none yet), 71 the passed flag.
struct UiNameCreatorRuleParam {
    u32 rule;
    u32 creatorType;
};
i32 UiNameCreatorRuleProc(const FrameMsgHdr &hdr, void *data, void *out);
