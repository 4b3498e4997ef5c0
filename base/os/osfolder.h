// The base folder is one of the operating-system services of osutil.h.
#pragma once

#include "base/os/osutil.h"
