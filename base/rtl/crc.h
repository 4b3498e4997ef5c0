// CRC-32 (reflected polynomial 0xEDB88320), as the local archive stores it for every stream.
#pragma once

#include "base/core/types.h"

// Continues crc over the bytes: CrcCompute(0, ...) is the usual CRC-32, and passing a previous result
// extends it over more data.
u32 CrcCompute(u32 crc, const void *data, u32 bytes);
