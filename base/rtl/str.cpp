#include "base/rtl/str.h"

const wchar *ProgramGetCode() {
    return u"tn1";
}
u32 ProgramGetId() {
    return 1;
}
const wchar *ProgramGetShortName() {
    return u"Tn";
}
const wchar *ProgramGetName() {
    return u"Tarnhollow";
}
u32 ProgramGetBuild() {
    return 37392;
}
