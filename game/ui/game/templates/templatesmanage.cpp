// The template manager ("TempltManage"): a page per template type on which the user browses, deletes and
// renames stored templates; renaming opens a small dialog on the page. Outcomes are lines in the chat log.
#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "game/mission/account/accttemplstore.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/templates/templates.h"
#include "game/ui/game/templates/templatesdlg.h"
#include "game/ui/game/templates/templateshelpers.h"

namespace {

// Runs three nested frames: a manager holding a page control, one page per template type, and a
// rename dialog that is a child of its page. State is a single number in each frame's user data,
// the type for a page and the template id for the dialog, so there is nothing to free. Requests
// travel upwards as notifications: a page's close request reaches the manager through the page
// control, and the dialog asks its page for the folder and type. Buttons follow the list's
// selection through PageEvaluate, while Delete and Rename call the account store and report to the
// chat.
constexpr u32 TEXT_SKILL_PAGE = 54206, TEXT_EQUIP_PAGE = 54205;
constexpr u32 TEXT_CLOSE = 40, TEXT_DELETE = 54202, TEXT_REFRESH = 59046, TEXT_RENAME = 63266;
constexpr u32 TEXT_DELETED = 54102, TEXT_DELETE_FILE_FAILED = 54100, TEXT_DELETE_FAILED = 54101;
constexpr u32 TEXT_RENAMED = 63269, TEXT_RENAME_FAILED = 63270, TEXT_CANCEL = 24, TEXT_RENAME_LABEL = 63267,
              TEXT_RENAME_TITLE = 63268;
constexpr u32 PAGES_STYLES = 0x80, BUTTON_STYLES = 0x20100, RENAME_STYLES = 0x30;
constexpr u32 RENAME_DLG_FLAGS = 65;
// The default size is what the manager asks for whatever its content; RENAME_BOX_WIDTH is the
// least width the rename dialog asks for.
constexpr float DEFAULT_WIDTH = 370, DEFAULT_HEIGHT = 200, RENAME_BOX_WIDTH = 240;
// The rename dialog asks its page: the current folder (6, value2: a buffer of 260 characters) and the page's
// type (7, value2: an out word).
enum : u32 { RENAME_NOTIFY_FOLDER = 6, RENAME_NOTIFY_TYPE = 7 };

} // namespace

// Has no buttons of its own: it picks the first page, passes its whole client area to the page
// control and closes when a page asks it to.
i32 TemplatesManageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        u32 type = TemplatesValue(*(void **)data);
        // The count itself, one past the last valid type, is accepted as a request with no
        // particular type and opens the skill page. Larger values fail the assertion.
        if (type == ACCOUNT_TEMPLATE_TYPES) type = ACCOUNT_TEMPLATE_TYPE_SKILL;
        ASSERTMSG(type < ACCOUNT_TEMPLATE_TYPES, "templateType < ACCOUNT_TEMPLATE_TYPES");
        const u32 pages = FrameCreate(hdr.frameId, PAGES_STYLES, TEMPLATES_MANAGE_PAGES, UiCtlPageProc, nullptr, nullptr);
        // The type is given twice: as the page's code, which the select message below uses, and as
        // the creation parameter, which TemplatesManagePageProc stores.
        CtlPageAddPage(pages, CtlPageItem{TextEncodeId(TEXT_SKILL_PAGE), 0, (i32)ACCOUNT_TEMPLATE_TYPE_SKILL,
                                          TemplatesManagePageProc, TemplatesPtr(ACCOUNT_TEMPLATE_TYPE_SKILL)});
        CtlPageAddPage(pages, CtlPageItem{TextEncodeId(TEXT_EQUIP_PAGE), 0, (i32)ACCOUNT_TEMPLATE_TYPE_EQUIP,
                                          TemplatesManagePageProc, TemplatesPtr(ACCOUNT_TEMPLATE_TYPE_EQUIP)});
        // Sent after both pages are added, since the page to select must exist.
        FrameSendMessage(pages, CTL_PAGE_MSG_SELECT, TemplatesPtr(type), nullptr);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode != TEMPLATES_MANAGE_PAGES || n.notifyId != CTL_PAGE_NOTIFY_FORWARD || !n.value2) return 0;
        // The page's own code arrives wrapped in a CtlPageForward, so it is read from there and
        // not from n.notifyId. The 6 is what a page sends its parent when its close button is
        // pressed.
        if (((const CtlPageForward *)n.value2)->notifyCode == 6) FrameDestroy(hdr.frameId);
        return 0;
    }
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {DEFAULT_WIDTH, DEFAULT_HEIGHT}; return 1;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(FrameGetChild(hdr.frameId, TEMPLATES_MANAGE_PAGES), {0, 0},
                         {size.clientWidth, size.clientHeight});
        break;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- A page.

namespace {

// Valid once the page's create case has stored the type.
u32 PageType(u32 page) {
    return FrameGetUserData(page);
}

// Called after creation, after entering a folder and on list notifications. It reads the selection
// from the list each time, so the list and the buttons must exist first.
void PageEvaluate(u32 page) {
    const u32 list = FrameGetChild(page, TEMPLATES_PAGE_LIST);
    const bool folder = TemplatesShowFolderButton(FrameGetChild(page, TEMPLATES_PAGE_ENTER),
                                                  FrameGetChild(page, TEMPLATES_PAGE_DELETE), list);
    const TemplatesListSelection s = TemplatesListGetSelection(list);
    // Runs after TemplatesShowFolderButton, which is also handed the delete button, so the enabled
    // state set here is the final one.
    FrameEnable(FrameGetChild(page, TEMPLATES_PAGE_DELETE), s.isTemplate && s.id ? 1 : 0);
    FrameEnable(FrameGetChild(page, TEMPLATES_PAGE_RENAME), folder ? 0 : 1);
}

// Deletes the selected template and reports the outcome under its old name, without asking the
// user first.
void Delete(u32 page) {
    const TemplatesListSelection s = TemplatesListGetSelection(FrameGetChild(page, TEMPLATES_PAGE_LIST));
    ASSERTMSG(s.isTemplate && s.id, "templateId");
    if (!s.isTemplate || !s.id) return;
    TArray<wchar> fileName;
    // Name, store and type are all fetched before the delete, while the id still stands for a
    // stored template; the chat line needs them afterwards.
    for (const wchar *c = AccountCliTemplateGetName(s.id); *c; ++c) fileName.Add(*c);
    fileName.Add(0);
    const u32 store = AccountCliTemplateGetStore(s.id), type = AccountCliTemplateGetType(s.id);
    u32 error = ACCOUNT_TEMPLATE_ERROR_NONE;
    const bool deleted = AccountCliTemplateDelete(s.id, &error);
    // A file error has its own text; any other failure falls to the general one. The error is
    // looked at only if the delete returned false.
    const u32 text = deleted ? TEXT_DELETED : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEXT_DELETE_FILE_FAILED
                                                                                  : TEXT_DELETE_FAILED;
    TemplatesWriteChat(TextEncode(text, {TextParamCoded(10, TemplatesGetTypeText(store, type)),
                                         TextParamText(8, fileName.Ptr())}));
}

// Does nothing unless a template is selected, so a press with a folder or nothing selected has no
// effect.
void OpenRename(u32 page) {
    const TemplatesListSelection s = TemplatesListGetSelection(FrameGetChild(page, TEMPLATES_PAGE_LIST));
    if (!s.isTemplate || !s.id) return;
    // Children are found by code, so an open dialog is destroyed first; otherwise two would share
    // one code. The name typed in the old one is lost.
    if (const u32 old = FrameGetChild(page, TEMPLATES_PAGE_RENAME_DIALOG)) FrameDestroy(old);
    // The id is fixed here, so the dialog keeps to this template even if the list's selection
    // changes while it is open.
    FrameCreate(page, RENAME_STYLES, TEMPLATES_PAGE_RENAME_DIALOG, TemplatesRenameProc, TemplatesPtr(s.id), nullptr);
    // Asks for a new layout, as PageLayout is what measures and centres the dialog.
    FrameInvalidatePosition(page);
}

// The length is passed to TemplatesLayoutButtons as a literal 4, so adding a button means changing
// both.
const u32 s_pageButtons[] = {TEMPLATES_PAGE_CLOSE, TEMPLATES_PAGE_DELETE, TEMPLATES_PAGE_ENTER,
                             TEMPLATES_PAGE_RENAME};

// The buttons lie along the bottom and the list takes the rest, or height 0 if nothing is left. An
// open rename dialog is placed over them.
void PageLayout(u32 page, const FrameMsgSize &size) {
    const float buttons =
        TemplatesLayoutButtons(page, s_pageButtons, 4, TEMPLATES_PAGE_REFRESH, size.clientWidth);
    FrameSetPosition(FrameGetChild(page, TEMPLATES_PAGE_LIST), {0, buttons},
                     {size.clientWidth, size.clientHeight > buttons ? size.clientHeight - buttons : 0});
    if (const u32 rename = FrameGetChild(page, TEMPLATES_PAGE_RENAME_DIALOG)) {
        FrameVec2 m = FrameMeasure(rename, {size.clientWidth, 0});
        // Capped before centring so that x cannot go negative. In a client 370 wide, a dialog
        // measuring 240 starts at (370 - 240) / 2 = 65; one measuring 240 in a client of 200 is
        // cut to 200 and starts at 0.
        if (m.x > size.clientWidth) m.x = size.clientWidth;
        FrameSetPosition(rename, {(size.clientWidth - m.x) / 2, (size.clientHeight - m.y) / 2}, m);
    }
}

} // namespace

i32 TemplatesManagePageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 page = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 type = TemplatesValue(data ? *(void **)data : nullptr);
        ASSERTMSG(type < ACCOUNT_TEMPLATE_TYPES, "templateType < ACCOUNT_TEMPLATE_TYPES");
        // Stored before any child is created, so PageType already answers correctly if a child
        // notifies the page meanwhile.
        FrameSetUserData(page, type);
        TemplatesCreateButton(page, BUTTON_STYLES, TEMPLATES_PAGE_CLOSE, TEXT_CLOSE);
        // Delete and rename start disabled and the folder button starts hidden without a caption;
        // PageEvaluate below then sets them from the list.
        FrameEnable(TemplatesCreateButton(page, BUTTON_STYLES, TEMPLATES_PAGE_DELETE, TEXT_DELETE), 0);
        FrameShow(TemplatesCreateButton(page, BUTTON_STYLES, TEMPLATES_PAGE_ENTER, 0), 0);
        TemplatesCreateButton(page, BUTTON_STYLES, TEMPLATES_PAGE_REFRESH, TEXT_REFRESH);
        FrameEnable(TemplatesCreateButton(page, BUTTON_STYLES, TEMPLATES_PAGE_RENAME, TEXT_RENAME), 0);
        const u32 list = FrameCreate(page, 0x100, TEMPLATES_PAGE_LIST, TemplatesListProc, nullptr, nullptr);
        FrameSendMessage(list, TEMPLATES_LIST_MSG_TYPE, TemplatesPtr(type), nullptr);
        PageEvaluate(page);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        const u32 list = FrameGetChild(page, TEMPLATES_PAGE_LIST);
        switch (n.childCode) {
        case TEMPLATES_PAGE_CLOSE:
            // A page does not destroy itself; it passes the request up, and the manager closes as
            // a whole.
            if (n.notifyId == 6) FrameNotifyParent(page, 6, 0, 0);
            return 0;
        case TEMPLATES_PAGE_DELETE:
            if (n.notifyId == 6) Delete(page);
            return 0;
        case TEMPLATES_PAGE_ENTER:
            if (n.notifyId == 6) {
                // Entering a folder changes what is listed, so the buttons are worked out again
                // right after it.
                FrameSendMessage(list, TEMPLATES_LIST_MSG_ENTER, nullptr, nullptr);
                PageEvaluate(page);
            }
            return 0;
        case TEMPLATES_PAGE_REFRESH:
            if (n.notifyId == 6) FrameSendMessage(list, TEMPLATES_LIST_MSG_REFRESH, nullptr, nullptr);
            return 0;
        case TEMPLATES_PAGE_RENAME:
            if (n.notifyId == 6) OpenRename(page);
            return 0;
        case TEMPLATES_PAGE_LIST:
            if (n.notifyId == TEMPLATES_LIST_NOTIFY_CHANGED || n.notifyId == TEMPLATES_LIST_NOTIFY_SELECTED)
                PageEvaluate(page);
            return 0;
        case TEMPLATES_PAGE_RENAME_DIALOG:
            // These answer the dialog's questions by writing through value2 into its local
            // variables. That works only because the dialog waits inside FrameNotifyParent while
            // the page handles the notification.
            if (n.notifyId == RENAME_NOTIFY_FOLDER && n.value2)
                FrameSendMessage(list, TEMPLATES_LIST_MSG_GET_FOLDER, nullptr, (void *)n.value2);
            else if (n.notifyId == RENAME_NOTIFY_TYPE && n.value2)
                *(u32 *)n.value2 = PageType(page);
            return 0;
        }
        return 0;
    }
    case FRAME_MSG_SIZE: PageLayout(page, *(const FrameMsgSize *)data); break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The rename dialog.

namespace {

// Joins the page's current folder with the typed name, renames to that path and reports the
// result. Apart from an empty name, every outcome closes the dialog, a failed rename included.
void Rename(u32 dialog) {
    const u32 templateId = FrameGetUserData(dialog);
    // The folder starts as a lone backslash, which remains if the page writes nothing. The other
    // two buffers start unset and are filled below.
    wchar folder[ACCOUNT_TEMPLATE_PATH_CHARS] = {u'\\', 0}, typed[ACCOUNT_TEMPLATE_PATH_CHARS],
                                               path[ACCOUNT_TEMPLATE_PATH_CHARS];
    FrameNotifyParent(dialog, RENAME_NOTIFY_FOLDER, 0, (unsigned_ptr)folder);
    CtlEditGetText(FrameGetChild(dialog, TEMPLATES_RENAME_NAME), ACCOUNT_TEMPLATE_PATH_CHARS, typed);
    ASSERTMSG(typed[0], "name[0]");
    if (!typed[0]) return;
    TArray<wchar> oldName;
    // Copied before the rename, since afterwards the store's name for this id may be the new one
    // and the message needs the old.
    for (const wchar *c = AccountCliTemplateGetName(templateId); *c; ++c) oldName.Add(*c);
    oldName.Add(0);
    // Must start as NONE: the return value of AccountCliTemplateRename is not used, and the
    // message is chosen from this variable alone.
    u32 error = ACCOUNT_TEMPLATE_ERROR_NONE;
    // A folder and name that cannot be joined count as a name error, and the store is not called.
    if (TemplatesJoinPath(folder, typed, path))
        AccountCliTemplateRename(templateId, path, &error);
    else
        error = ACCOUNT_TEMPLATE_ERROR_NAME;
    // The default stands if the page does not answer; otherwise the page overwrites it with its
    // own type.
    u32 type = ACCOUNT_TEMPLATE_TYPE_SKILL;
    FrameNotifyParent(dialog, RENAME_NOTIFY_TYPE, 0, (unsigned_ptr)&type);
    const TextCoded *typeText = TemplatesGetTypeText(ACCOUNT_TEMPLATE_STORE_LOCAL, type);
    // Only the success text uses path, which a failed join may leave without a usable value.
    const TextCoded *text =
        error == ACCOUNT_TEMPLATE_ERROR_NONE
            ? TextEncode(TEXT_RENAMED, {TextParamCoded(10, typeText), TextParamText(8, oldName.Ptr()),
                                        TextParamText(9, path)})
            : TextEncode(TEXT_RENAME_FAILED, {TextParamCoded(10, typeText), TextParamText(8, oldName.Ptr())});
    TemplatesWriteChat(text);
    // Comes last because the folder and type questions above need the dialog to be still attached
    // to its page.
    FrameDestroy(dialog);
}

// The label and the name box above the row of buttons.
FrameVec2 RenameArrange(u32 dialog, float width, float height, bool place) {
    // Serves both measuring and placing, so the two cannot drift apart. With place false nothing
    // is moved and only the wanted size is returned.
    const u32 label = FrameGetChild(dialog, TEMPLATES_RENAME_LABEL), edit = FrameGetChild(dialog, TEMPLATES_RENAME_NAME);
    const u32 buttons[] = {TEMPLATES_RENAME_CANCEL, TEMPLATES_RENAME_RENAME};
    // Raises the measuring width to at least 240: 180 available gives 240, while 300 stays 300.
    // Placement still uses the width really given.
    const float w = width > RENAME_BOX_WIDTH ? width : RENAME_BOX_WIDTH;
    const FrameVec2 l = FrameMeasure(label, {w, 0});
    const FrameVec2 e = FrameMeasure(edit, {w, 0});
    float row = 0;
    // The ~0u stands where other callers pass their refresh button's code; this dialog has no such
    // button.
    if (place)
        row = TemplatesLayoutButtons(dialog, buttons, 2, ~0u, width);
    else
        row = TemplatesButtonRowHeight(dialog, buttons, 2);
    if (place) {
        // Heights stack upwards from the bottom: with a row of 30 and an edit of 20, the edit sits
        // at 30 and the label at 50.
        FrameSetPosition(edit, {0, row}, {width, e.y});
        FrameSetPosition(label, {0, row + e.y}, {width, l.y});
    }
    (void)height;
    return {w, l.y + e.y + row};
}

} // namespace

i32 TemplatesRenameProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 dialog = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // On creation, data points to the parameter and is not the parameter itself, hence the
        // extra step. OpenRename passes only nonzero ids, as the assertion demands.
        const u32 templateId = TemplatesValue(*(void **)data);
        ASSERTMSG(templateId, "templateId");
        FrameSetUserData(dialog, templateId);
        FrameSubclass(dialog, UiCtlDlgProc, RENAME_DLG_FLAGS);
        FrameSetTitle(dialog, TextEncode(TEXT_RENAME_TITLE, {TextParamText(7, AccountCliTemplateGetName(templateId))}));
        TemplatesCreateButton(dialog, 0x20100, TEMPLATES_RENAME_CANCEL, TEXT_CANCEL);
        // Disabled because the name box starts empty; the change notification below enables it
        // once there is text, which keeps Rename's assertion on an empty name from failing.
        FrameEnable(TemplatesCreateButton(dialog, 0x20100, TEMPLATES_RENAME_RENAME, TEXT_RENAME), 0);
        const u32 edit = FrameCreate(dialog, 0x100, TEMPLATES_RENAME_NAME, UiCtlEditProc, nullptr, nullptr);
        // The same limit as the buffer Rename reads the text into.
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, TemplatesPtr(ACCOUNT_TEMPLATE_PATH_CHARS), nullptr);
        FrameCreate(dialog, 0x100, TEMPLATES_RENAME_LABEL, CtlTextProc, (void *)TextEncodeId(TEXT_RENAME_LABEL),
                    nullptr);
        // Lets the user type the new name at once without clicking the box.
        FrameSetKeyFocus(edit);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == TEMPLATES_RENAME_CANCEL && n.notifyId == 6) {
            FrameDestroy(dialog);
        } else if (n.childCode == TEMPLATES_RENAME_RENAME && n.notifyId == 6) {
            Rename(dialog);
        } else if (n.childCode == TEMPLATES_RENAME_NAME && n.notifyId == CTL_EDIT_NOTIFY_CHANGE) {
            // Checked on every change, so clearing the box disables the button again.
            FrameEnable(FrameGetChild(dialog, TEMPLATES_RENAME_RENAME),
                        CtlEditGetTextLength(n.childId) ? 1 : 0);
        } else if (n.childCode == TEMPLATES_RENAME_NAME && n.notifyId == CTL_EDIT_NOTIFY_ENTER) {
            // Enter is passed on as a press of the rename button instead of calling Rename here,
            // so both ways go through the button.
            FrameSendMessage(FrameGetChild(dialog, TEMPLATES_RENAME_RENAME), CTL_BTN_MSG_PRESS, nullptr, nullptr);
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = RenameArrange(dialog, m.availWidth, 0, false);
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        RenameArrange(dialog, size.clientWidth, size.clientHeight, true);
        // Unlike the cases that return, a size message goes on to FrameDefProc after the children
        // are placed.
        break;
    }
    }
    return FrameDefProc(hdr, data, out);
}
