// How a character is told apart: team colours and guild tabards on its model (the tint), glows, the marks
// over non-player characters, and the marker colour its rings, bar, pointer and label wear.
#include "base/rtl/file.h"
#include "engine/model/model.h"
#include "engine/text/text.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avselect.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/composite/cpsapi.h"
#include "game/composite/cpstex.h"
#include "game/const/constglow.h"
#include "game/const/constnpcbang.h"
#include "game/const/programmer/constcolor.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/msnteam.h"
#include "game/world/guild/gucliapi.h"

namespace {

// Works out how a character's state (life, allegiance, owner, team, guild) turns into colours,
// emblems, marks and a display name. Team colours count only while the mission flag is on, and the
// tint, composite and marker paths share that one test. The tint effect on a model is tracked by
// bits in m_viewFlags, so it must be added and removed together with them. AvCharShowTeamColor
// only flips the suppression bit and leaves the work to AvCharRefreshTint.
constexpr u32 MISSION_FLAG_TEAM_COLORS = 0x40000;
constexpr u32 MODEL_EFFECT_TINT = 10;
constexpr i32 LINK_NPC_MARKER = 3;
constexpr u32 CLASS_MARKER_SECOND = 0x40, CLASS_MARKER_THIRD = 0x80;

bool TeamColorsActive() {
    return AvMapHasMission() && (AvMapGetMissionFlags() & MISSION_FLAG_TEAM_COLORS);
}

bool Dead(const AvChar *c) {
    return (c->m_viewFlags & AV_CHAR_VIEW_DEAD) != 0;
}

// Red, green and blue scaled to three quarters, alpha kept.
u32 Dimmed(u32 argb) {
    u32 out = argb & 0xFF000000;
    // Each channel is cut with integer division, so 0xFF becomes 255 * 3 / 4 = 191 (0xBF) and the
    // bytes cannot spill into each other.
    for (u32 shift = 0; shift < 24; shift += 8) out |= (((argb >> shift) & 0xFF) * 3 / 4) << shift;
    return out;
}

// The top byte of argb is ignored here; the caller passes the strength as alpha. Both callers make
// sure of a model first.
void SetTintParam(AvChar *c, u32 argb, f32 alpha) {
    const f32 r = (f32)((argb >> 16) & 0xFF) / 255, g = (f32)((argb >> 8) & 0xFF) / 255,
              b = (f32)(argb & 0xFF) / 255;
    ModelSetParam(c->m_model, 0, r, g, b, alpha);
}

} // namespace

u32 AvCharGetMarkerColorLight(const AvChar *c, bool light) {
    // The base colour is only the fallback. A death is tested before the allegiance, so a dead foe
    // is grey and not red.
    u32 base = 0xFF00FF00;
    if (Dead(c))
        base = 0xFFA0A0A0;
    else if (c->m_allegiance == 3)
        base = 0xFFFF0000;
    else if (c->m_allegiance == 6)
        base = 0xFFA0FF00;
    const u32 kind = AvMapGetKind();
    // In this map kind a player returns here, before the base colour is used, so a dead player
    // keeps the player colour.
    if (c->m_player && kind == 0) {
        if (c->m_viewFlags & AV_CHAR_VIEW_OWN) return 0xFF40FF40;
        const u32 *player = CharCliPlayerGetData(c->m_player);
        // Without a player record the darker blue is used, the same as for a second word of 2 or
        // more.
        return player && player[1] < 2 ? 0xFF9BBEFF : 0xFF6060FF;
    }
    if (kind == 1 && TeamColorsActive()) {
        const u32 team = c->m_data ? c->m_data->teamColor : 0;
        if (team) {
            const u32 color = light ? ConstColorGetTeamLightArgb(team) : ConstColorGetTeamArgb(team);
            return Dead(c) ? Dimmed(color) : color;
        }
        // A foe without a team colour among two or more parties is grey.
        if (c->m_allegiance == 3 && MissionCliGetMap() == MISSION_MAP_GAME &&
            MissionCliTeamGetPartyCount() >= 2)
            return 0xFFA0A0A0;
    }
    return base;
}

u32 AvCharGetMarkerColor(const AvChar *c) {
    return AvCharGetMarkerColorLight(c, false);
}

void AvCharRefreshTint(AvChar *c) {
    // Agents without this flag get neither tint nor label refresh from here.
    if (!(c->m_flags & AV_AGENT_FLAG_MODEL_PICK)) return;
    const bool active = TeamColorsActive();
    const u32 team = c->m_data ? c->m_data->teamColor : 0;
    // An active team colour overrides the suppression bit; suppression hides the look only when
    // team colours are off or the character has no team.
    const bool shown = (active && team) || !(c->m_viewFlags & AV_CHAR_VIEW_TINT_SUPPRESSED);
    const u32 color = shown ? team : 0;
    if (c->m_player) {
        if (c->m_composite) {
            // The emblem is cleared first because neither branch below may apply, for instance
            // after the guild and team are gone, and the old one would then stay.
            CompositeClearEmblem(c->m_composite);
            // With team colours off this is 0, so a tabard is still composed but without a team
            // colour.
            const u32 t = active ? color : 0;
            const u32 *tabard = c->m_data && c->m_data->guild ? GuildCliGetTabard(c->m_data->guild) : nullptr;
            if (shown && tabard) {
                const CompositeTabard composed = {tabard[0], tabard[1], tabard[2], tabard[3],
                                                  tabard[4], tabard[5], tabard[6]};
                CompositeSetTabard(c->m_composite, &composed, t);
            } else if (shown && t) {
                CompositeSetTeamColor(c->m_composite, t);
            }
        }
    } else if (c->m_model) {
        if (color && active) {
            // The view flag remembers that the effect is on the model, so repeated refreshes
            // change only its parameter and do not add it again.
            if (!(c->m_viewFlags & AV_CHAR_VIEW_TINT)) {
                c->m_viewFlags |= AV_CHAR_VIEW_TINT;
                ModelEffectAdd(c->m_model, MODEL_EFFECT_TINT);
            }
            SetTintParam(c, ConstColorGetTeamArgb(color), (f32)(ConstColorGetTeamArgb(color) >> 24) / 255);
        } else if ((c->m_viewFlags & AV_CHAR_VIEW_TINT) && !(c->m_viewFlags & AV_CHAR_VIEW_TINT_KEPT)) {
            c->m_viewFlags &= ~AV_CHAR_VIEW_TINT;
            ModelEffectRemove(c->m_model, MODEL_EFFECT_TINT);
        }
    }
    if (AvAgentIsLabelShown(c)) AvAgentRefreshLabel(c, c->m_flags, c->m_flags, true);
}

void AvCharShowTeamColor(AvChar *c, bool on) {
    const u32 before = c->m_viewFlags;
    if (on)
        c->m_viewFlags &= ~AV_CHAR_VIEW_TINT_SUPPRESSED;
    else
        c->m_viewFlags |= AV_CHAR_VIEW_TINT_SUPPRESSED;
    // Calling this again with the same value changes no bit and skips the refresh.
    if (before != c->m_viewFlags) AvCharRefreshTint(c);
}

void AvCharSetGlow(AvChar *c, u32 index) {
    if (index >= GLOWS) return;
    // The flags are set even without a model. KEPT stops AvCharRefreshTint from removing the glow.
    c->m_viewFlags |= AV_CHAR_VIEW_TINT | AV_CHAR_VIEW_TINT_KEPT;
    if (!c->m_model) return;
    ModelEffectAdd(c->m_model, MODEL_EFFECT_TINT);
    SetTintParam(c, ConstGlowGet(index)->color, 1.0f);
}

void AvCharShowNpcMarker(AvChar *c, u32 id) {
    if (id >= NPC_BANGS) return;
    const ConstNpcBang *row = ConstNpcBangGet(id);
    // The file follows the character's class flags; if both bits are set, the SECOND one wins.
    const u32 file = (c->m_classFlags & CLASS_MARKER_SECOND)  ? row->files[0]
                     : (c->m_classFlags & CLASS_MARKER_THIRD) ? row->files[1]
                                                              : row->fileOrText;
    for (AvLinkObject *o = c->m_linkObjects.Head(); o;) {
        // The successor is fetched before the detach, which may take this object out of the list.
        AvLinkObject *next = c->m_linkObjects.Next(o);
        // Only marks with another id go. One with the same id stays, and one already fading is
        // left to finish.
        if (o->kind == LINK_NPC_MARKER && o->key != (i32)id && !o->fading)
            AvCharDetach(c, LINK_NPC_MARKER, o->key);
        o = next;
    }
    // A row without a file for this class attaches nothing, but the older marks are gone and the
    // flag is set all the same.
    if (file) AvCharAttach(c, LINK_NPC_MARKER, (i32)id, file, 1, 3);
    c->m_viewFlags |= AV_CHAR_VIEW_NPC_MARKER;
    ManagerApplyFilters(c);
}

void AvCharHideNpcMarker(AvChar *c) {
    AvCharDetachKind(c, LINK_NPC_MARKER);
    c->m_viewFlags &= ~AV_CHAR_VIEW_NPC_MARKER;
    ManagerApplyFilters(c);
}

const TextCoded *AvCharGetName(AvChar *c) {
    // The result is either the client's own text or one composed into m_nameText, so callers must
    // not keep a composed name across another call for the same character.
    const TextCoded *name = CharCliAgentGetName(c->m_agentId);
    if (!name) return nullptr;
    constexpr u32 TEXT_TAGGED = 2067, TEXT_TAGGED_OWN = 2068, TEXT_DEAD = 2027;
    constexpr u32 PARAM_NAME = 10, PARAM_TAG = 8;
    // The local player's own name while the character client overrides it goes as it is.
    if (CharCliGetContext()->playerNameOverride && c->m_agentId == CharCliAgentGetControlled()) return name;
    if (c->m_player) {
        // A guild's tag beside the name; in outposts the player's own guild has a form of its own.
        const u32 guild = c->m_data ? c->m_data->guild : 0;
        const wchar *tag = guild ? GuildCliGetTag(guild) : nullptr;
        // An empty tag counts as no guild. Players always return inside this block, so the form
        // for the dead below is for non-players alone.
        if (!tag || !tag[0]) return name;
        u32 text = TEXT_TAGGED;
        if (AvMapGetKind() == 0) {
            const AvChar *own = AvCharFind(ManagerGetViewAgent());
            if (own && own->m_data && own->m_data->guild == guild) text = TEXT_TAGGED_OWN;
        }
        const TextParam params[3] = {TextParamCoded(PARAM_NAME, name), TextParamText(PARAM_TAG, tag),
                                     TextParamEnd()};
        return TextEncodeInto(&c->m_nameText, text, params);
    }
    if (Dead(c)) {
        const TextParam params[2] = {TextParamCoded(PARAM_NAME, name), TextParamEnd()};
        return TextEncodeInto(&c->m_nameText, TEXT_DEAD, params);
    }
    return name;
}
