/*
 * Builds the table of character view calls that stands in while no agent view is registered. A
 * template makes a do-nothing function for each member's signature, so none is written by hand.
 * MakeDefaults assigns these member by member, and the seam starts with the result.
 */
#include "game/seam/avcharseam.h"

namespace {

// A default that does nothing and answers zero (no view).
template <typename F> struct None;
// Splits a function pointer type into its result and arguments. R() is false for bool, 0 for u32,
// and is also allowed as the return of a void function, so one body serves every member.
template <typename R, typename... Args> struct None<R (*)(Args...)> {
    static R Call(Args...) { return R(); }
};
// The argument's value is not read; it is there so that F is deduced from the member. For
// avCharGetDataWord, F is u32 (*)(u32), and the result is a function returning 0.
template <typename F> constexpr F NoneOf(F) {
    return &None<F>::Call;
}

// The members start null, so one added to the struct must also get a line here, or a call through
// the default table would jump to null.
constexpr GameAvCharProcs MakeDefaults() {
    GameAvCharProcs p{};
    p.avCharHasView = NoneOf(p.avCharHasView);
    p.avCharGetDataWord = NoneOf(p.avCharGetDataWord);
    p.avCharSetBaseModifier = NoneOf(p.avCharSetBaseModifier);
    p.avCharSetByteValue = NoneOf(p.avCharSetByteValue);
    p.avMannequinSet = NoneOf(p.avMannequinSet);
    p.avMannequinClear = NoneOf(p.avMannequinClear);
    p.avMannequinPlace = NoneOf(p.avMannequinPlace);
    p.avQueueWorldReaction = NoneOf(p.avQueueWorldReaction);
    p.avCharQueueAction = NoneOf(p.avCharQueueAction);
    p.avCharQueueActionAt = NoneOf(p.avCharQueueActionAt);
    p.avCharQueueActionValue = NoneOf(p.avCharQueueActionValue);
    p.avCharQueueReaction = NoneOf(p.avCharQueueReaction);
    p.avCharQueueReactionValue = NoneOf(p.avCharQueueReactionValue);
    p.avItemQueueAction = NoneOf(p.avItemQueueAction);
    p.avItemSetPair = NoneOf(p.avItemSetPair);
    p.avCharSetProfessions = NoneOf(p.avCharSetProfessions);
    p.avPlayCharSound = NoneOf(p.avPlayCharSound);
    p.avCharSetClassWord = NoneOf(p.avCharSetClassWord);
    p.avCharClearClassWord = NoneOf(p.avCharClearClassWord);
    p.avCharSetStatusFlags = NoneOf(p.avCharSetStatusFlags);
    p.avCharSetStatusFlags2 = NoneOf(p.avCharSetStatusFlags2);
    p.avCharRefreshParts = NoneOf(p.avCharRefreshParts);
    p.avCharSetAura = NoneOf(p.avCharSetAura);
    p.avCharPlayNpcSound = NoneOf(p.avCharPlayNpcSound);
    p.avCharStopNpcSound = NoneOf(p.avCharStopNpcSound);
    p.avCharMarkNextAction = NoneOf(p.avCharMarkNextAction);
    p.avCharSetWordA = NoneOf(p.avCharSetWordA);
    p.avCharSetWordB = NoneOf(p.avCharSetWordB);
    p.avCharSetWordC = NoneOf(p.avCharSetWordC);
    p.avCharSetDataWord = NoneOf(p.avCharSetDataWord);
    p.avCharSetValueA = NoneOf(p.avCharSetValueA);
    p.avCharSetValueB = NoneOf(p.avCharSetValueB);
    p.avCharSetValueC = NoneOf(p.avCharSetValueC);
    p.avCharSetLevel = NoneOf(p.avCharSetLevel);
    p.avCharLevelUp = NoneOf(p.avCharLevelUp);
    p.avCharQueueValueChange = NoneOf(p.avCharQueueValueChange);
    p.avCharQueueValueChange2 = NoneOf(p.avCharQueueValueChange2);
    p.avCharSetPart = NoneOf(p.avCharSetPart);
    p.avCharClearPart = NoneOf(p.avCharClearPart);
    p.avSetViewMarker = NoneOf(p.avSetViewMarker);
    p.avSelectAgent = NoneOf(p.avSelectAgent);
    p.avCharDataReset = NoneOf(p.avCharDataReset);
    p.avCharSetComboState = NoneOf(p.avCharSetComboState);
    p.avGetManualTarget = NoneOf(p.avGetManualTarget);
    return p;
}

} // namespace

// constinit makes the compiler reject a table that would need code at startup, so MakeDefaults
// must stay constexpr.
constinit TSeam<GameAvCharProcs> g_gameAvCharSeam(MakeDefaults());
