// The narrow face through which the map builder and the light baker read a document's nodes without seeing the node
// classes: one adapter per node, reached from its parent's adapter. Adapters belong to a provider set that lives for
// one pass of the reader, so every adapter handed out stays valid while the set does.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

#include <memory>
#include <unordered_map>

class CMapNode;
class KeyValues3;
struct QAngle;
struct MapLightExportDesc_t;
class CMapInstancePath;
class KeyValues;
class CGameDataClass;
class CPathTraceSceneInfoBase;
struct MapBuildContext_t;
struct MapBuildRecord_t;
struct MapNodeAuxiliaryFile_t;
struct BuilderMeshRecord_t;
struct BuilderMeshExport_t;

class IDravikMapNode
{
public:
	virtual int32 GetChildCount() const = 0;
	// The child's adapter when it is a visible map node shown by no ordinary instance; null otherwise.
	virtual IDravikMapNode* GetChild(int32 index, void* context) = 0;
	virtual int32 GetNodeID() const = 0;
	// The node's unique-id path; points into the node.
	virtual const void* GetNodeIDPathData() const = 0;
	// records: a CUtlVector<BuilderMeshRecord_t>* the node appends its builder meshes to.
	virtual bool ConvertMeshForBuilder(uint32 kind, int32 keepLocalSpace, void* records) = 0;
	virtual bool GetOverlayBuildData(void* out) = 0;
	virtual int32 GetPhysicsType() const = 0;
	virtual const char* GetPhysicsCollisionProperty() const = 0;
	virtual const char* GetPhysicsGroup() const = 0;
	virtual const char* GetPhysicsInteractsAs() const = 0;
	virtual const char* GetPhysicsInteractsWith() const = 0;
	virtual const char* GetPhysicsInteractsExclude() const = 0;
	virtual float GetPhysicsSimplificationErrorSquared() const = 0;
	virtual void CollectModelKeyValues(void* list) = 0;
	virtual void CollectWorldBuildData(MapBuildContext_t* context, MapBuildRecord_t* record) = 0;
	// The smart-prop list hook.
	virtual void SmartPropHookB(void* list) = 0;
	virtual bool WriteKeyValues(KeyValues* block) = 0;
	// For an entity its game-data class name ("" when none); null for other nodes.
	virtual const char* GetEntityClassText() const = 0;
	virtual void GetOrigin(Vector* out) const = 0;
	virtual void GetAngles(QAngle* out) const = 0;
	virtual void GetScales(Vector* out) const = 0;
	virtual const Vector& GetLightingOriginPosition(Vector* out, bool nodeSpace) const = 0;
	virtual const char* GetLightingOriginName() const = 0;
	// Brings the node's bounds up to date first.
	virtual void GetWorldBounds(Vector* mins, Vector* maxs) = 0;
	// The entity-light description of a light entity seen through path (the node alone when null).
	virtual bool BuildLightDescription(MapLightExportDesc_t* out, const CMapInstancePath* path) = 0;
	virtual int32 GetEntityBuildMode() const = 0;
	virtual void GetBuildMaterials(CUtlVector<CUtlString>* out) = 0;
	// Empties out, then lists the materials of an editable mesh (nothing for other nodes).
	virtual void GetMaterialNames(CUtlVector<CUtlString>* out) = 0;
	virtual bool GetEntityLumpName(CUtlString* out) = 0;
	virtual bool GetWorldLayerName(CUtlString* out) = 0;
	virtual bool IsSuppressedByLayer() const = 0;
	// Sets the filter switch of the node's document when it differs; nothing without a document.
	virtual void SetDocumentFlag(bool value) = 0;
	virtual void SerializeAuxiliaryDataFiles(void* context, CUtlVector<MapNodeAuxiliaryFile_t>* files, bool flag) = 0;
	virtual void SetAuxiliaryDataFileKeys(const CUtlVector<MapNodeAuxiliaryFile_t>& files) = 0;
	virtual bool BuildGrassData(void* out) = 0;
	virtual bool BuildGlobalTileGridMaps(void* out) = 0;
	// The node's document's lights and sky in the scene info; false without a document or a world in it.
	virtual bool FillPathTraceSceneInfo(CPathTraceSceneInfoBase* info, const CMapInstancePath* path, bool bakeAll) = 0;
	// "ibl" and "lights" of the node's document; false without a document or a world in it.
	virtual bool ExportLightsKV3(KeyValues3* table, bool bakeAll) = 0;
	// The game-data class record of an entity; null for other nodes and for entities without a class.
	virtual CGameDataClass* GetEntityGameDataClass() = 0;
	// Appends the builder meshes of every visible child and its matching descendants, in walk order.
	virtual void CollectBuilderMeshes(uint32 flags, CUtlVector<BuilderMeshRecord_t>* out) = 0;
	// The same meshes copied into exports (CopyBuilderMeshRecord): ids, settings and the mesh read back.
	virtual void ExportBuilderMeshes(uint32 flags, CUtlVector<BuilderMeshExport_t>* out) = 0;

protected:
	~IDravikMapNode() = default;
};

class CMapNodeDataProvider final : public IDravikMapNode
{
public:
	CMapNodeDataProvider(class CMapNodeDataProviderSet* set, CMapNode* node) : m_pSet(set), m_pNode(node) {}

	int32 GetChildCount() const override;
	IDravikMapNode* GetChild(int32 index, void* context) override;
	int32 GetNodeID() const override;
	const void* GetNodeIDPathData() const override;
	bool ConvertMeshForBuilder(uint32 kind, int32 keepLocalSpace, void* records) override;
	bool GetOverlayBuildData(void* out) override;
	int32 GetPhysicsType() const override;
	const char* GetPhysicsCollisionProperty() const override;
	const char* GetPhysicsGroup() const override;
	const char* GetPhysicsInteractsAs() const override;
	const char* GetPhysicsInteractsWith() const override;
	const char* GetPhysicsInteractsExclude() const override;
	float GetPhysicsSimplificationErrorSquared() const override;
	void CollectModelKeyValues(void* list) override;
	void CollectWorldBuildData(MapBuildContext_t* context, MapBuildRecord_t* record) override;
	void SmartPropHookB(void* list) override;
	bool WriteKeyValues(KeyValues* block) override;
	const char* GetEntityClassText() const override;
	void GetOrigin(Vector* out) const override;
	void GetAngles(QAngle* out) const override;
	void GetScales(Vector* out) const override;
	const Vector& GetLightingOriginPosition(Vector* out, bool nodeSpace) const override;
	const char* GetLightingOriginName() const override;
	void GetWorldBounds(Vector* mins, Vector* maxs) override;
	bool BuildLightDescription(MapLightExportDesc_t* out, const CMapInstancePath* path) override;
	int32 GetEntityBuildMode() const override;
	void GetBuildMaterials(CUtlVector<CUtlString>* out) override;
	void GetMaterialNames(CUtlVector<CUtlString>* out) override;
	bool GetEntityLumpName(CUtlString* out) override;
	bool GetWorldLayerName(CUtlString* out) override;
	bool IsSuppressedByLayer() const override;
	void SetDocumentFlag(bool value) override;
	void SerializeAuxiliaryDataFiles(void* context, CUtlVector<MapNodeAuxiliaryFile_t>* files, bool flag) override;
	void SetAuxiliaryDataFileKeys(const CUtlVector<MapNodeAuxiliaryFile_t>& files) override;
	bool BuildGrassData(void* out) override;
	bool BuildGlobalTileGridMaps(void* out) override;
	bool FillPathTraceSceneInfo(CPathTraceSceneInfoBase* info, const CMapInstancePath* path, bool bakeAll) override;
	bool ExportLightsKV3(KeyValues3* table, bool bakeAll) override;
	CGameDataClass* GetEntityGameDataClass() override;
	void CollectBuilderMeshes(uint32 flags, CUtlVector<BuilderMeshRecord_t>* out) override;
	void ExportBuilderMeshes(uint32 flags, CUtlVector<BuilderMeshExport_t>* out) override;

	CMapNode* GetNode() const { return m_pNode; }

private:
	class CMapNodeDataProviderSet* m_pSet;
	CMapNode* m_pNode;
};

// Owns the adapters of one reading pass; a node asked for twice gives the same adapter.
class CMapNodeDataProviderSet
{
public:
	CMapNodeDataProviderSet();
	~CMapNodeDataProviderSet();
	CMapNodeDataProviderSet(const CMapNodeDataProviderSet&) = delete;
	CMapNodeDataProviderSet& operator=(const CMapNodeDataProviderSet&) = delete;

	IDravikMapNode* Get(CMapNode* node);

private:
	std::unordered_map<CMapNode*, std::unique_ptr<CMapNodeDataProvider>> m_Providers;
};
