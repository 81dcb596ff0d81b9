// How one cell of the layered tile grid dresses the tile meshes it shows: per instance path, material substitutions
// from the cell's material set and the painted blend streams, tint and (where blend heights are set) moved positions
// with normals and tangents recomputed once per mesh. The meshes themselves are shared by every cell that shows the
// same tile, so everything goes into the meshes' per-instance records.
#pragma once

#include <mapdoclib/tiles/orrablend.h>
#include <mapdoclib/tiles/orratilepaths.h>
#include <meshutils/polygonmesh.h>
#include <plinth0/utlstringtoken.h>
#include <plinth0/utlvector.h>

#include <memory>
#include <vector>

class CDravikPolyMesh;
class CMapInstancePath;
class CMapMeshBase;
class CNodeInstanceRenderData;
class CTileSetMaterialSet;

// The material parameter that marks a material as a transition material: blend vertices flagged for transition then
// paint all three layers and the blend parameters split layer 2 by the transition value.
constexpr const char kOrraTransitionMaterialParam[] = "orra.tile.transition";
constexpr CUtlStringToken kOrraTransitionMaterialToken = MakeStringToken(kOrraTransitionMaterialParam);

// The names of the three painted face-vertex streams.
constexpr const char kOrraTintStream[] = "VertexPaintTintColor";
constexpr const char kOrraBlendParamsStream[] = "VertexPaintBlendParams";
constexpr const char kOrraBlendParams1Stream[] = "VertexPaintBlendParams1";

// Material set 0 drops every material override; another set substitutes material i of groundDefaults by material i
// of cellSet wherever an instance's mesh uses it. True when a substitution took place whose replacement is a
// transition material. Nothing changes without either set.
bool ApplyOrraCellMaterialSet(int materialSet, CTileSetMaterialSet* groundDefaults, CTileSetMaterialSet* cellSet,
	const CUtlVector<CNodeInstanceRenderData*>& instances);

// What a cell update reads of a tile mesh as stored: its corners with their positions (mesh space) and painted
// streams, in corner order (the streams expanded per subdivision sample).
struct OrraTileMeshCorners_t
{
	PolygonMeshHandleList_t m_Corners;
	CUtlVector<Vector> m_Positions;
	CUtlVector<Vector4D> m_Tint;
	CUtlVector<Vector4D> m_Blend;
	CUtlVector<Vector4D> m_Blend1;
};
void GatherOrraTileMeshCorners(const CDravikPolyMesh& mesh, OrraTileMeshCorners_t* out);

// The stored corners of every tile mesh met during one pass over many cells, gathered once per mesh: a tile mesh is
// shared by every cell that shows its tile, and nothing in a cell update changes it. Only valid while no tile mesh
// changes, so it lives no longer than the pass.
class COrraTileMeshCornerCache
{
public:
	const OrraTileMeshCorners_t& Get(const CDravikPolyMesh& mesh);

private:
	struct Entry_t
	{
		const CDravikPolyMesh* m_pMesh;
		std::unique_ptr<OrraTileMeshCorners_t> m_pCorners;
	};
	std::vector<Entry_t> m_Entries;
	int m_nLast = -1; // neighbouring cells mostly show the same tile
};

// What one cell update hands to each of its tile meshes.
struct OrraCellMeshUpdate_t
{
	bool m_bHasBlend = false;
	int m_nMaterialSet = 0;
	CTileSetMaterialSet* m_pGroundDefaults = nullptr;
	CTileSetMaterialSet* m_pCellMaterials = nullptr;
	// The cell's 81 blend records (19 bytes each) in cell-local order.
	const uint8* m_pRecords = nullptr;
	CUtlVector<uint8> m_PathWeights;
	TilePathParameters_t m_Path;
	OrraBlendCellFrame_t m_Frame;
	bool m_bHeightChanged = false;
	bool m_bLayer1ToX = false;
	// The pass's gathered tile-mesh corners; null: each mesh is gathered for this update alone.
	COrraTileMeshCornerCache* m_pCornerCache = nullptr;
};

// Dresses one tile mesh node seen through the given instance paths (each a grid path extended by the tile's own);
// tilePath places the node in world space. Without blend and material set the node's per-instance records for the
// paths are removed. Returns whether a transition material was substituted.
bool UpdateOrraCellTileMesh(CMapMeshBase* node, const CMapInstancePath& tilePath,
	const CUtlVector<CMapInstancePath>& paths, const OrraCellMeshUpdate_t& update);

// The channel order of the blend streams, read once per process from the game configuration: true when layer 1 goes
// to component x.
bool IsOrraBlendLayer1ToX();
