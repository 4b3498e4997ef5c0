// cpsdump FILE: prints the tables of a composite data file - the race count, every non-empty id list and
// every record with its type, profession, flags and files - or why the file does not parse (exit 1). Empty
// records (word 0: ids nothing uses) are counted, not printed.
#include "game/composite/data/cpsdata.h"
#include "tools/toolfile.h"

#include <cstdio>
#include <string>

namespace {

struct Dump {
    u32 records = 0;
    u32 empty = 0;
    bool open = false; // a record line waits for its end
};

bool Races(void *, u32 races) {
    printf("races %u\n", races);
    return true;
}
bool List(void *, u32 race, u32 profession, u32 type, u32 count, const u8 *ids) {
    if (!count) return true;
    printf("list race %u profession %u type %u:", race, profession, type);
    for (u32 i = 0; i < count; ++i) printf(" %u", ids[2 * i] | (u32)ids[2 * i + 1] << 8);
    printf("\n");
    return true;
}
bool Record(void *param, u32 word) {
    Dump *dump = (Dump *)param;
    if (dump->open) printf("\n");
    dump->open = word != 0;
    if (!word) {
        ++dump->records;
        ++dump->empty;
        return true;
    }
    printf("record %u type %u profession %u", dump->records++, word >> COMPOSITE_TYPE_SHIFT,
           (word >> COMPOSITE_PROFESSION_SHIFT) & 0xF);
    if (word & COMPOSITE_FLAG_MASK2) printf(" mask2");
    if (word & COMPOSITE_FLAG_OVERLAY) printf(" overlay");
    if (word & COMPOSITE_FLAG_DEV) printf(" dev");
    return true;
}
bool File(void *, u32 slot, u32 fileId) {
    printf(" file%u=%#x", slot, fileId);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: cpsdump FILE\n");
        return 2;
    }
    std::string bytes;
    if (!ToolReadFile(argv[1], &bytes)) {
        fprintf(stderr, "cpsdump: cannot read %s\n", argv[1]);
        return 1;
    }
    Dump dump;
    const CompositeDataParseProcs procs = {Races, List, Record, File};
    const u32 error = CompositeDataParse((const u8 *)bytes.data(), (u32)bytes.size(), procs, &dump);
    if (dump.open) printf("\n");
    if (error) {
        static const char *const s_errors[] = {"", "empty file", "truncated id list",
                                               "record without its files", "refused value"};
        fprintf(stderr, "cpsdump: %s: %s\n", argv[1], s_errors[error]);
        return 1;
    }
    printf("%u records, %u empty\n", dump.records, dump.empty);
    return 0;
}
