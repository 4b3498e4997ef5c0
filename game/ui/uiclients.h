// The world's clients in the interface: their registrations, and their tables of the interface's seams
// (the guild, account and communication members). Called once by UiRegister; the later clients add theirs
// here.
#pragma once

void UiClientsRegister();
// The item client's table of the interface's seam, which UiClientsRegister registers (tests of one window
// against the real item client register it alone).
struct UiItemCliProcs;
const UiItemCliProcs &UiClientsItemProcs();
// The agent view's seams (game/ui/uiagentview.cpp); UiClientsRegister calls it.
void UiAgentViewRegister();
// The map's seams (game/ui/uimap.cpp); UiRegister calls it.
void UiMapRegister();
