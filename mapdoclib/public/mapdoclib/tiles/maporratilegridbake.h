// Pieces of the Orra tile grid's bake that work on plain data: fade groups (flooded over the cells with a work list),
// water regions, the global maps sampled from the blend lattice, the fade origins of props and the global-light
// refresh.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CMapMesh;
class CMapNode;
class CMapWorld;
class CTileGridData;


// One connected region (8-neighbourhood) of cells in which a fade group id occurs, with the props that fade together.
struct TileFadeGroup_t
{
	int32 m_nId = -1;
	CUtlVector<int> m_Cells;
	Vector m_vSum{0.0f, 0.0f, 0.0f};
	CUtlVector<CMapNode*> m_Props;
};

// Where the flood reads the distinct fade group ids of a cell (its tile's props, then its visible object slots').
class IOrraFadeGroupIdSource
{
public:
	virtual void CollectFadeGroupIds(int cell, CUtlVector<int>* ids) = 0;

protected:
	~IOrraFadeGroupIdSource() = default;
};

// Floods from one cell: id -1 takes every id of the cell, any other id only itself. Cells are visited in the order
// of the depth-first recursion (ids in order, then the eight neighbours), kept on an explicit work list so that a
// large grid cannot exhaust the stack.
void FloodOrraFadeGroup(const CTileGridData& grid, IOrraFadeGroupIdSource* source, int cell,
	CUtlVector<CUtlVector<int>>* visited, CUtlVector<TileFadeGroup_t>* groups, int id);
// Every cell in index order floods with id -1 into a fresh list whose groups are appended to out.
void BuildOrraFadeGroups(const CTileGridData& grid, IOrraFadeGroupIdSource* source, CUtlVector<TileFadeGroup_t>* out);

// Adds the props at or below the nodes ("prop_dynamic_client_fadeout" with the group's "fade_group_id") to a group:
// their fade points (local matrix applied to "fade_origin_offset") to the sum, the entities to the props.
void AddOrraFadeGroupProps(TileFadeGroup_t* group, const CUtlVector<CMapNode*>& nodes);
// A group with props writes the mean of their fade points into each one's "fade_origin".
void ApplyOrraFadeOrigin(const TileFadeGroup_t& group);

// Maximal sets of vertices with water (non-zero) on one height level, connected through the eight vertex neighbours,
// each given as the ascending cells touching its vertices. water and levels have one entry per grid vertex.
void CollectOrraWaterRegions(const CTileGridData& grid, const uint8* water, const int* levels,
	CUtlVector<CUtlVector<int>>* out);

// The three images of 16 W x 16 H texels sampled from the grid's (8W+1) x (8H+1) blend records (kOrraBlendRecordBytes
// each): fog opacity (one byte), flow and fog flow (three bytes). Empty images when the records do not cover the
// lattice.
void SampleOrraGlobalMapImages(const uint8* records, int recordCount, int width, int height, CUtlVector<uint8>* opacity,
	CUtlVector<uint8>* flow, CUtlVector<uint8>* fogFlow);
// Merges the images into the container's first global maps node, made under it when there is none.
void ExportOrraGlobalTileGridMaps(CMapNode* container, const uint8* records, int recordCount, int width, int height);

// Every "env_global_light" below the world is told to refresh its helper ("UpdateGlobalLightHelper" set to 1, then
// removed again).
void RefreshOrraGlobalLights(CMapWorld* world);

// Moves the open-edge vertices of the meshes at or below the nodes of a, and those below b, that lie strictly closer
// than radius to each other onto their common midpoint and averages the paint tints of their corners; the number of
// welded pairs. Corner normals are not merged: the meshes recompute them from the moved positions.
int WeldMeshSeams(const CUtlVector<CMapNode*>& a, const CUtlVector<CMapNode*>& b, float radius);
int WeldMeshPair(CMapMesh* a, CMapMesh* b, float radius);
