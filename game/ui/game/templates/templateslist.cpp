// The template list: the folder browser of one template type in the local store that the load, save and
// manage dialogs embed. It lists the parent-folder entry, the sub-folders and the templates of its current
// folder, greys the templates that cannot be applied to the dialog's target agent and sorts them last,
// shows a template's summary as its tooltip, walks into and out of folders, and tells its dialog what is
// selected and activated.
#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextsel.h"
#include "engine/controls/ctlview.h"
#include "game/gamemsg.h"
#include "game/mission/account/accttemplstore.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/templates/templates.h"
#include "game/ui/game/templates/templatesdlg.h"
#include "game/ui/game/templates/templateshelpers.h"
#include "game/ui/uiart.h"

namespace {

// One past the last type: type < TYPE_NONE is the test for a type having been chosen.
constexpr u32 TYPE_NONE = ACCOUNT_TEMPLATE_TYPES;
// The entries and the caption live as long as the list; the wait frame is made only when a refresh
// finds the store not ready.
enum : u32 { CHILD_ENTRIES = 0, CHILD_CAPTION = 1, CHILD_WAIT = 2 };
constexpr u32 VIEW_STYLES = 0x20200, CAPTION_STYLES = 0x300, WAIT_STYLES = 0x80;
constexpr i32 CAPTION_TEXT_STYLE = 3;
// The entries' icons: folder, parent folder, template; 16 x 16 cut from 64 x 16 art.
constexpr u32 ART_ICONS = 151352;
// The content layer of an entry's icon, above the selection art of layer 0.
constexpr u32 ICON_LAYER = 1;
// These index the 16-unit cells of the icon strip.
enum : u32 { ICON_FOLDER = 0, ICON_PARENT = 1, ICON_TEMPLATE = 2 };
// A name starts at 20, the icon's 16 units and a gap of 4; the same 20 is the least height of an
// entry, the icon standing 4 above its bottom.
constexpr float ICON_SIZE = 16, ICON_BOTTOM = 4, NAME_LEFT = 20;
constexpr u32 COLOR_TEXT = 0xFFF0F0F0, COLOR_SELECTED = 0xFFFFEAB8, COLOR_GREY = 0xFFA0A0A0,
              COLOR_GREY_SELECTED = 0xFFB4B4B4;
constexpr float TIP_WIDTH = 250, TIP_GAP = 10;
constexpr float WAIT_FADE_SECONDS = 0.25f;

// The entries' own messages: the target agent (75, as the list's), the instance (99), and the notification
// that tells the list to re-sort an entry (9).
enum : u32 { ENTRY_MSG_AGENT = 75, ENTRY_MSG_QUERY = 99 };
constexpr u32 ENTRY_NOTIFY_ACTIVATE = 8, ENTRY_NOTIFY_RESORT = 9;

// The selection a refresh keeps: the store numbers its records anew when it reads the folder again.
enum : u32 { KEEP_NONE = 0, KEEP_PARENT = 1, KEEP_FOLDER = 2, KEEP_TEMPLATE = 3 };

// State of one list frame, made on its create message and freed on its destroy message. The
// entries themselves are child frames that own their data.
struct List {
    u32 frameId;
    // Starts and ends with a backslash: "\\" is the type's own folder and "\\Sub\\" one below it.
    // Enter relies on the closing backslash both to append a name and to cut one off.
    wchar folder[ACCOUNT_TEMPLATE_PATH_CHARS];
    u32 agentId;
    u32 type;
    // Written before the store is unloaded and used once after it is ready again, which may be in
    // a later message.
    u32 keepKind;
    // Meaningful only for the folder and template kinds.
    wchar keepName[ACCOUNT_TEMPLATE_PATH_CHARS];
};

// The code is the record's id times two, plus one for a template: folder 5 is 10, template 5 is
// 11, and 0 is the parent-folder entry. Folder and template ids can thus overlap without their
// codes clashing.
struct EntryCreate {
    u32 code, agentId;
};

// State of one row, reached from the list only by the query message, since the row's own frame
// owns and frees it.
struct Entry {
    u32 frameId;
    u32 selected;
    // The store's record id, 0 for the parent-folder entry.
    u32 id;
    bool isTemplate;
    // Stays 0 for folders; a template with agent 0 is not checked and so not greyed.
    u32 agentId;
    // Decides both the grey text and the place in the sort order, so a change needs a redraw and a
    // re-sort.
    bool errorDetected;
    TArray<wchar> name;
};

// One image list for all entries, made when their class is registered and closed when it is
// unregistered.
HFrameImageList s_iconImageList;

List *Instance(const FrameMsgHdr &hdr) {
    List *l = hdr.param ? (List *)*hdr.param : nullptr;
    ASSERTMSG(l, "m_list");
    return l;
}

u32 View(const List *l) {
    return FrameGetChild(l->frameId, CHILD_ENTRIES);
}

// Asks the row's frame for its data; the pointer holds only while that frame exists.
Entry *EntryOf(u32 item) {
    Entry *e = nullptr;
    if (item) FrameSendMessage(item, ENTRY_MSG_QUERY, nullptr, &e);
    return e;
}

// Answers 0 when no row has the code, which the callers use as a test for existence.
u32 ItemOf(const List *l, u32 code) {
    u32 item = 0;
    FrameSendMessage(View(l), CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID, TemplatesPtr(code), &item);
    return item;
}

// The folder as the store's names begin: without the leading backslash.
const wchar *Filter(const List *l) {
    return l->folder[0] == u'\\' ? l->folder + 1 : l->folder;
}

// The store matches a folder anywhere in a name; the list keeps the names that begin with it.
bool InFolder(const List *l, const wchar *storeName) {
    // For the folder "\\Sub\\" the filter is "Sub\\": "Sub\\a" stays, "Old\\Sub\\a" does not. The
    // comparison ignores case and covers only the filter's length.
    const wchar *filter = Filter(l);
    const u32 chars = StrLen(filter);
    return !chars || !StrCmpI(storeName, filter, chars);
}

// Shows the type's base folder followed by the current folder. Before a type is chosen the base
// folder of type 0 stands in.
void SetCaption(const List *l) {
    wchar folder[ACCOUNT_TEMPLATE_PATH_CHARS];
    AccountCliTemplateGetFolder(l->type < TYPE_NONE ? l->type : 0, folder);
    TArray<wchar> path;
    for (const wchar *c = folder; *c; ++c) path.Add(*c);
    for (const wchar *c = l->folder; *c; ++c) path.Add(*c);
    path.Add(0);
    CtlTextSetCodedText(FrameGetChild(l->frameId, CHILD_CAPTION), TemplatesLiteral(path.Ptr()));
}

void AddEntry(const List *l, u32 code) {
    // A repeated template is passed over quietly, whereas a repeated folder or parent code trips
    // the assertion.
    if (ItemOf(l, code)) {
        // The store hands out each id once; a repeated code would be a second entry for one record.
        ASSERTMSG(!(code & 1), "!FindEntry(code)");
        return;
    }
    // Lives on this stack frame; the entry takes the code and agent out of it while handling its
    // create message.
    EntryCreate create{code, l->agentId};
    CtlFrameListAddData add{0, code, TemplatesListEntryProc, &create};
    u32 item = 0;
    FrameSendMessage(View(l), CTL_FRAMELIST_MSG_ADD_ITEM, &add, &item);
    CtlSendMsg81(View(l), code);
}

// Fills the view from the store for the current folder; the type must be set and its store ready.
// The selection is read before the clear and restored by code, which works only while the store
// keeps its numbering. A reload needs KeepSelection and Reselect around it.
void Rebuild(List *l) {
    ASSERTMSG(l->type < TYPE_NONE, "m_templateType < ACCOUNT_TEMPLATE_TYPES");
    ASSERTMSG(AccountCliTemplateIsReady(l->type), "AccountCliTemplateIsReady(m_templateType)");
    const u32 view = View(l);
    CtlFrameListSelection keep{};
    FrameSendMessage(view, CTL_FRAMELIST_MSG_GET_SELECTION, nullptr, &keep);
    FrameSendMessage(view, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
    if (!FrameIsValid(l->frameId)) return;
    // The type's own folder is the single character "\\", so only a folder below it gets the
    // parent entry.
    if (StrLen(l->folder) > 1) AddEntry(l, 0);
    const wchar *filter = Filter(l);
    u32 id = 0;
    while (AccountCliTemplateDirEnum(l->type, filter, &id))
        if (InFolder(l, AccountCliTemplateDirGetName(id))) AddEntry(l, id * 2);
    // The enumerations use the id as their cursor, so it starts over for the templates.
    id = 0;
    while (AccountCliTemplateEnum(l->type, filter, &id))
        if (InFolder(l, AccountCliTemplateGetPath(id))) AddEntry(l, id * 2 + 1);
    FrameSendMessage(view, CTL_FRAMELIST_MSG_SORT, nullptr, nullptr);
    // When the kept code is no longer listed, the view is left without a selection.
    if (keep.selected && ItemOf(l, keep.code))
        FrameSendMessage(view, CTL_FRAMELIST_MSG_SET_SELECTION, TemplatesPtr(keep.code), nullptr);
}

// Must run before the store is unloaded, because the names are looked up with the ids of the
// present load.
void KeepSelection(List *l) {
    CtlFrameListSelection s{};
    FrameSendMessage(View(l), CTL_FRAMELIST_MSG_GET_SELECTION, nullptr, &s);
    l->keepKind = KEEP_NONE;
    if (!s.selected) return;
    // Code 0 is a real selection here, the parent entry; having no selection was ruled out just
    // above.
    if (!s.code) {
        l->keepKind = KEEP_PARENT;
        return;
    }
    const bool isTemplate = s.code & 1;
    l->keepKind = isTemplate ? KEEP_TEMPLATE : KEEP_FOLDER;
    StrCopy(l->keepName,
            isTemplate ? AccountCliTemplateGetName(s.code >> 1) : AccountCliTemplateDirGetName(s.code >> 1),
            ACCOUNT_TEMPLATE_PATH_CHARS);
}

// Finds the kept entry by name among the new rows. The kind is cleared first, so one kept
// selection is restored at most once.
void Reselect(List *l) {
    const u32 kind = l->keepKind;
    l->keepKind = KEEP_NONE;
    if (kind == KEEP_NONE) return;
    const u32 list = CtlViewGetPage(View(l));
    for (u32 item = FrameGetRelative(list, 1, 0); item; item = FrameGetRelative(list, 5, item)) {
        const u32 code = FrameGetChildCode(item);
        bool same = false;
        // The low bit keeps a folder and a template of the same name apart, and the parent entry,
        // having no record, is matched by its code alone.
        if (kind == KEEP_PARENT)
            same = code == 0;
        else if (kind == KEEP_TEMPLATE)
            same = (code & 1) && !StrCmpI(AccountCliTemplateGetName(code >> 1), l->keepName);
        else
            same = code && !(code & 1) && !StrCmpI(AccountCliTemplateDirGetName(code >> 1), l->keepName);
        if (!same) continue;
        FrameSendMessage(View(l), CTL_FRAMELIST_MSG_SET_SELECTION, TemplatesPtr(code), nullptr);
        return;
    }
}

// Reads the type's folder anew. If the store is ready at once, the rows are rebuilt here;
// otherwise a wait frame is shown and the store-ready message finishes the work with the selection
// kept here.
void Refresh(List *l) {
    KeepSelection(l);
    AccountCliTemplateUnload(l->type);
    AccountCliTemplateLoad(l->type);
    SetCaption(l);
    if (AccountCliTemplateIsReady(l->type)) {
        Rebuild(l);
        Reselect(l);
        return;
    }
    // A second refresh during the wait keeps the frame already shown.
    if (!FrameGetChild(l->frameId, CHILD_WAIT)) {
        TemplatesWaitCreate wait{l->type, 0};
        const u32 frame = FrameCreate(l->frameId, WAIT_STYLES, CHILD_WAIT, TemplatesWaitProc, &wait, nullptr);
        FrameSetLayer(frame, 1);
    }
}

// Walks into the selected folder, or up for the parent-folder entry.
void Enter(List *l, u32 code) {
    // Templates are activated by the dialog, not entered.
    if (code & 1) return;
    const u32 dirId = code >> 1;
    u32 chars = StrLen(l->folder);
    if (dirId) {
        const wchar *name = AccountCliTemplateDirGetName(dirId);
        // The store names a folder by its path, while the current folder already holds the leading
        // part, so only the last name is appended: in "\\A\\" the record "A\\B" leads to
        // "\\A\\B\\".
        const wchar *slash = StrRChr(name, u'\\');
        const wchar *last = slash ? slash + 1 : name;
        ASSERTMSG(*last, "dirName");
        const u32 add = StrLen(last);
        // Leaves room for the added name, its closing backslash and the terminator; a path that
        // does not fit leaves the folder as it was.
        if (chars + add + 1 >= ACCOUNT_TEMPLATE_PATH_CHARS) {
            LogPrintfA(2, "Templates: the folder's path would be too long");
            return;
        }
        for (u32 i = 0; i < add; ++i) l->folder[chars + i] = last[i];
        l->folder[chars + add] = u'\\';
        l->folder[chars + add + 1] = 0;
    } else {
        // Drop the last folder's name, keeping the trailing backslash.
        if (chars <= 1) return;
        // Starts at the closing backslash and steps back to just after the one before it. For
        // "\\A\\B\\", at goes from 4 to 3 and the cut leaves "\\A\\".
        u32 at = chars - 1;
        while (at > 0 && l->folder[at - 1] != u'\\') --at;
        l->folder[at] = 0;
    }
    SetCaption(l);
    Rebuild(l);
    if (FrameIsValid(l->frameId)) FrameNotifyParent(l->frameId, TEMPLATES_LIST_NOTIFY_CHANGED, 0, 0);
}

TemplatesListSelection Selection(const List *l) {
    CtlFrameListSelection s{};
    FrameSendMessage(View(l), CTL_FRAMELIST_MSG_GET_SELECTION, nullptr, &s);
    // No selection is told as id 0 with the template mark set, because id 0 without it means the
    // parent-folder entry.
    if (!s.selected) return {0, 1};
    return {s.code >> 1, s.code & 1};
}

// The frame list's order: folders first, the parent folder first among them; templates that can be
// applied before those that cannot; then by name in natural order.
i32 SortEntries(u32 itemA, u32 itemB) {
    // Answers 1 when the first entry belongs after the second and 0 otherwise, ties included.
    const Entry *a = EntryOf(itemA), *b = EntryOf(itemB);
    ASSERTMSG(a && b, "entry");
    if (a->isTemplate != b->isTemplate) return a->isTemplate ? 1 : 0;
    if (!a->isTemplate) {
        // Only the parent entry has id 0, so it goes ahead of the folders whatever their names.
        if (!a->id || !b->id) return a->id && !b->id ? 1 : 0;
    } else if (a->errorDetected != b->errorDetected) {
        return a->errorDetected ? 1 : 0;
    }
    return CtlTextNaturalCompare(a->name.Ptr(), b->name.Ptr()) > 0 ? 1 : 0;
}

void OnCreate(const FrameMsgHdr &hdr) {
    // Begins in the type's own folder with no type and no agent, so nothing is listed until the
    // type message arrives.
    List *l = new List{hdr.frameId, {u'\\', 0}, 0, TYPE_NONE, KEEP_NONE, {}};
    *hdr.param = l;
    CtlViewFrameDesc content{0, CtlFrameListSelectableProc, nullptr};
    const u32 view = FrameCreate(l->frameId, VIEW_STYLES, CHILD_ENTRIES, UiCtlViewProc, &content, nullptr);
    FrameSubclass(view, UiCtlHighlightProc, 0);
    // Set before any entry is added; the handler queries the entries for their data.
    CtlFrameListSortHandler sort = SortEntries;
    FrameSendMessage(view, CTL_FRAMELIST_MSG_SET_SORT_HANDLER, (void *)sort, nullptr);
    const u32 caption = FrameCreate(l->frameId, CAPTION_STYLES, CHILD_CAPTION, CtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(caption, CAPTION_TEXT_STYLE);
    for (u32 msg : {UI_MSG_TEMPLATE_ADDED, UI_MSG_TEMPLATE_REMOVED, UI_MSG_TEMPLATE_STORE_READY})
        FrameRegisterMessage(l->frameId, msg);
}

void OnNotify(List *l, const FrameNotifyData &n) {
    if (n.childCode != CHILD_ENTRIES) return;
    switch (n.notifyId) {
    case CTL_FRAMELIST_NOTIFY_DESELECTED:
        // Only the deselection of a template is passed on, with its id; that of a folder is not
        // announced.
        if (n.value1 & 1) FrameNotifyParent(l->frameId, TEMPLATES_LIST_NOTIFY_CHANGED, n.value1 >> 1, 0);
        return;
    case CTL_FRAMELIST_NOTIFY_SELECTED: {
        // Splits the item code, 11 becoming id 5 with the template mark. The struct is on the
        // stack, so the dialog must copy it if it needs it after the notification.
        const TemplatesListSelection s{n.value1 >> 1, n.value1 & 1};
        FrameNotifyParent(l->frameId, TEMPLATES_LIST_NOTIFY_SELECTED, 0, (unsigned_ptr)&s);
        return;
    }
    case CTL_FRAMELIST_NOTIFY_ITEM: {
        const CtlFrameListItemNote *item = (const CtlFrameListItemNote *)n.value2;
        if (!item) return;
        if (item->code == ENTRY_NOTIFY_RESORT) {
            // Sends the same message as after adding an entry, here because the entry's check
            // result changed.
            CtlSendMsg81(View(l), item->itemCode);
        } else if (item->code == ENTRY_NOTIFY_ACTIVATE) {
            // The dialog gets the whole item code here, not the id as on deselection; a folder is
            // entered by the list itself.
            if (item->itemCode & 1)
                FrameNotifyParent(l->frameId, TEMPLATES_LIST_NOTIFY_ACTIVATED, item->itemCode, 0);
            else
                Enter(l, item->itemCode);
        }
        return;
    }
    }
}

// Works down from the top edge, with y growing upwards. With a height of 200, a text height of 16
// and a 16-unit caption, the caption spans 176 to 192 and the view gets the 168 units below. The
// view's height is held at 0 in a very low frame.
void Layout(const List *l, const FrameMsgSize &size) {
    const float half = FrameGetTextHeight(l->frameId) / 2;
    const u32 caption = FrameGetChild(l->frameId, CHILD_CAPTION);
    const float captionHeight = FrameMeasure(caption, {size.clientWidth, 0}).y;
    float top = size.clientHeight - half;
    FrameSetPosition(caption, {0, top - captionHeight}, {size.clientWidth, captionHeight});
    top -= captionHeight + half;
    FrameSetPosition(View(l), {0, 0}, {size.clientWidth, top > 0 ? top : 0});
    if (const u32 wait = FrameGetChild(l->frameId, CHILD_WAIT))
        FrameSetPosition(wait, {0, 0}, {size.clientWidth, top > 0 ? top : 0});
}

} // namespace

// Most list and store messages end here with 0, while the size message and the unlisted ones go on
// to the default handler. Apart from create and destroy, the cases reach their state through
// Instance, so they need a frame that has been created.
i32 TemplatesListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: OnCreate(hdr); return 0;
    case FRAME_MSG_DESTROY:
        delete (List *)*hdr.param;
        *hdr.param = nullptr;
        return 0;
    case TEMPLATES_LIST_MSG_GET_FOLDER:
        ASSERTMSG(out, "folder");
        // The caller's buffer must hold ACCOUNT_TEMPLATE_PATH_CHARS characters.
        StrCopy((wchar *)out, Instance(hdr)->folder, ACCOUNT_TEMPLATE_PATH_CHARS);
        return 0;
    case TEMPLATES_LIST_MSG_GET_SELECTION:
        ASSERTMSG(out, "selection");
        *(TemplatesListSelection *)out = Selection(Instance(hdr));
        return 0;
    case TEMPLATES_LIST_MSG_ENTER: {
        List *l = Instance(hdr);
        const TemplatesListSelection s = Selection(l);
        // An empty selection carries the template mark, so it enters nothing, while id 0 without
        // the mark goes up a folder.
        if (!s.isTemplate) Enter(l, s.id * 2);
        return 0;
    }
    case TEMPLATES_LIST_MSG_REFRESH: {
        List *l = Instance(hdr);
        if (l->type < TYPE_NONE) Refresh(l);
        return 0;
    }
    case TEMPLATES_LIST_MSG_SELECT: {
        const List *l = Instance(hdr);
        const TemplatesListSelection s =
            data ? *(const TemplatesListSelection *)data : TemplatesListSelection{};
        u32 code = 0;
        bool select = false;
        // An id is selected only if it is listed in the current folder. Id 0 without the template
        // mark stands for the parent entry, which exists only below the type's own folder.
        // Anything else clears the selection.
        if (s.id) {
            code = s.id * 2 + (s.isTemplate ? 1 : 0);
            select = ItemOf(l, code) != 0;
        } else if (!s.isTemplate && StrLen(l->folder) > 1) {
            select = true;
        }
        if (select)
            FrameSendMessage(View(l), CTL_FRAMELIST_MSG_SET_SELECTION, TemplatesPtr(code), nullptr);
        else
            FrameSendMessage(View(l), CTL_FRAMELIST_MSG_CLEAR_SELECTION, nullptr, nullptr);
        return 0;
    }
    case TEMPLATES_LIST_MSG_AGENT: {
        List *l = Instance(hdr);
        const u32 agent = TemplatesValue(data);
        // A new agent makes each template entry load and check its template again, which is spared
        // when nothing changes.
        if (agent == l->agentId) return 0;
        l->agentId = agent;
        const u32 list = CtlViewGetPage(View(l));
        for (u32 item = FrameGetRelative(list, 1, 0); item; item = FrameGetRelative(list, 5, item))
            FrameSendMessage(item, ENTRY_MSG_AGENT, TemplatesPtr(agent), nullptr);
        return 0;
    }
    case TEMPLATES_LIST_MSG_TYPE: {
        List *l = Instance(hdr);
        const u32 type = TemplatesValue(data);
        ASSERTMSG(type <= TYPE_NONE, "templateType <= ACCOUNT_TEMPLATE_TYPES");
        if (type == l->type) return 0;
        l->type = type;
        // Removed before the refresh, which would otherwise keep the wait frame made for the
        // former type.
        if (const u32 wait = FrameGetChild(l->frameId, CHILD_WAIT)) FrameDestroy(wait);
        if (type == TYPE_NONE)
            FrameSendMessage(View(l), CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
        else
            Refresh(l);
        return 0;
    }
    case UI_MSG_TEMPLATE_ADDED: {
        const List *l = Instance(hdr);
        const u32 id = ((const UiMsgValue *)data)->value;
        if (l->type >= TYPE_NONE || AccountCliTemplateGetType(id) != l->type) return 0;
        // Only a template of the shown folder: the enumeration answers it with the folder's filter.
        u32 cursor = id - 1;
        // The enumeration goes on from its cursor, so starting at id - 1 asks for this very
        // record: for id 7 the cursor starts at 6 and must come back as 7. Id 0 is refused first,
        // as its cursor would have wrapped around.
        if (!id || !AccountCliTemplateEnum(l->type, Filter(l), &cursor) || cursor != id) return 0;
        if (!InFolder(l, AccountCliTemplateGetPath(id))) return 0;
        if (!ItemOf(l, id * 2 + 1)) AddEntry(l, id * 2 + 1);
        return 0;
    }
    case UI_MSG_TEMPLATE_REMOVED: {
        // The message gives a template's id; the row is looked up by code because it may lie in
        // another folder and not be listed.
        const List *l = Instance(hdr);
        const u32 code = ((const UiMsgValue *)data)->value * 2 + 1;
        if (ItemOf(l, code))
            FrameSendMessage(View(l), CTL_FRAMELIST_MSG_REMOVE_ITEM, TemplatesPtr(code), nullptr);
        return 0;
    }
    case UI_MSG_TEMPLATE_STORE_READY: {
        List *l = Instance(hdr);
        // Readiness of another type's store does not concern the rows shown.
        if (((const UiMsgValue *)data)->value != l->type) return 0;
        if (const u32 wait = FrameGetChild(l->frameId, CHILD_WAIT))
            FrameFadeOpacity(wait, 1, 0, WAIT_FADE_SECONDS, 1 | 4);
        Rebuild(l);
        // The rebuild can restore only by code, and the codes may have changed with the reload;
        // the name kept by Refresh settles the selection.
        if (FrameIsValid(l->frameId)) Reselect(l);
        return 0;
    }
    case FRAME_MSG_NOTIFY: OnNotify(Instance(hdr), *(const FrameNotifyData *)data); return 0;
    case FRAME_MSG_SIZE: Layout(Instance(hdr), *(const FrameMsgSize *)data); break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The entries.

namespace {

Entry *EntryInstance(const FrameMsgHdr &hdr) {
    Entry *e = hdr.param ? (Entry *)*hdr.param : nullptr;
    ASSERTMSG(e, "m_entry");
    return e;
}

// A null name becomes an empty one; the terminator is added in any case, so the array can be used
// as a string.
void SetName(Entry *e, const wchar *name) {
    e->name.Clear();
    for (const wchar *c = name; c && *c; ++c) e->name.Add(*c);
    e->name.Add(0);
}

// Works out anew whether the template suits the agent and acts only on a change, so a repeated
// check causes neither a redraw nor a re-sort.
void Check(Entry *e) {
    bool error = false;
    if (e->isTemplate && e->agentId) {
        TemplatesData data{};
        u32 loadError = 0, flags = 0, profession = 0;
        const u32 type = AccountCliTemplateGetType(e->id);
        // A template that cannot be read counts as an error, and the second test is then skipped,
        // as there is no data to judge.
        error = !TemplatesLoad(e->id, type, &data, &loadError) ||
                !TemplatesCanApply(e->agentId, type, data, &flags, &profession);
    }
    if (error == e->errorDetected) return;
    e->errorDetected = error;
    FrameInvalidate(e->frameId);
    FrameNotifyParent(e->frameId, ENTRY_NOTIFY_RESORT, 0, 0);
}

// Depends on the entry's width, so it runs again on each size message. Folder entries have no tip.
void PlaceTip(const Entry *e, float width) {
    if (!e->isTemplate) return;
    // A narrow entry has its tip beside it; a wide one below its start, as wide as the tip.
    if (width < TIP_WIDTH)
        FrameSetTipPlacement(e->frameId, 0x4, 0x2, {TIP_GAP, 0});
    else
        FrameSetTipPlacement(e->frameId, 0x1 | 0x2, 0x8 | 0x2, {0, -TIP_GAP});
}

// The measuring box is far wider than a list, so the width is that of the name itself and not of
// the space at hand.
FrameVec2 MeasureName(const Entry *e) {
    return FrameMeasureText(e->frameId, e->name.Ptr(), StrLen(e->name.Ptr()), {0, 0, 100000, 1000}, 0, -1, 0,
                            nullptr);
}

} // namespace

i32 TemplatesListEntryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!s_iconImageList, "!sm_imageList");
        s_iconImageList = FrameImageListCreateFromArt(19, 7, 18, {16, 16}, {64, 16}, UiArtFile(ART_ICONS), 3);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_iconImageList);
        s_iconImageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE: {
        // The message data holds a pointer to the create parameter, hence the double indirection.
        const EntryCreate &create = *(const EntryCreate *)*(void **)data;
        // Starts with agent 0 and no error; only the template branch takes over the agent, so
        // folders are never checked.
        Entry *e =
            new Entry{hdr.frameId, 0, create.code >> 1, (create.code & 1) != 0, 0, false, TArray<wchar>()};
        *hdr.param = e;
        if (e->isTemplate) {
            ASSERTMSG(e->id, "templateId");
            SetName(e, AccountCliTemplateGetName(e->id));
            e->agentId = create.agentId;
            TemplatesTipCreate tip{e->id, e->agentId};
            FrameSetTip(e->frameId, 0, TemplatesTipProc, &tip, sizeof(tip));
            FrameRegisterMessage(e->frameId, UI_MSG_TEMPLATE_CHANGED);
            FrameRegisterMessage(e->frameId, UI_MSG_PROFESSION_SECONDARY_BITS);
            // Created unchecked: the list sorts the entry once it knows.
            Check(e);
        } else if (!e->id) {
            // Only a display name: the sort recognises this entry by its id of 0.
            SetName(e, u"..");
        } else {
            const wchar *name = AccountCliTemplateDirGetName(e->id);
            ASSERTMSG(name && *name, "dirName");
            // A folder record's name is a path, of which only the last part is shown; sorting uses
            // that part too.
            const wchar *slash = StrRChr(name, u'\\');
            SetName(e, slash ? slash + 1 : name);
        }
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete (Entry *)*hdr.param;
        *hdr.param = nullptr;
        return 0;
    case ENTRY_MSG_QUERY:
        if (out) *(Entry **)out = EntryInstance(hdr);
        return 0;
    case ENTRY_MSG_AGENT: {
        Entry *e = EntryInstance(hdr);
        if (!e->isTemplate) return 0;
        e->agentId = TemplatesValue(data);
        // The tip's data include the agent, so the tip is set again before the check.
        TemplatesTipCreate tip{e->id, e->agentId};
        FrameSetTip(e->frameId, 0, TemplatesTipProc, &tip, sizeof(tip));
        Check(e);
        return 0;
    }
    case CTL_FRAMELIST_ITEM_MSG_SELECT:
    case CTL_FRAMELIST_ITEM_MSG_DESELECT: {
        Entry *e = EntryInstance(hdr);
        const u32 selected = hdr.msgId == CTL_FRAMELIST_ITEM_MSG_SELECT ? 1 : 0;
        // Select and deselect must alternate; a repeated one means that the list and the entry
        // disagree about the state.
        ASSERTMSG(e->selected != selected, "m_selected != selected");
        e->selected = selected;
        FrameInvalidate(e->frameId);
        return 0;
    }
    case UI_MSG_TEMPLATE_CHANGED: {
        Entry *e = EntryInstance(hdr);
        // The message reaches every template entry, but only the one whose record changed reloads
        // it.
        if (((const UiMsgValue *)data)->value == e->id) Check(e);
        return 0;
    }
    case UI_MSG_PROFESSION_SECONDARY_BITS: {
        Entry *e = EntryInstance(hdr);
        // The newly available secondary professions can lift or raise the refusal of a skill
        // template for this agent.
        if (e->agentId && ((const GameMsgPair *)data)->a == e->agentId) Check(e);
        return 0;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        if (mouse.button != 0) return 0;
        // The first notification can run dialog code that removes this entry, so the frame id is
        // copied and tested before the second one, and the entry's data is not read again.
        const u32 frame = hdr.frameId;
        if (!EntryInstance(hdr)->selected) FrameNotifyParent(frame, 7, 0, 0);
        if (mouse.doubleClick && FrameIsValid(frame)) FrameNotifyParent(frame, ENTRY_NOTIFY_ACTIVATE, 0, 0);
        return 0;
    }
    // The selection art depends on whether the mouse is over the entry, so a hover change needs a
    // repaint.
    case FRAME_MSG_MOUSE_HOVER: FrameInvalidate(hdr.frameId); break;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        const Entry *e = EntryInstance(hdr);
        // The selection art lies under the icon and the name: the icon has a layer of its own above it, as
        // models of one layer draw in the order of their graphics ids, not in the order they were added.
        if (paint.layers & 1)
            UiArtDrawSelection(hdr.frameId, paint.client, 0, e->selected != 0, FrameIsMouseOver(hdr.frameId),
                               nullptr);
        if (paint.layers & (1u << ICON_LAYER)) {
            // A folder without a record id is the parent entry.
            const u32 icon = e->isTemplate ? ICON_TEMPLATE : e->id ? ICON_FOLDER : ICON_PARENT;
            FrameAddImage(hdr.frameId, {0, ICON_BOTTOM, ICON_SIZE, ICON_BOTTOM + ICON_SIZE}, s_iconImageList,
                          icon, ICON_LAYER, nullptr);
        }
        if (paint.layers & (1u << 6)) {
            // A selected template that cannot be applied has a grey of its own, so it still shows
            // both states.
            const bool grey = e->isTemplate && e->errorDetected;
            const u32 color = grey ? (e->selected ? COLOR_GREY_SELECTED : COLOR_GREY)
                                   : (e->selected ? COLOR_SELECTED : COLOR_TEXT);
            FrameAddText(hdr.frameId, e->name.Ptr(), StrLen(e->name.Ptr()),
                         {NAME_LEFT, paint.client.y0, paint.client.x1, paint.client.y1}, FRAME_TEXT_VCENTER,
                         FRAME_TEXT_STYLE_DEFAULT, 0, color, nullptr, nullptr, 6);
        }
        break;
    }
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {1, 2, 1, 0}; return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        // Room for the icon is added to the name's width, and the height is at least 20, where the
        // icon ends.
        const FrameVec2 name = MeasureName(EntryInstance(hdr));
        *m.size = {name.x + NAME_LEFT, name.y > NAME_LEFT ? name.y : NAME_LEFT};
        return 1;
    }
    case FRAME_MSG_SIZE: PlaceTip(EntryInstance(hdr), ((const FrameMsgSize *)data)->clientWidth); break;
    }
    return FrameDefProc(hdr, data, out);
}
