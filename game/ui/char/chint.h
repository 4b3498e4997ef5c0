// What the character screens share inside their module.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "engine/gr/grmodel.h"
#include "game/ui/char/chapi.h"

// UI messages the select screen takes: the account data arrived, and the offer query.
constexpr u32 UI_MSG_MISSION_ACCOUNT_DATA = 0x10000006;
constexpr u32 UI_MSG_CHAR_SELECT_17F = 0x1000017F; // out: three u32 {0, offer flags, 0}

constexpr u32 UI_CHAR_INFO_BACKGROUND_ART = 296984;

// The play record of a character; false when its summary count exceeds the record's bytes.
bool UiCharPlayRecordFill(const GcCharacterInfo &record, CharPlayRecord *play);

// The info panel's background art, pushed on the Info child.
i32 UiCharInfoBackgroundProc(const FrameMsgHdr &hdr, void *data, void *out);

// The dialogs (create parameter: a pointer to a pointer to the selected name).
i32 UiCharDeleteProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCharRenameProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCharPaidRenameProc(const FrameMsgHdr &hdr, void *data, void *out);

// The purchase offer panel; message 70 gives it the offer flags (in the data word).
constexpr u32 UI_CHAR_PURCHASE_MSG_OFFER_FLAGS = 70;
// The offer panel's procedure; null while the panel is not built.
FrameProc UiCharPurchasePanel();
i32 UiCharPurchaseProc(const FrameMsgHdr &hdr, void *data, void *out);
// The product of the first offer row the account's masks and features fit (100: none).
u32 UiCharPurchaseChooseProduct(u64 mask1, u64 mask2);

// The selector's background strip for a frame of w x h units: a new model the caller closes.
HGrModel UiCharSelectorStrip(f32 w, f32 h);
