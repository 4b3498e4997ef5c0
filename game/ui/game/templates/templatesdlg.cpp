/*
 * Gives the template dialogs their common steps: laying out button rows, reading the list's
 * selection, loading and checking templates, and copying an agent's name and equipment. A stored
 * template goes through TemplatesLoad into a TemplatesData, then through TemplatesCanApply, whose
 * flags and profession TemplatesRefusalText turns into words. The type passed along must stay the
 * same throughout, since it selects the member that is read. No state is kept here between calls.
 */
#include "game/ui/game/templates/templatesdlg.h"

#include "base/core/assert.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/game/templates/templates.h"
#include "game/ui/game/templates/templateshelpers.h"
#include "game/ui/uiseam.h"

namespace {

constexpr u32 TEXT_LITERAL = 8; // "%str1%"
constexpr u32 TEXT_FOLDER = 59775, TEXT_PARENT = 27;
constexpr float BUTTON_MIN_WIDTH = 100;
// Equipment slots from this one up are left out of templates by TemplatesCopyPvpEquip.
constexpr u32 EQUIP_SLOT_HIDDEN_FIRST = 7;
constexpr u32 AGENT_LEFT_COLOR = 0xFFFC423B;

// Used for both measuring and placing, so the two agree on the minimum width.
FrameVec2 ButtonSize(u32 button) {
    FrameVec2 m = FrameMeasureUnbounded(button);
    if (m.x < BUTTON_MIN_WIDTH) m.x = BUTTON_MIN_WIDTH;
    return m;
}

} // namespace

void TemplatesWriteChat(const TextCoded *text) {
    g_uiCommCliSeam.Get()->commCliWriteChannel(TEMPLATES_CHAT_CHANNEL, text);
}

const TextCoded *TemplatesLiteral(const wchar *text) {
    return TextEncode(TEXT_LITERAL, {TextParamText(7, text ? text : u"")});
}

// Counts hidden buttons too, unlike TemplatesLayoutButtons, so the measured height does not change
// when buttons swap visibility.
float TemplatesButtonRowHeight(u32 dialog, const u32 *codes, u32 count) {
    float height = 0;
    for (u32 i = 0; i < count; ++i) {
        const u32 button = FrameGetChild(dialog, codes[i]);
        if (!button) continue;
        const float h = ButtonSize(button).y;
        if (h > height) height = h;
    }
    return height;
}

// Packs the shown buttons from the right edge: at width 400, buttons of 100 and 120 land at 300
// and 180. Hidden or absent ones take no room. The left button is placed at 0, shown or not.
float TemplatesLayoutButtons(u32 dialog, const u32 *rightToLeft, u32 count, u32 left, float width) {
    float x = width, height = 0;
    for (u32 i = 0; i < count; ++i) {
        const u32 button = FrameGetChild(dialog, rightToLeft[i]);
        if (!button || !FrameIsShown(button)) continue;
        const FrameVec2 m = ButtonSize(button);
        x -= m.x;
        FrameSetPosition(button, {x, 0}, m);
        if (m.y > height) height = m.y;
    }
    if (const u32 button = FrameGetChild(dialog, left)) {
        const FrameVec2 m = ButtonSize(button);
        FrameSetPosition(button, {0, 0}, m);
        if (m.y > height) height = m.y;
    }
    return height;
}

TemplatesListSelection TemplatesListGetSelection(u32 list) {
    // Preset to the list's own "nothing selected" value, which also stands if the list does not
    // answer.
    TemplatesListSelection s{0, 1};
    FrameSendMessage(list, TEMPLATES_LIST_MSG_GET_SELECTION, nullptr, &s);
    return s;
}

bool TemplatesShowFolderButton(u32 folderButton, u32 otherButton, u32 list) {
    const TemplatesListSelection s = TemplatesListGetSelection(list);
    // With nothing selected isTemplate is 1, so the folder button stays hidden; a folder of id 0
    // is the parent.
    const bool folder = !s.isTemplate;
    FrameShow(folderButton, folder ? 1 : 0);
    FrameShow(otherButton, folder ? 0 : 1);
    if (folder) CtlBtnSetCodedText(folderButton, TextEncodeId(s.id ? TEXT_FOLDER : TEXT_PARENT));
    // The row skips hidden buttons, so swapping them calls for a new layout.
    FrameInvalidatePosition(FrameGetParent(folderButton));
    return folder;
}

u32 TemplatesCreateButton(u32 dialog, u32 styles, u32 code, u32 textId) {
    return FrameCreate(dialog, styles, code, UiCtlBtnProc, textId ? (void *)TextEncodeId(textId) : nullptr,
                       nullptr);
}

// Any type other than skills is loaded as equipment. On false, error holds the reason.
bool TemplatesLoad(u32 templateId, u32 type, TemplatesData *data, u32 *error) {
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    if (type == ACCOUNT_TEMPLATE_TYPE_SKILL) return AccountCliTemplateSkillLoad(templateId, &data->skill, error);
    return AccountCliTemplateEquipLoad(templateId, &data->equip, error);
}

bool TemplatesCanApply(u32 agentId, u32 type, const TemplatesData &data, u32 *flags, u32 *profession) {
    *profession = TEMPLATES_PROFESSION_ANY;
    if (type == ACCOUNT_TEMPLATE_TYPE_SKILL) return TemplatesSkillsCanApply(agentId, data.skill, flags);
    return TemplatesEquipmentCanApply(agentId, data.equip, flags, profession);
}

const TextCoded *TemplatesRefusalText(u32 agentId, u32 type, const TemplatesData &data, u32 flags,
                                      u32 profession) {
    // Only profession refusals have a text, so callers must be ready for null.
    if (!(flags & (TEMPLATES_APPLY_ERROR_PROFESSION | TEMPLATES_APPLY_ERROR_SECONDARY))) return nullptr;
    if (type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
        // Professions the code names but the tables lack have no words.
        if (data.skill.profPrimary >= TEMPLATES_PROFESSION_ANY ||
            data.skill.profSecondary >= TEMPLATES_PROFESSION_ANY)
            return nullptr;
        return TemplatesGetApplyErrorText(agentId, flags, data.skill.profPrimary, data.skill.profSecondary);
    }
    if (profession >= TEMPLATES_PROFESSION_ANY) return nullptr;
    return TemplatesGetApplyErrorText(agentId, flags, profession, 0);
}

void TemplatesCopyAgentName(u32 agentId, TArray<wchar> *name) {
    const wchar *coded = g_gameCharCliSeam.Get()->charCliAgentGetName(agentId);
    ASSERTMSG(coded && *coded, "agentName");
    name->Clear();
    for (const wchar *c = coded; c && *c; ++c) name->Add(*c);
    // The terminator is an element too: a name of 6 characters gives a count of 7.
    name->Add(0);
}

void TemplatesShowAgentLeft(u32 dialog, u32 code, u32 textId, const wchar *name) {
    // The notice is created once; further calls with the same code change nothing.
    if (FrameGetChild(dialog, code)) return;
    const u32 notice = FrameCreate(dialog, 0, code, CtlTextProc, (void *)TextEncode(textId, {TextParamCoded(10, name)}),
                                   nullptr);
    FrameSubclass(notice, UiCtlTipProc, 0);
    FrameSetLayer(notice, 1);
    CtlTextSetColor(notice, &AGENT_LEFT_COLOR);
    FrameInvalidatePosition(dialog);
}

void TemplatesCopyPvpEquip(const AccountTemplateEquipData &worn, AccountTemplateEquipData *data) {
    // Working on a copy leaves worn untouched and lets both arguments name the same record.
    AccountTemplateEquipData checked = worn;
    TemplatesPvpEquipCheck(&checked);
    *data = {};
    for (u32 i = 0; i < checked.itemCount; ++i) {
        if (checked.item[i].equipSlot >= EQUIP_SLOT_HIDDEN_FIRST) continue;
        // Kept pieces close up: slots 0, 7 and 3 become two items, for slots 0 and 3.
        data->item[data->itemCount++] = checked.item[i];
    }
}
