// The interface's tests fake the modules it calls one table per module seam: UiSeamFakes holds a table of
// each, starting from the seams' defaults, registers them all at once and puts every seam back to its
// defaults.
#pragma once

#include "game/const/constmissioncli.h"
#include "game/seam/charseam.h"
#include "game/seam/cpsseam.h"
#include "game/seam/mdlseam.h"
#include "game/seam/sndseam.h"
#include "game/ui/uiseam.h"

// Each member is a whole table, copied from its seam's defaults when the object is built, so a
// test overwrites the few entries it wants to observe and the others keep their default behaviour.
// StartCreateRootAndStop, for example, replaces model.modelLoadEffects and map.mapSetPref and then
// calls Register. Register passes the seams the addresses of these members, which ties the
// object's lifetime to the registration until Reset has run.
struct UiSeamFakes {
    MissionCliProcs mission = g_missionCliSeam.Defaults();
    GameCharCliProcs character = g_gameCharCliSeam.Defaults();
    GameSoundProcs sound = g_gameSoundSeam.Defaults();
    GameModelProcs model = g_gameModelSeam.Defaults();
    GameCompositeProcs composite = g_gameCompositeSeam.Defaults();
    UiGameViewProcs gameView = g_uiGameViewSeam.Defaults();
    UiAvProcs av = g_uiAvSeam.Defaults();
    UiMapProcs map = g_uiMapSeam.Defaults();
    UiChatProcs chat = g_uiChatSeam.Defaults();
    UiCommCliProcs comm = g_uiCommCliSeam.Defaults();
    UiFriendCliProcs friends = g_uiFriendCliSeam.Defaults();
    UiPartyCliProcs party = g_uiPartyCliSeam.Defaults();
    UiGuildCliProcs guild = g_uiGuildCliSeam.Defaults();
    UiItemCliProcs item = g_uiItemCliSeam.Defaults();
    UiAccountCliProcs accountCli = g_uiAccountCliSeam.Defaults();
    UiAccountProcs account = g_uiAccountSeam.Defaults();
    UiCharProcs chars = g_uiCharSeam.Defaults();
    UiCharCreateProcs charCreate = g_uiCharCreateSeam.Defaults();
    UiStoreProcs store = g_uiStoreSeam.Defaults();
    UiGameProcs game = g_uiGameSeam.Defaults();
    UiDnStatProcs dnStat = g_uiDnStatSeam.Defaults();

    // The tables must stay alive while they are registered.
    void Register() const {
        // The seams get pointers into this very object, so registering a copy means calling
        // Register on the copy. The list has to match the members above: a table that is declared
        // but not registered here would be edited by a test without any effect.
        g_missionCliSeam.Register(&mission);
        g_gameCharCliSeam.Register(&character);
        g_gameSoundSeam.Register(&sound);
        g_gameModelSeam.Register(&model);
        g_gameCompositeSeam.Register(&composite);
        g_uiGameViewSeam.Register(&gameView);
        g_uiAvSeam.Register(&av);
        g_uiMapSeam.Register(&map);
        g_uiChatSeam.Register(&chat);
        g_uiCommCliSeam.Register(&comm);
        g_uiFriendCliSeam.Register(&friends);
        g_uiPartyCliSeam.Register(&party);
        g_uiGuildCliSeam.Register(&guild);
        g_uiItemCliSeam.Register(&item);
        g_uiAccountCliSeam.Register(&accountCli);
        g_uiAccountSeam.Register(&account);
        g_uiCharSeam.Register(&chars);
        g_uiCharCreateSeam.Register(&charCreate);
        g_uiStoreSeam.Register(&store);
        g_uiGameSeam.Register(&game);
        g_uiDnStatSeam.Register(&dnStat);
    }
    // Static, so a tear-down can call it without holding the object that was registered.
    // Registering null puts a seam back on its defaults. A seam added to Register needs its line
    // here too, otherwise it would keep pointing at a table that has gone out of scope and carry
    // one test's fakes into the next.
    static void Reset() {
        g_missionCliSeam.Register(nullptr);
        g_gameCharCliSeam.Register(nullptr);
        g_gameSoundSeam.Register(nullptr);
        g_gameModelSeam.Register(nullptr);
        g_gameCompositeSeam.Register(nullptr);
        g_uiGameViewSeam.Register(nullptr);
        g_uiAvSeam.Register(nullptr);
        g_uiMapSeam.Register(nullptr);
        g_uiChatSeam.Register(nullptr);
        g_uiCommCliSeam.Register(nullptr);
        g_uiFriendCliSeam.Register(nullptr);
        g_uiPartyCliSeam.Register(nullptr);
        g_uiGuildCliSeam.Register(nullptr);
        g_uiItemCliSeam.Register(nullptr);
        g_uiAccountCliSeam.Register(nullptr);
        g_uiAccountSeam.Register(nullptr);
        g_uiCharSeam.Register(nullptr);
        g_uiCharCreateSeam.Register(nullptr);
        g_uiStoreSeam.Register(nullptr);
        g_uiGameSeam.Register(nullptr);
        g_uiDnStatSeam.Register(nullptr);
    }
};
