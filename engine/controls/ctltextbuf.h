// The text buffer of controls with a caption: one growable array holding the coded caption and, once the
// frame text service decoded it, the decoded text after it. decodedStart is -1 while there is no decoded
// text, 0 for a plain text set directly (stored alone, never decoded), else the index of the first decoded
// character.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"

class CtlTextBuffer {
public:
    bool IsEmpty() const { return !m_text.Count(); }
    bool IsDecoded() const { return m_text.Count() && m_decodedStart != -1; }
    // The decoded (or plain) text, or null while there is none.
    const wchar *Decoded() const { return IsDecoded() ? m_text.Ptr() + m_decodedStart : nullptr; }
    // The first text of the buffer: the coded text, or the plain text; null when empty.
    const wchar *First() const { return m_text.Count() ? m_text.Ptr() : nullptr; }
    // Characters of the first text with its terminator.
    u32 FirstCount() const { return m_decodedStart > 0 ? (u32)m_decodedStart : m_text.Count(); }

    // Replaces the contents with a coded text and asks for its decoding with the parameter.
    void SetCoded(u32 frameId, const wchar *coded, u32 param) {
        m_text.Copy(coded, StrLen(coded) + 1);
        m_decodedStart = -1;
        FrameDecodeString(frameId, coded, param);
    }
    // Replaces the contents with at most maxChars characters of a plain text.
    void SetPlain(const wchar *text, u32 maxChars = STR_UNBOUNDED) {
        u32 length = 0;
        while (length < maxChars && text[length]) ++length;
        m_text.Copy(text, length);
        m_text.Add(0);
        m_decodedStart = 0;
    }
    // A decoded text arrived: it follows whatever the buffer holds.
    void OnDecoded(const wchar *text) {
        m_decodedStart = (i32)m_text.Count();
        m_text.AddCount(text, StrLen(text) + 1);
    }
    // The language changed: a coded text is cut back and decoded again (true); plain texts stay.
    bool Redecode(u32 frameId, u32 param) {
        if (!m_text.Count() || m_decodedStart == 0) return false;
        if (m_decodedStart != -1) m_text.Truncate((u32)m_decodedStart);
        m_decodedStart = -1;
        FrameDecodeString(frameId, m_text.Ptr(), param);
        return true;
    }
    void Clear() {
        m_text.Clear();
        m_decodedStart = -1;
    }

    TArray<wchar> m_text{128};
    i32 m_decodedStart = -1;
};
