// Faces coming into being: a face over new vertices at given positions, the test that a face's polygon cuts into
// triangles, the first texture axes of new faces, the weld of all vertices and the handle-table walks.
#include <mapdoclib/meshes/dravikmeshtexturealgorithm.h>
#include <mapdoclib/meshes/dravikpolymesh.h>

#include <mathlib/geometryqueries.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmeshedit.h>
#include <meshutils/polygonmeshtexcoordsets.h>
#include <meshutils/triangulatepolygon.h>

namespace
{
constexpr int INLINE_CORNERS = 64;

// Lists the texture-coordinate sets an argument selects: 0 or 1 when present, 3 every present set.
void CollectTexcoordSets(const CPolygonMesh& mesh, int nSet, CUtlVector<int>& out)
{
	if (nSet == 3)
		mesh.GetTexcoordSets(out);
	else if ((nSet == 0 || nSet == 1) && mesh.HasTexcoordSet(nSet))
		out.AddToTail(nSet);
}

PolygonMeshStreamId_t FaceStream(const CPolygonMesh& mesh, int nStandardAttribute)
{
	return mesh.m_FaceData.GetStreamTable().GetStandardStream(nStandardAttribute);
}
} // namespace

namespace
{
// Matrix3x4TransformPoint through the identity, the same products and sums in the same order with the matrix's
// entries written in: the sums with zero products still run, as they decide the signs of zeros and carry an infinity
// or a NaN of another coordinate, so the point comes out with the bits the call gives.
Vector TransformPointThroughIdentity(const Vector& p)
{
	return {1.0f * p.x + 0.0f * p.y + 0.0f * p.z + 0.0f, 0.0f * p.x + 1.0f * p.y + 0.0f * p.z + 0.0f,
	        0.0f * p.x + 0.0f * p.y + 1.0f * p.z + 0.0f};
}

// The face's ring of positions (through the identity, as CopyFaceVertexPositions writes them) in one walk of the
// records; false when the ring does not close within the inline corners or a record does not resolve, where the
// counted walk and the copy decide instead.
bool GatherInlineRing(const CPolygonMesh& mesh, const FaceHandle_t& hFace, Vector* pOut, int& nCount)
{
	const CPolygonMeshComponentData& vertices = mesh.m_VertexData;
	const PolygonMeshStreamId_t positionId = vertices.GetStreamTable().GetStandardStream(PMSA_POSITION);
	if (positionId == POLYGONMESH_INVALID_STREAM || GetStreamDataType(positionId) != POLYGONMESH_DATA_VEC3)
		return false;
	const Vector* pPositions = vertices.GetStreamValues<Vector>(positionId);
	if (!pPositions)
		return false;
	const int nPositions = vertices.m_Vec3.m_nCount;
	const CHalfEdgeMesh& topology = mesh.m_Topology;
	const HalfEdgeHandle_t hFirst = topology.GetFaceHalfEdge(hFace);
	HalfEdgeHandle_t h = hFirst;
	for (nCount = 0; nCount < INLINE_CORNERS;)
	{
		const HalfEdge_t* pRecord = topology.m_HalfEdges.Get(h);
		if (!pRecord)
			return false;
		const Vertex_t* pVertex = topology.m_Vertices.Get(pRecord->m_hVertex);
		const bool bResolves = pVertex && pVertex->m_nData >= 0 && pVertex->m_nData < nPositions;
		pOut[nCount++] =
		    bResolves ? TransformPointThroughIdentity(pPositions[pVertex->m_nData]) : Vector(0.0f, 0.0f, 0.0f);
		h = pRecord->m_hNext;
		if (h == hFirst)
			return true;
	}
	return false;
}

// The quad cutter's own test of a usable split, for both splits at once: every triangle and the diagonal of each
// split at least this long squared (the cutter's degeneracy limit, written here with the same bits).
constexpr float kQuadDegenerateSqr = 1e-14f;

// True when the quad cutter surely produces both triangles: with both splits usable it always cuts, and the face
// normal only ranks the splits, so neither the normal nor the cut is needed. The differences and cross products are
// the cutter's, in its order, so each length matches its own to the bit; a NaN fails here and goes the long way.
bool QuadCutsWithEitherSplit(const Vector* p)
{
	const Vector e1 = p[1] - p[0], e2 = p[2] - p[0], e3 = p[3] - p[0];
	const Vector diagonalB = p[3] - p[1];
	return e1.Cross(e2).LengthSqr() >= kQuadDegenerateSqr && e2.Cross(e3).LengthSqr() >= kQuadDegenerateSqr &&
	       e2.LengthSqr() >= kQuadDegenerateSqr && e1.Cross(e3).LengthSqr() >= kQuadDegenerateSqr &&
	       (p[2] - p[1]).Cross(diagonalB).LengthSqr() >= kQuadDegenerateSqr &&
	       diagonalB.LengthSqr() >= kQuadDegenerateSqr;
}

bool TriangulatesFully(const Vector* pPositions, int nCount)
{
	// Box sides and most brush faces are quads that cut either way: no normal and no triangulation for them.
	if (nCount == 4 && QuadCutsWithEitherSplit(pPositions))
		return true;
	// A two-corner face expects no triangle and passes; fewer corners fail.
	const int nExpected = 3 * (nCount - 2);
	int nProduced = 0;
	if (nCount >= 3)
	{
		Vector normal;
		float flPlane = 0.0f;
		PolygonNormalAndArea(pPositions, nCount, normal, flPlane);
		// Only the count is wanted: the triangles of a face of a few corners go to a plain array.
		int32 inlineIndices[3 * INLINE_CORNERS];
		CUtlVector<int32> moreIndices;
		if (nExpected > 3 * INLINE_CORNERS)
			moreIndices.SetCount(nExpected);
		int32* pIndices = nExpected > 3 * INLINE_CORNERS ? moreIndices.Base() : inlineIndices;
		nProduced = TriangulatePolygon(pPositions, nCount, normal, pIndices, nExpected);
	}
	return nProduced == nExpected;
}
} // namespace

bool CanTriangulateFace(const CPolygonMesh& mesh, const FaceHandle_t& hFace)
{
	if (!mesh.m_Topology.IsFaceHandleValid(hFace))
		return false;
	// Nearly every face closes its ring in a few corners: one walk replaces the count and the copy. The walk writes
	// each point it counts, so the inline room is left unset.
	CUtlVectorFixedGrowable<Vector, INLINE_CORNERS> ring;
	ring.AddMultipleToTailUninitialized(INLINE_CORNERS);
	int nRing = 0;
	if (GatherInlineRing(mesh, hFace, ring.Base(), nRing))
		return TriangulatesFully(ring.Base(), nRing);
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	const int nCount = mesh.GetFaceVertexCount(hFace);
	CUtlVectorFixedGrowable<Vector, INLINE_CORNERS> positions;
	positions.SetCount(nCount > 0 ? nCount : 0);
	if (nCount > 0 && !mesh.CopyFaceVertexPositions(hFace, identity, positions.Base(), nCount))
		return false;
	return TriangulatesFully(positions.Base(), nCount);
}

FaceHandle_t CreateFace(CDravikPolyMesh& mesh, const Vector* pPositions, const Vector2D* pTexcoords, int nCount)
{
	CPolygonMeshScopedEdit edit(&mesh, "CreateFace");
	if (nCount < 3 || !pPositions)
		return InvalidFaceHandle();

	CUtlVectorFixedGrowable<VertexHandle_t, INLINE_CORNERS> vertices;
	vertices.SetCount(nCount);
	if (!mesh.AddVertices(nCount, vertices.Base()))
		return InvalidFaceHandle();

	FaceHandle_t hFace;
	PolygonMeshHandleList_t halfEdges;
	if (!mesh.AddFace(vertices.Base(), nCount, &hFace, &halfEdges) || !mesh.m_Topology.IsFaceHandleValid(hFace))
	{
		// The refused face's vertices would stay behind as isolated points of the mesh.
		for (const VertexHandle_t& hVertex : vertices)
			mesh.RemoveVertex(hVertex, true);
		return InvalidFaceHandle();
	}

	const PolygonMeshStreamId_t positionId = mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
	void* pValues = nullptr;
	if (GetStreamDataType(positionId) == POLYGONMESH_DATA_VEC3 &&
	    mesh.BeginStreamWrite(mesh.m_VertexData, positionId, &pValues))
	{
		Vector* pOut = static_cast<Vector*>(pValues);
		for (int i = 0; i < nCount; ++i)
		{
			const int nData = mesh.GetVertexDataIndex(vertices[i]);
			if (nData >= 0)
				pOut[nData] = pPositions[i];
		}
		mesh.EndStreamWrite(mesh.m_VertexData, positionId);
	}

	if (pTexcoords)
	{
		CUtlVector<int> sets;
		mesh.GetTexcoordSets(sets);
		for (int nSet : sets)
		{
			const PolygonMeshStreamId_t id = mesh.GetTexcoordStreamId(nSet);
			if (GetStreamDataType(id) != POLYGONMESH_DATA_VEC2 ||
			    !mesh.BeginStreamWrite(mesh.m_FaceVertexData, id, &pValues))
				continue;
			Vector2D* pOut = static_cast<Vector2D*>(pValues);
			for (int i = 0; i < nCount; ++i)
			{
				// The face's half-edge that arrives at vertex i holds corner i.
				const int nData = mesh.GetFaceVertexDataIndex(mesh.FindFaceHalfEdgeToVertex(vertices[i], hFace));
				if (nData >= 0)
					pOut[nData] = pTexcoords[i];
			}
			mesh.EndStreamWrite(mesh.m_FaceVertexData, id);
		}
	}

	if (CanTriangulateFace(mesh, hFace))
		return hFace;
	mesh.RemoveFace(hFace, true);
	return InvalidFaceHandle();
}

void InitializeFaceTextureParameters(CDravikPolyMesh& mesh, const PolygonMeshHandleList_t& faces, int nSet,
                                     const matrix3x4_t& nodeMatrix, const matrix3x4_t& transform,
                                     IPolyMeshTextureAlgorithmAxes& algorithm)
{
	CPolygonMeshScopedEdit edit(&mesh, "InitializeFaceTextureParameters");
	// Faces left out keep their axes: those of a postponed fit are made first.
	mesh.MakeDeferredTextureAxisFit();
	CUtlVector<int> sets;
	CollectTexcoordSets(mesh, nSet, sets);
	for (int nCurrent : sets)
	{
		const TexcoordSetAttributes_t& attributes = GetTexcoordSetAttributes(nCurrent);
		const PolygonMeshStreamId_t axisUId = FaceStream(mesh, attributes.m_nFirstAxis);
		const PolygonMeshStreamId_t axisVId = FaceStream(mesh, attributes.m_nSecondAxis);
		const PolygonMeshStreamId_t scaleId = FaceStream(mesh, attributes.m_nScale);
		void* pAxisU = nullptr;
		void* pAxisV = nullptr;
		void* pScale = nullptr;
		const bool bAxisU = GetStreamDataType(axisUId) == POLYGONMESH_DATA_VEC4 &&
		                    mesh.BeginStreamWrite(mesh.m_FaceData, axisUId, &pAxisU);
		const bool bAxisV = GetStreamDataType(axisVId) == POLYGONMESH_DATA_VEC4 &&
		                    mesh.BeginStreamWrite(mesh.m_FaceData, axisVId, &pAxisV);
		const bool bScale = GetStreamDataType(scaleId) == POLYGONMESH_DATA_VEC2 &&
		                    mesh.BeginStreamWrite(mesh.m_FaceData, scaleId, &pScale);

		matrix3x4_t combined, inverse;
		ConcatMatrices3x4(transform, nodeMatrix, combined);
		InvertAffineMatrix3x4(transform, inverse);
		// A set whose three face streams do not all open keeps its stored values.
		if (bAxisU && bAxisV && bScale)
		{
			Vector4D* pU = static_cast<Vector4D*>(pAxisU);
			Vector4D* pV = static_cast<Vector4D*>(pAxisV);
			Vector2D* pS = static_cast<Vector2D*>(pScale);
			for (const FaceHandle_t& hFace : faces)
			{
				const int nData = mesh.GetFaceDataIndex(hFace);
				if (nData < 0)
					continue;
				Vector u = VectorRotate(Vector(pU[nData].x, pU[nData].y, pU[nData].z), transform);
				Vector v = VectorRotate(Vector(pV[nData].x, pV[nData].y, pV[nData].z), transform);
				float shifts[2] = {pU[nData].w, pV[nData].w};
				float scales[2] = {pS[nData].x, pS[nData].y};
				algorithm.ComputeAxes(mesh, hFace, combined, nCurrent, u, v, shifts, scales);
				const Vector uBack = VectorRotate(u, inverse);
				const Vector vBack = VectorRotate(v, inverse);
				pU[nData] = Vector4D(uBack.x, uBack.y, uBack.z, shifts[0]);
				pV[nData] = Vector4D(vBack.x, vBack.y, vBack.z, shifts[1]);
				pS[nData] = Vector2D(scales[0], scales[1]);
			}
		}
		if (bScale)
			mesh.EndStreamWrite(mesh.m_FaceData, scaleId);
		if (bAxisV)
			mesh.EndStreamWrite(mesh.m_FaceData, axisVId);
		if (bAxisU)
			mesh.EndStreamWrite(mesh.m_FaceData, axisUId);
	}
	mesh.MarkFacesChanged(faces.Base(), faces.Count(), uint32(GetTexcoordSetChangeFlags(nSet)));
}

void CDravikPolyMesh::ComputeFaceTextureParameters(const PolygonMeshHandleList_t& faces, int nSet,
                                                   const matrix3x4_t& nodeMatrix, const matrix3x4_t& transform,
                                                   int nAxisMode, int nAxisFlags)
{
	CInitializeUsingComputeTextureAxes algorithm(nAxisMode, nAxisFlags, transform);
	InitializeFaceTextureParameters(*this, faces, nSet, nodeMatrix, transform, algorithm);
}

int CDravikPolyMesh::MergeAllVerticesWithinDistance(float flDistance)
{
	PolygonMeshHandleList_t vertices;
	m_Topology.GetAllVertices(vertices);
	return MergeVerticesWithinDistance(vertices, flDistance, false, true, nullptr);
}

FaceHandle_t CDravikPolyMesh::GetFirstFace() const
{
	return m_Topology.GetFirstFace();
}

HalfEdgeHandle_t CDravikPolyMesh::GetFirstHalfEdge() const
{
	return m_Topology.GetFirstHalfEdge();
}

FaceHandle_t CDravikPolyMesh::GetNextFace(const FaceHandle_t& hFace) const
{
	return hFace.HasIndex() ? m_Topology.GetNextFace(hFace) : InvalidFaceHandle();
}
