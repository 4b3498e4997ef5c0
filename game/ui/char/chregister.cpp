// The character screens' registration with the interface core: the select screen, character creation, the
// summaries the pregame and the Game frame read and write, and the character previews.
#include "game/ui/char/chapi.h"
#include "game/ui/char/chmodel.h"
#include "game/ui/char/crint.h"

#include "game/char/cli/chcliapi.h"
#include "game/seam/cpsseam.h"
#include "game/ui/uiseam.h"

#include <cstring>

namespace {

// The summary of the character being played, which the Game frame loads, updates and writes back.
UiChSummary s_played;

void ToPregameForm(const UiChSummary &from, UiCharSummary *to) {
    *to = UiCharSummary{};
    for (u32 i = 0; i < 5; ++i) to->appearance[i] = CharCliAppearanceDecode(i, from.appearance);
    to->bits = from.appearance;
    to->pvp = from.isPvp;
    to->chapter = from.chapter;
    to->mapId = from.mapId;
    for (u32 i = 0; i < from.items.Count(); ++i)
        to->items.Add({from.items[i].compositeId, from.items[i].color, from.items[i].value});
}

u32 SummaryLoadRecord(UiCharSummary *summary, u32 kind, const void *data, u32 bytes) {
    UiChSummary decoded;
    bool converted = false;
    const bool valid = kind == bytes && bytes <= GC_SUMMARY_BYTES && decoded.Decode(bytes, data, &converted);
    if (!valid) decoded = UiChSummary{};
    ToPregameForm(decoded, summary);
    return valid && !converted ? 1 : 0;
}

u32 SummaryLoad(u32 kind, const void *data, u32 bytes, UiCharSummaryHead *head) {
    s_played = UiChSummary{};
    const bool valid = kind == bytes && bytes <= GC_SUMMARY_BYTES && s_played.Decode(bytes, data, nullptr);
    memcpy(head->guildKey, s_played.guildHallId, 16);
    head->mapId = s_played.mapId;
    return valid ? 1 : 0;
}

u32 SummaryUpdate(const UiCharSummaryFields *f) {
    const CompositeSummary &look = *f->appearance;
    const u32 count = look.count < UI_CH_SUMMARY_MAX_ITEMS ? look.count : UI_CH_SUMMARY_MAX_ITEMS;
    // The game gives no campaign or display flag here: the stored ones stay.
    return s_played.SetFromGame(f->pvp, f->outpost, f->mapId, f->value, f->key, look.appearance, s_played.chapter,
                                count, look.ids, look.colours, look.dyes, f->secondary, f->level,
                                s_played.displayFlag)
               ? 1
               : 0;
}

void SummarySerialize(TArray<u8> *buffer) {
    s_played.Encode(buffer);
}

UiCharProcs s_procs;
constexpr UiCharCreateProcs s_createProcs = {CharCreateProc};

} // namespace

void UiCharRegister() {
    s_procs = g_uiCharSeam.Defaults();
    s_procs.uiCharSelectProc = UiCharSelectProc;
    s_procs.uiCharSummaryLoadRecord = SummaryLoadRecord;
    s_procs.uiCharSummaryLoad = SummaryLoad;
    s_procs.uiCharSummaryUpdate = SummaryUpdate;
    s_procs.uiCharSummarySerialize = SummarySerialize;
    UiCharModelFillProcs(&s_procs);
    g_uiCharSeam.Register(&s_procs);
    g_uiCharCreateSeam.Register(&s_createProcs);
}
