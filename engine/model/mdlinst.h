// Model instances inside the model system: CModel joins a geometry and a skeleton record (mdlrecord.h) and
// holds the graphics objects built from them, its placement, its material sets, its action point states with
// the models linked there, its sounds, effects, blit textures and parameters. The rest of the program reaches
// an instance only through its HModel handle (model.h). All calls come from the game-logic thread; only the
// reference count is atomic.
#pragma once

#include "base/core/seam.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grcloth.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grlightning.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grstreak.h"
#include "engine/model/mdlanim.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlinstseam.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/mdlrecord.h"
#include "engine/sound/sndmain.h"

// The access key of HModel.
constexpr u32 MODEL_ACCESS_KEY = ('m' << 24) | ('d' << 16) | ('l' << 8) | ' ';

// Create flags (the low byte of the instance flags).
constexpr u32 MODEL_CREATE_SET_GEOMETRY_FLAG = 0x1; // ModelSetGeometry marks the geometry
constexpr u32 MODEL_CREATE_NO_IMPOSTOR = 0x2;
constexpr u32 MODEL_CREATE_NO_AMBIENT_SOUNDS = 0x4;
constexpr u32 MODEL_CREATE_INHERITED = 0x10; // handed down to linked models
constexpr u32 MODEL_CREATE_FLAGS2_20 = 0x20; // copied into the second flags at build
constexpr u32 MODEL_CREATE_IMPOSTOR_FLAG = 0x40;
constexpr u32 MODEL_CREATE_FAST_LOAD = 0x80;

// Instance flags.
constexpr u32 MODEL_FLAG_EFFECT_MODEL_BONES = 0x400;
constexpr u32 MODEL_FLAG_PROJECTED = 0x800;
constexpr u32 MODEL_FLAG_OPAQUE_VIEW = 0x1000; // tinted; never the transparent set
constexpr u32 MODEL_FLAG_OPACITY_FOLLOWS = 0x2000;
constexpr u32 MODEL_FLAG_ANIMATION_FOLLOWS = 0x4000;
constexpr u32 MODEL_FLAG_IMPOSTOR_PLACED = 0x8000;
constexpr u32 MODEL_FLAG_TIMED_BLEND = 0x10000;
constexpr u32 MODEL_FLAG_AXES = 0x20000;
constexpr u32 MODEL_FLAG_PER_FRAME = 0x40000;
constexpr u32 MODEL_FLAG_LINK_GEOMETRY = 0x80000;
constexpr u32 MODEL_FLAG_EMITTERS_STOPPED = 0x100000;
constexpr u32 MODEL_FLAG_LINK_OPTION4 = 0x200000;
constexpr u32 MODEL_FLAG_MOVING_SOUNDS = 0x400000;
constexpr u32 MODEL_FLAG_LINKED = 0x800000;
constexpr u32 MODEL_FLAG_BUILT = 0x1000000;
constexpr u32 MODEL_FLAG_ANIMATED = 0x2000000;
constexpr u32 MODEL_FLAG_MOVED = 0x4000000;
constexpr u32 MODEL_FLAG_IMPOSTOR_ACTIVE = 0x8000000;
constexpr u32 MODEL_FLAG_CLOUDS_ALIVE = 0x10000000;
constexpr u32 MODEL_FLAG_RESEND_COLORS = 0x20000000;
constexpr u32 MODEL_FLAG_KEYED_TRACKS = 0x40000000;
constexpr u32 MODEL_FLAG_SECOND_MATERIALS = 0x80000000;

// Second flags: the detail level, the cloths' reduced mode, the fade-in, materials ready, the clouds and
// geosets hidden for one frame.
constexpr u32 FLAGS2_DETAIL_MASK = 0x7;
constexpr u32 FLAGS2_CLOTHS_REDUCED = 0x8;
constexpr u32 FLAGS2_FADE_IN = 0x10;
constexpr u32 FLAGS2_MATERIALS_READY = 0x20;
constexpr u32 FLAGS2_CLOUDS_HIDDEN = 0x40;
constexpr u32 FLAGS2_GEOSETS_HIDDEN = 0x80;

// Link options of ModelLink.
constexpr u32 MODEL_LINK_NEEDS_GEOMETRY = 0x1;
constexpr u32 MODEL_LINK_OWN_OPACITY = 0x2;
constexpr u32 MODEL_LINK_OPTION4 = 0x4;
constexpr u32 MODEL_LINK_IMPOSTOR_PLACED = 0x8;
constexpr u32 MODEL_LINK_OWN_ANIMATION = 0x10;

// Always-present attachments of attachments: deeper nesting is refused.
constexpr u32 MODEL_MAX_ATTACH_DEPTH = 8;

class CModel;

// One action point of the instance's skeleton.
struct MdlActionPointState {
    GrVec3 position, direction;
    u32 valid;
    TArray<CModel *> *links; // created on the first link
};

// A sound the instance started, with its position in model space.
struct MdlInstSound {
    HSound sound;
    f32 x, y, z;
};
struct MdlSoundVariable {
    u32 id;
    i32 value;
};
// Per streak emitter: the 1-based index of its colour track in the skeleton's colour tracks (0 none), and
// the offset and direction vectors the pose hands the emitter.
struct MdlStreakEmitterState {
    u32 colorTrack;
    GrVec3 offset, direction;
};

class CModel : public CRefObject {
public:
    CModel(CModelGeom *geom, CModelSkel *skel, u32 createFlags, const GrVec3 &position);
    ~CModel() override;

    CModelGeom *m_geom = nullptr;
    CModelSkel *m_skel = nullptr;
    GrVec3 m_position{}, m_forward{0, 1, 0}, m_up{0, 0, -1};
    f32 m_scale = 1.0f;
    HGrModel m_grModel = nullptr;
    HGrModel m_grEffectModel = nullptr;
    u32 m_impostorId = 0;
    f32 m_impostorDistSq = 0;
    MdlChannel m_channels[2] = {};
    u32 m_linkedCount = 0;
    // Graphics objects of the build; the component list holds them in this order after the submodels.
    TArray<HGrCloud> m_clouds{8};
    TArray<HGrCloth> m_iCloths{8};
    TArray<HGrLight> m_lights{4};
    TArray<HGrLightning> m_lightnings{4};
    TArray<HGrStreak> m_streaks{4};
    TArray<MdlStreakEmitterState> m_streakEmitters{8};
    CModelMtls *m_iOpaqueMtls = nullptr;
    CModelMtls *m_iFadeMtls = nullptr;
    u32 m_actionPointCount = 0;
    MdlActionPointState *m_actionPoints = nullptr;
    HGrTexture m_blitTexs[MODEL_NUM_TEX_BLITIDS] = {};
    u8 m_effectIds[4] = {};
    u32 m_materialView = 0;
    u32 m_effectModelType = 0;
    u32 m_visMask = 0xFFFFFFFF;
    u32 m_opacityTarget = 255;
    u32 m_opacity = 255;
    u32 m_flags = 0, m_flags2 = 0;
    TArray<MdlInstSound> m_oneShotSounds{16};
    TArray<MdlSoundVariable> m_soundVars{32};
    TArray<MdlInstSound> m_ambientSounds{16};
    GrVec4 m_params[4] = {};
    u32 m_attachDepth = 0; // nesting of always-present attachments

    // Placement (position, axes, flags: see ModelSetPosition).
    void SetPlacement(const GrVec3 &position, const GrVec3 &forward, const GrVec3 &up, u32 flags);
    // The placement as a matrix (axes and position; with the scale when withScale).
    GrMatrix Placement(bool withScale) const;

    // Effects, blit textures, parameters.
    void AddEffect(u32 id);
    void RemoveEffect(u32 id);
    void SetBlitTexture(u32 blitTexId, HGrTexture texture);
    void SetParam(u32 param, const f32 values[4]);
    void ApplyEffectConstants(CModelMtls *mtls);
    void ApplyTint();
    u32 EffectKey() const;
    // The transform slot: the first slot after the skeleton's animated ones.
    i32 TransformSlot() const { return (i32)m_skel->m_contents.textureAnimCount; }
    // Whether the opaque set's materials of the submodels can be drawn.
    bool MaterialsReady() const;

    // Hands the submodels and cloths the set their opacity asks for.
    void ApplyMaterials();
    // Sets the applied opacity (the animation's step and the opacity API).
    void SetAppliedOpacity(u32 opacity);

    // The debug views (mdldebug.cpp). The material view: 0 normal, 1 mip-level colours, 2 complexity
    // colour; false (nothing changes) for any other mode. An instance not built yet keeps the mode for its
    // build. ChangeMaterialView is the public API's entry: it keeps the tint flag with the complexity view.
    bool SetMaterialView(u32 mode);
    bool ChangeMaterialView(u32 mode);
    // The effect model: SetEffectModel closes the current one and builds the type's (0: none);
    // RebuildEffectModel builds the current type again after the geometry or materials changed;
    // CreateEffectModel builds the type (1..10) into m_grEffectModel, which must be null, and answers false
    // for any other type (a type whose data the model lacks makes no model).
    void SetEffectModel(u32 type);
    void RebuildEffectModel();
    bool CreateEffectModel(u32 type);

    // The graphics objects of the instance (Build asserts there is no m_grModel).
    void Build();
    // Closes what Build made that a rebuild replaces: the graphics model, clouds, cloths, lights, lightnings
    // and streaks.
    void CloseGraphics();

    // The pose (mdlpose.cpp). The skeleton answering for a sequence index: the own one or a lineage entry.
    TArray<MdlNodeOverride> m_nodeOverrides{8}; // sorted by node index
    TArray<MdlStreakEmitterSlot> m_streakEmitterSlots{4};
    CModelSkel *SequenceSkeleton(u32 sequence) const;
    // Writes the transform slots from the channels (weight: the second channel's) and places the action
    // points, lights, emitters and texture transforms.
    void AnimateSkeleton(f32 weight);
    void EvalNode(i32 time, const MdlNodeRecord &node);
    void EvalNodeBlended(i32 timeA, i32 timeB, f32 weight, const MdlNodeRecord &a, const MdlNodeRecord &b);
    void EvalNodeOverrides(u32 node, u32 *cursor);
    void UpdateActionPoints(u32 count, u32 *point, u32 *emitter, u32 *streakEmitter);
    void EvalTextureAnimBlended(const MdlTextureAnimRecord &anim, i32 timeA, i32 timeB, f32 weight);

    // Sequences, blending, deformers and timed events (mdlseq.cpp). The blend state in ticks; the timed
    // blend of ModelBlendSequence runs while MODEL_FLAG_TIMED_BLEND is set.
    i32 m_blendElapsed = 0, m_blendTime = 0, m_rampIn = 0, m_rampOut = 0;
    f32 m_blendRatio = 0;
    // The first index of the records with the id (lower bound) and how many there are.
    u32 FindSequenceRange(u32 id, u32 *count) const;
    void StartSequence(u32 sequence, u32 flags);
    void PlaySequenceById(u32 id, u32 flags);
    void PropagateSequence(u32 id);
    bool AdvanceChannel(MdlChannel *channel, i32 dt);
    // Advances both channels and the overrides; answers the second channel's weight.
    f32 AdvanceAnimation(i32 dt);
    void PlaySoundEvents(i32 from, i32 to, const MdlChannel &channel);
    void UpdateSounds();
    void SpawnAttachments(i32 from, i32 to, const MdlChannel &channel);
    void SpawnAttachment(const CModelSkel *skel, u32 key);
    void PlayDeformer(u32 sequence, u32 variant, f32 weight, u32 flags);
    void SetDeformerTime(u32 sequence, f32 fraction);
    void StopDeformer(u32 sequence);

    // The render step (mdlrender.cpp). The fade-in starts at m_fadeStart (a model clock value, 0 unset);
    // m_poseWeight is the second channel's weight of the latest pose.
    u32 m_fadeStart = 0;
    f32 m_poseWeight = 0;
    void Render(i32 ticks, TArray<HGrModel> *queue, u32 renderFlags);
    u32 Animate(i32 ticks, TArray<HGrModel> *queue, u32 renderFlags);
    void Queue(TArray<HGrModel> *queue);
    void SelectDetail(u32 *renderFlags);
    void LoadPlacement(bool setSlots);
    bool CheckMaterialsReady();
    // Stops the emitters (or starts them again) and answers the longest particle time left, in seconds.
    f32 StopEmitters(bool stop);

    // The animated effects of a frame (mdlfx.cpp), after the pose: colours, material constants, visibility,
    // clouds, cloths, lightnings, streaks, lights. m_cloudTicks gathers the time until the clouds step.
    i32 m_cloudTicks = 0;
    u32 m_cloudsHidden = 0; // bit c: cloud c's emitters are switched off by a visibility track
    void AnimateEffects(i32 ticks, bool switchAllowed);
    void AnimateColors();
    void AnimateConstants();
    void AnimateVisibility();
    bool AnimateClouds(i32 ticks);
    void AnimateCloths(i32 ticks, bool switchAllowed);
    void AnimateLightnings(i32 ticks);
    void AnimateStreaks(i32 ticks);
    void AnimateLights();
    void ShowVisibilityList(u32 list, bool shown);

    // Components of the graphics model: submodels, clouds, cloths, lightnings, streaks.
    u32 SubmodelCount() const {
        return (m_flags & MODEL_FLAG_BUILT) ? m_geom->m_contents.submodels.count : 0;
    }
};

// The instance behind a handle ("iModel" on null).
CModel *ModelGetInstance(HModel model);
// A handle for a new instance reference.
HModel ModelCreateHandle(CModel *model);

// The force a cloth of the mass feels in the wind: the wind spread over the mass, gravity growing with it.
GrVec3 MdlClothForce(const GrVec3 &wind, f32 mass);
// The wind ModelSetWind stored.
const GrVec3 &MdlGetWind();

// The skeleton's track list an animated constant's flags choose.
const MdlRecordList &MdlConstantTrackList(const MdlSkelContents &s, u32 flags);

// The material index of a bloated cloth record (its cloth value word).
inline u32 MdlClothMaterial(const u8 *record) {
    return MdlGetU32(record + 8);
}

// The three geosets (full detail and the two reduced lists) of every submodel, built once per geometry.
void MdlBuildSubmodelGeosets(CModelGeom *geom);
// The material index of each built component, in component order (submodels, clouds, cloths, lightnings,
// streaks).
void MdlComponentMaterials(const CModel *model, TArray<u32> *out);

// Linking and unlinking of instances (ModelLink and ModelUnlink take handles).
void MdlInstanceLink(CModel *parent, u32 actionPointId, CModel *child, u32 options);
void MdlInstanceUnlink(CModel *parent, u32 actionPointId, CModel *child);
// Binds the child's surface-emitting clouds to the parent's graphics model (unbinds with a null parent).
void MdlInstanceBindSurfaceClouds(CModel *child, CModel *parent);

// The counting switches of the render step.
i32 ModelImpostorsDisabledCount();
i32 ModelFullDetailCount();

// ---- debug views (mdldebug.cpp) ----------------------------------------------------------------------
// The complexity colour of n drawable parts (white through green and yellow to red; 15 and more red).
u32 MdlComplexityColor(u32 n);
// Clips the convex polygon to the side of the plane where a·x + b·y + c·z + d >= 0 (points within 1e-8 of
// the plane count as on it).
void ModelClipPolygon(TArray<GrVec3> *polygon, const GrPlane &plane);
// The faces of the convex hull of the planes (each of unit length, facing out): per plane the polygon the
// other planes leave of a 200000-unit square, fanned into triangles; null when no face remains or a plane
// is not of unit length (logged).
HGrGeoset ModelHullGeosetCreate(const GrPlane *planes, u32 count);

// ---- calls into the parts of the model system that come later --------------------------------------
// The impostors. Defaults: no impostor (id 0), nothing moved or released.
struct MdlImpostorProcs {
    u32 (*create)(CModelGeom *geom, CModelSkel *skel, const GrVec3 &position, const GrVec3 &forward,
                  const GrVec3 &up, u32 value, u32 flags);
    void (*move)(u32 id, const GrVec3 &position, const GrVec3 &forward, const GrVec3 &up);
    void (*release)(u32 id);
};
extern TSeam<MdlImpostorProcs> g_mdlImpostorSeam;

// The animation. Defaults: nothing follows (no sequence started, no attachment, no override, the placement
// is what the instance holds).
struct MdlAnimationProcs {
    void (*followParent)(CModel *child, CModel *parent); // a linked model starts the parent's sequence
    void (*createAttachments)(CModel *model);            // the always-present attachment
    void (*update)(CModel *model);                       // animation and placement up to date
};
extern TSeam<MdlAnimationProcs> g_mdlAnimationSeam;

// The sound system. Defaults: no sound (null), nothing moved or set.
struct MdlSoundProcs {
    HSound (*SndPlayAt)(const wchar *fileName, u32 flags, const MathVec3 &position, float distance);
    bool (*SndSetPosition)(HSound handle, const MathVec3 &position);
    void (*SndSetScriptVariable)(HSound handle, u32 key, i32 value);
};
extern TSeam<MdlSoundProcs> g_mdlSoundSeam;
