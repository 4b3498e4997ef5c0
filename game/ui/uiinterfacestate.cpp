/*
 * Keeps a current page and a table of next and back links, and moves between pages along them. The
 * setters prepare links, GoNext and GoBack follow them, and GoToState swaps the current page for
 * another in the chain. A page has to be entered through Init or SetState before the link
 * functions work, since they go through CurrentLink, which asserts a valid page.
 */
#include "game/ui/uiinterfacestate.h"

#include "base/core/assert.h"

UiInterfaceState::UiInterfaceState(u32 count) {
    m_links.SetCount(count, count);
    for (u32 i = 0; i < count; ++i) m_links[i] = UiInterfaceStateLink{};
}

// The state is checked against the new count, so a count of 0 fails for any initialState. The loop
// clears links left from an earlier use.
void UiInterfaceState::Init(u32 count, u32 initialState) {
    m_links.SetCount(count, count);
    for (u32 i = 0; i < count; ++i) m_links[i] = UiInterfaceStateLink{};
    const u32 newState = initialState;
    ASSERTMSG(ValidateState(newState), "ValidateState(newState)");
    m_state = newState;
}

void UiInterfaceState::SetState(u32 state) {
    const u32 newState = state;
    ASSERTMSG(ValidateState(newState), "ValidateState(newState)");
    m_state = newState;
}

UiInterfaceStateLink &UiInterfaceState::CurrentLink() {
    const u32 fromState = m_state;
    ASSERTMSG(ValidateState(fromState), "ValidateState(fromState)");
    return m_links[fromState];
}

const UiInterfaceStateLink &UiInterfaceState::CurrentLink() const {
    const u32 fromState = m_state;
    ASSERTMSG(ValidateState(fromState), "ValidateState(fromState)");
    return m_links[fromState];
}

i32 UiInterfaceState::GetNextState() const {
    return CurrentLink().next;
}

i32 UiInterfaceState::GetPrevState() const {
    return CurrentLink().prev;
}

// The target's range is not checked here, so UI_INTERFACE_STATE_NONE can unset the link; a bad
// target is caught when GoNext follows it.
void UiInterfaceState::SetNextState(i32 to) {
    const i32 fromState = (i32)m_state;
    const i32 toState = to;
    UiInterfaceStateLink &link = CurrentLink();
    ASSERTMSG(fromState != toState, "fromState != toState");
    link.next = toState;
}

void UiInterfaceState::SetNextStateOf(i32 from, i32 to) {
    const i32 fromState = from, toState = to;
    ASSERTMSG(ValidateState((u32)fromState), "ValidateState(fromState)");
    ASSERTMSG(fromState != toState, "fromState != toState");
    m_links[(u32)fromState].next = toState;
}

void UiInterfaceState::SetPrevStateOf(i32 from, i32 to) {
    const i32 fromState = from, toState = to;
    ASSERTMSG(ValidateState((u32)fromState), "ValidateState(fromState)");
    ASSERTMSG(fromState != toState, "fromState != toState");
    m_links[(u32)fromState].prev = toState;
}

// An unset link is -1, which as u32 exceeds any page number: the back link write is skipped and
// the assertion fires.
u32 UiInterfaceState::GoNext() {
    const i32 fromState = (i32)m_state;
    const i32 next = CurrentLink().next;
    // Going forward always records the way back, whatever the target's back link was.
    if (ValidateState((u32)next)) m_links[(u32)next].prev = fromState;
    const u32 newState = (u32)next;
    ASSERTMSG(ValidateState(newState), "ValidateState(newState)");
    m_state = newState;
    return newState;
}

u32 UiInterfaceState::GoBack() {
    const u32 newState = (u32)CurrentLink().prev;
    ASSERTMSG(ValidateState(newState), "ValidateState(newState)");
    m_state = newState;
    return newState;
}

// With page 0 leading to current page 1, GoToState(2) sets 0's next to 2 and 2's back link to 0.
// Page 1 keeps its own links, and so does page 2 its next link. Without a back page only the
// target's back link is written, as unset.
u32 UiInterfaceState::GoToState(u32 state) {
    const i32 prev = CurrentLink().prev;
    if (state == m_state) return 0;
    const u32 newState = state;
    ASSERTMSG(ValidateState(newState), "ValidateState(newState)");
    // The new page takes the current one's place: Back from it leads where Back from the old one led.
    if (ValidateState((u32)prev)) m_links[(u32)prev].next = (i32)newState;
    m_links[newState].prev = prev;
    m_state = newState;
    return 1;
}
