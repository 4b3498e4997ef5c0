// AMAT material files from a text description, and their dump. A library for tests and content builders;
// tools/amattool/amattool.cpp is the command.
//
// The description is line based; '#' starts a comment, fields are key=value with numbers in C notation
// and lists separated by ','. Blocks end with "end".
//
//   version 4                       (optional; the default)
//   grmt range=1 textures=1 transforms=0 sort=1 flags=0 cube=0 masks=1,1,1,1
//   grsn                            layers for the fixed-function path
//   layer op=0 source=0 transform=-1 flags=0x1 slot=0
//   end
//   dx9s                            precompiled shaders
//   sampler layer=0 states=5:2,6:2  (sampler state:value pairs, in any order)
//   shader                          a d3dasm listing; "const NAME REGISTER COUNT" lines declare constants
//   ps_1_1
//   tex t0
//   mov r0, t0
//   end
//   technique name=high ps=0x101 vs=0x101
//   pass ps=0 vs=1 samplers=0 coords=0 transforms=-1 vsflags=0 flags=0x1 rs=7:1,27:0
//   end
//   end
//   chunk ABCD 01,02,03             a raw chunk of these bytes (hexadecimal)
#pragma once

#include "base/core/types.h"

#include <string>
#include <vector>

// False with "line N: reason" for a description it cannot build.
bool AmatBuild(const std::string &text, std::vector<u8> *bytes, std::string *error);
// A listing of every chunk and record with its offset; false with the first fault found (the listing
// holds what was read before it), so a file that dumps is a valid one.
bool AmatDump(const u8 *bytes, size_t size, std::string *text, std::string *error);
