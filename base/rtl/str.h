// String routines and the program's identity.
#pragma once

#include "base/rtl/types.h"

// Program identity.
const wchar *ProgramGetCode();      // "tn1": product code sent to the login servers
u32 ProgramGetId();                 // 1
const wchar *ProgramGetShortName(); // "Tn"
const wchar *ProgramGetName();      // "Tarnhollow"
u32 ProgramGetBuild();              // 37392
