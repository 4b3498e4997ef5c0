// Error texts and error frames: an error code, or the whole completion record of an account-client event,
// turned into a coded text (with the code appended, the server address where the record has one, the
// login library's status words after a failed login), and the game-styled frames that show it.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"

struct ExeAddr;

const TextCoded *UiErrorTextForCode(u32 code);
// The record holds at least UiErrorRecordBytes(kind) bytes (the kind's completion record); *errorCode gets
// the code to show (asserted "errorCode").
const TextCoded *UiErrorTextFromEvent(u32 eventKind, const void *record, u32 *errorCode);
u32 UiErrorRecordBytes(u32 eventKind);
const TextCoded *UiErrorTextBan(u32 minutes, u32 banKind);
const TextCoded *UiErrorTextTerritory(i32 territory, const ExeAddr *address, u32 *addressShown);
const TextCoded *UiErrorAddServer(u32 code, const ExeAddr *address, const TextCoded *text);
const TextCoded *UiErrorTextStore(const void *record, u32 *errorCode);

// Error frames under a parent; each returns the new frame.
u32 UiErrorShow(u32 parentId, u32 childCode, const TextCoded *text, u32 code);
u32 UiErrorShowCode(u32 parentId, u32 childCode, u32 code);
u32 UiErrorShowFromEvent(u32 parentId, u32 childCode, u32 eventKind, const void *record);
u32 UiErrorShowType(u32 parentId, u32 childCode, u32 code, const wchar *name);
u32 UiErrorShowText(u32 parentId, u32 childCode, const TextCoded *text, u32 longText, u32 withCheck);
u32 UiErrorShowWait(u32 parentId, u32 childCode);

i32 UiErrorBoxProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiErrorQuestionProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiErrorWaitProc(const FrameMsgHdr &hdr, void *data, void *out);
