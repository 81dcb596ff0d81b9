// The tool model instance the document attaches to map nodes: entity model helpers, locators, cordons and tile
// previews make theirs through Create and place it with the origin, angles and scale setters. It answers the host
// hooks of the base instance from its node (visibility, render flags, deformation, class rules), from the model
// helper that owns it (rendering keys, visibility, bounds refreshes), from the editor options and two console
// variables, and remaps and sets up each draw from the helper's per-instance override data.
#pragma once

#include <mathlib/qangle.h>
#include <mathlib/vector.h>
#include <toolrenderutils/toolmodelinstance/basetoolsmodelinstance.h>

class CBaseHelper;
class CMapNode;
class CModelHelper;
class CModelOverrideData;

class CDravikModelInstance : public CBaseToolsModelInstance
{
public:
	// Null for a null model handle (nothing is made). With a helper and no node, the node is the helper's owner.
	static CDravikModelInstance* Create(CBaseHelper* helper, ToolResourceHandle_t model, CMapNode* node, int32 flags,
		const char* defaultSequence, const Vector& origin, const QAngle& angles, const Vector& scale);

	// The setters only store: the caller follows with its own refresh.
	void SetOrigin(float x, float y, float z);
	void SetAngles(float pitch, float yaw, float roll);
	void SetScale(float x, float y, float z);
	void SetOrigin(const Vector& origin) { SetOrigin(origin.x, origin.y, origin.z); }
	void SetAngles(const QAngle& angles) { SetAngles(angles.x, angles.y, angles.z); }
	void SetScale(const Vector& scale) { SetScale(scale.x, scale.y, scale.z); }
	void GetOrigin(float out[3]) const;
	void GetAngles(float out[3]) const;
	void GetScale(float out[3]) const;
	const Vector& GetOrigin() const { return m_vOrigin; }
	const QAngle& GetAngles() const { return m_angAngles; }
	const Vector& GetScale() const { return m_vScale; }

	CMapNode* GetNode() const { return m_pNode; }
	CBaseHelper* GetHelper() const { return m_pHelper; }
	ToolResourceHandle_t GetResource() const { return GetModelHandle(); }

	// Host hooks.
	bool IsEditorOnlyModel() override;
	bool HidePhysicsOverlay() override;
	IPhysicsWorld* GetPhysicsWorld() override;
	int32 GetShadowMode(CToolRenderContext* context, const ModelDrawParams_t* params, CSceneObject* object) override;
	bool ShouldDraw() override;
	// Points are scaled, then rotated, then moved.
	void GetWorldTransform(matrix3x4_t& out) override;
	CToolRenderable* GetToolRenderable() override;
	const CLatticeDeformer* GetDeformation() override;
	uint32 GetRaytraceEnvironmentFlags() override;
	bool ShouldRenderToCubemaps() override;
	bool ShouldRenderWithDynamic() override;
	bool IsEmissive() override;
	float GetEmissiveLightingBoost() override;
	bool ShouldDisableInLowQuality() override;
	float GetFadeMinDistance() override;
	float GetFadeMaxDistance() override;
	int32 GetFadeMode() override { return 0; }
	void OnModelReloaded() override;
	void OnInstanceChanged() override;
	uint64 GetRenderFlags(CToolRenderContext* context) override;
	bool ShouldSkipDraw(CToolRenderContext* context) override;
	void OnPoseUpdated() override;
	void OnAnimationStarted() override;
	void OnAnimationStopped() override;
	bool IsStaticProp() override;
	// Which entity classes may simulate cloth.
	bool ShouldSimulateSoftbody() override;
	void GetDebugName(CBufferString* out) override;
	bool ShowSkeleton() override;
	bool ShowTriangles() override;
	// The tag colour of the model's resource name while the context's tag-colour table is enabled.
	bool GetTintColor(CToolRenderContext* context, uint32* packedColor) override;
	bool GetEditorViewFlag() override;
	bool ShowPhysics() override;
	bool ShouldHideToolsMaterials() override;
	bool UseRootTransform(const matrix3x4_t& root) override;

	// Render context: the material through the helper's override, its remap table and the draw's override data;
	// the draw's and the helper's own vertex streams handed to the scene object.
	void RemapDrawMaterial(ResourceHandle_t& out, const ToolRenderItem_t* item, ResourceHandle_t material) override;
	void SetupDrawAttributes(const ToolRenderItem_t* item, CSceneObject* object) override;

private:
	CDravikModelInstance() = default;
	CModelHelper* GetModelHelper() const;
	// The helper's override data of a draw: by the render item's instance path, else by the node's own id.
	const CModelOverrideData* FindOverrideData(const ToolRenderItem_t* item) const;

	Vector m_vOrigin{0.0f, 0.0f, 0.0f};
	QAngle m_angAngles{};
	Vector m_vScale{1.0f, 1.0f, 1.0f};
	// Neither is owned.
	CMapNode* m_pNode = nullptr;
	CBaseHelper* m_pHelper = nullptr;
};
