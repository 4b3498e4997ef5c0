// What the props' files share among themselves.
#pragma once

#include "engine/map/props/props.h"

PropModelData *PropsFindModel(Props *props, const wchar *fileName);
// The first of count new points in the extra-point store.
u32 PropsAllocExtraPoints(Props *props, u32 count);
// The prop's texture customisation (procedure, else colour adjustment) on its instance.
void PropsApplyTextureCustomisation(Props *props, Prop *prop);
// The number ModelSetMaterialType takes for a view mode and prop flags.
u32 PropsShadeMode(u32 visMode, u32 flags);
// The current view mode on a prop's instance, coming from previousMode.
void PropsApplyViewMode(const Props *props, Prop *prop, u32 previousMode);
