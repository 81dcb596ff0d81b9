// The scene objects of tool model instances: flags, settings and per-draw overrides of a model's scene object, its
// placement, the push of pose and flex weights into the containers, and the skeleton overlay.
#include <toolrenderutils/toolmodelinstance/modelinstancesceneobjects.h>

#include <toolrenderutils/meshsystem.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/rendermesh.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/toolmatsysutils.h>
#include <toolrenderutils/toolmodelinstance/basetoolsmodelinstance.h>
#include <toolrenderutils/toolmodelinstance/modeldrawparams.h>
#include <toolrenderutils/toolmodelinstance/modelinstancecontainer.h>
#include <toolrenderutils/toolrendercontext.h>

#include <mathlib/quaternion.h>
#include <plinth0/color.h>
#include <plinth0/utlstringtoken.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// Passed as the description name at creation for animated objects only; the others are created
// with a null name.
constexpr char kAnimatableDescName[] = "AnimatableSceneObjectDesc";
// Fade distances from here on are stored as FLT_MAX instead of being squared, since squaring
// FLT_MAX itself would overflow to infinity.
constexpr float kFarDistance = 1e10f;

// Asks the scene system for render data only when the object has none. Without a scene system the
// pointer can stay null, so callers test m_pRenderData again before they write to it.
void EnsureRenderData(CSceneObject* object)
{
	if (!object->m_pRenderData)
		if (ISceneSystem* scene = GetSceneSystem())
			scene->EnsureRenderData(object);
}

// The lowest byte is the first channel and the highest is alpha: 0x80402010 becomes (16, 32, 64,
// 128).
Color ColorFromPacked(uint32 packed)
{
	return Color(int(packed & 0xFF), int((packed >> 8) & 0xFF), int((packed >> 16) & 0xFF), int(packed >> 24));
}

// Same byte order as ColorFromPacked, with the three color channels halved by integer division and
// alpha kept: 0x80402010 becomes (8, 16, 32, 128).
Color HalvedColor(uint32 packed)
{
	return Color(int(packed & 0xFF) / 2, int((packed >> 8) & 0xFF) / 2, int((packed >> 16) & 0xFF) / 2,
		int(packed >> 24));
}
} // namespace

// Bits in both masks end up set, because clearing comes first: 0x6 with set 0x3 and clear 0x2
// gives 0x7. The scene system is told only when the word really changed, so repeating a call costs
// no notification.
void ChangeSceneObjectFlags(CSceneObject* object, uint64 set, uint64 clear)
{
	const uint64 before = object->m_nFlags;
	object->m_nFlags = (before & ~clear) | set;
	if (object->m_nFlags != before)
		if (ISceneSystem* scene = GetSceneSystem())
			scene->NotifyFlagsChanged(object);
}

void PoseTransformToMatrix(const PoseTransform_t& pose, matrix3x4_t& out)
{
	QuaternionOriginToMatrix(pose.m_orientation, pose.m_vPosition, out);
	// Scale touches only the three rotation columns. The translation in column 3 is left alone, so
	// a bone scaled by 2 stays where it is.
	if (pose.m_flScale != 1.0f)
		for (int r = 0; r < 3; ++r)
			for (int c = 0; c < 3; ++c)
				out[r][c] *= pose.m_flScale;
}

// While picking, the instance's own bits are left out and only the context's flags remain. Without
// a context the result is the instance's bits alone.
uint64 ComputeSceneObjectFlags(CBaseToolsModelInstance* instance, CToolRenderContext* context)
{
	uint64 flags = 0;
	if (!context || !context->IsPickingEnabled())
	{
		flags = instance->GetRenderFlags(context) | MODEL_OBJECT_FLAG_BASE;
		if (instance->HasFlags(TOOL_MODEL_INSTANCE_OBJECT_FLAGS_C0))
			flags |= MODEL_OBJECT_FLAG_INSTANCE_C0;
		// Inverted on purpose of its name: the object bit is set when the instance does not carry
		// the flag.
		if (!instance->HasFlags(TOOL_MODEL_INSTANCE_NO_OBJECT_FLAG_200))
			flags |= MODEL_OBJECT_FLAG_INSTANCE_NOT_200;
		if (instance->HasFlags(TOOL_MODEL_INSTANCE_OBJECT_FLAG_40000))
			flags |= MODEL_OBJECT_FLAG_INSTANCE_40000;
	}
	if (context)
		flags |= context->GetRenderFlags();
	return flags;
}

// Returns null, with *animatable untouched, when the mesh system, the model, its handle or the
// object itself is not available. The object is created at identity; this function does not place
// it, which is the work of SetSceneObjectTransform.
CSceneObject* CreateModelSceneObject(CBaseToolsModelInstance* instance, CToolRenderContext* context,
	const ModelDrawParams_t& params, ISceneWorld* world, CSceneObject** animatable)
{
	IMeshSystem* meshes = GetMeshSystem();
	const CModel* model = instance->GetModel();
	const ResourceHandle_t handle = meshes && model ? meshes->FindModelHandle(model) : nullptr;
	if (!handle)
		return nullptr;

	// The tint bit has to be in the flags handed to creation, while the tint values are written
	// further down, once render data exists.
	uint64 flags = ComputeSceneObjectFlags(instance, context);
	if (params.HasTint())
		flags |= MODEL_OBJECT_FLAG_TINTED;
	// Any source that can move the pose makes the object animated. An animation helper counts by
	// itself only if the model has sequences, unless the instance forces it.
	const bool animated = instance->ForceAnimationHelper() ||
		(instance->m_pAnimationHelper && model->GetSequenceCount() > 0) || instance->m_hPhysicsData ||
		instance->GetHostPose() || instance->m_pPoseProvider || instance->GetPoseParent() ||
		(context && context->GetActiveDeformer());

	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	CSceneObject* object = meshes->CreateModelSceneObject(handle, identity, animated ? kAnimatableDescName : nullptr,
		flags, world, nullptr);
	if (!object)
		return nullptr;
	// Written only for an animated object, so the caller must initialize the pointer to tell the
	// two cases apart.
	if (animated && animatable)
		*animatable = object;

	ApplySceneObjectSettings(instance, context, params, object);

	const uint64 mask = instance->GetMeshGroupMask();
	// The mask has two homes: a byte on the object for 1 to 255, and the 64-bit field in the
	// render data for the rest. A zero byte means "look in the render data", and no render data
	// means all groups. So 0x05 needs no render data, while 0x100 does, and so does 0, which would
	// otherwise read as all groups.
	if (mask == ~0ull)
	{
		object->m_nMeshGroupMask8 = 0;
		if (object->m_pRenderData)
			object->m_pRenderData->m_nMeshGroupMask = ~0ull;
	}
	else if (mask >= 1 && mask <= 255)
	{
		object->m_nMeshGroupMask8 = uint8(mask);
	}
	else
	{
		object->m_nMeshGroupMask8 = 0;
		EnsureRenderData(object);
		if (object->m_pRenderData)
			object->m_pRenderData->m_nMeshGroupMask = mask;
	}

	// A tinted object needs both the render data, which holds the three factors, and the extra
	// render data, which is requested even if the first could not be made.
	if (params.HasTint())
	{
		EnsureRenderData(object);
		if (object->m_pRenderData)
		{
			for (int i = 0; i < 3; ++i)
				object->m_pRenderData->m_vTint[i] = params.m_vTint[i];
			object->m_pRenderData->m_bTintDisabled = false;
		}
		if (!object->m_pExtraRenderData)
			if (ISceneSystem* scene = GetSceneSystem())
				scene->EnsureExtraRenderData(object);
	}

	// Written both ways, so the bit follows the parameters whatever value it had before.
	if (params.m_bFlagged)
		object->m_nFlags2 |= MODEL_OBJECT_FLAG2_FLAGGED;
	else
		object->m_nFlags2 &= ~uint64(MODEL_OBJECT_FLAG2_FLAGGED);

	uint8 color[4];
	// Explicit color bytes win over the tint of the applied group config. The packed form is read
	// lowest byte first: 0x80FF4020 gives color 32, 64, 255 and an alpha of 128 / 255, about 0.5.
	if (params.m_pColor)
	{
		for (int i = 0; i < 4; ++i)
			color[i] = params.m_pColor[i];
	}
	else
	{
		const uint32 packed = instance->GetAppliedGroupConfig()->m_TintColor;
		for (int i = 0; i < 4; ++i)
			color[i] = uint8(packed >> (8 * i));
	}
	for (int i = 0; i < 3; ++i)
		object->m_Color[i] = color[i];
	object->m_flAlpha = std::clamp(float(color[3]) / 255.0f, 0.0f, 1.0f);

	// A negative level in the parameters defers to the instance. Levels 0 to 7 are stored;
	// anything else becomes 255, and only if render data is already there, so no allocation is
	// made just to say "no fixed level". A parameter of 9 gives 255 and does not fall back to the
	// instance.
	const int32 lod = params.m_nLod >= 0 ? params.m_nLod : instance->GetLodLevel();
	if (lod >= 0 && lod <= 7)
	{
		EnsureRenderData(object);
		if (object->m_pRenderData)
			object->m_pRenderData->m_nLodLevel = uint8(lod);
	}
	else if (object->m_pRenderData)
	{
		object->m_pRenderData->m_nLodLevel = 255;
	}

	// The hidden bit is taken off only after mask, tint, color and level are on the object.
	ChangeSceneObjectFlags(object, 0, SCENE_OBJECT_FLAG_HIDDEN);
	if (context && context->IsPickingEnabled())
	{
		uint32 token = 0;
		object->m_nLayerToken = GetToolLayerToken(token, 5);
	}
	return object;
}

// Changes flags through ChangeSceneObjectFlags, so the scene system hears of each real change.
// Fading comes last because it is skipped for some views, and the early return there must not skip
// the other settings.
void ApplySceneObjectSettings(CBaseToolsModelInstance* instance, CToolRenderContext* context,
	const ModelDrawParams_t& params, CSceneObject* object)
{
	// A negative mode in the parameters leaves the choice to the instance.
	const int32 shadow = params.m_nShadowMode >= 0 ? params.m_nShadowMode
												   : instance->GetShadowMode(context, &params, object);
	// Modes 2 and 3 each set one of the A and B bits and clear the other, so the two are never
	// left on together by them. Modes 0 and 1 clear both, and 1 also clears C. An unknown mode
	// leaves the bits from creation.
	switch (shadow)
	{
	case 0:
		ChangeSceneObjectFlags(object, 0, MODEL_OBJECT_FLAG_SHADOW_A | MODEL_OBJECT_FLAG_SHADOW_B);
		break;
	case 1:
		ChangeSceneObjectFlags(object, 0, MODEL_OBJECT_FLAG_SHADOW_A | MODEL_OBJECT_FLAG_SHADOW_B | MODEL_OBJECT_FLAG_SHADOW_C);
		break;
	case 2:
		ChangeSceneObjectFlags(object, MODEL_OBJECT_FLAG_SHADOW_B, MODEL_OBJECT_FLAG_SHADOW_A);
		break;
	case 3:
		ChangeSceneObjectFlags(object, MODEL_OBJECT_FLAG_SHADOW_A, MODEL_OBJECT_FLAG_SHADOW_B);
		break;
	default:
		break;
	}
	if (instance->ShouldRenderToCubemaps())
		ChangeSceneObjectFlags(object, MODEL_OBJECT_FLAG_CUBEMAPS, 0);
	if (instance->ShouldRenderWithDynamic())
		ChangeSceneObjectFlags(object, 0, MODEL_OBJECT_FLAG_NOT_DYNAMIC);
	if (instance->IsEmissive() && params.m_bEmissive)
	{
		// The boost bit is cleared first and set again only for a factor other than 1. An instance
		// boost of 2 with a parameter factor of 0.5 gives exactly 1 and needs no render data.
		ChangeSceneObjectFlags(object, MODEL_OBJECT_FLAG_EMISSIVE, MODEL_OBJECT_FLAG_EMISSIVE_BOOST);
		const float boost = instance->GetEmissiveLightingBoost() * params.m_flEmissiveFactor;
		if (boost != 1.0f)
		{
			ChangeSceneObjectFlags(object, MODEL_OBJECT_FLAG_EMISSIVE_BOOST, 0);
			EnsureRenderData(object);
			if (object->m_pRenderData)
				object->m_pRenderData->m_Attributes.Set(kEmissiveLightingBoostToken,
					RenderVectorValue_t::FromFloats(boost, boost, boost, boost));
		}
	}
	if (instance->ShouldDisableInLowQuality())
		object->m_nFlags2 |= MODEL_OBJECT_FLAG2_DISABLE_IN_LOW_QUALITY;

	// Without a context, for editor-only models and in orthographic views, the fade fields keep
	// the values they had.
	if (!context || instance->IsEditorOnlyModel() || context->IsOrthographicView())
		return;
	// FLT_MAX in the parameters means "not given", in which case the instance's own distance
	// stands.
	float maxDistance = instance->GetFadeMaxDistance();
	if (params.m_flFadeMaxDistance != FLT_MAX)
		maxDistance = params.m_flFadeMaxDistance;
	float minDistance = instance->GetFadeMinDistance();
	if (params.m_flFadeMinDistance != FLT_MAX)
		minDistance = params.m_flFadeMinDistance;
	if (maxDistance > 0.0f)
	{
		// A negative start counts back from the end.
		if (minDistance < 0.0f)
			minDistance = std::max(0.0f, maxDistance + minDistance);
		// Distances are stored squared. An end of 1000 with a start of -200 gives a start of 800,
		// stored as 640000 and 1000000; a start of -1500 is held at 0.
		object->m_flFadeStartSquared = minDistance < kFarDistance ? minDistance * minDistance : FLT_MAX;
		object->m_flFadeEndSquared = maxDistance < kFarDistance ? maxDistance * maxDistance : FLT_MAX;
	}
	else
	{
		// An end of zero or less means no fading: both limits go out of reach.
		object->m_flFadeStartSquared = FLT_MAX;
		object->m_flFadeEndSquared = FLT_MAX;
	}
	object->m_nFadeMode = uint8(instance->GetFadeMode() & 0x3);
}

// Decides materials and tints for each draw node in turn. The render context override, if given,
// answers the per-draw questions in place of the instance, but group name, pose provider and
// hiding still come from the instance.
void ApplyDrawCallOverrides(CBaseToolsModelInstance* instance, CToolRenderContext* context,
	const ModelDrawParams_t& params, CSceneObject* object)
{
	ISceneSystem* scene = GetSceneSystem();
	if (!scene)
		return;
	IModelInstanceRenderContext* renderContext =
		params.m_pRenderContextOverride ? params.m_pRenderContextOverride : instance;
	const ToolRenderItem_t* item = context ? context->GetCurrentRenderItem() : nullptr;
	// Both lists are reused from node to node and hold one entry per draw of the current one.
	CUtlVector<ResourceHandle_t> materials;
	CUtlVector<Vector> tints;
	for (SceneObjectDrawNode_t* node = object->m_pDrawNodes; node; node = node->m_pNext)
	{
		const auto* mesh = static_cast<const CRenderMesh*>(node->m_pModelMesh);
		const int n = std::max(node->m_nDrawCount, 0);
		materials.SetCount(n);
		tints.SetCount(n);
		bool remapped = false, tinted = false;
		for (int i = 0; i < n; ++i)
		{
			const ModelDrawCall_t* draw = mesh ? mesh->GetDrawCall(i) : nullptr;
			const ResourceHandle_t material = draw ? draw->m_hMaterial : nullptr;
			renderContext->RemapDrawMaterial(materials[i], item, material);
			// One changed material is enough to send the whole list, which is why unchanged draws
			// are filled in as well.
			remapped |= materials[i] != material;
			tints[i] = Vector(1.0f, 1.0f, 1.0f);
			Vector tint;
			// Asked about the material after remapping, not the model's own. Draws without a tint
			// stay white, so they can share a list with tinted ones.
			if (renderContext->GetDrawTint(materials[i], tint))
			{
				tints[i] = tint;
				tinted = true;
			}
		}
		if (remapped)
		{
			scene->SetDrawNodeMaterials(object, node, materials.Base(), n);
		}
		else
		{
			// The material group is applied only where no single draw was remapped. A name in the
			// parameters comes before the one in the applied config, and the pose provider may
			// still replace the token.
			const char* group = params.m_pMaterialGroup && *params.m_pMaterialGroup
				? params.m_pMaterialGroup
				: instance->GetAppliedGroupConfig()->m_sMaterialGroup.Get();
			CUtlStringToken token(group && *group ? group : nullptr);
			if (instance->m_pPoseProvider)
				instance->m_pPoseProvider->RemapMaterialGroup(token);
			// The node remembers its group token, so the group is applied again only when it
			// changes.
			if (token.GetHashCode() != node->m_nMaterialGroupToken)
			{
				node->m_nMaterialGroupToken = token.GetHashCode();
				scene->ApplyDrawNodeMaterialGroup(object, node, token.GetHashCode());
			}
		}
		if (tinted)
			scene->SetDrawNodeTints(object, node, tints.Base(), n);
		if (instance->ShouldHideToolsMaterials())
			scene->HideDrawsWithMaterialAttribute(object, kToolsMaterialToken);
	}
}

// Bones and flex weights are pushed independently: a model without bones still gets its weights.
void PushPoseToSceneObjects(CBaseToolsModelInstance* instance)
{
	const CModel* model = instance->GetModel();
	if (!model)
		return;
	CUtlVector<CModelInstanceSceneObjectContainer*> containers;
	instance->GetSceneObjectContainers(containers);
	// Nothing drawn, nothing to push: the poses and weights stay to be computed when something reads them.
	if (containers.IsEmpty())
		return;
	const int32 bones = model->GetBoneCount();
	if (bones > 0)
	{
		// Both poses are copied once and shared by all containers, each of which picks one by its
		// flag.
		CUtlVector<PoseTransform_t> current, base;
		instance->CopyPose(true, current);
		instance->CopyPose(false, base);
		matrix3x4_t world;
		instance->GetWorldTransform(world);
		for (CModelInstanceSceneObjectContainer* container : containers)
		{
			const CUtlVector<PoseTransform_t>& pose = container->m_bUsesCurrentPose ? current : base;
			// The pose may hold fewer bones than the model, so the shorter count limits what is
			// read.
			const int32 n = std::min(bones, pose.Count());
			container->UploadBoneTransforms(n, pose.Base());
			if (instance->m_bHasBoneAttachedObjects)
				container->PlaceBoneAttachedObjects(n, world, pose.Base());
		}
	}
	const int32 flexes = model->GetFlexControllerCount();
	if (flexes > 0)
	{
		int32 count = 0;
		const float* weights = instance->GetFlexWeights(&count);
		for (CModelInstanceSceneObjectContainer* container : containers)
			for (const ModelInstanceSceneObject_t& entry : container->m_SceneObjects)
			{
				if (!entry.m_pObject || entry.m_nKind != MODEL_INSTANCE_OBJECT_ANIMATABLE)
					continue;
				// Sized by the model's controller count, not by the weights received. With 5
				// controllers and 3 weights the last two become 0; a null weight array gives all
				// zeros.
				entry.m_pObject->m_FlexWeights.SetCount(flexes);
				for (int32 i = 0; i < flexes; ++i)
					entry.m_pObject->m_FlexWeights[i] = weights && i < count ? weights[i] : 0.0f;
			}
	}
}

// Draws a sphere at each bone and a cone from its parent. The cone takes its color from the
// parent's name and the sphere from the bone's own, so highlighting a bone colors its sphere and
// the cones to its children, not the cone leading to it.
void DrawSkeleton(CToolRenderContext* context, const ModelSkeleton_t& skeleton, const PoseTransform_t* pose,
	int32 count, const matrix3x4_t& transform, const ModelSkeletonStyle_t& style)
{
	if (!context || !pose)
		return;
	context->PushRenderMode(20);
	// Names and pose are both indexed by bone, so the shorter one sets the limit.
	const int32 bones = std::min(skeleton.m_Names.Count(), count);
	for (int32 bone = 0; bone < bones; ++bone)
	{
		const Vector p = Matrix3x4TransformPoint(transform, pose[bone].m_vPosition);
		// Outside data: a parent outside the table is no parent.
		const int32 parent = bone < skeleton.m_Parents.Count() ? skeleton.m_Parents[bone] : -1;
		if (parent >= 0 && parent < bones && parent != bone)
		{
			const Vector q = Matrix3x4TransformPoint(transform, pose[parent].m_vPosition);
			// Joints that nearly coincide get no cone, but the sphere is still drawn.
			if ((p - q).Length() > 0.02f)
			{
				const uint32 parentToken = CUtlStringToken(skeleton.m_Names[parent].Get()).GetHashCode();
				const uint32 color = style.m_nHighlightToken && parentToken == style.m_nHighlightToken
					? style.m_nHighlightColor
					: style.m_nLineColor;
				context->DrawCone(q, p, style.m_flLineWidth, 6, ColorFromPacked(color), HalvedColor(color), 0, 0);
			}
		}
		const uint32 ownToken = CUtlStringToken(skeleton.m_Names[bone].Get()).GetHashCode();
		const uint32 color = style.m_nHighlightToken && ownToken == style.m_nHighlightToken ? style.m_nHighlightColor
																							  : style.m_nPointColor;
		context->DrawSphere(p, style.m_flPointSize, 7, 7, ColorFromPacked(color));
	}
	context->PopRenderMode();
}

// Order matters: transform, then bounds, then the notification. The matrix is stored even when
// there is no scene system.
void SetSceneObjectTransform(CSceneObject* object, const matrix3x4_t& transform)
{
	ISceneSystem* scene = GetSceneSystem();
	object->m_Transform = transform;
	if (!scene)
		return;
	// UpdateBounds receives no matrix, only the object, which is why the transform is stored
	// first. Objects whose bounds come from draw nodes and are also fixed skip both branches and
	// only notify.
	if (!(object->m_nFlags & MODEL_OBJECT_FLAG_BOUNDS_FROM_DRAW_NODES))
	{
		if (object->m_pDesc)
			object->m_pDesc->UpdateBounds(object);
		else
			object->UpdateBounds();
	}
	else if (!(object->m_nFlags & MODEL_OBJECT_FLAG_FIXED_BOUNDS))
	{
		// Reads the mask the way CreateModelSceneObject stores it: byte first, then render data,
		// then all groups.
		const uint64 mask = object->m_nMeshGroupMask8 ? uint64(object->m_nMeshGroupMask8)
			: object->m_pRenderData ? object->m_pRenderData->m_nMeshGroupMask
									: ~0ull;
		// Starts inverted so that the first box replaces it entirely.
		Vector mins(FLT_MAX, FLT_MAX, FLT_MAX), maxs(-FLT_MAX, -FLT_MAX, -FLT_MAX);
		for (const SceneObjectDrawNode_t* node = object->m_pDrawNodes; node; node = node->m_pNext)
		{
			const auto* mesh = static_cast<const CRenderMesh*>(node->m_pModelMesh);
			// A node counts if it shares a bit with the mask: with mask 5, value 4 counts and
			// value 2 does not. The step through uint32 keeps a set top bit from spreading into
			// bits 32 to 63.
			if (!mesh || !(uint64(uint32(node->m_nMeshGroupValue)) & mask))
				continue;
			Vector boxMins, boxMaxs;
			TransformAABB(transform, mesh->m_vMins, mesh->m_vMaxs, boxMins, boxMaxs);
			for (int axis = 0; axis < 3; ++axis)
			{
				mins[axis] = std::min(mins[axis], boxMins[axis]);
				maxs[axis] = std::max(maxs[axis], boxMaxs[axis]);
			}
		}
		// Still inverted means that no node counted; the bounds then shrink to a point at the
		// object's origin.
		if (mins.x > maxs.x)
			mins = maxs = transform.GetOrigin();
		scene->SetBounds(object, mins, maxs);
	}
	scene->NotifyTransformChanged(object);
}
