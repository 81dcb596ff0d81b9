// The editor's five extra face-vertex attributes: vertex paint and per-vertex lighting.
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/meshes/dravikmeshtexturealgorithm.h>
#include <mapdoclib/meshes/dravikvertexbaseline.h>
#include <mapdoclib/meshes/dravikmeshstreams.h>
#include <mapdoclib/meshes/dravikmeshchangelistener.h>
#include <mapdoclib/meshes/dravikmeshowner.h>

namespace
{
// Holds the fixed descriptions of the extra streams and hands them out by row number. The mesh
// code walks the rows to find streams by name and semantic index, then gives them the row's
// location and flags, so a row's place in the table is its number for callers.
constexpr DravikExtraAttribute_t s_ExtraAttributes[DRAVIK_EXTRA_ATTRIBUTE_COUNT] = {
    {"VertexPaintTintColor", 0, 1, 1, 1, POLYGONMESH_DATA_VEC4, {1.0f, 1.0f, 1.0f, 1.0f}},
    {"VertexPaintBlendParams", 0, 1, 1, 1, POLYGONMESH_DATA_VEC4, {0.0f, 0.0f, 0.0f, 0.0f}},
    {"VertexPaintBlendParams1", 0, 1, 1, 1, POLYGONMESH_DATA_VEC4, {0.0f, 0.0f, 0.0f, 0.0f}},
    {"PerVertexLighting", 0, 1, 1, 1, POLYGONMESH_DATA_VEC4, {1.0f, 1.0f, 1.0f, 0.0f}},
    {"VertexPaintDetailWeight", 0, 1, 1, 1, POLYGONMESH_DATA_FLOAT, {1.0f, 0.0f, 0.0f, 0.0f}},
};
} // namespace

const DravikExtraAttribute_t* GetDravikExtraAttribute(int nRow)
{
	// A row outside the table gives null; the pointer otherwise stays valid, as the table is
	// static.
	return nRow >= 0 && nRow < DRAVIK_EXTRA_ATTRIBUTE_COUNT ? &s_ExtraAttributes[nRow] : nullptr;
}
