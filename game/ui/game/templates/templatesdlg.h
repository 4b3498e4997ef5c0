// What the build-template dialogs share: their outcome lines in the chat log, the row of buttons along a
// dialog's bottom edge, the folder-entry button's caption, and a stored template of either type.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/mission/account/accttemplstore.h"

// Writes a coded line to the template outcomes' chat channel.
void TemplatesWriteChat(const TextCoded *text);
// The literal text as a coded text (a buffer of the calling thread, as TextEncode's).
const TextCoded *TemplatesLiteral(const wchar *text);
// Lays the buttons out along the bottom edge: right to left from the right end in the order given (the
// hidden ones skipped), the left one (0: none) at the left end; each at least 100 units wide. Answers the
// row's height.
float TemplatesLayoutButtons(u32 dialog, const u32 *rightToLeft, u32 count, u32 left, float width);
// The height of a row of buttons as the dialog's buttons measure.
float TemplatesButtonRowHeight(u32 dialog, const u32 *codes, u32 count);
// Shows the folder button (text 59775, or 27 for the parent folder) instead of the other button while a
// folder entry is selected; answers whether one is.
bool TemplatesShowFolderButton(u32 folderButton, u32 otherButton, u32 list);
// The list's selection.
struct TemplatesListSelection;
TemplatesListSelection TemplatesListGetSelection(u32 list);
// A button of a dialog with its caption.
u32 TemplatesCreateButton(u32 dialog, u32 styles, u32 code, u32 textId);
// A stored template of either type; false with the store's error (3 preset) when it cannot be read.
struct TemplatesData {
    AccountTemplateSkillData skill;
    AccountTemplateEquipData equip;
};
bool TemplatesLoad(u32 templateId, u32 type, TemplatesData *data, u32 *error);
// Whether the template can be applied to the agent; the flags and the equipment's profession when not.
bool TemplatesCanApply(u32 agentId, u32 type, const TemplatesData &data, u32 *flags, u32 *profession);
// The refusal's words for flags 0x10 or 0x2 (null for any other refusal).
const TextCoded *TemplatesRefusalText(u32 agentId, u32 type, const TemplatesData &data, u32 flags,
                                      u32 profession);
// The agent's coded name into name (it must have one).
void TemplatesCopyAgentName(u32 agentId, TArray<wchar> *name);
// The notice that the dialog's agent left (text with parameter 10 = the agent's coded name): a child in the
// tip skin on layer 1, in red; made once.
void TemplatesShowAgentLeft(u32 dialog, u32 code, u32 textId, const wchar *name);
// The text wrapped in the warning colour's mark-up.
const TextCoded *TemplatesMakeWarningText(const TextCoded *text);
// The PvP pieces an inventory wears as a template: every piece but those of equip slots 7 and 8.
void TemplatesCopyPvpEquip(const AccountTemplateEquipData &worn, AccountTemplateEquipData *data);
// The type of a frame's create parameter word.
inline u32 TemplatesValue(const void *data) {
    return (u32)(unsigned_ptr)data;
}
inline void *TemplatesPtr(u32 value) {
    return (void *)(unsigned_ptr)value;
}
