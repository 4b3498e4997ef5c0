// mdltool: looks inside model files.
//   mdltool dump FILE     the file's type and every chunk with every field (exit 1 when something does not
//                         parse)
#include "tools/mdltool/mdldump.h"
#include "tools/toolfile.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv) {
    if (argc != 3 || strcmp(argv[1], "dump")) {
        fprintf(stderr, "usage: mdltool dump FILE\n");
        return 2;
    }
    std::string bytes;
    if (!ToolReadFile(argv[2], &bytes)) {
        fprintf(stderr, "mdltool: cannot read %s\n", argv[2]);
        return 1;
    }
    return MdlDump((const u8 *)bytes.data(), (u32)bytes.size(), stdout) ? 0 : 1;
}
