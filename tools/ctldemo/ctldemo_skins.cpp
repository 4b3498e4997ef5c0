// ctldemo --skin game: the game's skins of the controls. A resizable, closable dialog frame with a title
// and hot key holds framed buttons (idle, checked, disabled), a check box, a drop list, a slider and an edit
// box; beside it a page control of game lists, a tip frame and a warning hint. The art is the interface's
// sample art (tools/uicontent), written into a temporary archive that is the default one while the demo
// runs. Headless the scripted user clicks the first button and the check box; the scene prints its
// children and the notifications.
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "tools/ctldemo/ctldemo.h"
#include "tools/demohost/demohost.h"
#include "tools/uicontent/uicontent.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Step walks the dialog's children from CODE_IDLE to CODE_EDIT by counting, so these codes must
// stay consecutive. A new child needs a code in that range and a name in ChildName.
enum : u32 {
    CODE_SCENE = 0x5100,
    CODE_DIALOG = 1,
    CODE_PAGES = 2,
    CODE_TIP = 3,
    CODE_HINT = 4,
    // Children of the dialog.
    CODE_IDLE = 10,
    CODE_CHECKED = 11,
    CODE_DISABLED = 12,
    CODE_CHECKBOX = 13,
    CODE_DROPLIST = 14,
    CODE_SLIDER = 15,
    CODE_EDIT = 16,
};

u32 s_scene;
// Set by the last step of the walk; from then on NotesProc prints nothing.
bool s_walkOver;

// The dialog: a panel naming the game's dialog frame with a close button and a resize grip.
i32 DialogProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Answering this query makes the panel a game dialog: the reply names UiCtlDlgProc as its base
    // with the close and resize flags. It returns at once, while other messages go on through
    // FrameCallBaseProc.
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        auto &base = *(FrameBaseClassData *)data;
        *base.baseProc = UiCtlDlgProc;
        *base.baseFlags = UI_DLG_CLOSE | UI_DLG_RESIZE_X | UI_DLG_RESIZE_Y;
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}
// Takes its skin the same way as DialogProc, with the tip frame as its base and a close button as
// its one flag.
i32 TipProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        auto &base = *(FrameBaseClassData *)data;
        *base.baseProc = UiCtlTipProc;
        *base.baseFlags = UI_TIP_CLOSE;
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}
i32 HintProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        auto &base = *(FrameBaseClassData *)data;
        *base.baseProc = UiCtlHintProc;
        *base.baseFlags = UI_HINT_CLOSE | UI_HINT_WARNING;
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// Covers the dialog's children alone. NotesProc is the scene's procedure too, so a notification
// from the pages, the tip or the hint prints as "?".
const char *ChildName(u32 code) {
    switch (code) {
    case CODE_IDLE: return "button";
    case CODE_CHECKED: return "checked button";
    case CODE_DISABLED: return "disabled button";
    case CODE_CHECKBOX: return "check box";
    case CODE_DROPLIST: return "drop list";
    case CODE_SLIDER: return "slider";
    case CODE_EDIT: return "edit";
    default: return "?";
    }
}

// The dialog's children report to it; it prints what they say while the walk runs.
i32 NotesProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Ids below FRAME_NOTIFY_EX are left out of the printout, but they still travel on to the base
    // procedure like the rest.
    if (hdr.msgId == FRAME_MSG_NOTIFY && !s_walkOver) {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        if (note.notifyId >= FRAME_NOTIFY_EX)
            printf("%s: notifies %u\n", ChildName(note.childCode), note.notifyId);
    }
    return FrameCallBaseProc(hdr, data, out);
}

// Hands the id back, so a frame can be created, placed and stored in one expression.
u32 Place(u32 id, float x, float y, float w, float h) {
    FrameSetPosition(id, {x, y}, {w, h});
    return id;
}

void Build() {
    // The dialog frames read the preference store (Escape may be switched off there): its defaults.
    PrefInit();
    const u32 idle = CtlDemoAddText(u"Idle"), checked = CtlDemoAddText(u"Checked"),
              disabled = CtlDemoAddText(u"Disabled"), box = CtlDemoAddText(u"Check box"),
              title = CtlDemoAddText(u"Game dialog"), key = CtlDemoAddText(u"D"),
              tip = CtlDemoAddText(u"A tip frame"), hint = CtlDemoAddText(u"A warning hint"),
              rows = CtlDemoAddText(u"Rows"), more = CtlDemoAddText(u"More");
    u32 items[3], names[4];
    const char16_t *const itemTexts[3] = {u"North", u"East", u"South"};
    const char16_t *const nameTexts[4] = {u"Alder", u"Birch", u"Cedar", u"Rowan"};
    for (u32 i = 0; i < 3; ++i) items[i] = CtlDemoAddText(itemTexts[i]);
    for (u32 i = 0; i < 4; ++i) names[i] = CtlDemoAddText(nameTexts[i]);

    s_scene = CtlDemoScene(CODE_SCENE, NotesProc);
    const u32 dialog =
        Place(FrameCreate(s_scene, 0, CODE_DIALOG, DialogProc, nullptr, nullptr), 20, 200, 360, 380);
    FrameSetTitle(dialog, CtlDemoCoded(title));
    FrameSetHotkey(dialog, CtlDemoCoded(key));
    // Children of the dialog: its notifications reach NotesProc through the scene's frame above.
    FrameSubclass(dialog, NotesProc, 0);
    Place(FrameCreate(dialog, UI_BTN_STYLE_FRAMED, CODE_IDLE, UiCtlBtnProc, (void *)CtlDemoCoded(idle),
                      nullptr),
          10, 300, 150, 32);
    const u32 check = Place(FrameCreate(dialog, UI_BTN_STYLE_FRAMED | CTL_BTN_STYLE_CHECK, CODE_CHECKED,
                                        UiCtlBtnProc, (void *)CtlDemoCoded(checked), nullptr),
                            170, 300, 150, 32);
    // Gives this button its checked state from the start; the check box further down is left as
    // created, so the scripted click has a change to show.
    CtlBtnSetChecked(check, 1);
    const u32 off = Place(FrameCreate(dialog, UI_BTN_STYLE_FRAMED, CODE_DISABLED, UiCtlBtnProc,
                                      (void *)CtlDemoCoded(disabled), nullptr),
                          10, 260, 150, 32);
    FrameEnable(off, 0);
    Place(FrameCreate(dialog, CTL_BTN_STYLE_CHECK, CODE_CHECKBOX, UiCtlBtnProc, (void *)CtlDemoCoded(box),
                      nullptr),
          170, 260, 150, 24);
    const u32 drop =
        Place(FrameCreate(dialog, 0, CODE_DROPLIST, UiCtlDropListProc, nullptr, nullptr), 10, 210, 200, 32);
    for (u32 i = 0; i < 3; ++i) CtlDropListAddItem(drop, CtlDemoCoded(items[i]), i);
    CtlDropListSetSelection(drop, 0);
    const u32 slider =
        Place(FrameCreate(dialog, 0, CODE_SLIDER, UiCtlSliderProc, nullptr, nullptr), 10, 160, 300, 32);
    // The range goes in before the value, so the 4 set next falls within limits the slider already
    // has, 0 to 10.
    const CtlSliderRange range{0, 10};
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_RANGE, (void *)&range, nullptr);
    // The button's setter serves the slider as well: here it carries a position, not a yes or no.
    CtlBtnSetChecked(slider, 4);
    Place(FrameCreate(dialog, CTL_STYLE_TAB_STOP, CODE_EDIT, UiCtlEditProc, nullptr, nullptr), 10, 110, 300,
          28);

    const u32 pages =
        Place(FrameCreate(s_scene, 0, CODE_PAGES, UiCtlPageProc, nullptr, nullptr), 400, 300, 300, 260);
    // The page control creates the list itself from the procedure named here, and CtlPageAddPage
    // answers that list's id, which the rows below are added to.
    const CtlPageItem first{CtlDemoCoded(rows), 0, 0, UiCtlListProc, nullptr};
    const u32 list = CtlPageAddPage(pages, first);
    for (u32 i = 0; i < 4; ++i) {
        // The item starts zeroed and the mask names the text as the one field filled in.
        CtlListItem item{};
        item.fieldMask = CtlListItem::FIELD_TEXT;
        item.text = (wchar *)CtlDemoCoded(names[i]);
        CtlListAddRow(list, &item);
    }
    CtlListSetSelection(list, 1);
    // The second page differs from the first by its number, 1 instead of 0, and its list stays
    // empty.
    const CtlPageItem second{CtlDemoCoded(more), 0, 1, UiCtlListProc, nullptr};
    CtlPageAddPage(pages, second);

    const u32 tipFrame =
        Place(FrameCreate(s_scene, 0, CODE_TIP, TipProc, nullptr, nullptr), 400, 200, 200, 60);
    // The text takes its area from the fill-parent style, so the position and size given here are
    // just zeros.
    Place(
        FrameCreate(tipFrame, FRAME_STYLE_FILL_PARENT, 0, UiCtlTextProc, (void *)CtlDemoCoded(tip), nullptr),
        0, 0, 0, 0);
    const u32 hintFrame =
        Place(FrameCreate(s_scene, 0, CODE_HINT, HintProc, nullptr, nullptr), 400, 100, 220, 70);
    Place(FrameCreate(hintFrame, FRAME_STYLE_FILL_PARENT, 0, UiCtlTextProc, (void *)CtlDemoCoded(hint),
                      nullptr),
          0, 0, 0, 0);
}

// Spreads a click over three drawn frames: with start 5 the mouse moves at 5, presses at 6 and
// releases at 7. Other values of drawn do nothing, so the caller can pass it through unchanged.
void Click(u32 drawn, u32 start, FrameVec2 point) {
    if (drawn == start) CtlDemoMouseMove(point);
    if (drawn == start + 1) CtlDemoMouseButton(point, true);
    if (drawn == start + 2) CtlDemoMouseButton(point, false);
}

// Called with the count of drawn frames; false ends the walk. The counts left out between actions
// give the controls a frame to react before the next action or printout.
bool Step(u32 drawn) {
    const u32 dialog = FrameGetChild(s_scene, CODE_DIALOG);
    switch (drawn) {
    case 3:
        printf("dialog %s\n", CtlDemoRect(dialog).c_str());
        for (u32 code = CODE_IDLE; code <= CODE_EDIT; ++code)
            printf("%s %s\n", ChildName(code), CtlDemoRect(FrameGetChild(dialog, code)).c_str());
        printf("pages %s\n", CtlDemoRect(FrameGetChild(s_scene, CODE_PAGES)).c_str());
        break;
    case 5:
    case 6:
    // The centre is worked out again at each of the three counts, so the click follows the button
    // if the layout moves it.
    case 7: Click(drawn, 5, CtlDemoCentre(FrameGetChild(dialog, CODE_IDLE))); break;
    case 9:
    case 10:
    case 11: Click(drawn, 9, CtlDemoCentre(FrameGetChild(dialog, CODE_CHECKBOX))); break;
    case 13:
        // Build leaves the box unchecked, so this value tells whether the click at 9 to 11 changed
        // it.
        printf("check box checked: %u\n", CtlBtnIsChecked(FrameGetChild(dialog, CODE_CHECKBOX)));
        s_walkOver = true;
        return false;
    default: break;
    }
    return true;
}

} // namespace

namespace {
// These two record how far the start got: an empty folder name or a null archive means that stage
// was not reached, and the stop skips its cleanup.
std::string s_folder;
HArchive s_archive;
} // namespace

// Also serves as the start of the skills mode. A failure prints a message and returns, leaving the
// default archive as it was.
void CtlDemoArtStart() {
    // mkdtemp overwrites the six X's in place, so this must be a writable array and not a pointer
    // to a literal.
    char folder[] = "/tmp/ctldemo-art-XXXXXX";
    if (!mkdtemp(folder)) {
        fprintf(stderr, "ctldemo: no temporary folder for the sample art\n");
        return;
    }
    // Stored before the archive is opened, so the stop removes the folder even if opening fails.
    s_folder = folder;
    const std::u16string path = DemoHostWide((s_folder + "/content.dat").c_str());
    s_archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!s_archive) {
        fprintf(stderr, "ctldemo: cannot write the sample art\n");
        return;
    }
    for (const UiContentArt &art : UiContentArtTable()) {
        const std::vector<u8> bytes = UiContentArtFile(art);
        HFile file = FileOpenInArchive(s_archive, art.fileId, 0, FILE_OPEN_WRITE, nullptr);
        // A piece of art that cannot be opened for writing is left out and the others are still
        // written.
        if (!file) continue;
        FileWrite(file, bytes.data(), (u32)bytes.size());
        HandleClose(file);
    }
    // Made the default after the loop, once the art has been written and its file handles closed.
    ArchiveSetDefault(s_archive);
}

// The order matters: the archive stops being the default before its handle is closed, and the wait
// comes before the file is deleted. The file goes before the folder because rmdir removes only
// empty folders. Clearing both variables makes a second call do nothing.
void CtlDemoArtStop() {
    if (s_archive) {
        ArchiveSetDefault(nullptr);
        HandleClose(s_archive);
        s_archive = nullptr;
        ExeFileWaitAllClosed();
    }
    if (!s_folder.empty()) {
        unlink((s_folder + "/content.dat").c_str());
        rmdir(s_folder.c_str());
        s_folder.clear();
    }
}

const CtlDemoMode g_ctlDemoGameSkins = {
    "skins", "the game's skins of the controls (as --skin game); headless: the layout and two clicks",
    Build,   Step,
    nullptr, CtlDemoArtStart,
    CtlDemoArtStop,
};
