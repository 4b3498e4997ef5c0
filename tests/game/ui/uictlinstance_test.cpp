/*
 * Checks how the UiCtlInstanceFrameProc template routes frame messages to the virtual operations
 * of a per-frame object and then on to the base class. ProbeProc stores the message id and calls
 * the template, which runs an operation of its Probe. The Probe's operations and BaseProc log into
 * one shared list, s_calls, so the order of its entries is the order of the calls. Creating a
 * frame fills that list too, so tests that check exact entries clear it after FrameCreate and
 * before the message they send.
 */
#include "engine/frame/frint.h"
#include "game/ui/controls/uictlinstance.h"
#include "tests/engine/controls/ctltestutil.h"

#include <gtest/gtest.h>

#include <vector>

namespace uictlinstance_test {

namespace {

// What reached the panel's operations and its base class, in order: {slot or -1 for the base, message}.
struct Call {
    int slot;
    u32 msgId;
    void *data, *out;
    // Compares the data and out pointers as well, so equal calls got the very same buffers and not
    // merely equal contents.
    bool operator==(const Call &o) const = default;
};
std::vector<Call> s_calls;
u32 s_msgId; // the message being routed, for the operations' records
// Goes up in the Probe constructor and down in its destructor: 1 after a create and 0 after the
// destroy shows that the template made one object and freed it.
int s_live;

class Probe : public UiCtlInstance {
public:
    Probe() { ++s_live; }
    ~Probe() override { --s_live; }
    // Operations take no message header, so the id comes from s_msgId. A pointer that the
    // operation does not pass on is logged as null, which the tests use to tell data from out.
    void Rec(int slot, void *data = nullptr, void *out = nullptr) {
        s_calls.push_back({slot, s_msgId, data, out});
    }
    void OnUpdate(void *d) override { Rec(0, d); }
    void OnTick(void *d) override { Rec(1, d); }
    void OnAddContent(void *d) override { Rec(2, d); }
    void OnChar(void *d) override { Rec(3, d); }
    // Writes through the out pointer without a check, so whoever sends this message to a Probe
    // must supply room for an i32.
    void OnQueryClose(void *o) override {
        Rec(4, nullptr, o);
        *(i32 *)o = 1;
    }
    void OnPaint(void *d) override { Rec(5, d); }
    // Copies what it sees into statics, because the tests have no pointer to the Probe that the
    // template creates.
    void OnCreate(void *d) override {
        Rec(6, d);
        createdFrameId = m_frameId;
        createParam = *(void **)d;
    }
    void OnReserved7() override { Rec(7); }
    // The frame has to be queried here, while the operation runs: by the time FrameDestroy
    // returns, both the object and the frame are gone.
    void OnDestroy() override {
        Rec(8);
        destroyedWhileValid = FrameIsValid(m_frameId);
    }
    void OnEnable(void *d) override { Rec(9, d); }
    void OnGetInsets(void *o) override { Rec(10, nullptr, o); }
    void OnReserved11(unsigned_ptr) override { Rec(11); }
    void OnReserved12(unsigned_ptr) override { Rec(12); }
    void OnKeyDown(void *d) override { Rec(13, d); }
    void OnKeyRemap() override { Rec(14); }
    void OnLanguage(void *d) override { Rec(15, d); }
    void OnMouseDown(void *d) override { Rec(16, d); }
    void OnMouseHover(void *d) override { Rec(17, d); }
    void OnMouseMove(void *d) override { Rec(18, d); }
    void OnMouseUp(void *d) override { Rec(19, d); }
    void OnAppEvent(void *d) override { Rec(20, d); }
    void OnNotify(void *d) override { Rec(21, d); }
    void OnNotifySelf(void *d, void *o) override {
        Rec(22, d, o);
        *(i32 *)o = 1; // handled: the parent must not see it
    }
    void OnMoved(void *d) override { Rec(23, d); }
    void OnRender(void *d) override { Rec(24, d); }
    void OnDraw(void *d) override { Rec(25, d); }
    void OnShow(void *d) override { Rec(26, d); }
    void OnSize(void *d) override { Rec(27, d); }
    void OnMeasure(void *d) override { Rec(28, d); }
    void OnString(void *d) override { Rec(29, d); }
    void OnTimer(void *d) override { Rec(30, d); }

    // SetUp does not reset these three, so a test should read them only after creating or
    // destroying a frame of its own.
    static inline u32 createdFrameId;
    static inline void *createParam;
    static inline bool destroyedWhileValid;
};

i32 BaseProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Messages without a frame id are left out of the list, so it holds only what was sent to an
    // actual frame.
    if (hdr.frameId) s_calls.push_back({-1, hdr.msgId, data, out});
    // The odd value 77 lets a test tell an answer that came from the base apart from a default 0.
    return hdr.msgId == FRAME_MSG_EX + 5 ? 77 : 0;
}

// A panel's procedure: names the recording base, takes class message 70 itself, the rest to the template.
i32 ProbeProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = BaseProc; return 0;
    case FRAME_MSG_EX: return 5;
    }
    // Must be set before the template runs, as the operations' records read it. The two cases
    // above return earlier, so they neither change it nor reach an operation.
    s_msgId = hdr.msgId;
    return UiCtlInstanceFrameProc<Probe>(hdr, data, out);
}

class UiCtlInstanceTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // These are globals that outlive a test, so each test starts from an empty list and a zero
        // count.
        s_calls.clear();
        s_live = 0;
    }
};

TEST_F(UiCtlInstanceTest, EveryMappedMessageReachesItsSlotThenTheBase) {
    u32 id = FrameCreate(0, 0, 0, ProbeProc, nullptr, nullptr);
    ASSERT_EQ(s_live, 1);
    EXPECT_EQ(Probe::createdFrameId, id); // the frame id is set before OnCreate
    u32 mapped = 0;
    for (u32 slot = 0; slot < UI_CTL_INSTANCE_SLOTS; ++slot) {
        u32 msg = g_uiCtlInstanceSlotMsg[slot];
        // A zero entry is a slot with no message. Create and destroy would make or free the object
        // in mid-loop, so the lifecycle test covers them instead.
        if (!msg || msg == FRAME_MSG_CREATE || msg == FRAME_MSG_DESTROY) continue;
        ++mapped;
        s_calls.clear();
        // Eight zeroed words give the operations that write through out valid memory; the array
        // addresses are what the checks below compare.
        u32 data[8] = {};
        i32 out[8] = {};
        FrameMsgSend(FrameFromId(id), msg, data, out);
        // One entry for the operation and one for the base. This is an ASSERT because the next
        // lines index both entries.
        ASSERT_EQ(s_calls.size(), 2u) << "message " << msg;
        EXPECT_EQ(s_calls[0].slot, (int)slot) << "message " << msg;
        EXPECT_EQ(s_calls[0].msgId, msg);
        // The operation receives the data pointer, or the out pointer where the table says so.
        bool wantsOut = msg == FRAME_MSG_QUERY_CLOSE || msg == FRAME_MSG_GET_INSETS;
        bool nothing = msg == FRAME_MSG_KEY_REMAP;
        // For FRAME_MSG_QUERY_CLOSE, for example, the operation's entry must hold a null data and
        // the out array, while the base's entry holds both pointers.
        EXPECT_EQ(s_calls[0].data, wantsOut || nothing ? nullptr : (void *)data) << "message " << msg;
        bool getsOut = wantsOut || msg == FRAME_MSG_NOTIFY_SELF;
        EXPECT_EQ(s_calls[0].out, getsOut ? (void *)out : nullptr) << "message " << msg;
        EXPECT_EQ(s_calls[1], (Call{-1, msg, data, out})) << "message " << msg;
    }
    EXPECT_EQ(mapped, 26u); // 28 mapped ids less create and destroy
    FrameDestroy(id);
}

TEST_F(UiCtlInstanceTest, UnmappedAndUnhandledClassMessagesStillReachTheBase) {
    u32 id = FrameCreate(0, 0, 0, ProbeProc, nullptr, nullptr);
    // A frame message without an operation, a class message that ProbeProc's switch does not take,
    // and a very large id.
    for (u32 msg : {(u32)FRAME_MSG_DRAG_OVER, (u32)FRAME_MSG_EX + 5, 0x7fffffffu}) {
        s_calls.clear();
        int data = 0;
        i32 result = FrameMsgSend(FrameFromId(id), msg, &data, nullptr);
        ASSERT_EQ(s_calls.size(), 1u) << msg;
        EXPECT_EQ(s_calls[0], (Call{-1, msg, &data, nullptr}));
        EXPECT_EQ(result, msg == FRAME_MSG_EX + 5 ? 77 : 0); // the base's answer comes back
    }
    // A class message the panel handles itself reaches neither an operation nor the base.
    s_calls.clear();
    EXPECT_EQ(FrameSendMessage(id, FRAME_MSG_EX, nullptr, nullptr), 5);
    EXPECT_TRUE(s_calls.empty());
    FrameDestroy(id);
}

TEST_F(UiCtlInstanceTest, LifecycleCreatesOnceAndFreesAfterOnDestroy) {
    // Returns an iterator into s_calls, valid only until the list changes. That is why the create
    // checks come before the clear, and why the destroy entry is looked up after FrameDestroy.
    auto find = [](int slot, u32 msg) {
        return std::find_if(s_calls.begin(), s_calls.end(),
                            [&](const Call &c) { return c.slot == slot && c.msgId == msg; });
    };
    auto count = [](int slot, u32 msg) {
        return std::count_if(s_calls.begin(), s_calls.end(),
                             [&](const Call &c) { return c.slot == slot && c.msgId == msg; });
    };
    // Never dereferenced: OnCreate only copies the pointer, so any recognisable value will do.
    void *param = reinterpret_cast<void *>(0x1234);
    u32 id = FrameCreate(0, 0, 0, ProbeProc, param, nullptr);
    // OnCreate got the create message's data, whose first word is the create parameter. The base class got
    // its create from the frame system alone (base classes first): the template does not pass it on.
    auto created = find(6, FRAME_MSG_CREATE);
    ASSERT_NE(created, s_calls.end());
    EXPECT_EQ(Probe::createParam, param);
    EXPECT_EQ(count(-1, FRAME_MSG_CREATE), 1);
    EXPECT_LT(find(-1, FRAME_MSG_CREATE), created);
    s_calls.clear();
    FrameDestroy(id);
    auto destroyed = find(8, FRAME_MSG_DESTROY);
    ASSERT_NE(destroyed, s_calls.end());
    EXPECT_TRUE(Probe::destroyedWhileValid);
    EXPECT_EQ(count(-1, FRAME_MSG_DESTROY), 1); // the frame system's own, after the panel's (top first)
    EXPECT_GT(find(-1, FRAME_MSG_DESTROY), destroyed);
    EXPECT_EQ(s_live, 0);
}

TEST_F(UiCtlInstanceTest, NotifySelfHandledByTheOperationKeepsItFromTheParent) {
    std::vector<u32> parentNotes;
    // The parent's procedure is a plain function pointer, so its lambda cannot capture. A static
    // can be used without capture, and it is pointed at this run's vector on the next line.
    static std::vector<u32> *notes;
    notes = &parentNotes;
    u32 parent = FrameCreate(
        0, 0, 0,
        [](const FrameMsgHdr &hdr, void *data, void *) -> i32 {
            if (hdr.msgId == FRAME_MSG_NOTIFY) notes->push_back(((FrameNotifyData *)data)->notifyId);
            return 0;
        },
        nullptr, nullptr);
    u32 child = FrameCreate(parent, 0, 0, ProbeProc, nullptr, nullptr);
    s_calls.clear();
    FrameNotifyParent(child, 6, 0, 0);
    EXPECT_TRUE(parentNotes.empty());
    ASSERT_FALSE(s_calls.empty());
    // Slot 22 is OnNotifySelf, which sets its result to 1. The child is asked first, and that
    // answer stops the notification before the parent.
    EXPECT_EQ(s_calls[0].slot, 22);
    FrameDestroy(parent);
}

TEST_F(UiCtlInstanceTest, NoInstanceMessagesReachNothing) {
    // The template alone, as a class registration or base query reaches it: no header word, no base call.
    FrameMsgHdr hdr{0, FRAME_MSG_CLASS_REGISTER, nullptr, 0, 0, 0};
    EXPECT_EQ(UiCtlInstanceFrameProc<Probe>(hdr, nullptr, nullptr), 0);
    void *empty = nullptr;
    // With 0 in the header's first field an empty object word simply gives 0; the same word with 1
    // there is a fault in the test below.
    FrameMsgHdr withWord{0, FRAME_MSG_PAINT, &empty, 0, 0, 0};
    EXPECT_EQ(UiCtlInstanceFrameProc<Probe>(withWord, nullptr, nullptr), 0);
    EXPECT_TRUE(s_calls.empty());
}

using UiCtlInstanceDeathTest = UiCtlInstanceTest;
// The alias keeps the fixture, while the DeathTest suffix makes googletest run this suite ahead of
// the ordinary ones.
TEST_F(UiCtlInstanceDeathTest, MissingInstancesAreProgramFaults) {
    void *empty = nullptr;
    FrameMsgHdr noWord{1, FRAME_MSG_PAINT, nullptr, 0, 0, 0};
    TestExpectAssertion([&] { UiCtlInstanceFromMsg(noWord); }, "hdr.param");
    FrameMsgHdr emptyWord{1, FRAME_MSG_PAINT, &empty, 0, 0, 0};
    TestExpectAssertion([&] { UiCtlInstanceFromMsg(emptyWord); }, "ptr");
    // A made-up address that is never followed, since the assertion fires on seeing that the word
    // is not empty.
    UiCtlInstance *existing = reinterpret_cast<UiCtlInstance *>(0x10);
    void *full = existing;
    FrameMsgHdr create{1, FRAME_MSG_CREATE, &full, 0, 0, 0};
    TestExpectAssertion([&] { UiCtlInstanceFrameProc<Probe>(create, nullptr, nullptr); }, "!*hdr.param");
}

} // namespace

} // namespace uictlinstance_test
