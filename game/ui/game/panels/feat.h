// The feat board "FeatBoard": a feat's description and its three ranked lists on three pages, asked of the
// mission client again every 30 seconds; each row a medal or rank, a score and a name, with a tooltip that
// lists the team's members beside the map and the rank line.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

struct MissionCliFeat;

constexpr u32 FEAT_NONE = 13; // the feat shown before the board is opened on one
constexpr u32 FEAT_LIST_TYPES = 3;
constexpr u32 FEAT_TIMER_REFRESH = 0;
constexpr float FEAT_REFRESH_SECONDS = 30;
// The medal art: three 32 x 32 rank medals in one 128 x 32 file, four 64 x 96 medals in one 256 x 128 file.
constexpr u32 FEAT_ART_RANK_MEDALS = 157960, FEAT_ART_TIP_MEDALS = 157962;

enum : u32 {
    FEAT_CHILD_DESCRIPTION = 0,
    FEAT_CHILD_PAGES = 1,
};
// A list page: header and the frame list of rows.
enum : u32 {
    FEAT_PAGE_HEADER = 0,
    FEAT_PAGE_ROWS = 1,
};
enum : u32 {
    FEAT_PAGE_MSG_ADD = 70, // data: const MissionCliFeat *
    FEAT_PAGE_MSG_CLEAR = 71,
};
// A row: rank text (ranks from 3) or medal (ranks 0-2), score and name.
enum : u32 {
    FEAT_ROW_RANK = 0,
    FEAT_ROW_SCORE = 1,
    FEAT_ROW_NAME = 2,
    FEAT_ROW_MEDAL = 3,
};
// The member tooltip: medal, rank line, map name, members from 3 and bullets from 11.
enum : u32 {
    FEAT_TIP_MEDAL = 0,
    FEAT_TIP_RANK = 1,
    FEAT_TIP_MAP = 2,
    FEAT_TIP_MEMBER_FIRST = 3,
    FEAT_TIP_BULLET_FIRST = 11,
};
// The tooltip's create record.
struct FeatTipParam {
    u32 feat, listType, rank;
};

// The feat the board shows (FEAT_NONE when none), and the list page of a list type.
u32 FeatBoardGetFeat(u32 frameId);
u32 FeatBoardGetListPage(u32 frameId, u32 listType);

i32 FeatBoardProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 FeatListPageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 FeatEntryProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 FeatDetailTipProc(const FrameMsgHdr &hdr, void *data, void *out);
