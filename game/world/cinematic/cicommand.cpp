// The statement table.
#include "game/world/cinematic/cicommand.h"

#include "base/core/assert.h"
#include "game/world/cinematic/cicliscript.h"

namespace {

// For the four helpers the letter names the stored type and the first argument the target slot; a
// field given no conversion keeps the integer as stored.
constexpr CineField B(u8 slot, u8 convert = CINE_RAW) {
    return {CINE_BYTE, slot, convert};
}
constexpr CineField W(u8 slot, u8 convert = CINE_RAW) {
    return {CINE_U16, slot, convert};
}
constexpr CineField D(u8 slot, u8 convert = CINE_RAW) {
    return {CINE_U32, slot, convert};
}
constexpr CineField S(u8 slot) {
    return {CINE_STRING, slot, CINE_RAW};
}

// Filled during constant evaluation, so a code past the array or a fifth field in one statement
// stops the build instead of writing out of bounds. Codes without a Set call keep a zeroed entry
// and so read as undefined.
struct Table {
    CineStatementDef defs[CINE_STATEMENTS] = {};
    constexpr void Set(u32 code, std::initializer_list<CineField> fields, bool head = true) {
        CineStatementDef &def = defs[code];
        def.defined = 1;
        def.head = head;
        def.count = (u8)fields.size();
        u32 i = 0;
        for (const CineField &f : fields) def.fields[i++] = f;
    }
    constexpr Table() {
        Set(1, {D(0)});
        // With head false, the fields of codes 8 and 9 start right after the code.
        Set(8, {B(0), D(1, CINE_INT_FLOAT), D(2, CINE_INT_FLOAT), D(3, CINE_INT_FLOAT)}, false);
        Set(9, {B(0), D(1, CINE_INT_FLOAT), D(2, CINE_INT_FLOAT)}, false);
        Set(10, {W(0)});
        Set(11, {W(0)});
        Set(12, {W(0), B(1)});
        Set(13, {B(0), B(1), W(2)});
        for (u32 code : {14u, 16u, 18u}) Set(code, {D(0), B(1)});
        for (u32 code : {15u, 17u, 19u}) Set(code, {D(0), D(1), B(2)});
        Set(20, {W(0), W(1), W(2)});
        Set(21, {B(0), D(1)});
        Set(22, {B(0), B(1), D(2)});
        Set(23, {W(0, CINE_DISTANCE), W(1, CINE_YAW), B(2, CINE_PITCH), B(3)});
        // Slot and position are independent: the single byte of code 24 goes to slot 3, which code
        // 23 fills with its fourth field.
        Set(24, {B(3)});
        Set(25, {B(0, CINE_FOV), B(1)});
        Set(26, {B(1)});
        Set(27, {D(0)});
        // Defined and with a head, but without fields, so a count of 0 does not mean an unknown
        // code.
        Set(28, {});
        Set(29, {B(0), B(1)});
        Set(30, {B(0), B(1)});
        Set(31, {B(0), B(1), B(2)});
        Set(32, {B(1)});
        Set(33, {B(0)});
        Set(34, {S(0), B(1)});
        Set(37, {D(0), B(1), W(2)});
        Set(40, {D(0), S(1)});
        Set(41, {D(0), S(1), S(2)});
        Set(44, {D(0), B(1)});
        for (u32 code : {50u, 51u, 55u, 56u, 58u}) Set(code, {D(0), D(1)});
        for (u32 code : {52u, 53u}) Set(code, {D(0), D(1), D(2)});
        Set(54, {D(0)});
        Set(57, {D(0), D(1), B(2)});
        Set(76, {S(0), S(1), W(2)});
        Set(82, {W(0)});
        Set(83, {B(0)});
        Set(84, {B(0), B(1)});
        Set(85, {W(0)});
        Set(86, {B(0), B(1), B(2)});
        Set(89, {B(0)});
        Set(90, {B(0)});
    }
};
constexpr Table s_table;

} // namespace

// The reference points into the constant table and stays valid for the whole run.
const CineStatementDef &CineGetStatementDef(u32 code) {
    ASSERT(code < CINE_STATEMENTS);
    return s_table.defs[code];
}
