// Helpers of the graphics tests.
#pragma once

#include "base/os/osfolder.h"
#include "tests/testutil.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
