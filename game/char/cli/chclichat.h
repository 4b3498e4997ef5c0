// Inside the character client: the handlers of the server's chat lines and speech, labels, hints and
// screen cues, NPC dialogs and the dialogs the server opens, the merchant, trader and unlock pages and small
// notices. A player's chat line asks the friend list whether its speaker is ignored (g_charFriendSeam).
#pragma once

struct ChCliApiRecvProcs;

// Puts the handlers into the character channel's table.
void CharCliChatMsgFill(ChCliApiRecvProcs *procs);
