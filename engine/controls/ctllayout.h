// Row and column layout: places the child frames of one frame in nested rows and columns. A panel builds
// the node list once, then calls Arrange when the frame's size changes and Measure when the frame is asked
// for its size. Nodes name child frames by child code; rectangles are margins rectangles {x0 left,
// y0 bottom, x1 right, y1 top} of the frame's placement services.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/frame/frame.h"

namespace Ui {

class CLayoutBase {
public:
    virtual ~CLayoutBase() = default;
    // Which placement bits of a gap count; the base keeps them all.
    virtual u32 FilterGapFlags(u32 flags) const { return flags; }
};

class CLayout : public CLayoutBase {
public:
    // Placement flags (the frame system's margin flags).
    enum : u32 {
        BOTTOM = 0x1,
        CENTER = 0x2,
        LEFT = 0x4,
        RIGHT = 0x8,
        TOP = 0x10,
        FILL_H = 0x20,
        FILL_V = 0x40,
        CONSUME_H = 0x80,
        CONSUME_V = 0x100,
    };
    static constexpr u32 HORIZONTAL_MASK = CENTER | LEFT | RIGHT | FILL_H;
    static constexpr u32 VERTICAL_MASK = BOTTOM | CENTER | TOP | FILL_V;
    static constexpr u32 CONSUME_MASK = CONSUME_H | CONSUME_V;

    // Node types.
    enum : u32 { CODE_COLUMN = 0, CODE_FRAME = 1, CODE_GAP = 2, CODE_ROW = 3 };
    // Dims types of SetDims.
    enum : u32 { DIMS_MAXIMUM = 0, DIMS_MINIMUM = 1, DIMS_FIXED = 2 };
    // Bits of a node's flags byte.
    enum : u8 {
        NODE_DIMS_MAXIMUM = 0x1,
        NODE_DIMS_MINIMUM = 0x2,
        NODE_DIMS_FIXED = 0x4,
        NODE_KEEP_SPACE = 0x8
    };

    class SizeNode final {
    public:
        virtual void SetDims(FrameVec2 dims, u32 dimsType);
        // {left, bottom, right, top}.
        virtual void SetMargins(const FrameRect &margins);
        // A hidden frame keeps its place.
        virtual void SetKeepSpace(bool keepSpace);

        union {
            u32 m_childCode; // frame nodes
            float m_length;  // gap nodes
        };
        FrameVec2 m_dims{0, 0};
        u8 m_flags = 0;
        FrameRect m_margins{0, 0, 0, 0};
        u32 m_marginFlags = 0;
        u32 m_nodeType = CODE_COLUMN;
    };

    CLayout() = default;
    CLayout(const CLayout &) = delete;
    CLayout &operator=(const CLayout &) = delete;
    ~CLayout() override;

    u32 FilterGapFlags(u32 flags) const override;

    void SetFrame(u32 frameId) { m_frameId = frameId; }
    SizeNode *BeginColumn(u32 hPlace, u32 vPlace, bool consume);
    SizeNode *BeginRow(u32 hPlace, u32 vPlace, bool consume);
    SizeNode *AddFrame(u32 childCode, u32 hPlace, u32 vPlace, bool consume);
    void AddSpace(float length, u32 hPlace, u32 vPlace);
    void End();
    void ClearNodes();
    void Arrange(const FrameRect &margins);
    FrameVec2 Measure(FrameVec2 available);

    // Placement flags from a horizontal choice (0 left, 1 centre, 2 right, 3 full width) and a vertical one
    // (0 top, 1 centre, 2 bottom, 3 full height); consume adds the consume bit of each edge-bound axis.
    static u32 LayoutFlags(u32 hPlace, u32 vPlace, bool consume);

    u32 m_frameId = 0;
    TArray<SizeNode *> m_nodes{64}; // pre-order; a null entry closes the innermost open container

private:
    SizeNode *AddNode(u32 nodeType, u32 marginFlags);
    SizeNode *BeginContainer(u32 nodeType, u32 hPlace, u32 vPlace, bool consume);
    bool IsPresent(const SizeNode *node) const;
    FrameVec2 MeasureNode(u32 *index, FrameVec2 maxDims, u32 allowed) const;
    void ArrangeNode(u32 *index, FrameRect *margins, u32 allowed);
};

} // namespace Ui
