// Welding the seams between the baked meshes of neighbouring cells: the open-edge vertices of one mesh that lie
// within the weld radius of another mesh's open-edge vertices meet at their midpoint, so the compile sees no cracks.
#include <mapdoclib/tiles/maporratilegridbake.h>

#include <mapdoclib/meshes/mapmesh.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/vertexkdtree.h>

namespace
{
// The vertices of a mesh's open edges (first-seen order, no repeats) and their positions through its local matrix.
void CollectOpenEdgeVertices(CDravikPolyMesh& mesh, const matrix3x4_t& local, PolygonMeshHandleList_t* vertices,
	CUtlVector<Vector>* positions)
{
	PolygonMeshHandleList_t edges;
	mesh.GetOpenEdges(edges);
	PolygonMeshHandleList_t all;
	mesh.ConvertEdgesToVertices(edges.Base(), edges.Count(), all);
	for (int i = 0; i < all.Count(); ++i)
	{
		if (vertices->Find(all[i]) >= 0)
			continue;
		vertices->AddToTail(all[i]);
		Vector position;
		mesh.GetVertexPosition(all[i], local, position);
		positions->AddToTail(position);
	}
}

void CollectMeshesAtOrBelow(const CUtlVector<CMapNode*>& nodes, CUtlVector<CMapNode*>* meshes)
{
	for (CMapNode* node : nodes)
	{
		if (!node)
			continue;
		if (node->IsKindOfMapClass("CMapMesh"))
			meshes->AddToTail(node);
		node->CollectDescendants(meshes, "CMapMesh", MAPNODE_FILTER_KIND_OF_CLASS, MAPNODE_ORDER_PARENT_FIRST);
	}
}
} // namespace

int WeldMeshPair(CMapMesh* a, CMapMesh* b, float radius)
{
	if (!a || !b || a == b || !(radius > 0.0f))
		return 0;
	matrix3x4_t localA, localB, inverseA, inverseB;
	a->GetLocalMatrix(localA);
	b->GetLocalMatrix(localB);
	a->GetInverseLocalMatrix(inverseA);
	b->GetInverseLocalMatrix(inverseB);

	PolygonMeshHandleList_t verticesA, verticesB;
	CUtlVector<Vector> positionsA, positionsB;
	CollectOpenEdgeVertices(a->GetMesh(), localA, &verticesA, &positionsA);
	CollectOpenEdgeVertices(b->GetMesh(), localB, &verticesB, &positionsB);
	if (verticesA.Count() == 0 || verticesB.Count() == 0)
		return 0;

	CVertexKDTree tree;
	tree.BuildMidpoint(&positionsB.Base()->x, positionsB.Count(), 3);
	const float radiusSq = radius * radius;
	int welded = 0;
	CUtlVector<int> found;
	for (int i = 0; i < verticesA.Count(); ++i)
	{
		const Vector& p = positionsA[i];
		const float boxMin[3] = {p.x - radius, p.y - radius, p.z - radius};
		const float boxMax[3] = {p.x + radius, p.y + radius, p.z + radius};
		tree.FindVertsInBox(boxMin, boxMax, found);
		// Of the vertices strictly inside the radius, the last one the search returns.
		int partner = -1;
		for (int row : found)
		{
			if ((positionsB[row] - p).LengthSqr() < radiusSq)
				partner = row;
		}
		if (partner < 0)
			continue;
		const Vector middle = (p + positionsB[partner]) * 0.5f;
		PolygonMeshHandleList_t one;
		CUtlVector<Vector> at;
		at.AddToTail(middle);
		one.AddToTail(verticesA[i]);
		a->GetMesh().SetVertexPositions(one, inverseA, at);
		one[0] = verticesB[partner];
		b->GetMesh().SetVertexPositions(one, inverseB, at);
		++welded;
	}
	return welded;
}

int WeldMeshSeams(const CUtlVector<CMapNode*>& a, const CUtlVector<CMapNode*>& b, float radius)
{
	CUtlVector<CMapNode*> meshesA, meshesB;
	CollectMeshesAtOrBelow(a, &meshesA);
	CollectMeshesAtOrBelow(b, &meshesB);
	int welded = 0;
	for (CMapNode* meshA : meshesA)
	{
		for (CMapNode* meshB : meshesB)
			welded += WeldMeshPair(static_cast<CMapMesh*>(meshA), static_cast<CMapMesh*>(meshB), radius);
	}
	return welded;
}
