// A model that a model configuration attaches to a tool model instance: an instance of its own that lives in its
// parent's attached instances, follows the parent's transform, visibility and render settings, and is placed by the
// configuration's description (relative to a bone or attachment of the host or of another attached instance). Also
// the listener through which animation tags of an instance's graph set and clear its render attributes.
#pragma once

#include <toolrenderutils/animationservices.h>
#include <toolrenderutils/toolmodelinstance/basetoolsmodelinstance.h>

struct ModelConfigAttachedModel_t;

class CToolModelInstance_ConfigNode final : public CBaseToolsModelInstance
{
public:
	// Initialised with flags 0x43 (plus the parent's 0x20), given the model and the description's own body groups,
	// material group and tint, appended to the parent's attached instances (the parent is told).
	static CToolModelInstance_ConfigNode* Create(CBaseToolsModelInstance* parent, IModelConfigPreviewHost* host,
		ToolResourceHandle_t model, const ModelConfigAttachedModel_t* element);
	~CToolModelInstance_ConfigNode() override;

	CBaseToolsModelInstance* GetParent() const { return m_pParent; }
	IModelConfigPreviewHost* GetHost() const { return m_pHost; }
	const ModelConfigAttachedModel_t* GetElement() const { return m_pElement; }
	void SetVisible(bool visible) { m_bVisible = visible; }
	bool IsVisible() const { return m_bVisible; }
	// The placement relative to the parent (forDrawing is handed to the host's attachment query). A chain of targets
	// that leads back to itself places the node at the identity, with one warning.
	void GetRelativeTransform(bool forDrawing, matrix3x4_t& out) override;
	// The attached instance the description targets: none for -1 or an index out of range.
	CBaseToolsModelInstance* GetTarget() const;

	int32 GetLodLevel() override;
	void Rebuild(bool full) override;
	IPhysicsWorld* GetPhysicsWorld() override;
	int32 GetShadowMode(CToolRenderContext* context, const ModelDrawParams_t* params, CSceneObject* object) override;
	bool ShouldDraw() override;
	void GetWorldTransform(matrix3x4_t& out) override;
	CToolRenderable* GetToolRenderable() override;
	uint64 GetRenderFlags(CToolRenderContext* context) override;
	bool ForceAnimationHelper() override;
	CBaseToolsModelInstance* GetPoseParent() override;
	bool InheritFlexFromParent() override;

private:
	CToolModelInstance_ConfigNode(CBaseToolsModelInstance* parent, IModelConfigPreviewHost* host,
		const ModelConfigAttachedModel_t* element);
	// Whether following target indices from this node comes back to a node already passed.
	bool TargetsFormCycle() const;
	PoseTransform_t ComputeRelativeTransform(bool forDrawing);

	IModelConfigPreviewHost* m_pHost;
	CBaseToolsModelInstance* m_pParent;
	const ModelConfigAttachedModel_t* m_pElement;
	bool m_bVisible = true;
	bool m_bTargetCycleWarned = false;
};

// Removes node from the parent's attached instances and destroys it; unless quiet the parent is told. Returns the
// node's former position, or the list's length when it was not there (nothing changes then).
int32 RemoveAttachedInstance(CBaseToolsModelInstance* parent, CBaseToolsModelInstance* node, bool quiet);

// Sets render attributes of its instance from the material-attribute tags of the instance's animation graph.
class CToolModelInstance_MaterialAttributeTagListener final : public IAnimTagListener
{
public:
	explicit CToolModelInstance_MaterialAttributeTagListener(CBaseToolsModelInstance* instance) : m_pInstance(instance)
	{
	}
	// Releases the registration.
	~CToolModelInstance_MaterialAttributeTagListener() override;

	// Kind 1 sets the tag's value under its attribute token, kind 2 removes that value; other kinds are ignored.
	void OnAnimTag(IAnimTag* tag, const AnimTagEvent_t& event) override;
	// Keeps a registration (the previous one released).
	void SetRegistration(CAnimTagRegistration* registration);
	CAnimTagRegistration* GetRegistration() const { return m_hRegistration; }

private:
	CBaseToolsModelInstance* m_pInstance;
	CAnimTagRegistration* m_hRegistration = nullptr;
};
