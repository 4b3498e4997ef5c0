// Row and column layout: measuring and arranging the node tree.
#include "engine/controls/ctllayout.h"

#include "base/core/assert.h"
#include "base/rtl/pool.h"

#include <algorithm>
#include <new>

using Ui::CLayout;

namespace {

// Measures and places the child frames of one frame from a flat, pre-order list of nodes. The
// Begin and Add calls append nodes and End appends the null entry that closes the innermost
// container. MeasureNode and ArrangeNode then walk that list recursively, sharing an index which
// each call moves past its own node and, for a container, past the closing null. Measuring hands
// the remaining space down and returns sizes; arranging hands down one rectangle from which the
// children cut their parts, and measures each container first to learn its content size. The list
// needs one outermost container that is closed again, and Arrange needs the frame id set.
constexpr float UNBOUNDED = 100000;

// The pool of layout nodes, built on first use and kept for the program's life.
CPool &NodePool() {
    static CPool s_pool;
    return s_pool;
}

// Each axis needs a placement bit, and CENTER serves both because it is in both masks. Opposite
// edges exclude each other, and a fill excludes the edges of its own axis. FILL_H with CENTER
// passes: it means full width, centred vertically.
void ValidateFlags(u32 marginFlags) {
    ASSERTMSG(marginFlags & CLayout::HORIZONTAL_MASK, "marginFlags & HORIZONTAL_MASK");
    ASSERTMSG(marginFlags & CLayout::VERTICAL_MASK, "marginFlags & VERTICAL_MASK");
    ASSERTMSG(!((marginFlags & CLayout::LEFT) && (marginFlags & CLayout::RIGHT)),
              "!(((marginFlags) & (LEFT)) && ((marginFlags) & (RIGHT)))");
    ASSERTMSG(!((marginFlags & CLayout::BOTTOM) && (marginFlags & CLayout::TOP)),
              "!(((marginFlags) & (BOTTOM)) && ((marginFlags) & (TOP)))");
    ASSERTMSG(!((marginFlags & CLayout::FILL_H) && (marginFlags & (CLayout::LEFT | CLayout::RIGHT))),
              "!(((marginFlags) & (FILL_H)) && ((marginFlags) & (LEFT | RIGHT)))");
    ASSERTMSG(!((marginFlags & CLayout::FILL_V) && (marginFlags & (CLayout::BOTTOM | CLayout::TOP))),
              "!(((marginFlags) & (FILL_V)) && ((marginFlags) & (BOTTOM | TOP)))");
}

// The node's flags with the consume bits its parent does not allow removed; a node placed only by
// CENTER consumes nothing.
u32 EffectiveFlags(u32 marginFlags, u32 allowed) {
    // The consume bits are masked out for the comparison only, so a node centred on both axes
    // loses them here whatever the parent allows.
    if ((marginFlags & ~CLayout::CONSUME_MASK) == CLayout::CENTER) return CLayout::CENTER;
    // Placement bits all stay and only the consume bits are filtered. LEFT | TOP with both consume
    // bits is 0x194; in a row, which allows CONSUME_H, it becomes 0x94.
    return marginFlags & (~CLayout::CONSUME_MASK | allowed);
}

// An empty rectangle passes, so a space that is used up exactly is still valid; only reversed
// edges fail.
bool RectIsValid(const FrameRect &rect) {
    return rect.x1 >= rect.x0 && rect.y1 >= rect.y0;
}

} // namespace

void CLayout::SizeNode::SetDims(FrameVec2 dims, u32 dimsType) {
    // The three dims bits exclude one another, so a later call replaces the type set before.
    // NODE_KEEP_SPACE is left alone.
    m_flags &= (u8) ~(NODE_DIMS_MAXIMUM | NODE_DIMS_MINIMUM | NODE_DIMS_FIXED);
    switch (dimsType) {
    case DIMS_MAXIMUM:
        // Zero or less means no limit on that axis: {200, 0} is stored as {200, 100000}. Stored as
        // zero, it would shrink the space to nothing when MeasureNode takes the minimum.
        m_dims = {dims.x <= 0 ? UNBOUNDED : dims.x, dims.y <= 0 ? UNBOUNDED : dims.y};
        m_flags |= NODE_DIMS_MAXIMUM;
        break;
    case DIMS_MINIMUM:
        m_dims = dims;
        m_flags |= NODE_DIMS_MINIMUM;
        break;
    case DIMS_FIXED:
        // A zero here leaves that axis unfixed: MeasureNode keeps the measured size for it.
        m_dims = dims;
        m_flags |= NODE_DIMS_FIXED;
        break;
    default: FATAL("No valid case for switch variable 'dimsType'");
    }
}

void CLayout::SizeNode::SetMargins(const FrameRect &margins) {
    m_margins = margins;
}

void CLayout::SizeNode::SetKeepSpace(bool keepSpace) {
    if (keepSpace) {
        // Makes IsPresent accept a hidden child frame, which is then measured and placed like a
        // shown one. A child that does not exist stays absent.
        m_flags |= NODE_KEEP_SPACE;
    } else {
        m_flags &= (u8)~NODE_KEEP_SPACE;
    }
}

CLayout::~CLayout() {
    // The array holds plain pointers into the node pool, so the nodes have to be given back before
    // it goes.
    ClearNodes();
}

// Leaves a gap its placement only on the axis it consumes. LEFT | TOP with CONSUME_V alone, 0x114,
// becomes 0x110: the gap takes height and no width.
u32 CLayout::FilterGapFlags(u32 flags) const {
    if (!(flags & CONSUME_H)) flags &= ~HORIZONTAL_MASK;
    if (!(flags & CONSUME_V)) flags &= ~VERTICAL_MASK;
    return flags;
}

// Centre on either axis sets the same CENTER bit, so code reading these flags has to test the edge
// and fill bits of an axis before it takes CENTER as meant for that axis. Full width at the top
// with consume gives FILL_H | TOP | CONSUME_H | CONSUME_V, 0x1B0.
u32 CLayout::LayoutFlags(u32 hPlace, u32 vPlace, bool consume) {
    u32 flags = 0;
    switch (hPlace) {
    case 0: flags |= LEFT; break;
    case 1: flags |= CENTER; break;
    case 2: flags |= RIGHT; break;
    case 3: flags |= FILL_H; break;
    default: FATAL("No valid case for switch variable 'hPlace'");
    }
    switch (vPlace) {
    case 0: flags |= TOP; break;
    case 1: flags |= CENTER; break;
    case 2: flags |= BOTTOM; break;
    case 3: flags |= FILL_V; break;
    default: FATAL("No valid case for switch variable 'vPlace'");
    }
    if (consume) {
        if (hPlace != 1) flags |= CONSUME_H;
        if (vPlace != 1) flags |= CONSUME_V;
    }
    return flags;
}

CLayout::SizeNode *CLayout::AddNode(u32 nodeType, u32 marginFlags) {
    void *memory = NodePool().Alloc(sizeof(SizeNode), "CLayout::SizeNode");
    // Constructed in pool memory, so a node must be released as ClearNodes does it, with an
    // explicit destructor call and the pool's Free, and never with delete.
    SizeNode *node = new (memory) SizeNode;
    node->m_childCode = 0;
    node->m_nodeType = nodeType;
    node->m_marginFlags = marginFlags;
    m_nodes.Add(node);
    return node;
}

// The container stays open until the matching End, and nodes added meanwhile become its children.
// The returned node belongs to the layout; the caller may set dims and margins on it until
// ClearNodes.
CLayout::SizeNode *CLayout::BeginContainer(u32 nodeType, u32 hPlace, u32 vPlace, bool consume) {
    u32 flags = LayoutFlags(hPlace, vPlace, consume);
    ValidateFlags(flags);
    return AddNode(nodeType, flags);
}

CLayout::SizeNode *CLayout::BeginColumn(u32 hPlace, u32 vPlace, bool consume) {
    return BeginContainer(CODE_COLUMN, hPlace, vPlace, consume);
}

CLayout::SizeNode *CLayout::BeginRow(u32 hPlace, u32 vPlace, bool consume) {
    return BeginContainer(CODE_ROW, hPlace, vPlace, consume);
}

CLayout::SizeNode *CLayout::AddFrame(u32 childCode, u32 hPlace, u32 vPlace, bool consume) {
    // A frame cannot be the first node, since that one is the outermost container.
    ASSERTMSG(m_nodes.Count() != 0, "m_nodes.Count() != 0");
    u32 flags = LayoutFlags(hPlace, vPlace, consume);
    ValidateFlags(flags);
    SizeNode *node = AddNode(CODE_FRAME, flags);
    node->m_childCode = childCode;
    // An unbounded maximum is the starting state, so the frame's own measured size decides until
    // the caller sets other dims.
    node->SetDims({UNBOUNDED, UNBOUNDED}, DIMS_MAXIMUM);
    return node;
}

// The same gap works along either container: with places 0 and 0 and length 8 it is 8 wide in a
// row and 8 high in a column, because the container allows only the consume bit of its own
// direction.
void CLayout::AddSpace(float length, u32 hPlace, u32 vPlace) {
    u32 marginFlags = LayoutFlags(hPlace, vPlace, true);
    if (marginFlags & (LEFT | RIGHT)) marginFlags |= CONSUME_H;
    if (marginFlags & (TOP | BOTTOM)) marginFlags |= CONSUME_V;
    ASSERTMSG(marginFlags, "marginFlags");
    // A gap has a fixed length, so it cannot fill an axis.
    ASSERTMSG(!(marginFlags & (FILL_H | FILL_V)), "!IS_TRUE(marginFlags & (FILL_H | FILL_V))");
    SizeNode *node = AddNode(CODE_GAP, marginFlags);
    node->m_length = length;
}

void CLayout::End() {
    ASSERTMSG(m_nodes.Count(), "m_nodes.Count()");
    m_nodes.Add(nullptr);
}

// Null entries are closing marks and own nothing. The emptied list can be built again from the
// start.
void CLayout::ClearNodes() {
    for (u32 i = 0; i < m_nodes.Count(); ++i) {
        if (!m_nodes[i]) continue;
        m_nodes[i]->~SizeNode();
        NodePool().Free(m_nodes[i]);
    }
    m_nodes.Truncate(0);
}

// Containers and gaps always count as present. A frame's child is looked up at each call, so
// children may be created, shown or hidden after the nodes were built.
bool CLayout::IsPresent(const SizeNode *node) const {
    if (node->m_nodeType != CODE_FRAME) return true;
    u32 child = FrameGetChild(m_frameId, node->m_childCode);
    if (!child) return false;
    return FrameIsShown(child) || (node->m_flags & NODE_KEEP_SPACE);
}

// Returns the node's size with its margins and leaves the index behind its whole subtree. maxDims
// is the space offered, margins included; allowed holds the consume bit of the parent's direction.
FrameVec2 CLayout::MeasureNode(u32 *index, FrameVec2 maxDims, u32 allowed) const {
    ASSERTMSG(*index < m_nodes.Count(), "node == NULL");
    const SizeNode *node = m_nodes[*index];
    ASSERTMSG(node, "node == NULL");
    ++*index;
    const float marginsH = node->m_margins.x0 + node->m_margins.x1;
    const float marginsV = node->m_margins.y0 + node->m_margins.y1;
    FrameVec2 local = maxDims;
    if (node->m_flags & NODE_DIMS_MAXIMUM) {
        local.x = std::min(local.x, node->m_dims.x);
        local.y = std::min(local.y, node->m_dims.y);
    }
    bool skipQuery = false;
    if (node->m_flags & NODE_DIMS_FIXED) {
        if (node->m_dims.x != 0 && node->m_dims.y != 0) {
            // With both axes fixed the content has no say, so frames are not asked for their size.
            skipQuery = true;
        } else if (node->m_dims.x != 0) {
            // With one axis fixed, the content is measured against that length, which can decide
            // the other axis.
            local.x = node->m_dims.x;
        } else if (node->m_dims.y != 0) {
            local.y = node->m_dims.y;
        }
    }
    // Floored at zero, so margins wider than the space offered never pass a negative size down.
    local.x = std::max(local.x - marginsH, 0.0f);
    local.y = std::max(local.y - marginsV, 0.0f);
    FrameVec2 size = {0, 0};
    const bool present = IsPresent(node);

    switch (node->m_nodeType) {
    case CODE_FRAME:
        if (!skipQuery && present) size = FrameMeasure(FrameGetChild(m_frameId, node->m_childCode), local);
        break;
    case CODE_GAP: {
        ASSERTMSG(!skipQuery, "!skipQuery");
        u32 flags = FilterGapFlags(EffectiveFlags(node->m_marginFlags, allowed));
        if (flags & (LEFT | RIGHT)) {
            size.x = node->m_length;
        } else if (flags & (TOP | BOTTOM)) {
            size.y = node->m_length;
        }
        break;
    }
    default: {
        const bool row = node->m_nodeType == CODE_ROW;
        const u32 childAllowed = row ? CONSUME_H : CONSUME_V;
        for (;;) {
            ASSERTMSG(*index < m_nodes.Count(), "node == NULL");
            const SizeNode *child = m_nodes[*index];
            if (!child) {
                ++*index;
                break;
            }
            if (row) {
                ASSERTMSG(child->m_marginFlags & HORIZONTAL_MASK,
                          "node->m_marginFlags.TestBits(HORIZONTAL_MASK)");
            } else {
                ASSERTMSG(child->m_marginFlags & VERTICAL_MASK,
                          "node->m_marginFlags.TestBits(VERTICAL_MASK)");
            }
            // Only a consuming child uses up length along the container. The others share the same
            // space and count on the cross axis alone.
            const bool consumes = EffectiveFlags(child->m_marginFlags, childAllowed) & CONSUME_MASK;
            FrameVec2 childSize = MeasureNode(index, local, childAllowed);
            // Clamped so that the subtraction below cannot go under zero. In a row with 100 left,
            // children of 60 and 70 take 60 and then 40.
            childSize.x = std::min(childSize.x, local.x);
            childSize.y = std::min(childSize.y, local.y);
            // The recursion above still had to run, because it moves the index past the child's
            // subtree.
            if (skipQuery) continue;
            if (row) {
                if (consumes) {
                    size.x += childSize.x;
                    local.x -= childSize.x;
                    ASSERTMSG(local.x >= 0.0f, "localMaxDims.x >= 0.0f");
                }
                size.y = std::max(size.y, childSize.y);
            } else {
                size.x = std::max(size.x, childSize.x);
                if (consumes) {
                    size.y += childSize.y;
                    local.y -= childSize.y;
                    ASSERTMSG(local.y >= 0.0f, "localMaxDims.y >= 0.0f");
                }
            }
        }
        break;
    }
    }

    if (present) {
        if (node->m_flags & NODE_DIMS_FIXED) {
            if (node->m_dims.x != 0) size.x = node->m_dims.x;
            if (node->m_dims.y != 0) size.y = node->m_dims.y;
        } else if (node->m_flags & NODE_DIMS_MINIMUM) {
            if (node->m_dims.x != 0) size.x = std::max(size.x, node->m_dims.x);
            if (node->m_dims.y != 0) size.y = std::max(size.y, node->m_dims.y);
        }
        // Margins go outside fixed and minimum sizes: a fixed width of 50 with margins of 4 and 6
        // reports 60. An absent frame adds none.
        size.x += marginsH;
        size.y += marginsV;
    }
    // When no space remains on an axis, the node claims all that was offered there. Being last,
    // this replaces the size worked out above.
    if (local.x == 0) size.x = maxDims.x;
    if (local.y == 0) size.y = maxDims.y;
    return size;
}

// margins is the parent's remaining rectangle and is changed in place: a consuming node moves the
// edge it sits on, and the next sibling gets what is left.
void CLayout::ArrangeNode(u32 *index, FrameRect *margins, u32 allowed) {
    ASSERTMSG(*index < m_nodes.Count(), "node == NULL");
    const u32 nodeIndex = *index;
    SizeNode *node = m_nodes[nodeIndex];
    ASSERTMSG(node, "node == NULL");
    ++*index;
    const u32 flags = EffectiveFlags(node->m_marginFlags, allowed);
    // Taken before the margins are inset, since MeasureNode subtracts them itself.
    FrameVec2 available = {margins->x1 - margins->x0, margins->y1 - margins->y0};
    if (node->m_flags & NODE_DIMS_MAXIMUM) {
        available.x = std::min(available.x, node->m_dims.x);
        available.y = std::min(available.y, node->m_dims.y);
    }
    const float marginsH = node->m_margins.x0 + node->m_margins.x1;
    const float marginsV = node->m_margins.y0 + node->m_margins.y1;
    const FrameRect before = *margins;
    const bool present = IsPresent(node);
    const FrameRect &m = node->m_margins;
    if (present) {
        // On an edge-bound axis only the margin at that edge comes off now; the opposite one
        // follows after the content. Centred and filling nodes lose both at once.
        if (flags & LEFT) {
            FrameMarginsInset(m.x0, LEFT, margins);
        } else if (flags & RIGHT) {
            FrameMarginsInset(m.x1, RIGHT, margins);
        } else if (flags & (CENTER | FILL_H)) {
            FrameMarginsInset(m.x0, LEFT, margins);
            FrameMarginsInset(m.x1, RIGHT, margins);
        }
        if (flags & BOTTOM) {
            FrameMarginsInset(m.y0, BOTTOM, margins);
        } else if (flags & TOP) {
            FrameMarginsInset(m.y1, TOP, margins);
        } else if (flags & (CENTER | FILL_V)) {
            FrameMarginsInset(m.y0, BOTTOM, margins);
            FrameMarginsInset(m.y1, TOP, margins);
        }
    }

    switch (node->m_nodeType) {
    case CODE_COLUMN:
    case CODE_ROW: {
        const bool row = node->m_nodeType == CODE_ROW;
        const u32 ownAllowed = row ? CONSUME_H : CONSUME_V;
        // A second index measures this same subtree, so the walk of the children below still
        // starts at the first child.
        u32 measureIndex = nodeIndex;
        FrameVec2 content = MeasureNode(&measureIndex, available, ownAllowed);
        // The measured size includes the margins, which the rectangle has already lost.
        const float w = std::max(content.x - marginsH, 0.0f);
        const float h = std::max(content.y - marginsV, 0.0f);
        FrameRect fixedRect = *margins;
        if (flags & BOTTOM) {
            fixedRect.y1 = fixedRect.y0 + h;
        } else if (flags & TOP) {
            fixedRect.y0 = fixedRect.y1 - h;
        } else if ((flags & VERTICAL_MASK) == CENTER) {
            // Reached only without an edge or fill bit for this axis. Between 0 and 100 with h =
            // 30 the content lies from 35 to 65.
            fixedRect.y0 = (margins->y0 + margins->y1 - h) / 2;
            fixedRect.y1 = fixedRect.y0 + h;
        }
        if (flags & LEFT) {
            fixedRect.x1 = fixedRect.x0 + w;
        } else if (flags & RIGHT) {
            fixedRect.x0 = fixedRect.x1 - w;
        } else if ((flags & CENTER) && !(flags & FILL_H)) {
            fixedRect.x0 = (margins->x0 + margins->x1 - w) / 2;
            fixedRect.x1 = fixedRect.x0 + w;
        }
        ASSERTMSG(RectIsValid(fixedRect), "MathRectIsValid(fixedRect)");
        for (;;) {
            ASSERTMSG(*index < m_nodes.Count(), "node == NULL");
            const SizeNode *child = m_nodes[*index];
            if (!child) {
                ++*index;
                break;
            }
            ASSERTMSG(node->m_nodeType != CODE_ROW || (child->m_marginFlags & HORIZONTAL_MASK),
                      "thisNode->m_nodeType != CODE_ROW || IS_TRUE(node->m_marginFlags & HORIZONTAL_MASK)");
            ASSERTMSG(node->m_nodeType != CODE_COLUMN || (child->m_marginFlags & VERTICAL_MASK),
                      "thisNode->m_nodeType != CODE_COLUMN || IS_TRUE(node->m_marginFlags & VERTICAL_MASK)");
            // Each child narrows fixedRect for the next: after a consuming LEFT child of 30, the
            // range 0 to 100 becomes 30 to 100.
            ArrangeNode(index, &fixedRect, ownAllowed);
        }
        // The callers allow one consume bit at most, so one axis is handled. A filling container
        // moves no edge here.
        if (flags & CONSUME_V) {
            if (flags & BOTTOM) {
                margins->y0 += h;
            } else if (flags & TOP) {
                margins->y1 -= h;
            }
        } else if (flags & CONSUME_H) {
            if (flags & LEFT) {
                margins->x0 += w;
            } else if (flags & RIGHT) {
                margins->x1 -= w;
            }
        }
        break;
    }
    case CODE_FRAME: {
        if (!present) break;
        FrameMarginsParams request{};
        const bool fixed = node->m_flags & NODE_DIMS_FIXED;
        const bool minimum = node->m_flags & NODE_DIMS_MINIMUM;
        if (node->m_dims.x != 0) {
            // A fixed width applies only where the frame does not fill the axis; together with
            // FILL_H it falls to the last case and acts as an upper bound.
            if (fixed && !(flags & FILL_H)) {
                request.inputMask |= FrameMarginsParams::INPUT_WIDTH;
                request.width = node->m_dims.x;
            } else if (minimum) {
                // The larger of the minimum and the measured size.
                request.inputMask |= FrameMarginsParams::INPUT_WIDTH_MAX;
                request.width = node->m_dims.x;
            } else {
                // The smaller of the maximum and the measured size.
                request.inputMask |= FrameMarginsParams::INPUT_WIDTH_MIN;
                // The stored maximum includes the margins, so 200 with margins of 5 and 5 asks for
                // 190.
                request.width = std::max(node->m_dims.x - marginsH, 0.0f);
            }
        }
        if (node->m_dims.y != 0) {
            if (fixed && !(flags & FILL_V)) {
                request.inputMask |= FrameMarginsParams::INPUT_HEIGHT;
                request.height = node->m_dims.y;
            } else if (minimum) {
                // The larger of the minimum and the measured size.
                request.inputMask |= FrameMarginsParams::INPUT_HEIGHT_MAX;
                request.height = node->m_dims.y;
            } else {
                // The smaller of the maximum and the measured size.
                request.inputMask |= FrameMarginsParams::INPUT_HEIGHT_MIN;
                request.height = std::max(node->m_dims.y - marginsV, 0.0f);
            }
        }
        FrameMarginsPlace(FrameGetChild(m_frameId, node->m_childCode), flags, margins, &request);
        break;
    }
    case CODE_GAP: FrameMarginsInset(node->m_length, FilterGapFlags(flags), margins); break;
    }

    if (present) {
        if (flags & CONSUME_H) {
            if (flags & LEFT) {
                // The far margin, put between this node and the next. From x0 = 0 with margins 4
                // and 6 and a width of 20, the edge goes to 4, 24 and then 30.
                margins->x0 += m.x1;
            } else if (flags & RIGHT) {
                margins->x1 -= m.x0;
            }
        } else if (marginsH != 0) {
            // Nothing was consumed on this axis, so the inset is undone and the siblings do not
            // inherit this node's margins.
            margins->x0 = before.x0;
            margins->x1 = before.x1;
        }
        if (flags & CONSUME_V) {
            if (flags & BOTTOM) {
                margins->y0 += m.y1;
            } else if (flags & TOP) {
                margins->y1 -= m.y0;
            }
        } else if (marginsV != 0) {
            margins->y0 = before.y0;
            margins->y1 = before.y1;
        }
    }
    ASSERTMSG(RectIsValid(*margins), "MathRectIsValid(localMargins)");
}

void CLayout::Arrange(const FrameRect &margins) {
    if (!m_nodes.Count()) return;
    ASSERTMSG(m_frameId, "m_frameId");
    FrameRect rect = margins;
    u32 index = 0;
    // Works on a copy, since the walk uses the rectangle up. The outermost node is treated like a
    // child of a column.
    ArrangeNode(&index, &rect, CONSUME_V);
    // The outermost container must span the whole list; a second one, or an End too many, leaves
    // entries over.
    ASSERTMSG(index == m_nodes.Count(), "index == m_nodes.Count() - 1");
    ASSERTMSG(m_nodes.Top() == nullptr, "*m_nodes.Top() == NULL");
}

FrameVec2 CLayout::Measure(FrameVec2 available) {
    if (!m_nodes.Count()) return {0, 0};
    // Zero means no limit here, while inside MeasureNode it would mean no space at all.
    if (available.x == 0) available.x = UNBOUNDED;
    if (available.y == 0) available.y = UNBOUNDED;
    u32 index = 0;
    FrameVec2 size = MeasureNode(&index, available, CONSUME_V);
    ASSERTMSG(index == m_nodes.Count(), "index == m_nodes.Count() - 1");
    ASSERTMSG(m_nodes.Top() == nullptr, "*m_nodes.Top() == NULL");
    return size;
}
