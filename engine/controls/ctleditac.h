// The auto-complete edit: an edit that knows a set of candidate texts. While it holds the keyboard focus it
// shows below itself a list of the candidates that begin with what was typed, completes the typed text
// with the first of them (selecting the completed part, so that typing on replaces it), walks the list
// with Down and Up and takes a candidate that is clicked. A skin above it answers
// CTL_EDIT_AUTOCOMPLETE_MSG_HOOK.
#pragma once

#include "engine/controls/ctledit.h"

// The list: a scroll view over a selectable frame list holding one selectable text per candidate.
constexpr u32 CHILD_CANDIDATE_LIST = 0;

// Class messages, after the edit's own.
enum : u32 {
    CTL_EDIT_AUTOCOMPLETE_MSG_SET_CANDIDATES = 82, // data: const CtlEditAutoCompleteCandidates *
    CTL_EDIT_AUTOCOMPLETE_MSG_HOOK = 83,           // sent to itself; out: CtlEditAutoCompleteHook
};

// Answer of CTL_EDIT_AUTOCOMPLETE_MSG_HOOK, which the edit fills with the defaults before it sends it to its
// own top class.
struct CtlEditAutoCompleteHook {
    FrameProc itemProc; // default CtlTextSelectableProc
    FrameProc listProc; // default CtlViewProc
    float xOffset;      // of the list's left from the edit's left
    float extraWidth;   // added to the edit's width
    float yOffsetAbove; // of the list's bottom from the edit's top when it opens above
    float yOffsetBelow; // of the list's top from the edit's bottom
    float maxListHeight;
};

// Data of CTL_EDIT_AUTOCOMPLETE_MSG_SET_CANDIDATES: a block of strings each ended by 0; length counts the
// whole block's characters, terminators included.
struct CtlEditAutoCompleteCandidates {
    const wchar *strings;
    u32 reserved;
    u32 length;
};

i32 CtlEditAutoCompleteProc(const FrameMsgHdr &hdr, void *data, void *out);
// Every non-empty string of the block becomes or stays a candidate; candidates not named are removed.
// Strings equal but for the case of A-Z are one candidate.
void CtlEditAutoCompleteSetCandidates(u32 frameId, const wchar *strings, u32 length);
