// Planar texture projection of the editor mesh's faces: texture coordinates from the face texture axes, the
// reverse fit of axes to existing texture coordinates, the texture sizes of the mesh's materials that both use,
// and the texture algorithm that gives new faces fresh axes.
#include "dravikhandleorder.h"

#include <mapdoclib/meshes/dravikmeshtexturealgorithm.h>
#include <mapdoclib/meshes/dravikpolymesh.h>

#include <mathlib/matrix3x4.h>
#include <mathlib/textureaxes.h>
#include <mathlib/vmatrix.h>
#include <meshutils/polygonmeshtexcoordsets.h>
#include <meshutils/triangulatedpolygon.h>
#include <toolrenderutils/toolmaterials.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The game configuration's texture scale as a divisor of texel sizes: a negative scale divides by 1.
float TextureScaleDivisor()
{
	const float flScale = GetDefaultTextureScale();
	return flScale < 0.0f ? 1.0f : flScale;
}

// The size of a material that cannot tell its own: 128 texels at the default texture scale, at least 1.
float DefaultMaterialSize()
{
	return std::max(1.0f, std::trunc(128.0f / TextureScaleDivisor()));
}

// The size entry of a material index; an index outside the list (a face naming no material of the mesh) takes
// the default size rather than reading past the list.
template <class SizeList>
Vector2D SizeOfMaterial(const SizeList& sizes, int nMaterial)
{
	if (nMaterial >= 0 && nMaterial < sizes.Count())
		return sizes[nMaterial];
	const float flDefault = DefaultMaterialSize();
	return Vector2D(flDefault, flDefault);
}

// A face scale of 0 or one that is not finite projects with the caller's default.
float UsableScale(float flScale, float flDefault)
{
	return flScale == 0.0f || !std::isfinite(flScale) ? flDefault : flScale;
}

// The texture streams of one texture-coordinate set.
struct TexcoordSetStreams_t
{
	PolygonMeshStreamId_t m_Texcoords;
	PolygonMeshStreamId_t m_AxisU;
	PolygonMeshStreamId_t m_AxisV;
	PolygonMeshStreamId_t m_Scale;
};

TexcoordSetStreams_t GetTexcoordSetStreams(const CPolygonMesh& mesh, int nSet)
{
	const TexcoordSetAttributes_t& attributes = GetTexcoordSetAttributes(nSet);
	const PolygonMeshStreamTable_t& faces = mesh.m_FaceData.GetStreamTable();
	return TexcoordSetStreams_t{
	    mesh.m_FaceVertexData.GetStreamTable().GetStandardStream(attributes.m_nCornerCoordinates),
	    faces.GetStandardStream(attributes.m_nFirstAxis), faces.GetStandardStream(attributes.m_nSecondAxis),
	    faces.GetStandardStream(attributes.m_nScale)};
}

// The sets a selector names: 3 every set the mesh has, else the set itself when the mesh has it.
void GetSelectedTexcoordSets(const CPolygonMesh& mesh, int nSelector, CUtlVector<int>& out)
{
	if (nSelector == 3)
		mesh.GetTexcoordSets(out);
	else if (mesh.HasTexcoordSet(nSelector))
		out.AddToTail(nSelector);
}

// Whether the list names every face of the mesh, each once.
bool CoversEveryFace(const CDravikPolyMesh& mesh, const FaceHandle_t* pFaces, int nCount)
{
	if (nCount != mesh.GetFaceCount())
		return false;
	CUtlVectorFixedGrowable<uint8, 64> seen;
	seen.SetCount(mesh.m_FaceData.GetElementCount());
	std::fill(seen.begin(), seen.end(), uint8(0));
	for (int i = 0; i < nCount; ++i)
	{
		const int nFace = mesh.m_Topology.IsFaceHandleValid(pFaces[i]) ? mesh.GetFaceDataIndex(pFaces[i]) : -1;
		if (nFace < 0 || nFace >= seen.Count() || seen[nFace])
			return false;
		seen[nFace] = 1;
	}
	return true;
}

// Opens a stream of the expected type for writing; null when it is missing, of another type or already open.
template <class T>
T* BeginTypedWrite(CPolygonMesh& mesh, CPolygonMeshComponentData& data, PolygonMeshStreamId_t id, int nType)
{
	void* pValues = nullptr;
	if (GetStreamDataType(id) != nType || !mesh.BeginStreamWrite(data, id, &pValues))
		return nullptr;
	return static_cast<T*>(pValues);
}
} // namespace

namespace
{
// The texture size of each of the mesh's materials in texture-coordinate set nSet, into any list of sizes.
template <class SizeList>
void GetTextureSizes(const CDravikPolyMesh& mesh, SizeList& out, int nSet)
{
	const float flDivisor = TextureScaleDivisor();
	const float flDefault = DefaultMaterialSize();
	out.SetCount(mesh.GetMaterialCount());
	for (int i = 0; i < out.Count(); ++i)
	{
		out[i] = Vector2D(flDefault, flDefault);
		if (i >= mesh.m_MaterialHandles.Count() || mesh.m_MaterialHandles[i].IsEmpty())
			continue;
		const CMaterialHandle& handle = mesh.m_MaterialHandles[i];
		out[i] = Vector2D(float(GetMaterialTextureWidth(handle, nSet)) / flDivisor,
		                  float(GetMaterialTextureHeight(handle, nSet)) / flDivisor);
	}
}
} // namespace

void CDravikPolyMesh::GetMaterialTextureSizes(CUtlVector<Vector2D>& out, int nSet) const
{
	GetTextureSizes(*this, out, nSet);
}

void CDravikPolyMesh::ComputeTexcoordsFromTextureAxes(const PolygonMeshHandleList_t& faces, int nSetSelector,
                                                      const matrix3x4_t& transform, float flDefaultScale)
{
	MakeDeferredTextureAxisFit();
	const Vector* pPositions =
	    m_VertexData.GetStreamValues<Vector>(m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION));
	const int* pMaterials =
	    m_FaceData.GetStreamValues<int>(m_FaceData.GetStreamTable().GetStandardStream(PMSA_MATERIALINDEX));
	if (!pPositions || !pMaterials)
		return;
	const int nPositions = m_VertexData.GetElementCount();
	const int nCornerRecords = m_FaceVertexData.GetElementCount();

	PolygonMeshHandleList_t orderedFaces;
	CopyInSlotOrder(faces.Base(), faces.Count(), orderedFaces);
	CUtlVector<int> sets;
	GetSelectedTexcoordSets(*this, nSetSelector, sets);
	CUtlVector<Vector2D> sizes;
	PolygonMeshHandleList_t corners;
	for (int nSet : sets)
	{
		GetMaterialTextureSizes(sizes, nSet);
		const TexcoordSetStreams_t streams = GetTexcoordSetStreams(*this, nSet);
		const Vector4D* pAxisU = m_FaceData.GetStreamValues<Vector4D>(streams.m_AxisU);
		const Vector4D* pAxisV = m_FaceData.GetStreamValues<Vector4D>(streams.m_AxisV);
		const Vector2D* pScales = m_FaceData.GetStreamValues<Vector2D>(streams.m_Scale);
		if (!pAxisU || !pAxisV || !pScales)
			continue;
		Vector2D* pTexcoords =
		    BeginTypedWrite<Vector2D>(*this, m_FaceVertexData, streams.m_Texcoords, POLYGONMESH_DATA_VEC2);
		if (!pTexcoords)
			continue;
		for (const FaceHandle_t& hFace : orderedFaces)
		{
			const int nFace = GetFaceDataIndex(hFace);
			if (nFace < 0)
				continue;
			const Vector2D size = SizeOfMaterial(sizes, pMaterials[nFace]);
			const float flWidth = std::max(1.0f, size.x), flHeight = std::max(1.0f, size.y);
			const Vector4D& axisU = pAxisU[nFace];
			const Vector4D& axisV = pAxisV[nFace];
			const float su = UsableScale(pScales[nFace].x, flDefaultScale);
			const float sv = UsableScale(pScales[nFace].y, flDefaultScale);
			GetFaceHalfEdges(hFace, corners);
			for (const HalfEdgeHandle_t& hCorner : corners)
			{
				const int nCorner = GetFaceVertexDataIndex(hCorner);
				const int nVertex = GetVertexDataIndex(GetHalfEdgeVertex(hCorner));
				if (nCorner < 0 || nCorner >= nCornerRecords || nVertex < 0 || nVertex >= nPositions)
					continue;
				const Vector p = Matrix3x4TransformPoint(transform, pPositions[nVertex]);
				const float u = (Vector(axisU.x, axisU.y, axisU.z).Dot(p) / su + axisU.w) / flWidth;
				const float v = (Vector(axisV.x, axisV.y, axisV.z).Dot(p) / sv + axisV.w) / flHeight;
				pTexcoords[nCorner] = std::isfinite(u) && std::isfinite(v) ? Vector2D(u, v) : Vector2D(0.0f, 0.0f);
			}
		}
		EndStreamWrite(m_FaceVertexData, streams.m_Texcoords);
	}
}

void CDravikPolyMesh::FitTextureAxesToTexcoords(const FaceHandle_t* pFaces, int nCount, const matrix3x4_t& transform)
{
	// A postponed fit is overwritten unread by a fit of every face; a fit of fewer faces leaves the others' axes as
	// the postponed fit makes them, so that one is made first.
	if (m_nDeferredProducts & DEFERRED_TEXTURE_AXES)
	{
		if (CoversEveryFace(*this, pFaces, nCount))
			MarkProductRebuilt(DEFERRED_TEXTURE_AXES);
		else
			RunDeferredTextureAxisFit();
	}
	FitTextureAxes(pFaces, nCount, transform, true);
}

bool CDravikPolyMesh::DeferTextureAxisFit(const matrix3x4_t& transform)
{
	if (m_bTextureAxisFitPending || HasSubdivisionData() || !DeferProduct(DEFERRED_TEXTURE_AXES))
		return false;
	static_assert(sizeof(m_DeferredFitTransform) == sizeof(transform.m_flMatVal));
	std::memcpy(m_DeferredFitTransform, transform.m_flMatVal, sizeof(m_DeferredFitTransform));
	FitTextureAxes(nullptr, 0, transform, false);
	return true;
}

void CDravikPolyMesh::RunDeferredTextureAxisFit()
{
	if (!(m_nDeferredProducts & DEFERRED_TEXTURE_AXES))
		return;
	MarkProductRebuilt(DEFERRED_TEXTURE_AXES);
	PolygonMeshHandleList_t faces;
	m_Topology.GetAllFaces(faces);
	matrix3x4_t transform;
	std::memcpy(transform.m_flMatVal, m_DeferredFitTransform, sizeof(m_DeferredFitTransform));
	// The writes' counter steps were taken when the fit was postponed.
	uint64 counters[4];
	for (int i = 0; i < 4; ++i)
		counters[i] = m_FaceData.GetChangeCounter(i);
	FitTextureAxes(faces.Base(), faces.Count(), transform, true);
	m_FaceData.RestoreChangeCounters(counters);
}

void CDravikPolyMesh::FitTextureAxes(const FaceHandle_t* pInputFaces, int nCount, const matrix3x4_t& transform,
                                     bool bValues)
{
	m_bTextureAxisFitPending = false;
	const Vector* pPositions =
	    m_VertexData.GetStreamValues<Vector>(m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION));
	const int* pMaterials =
	    m_FaceData.GetStreamValues<int>(m_FaceData.GetStreamTable().GetStandardStream(PMSA_MATERIALINDEX));
	if (!pPositions || !pMaterials)
		return;
	const int nPositions = m_VertexData.GetElementCount();
	const int nCornerRecords = m_FaceVertexData.GetElementCount();

	CUtlVectorFixedGrowable<FaceHandle_t, 32> faces;
	CopyInSlotOrder(pInputFaces, nCount, faces);
	const FaceHandle_t* pFaces = faces.Base();
	// There are at most two texture-coordinate sets.
	int setStore[2];
	CUtlVector<int> sets(setStore, 2);
	GetTexcoordSets(sets);
	// A mesh has a few materials: their sizes stay on the stack.
	CUtlVectorFixedGrowable<Vector2D, 8> sizes;
	// The axes and scales are nothing a postponed refresh reads or makes: writing them leaves it postponed.
	const bool bWritesKept = m_bWritesKeepDeferredRefresh;
	m_bWritesKeepDeferredRefresh = true;
	// Faces have a handful of corners: their points stay in plain arrays, a longer face's move to the lists.
	constexpr int kInlinePoints = 16;
	Vector inlinePoints[kInlinePoints];
	Vector2D inlineTexcoords[kInlinePoints];
	CUtlVector<Vector> morePoints;
	CUtlVector<Vector2D> moreTexcoords;
	const CHalfEdgeComponentList<HalfEdge_t>& halfEdges = m_Topology.m_HalfEdges;
	const int nHalfEdgeLimit = halfEdges.Count();
	for (int nSet : sets)
	{
		if (bValues)
			GetTextureSizes(*this, sizes, nSet);
		const TexcoordSetStreams_t streams = GetTexcoordSetStreams(*this, nSet);
		const Vector2D* pTexcoords = m_FaceVertexData.GetStreamValues<Vector2D>(streams.m_Texcoords);
		Vector4D* pAxisU = BeginTypedWrite<Vector4D>(*this, m_FaceData, streams.m_AxisU, POLYGONMESH_DATA_VEC4);
		Vector4D* pAxisV = BeginTypedWrite<Vector4D>(*this, m_FaceData, streams.m_AxisV, POLYGONMESH_DATA_VEC4);
		Vector2D* pScales = BeginTypedWrite<Vector2D>(*this, m_FaceData, streams.m_Scale, POLYGONMESH_DATA_VEC2);
		if (bValues && pTexcoords && pAxisU && pAxisV && pScales)
		{
			for (int i = 0; i < nCount; ++i)
			{
				const int nFace = GetFaceDataIndex(pFaces[i]);
				if (nFace < 0)
					continue;
				int nPoints = 0;
				// The face's loop from its first half-edge, as far as it stays valid and at most once round.
				const HalfEdgeHandle_t hStart = m_Topology.GetFaceHalfEdge(pFaces[i]);
				HalfEdgeHandle_t hCorner = hStart;
				for (int nSteps = 0; nSteps <= nHalfEdgeLimit; ++nSteps)
				{
					const HalfEdge_t* pCorner = halfEdges.Get(hCorner);
					if (!pCorner)
						break;
					const Vertex_t* pVertex = m_Topology.m_Vertices.Get(pCorner->m_hVertex);
					const int nCorner = pCorner->m_Data.m_nFaceVertexDataIndex;
					const int nVertex = pVertex ? pVertex->m_nData : -1;
					if (nCorner >= 0 && nCorner < nCornerRecords && nVertex >= 0 && nVertex < nPositions)
					{
						const Vector p = Matrix3x4TransformPoint(transform, pPositions[nVertex]);
						if (nPoints < kInlinePoints)
						{
							inlinePoints[nPoints] = p;
							inlineTexcoords[nPoints] = pTexcoords[nCorner];
						}
						else
						{
							if (nPoints == kInlinePoints)
							{
								morePoints.CopyArray(inlinePoints, kInlinePoints);
								moreTexcoords.CopyArray(inlineTexcoords, kInlinePoints);
							}
							morePoints.AddToTail(p);
							moreTexcoords.AddToTail(pTexcoords[nCorner]);
						}
						++nPoints;
					}
					hCorner = pCorner->m_hNext;
					if (hCorner == hStart)
						break;
				}
				Vector triangle[3];
				Vector2D triangleTexcoords[3];
				const bool bInline = nPoints <= kInlinePoints;
				FindBestUVCorner(bInline ? inlinePoints : morePoints.Base(), bInline ? inlineTexcoords : moreTexcoords.Base(),
				                 nPoints, triangle, triangleTexcoords);
				const Vector2D size = SizeOfMaterial(sizes, pMaterials[nFace]);
				const Vector2D textureSize(std::max(1.0f, size.x), std::max(1.0f, size.y));
				Vector4D axisU, axisV;
				Vector2D scale;
				if (!ComputeTextureAxesFromUVs(triangle, triangleTexcoords, textureSize, &axisU, &axisV, &scale))
				{
					axisU = Vector4D(1.0f, 0.0f, 0.0f, 0.0f);
					axisV = Vector4D(0.0f, 1.0f, 0.0f, 0.0f);
					scale = Vector2D(1.0f, 1.0f);
				}
				pAxisU[nFace] = axisU;
				pAxisV[nFace] = axisV;
				pScales[nFace] = scale;
			}
		}
		if (pScales)
			EndStreamWrite(m_FaceData, streams.m_Scale);
		if (pAxisV)
			EndStreamWrite(m_FaceData, streams.m_AxisV);
		if (pAxisU)
			EndStreamWrite(m_FaceData, streams.m_AxisU);
	}
	m_bWritesKeepDeferredRefresh = bWritesKept;
}

float CInitializeUsingComputeTextureAxes::ComputeAxes(CDravikPolyMesh& mesh, const FaceHandle_t& hFace,
                                                      const matrix3x4_t& matrix, int nSet, Vector& u, Vector& v,
                                                      float* pShifts, float* pScales)
{
	VPlane plane;
	mesh.ComputeFacePlane(hFace, matrix, plane);
	const Vector normal = plane.m_Normal;
	const int32 nBaseAxis = PickBaseTextureAxis(normal);

	Vector4D axisU(u.x, u.y, u.z, pShifts[0]);
	Vector4D axisV(v.x, v.y, v.z, pShifts[1]);
	ComputeTextureAxes(axisU, axisV, pScales, normal, m_nAxisMode, nBaseAxis, m_nAxisFlags);
	pShifts[0] = axisU.w;
	pShifts[1] = axisV.w;

	if (m_nAxisFlags & TEXTURE_AXIS_REBUILD)
	{
		// The shifts line the texture up with the transform's translation, in texels of the face's material.
		static const CMaterialHandle s_NoMaterial;
		const int* pMaterials = mesh.m_FaceData.GetStreamValues<int>(
		    mesh.m_FaceData.GetStreamTable().GetStandardStream(PMSA_MATERIALINDEX));
		const int nFace = mesh.GetFaceDataIndex(hFace);
		const int nMaterial = pMaterials && nFace >= 0 ? pMaterials[nFace] : -1;
		const CMaterialHandle& handle = nMaterial >= 0 && nMaterial < mesh.m_MaterialHandles.Count()
		                                    ? mesh.m_MaterialHandles[nMaterial]
		                                    : s_NoMaterial;
		const float flWidth = float(GetMaterialTextureWidth(handle, nSet));
		const float flHeight = float(GetMaterialTextureHeight(handle, nSet));
		auto remainder = [](float a, float b) { return a - b * std::trunc(a / b); };
		const Vector translation = m_Transform.GetOrigin();
		// Kept scales come from the face and may be 0 or no number; they count as the projection counts them.
		const float flDefaultScale = GetDefaultTextureScale();
		pShifts[0] = remainder(translation.x, flWidth) / UsableScale(pScales[0], flDefaultScale);
		pShifts[1] = -remainder(translation.y, flHeight) / UsableScale(pScales[1], flDefaultScale);
	}
	u = Vector(axisU.x, axisU.y, axisU.z);
	v = Vector(axisV.x, axisV.y, axisV.z);
	return 0.0f;
}
