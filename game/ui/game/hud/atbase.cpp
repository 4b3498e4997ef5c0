/*
 * Keeps screen boxes for texts that float over agents and stops the registered ones from covering
 * each other. Constructing an AtAvoid links it into a shared table, so AtInitialize has to run
 * first. Each AtAvoidUpdate then lays out every member from its agent's projected position, sorts
 * the visible ones from low to high, pushes overlapping boxes upwards and only then moves the
 * frames. Frame messages reach the same records through the pointer stored in the frame's
 * parameter. AtShutdown destroys the frames of members still registered and leaves the table empty
 * for another start.
 */
#include "game/ui/game/hud/atbase.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grtrans.h"
#include "game/ui/game/hud/atint.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr u32 BACKGROUND_COLORS[2] = {0x40000000, 0x80000000};
constexpr u32 MATERIAL_FLAGS = 992;
constexpr u32 AVOID_SLOTS = 8;

// The background materials double as the "started" marker, while the table's slots are set up once
// and survive a stop. avoidCount changes together with the table's links, in the AtAvoid
// constructor and in Unregister.
struct AvoidState {
    HGrMaterial background[2] = {};
    THashDeclare<AtAvoidNode, HashKeyNone, offsetof(AtAvoidNode, tableLink)> table;
    TListDeclare<AtAvoidNode, offsetof(AtAvoidNode, sortLink)> sorted[2];
    u32 sortedIndex = 0;
    u32 avoidCount = 0;
    bool tableMade = false;
};
AvoidState s_at;

u32 AvoidHash(u32 key) {
    return HashBytes(&key, sizeof(key), HASH_BYTES_SEED);
}

f32 CentreY(const AtAvoidNode *node) {
    return (node->owner->m_y0 + node->owner->m_y1) / 2;
}

// The comparisons are strict, so boxes that merely share an edge do not overlap. The avoidance
// pass depends on this, because it places a box exactly on top of another.
bool Overlap(const AtBase &a, const AtBase &r) {
    return std::max(a.m_x0, r.m_x0) < std::min(a.m_x1, r.m_x1) && std::max(a.m_y0, r.m_y0) < std::min(a.m_y1, r.m_y1);
}

// The sort link may be in no list here, since a new or hidden member is only in the table.
void Unregister(AtAvoidNode *node) {
    ASSERTMSG(s_at.avoidCount, "s_avoidCount");
    --s_at.avoidCount;
    s_at.table.Unlink(node);
    node->sortLink.Unlink();
}

} // namespace

// ---- AtBase -------------------------------------------------------------------------------------------

bool AtBase::Anchor() {
    const UiAvProcs &av = *g_uiAvSeam.Get();
    f32 position[3];
    if (!av.avValidate(m_agent) || !av.avGetAgentPosition(m_agent, position)) {
        Hide();
        return false;
    }
    const f32 height = av.avGetAgentHeight(m_agent);
    // World z decreases upwards, so subtracting raises the point. For an agent at z 0 with height
    // 80, above the head gives -92, above the body gives -72, and neither flag gives 2, just under
    // the agent's origin. The head flag wins if both are set.
    f32 z = position[2] + 2;
    if (m_flags & AT_FLAG_ABOVE_HEAD)
        z = position[2] - (height + 12);
    else if (m_flags & AT_FLAG_ABOVE_BODY)
        z = position[2] - (0.75f * height + 12);
    GrVec3 point{position[0], position[1], z};
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &point);
    GrTransformPoints(GR_TRANSFORM_PROJECTION, false, 1, &point);
    const f32 depth = point.z;
    // Behind the camera, at it, or outside the view: hidden. (A depth of 0 gives no finite point.)
    if (!(depth > 0)) {
        Hide();
        return false;
    }
    const f32 x = point.x / depth, y = point.y / depth;
    // Written as a negated range so that a NaN coordinate also hides the text.
    if (!(x >= -1 && x <= 1 && y >= -1 && y <= 1)) {
        Hide();
        return false;
    }
    // Undoes an earlier Hide once the agent is back in view; a text already showing needs no call.
    if (IsHidden()) Show();
    const FrameVec2 mapped = FrameMapNormalized(FrameGetParent(m_frameId), {x, y});
    m_anchorX = mapped.x;
    m_anchorY = mapped.y;
    return true;
}

void AtBase::Box(f32 w, f32 h) {
    // Only x is clamped, with a one unit margin. In a view 800 wide, a box 100 wide centred at 780
    // spans 730 to 830 and shifts by 31 to 699 to 799. The right edge is tested first, so a box
    // wider than the view keeps its right edge inside and runs out on the left.
    const f32 cx = m_anchorX + m_offsetX, cy = m_anchorY + m_offsetY;
    m_x0 = cx - w / 2;
    m_x1 = cx + w / 2;
    m_y0 = cy - h / 2;
    m_y1 = cy + h / 2;
    // The game view's width: the parent's, which is the view.
    const FrameRect view = FrameGetClientRect(FrameGetParent(m_frameId));
    const f32 width = view.x1 - view.x0;
    if (m_x1 > width - 1) {
        const f32 shift = m_x1 - (width - 1);
        m_x0 -= shift;
        m_x1 -= shift;
    } else if (m_x0 < 1) {
        const f32 shift = 1 - m_x0;
        m_x0 += shift;
        m_x1 += shift;
    }
    m_placedX = m_x0;
    m_placedY = m_y0;
    // Clears the overrides of the previous layout, so a caller that needs its own frame size must
    // set it after Box.
    m_frameHeight = m_frameWidth = 0;
}

void AtBase::Layout() {
    if (!Anchor()) return;
    const u32 child = FrameGetChild(m_frameId, 0);
    // With a child 0, only that child's size counts for avoidance; otherwise the whole frame's
    // does.
    const FrameVec2 size = FrameMeasureUnbounded(child ? child : m_frameId);
    Box(size.x + 3, size.y + 3);
    if (child) {
        // The child's line sits on the box; the rest of the frame extends below it.
        const FrameVec2 frame = FrameMeasureUnbounded(m_frameId);
        m_placedY = m_y0 - (frame.y - size.y);
        m_frameHeight = frame.y + 3;
    }
}

void AtBase::Place() {
    // Runs after avoidance, which may have raised the box and m_placedY together since Layout.
    const f32 height = m_frameHeight > 0 ? m_frameHeight : m_y1 - m_y0;
    const f32 width = m_frameWidth > 0 ? m_frameWidth : m_x1 - m_x0;
    FrameSetPosition(m_frameId, {m_placedX, m_placedY}, {width, height});
}

void AtBase::Show() {
    m_flags &= ~AT_FLAG_HIDDEN;
    FrameShow(m_frameId, 1);
}

void AtBase::Hide() {
    m_flags |= AT_FLAG_HIDDEN;
    FrameShow(m_frameId, 0);
}

// ---- Avoidance ----------------------------------------------------------------------------------------

AtAvoid::AtAvoid(u32 frameId, u32 agentId) : AtBase(frameId, agentId) {
    ASSERTMSG(s_at.tableMade, "s_backgroundMaterial[0]");
    m_node.owner = this;
    m_node.key = frameId;
    s_at.table.Add(&m_node, AvoidHash(frameId));
    ++s_at.avoidCount;
}

AtAvoid::~AtAvoid() {
    // Unregistering a second time would take one too many off avoidCount.
    if (!m_node.tableLink.IsLinked()) return; // let go by the module's stop
    Unregister(&m_node);
}

void AtInitialize() {
    ASSERTMSG(!s_at.background[0], "!s_backgroundMaterial[0]");
    ASSERTMSG(!s_at.background[1], "!s_backgroundMaterial[1]");
    ASSERTMSG(!s_at.avoidCount, "!s_refCount");
    for (u32 i = 0; i < 2; ++i)
        s_at.background[i] = GrMaterialCreateSolidColorFlags(BACKGROUND_COLORS[i], MATERIAL_FLAGS, 0);
    // A restart finds the table already made and empty, so the slot count is set only on the first
    // start.
    if (!s_at.tableMade) {
        ASSERTMSG(!s_at.avoidCount, "!s_avoidCount");
        s_at.table.SetSlotCount(AVOID_SLOTS);
        s_at.tableMade = true;
    }
    s_at.sortedIndex = 0;
    AtFloatInitialize();
    AtPartyInitialize();
}

void AtShutdown() {
    ASSERTMSG(s_at.background[0], "s_backgroundMaterial[0]");
    ASSERTMSG(s_at.background[1], "s_backgroundMaterial[1]");
    for (HGrMaterial &material : s_at.background) {
        HandleClose(material);
        material = nullptr;
    }
    // Members still registered go with their frames (each unregisters as its frame is destroyed).
    while (AtAvoidNode *node = s_at.table.Head()) {
        // The id is read first because destroying the frame can free the record that holds the
        // node.
        const u32 frame = node->key;
        if (FrameIsValid(frame) && !FrameIsDestroying(frame))
            FrameDestroy(frame);
        // Without this the loop would meet the same head again and never end. The test compares
        // only the pointer, as the node may already be freed.
        if (s_at.table.Head() == node) Unregister(node); // its frame is on its way out and frees the record
    }
    AtFloatShutdown();
    AtPartyShutdown();
}

bool AtIsInitialized() {
    return s_at.background[0] != nullptr;
}

u32 AtAvoidCount() {
    return s_at.avoidCount;
}

HGrMaterial AtBackgroundMaterial(bool dark) {
    return s_at.background[dark ? 1 : 0];
}

void AtAvoidUpdate() {
    if (!s_at.tableMade) return;
    // The two lists take turns. The last pass moved every visible member into the other list and
    // unlinked the hidden ones, so this one starts out empty, and linking a member below takes it
    // out of the other.
    s_at.sortedIndex ^= 1;
    TList<AtAvoidNode> &list = s_at.sorted[s_at.sortedIndex];
    ASSERTMSG(!list.Head(), "!s_sortedList->Head()");
    for (AtAvoidNode *node = s_at.table.Head(); node; node = s_at.table.Next(node)) {
        node->owner->Layout();
        if (node->owner->IsHidden()) {
            // A hidden member must leave last pass's list too, or that list would not be empty
            // when its turn comes again.
            node->sortLink.Unlink();
            continue;
        }
        // Insertion sort by ascending centre. Members with equal centres keep the table's order,
        // because the walk stops only at a strictly greater one.
        const f32 centre = CentreY(node);
        AtAvoidNode *after = list.Head();
        while (after && !(CentreY(after) > centre)) after = list.Next(after);
        list.Link(node, LIST_LINK_BEFORE, after);
    }
    AtAvoidNode *first = list.Head();
    if (!first) return;
    // The lowest box has nothing before it to avoid, so it stays where Layout put it.
    first->owner->Place();
    for (AtAvoidNode *r = list.Next(first); r; r = list.Next(r)) {
        AtBase &mine = *r->owner;
        for (AtAvoidNode *a = list.Prev(r); a;) {
            if (Overlap(*a->owner, mine)) {
                // Lifts the box's lower edge onto the other's top. A box from 110 to 130 over one
                // from 100 to 120 grows by 10 and becomes 120 to 140.
                const f32 grow = a->owner->m_y1 - mine.m_y0;
                mine.m_y0 += grow;
                mine.m_y1 += grow;
                mine.m_placedY += grow;
                // Starts over from the nearest earlier box, since the new position may hit one
                // that was clear before. The earlier boxes have already been placed and no longer
                // move.
                a = list.Prev(r);
            } else {
                a = list.Prev(a);
            }
        }
        // Placed once its position is final, so the frame moves once per pass.
        mine.Place();
    }
}

// ---- The base procedure -------------------------------------------------------------------------------

AtBase *AtRecord(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "ptr");
    // The stored pointer is read back as an AtBase, so a procedure that fills the parameter must
    // store the address of the record's AtBase part.
    return (AtBase *)*hdr.param;
}

i32 AtBaseProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Messages can arrive while the frame has no record, so this must not use AtRecord, which
    // asserts.
    AtBase *text = hdr.param && *hdr.param ? (AtBase *)*hdr.param : nullptr;
    if (!text) return FrameDefProc(hdr, data, out);
    const UiAvProcs &av = *g_uiAvSeam.Get();
    switch (hdr.msgId) {
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if ((text->m_flags & AT_FLAG_BACKGROUND) && (paint.layers & 1)) {
            const FrameRect client = FrameGetClientRect(hdr.frameId);
            FrameAddTexture(hdr.frameId, {0, 0, client.x1 - client.x0, client.y1 - client.y0},
                            AtBackgroundMaterial(text->m_flags & AT_FLAG_DARK_BACKGROUND), {1, 1}, {0, 0}, 0,
                            nullptr);
        }
        break;
    }
    case FRAME_MSG_HIT_TEST: {
        const FrameMsgHitTest &hit = *(const FrameMsgHitTest *)data;
        if (!(text->m_flags & AT_FLAG_CLICKABLE)) {
            *hit.result = 0;
            return 0;
        }
        const u32 name = FrameGetChild(hdr.frameId, 0), description = FrameGetChild(hdr.frameId, 1);
        if (name && description && FrameIsShown(description)) {
            // Only the name line's corner takes clicks.
            const FrameRect line = FrameGetFrameRect(name);
            const f32 lineW = line.x1 - line.x0, lineH = line.y1 - line.y0;
            *hit.result = hit.point.y > hit.height - (lineH + 10) && hit.point.x < lineW + 10 ? 1 : 0;
            return 0;
        }
        break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        // The agent can vanish between two layout passes while its text is still showing, so it is
        // checked again before the request goes out.
        if (mouse.button != 0 || !(text->m_flags & AT_FLAG_CLICKABLE) || !av.avValidate(text->m_agent)) break;
        AtMsgTargetAgent msg{(mouse.doubleClick & 1) ? 3u : 2u, text->m_agent};
        FrameBroadcastMessage(UI_MSG_VIEW_TARGET_AGENT, &msg, nullptr);
        return 0;
    }
    case FRAME_MSG_MOUSE_HOVER: {
        if (!(text->m_flags & AT_FLAG_CLICKABLE) || !av.avValidate(text->m_agent)) break;
        // Non-zero data names the agent under the mouse; zero data sends agent 0, which ends the
        // hover.
        u32 agent = (u32)(unsigned_ptr)data ? text->m_agent : 0;
        FrameBroadcastMessage(UI_MSG_AGENT_TEXT_HOVER, &agent, nullptr);
        break;
    }
    }
    return FrameDefProc(hdr, data, out);
}

AtBase *AtFind(u32 frameId) {
    // Walks all the members, as the table is built without a key type to look up by; ids not found
    // here are left to the floating texts.
    for (AtAvoidNode *node = s_at.table.Head(); node; node = s_at.table.Next(node))
        if (node->key == frameId) return node->owner;
    return AtFloatFind(frameId);
}
