// The grid's side of grass sampling: a cell's object points, the grass parameters of its material set, the circles of
// bare ground around the entities placed in it and its neighbours, and the sampling of one cell.
#include <mapdoclib/tiles/maporratilegrid.h>

#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/instances/mapprefabsubinstance.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/tiles/maptileset.h>
#include <mapdoclib/tiles/maptilesetelements.h>
#include <mapdoclib/tiles/orragrass.h>
#include <mapdoclib/tiles/tileinstanceset.h>
#include <mathlib/matrix3x4.h>

namespace
{
// The walk of the placed contents: past nested worlds and instanced contents, entities of any game-data class
// (flags 1 + 4 + 8).
constexpr int32 kOrraGrassExclusionWalkFlags = 13;

bool OrraObjectHasPlacedKind(const OrraObject_t& object)
{
	return object.m_nPropType != 0 || object.m_nPlantType != 0 || object.m_nTreeType != 0;
}
} // namespace

// Appends to circles without clearing it, so one list can gather several sets. Each placed
// instance contributes the entities found under its target node that have a positive exclusion
// radius.
void AddTileInstanceSetGrassExclusions(const CTileInstanceSet* set, CUtlVector<OrraGrassExclusion_t>* circles)
{
	if (!set || !circles)
		return;
	for (int32 i = 0; i < set->GetInstanceCount(); ++i)
	{
		CMapPrefabSubInstance* instance = set->GetInstance(i);
		if (!instance)
			continue;
		CMapInstancePath path;
		// The path starts at this instance so that the entity's transform is taken through this
		// placement. Two instances of one target thus give circles at their own positions.
		path.AddToTail(instance);
		CMapNode* target = instance->GetTargetNode();
		if (!target)
			continue;
		CUtlVector<CMapNode*> entities;
		target->CollectDescendants(&entities, "CMapGameDataNode", kOrraGrassExclusionWalkFlags,
			MAPNODE_ORDER_PARENT_FIRST);
		for (CMapNode* node : entities)
		{
			// The cast relies on the walk above having asked for this class by name.
			const float radius = static_cast<CMapGameDataNode*>(node)->GetKeyValueFloat("grass_exclusion_radius", 0.0f);
			// Written as a negated test so that a radius that is not a number is skipped along
			// with zero, negative and absent ones.
			if (!(radius > 0.0f))
				continue;
			matrix3x4_t world;
			path.GetNodeWorldTransform(node, world);
			const Vector position = Matrix3x4TransformPoint(world, Vector(0.0f, 0.0f, 0.0f));
			// The radius is kept squared because the sampler compares squared distances: 48 is
			// stored as 2304, and a point exactly 48 away keeps its grass.
			circles->AddToTail(OrraGrassExclusion_t{position.x, position.y, radius * radius});
		}
	}
}

// Fills all 25 entries with indices into the grid-wide object lattice, five per row, or with -1
// throughout for an invalid cell.
void CMapOrraTileGrid::GetCellObjectPoints(int cell, int out[25]) const
{
	const CTileGridData& grid = GetGridData();
	if (!grid.IsValidCellIndex(cell))
	{
		for (int k = 0; k < 25; ++k)
			out[k] = -1;
		return;
	}
	int x = 0, y = 0;
	grid.GetCellCoord(cell, &x, &y);
	// Four steps per cell plus a closing point. A grid 3 wide has 13 columns, so for cell (1, 0)
	// the entry i = 0, j = 1 is 4 + 13 * 1 = 17. Adjacent cells share the points on their common
	// edge.
	const int columns = 4 * grid.GetWidth() + 1;
	const int rows = 4 * grid.GetHeight() + 1;
	for (int j = 0; j <= 4; ++j)
	{
		for (int i = 0; i <= 4; ++i)
		{
			const int c = 4 * x + i;
			const int r = 4 * y + j;
			out[i + 5 * j] = c < columns && r < rows ? c + columns * r : -1;
		}
	}
}

// Null when the cell has no record or when its ground tile set, material set or parameters are not
// found. UpdateCellGrass uses the result unchecked, relying on SampleCellGrass having returned
// true for the same cell.
CTileSetGrassParameters* CMapOrraTileGrid::GetCellGrassParameters(int cell) const
{
	if (cell < 0 || cell >= m_CellRecords.Count())
		return nullptr;
	const OrraCell_t& record = m_CellRecords[cell];
	CMapTileSet* ground = GetTileSet(record.m_nTileSet, "Ground");
	CTileSetMaterialSet* materialSet = ground ? ground->GetMaterialSet(record.m_nMaterialSet) : nullptr;
	return materialSet ? materialSet->GetGrassParams() : nullptr;
}

// Gathers the circles of the cell's own instances and of its 25 object points. A point on a shared
// edge is met again from the neighbouring cell; the repeated circle changes nothing, as the
// sampler stops at the first one that covers a point.
void CMapOrraTileGrid::CollectGrassExclusions(int cell, CUtlVector<OrraGrassExclusion_t>* circles) const
{
	if (!GetGridData().IsValidCellIndex(cell))
		return;
	AddTileInstanceSetGrassExclusions(GetCellInstanceSet(cell), circles);
	int points[25];
	GetCellObjectPoints(cell, points);
	for (int point : points)
	{
		// The objects and their instance descriptions are separate lists, so the index must fit
		// both before either is read.
		if (point < 0 || point >= m_Objects.Count() || point >= m_ObjectInstanceDescs.Count())
			continue;
		if (m_ObjectInstanceDescs[point].m_bHidden || !OrraObjectHasPlacedKind(m_Objects[point]))
			continue;
		AddTileInstanceSetGrassExclusions(GetObjectInstanceSet(point), circles);
	}
}

bool CMapOrraTileGrid::SampleCellGrass(int cell, const CUtlVector<BlendVertex_t>& records,
	const CUtlVector<uint8>& pathWeights, const float pathLayerOpacity[3], bool transition,
	OrraGrassCellSamples_t* out) const
{
	const CTileGridData& grid = GetGridData();
	// The index is checked against the records before the hidden bit is read. Each false return
	// leaves out untouched.
	if (!grid.IsValidCellIndex(cell) || records.Count() < 81 || cell >= m_CellRecords.Count() ||
		(m_CellRecords[cell].m_nHidden & 1) != 0)
		return false;
	const CTileSetGrassParameters* params = GetCellGrassParameters(cell);
	if (!params)
		return false;

	CUtlVector<OrraGrassExclusion_t> circles;
	CollectGrassExclusions(cell, &circles);
	// A circle centred in an adjacent cell can reach over the border, so the neighbours' circles
	// count too. Negative entries are skipped.
	int neighbors[8];
	grid.GetCellNeighbors(cell, neighbors);
	for (int neighbor : neighbors)
	{
		if (neighbor >= 0)
			CollectGrassExclusions(neighbor, &circles);
	}

	OrraGrassCellInput_t input;
	input.m_nCell = cell;
	// The input only borrows the records, path weights and circles, so these must stay alive and
	// unresized until the sampling call below returns.
	input.m_pRecords = reinterpret_cast<const uint8*>(records.Base());
	input.m_pPathWeights = pathWeights.Base();
	input.m_nPathWeightCount = pathWeights.Count();
	for (int l = 0; l < 3; ++l)
		input.m_flPathLayerOpacity[l] = pathLayerOpacity[l];
	input.m_bTransition = transition;
	// The points are laid out along the world axes around the cell's centre; the centre itself is where the grid's
	// transform puts it, as the exclusion circles are in the world too.
	const Vec2D<float> center = grid.GetCellCenter(cell);
	matrix3x4_t gridToWorld;
	GetLocalMatrix(gridToWorld);
	const Vector worldCenter = Matrix3x4TransformPoint(gridToWorld, Vector(center.x, center.y, 0.0f));
	input.m_vCenter = Vec2D<float>(worldCenter.x, worldCenter.y);
	input.m_pParams = params;
	input.m_pExclusions = &circles;
	SampleOrraCellGrass(input, out);
	return true;
}
