/*
 * Holds a text profile in memory as sections of keys, each key with an indexed list of values.
 * Files are only opened and queued when added; reading, changing, formatting or enumerating first
 * parses whatever is queued, so file contents take effect in the order they were added. One
 * character-driven parser fills the tables from files and from caller text, and the writer quotes
 * and punctuates values so that this parser reads them back. Enumerators keep a reference to the
 * profile and walk its tables directly.
 */
#include "base/rtl/profile.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <bit>

namespace {

// Each key is given to HandleCreate and again to HandleGetObject for the same kind of handle, so
// both sides must use the same constant.
constexpr u32 PROFILE_ACCESS_KEY = ('p' << 24) | ('r' << 16) | ('o' << 8) | 'f';
constexpr u32 PROFILE_SECTION_ENUM_ACCESS_KEY = ('p' << 24) | ('r' << 16) | ('s' << 8) | 'e';
constexpr u32 PROFILE_KEY_ENUM_ACCESS_KEY = ('p' << 24) | ('r' << 16) | ('k' << 8) | 'e';
constexpr u32 PROFILE_VALUE_GROWTH = 64;
// Room reserved beyond the current length before a profile is formatted, in characters.
constexpr u32 PROFILE_SAVE_RESERVE = 65536;

// One named key. It owns its name, its value array and the strings in the array; FreeKey releases
// them all.
struct ProfKey {
    THashLink m_link;
    wchar *m_name;
    TArray<wchar *> *m_values; // own copies; an entry never set is null
    const wchar *GetHashName() const { return m_name; }
};

struct ProfSection {
    THashLink m_link;
    wchar *m_name;
    // Made in FindOrAddSection, which sets the link offset before the first key goes in.
    THash<ProfKey, HashKeyStrI> *m_keys;
    const wchar *GetHashName() const { return m_name; }
};

class CProfile : public CRefObject {
public:
    // The table reaches each node's link through this offset, so it is set before any section can
    // be added.
    CProfile() { m_sections.SetLinkOffset((i32)offsetof(ProfSection, m_link)); }
    ~CProfile() override;

    ProfSection *FindSection(const wchar *name) const { return m_sections.Find(name); }
    ProfSection *FindOrAddSection(const wchar *name);
    ProfKey *FindKey(const wchar *section, const wchar *key) const;
    static ProfKey *FindOrAddKey(ProfSection *section, const wchar *name);
    // The value at index, or null when the section, the key or the value is missing.
    const wchar *FindValue(const wchar *section, const wchar *key, u32 index) const;

    THash<ProfSection, HashKeyStrI> m_sections;
    TArray<HFile> m_pendingFiles; // open files queued by ProfileAddFile, parsed at the next access
};

// Walks the sections of a profile and keeps the profile alive meanwhile. m_next is the section to
// return next; once it is null the walk stays ended, even if sections are added later.
class CProfSectionEnum : public CRefObject {
public:
    explicit CProfSectionEnum(CProfile *profile) : m_profile(profile) {
        profile->AddRef();
        m_next = profile->m_sections.Head();
    }
    ~CProfSectionEnum() override { m_profile->Release(); }
    CProfile *m_profile;
    ProfSection *m_next;
};

// Walks the keys of one section. A null section leaves m_next null as well, so the walk ends at
// once and m_section is never followed.
class CProfKeyEnum : public CRefObject {
public:
    CProfKeyEnum(CProfile *profile, ProfSection *section) : m_profile(profile), m_section(section) {
        profile->AddRef();
        m_next = section ? section->m_keys->Head() : nullptr;
    }
    ~CProfKeyEnum() override { m_profile->Release(); }
    CProfile *m_profile;
    ProfSection *m_section;
    ProfKey *m_next;
};

void FreeKey(ProfKey *key) {
    for (u32 i = 0; i < key->m_values->Count(); ++i) FREE((*key->m_values)[i]);
    delete key->m_values;
    FREE(key->m_name);
    delete key;
}

CProfile::~CProfile() {
    // Files added and never parsed are only closed.
    for (u32 i = 0; i < m_pendingFiles.Count(); ++i) HandleClose(m_pendingFiles[i]);
    // Nodes are unlinked before they are freed, so the table never links to released memory, and
    // taking the head each time needs no saved iterator.
    while (ProfSection *section = m_sections.Head()) {
        m_sections.Unlink(section);
        while (ProfKey *key = section->m_keys->Head()) {
            section->m_keys->Unlink(key);
            FreeKey(key);
        }
        delete section->m_keys;
        FREE(section->m_name);
        delete section;
    }
}

ProfSection *CProfile::FindOrAddSection(const wchar *name) {
    if (ProfSection *section = FindSection(name)) return section;
    auto *section = NEW(ProfSection){};
    // The name is copied because callers pass short-lived text, such as the parser's buffer.
    section->m_name = StrDup(name);
    section->m_keys = NEW(THash<ProfKey, HashKeyStrI>);
    section->m_keys->SetLinkOffset((i32)offsetof(ProfKey, m_link));
    m_sections.Add(section, StrHashI(name));
    return section;
}

ProfKey *CProfile::FindKey(const wchar *section, const wchar *key) const {
    ProfSection *sectionNode = FindSection(section);
    return sectionNode ? sectionNode->m_keys->Find(key) : nullptr;
}

ProfKey *CProfile::FindOrAddKey(ProfSection *section, const wchar *name) {
    if (ProfKey *key = section->m_keys->Find(name)) return key;
    auto *key = NEW(ProfKey){};
    key->m_name = StrDup(name);
    key->m_values = NEW(TArray<wchar *>)(PROFILE_VALUE_GROWTH);
    section->m_keys->Add(key, StrHashI(name));
    return key;
}

const wchar *CProfile::FindValue(const wchar *section, const wchar *key, u32 index) const {
    ProfKey *keyNode = FindKey(section, key);
    // An index past the end counts as missing, and so does an entry inside the array that was
    // never set, since its null is returned as it is.
    if (!keyNode || index >= keyNode->m_values->Count()) return nullptr;
    return (*keyNode->m_values)[index];
}

// Takes ownership of value.
void ProfileStoreValue(ProfKey *key, u32 index, wchar *value) {
    TArray<wchar *> &values = *key->m_values;
    // Storing at index 3 of a key with one value grows the array to 4 and zeroes entries 1 to 3,
    // so the skipped ones read as missing and the FREE below does not see a stray pointer.
    if (index >= values.Count()) {
        u32 count = values.Count();
        values.SetCount(index + 1);
        values.ZeroRange(count, index + 1 - count);
    }
    // A pointer that ProfileGetString returned for the old value is invalid from here on.
    FREE(values[index]);
    values[index] = value;
}

wchar *DupChars(const wchar *text, u32 chars) {
    // One character more than the text, for the terminator; the source itself need not be
    // terminated.
    auto *copy = (wchar *)ALLOC((chars + 1) * (u32)sizeof(wchar));
    for (u32 i = 0; i < chars; ++i) copy[i] = text[i];
    copy[chars] = 0;
    return copy;
}

// Looks the profile up without parsing its queue, which ProfileAddFile relies on to queue a file
// without reading it.
CProfile *GetProfile(HProfile profile) {
    auto *object = (CProfile *)HandleGetObject(profile, PROFILE_ACCESS_KEY);
    ASSERTMSG(object, "profile");
    return object;
}

void ParsePendingFiles(CProfile *profile);

// A profile with its queued files parsed: the start of every access.
CProfile *GetParsedProfile(HProfile profile) {
    CProfile *object = GetProfile(profile);
    ParsePendingFiles(object);
    return object;
}

// Parser ---------------------------------------------------------------------------------------------

bool IsWhite(wchar c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsLineEnd(wchar c) {
    return c == '\r' || c == '\n';
}

// State machine for one text. The current section and key carry over from line to line but not to
// another text, so each file starts again outside any section.
class CProfileParser {
public:
    explicit CProfileParser(CProfile *profile) : m_profile(profile) {}
    void Parse(const wchar *text, u32 chars);

private:
    // What the current character belongs to: nothing yet on this line, a comment, a section name,
    // a key name, or the values behind the equals sign.
    enum State { STATE_LINE, STATE_COMMENT, STATE_HEADER, STATE_KEY, STATE_VALUE };

    void EndHeader() {
        m_buffer.Add(0);
        // A header seen before returns the existing section, so repeated sections merge. The name
        // is taken as written, blanks included.
        m_section = m_profile->FindOrAddSection(m_buffer.Ptr());
        m_buffer.Truncate(0);
    }
    void EndKey(bool dropTrailing) {
        u32 length = m_buffer.Count();
        if (dropTrailing) {
            while (length && (m_buffer[length - 1] == ' ' || m_buffer[length - 1] == '\t')) --length;
        }
        m_buffer.Truncate(length);
        m_buffer.Add(0);
        if (!m_section) m_section = m_profile->FindOrAddSection(u"");
        // The key is made even when no equals sign follows; it then has no values.
        m_key = CProfile::FindOrAddKey(m_section, m_buffer.Ptr());
        m_buffer.Truncate(0);
    }
    void StoreValue(bool dropTrailing) {
        // m_trailing counts only the blanks after the last other character. For "one two" followed
        // by two blanks the buffer holds 9 characters, m_trailing is 2, and 7 are stored.
        u32 length = m_buffer.Count() - (dropTrailing ? m_trailing : 0);
        ProfileStoreValue(m_key, m_valueIndex++, DupChars(m_buffer.Ptr(), length));
        m_buffer.Truncate(0);
        m_trailing = 0;
    }

    CProfile *m_profile;
    ProfSection *m_section = nullptr; // null: the section "", made with its first key
    ProfKey *m_key = nullptr;         // the key whose values are being read
    TArray<wchar> m_buffer;           // the name or value being read
    u32 m_trailing = 0;               // spaces and tabs at the end of m_buffer that were not quoted
    u32 m_valueIndex = 0;
};

void CProfileParser::Parse(const wchar *text, u32 chars) {
    State state = STATE_LINE;
    bool quoted = false;
    u32 i = 0;
    // Skips a leading byte-order mark, which would otherwise become the first character of a key
    // name.
    if (chars && text[0] == PROFILE_BOM) i = 1;
    // A zero character ends the text early, even when chars is larger.
    for (; i < chars && text[i]; ++i) {
        wchar c = text[i];
        // A semicolon starts a comment only after white space (or at the start), so a;b is a value.
        wchar prev = i ? text[i - 1] : PROFILE_BOM;
        bool commentStart = c == ';' && (prev == PROFILE_BOM || IsWhite(prev));
        switch (state) {
        case STATE_LINE:
            if (commentStart) {
                state = STATE_COMMENT;
            } else if (c == '[') {
                m_buffer.Truncate(0);
                state = STATE_HEADER;
            } else if (!IsWhite(c)) {
                m_buffer.Truncate(0);
                // This character already belongs to the key name, so it is kept here rather than
                // read again.
                m_buffer.Add(c);
                state = STATE_KEY;
            }
            break;
        case STATE_COMMENT:
            if (IsLineEnd(c)) state = STATE_LINE;
            break;
        case STATE_HEADER:
            // A line end closes a header that has no bracket. After the bracket the rest of the
            // line is read like a new one, so [a] k=v puts k in section a.
            if (c == ']' || IsLineEnd(c)) {
                EndHeader();
                state = STATE_LINE;
            } else {
                m_buffer.Add(c);
            }
            break;
        case STATE_KEY:
            if (commentStart) {
                EndKey(true);
                state = STATE_COMMENT;
            } else if (IsLineEnd(c)) {
                EndKey(true);
                state = STATE_LINE;
            } else if (c == '=') {
                EndKey(true);
                // Values are numbered from 0 again for every line, so a repeated key overwrites
                // from the start and keeps the higher entries: k=1,2,3 followed by k=9 leaves
                // 9,2,3.
                m_valueIndex = 0;
                m_trailing = 0;
                quoted = false;
                state = STATE_VALUE;
            } else {
                m_buffer.Add(c);
            }
            break;
        case STATE_VALUE:
            // Quotes switch the mode and are not stored, so they may enclose just part of a value.
            // Within them commas, semicolons, blanks and line feeds are plain text: "a, b",c gives
            // the two values a, b and c.
            if (c == '"') {
                quoted = !quoted;
            } else if (quoted) {
                // Dropping the carriage return turns a quoted CR LF line break into a single line
                // feed.
                if (c != '\r') {
                    m_buffer.Add(c);
                    // Quoted blanks must survive the trimming in StoreValue.
                    m_trailing = 0;
                }
            } else if (commentStart || IsLineEnd(c)) {
                // An empty value at the line end is not stored, so k= has no values and k=a, has
                // one.
                if (m_buffer.Count()) StoreValue(true);
                state = commentStart ? STATE_COMMENT : STATE_LINE;
            } else if (c == ',') {
                // A comma stores even an empty value, which keeps the later ones at their index:
                // a,,b puts b at index 2.
                StoreValue(true);
            } else if (c == ' ' || c == '\t') {
                // Blanks before the value are skipped; later ones are kept, but counted in case
                // nothing follows them.
                if (m_buffer.Count()) {
                    m_buffer.Add(c);
                    ++m_trailing;
                }
            } else {
                m_buffer.Add(c);
                m_trailing = 0;
            }
            break;
        }
    }
    // A file may end in the middle of a line; then trailing white space is kept.
    if (state == STATE_KEY) {
        EndKey(false);
    } else if (state == STATE_VALUE && m_buffer.Count()) {
        StoreValue(false);
    }
}

// Writer ---------------------------------------------------------------------------------------------

void Append(TArray<wchar> *text, const wchar *str) {
    text->AddCount(str, StrLen(str));
}

// Whether a value read back unquoted would differ: separators, line feeds, a comment start (a semicolon
// behind a blank or a byte-order mark), or white space that the reader drops at either end.
bool NeedsQuotes(const wchar *value) {
    u32 length = StrLen(value);
    // Quotes would not preserve an empty value, as the reader drops it at the line end either way;
    // the writer marks it with a comma. The return also keeps length - 1 below from wrapping.
    if (!length) return false;
    if (value[0] == ' ' || value[0] == '\t' || value[length - 1] == ' ' || value[length - 1] == '\t')
        return true;
    for (u32 i = 0; i < length; ++i) {
        wchar c = value[i];
        // Carriage returns need no test because SaveableValue has already removed them.
        if (c == ',' || c == '\n') return true;
        // a;b stays bare, while a blank before the semicolon calls for quotes. A semicolon in
        // first place needs none: the reader sees an equals sign or a comma before it.
        if (c == ';' && i && (value[i - 1] == ' ' || value[i - 1] == '\t' || value[i - 1] == PROFILE_BOM))
            return true;
    }
    return false;
}

// The value as a file can hold it: double quotes and CRs dropped (logged), the rest kept. Returns the
// text, which is value itself when nothing had to go.
const wchar *SaveableValue(const ProfSection *section, const ProfKey *key, const wchar *value,
                           TArray<wchar> *cleaned) {
    // Looks for a character to drop first, so that an ordinary value is returned without a copy.
    const wchar *p = value;
    while (*p && *p != '"' && *p != '\r') ++p;
    if (!*p) return value;
    // The buffer is the caller's and is reused, so a returned text lasts only until the next value
    // is cleaned.
    cleaned->Truncate(0);
    for (p = value; *p; ++p) {
        if (*p != '"' && *p != '\r') cleaned->Add(*p);
    }
    cleaned->Add(0);
    LogPrintf(2,
              u"The profile string [%s]:%s:'%s' holds a double quote or carriage return, which is not saved.",
              section->m_name, key->m_name, value);
    return cleaned->Ptr();
}

} // namespace

HProfile ProfileCreate() {
    return (HProfile)HandleCreate(NEW(CProfile), "HProfile", PROFILE_ACCESS_KEY, nullptr, nullptr);
}

void ProfileParsePending(HProfile profile) {
    ParsePendingFiles(GetProfile(profile));
}

void ProfileParseText(HProfile profile, const wchar *text, u32 chars) {
    ASSERT(text || !chars);
    // Queued files are parsed before this text, so its values replace theirs.
    CProfileParser parser(GetParsedProfile(profile));
    parser.Parse(text, chars);
}

const wchar *ProfileGetString(HProfile profile, const wchar *section, const wchar *key, const wchar *def,
                              u32 index) {
    CProfile *object = GetParsedProfile(profile);
    ASSERTMSG(section, "sectionStr");
    ASSERTMSG(key, "keyStr");
    const wchar *value = object->FindValue(section, key, index);
    // An empty value counts as missing here. A stored value is returned as a pointer into the
    // profile, valid until that entry is set again or the profile goes away.
    return value && *value ? value : def;
}

namespace {

// The values index s_kindNames in GetNumber, so both must keep the same order.
enum NumberKind { NUMBER_INT, NUMBER_UNSIGNED, NUMBER_FLOAT };

// Parses the value at index; false (with def kept) when it is missing or holds no number.
template <typename T>
bool GetNumber(HProfile profile, const wchar *section, const wchar *key, u32 index, NumberKind kind,
               T *result) {
    CProfile *object = GetParsedProfile(profile);
    ASSERTMSG(section, "sectionStr");
    ASSERTMSG(key, "keyStr");
    const wchar *value = object->FindValue(section, key, index);
    if (!value) return false;
    const wchar *end = value;
    T number;
    switch (kind) {
    case NUMBER_INT: number = (T)StrToInt(value, &end, 0); break;
    case NUMBER_UNSIGNED: number = (T)StrToUnsigned(value, &end, 0); break;
    default: number = (T)StrToFloat(value, &end); break;
    }
    static const wchar *const s_kindNames[] = {u"integer", u"unsigned integer", u"float"};
    // An end that has not moved means that nothing was read as a number.
    if (end == value) {
        LogPrintf(2, u"The profile string [%s]:%s:'%s' is not a valid %s.", section, key, value,
                  s_kindNames[kind]);
        return false;
    }
    // Text behind the number is only logged and the number still counts. Blanks and the control
    // characters 9 to 13, tab to carriage return, pass without a message.
    for (; *end; ++end) {
        if (*end != ' ' && (*end < 9 || *end > 13)) {
            LogPrintf(1, u"The profile string [%s]:%s:'%s' contains trailing non-whitespace characters.",
                      section, key, value);
            break;
        }
    }
    *result = number;
    return true;
}

} // namespace

i32 ProfileGetInt(HProfile profile, const wchar *section, const wchar *key, i32 def, u32 index) {
    // def serves as both input and output: GetNumber overwrites it only on success, so the result
    // can be ignored.
    GetNumber(profile, section, key, index, NUMBER_INT, &def);
    return def;
}

u32 ProfileGetUnsigned(HProfile profile, const wchar *section, const wchar *key, u32 def, u32 index) {
    GetNumber(profile, section, key, index, NUMBER_UNSIGNED, &def);
    return def;
}

float ProfileGetFloat(HProfile profile, const wchar *section, const wchar *key, float def, u32 index) {
    GetNumber(profile, section, key, index, NUMBER_FLOAT, &def);
    return def;
}

void ProfileSetString(HProfile profile, const wchar *section, const wchar *key, const wchar *value,
                      u32 index) {
    CProfile *object = GetParsedProfile(profile);
    ASSERTMSG(section, "sectionStr");
    ASSERTMSG(key, "keyStr");
    ASSERTMSG(value, "valuestr");
    ProfKey *keyNode = CProfile::FindOrAddKey(object->FindOrAddSection(section), key);
    // The copy is made before ProfileStoreValue frees the old entry, so value may be the very
    // pointer that ProfileGetString returned for it.
    ProfileStoreValue(keyNode, index, StrDup(value));
}

void ProfileSetUnsigned(HProfile profile, const wchar *section, const wchar *key, u32 value, u32 index) {
    // The largest value, 4294967295, takes ten digits and a terminator.
    wchar text[16];
    StrPrintf(text, arrsize(text), u"%u", value);
    ProfileSetString(profile, section, key, text, index);
}

void ProfileFormatText(HProfile profile, TArray<wchar> *text) {
    ASSERTMSG(profile, "prof");
    ASSERT(text);
    CProfile *object = GetParsedProfile(profile);
    text->Reserve(PROFILE_SAVE_RESERVE);
    // The output is appended to what text already holds and gets no terminator; callers go by its
    // count.
    text->Add(PROFILE_BOM);
    for (ProfSection *section = object->m_sections.Head(); section;
         section = object->m_sections.Next(section)) {
        text->Add('[');
        Append(text, section->m_name);
        Append(text, u"]\r\n");
        for (ProfKey *key = section->m_keys->Head(); key; key = section->m_keys->Next(key)) {
            Append(text, key->m_name);
            text->Add('=');
            const TArray<wchar *> &values = *key->m_values;
            TArray<wchar> cleaned;
            bool lastEmpty = false;
            for (u32 i = 0; i < values.Count(); ++i) {
                if (i) text->Add(',');
                // An entry never set is written as empty, so a key set only at index 2 to x
                // becomes k=,,x and reads back with x at the same index.
                const wchar *value = values[i] ? SaveableValue(section, key, values[i], &cleaned) : u"";
                bool quote = NeedsQuotes(value);
                if (quote) text->Add('"');
                Append(text, value);
                if (quote) text->Add('"');
                // Left over from the last round, this tells whether the line needs a closing
                // comma. The values a and an empty one give k=a,, where the second comma makes the
                // reader store the empty value.
                lastEmpty = !*value;
            }
            // An empty last value is kept only by a comma behind it: the reader stores the text before
            // a comma even when empty, but drops an empty value at the line end.
            if (lastEmpty) text->Add(',');
            Append(text, u"\r\n");
        }
        Append(text, u"\r\n");
    }
}

HProfSectionEnum ProfileSectionEnumCreate(HProfile profile) {
    CProfile *object = GetParsedProfile(profile);
    return (HProfSectionEnum)HandleCreate(NEW(CProfSectionEnum)(object), "HProfSectionEnum",
                                          PROFILE_SECTION_ENUM_ACCESS_KEY, nullptr, nullptr);
}

const wchar *ProfileSectionEnumNext(HProfSectionEnum enumerator) {
    auto *object = (CProfSectionEnum *)HandleGetObject(enumerator, PROFILE_SECTION_ENUM_ACCESS_KEY);
    ASSERTMSG(object, "enumerator");
    // Parsing in the middle of a walk is possible because it only adds nodes or replaces values;
    // no section is removed, so m_next stays valid.
    ParsePendingFiles(object->m_profile);
    ProfSection *section = object->m_next;
    if (!section) return nullptr;
    // Moves on before returning, so the next call starts at the following section. The returned
    // name belongs to the profile.
    object->m_next = object->m_profile->m_sections.Next(section);
    return section->m_name;
}

HProfKeyEnum ProfileKeyEnumCreate(HProfile profile, const wchar *section) {
    CProfile *object = GetParsedProfile(profile);
    ASSERTMSG(section, "sectionStr");
    // An unknown section passes null, which gives an enumeration without keys rather than an
    // error.
    return (HProfKeyEnum)HandleCreate(NEW(CProfKeyEnum)(object, object->FindSection(section)), "HProfKeyEnum",
                                      PROFILE_KEY_ENUM_ACCESS_KEY, nullptr, nullptr);
}

const wchar *ProfileKeyEnumNext(HProfKeyEnum enumerator) {
    auto *object = (CProfKeyEnum *)HandleGetObject(enumerator, PROFILE_KEY_ENUM_ACCESS_KEY);
    ASSERTMSG(object, "enumerator");
    ParsePendingFiles(object->m_profile);
    ProfKey *key = object->m_next;
    if (!key) return nullptr;
    // m_section cannot be null here, since m_next was taken from it.
    object->m_next = object->m_section->m_keys->Next(key);
    return key->m_name;
}

// File access ----------------------------------------------------------------------------------------

bool ProfileAddFile(HProfile profile, const wchar *path) {
    CProfile *object = GetProfile(profile);
    ASSERT(path);
    // Opening now reports a file that cannot be opened to the caller at once, while its contents
    // wait for the next access.
    HFile file = FileOpen(path, FILE_OPEN_READ, nullptr);
    if (!file) return false;
    // The queue now owns the handle; ParsePendingFiles closes it, or the destructor if no access
    // comes first.
    object->m_pendingFiles.Add(file);
    return true;
}

bool ProfileSave(HProfile profile, const wchar *path) {
    ASSERTMSG(profile, "prof");
    ASSERTMSG(path, "path");
    // Queued files are read before the target is opened for writing: it may be one of them.
    ParsePendingFiles(GetProfile(profile));
    HFile file = FileOpen(path, FILE_OPEN_WRITE, nullptr);
    if (!file) return false;
    TArray<wchar> text;
    ProfileFormatText(profile, &text);
    // The file holds little-endian 16-bit characters, so a big-endian machine swaps the bytes of
    // each one: 0x0041 becomes 0x4100.
    if constexpr (std::endian::native == std::endian::big) {
        for (u32 i = 0; i < text.Count(); ++i) text[i] = (wchar)(text[i] << 8 | text[i] >> 8);
    }
    FileWrite(file, text.Ptr(), text.Bytes());
    HandleClose(file);
    return true;
}

namespace {

void ParsePendingFiles(CProfile *profile) {
    // Files are taken off the queue before they are parsed, so each is parsed exactly once.
    while (profile->m_pendingFiles.Count()) {
        HFile file = profile->m_pendingFiles[0];
        // Removal keeps the order, so a file added later is parsed later and its values win.
        profile->m_pendingFiles.DeleteOrdered(0);
        u32 bytes = 0;
        // Without text the profile stays as it was, and the file is still closed below.
        if (const wchar *text = FileReadText(file, &bytes)) {
            // The parser works on the object directly, not through GetParsedProfile, so parsing
            // does not start this loop again.
            CProfileParser parser(profile);
            parser.Parse(text, bytes / (u32)sizeof(wchar));
            // Names and values have been copied by now, so nothing in the profile points into the
            // file's text.
            FileUnlockData(file, text);
        }
        HandleClose(file);
    }
}

} // namespace
