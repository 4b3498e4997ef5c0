// Frame classes and messages: the class stack, the procedure registry, dispatch, calling the base,
// notifications, subscriptions and broadcasts.
#include "base/core/assert.h"
#include "engine/frame/frint.h"

#include <algorithm>

// Procedure registry: ascending by address; one entry per procedure ever used by a live frame.
static TArray<FrameProc> s_registry{64};

// Holds the subscribers of one message id. An entry stays when its last subscriber leaves and is
// freed by FrameMsgRegistryShutdown.
struct FrameSubEntry {
    u32 msgId; // first word: the key of HashKeyU32
    THashLink link;
    TListDeclare<FrameSubNode, offsetof(FrameSubNode, entryLink)> list;
};
static THashDeclare<FrameSubEntry, HashKeyU32, offsetof(FrameSubEntry, link)> s_subTable;

// For messages to a class as a whole: the frame id is 0 and there is no parameter slot, so the
// procedure has no frame to work on.
static void FrameMsgCallProc(FrameProc proc, u32 msgId, void *data) {
    FrameMsgHdr hdr{0, msgId, nullptr, 0, 0, 0};
    proc(hdr, data, nullptr);
}

static void FrameMsgRegister(FrameProc proc) {
    FrameProc *begin = s_registry.Ptr();
    FrameProc *end = s_registry.Term();
    // Addresses are compared as integers, since ordering unrelated function pointers directly has
    // no defined result. With 0x10 and 0x30 registered, 0x20 gets position 1, which keeps the
    // order.
    FrameProc *pos = std::lower_bound(
        begin, end, proc, [](FrameProc a, FrameProc b) { return (unsigned_ptr)a < (unsigned_ptr)b; });
    if (pos != end && *pos == proc) return;
    // Inserted before the call, so a nested registration of the same procedure finds it and
    // CLASS_REGISTER is sent once.
    s_registry.Insert(proc, (u32)(pos - begin));
    FrameMsgCallProc(proc, FRAME_MSG_CLASS_REGISTER, nullptr);
}

u32 FrameMsgRegistryCount() {
    return s_registry.Count();
}

void FrameMsgRegistryShutdown() {
    for (u32 i = s_registry.Count(); i--;)
        FrameMsgCallProc(s_registry[i], FRAME_MSG_CLASS_UNREGISTER, nullptr);
    s_registry.Clear();
    // With the last frame gone no subscription is left; the entries go with the registry.
    while (FrameSubEntry *entry = s_subTable.Head()) {
        s_subTable.Unlink(entry);
        delete entry;
    }
}

void FrameCoreOnClassesBuilt(FrameRecord *frame);

void FrameBuildClasses(FrameRecord *frame, FrameProc proc, void *createParam) {
    FrameRecord *parent = FrameParentOf(frame);
    u32 parentId = parent ? parent->m_msg.m_id : 0;
    void *create = createParam;
    u32 entryFlags = 0;
    // Runs parallel to the class list: index i holds the create parameter of class i, and both are
    // reversed together.
    TArray<void *> createParams{21};
    TArray<FrameClassEntry> &classes = frame->m_msg.m_classes;
    // Walks from the most derived class to its base. A procedure names its base by filling in
    // data; leaving baseProc null ends the chain.
    while (proc) {
        FrameMsgRegister(proc);
        // The flags come from the answer of the class above, so the most derived one starts with
        // 0.
        classes.Add(FrameClassEntry{proc, nullptr, entryFlags});
        createParams.Add(create);
        FrameProc baseProc = nullptr;
        u32 baseFlags = 0;
        // A class that does not set this hands its own create parameter on to its base.
        void *baseCreate = create;
        FrameBaseClassData data{parentId, &frame->m_styles, create, &baseProc, &baseFlags, &baseCreate};
        FrameMsgHdr hdr{0, FRAME_MSG_GET_BASE_CLASS, nullptr, 0, 0, 0};
        proc(hdr, &data, nullptr);
        ASSERTMSG(!(baseFlags & CLASS_FLAG_DISPATCHABLE), "!(baseFlags & CLASS_FLAG_DISPATCHABLE)");
        // A class naming itself as its base would loop forever; the chain built so far is kept.
        if (!CHECKMSG_REPORT(baseProc != proc, "baseProc != proc")) break;
        proc = baseProc;
        create = baseCreate;
        entryFlags = baseFlags;
    }
    // Base-most class first.
    std::reverse(classes.Ptr(), classes.Term());
    // A with base B and base C was collected as A, B, C and becomes C, B, A. Index 0 is the
    // base-most class, and messages enter from the other end.
    std::reverse(createParams.Ptr(), createParams.Term());

    FrameCoreOnClassesBuilt(frame);

    u32 id = frame->m_msg.m_id;
    // A class may push another on the frame while it is created (FrameSubclass sends that one its own
    // create): only the classes built here get theirs from this loop.
    const u32 built = createParams.Count();
    // Bases are created first, so a class can rely on them in its own create.
    for (u32 i = 0; i < built; ++i) {
        // Looked up by index in each round, since a class pushed during a create may move the
        // array.
        FrameClassEntry &entry = frame->m_msg.m_classes[i];
        u32 flags = entry.flags;
        // Set before the call, so the class can receive messages during its own create, while
        // classes above it are still passed over.
        entry.flags |= CLASS_FLAG_DISPATCHABLE;
        void *param = createParams[i];
        FrameMsgHdr hdr{id, FRAME_MSG_CREATE, &entry.param, frame->m_styles, flags, 0};
        entry.proc(hdr, &param, nullptr);
    }
}

i32 FrameMsgDispatch(FrameRecord *frame, FrameClassEntry *curr, u32 index, u32 msgId, void *data, void *out) {
    ASSERTMSG(curr, "curr");
    ASSERTMSG(curr->proc, "curr->proc");
    // The class index goes into the last field, from which FrameMsgCallBase finds the next class
    // down. The parameter slot is passed by address, so the procedure can store its per-frame data
    // there.
    FrameMsgHdr hdr{frame->m_msg.m_id, msgId, &curr->param, frame->m_styles, curr->flags, index};
    return curr->proc(hdr, data, out);
}

static i32 FrameMsgSendTop(FrameRecord *frame, u32 msgId, void *data, void *out) {
    TArray<FrameClassEntry> &classes = frame->m_msg.m_classes;
    // The message goes to the topmost ready class alone; those below get it if that one calls its
    // base. Empty slots and classes not yet created or already destroyed are passed over.
    for (u32 i = classes.Count(); i--;) {
        FrameClassEntry &entry = classes[i];
        if (entry.proc && (entry.flags & CLASS_FLAG_DISPATCHABLE)) {
            return FrameMsgDispatch(frame, &entry, i, msgId, data, out);
        }
    }
    return 0;
}

i32 FrameMsgSend(FrameRecord *frame, u32 msgId, void *data, void *out) {
    // Creation and destruction visit the classes one by one in a fixed order, so neither may enter
    // through the top.
    ASSERTMSG(msgId != FRAME_MSG_CREATE, "msgId != FRAME_MSG_CREATE");
    ASSERTMSG(msgId != FRAME_MSG_DESTROY, "msgId != FRAME_MSG_DESTROY");
    return FrameMsgSendTop(frame, msgId, data, out);
}

i32 FrameMsgCallBase(const FrameMsgHdr &hdr, void *data, void *out) {
    // The header holds an id, not a pointer, so a handler may call its base even after the frame
    // was destroyed; the answer is then 0.
    if (!hdr.frameId || !FrameIdIsValid(hdr.frameId)) return 0;
    if (hdr.msgId == FRAME_MSG_CREATE || hdr.msgId == FRAME_MSG_DESTROY) return 0;
    FrameRecord *frame = FrameFromId(hdr.frameId);
    TArray<FrameClassEntry> &classes = frame->m_msg.m_classes;
    ASSERTMSG(hdr.reserved < classes.Count(), "hdr.reserved < frame->msg.m_classes.Count()");
    // From index 2 the search tries 1, then 0. From index 0 the loop does not run and the result
    // is 0.
    for (u32 i = hdr.reserved; i--;) {
        FrameClassEntry &entry = classes[i];
        if (!entry.proc) continue;
        // The styles are copied from the incoming header, so the base sees the values the message
        // started with, even if the frame's have changed since.
        FrameMsgHdr base{hdr.frameId, hdr.msgId, &entry.param, hdr.styles, entry.flags, i};
        return entry.proc(base, data, out);
    }
    return 0;
}

void FrameMsgNotify(FrameRecord *child, u32 notifyId, u32 value1, unsigned_ptr value2) {
    FrameRecord *parent = FrameParentOf(child);
    if (!parent) return;
    u32 childId = child->m_msg.m_id;
    FrameNotifyData data{childId, child->m_msg.m_code, notifyId, value1, value2};
    i32 handled = 0;
    // The child hears its own notification first and can keep it from the parent by setting
    // handled.
    FrameMsgSend(child, FRAME_MSG_NOTIFY_SELF, &data, &handled);
    if (!FrameIdIsValid(childId) || handled) return;
    // The child is live, so its parent is too (destroying a parent destroys its children first).
    FrameMsgSend(FrameParentOf(FrameFromId(childId)), FRAME_MSG_NOTIFY, &data, nullptr);
}

FrameSubNode *FrameMsgSubscribe(FrameRecord *frame, u32 msgId) {
    TList<FrameSubNode> &mine = frame->m_msg.m_subs;
    // Subscribing twice returns the existing node, so a broadcast reaches the frame once.
    for (FrameSubNode *node = mine.Head(); node; node = mine.Next(node)) {
        if (node->id == msgId) return node;
    }
    FrameSubEntry *entry = s_subTable.Find(msgId);
    if (!entry) {
        entry = NEW(FrameSubEntry);
        entry->msgId = msgId;
        s_subTable.Add(entry, HashU32(msgId));
    }
    // The node sits in two lists: the entry's, for broadcasts, and the frame's, for cleanup when
    // the frame goes.
    FrameSubNode *node = NEW(FrameSubNode){frame, msgId, {}, {}};
    entry->list.LinkTail(node);
    mine.LinkTail(node);
    return node;
}

void FrameMsgUnsubscribe(FrameRecord *frame, u32 msgId) {
    TList<FrameSubNode> &mine = frame->m_msg.m_subs;
    for (FrameSubNode *node = mine.Head(); node; node = mine.Next(node)) {
        if (node->id == msgId) {
            delete node; // the links unlink themselves
            return;
        }
    }
}

// Deleting a node also takes it out of the private list of a running broadcast.
void FrameMsgFreeSubscriptions(FrameRecord *frame) {
    while (FrameSubNode *node = frame->m_msg.m_subs.Head()) delete node;
}

void FrameMsgBroadcast(u32 msgId, void *data, void *out) {
    FrameSubEntry *entry = s_subTable.Find(msgId);
    if (!entry) return;
    // Nodes wait in a private list; each goes back to the real list just before its delivery, so a frame
    // destroyed meanwhile leaves this list too and a new subscriber waits for the next broadcast.
    TListDeclare<FrameSubNode, offsetof(FrameSubNode, entryLink)> pending;
    while (FrameSubNode *node = entry->list.Head()) {
        entry->list.Unlink(node);
        pending.LinkTail(node);
    }
    while (FrameSubNode *node = pending.Head()) {
        ASSERTMSG(node->id == msgId, "node->id == GetValue()");
        // Going back to the tail one by one keeps the order: a, b, c end up as a, b, c unless a
        // handler changes the list. The node may be gone after the send and is not touched again.
        pending.Unlink(node);
        entry->list.LinkTail(node);
        ASSERTMSG(msgId != FRAME_MSG_CREATE, "msgId != FRAME_MSG_CREATE");
        ASSERTMSG(msgId != FRAME_MSG_DESTROY, "msgId != FRAME_MSG_DESTROY");
        FrameMsgSendTop(node->owner, msgId, data, out);
    }
}

// Reserves an empty slot on top, which message passes skip until FrameMsgSetClass gives it a
// procedure.
u32 FrameMsgPushClass(FrameRecord *frame) {
    return frame->m_msg.m_classes.Add(FrameClassEntry{nullptr, nullptr, 0});
}

void FrameMsgSetClass(FrameRecord *frame, u32 index, FrameProc proc, u32 flags) {
    TArray<FrameClassEntry> &classes = frame->m_msg.m_classes;
    if (!CHECKMSG_REPORT(index < classes.Count(), "index < m_classes.Count()")) return;
    // A slot whose parameter is still set is refused, so the old class must have cleared its data
    // before it is replaced.
    if (!CHECKMSG_REPORT(!classes[index].param, "!m_classes[index].param")) return;
    u32 id = frame->m_msg.m_id;
    if (classes[index].proc)
        FrameMsgDispatch(frame, &classes[index], index, FRAME_MSG_DESTROY, nullptr, nullptr);
    // The DESTROY handler may have destroyed the whole frame, and the class list with it.
    if (!FrameIdIsValid(id)) return;
    classes[index].proc = proc;
    classes[index].flags = flags | CLASS_FLAG_DISPATCHABLE;
    // A null procedure leaves an empty slot behind, and the classes around it keep their indexes.
    if (!proc) return;
    FrameMsgRegister(proc);
    void *noParam = nullptr;
    // The slot is looked up again, because registering ran the new procedure.
    FrameMsgDispatch(frame, &frame->m_msg.m_classes[index], index, FRAME_MSG_CREATE, &noParam, nullptr);
    if (!FrameIdIsValid(id)) return;
    frame->m_msg.m_classes[index].flags |= CLASS_FLAG_DISPATCHABLE;
}

void FrameMsgPopClass(FrameRecord *frame, u32 index) {
    TArray<FrameClassEntry> &classes = frame->m_msg.m_classes;
    // Only the top slot may go, since removing a lower one would shift the indexes above it. No
    // DESTROY is sent here.
    if (!CHECKMSG_REPORT(classes.Count() && index == classes.Count() - 1, "index == m_classes.Count() - 1"))
        return;
    classes.Pop();
}

void FrameMsgSetClassFlags(FrameRecord *frame, FrameProc proc, u32 set, u32 clear) {
    // This bit marks a class as ready for messages and is managed by creation and destruction, so
    // callers may not change it.
    if (!CHECKMSG_REPORT(!(set & CLASS_FLAG_DISPATCHABLE), "!(set & CLASS_FLAG_DISPATCHABLE)")) return;
    if (!CHECKMSG_REPORT(!(clear & CLASS_FLAG_DISPATCHABLE), "!(clear & CLASS_FLAG_DISPATCHABLE)")) return;
    TArray<FrameClassEntry> &classes = frame->m_msg.m_classes;
    for (u32 i = 0; i < classes.Count(); ++i) {
        if (classes[i].proc == proc) classes[i].flags = set | (classes[i].flags & ~clear);
    }
}

bool FrameMsgHasProc(const FrameRecord *frame, FrameProc proc) {
    const TArray<FrameClassEntry> &classes = frame->m_msg.m_classes;
    for (u32 i = 0; i < classes.Count(); ++i) {
        if (classes[i].proc == proc) return true;
    }
    return false;
}

void FrameMsgDestroyClasses(FrameRecord *frame) {
    TArray<FrameClassEntry> &classes = frame->m_msg.m_classes;
    // From the top down, the reverse of creation, so the bases are still there while a derived
    // class cleans up.
    for (u32 i = classes.Count(); i--;) {
        if (!classes[i].proc) continue;
        FrameMsgDispatch(frame, &classes[i], i, FRAME_MSG_DESTROY, nullptr, nullptr);
        // Cleared after DESTROY: messages sent while lower classes are being destroyed no longer
        // reach this one.
        classes[i].flags &= ~CLASS_FLAG_DISPATCHABLE;
    }
}

// Indexed by the content layer; a new layer needs an entry here, or the assertion in FrameDefProc
// stops it.
static const u32 s_layerColor[] = {0xff000000, 0xff202020, 0xff808080, 0xffffffff, 0xff808080,
                                   0xff808080, 0xffffffff, 0xffffffff, 0x20000000, 0x20000000};

i32 FrameDefProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Content that reaches this procedure is passed on with its layer's default colour. Other
    // messages go on to the base.
    if (hdr.msgId == FRAME_MSG_ADD_CONTENT) {
        const FrameAddContentData &add = *(const FrameAddContentData *)data;
        ASSERTMSG(add.layer < arrsize(s_layerColor), "add.layer < arrsize(s_layerColor)");
        return g_frameContentSeam.Get()->defaultContent(hdr.frameId, add, s_layerColor[add.layer]);
    }
    return FrameCallBaseProc(hdr, data, out);
}
