// The page machine of multi-page screens (account creation and editing, the store): the screen numbers its
// pages 0..n-1; the machine keeps the current page and, per page, where its next and back steps lead. A
// screen sets the next page of the current one as the user's choices decide; going forward records the
// way back. Misuse (an invalid page, a self-link, moving along an unset link) is fatal.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

constexpr i32 UI_INTERFACE_STATE_NONE = -1;

struct UiInterfaceStateLink {
    i32 next = UI_INTERFACE_STATE_NONE;
    i32 prev = UI_INTERFACE_STATE_NONE;
};

class UiInterfaceState {
public:
    // count pages, every link unset, no current page.
    explicit UiInterfaceState(u32 count = 0);

    // Replaces the pages with count unset ones and enters initialState.
    void Init(u32 count, u32 initialState);
    // Enters state without touching any link.
    void SetState(u32 state);
    // The current page, UI_INTERFACE_STATE_NONE when none was entered.
    i32 GetState() const { return (i32)m_state; }

    i32 GetNextState() const;
    i32 GetPrevState() const;
    void SetNextState(i32 to);
    void SetNextStateOf(i32 from, i32 to);
    void SetPrevStateOf(i32 from, i32 to);

    // Moves along the current page's next link (recording the way back on the target) and returns the
    // new current page.
    u32 GoNext();
    // Moves along the current page's back link; both pages keep their links.
    u32 GoBack();
    // Jumps sideways: the new page takes the current one's place in the chain. 1 when the page changed,
    // 0 when it already was current.
    u32 GoToState(u32 state);

    // 1 when state names one of the pages (UI_INTERFACE_STATE_NONE never does), else 0.
    u32 ValidateState(u32 state) const { return state < m_links.Count() ? 1 : 0; }

private:
    UiInterfaceStateLink &CurrentLink();
    const UiInterfaceStateLink &CurrentLink() const;

    u32 m_state = (u32)UI_INTERFACE_STATE_NONE;
    TFArray<UiInterfaceStateLink> m_links;
};
