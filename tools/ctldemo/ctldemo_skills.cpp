// ctldemo skills: a skill list of the skill table (its first SHOWN skills) with the sort and view menus along its top,
// the groups and the card below them, and a row of skill images running their effects beside it, on the interface's
// sample art and wording plus the skills' names. Headless the scripted user opens the sort menu and picks "by cost",
// selects the first skill of the first group, and presses on it to drag it; the scene prints the groups before and
// after, the selection and the owner's notifications.
#include "base/rtl/str.h"
#include "engine/controls/ctlframelist.h"
#include "engine/text/text.h"
#include "game/const/constskill.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "tools/ctldemo/ctldemo.h"
#include "tools/ctldemo/ctldemo_skimage.h"
#include "tools/memtext.h"
#include "tools/uicontent/uicontent.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr u32 CODE_SCENE = 0x5200, CODE_LIST = 1;
constexpr u32 SHOWN = 120;
constexpr u32 STRINGS_PER_FILE = UI_CONTENT_STRINGS_PER_FILE;
constexpr u32 SORT_BY_COST = 2;

u32 s_scene;
bool s_walkOver;

// ---- Texts: the interface's wording and the skills' names as string files held in memory.

MemTextFiles s_files;
std::vector<std::u16string> s_fileNames;

// A name per skill that does not follow its id.
std::u16string SkillName(u32 skillId) {
    std::u16string name = u"Skill ";
    for (u32 v = (skillId * 7919u) % 10007u + 1; v; v /= 26) name += (char16_t)(u'a' + v % 26);
    return name;
}

void Texts() {
    std::map<u32, std::u16string> texts = UiContentTexts();
    for (u32 id = 0; id < SKILLS; ++id) texts[ConstSkillGet(id)->nameText] = SkillName(id);
    const u32 files = texts.rbegin()->first / STRINGS_PER_FILE + 1;
    s_files.files.clear();
    s_fileNames.clear();
    for (u32 f = 0; f < files; ++f) {
        s_fileNames.push_back(u"skills" + std::u16string(1, (char16_t)(u'A' + f % 26)) +
                              std::u16string(1, (char16_t)(u'A' + f / 26)));
        std::vector<u8> &file = s_files.files[s_fileNames.back()];
        for (u32 i = 0; i < STRINGS_PER_FILE; ++i) {
            auto it = texts.find(f * STRINGS_PER_FILE + i);
            MemTextPutRecord(&file, it == texts.end() ? std::u16string() : it->second);
        }
    }
    MemTextInstall(&s_files);
    TextSetDownloadProc([](u32) {}, STRINGS_PER_FILE);
    std::vector<const wchar *> names;
    for (const std::u16string &n : s_fileNames) names.push_back(n.c_str());
    TextSetLanguageFiles(0, (u32)names.size(), names.data());
}

// ---- The scene

u32 List() {
    return FrameGetChild(s_scene, CODE_LIST);
}
u32 View() {
    return FrameGetChild(List(), GM_CTL_SKILL_LIST_CHILD_VIEW);
}

// The owner of the list: prints what it hears while the walk runs, and allows drags.
i32 OwnerProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        if (note.childCode == CODE_LIST && note.notifyId >= FRAME_NOTIFY_EX) {
            if (note.notifyId == GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOW) *(u32 *)note.value2 = 1;
            if (!s_walkOver) {
                if (note.notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
                    printf("list: selection %u\n", ((const GmCtlSkListEntry *)note.value2)->skillId);
                else
                    printf("list: notifies %u\n", note.notifyId);
            }
        }
    }
    return FrameCallBaseProc(hdr, data, out);
}

void Build() {
    PrefInit();
    PrefSetValue(PrefValue::SkillListSortMethod, 0);
    PrefSetValue(PrefValue::SkillListViewMode, 2);
    s_scene = CtlDemoScene(CODE_SCENE, OwnerProc);
    const u32 list = FrameCreate(s_scene, 0, CODE_LIST, GmCtlSkListProc, nullptr, nullptr);
    FrameSetPosition(list, {20, 20}, {420, 560});
    for (u32 id = 1; id <= SHOWN; ++id) {
        GmCtlSkListEntry entry{id, (id % 17 == 0) ? 1u : (id % 23 == 0) ? 2u : 0u};
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
    }
    // Beside the list, a row of skill images running their effects.
    CtlDemoSkillImageRow(s_scene, FrameRect{460, 20, 780, 80});
}

// In a window: the effects that run out start again each second (the demo draws 60 frames a second).
bool Finished() {
    static u32 s_frames = 0;
    if (++s_frames % 60 == 0) CtlDemoSkillImageRowRefresh();
    return false;
}

void PrintGroups(const char *title) {
    printf("%s:", title);
    u32 group = 0, key = 0;
    CtlFrameListGetItem(View(), CTL_FRAMELIST_FIRST, 0, &group, &key);
    while (group) {
        u32 count = 0;
        u32 item = 0, code = 0;
        const u32 entries = FrameGetChild(group, GM_CTL_SKILL_LIST_GROUP_CHILD_LIST);
        for (CtlFrameListGetItem(entries, CTL_FRAMELIST_FIRST, 0, &item, &code); item;
             CtlFrameListGetItem(entries, CTL_FRAMELIST_AFTER, code, &item, &code))
            ++count;
        printf(" %#x:%u", key, count);
        CtlFrameListGetItem(View(), CTL_FRAMELIST_AFTER, key, &group, &key);
    }
    printf("\n");
}

// The sort menu's button, and the entry of a value in its opened list.
u32 SortButton() {
    const u32 menu = FrameGetChild(List(), GM_CTL_SKILL_LIST_CHILD_SORT_MENU);
    u32 button = 0;
    FrameSendMessage(FrameGetChild(menu, 0), UI_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
    return button;
}
u32 SortEntry(u32 value) {
    const u32 menu = FrameGetChild(List(), GM_CTL_SKILL_LIST_CHILD_SORT_MENU);
    const u32 opened = FrameGetChild(FrameGetChild(menu, 0), CTL_LIST_ENTRIES);
    u32 item = 0;
    CtlFrameListGetItem(opened, CTL_FRAMELIST_FIRST, 0, &item, nullptr);
    for (; item; item = FrameGetRelative(opened, 5, item))
        if (FrameGetUserData(item) == value) return item;
    return 0;
}
u32 FirstEntry() {
    u32 group = 0, item = 0;
    CtlFrameListGetItem(View(), CTL_FRAMELIST_FIRST, 0, &group, nullptr);
    if (group)
        CtlFrameListGetItem(FrameGetChild(group, GM_CTL_SKILL_LIST_GROUP_CHILD_LIST), CTL_FRAMELIST_FIRST, 0, &item,
                            nullptr);
    return item;
}

void Click(u32 drawn, u32 start, u32 frameId) {
    if (!frameId) return;
    const FrameVec2 point = CtlDemoCentre(frameId);
    if (drawn == start) CtlDemoMouseMove(point);
    if (drawn == start + 1) CtlDemoMouseButton(point, true);
    if (drawn == start + 2) CtlDemoMouseButton(point, false);
}

bool Step(u32 drawn) {
    switch (drawn) {
    case 3: PrintGroups("by attribute"); break;
    case 5:
    case 6:
    case 7: Click(drawn, 5, SortButton()); break;
    case 9: printf("sort menu: %s\n", SortEntry(SORT_BY_COST) ? "open" : "closed"); break;
    case 10:
    case 11:
    case 12: Click(drawn, 10, SortEntry(SORT_BY_COST)); break;
    case 14:
        printf("sort method: %u\n", PrefGetValue(PrefValue::SkillListSortMethod));
        PrintGroups("by cost");
        break;
    case 16:
    case 17:
    case 18: Click(drawn, 16, FirstEntry()); break;
    case 20: {
        GmCtlSkListEntry selected{};
        FrameSendMessage(List(), GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &selected);
        printf("selected: %u\n", selected.skillId);
        // The drag: a press on the selected entry, then a move.
        CtlDemoMouseButton(CtlDemoCentre(FirstEntry()), true);
        break;
    }
    case 21: CtlDemoMouseMove({300, 300}); break;
    case 22: CtlDemoMouseButton({300, 300}, false); break;
    case 24:
        s_walkOver = true;
        return false;
    default: break;
    }
    return true;
}

void Stop() {
    CtlDemoArtStop();
    s_files.files.clear();
}

} // namespace

const CtlDemoMode g_ctlDemoSkills = {
    "skills",
    "a skill list of the skill table and a row of skill images running their effects; headless: groups, the "
    "sort menu, a selection and a drag",
    Build,    Step,
    Finished, CtlDemoArtStart,
    Stop,     Texts,
};
