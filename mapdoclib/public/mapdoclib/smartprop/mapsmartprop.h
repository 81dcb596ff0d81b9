// CMapSmartProp: the map node that places one smart prop. It names a definition file (zsmart), keeps the user's
// settings, the per-element configuration built up by editing the output and the definition's parameter values,
// evaluates in the document's procedural pass (never inside an edit: edits OR request bits into the update word and
// queue the node) and keeps one evaluated instance per placement through which it is seen.
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <keyvalues3/resourcename.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnodereference.h>
#include <mapdoclib/smartprop/mapsmartpropvertexdata.h>
#include <mapdoclib/transform/maptransform.h>
#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlintstring.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>
#include <smartprops/smartpropconfiguration.h>
#include <smartprops/smartpropdefinitionheader.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <toolrenderutils/toolservices.h>

class CMapSmartPropInstance;
class CMapSmartPropLocator;
struct SmartPropBuildSettings_t;
struct SmartPropPathModelRecord_t;
class CSmartPropPathModelRecordSet;
class CMapSmartPropParameter;
class CMapSmartPropShapePath;
class CMapSmartPropUpdateJob;
class CSmartPropResourceItemCache;
struct SmartPropVertexDataOverride_t;
class CToolRenderContext;
struct SmartPropDefinitionResource_t;

// Request bits of the update word; the update job consumes them.
enum MapSmartPropUpdate_t : uint32
{
	// Evaluate only the instances that ask for it (new, reloaded model) or that are seen through a changed node.
	MAPSMARTPROP_UPDATE_INSTANCES = 0x1,
	// Evaluate every instance.
	MAPSMARTPROP_UPDATE_FULL = 0x2,
	// Re-read the definition's shape inputs and parameters before evaluating.
	MAPSMARTPROP_UPDATE_RELOAD_DEFINITION = 0x4,
	// Vertex data was copied into the node.
	MAPSMARTPROP_UPDATE_VERTEX_DATA = 0x8,
	// After the evaluation, drop the element records the output no longer uses.
	MAPSMARTPROP_UPDATE_PURGE_UNUSED = 0x10,
};

// GetEvaluationStatus answers.
enum MapSmartPropStatus_t : int32
{
	MAPSMARTPROP_STATUS_OK = 0,
	MAPSMARTPROP_STATUS_LOCKED = 1,
	MAPSMARTPROP_STATUS_MISSING_DEFINITION = 2,
	MAPSMARTPROP_STATUS_VERSION_CHANGED = 3,
};

struct MapSmartPropElementPathHash_t
{
	uint32 operator()(const SmartPropElementPath_t& path) const { return path.Hash(); }
};
struct MapSmartPropIdPathHash_t
{
	uint32 operator()(const CMapNodeIdPath& path) const { return path.Hash(); }
};

// Where smart-prop nodes get their definitions: a process-wide service that loads a zsmart file by name and hands
// out a counted handle (kept even when the load failed, so that the node can say so). Tests and tools install one
// over their own file source; without one no definition loads.
class IMapSmartPropDefinitionSource
{
public:
	// Takes one reference for the caller; null only for a name the source refuses outright.
	virtual ResourceHandle_t LoadDefinition(const CResourceNameTyped& name, const char* context) = 0;
	// The loaded definition of a handle, or null while it is not (or could not be) loaded.
	virtual const SmartPropDefinitionResource_t* GetDefinition(ResourceHandle_t handle) = 0;
	virtual bool HasFailed(ResourceHandle_t handle) = 0;
	// Drops the caller's reference.
	virtual void ReleaseDefinition(ResourceHandle_t handle) = 0;

protected:
	~IMapSmartPropDefinitionSource() = default;
};
IMapSmartPropDefinitionSource* GetMapSmartPropDefinitionSource();
void SetMapSmartPropDefinitionSource(IMapSmartPropDefinitionSource* source);

class CMapSmartProp : public CMapTransform, public IToolsResourceListener
{
	DECLARE_MAP_ELEMENT_CLASS(CMapSmartProp, CMapTransform)

public:
	static const char* StaticMapClassName() { return "CMapSmartProp"; }
	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);

	// Node overrides -----------------------------------------------------------------------------------------------
	const char* GetMapClassName() const override { return "CMapSmartProp"; }
	bool IsMapClass(const char* name) const override;
	bool IsKindOfMapClass(const char* name) const override;
	bool IsKindOfMapClassByName(const char* name) const override;
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	const CMapClassInfo* GetMapClassInfoForDisplay() const override { return &GetClassInfo(); }
	void OnConstruction() override;
	void OnDestruction() override;
	void PostUpdate(int32 notifyType) override;
	bool IsProceduralUpdatePending() const override;
	void OnAddedToWorld(CMapWorld* world) override;
	void OnRemovedFromWorld(CMapWorld* world) override;
	void RegisterRenderables(CMapDoc* doc) override;
	void UnregisterRenderables(CMapDoc* doc) override;
	void OnClone(CMapNode* clone, CUtlVector<CMapNode*>* list, MapNodeCloneMap_t* cloneMap) override;
	void InvalidateGeometry() override;
	// A placement seen through the moved instance is evaluated again, the others keep their output.
	void OnInstanceTransformChanged(CMapNode* instance, bool interactive) override;
	int32 GetProceduralPass() const override { return 2; }
	void CreateProceduralUpdateJobs(CUtlVector<IProceduralUpdateJob*>* jobs) override;
	bool HasModel(bool, bool, bool) const override { return true; }
	void CopyFrom(CMapNode* other, int32 flags) override;
	void PostLoadFromFile() override;
	int32 GetScaleMode() const override { return 1; }
	// The placement's scale is the evaluation's uniform scale, not part of the node's matrix.
	bool AppliesScaleToMatrix() const override { return false; }
	bool CanMergeWith(CMapNode* other) const override;
	CMapDoc* GetMapDoc(bool evenIfDetached = false) const override;
	CMapNode* GetParent() const override;
	// Per-placement data applied after a load: stored parts are shown when the node will not re-evaluate.
	void ApplyNodeInstanceData(const CMapInstancePath& path, const void* record) override;
	void ReleaseCachedData() override;
	void RefreshFromTarget() override;
	void InvalidateRayTraceEnvironment() override;
	// The definition file, and with generated content what every instance places.
	void CollectAssetReferences(MapAssetReferenceList_t* references) override;
	int32 GetSmartPropFlags() const override { return 31; }
	void SetSmartPropState(int32 action, void* argument) override;
	bool GetUpdateStatusMessage(CUtlString* text, int32* severity) override;
	bool HasSmartPropOutput() const override;
	CMapNode* GetSmartPropRootNode() override;
	const char* GetDescription() const override;
	void GetRenderColor(Color* out) const override;
	void SetRenderColor(const Color& color) override;
	// The entity whose origin the parts sample their lighting at, instead of the bounds' centre.
	const char* GetLightingOriginName() const override;
	const Vector& GetLightingOriginPosition(Vector* out, bool nodeSpace) const override;
	void SaveNodeDataKV3(CKV3TransferSaveContext* context) override;
	void LoadNodeDataKV3(CKV3TransferLoadContext* context) override;
	void OnChildRemoved(CMapNode* child) override;
	void OnChildUpdated(CMapNode* child, int32 notifyType) override;
	// The node's attributes, then the smart prop's own table.
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;

	// IToolsResourceListener: a reloaded definition (or one it refers to) reloads and re-evaluates.
	void OnResourcesChanged(const ToolResourceChange_t* changes, int32 count) override;

	// Update requests and status (update word, evaluation status) --------------------------------------------------
	// ORs bits into the update word and queues the node; true when it was newly queued.
	bool RequestUpdate(uint32 bits);
	uint32 GetUpdateFlags() const { return m_nUpdateFlags; }
	int32 GetEvaluationStatus() const;
	bool IsEvaluated() const { return m_bEvaluated; }
	const SmartPropDefinitionHeader_t& GetEvaluationVersion() const { return m_EvaluationVersion; }
	SmartPropDefinitionHeader_t& GetEvaluationVersionForModify() { return m_EvaluationVersion; }

	// The update job's steps (main thread, then worker or main thread, then main thread).
	void PrepareUpdate();
	void ExecuteUpdate(CUtlVector<CMapSmartPropInstance*>* evaluated);
	void CollectInstancesToEvaluate(bool force, CUtlVector<CMapSmartPropInstance*>* evaluated);
	void ApplyEvaluatedInstances(const CUtlVector<CMapSmartPropInstance*>& evaluated);
	void UpdateBounds();
	const Vector& GetOutputMins() const { return m_vOutputMins; }
	const Vector& GetOutputMaxs() const { return m_vOutputMaxs; }
	const Vector& GetOwnInstanceMins() const { return m_vOwnInstanceMins; }
	const Vector& GetOwnInstanceMaxs() const { return m_vOwnInstanceMaxs; }
	float GetReferenceScale() const { return m_flReferenceScale; }

	// Definition binding ---------------------------------------------------------------------------------------------
	const char* GetSmartPropFilename() const;
	const CResourceNameTyped& GetSmartPropResourceName() const { return m_SmartPropFilename; }
	void SetSmartPropFilename(const char* name);
	void LoadDefinition();
	// The loaded definition, or null (none named, not loaded, load failed or name refused).
	const SmartPropDefinitionResource_t* GetLoadedDefinition() const;
	ResourceHandle_t GetDefinitionHandle() const { return m_hDefinition; }
	void SetResourceItemCache(CSmartPropResourceItemCache* cache);
	CSmartPropResourceItemCache* GetResourceItemCache() const { return m_pResourceItemCache; }
	void SetOwnerNode(CMapNode* owner) { m_pOwnerNode = owner; }
	CMapNode* GetOwnerNode() const { return m_pOwnerNode; }
	static void OnFilenameChangeBegin(CMapSmartProp* node, IBaseToolAttr* attribute, int32 flags);
	static void OnFilenameChangeEnd(CMapSmartProp* node, IBaseToolAttr* attribute, int32 flags);
	bool IsFilenameChangePending() const { return m_bFilenameChangePending; }

	// Instance set ---------------------------------------------------------------------------------------------------
	void RebuildInstances();
	void ReleaseInstances(CMapWorld* world);
	CMapSmartPropInstance* GetOwnInstance() const;
	CMapSmartPropInstance* InstanceFor(const CMapInstancePath& path) const;
	int GetInstanceCount() const { return m_Instances.Count(); }
	CMapSmartPropInstance* GetInstance(int i) const { return m_Instances[i]; }

	// Configuration, parameters and stored vertex data ---------------------------------------------------------------
	SmartPropConfiguration_t& GetConfiguration() { return m_Configuration; }
	const SmartPropConfiguration_t& GetConfiguration() const { return m_Configuration; }
	const CSmartPropParameterValueStore& GetParameterValues() const { return m_Configuration.GetValueStore(); }
	const CUtlVector<SmartPropElementAction_t>& GetPendingElementActions() const { return m_PendingElementActions; }
	const SmartPropElementPath_t& GetActiveElementPath() const { return m_ActiveElementPath; }
	void SetActiveElementPath(const SmartPropElementPath_t& path) { m_ActiveElementPath = path; }
	// Stored vertex data: element path -> owned list of owned model records.
	using VertexDataStore_t = CUtlHashMap<SmartPropElementPath_t, CUtlVector<SmartPropModelVertexData_t*>*,
		MapSmartPropElementPathHash_t>;
	const VertexDataStore_t& GetVertexDataStore() const { return m_VertexData; }
	VertexDataStore_t& GetVertexDataStoreForModify() { return m_VertexData; }
	// The stored vertex data list of an element, or null.
	const CUtlVector<SmartPropModelVertexData_t*>* FindVertexDataList(const SmartPropElementPath_t& path) const;
	void CopyVertexData(const VertexDataStore_t& other);
	void ClearVertexData();

	// Settings ------------------------------------------------------------------------------------------------------
	bool IsEvaluationLocked() const { return m_bEvaluationLocked; }
	void SetEvaluationLocked(bool locked) { m_bEvaluationLocked = locked; }
	bool GetConstrainToPrefab() const { return m_bConstrainToPrefab; }
	bool IsInWorld() const { return m_bInWorld; }
	CUtlVector<CMapNodeReference>& GetShapeReferences() { return m_ShapeReferences; }
	const CUtlVector<CMapNodeReference>& GetShapeReferences() const { return m_ShapeReferences; }

	// Called here, defined with the work they belong to ----------------------------------------------------------------
	// Shape objects matched to the definition's input shapes.
	void RebuildShapeInputs();
	// The smart prop's own tool attributes (file name, lock, settings, shape references).
	static void GetAttributeTable_CMapSmartProp(CUtlVector<IBaseToolAttr*>* out);
	// Shape object index refreshed from the node its reference points at (null: none).
	void UpdateShapePath(int index, CMapNode* target);
	// Parameter attributes rebuilt from the definition's exposed parameters.
	void RebuildParameters();
	// Frees the parameter attributes and the shape objects (destruction).
	void DestroyParametersAndShapes();
	// Locator children in line with the own instance's configurable locators.
	void UpdateLocatorNodes(bool updateOnly);
	// A moved locator child written back into the configuration.
	void OnLocatorNodeChanged(CMapNode* locator);
	// Vertex-data overrides in line with the stored vertex data.
	void SyncModelVertexPreviews();
	void ClearVertexDataOverrides();
	// Empties the node's own resource-item cache.
	void ClearResourceItemCache();

	// Instances, resource items and vertex streams ------------------------------------------------------------------
	// The cache instances load their parts through: the one set, else the node's own (made on first use, emptied by
	// ClearResourceItemCache, deleted with the node's items on destruction).
	CSmartPropResourceItemCache* GetEffectiveResourceItemCache();
	// Vertex-data overrides: per element path, one preview per stored model and material group.
	using VertexDataOverrideMap_t = CUtlHashMap<SmartPropElementPath_t, CUtlVector<SmartPropVertexDataOverride_t*>*,
		MapSmartPropElementPathHash_t>;
	const VertexDataOverrideMap_t& GetVertexDataOverrides() const { return m_VertexDataOverrides; }
	// The override of the stored model of an element for a material group (ignoring case), or null.
	const SmartPropVertexDataOverride_t* FindVertexDataOverride(const SmartPropElementPath_t& path,
		const CResourceNameTyped& model, const char* materialGroup) const;

private:
	CSmartPropResourceItemCache* m_pOwnResourceItemCache = nullptr;
	VertexDataOverrideMap_t m_VertexDataOverrides;

public:

	// Parameters, attributes, accessors and shapes -------------------------------------------------------------------
	// The owner class the node's attributes name.
	static const char* ToolAttrClassName() { return "CMapSmartProp"; }
	// The definition's parameters, one attribute each; pointers to them are valid until the next RebuildParameters
	// (which sends the attribute-list event).
	void GetDynamicAttributes(CUtlVector<IBaseToolAttr*>* out) override;
	IBaseToolAttr* FindDynamicAttribute(const char* name) override;
	int GetParameterCount() const { return m_Parameters.Count(); }
	CMapSmartPropParameter* GetParameter(int i) const { return m_Parameters[i]; }
	// A shape reference whose target changed: its path shape is copied again in the next update.
	void OnNodeReferenceTargetChanged(CMapNodeReference* reference) override;
	// Owns again every shape reference that lost its owner (an edited list that grew copies its references).
	void RebindShapeReferences();
	int GetShapePathCount() const { return m_ShapePaths.Count(); }
	CMapSmartPropShapePath* GetShapePath(int i) const { return m_ShapePaths[i]; }
	// The input shapes of an evaluation placed by the transform: one record per reference that resolves to a node.
	void CollectInputShapes(const matrix3x4_t& transform, CUtlVector<SmartPropShape_t>* out) const;
	bool HasNoShapeReferences() const { return m_ShapeReferences.Count() == 0; }
	bool IsFadeStartDistanceEditable() const { return m_flCullDistance > 0.0f; }
	int32 GetAlpha() const { return m_nRenderAlpha; }
	float GetCullDistance() const { return m_flCullDistance; }
	float GetFadeStartDistance() const { return m_flFadeStartDistance; }
	bool HasCullDistance() const { return m_flCullDistance > 0.0f; }
	friend struct CMapSmartPropAccessors;

protected:
	// Set while the node lets go of its shape references on destruction: their last reports are no changes to queue.
	bool m_bReleasingShapeReferences = false;

public:

	// Locators, evaluator services, build output and drawing ---------------------------------------------------------
	// The node's frame as its locator children see it (translation, largest axis scale, rotation).
	CTransform GetLocatorFrame() const;
	// Forgets the stored adjustment named after a locator child in its element's settings and requests a full
	// update; false when there is none (or the node was already queued).
	bool RemoveLocatorDelta(const CMapSmartPropLocator* locator);
	// The node attributes the build output and the drawing of the parts use.
	void GetBuildSettings(SmartPropBuildSettings_t& out) const;
	// The first stored record of a model (same name token and type) in an element's vertex data list; -1 when none.
	static int32 FindModelRecordIndex(const CUtlVector<SmartPropModelVertexData_t*>& list, const CResourceNameTyped& model);
	// Adds the list's records to the set, each unless the set already has one of the same path and model name.
	static void MergeRecordsIntoSet(const CUtlVector<SmartPropPathModelRecord_t>& list, CSmartPropPathModelRecordSet& set);

protected:
	// Empties everything an evaluation produced (instances, previews, dirty lists, evaluated flag); the callers
	// first reset what their own change invalidates.
	void ResetEvaluationData();
	void ReleaseDefinitionHandle();
	// The version record of the definition as it is now: version -1 and no classes without a usable definition.
	void GetCurrentDefinitionVersion(SmartPropDefinitionHeader_t& out) const;
	void RebuildInstanceIndex();
	bool IsCandidate(const CMapSmartPropInstance* instance, bool force) const;

	// Members, in the order of the node's record ---------------------------------------------------------------------
	CResourceNameTyped m_SmartPropFilename;
	SmartPropDefinitionHeader_t m_EvaluationVersion;
	bool m_bEvaluationLocked = false;
	Color m_TintColor{255, 255, 255, 255};
	bool m_bConstrainToPrefab = false;
	SmartPropConfiguration_t m_Configuration;
	CUtlVector<CMapNodeReference> m_ShapeReferences;
	VertexDataStore_t m_VertexData;
	int32 m_nRenderAlpha = 255;
	float m_flCullDistance = 0.0f;
	float m_flFadeStartDistance = -1.0f;
	CUtlString m_LightingOriginName;
	uint8 m_nDisableShadows = 0;
	int32 m_nPropBakedLightingMode = -1;
	int32 m_nPropLightmapScaleBias = 0;
	bool m_bPropBakeLightingDoubleSided = false;
	bool m_bPropEmissiveLightingEnabled = true;
	float m_flPropEmissiveLightingBoost = 1.0f;
	int32 m_nPropCollisionMode = -1;
	bool m_bPropIsVisOccluder = false;
	bool m_bPropRenderToCubemaps = true;
	bool m_bPropDisabledInLowQuality = false;
	bool m_bPropBakeToWorld = false;
	bool m_bPropDisableMerging = false;
	bool m_bPropRenderWithDynamic = false;
	// The definition: a counted handle of the definition source, kept even when the load failed.
	ResourceHandle_t m_hDefinition = nullptr;
	// Set when the file name came in absolute or climbing with "..": nothing is loaded for it and the node reports
	// the definition as missing.
	bool m_bDefinitionRefused = false;
	Vector m_vOutputMins{0.0f, 0.0f, 0.0f};
	Vector m_vOutputMaxs{0.0f, 0.0f, 0.0f};
	Vector m_vOwnInstanceMins{0.0f, 0.0f, 0.0f};
	Vector m_vOwnInstanceMaxs{0.0f, 0.0f, 0.0f};
	float m_flReferenceScale = 1.0f;
	bool m_bEvaluated = false;
	bool m_bUpdatingLocators = false;
	bool m_bFilenameChangePending = false;
	CMapNode* m_pOwnerNode = nullptr;
	// The cache the instances load their parts through; null: the node's own.
	CSmartPropResourceItemCache* m_pResourceItemCache = nullptr;
	bool m_bInWorld = false;
	CUtlVector<CMapSmartPropInstance*> m_Instances;
	CUtlHashMap<CMapNodeIdPath, int, MapSmartPropIdPathHash_t> m_InstanceIndex;
	SmartPropElementPath_t m_ActiveElementPath;
	CUtlVector<CMapSmartPropShapePath*> m_ShapePaths;
	CUtlVector<CMapSmartPropParameter*> m_Parameters;
	uint32 m_nUpdateFlags = 0;
	// Nodes (instances on a placement's path) whose placement changed since the last update.
	CUtlHashMap<CMapNode*, bool> m_ChangedNodes;
	CUtlVector<int> m_ChangedShapeIndices;
	CUtlVector<SmartPropElementAction_t> m_PendingElementActions;

	friend class CMapSmartPropUpdateJob;
};
