// A recording back end for the graphics tests: installed through the back-end entry's handler table, it
// records every command the entry dispatches and answers with per-type results chosen by the test.
#pragma once

#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grddi.h"

#include <cstring>
#include <functional>
#include <vector>

// One dispatched command, held as a copy of its bytes so that it can be read after the original is
// gone. Pointers inside a command are copied as addresses only.
struct RecordedCommand {
    u32 m_deviceId;
    u32 m_type;
    std::vector<u8> m_bytes;

    // Nothing checks the cast: T must be the structure that belongs to m_type and no larger than
    // the recorded bytes.
    template <typename T> const T &As() const { return *(const T *)m_bytes.data(); }
};

// Only one may live at a time, since the static handlers find their object through s_self.
class RecordingBackEnd {
public:
    RecordingBackEnd() {
        // Set before any handler is installed, as the handlers use it without a null check. The
        // destructor keeps the reverse order.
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

    std::vector<RecordedCommand> m_log;
    u32 m_results[DDI_CMDS] = {};
    // Runs inside the handler of a type, after recording.
    std::function<void(DxDeviceContext *, const DdiCommand *)> m_onCommand;

    std::vector<u32> Types() const {
        std::vector<u32> types;
        for (const RecordedCommand &c : m_log) types.push_back(c.m_type);
        return types;
    }
    void Clear() { m_log.clear(); }

private:
    static u32 Handler(DxDeviceContext *context, const DdiCommand *cmd) {
        RecordingBackEnd *self = s_self;
        self->m_log.push_back({context ? context->deviceId : 0, cmd->type,
                               std::vector<u8>((const u8 *)cmd, (const u8 *)cmd + cmd->size)});
        // Runs before the result is read, so the callback can still choose the answer for this
        // very command.
        if (self->m_onCommand) self->m_onCommand(context, cmd);
        return self->m_results[cmd->type];
    }
    // Releases arrive as a bare id. Wrapping it in a DdiCmdReleaseId lets tests find it in the log
    // like any other command; the callback's pointer is to a local and ends with the call.
    static void Release(DxDeviceContext *context, u32 id) {
        RecordingBackEnd *self = s_self;
        DdiCmdReleaseId cmd = {};
        cmd.size = sizeof(cmd);
        cmd.type = DDI_CMD_RELEASE_ID;
        cmd.id = id;
        self->m_log.push_back({context ? context->deviceId : 0, DDI_CMD_RELEASE_ID,
                               std::vector<u8>((const u8 *)&cmd, (const u8 *)&cmd + sizeof(cmd))});
        if (self->m_onCommand) self->m_onCommand(context, (const DdiCommand *)&cmd);
    }

    static inline RecordingBackEnd *s_self;
    DxDdiHandler m_saved[DDI_CMDS];
    DxDdiReleaseHandler m_savedRelease[DDI_IDS];
};
