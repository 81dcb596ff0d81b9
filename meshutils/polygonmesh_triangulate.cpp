// Choosing the faces a builder takes and turning them into indexed triangles with their provenance.
#include <meshutils/polygonmeshtriangulate.h>

#include "polygonmeshtriangulation_internal.h"
#include "positionweld.h"

#include <mathlib/geometryqueries.h>
#include <meshutils/triangulatepolygon.h>

using namespace PolygonMeshTriangulation;

namespace
{
// Counted in entries, three per triangle: 1536 entries hold 512 triangles of one corner patch. The
// limit sizes the stack array and is also passed to BuildStitchedPatchTriangles as the room it may
// fill.
constexpr int kMaxStitchedVertices = 1536;
using PolygonMeshTriangulation::kMaxPatchPoints;
// Face flag bits that leave a face out of every build but the lighting bake.
constexpr int kExcludedFaceFlags = 7;
// Material flag bits that leave a material out of drawing.
constexpr int32 kExcludedMaterialFlags = 1 | 4;
} // namespace

// Walks the face records rather than the handles, so outFaces follows record order and replaces
// what the caller's list held. A mask, when given, needs one byte for each material of the mesh; a
// null mask leaves the choice to the mode.
void CollectBuildFaces(const CPolygonMesh& mesh, int32 nMode, const uint8* pMaterialMask, CUtlVector<FaceHandle_t>& outFaces)
{
	const CPolygonMeshComponentData& faceData = mesh.m_FaceData;
	const int* pFlags = nMode != BUILDFACES_LIGHTING ? GetStandardIntValues(faceData, PMSA_FLAGS) : nullptr;
	const int* pMaterials = GetStandardIntValues(faceData, PMSA_MATERIALINDEX);

	const int nMaterials = mesh.GetMaterialCount();
	CUtlVector<uint8> include;
	include.SetCount(nMaterials);
	for (int m = 0; m < nMaterials; ++m)
	{
		// The mask and the material flags are folded into one byte per material, so the face loop
		// below settles a material with a single lookup.
		include[m] = !pMaterialMask || pMaterialMask[m] != 0;
		if (nMode == BUILDFACES_DRAW && (mesh.GetMaterialFlags(m) & kExcludedMaterialFlags) != 0)
			include[m] = 0;
	}

	const int nRecords = faceData.GetElementCount();
	outFaces.RemoveAll();
	outFaces.EnsureCapacityExact(nRecords);
	for (int r = 0; r < nRecords; ++r)
	{
		// Without a material stream, or without materials, no face is dropped here. Otherwise an
		// index outside the list drops its face: with 3 materials, -1 and 3 are both left out. The
		// range test has to come before include is read.
		if (pMaterials && nMaterials > 0)
		{
			const int nMaterial = pMaterials[r];
			if (nMaterial < 0 || nMaterial >= nMaterials || !include[nMaterial])
				continue;
		}
		// The mask 7 covers the three lowest bits: flags of 8 pass, while 10, which is 8 and 2, is
		// left out. In lighting mode pFlags is null and the test is skipped.
		if (pFlags && (pFlags[r] & kExcludedFaceFlags) != 0)
			continue;
		if (mesh.m_Topology.IsFaceHandleValid(faceData.m_Owners[r]))
			outFaces.AddToTail(faceData.m_Owners[r]);
	}
	outFaces.Compact();
}

// Cuts each listed face into triangles and fills whichever lists the caller passed. The lists run
// in step: triangle t owns entry t of the per-triangle lists and entries 3t to 3t + 2 of the
// per-corner ones. The early returns of 0 leave the caller's lists as they were. Invalid handles
// and faces that yield no triangle are passed over.
int TriangulateFaces(const CPolygonMesh& mesh, int32 nTriangulationMode, const FaceHandle_t* pFaces, int nFaceCount,
	CUtlVector<Vector>* pPositions, CUtlVector<int32>* pIndices, CUtlVector<FaceHandle_t>* pTriangleFaces,
	CUtlVector<HalfEdgeHandle_t>* pCornerHalfEdges, CUtlVector<PatchTriangleVertex_t>* pCornerSamples,
	CUtlVector<int32>* pTriangleMaterials)
{
	if (!pFaces || nFaceCount <= 0)
		return 0;
	int nPositions = 0;
	const Vector* pVertexPositions = PolygonMeshInternal::GetPositions(mesh, &nPositions);
	if (!pVertexPositions)
		return 0;
	// With null levels the face loop takes each face as plain, whatever subdivision the mesh
	// holds.
	const uint8* pLevels = nTriangulationMode == TRIANGULATE_HONOUR_SUBDIVISION ? GetLevels(mesh) : nullptr;
	int nEstimate = 0, nLargest = 0;
	// The estimate sizes the output lists and is also their hard limit: the loops that write
	// triangles check nTriangles against it before each one.
	mesh.CountFaceTriangles(nTriangulationMode != TRIANGULATE_HONOUR_SUBDIVISION, pFaces, nFaceCount, &nEstimate, &nLargest);
	// A count at the limit stands for more corners than the lists can number: nothing is cut.
	if (nEstimate < 1 || nEstimate >= PolygonMeshInternal::MAX_COUNTED_TRIANGLES)
		return 0;

	const CHalfEdgeMesh& topology = mesh.m_Topology;
	const int* pFaceMaterials = GetStandardIntValues(mesh.m_FaceData, PMSA_MATERIALINDEX);
	const bool bWantCorners = pPositions || pIndices;
	if (pTriangleFaces)
		pTriangleFaces->SetCount(nEstimate);
	if (pCornerHalfEdges)
		pCornerHalfEdges->SetCount(3 * nEstimate);
	if (pCornerSamples)
		pCornerSamples->SetCount(3 * nEstimate);
	if (pTriangleMaterials)
	{
		pTriangleMaterials->RemoveAll();
		// Without a material stream the caller's list stays empty. Clearing the local pointer
		// switches off the later writes and the final resize.
		if (!pFaceMaterials)
			pTriangleMaterials = nullptr;
		else
			pTriangleMaterials->SetCount(nEstimate);
	}
	// Corner positions for the weld, with the vertex each plain corner sits on so that shared corners are looked
	// up once.
	CUtlVector<Vector> cornerPositions;
	CUtlVector<int> cornerSources;
	if (bWantCorners)
	{
		cornerPositions.SetCount(3 * nEstimate);
		cornerSources.SetCount(3 * nEstimate);
	}

	// Flat sample numbering: each face-vertex record owns max(1, samples) numbers.
	const CPolygonMeshComponentData& fvData = mesh.m_FaceVertexData;
	CUtlVector<int> sampleBase;
	if (pCornerSamples)
	{
		const int nRecords = fvData.GetElementCount();
		sampleBase.SetCount(nRecords);
		int nNext = 0;
		for (int r = 0; r < nRecords; ++r)
		{
			// A record without samples still takes one number, so that a plain corner can be named
			// too. Sample counts of 0, 9 and 0 would give the bases 0, 1 and 10.
			sampleBase[r] = nNext;
			const int nSamples = GetSubdivisionBlockValueCount(fvData.GetSubdivisionLevel(r));
			nNext += nSamples > 1 ? nSamples : 1;
		}
	}
	const auto baseOf = [&](const HalfEdgeHandle_t& h) {
		const int r = mesh.GetFaceVertexDataIndex(h);
		return r >= 0 && r < sampleBase.Count() ? sampleBase[r] : 0;
	};

	CUtlVector<RingPoint_t> ring;
	CUtlVector<Vector> points;
	CUtlVector<int> sources;
	ring.SetCount(nLargest > 3 ? nLargest : 3);
	points.SetCount(ring.Count());
	sources.SetCount(ring.Count());
	CUtlVector<int32> triangleIndices;
	// A polygon of n points is cut into n - 2 triangles: a largest face of 6 points needs 12
	// indices.
	triangleIndices.SetCount(nLargest > 2 ? 3 * (nLargest - 2) : 3);
	PatchTriangleVertex_t stitched[kMaxStitchedVertices];
	Vector patchPoints[kMaxPatchPoints];
	CUtlVector<HalfEdgeHandle_t> corners;
	CUtlVector<int> neighbourLevels, splits;

	int nTriangles = 0;
	// To be called once the three corners of a triangle are written: they are placed by
	// nTriangles, which moves on here.
	const auto emitTriangle = [&](const FaceHandle_t& hFace, int nMaterial) {
		if (pTriangleFaces)
			(*pTriangleFaces)[nTriangles] = hFace;
		if (pTriangleMaterials)
			(*pTriangleMaterials)[nTriangles] = nMaterial;
		++nTriangles;
	};

	for (int f = 0; f < nFaceCount && nTriangles < nEstimate; ++f)
	{
		const FaceHandle_t hFace = pFaces[f];
		if (!topology.IsFaceHandleValid(hFace))
			continue;
		const int nMaterial = GetFaceMaterial(mesh, hFace, pTriangleMaterials ? pFaceMaterials : nullptr);
		const int nLevel = pLevels ? mesh.GetFaceSubdivisionLevel(hFace) : 0;
		if (nLevel == 0)
		{
			const int nRing =
				BuildPlainFaceRing(mesh, hFace, pVertexPositions, nPositions, pLevels, ring.Base(), points.Base(), ring.Count(), sources.Base());
			if (nRing < 0)
				continue;
			Vector normal;
			float flPlane;
			PolygonNormalAndArea(points.Base(), nRing, normal, flPlane);
			const int nIndices = TriangulatePolygon(points.Base(), nRing, normal, triangleIndices.Base(), triangleIndices.Count());
			if (nIndices < 3)
				continue;
			for (int i = 0; i + 2 < nIndices && nTriangles < nEstimate; i += 3)
			{
				for (int c = 0; c < 3; ++c)
				{
					const int p = triangleIndices[i + c];
					const int nCorner = 3 * nTriangles + c;
					if (bWantCorners)
					{
						cornerPositions[nCorner] = points[p];
						cornerSources[nCorner] = sources[p];
					}
					if (pCornerHalfEdges)
						(*pCornerHalfEdges)[nCorner] = ring[p].m_hCorner;
					// A plain corner takes the same form as a patch sample: two flat sample
					// numbers and the fraction between them.
					if (pCornerSamples)
						(*pCornerSamples)[nCorner] = PatchTriangleVertex_t{baseOf(ring[p].m_hCorner), baseOf(ring[p].m_hNext), ring[p].m_flT};
				}
				emitTriangle(hFace, nMaterial);
			}
			continue;
		}

		// Subdivided face: the stitched triangles of every corner patch.
		const int n = mesh.GetFaceVertexCount(hFace);
		corners.SetCount(n);
		neighbourLevels.SetCount(n);
		splits.SetCount(n);
		mesh.GetFaceNeighborSubdivisionLevels(hFace, nLevel, pLevels, n, corners.Base(), neighbourLevels.Base(), splits.Base());
		for (int c = 0; c < n && nTriangles < nEstimate; ++c)
		{
			const HalfEdgeHandle_t h = corners[c];
			// The previous corner wraps round. In a face of 4, corner 0 takes splits 0 and 3 and
			// corner 1 takes splits 1 and 0, so neighbouring patches are cut with the same value
			// for the split they share.
			const int nPrevious = c > 0 ? c - 1 : n - 1;
			const int nVertices = mesh.BuildStitchedPatchTriangles(h, splits[c], splits[nPrevious], stitched, kMaxStitchedVertices);
			int nPatchPoints = 0;
			if (bWantCorners)
				nPatchPoints = mesh.GetPatchPositions(h, nullptr, patchPoints, kMaxPatchPoints);
			const int nBase = pCornerSamples ? baseOf(h) : 0;
			for (int v = 0; v + 2 < nVertices && nTriangles < nEstimate; v += 3)
			{
				for (int k = 0; k < 3; ++k)
				{
					const PatchTriangleVertex_t& s = stitched[v + k];
					const int nCorner = 3 * nTriangles + k;
					if (pCornerHalfEdges)
						(*pCornerHalfEdges)[nCorner] = h;
					// Sample numbers start from 0 within each patch; the corner's base turns them
					// into flat ones. With a base of 10, sample 3 becomes 13.
					if (pCornerSamples)
						(*pCornerSamples)[nCorner] = PatchTriangleVertex_t{s.m_nFirst + nBase, s.m_nSecond + nBase, s.m_flT};
					if (bWantCorners)
					{
						const bool bInside = s.m_nFirst >= 0 && s.m_nFirst < nPatchPoints && s.m_nSecond >= 0 && s.m_nSecond < nPatchPoints;
						const Vector a = bInside ? patchPoints[s.m_nFirst] : Vector(0, 0, 0);
						const Vector b = bInside ? patchPoints[s.m_nSecond] : Vector(0, 0, 0);
						// A stitched vertex lies on the line between two patch points: an m_flT of
						// 0.25 puts it a quarter of the way from a to b.
						cornerPositions[nCorner] = a + (b - a) * s.m_flT;
						// No single mesh vertex stands behind a patch corner, and -1 records that.
						cornerSources[nCorner] = -1;
					}
				}
				emitTriangle(hFace, nMaterial);
			}
		}
	}

	// The estimate may exceed what was cut, so each list is trimmed to the triangles written
	// before the caller sees it.
	if (pTriangleFaces)
		pTriangleFaces->SetCount(nTriangles);
	if (pCornerHalfEdges)
		pCornerHalfEdges->SetCount(3 * nTriangles);
	if (pCornerSamples)
		pCornerSamples->SetCount(3 * nTriangles);
	if (pTriangleMaterials)
		pTriangleMaterials->SetCount(nTriangles);
	if (bWantCorners)
		WeldPositions(cornerPositions.Base(), 3 * nTriangles, cornerSources.Base(), nPositions, pPositions, pIndices);
	return nTriangles;
}

int TriangulateBuildFaces(const CPolygonMesh& mesh, int32 nMode, int32 nTriangulationMode, CUtlVector<Vector>* pPositions,
	CUtlVector<int32>* pIndices, CUtlVector<FaceHandle_t>* pTriangleFaces, CUtlVector<HalfEdgeHandle_t>* pCornerHalfEdges,
	CUtlVector<PatchTriangleVertex_t>* pCornerSamples, CUtlVector<int32>* pTriangleMaterials)
{
	CUtlVector<FaceHandle_t> faces;
	CollectBuildFaces(mesh, nMode, nullptr, faces);
	return TriangulateFaces(mesh, nTriangulationMode, faces.Base(), faces.Count(), pPositions, pIndices, pTriangleFaces,
		pCornerHalfEdges, pCornerSamples, pTriangleMaterials);
}
