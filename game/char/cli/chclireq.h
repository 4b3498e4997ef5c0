// The character requests of the interface: each checks the controlled character (alive: it exists and is
// not dead; exists), the map (game map; outpost), may stop local movement first, and sends one message.
// Requests that answer return 0 when sent, else the map kind or a refusal (non-zero).
#pragma once

#include "base/core/types.h"
#include "game/char/charmsg.h"
#include "game/seam/charseam.h"

void CharCliSendCommanderMode(u32 agent, u32 mode); // mode < 3
void CharCliSendCommanderTarget(u32 agent, u32 target);
void CharCliSendCommanderClear(u32 agent);
void CharCliSendCommanderSkill(u32 agent, u32 hotKey); // hotKey < 8
void CharCliSendOut30(u32 value);
void CharCliSendOut31(u32 a, u32 b);
void CharCliSendOut32(u32 agent, u32 value);
void CharCliSendTargetCall(u32 callKind, u32 agent);
void CharCliSendSkillMonitor(u32 agent, u32 value);
void CharCliSendOut35(u32 a, u32 b, u32 c);
void CharCliSendMinimapDraw(u32 value, u32 count, const CharMinimapPoint *points);
void CharCliSendOut45(u32 value);
void CharCliSendItemOut46(u32 item);
void CharCliSendItemOut47(u32 item, u32 value);
void CharCliSendEquipSetSelect(u32 slot);
void CharCliSendSecondProfession(u32 agent, u32 profession);
void CharCliSendOut64(u32 value);
void CharCliSendOut65(u32 value);
void CharCliSendOut66(u32 value);
void CharCliSendOut83(u32 value);
void CharCliSendOut85(u32 a, u32 b);
void CharCliSendTitleOut86(u32 title);
void CharCliSendTitleOut87();
void CharCliSendSkillCaptureOut88();
void CharCliSendSkillCapture(u32 value);
void CharCliSendItemOut77(u32 a, u32 b, u32 c);
void CharCliSendItemOut78(u32 agent, u32 a, u32 b, u32 c);
void CharCliSendOut94(u32 a, u32 b);
void CharCliSendVote(const wchar *name, u32 vote); // vote < 6
void CharCliSendSelectOut191(u32 agent, u32 value);

void CharCliSendCompassMarker(u32 kind, const CharCliPoint &point);
void CharCliSendCompassPing(const CharCliPoint &point);
u32 CharCliSendHeroAdd(u32 hero);  // 1..37; outposts only
u32 CharCliSendHeroKick(u32 hero); // 1..38 (38: every hero); outposts only
void CharCliHeroRosterRemove(u32 hero);
void CharCliHeroRosterSet(u32 hero, u32 choice);
void CharCliSendCoreAction36(u32 agent, u32 value);
void CharCliSendOut38();
void CharCliSendOut39(u32 value);
u32 CharCliSendInteract42(u32 agent, u32 flag);
u32 CharCliSendInteract42(u32 agent); // flag 1
u32 CharCliDropBundle();
// Dropping on the ground and giving: an item (in a game map; 0 when sent, else the map kind), part of a
// stack (the count must fit the message's byte: larger counts are refused with 1), gold, and an item handed
// to an agent (needs a living controlled character).
u32 CharCliDropItem(u32 item);
u32 CharCliDropItemQuantity(u32 item, u32 quantity);
void CharCliDropGold(u32 amount);
void CharCliDropItemOnAgent(u32 agent, u32 item);
void CharCliSendCoreAction49(u32 agent);
void CharCliSendOut50(u32 selection, u32 value, u32 count, const u32 *items);
void CharCliSendGuildFaction(u32 a, u32 b, u32 c);
void CharCliSendGuildRegister(u32 value, const wchar *name, const wchar *tag);
void CharCliSendGuildTabard(u32 value, const u32 tabard[7]);
void CharCliSendCoreAction55(u32 agent, u32 value);
void CharCliSendDialogAnswer(u32 answer);
void CharCliSendSkillPlace(u32 value);
void CharCliControlledWalkDirection(const float direction[2], float scale, i32 forward, i32 side, u32 report);
void CharCliControlledWalkTo(const CharCliPoint &point);
void CharCliSendCoreAction61(u32 agent, u32 value);
// 0 when sent; the map kind outside game maps; the recharge left of a skill not ready; else 1.
u32 CharCliUseSkill(u32 agent, u32 hotKey, u32 target, u32 flag);
void CharCliControlledReportPosition();
void CharCliSendWalkToPoint(const CharCliPoint &point);
void CharCliSendCoreAction71(u32 value);
void CharCliTransactItems(u32 kind, u32 value, u32 count, const u32 *items, const u8 *quantities, u32 value2,
                          u32 count2, const u32 *items2, const u8 *quantities2);
void CharCliTransactCancel(u32 value);
void CharCliTransactQuote(u32 a, u32 b, u32 c, u32 count, const u32 *items, u32 d, u32 count2, const u32 *items2);
void CharCliSendNameSet(u32 value, const wchar *name);
void CharCliSendCoreAction79(u32 agent, u32 value);
void CharCliSendOut80(u32 agent, u32 value);
void CharCliSendNpcInteract(u32 value);
void CharCliControlledTurn(float rate);
void CharCliControlledSetDirection(float x, float y);
void CharCliControlledSetAutoFace(bool on);
