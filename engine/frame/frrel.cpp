// Frame relations: the tree, child and depth orders, code and name lookup, markers, and the popup and
// overlay tables with the popup activation order.
#include "base/core/assert.h"
#include "base/rtl/str.h"
#include "engine/frame/frint.h"

// Both lists hold the same type, so each must be told which embedded link it threads through
// before anything is linked. That lets one relation stand in child order and depth order at once.
FrameRelation::FrameRelation() {
    m_childList.SetLinkOffset((i32)offsetof(FrameRelation, m_childLink));
    m_depthList.SetLinkOffset((i32)offsetof(FrameRelation, m_depthLink));
}

// The table entry for a popup or overlay, created in FrameRelationOnCreate and deleted in
// FrameRelationOnDestroy. It refers to the frame without owning it.
struct FramePopupNode {
    FrameRecord *frame;
    THashLink link;
};

// Holds every initialised frame under its parent and code, while the name table holds just the
// frames that can be found by name.
static THashDeclare<FrameRelation, HashKeyNone, offsetof(FrameRelation, m_codeLink)> s_codeTable;
static THashDeclare<FrameRelation, HashKeyNone, offsetof(FrameRelation, m_nameLink)> s_nameTable;
// Full-list order of the popup table is the popup order: drawn first to last, the last on top.
static THashDeclare<FramePopupNode, HashKeyNone, offsetof(FramePopupNode, link)> s_popupTable;
static THashDeclare<FramePopupNode, HashKeyNone, offsetof(FramePopupNode, link)> s_overlayTable;
// Not owned; FrameRelationOnDestroy clears it when that frame goes.
static FrameRecord *s_dragFrame;

static u32 FrameRelationHash(const FrameRelation *parent, u32 value) {
    struct {
        u64 parent;
        u32 value;
    } key{(u64)(unsigned_ptr)parent, value};
    // The 12 bytes are the 8-byte parent and the 4-byte value. Padding at the end of the struct is
    // left out, because its undefined contents would give equal keys different hashes.
    return HashBytes(&key, 12);
}

static u32 FramePointerHash(const FrameRecord *frame) {
    return HashU64((u64)(unsigned_ptr)frame);
}

// Different frames can share a hash, so the pointer decides. Null means the frame has no entry in
// this table.
static FramePopupNode *FramePopupFind(const THash<FramePopupNode> &table, const FrameRecord *frame) {
    u32 hash = FramePointerHash(frame);
    for (FramePopupNode *node = table.FindHash(hash); node; node = table.FindHashNext(node, hash)) {
        if (node->frame == frame) return node;
    }
    return nullptr;
}

// A frame goes before the first sibling of a higher layer, after the markers in front of it, or last. The
// siblings are kept in layer order, so the walk starts at the tail: a new frame of the top layer (most
// are) costs one step, not one per sibling.
static void FrameRelationInsertDepth(FrameRelation *parent, FrameRelation *rel) {
    TList<FrameRelation> &depth = parent->m_depthList;
    FrameRelation *higher = nullptr;
    for (FrameRelation *at = depth.Tail(); at; at = depth.Prev(at)) {
        if (!at->GetParent()) continue; // marker
        // Equal layers stop the walk, so a frame lands above its siblings of the same layer: layer
        // 0 added to 0, 0, 1 goes between the second 0 and the 1. The relation must not be in the
        // list yet.
        if (at->m_layer <= rel->m_layer) break;
        higher = at;
    }
    if (higher)
        depth.Link(rel, LIST_LINK_BEFORE, higher);
    else
        depth.LinkTail(rel);
}

// A frame without a parent is accepted just while the code table is empty, so the root comes
// first. The key is set before linking because the list walks take an entry without a parent for a
// marker.
void FrameRelationInit(FrameRecord *frame, FrameRecord *parent, u32 childCode, const wchar *name) {
    FrameRelation &rel = frame->m_relation;
    rel.m_frame = frame;
    FrameRelation *parentRel = parent ? &parent->m_relation : nullptr;
    ASSERTMSG(parentRel || !s_codeTable.Head(), "m_keyCode.m_parent || !s_codeTable.Head()");
    rel.m_keyCode = {parentRel, childCode};
    if (parentRel) {
        parentRel->m_childList.LinkTail(&rel);
        FrameRelationInsertDepth(parentRel, &rel);
    }
    s_codeTable.Add(&rel, FrameRelationHash(parentRel, childCode));
    if (name && *name) {
        rel.m_nameHash = StrHashI(name);
        // The first sibling with a name keeps it. A later one stores its hash but stays out of the
        // table, so a lookup by name does not return it.
        if (!FrameRelationFindByName(parent, rel.m_nameHash)) {
            s_nameTable.Add(&rel, FrameRelationHash(parentRel, rel.m_nameHash));
        }
    }
}

// A null parent looks for the root. Parent and code are both compared, since unequal keys can
// share a hash.
FrameRecord *FrameRelationFindByCode(FrameRecord *parent, u32 code) {
    FrameRelation *parentRel = parent ? &parent->m_relation : nullptr;
    u32 hash = FrameRelationHash(parentRel, code);
    for (FrameRelation *rel = s_codeTable.FindHash(hash); rel; rel = s_codeTable.FindHashNext(rel, hash)) {
        if (rel->m_keyCode.m_parent == parentRel && rel->m_keyCode.m_code == code) return rel->m_frame;
    }
    return nullptr;
}

// Zero stands for no name and finds nothing. Names are compared by hash alone, so two names with
// one hash count as equal.
FrameRecord *FrameRelationFindByName(FrameRecord *parent, u32 nameHash) {
    if (!nameHash) return nullptr;
    FrameRelation *parentRel = parent ? &parent->m_relation : nullptr;
    u32 hash = FrameRelationHash(parentRel, nameHash);
    for (FrameRelation *rel = s_nameTable.FindHash(hash); rel; rel = s_nameTable.FindHashNext(rel, hash)) {
        if (rel->m_keyCode.m_parent == parentRel && rel->m_nameHash == nameHash) return rel->m_frame;
    }
    return nullptr;
}

// Relies on the root being the first entry added to the code table and on the table's full list
// keeping that order.
FrameRecord *FrameGetRoot() {
    FrameRelation *root = s_codeTable.Head();
    return root ? root->m_frame : nullptr;
}

// Walks skip markers (entries without a parent).
static FrameRelation *SkipMarkers(const TList<FrameRelation> &list, FrameRelation *rel, bool forward) {
    while (rel && !rel->GetParent()) rel = forward ? list.Next(rel) : list.Prev(rel);
    return rel;
}

// Relations 0, 2, 4 and 7 are first, next, previous and last in depth order; 1, 5, 6 and 3 are the
// same in child order. Next and previous give null without a reference.
static FrameRelation *FrameRelationWalk(FrameRecord *frame, u32 relation, FrameRelation *ref) {
    TList<FrameRelation> &child = frame->m_relation.m_childList;
    TList<FrameRelation> &depth = frame->m_relation.m_depthList;
    switch (relation) {
    case 0: return SkipMarkers(depth, depth.Head(), true);
    case 1: return SkipMarkers(child, child.Head(), true);
    case 2: return ref ? SkipMarkers(depth, depth.Next(ref), true) : nullptr;
    case 3: return SkipMarkers(child, child.Tail(), false);
    case 4: return ref ? SkipMarkers(depth, depth.Prev(ref), false) : nullptr;
    case 5: return ref ? SkipMarkers(child, child.Next(ref), true) : nullptr;
    case 6: return ref ? SkipMarkers(child, child.Prev(ref), false) : nullptr;
    case 7: return SkipMarkers(depth, depth.Tail(), false);
    default: FATAL("No valid case for switch variable 'relation'");
    }
}

FrameRecord *FrameRelationGet(FrameRecord *frame, u32 relation, FrameRecord *reference) {
    // A reference that is not a direct child would lead the walk into another frame's list.
    if (reference && reference->m_relation.GetParent() != &frame->m_relation) return nullptr;
    FrameRelation *rel = FrameRelationWalk(frame, relation, reference ? &reference->m_relation : nullptr);
    return rel ? rel->m_frame : nullptr;
}

FrameRecord *FrameRelationGetLayered(FrameRecord *frame, u32 relation, FrameRecord *reference,
                                     bool *layerChanged) {
    ASSERTMSG(reference, "sibling");
    ASSERTMSG(layerChanged, "layerChanged");
    FrameRecord *result = FrameRelationGet(frame, relation, reference);
    *layerChanged = result && result->m_relation.m_layer != reference->m_relation.m_layer;
    return result;
}

// Walks children while the caller may destroy the frame just returned: the marker stays in the
// list and holds the place. With A B C and relation 5, an unlinked marker starts at A and leaves A
// marker B C; the next call returns B. At the end the marker is taken out and null returned.
// Relations 0, 1, 3 and 7 restart the walk.
FrameRecord *FrameRelationStep(FrameRecord *parent, u32 relation, FrameRelation *marker) {
    ASSERTMSG(marker, "marker");
    ASSERT(!marker->GetParent());
    bool depthOrder = relation == 0 || relation == 2 || relation == 4 || relation == 7;
    bool forward = relation == 0 || relation == 1 || relation == 2 || relation == 5;
    TList<FrameRelation> &list = depthOrder ? parent->m_relation.m_depthList : parent->m_relation.m_childList;
    TLink &markerLink = depthOrder ? marker->m_depthLink : marker->m_childLink;
    FrameRelation *found;
    if (relation == 0 || relation == 1 || relation == 3 || relation == 7 || !markerLink.IsLinked()) {
        found = forward ? list.Head() : list.Tail();
    } else {
        // The neighbour has to be found before the marker is unlinked below, because the marker is
        // the only record of the position.
        found = forward ? list.Next(marker) : list.Prev(marker);
    }
    found = SkipMarkers(list, found, forward);
    if (markerLink.IsLinked()) list.Unlink(marker);
    if (!found) return nullptr;
    list.Link(marker, forward ? LIST_LINK_AFTER : LIST_LINK_BEFORE, found);
    return found->m_frame;
}

// A frame contains itself, and a null b gives false.
bool FrameRelationContains(const FrameRecord *a, const FrameRecord *b) {
    for (; b; b = FrameParentOf(b)) {
        if (a == b) return true;
    }
    return false;
}

static void FrameRelationRenderOrderInvalid() {
    g_frameCacheSeam.Get()->orderInvalidate();
}

void FrameRelationSetLayer(FrameRecord *frame, i32 layer) {
    FrameRelation &rel = frame->m_relation;
    if (rel.m_layer == layer) return;
    rel.m_layer = layer;
    if (FrameRelation *parent = rel.GetParent()) {
        // The layer decides the place in the depth list, so the frame is taken out and inserted
        // again, on top of its new layer. Child order is not touched.
        parent->m_depthList.Unlink(&rel);
        FrameRelationInsertDepth(parent, &rel);
    }
    FrameRelationRenderOrderInvalid();
}

// Changes child order, not depth order. Mode 0 puts the frame after the sibling, or first without
// one; other modes put it before the sibling, or last. With A B C, moving C in mode 0 with sibling
// A gives A C B.
void FrameRelationSetSiblingOrder(FrameRecord *frame, u32 mode, FrameRecord *sibling) {
    FrameRelation *parent = frame->m_relation.GetParent();
    if (!CHECKMSG_REPORT(parent, "parent")) return;
    if (!CHECKMSG_REPORT(!sibling || sibling->m_relation.GetParent() == parent,
                         "!sibling || sibling->relation.GetParent() == parent"))
        return;
    // Tested before the unlink, since the frame could not be linked next to itself once it is out
    // of the list.
    if (sibling == frame) return;
    TList<FrameRelation> &list = parent->m_childList;
    list.Unlink(&frame->m_relation);
    if (mode == 0) {
        if (sibling)
            list.Link(&frame->m_relation, LIST_LINK_AFTER, &sibling->m_relation);
        else
            list.LinkHead(&frame->m_relation);
    } else {
        if (sibling)
            list.Link(&frame->m_relation, LIST_LINK_BEFORE, &sibling->m_relation);
        else
            list.LinkTail(&frame->m_relation);
    }
}

// Both tests hold just for a direct child of the root, so the same code deeper in the tree makes
// no tooltip.
static bool FrameIsTooltipFrame(const FrameRecord *frame) {
    FrameRecord *parent = FrameParentOf(frame);
    return parent && !FrameParentOf(parent) && frame->m_msg.m_code == FRAME_TIP_CODE;
}

// The drag frame is known by its code while it is still being created (it is activated then).
static bool FrameIsDragFrame(const FrameRecord *frame) {
    if (frame == s_dragFrame) return true;
    FrameRecord *parent = FrameParentOf(frame);
    return parent && !FrameParentOf(parent) && frame->m_msg.m_code == FRAME_DRAG_CODE &&
           (frame->m_styles & FRAME_STYLE_POPUP);
}

// Deactivates the popup at the tail, puts the node in its place and activates it. A null node
// stops after the deactivation, leaving no popup active.
static void FrameRelationActivateNode(FramePopupNode *node) {
    if (FramePopupNode *top = s_popupTable.Tail()) {
        FrameMsgSend(top->frame, FRAME_MSG_ACTIVATE, (void *)0, nullptr);
    }
    if (!node) return;
    // The deactivation may have destroyed popups; the node must still be in the table.
    bool live = false;
    // Compares pointers without reading through node, which may already be deleted.
    for (FramePopupNode *n = s_popupTable.Head(); n; n = s_popupTable.Next(n)) live |= n == node;
    if (!live) return;
    FrameRecord *frame = node->frame;
    FramePopupNode *before = s_popupTable.Next(node);
    FramePopupNode *tail = s_popupTable.Tail();
    if (FrameIsTooltipFrame(frame)) {
        // Linking before null moves the node to the end of the list, which is the top.
        if (tail != node) s_popupTable.Link(node, LIST_LINK_BEFORE, nullptr);
    } else if (FrameIsDragFrame(frame)) {
        FramePopupNode *below = tail ? s_popupTable.Prev(tail) : nullptr;
        if (below && !FrameIsDragFrame(below->frame)) s_popupTable.Link(below, LIST_LINK_BEFORE, nullptr);
    } else {
        // An ordinary popup goes above the other ordinary ones but stays below tooltip and drag
        // frames. With P1 P2 tip, activating P1 finds P2 and gives P2 P1 tip. If there is no other
        // ordinary popup it goes to the head.
        FramePopupNode *above = nullptr;
        for (FramePopupNode *n = s_popupTable.Tail(); n; n = s_popupTable.Prev(n)) {
            if (n != node && !FrameIsTooltipFrame(n->frame) && !FrameIsDragFrame(n->frame)) {
                above = n;
                break;
            }
        }
        if (above && s_popupTable.Next(above) != node)
            s_popupTable.Link(node, LIST_LINK_AFTER, above);
        else if (!above && s_popupTable.Head() != node)
            s_popupTable.Link(node, LIST_LINK_AFTER, nullptr);
    }
    // Worked out before the message, because the handler may destroy the node. Handlers already
    // see the final order.
    bool changed = s_popupTable.Next(node) != before || s_popupTable.Tail() != tail;
    FrameMsgSend(frame, FRAME_MSG_ACTIVATE, (void *)1, nullptr);
    if (changed) FrameRelationRenderOrderInvalid();
}

// Climbs to the nearest popup around the frame. If there is none it ends at the root, and unless
// that has a popup entry the popup on top is just deactivated.
void FrameRelationActivate(FrameRecord *frame) {
    while (!(frame->m_styles & FRAME_STYLE_POPUP) && FrameParentOf(frame)) frame = FrameParentOf(frame);
    FrameRelationActivateNode(FramePopupFind(s_popupTable, frame));
}

void FrameRelationOnCreate(FrameRecord *frame) {
    u32 both = FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY;
    ASSERTMSG((frame->m_styles & both) != both, "A frame cannot be both a popup and an overlay.");
    if (frame->m_styles & FRAME_STYLE_POPUP) {
        FramePopupNode *node = NEW(FramePopupNode){frame, {}};
        s_popupTable.Add(node, FramePointerHash(frame));
        // The node has to be in the table first, because activation ignores nodes it cannot find
        // there.
        FrameRelationActivateNode(node);
    } else if (frame->m_styles & FRAME_STYLE_OVERLAY) {
        FramePopupNode *node = NEW(FramePopupNode){frame, {}};
        s_overlayTable.Add(node, FramePointerHash(frame));
    }
}

// Must run before FrameRelationDestroy, which asserts that the frame has left both tables.
void FrameRelationOnDestroy(FrameRecord *frame) {
    if (frame->m_styles & FRAME_STYLE_POPUP) {
        FramePopupNode *node = FramePopupFind(s_popupTable, frame);
        ASSERTMSG(node, "thisNode");
        // When the popup on top goes, the one directly below it becomes active.
        if (s_popupTable.Tail() == node) {
            if (FramePopupNode *below = s_popupTable.Prev(node)) FrameRelationActivateNode(below);
        }
        // Looked up again because the activation messages above can run handlers that change the
        // table.
        node = FramePopupFind(s_popupTable, frame);
        ASSERTMSG(node, "thisNode");
        s_popupTable.Unlink(node);
        delete node;
    } else if (frame->m_styles & FRAME_STYLE_OVERLAY) {
        FramePopupNode *node = FramePopupFind(s_overlayTable, frame);
        ASSERTMSG(node, "thisNode");
        s_overlayTable.Unlink(node);
        delete node;
    }
    if (frame == s_dragFrame) s_dragFrame = nullptr;
}

// Takes the frame out of both of its parent's orders and out of the lookup tables, so that no walk
// or search reaches it afterwards.
void FrameRelationDestroy(FrameRecord *frame) {
    FrameRelation &rel = frame->m_relation;
    if (FrameRelation *parent = rel.GetParent()) {
        parent->m_childList.Unlink(&rel);
        parent->m_depthList.Unlink(&rel);
    }
    ASSERTMSG(!FramePopupFind(s_overlayTable, frame), "!s_overlayTable.Find(this)");
    ASSERTMSG(!FramePopupFind(s_popupTable, frame), "!s_popupTable.Find(this)");
    s_codeTable.Unlink(&rel);
    s_nameTable.Unlink(&rel);
    // Markers left in this frame's lists by an unfinished walk are simply let go.
    rel.m_childList.UnlinkAll();
    rel.m_depthList.UnlinkAll();
}

// Appends from bottom to top without clearing the array. The pointers are a snapshot and go stale
// when a popup is destroyed.
void FrameRelationCollectPopups(TArray<FrameRecord *> *out) {
    for (FramePopupNode *n = s_popupTable.Head(); n; n = s_popupTable.Next(n)) out->Add(n->frame);
}

void FrameRelationCollectOverlays(TArray<FrameRecord *> *out) {
    for (FramePopupNode *n = s_overlayTable.Head(); n; n = s_overlayTable.Next(n)) out->Add(n->frame);
}

// Null clears it. While set, the frame counts as the drag frame whatever its code, and ordinary
// popups are activated below it.
void FrameRelationSetDragFrame(FrameRecord *frame) {
    s_dragFrame = frame;
}

FrameRecord *FrameRelationGetDragFrame() {
    return s_dragFrame;
}
