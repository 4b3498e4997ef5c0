// Stands in for the outside path-finding library a map's navigation mesh is handed to: a library found by
// name at run time ("PathEngine.dll") whose entry (ordinal 1) takes the caller's error handler and gives the
// library's root object. Every object the library hands out, and the caller's error handler, is a table of
// operations at fixed positions (PL_*), called through the typed callers below. The root makes agent shapes
// and loads meshes of the stand-in "tok" form: "TOK1", u32 vertex count V, u32 polygon count N, V vertices
// {i32 x, i32 y, i32 height}, N convex polygons {u8 vertex count 3..6, that many u16 vertex indices}, all
// little-endian, polygons wound clockwise with y north. The meshes answer location, height, the first
// collision along a line (with the blocking edge) and paths, over Detour when the build found it
// (librecast-dev); without it the library is absent (the load answers null).
#pragma once

#include "base/core/types.h"

// Every object: its table of operations.
struct PlObject {
    void *const *slots;
};

struct PlModuleTag;
using PlModule = PlModuleTag *;

// A library position: integer x and y and the mesh cell (-1: not on the mesh).
struct PlPosition {
    i32 x, y, cell;
};
struct PlPoint3 {
    i32 x, y, z;
};

// Positions of the operations.
constexpr u32 PL_OBJECT_DELETE = 0;           // every object but the root and meshes: (1)
constexpr u32 PL_ROOT_CREATE_SHAPE = 8;       // (vertex count, x y pairs) -> shape
constexpr u32 PL_ROOT_LOAD_MESH = 9;          // (format, data, bytes, options) -> mesh or null
constexpr u32 PL_ROOT_DELETE_MESHES = 18;     // () every mesh
constexpr u32 PL_MESH_LOCATE = 18;            // (point) -> position
constexpr u32 PL_MESH_HEIGHT = 30;            // (position) -> height
constexpr u32 PL_MESH_PREPARE_COLLISION = 44; // (shape, options)
constexpr u32 PL_MESH_PREPARE_PATHS = 45;     // (shape, options)
constexpr u32 PL_MESH_FIRST_COLLISION =
    63;                                 // (shape, context, from, to x, to y, cell out) -> collision or null
constexpr u32 PL_MESH_FIND_PATH = 66;   // (shape, context, start, goal) -> path or null
constexpr u32 PL_MESH_SMOOTH_PATH = 70; // (shape, context, path, 0, 0, 20, 0.3, 0.4) -> path or null
constexpr u32 PL_COLLISION_EDGE = 2;    // (x0, y0, x1, y1 out)
constexpr u32 PL_PATH_COUNT = 2;        // () -> count
constexpr u32 PL_PATH_POSITIONS = 5;    // () -> positions
constexpr u32 PL_ERROR_DELETE = 0;      // caller's handler: (1)
constexpr u32 PL_ERROR_HANDLE = 1;      // caller's handler: (type text, description text, attributes) -> 0

// The operations' shapes.
using PlDeleteProc = void (*)(PlObject *self, i32 flags);
using PlCreateShapeProc = PlObject *(*)(PlObject *root, i32 vertexCount, const i32 *coordinates);
using PlLoadMeshProc = PlObject *(*)(PlObject *root, const char *format, const void *data, u32 bytes,
                                     const char *const *options);
using PlDeleteMeshesProc = void (*)(PlObject *root);
using PlLocateProc = PlPosition (*)(PlObject *mesh, const PlPoint3 *point);
using PlHeightProc = f32 (*)(PlObject *mesh, PlPosition position);
using PlPrepareProc = void (*)(PlObject *mesh, PlObject *shape, const char *const *options);
using PlFirstCollisionProc = PlObject *(*)(PlObject *mesh, PlObject *shape, PlObject *context,
                                           PlPosition from, i32 toX, i32 toY, i32 *cell);
using PlFindPathProc = PlObject *(*)(PlObject *mesh, PlObject *shape, PlObject *context, PlPosition start,
                                     PlPosition goal);
using PlSmoothPathProc = PlObject *(*)(PlObject *mesh, PlObject *shape, PlObject *context, PlObject *path,
                                       i32, i32, i32, f32, f32);
using PlCollisionEdgeProc = void (*)(PlObject *collision, i32 *x0, i32 *y0, i32 *x1, i32 *y1);
using PlPathCountProc = u32 (*)(PlObject *path);
using PlPathPositionsProc = const PlPosition *(*)(PlObject *path);
using PlErrorHandleProc = i32 (*)(PlObject *handler, const wchar *type, const wchar *description,
                                  void *attributes);
// The entry (ordinal 1): the root, given the caller's error handler.
using PlEntryProc = PlObject *(*)(PlObject *errorHandler);

// Null when the library is absent; only "PathEngine.dll" names it. No file is loaded.
PlModule PlLoadLibrary(const char *name);
// Ordinal 1: the entry; null for any other.
void *PlGetProcByOrdinal(PlModule module, u32 ordinal);
void PlFreeLibrary(PlModule module);

template <typename Proc> inline Proc PlSlot(PlObject *object, u32 position) {
    return (Proc)object->slots[position];
}
