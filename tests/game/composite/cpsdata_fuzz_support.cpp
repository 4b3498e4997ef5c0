// What the composite data's lookups read from the constant tables, as the fixed rule the tables hold:
// professions 7 and 8 come with chapter 2, 9 and 10 with chapter 3, the others with the first (0).
#include "game/const/programmer/constchar.h"

u32 ConstCharGetProfessionChapter(u32 profession) {
    return profession >= 9 ? 3 : profession >= 7 ? 2 : 0;
}
