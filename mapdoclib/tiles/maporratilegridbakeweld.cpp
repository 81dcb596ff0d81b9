// Welding the seams between the baked meshes of neighbouring cells: the open-edge vertices of one mesh that lie
// within the weld radius of another mesh's open-edge vertices meet at their midpoint, so the compile sees no cracks,
// and the paint tints of their corners are averaged so no colour seam shows.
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

// The face-vertex records of the corners at a vertex (its incoming half-edges that belong to a face).
void CollectCornerRecords(const CDravikPolyMesh& mesh, const VertexHandle_t& vertex, CUtlVector<int>* records)
{
	PolygonMeshHandleList_t incoming;
	mesh.GetVerticesIncomingHalfEdges(&vertex, 1, incoming);
	for (int i = 0; i < incoming.Count(); ++i)
	{
		const int record = mesh.GetFaceVertexDataIndex(incoming[i]);
		if (record >= 0 && record < mesh.GetFaceVertexData().GetElementCount())
			records->AddToTail(record);
	}
}

// The paint tint of every corner at u in a and at v in b becomes their average; nothing unless both meshes carry
// the four-float tint stream.
void AverageCornerTints(CDravikPolyMesh& a, const VertexHandle_t& u, CDravikPolyMesh& b, const VertexHandle_t& v)
{
	const PolygonMeshStreamId_t idA = a.GetFaceVertexData().FindStream("VertexPaintTintColor", 0);
	const PolygonMeshStreamId_t idB = b.GetFaceVertexData().FindStream("VertexPaintTintColor", 0);
	if (idA == POLYGONMESH_INVALID_STREAM || idB == POLYGONMESH_INVALID_STREAM ||
		GetStreamDataType(idA) != POLYGONMESH_DATA_VEC4 || GetStreamDataType(idB) != POLYGONMESH_DATA_VEC4)
		return;
	CUtlVector<int> recordsA, recordsB;
	CollectCornerRecords(a, u, &recordsA);
	CollectCornerRecords(b, v, &recordsB);
	const int count = recordsA.Count() + recordsB.Count();
	if (count == 0)
		return;
	void* valuesA = nullptr;
	void* valuesB = nullptr;
	if (!a.BeginStreamWrite(a.GetFaceVertexData(), idA, &valuesA))
		return;
	if (!b.BeginStreamWrite(b.GetFaceVertexData(), idB, &valuesB))
	{
		a.EndStreamWrite(a.GetFaceVertexData(), idA);
		return;
	}
	Vector4D* tintsA = static_cast<Vector4D*>(valuesA);
	Vector4D* tintsB = static_cast<Vector4D*>(valuesB);
	Vector4D sum(0.0f, 0.0f, 0.0f, 0.0f);
	for (int record : recordsA)
		sum = sum + tintsA[record];
	for (int record : recordsB)
		sum = sum + tintsB[record];
	const Vector4D mean = sum * (1.0f / float(count));
	for (int record : recordsA)
		tintsA[record] = mean;
	for (int record : recordsB)
		tintsB[record] = mean;
	b.EndStreamWrite(b.GetFaceVertexData(), idB);
	a.EndStreamWrite(a.GetFaceVertexData(), idA);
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
		AverageCornerTints(a->GetMesh(), verticesA[i], b->GetMesh(), verticesB[partner]);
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
