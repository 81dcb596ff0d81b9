// One placement of a smart-prop node: the node is seen once per instance path (prefabs and instanced maps placed
// several times), and each placement keeps the output of its own evaluation under its own world transform, the
// resource items of its parts, its locator and element records, its per-vertex previews and streams, and the
// ray-trace environment through which the world traces its parts.
#pragma once

#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnodeinterfaces.h>
#include <mapdoclib/smartprop/mapsmartpropvertexdata.h>
#include <mathlib/vector.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlintstring.h>
#include <plinth0/utlvector.h>
#include <smartprops/smartpropconfiguration.h>
#include <smartprops/smartproplocator.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <toolrenderutils/toolservices.h>

class CMapSmartProp;
class CMapWorld;
class CModelOverrideData;
class CSmartPropParameterValueStore;
class CSmartPropResourceItem;
class CHitTestContext;
class RayTracingEnvironment;
class KeyValues3;
struct MapAssetReferenceList_t;
struct ModelDrawCallStreams_t;
class CSmartPropResourceItemCache;
struct MapGeometryQuery_t;
class CToolRenderContext;

using SmartPropElementPath_t = CUtlIntString<int32, 6>;

// Element paths as hash-map keys: equal length and entries; hashed by the path's own hash.
struct SmartPropElementPathHash_t
{
	uint32 operator()(const SmartPropElementPath_t& path) const { return path.Hash(); }
};

// Modes of SetPerVertexData: a preview goes into override vertex buffers at once, a store keeps named streams.
enum SmartPropPerVertexMode_t : int32
{
	SMARTPROP_PER_VERTEX_PREVIEW = 0,
	SMARTPROP_PER_VERTEX_STORE = 1,
};

class CMapSmartPropInstance final : public IRaytraceEnvironmentOwner
{
public:
	CMapSmartPropInstance(CMapSmartProp* smartProp, const CMapInstancePath& instancePath);
	~CMapSmartPropInstance();
	CMapSmartPropInstance(const CMapSmartPropInstance&) = delete;
	CMapSmartPropInstance& operator=(const CMapSmartPropInstance&) = delete;
	// IRaytraceEnvironmentOwner: an instance is always a valid owner.
	bool IsRaytraceOwnerValid() override;

	CMapSmartProp* GetSmartProp() const { return m_pSmartProp; }
	const CMapInstancePath& GetInstancePath() const { return m_InstancePath; }

	// Evaluates when allowed or while there are no parts (true then); keeps the locator and element records only
	// after a permitted update of a node without active deformer; clears the needs-update flag. The actions are the
	// node's pending element requests (null for placements other than the node's own); the configuration holds the
	// stored per-element settings and parameter values, which the evaluation reads and updates.
	bool Update(bool allowed, const CUtlVector<SmartPropElementAction_t>* actions, SmartPropConfiguration_t& inputs);
	// Empties the output, then (with a loaded definition and a document) evaluates in world space and stores the
	// output and locator records relative to the node. Parts are not loaded here.
	void Evaluate(const CUtlVector<SmartPropElementAction_t>* actions, SmartPropConfiguration_t& inputs);
	void MarkNeedsUpdate() { m_bNeedsUpdate = true; }
	bool NeedsUpdate() const { return m_bNeedsUpdate; }

	int GetPartCount() const { return m_Output.PartCount(); }
	// Null outside the parts.
	const SmartPropPart_t* GetPart(int index) const;
	// Null outside m_Items (and for parts without item).
	CSmartPropResourceItem* GetItem(int index) const;
	// The longest element record whose path begins the part's path; false without one.
	bool FindElementRecordForPart(int partIndex, SmartPropElementPath_t& outPath) const;
	// The stored record with the same element path and the name equal ignoring case, or null.
	const SmartPropLocator_t* FindLocatorRecord(const SmartPropLocator_t& record) const;
	const CUtlVector<SmartPropLocator_t>& GetLocatorRecords() const { return m_LocatorRecords; }
	const CUtlVector<SmartPropChoiceHandle_t>& GetElementRecords() const { return m_ElementRecords; }
	const CSmartPropPartSet& GetOutput() const { return m_Output; }
	CSmartPropPartSet& GetOutput() { return m_Output; }

	// The output's stored form ("smartPropPartSet" of the node's per-path data).
	void LoadOutputFromKV3(const KeyValues3* value);
	void SaveOutputToKV3(KeyValues3* value) const;
	void CopyOutputFrom(const CMapSmartPropInstance& other);

	// Resource items of the parts from the cache (null cache: every item null), then the held override materials.
	void LoadParts(CSmartPropResourceItemCache* cache);
	void LoadPartsAndRebuildRaytrace(CSmartPropResourceItemCache* cache);
	// Releases the held materials, then holds (once each) the override materials the parts' items ask for.
	static void LoadOverrideMaterials(const CSmartPropPartSet& output, const CUtlVector<CSmartPropResourceItem*>& items,
		CUtlVector<CToolStrongHandle>& heldMaterials);
	const CUtlVector<CToolStrongHandle>& GetHeldOverrideMaterials() const { return m_HeldOverrideMaterials; }
	int GetItemCount() const { return m_Items.Count(); }

	void RegisterWithWorld(CMapWorld* world);
	// Only the world registered with; any other world leaves the registration alone.
	void UnregisterFromWorld(CMapWorld* world);
	CMapWorld* GetRaytraceWorld() const { return m_pRaytraceWorld; }
	bool IsInstancePathActive() const;
	bool UsesResource(ToolResourceHandle_t model) const;
	// Whether any part's item uses one of the models.
	bool UsesAnyResource(const CUtlVector<ToolResourceHandle_t>& models) const;
	void CollectAssetReferences(MapAssetReferenceList_t* references) const;
	// Non-empty surface property overrides of the parts, each once.
	void CollectSurfacePropertyOverrides(CUtlVector<CUtlString>& inOutSet) const;
	// Whether a part is an entity whose class can be parented (has a "parentname" target key).
	bool HasParentNameEntityPart() const;

	// The node's world matrix through the instance path.
	void GetWorldMatrix(matrix3x4_t& out) const;
	// Translation, rotation and the node's uniform scale of the world matrix (the root of the parts).
	void GetInstanceTransform(CTransform& out) const;
	// The deformer a part is placed with: its own (re-parented under the instance transform, into storage), the
	// node's active one when the output has none, else null; always null for deformation mode 0.
	const CLatticeDeformer* GetPartDeformer(const SmartPropPart_t& part, CLatticeDeformer& storage) const;
	// The part's world matrix; deformed through the lattice for deformation mode 1.
	void ComputePartMatrix(const SmartPropPart_t& part, matrix3x4_t& out, const CLatticeDeformer** outDeformer,
		CLatticeDeformer& storage) const;

	// Per-vertex data of the whole instance (one value per bakeable vertex of every part in part order): previewed
	// (mode 0) or stored as "PerVertexLighting" streams (mode 1). A count that differs from the total is refused.
	bool SetPerVertexData(int32 mode, const Vector4D* values, int32 count);
	void ClearPerVertexData();
	// Null when the part has none.
	CModelOverrideData* FindPreviewOverride(const SmartPropElementPath_t& path) const;
	SmartPropVertexStreamList_t* FindElementStreams(const SmartPropElementPath_t& path) const;
	// Finds or makes the part's preview data for a model; data made for another model is replaced.
	CModelOverrideData* FindOrCreatePreviewOverride(const SmartPropElementPath_t& path, const char* modelName);
	SmartPropVertexStreamList_t& FindOrCreateElementStreams(const SmartPropElementPath_t& path);
	int GetPreviewOverrideCount() const { return m_PreviewOverrides.Count(); }
	int GetElementStreamsCount() const { return m_ElementStreams.Count(); }
	// Bake geometry of every part with an item (nothing until the parts are loaded).
	void GatherBakeGeometry(int32 flags, CUtlVector<Vector>* positions, CUtlVector<Vector>* normals,
		CUtlVector<int32>* indices) const;
	// Appends one entry per draw call with streams (node-stored first, then the instance's) for a model part.
	void CollectModelVertexStreams(const SmartPropPart_t& part, const CSmartPropResourceItem* item,
		CUtlVector<ModelDrawCallStreams_t>& out) const;

	// Drawing, bounds, hit tests, geometry and traces of the parts (defined with the drawing of smart props).
	void Draw(CToolRenderContext* context);
	// Bounds of the parts in node space (and the world bounds); false (zero box) when there is nothing to bound.
	bool ComputeBounds(Vector& mins, Vector& maxs) const;
	const Vector& GetWorldMins() const { return m_vWorldMins; }
	const Vector& GetWorldMaxs() const { return m_vWorldMaxs; }
	void HitTest(CHitTestContext* results, CMapSmartProp* node);
	void GatherGeometry(MapGeometryQuery_t* query, int32 flags, void* a, void* b, void* c, void* d);
	void RebuildRaytraceEnvironment();

	// IRaytraceEnvironmentOwner
	void GetRaytraceTransform(matrix3x4_t& out) override;
	void GetRaytraceInstancePaths(CUtlVector<CMapInstancePath>& out) override;
	void GetRaytraceColor(Color& out) override { out = Color(255, 255, 255, 255); }
	uint32 GetRaytraceEnvironmentFlags() override { return 0; }
	RayTracingEnvironment* GetRaytraceGeometry() override { return m_pRaytraceEnvironment; }
	RayTracingEnvironment& RaytraceEnvironment() { return *m_pRaytraceEnvironment; }

protected:
	CMapSmartProp* m_pSmartProp;
	CMapInstancePath m_InstancePath;
	// Bounds of all parts in world space (filled when the bounds are computed; mutable as ComputeBounds is const).
	mutable Vector m_vWorldMins{0.0f, 0.0f, 0.0f};
	mutable Vector m_vWorldMaxs{0.0f, 0.0f, 0.0f};
	bool m_bNeedsUpdate = true;
	// Relative to the node after an evaluation.
	CUtlVector<SmartPropLocator_t> m_LocatorRecords;
	CUtlVector<SmartPropChoiceHandle_t> m_ElementRecords;
	CSmartPropPartSet m_Output;
	// Borrowed from the resource-item cache; one per part once loaded.
	CUtlVector<CSmartPropResourceItem*> m_Items;
	CUtlVector<CToolStrongHandle> m_HeldOverrideMaterials;
	CUtlHashMap<SmartPropElementPath_t, CModelOverrideData*, SmartPropElementPathHash_t> m_PreviewOverrides;
	CUtlHashMap<SmartPropElementPath_t, SmartPropVertexStreamList_t*, SmartPropElementPathHash_t> m_ElementStreams;
	// Owned.
	RayTracingEnvironment* m_pRaytraceEnvironment = nullptr;
	CMapWorld* m_pRaytraceWorld = nullptr;
};
