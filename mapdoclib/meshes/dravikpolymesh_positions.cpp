// The position writers: moving vertices (freely, or sliding along guide directions), writing deformed corner samples
// back to vertices and displacement, and taking another editor mesh's components in.
#include "dravikpatchsamples.h"

#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/meshes/dravikvertexbaseline.h>

#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmeshedit.h>

#include <string_view>
#include <unordered_map>

namespace
{
Vector NormalizedOrZero(const Vector& v)
{
	const float flLength = v.Length();
	return flLength > 0.0f ? v / flLength : Vector(0.0f, 0.0f, 0.0f);
}

// Where a vertex with a baseline record goes: from its origin towards the guide point that best matches the move,
// never past it; nowhere when no guide point lies ahead.
bool SlideAlongGuides(const DravikVertexBaselineRecord_t& record, const Vector& wanted, Vector& out)
{
	const Vector move = wanted - record.m_vOrigin;
	const Vector direction = NormalizedOrZero(move);
	float flBest = -2.0f;
	int nBest = -1;
	for (int k = 0; k < record.m_nGuideCount; ++k)
	{
		const float flDot = DotProduct(direction, NormalizedOrZero(record.m_pGuidePoints[k] - record.m_vOrigin));
		if (flDot > flBest)
		{
			flBest = flDot;
			nBest = k;
		}
	}
	if (nBest < 0 || flBest <= 0.0f)
		return false;
	const Vector guide = record.m_pGuidePoints[nBest];
	const Vector e = NormalizedOrZero(guide - record.m_vOrigin);
	const float flEE = DotProduct(e, e);
	const float t = flEE > 0.0f ? DotProduct(move, e) / flEE : 0.0f;
	const Vector offset = e * t;
	const Vector toGuide = guide - record.m_vOrigin;
	out = DotProduct(offset, offset) > DotProduct(toGuide, toGuide) ? guide : record.m_vOrigin + offset;
	return true;
}
} // namespace

void TransformPositions(CDravikPolyMesh& mesh, const PolygonMeshHandleList_t& vertices, const matrix3x4_t& transform,
                        const CDravikVertexBaseline* pBaseline)
{
	CPolygonMeshScopedEdit edit(&mesh, "TransformPositions");
	const PolygonMeshStreamId_t id = mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
	void* pValues = nullptr;
	const bool bOpen =
	    GetStreamDataType(id) == POLYGONMESH_DATA_VEC3 && mesh.BeginStreamWrite(mesh.m_VertexData, id, &pValues);
	if (bOpen)
	{
		Vector* pPositions = static_cast<Vector*>(pValues);
		for (const VertexHandle_t& hVertex : vertices)
		{
			const int nData = mesh.GetVertexDataIndex(hVertex);
			if (nData < 0)
				continue;
			const Vector moved = Matrix3x4TransformPoint(transform, pPositions[nData]);
			if (!pBaseline)
			{
				pPositions[nData] = moved;
				continue;
			}
			DravikVertexBaselineRecord_t record;
			Vector slid;
			if (pBaseline->Find(hVertex, record) && SlideAlongGuides(record, moved, slid))
				pPositions[nData] = slid;
		}
	}
	mesh.MarkFacesAroundVerticesChanged(vertices.Base(), vertices.Count(), POLYGONMESH_FACE_MOVED);
	if (bOpen)
		mesh.EndStreamWrite(mesh.m_VertexData, id);
}

void CDravikPolyMesh::SetCornerPositions(const HalfEdgeHandle_t* pCorners, int nCount, const matrix3x4_t& transform,
                                         const CUtlVector<Vector>& samples)
{
	const PolygonMeshStreamId_t id = m_VertexData.m_Table.GetStandardStream(PMSA_POSITION);
	void* pValues = nullptr;
	const bool bOpen = GetStreamDataType(id) == POLYGONMESH_DATA_VEC3 && BeginStreamWrite(m_VertexData, id, &pValues);
	Vector* pPositions = static_cast<Vector*>(pValues);

	// Plain corners write their vertex; a vertex shared by several corners keeps its last corner's value.
	int nCursor = 0;
	for (int i = 0; i < nCount; ++i)
	{
		const int nSamples = GetSubdivisionSampleCount(pCorners[i]);
		if (nSamples > 0)
		{
			nCursor += nSamples;
			continue;
		}
		const int nData = GetVertexDataIndex(m_Topology.GetHalfEdgeVertex(pCorners[i]));
		if (bOpen && nData >= 0 && nCursor < samples.Count())
			pPositions[nData] = Matrix3x4TransformPoint(transform, samples[nCursor]);
		++nCursor;
	}

	// Subdivided corners take their samples as displacement over the (now final) base grid.
	Vector buffer[MAX_PATCH_SAMPLES];
	nCursor = 0;
	for (int i = 0; i < nCount; ++i)
	{
		const int nSamples = GetSubdivisionSampleCount(pCorners[i]);
		if (nSamples <= 0)
		{
			++nCursor;
			continue;
		}
		if (nSamples <= MAX_PATCH_SAMPLES && nCursor + nSamples <= samples.Count())
		{
			for (int k = 0; k < nSamples; ++k)
				buffer[k] = Matrix3x4TransformPoint(transform, samples[nCursor + k]);
			SetPatchDisplacementFromPositions(pCorners[i], buffer, nSamples);
		}
		nCursor += nSamples;
	}
	if (bOpen)
		EndStreamWrite(m_VertexData, id);
}

bool CDravikPolyMesh::MergeMesh(const CDravikPolyMesh& other, const matrix3x4_t& transform,
                                PolygonMeshHandleList_t* pVertices, PolygonMeshHandleList_t* pHalfEdges,
                                PolygonMeshHandleList_t* pEdges, PolygonMeshHandleList_t* pFaces)
{
	CPolygonMeshScopedEdit edit(this, "MergeMesh");
	edit.GetRecord().SetFlags(1);
	PolygonMeshHandleList_t newVertices, newFaces;
	if (!AppendMesh(other, &newVertices, &newFaces, pVertices, pHalfEdges, pEdges, pFaces))
		return false;

	{
		CPolygonMeshScopedEdit inner(this, "ApplyTransformToVertices");
		TransformPositions(*this, newVertices, transform, nullptr);
	}

	// The appended faces still hold the other mesh's material indices. Every name of the other mesh has an entry of
	// exactly that name here (the append adds missing ones), so names differing only in case stay apart. A face goes
	// to the first entry of its name, a null entry reading as "" like an empty one: one index of this list answers
	// every name of the other's. The views point into the entries' own buffers, which no step here moves.
	const int nOwn = GetMaterialCount();
	std::unordered_map<std::string_view, int> firstOfName;
	firstOfName.reserve(size_t(nOwn));
	for (int j = 0; j < nOwn; ++j)
		firstOfName.emplace(std::string_view(GetMaterialName(j)), j);
	CUtlVector<int> remap;
	remap.SetCount(other.GetMaterialCount());
	for (int i = 0; i < other.GetMaterialCount(); ++i)
	{
		const auto it = firstOfName.find(std::string_view(other.GetMaterialName(i)));
		remap[i] = it != firstOfName.end() ? it->second : -1;
	}
	const PolygonMeshStreamId_t materialId = m_FaceData.m_Table.GetStandardStream(PMSA_MATERIALINDEX);
	void* pValues = nullptr;
	if (GetStreamDataType(materialId) == POLYGONMESH_DATA_INT && BeginStreamWrite(m_FaceData, materialId, &pValues))
	{
		int* pMaterials = static_cast<int*>(pValues);
		for (const FaceHandle_t& hFace : newFaces)
		{
			const int nData = GetFaceDataIndex(hFace);
			if (nData < 0)
				continue;
			const int nOld = pMaterials[nData];
			pMaterials[nData] = nOld >= 0 && nOld < remap.Count() ? remap[nOld] : -1;
		}
		EndStreamWrite(m_FaceData, materialId);
	}
	if (!m_bMergeDefersMaterialRefresh)
		RefreshMaterials(m_bLoadMaterials);
	return true;
}
