// The location tags' image lists: the art file each is cut from and its layout (art and image sizes, image
// count, insets and anchor). Plain tables, so that the content tools can draw the lists' art.
#pragma once

#include "base/core/assert.h"
#include "base/core/types.h"

constexpr u32 LOCATION_IMAGE_LISTS = 58;

// A location image list: the art file it is cut from and its layout.
struct GmMapLocationImageLayout {
    // The image count must agree with the sizes: 256x128 art cut into 128x128 images gives 2, and
    // 128x128 art cut into 32x32 images gives 16.
    u32 artCX, artCY, imageCX, imageCY, images;
    // The order is left, bottom, right, top, so the row starting 15, 23, 23, 15 insets left and
    // top by 15 and bottom and right by 23. The values are positional, so swapping two fields here
    // would silently change the table.
    u32 insetLeft, insetBottom, insetRight, insetTop;
    // The anchor is counted inside one image, not across the art: 30, 40 lies within a 64x64
    // image.
    u32 anchorX, anchorY;
};
struct GmMapLocationImageList {
    // layout is an index into GM_MAP_LOCATION_IMAGE_LAYOUTS. artFile is no unique key: 265594
    // appears with layouts 13 and 14.
    u32 artFile, layout, single, create0, create1;
};

// Lists refer to these rows by position, 0 to 22, so a new row belongs at the end; one put in the
// middle would shift the layout of the lists that point past it.
inline constexpr GmMapLocationImageLayout GM_MAP_LOCATION_IMAGE_LAYOUTS[] = {
    {256, 128, 128, 128, 2, 40, 27, 40, 27, 64, 64}, {128, 64, 64, 64, 2, 8, 2, 8, 2, 30, 40},
    {128, 128, 32, 32, 16, 2, 0, 2, 0, 16, 2},       {64, 32, 32, 32, 2, 3, 2, 3, 2, 15, 20},
    {256, 128, 128, 128, 2, 15, 23, 23, 15, 64, 64}, {128, 64, 64, 64, 2, 10, 10, 10, 10, 32, 32},
    {128, 64, 64, 64, 2, 16, 13, 16, 13, 32, 32},    {256, 128, 128, 128, 2, 30, 30, 30, 30, 64, 64},
    {256, 128, 128, 128, 2, 28, 22, 28, 22, 64, 64}, {128, 64, 64, 64, 2, 7, 2, 7, 2, 32, 32},
    {256, 128, 128, 128, 2, 21, 21, 21, 21, 64, 64}, {256, 128, 128, 128, 2, 23, 16, 23, 16, 64, 64},
    {256, 128, 128, 128, 2, 18, 18, 18, 18, 64, 64}, {256, 128, 128, 128, 2, 17, 17, 17, 17, 64, 64},
    {128, 64, 64, 64, 2, 8, 8, 8, 8, 32, 32},        {256, 128, 128, 128, 2, 36, 36, 36, 36, 64, 64},
    {256, 128, 128, 128, 2, 20, 20, 20, 20, 64, 64}, {128, 64, 64, 64, 2, 0, 0, 0, 0, 32, 32},
    {64, 32, 32, 32, 2, 0, 0, 0, 0, 16, 16},         {128, 64, 64, 64, 2, 16, 9, 16, 9, 32, 32},
    {128, 64, 64, 64, 2, 12, 12, 12, 12, 32, 32},    {256, 128, 128, 128, 2, 18, 18, 18, 18, 64, 64},
    {256, 128, 256, 64, 2, 0, 0, 0, 0, 128, 56},
};

// The list number is the position here. The fixed bound rejects surplus rows when compiling, but
// missing ones would be filled with zeros, so LOCATION_IMAGE_LISTS must change together with the
// rows.
inline constexpr GmMapLocationImageList GM_MAP_LOCATION_IMAGE_LISTS[LOCATION_IMAGE_LISTS] = {
    {55410, 1, 0, 17, 7},   {79517, 2, 0, 17, 7},   {79518, 2, 0, 21, 4},   {164508, 4, 0, 17, 7},
    {164510, 5, 0, 19, 7},  {164512, 0, 0, 17, 7},  {337393, 1, 0, 17, 7},  {175139, 0, 0, 17, 7},
    {175141, 0, 1, 21, 4},  {175143, 0, 1, 17, 7},  {175145, 0, 1, 17, 7},  {175147, 1, 0, 17, 7},
    {175149, 3, 0, 17, 7},  {175151, 1, 0, 17, 7},  {175153, 6, 0, 19, 7},  {175155, 8, 0, 19, 7},
    {175157, 7, 0, 19, 7},  {175159, 7, 1, 19, 4},  {175161, 7, 1, 19, 7},  {175163, 7, 1, 19, 7},
    {175165, 7, 1, 19, 7},  {175167, 8, 0, 19, 7},  {175169, 9, 0, 19, 7},  {175171, 7, 0, 19, 7},
    {265592, 12, 1, 21, 4}, {265594, 13, 1, 19, 7}, {265596, 13, 0, 19, 4}, {265594, 14, 1, 19, 7},
    {265596, 14, 0, 19, 4}, {229446, 11, 0, 19, 7}, {229448, 12, 0, 19, 7}, {229452, 12, 1, 19, 7},
    {229454, 12, 1, 19, 7}, {229456, 12, 1, 19, 7}, {229458, 12, 0, 19, 7}, {205483, 15, 0, 19, 7},
    {205485, 16, 0, 19, 7}, {275558, 10, 0, 19, 7}, {229462, 11, 0, 19, 7}, {229464, 12, 0, 19, 7},
    {229468, 12, 1, 19, 7}, {229470, 12, 1, 19, 7}, {229472, 12, 1, 19, 7}, {205487, 15, 0, 19, 7},
    {205489, 16, 0, 19, 7}, {329775, 17, 0, 0, 7},  {329775, 18, 0, 0, 7},  {329777, 19, 0, 0, 7},
    {329776, 20, 0, 0, 7},  {284001, 22, 0, 19, 7}, {284003, 21, 0, 19, 7}, {284005, 21, 1, 21, 4},
    {284007, 21, 1, 19, 7}, {284009, 21, 1, 19, 7}, {284011, 21, 1, 19, 7}, {284013, 21, 0, 19, 7},
    {329779, 19, 0, 0, 7},  {329778, 20, 0, 0, 7},
};

inline const GmMapLocationImageList &GmMapLocationImageListGet(u32 list) {
    ASSERT(list < LOCATION_IMAGE_LISTS);
    return GM_MAP_LOCATION_IMAGE_LISTS[list];
}
// The bound comes from the table itself, so added layouts need no second count.
inline const GmMapLocationImageLayout &GmMapLocationImageLayoutGet(u32 layout) {
    ASSERT(layout < sizeof(GM_MAP_LOCATION_IMAGE_LAYOUTS) / sizeof(GM_MAP_LOCATION_IMAGE_LAYOUTS[0]));
    return GM_MAP_LOCATION_IMAGE_LAYOUTS[layout];
}
// The images a list holds: one for a single list, else its layout's count.
inline u32 GmMapLocationImageCount(u32 list) {
    const GmMapLocationImageList &l = GmMapLocationImageListGet(list);
    // List 8 uses layout 0, which has 2 images, but is single and so gives 1; list 2 uses layout 2
    // and gives 16.
    return l.single ? 1 : GmMapLocationImageLayoutGet(l.layout).images;
}
