// The log lines written while a test's object lives, as UTF-8.
#pragma once

#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <string>
#include <vector>

class MdlTestLog {
public:
    MdlTestLog() : m_queue(LogQueueCreate(0)) {}
    ~MdlTestLog() { LogQueueDestroy(m_queue); }
    MdlTestLog(const MdlTestLog &) = delete;
    MdlTestLog &operator=(const MdlTestLog &) = delete;
    // Each line with its severity in front: "2 text".
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        u32 severity;
        while (const wchar *text = LogQueueRead(m_queue, &severity)) {
            char utf8[LOG_TEXT_CHARS * 3];
            StrToUtf8(utf8, text, sizeof(utf8));
            lines.push_back(std::to_string(severity & 0xFF) + " " + utf8);
        }
        return lines;
    }

private:
    LogQueue *m_queue;
};
