// Filling a mesh from a generator's output: geometry, one area per polygon, the grid, post-load, ladders and links.
#include <navlib/nav_mesh.h>

#include <navlib/navladder.h>

#include <cfloat>
#include <cmath>

// Rebuilds the mesh from a generator's output, discarding what it held before. Polygons become
// shared geometry first, then one area each, and the areas' boxes size the grid they are entered
// into. m_NavAreas[i] is paired with m_Polygons[i] in both later loops, so areas must not be
// added, dropped or reordered between them. Id lookup, the generator hook and post-load come next,
// and ladders and links are attached last, to finished areas.
void CNavMesh::BuildFromGeneratedData(const NavGeneratedMesh_t& generated, INavMeshGenerator& generator)
{
	m_GenParams = GetEffectiveParams(generator.GetGenerationParams());
	Reset();

	// Only vertices that some polygon uses count: one of them with non-default gravity is enough,
	// and the search then stops looking at further vertices.
	bool bGravityNeeded = false;
	for (const NavGeneratedPolygon_t& polygon : generated.m_Polygons)
	{
		for (int c = 0; c < polygon.m_nVertexCount && c < NavPolygon_t::MAX_VERTICES && !bGravityNeeded; ++c)
		{
			const int vertex = polygon.m_Vertices[c];
			if (vertex >= 0 && vertex < generated.m_VertexGravity.Count() &&
				!generated.m_VertexGravity[vertex].m_bIsDefault)
				bGravityNeeded = true;
		}
	}
	m_Geometry.BuildFromGeneratedGeometry(generated.m_Vertices, generated.m_VertexGravity, generated.m_Polygons,
		bGravityNeeded);
	m_MovableMeshes.RegisterMovableMeshes(generated.m_MovableMeshes);

	const int count = generated.m_Polygons.Count();
	m_NavAreas.EnsureCapacity(count);
	PreAllocateAreas(count);
	for (int i = 0; i < count; ++i)
		CreateArea(i, nullptr);

	m_bUnresolvedIDs = true;
	Vector2D boxMin(FLT_MAX, FLT_MAX), boxMax(-FLT_MAX, -FLT_MAX);
	for (int i = 0; i < m_NavAreas.Count(); ++i)
	{
		CNavArea* pArea = m_NavAreas[i];
		pArea->BuildFromGenerated(this, generated.m_Polygons[i]);
		const Vector& lo = pArea->GetMins();
		const Vector& hi = pArea->GetMaxs();
		if (lo.x <= hi.x && lo.y <= hi.y)
		{
			boxMin.x = std::fmin(boxMin.x, lo.x);
			boxMin.y = std::fmin(boxMin.y, lo.y);
			boxMax.x = std::fmax(boxMax.x, hi.x);
			boxMax.y = std::fmax(boxMax.y, hi.y);
		}
	}
	// With no usable box the minimum is still FLT_MAX, above the maximum, so the grid collapses to
	// the origin.
	if (boxMin.x > boxMax.x)
		boxMin = boxMax = Vector2D(0.0f, 0.0f);
	if (!SetGridExtents(m_Grid, boxMin, boxMax))
		Warning("CNavMesh::BuildFromGeneratedData - the generated areas span more than %lld grid cells.\n",
			static_cast<long long>(NavAreaGrid_t::MAX_CELLS));
	// A separate pass, because the grid's extents depend on the boxes of all areas.
	for (int j = 0; j < m_NavAreas.Count(); ++j)
		AddArea(m_NavAreas[j], generated.m_Polygons[j].m_nMovableMeshIndex, true);

	BuildDenseIDLookup();
	OnGeneratedAreasBuilt(generator);
	PostLoad(MAX_FILE_VERSION);

	m_Ladders.EnsureCapacity(generated.m_Ladders.Count());
	// Ladders name their areas by index into the mesh, so the areas must exist by now. With an
	// extra height of 0, a raised ladder top lands exactly on the highest of the nearest points of
	// its top areas.
	for (const NavGeneratedLadder_t& source : generated.m_Ladders)
	{
		CNavLadder* pLadder = new CNavLadder(this);
		SetupFromGenerated(*this, *pLadder, source.m_vTop, source.m_vBottom, source.m_flWidth, source.m_vFacing, 0.0f,
			source.m_Areas);
		m_Ladders.AddToTail(pLadder);
	}

	for (int i = 0; i < generator.GetLinkCount(); ++i)
	{
		const NavGeneratedLink_t& link = generator.GetLink(i);
		if (link.m_bSkip == 0)
			m_GeneratedLinks.AddToTail(link);
	}
	if (!m_bIsAnalyzed)
		Warning("The nav mesh needs a full nav_analyze\n");
}
