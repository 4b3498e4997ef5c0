// Effect models on characters: a model is built at once when its file is ready, or waits in the pending list
// (retried each frame) until it is. Built, it either hangs on the owner's model at its own link point (both
// hands for the two-handed point) or becomes a free ghost, on the owner or at a point, that may follow the
// owner, link to or face the agent it concerns, take a team colour and the owner's size. The water effects of
// characters (splash and wake) are such ghosts too.
#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "base/rtl/pool.h"
#include "engine/agent/agapi.h"
#include "engine/model/mdlload.h"
#include "engine/model/model.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avmanager.h"

#include <cstring>
#include <new>

namespace {

constexpr const char *PENDING_TAG = "IAgentView::PendingGhost";
constexpr u32 POINT_BOTH_HANDS = 0x1D0CF4FE;
constexpr u32 POINT_RIGHT_HAND = 0x5F19EA9B;
constexpr u32 POINT_LEFT_HAND = 0x932B878;
constexpr u32 CLASS_GHOST_LINKING = 0x200;
constexpr u32 FILE_FOLLOW = 0x10, FILE_FACE = 0x20;
constexpr u32 RENDER_GROUP = 2, LINK_RENDER_GROUP = 3;

struct Pending {
    CPool pool;
    TListDeclare<AvPendingGhost, offsetof(AvPendingGhost, link)> list;
};
Pending &P() {
    static Pending pending;
    return pending;
}

void Free(AvPendingGhost *pending) {
    pending->link.Unlink();
    pending->~AvPendingGhost();
    P().pool.Free(pending);
}

void BuildFree(AvPendingGhost *p, HModel model) {
    const u32 classFlags = ModelGetClassFlags(model), fileFlags = ModelGetSkeletonClassFlags(model);
    const u32 flags = p->ghostFlags | GHOST_FLAG_NO_PRELOAD;
    const u32 owner = p->owner ? p->owner->m_agentId : 0;
    AvGhost *ghost = (p->mode & AV_GHOST_MODE_AT_POINT) || !owner
                         ? AvGhostCreateFromModel(model, p->sequence, p->length, p->position, flags)
                         : AvGhostCreateOnAgent(model, p->sequence, p->length, owner, flags);
    ASSERTMSG(ghost, "ghost");
    if (!ghost) return;
    if (!(p->mode & AV_GHOST_MODE_AT_POINT) && owner) {
        if ((p->mode & AV_GHOST_MODE_FOLLOW) || (fileFlags & FILE_FOLLOW) ||
            (p->ghostFlags & GHOST_FLAG_WATER_EFFECT) || (classFlags & CLASS_GHOST_LINKING))
            AvGhostSetFollowAgent(ghost, owner);
        if (p->concerned && AgentExists(p->concerned)) {
            if (classFlags & CLASS_GHOST_LINKING)
                AvGhostSetLinkTarget(ghost, p->concerned);
            else if (fileFlags & FILE_FACE)
                AvGhostSetFaceTarget(ghost, p->concerned);
        }
    }
    AvGhostSetColor(ghost, p->teamColor);
    if ((p->mode & AV_GHOST_MODE_SCALE) && p->owner) AvGhostSetScale(ghost, p->owner->Radius() / 14.0f);
}

void BuildLinked(AvPendingGhost *p, HModel model, u32 point, const wchar *file, u32 createFlags) {
    HModel ownerModel = p->owner ? p->owner->m_model : nullptr;
    if (!ownerModel) return;
    if (point == POINT_BOTH_HANDS) {
        if (HModel second = ModelCreate(file, GrVec3{0, 0, 0}, createFlags, nullptr)) {
            ModelSetRenderGroup(second, RENDER_GROUP);
            ModelLink(ownerModel, POINT_RIGHT_HAND, second, LINK_RENDER_GROUP);
            HandleClose(second);
        }
        point = POINT_LEFT_HAND;
    }
    ModelLink(ownerModel, point, model, LINK_RENDER_GROUP);
}

void Build(AvPendingGhost *p) {
    wchar file[3];
    MakeArchiveFilePath(p->fileId, file);
    ASSERTMSG(file[0], "pending.filename");
    if (!file[0]) return;
    const u32 createFlags = p->modelFlags | ((p->ghostFlags & GHOST_FLAG_ALT_CREATE) ? 0xA : 2);
    HModel model = ModelCreate(file, p->position, createFlags, nullptr);
    if (!model) return;
    ModelSetRenderGroup(model, RENDER_GROUP);
    const u32 point = ModelGetLinkActionPoint(model);
    if (!(p->mode & AV_GHOST_MODE_ATTACH) || !point || (ModelGetClassFlags(model) & CLASS_GHOST_LINKING))
        BuildFree(p, model);
    else
        BuildLinked(p, model, point, file, createFlags);
    HandleClose(model);
}

bool Ready(const AvPendingGhost *p) {
    wchar file[3];
    MakeArchiveFilePath(p->fileId, file);
    return file[0] && ModelPreload(file);
}

} // namespace

AvPendingGhost *AvCharQueueGhost(AvChar *c, u32 fileId, u32 value, f32 length, u32 mode) {
    auto *p = new (P().pool.Alloc(sizeof(AvPendingGhost), PENDING_TAG)) AvPendingGhost();
    p->owner = c;
    p->fileId = fileId;
    p->sequence = value;
    p->length = length;
    p->mode = mode;
    p->position = c ? c->m_position : GrVec3{0, 0, 0};
    return p;
}

void AvCharSubmitGhost(AvPendingGhost *p) {
    // Without a graphics device (tools, tests of the queues) no effect model is shown.
    if (!GrDeviceExists() || !p->fileId) {
        p->~AvPendingGhost();
        P().pool.Free(p);
        return;
    }
    if (!Ready(p)) {
        P().list.LinkTail(p);
        return;
    }
    Build(p);
    p->~AvPendingGhost();
    P().pool.Free(p);
}

void AvCharRetryPendingGhosts() {
    for (AvPendingGhost *p = P().list.Head(); p;) {
        AvPendingGhost *next = P().list.Next(p);
        ASSERTMSG(p->fileId, "curr->fileId");
        if (Ready(p)) {
            Build(p);
            Free(p);
        }
        p = next;
    }
}

void AvCharDropPendingGhosts(const AvChar *c) {
    for (AvPendingGhost *p = P().list.Head(); p;) {
        AvPendingGhost *next = P().list.Next(p);
        if (p->owner == c) Free(p);
        p = next;
    }
}

u32 AvCharPendingGhostCount() {
    u32 n = 0;
    for (AvPendingGhost *p = P().list.Head(); p; p = P().list.Next(p)) ++n;
    return n;
}

void AvCharPendingGhostsRelease() {
    while (AvPendingGhost *p = P().list.Head()) Free(p);
    P().pool.FreeAll(PENDING_TAG);
}

void AvCharSpawnEffect(AvChar *c, u32 fileId, u32 concerned) {
    AvPendingGhost *p = AvCharQueueGhost(c, fileId, 0, 0, AV_GHOST_MODE_ATTACH);
    if (c->m_viewFlags & AV_CHAR_VIEW_LOCAL_CONTROLLED) p->modelFlags = 8;
    p->concerned = concerned;
    AvCharSubmitGhost(p);
}
