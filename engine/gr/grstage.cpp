/*
 * Turns a material's ordered layers into the stage definitions of one requested pass. Group cuts a
 * run of layers that can be combined together and sorts them into bit masks; GrStagePlanPass
 * drains those masks round by round into load, texture and colour stages, then closes the pass
 * with a frame-buffer definition. Nothing is kept between calls, so a call replays the plan from
 * pass 0 and stores definitions only for the requested pass. Callers must therefore plan passes in
 * ascending order and leave the earlier counts in stageCount, as a changed count would shift
 * layers between passes.
 */
#include "engine/gr/grstage.h"

#include "base/core/assert.h"
#include "base/rtl/math.h"

#include <cstring>

namespace {

// Also what GrTexFlagsArgOp gives for a layer without a colour argument, so one sentinel covers
// both cases.
constexpr u32 NONE = GR_TEXOPS;

// Indexed by operation; the entry does the same combination with its two inputs swapped, so 9
// gives 10 and 10 gives 9. NONE marks an operation that cannot be swapped.
constexpr u32 s_reversedOp[GR_TEXOP_FIRST_EFFECT] = {0,  18, 17, 3,  20, 19, 6,  22,
                                                     21, 10, 9,  12, 11, 13, 14, NONE};

// Layers joined by these can be merged with each other before they meet the frame buffer: frame *
// a * b equals frame * (a * b).
bool IsCommutative(u32 op) {
    return op == GR_TEXOP_ADD || op == GR_TEXOP_MODULATE;
}

// Several layers may share one pass with this operation.
bool IsChainable(u32 op) {
    return op == GR_TEXOP_ADD || op == GR_TEXOP_ADD_ALPHA || op == GR_TEXOP_ADD_SMOOTH ||
           op == GR_TEXOP_MODULATE;
}

// Bit i stands for layer groupStart + i.
struct GroupBits {
    u32 texture;             // textured layers
    u32 colorOnly;           // layers that only apply their colour argument
    u32 color;               // textured layers with a colour argument
    u32 nonCommutativeColor; // colour arguments that cannot be moved within the pass
};

// When a pass closes, currentStage and flags400000 restart but flags80000 carries on, so a later
// pass depends on the stages of the earlier ones.
struct PlanState {
    u32 pass; // the target pass
    u32 currentPass;
    u32 currentStage; // where the next definition goes
    u32 groupStart;
    u32 groupCount;
    u32 frameOp;        // the pass's frame-buffer operation
    u32 loadReversedOp; // GR_TEXOP_LOAD: none
    u32 flags80000;     // accumulated over every stage so far
    u32 flags400000;    // accumulated over the pass so far
    bool groupEnd;      // a layer with its own pass ended the group
};

// Cuts the next group from the layers left; m >= 1 of them remain.
void Group(PlanState *state, GroupBits *bits, u32 m, const u32 *ops, const u32 *flags) {
    const u32 layerCount = m;
    ASSERT(layerCount);
    const u32 start = state->groupStart;
    const bool load = CheckLoadOp(ops[start]);
    // The operation that the layers after the first must share. A leading load layer only supplies
    // the base, so the second layer sets it; a load layer on its own has none.
    const u32 refOp = load ? (m >= 2 ? ops[start + 1] : NONE) : ops[start];
    memset(bits, 0, sizeof(*bits));
    state->groupEnd = false;
    u32 nonCommutativeSeen = 0;
    u32 i = 0;
    for (; i < m; ++i) {
        const u32 layer = start + i;
        const u32 layerFlags = flags[layer];
        // On the first layer the flag is ignored here, because the group already starts with it.
        if (i > 0 && (layerFlags & GR_TEXFLAG_NEW_PASS)) {
            state->groupEnd = true;
            break;
        }
        const u32 colorOp = GrTexFlagsArgOp(layerFlags);
        bool nonCommutative = false;
        if (colorOp != NONE) {
            const bool commutative = ops[layer] == refOp && IsChainable(refOp) && (!load || m >= 2);
            if (!commutative) {
                // Only one such argument fits in a group, since its layer has to be sampled in
                // stage 0 of a pass.
                if (nonCommutativeSeen) break;
                // A later layer moved to stage 0 leaves the load layer to be combined after it,
                // which needs the reversed operation.
                if (i > 0 && GrTexOpReversed(ops[layer]) == NONE) break;
                nonCommutative = true;
            }
        }
        // After a load layer one layer of any operation may follow, and further ones must repeat
        // it. LOAD, MODULATE, MODULATE, ADD without arguments gives a group of three, and ADD
        // starts the next. Without a load layer the operation must also be commutative, as the
        // layers merge before the frame buffer is applied.
        if (i >= (load ? 2u : 1u)) {
            if (ops[layer] != refOp || !IsChainable(refOp) || (!load && !IsCommutative(refOp))) break;
        }
        const u32 bit = 1u << i;
        if (layerFlags & GR_TEXFLAG_TEXTURE_IDENTITY) {
            ASSERT(colorOp != GR_TEXOPS);
            bits->colorOnly |= bit;
        } else {
            bits->texture |= bit;
            if (colorOp != NONE) bits->color |= bit;
            if (nonCommutative) bits->nonCommutativeColor |= bit;
        }
        if (nonCommutative) ++nonCommutativeSeen;
        // A mask holds 32 layers; the rest go to later groups.
        if (i == 31) {
            ++i;
            break;
        }
    }
    // At least 1, because no break can fire at i == 0; the planner's outer loop relies on this to
    // advance.
    state->groupCount = i;
}

u32 LowLayer(const PlanState &state, u32 bits) {
    return state.groupStart + MathLowBitPos(bits);
}

} // namespace

bool CheckLoadOp(u32 op) {
    return op == GR_TEXOP_LOAD || op == GR_TEXOP_CUTOUT || op == GR_TEXOP_CUTOUT_INVERSE;
}

u32 GrTexOpReversed(u32 op) {
    return op < GR_TEXOP_FIRST_EFFECT ? s_reversedOp[op] : NONE;
}

// Tells the planner whether the first stage of a pass must also produce alpha or may leave it at
// GR_TEXOP_CURRENT.
bool GrTexOpAlphaDependent(u32 op) {
    if (op >= GR_TEXOP_FIRST_EFFECT) return true;
    u32 reversed = GrTexOpReversed(op);
    return reversed >= GR_TEXOP_FIRST_EFFECT || op == GR_TEXOP_BLEND_PREMULTIPLIED ||
           op == GR_TEXOP_ADD_INV_ALPHA;
}

// On entry stageCount[pass] is the room in definitions, frame definition included; on success it
// becomes the number written. Entries before it must hold the counts returned for those passes.
// Returns false when the layers end before the requested pass or a pass has no room for a stage.
bool GrStagePlanPass(u32 layerCount, const u32 *layerOps, const u32 *layerFlags, u32 pass, u32 *stageCount,
                     GrStageDef *definitions, u32 *lastPass) {
    ASSERT(layerCount);
    ASSERT(layerOps && layerFlags && stageCount && definitions && lastPass);
    PlanState state = {};
    state.pass = pass;
    GroupBits groupBits;
    GroupBits *bits = &groupBits;
    // Layers consumed since the pass began; a pass that consumed none cannot be planned in its budget.
    bool progress = false;

    auto write = [&](u32 colorOp, u32 alphaOp, u32 flags, i32 layer) {
        // Flags accumulate even for passes that are only replayed, because later definitions and
        // the pass end depend on them.
        state.flags400000 |= flags & GR_TEXFLAG_NEW_PASS;
        state.flags80000 |= flags & GR_TEXFLAG_NO_FIRST_DEPTH;
        if (state.currentPass == state.pass) {
            GrStageDef &def = definitions[state.currentStage];
            memset(&def, 0, sizeof(def));
            def.colorOp = colorOp;
            def.alphaOp = alphaOp;
            def.texFlags = flags | state.flags400000 | state.flags80000;
            def.texLayer = layer;
            def.vertexProgram = 0xFFFFFFFF;
        }
        ++state.currentStage;
        progress = true;
    };

    while (state.groupStart < layerCount) {
        Group(&state, bits, layerCount - state.groupStart, layerOps, layerFlags);
        const u32 groupLast = state.groupStart + state.groupCount - 1;
        const bool groupReachesEnd = state.groupStart + state.groupCount == layerCount;
        // Stage 0 loads its layer, so that layer's own operation moves to the frame buffer. A
        // group that continues an open pass keeps the operation already chosen.
        if (state.currentStage == 0) state.frameOp = layerOps[state.groupStart];
        state.loadReversedOp = GR_TEXOP_LOAD;

        while (bits->texture | bits->colorOnly | bits->color | bits->nonCommutativeColor) {
            const u32 budget = stageCount[state.currentPass];
            const u32 stagesBefore = state.currentStage;
            const u32 F = state.frameOp;

            // Load stage: a textured layer with a colour argument is sampled first and combined with its
            // argument, so that its argument applies to its own texture.
            if (state.currentStage == 0 && (bits->texture & bits->color) && state.currentStage + 1 < budget) {
                u32 layerBit;
                if (bits->nonCommutativeColor) {
                    ASSERT(bits->nonCommutativeColor == MathLowBitValue(bits->nonCommutativeColor));
                    ASSERT(bits->nonCommutativeColor & bits->texture);
                    layerBit = bits->nonCommutativeColor;
                } else {
                    layerBit = MathLowBitValue(bits->texture & bits->color);
                }
                const u32 layer = LowLayer(state, layerBit);
                bool makeLoad = true;
                // The group's load layer is still to come and will be combined onto this one, so
                // the operation is turned round: with operation 9 here, a LOAD layer in stage 1
                // uses 10.
                if (layer != state.groupStart && CheckLoadOp(layerOps[state.groupStart])) {
                    state.loadReversedOp = GrTexOpReversed(layerOps[layer]);
                    ASSERT(state.loadReversedOp != GR_TEXOPS);
                    if (state.loadReversedOp >= GR_TEXOP_FIRST_EFFECT && budget < 2) makeLoad = false;
                }
                if (makeLoad) {
                    const u32 argOp = GrTexFlagsArgOp(layerFlags[layer]);
                    const bool alpha = (state.loadReversedOp != GR_TEXOP_LOAD &&
                                        GrTexOpAlphaDependent(state.loadReversedOp)) ||
                                       GrTexOpAlphaDependent(F);
                    write(argOp, alpha ? argOp : GR_TEXOP_CURRENT, layerFlags[layer], (i32)layer);
                    bits->texture &= ~layerBit;
                    bits->color &= ~layerBit;
                    bits->nonCommutativeColor &= ~layerBit;
                }
            }

            // Texture stage.
            const u32 candidates = (bits->colorOnly | bits->texture) & ~bits->nonCommutativeColor;
            // One slot is held back for the frame definition, so a budget of 4 allows three
            // stages.
            if (state.currentStage + 1 < budget && candidates) {
                const u32 layerBit = MathLowBitValue(candidates);
                const u32 layer = LowLayer(state, layerBit);
                u32 colorOp, alphaOp;
                if (state.currentStage == 0) {
                    colorOp = GR_TEXOP_LOAD;
                    alphaOp = GrTexOpAlphaDependent(F) ? GR_TEXOP_LOAD : GR_TEXOP_CURRENT;
                } else {
                    // After a load stage that took a later layer, the stage after it must be the group's
                    // load layer, which then combines by the reversed operation.
                    {
                        const u32 colorOp = layerOps[layer];
                        ASSERT(CheckLoadOp(colorOp) || state.currentStage != 1 ||
                               state.loadReversedOp == GR_TEXOP_LOAD);
                    }
                    colorOp = layerOps[layer] != GR_TEXOP_LOAD ? layerOps[layer] : state.loadReversedOp;
                    alphaOp = GR_TEXOP_CURRENT;
                }
                const bool textured = bits->texture & layerBit;
                write(colorOp, alphaOp, layerFlags[layer], textured ? (i32)layer : -1);
                if (textured)
                    bits->texture &= ~layerBit;
                else
                    bits->colorOnly &= ~layerBit;
            }

            // Colour stage: an argument whose texture went into an earlier stage applies on its own.
            const u32 arguments = bits->color & ~bits->nonCommutativeColor;
            // Arguments wait until the movable textures are placed, and stage 1 stays reserved for
            // a load layer due to be combined in reverse. Take LOAD a, MODULATE b and c, both with
            // arguments, budget 4: the stages are b with its argument, a, then c. The argument of
            // c is left over and opens the next pass.
            if (state.currentStage + 1 < budget && !(bits->texture & ~bits->nonCommutativeColor) &&
                arguments && !(state.loadReversedOp != GR_TEXOP_LOAD && state.currentStage == 1)) {
                const u32 layerBit = MathLowBitValue(arguments);
                const u32 layer = LowLayer(state, layerBit);
                const u32 flags = layerFlags[layer];
                const u32 argOp = GrTexFlagsArgOp(flags);
                if (state.currentStage == 0) {
                    // With no texture left, the argument itself is loaded and blended over the
                    // earlier passes by its own operation.
                    state.frameOp = argOp;
                    if (argOp != GR_TEXOP_ADD && argOp != GR_TEXOP_BLEND_ALPHA && argOp != GR_TEXOP_MODULATE)
                        ASSERTMSG(flags & GR_TEXFLAG_MODULATE_2X_ARG,
                                  "layerFlags & GR_TEXFLAG_MODULATE_2X_ARG");
                    write(GR_TEXOP_LOAD,
                          GrTexOpAlphaDependent(state.frameOp) ? GR_TEXOP_LOAD : GR_TEXOP_CURRENT, flags, -1);
                } else {
                    write(argOp, GR_TEXOP_CURRENT, flags, -1);
                }
                bits->colorOnly &= ~layerBit;
                bits->color &= ~layerBit;
                bits->nonCommutativeColor &= ~layerBit;
            }

            // Does the pass end here? Colour-only layers count as argument layers still to place, so that
            // none is left out of every pass.
            const u32 rest = bits->color | bits->texture | bits->colorOnly;
            const u32 frameOp = state.frameOp;
            bool end = state.currentStage + 1 >= budget;
            // What remains can only be sampled in stage 0, so a new pass has to begin.
            end = end || (bits->nonCommutativeColor && !(rest & ~bits->nonCommutativeColor));
            // A pass blended onto the frame buffer takes more layers only while its operation is
            // commutative and its group lasts; the next group may need another operation.
            end = end || (frameOp != GR_TEXOP_LOAD && ((!CheckLoadOp(frameOp) && !IsCommutative(frameOp)) ||
                                                       (!CheckLoadOp(frameOp) && !rest)));
            end = end || (!rest && groupReachesEnd);
            end = end || (!rest && state.groupEnd);
            end = end || state.flags400000;
            // A round that placed nothing would place nothing again: the pass ends.
            end = end || state.currentStage == stagesBefore;
            if (!end) continue;

            // The frame-buffer definition.
            if (!progress || state.currentStage == 0) return false;
            if (state.currentPass == state.pass) {
                GrStageDef &def = definitions[state.currentStage];
                memset(&def, 0, sizeof(def));
                def.colorOp = frameOp;
                def.alphaOp = GR_TEXOP_PASS_END;
                def.texFlags = state.flags400000 | state.flags80000;
                def.texLayer = -1;
                def.vertexProgram = 0xFFFFFFFF;
            }
            const u32 count = state.currentStage + 1;
            // Replayed passes must come out exactly as they did when they were planned.
            ASSERTMSG(
                (state.currentPass == state.pass) || (count == stageCount[state.currentPass]),
                "(state.currentPass == state.pass) || (state.currentStage == stageCount[state.currentPass])");
            ASSERTMSG(count <= stageCount[state.currentPass],
                      "state.currentStage <= stageCount[state.currentPass]");
            const bool last = !rest && groupReachesEnd;
            if (state.currentPass == state.pass) {
                stageCount[state.currentPass] = count;
                *lastPass = last;
                return true;
            }
            // The layers are used up before the requested pass, so it does not exist.
            if (last) return false;
            state.currentStage = 0;
            state.loadReversedOp = GR_TEXOP_LOAD;
            state.flags400000 = 0;
            // Layers left in the group share the last layer's operation, which now applies against
            // the frame buffer.
            state.frameOp = layerOps[groupLast];
            state.groupEnd = false;
            ++state.currentPass;
            progress = false;
        }
        // The pass may still be open here, in which case the next group continues at the current
        // stage.
        state.groupStart += state.groupCount;
    }
    return false;
}
