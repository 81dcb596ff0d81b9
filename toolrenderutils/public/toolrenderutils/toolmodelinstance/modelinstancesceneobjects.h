// The scene objects of tool model instances: the flags, settings and per-draw overrides of a model's scene object,
// the placement of scene objects, the push of pose and flex weights into an instance's containers, and the skeleton
// overlay.
#pragma once

#include <toolrenderutils/modellib/posetransform.h>

#include <mathlib/matrix3x4.h>
#include <plinth0/platform.h>

class CBaseToolsModelInstance;
class CSceneObject;
class CToolRenderContext;
class ISceneWorld;
struct ModelDrawParams_t;
struct ModelSkeletonStyle_t;
struct ModelSkeleton_t;

// Bits of the main flag word of a model's scene object that the instances set (the scene system's meanings).
enum ModelSceneObjectFlags_t : uint64
{
	MODEL_OBJECT_FLAG_BOUNDS_FROM_DRAW_NODES = 0x2,
	MODEL_OBJECT_FLAG_PERSPECTIVE_ONLY = 0x4,
	MODEL_OBJECT_FLAG_FIXED_BOUNDS = 0x10,
	MODEL_OBJECT_FLAG_INSTANCE_40000 = 0x40000,
	MODEL_OBJECT_FLAG_CUBEMAPS = uint64(1) << 22,
	MODEL_OBJECT_FLAG_SHADOW_A = uint64(1) << 24,
	MODEL_OBJECT_FLAG_SHADOW_B = uint64(1) << 25,
	MODEL_OBJECT_FLAG_EMISSIVE = uint64(1) << 26,
	MODEL_OBJECT_FLAG_EMISSIVE_BOOST = uint64(1) << 27,
	MODEL_OBJECT_FLAG_BASE = 0x100000001ull,
	MODEL_OBJECT_FLAG_TINT_ATTRIBUTE = 0x100000000ull,
	MODEL_OBJECT_FLAG_INSTANCE_NOT_200 = 0x200000000ull,
	MODEL_OBJECT_FLAG_NOT_DYNAMIC = uint64(1) << 36,
	MODEL_OBJECT_FLAG_SHADOW_C = uint64(1) << 38,
	MODEL_OBJECT_FLAG_INSTANCE_C0 = 0xc000000000ull,
	MODEL_OBJECT_FLAG_TINTED = 0x10000000000ull,
	MODEL_OBJECT_FLAG_BONE_ATTACHED = 0x2000000000000000ull,
};
// Bits of the second flag word.
enum ModelSceneObjectFlags2_t : uint64
{
	MODEL_OBJECT_FLAG2_FLAGGED = 0x200,
	MODEL_OBJECT_FLAG2_DISABLE_IN_LOW_QUALITY = uint64(1) << 35,
};

// The token of "emissiveLightingBoost" and of the tint vector attribute.
constexpr uint32 kEmissiveLightingBoostToken = 0x473326fd;
constexpr uint32 kModelTintAttributeToken = 0x996C7F1E;
// The token of "tools.toolsmaterial".
constexpr uint32 kToolsMaterialToken = 0xed93bc73;

// 0 while the context picks; otherwise the host's render flags with the base bits and those of the instance's
// flags. The context's flags to add are then added (with a context).
uint64 ComputeSceneObjectFlags(CBaseToolsModelInstance* instance, CToolRenderContext* context);
// The model's scene object in world, with the flags, settings, mesh-group mask, tint, colour and level of detail of
// the instance and the parameters; an animatable object is also written to animatable. Null when the mesh system
// makes none.
CSceneObject* CreateModelSceneObject(CBaseToolsModelInstance* instance, CToolRenderContext* context,
	const ModelDrawParams_t& params, ISceneWorld* world, CSceneObject** animatable);
// Shadows, cube maps, dynamic and emissive lighting, low quality, and (in a perspective view of a model that is not
// editor-only) the fade distances and fade mode. Every change of the main flag word is reported.
void ApplySceneObjectSettings(CBaseToolsModelInstance* instance, CToolRenderContext* context,
	const ModelDrawParams_t& params, CSceneObject* object);
// Per draw-call node: remapped materials, else the material group; tints; hidden tools materials.
void ApplyDrawCallOverrides(CBaseToolsModelInstance* instance, CToolRenderContext* context,
	const ModelDrawParams_t& params, CSceneObject* object);
// Bones (and bone-attached objects) and flex weights of the instance into each of its containers.
void PushPoseToSceneObjects(CBaseToolsModelInstance* instance);
// Cones from each bone's parent (farther than 0.02) and a sphere at each bone of the skeleton's name table, posed
// by pose (count transforms) and placed by transform. Outside data: a parent outside the table counts as none.
void DrawSkeleton(CToolRenderContext* context, const ModelSkeleton_t& skeleton, const PoseTransform_t* pose,
	int32 count, const matrix3x4_t& transform, const ModelSkeletonStyle_t& style);
// Stores the transform and the bounds it gives (the object's own bounds callback, its fixed bounds, or the union of
// its enabled draw nodes' boxes), and reports the change.
void SetSceneObjectTransform(CSceneObject* object, const matrix3x4_t& transform);
// Sets and clears bits of the object's main flag word and tells the scene system when the word really changed.
void ChangeSceneObjectFlags(CSceneObject* object, uint64 set, uint64 clear);
// A pose entry as a matrix, the rotation part scaled unless the scale is 1.
void PoseTransformToMatrix(const PoseTransform_t& pose, matrix3x4_t& out);
