// Adapting faces to their displacement: the cage moves onto the displaced surface and the displacement samples
// are rewritten so that the surface the user sees stays exactly where it was.
#include "polygonmesh_internal.h"

#include <meshutils/polygonmeshedit.h>
#include <mathlib/matrix3x4.h>

#include <unordered_map>

using namespace PolygonMeshInternal;

namespace
{
// The frames of the faces around the vertices of one adaptation, each made once: a face's frame reads every corner
// of the face, and each of its vertices would otherwise make it afresh.
class CFaceFrames
{
public:
	const matrix3x4_t& Get(const CPolygonMesh& mesh, const FaceHandle_t& hFace)
	{
		const auto [it, bNew] = m_Frames.try_emplace(hFace.m_nHandle, matrix3x4_t{});
		if (bNew)
			mesh.ComputeFaceFrame(hFace, it->second, nullptr);
		return it->second;
	}

private:
	std::unordered_map<uint32, matrix3x4_t> m_Frames;
};

Vector DisplacedVertexPosition(const CPolygonMesh& mesh, const VertexHandle_t& hVertex, CFaceFrames* pFrames)
{
	const CHalfEdgeMesh& topology = mesh.m_Topology;
	const Vertex_t* pVertex = topology.m_Vertices.Get(hVertex);
	if (!pVertex)
		return Vector(0, 0, 0);
	int nPositions;
	const Vector* pPositions = GetPositions(mesh, &nPositions);
	if (!pPositions)
		return Vector(0, 0, 0);
	const PolygonMeshStreamId_t id = mesh.GetDisplacementStream();
	const CPolygonMeshDataPoolSet* pPools = mesh.m_FaceVertexData.GetPoolSet(POLYGONMESH_DATA_VEC3);
	const bool bHasDisplacement = id != POLYGONMESH_INVALID_STREAM && pPools && pPools->m_bUsed[GetStreamSlot(id)];
	const auto blockOf = [&](const HalfEdgeHandle_t& h) -> const Vector* {
		const int nRecord = mesh.GetFaceVertexDataIndex(h);
		if (!bHasDisplacement || !pPools->m_Blocks[GetStreamSlot(id)].IsValidIndex(nRecord))
			return nullptr;
		return static_cast<const Vector*>(pPools->m_Blocks[GetStreamSlot(id)][nRecord]);
	};

	// Turn around the vertex through the half-edges arriving at it: the first corner with a face gives the
	// surface, and among the corners with a face one that carries displacement is preferred, so a vertex
	// between a subdivided and a plain face moves onto the subdivided surface.
	HalfEdgeHandle_t hArriving = mesh.GetHalfEdgeOpposite(pVertex->m_hHalfEdge);
	const HalfEdgeHandle_t hStart = hArriving;
	HalfEdgeHandle_t hFirstWithFace, hDisplaced;
	const int nLimit = topology.GetHalfEdgeCount() + 1;
	for (int i = 0; i < nLimit && topology.IsHalfEdgeValid(hArriving); ++i)
	{
		if (topology.IsFaceHandleValid(mesh.GetHalfEdgeFace(hArriving)))
		{
			if (!hFirstWithFace.HasIndex())
				hFirstWithFace = hArriving;
			if (blockOf(hArriving))
			{
				hDisplaced = hArriving;
				break;
			}
		}
		hArriving = mesh.GetHalfEdgeOpposite(mesh.GetHalfEdgeNext(hArriving));
		if (hArriving == hStart)
			break;
	}
	if (!hFirstWithFace.HasIndex())
		return Vector(0, 0, 0);
	const Vector* pPosition = GetVertexPositionPtr(mesh, pPositions, nPositions, hVertex);
	Vector result = pPosition ? *pPosition : Vector(0, 0, 0);
	const Vector* pBlock = hDisplaced.HasIndex() ? blockOf(hDisplaced) : nullptr;
	if (!pBlock)
		return result;
	const FaceHandle_t hFace = mesh.GetHalfEdgeFace(hDisplaced);
	// A face whose corners cannot be read has no frame: its zero frame leaves the vertex where it is.
	matrix3x4_t own{};
	if (!pFrames)
		mesh.ComputeFaceFrame(hFace, own, nullptr);
	const matrix3x4_t& frame = pFrames ? pFrames->Get(mesh, hFace) : own;
	const Vector& d = pBlock[0];
	result += frame.GetColumn(0) * d.x + frame.GetColumn(1) * d.y + frame.GetColumn(2) * d.z;
	return result;
}
} // namespace

Vector CPolygonMesh::GetDisplacedVertexPosition(const VertexHandle_t& hVertex) const
{
	return DisplacedVertexPosition(*this, hVertex, nullptr);
}

void AdaptFacesToDisplacement(CPolygonMesh* pMesh, const FaceHandle_t* pFaces, int nFaceCount)
{
	CPolygonMesh& mesh = *pMesh;
	CPolygonMeshScopedEdit edit(pMesh, "AdaptFacesToDisplacement", false, true);
	edit.GetRecord().SetFlags(1);

	PolygonMeshHandleList_t vertices, faces;
	mesh.ConvertFacesToVertices(pFaces, nFaceCount, vertices);
	mesh.ConvertVerticesToFaces(vertices.Base(), vertices.Count(), faces);

	// Capture the displaced surface of every corner around the vertices before anything moves, in one buffer.
	struct Corner_t
	{
		HalfEdgeHandle_t m_hCorner;
		int m_nFirst;
		int m_nCount;
	};
	int nTotal = 0;
	for (const FaceHandle_t& hFace : faces)
	{
		const int nSamples = GetSubdivisionBlockValueCount(mesh.GetFaceSubdivisionLevel(hFace));
		nTotal += mesh.GetFaceVertexCount(hFace) * (nSamples > 0 ? nSamples : 1);
	}
	CUtlVector<Vector> captured;
	captured.SetCount(nTotal);
	CUtlVector<Corner_t> corners;
	PolygonMeshHandleList_t halfEdges;
	int nCursor = 0;
	for (const FaceHandle_t& hFace : faces)
	{
		mesh.GetFaceHalfEdges(hFace, halfEdges);
		for (const HalfEdgeHandle_t& h : halfEdges)
		{
			const int nCount = mesh.GetPatchPositions(h, nullptr, captured.Base() + nCursor, nTotal - nCursor);
			corners.AddToTail({h, nCursor, nCount});
			nCursor += nCount;
		}
	}

	CUtlVector<Vector> moved;
	moved.SetCount(vertices.Count());
	CFaceFrames frames;
	for (int i = 0; i < vertices.Count(); ++i)
		moved[i] = DisplacedVertexPosition(mesh, vertices[i], &frames);

	const PolygonMeshStreamId_t positionId = mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
	void* pStream = nullptr;
	const bool bOpen = positionId != POLYGONMESH_INVALID_STREAM && GetStreamDataType(positionId) == POLYGONMESH_DATA_VEC3 &&
		mesh.BeginStreamWrite(mesh.m_VertexData, positionId, &pStream);
	if (bOpen)
	{
		for (int i = 0; i < vertices.Count(); ++i)
		{
			const int d = mesh.GetVertexDataIndex(vertices[i]);
			if (d >= 0 && d < mesh.m_VertexData.GetElementCount())
				static_cast<Vector*>(pStream)[d] = moved[i];
		}
	}
	mesh.MarkFacesAroundVerticesChanged(vertices.Base(), vertices.Count(), 4);
	for (const Corner_t& corner : corners)
	{
		if (corner.m_nCount > 0)
			mesh.SetPatchDisplacementFromPositions(corner.m_hCorner, captured.Base() + corner.m_nFirst, corner.m_nCount);
	}
	if (bOpen)
		mesh.EndStreamWrite(mesh.m_VertexData, positionId);
}
