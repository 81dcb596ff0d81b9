// Geometry gathering of a mesh node: the drawn faces (materials the query leaves out dropped, faces outside the query
// box dropped before triangulation when nothing deforms them), triangulated with their attributes, deformed, placed
// in world space and culled triangle by triangle against the query box.
#include "mapmesh_gather.h"
#include "meshfaceboundsindex.h"
#include "threadscratchlease.h"

#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mathlib/intersection.h>
#include <mathlib/latticedeformcontext.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmeshtriangulate.h>

namespace
{
const CUtlStringToken s_ToolsMaterial("tools.toolsmaterial");
const CUtlStringToken s_NonSolid("mapbuilder.nonsolid");

// The extra attribute rows a corner record reads.
constexpr int EXTRA_ROW_BLEND_PARAMS = 1;
constexpr int EXTRA_ROW_DETAIL_WEIGHT = 4;

// Working lists of one gather, held through the lease for the length of the call. Whatever has to
// outlive the call must be copied into the caller's lists.
struct MeshGeometryGatherScratch_t
{
	CUtlVector<uint8> m_Included;
	CUtlVector<FaceHandle_t> m_Faces;
	CUtlVector<Vector> m_Corners;
	CUtlVector<Vector> m_Normals;
	CUtlVector<int32> m_TriangleMaterials;

	void Clear()
	{
		EmptyThreadScratchList(m_Included);
		EmptyThreadScratchList(m_Faces);
		EmptyThreadScratchList(m_Corners);
		EmptyThreadScratchList(m_Normals);
		EmptyThreadScratchList(m_TriangleMaterials);
	}
};
} // namespace

// Results are appended and the output lists are never cleared. Each kept triangle adds three
// positions and, where asked for, three normals, three corner records and one material. Without
// the contributes flag nothing is added.
void GatherEditorMeshGeometry(const CDravikPolyMesh& mesh, const Vector& queryMins, const Vector& queryMaxs, uint32 nFlags,
	const matrix3x4_t& matrix, const CLatticeDeformer* pDeformer, CUtlVector<Vector>& positions,
	CUtlVector<Vector>* pNormals, CUtlVector<GatheredCornerData_t>* pCornerData, CUtlVector<CMaterialHandle>* pMaterials)
{
	if (!(nFlags & MAPMESH_GATHER_CONTRIBUTES))
		return;

	const CThreadScratchLease<MeshGeometryGatherScratch_t> lease;
	MeshGeometryGatherScratch_t& scratch = lease.Get();
	CUtlVector<uint8>& included = scratch.m_Included;
	// One byte per material index, handed to the face collection as its filter. A material that is
	// not usable stays included, since neither skip test applies to it.
	included.SetCount(mesh.GetMaterialCount());
	for (int i = 0; i < included.Count(); ++i)
	{
		const CMaterialHandle hMaterial = mesh.GetMaterial(i);
		bool bIncluded = true;
		if ((nFlags & MAPMESH_GATHER_SKIP_TOOL_MATERIALS) && IsMaterialUsable(hMaterial) &&
			GetMaterialIntAttribute(hMaterial, s_ToolsMaterial, 0) != 0)
			bIncluded = false;
		if ((nFlags & MAPMESH_GATHER_SKIP_NONSOLID) && IsMaterialUsable(hMaterial) &&
			GetMaterialIntAttribute(hMaterial, s_NonSolid, 0) != 0)
			bIncluded = false;
		included[i] = bIncluded ? 1 : 0;
	}
	CUtlVector<FaceHandle_t>& faces = scratch.m_Faces;
	CUtlVector<Vector>& corners = scratch.m_Corners;
	CUtlVector<Vector>& normals = scratch.m_Normals;
	CUtlVector<int32>& triangleMaterials = scratch.m_TriangleMaterials;
	// Negative means not triangulated yet. Zero is a real answer, a box that touches no triangles,
	// and must not start the triangulation below.
	int nTriangles = -1;
	const bool bCull = !(nFlags & MAPMESH_GATHER_NO_CULLING);
	// A deformer can carry a face into or out of the box, so bounds of the undeformed faces cannot
	// decide. In that case all drawn faces are collected and the triangle test in the final loop
	// does the culling.
	if (bCull && !pDeformer)
	{
		// The face-bounds index hands over the touched build faces, still in face-record order, or straight away
		// their triangles from the mesh's store when nothing more than positions and normals is asked.
		const bool bStore = !pCornerData && !pMaterials;
		nTriangles = GatherBuildFacesInBox(mesh, included.Base(), queryMins, queryMaxs, matrix, faces,
			bStore ? &corners : nullptr, bStore && pNormals ? &normals : nullptr);
	}
	else
	{
		CollectBuildFaces(mesh, BUILDFACES_DRAW, included.Base(), faces);
	}

	// Stream requests in a fixed order: texture coordinates of set 0, blend parameters, detail weight.
	CUtlVector<PolyMeshStreamRequest_t> requests;
	// An index of -1 means the stream was not asked for or the mesh lacks it; the matching record
	// field is then left unset.
	int nTexcoordRequest = -1, nBlendRequest = -1, nDetailRequest = -1;
	if (pCornerData)
	{
		const PolygonMeshStreamId_t ids[3] = {mesh.GetTexcoordStreamId(0),
			mesh.FindExtraAttributeStream(EXTRA_ROW_BLEND_PARAMS), mesh.FindExtraAttributeStream(EXTRA_ROW_DETAIL_WEIGHT)};
		int* slots[3] = {&nTexcoordRequest, &nBlendRequest, &nDetailRequest};
		for (int k = 0; k < 3; ++k)
		{
			// Absent streams leave no gap in the requests. With no blend stream, texture
			// coordinates get index 0, detail weight gets 1 and the blend index stays -1.
			if (ids[k] == POLYGONMESH_INVALID_STREAM)
				continue;
			*slots[k] = requests.Count();
			requests[requests.AddToTail()].m_nStreamId = ids[k];
		}
	}

	if (nTriangles < 0)
	{
		nTriangles = TriangulateFacesWithAttributes(mesh, faces.Base(), faces.Count(), &corners,
			pNormals ? &normals : nullptr, pMaterials ? &triangleMaterials : nullptr, pCornerData ? &requests : nullptr);
	}

	// Room for the case where no triangle is culled: 10 positions already present and 4 triangles
	// reserve 22.
	positions.EnsureCapacity(positions.Count() + 3 * nTriangles);
	if (pNormals)
		pNormals->EnsureCapacity(pNormals->Count() + 3 * nTriangles);
	if (pCornerData)
		pCornerData->EnsureCapacity(pCornerData->Count() + 3 * nTriangles);
	if (pMaterials)
		pMaterials->EnsureCapacity(pMaterials->Count() + nTriangles);

	// The overlap test takes a centre and half extents: a side from -16 to 48 becomes centre 16
	// and half extent 32.
	const Vector centre = (queryMins + queryMaxs) * 0.5f;
	const Vector halfExtents = (queryMaxs - queryMins) * 0.5f;
	// Built with the real node matrix even when the output stays untransformed, because M below
	// only decides where the deformed points are placed.
	const CLatticeDeformContext deform(pDeformer, matrix);
	matrix3x4_t M;
	if (nFlags & MAPMESH_GATHER_UNTRANSFORMED)
		SetIdentityMatrix3x4(M);
	else
		M = matrix;

	// Here t counts source triangles, not kept ones. If triangle 0 is culled, triangle 1 still
	// reads corners 3 to 5 but is written at the next free place in the outputs.
	for (int t = 0; t < nTriangles; ++t)
	{
		Vector p[3];
		for (int k = 0; k < 3; ++k)
		{
			const Vector deformed = deform.IsEnabled() ? deform.DeformPoint(corners[3 * t + k]) : corners[3 * t + k];
			p[k] = Matrix3x4TransformPoint(M, deformed);
		}
		// Must come before the first append, so that a culled triangle is missing from all output
		// lists and they stay in step. A face that touches the box may keep only some of its
		// triangles.
		if (bCull && !TriangleOverlapsBox(centre, halfExtents, p[0], p[1], p[2], 0.0f))
			continue;
		for (int k = 0; k < 3; ++k)
			positions.AddToTail(p[k]);
		if (pNormals)
		{
			for (int k = 0; k < 3; ++k)
			{
				// A missing normal becomes a zero vector instead of being left out, which keeps
				// one normal per position.
				const Vector n = normals.Count() > 3 * t + k ? normals[3 * t + k] : Vector(0.0f, 0.0f, 0.0f);
				pNormals->AddToTail(VectorRotate(n, M));
			}
		}
		if (pCornerData)
		{
			for (int k = 0; k < 3; ++k)
			{
				GatheredCornerData_t& record = (*pCornerData)[pCornerData->AddToTail()];
				const int c = 3 * t + k;
				if (nBlendRequest >= 0)
					record.m_vBlendParams = requests[nBlendRequest].m_Values[c];
				if (nTexcoordRequest >= 0)
				{
					// Requested values arrive as four components whatever the stream holds;
					// texture coordinates use the first two, the detail weight only the first.
					const Vector4D& v = requests[nTexcoordRequest].m_Values[c];
					record.m_vTexcoord = Vector2D(v.x, v.y);
				}
				if (nDetailRequest >= 0)
					record.m_flDetailWeight = requests[nDetailRequest].m_Values[c].x;
			}
		}
		// One entry is added even when the triangle has no material index, so that the list keeps
		// matching the triangles.
		if (pMaterials)
			pMaterials->AddToTail(mesh.GetMaterial(triangleMaterials.Count() > t ? triangleMaterials[t] : -1));
	}
}
