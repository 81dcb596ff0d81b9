// The prefab node: an instance whose contents come from another map file, its target map. The prefab loads that
// file through the map file manager, hangs the loaded world below its own world as its instance target and shows the
// target map's variables as overridable attributes. Collapsing it moves the contents into the document (prefixed
// entity names, baked relays, optional runtime entities); a prefab loaded at run time exports a point_prefab entity.
#pragma once

#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/instances/mapinstance.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlsymbollarge.h>
#include <plinth0/utlvector.h>

class CMapGroup;
class CMapRootElement;
class CMapVariableSet;

// The save steps of a loaded map's root around a write of its file: the tool attributes of its world and visibility
// manager become element attributes before, and go again after.
void PreSaveMapRoot(CMapRootElement* root);
void PostSaveMapRoot(CMapRootElement* root);

class CMapPrefab : public CMapInstance, public IMapFileReference
{
	DECLARE_MAP_CLASS(CMapPrefab, CMapInstance)
	static const CMapClassInfo& GetClassInfo();
	~CMapPrefab() override;

	// The prefab's target map -------------------------------------------------------------------------------------------
	const char* GetTargetMapPath() const { return m_TargetMapPath.Get() ? m_TargetMapPath.Get() : ""; }
	// Stores the content-relative, normalised form; false for null or an unchanged path. Loads nothing.
	bool SetTargetMapPath(const char* path);
	// As SetTargetMapPath, then on a change releases the loaded map and loads the new one.
	void SetTargetMapPathAndReload(const char* path);
	void LoadTargetMap();
	CMapRootElement* GetLoadedTargetRoot() const;
	CMapWorld* GetTargetWorld() const override;
	CMapVariableSet* GetTargetVariableSet() const;
	// The prefab whose loaded target world holds the node, or null.
	static CMapPrefab* FindOwningPrefab(const CMapNode* node);
	// Whether loading the path would make a map show itself: the document's own file or the target of a prefab on
	// the chain of owning prefabs. A chain of owners longer than twice kMaxPrefabNesting (a cycle) counts as recursive.
	bool IsRecursiveTargetMap(const char* path) const;
	// A prefab with more owning prefabs than this loads the error map in place of its target.
	static constexpr int kMaxPrefabNesting = 32;
	// The fallback map loaded in place of a refused, recursive or failed target.
	static constexpr const char* kErrorMapPath = "maps/error.zmap";

	// Options ---------------------------------------------------------------------------------------------------------
	bool GetFixupEntityNames() const { return m_bFixupEntityNames; }
	void SetFixupEntityNames(bool value) { m_bFixupEntityNames = value; }
	// True only with name fix-up on, a target name and the option set.
	bool GetUseTargetNameAsPrefix() const;
	void SetUseTargetNameAsPrefix(bool value) { m_bUseTargetNameAsPrefix = value; }
	bool GetLoadIfNested() const { return m_bLoadIfNested; }
	void SetLoadIfNested(bool value);
	bool GetLoadAtRuntime() const { return m_bLoadAtRuntime; }
	void SetLoadAtRuntime(bool value);
	bool GetPrefabRuntimeEntity() const { return m_bPrefabRuntimeEntity; }
	void SetPrefabRuntimeEntity(bool value) { m_bPrefabRuntimeEntity = value; }
	const char* GetFixupPrefix() const { return m_FixupPrefix.Get() ? m_FixupPrefix.Get() : ""; }
	bool IsApplyingOverrides() const { return m_bApplyingOverrides; }
	// Whether the prefab lies inside another prefab's map (its unique id path holds more than one id).
	bool IsNested() const;

	// Variable overrides ----------------------------------------------------------------------------------------------
	int GetVariableOverrideCount() const { return m_OverrideNames.Count(); }
	const char* GetVariableOverrideName(int i) const;
	// The stored value ("" for an empty one), null when the name has no override.
	const char* GetVariableOverride(const char* name) const;
	void StoreVariableOverride(const char* name, const char* value);
	// Stores the pair and pushes it into a loaded target map.
	void SetVariableOverride(const char* name, const char* value);
	// Drops the pair and resets a loaded target map to its own value; true when something was reset.
	bool RemoveVariableOverride(const char* name);
	void ApplyMapVariableOverrideValuesToTargetMap();
	void RemoveStaleVariableOverrides();
	// A loaded target world plug (class or relay) generated from a graph.
	bool WantsProceduralRelayConnections() const;

	// Collapse and export ---------------------------------------------------------------------------------------------
	CMapNode* CollapseIntoDocument(CMapDoc* doc) override;
	void CreateRuntimeEntities(CMapGroup* group);
	// Loaded at run time, or spawned by a template entity of the prefab's world: a bake that keeps such prefabs
	// leaves it whole.
	bool IsKeptAtRuntime() const;
	bool IsReferencedAsTemplate() const override { return IsKeptAtRuntime(); }
	bool SavesTargetReference() const override { return false; }
	bool WriteKeyValues(KeyValues* block) override;
	bool CollapseRelayPass() override;

	// Node operations -------------------------------------------------------------------------------------------------
	void OnConstruction() override;
	void OnDestruction() override;
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;
	IToolAttr_Table* GetClassToolAttrTable() override;
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	static void GetAttributeTable_CMapPrefab(CUtlVector<IBaseToolAttr*>* out);
	bool IsPrefab() const override { return true; }
	bool IsValid() const override { return true; }
	bool IsEditable() const override { return m_bLoadIfNested; }
	bool PassesVisibilityFilter(uint32 flags) const override;
	void OnAddedToWorld(CMapWorld* world) override;
	void OnRemovedFromWorld(CMapWorld* world) override;
	void RegisterRenderables(CMapDoc* doc) override;
	void PostLoadInDocument() override;
	void PostPaste(CMapNode* /*pasted*/, MapNodeCloneMap_t* /*cloneMap*/) override {}
	void CopyFrom(CMapNode* other, int32 flags) override;
	void PostLoadFromFile() override;
	bool HasRenderableHelper() const override { return false; }
	void ApplyHelperOrigin(Vector& /*origin*/) override {}
	bool CanCollapseToChild() const override { return true; }
	// Moves the prefab while its contents stay where they are in the document: the target map's contents take the
	// opposite change, and every other prefab of the same map in the document moves so that it still shows them
	// where it did. The scales are ignored.
	void BakeTransform(const Vector& origin, const QAngle& angles, const Vector& scales) override;
	bool CanMergeWith(CMapNode* other) const override;
	void FixupEntityNames(const char* prefix, void* list) override;
	void CollectAssetReferences(MapAssetReferenceList_t* references) override;
	bool ReplaceAssetReference(const MapAssetReplacement_t* replacement, const char* oldName,
		const char* newName) override;
	const char* GetDescription() const override;

	// Target-map variables as attributes of the prefab -------------------------------------------------------------
	bool HasAttribute(const char* name) override;
	void GetAttributeNames(uint32 flags, CUtlVector<CUtlString>* out, CMapDoc* doc) override;
	bool SetAttributeValueFromString(const char* name, const char* text) override;
	bool ResetAttributeToDefault(const char* name) override;
	bool GetAttributeValueAsString(const char* name, CUtlString* out) override;
	bool GetAttributeChoices(const char* name, CUtlVector<MapNodeAttributeChoice_t>* out) override;

	// Entity I/O ------------------------------------------------------------------------------------------------------
	const char* GetTargetName() const override { return m_TargetName.Get() ? m_TargetName.Get() : ""; }
	void SetTargetName(const char* name, bool notify) override;
	void CollectDeclaredTargetNames(CUtlVector<CUtlString>* out) const;
	void CollectInputNames(CUtlVector<CClassInputOutputBase*>* out) override;
	CClassInputOutputBase* FindInputByName(const char* name) override;
	void CollectOutputNames(CUtlVector<CClassInputOutputBase*>* out) override;
	CClassInputOutputBase* FindOutputByName(const char* name) override;

	// IMapEditScope ---------------------------------------------------------------------------------------------------
	CMapRootElement* GetScopeMapRootElement() override { return GetLoadedTargetRoot(); }
	void DeactivateScope() override;
	using CMapInstance::GetScopeDisplayName;
	void GetScopeDisplayName(bool withId, CUtlString* out) const override;
	const char* GetScopeIconPath() const override;
	bool IsPrefabScope() const override { return true; }

	// IMapFileReference -----------------------------------------------------------------------------------------------
	void PreSaveMapFile(bool flag) override;
	void PostSaveMapFile() override;
	void SetMapFileName(const char* /*path*/) override {}
	bool QueryHost() override { return GetMapDoc() != nullptr; }
	// The prefab's document, or the reference of an enclosing prefab.
	bool IsReferencedBy(const void* other) override;
	bool IsMapFileActive() override { return IsActivated(); }
	void OnMapFileLoaded(CMapRootElement* root, int reason) override;

private:
	void ReleaseTargetContents();
	void ReleaseFileReference();
	// Loads the error map in place of the target; false when that fails too.
	bool LoadErrorMap();
	void RefreshSubInstances(bool unlinkOnly);
	int FindOverride(const char* name) const;
	void RemoveOverrideAt(int index);
	CMapNode* CollapseContents(CMapDoc* doc, CMapWorld* target);
	void PostTopologyChanged();

	CUtlString m_TargetMapPath;
	CUtlString m_TargetName;
	bool m_bFixupEntityNames = true;
	bool m_bUseTargetNameAsPrefix = false;
	bool m_bLoadIfNested = true;
	bool m_bLoadAtRuntime = false;
	bool m_bPrefabRuntimeEntity = false;
	// Owned by the map file manager; never freed here.
	DmElementHandle_t m_hLoadedRoot = DMELEMENT_HANDLE_INVALID;
	// The path last handed to the map file manager (the error map's when it stands in).
	CUtlString m_LoadedMapPath;
	CUtlString m_FixupPrefix;
	// The text GetDescription answers, kept per prefab so that the answers of two prefabs can be held side by side.
	mutable CUtlString m_Description;
	bool m_bTakeTargetDefaults = false;
	bool m_bApplyingOverrides = false;
	bool m_bLoading = false;
	CUtlVector<CUtlSymbolLarge> m_OverrideNames;
	CUtlVector<CUtlSymbolLarge> m_OverrideValues;
};

// The create function of the class info: an element of type "CMapPrefab" in the file, kept only when it is one, with
// the creating site recorded. The caller adds it to the document.
CMapPrefab* CreateMapPrefab(DmFileHandle_t file, const char* name, const char* sourceFile, int line);

// Moves the elements a node owns (its keys, connections, plug lists, ...) into the file "to": those in "from", or with
// DMFILEID_INVALID every one held by another file. Nodes below it are left alone: they change file when a world
// registers them. A map file writes only the elements of its own file, so nodes moved between maps bring these along.
void MoveOwnedElementsToFile(CMapNode* node, DmFileHandle_t from, DmFileHandle_t to);
