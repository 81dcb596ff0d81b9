// The model helper: the editor helper that shows an entity's model, a tool model instance placed at the entity's
// origin, angles and scale and dressed from its keys (skin, body groups, material override, tint, model state,
// animation graph, level of detail, render and bake settings). It keeps per-placement override data (vertex
// buffers and material remaps per node id path), the entity's extra vertex streams, and answers bounds, ray-trace
// flags, asset references and the map build's exports. Created for the helper kinds "model", "editormodel",
// "studio" and "studioprop".
#pragma once

#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/entities/nodeidpathtable.h>
#include <mapdoclib/render/dravikmodelinstance.h>
#include <mathlib/boundingbox.h>
#include <mathlib/qangle.h>
#include <plinth0/color.h>
#include <plinth0/utlstring.h>
#include <toolrenderutils/renderparameterblock.h>
#include <toolrenderutils/toolmaterials.h>
#include <toolrenderutils/toolmodel.h>
#include <toolrenderutils/toolservices.h>

struct CGameDataHelper;
struct MapAssetReferenceList_t;
class CGameDataClass;
class CMapDoc;
class CMapWorld;
class CMapNode;
class CMapInstancePath;
class CDmExtraVertexData;
class CDmExtraVertexStream;
struct ExtraVertexStreamExport; // mapentitybuild.h
struct MaterialRemapExport_t;   // mapentitybuild.h
class CToolRenderContext;

// Creation and instance flags of the model helper.
enum ModelHelperFlags_t : uint32
{
	MODELHELPER_CAST_SHADOWS = 0x1,
	MODELHELPER_DEFAULT_BIT = 0x2,
	MODELHELPER_STATIC = 0x4,
	MODELHELPER_LIGHT_MODE_TINT = 0x8,
	MODELHELPER_POSABLE_SKELETON = 0x10,
	MODELHELPER_NOT_EDITOR_MODEL = 0x20,
	MODELHELPER_POST_OCCLUSION_QUERY = 0x100,
	MODELHELPER_EXTRA_VERTEX_DATA = 0x200,
	MODELHELPER_NO_RAYTRACE_CONTRIBUTION = 0x1000,
};

// Bounds modes.
enum ModelHelperBoundsMode_t : int32
{
	MODELHELPER_BOUNDS_FIXED = 0,
	MODELHELPER_BOUNDS_NORMAL = 1,
	MODELHELPER_BOUNDS_NONE = 2,
};

// What the declaration's parameters say.
struct ModelHelperParameters_t
{
	int32 m_nBoundsMode = MODELHELPER_BOUNDS_NORMAL;
	uint32 m_nFlags = 3;
	Color m_Tint1{255, 255, 255, 255};
	Color m_Tint2{255, 255, 255, 255};
	Color m_Tint3{255, 255, 255, 255};
	CUtlString m_DefaultAnimation;
};

// Parses the option parameters of a declaration from startIndex; gameClass may be null. useFirstAnimation is the
// editor game setting "UseFirstAnimationAsDefault" (0 or 1).
ModelHelperParameters_t ParseModelHelperParameters(const CGameDataHelper& declaration, int32 startIndex,
	const CGameDataClass* gameClass, int32 useFirstAnimation);

// A material remap entry of the map build.
class CModelHelper : public CBaseHelper
{
public:
	explicit CModelHelper(CMapNode* owner);
	~CModelHelper() override;

	// The helper factory's function for the four kinds; null when the model cannot be loaded.
	static CBaseHelper* Create(const CGameDataHelper* declaration, CMapNode* node);
	// Registers the four kinds with the node factory.
	static void RegisterHelperKinds();

	bool SetModel(const char* modelName, uint32 flags, const char* defaultAnimation, CMapNode* node);
	void UpdateBounds();
	void RefreshBoundsAndRender();
	void RefreshLightingOrigin();
	using CBaseHelper::GetDescription;
	void GetDescription(CUtlString* out) const { *out = "Studio Model"; }
	void GetBoundingSphere(Vector& center, float& radius) const;
	const ModelDrawCall_t* GetDrawCall(int32 mesh, int32 drawCall) const;
	bool HasSkinnedPhysicsMesh() const { return m_nSkinnedPhysicsMesh >= 0; }
	int32 GetSkinnedPhysicsMesh() const { return m_nSkinnedPhysicsMesh; }

	// Helper operations ---------------------------------------------------------------------------------------------
	using CBaseHelper::Render;
	void Render(CToolRenderContext* context) override;
	void OnAddedToWorld(CMapWorld* world) override;
	void OnRemovedFromWorld(CMapWorld* world) override;
	void OnAddedToDocument(CMapDoc* doc) override;
	void OnRemovedFromDocument(CMapDoc* doc) override;
	void SetOrigin(const Vector& origin) override;
	void SetAngles(const QAngle& angles) override;
	void SetScales(const Vector& scales) override;
	void OnKeyValueChanged(const char* key, const char* value) override;
	// A visible helper with an instance is picked where the ray meets its model, once the ray passes its bounding
	// sphere; the hit names the owner.
	void HitTest(CHitTestContext* context) override;
	void OnRenderAttributesChanged() override;
	void OnGeometryInvalidated() override;
	void OnDocumentActivated(const CUtlVector<CMapInstancePath>* paths, bool flag) override;
	void OnMaterialReplaced(CMapNode* node, const void* idPath) override;
	bool HiddenByGameObjectsOnly() const override { return m_bIsEditorModel; }
	void CollectAssetReferences(MapAssetReferenceList_t* collector) override;
	bool HasLoadedModel() const override { return m_pInstance && m_pInstance->IsModelReady(); }
	void AddToBounds(BoundingBox_t& fullExtent, BoundingBox_t& worldBounds, BoundingBox_t& localBounds,
		BoundingBox_t& displayBounds) override;
	void SetOwner(CMapNode* node) override;
	void MarkRenderDirty(uint32 flags) override;
	uint32 GetRaytraceEnvironmentFlags() override;
	// The instance's model in model space (brought up to date unless the owner is being edited through an
	// override); null without an instance.
	RayTracingEnvironment* GetRaytraceGeometry() override;
	// For the placement seen through path: each material of the model whose effective material (with that
	// placement's record) is another one, paired with it.
	void BuildRaytraceData(const CMapInstancePath& path, RayTraceMaterialReplacements_t& replacements) override;
	const char* GetToolAttrTypeName() const override { return "CModelHelper"; }

	// Keys --------------------------------------------------------------------------------------------------------
	void ApplyEntityAppearance();
	void ApplyBodyGroups();
	void ApplyDirectLightTint();
	void ApplyModelState();
	void UpdateMaterialOverride();
	void FindSkinnedPhysicsMesh();
	bool UsesAnimGraph() const;
	bool ModelHasAnimGraph() const;
	bool AnimGraphEnabled() const;
	void GetMaterialGroupNames(CUtlVector<CUtlString>* out) const;
	const CModelAccess* GetModel() const;

	// Extra vertex data --------------------------------------------------------------------------------------------
	CDmExtraVertexData* GetExtraVertexData();
	bool HasExtraVertexField(int32 meshIndex, int32 drawCallIndex, const char* name);
	void SetExtraVertexField(int32 meshIndex, int32 drawCallIndex, const char* name, const Vec4D<float>* values,
		int32 vertexCount);
	bool RemoveExtraVertexField(int32 meshIndex, int32 drawCallIndex, const char* name);
	void ClearPerVertexLighting();
	void PruneExtraVertexStreams();
	void ValidateExtraVertexStreams();
	void ExportExtraVertexData(CUtlVector<ExtraVertexStreamExport>* streams);

	// Vertex paint -------------------------------------------------------------------------------------------------
	// Records the helper with its owner's root element for every (mesh, draw call) of its model whose extra vertex
	// data holds "VertexPaintBlendParams", and takes it out for the others; updateExisting also confirms the
	// snapshots of pairs already recorded. Nothing without a root element or a model.
	void RefreshVertexPaintUsers(bool updateExisting = false);
	// Takes the helper out of the users of the root element it last registered with.
	void RemoveVertexPaintUsers();

	// Per-placement data ------------------------------------------------------------------------------------------
	CModelOverrideData* FindInstanceData(const CMapNodeIdPath& idPath) const;
	CModelOverrideData* GetOrCreateInstanceData(const CMapNodeIdPath& idPath);
	void RemoveInstanceVertexField(const CMapNodeIdPath& idPath, int32 meshIndex, int32 drawCallIndex,
		const char* fieldName);
	// The override data a draw shows: the record (when given), then the helper's own when it is another.
	void GatherOverrideData(const CModelOverrideData* record, CUtlVector<const CModelOverrideData*>& out) const;
	void DeleteAllInstanceData();
	void DeleteInstanceData(const CUtlVector<CMapInstancePath>& paths);
	void CopyMaterialRemapsFrom(CMapNode* node, const CMapNodeIdPath& idPath);
	void UploadExtraVertexField(const CMapNodeIdPath& idPath, CDmExtraVertexStream* stream, int32 field);
	void UploadExtraVertexData();
	// The material a draw call shows: override, helper remaps, the record's remaps, material group (by name).
	const char* GetEffectiveMaterial(const char* drawCallMaterial, bool applyMaterialGroup,
		const CModelOverrideData* record) const;
	// The handle of the material a draw call shows with the record's remaps (see GetEffectiveMaterial); a material
	// that had to be loaded by name is held by loaded. Null without a draw call.
	ResourceHandle_t GetEffectiveDrawMaterial(const ModelDrawCall_t* drawCall, const CModelOverrideData* record,
		CMaterialHandle& loaded) const;
	void ExportMaterialRemaps(CUtlVector<MaterialRemapExport_t>* remaps) const;
	// Asset references: material names (kind 1) of the effective materials and every replacement.
	void CollectMaterialReferences(CUtlVector<CUtlString>* out) const;

	// State --------------------------------------------------------------------------------------------------------
	CDravikModelInstance* GetInstance() const { return m_pInstance; }
	uint32 GetFlags() const { return m_nFlags; }
	void SetFlags(uint32 flags) { m_nFlags = flags; }
	int32 GetBoundsMode() const { return m_nBoundsMode; }
	bool IsEditorModel() const { return m_bIsEditorModel; }
	bool IsModelNamedByDeclaration() const { return m_bModelNamedByDeclaration; }
	bool IsStaticPropClass() const { return m_bIsStaticPropClass; }
	const BoundingBox_t& GetLocalBounds() const { return m_LocalBounds; }
	const BoundingBox_t& GetOrientedBounds() const { return m_OrientedBounds; }
	Color GetTint(int i) const { return i == 0 ? m_Tint1 : (i == 1 ? m_Tint2 : m_Tint3); }
	float GetFadeMinDistance() const { return m_flFadeMinDist; }
	float GetFadeMaxDistance() const { return m_flFadeMaxDist; }
	int32 GetObjectCulling() const { return m_nObjectCulling; }
	float GetScaleFactor() const { return m_flScaleFactor; }
	void SetScaleFactor(float factor) { m_flScaleFactor = factor; }
	const Vector& GetLightingOrigin() const { return m_vLightingOrigin; }
	float GetPreviewSequence() const { return m_flPreviewSequence; }
	ToolResourceHandle_t GetPositionKeysTexture() const { return m_hPositionKeys.Get(); }
	ToolResourceHandle_t GetRotationKeysTexture() const { return m_hRotationKeys.Get(); }
	uint8 GetLightmapStatic() const { return m_nLightmapStatic; }
	uint8 GetDisableShadows() const { return m_nDisableShadows; }
	float GetEmissiveLightingBoost() const { return m_flEmissiveLightingBoost; }
	bool GetBakeLightDoubleSided() const { return m_bBakeLightDoubleSided; }
	bool GetRenderToCubeMaps() const { return m_bRenderToCubeMaps; }
	bool GetRenderWithDynamic() const { return m_bRenderWithDynamic; }
	bool GetEmissive() const { return m_bEmissive; }
	bool GetDisableInLowQuality() const { return m_bDisableInLowQuality; }
	bool GetUseAnimGraph() const { return m_bUseAnimGraph; }
	int32 GetSolid() const { return m_nSolid; }
	ToolResourceHandle_t GetMaterialOverride() const { return m_hMaterialOverride.Get(); }
	// The same override as a material handle, the one material every draw call shows; null without one.
	ResourceHandle_t GetOverrideMaterialHandle() const { return m_OverrideMaterial.Get(); }
	const char* GetMaterialOverrideName() const;
	MaterialRemapTable& GetMaterialRemaps() { return m_MaterialRemaps; }
	const MaterialRemapTable& GetMaterialRemaps() const { return m_MaterialRemaps; }
	const CRenderAttributeBlock& GetRenderParameters() const { return m_RenderParameters; }
	int32 GetInstanceDataCount() const { return m_InstanceData.Count(); }
	// The render-dirty flags asked for since the last clear (the renderer's side).
	uint32 GetRenderDirtyFlags() const { return m_nRenderDirty; }
	void ClearRenderDirtyFlags() { m_nRenderDirty = 0; }
	int32 GetRaytraceDirtyCount() const { return m_nRaytraceDirty; }
	// How often the render objects kept per view were dropped (they are built again at the next draw).
	int32 GetRenderObjectReleaseCount() const { return m_nRenderObjectReleases; }

private:
	void MarkRaytraceDirty();
	void ReleaseRenderObjects();
	void NotifyAssetReferencesChanged();
	void StorePlacementChange();
	CMapNode* Owner() const { return GetOwnerNode(); }

	CUtlString m_KindName{"model"};
	bool m_bIsEditorModel = false;
	bool m_bModelNamedByDeclaration = false;
	bool m_bIsStaticPropClass = false;
	CDravikModelInstance* m_pInstance = nullptr;
	BoundingBox_t m_LocalBounds;
	BoundingBox_t m_OrientedBounds;
	int32 m_nBoundsMode = MODELHELPER_BOUNDS_FIXED;
	float m_flFadeMinDist = 0.0f;
	float m_flFadeMaxDist = 0.0f;
	int32 m_nObjectCulling = 0;
	float m_flScaleFactor = 1.0f;
	Vector m_vLightingOrigin;
	float m_flPreviewSequence = 0.0f;
	CToolStrongHandle m_hPositionKeys;
	CToolStrongHandle m_hRotationKeys;
	uint8 m_nLightmapStatic = 0;
	uint8 m_nDisableShadows = 0;
	float m_flEmissiveLightingBoost = 1.0f;
	bool m_bBakeLightDoubleSided = false;
	bool m_bRenderToCubeMaps = false;
	bool m_bRenderWithDynamic = false;
	bool m_bEmissive = true;
	bool m_bDisableInLowQuality = false;
	bool m_bUseAnimGraph = false;
	int32 m_nSolid = -1;
	uint32 m_nFlags = 3;
	Color m_Tint1{255, 255, 255, 255};
	Color m_Tint2{255, 255, 255, 255};
	Color m_Tint3{255, 255, 255, 255};
	CRenderAttributeBlock m_RenderParameters;
	CToolStrongHandle m_hMaterialOverride;
	CMaterialHandle m_OverrideMaterial;
	MaterialRemapTable m_MaterialRemaps;
	CMapNodeIdPathTable<CModelOverrideData> m_InstanceData{32};
	int32 m_nSkinnedPhysicsMesh = -1;
	// The root element whose snapshots list this helper as a user.
	DmElementHandle_t m_hVertexPaintRoot = DMELEMENT_HANDLE_INVALID;
	uint32 m_nRenderDirty = 0;
	int32 m_nRaytraceDirty = 0;
	int32 m_nRenderObjectReleases = 0;
};

// The model of a node's first model helper, or null.
const CModelAccess* GetModelOfNode(const CMapNode* node);
// The first model helper of a node, or null.
CModelHelper* GetFirstModelHelper(const CMapNode* node);
// The entity's preview animation: among the class variables marked "is_preview_animation" whose key is not empty,
// the one of highest "preview_animation_priority" (the first of equals; negative never); "" when none.
CUtlString GetEntityPreviewAnimation(CMapNode* node);
// Choices (value, display text) for a key of type "animgraph" and for an "animgraph_enum" parameter key, from the
// node's first model helper.
void GetAnimGraphChoicesForNode(const CMapNode* node, CUtlVector<CUtlString>* values, CUtlVector<CUtlString>* texts);
void GetAnimGraphParameterChoicesForNode(const CMapNode* node, const char* key, CUtlVector<CUtlString>* values,
	CUtlVector<CUtlString>* texts);
