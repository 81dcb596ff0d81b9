// Unshared triangle corners with their attributes, and one triangulated polygon per face for overlay projection.
#include <meshutils/polygonmeshtriangulate.h>

#include "polygonmeshtriangulation_internal.h"

#include <mathlib/geometryqueries.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vectorbasis.h>
#include <meshutils/polygonmeshsubdivvalues.h>
#include <meshutils/triangulatedpolygon.h>
#include <meshutils/triangulatepolygon.h>

#include <cstring>

using namespace PolygonMeshTriangulation;

namespace
{
using PolygonMeshTriangulation::kMaxPatchIndices;
using PolygonMeshTriangulation::kMaxPatchPoints;


// Per request the source it reads (no values for int streams and streams not in use).
void PrepareRequests(const CPolygonMesh& mesh, CUtlVector<PolyMeshStreamRequest_t>* pRequests, int nValues,
	CUtlVector<StreamSource_t>& sources)
{
	// A null request list gives no sources, so the loops over sources elsewhere never touch
	// pRequests.
	const int nCount = pRequests ? pRequests->Count() : 0;
	sources.SetCount(nCount);
	for (int r = 0; r < nCount; ++r)
	{
		PolyMeshStreamRequest_t& request = (*pRequests)[r];
		sources[r] = GetStreamSource(mesh.m_FaceVertexData, request.m_nStreamId);
		// Lanes a stream does not fill, and whole requests that cannot be filled, read as zero.
		request.m_Values.SetCount(nValues);
		if (nValues > 0)
			std::memset(static_cast<void*>(request.m_Values.Base()), 0, sizeof(Vector4D) * size_t(nValues));
	}
}
} // namespace

// Passes no lists for source faces and corner records, so only geometry, materials and requested
// streams are filled.
int TriangulateFacesWithAttributes(const CPolygonMesh& mesh, const FaceHandle_t* pFaces, int nFaceCount,
	CUtlVector<Vector>* pPositions, CUtlVector<Vector>* pNormals, CUtlVector<int32>* pTriangleMaterials,
	CUtlVector<PolyMeshStreamRequest_t>* pRequests)
{
	return PolygonMeshTriangulation::TriangulateFacesWithSources(mesh, pFaces, nFaceCount, pPositions, pNormals,
		pTriangleMaterials, pRequests, nullptr, nullptr);
}

// Writes three unshared corners per triangle, so corner v of triangle t is entry 3 * t + v in
// every per-corner list. The lists are sized from an estimate, filled up to nTriangles and cut to
// that length at the end. Invalid faces and faces that yield no triangles are passed over.
int PolygonMeshTriangulation::TriangulateFacesWithSources(const CPolygonMesh& mesh, const FaceHandle_t* pFaces,
	int nFaceCount, CUtlVector<Vector>* pPositions, CUtlVector<Vector>* pNormals, CUtlVector<int32>* pTriangleMaterials,
	CUtlVector<PolyMeshStreamRequest_t>* pRequests, CUtlVector<int32>* pTriangleFaces, CUtlVector<int32>* pCornerRecords)
{
	if (pTriangleFaces)
		pTriangleFaces->RemoveAll();
	if (pCornerRecords)
		pCornerRecords->RemoveAll();
	if (!pPositions || !pFaces || nFaceCount <= 0)
		return 0;
	const uint8* pLevels = GetLevels(mesh);
	int nEstimate = 0, nLargest = 0;
	// The total bounds the output lists and the largest face sizes the work buffers. All the loops
	// below stop at nEstimate, so a face listed with more triangles than counted cannot write past
	// the end.
	mesh.CountFaceTriangles(false, pFaces, nFaceCount, &nEstimate, &nLargest);
	// A count at the limit stands for more corners than the lists can number: nothing is cut.
	if (nEstimate < 1 || nEstimate >= PolygonMeshInternal::MAX_COUNTED_TRIANGLES)
		return 0;
	int nPositions = 0;
	const Vector* pVertexPositions = PolygonMeshInternal::GetPositions(mesh, &nPositions);
	if (!pVertexPositions)
		return 0;

	const CPolygonMeshComponentData& fvData = mesh.m_FaceVertexData;
	const int nRecords = fvData.GetElementCount();
	const Vector* pCornerNormals = GetStandardValues<Vector>(fvData, PMSA_NORMAL, POLYGONMESH_DATA_VEC3);
	const int* pFaceMaterials = GetStandardIntValues(mesh.m_FaceData, PMSA_MATERIALINDEX);

	pPositions->SetCount(3 * nEstimate);
	// When the mesh has no corner normals the caller's list is left empty and the local pointer is
	// dropped, so every later test of pNormals also means that pCornerNormals can be read.
	if (pNormals)
	{
		pNormals->RemoveAll();
		if (pCornerNormals)
			pNormals->SetCount(3 * nEstimate);
		else
			pNormals = nullptr;
	}
	if (pTriangleMaterials)
		pTriangleMaterials->SetCount(nEstimate);
	if (pTriangleFaces)
		pTriangleFaces->SetCount(nEstimate);
	if (pCornerRecords)
		pCornerRecords->SetCount(3 * nEstimate);
	CUtlVector<StreamSource_t> sources;
	PrepareRequests(mesh, pRequests, 3 * nEstimate, sources);

	CUtlVector<PolygonMeshTriangulation::RingPoint_t> ring;
	CUtlVector<Vector> points;
	ring.SetCount(nLargest > 3 ? nLargest : 3);
	points.SetCount(ring.Count());
	CUtlVector<int32> triangleIndices;
	// A ring of n points is cut into n - 2 triangles, which takes 3 * n - 6 indices: 9 for a
	// pentagon.
	triangleIndices.SetCount(nLargest > 2 ? 3 * nLargest - 6 : 3);
	Vector patchPoints[kMaxPatchPoints];
	Vector patchNormals[kMaxPatchPoints];
	Vector4D patchValues[kMaxPatchPoints];
	int patchIndices[kMaxPatchIndices];
	// Corner quads and frames are shared by the patches next to each other while their normals are worked out.
	SubdivisionCornerCache_t cornerCache;
	// Set up only when patch normals will be asked for; the patch loop passes null in its place
	// otherwise.
	if (pLevels && pNormals)
		cornerCache.Init(nRecords);

	int nTriangles = 0;
	const CHalfEdgeMesh& topology = mesh.m_Topology;
	for (int f = 0; f < nFaceCount && nTriangles < nEstimate; ++f)
	{
		const FaceHandle_t hFace = pFaces[f];
		if (!topology.IsFaceHandleValid(hFace))
			continue;
		const int nMaterial = GetFaceMaterial(mesh, hFace, pFaceMaterials);
		const int nLevel = pLevels ? mesh.GetFaceSubdivisionLevel(hFace) : 0;
		if (nLevel > 0)
		{
			HalfEdgeHandle_t h = topology.GetFaceHalfEdge(hFace);
			const int n = mesh.GetFaceVertexCount(hFace);
			for (int c = 0; c < n && nTriangles < nEstimate; ++c, h = topology.GetHalfEdgeNext(h))
			{
				// Each corner of a subdivided face has its own patch of points, and patchIndices
				// number the points within that patch only.
				const int nPoints = mesh.GetPatchPositions(h, pNormals ? &cornerCache : nullptr, nullptr, patchPoints,
					pNormals ? patchNormals : nullptr, nullptr, kMaxPatchPoints);
				const int nIndices = nPoints > 0 ? mesh.BuildPatchTriangleIndices(h, patchIndices, kMaxPatchIndices) : 0;
				if (nIndices < 3)
					continue;
				// Remembered so that the stream loop below can go over the same triangles again
				// after the positions are written.
				const int nFirst = nTriangles;
				for (int i = 0; i + 2 < nIndices && nTriangles < nEstimate; i += 3, ++nTriangles)
				{
					for (int v = 0; v < 3; ++v)
					{
						(*pPositions)[3 * nTriangles + v] = patchPoints[patchIndices[i + v]];
						if (pNormals)
							(*pNormals)[3 * nTriangles + v] = patchNormals[patchIndices[i + v]];
						// A patch point is a sample rather than a corner of the face, so it has no
						// record of its own to report.
						if (pCornerRecords)
							(*pCornerRecords)[3 * nTriangles + v] = -1;
					}
					if (pTriangleMaterials)
						(*pTriangleMaterials)[nTriangles] = nMaterial;
					// This is the position in pFaces, not a face handle; skipped faces leave gaps
					// in the numbers.
					if (pTriangleFaces)
						(*pTriangleFaces)[nTriangles] = f;
				}
				for (int r = 0; r < sources.Count(); ++r)
				{
					// Patch values are matched to patch points by index, so a stream that gives
					// another number of them is not used and its entries stay zero.
					if (EvaluatePatchStreamLanes(mesh, h, (*pRequests)[r].m_nStreamId, sources[r], patchValues, kMaxPatchPoints) != nPoints)
						continue;
					// Here i follows t in steps of three: with nFirst = 10, triangle 12 reads
					// patchIndices 6 to 8 and writes values 36 to 38.
					for (int t = nFirst, i = 0; t < nTriangles; ++t, i += 3)
					{
						for (int v = 0; v < 3; ++v)
							(*pRequests)[r].m_Values[3 * t + v] = patchValues[patchIndices[i + v]];
					}
				}
			}
			continue;
		}

		// A negative count means that no ring could be built. Otherwise ring and points run in
		// parallel, ring giving the corner behind each point.
		const int nRing = BuildPlainFaceRing(mesh, hFace, pVertexPositions, nPositions, nullptr, ring.Base(), points.Base(), ring.Count());
		if (nRing < 0)
			continue;
		Vector normal;
		float flPlane;
		PolygonNormalAndArea(points.Base(), nRing, normal, flPlane);
		const int nIndices = TriangulatePolygon(points.Base(), nRing, normal, triangleIndices.Base(), triangleIndices.Count());
		if (nIndices < 3)
			continue;
		for (int i = 0; i + 2 < nIndices && nTriangles < nEstimate; i += 3, ++nTriangles)
		{
			for (int v = 0; v < 3; ++v)
			{
				// The triangulation numbers ring points, so the record is found through the corner
				// handle kept in the ring, not from p itself.
				const int p = triangleIndices[i + v];
				const int nRecord = mesh.GetFaceVertexDataIndex(ring[p].m_hCorner);
				const int nCorner = 3 * nTriangles + v;
				(*pPositions)[nCorner] = points[p];
				if (pNormals)
					(*pNormals)[nCorner] = nRecord >= 0 && nRecord < nRecords ? pCornerNormals[nRecord] : Vector(0, 0, 0);
				for (int r = 0; r < sources.Count(); ++r)
				{
					// Sources without values, such as int streams, keep the zeros written by
					// PrepareRequests.
					if (sources[r].m_pValues)
						(*pRequests)[r].m_Values[nCorner] = ReadValue(sources[r], nRecord, nRecords);
				}
				if (pCornerRecords)
					(*pCornerRecords)[nCorner] = nRecord;
			}
			if (pTriangleMaterials)
				(*pTriangleMaterials)[nTriangles] = nMaterial;
			if (pTriangleFaces)
				(*pTriangleFaces)[nTriangles] = f;
		}
	}

	// Faces that were skipped or gave fewer triangles than estimated leave unused entries at the
	// end; cutting every list to the same triangle count keeps them parallel.
	pPositions->SetCount(3 * nTriangles);
	if (pNormals)
		pNormals->SetCount(3 * nTriangles);
	if (pTriangleMaterials)
		pTriangleMaterials->SetCount(nTriangles);
	if (pTriangleFaces)
		pTriangleFaces->SetCount(nTriangles);
	if (pCornerRecords)
		pCornerRecords->SetCount(3 * nTriangles);
	for (int r = 0; r < sources.Count(); ++r)
		(*pRequests)[r].m_Values.SetCount(3 * nTriangles);
	return nTriangles;
}

// Picks the faces by nMode and asks for positions alone, so no normals, materials or streams are
// evaluated.
int TriangulateBuildFacePositions(const CPolygonMesh& mesh, int32 nMode, CUtlVector<Vector>* pPositions)
{
	CUtlVector<FaceHandle_t> faces;
	CollectBuildFaces(mesh, nMode, nullptr, faces);
	return TriangulateFacesWithAttributes(mesh, faces.Base(), faces.Count(), pPositions, nullptr, nullptr, nullptr);
}

// Makes one polygon per chosen face from its own corners, ignoring subdivision, with positions
// moved by transform. The faces are walked twice, first to count and then to fill, and both walks
// use isChosen so that the count and the polygons written agree.
void BuildTriangulatedPolygons(const CPolygonMesh& mesh, bool bApplyExclusions, const matrix3x4_t& transform,
	int32 nMaterial, uint16 nFirstValueStream, uint16 nSecondValueStream, CUtlVector<CTriangulatedPolygon>& outPolygons)
{
	outPolygons.RemoveAll();
	int nPositions = 0;
	const Vector* pVertexPositions = PolygonMeshInternal::GetPositions(mesh, &nPositions);
	if (!pVertexPositions)
		return;

	const CPolygonMeshComponentData& fvData = mesh.m_FaceVertexData;
	const int nRecords = fvData.GetElementCount();
	const int* pFlags = GetStandardIntValues(mesh.m_FaceData, PMSA_FLAGS);
	const int* pMaterials = GetStandardIntValues(mesh.m_FaceData, PMSA_MATERIALINDEX);
	const Vector2D* pTexCoords = GetStandardValues<Vector2D>(fvData, PMSA_TEXCOORD, POLYGONMESH_DATA_VEC2);
	// The colour stream serves as the first value stream when the caller names none; the second
	// has no such default.
	const uint16 nFirstId = nFirstValueStream != POLYGONMESH_INVALID_STREAM ? nFirstValueStream : fvData.GetStreamTable().GetStandardStream(PMSA_COLOR);
	// The type is checked before the values are read as Vector4D; a stream of another type counts
	// as absent.
	const Vector4D* pFirstValues = GetStreamDataType(nFirstId) == POLYGONMESH_DATA_VEC4 ? fvData.GetStreamValues<Vector4D>(nFirstId) : nullptr;
	const Vector4D* pSecondValues =
		GetStreamDataType(nSecondValueStream) == POLYGONMESH_DATA_VEC4 ? fvData.GetStreamValues<Vector4D>(nSecondValueStream) : nullptr;

	const int nMaterialCount = mesh.GetMaterialCount();
	CUtlVector<uint8> include;
	include.SetCount(nMaterialCount);
	// A material with either bit 1 or bit 4 set in its flags is left out when exclusions apply.
	for (int m = 0; m < nMaterialCount; ++m)
		include[m] = (mesh.GetMaterialFlags(m) & (1 | 4)) == 0;

	const CHalfEdgeMesh& topology = mesh.m_Topology;
	const auto isChosen = [&](const FaceHandle_t& hFace) {
		const int nRecord = mesh.GetFaceDataIndex(hFace);
		const bool bHasRecord = nRecord >= 0 && nRecord < mesh.m_FaceData.GetElementCount();
		const int nFaceMaterial = pMaterials && bHasRecord ? pMaterials[nRecord] : -1;
		// A negative nMaterial accepts every material. With a material given, a face whose
		// material is unknown does not match.
		if (nMaterial >= 0 && (!pMaterials || !bHasRecord || nFaceMaterial != nMaterial))
			return false;
		if (!bApplyExclusions)
			return true;
		// Skipped when the mesh has no material stream or no materials. Otherwise a face without a
		// record carries -1 here and is left out, like one whose index is out of range.
		if (pMaterials && nMaterialCount > 0 && (nFaceMaterial < 0 || nFaceMaterial >= nMaterialCount || !include[nFaceMaterial]))
			return false;
		// Any of the lowest three flag bits excludes a face: flags of 8 pass, flags of 10 do not.
		// Without flags or a record there is nothing to exclude it by.
		return !(pFlags && bHasRecord && (pFlags[nRecord] & 7) != 0);
	};

	int nChosen = 0;
	for (FaceHandle_t hFace = topology.GetNextFace(InvalidFaceHandle()); hFace.HasIndex(); hFace = topology.GetNextFace(hFace))
		nChosen += isChosen(hFace) ? 1 : 0;
	outPolygons.SetCount(nChosen);

	CUtlVectorFixedGrowable<Vector, 32> points;
	CUtlVectorFixedGrowable<Vector2D, 32> uvs;
	CUtlVectorFixedGrowable<Vector4D, 32> firstValues;
	CUtlVectorFixedGrowable<Vector4D, 32> secondValues;
	const int nMaxSteps = MaxRingSteps(mesh);
	int nNext = 0;
	for (FaceHandle_t hFace = topology.GetNextFace(InvalidFaceHandle()); hFace.HasIndex() && nNext < nChosen;
		 hFace = topology.GetNextFace(hFace))
	{
		if (!isChosen(hFace))
			continue;
		points.RemoveAll();
		uvs.RemoveAll();
		firstValues.RemoveAll();
		secondValues.RemoveAll();
		const HalfEdgeHandle_t hStart = topology.GetFaceHalfEdge(hFace);
		HalfEdgeHandle_t h = hStart;
		// The step limit ends the walk on a ring that never comes back to hStart.
		for (int nSteps = 0; nSteps < nMaxSteps && topology.IsHalfEdgeValid(h); ++nSteps)
		{
			const Vector* pP = PolygonMeshInternal::GetVertexPositionPtr(mesh, pVertexPositions, nPositions, topology.GetHalfEdgeVertex(h));
			// A vertex without a position still adds a point, the untransformed origin, so that
			// points and attributes stay in step.
			points.AddToTail(pP ? Matrix3x4TransformPoint(transform, *pP) : Vector(0, 0, 0));
			const int nRecord = mesh.GetFaceVertexDataIndex(h);
			// A corner without a valid record adds no attributes, which leaves those lists shorter
			// than points and is noticed below.
			if (nRecord >= 0 && nRecord < nRecords)
			{
				if (pTexCoords)
					uvs.AddToTail(pTexCoords[nRecord]);
				if (pFirstValues)
					firstValues.AddToTail(pFirstValues[nRecord]);
				if (pSecondValues)
					secondValues.AddToTail(pSecondValues[nRecord]);
			}
			h = topology.GetHalfEdgeNext(h);
			if (h == hStart)
				break;
		}
		const int n = points.Count();
		// Each attribute is passed for the whole polygon or not at all. If one of five corners
		// lacks a record, uvs has 4 entries against 5 points and null is passed, since a shorter
		// list would shift values onto the wrong corners.
		outPolygons[nNext++].Init(points.Base(), uvs.Count() == n ? uvs.Base() : nullptr, firstValues.Count() == n ? firstValues.Base() : nullptr,
			secondValues.Count() == n ? secondValues.Base() : nullptr, n);
	}
}
