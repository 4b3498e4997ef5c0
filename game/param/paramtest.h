// Test control of the command-line parameters.
#pragma once

#include "base/core/types.h"

// Everything back to 0 or empty, not yet parsed.
void ParamTestReset();
// ParamParseCommandLine over the given text (the arguments, without the program path).
void ParamTestParse(const wchar *cmdLine);
