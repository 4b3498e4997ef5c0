// Assembler and disassembler of vs_1_1 and ps_1_1 .. ps_1_4 programs in the listing syntax
// ("vs_1_1", "dcl_position v0", "m4x4 oPos, v0, c0", "mad oFog, -r0.zzzz, c10.zzzz, c10.wwww",
// "+mov r0.a, t0", "texld r0, t0_dz"), over the stand-in's token decoder. A library for tests and content
// builders; tools/d3dasm/d3dasmmain.cpp is the command.
#pragma once

#include "base/core/types.h"

#include <string>
#include <vector>

// Statements are separated by new lines or ';'; "//" starts a comment. The first statement is the version.
// False with "line N: reason" in *error for text that names no valid program; the tokens end with the end
// token and pass the decoder's checks.
bool D3dAssemble(const std::string &text, std::vector<u32> *tokens, std::string *error);
// The listing of a token stream, one statement a line; false with the decoder's reason for a stream it
// refuses.
bool D3dDisassemble(const u32 *tokens, size_t count, std::string *text, std::string *error);
