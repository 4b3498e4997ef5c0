// The authentication-server channel's message table: 50 client and 33 server definitions, registered on
// channel key 3 (MsgChannelAuth) by the account client's start.
#pragma once

#include "net/msg/msggame.h"

extern const MsgTable MsgTableAuth;
