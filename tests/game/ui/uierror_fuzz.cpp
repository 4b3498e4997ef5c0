// libFuzzer target of the error texts. Completion records come from the authentication server by way of
// the account client, so any event kind with any record bytes must give a well-formed coded text without
// an assertion. The first input byte is the event kind, the second the account's home territory; the rest
// is the record, padded with zeros to the kind's record size as the account client delivers it.
#include "base/rtl/prop.h"
#include "engine/text/text.h"
#include "game/ui/uierror.h"

#include <cstdlib>
#include <cstring>
#include <vector>

u32 g_fuzzHomeTerritory;

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 2) return 0;
    PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    const u32 kind = data[0];
    g_fuzzHomeTerritory = (u32)(i8)data[1];
    std::vector<u8> record(data + 2, data + size);
    if (record.size() < UiErrorRecordBytes(kind)) record.resize(UiErrorRecordBytes(kind));
    u32 code = 0;
    const TextCoded *text = UiErrorTextFromEvent(kind, record.data(), &code);
    if (!text || !TextValidateCoded(text)) abort();
    TextReleaseBuffers();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
