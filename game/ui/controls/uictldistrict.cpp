/*
 * Lets a player choose a district, meaning a territory, a language and an instance of one map,
 * through a drop list and a modal dialog opened from its last entry. The list keeps the district
 * its owner set apart from the one picked and rebuilds its entries from both. In game view a plain
 * pick passes through a confirmation box before a broadcast; elsewhere the parent is notified. The
 * dialog stores just the map and derives the rest from its three lists, sending shown, accepted
 * and cancelled notifications back to the drop list. Population counts are queried when an
 * instance list opens: it closes, waits disabled, refills and reopens.
 */
#include "game/ui/controls/uictldistrict.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctldroplist.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/lang/langapi.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/uiboxes.h"
#include "game/ui/uidistrictcountscontext.h"
#include "game/ui/uilanguage.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "net/gamelib/gmterritory.h"

#include <algorithm>

namespace {

// Doubles as the exclusive upper bound of map ids in DistrictValid.
constexpr u32 MAP_NONE = 877;
constexpr i32 TERRITORIES = 7; // also "no territory"
constexpr i32 TERRITORY_NONE = TERRITORIES;
// Negative, so it must survive the signed byte of an entry value: it is packed as 0xFE and
// sign-extended back to -2 by Decode.
constexpr i32 TERRITORY_INTERNATIONAL = -2;
// Also the exclusive upper bound of language numbers and the size of the lookup array in
// FillLanguages.
constexpr u32 LANGUAGE_NONE = 18;
constexpr u32 MAP_KIND_NO_ALTERNATIVES = 19; // maps that offer no other district to international players
constexpr u32 LAST_LANGUAGE_LIMIT = 11;      // remembered districts name languages below this

// Texts.
constexpr u32 TEXT_ENTRY = 68159;        // {10 district name, 11 what}
constexpr u32 TEXT_ANY_INSTANCE = 68155;
constexpr u32 TEXT_INSTANCE = 68157;     // {1 number}
constexpr u32 TEXT_DISTRICT_NAME = 68160; // {10 region, 11 language}
constexpr u32 TEXT_REGION_AMERICA = 68161, TEXT_REGION_ASIA = 68162, TEXT_REGION_EUROPE = 68163,
              TEXT_REGION_INTERNATIONAL = 68164;
constexpr u32 TEXT_CHOOSE = 68165;
constexpr u32 TEXT_TRAVEL_CONFIRM = 1144, TEXT_YES = 25, TEXT_NO = 26;
constexpr u32 TEXT_ACCEPT_TRAVEL = 687, TEXT_OK = 35, TEXT_CANCEL = 24, TEXT_EMPTY = 3;

// Entry values of the list: territory and language as signed bytes, the kind, the instance.
constexpr u32 ENTRY_KIND_DISTRICT = 0;
constexpr u32 ENTRY_KIND_CHOOSE = 2;
constexpr u32 ENTRY_KIND_INSTANCE = 3;
// Equals Entry(TERRITORY_NONE, LANGUAGE_NONE, ENTRY_KIND_CHOOSE, 0): bytes 0x07 and 0x12 (18),
// then kind 2 and instance 0. Its territory and language name no district, so OnListNotify
// replaces them.
constexpr u32 ENTRY_CHOOSE_VALUE = 0x07122000;

// Children.
constexpr u32 CHILD_LIST = 0;
constexpr u32 CHILD_SELECTION_DIALOG = 1;
constexpr u32 CHILD_CONFIRM = 2;
constexpr u32 DLG_CHILD_ACCEPT = 0, DLG_CHILD_CANCEL = 1, DLG_CHILD_INSTANCES = 2, DLG_CHILD_LANGUAGES = 3,
              DLG_CHILD_REGIONS = 4;
constexpr float LIST_OPEN_HEIGHT = 150;

// Wait bits of the list control.
constexpr u32 WAIT_COUNTS = 0, WAIT_TRAVEL = 1, WAIT_DIALOG = 2, WAIT_CONFIRM = 3;

// Notifications of the children.
constexpr u32 NOTIFY_SELECTED = 6;
constexpr u32 NOTIFY_OPENED = 8;
constexpr u32 NOTIFY_BOX_NO = 9;  // the confirmation's second button
constexpr u32 NOTIFY_BOX_YES = 11; // ... its first

// Packs territory into bits 24-31, language into 16-23, kind into 12-15 and instance into 0-11.
// International (-2), language 0, kind 3, instance 5 gives 0xFE003005. An instance above 0xFFF
// would lose its high bits, which is why DistrictValid and InstanceCount both stop at 0xFFF.
constexpr u32 Entry(i32 territory, u32 language, u32 kind, u32 instance) {
    return ((u32)(u8)(i8)territory << 24) | ((u32)(u8)language << 16) | (kind << 12) | (instance & 0xFFF);
}
struct EntryFields {
    i32 territory;
    u32 language;
    u32 kind;
    u32 instance;
};
// Reverses Entry. The casts through i8 restore the sign, so 0xFE003005 yields territory -2 again;
// without them it would read as 254 and match no territory.
EntryFields Decode(u32 value) {
    return {(i32)(i8)(value >> 24), (u32)(i32)(i8)(value >> 16), (value >> 12) & 0xF, value & 0xFFF};
}

// Compares the four fields, so two picks that differ just in instance count as different.
// SetCurrent and Apply rely on this to skip needless rebuilds.
bool operator==(const UiDistrict &a, const UiDistrict &b) {
    return a.mission == b.mission && a.territory == b.territory && a.language == b.language &&
           a.instance == b.instance;
}

// Accepts 0 to 6 and -2. Both 7 (none) and -1 are rejected.
bool TerritoryValid(i32 territory) {
    return (territory >= 0 && territory < TERRITORY_NONE) || territory == TERRITORY_INTERNATIONAL;
}

// A district the chooser can show: districts come from servers, so anything else is refused (logged).
bool DistrictValid(const UiDistrict &d) {
    // Instance 0 passes, since it stands for any instance. The 0xFFF limit is the width of the
    // instance field in an entry value.
    return d.mission < MAP_NONE && TerritoryValid(d.territory) && d.language < LANGUAGE_NONE &&
           d.instance != DISTRICT_INSTANCE_NONE && d.instance <= 0xFFF;
}

// Territories 1, 3 and 4 share region 3, so a region alone does not identify them; TerritoryOf
// needs the shown language as well. An unknown territory gives DISTRICT_REGIONS, which callers
// treat as no region.
u32 RegionOf(i32 territory) {
    switch (territory) {
    case 0: return 0;
    case 6: return 1;
    case 5: return 2;
    case 1:
    case 3:
    case 4: return 3;
    case 2: return 4;
    case TERRITORY_INTERNATIONAL: return 5;
    default: return DISTRICT_REGIONS;
    }
}

// Indexed by the numbers RegionOf returns, so the two must change together. Regions 1, 2 and 3
// carry the same name and are told apart by the language next to it.
u32 RegionNameText(u32 region) {
    static const u32 s_texts[DISTRICT_REGIONS] = {TEXT_REGION_AMERICA, TEXT_REGION_ASIA, TEXT_REGION_ASIA,
                                                  TEXT_REGION_ASIA, TEXT_REGION_EUROPE, TEXT_REGION_INTERNATIONAL};
    return region < DISTRICT_REGIONS ? s_texts[region] : TEXT_EMPTY;
}

// The language a territory's districts are shown with.
u32 ShownLanguage(i32 territory, u32 language) {
    // Territories 1, 3 and 4 each get a fixed language of their own, whatever language is passed
    // in. TerritoryOf depends on these three values being distinct to find the territory again.
    switch (territory) {
    case 1: return 1;
    case 3: return 6;
    case 4: return 8;
    case 5:
    case 6: return 7;
    default: return language;
    }
}

// The territory a region and shown language name in the dialog (7 for none).
i32 TerritoryOf(u32 region, u32 language) {
    // Inverse of RegionOf and ShownLanguage together. Region 3 with language 8 gives territory 4,
    // while region 3 with language 2 gives none. In the other regions the language does not affect
    // the result, but it must still be below LANGUAGE_NONE.
    if (region >= DISTRICT_REGIONS || language >= LANGUAGE_NONE) return TERRITORY_NONE;
    switch (region) {
    case 0: return 0;
    case 1: return 6;
    case 2: return 5;
    case 4: return 2;
    case 5: return TERRITORY_INTERNATIONAL;
    default:
        switch (language) {
        case 1: return 1;
        case 6: return 3;
        case 8: return 4;
        default: return TERRITORY_NONE;
        }
    }
}

i32 HomeTerritory() {
    return (i32)GcGetHomeTerritory();
}

// International districts are named without a language. An unknown territory still yields a text,
// with the empty text in place of the region.
const TextCoded *DistrictName(i32 territory, u32 language) {
    const u32 region = RegionOf(territory);
    if (region == 5) return TextEncodeId(TEXT_REGION_INTERNATIONAL);
    return TextEncode(TEXT_DISTRICT_NAME,
                      {TextParamCoded(10, TextEncodeId(RegionNameText(region))),
                       TextParamCoded(11, TextEncodeId(LangGetNameTextId(ShownLanguage(territory, language))))});
}

// The population count of a district language when known and non-zero, else 1.
u32 InstanceCount(u32 mapId, i32 territory, u32 language) {
    // The result stays within 1 to 4095, so callers can offer at least instance 1 and the number
    // fits an entry value. A known count of 0 gives 1 and a count of 5000 gives 4095.
    if (!UiDistrictCountsGetState(mapId, (u32)territory)) return 1;
    const u32 count = UiDistrictCountsGet(mapId, (u32)territory, language);
    return count ? std::min(count, 0xFFFu) : 1;
}

// A reported district names no instance of a language known to have no population.
UiDistrict Reported(UiDistrict d) {
    // Works on a by-value copy, so the caller's m_selected keeps the instance that was picked.
    // While the counts are unknown the instance is left as it is.
    if (UiDistrictCountsGetState(d.mission, (u32)d.territory) &&
        !UiDistrictCountsGet(d.mission, (u32)d.territory, d.language))
        d.instance = 0;
    return d;
}

// Searches from the end, so the entry added last wins when a district appears twice, which can
// happen because the alternatives are added without checking for duplicates. A choose entry
// matches on kind alone, and the instance is compared for instance entries only. Returns -1 when
// nothing matches.
i32 FindEntry(u32 list, u32 kind, i32 territory, u32 language, u32 instance) {
    for (i32 i = (i32)CtlDropListGetCount(list) - 1; i >= 0; --i) {
        const EntryFields e = Decode(CtlDropListGetItemValue(list, (u32)i));
        if (e.kind != kind) continue;
        if (kind == ENTRY_KIND_CHOOSE) return i;
        if (e.territory != territory || e.language != language) continue;
        if (kind == ENTRY_KIND_INSTANCE && e.instance != instance) continue;
        return i;
    }
    return -1;
}

// Compares whole values from the front, which suits the dialog's lists, where an item value is
// simply the region, language or instance number. Returns -1 when absent.
i32 ValueIndex(u32 list, u32 value) {
    for (u32 i = 0; i < CtlDropListGetCount(list); ++i) {
        if (CtlDropListGetItemValue(list, i) == value) return (i32)i;
    }
    return -1;
}

// The buttons of the dialog: the game button with a minimum width of 100.
i32 DistrictButtonProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Answers the base class query with the game button, and passes other messages on to that
    // base.
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = UiCtlBtnProc;
        *base.baseFlags = UI_BTN_MIN_WIDTH_100;
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- the drop-list control ------------------------------------------------------------------------------

class DistrictList : public UiCtlInstance {
public:
    // The district the owner set through UI_DISTRICT_MSG_SET. Cancelling, answering No and the end
    // of travel return the selection to it. The initial none values fail DistrictValid, so the
    // list starts out refused.
    UiDistrict m_current{MAP_NONE, TERRITORY_NONE, LANGUAGE_NONE, DISTRICT_INSTANCE_NONE};
    // The district last applied, which may be a pick still awaiting confirmation or one shown in
    // the dialog. The Yes answer reports this field.
    UiDistrict m_selected{MAP_NONE, TERRITORY_NONE, LANGUAGE_NONE, DISTRICT_INSTANCE_NONE};
    // One bit per pending wait, with the WAIT_ constants as bit positions. Counts and dialog
    // pending together give 1 | 4 = 5, and the list stays disabled until both bits are cleared.
    u32 m_wait = 0;
    bool m_refused = false; // the current district could not be shown

    u32 List() const { return FrameGetChild(m_frameId, CHILD_LIST); }
    // Decides where a choice goes: with the style set it is confirmed and broadcast as travel,
    // without it the parent is notified.
    bool GameView() const { return FrameTestStyles(m_frameId, UI_DISTRICT_STYLE_GAME_VIEW) != 0; }

    void OnCreate(void *) override {
        const u32 list = FrameCreate(m_frameId, 0x300, CHILD_LIST, UiCtlDropListProc, nullptr, nullptr);
        CtlDropListSetListHeight(list, LIST_OPEN_HEIGHT);
        for (u32 msg : {UI_MSG_PARTY_MESSAGE_TEXT, UI_MSG_PARTY_MAP_STATE, UI_MSG_UI_DISTRICT_CHANGED,
                        UI_MSG_DISTRICT_COUNTS})
            FrameRegisterMessage(m_frameId, msg);
        // Needs the child created above. With m_current still unset it leaves the list empty and
        // disabled until SetCurrent brings a valid district.
        Rebuild();
    }
    void OnDestroy() override {
        for (u32 msg : {UI_MSG_PARTY_MESSAGE_TEXT, UI_MSG_PARTY_MAP_STATE, UI_MSG_UI_DISTRICT_CHANGED,
                        UI_MSG_DISTRICT_COUNTS})
            FrameUnregisterMessage(m_frameId, msg);
    }
    // Re-evaluates the child against the waits and the refusal, so enabling this frame does not by
    // itself enable a list that is still waiting.
    void OnEnable(void *) override { UpdateEnabled(); }

    void SetWait(u32 waitType, bool on) {
        ASSERTMSG(waitType < WAIT_TYPES, "waitType < WAIT_TYPES");
        // Setting or clearing a bit twice is harmless: no nesting is counted, so one clear ends a
        // wait however often it was set.
        m_wait = on ? m_wait | (1u << waitType) : m_wait & ~(1u << waitType);
        UpdateEnabled();
    }
    bool ListEnabled() const { return !m_wait && !m_refused && FrameIsEnabled(m_frameId); }
    void UpdateEnabled() {
        if (const u32 list = List()) FrameEnable(list, ListEnabled() ? 1 : 0);
    }

    // Stores the district before rebuilding, since Rebuild reads m_current. The new district
    // becomes the selection only if the list is enabled; during a wait m_selected stays, so a pick
    // under confirmation is not overwritten.
    void SetCurrent(const UiDistrict &d) {
        if (d == m_current) return;
        m_current = d;
        CtlDropListClose(List());
        Rebuild();
        if (ListEnabled()) Apply(m_current);
    }

    // The entry of a district: its instance entry when it names one.
    void SelectDistrict(const UiDistrict &d) {
        // Instance 0 looks for the any-instance entry, other numbers for an instance entry. A
        // missing entry is logged and the selection is left unchanged.
        const u32 list = List();
        const u32 kind = d.instance ? ENTRY_KIND_INSTANCE : ENTRY_KIND_DISTRICT;
        const i32 index = FindEntry(list, kind, d.territory, d.language, d.instance);
        if (index < 0) {
            LogPrintfA(2, "District list: no entry for map %u territory %d language %u instance %u", d.mission,
                       d.territory, d.language, d.instance);
            return;
        }
        CtlDropListSetSelection(list, index);
    }

    // Sets m_selected before rebuilding because Rebuild adds an entry for it when the ordinary
    // ones do not cover it; SelectDistrict could otherwise find nothing to select. An unchanged
    // district returns at once, without a rebuild.
    void Apply(const UiDistrict &x) {
        if (x == m_selected) return;
        m_selected = x;
        Rebuild();
        if (!m_refused) SelectDistrict(x);
    }

    void AddDistrict(u32 list, i32 territory, u32 language) {
        CtlDropListAddItem(list,
                           TextEncode(TEXT_ENTRY, {TextParamCoded(10, DistrictName(territory, language)),
                                                   TextParamCoded(11, TextEncodeId(TEXT_ANY_INSTANCE))}),
                           Entry(territory, language, ENTRY_KIND_DISTRICT, 0));
    }
    void AddInstance(u32 list, i32 territory, u32 language, u32 instance) {
        CtlDropListAddItem(
            list,
            TextEncode(TEXT_ENTRY, {TextParamCoded(10, DistrictName(territory, language)),
                                    TextParamCoded(11, TextEncode(TEXT_INSTANCE, {TextParamNumber(1, instance)}))}),
            Entry(territory, language, ENTRY_KIND_INSTANCE, instance));
    }

    // Refills the list from m_current and m_selected while trying to keep the entry that was
    // selected. SetCurrent, Apply and the arrival of counts go through here, so entries are made
    // in one place.
    void Rebuild() {
        const u32 list = List();
        const i32 selection = CtlDropListGetSelection(list);
        const bool remembered = selection >= 0;
        // Remembers the value rather than the index, and reads it before the clear, because
        // positions shift when the number of instances changes.
        const u32 rememberedValue = remembered ? CtlDropListGetItemValue(list, (u32)selection) : 0;
        FrameSendMessage(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        const UiDistrict &d = m_current;
        const bool wasRefused = m_refused;
        m_refused = !DistrictValid(d);
        if (m_refused) {
            // The initial state, with the four fields at none, is expected and not logged; other
            // unusable districts are.
            if (d.mission != MAP_NONE || d.territory != TERRITORY_NONE || d.language != LANGUAGE_NONE ||
                d.instance != DISTRICT_INSTANCE_NONE)
                LogPrintfA(2, "District list: cannot show map %u territory %d language %u instance %d", d.mission,
                           d.territory, d.language, (i32)d.instance);
            UpdateEnabled();
            return;
        }
        // Needed only on the step from refused to valid, because m_refused is one of the inputs of
        // ListEnabled.
        if (wasRefused) UpdateEnabled();

        const u32 n = InstanceCount(d.mission, d.territory, d.language);
        AddDistrict(list, d.territory, d.language);
        for (u32 i = 1; i <= n; ++i) AddInstance(list, d.territory, d.language, i);
        // Keeps the current instance selectable when it lies beyond the known count: with n = 3
        // and instance 7 the entries are 1, 2, 3 and 7.
        if (d.instance > n) AddInstance(list, d.territory, d.language, d.instance);

        const UiDistrict &s = m_selected;
        // Adds the picked district only when the entries above lack it: another territory or
        // language, or an instance above n other than the current one. With n = 3 and current
        // instance 7, a pick of 5 is added while 2 is already there.
        if (s.mission != MAP_NONE && DistrictValid(s) &&
            (s.territory != d.territory || s.language != d.language || (s.instance > n && s.instance != d.instance))) {
            if (s.instance) AddInstance(list, s.territory, s.language, s.instance);
            else AddDistrict(list, s.territory, s.language);
        }

        u32 languageCount = 0;
        const i32 *languages = GmTerritoryGetLanguages(d.territory, &languageCount);
        const i32 uiLanguage = UiLanguageGet(0);
        // Of the territory's other languages, only language 0 and the interface language are
        // offered directly, which keeps the list short; the dialog offers more.
        for (u32 i = 0; i < languageCount; ++i) {
            const i32 o = languages[i];
            if ((u32)o == d.language) continue;
            if (o == 0 || o == uiLanguage) AddDistrict(list, d.territory, (u32)o);
        }

        AddAlternatives(list);

        // Selects the remembered entry if it still exists, matching by its decoded fields, and
        // otherwise falls back to the current district.
        i32 index = -1;
        if (remembered) {
            const EntryFields e = Decode(rememberedValue);
            index = FindEntry(list, e.kind, e.territory, e.language, e.instance);
        }
        if (index >= 0) CtlDropListSetSelection(list, index);
        else SelectDistrict(d);
    }

    // Adds the quick switch between international and regional districts, then the entry that
    // opens the dialog. Nothing is added when the player has no other district to go to.
    void AddAlternatives(u32 list) {
        const UiDistrict &d = m_current;
        const i32 home = HomeTerritory();
        const ConstMissionClientData *data = ConstMissionGetClientData(d.mission);
        if (data && data->kind == MAP_KIND_NO_ALTERNATIVES && GmTerritoriesMatch(home, TERRITORY_INTERNATIONAL))
            return;
        // The order affects just how soon the loop below stops, since its only result is whether
        // another district exists.
        static const i32 s_order[] = {0, 2, 1, 4, 3, 6, 5, TERRITORY_INTERNATIONAL};
        bool other = false;
        for (i32 t : s_order) {
            if (!GmTerritoriesMatch(home, t)) continue;
            u32 count = 0;
            const i32 *languages = GmTerritoryGetLanguages(t, &count);
            // A different territory counts as soon as it has one language; within the current
            // territory a language other than the current one is needed.
            for (u32 i = 0; i < count && !other; ++i) other = t != d.territory || (u32)languages[i] != d.language;
            if (other) break;
        }
        if (!other) return;
        if (d.territory == TERRITORY_INTERNATIONAL) {
            // The stored values are read as signed and checked before use: territory 0 to 6,
            // language 0 to 10, open to the home territory, and a language that validation returns
            // unchanged. If one check fails, the home territory with the validated interface
            // language is offered instead.
            i32 t = (i32)PrefGetValue(PrefValue::DistrictLastVisitedNonInternationalTerritory);
            i32 l = (i32)PrefGetValue(PrefValue::DistrictLastVisitedNonInternationalLanguage);
            if (!(t >= 0 && t < TERRITORY_NONE && l >= 0 && l < (i32)LAST_LANGUAGE_LIMIT && GmTerritoriesMatch(home, t) &&
                  GmTerritoryValidateLanguage(t, l) == l)) {
                t = home;
                l = GmTerritoryValidateLanguage(home, UiLanguageGet(0));
            }
            AddDistrict(list, t, (u32)l);
        } else if (GmTerritoriesMatch(home, TERRITORY_INTERNATIONAL)) {
            AddDistrict(list, TERRITORY_INTERNATIONAL,
                        (u32)GmTerritoryValidateLanguage(TERRITORY_INTERNATIONAL, 0));
        }
        // Comes last and is skipped by the early returns above, so the dialog cannot be opened
        // from here when it would have nothing else to offer.
        CtlDropListAddItem(list, TextEncodeId(TEXT_CHOOSE), ENTRY_CHOOSE_VALUE);
    }

    // Final step of a choice. Reported makes a copy first, so the outgoing values do not change
    // even if x refers to m_selected and a receiver causes that to be updated.
    void Report(const UiDistrict &x) {
        const UiDistrict r = Reported(x);
        if (GameView()) {
            UiMsgDistrictSelected msg{r.mission, r.territory, (i32)r.language, (i32)r.instance};
            FrameBroadcastMessage(UI_MSG_DISTRICT_SELECTED, &msg, nullptr);
            // Keeps the list disabled until one of the messages that lead to OnTravelEnded
            // arrives.
            if (FrameIsValid(m_frameId)) SetWait(WAIT_TRAVEL, true);
        } else {
            // Passes the address of a local, so the receiver must copy the district before it
            // returns.
            FrameNotifyParent(m_frameId, UI_DISTRICT_NOTIFY_CHOSEN, 0, (unsigned_ptr)&r);
        }
    }

    // Compares with the game's live state rather than m_current, which only holds what the owner
    // last set.
    bool IsCurrentInstance(const UiDistrict &x) const {
        const MissionCliProcs *mission = g_missionCliSeam.Get();
        return x.mission == mission->missionCliGetMapId() && x.territory == GcGetTerritory() &&
               x.language == mission->missionCliGetDistrictLanguage() &&
               x.instance == mission->missionCliGetDistrict();
    }

    void OnListNotify(const FrameNotifyData &n) {
        const u32 list = List();
        if (n.notifyId == NOTIFY_OPENED) {
            const u32 state = UiDistrictCountsGetState(m_current.mission, (u32)m_current.territory);
            // The list is closed before its entries are replaced. With counts in state 1 it is
            // rebuilt and reopened at once; otherwise a query is sent, and OnCounts reopens it
            // when the matching answer arrives.
            CtlDropListClose(list);
            if (state != 1) {
                UiDistrictCountsQuery(m_current.mission, (u32)m_current.territory);
                SetWait(WAIT_COUNTS, true);
            } else {
                Rebuild();
                CtlDropListOpen(list);
            }
            return;
        }
        // A negative index means that no entry is selected, so there is no value to read.
        if (n.notifyId != NOTIFY_SELECTED || (i32)n.value1 < 0) return;
        // Must be decoded before Apply below, which rebuilds the list and may move or remove this
        // index.
        const EntryFields e = Decode(CtlDropListGetItemValue(list, n.value1));
        UiDistrict x{m_current.mission, e.territory, e.language, 0};
        bool dialog = false;
        if (e.kind == ENTRY_KIND_INSTANCE) x.instance = e.instance;
        else if (e.kind == ENTRY_KIND_CHOOSE) {
            // The choose entry names no district, so the dialog starts from the current one with
            // any instance.
            x = {m_current.mission, m_current.territory, m_current.language, 0};
            dialog = true;
        }
        // Records the pick in m_selected, which the Yes branch of the confirmation reads later.
        Apply(x);
        if (dialog) {
            ASSERTMSG(!FrameGetChild(m_frameId, CHILD_SELECTION_DIALOG),
                      "!FrameGetChild(m_frameId, CHILD_SELECTION_DIALOG)");
            // The 0x1000 style carries game view over to the dialog, which then labels its accept
            // button for travel.
            const u32 styles = FRAME_STYLE_MODAL | (GameView() ? 0x1000 : 0);
            const u32 dlg = FrameCreate(m_frameId, styles, CHILD_SELECTION_DIALOG, UiCtlDistrictProc, nullptr, nullptr);
            FrameSendMessage(dlg, UI_DISTRICT_MSG_SET, &x, nullptr);
            SetWait(WAIT_DIALOG, true);
        } else if (GameView()) {
            // Picking the instance the player is already in needs no travel, so neither a box nor
            // a report follows.
            if (IsCurrentInstance(x)) return;
            const u32 box = UiBoxCreate(m_frameId, CHILD_CONFIRM, 0x254000, TextEncodeId(TEXT_TRAVEL_CONFIRM));
            FrameSendMessage(box, DLG_MSG_SET_BTN_6_TEXT, (void *)TextEncodeId(TEXT_YES), nullptr);
            FrameSendMessage(box, DLG_MSG_SET_BTN_4_TEXT, (void *)TextEncodeId(TEXT_NO), nullptr);
            // Nothing is reported yet: the answer comes back through OnNotify, where Yes reports
            // m_selected and No returns to m_current.
            SetWait(WAIT_CONFIRM, true);
        } else {
            Report(x);
        }
    }

    void OnNotify(void *data) override {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        switch (n.childCode) {
        case CHILD_LIST: OnListNotify(n); break;
        case CHILD_SELECTION_DIALOG:
            if (n.notifyId == UI_DISTRICT_NOTIFY_ACCEPT) {
                SetWait(WAIT_DIALOG, false);
                // Accepting in the dialog reports directly; no confirmation box follows, even in
                // game view.
                Report(*(const UiDistrict *)n.value2);
            } else if (n.notifyId == UI_DISTRICT_NOTIFY_CANCEL) {
                SetWait(WAIT_DIALOG, false);
                // Undoes the picks that the shown notifications applied while the dialog was open.
                Apply(m_current);
            } else if (n.notifyId == UI_DISTRICT_NOTIFY_SHOWN) {
                // Keeps the drop list in step with the dialog without reporting anything, so
                // browsing there has no effect outside this control.
                Apply(*(const UiDistrict *)n.value2);
            }
            break;
        case CHILD_CONFIRM:
            if (n.notifyId == NOTIFY_BOX_YES) {
                SetWait(WAIT_CONFIRM, false);
                Report(m_selected);
            } else if (n.notifyId == NOTIFY_BOX_NO) {
                SetWait(WAIT_CONFIRM, false);
                Apply(m_current);
            }
            break;
        default: break;
        }
    }

    // Runs after travel whatever its outcome. Applying m_current drops a destination that was not
    // reached; if the owner has already set the new district, that one becomes the selection.
    void OnTravelEnded() {
        SetWait(WAIT_TRAVEL, false);
        Apply(m_current);
    }
    void OnCounts(const UiMsgDistrictCounts &counts) {
        // Counts can arrive for other maps or territories, or without a request from this list.
        // Without these checks such a message would pop the list open unasked.
        if (!(m_wait & (1u << WAIT_COUNTS)) || counts.mapId != m_current.mission ||
            counts.key != (u32)m_current.territory)
            return;
        SetWait(WAIT_COUNTS, false);
        Rebuild();
        CtlDropListOpen(List());
    }

    void OnMeasure(void *data) override {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = FrameMeasure(List(), {m.availWidth, m.availHeight});
    }
    void OnSize(void *data) override {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const u32 list = List();
        const FrameVec2 natural = FrameMeasure(list, {size.clientWidth, size.clientHeight});
        const float width = FrameTestStyles(m_frameId, UI_DISTRICT_STYLE_FULL_WIDTH) ? size.clientWidth : natural.x;
        // Puts the spare height into the y offset: with a client height of 40 and a natural height
        // of 25 the list is placed at y = 15.
        FrameSetPosition(list, {0, size.clientHeight - natural.y}, {width, natural.y});
    }
};

// ---- the selection dialog -------------------------------------------------------------------------------

class DistrictDialog : public UiCtlInstance {
public:
    float m_widths[3] = {}; // instance, language and region lists; they only grow
    // Taken from the district in Set and not changed by the player's choices.
    u32 m_mapId = MAP_NONE;
    // While true the three lists are disabled, and OnCounts will accept the matching answer.
    bool m_waitingForDistrictCountUpdate = false;

    u32 Child(u32 code) const { return FrameGetChild(m_frameId, code); }

    void OnCreate(void *) override {
        // 0x1000 is the style bit the drop list adds in game view.
        const u32 acceptText = FrameTestStyles(m_frameId, 0x1000) ? TEXT_ACCEPT_TRAVEL : TEXT_OK;
        FrameCreate(m_frameId, 0x24300, DLG_CHILD_ACCEPT, DistrictButtonProc, (void *)TextEncodeId(acceptText),
                    nullptr);
        FrameCreate(m_frameId, 0x22300, DLG_CHILD_CANCEL, DistrictButtonProc, (void *)TextEncodeId(TEXT_CANCEL),
                    nullptr);
        // The lists start empty and are filled by Set, so the creator has to send
        // UI_DISTRICT_MSG_SET after creating the dialog.
        for (u32 code : {DLG_CHILD_INSTANCES, DLG_CHILD_LANGUAGES, DLG_CHILD_REGIONS})
            FrameCreate(m_frameId, 0x300, code, UiCtlDropListProc, nullptr, nullptr);
        CtlDropListSetListHeight(Child(DLG_CHILD_INSTANCES), LIST_OPEN_HEIGHT);
        FrameRegisterMessage(m_frameId, UI_MSG_DISTRICT_COUNTS);
    }
    void OnDestroy() override { FrameUnregisterMessage(m_frameId, UI_MSG_DISTRICT_COUNTS); }

    // The lists are the only store of the choice: these accessors read the selected items each
    // time, so there are no copies to keep in step. With no selection the caller's none value is
    // returned.
    u32 Value(u32 code, u32 none) const {
        const u32 list = Child(code);
        const i32 sel = CtlDropListGetSelection(list);
        return sel < 0 ? none : CtlDropListGetItemValue(list, (u32)sel);
    }
    u32 Region() const { return Value(DLG_CHILD_REGIONS, DISTRICT_REGIONS); }
    u32 Language() const { return Value(DLG_CHILD_LANGUAGES, LANGUAGE_NONE); }
    u32 Instance() const { return Value(DLG_CHILD_INSTANCES, DISTRICT_INSTANCE_NONE); }
    // Depends on two lists at once, so it can be none or stale while they are being refilled;
    // hence the fixed fill order in Set and OnNotify.
    i32 Territory() const { return TerritoryOf(Region(), Language()); }
    // The language list holds shown languages, which can differ from the ones the territory uses.
    // The result of GmTerritoryValidateLanguage is what goes into the district and the count
    // lookups.
    u32 DistrictLanguage() const {
        const i32 t = Territory();
        const u32 l = Language();
        if (t == TERRITORY_NONE || l >= LANGUAGE_NONE) return LANGUAGE_NONE;
        return (u32)GmTerritoryValidateLanguage(t, (i32)l);
    }
    UiDistrict Shown() const { return {m_mapId, Territory(), DistrictLanguage(), Instance()}; }

    // Selects the entry of the value, else the fallback index; false when neither exists.
    static bool Select(u32 list, u32 value, bool usePrevious, u32 previous, i32 fallback) {
        // With usePrevious set, value is ignored. A fallback of -1 means no substitute, and the
        // count check makes a fallback of 0 fail cleanly on an empty list.
        i32 index = ValueIndex(list, usePrevious ? previous : value);
        if (index < 0) index = fallback;
        if (index < 0 || (u32)index >= CtlDropListGetCount(list)) return false;
        CtlDropListSetSelection(list, index);
        return true;
    }

    void FillRegions(u32 wanted) {
        const u32 list = Child(DLG_CHILD_REGIONS);
        const i32 home = HomeTerritory();
        bool present[DISTRICT_REGIONS] = {};
        // A region is offered if at least one of its territories matches the home territory.
        // International lies outside 0 to 6 and is checked separately below.
        for (i32 t = 6; t >= 0; --t) {
            if (GmTerritoriesMatch(home, t)) present[RegionOf(t)] = true;
        }
        if (GmTerritoriesMatch(home, TERRITORY_INTERNATIONAL)) present[5] = true;
        // Read before the clear, like the previous values in the other two fill methods, because
        // it comes from the list's selection.
        const u32 previous = Region();
        FrameSendMessage(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        // Fixes the display order, which differs from the region numbers. The item value is the
        // region number, so reordering here does not affect the lookups.
        for (u32 region : {0u, 4u, 3u, 1u, 2u, 5u}) {
            if (present[region]) CtlDropListAddItem(list, TextEncodeId(RegionNameText(region)), region);
        }
        if (wanted == DISTRICT_REGIONS) wanted = previous != DISTRICT_REGIONS ? previous : RegionOf(GcGetTerritory());
        // No fallback is given: a region that is not offered is logged rather than silently
        // replaced by another.
        if (!Select(list, wanted, false, 0, -1))
            LogPrintfA(2, "District dialog: region %u is not offered", wanted);
    }

    void FillLanguages(u32 wanted) {
        const u32 list = Child(DLG_CHILD_LANGUAGES);
        const u32 previous = Language();
        FrameSendMessage(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        // Reads the region list, so FillRegions must have run first. Without a region the language
        // list stays empty.
        const u32 region = Region();
        if (region >= DISTRICT_REGIONS) return;
        if (region == 5) {
            u32 count = 0;
            const i32 *languages = GmTerritoryGetLanguages(TERRITORY_INTERNATIONAL, &count);
            ASSERTMSG(count, "outpostLanguageCount");
            // One blank entry keeps a valid language selected, because TerritoryOf rejects a
            // missing language even for the international region. UpdateLanguageVisibility hides
            // the list in this case.
            CtlDropListAddItem(list, TextEncodeId(TEXT_EMPTY), (u32)languages[0]);
        } else {
            const i32 home = HomeTerritory();
            // Collects languages as flags, which removes duplicates among territories and sorts
            // the entries by number. In region 3, territories 1, 3 and 4 contribute languages 1, 6
            // and 8.
            bool shown[LANGUAGE_NONE] = {};
            for (i32 t = 0; t < TERRITORY_NONE; ++t) {
                if (RegionOf(t) != region || !GmTerritoriesMatch(home, t)) continue;
                u32 count = 0;
                const i32 *languages = GmTerritoryGetLanguages(t, &count);
                for (u32 i = 0; i < count; ++i) {
                    const u32 l = ShownLanguage(t, (u32)languages[i]);
                    if (l < LANGUAGE_NONE) shown[l] = true;
                }
            }
            for (u32 l = 0; l < LANGUAGE_NONE; ++l) {
                if (shown[l]) CtlDropListAddItem(list, TextEncodeId(LangGetNameTextId(l)), l);
            }
        }
        // LANGUAGE_NONE asks to keep the previous language. If the new region lacks it, the first
        // entry is taken.
        const bool usePrevious = wanted == LANGUAGE_NONE && previous != LANGUAGE_NONE;
        if (!Select(list, wanted, usePrevious, previous, 0))
            LogPrintfA(2, "District dialog: language %u is not offered", wanted);
    }

    // Needs the region and language lists filled, since both the territory and the count derive
    // from them. A request of 0 keeps the previous instance where possible.
    void FillInstances(u32 requested) {
        const u32 list = Child(DLG_CHILD_INSTANCES);
        const u32 previous = Instance();
        FrameSendMessage(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        const i32 t = Territory();
        const u32 l = DistrictLanguage();
        if (t == TERRITORY_NONE || l >= LANGUAGE_NONE) {
            LogPrintfA(2, "District dialog: no district for region %u language %u", Region(), Language());
            return;
        }
        CtlDropListAddItem(list, TextEncodeId(TEXT_ANY_INSTANCE), 0);
        const u32 n = InstanceCount(m_mapId, t, l);
        for (u32 i = 1; i <= n; ++i) CtlDropListAddItem(list, TextEncode(TEXT_INSTANCE, {TextParamNumber(1, i)}), i);
        // Keeps a requested instance beyond the known count: n = 3 and a request for 9 gives the
        // values 0, 1, 2, 3 and 9.
        if (requested > n && requested != DISTRICT_INSTANCE_NONE) {
            ASSERTMSG(requested > 0, "instance > 0");
            CtlDropListAddItem(list, TextEncode(TEXT_INSTANCE, {TextParamNumber(1, requested)}), requested);
        }
        // A previous instance that is no longer listed falls back to index 0, the any-instance
        // entry. For example, 9 becomes any instance once the count is 3.
        const bool usePrevious = !requested && previous != DISTRICT_INSTANCE_NONE;
        if (!Select(list, requested, usePrevious, previous, 0))
            LogPrintfA(2, "District dialog: instance %u is not offered", requested);
    }

    void UpdateLanguageVisibility() {
        const u32 list = Child(DLG_CHILD_LANGUAGES);
        const bool show = Region() != 5;
        // Skips the new layout when the visibility has not changed.
        if (FrameIsShown(list) == show) return;
        FrameShow(list, show ? 1 : 0);
        FrameInvalidatePosition(m_frameId);
    }

    void UpdateEnabled() {
        for (u32 code : {DLG_CHILD_INSTANCES, DLG_CHILD_LANGUAGES, DLG_CHILD_REGIONS}) {
            const u32 list = Child(code);
            // A list with fewer than two entries offers no choice. While counts are pending the
            // three lists are locked, so the district that was asked about stays the one shown.
            FrameEnable(list, (CtlDropListGetCount(list) >= 2 && !m_waitingForDistrictCountUpdate) ? 1 : 0);
        }
        FrameInvalidatePosition(m_frameId);
    }

    // The lists' natural widths, kept at their largest so the dialog does not shrink as lists change.
    void RememberWidths() {
        // This order must match the indices of m_widths, which Layout and OnSize use directly.
        const u32 codes[3] = {DLG_CHILD_INSTANCES, DLG_CHILD_LANGUAGES, DLG_CHILD_REGIONS};
        for (u32 i = 0; i < 3; ++i) m_widths[i] = std::max(m_widths[i], FrameMeasureUnbounded(Child(codes[i])).x);
    }

    void NotifyShown() {
        const UiDistrict shown = Shown();
        // Points at a local, so the parent has to read it during the call; the drop list does so
        // in Apply.
        FrameNotifyParent(m_frameId, UI_DISTRICT_NOTIFY_SHOWN, 0, (unsigned_ptr)&shown);
    }

    // The order matters: languages depend on the selected region, and instances on both. The
    // language is converted to its shown form first, because that is what the list holds as item
    // values.
    void Set(const UiDistrict &x) {
        m_mapId = x.mission;
        FillRegions(RegionOf(x.territory));
        FillLanguages(ShownLanguage(x.territory, x.language));
        FillInstances(x.instance);
        UpdateLanguageVisibility();
        UpdateEnabled();
    }

    void OnNotify(void *data) override {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // Copied because a parent may destroy the dialog while handling a notification; the checks
        // afterwards then need no member access.
        const u32 frameId = m_frameId;
        switch (n.childCode) {
        case DLG_CHILD_REGIONS:
            if (n.notifyId != NOTIFY_SELECTED) return;
            // A new region refills both dependent lists, asking each to keep its previous choice,
            // before the result is announced. A new language refills the instances only.
            FillLanguages(LANGUAGE_NONE);
            FillInstances(0);
            UpdateLanguageVisibility();
            UpdateEnabled();
            NotifyShown();
            break;
        case DLG_CHILD_LANGUAGES:
            if (n.notifyId != NOTIFY_SELECTED) return;
            FillInstances(0);
            UpdateEnabled();
            NotifyShown();
            break;
        case DLG_CHILD_INSTANCES:
            if (n.notifyId == NOTIFY_SELECTED) NotifyShown();
            else if (n.notifyId == NOTIFY_OPENED) OnInstancesOpened();
            break;
        case DLG_CHILD_ACCEPT:
            if (n.notifyId != NOTIFY_SELECTED) return;
            {
                const UiDistrict chosen = Shown();
                // An incomplete choice leaves the dialog open and the parent uninformed.
                if (!DistrictValid(chosen)) {
                    LogPrintfA(2, "District dialog: nothing valid to accept");
                    return;
                }
                // Sent before the dialog is destroyed, and the parent may already have destroyed
                // it on return, so validity is checked before FrameDestroy.
                FrameNotifyParent(frameId, UI_DISTRICT_NOTIFY_ACCEPT, 0, (unsigned_ptr)&chosen);
            }
            if (FrameIsValid(frameId)) FrameDestroy(frameId);
            break;
        case DLG_CHILD_CANCEL:
            if (n.notifyId != NOTIFY_SELECTED) return;
            FrameNotifyParent(frameId, UI_DISTRICT_NOTIFY_CANCEL, 0, 0);
            if (FrameIsValid(frameId)) FrameDestroy(frameId);
            break;
        default: break;
        }
    }

    void OnInstancesOpened() {
        ASSERTMSG(!m_waitingForDistrictCountUpdate, "!m_waitingForDistrictCountUpdate");
        const u32 list = Child(DLG_CHILD_INSTANCES);
        const i32 t = Territory();
        CtlDropListClose(list);
        // Any state other than 1 leads to a new query; the list then stays closed until OnCounts
        // refills and reopens it.
        if (UiDistrictCountsGetState(m_mapId, (u32)t) != 1) {
            UiDistrictCountsQuery(m_mapId, (u32)t);
            m_waitingForDistrictCountUpdate = true;
            UpdateEnabled();
        } else {
            FillInstances(0);
            UpdateEnabled();
            CtlDropListOpen(list);
        }
    }

    void OnCounts(const UiMsgDistrictCounts &counts) {
        // Ignores counts that were not asked for or that belong to another map or territory. The
        // territory is read from the lists, which are locked during the wait.
        if (!m_waitingForDistrictCountUpdate || counts.mapId != m_mapId || counts.key != (u32)Territory()) return;
        m_waitingForDistrictCountUpdate = false;
        FillInstances(0);
        UpdateEnabled();
        CtlDropListOpen(Child(DLG_CHILD_INSTANCES));
    }

    // Wanted size: the lists in one row plus a row for the two buttons. With list widths 80, 60
    // and 100 and buttons of 100 each, the width is 240, or 200 when the language list is hidden,
    // since 180 is then less than the buttons need.
    FrameVec2 Layout() {
        RememberWidths();
        const FrameVec2 accept = FrameMeasureUnbounded(Child(DLG_CHILD_ACCEPT));
        const FrameVec2 cancel = FrameMeasureUnbounded(Child(DLG_CHILD_CANCEL));
        float listsHeight = 0;
        // Includes the language list even when it is hidden, so hiding it does not change the
        // height.
        for (u32 code : {DLG_CHILD_INSTANCES, DLG_CHILD_LANGUAGES, DLG_CHILD_REGIONS})
            listsHeight = std::max(listsHeight, FrameMeasureUnbounded(Child(code)).y);
        const bool languages = FrameIsShown(Child(DLG_CHILD_LANGUAGES));
        const float listsWidth = m_widths[0] + (languages ? m_widths[1] : 0) + m_widths[2];
        return {std::max(listsWidth, accept.x + cancel.x), listsHeight + std::max(accept.y, cancel.y)};
    }
    void OnMeasure(void *data) override {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = Layout();
    }
    void OnSize(void *data) override {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        RememberWidths();
        FrameRect margins{0, 0, size.clientWidth, size.clientHeight};
        const FrameVec2 accept = FrameMeasureUnbounded(Child(DLG_CHILD_ACCEPT));
        const FrameVec2 cancel = FrameMeasureUnbounded(Child(DLG_CHILD_CANCEL));
        FrameMarginsPlace(Child(DLG_CHILD_CANCEL), 0x89, &margins, nullptr);
        FrameMarginsPlace(Child(DLG_CHILD_ACCEPT), 0x89, &margins, nullptr);
        FrameRect lists{0, 0, size.clientWidth, size.clientHeight};
        // Takes the height of the taller button off the lists' rectangle, matching the button row
        // that Layout adds.
        FrameMarginsInset(std::max(accept.y, cancel.y), 0x10, &lists);
        FrameMarginsParams width{FrameMarginsParams::INPUT_WIDTH, m_widths[0], 0, 0, 0, 0, 0};
        FrameMarginsPlace(Child(DLG_CHILD_INSTANCES), 0x98, &lists, &width);
        if (FrameIsShown(Child(DLG_CHILD_LANGUAGES))) {
            width.width = m_widths[1];
            FrameMarginsPlace(Child(DLG_CHILD_LANGUAGES), 0x98, &lists, &width);
        }
        // Placed last and without a width parameter, unlike the other two lists, which get their
        // remembered widths.
        FrameMarginsPlace(Child(DLG_CHILD_REGIONS), 0x30, &lists, nullptr);
    }
};

} // namespace

i32 UiCtlDistrictListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: return 0;
    case UI_DISTRICT_MSG_SET:
        UiCtlInstanceFromMsg<DistrictList>(hdr)->SetCurrent(*(const UiDistrict *)data);
        return 0;
    case UI_MSG_PARTY_MAP_STATE:
        // A non-zero first value means travel has not ended for this control. A null pointer or
        // zero falls through and ends the wait.
        if (data && *(const u32 *)data) break;
        [[fallthrough]];
    case UI_MSG_PARTY_MESSAGE_TEXT:
    case UI_MSG_UI_DISTRICT_CHANGED: UiCtlInstanceFromMsg<DistrictList>(hdr)->OnTravelEnded(); break;
    case UI_MSG_DISTRICT_COUNTS:
        UiCtlInstanceFromMsg<DistrictList>(hdr)->OnCounts(*(const UiMsgDistrictCounts *)data);
        break;
    default: break;
    }
    // Messages that break out of the switch are also passed on here; UI_DISTRICT_MSG_SET returns
    // earlier and is not.
    return UiCtlInstanceFrameProc<DistrictList>(hdr, data, out);
}

i32 UiCtlDistrictProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // Builds the dialog on the game's dialog procedure and adds the popup style to the styles its
    // creator passed.
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = UiCtlDlgProc;
        *base.baseFlags = 0;
        *base.styles |= FRAME_STYLE_POPUP;
        return 0;
    }
    case UI_DISTRICT_MSG_SET:
        // Fills the lists without notifying the parent, which already knows the district it sent.
        UiCtlInstanceFromMsg<DistrictDialog>(hdr)->Set(*(const UiDistrict *)data);
        return 0;
    case UI_MSG_DISTRICT_COUNTS:
        UiCtlInstanceFromMsg<DistrictDialog>(hdr)->OnCounts(*(const UiMsgDistrictCounts *)data);
        break;
    default: break;
    }
    return UiCtlInstanceFrameProc<DistrictDialog>(hdr, data, out);
}
