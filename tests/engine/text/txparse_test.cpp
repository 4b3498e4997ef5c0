#include "engine/text/txint.h"

#include <gtest/gtest.h>

TEST(TextParseSmoke, Builds) {}
