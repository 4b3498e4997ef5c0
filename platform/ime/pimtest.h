// Test control of the input-method stand-in: scripts the input method and delivers its messages to the
// window procedure, as the system does while the window's context is associated.
#pragma once

#include "platform/ime/pime.h"

#include <map>
#include <string>
#include <vector>

// No contexts but the default one, US English layout without input method, nothing composed.
void PimTestReset();
// Activates a layout (and its input method's file name, version and reading service) and sends
// PW_MSG_INPUTLANGCHANGE to the window.
void PimTestSetLayout(PwWindow window, u32 layout, const char *fileName, u32 versionMs, u32 versionLs,
                      bool hasReadingString);
// Open status and conversion mode of the window's context; sends IMN_SETOPENSTATUS.
void PimTestSetOpen(PwWindow window, bool open, u32 conversion);
// The composition (attributes: one per character, may be null; clauses: offsets ending with the
// length). Sends PW_MSG_IME_STARTCOMPOSITION first when nothing was composed, then PW_MSG_IME_COMPOSITION.
// False (nothing sent) while the window has no context.
bool PimTestCompose(PwWindow window, const wchar *text, u32 cursor, const u8 *attributes, const u32 *clauses,
                    u32 clauseCount);
// A result string ends the composition: PW_MSG_IME_COMPOSITION with the result, then ENDCOMPOSITION.
bool PimTestResult(PwWindow window, const wchar *text);
// Candidate list 0: sends IMN_OPENCANDIDATE the first time, IMN_CHANGECANDIDATE after.
bool PimTestCandidates(PwWindow window, const std::vector<std::u16string> &strings, u32 selection,
                       u32 pageStart, u32 pageSize);
bool PimTestCloseCandidates(PwWindow window);
// The reading string; sends IMN_PRIVATE with lParam 1.
bool PimTestReading(PwWindow window, const wchar *text, i32 errorIndex, bool vertical);
// Sets the key the input method took; the caller posts the PW_VK_PROCESSKEY key-down.
void PimTestSetProcessedKey(u32 vk);
struct PimTestNotification {
    PimContext context;
    u32 action, index, value;
};
const std::vector<PimTestNotification> &PimTestNotifications();
// The private data of the window's context and the blocks it points to (by 32-bit address); sends
// IMN_PRIVATE with lParam.
bool PimTestSetPrivateData(PwWindow window, const std::vector<u8> &data,
                           const std::map<u32, std::vector<u8>> &blocks, u32 lParam);
// As if the desktop's input method of a language had been attached to the window (which has a context):
// the reports of the returned sink then reach the window the way the X11 back end would deliver them.
const PwImeSink *PimTestXimAttach(PwWindow window, u32 language);
