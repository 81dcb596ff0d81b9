// Whole-mesh read and clean-up passes for the map builder, deformers and renderers: one position, normal, tangent
// and owning corner per rendered sample, snap points, grid snapping of positions, and texture-coordinate islands
// moved back by whole units towards the unit square.
#include <mapdoclib/meshes/dravikpolymesh.h>

#include <mathlib/matrix3x4.h>
#include <mathlib/vectorbasis.h>
#include <meshutils/meshoverlayutils.h>
#include <meshutils/polygonmeshuvislands.h>

#include <cmath>

namespace
{
// Sizes the two stack buffers in GatherCornerGeometry and is also the capacity handed to
// GetPatchPositions, so the buffers and that argument have to change together.
constexpr int kMaxPatchSamples = 289; // 17 x 17, level 5

// Only the rotation part of the transform is applied, since a direction must not pick up the
// translation; normalizing afterwards takes out any change of length the transform brought in.
Vector TurnAndNormalize(const matrix3x4_t& transform, const Vector& v)
{
	Vector out = VectorRotate(v, transform);
	NormalizeVectorInPlace(out);
	return out;
}
} // namespace

// Works in two passes over the corners: the first counts the output slots, the second fills them
// through one running cursor. Slot k therefore means the same sample in each output. Any output
// may be null, and earlier contents of the others are replaced.
void CDravikPolyMesh::GatherCornerGeometry(const HalfEdgeHandle_t* pCorners, int nCount, const matrix3x4_t& transform,
                                           CUtlVector<Vector>* pPositions, CUtlVector<Vector>* pNormals,
                                           CUtlVector<Vector4D>* pTangents, PolygonMeshHandleList_t* pCornersOut) const
{
	// A subdivided corner takes one slot per sample, any other corner exactly one. Sample counts
	// 0, 9, 0 give a total of 11: slot 0, slots 1 to 9, then slot 10.
	int nTotal = 0;
	for (int i = 0; i < nCount; ++i)
	{
		const int nSamples = GetSubdivisionSampleCount(pCorners[i]);
		nTotal += nSamples > 0 ? nSamples : 1;
	}
	if (pPositions)
		pPositions->SetCount(nTotal);
	if (pNormals)
		pNormals->SetCount(nTotal);
	if (pTangents)
		pTangents->SetCount(nTotal);
	if (pCornersOut)
		pCornersOut->SetCount(nTotal);

	// Streams are looked up only for the outputs asked for.
	const Vector* pVertexPositions =
	    pPositions
	        ? m_VertexData.GetStreamValues<Vector>(m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION))
	        : nullptr;
	const Vector* pCornerNormals =
	    pNormals
	        ? m_FaceVertexData.GetStreamValues<Vector>(m_FaceVertexData.GetStreamTable().GetStandardStream(PMSA_NORMAL))
	        : nullptr;
	const Vector4D* pCornerTangents = pTangents ? m_FaceVertexData.GetStreamValues<Vector4D>(
	                                                  m_FaceVertexData.GetStreamTable().GetStandardStream(PMSA_TANGENT))
	                                            : nullptr;
	// Record counts of the two tables, used below to reject indices that do not lie inside the
	// stream arrays.
	const int nVertexRecords = m_VertexData.GetElementCount();
	const int nCornerRecords = m_FaceVertexData.GetElementCount();

	Vector patchPositions[kMaxPatchSamples];
	Vector patchNormals[kMaxPatchSamples];
	int nCursor = 0;
	for (int i = 0; i < nCount; ++i)
	{
		const HalfEdgeHandle_t hCorner = pCorners[i];
		const int nSamples = GetSubdivisionSampleCount(hCorner);
		if (nSamples > 0)
		{
			// The patch positions are fetched even when the caller wants only normals, because
			// ComputePatchNormals works from them.
			const int nGrid = GetPatchPositions(hCorner, nullptr, patchPositions, kMaxPatchSamples);
			// Normals are computed only from a complete grid. The fill below tests the same
			// equality, so patchNormals is not read when it was not written for this corner.
			if (pNormals && nGrid == nSamples)
				ComputePatchNormals(hCorner, patchPositions, nGrid, nullptr, patchNormals);
			for (int k = 0; k < nSamples; ++k)
			{
				// Samples past the ones delivered fall back to the local origin, which the
				// transform then turns into its own translation.
				const bool bHave = k < nGrid;
				if (pPositions)
					(*pPositions)[nCursor + k] =
					    Matrix3x4TransformPoint(transform, bHave ? patchPositions[k] : Vector(0.0f, 0.0f, 0.0f));
				if (pNormals)
					(*pNormals)[nCursor + k] =
					    nGrid == nSamples ? TurnAndNormalize(transform, patchNormals[k]) : Vector(0.0f, 0.0f, 0.0f);
				if (pCornersOut)
					(*pCornersOut)[nCursor + k] = hCorner;
			}
			// Advances by the count from the first pass, not by nGrid, so later corners keep their
			// slots even if the patch delivered fewer positions.
			nCursor += nSamples;
			continue;
		}

		// Normals and tangents are indexed by corner record, positions by the record of the
		// corner's vertex. Corners meeting at one vertex thus share a position but can differ in
		// normal and tangent.
		const int nRecord = GetFaceVertexDataIndex(hCorner);
		const bool bCorner = nRecord >= 0 && nRecord < nCornerRecords;
		if (pPositions)
		{
			const int nVertex = GetVertexDataIndex(GetHalfEdgeVertex(hCorner));
			const Vector p = pVertexPositions && nVertex >= 0 && nVertex < nVertexRecords ? pVertexPositions[nVertex]
			                                                                              : Vector(0.0f, 0.0f, 0.0f);
			(*pPositions)[nCursor] = Matrix3x4TransformPoint(transform, p);
		}
		// A missing normal stays a zero vector and skips the normalizing step, so callers can tell
		// it from a real direction.
		if (pNormals)
			(*pNormals)[nCursor] = pCornerNormals && bCorner ? TurnAndNormalize(transform, pCornerNormals[nRecord])
			                                                 : Vector(0.0f, 0.0f, 0.0f);
		if (pTangents)
		{
			Vector4D tangent(0.0f, 0.0f, 0.0f, 0.0f);
			if (pCornerTangents && bCorner)
			{
				const Vector4D& stored = pCornerTangents[nRecord];
				const Vector turned = TurnAndNormalize(transform, Vector(stored.x, stored.y, stored.z));
				// Only x, y and z form a direction and are turned; w is carried over as stored.
				tangent = Vector4D(turned.x, turned.y, turned.z, stored.w);
			}
			(*pTangents)[nCursor] = tangent;
		}
		if (pCornersOut)
			(*pCornersOut)[nCursor] = hCorner;
		++nCursor;
	}
}

void CDravikPolyMesh::GatherAllCornerGeometry(const matrix3x4_t& transform, CUtlVector<Vector>* pPositions,
                                              CUtlVector<Vector>* pNormals, CUtlVector<Vector4D>* pTangents,
                                              PolygonMeshHandleList_t* pCornersOut) const
{
	// The owner list of the corner table serves as the corner list, so output follows record
	// order. While no corner is subdivided, slot i belongs to record i.
	const CUtlVector<ComponentHandleWithListPointer_t>& owners = m_FaceVertexData.m_Owners;
	GatherCornerGeometry(owners.Base(), owners.Count(), transform, pPositions, pNormals, pTangents, pCornersOut);
}

void CDravikPolyMesh::GatherFaceCornerGeometry(const FaceHandle_t* pFaces, int nCount, const matrix3x4_t& transform,
                                               CUtlVector<Vector>* pPositions, CUtlVector<Vector>* pNormals,
                                               CUtlVector<Vector4D>* pTangents,
                                               PolygonMeshHandleList_t* pCornersOut) const
{
	PolygonMeshHandleList_t corners;
	GetFacesHalfEdges(pFaces, nCount, corners);
	GatherCornerGeometry(corners.Base(), corners.Count(), transform, pPositions, pNormals, pTangents, pCornersOut);
}

// Appends to points without clearing it, so one list can collect from several calls. Vertex
// positions are added whatever the flags say; bit 2 adds the face centres.
void CDravikPolyMesh::CollectSnapPoints(int nFlags, const matrix3x4_t& transform,
                                        CUtlVector<DravikSnapPoint_t>& points) const
{
	const PolygonMeshStreamId_t positionId = m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
	if (const Vector* pPositions = m_VertexData.GetStreamValues<Vector>(positionId))
	{
		const int nPositions = m_VertexData.GetElementCount();
		points.EnsureCapacity(points.Count() + nPositions);
		for (int i = 0; i < nPositions; ++i)
			points.AddToTail(DravikSnapPoint_t{2, Matrix3x4TransformPoint(transform, pPositions[i])});
	}
	if (nFlags & 2)
	{
		points.EnsureCapacity(points.Count() + GetFaceCount());
		for (FaceHandle_t hFace = m_Topology.GetNextFace(InvalidFaceHandle()); hFace.HasIndex();
		     hFace = m_Topology.GetNextFace(hFace))
		{
			Vector center;
			// A face whose centre cannot be found adds no point, so the capacity reserved above is
			// an upper bound.
			if (GetFaceCenter(hFace, transform, center))
				points.AddToTail(DravikSnapPoint_t{2, center});
		}
	}
}

void CDravikPolyMesh::SnapPositionsToGrid(float flGridSize, bool bOnlyVerticesWithEdges)
{
	const PolygonMeshStreamId_t positionId = m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
	// The type is checked before the write begins, which makes the cast to Vector below valid and
	// leaves no write open on this early return.
	if (GetStreamDataType(positionId) != POLYGONMESH_DATA_VEC3)
		return;
	void* pValues = nullptr;
	if (!BeginStreamWrite(m_VertexData, positionId, &pValues))
		return;
	Vector* pPositions = static_cast<Vector*>(pValues);
	const int nPositions = m_VertexData.GetElementCount();

	PolygonMeshHandleList_t vertices;
	if (bOnlyVerticesWithEdges)
	{
		// Going through the edges leaves out vertices that no edge uses; the other branch takes
		// the owner of every vertex record.
		PolygonMeshHandleList_t edges;
		GetAllEdges(edges);
		ConvertEdgesToVertices(edges.Base(), edges.Count(), vertices);
	}
	else
	{
		vertices.CopyArray(m_VertexData.m_Owners.Base(), m_VertexData.m_Owners.Count());
	}
	// Rounds to the nearest multiple, halves upwards: with a grid of 8, 13 becomes 16 and -12
	// becomes -8. The grid size is a divisor and must not be zero.
	auto snap = [flGridSize](float c) { return std::floor(c / flGridSize + 0.5f) * flGridSize; };
	for (const VertexHandle_t& hVertex : vertices)
	{
		const int nRecord = GetVertexDataIndex(hVertex);
		if (nRecord < 0 || nRecord >= nPositions)
			continue;
		Vector& p = pPositions[nRecord];
		p = Vector(snap(p.x), snap(p.y), snap(p.z));
	}
	// Closes the write begun above; no path returns between the two calls.
	EndStreamWrite(m_VertexData, positionId);
}

void CDravikPolyMesh::RecentreTexcoordIslands()
{
	CUtlVector<int> sets;
	GetTexcoordSets(sets);
	for (int nSet : sets)
	{
		const PolygonMeshStreamId_t streamId = GetTexcoordStreamId(nSet);
		CUtlVector<CUtlVector<FaceHandle_t>> islands;
		// Islands are found anew for each set, because the same faces can be joined in one set and
		// split in another.
		GroupAllFacesIntoUVIslands(streamId, this, 0, islands);
		for (const CUtlVector<FaceHandle_t>& island : islands)
		{
			// This one corner list drives both the read and the write back, so each changed
			// coordinate returns to the corner it came from.
			PolygonMeshHandleList_t corners;
			GetFacesHalfEdges(island.Base(), island.Count(), corners);
			CUtlVector<Vector2D> texcoords;
			if (!::GetFaceVertexStreamValues(streamId, this, corners, texcoords))
				continue;
			// Changes the coordinates in place, with the whole island passed in one call so that
			// its corners are handled together.
			RecentreTextureCoordinates(texcoords.Count(), texcoords.Base());
			SetFaceVertexStreamValues(streamId, this, corners, texcoords);
		}
	}
}
