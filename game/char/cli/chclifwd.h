// Inside the character client: the handlers of the server's messages for heroes and pets, skill bars and the
// skill inventory, professions, stats, factions, display bits, effect values, titles and skill captures.
#pragma once

struct ChCliApiRecvProcs;

// Puts the handlers into the character channel's table.
void CharCliFwdMsgFill(ChCliApiRecvProcs *procs);
// Registers the hero and skill topics' handlers.
void CharCliFwdRegister();
