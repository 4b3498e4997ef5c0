// The sound script assembler: text into a script file (a chunk file of type 8, chunk 1 the file table,
// chunk 2 the bytecode). One statement a line; '#' starts a comment:
//   file NAME          appends NAME to the file table (its index is the count before it); file @ID
//                      appends the archive path of file ID (scripts of the archive name only those)
//   LABEL:             names the byte offset of the next instruction
//   OPCODE [operand]   an instruction by its name (PUSH 5, PUSH_VAR 3, JUMP top, WAIT, PLAY, ...); a PUSH
//                      operand may be a number, a file's name in quotes (its index) or category:NAME (the
//                      id of the category NAME)
#pragma once

#include <string>
#include <vector>

// The bytes of the script file, or false with a message naming the line.
bool SndScriptAssemble(const std::string &text, std::vector<unsigned char> *file, std::string *error);
// The bytecode alone (no chunk file), for tests that build damaged files themselves.
bool SndScriptAssembleCode(const std::string &text, std::vector<unsigned char> *code,
                           std::vector<std::u16string> *files, std::string *error);
