// The grid's side of the painted paths: which edges count, the parameters of a cell's tiles, the cell's shapes in
// world space and the ground-normal probe that keeps paths off steep ground.
#include <mapdoclib/tiles/maporratilegrid.h>

#include <mapdoclib/meshes/dravikmeshhittest.h>
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/tiles/orratilepaths.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vectorbasis.h>
#include <plinth0/strtools_math.h>

namespace
{
// Query flags of the ground probe's trace.
constexpr uint32 kOrraProbeTraceFlags = 0x2440;
// Distance in world units, along X and along Y, from the probed vertex to each of the four ray
// starts.
constexpr float kOrraProbeOffset = 10.0f;

bool IsOrraPathEdge(const CUtlVector<uint8>& edges, int edge)
{
	// The grid lookups return -1 for an edge that does not exist; the range test turns that into
	// "no path", so callers need not filter.
	return edge >= 0 && edge < edges.Count() && (edges[edge] & kOrraEdgePath) != 0;
}

bool HasOrraWater(const CUtlVector<OrraVertex_t>& vertices, int vertex)
{
	return vertex >= 0 && vertex < vertices.Count() && vertices[vertex].m_nWater != 0;
}

// The nearest hit of a world ray on one mesh node placed by the matrix: fraction and world normal.
bool TraceOrraProbeMesh(CMapMeshBase* node, const matrix3x4_t& meshToWorld, const Vector& start, const Vector& delta,
	float* fraction, Vector* normal)
{
	matrix3x4_t worldToMesh;
	// A placement that cannot be inverted, such as one with zero scale, counts as a miss.
	if (!InvertMatrix3x4General(meshToWorld, worldToMesh))
		return false;
	const Vector localStart = Matrix3x4TransformPoint(worldToMesh, start);
	// The delta is transformed as a direction, without the translation, and is not normalised. Its
	// length follows the mesh's scale, so hit fractions of differently placed meshes remain
	// comparable.
	const Vector localDelta = Matrix3x4RotateVector(worldToMesh, delta);
	DravikMeshHitTestQuery_t query;
	query.m_nFlags = kOrraProbeTraceFlags;
	TraceRay_t& ray = query.m_Rays[query.m_Rays.AddToTail()];
	ray.m_vStart = Vector4D(localStart.x, localStart.y, localStart.z, 0.0f);
	ray.m_vDelta = Vector4D(localDelta.x, localDelta.y, localDelta.z, 0.0f);
	ray.m_vStartOffset = Vector4D(0.0f, 0.0f, 0.0f, 0.0f);
	if (!node->GetMesh().HitTestRays(query, node))
		return false;
	bool found = false;
	for (const DravikMeshHitRecord_t& hit : query.m_Hits)
	{
		// The fraction is both input and output: it holds the nearest hit so far, also from meshes
		// traced earlier. A false result therefore means nothing nearer was found, not that the
		// ray missed this mesh.
		if (hit.m_flFraction < *fraction)
		{
			*fraction = hit.m_flFraction;
			// Normals go through the inverse transpose; for the rigid and uniformly scaled tiles this is the rotation.
			Vector n = Matrix3x4RotateVector(meshToWorld, hit.m_vNormal);
			NormalizeVectorInPlace(n);
			*normal = n;
			found = true;
		}
	}
	return found;
}
} // namespace

// Fills one flag per side and returns how many are set. The early returns of 0 leave pathEdges
// unwritten, so a caller that reads the flags anyway has to initialise them first.
int CMapOrraTileGrid::CountPathEdges(int cell, bool pathEdges[4]) const
{
	if (!IsTilePathFixupEnabled())
		return 0;
	const CTileGridData& grid = GetGridData();
	if (!grid.IsValidCellIndex(cell))
		return 0;
	int edges[4];
	grid.GetCellEdges(cell, edges);
	int count = 0;
	for (int k = 0; k < 4; ++k)
	{
		bool counts = IsOrraPathEdge(m_Edges, edges[k]);
		// Water at either end cancels the path on the edge. The edge's vertices are looked up only
		// for edges that already count, on grids that have water.
		if (counts && m_bHasWater)
		{
			int ends[2];
			grid.GetEdgeVertices(edges[k], ends);
			if (HasOrraWater(m_Vertices, ends[0]) || HasOrraWater(m_Vertices, ends[1]))
				counts = false;
		}
		pathEdges[k] = counts;
		count += counts ? 1 : 0;
	}
	return count;
}

void CMapOrraTileGrid::GetPathParameters(const CUtlVector<CMapNode*>& tiles, CTileSetMaterialSet* defaultSet,
	CTileSetMaterialSet* cellSet, TilePathParameters_t* out) const
{
	// The defaults go in first because the material reader changes only what it finds. Tiles are
	// tried in order, those that are not meshes are skipped, and the first one whose materials
	// supply a falloff, opacity or width ends the search.
	GetDefaultTilePathParameters(out);
	if (!UseTilePathMaterialSettings())
		return;
	for (CMapNode* tile : tiles)
	{
		CMapMeshBase* mesh = dynamic_cast<CMapMeshBase*>(tile);
		if (mesh && ReadTilePathMaterialParameters(&mesh->GetMesh(), defaultSet, cellSet, out))
			return;
	}
}

void CMapOrraTileGrid::ComputePathWeights(int cell, const TilePathParameters_t& params, int pathEdgeCount,
	const bool pathEdges[4], const CUtlVector<Vector>& positions, const CUtlVector<Vector>& normals,
	CUtlVector<uint8>* weights)
{
	const CTileGridData& grid = GetGridData();
	// Each position needs a normal at the same index. On bad input the weights come back empty,
	// not zero filled, so callers can tell this from a cell without paths.
	if (!grid.IsValidCellIndex(cell) || normals.Count() < positions.Count())
	{
		weights->RemoveAll();
		return;
	}
	OrraCellPathGeometry_t geometry;
	geometry.m_flCellSizeX = grid.GetCellSize().x;
	int edges[4];
	grid.GetCellEdges(cell, edges);
	GetEdgeMidpoints(edges, 4, false, geometry.m_vEdgeMidpoints);
	int corners[4];
	grid.GetCellVertices(cell, corners);
	GetVertexWorldPositions(corners, 4, geometry.m_vCorners);
	for (int v = 0; v < 4; ++v)
	{
		// A corner on water takes no part. Its remaining fields stay unset, and
		// ComputeCellPathWeights checks this flag before reading them.
		geometry.m_bCornerUsed[v] = !(m_bHasWater && HasOrraWater(m_Vertices, corners[v]));
		if (!geometry.m_bCornerUsed[v])
			continue;
		int vertexEdges[4];
		grid.GetVertexEdges(corners[v], vertexEdges);
		int pathOnes[4];
		int count = 0;
		for (int e : vertexEdges)
		{
			// Vertices on the grid's border have fewer than four edges; the missing ones are -1
			// and fail this test.
			if (IsOrraPathEdge(m_Edges, e))
				pathOnes[count++] = e;
		}
		geometry.m_nCornerPathEdges[v] = count;
		// Only a three-way junction is drawn from its midpoints; a four-way one needs just the
		// corner position.
		if (count == 3)
			GetEdgeMidpoints(pathOnes, 3, false, geometry.m_vCornerPathMidpoints[v]);
	}
	ComputeCellPathWeights(geometry, params, pathEdgeCount, pathEdges, positions.Base(), normals.Base(),
		positions.Count(), weights);
}

int CMapOrraTileGrid::GetBlendVertexCells(int column, int row, int cells[4]) const
{
	return GetBlendVertexCellsOfGrid(GetGridData().GetWidth(), GetGridData().GetHeight(), column, row, cells);
}

// Drops four vertical rays around a blend vertex onto the tiles of the cells sharing it. Mode 1
// returns the steepest of the hit normals, other modes their normalised sum, which is the average
// direction.
Vector CMapOrraTileGrid::ProbeSurfaceNormal(int column, int row, const matrix3x4_t& gridTransform, int mode)
{
	const CTileGridData& grid = GetGridData();
	// Eight blend steps span a cell: with a cell size of 128, column 3 lies at 48 in grid space.
	const Vector local(column * grid.GetCellSize().x / 8.0f, row * grid.GetCellSize().y / 8.0f, 0.0f);
	const Vector centre = Matrix3x4TransformPoint(gridTransform, local);
	int cells[4];
	const int cellCount = GetBlendVertexCells(column, row, cells);

	// The tiles of the cells that share the vertex, each with its world placement.
	CUtlVector<CMapMeshBase*> meshes;
	CUtlVector<matrix3x4_t> placements;
	for (int c = 0; c < cellCount; ++c)
	{
		// Neighbours beyond the grid's border arrive as -1.
		if (cells[c] < 0)
			continue;
		CUtlVector<CMapNode*> nodes;
		CUtlVector<CMapInstancePath> paths;
		CollectCellCloneData(cells[c], &nodes, &paths);
		for (int n = 0; n < nodes.Count(); ++n)
		{
			if (CMapMeshBase* mesh = dynamic_cast<CMapMeshBase*>(nodes[n]))
			{
				matrix3x4_t m;
				SetIdentityMatrix3x4(m);
				// The paths run parallel to the nodes, so the same index must be used for both.
				// The same mesh can appear several times with different placements.
				paths[n].GetNodeWorldTransform(mesh, m);
				meshes.AddToTail(mesh);
				placements.AddToTail(m);
			}
		}
	}

	// Mode 1 starts straight up, so a later normal replaces it only by leaning further. The sum
	// has to start at zero. If all rays miss, these starting values are what reaches the final
	// normalise.
	Vector result = mode == 1 ? Vector(0.0f, 0.0f, 1.0f) : Vector(0.0f, 0.0f, 0.0f);
	static const float s_Offsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
	for (const auto& offset : s_Offsets)
	{
		const Vector start(centre.x + offset[0] * kOrraProbeOffset, centre.y + offset[1] * kOrraProbeOffset,
			g_flConfigMaxCoord);
		// The ray runs from the top of the coordinate range down to its bottom, hence twice the
		// maximum.
		const Vector delta(0.0f, 0.0f, -2.0f * g_flConfigMaxCoord);
		// Starts beyond the end of the ray, so that the first real hit replaces it. It is reset
		// for each ray but shared by all meshes of that ray.
		float fraction = 2.0f;
		Vector normal(0.0f, 0.0f, 1.0f);
		bool hit = false;
		// The |= form does not short-circuit: each mesh is traced even after a hit, because a
		// later one may lie higher.
		for (int m = 0; m < meshes.Count(); ++m)
			hit |= TraceOrraProbeMesh(meshes[m], placements[m], start, delta, &fraction, &normal);
		if (!hit)
			continue;
		if (mode == 1)
		{
			if (normal.z < result.z)
				result = normal;
		}
		else
		{
			result += normal;
		}
	}
	NormalizeVectorInPlace(result);
	return result;
}
