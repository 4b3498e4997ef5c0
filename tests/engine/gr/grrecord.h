// A recording back end for the graphics tests: installed through the back-end entry's handler table, it
// records every command the entry dispatches and answers with per-type results chosen by the test.
#pragma once

#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grddi.h"

#include <cstring>
#include <functional>
#include <vector>

struct RecordedCommand {
    u32 deviceId;
    u32 type;
    std::vector<u8> bytes;

    template <typename T> const T &As() const { return *(const T *)bytes.data(); }
};

class RecordingBackEnd {
public:
    RecordingBackEnd() {
        s_self = this;
        for (u32 type = 0; type < DDI_CMDS; ++type) m_saved[type] = DxDdiSetHandler(type, Handler);
        for (u32 idType = 0; idType < DDI_IDS; ++idType)
            m_savedRelease[idType] = DxDdiSetReleaseHandler(idType, Release);
    }
    ~RecordingBackEnd() {
        for (u32 type = 0; type < DDI_CMDS; ++type) DxDdiSetHandler(type, m_saved[type]);
        for (u32 idType = 0; idType < DDI_IDS; ++idType)
            DxDdiSetReleaseHandler(idType, m_savedRelease[idType]);
        s_self = nullptr;
    }

    std::vector<RecordedCommand> log;
    u32 results[DDI_CMDS] = {};
    // Runs inside the handler of a type, after recording.
    std::function<void(DxDeviceContext *, const DdiCommand *)> onCommand;

    std::vector<u32> Types() const {
        std::vector<u32> types;
        for (const RecordedCommand &c : log) types.push_back(c.type);
        return types;
    }
    void Clear() { log.clear(); }

private:
    static u32 Handler(DxDeviceContext *context, const DdiCommand *cmd) {
        RecordingBackEnd *self = s_self;
        self->log.push_back({context ? context->deviceId : 0, cmd->type,
                             std::vector<u8>((const u8 *)cmd, (const u8 *)cmd + cmd->size)});
        if (self->onCommand) self->onCommand(context, cmd);
        return self->results[cmd->type];
    }
    static void Release(DxDeviceContext *context, u32 id) {
        RecordingBackEnd *self = s_self;
        DdiCmdReleaseId cmd = {};
        cmd.size = sizeof(cmd);
        cmd.type = DDI_CMD_RELEASE_ID;
        cmd.id = id;
        self->log.push_back({context ? context->deviceId : 0, DDI_CMD_RELEASE_ID,
                             std::vector<u8>((const u8 *)&cmd, (const u8 *)&cmd + sizeof(cmd))});
        if (self->onCommand) self->onCommand(context, (const DdiCommand *)&cmd);
    }

    static inline RecordingBackEnd *s_self;
    DxDdiHandler m_saved[DDI_CMDS];
    DxDdiReleaseHandler m_savedRelease[DDI_IDS];
};
