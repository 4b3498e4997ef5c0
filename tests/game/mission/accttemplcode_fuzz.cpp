// libFuzzer target of the template codes: the input as code text through both decoders and as raw bits
// through the classifier. A failed decode leaves a cleared record; a valid template encodes again to a code
// that decodes to the same record. Nothing may crash, assert or leak.
#include "base/rtl/bitstream.h"
#include "game/mission/account/accttemplcode.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

template <typename Data> bool IsZero(const Data &data) {
    static const Data zero = {};
    return !memcmp(&data, &zero, sizeof(Data));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return 0;
    std::vector<wchar> text(data, data + size);
    text.push_back(0);

    AccountTemplateSkillData skill;
    u32 error = 0;
    if (AccountTemplateSkillDecode(text.data(), &skill, &error)) {
        TArray<wchar> again;
        AccountTemplateSkillEncode(skill, &again);
        AccountTemplateSkillData round;
        if (!AccountTemplateSkillDecode(again.Ptr(), &round, nullptr) || memcmp(&round, &skill, sizeof(skill)))
            abort();
    } else if (error != ACCOUNT_TEMPLATE_ERROR_CODE || !IsZero(skill)) {
        abort();
    }

    AccountTemplateEquipData equip;
    if (AccountTemplateEquipDecode(text.data(), &equip, &error)) {
        TArray<wchar> again;
        AccountTemplateEquipEncode(equip, &again);
        AccountTemplateEquipData round;
        if (!AccountTemplateEquipDecode(again.Ptr(), &round, nullptr) || memcmp(&round, &equip, sizeof(equip)))
            abort();
    } else if (error != ACCOUNT_TEMPLATE_ERROR_CODE || !IsZero(equip)) {
        abort();
    }

    CBitReader reader;
    reader.Init(data, (u32)size);
    AccountTemplateSkillData s = {};
    AccountTemplateEquipData e = {};
    if (AccountTemplateClassifyCode(&reader, &s, &e) > 2) abort();
    return 0;
}
