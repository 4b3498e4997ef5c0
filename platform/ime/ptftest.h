// Test control of the text-services stand-in: installs a scripted text service and makes it compose,
// show candidate lists and readings, switch profiles and change compartments, as a real one would
// through the framework.
#pragma once

#include "platform/ime/ptsf.h"

#include <string>
#include <vector>

// Nothing installed (the thread manager cannot be created), nothing failing, nothing advised.
void PtfTestReset();
// A text service is installed: the framework starts. Its language is the current one.
void PtfTestInstall(u32 languageId);
// Steps of the framework's start that fail: 1 thread manager, 2 category manager, 3 message pump,
// 4 display-attribute manager, 5 document managers, 6 UI-element sink, 7 profiles, 8 profile sink,
// 9 activation, 10 context.
void PtfTestFail(u32 step);
// A display attribute known to the display-attribute manager, and the atom of an identity.
void PtfTestSetDisplayAttribute(const PtfGuid &guid, u32 attribute);
i32 PtfTestAtom(const PtfGuid &guid);
// Composes text in the focused document's context, replacing the composition so far (a new one starts
// at the selection). atoms: the attribute property per character (0: no value). False when the focused
// document has no context or its store refused the lock.
bool PtfTestCompose(const std::u16string &text, const std::vector<i32> &atoms);
// Ends the composition, its text staying in the store.
bool PtfTestEndComposition();
bool PtfTestComposing();
// A profile becomes active (profile type PTF_PROFILE_...), which changes the current language.
void PtfTestActivateProfile(u32 profileType, u32 languageId, const PtfGuid &profile);
void PtfTestSetCompartment(const PtfGuid &compartment, u32 type, i32 value);
// UI elements: a candidate list (pages: the first index of each page) or a reading. Begin returns the
// element's id; *shown tells whether the program left showing it to the text service.
u32 PtfTestBeginCandidates(const PtfGuid &guid, const std::vector<std::u16string> &strings, u32 selection,
                           const std::vector<u32> &pages, u32 currentPage, bool *shown);
void PtfTestUpdateCandidates(u32 id, u32 selection, u32 currentPage, u32 updatedFlags);
u32 PtfTestBeginReading(const std::u16string &text, bool vertical, i32 errorIndex, bool *shown);
void PtfTestEndElement(u32 id);
std::vector<u32> PtfTestPages(u32 id);
bool PtfTestAborted(u32 id);
i32 PtfTestSelected(u32 id); // -1: none
// Keys the text service eats (virtual keys).
void PtfTestEatKeys(const std::vector<u32> &keys);
// What the program did with the framework.
u32 PtfTestFocus();            // the focused document manager
bool PtfTestFocusHasContext(); // whether that document holds a context
bool PtfTestActive();          // activated and not yet deactivated
u32 PtfTestAdvisedCompartments();
u32 PtfTestLayoutChanges();
u32 PtfTestTerminations();
