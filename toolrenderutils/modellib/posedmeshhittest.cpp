// The posed-mesh hit test: a model's render meshes skinned on the CPU (or only placed), bent by a lattice
// deformer, and tested against the first query ray; one hit record per mesh, its nearest triangle.
#include <toolrenderutils/modellib/modelraytracedata.h>

#include <toolrenderutils/hittestcontext.h>
#include <toolrenderutils/meshsystem.h>
#include <toolrenderutils/modellib/meshskinning.h>
#include <toolrenderutils/modellib/meshtriangledata.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/rendermesh.h>
#include <toolrenderutils/renderservices.h>

#include <mathlib/boxqueries.h>
#include <mathlib/latticedeformcontext.h>
#include <mathlib/vectorbasis.h>

#include <algorithm>

// Render meshes are filtered by level-of-detail and group masks, and each survivor is tested on
// its own. HitTestModelMeshes loops over a model and calls HitTestPosedMesh, which moves the
// vertices into one scratch array and keeps the closest triangle for a single AddHit on the
// context. IsMeshEnabled applies the same filter to one mesh index, with the level fixed at bit 0.
bool IsMeshEnabled(const CModel& model, int32 renderMesh, uint64 meshGroupMask)
{
	if (!model.IsValidRenderMesh(renderMesh))
		return false;
	const uint8 lodMask = model.GetRenderMeshLodMask(renderMesh);
	return (lodMask == 0 || (lodMask & 1)) && (model.GetRenderMeshGroupMask(renderMesh) & meshGroupMask) != 0;
}

void HitTestModelMeshes(CHitTestContext& context, IHitTestable* owner, const matrix3x4_t& world,
	ResourceHandle_t modelHandle, uint8 lodMask, uint64 meshGroupMask, const PoseTransform_t* bones,
	const CLatticeDeformer* deformer)
{
	IMeshSystem* meshSystem = GetMeshSystem();
	const CModel* model = meshSystem && modelHandle ? meshSystem->GetModel(modelHandle) : nullptr;
	if (!model)
		return;
	for (int32 i = 0; i < model->GetRenderMeshCount(); ++i)
	{
		const uint8 meshLod = model->GetRenderMeshLodMask(i);
		// A mesh with LOD mask 0 belongs to every level. With lodMask 2, meshes marked 0 or 6 pass
		// and one marked 1 does not. A group mask of 0 shares no bit with the caller's mask, so
		// such a mesh is never tested.
		if ((meshLod == 0 || (meshLod & lodMask)) && (model->GetRenderMeshGroupMask(i) & meshGroupMask))
			HitTestPosedMesh(*model, context, owner, world, model->m_RenderMeshes[i], i, bones, deformer);
	}
}

void HitTestPosedMesh(const CModel& model, CHitTestContext& context, IHitTestable* owner, const matrix3x4_t& world,
	CRenderMesh* mesh, int32 meshIndex, const PoseTransform_t* bones, const CLatticeDeformer* deformer)
{
	IMeshSystem* meshSystem = GetMeshSystem();
	if (!meshSystem || !mesh || context.GetRayCount() == 0)
		return;
	CUtlVector<const CMeshTriangleData*> records;
	meshSystem->GetRenderMeshTriangleData(mesh, records, 0);
	int32 largest = 0;
	for (const CMeshTriangleData* record : records)
	{
		if (record)
			largest = std::max(largest, record->m_nVertexCount);
	}
	if (largest <= 0)
		return;
	CUtlVector<Vector> positions;
	// The array is sized once for the largest record and reused. After a smaller record its tail
	// still holds the previous record's points, so indices must be checked against count, not
	// against the array's size.
	positions.SetCount(largest);

	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	const CLatticeDeformContext deform(deformer, identity);
	const MeshSkinningInfo_t skinning = GetMeshSkinningInfo(*mesh);
	const SweptRay& ray = context.GetRay(0);
	const uint32 flags = context.GetFlags();
	const bool cull = !(flags & HITTEST_NO_BACKFACE_CULLING);
	// Winding matters only while back faces are culled. Reversal is done by handing the corners
	// over as v2, v1, v0.
	const bool reversed = cull && (flags & HITTEST_REVERSED_WINDING);

	// A negative value means nothing has been hit yet, matching the negative distance of a miss.
	float nearest = -1.0f;
	Vector nearestNormal(0.0f, 0.0f, 0.0f);
	const CMeshTriangleData* nearestRecord = nullptr;
	for (const CMeshTriangleData* record : records)
	{
		if (!record || record->m_nVertexCount <= 0)
			continue;
		const int32 count = record->m_nVertexCount;
		if (bones)
			SkinMeshPositions(model, world, meshIndex, record->m_pVertices, count, skinning, bones, positions.Base());
		else
		{
			for (int32 v = 0; v < count; ++v)
				positions[v] = Matrix3x4TransformPoint(world, record->m_pVertices[v].m_vPosition);
		}
		// The lattice bends points that are already skinned or placed, so this has to follow both
		// branches above.
		if (deform.IsEnabled())
		{
			for (int32 v = 0; v < count; ++v)
				positions[v] = deform.DeformPoint(positions[v]);
		}
		for (int32 t = 0; t < record->m_nTriangleCount; ++t)
		{
			// Triangle t uses indices 3t to 3t+2. The unsigned casts turn -1 into 4294967295, so
			// one comparison rejects negative indices too.
			const int32* triangle = record->m_pIndices + 3 * t;
			// Outside data: a triangle naming a vertex the record does not have is skipped.
			if (uint32(triangle[0]) >= uint32(count) || uint32(triangle[1]) >= uint32(count) ||
				uint32(triangle[2]) >= uint32(count))
				continue;
			const Vector& v0 = positions[triangle[0]];
			const Vector& v1 = positions[triangle[1]];
			const Vector& v2 = positions[triangle[2]];
			const float distance =
				reversed ? IntersectRayWithTriangle(ray, v2, v1, v0, true) : IntersectRayWithTriangle(ray, v0, v1, v2, cull);
			// On a tie the earlier triangle stays: distances 0.6, 0.4, 0.4 keep the second.
			if (distance < 0.0f || (nearest >= 0.0f && distance >= nearest))
				continue;
			Vector e0 = v1 - v0, e1 = v2 - v1;
			NormalizeVectorInPlace(e0);
			NormalizeVectorInPlace(e1);
			nearest = distance;
			nearestNormal = e0.Cross(e1);
			nearestRecord = record;
		}
	}
	// The distance is a fraction of the ray's delta: 0.25 along a delta of 100 units lands 25
	// units from the start.
	if (nearestRecord)
		context.AddHit(nearest, owner, 0, ray.m_Start + ray.m_Delta * nearest, nearestNormal, 0,
			const_cast<CMeshTriangleData*>(nearestRecord), 0);
}
