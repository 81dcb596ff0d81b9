// Welding the seams between the baked meshes of neighbouring cells: the open-edge vertices of one mesh that lie
// within the weld radius of another mesh's open-edge vertices meet at their midpoint, so the compile sees no cracks;
// the seam faces' normals there are merged and the paint tints of their corners averaged, so neither a shading nor
// a colour seam shows.
#include <mapdoclib/tiles/maporratilegridbake.h>

#include <mapdoclib/meshes/mapmesh.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vectorbasis.h>
#include <plinth0/vertexkdtree.h>

#include <algorithm>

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

// The face on the edge's side that has one (an open edge has one only), or an invalid handle.
FaceHandle_t FaceOfEdge(const CDravikPolyMesh& mesh, const HalfEdgeHandle_t& edge)
{
	HalfEdgeHandle_t first, second;
	mesh.GetEdgeHalfEdges(edge, &first, &second);
	const FaceHandle_t face = mesh.GetHalfEdgeFace(first);
	return mesh.GetTopology().IsFaceValid(face) ? face : mesh.GetHalfEdgeFace(second);
}

VertexHandle_t OtherEndOfEdge(const CDravikPolyMesh& mesh, const HalfEdgeHandle_t& edge, const VertexHandle_t& end)
{
	VertexHandle_t start, finish;
	mesh.GetEdgeVertices(edge, &start, &finish);
	return start == end ? finish : start;
}

// The face-vertex record of the face's corner at the vertex, or -1.
int FaceCornerRecord(const CDravikPolyMesh& mesh, const FaceHandle_t& face, const VertexHandle_t& vertex)
{
	PolygonMeshHandleList_t incoming;
	mesh.GetVerticesIncomingHalfEdges(&vertex, 1, incoming);
	for (int i = 0; i < incoming.Count(); ++i)
	{
		if (mesh.GetHalfEdgeFace(incoming[i]) == face)
			return mesh.GetFaceVertexDataIndex(incoming[i]);
	}
	return -1;
}

Vector WorldNormal(const matrix3x4_t& matrix, const Vector& normal)
{
	Vector out = Matrix3x4RotateVector(matrix, normal);
	NormalizeVectorInPlace(out);
	return out;
}

// The seam faces of a welded pair share one normal at the welded vertex, so no shading crease shows along the seam:
// each edge of a at u pairs with the first edge of b at v whose far end lies within the radius of its own. A hard
// edge on either side keeps the crease, and so do faces that meet at a sharper angle than either mesh smooths over,
// unless both edges are marked soft.
void MergeSeamNormals(CMapMesh* nodeA, const VertexHandle_t& u, const matrix3x4_t& localA, const matrix3x4_t& inverseA,
	CMapMesh* nodeB, const VertexHandle_t& v, const matrix3x4_t& localB, const matrix3x4_t& inverseB, float radius)
{
	CDravikPolyMesh& a = nodeA->GetMesh();
	CDravikPolyMesh& b = nodeB->GetMesh();
	const PolygonMeshStreamId_t idA = a.GetFaceVertexData().GetStreamTable().GetStandardStream(PMSA_NORMAL);
	const PolygonMeshStreamId_t idB = b.GetFaceVertexData().GetStreamTable().GetStandardStream(PMSA_NORMAL);
	if (idA == POLYGONMESH_INVALID_STREAM || idB == POLYGONMESH_INVALID_STREAM ||
		GetStreamDataType(idA) != POLYGONMESH_DATA_VEC3 || GetStreamDataType(idB) != POLYGONMESH_DATA_VEC3)
		return;
	PolygonMeshHandleList_t edgesA, edgesB;
	if (!a.GetTopology().GetVertexEdges(u, edgesA, VERTEXEDGES_ALL) ||
		!b.GetTopology().GetVertexEdges(v, edgesB, VERTEXEDGES_ALL))
		return;
	const float threshold = std::max(a.GetSmoothingAngleCosine(), b.GetSmoothingAngleCosine()) + 1e-5f;
	const float radiusSq = radius * radius;
	const int recordsA = a.GetFaceVertexData().GetElementCount();
	const int recordsB = b.GetFaceVertexData().GetElementCount();
	void* valuesA = nullptr;
	void* valuesB = nullptr;
	for (int i = 0; i < edgesA.Count(); ++i)
	{
		Vector farA;
		a.GetVertexPosition(OtherEndOfEdge(a, edgesA[i], u), localA, farA);
		int partner = -1;
		for (int j = 0; j < edgesB.Count() && partner < 0; ++j)
		{
			Vector farB;
			b.GetVertexPosition(OtherEndOfEdge(b, edgesB[j], v), localB, farB);
			if ((farB - farA).LengthSqr() <= radiusSq)
				partner = j;
		}
		if (partner < 0)
			continue;
		const int modeA = a.GetEdgeSmoothingMode(edgesA[i]);
		const int modeB = b.GetEdgeSmoothingMode(edgesB[partner]);
		if (modeA == DRAVIK_EDGE_HARD || modeB == DRAVIK_EDGE_HARD)
			continue;
		const FaceHandle_t faceA = FaceOfEdge(a, edgesA[i]);
		const FaceHandle_t faceB = FaceOfEdge(b, edgesB[partner]);
		if (!a.GetTopology().IsFaceValid(faceA) || !b.GetTopology().IsFaceValid(faceB))
			continue;
		if (modeA != DRAVIK_EDGE_SOFT || modeB != DRAVIK_EDGE_SOFT)
		{
			Vector faceNormalA, faceNormalB;
			a.ComputeFaceNormal(faceA, faceNormalA);
			b.ComputeFaceNormal(faceB, faceNormalB);
			if (!(DotProduct(WorldNormal(localA, faceNormalA), WorldNormal(localB, faceNormalB)) > threshold))
				continue;
		}
		const int cornerA = FaceCornerRecord(a, faceA, u);
		const int cornerB = FaceCornerRecord(b, faceB, v);
		if (cornerA < 0 || cornerA >= recordsA || cornerB < 0 || cornerB >= recordsB)
			continue;
		if (!valuesA && !a.BeginStreamWrite(a.GetFaceVertexData(), idA, &valuesA))
			break;
		if (!valuesB && !b.BeginStreamWrite(b.GetFaceVertexData(), idB, &valuesB))
			break;
		Vector* normalsA = static_cast<Vector*>(valuesA);
		Vector* normalsB = static_cast<Vector*>(valuesB);
		Vector shared = Matrix3x4RotateVector(localA, normalsA[cornerA]) + Matrix3x4RotateVector(localB, normalsB[cornerB]);
		NormalizeVectorInPlace(shared);
		normalsA[cornerA] = WorldNormal(inverseA, shared);
		normalsB[cornerB] = WorldNormal(inverseB, shared);
	}
	if (valuesB)
		b.EndStreamWrite(b.GetFaceVertexData(), idB);
	if (valuesA)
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
	struct WeldPair_t
	{
		int m_nA, m_nB;
	};
	CUtlVector<WeldPair_t> pairs;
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
		if (partner >= 0)
			pairs.AddToTail(WeldPair_t{i, partner});
	}

	// Every move first: moving a vertex makes its mesh derive the normals of the faces around it again, which would
	// undo seam normals merged before it. A pair that already meets (a seam welded from its other side) moves nothing.
	constexpr float kMetSq = 1e-10f;
	PolygonMeshHandleList_t movedA, movedB;
	CUtlVector<Vector> middles;
	for (const WeldPair_t& pair : pairs)
	{
		const Vector& p = positionsA[pair.m_nA];
		const Vector& q = positionsB[pair.m_nB];
		if ((p - q).LengthSqr() <= kMetSq)
			continue;
		movedA.AddToTail(verticesA[pair.m_nA]);
		movedB.AddToTail(verticesB[pair.m_nB]);
		middles.AddToTail((p + q) * 0.5f);
	}
	if (movedA.Count() > 0)
	{
		a->GetMesh().SetVertexPositions(movedA, inverseA, middles);
		b->GetMesh().SetVertexPositions(movedB, inverseB, middles);
	}
	for (const WeldPair_t& pair : pairs)
	{
		MergeSeamNormals(a, verticesA[pair.m_nA], localA, inverseA, b, verticesB[pair.m_nB], localB, inverseB, radius);
		AverageCornerTints(a->GetMesh(), verticesA[pair.m_nA], b->GetMesh(), verticesB[pair.m_nB]);
	}
	return pairs.Count();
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
