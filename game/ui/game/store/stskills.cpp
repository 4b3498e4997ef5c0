// The skill list of a skill-unlock item: the skills of a chapter (and, for some items, those every chapter
// shares) grouped by profession, each profession's skills sorted by name once all of its names are
// decoded, two skills to a row with their icons.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/gr/grtex.h"
#include "game/char/cli/chcliapi.h"
#include "game/const/constskill.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/store/stint.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiart.h"
#include "game/ui/uiicon.h"

#include <algorithm>

namespace {

// Turns an item code into list rows and fills them as their texts arrive. StoreSkillListProc hands
// the code to Fill, which finds it in s_items and calls AddSection for each profession; that adds
// the rows, collects the skills and requests their names. A decoded name comes back to OnString
// with the key it was requested under, and the key leads back to its section and entry. Once a
// section has all its names, Publish sends the sorted entries to its pair rows. Those rows then
// draw their icons, polling on each tick for icon files that are not ready yet.
constexpr u32 CHAPTERS = 6, PROFESSIONS = 11, SECTIONS = CHAPTERS * PROFESSIONS;
constexpr u32 NAME_CHARS = 128;
constexpr u32 TEXT_TITLE = 353, COLOUR_TITLE = 0xFFFFEAB8, COLOUR_ELITE = 0xFFE6B932, COLOUR_PLAIN = 0xFFF0F0F0;
// Collect drops a skill that has either of the two skipped bits. The elite bit chooses both the
// label colour and the extra overlay on the icon.
constexpr u32 SKIPPED_FLAGS = 0x80000 | 0x2000000, ELITE_FLAG = 0x4;
constexpr u32 OVERLAY_ART = 104946, OVERLAYS = 5, OVERLAY_SIDE = 56;
constexpr u32 ICON_TEXTURE_FLAGS = 48, COPY_OVERLAY = 2, BLEND_OVERLAY = 3;
constexpr float ICON_SIDE = 32;

// The profession names of the section headers.
u32 ProfessionText(u32 profession) {
    // Professions 1 to 8 have consecutive text ids, so 3 gives 2043. The others are picked one by
    // one, and any value above 9 ends up with the last id.
    if (profession == 0) return 57818;
    if (profession <= 8) return 2040 + profession;
    return profession == 9 ? 31548 : 31549;
}

// Says what one item code lists: the chapter, how many professions to go through counting from 0,
// and whether the skills stored under chapter 0 join each section. Item 28 gives nine sections,
// professions 0 to 8, holding the skills of chapter 2 and the shared ones.
struct ItemSections {
    u32 item, chapter, professions;
    bool core;
};
// AddSection indexes m_sections with these values unchecked, so a new line must keep the chapter
// below CHAPTERS and the profession count at or below PROFESSIONS.
constexpr ItemSections s_items[] = {
    {27, 1, 7, true},   {28, 2, 9, true},   {29, 3, 11, true},  {49, 0, 7, false},
    {50, 1, 7, false},  {51, 2, 9, false},  {52, 3, 11, false}, {53, 4, 11, false},
};

// One list for all pair rows, held from class registration to unregistration. PairDrawIcon leaves
// the overlays out while it is null.
HFrameImageList s_overlaysSkills;

} // namespace

// Packs the three numbers into the one value that travels with a string request: skill in the low
// 16 bits, profession in the next 8, chapter in the top 8. Chapter 3, profession 5, skill 1000
// gives 0x030503E8. OnString takes the key apart with the same shifts, so the two must change
// together.
u32 StoreSkillNameKey(u32 chapter, u32 profession, u32 skillId) {
    ASSERTMSG(chapter < 0xFF, "chapter < 0xFF");
    ASSERTMSG(profession < 0xFF, "profession < 0xFF");
    ASSERTMSG(skillId < 0xFFFF, "skillId < 0xFFFF");
    return skillId | profession << 16 | chapter << 24;
}

// ---- Profession header row

i32 StoreSkillListSectionProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // The creation data points to the pointer-sized parameter that AddRow was given, which
        // here carries the profession number itself and not an address.
        const u32 profession = data ? (u32)(unsigned_ptr) * (void *const *)data : 0;
        const u32 name = StoreText(hdr.frameId, 0, 0, TextEncodeId(ProfessionText(profession)), false);
        FrameSetTextStyle(name, 8);
        FrameCreate(hdr.frameId, 0, 1, StoreLinePictureProc, nullptr, nullptr);
        return 0;
    }
    // Larger y is higher up, so the name hangs one text line below the upper edge and that blank
    // line separates the section from the one above. The line picture fills the rest of the width,
    // centred on the name. With a text height of 20, a client 400 wide and a name 100 wide, the
    // name starts at 10 and the picture runs from 120 to 390.
    case FRAME_MSG_SIZE: {
        const FrameRect c = StoreSizeRect(data);
        const float line = FrameGetTextHeight(hdr.frameId), half = line * 0.5f;
        const u32 name = FrameGetChild(hdr.frameId, 0);
        const FrameVec2 text = FrameMeasureUnbounded(name);
        const float top = c.y1 - line;
        FrameSetPosition(name, {c.x0 + half, top - text.y}, text);
        const float x = c.x0 + half + text.x + half;
        // Half of the picture's height of 16 is taken off so that its middle meets the middle of
        // the name. The width is held at 1 or more for a name that leaves no room.
        FrameSetPosition(FrameGetChild(hdr.frameId, 1), {x, top - text.y * 0.5f - 8},
                         {std::max(c.x1 - half - x, 1.0f), 16});
        return 0;
    }
    // Asks for the name's height plus the blank line that the size case leaves above it; the two
    // cases have to agree.
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const float line = FrameGetTextHeight(hdr.frameId);
        *measure.size = {measure.availWidth, line + FrameMeasureUnbounded(FrameGetChild(hdr.frameId, 0)).y};
        return 0;
    }
    default: break;
    }
    return StoreDefProc(hdr, data, out);
}

// ---- Pair row

namespace {

// One half of a pair row. A skillId of 0 marks the half as empty, and iconReady turns 1 when the
// icon file is available, which also ends the polling for it. The row owns the icon list and
// closes it on destruction.
struct PairColumn {
    u32 skillId;
    u32 iconReady;
    HFrameImageList icon;
};

struct StoreSkillPairRow {
    u32 frameId;
    PairColumn columns[2];
};

// Composes the finished icon in the column's own one-image list, so painting needs a single image.
// The order matters: the skill picture goes in first and the overlays are copied on top of it.
// Called again for the same column, it redraws into the existing list instead of making another.
void PairDrawIcon(PairColumn &column) {
    if (!column.icon) column.icon = UiIconCreateImageList(1, 1);
    HGrTexture texture = GrTextureLoad(UiArtFile(UiSkillGetIconFileId(column.skillId)), ICON_TEXTURE_FLAGS);
    if (column.icon && texture) FrameImageListDrawTexture(column.icon, 0, texture, {0, 0}, 0, 0);
    // The texture is needed just for the drawing above, so the handle is given up here whether or
    // not the drawing took place.
    HandleCloseSafe(texture);
    if (!column.icon || !s_overlaysSkills) return;
    FrameImageListCopyImage(column.icon, 0, s_overlaysSkills, 0, COPY_OVERLAY);
    // Elite skills get overlay 2 blended over the result of the first copy.
    if (ConstSkillGet(column.skillId)->flags & ELITE_FLAG)
        FrameImageListCopyImage(column.icon, 0, s_overlaysSkills, 2, BLEND_OVERLAY);
}

} // namespace

// Frame procedure of a row with two skills. Children 0 and 1 are the labels of the left and right
// half; the icons have no frames of their own and are painted by the row.
i32 StoreSkillPairRowProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        s_overlaysSkills = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, 7, 18, {OVERLAY_SIDE, OVERLAY_SIDE},
                                                       {256, 128}, UiArtFile(OVERLAY_ART), OVERLAYS);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_overlaysSkills);
        s_overlaysSkills = nullptr;
        return 0;
    case FRAME_MSG_CREATE: {
        StoreSkillPairRow *row = CtlInstance<StoreSkillPairRow>::Create(hdr);
        row->frameId = hdr.frameId;
        StoreText(hdr.frameId, 0, 0, nullptr, false);
        StoreText(hdr.frameId, 0, 1, nullptr, false);
        // The ticks drive the polling for icon files that were not ready when the skills were set.
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_TICK);
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        StoreSkillPairRow *row = CtlInstance<StoreSkillPairRow>::Ptr(hdr);
        // The icon lists have to go before the instance that holds their handles.
        for (PairColumn &column : row->columns) HandleCloseSafe(column.icon);
        CtlInstance<StoreSkillPairRow>::Destroy(hdr);
        return 0;
    }
    // Takes an array of exactly two entries, as Publish builds it. An entry with skill 0 marks its
    // half as empty, and that half is skipped when painting. A null array changes neither half.
    case STORE_SKILL_ROW_MSG_SET: {
        StoreSkillPairRow *row = CtlInstance<StoreSkillPairRow>::Ptr(hdr);
        const StoreSkillEntry *entries = (const StoreSkillEntry *)data;
        for (u32 k = 0; k < 2 && entries; ++k) {
            PairColumn &column = row->columns[k];
            column.skillId = entries[k].skillId;
            if (!column.skillId) continue;
            // If the file is not there yet, the flag stays 0 and the tick case draws the icon
            // later; the name shows at once either way.
            column.iconReady = StoreFileIsReady(UiSkillGetIconFileId(column.skillId)) ? 1 : 0;
            if (column.iconReady) {
                PairDrawIcon(column);
                FrameInvalidate(hdr.frameId);
            }
            const u32 label = FrameGetChild(hdr.frameId, k);
            FrameSendMessage(label, CTLTEXT_MSG_SET_TEXT, (void *)entries[k].name, nullptr);
            const u32 colour = ConstSkillGet(column.skillId)->flags & ELITE_FLAG ? COLOUR_ELITE : COLOUR_PLAIN;
            FrameSendMessage(label, CTLTEXT_MSG_SET_COLOR, (void *)&colour, nullptr);
        }
        // A new name may wrap to a different height, so the row has to be laid out again.
        FrameInvalidatePosition(hdr.frameId);
        return 0;
    }
    // Writes four words: skill and icon flag of the left half, then the same for the right. The
    // caller's buffer must have room for all four.
    case STORE_SKILL_ROW_MSG_GET: {
        const StoreSkillPairRow *row = CtlInstance<StoreSkillPairRow>::Ptr(hdr);
        if (out) {
            u32 *words = (u32 *)out;
            for (u32 k = 0; k < 2; ++k) {
                words[k * 2] = row->columns[k].skillId;
                words[k * 2 + 1] = row->columns[k].iconReady;
            }
        }
        return 0;
    }
    case FRAME_MSG_TICK: {
        StoreSkillPairRow *row = CtlInstance<StoreSkillPairRow>::Ptr(hdr);
        for (PairColumn &column : row->columns) {
            // Empty halves and icons already drawn drop out here, so each icon is composed once
            // per set message and later ticks cost little.
            if (!column.skillId || column.iconReady) continue;
            if (!StoreFileIsReady(UiSkillGetIconFileId(column.skillId))) continue;
            column.iconReady = 1;
            PairDrawIcon(column);
            FrameInvalidate(hdr.frameId);
        }
        return 0;
    }
    case FRAME_MSG_PAINT: {
        const StoreSkillPairRow *row = CtlInstance<StoreSkillPairRow>::Ptr(hdr);
        const FramePaintData &paint = *(const FramePaintData *)data;
        const float half = FrameGetTextHeight(hdr.frameId) * 0.5f, width = paint.client.x1 - paint.client.x0;
        for (u32 k = 0; k < 2; ++k) {
            const PairColumn &column = row->columns[k];
            if (!column.skillId || !column.iconReady || !column.icon) continue;
            // The right icon starts at half of the client width, where the size case also starts
            // the right column. Half a text line is kept free below the icon.
            const float x = paint.client.x0 + width * k * 0.5f, y = paint.client.y0 + half;
            FrameAddImage(hdr.frameId, {x, y, x + ICON_SIDE, y + ICON_SIDE}, column.icon, 0, 0, nullptr);
        }
        return 0;
    }
    // Each label takes what its half has left beside the icon and a gap of half a line, and is
    // centred vertically. In a row 400 wide with a text height of 20, the labels start at 42 and
    // 242 and are 158 wide.
    case FRAME_MSG_SIZE: {
        const FrameRect c = StoreSizeRect(data);
        const float half = FrameGetTextHeight(hdr.frameId) * 0.5f, columnWidth = (c.x1 - c.x0) * 0.5f;
        for (u32 k = 0; k < 2; ++k) {
            const u32 label = FrameGetChild(hdr.frameId, k);
            const float x = c.x0 + columnWidth * k + ICON_SIDE + half;
            const float w = std::max(columnWidth - ICON_SIDE - half, 1.0f);
            const FrameVec2 text = FrameMeasure(label, {w, 0});
            FrameSetPosition(label, {x, (c.y0 + c.y1) * 0.5f - text.y * 0.5f}, {w, text.y});
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const float half = FrameGetTextHeight(hdr.frameId) * 0.5f;
        // The same label width as in the size case, so that names wrap alike in both and the
        // height fits. A row whose names need no more than 32 comes to 52 at a text height of 20.
        const float w = std::max(measure.availWidth * 0.5f - ICON_SIDE - half, 1.0f);
        float height = ICON_SIDE;
        for (u32 k = 0; k < 2; ++k) height = std::max(height, FrameMeasure(FrameGetChild(hdr.frameId, k), {w, 0}).y);
        *measure.size = {measure.availWidth, height + half * 2};
        return 0;
    }
    default: break;
    }
    return StoreDefProc(hdr, data, out);
}

// ---- The list

namespace {

// What the list keeps for one chapter and profession. Its pair rows have consecutive codes,
// firstRow up to firstRow + rows - 1, which lets Publish compute the row of an entry from its
// index.
struct Section {
    bool present;
    u32 header; // the header row's item code
    u32 firstRow, rows;
    TArray<StoreSkillEntry> entries{1};
};

// The list control. Child 0 is the view that holds the rows and child 1 the title; View and OnSize
// look them up by these numbers.
class StoreSkillList : public UiCtlInstance {
public:
    void OnCreate(void *) override {
        const u32 view = FrameCreate(m_frameId, 0x20300, 0, UiCtlViewProc, nullptr, nullptr);
        CtlViewCreatePage(view, 0x300, CtlFrameListProc, nullptr);
        const u32 title = StoreText(m_frameId, 0, 1, TextEncodeId(TEXT_TITLE), false);
        const u32 colour = COLOUR_TITLE;
        FrameSendMessage(title, CTLTEXT_MSG_SET_COLOR, (void *)&colour, nullptr);
        FrameSendMessage(title, CTLTEXT_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)16, nullptr);
        FrameSetTextStyle(title, 8);
    }
    // The title goes against the upper edge, and the view gets the height below it less half a
    // text line, but at least 1.
    void OnSize(void *data) override {
        const FrameRect c = StoreSizeRect(data);
        const u32 title = FrameGetChild(m_frameId, 1);
        const FrameVec2 text = FrameMeasureUnbounded(title);
        FrameSetPosition(title, {c.x0, c.y1 - text.y}, text);
        const float rest = c.y1 - text.y - FrameGetTextHeight(m_frameId) * 0.5f - c.y0;
        FrameSetPosition(FrameGetChild(m_frameId, 0), {c.x0, c.y0}, {c.x1 - c.x0, std::max(rest, 1.0f)});
    }
    void OnString(void *data) override;

    u32 View() const { return FrameGetChild(m_frameId, 0); }
    void Fill(u32 item, u32 counts[2]);
    u32 AddSection(u32 chapter, u32 profession, bool core, u32 counts[2]);
    u32 Collect(Section &section, u32 chapter, u32 profession);
    // Adds one row and returns its code. Codes count up from 0 within a fill, which is why the
    // counter may not change between a section's first and last pair row.
    u32 AddRow(FrameProc proc, u32 param) {
        CtlFrameListAddItem(View(), 0, m_rowCount, proc, (void *)(unsigned_ptr)param);
        return m_rowCount++;
    }
    void Publish(Section &section);

    u32 m_rowCount = 0;
    // Indexed by chapter * PROFESSIONS + profession: chapter 3 with profession 10 is section 43 of
    // 66.
    Section m_sections[SECTIONS];
};

// Appends the skills of one chapter and profession to the section and returns how many this call
// added, skipped ones not counted. It appends without clearing, so AddSection can call it twice,
// for the shared skills and then for the chapter's own.
u32 StoreSkillList::Collect(Section &section, u32 chapter, u32 profession) {
    u32 cursor = 0, skill = 0, found = 0;
    while (CharCliSkillFindNext(chapter, profession, &cursor, &skill)) {
        if (ConstSkillGet(skill)->flags & SKIPPED_FLAGS) continue;
        StoreSkillEntry entry{};
        // A provisional value: AddSection overwrites the chapter of all entries before it builds
        // any key.
        entry.chapter = section.entries.Count() ? section.entries[0].chapter : 0;
        entry.profession = profession;
        entry.skillId = skill;
        section.entries.Add(entry);
        ++found;
    }
    return found;
}

// Builds one section: header row, entries, pair rows, then the name requests. The requests come
// last because a reply needs the entries to match against and firstRow and rows to publish to.
u32 StoreSkillList::AddSection(u32 chapter, u32 profession, bool core, u32 counts[2]) {
    Section &section = m_sections[chapter * PROFESSIONS + profession];
    section.header = AddRow(StoreSkillListSectionProc, profession);
    section.present = true;
    u32 coreCount = 0;
    if (core) coreCount = Collect(section, 0, profession);
    const u32 own = Collect(section, chapter, profession);
    // Every entry records the section's chapter, a shared skill too.
    for (u32 k = 0; k < section.entries.Count(); ++k) section.entries[k].chapter = chapter;
    section.firstRow = m_rowCount;
    // Rounds up, so five skills take three rows and none take no row.
    section.rows = (section.entries.Count() + 1) / 2;
    for (u32 r = 0; r < section.rows; ++r) AddRow(StoreSkillPairRowProc, 0);
    for (u32 k = 0; k < section.entries.Count(); ++k) {
        const StoreSkillEntry &entry = section.entries[k];
        // The key carries the section's chapter even for a shared skill. With chapter 0 in it, the
        // reply would be looked up in a different section and the name would not arrive here.
        const u32 key = StoreSkillNameKey(entry.chapter, entry.profession, entry.skillId);
        FrameDecodeString(m_frameId, TextEncodeId(ConstSkillGet(entry.skillId)->nameText), key);
    }
    // Shared and own skills are counted apart. An empty section loses its header just in items
    // without the shared skills.
    if (core) {
        counts[0] += coreCount;
        counts[1] += own;
    } else {
        counts[1] += own;
        if (!own) CtlFrameListShowItem(View(), section.header, 0);
    }
    return own + coreCount;
}

// Rebuilds the list for an item. The counts, shared skills first and the chapter's own second, are
// summed over all professions; a code that is not in s_items leaves them at 0 and adds no rows.
void StoreSkillList::Fill(u32 item, u32 counts[2]) {
    CtlSendMsg70(View());
    m_rowCount = 0;
    for (Section &section : m_sections) {
        section.present = false;
        section.entries.Clear();
        section.rows = 0;
    }
    counts[0] = counts[1] = 0;
    for (const ItemSections &sections : s_items) {
        if (sections.item != item) continue;
        for (u32 p = 0; p < sections.professions; ++p) AddSection(sections.chapter, p, sections.core, counts);
    }
}

// Receives one decoded name. The section is published when none of its entries lacks a name, so
// its skills appear together and already in order.
void StoreSkillList::OnString(void *data) {
    const FrameStringMsgData &string = *(const FrameStringMsgData *)data;
    const u32 skillId = string.param & 0xFFFF, profession = string.param >> 16 & 0xFF, chapter = string.param >> 24;
    // Out-of-range numbers must be turned away here because the next line uses them as an index.
    if (chapter >= CHAPTERS || profession >= PROFESSIONS || !string.text) return;
    Section &section = m_sections[chapter * PROFESSIONS + profession];
    bool matched = false;
    for (u32 k = 0; k < section.entries.Count(); ++k) {
        if (section.entries[k].skillId != skillId) continue;
        StrCopy(section.entries[k].name, string.text, NAME_CHARS);
        matched = true;
    }
    // A reply to a request from an earlier fill may find no entry for its skill any more; it is
    // dropped.
    if (!matched) return;
    for (u32 k = 0; k < section.entries.Count(); ++k)
        if (!section.entries[k].name[0]) return;
    // Sorting moves whole entries, so skill and name stay together, and the row codes are not
    // affected. It has to wait for the last name, since an empty one would sort to the front.
    std::sort(section.entries.Ptr(), section.entries.Ptr() + section.entries.Count(),
              [](const StoreSkillEntry &a, const StoreSkillEntry &b) { return StrCmp(a.name, b.name) < 0; });
    Publish(section);
}

// The section's pair rows get two consecutive entries each; an odd last entry pairs with an empty one.
void StoreSkillList::Publish(Section &section) {
    // Five sorted entries go out as 0 and 1, 2 and 3, then 4 with a zeroed partner, whose skill 0
    // the row takes as an empty half.
    for (u32 r = 0; r < section.rows; ++r) {
        StoreSkillEntry pair[2] = {};
        pair[0] = section.entries[r * 2];
        if (r * 2 + 1 < section.entries.Count()) pair[1] = section.entries[r * 2 + 1];
        // A row that has no frame id is passed over.
        if (const u32 row = CtlFrameListGetItemFrameId(View(), section.firstRow + r))
            FrameSendMessage(row, STORE_SKILL_ROW_MSG_SET, pair, nullptr);
    }
}

} // namespace

// Fill arrives as a message with the item code in data and, if wanted, room for two counts in out.
// It is handled before the instance procedure, so the instance has to be checked here: without one
// nothing is filled and out stays untouched.
i32 StoreSkillListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == STORE_SKILL_LIST_MSG_FILL) {
        u32 none[2];
        if (hdr.param && *hdr.param)
            UiCtlInstanceFromMsg<StoreSkillList>(hdr)->Fill((u32)(unsigned_ptr)data, out ? (u32 *)out : none);
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_ADD_CONTENT) return 1;
    return UiCtlInstanceFrameProc<StoreSkillList>(hdr, data, out);
}
