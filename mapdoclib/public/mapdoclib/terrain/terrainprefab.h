// CMapTerrainPrefab: a terrain group whose inner graph comes from another map file. The map file manager loads the
// file; its world hangs under the prefab and the first terrain of that world serves as the prefab's inner element
// set, so the referenced terrain's elements take part in this terrain's update pass. It is also an edit scope, so the
// referenced terrain can be edited in place.
#pragma once

#include <mapdoclib/document/editscopestack.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/terrain/terraingroup.h>

class CMapRootElement;
class CMapTerrain;

class CMapTerrainPrefab : public CMapTerrainGroupBase, public IMapFileReference, public IMapEditScope
{
	DECLARE_MAP_CLASS(CMapTerrainPrefab, CMapTerrainGroupBase)

	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	static void GetAttributeTable_CMapTerrainPrefab(CUtlVector<IBaseToolAttr*>* out);
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;

	// Node overrides
	void OnDestruction() override;
	void OnAddedToWorld(CMapWorld* world) override;
	IMapEditScope* GetEditScope() override { return this; }

	// Element overrides: the referenced terrain's elements are the prefab's inner set.
	ITerrainElementSet* GetInnerElementSet() override;
	ITerrainElementSet* GetNestedElementSet() override;

	// IMapFileReference
	void PreSaveMapFile(bool flag) override;
	void PostSaveMapFile() override;
	void SetMapFileName(const char* /*path*/) override {}
	bool QueryHost() override;
	// True for the prefab's document and for every terrain prefab enclosing this one: the file manager refuses a
	// file that would contain itself.
	bool IsReferencedBy(const void* other) override;
	bool IsMapFileActive() override { return true; }
	void OnMapFileLoaded(CMapRootElement* root, int reason) override;

	// IMapEditScope
	CMapNode* GetScopeNode() override { return this; }
	CMapNode* GetEditScopeRootNode() override { return this; }
	CMapRootElement* GetScopeMapRootElement() override { return GetLoadedRoot(); }
	bool IsScopeActive() const override { return m_bScopeActive; }
	void ActivateScope() override { m_bScopeActive = true; }
	void DeactivateScope() override { m_bScopeActive = false; }
	void OnScopeStackChanged() override {}
	const char* GetScopeDisplayName() const override { return "Terrain Prefab"; }
	const char* GetScopeIconPath() const override { return "game:tools/images/dravik/instance_path_prefab.png"; }
	// Mode 0: the walk up from node reaches the prefab before another scope or a world; mode 1: node lies below it.
	bool Contains(CMapNode* node, int mode) override;

	// "Terrain Prefab: " and the file name part of the target path.
	void GetDetailedScopeDisplayName(CUtlString* out) const;
	const char* GetTargetFilePath() const { return m_TargetFilePath.Get() ? m_TargetFilePath.Get() : ""; }
	void SetTargetFilePath(const char* path);
	CMapRootElement* GetLoadedRoot() const;
	CMapNode* GetLoadedWorld() const;
	CMapTerrain* GetInnerTerrain() const;

private:
	void DropReference();

	// By handle: the file manager owns the root and its world, and destroying the prefab's subtree may take the world
	// before the prefab.
	DmElementHandle_t m_hLoadedRoot = DMELEMENT_HANDLE_INVALID;
	DmElementHandle_t m_hLoadedWorld = DMELEMENT_HANDLE_INVALID;
	DmElementHandle_t m_hInnerTerrain = DMELEMENT_HANDLE_INVALID;
	CUtlString m_TargetFilePath;
	bool m_bScopeActive = false;
};
