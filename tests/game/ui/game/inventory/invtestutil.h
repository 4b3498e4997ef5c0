// What the inventory tests share: a parent frame that records its children's notifications and answers the
// window's pin query, and items of the recording item client made in one line.
#pragma once

#include "game/ui/game/inventory/inventory.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <string>
#include <vector>

namespace invtest {

inline std::vector<std::string> s_notes;
inline u32 s_pinned = 0;

// The parent: notifications as "code/notify/value1", the pin query answered with s_pinned.
inline i32 ParentProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.notifyId == INV_NOTIFY_PIN_QUERY && FrameHasClass(n.childId, InvFrameProc)) {
            if (n.value2) *(u32 *)n.value2 = s_pinned;
            return 0;
        }
        if (n.notifyId < FRAME_NOTIFY_EX) return 0;
        s_notes.push_back(std::to_string(n.childCode) + "/" + std::to_string(n.notifyId) + "/" +
                          std::to_string(n.value1));
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// Any message to a frame, also those below the class messages (notifications, mouse, drags, keys).
inline i32 Send(u32 frame, u32 msg, const void *data, void *out = nullptr) {
    return FrameMsgSend(FrameFromId(frame), msg, (void *)data, out);
}

inline std::vector<std::string> TakeNotes() {
    std::vector<std::string> notes;
    notes.swap(s_notes);
    return notes;
}
// The notes of one child code.
inline std::vector<std::string> TakeNotes(u32 code) {
    std::vector<std::string> notes;
    for (const std::string &n : TakeNotes())
        if (n.rfind(std::to_string(code) + "/", 0) == 0) notes.push_back(n);
    return notes;
}

class InvTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        s_notes.clear();
        s_pinned = 0;
        State().playerInventory = 1;
        m_parent = FrameCreate(FrameGetRootId(), 0, 0x7000, ParentProc, nullptr, nullptr);
        FrameSetPosition(m_parent, {0, 0}, {1024, 768});
    }
    void TearDown() override {
        if (m_parent) FrameDestroy(m_parent);
        HudTest::TearDown();
    }

    // An item of the recording item client.
    static HudFakeState::Item &Item(u32 id, u32 type, u32 flags = 0) {
        HudFakeState::Item &item = State().items[id];
        item.itemType = type;
        item.flags = flags;
        item.inventory = 1;
        return item;
    }
    // A bag item in a bag slot with its item array.
    static void Bag(u32 bagSlot, u32 bagItem, std::vector<u32> items) {
        Item(bagItem, ITEM_TYPE_BAG).bagSlot = bagSlot;
        State().vendor.bagItems[bagSlot] = bagItem;
        State().bagIds[bagSlot] = (i32)(100 + bagSlot);
        State().inventory.bags[bagSlot] = std::move(items);
    }
    static InvSlotState SlotState(u32 slot) {
        InvSlotState state{};
        FrameSendMessage(slot, INV_SLOT_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    static std::vector<std::string> Moves() {
        std::vector<std::string> moves;
        for (const InvMoveRequest &m : s_moves)
            moves.push_back(std::to_string(m.item) + " " + std::to_string(m.bagSlot) + " " +
                            std::to_string(m.slot) + " " + std::to_string(m.split));
        s_moves.clear();
        return moves;
    }
    // Frames that hear the move requests and the equip drops.
    static inline std::vector<InvMoveRequest> s_moves;
    static inline std::vector<std::pair<u32, u32>> s_equips;
    static i32 ListenerProc(const FrameMsgHdr &hdr, void *data, void *out) {
        if (hdr.msgId == FRAME_MSG_CREATE) {
            FrameRegisterMessage(hdr.frameId, UI_MSG_ITEM_MOVE_REQUEST);
            FrameRegisterMessage(hdr.frameId, UI_MSG_EQUIP_DROP);
            return 0;
        }
        if (hdr.msgId == UI_MSG_ITEM_MOVE_REQUEST) {
            s_moves.push_back(*(const InvMoveRequest *)data);
            return 0;
        }
        if (hdr.msgId == UI_MSG_EQUIP_DROP) {
            const u32 *drop = (const u32 *)data;
            s_equips.push_back({drop[0], drop[1]});
            return 0;
        }
        return FrameCallBaseProc(hdr, data, out);
    }
    void Listen() {
        s_moves.clear();
        s_equips.clear();
        FrameCreate(m_parent, 0, 0x7001, ListenerProc, nullptr, nullptr);
    }

    u32 m_parent = 0;
};

} // namespace invtest
