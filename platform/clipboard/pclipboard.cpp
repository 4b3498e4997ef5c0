/*
 * Keeps one block of UTF-16 text as the process's clipboard and exchanges it with the window
 * system's selection as UTF-8. A writer calls PcOpen, PcEmpty or PcSetData, then PcClose, which
 * offers changed text to other programs; reads first replace the block with what the selection
 * offers. The block, the opener's thread and the flags are shared under s_lock, and the internal
 * helpers that use them expect the caller to hold it.
 */
#include "platform/clipboard/pclipboard.h"
#include "platform/clipboard/pctest.h"
#include "platform/window/pwindow.h"

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct PcBlockTag {
    std::vector<u8> bytes;
};

namespace {

// How long a read waits for the program that offers the selection.
constexpr i32 SELECTION_WAIT_MS = 300;

std::mutex s_lock;
bool s_open;
std::thread::id s_opener;
bool s_failOpen;
bool s_changed; // text was set since the clipboard was opened
// Owned here, null when the clipboard is empty; PcGetData hands out this same pointer, so its
// callers must not free it.
PcBlock s_text;
u32 s_setCount;

bool OpenedHere() {
    return s_open && s_opener == std::this_thread::get_id();
}

// UTF-16 text of the block (up to its first terminator, never beyond its size) as UTF-8.
std::string ToUtf8(PcBlock block) {
    std::string out;
    // An odd last byte is ignored.
    size_t units = block->bytes.size() / 2;
    const u8 *p = block->bytes.data();
    for (size_t i = 0; i < units; ++i) {
        u32 c = (u32)p[2 * i] | ((u32)p[2 * i + 1] << 8);
        if (!c) break;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
            u32 low = (u32)p[2 * i + 2] | ((u32)p[2 * i + 3] << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xF0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 0x3F));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A terminated UTF-16 block of UTF-8 text; broken sequences become U+FFFD.
PcBlock FromUtf8(const std::string &text) {
    std::u16string units;
    for (size_t i = 0; i < text.size();) {
        u8 b = (u8)text[i];
        u32 c, need;
        if (b < 0x80) {
            c = b, need = 0;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F, need = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F, need = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07, need = 3;
        } else {
            units += (char16_t)0xFFFD;
            ++i;
            continue;
        }
        // Counts the lead byte and the continuation bytes accepted so far, so a complete sequence
        // ends with j equal to need + 1.
        size_t j = 1;
        for (; j <= need && i + j < text.size() && ((u8)text[i + j] & 0xC0) == 0x80; ++j)
            c = (c << 6) | ((u8)text[i + j] & 0x3F);
        // One U+FFFD covers the bytes accepted, and the byte that broke the sequence is read
        // again: E2 82 41 gives U+FFFD, then "A".
        if (j <= need) {
            units += (char16_t)0xFFFD;
            i += j;
            continue;
        }
        i += j;
        if (c >= 0x10000) {
            c -= 0x10000;
            units += (char16_t)(0xD800 + (c >> 10));
            units += (char16_t)(0xDC00 + (c & 0x3FF));
        } else {
            units += (char16_t)c;
        }
    }
    // The extra unit is the terminator, already zero from the allocation.
    PcBlock block = PcBlockAlloc((u32)(units.size() + 1) * 2);
    for (size_t i = 0; i < units.size(); ++i) {
        block->bytes[2 * i] = (u8)units[i];
        block->bytes[2 * i + 1] = (u8)(units[i] >> 8);
    }
    return block;
}

// With a display, the text is whatever the owner of the selection offers now.
void RefreshFromSelection() {
    if (!PwSelectionAvailable()) return;
    std::string text;
    auto copy = [](void *context, const char *utf8, u32 bytes) {
        ((std::string *)context)->assign(utf8, bytes);
    };
    // A failed read keeps the present text. A successful one frees the old block, which ends any
    // pointer PcGetData gave out, and leaves s_changed alone so that PcClose does not offer
    // foreign text back.
    if (!PwSelectionRead(copy, &text, SELECTION_WAIT_MS)) return;
    PcBlockFree(s_text);
    s_text = FromUtf8(text);
}

} // namespace

PcBlock PcBlockAlloc(u32 bytes) {
    auto *block = new PcBlockTag;
    block->bytes.assign(bytes, 0);
    return block;
}

void *PcBlockLock(PcBlock block) {
    return block ? block->bytes.data() : nullptr;
}
bool PcBlockUnlock(PcBlock block) {
    // Blocks never move and no lock count is kept, so this only reports whether there is a block.
    return block != nullptr;
}
u32 PcBlockSize(PcBlock block) {
    return block ? (u32)block->bytes.size() : 0;
}
void PcBlockFree(PcBlock block) {
    delete block;
}

bool PcOpen() {
    std::lock_guard<std::mutex> lock(s_lock);
    // A second open fails even on the thread that already holds the clipboard.
    if (s_failOpen || s_open) return false;
    s_open = true;
    s_opener = std::this_thread::get_id();
    s_changed = false;
    return true;
}

bool PcClose() {
    std::string offer;
    bool publish;
    {
        std::lock_guard<std::mutex> lock(s_lock);
        if (!OpenedHere()) return false;
        s_open = false;
        // Emptying without setting new text offers nothing, since s_text is then null.
        publish = s_changed && s_text;
        if (publish) offer = ToUtf8(s_text);
    }
    // Runs on a copy after s_lock is released, so the window code is not called with the lock
    // held.
    if (publish && PwSelectionAvailable()) PwSelectionOwn(offer.data(), (u32)offer.size());
    return true;
}

bool PcEmpty() {
    std::lock_guard<std::mutex> lock(s_lock);
    if (!OpenedHere()) return false;
    PcBlockFree(s_text);
    s_text = nullptr;
    s_changed = true;
    return true;
}

// Needs no open clipboard, but may replace the stored block through the refresh.
bool PcIsFormatAvailable(u32 format) {
    if (format != PC_FORMAT_UNICODE_TEXT) return false;
    std::lock_guard<std::mutex> lock(s_lock);
    RefreshFromSelection();
    return s_text != nullptr;
}

PcBlock PcGetData(u32 format) {
    std::lock_guard<std::mutex> lock(s_lock);
    if (!OpenedHere() || format != PC_FORMAT_UNICODE_TEXT) return nullptr;
    RefreshFromSelection();
    return s_text;
}

PcBlock PcSetData(u32 format, PcBlock block) {
    std::lock_guard<std::mutex> lock(s_lock);
    if (!OpenedHere() || format != PC_FORMAT_UNICODE_TEXT || !block) return nullptr;
    // Setting the block that is already stored must not free it, as it is kept right after.
    if (s_text != block) PcBlockFree(s_text);
    s_text = block;
    s_changed = true;
    ++s_setCount;
    return block;
}

// Closes the clipboard whichever thread opened it.
void PcTestReset() {
    std::lock_guard<std::mutex> lock(s_lock);
    PcBlockFree(s_text);
    s_text = nullptr;
    s_open = false;
    s_failOpen = false;
    s_changed = false;
    s_setCount = 0;
}

// Works without opening and leaves s_changed and the set count as they were, so this text alone
// causes no offer at PcClose.
void PcTestSetRaw(const void *bytes, u32 size) {
    std::lock_guard<std::mutex> lock(s_lock);
    PcBlockFree(s_text);
    s_text = PcBlockAlloc(size);
    if (size) memcpy(s_text->bytes.data(), bytes, size);
}

// Affects later PcOpen calls only; a clipboard already open stays open.
void PcTestFailOpen(bool fail) {
    std::lock_guard<std::mutex> lock(s_lock);
    s_failOpen = fail;
}

u32 PcTestSetCount() {
    std::lock_guard<std::mutex> lock(s_lock);
    return s_setCount;
}
