// The faces a tool model instance shows to the model's configuration preview and to the scene objects that draw it,
// and the outside supplier of a named pose it reads. The animation helper, the graph-change listener face and tag
// listeners are the animation system's (animationservices.h). Each is implemented elsewhere; the instance only calls
// what is declared here.
#pragma once

#include <toolrenderutils/animationservices.h>
#include <toolrenderutils/modellib/posetransform.h>

#include <plinth0/platform.h>
#include <plinth0/utlstringtoken.h>

#include <keyvalues3/resourcehandle.h>

class CBonePoseSet;
class CPoseBufferView;
class CSceneObject;
class KeyValues3;
struct ModelConfigList_t;
struct ToolRenderItem_t;

// What the attached-model sets of a model's configurations ask of the instance they are applied to.
class IModelConfigPreviewHost
{
public:
	virtual ~IModelConfigPreviewHost() = default;
	virtual KeyValues3* GetModelConfigValues() = 0;
	// The transform of a bone or attachment of the host's model under parent; the bool is not read.
	virtual bool ComputeConfigAttachmentTransform(const PoseTransform_t& parent, bool forDrawing, const char* name,
		PoseTransform_t& out) = 0;
	virtual const ModelConfigList_t* GetModelConfigList() = 0;
};

// Per-draw decisions of the scene objects of an instance: the material a draw shows, its attribute set-up and its
// tint.
class IModelInstanceRenderContext
{
public:
	virtual void RemapDrawMaterial(ResourceHandle_t& out, const ToolRenderItem_t* item, ResourceHandle_t material) = 0;
	virtual void SetupDrawAttributes(const ToolRenderItem_t* item, CSceneObject* object) = 0;
	// False when the draw keeps its tint.
	virtual bool GetDrawTint(ResourceHandle_t material, Vector& tint) = 0;

protected:
	~IModelInstanceRenderContext() = default;
};

// An outside supplier of a named pose.
class IModelPoseProvider
{
public:
	// The pose map and its serial; null for none.
	virtual const CBonePoseSet* GetPoseMap(int32& serial) = 0;
	// May replace the material-group token a draw is about to take.
	virtual void RemapMaterialGroup(CUtlStringToken& token) { (void)token; }

protected:
	~IModelPoseProvider() = default;
};
