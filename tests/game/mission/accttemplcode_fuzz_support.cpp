// What the template codes read from the constant tables, as small fixed rules: attribute i belongs to
// profession i % 12 (11: none) and is primary when i % 5 is 0; skill i belongs to profession i % 11 and may
// stand in templates unless i % 3 is 1.
#include "game/const/constattrib.h"
#include "game/const/constskill.h"

#include <cstring>

u32 ConstAttribGetProfession(u32 index) {
    return index % 12;
}

bool ConstAttribIsPrimary(u32 index) {
    return index % 5 == 0;
}

const ConstSkill *ConstSkillGet(u32 skillId) {
    static ConstSkill s_row;
    memset(&s_row, 0, sizeof(s_row));
    s_row.id = skillId;
    s_row.profession = (u8)(skillId % 11);
    s_row.small[2] = skillId % 3 == 1 ? 0 : 1;
    return &s_row;
}
