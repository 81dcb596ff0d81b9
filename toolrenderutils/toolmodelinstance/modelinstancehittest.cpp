// Hit testing of tool model instances: the model's ray-trace data when the model is not posed, the posed meshes
// otherwise, then the attached instances.
#include <toolrenderutils/toolmodelinstance/basetoolsmodelinstance.h>

#include <toolrenderutils/hittestcontext.h>
#include <toolrenderutils/meshsystem.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/renderservices.h>

#include <mathlib/vectorbasis.h>
#include <raytrace/raytrace.h>

// Tests this instance's own geometry, then its attached instances, and reports hits to the context
// under the one owner passed in. With no pose source and no deformer, the context's first ray is
// moved into model space and traced against the instance's ray-trace data. Otherwise a copy of the
// pose goes to the mesh system, which tests the posed meshes. Attached instances run through the
// same call whether or not this one was hit, but a null model returns before reaching them.
void CBaseToolsModelInstance::HitTest(CHitTestContext& context, IHitTestable* owner, const matrix3x4_t& parent,
	const CLatticeDeformer* deformer)
{
	const CModel* model = GetModel();
	if (!model)
		return;
	const int cull = context.GetEnvironmentCullMode();
	matrix3x4_t own, world;
	GetWorldTransform(own);
	ConcatMatrices3x4(parent, own, world);

	const bool rigid = !m_pAnimationHelper && !m_pPoseProvider && !GetPoseParent() &&
		!(UsesHostPose() && GetHostPose()) && !deformer;
	if (rigid)
	{
		matrix3x4_t inverse;
		if (context.GetRayCount() > 0 && InvertMatrix3x4General(world, inverse))
		{
			const SweptRay& ray = context.GetRay(0);
			const Vector start = Matrix3x4TransformPoint(inverse, ray.m_Start);
			// Subtracting two transformed points drops the translation but keeps the scale, so
			// length is the ray's length in model space.
			Vector direction = Matrix3x4TransformPoint(inverse, ray.m_Start + ray.m_Delta) - start;
			const float length = NormalizeVectorInPlace(direction);
			UpdateRaytraceData(0);
			RayTraceSegmentBatch batch;
			batch.m_nCullMode = cull;
			RayTraceHit hit;
			m_RaytraceData.GetEnvironment().AddSegment(batch, start, start + direction * length, &hit);
			m_RaytraceData.GetEnvironment().Flush(batch);
			const float t = hit.m_flHitDistance;
			if (hit.m_nHitIndex != -1 && length > 0.0f && t < length)
			{
				const Vector point = Matrix3x4TransformPoint(world, start + direction * t);
				// Normals go through the inverse transpose.
				const Vector normal(inverse[0][0] * hit.m_vNormal.x + inverse[1][0] * hit.m_vNormal.y +
						inverse[2][0] * hit.m_vNormal.z,
					inverse[0][1] * hit.m_vNormal.x + inverse[1][1] * hit.m_vNormal.y + inverse[2][1] * hit.m_vNormal.z,
					inverse[0][2] * hit.m_vNormal.x + inverse[1][2] * hit.m_vNormal.y + inverse[2][2] * hit.m_vNormal.z);
				// The fraction is the same in both spaces: at scale 2 a 200 unit ray is 100 long
				// here, and a hit at 25 gives 0.25.
				context.AddHit(t / length, owner, 0, point, normal, 0,
					const_cast<CMeshTriangleData*>(m_RaytraceData.GetTriangleRecord(hit)), 0);
			}
		}
	}
	else
	{
		const uint64 mask = GetMeshGroupMask();
		IMeshSystem* meshes = GetMeshSystem();
		const ResourceHandle_t handle = meshes ? meshes->FindModelHandle(model) : nullptr;
		if (handle)
		{
			CUtlVector<PoseTransform_t> pose;
			CopyPose(true, pose);
			const int32 level = GetLodLevel();
			// A negative level tests LOD 0, level 3 gives mask 8, and levels above 7 give an empty
			// mask.
			const uint8 lodMask = level < 0 ? uint8(1) : level <= 7 ? uint8(1u << level) : uint8(0);
			HitTestModelMeshes(context, owner, world, handle, lodMask, mask, pose.IsEmpty() ? nullptr : pose.Base(),
				deformer);
		}
	}
	// Attached instances get parent, not world, because each call concatenates its own world
	// transform.
	if (m_bHasAttachedModels)
		for (CBaseToolsModelInstance* attached : m_AttachedInstances)
			if (attached)
				attached->HitTest(context, owner, parent, deformer);
}
