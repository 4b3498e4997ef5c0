// The character preview: it wraps the composite and model systems and hands its models to its caller; it
// draws nothing itself.
#include "game/ui/char/chmodel.h"

#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/random.h"
#include "engine/gr/grbound.h"
#include "game/char/cli/chcliapi.h"
#include "game/const/constitem.h"
#include "game/const/tool/constitemcolor.h"
#include "game/ui/uicharmodel.h"
#include "game/ui/uiseam.h"

namespace {

// A preview holds a composite, which carries the appearance and items, and the model that belongs
// to it. SetAppearance creates both, so it must run before items are equipped or a sequence is
// played. Update then advances the model and fills the render list, which AppendModels hands to
// the caller and GetHeightRange measures. The free functions at the end adapt these methods to the
// UiCharProcs table, several of them doing nothing while no composite exists. The one shared
// variable remembers which preview's composite is the controlled player.
UiCharModel *s_current;

constexpr u32 APPEARANCE_PROFESSION = 3, APPEARANCE_HEIGHT = 5;
constexpr i32 HEIGHT_LOWEST = -8, HEIGHT_HIGHEST = 7;
constexpr u32 STARTER_TYPES = 4;
constexpr u32 CHANNEL_NO_BLEND = 2;

} // namespace

UiCharModel::UiCharModel() {
    for (TArray<u32> &group : m_sequence) group.SetAlloc(0, 0);
    // Group 1 is the fallback for every empty group in PlaySequence, so it must hold at least one
    // sequence from the start.
    m_sequence[1].Add(UI_CHAR_MODEL_IDLE_SEQUENCE);
}

UiCharModel::~UiCharModel() {
    // Deregister first, or GetCurrent would go on returning a destroyed preview.
    if (s_current == this) {
        CompositeSetControlledPlayer(nullptr);
        s_current = nullptr;
    }
    CloseRenderList();
    // The linked model is detached while both handles are still open.
    if (m_linked && m_model) ModelUnlink(m_model, ModelGetLinkActionPoint(m_linked), m_linked);
    if (m_composite) HandleClose(m_composite);
    if (m_model) HandleClose(m_model);
    if (m_linked) HandleClose(m_linked);
    ASSERTMSG(!m_refCount.load(), "!m_refCount");
}

void UiCharModel::Release() {
    // fetch_sub returns the count before the subtraction, so 1 means that this was the last
    // reference. The preview may be gone when this returns.
    const u32 before = m_refCount.fetch_sub(1);
    ASSERTMSG(before, "m_refCount");
    if (before == 1) delete this;
}

UiCharModel *UiCharModel::GetCurrent() {
    return s_current;
}

void UiCharModel::CloseRenderList() {
    // Update duplicated these handles, so each has to be closed before the list is emptied.
    for (u32 i = 0; i < m_renderList.Count(); ++i) HandleClose(m_renderList[i]);
    m_renderList.SetCount(0);
}

// True means that the existing composite took the new bits and keeps its items. False means that
// composite and model were built anew, so the items have to be equipped again.
bool UiCharModel::SetAppearance(u32 bits) {
    m_appearance = bits;
    if (m_composite && CompositeSetAppearance(m_composite, bits, nullptr)) return true;
    if (m_composite) HandleClose(m_composite);
    HModel model = nullptr;
    m_composite = CompositePlayerCreate(3, 0, bits, m_position, &model, nullptr);
    ASSERTMSG(m_composite, "m_composite");
    ASSERTMSG(model, "model");
    m_equipped = 0;
    // The composite registered by MakeCurrent has just been closed, so the new one takes its
    // place.
    if (s_current == this) CompositeSetControlledPlayer(m_composite);
    if (m_model) {
        // The attached model moves from the old model to the new one before the old one is closed.
        if (m_linked) {
            ModelUnlink(m_model, ModelGetLinkActionPoint(m_linked), m_linked);
            ModelLink(model, ModelGetLinkActionPoint(m_linked), m_linked, 0);
        }
        HandleClose(m_model);
        m_model = model;
        PlaySequence(1, CHANNEL_NO_BLEND);
        // PlaySequence has just set m_elapsed to 0, so this renders the new model without
        // advancing it, and without collecting a render list.
        ModelRender(m_model, m_elapsed, nullptr, 0);
    } else {
        m_model = model;
        PlaySequence(1, 0);
    }
    // The creation call was given the position but not the direction, so both are set here.
    ModelSetPosition(m_model, m_position, m_forward);
    // The list still refers to the replaced model. It stays empty until the next Update, and
    // GetHeightRange returns zeros until then.
    CloseRenderList();
    return false;
}

void UiCharModel::MakeCurrent() {
    CompositeSetControlledPlayer(m_composite);
    s_current = this;
}

void UiCharModel::SetPosition(const GrVec3 &position, const GrVec3 &forward) {
    m_position = position;
    m_forward = forward;
    if (m_model) ModelSetPosition(m_model, position, forward);
}

// Only stores the ids; they are used at the next PlaySequence of this group.
void UiCharModel::SetSequences(u32 group, u32 count, const u32 *ids) {
    ASSERTMSG(group < UI_CHAR_MODEL_GROUPS, "group < 7");
    m_sequence[group].Copy(ids, count);
}

// Picks an id of the group at random, then one of the model's variants of it. A range with first
// 12 and count 3 gives an index from 12 to 14; a model without that sequence gets index 0.
void UiCharModel::PlaySequence(u32 group, u32 channelFlags) {
    ASSERTMSG(m_model, "m_model");
    ASSERTMSG(group < UI_CHAR_MODEL_GROUPS, "group < 7");
    const TArray<u32> &ids = m_sequence[group].Count() ? m_sequence[group] : m_sequence[1];
    ASSERTMSG(ids.Count(), "m_sequence[1].Count()");
    const u32 id = ids[RandNext() % ids.Count()];
    u32 count = 0, first = 0;
    ModelGetSequenceRange(m_model, id, &count, &first);
    m_sequenceIndex = count ? first + RandNext() % count : 0;
    ModelSequenceInfo info = {};
    ModelGetSequenceInfo(m_model, m_sequenceIndex, &info);
    m_duration = info.duration;
    m_elapsed = 0;
    ModelPlaySequenceIndex(m_model, m_sequenceIndex, channelFlags);
}

void UiCharModel::Update(f32 seconds, TArray<HGrModel> *output) {
    CloseRenderList();
    // The old render list is already closed here, so without a model the list stays empty and
    // output is left as it was.
    if (!m_model) return;
    m_elapsed += seconds;
    f32 step = seconds;
    if (m_flags & FLAG_RESTART) {
        m_flags &= ~FLAG_RESTART;
        // Restart somewhere in the first half of the sequence, so that the characters do not move in step.
        const f32 phase = (f32)(RandNext() % 50) * 0.01f * m_duration;
        m_elapsed = phase;
        step = phase;
    }
    ModelRender(m_model, step, &m_renderList, 0);
    // The list keeps handles of its own, which CloseRenderList gives back.
    for (u32 i = 0; i < m_renderList.Count(); ++i) m_renderList[i] = (HGrModel)HandleDuplicate(m_renderList[i]);
    if (output) AppendModels(output);
}

// Adds no references: the handles remain the preview's and are closed at the next Update, at a
// rebuild in SetAppearance or on destruction. The caller must not close them.
void UiCharModel::AppendModels(TArray<HGrModel> *output) const {
    ASSERTMSG(output, "output");
    output->AddCount(m_renderList.Ptr(), m_renderList.Count());
}

void UiCharModel::Equip(u32 itemId, u32 colour, u32 value) {
    ASSERTMSG(m_composite, "m_composite");
    CompositeSetItem(m_composite, itemId, colour, value);
    // A count above zero keeps Dress from replacing these items with the starter outfit.
    ++m_equipped;
}

void UiCharModel::ClearItems() {
    ASSERTMSG(m_composite, "m_composite");
    CompositeClearItems(m_composite);
    m_equipped = 0;
}

void UiCharModel::DressStarter(u32 chapter, u32 wantedColour) {
    ASSERTMSG(m_composite, "m_composite");
    CompositeClearItems(m_composite);
    m_equipped = 0;
    u32 count = 0, colour = 0;
    bool found = false;
    // Runs to the closing zero even after a match, because count is also the range of the random
    // choice. If the colours are 2, 4 and 7, a wanted 4 is used, while a wanted 5 is replaced by
    // one of the three.
    for (u32 c; (c = ConstItemColorGetCreationColor(count)) != 0; ++count)
        if (c == wantedColour) found = true;
    if (found)
        colour = wantedColour;
    else if (count)
        colour = ConstItemColorGetCreationColor(RandNext() % count);
    const u32 profession = CharCliAppearanceDecode(APPEARANCE_PROFESSION, m_appearance);
    for (u32 type = 0; type < STARTER_TYPES; ++type) {
        u32 value = 0;
        const u32 item = ConstItemGetStarterItem(chapter, profession, type, &value);
        if (item) Equip(item, colour, value);
    }
    // Equip has counted the starter items. Back at 0, the preview still counts as having no items
    // of its own, so Dress can change the outfit again for another chapter or colour.
    m_equipped = 0;
}

void UiCharModel::SetItemSlot(u32 itemId, u32 slot) {
    ASSERTMSG(m_composite, "m_composite");
    ASSERTMSG(m_model, "m_model");
    ASSERTMSG(slot < UI_CHAR_MODEL_SLOTS, "slot < 9");
    m_items[slot] = itemId;
    UiCharModelEquipSlot((HComposite)(const void *)m_composite, m_model, m_items, nullptr, slot, 0);
}

// A preview holds one linked model at most. If the file gives no model, or there is no geometry or
// no preview model to link to, m_linked stays null and another call is allowed.
void UiCharModel::LinkModelFile(u32 fileId) {
    ASSERTMSG(!m_linked, "!m_linked");
    wchar path[3];
    MakeArchiveFilePath(fileId, path);
    HModel linked = ModelCreate(path, {0, 0, 0}, 0, nullptr);
    if (!linked) return;
    if (m_model && ModelHasGeometry(linked)) {
        ModelLink(m_model, ModelGetLinkActionPoint(linked), linked, 0);
        m_linked = linked;
    } else {
        HandleClose(linked);
    }
}

void UiCharModel::ApplyHighlight() {
    if (!m_model) return;
    if (m_highlight)
        ModelEffectAdd(m_model, UI_CHAR_MODEL_HIGHLIGHT_EFFECT);
    else
        ModelEffectRemove(m_model, UI_CHAR_MODEL_HIGHLIGHT_EFFECT);
}

void UiCharModel::GetActionPoint(u32 id, TArray<GrVec3> *positions, TArray<GrVec3> *directions) const {
    if (m_model && ModelHasGeometry(m_model)) ModelGetActionPoint(m_model, id, positions, directions);
}

f32 UiCharModel::GetScale() const {
    return m_model ? ModelGetScale(m_model) : 1.0f;
}

// Scales the measured height to the lowest and highest height setting. With a height of 72 at
// scale 0.9 the ratio is 80, so end scales of 0.8 and 1.1 give 64 and 88. The results stay zero
// until an Update has filled the render list.
void UiCharModel::GetHeightRange(f32 range[2], f32 *current) {
    range[0] = range[1] = 0;
    if (current) *current = 0;
    if (!m_composite || !m_model || !ModelHasGeometry(m_model) || !m_renderList.Count()) return;
    const u32 height = CharCliAppearanceEncode(APPEARANCE_HEIGHT, 0xF);
    // The height is a signed value in four bits, so -8 is stored as 8 and 7 as itself. The old
    // height bits are cleared first, or they would mix with the new ones.
    const u32 minBits = (m_appearance & ~height) | CharCliAppearanceEncode(APPEARANCE_HEIGHT, (u32)HEIGHT_LOWEST & 0xF);
    const u32 maxBits = (m_appearance & ~height) | CharCliAppearanceEncode(APPEARANCE_HEIGHT, (u32)HEIGHT_HIGHEST);
    f32 scaleMin = 1, scaleMax = 1;
    CompositeSetAppearance(m_composite, minBits, &scaleMin);
    CompositeSetAppearance(m_composite, maxBits, &scaleMax);
    // Puts the preview's own appearance back after the two trials; m_appearance itself was never
    // changed.
    CompositeSetAppearance(m_composite, m_appearance, nullptr);
    f32 radius = 0, z[2] = {0, 0};
    GrBoundModelsCylinder(1, m_renderList.Ptr(), {0, 0}, &radius, z);
    // Written as a negation so that bounds that are not numbers also end here, with the results
    // left at zero.
    if (!(z[1] >= z[0])) return;
    const f32 h = z[1] - z[0];
    if (current) *current = h;
    const f32 ratio = h / GetScale();
    range[0] = scaleMin * ratio;
    range[1] = scaleMax * ratio;
}

// ---- The seam's members.

namespace {

UiCharModel *Create() {
    return NEW(UiCharModel);
}
void AddRef(UiCharModel *m) {
    m->AddRef();
}
void Release(UiCharModel *m) {
    m->Release();
}
void SetPlacement(UiCharModel *m, const float position[3], const float direction[3]) {
    m->SetPosition({position[0], position[1], position[2]}, {direction[0], direction[1], direction[2]});
}
void SetSequence(UiCharModel *m, u32 group, u32 count, const u32 *ids) {
    m->SetSequences(group, count, ids);
}
void Restart(UiCharModel *m) {
    m->RequestRestart();
}
void MakeCurrent(UiCharModel *m) {
    m->MakeCurrent();
}
void SetAppearance(UiCharModel *m, const void *summary) {
    // Without a summary the preview keeps (or first builds) the appearance it has.
    m->SetAppearance(summary ? ((const UiCharSummary *)summary)->bits : m->GetAppearance());
}
void SetValue(UiCharModel *m, u32 item, u32 slot) {
    // Bad slots and a missing composite are ignored here, where SetItemSlot itself would assert.
    if (slot < UI_CHAR_MODEL_SLOTS && m->GetComposite()) m->SetItemSlot(item, slot);
}
void Dress(UiCharModel *m, u32 chapter, u32 colour) {
    // A character shown with its own items keeps them; one without gets the starter outfit.
    if (m->GetComposite() && !m->GetEquippedCount()) m->DressStarter(chapter, colour);
}
void Equip(UiCharModel *m, u32 item, u32 colour, u32 value) {
    if (m->GetComposite()) m->Equip(item, colour, value);
}
void Link(UiCharModel *m, u32 fileId) {
    m->LinkModelFile(fileId);
}
void Clear(UiCharModel *m) {
    if (m->GetComposite()) m->ClearItems();
}
void Heights(UiCharModel *m, float range[2], float *current) {
    m->GetHeightRange(range, current);
}
float Scale(UiCharModel *m) {
    return m->GetScale();
}
// Returns how many points were written: five points with a max of 3 give 3. directions may be
// null, and a point without a direction leaves its entry there unchanged.
u32 ActionPoints(UiCharModel *m, u32 id, float (*positions)[3], float (*directions)[3], u32 max) {
    TArray<GrVec3> p, d;
    m->GetActionPoint(id, &p, directions ? &d : nullptr);
    const u32 count = p.Count() < max ? p.Count() : max;
    for (u32 i = 0; i < count; ++i) {
        positions[i][0] = p[i].x;
        positions[i][1] = p[i].y;
        positions[i][2] = p[i].z;
        if (directions && i < d.Count()) {
            directions[i][0] = d[i].x;
            directions[i][1] = d[i].y;
            directions[i][2] = d[i].z;
        }
    }
    return count;
}
void Highlight(UiCharModel *m) {
    m->ApplyHighlight();
}
// Advances the time and renders again, whereas Append only hands out the list of the last Collect,
// so Append suits a second use within the same frame.
void Collect(UiCharModel *m, float elapsed, TArray<HGrModel> *list) {
    m->Update(elapsed, list);
}
void Append(UiCharModel *m, TArray<HGrModel> *list) {
    m->AppendModels(list);
}

} // namespace

// Go by the functions, not by the entry names: uiCharModelUpdate only requests a restart,
// uiCharModelSetAnimation puts on the starter outfit, and the time advances in
// uiCharModelCollectModels.
void UiCharModelFillProcs(UiCharProcs *p) {
    p->uiCharModelCreate = Create;
    p->uiCharModelAddRef = AddRef;
    p->uiCharModelSetPlacement = SetPlacement;
    p->uiCharModelSetSequence = SetSequence;
    p->uiCharModelUpdate = Restart;
    p->uiCharModelMakeCurrent = MakeCurrent;
    p->uiCharModelSetAppearance = SetAppearance;
    p->uiCharModelSetValue = SetValue;
    p->uiCharModelSetAnimation = Dress;
    p->uiCharModelEquip = Equip;
    p->uiCharModelAttachFile = Link;
    p->uiCharModelClearEquipment = Clear;
    p->uiCharModelGetHeights = Heights;
    p->uiCharModelGetScale = Scale;
    p->uiCharModelGetActionPoints = ActionPoints;
    p->uiCharModelUpdateFlags = Highlight;
    p->uiCharModelCollectModels = Collect;
    p->uiCharModelAppendModels = Append;
    p->uiCharModelRelease = Release;
}
