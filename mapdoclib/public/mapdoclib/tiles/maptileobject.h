// The tile object: a prefab whose target map holds tile sets. It loads a tile-set map into the document (shared with
// other references to the same file), keeps the tile sets found in it, and is pinned at the origin. Grid tile objects
// are children of a tile grid, one per slot ("tileSetMapIndex"); managed ones belong to the document's tile-set map
// manager.
#pragma once

#include <mapdoclib/instances/mapprefab.h>

class CMapTileObject;
class CMapTileSet;

// What a tile object tells the owner of a managed tile object.
class ITileObjectManager
{
public:
	virtual void OnTileObjectDestroyed(CMapTileObject* object) = 0;
	virtual void OnTileObjectMapLoaded(CMapTileObject* object) = 0;

protected:
	~ITileObjectManager() = default;
};

class CMapTileObject : public CMapPrefab
{
	DECLARE_MAP_CLASS(CMapTileObject, CMapPrefab)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;
	~CMapTileObject() override;

	int32 GetTileSetMapIndex() const { return m_nTileSetMapIndex; }
	void SetTileSetMapIndex(int32 index);
	void SetManaged(ITileObjectManager* manager);
	bool IsManaged() const { return m_bManaged; }
	ITileObjectManager* GetManager() const { return m_pManager; }
	// The first tile set of the loaded map with that name (case-blind); null for a null or empty name.
	CMapTileSet* FindTileSetByName(const char* name) const;
	const CUtlVector<CMapTileSet*>& GetTileSets() const { return m_TileSets; }
	// Appends every tile-set descendant of node passing the walk filter flags, in walk order.
	static void CollectTileSetNodes(CMapNode* node, CUtlVector<CMapTileSet*>* out, int32 flags);

	void OnConstruction() override;
	void OnDestruction() override;
	// Pinned: always the origin and zero angles; transforms do nothing.
	void SetOrigin(const Vector& origin) override;
	void SetAngles(const QAngle& angles) override;
	void DoTransform(const VMatrix& m, int32 flags) override;
	bool IsValid() const override;
	bool IsLassoSelectable() const override { return false; }
	bool IsProxyLike() const override { return true; }
	bool AllowsMultiEdit() const override { return false; }
	bool IsSelectableInViewport() const override { return !m_bManaged; }
	bool IsEditable() const override { return !m_bManaged; }
	// The map it loads is looked at through tile instance sets: it adds nothing to its parent's bounds, a pick or a
	// transform of it reaches no node, and its contents are walked by no instance path or id path.
	bool ContributesToParentBounds() const override { return false; }
	CMapNode* GetSelectionOwner(int32 /*mode*/) override { return nullptr; }
	void CollectDescendantsWithInstancePaths(CUtlVector<CMapNode*>* /*nodes*/, CUtlVector<CMapInstancePath>* /*paths*/,
		const CMapInstancePath& /*current*/, bool /*skipProxies*/) override
	{
	}
	void CollectIdPaths(const MapNodeIdList_t& /*prefix*/, CUtlVector<MapNodeIdList_t>* /*paths*/,
		CUtlVector<CMapNode*>* /*nodes*/) override
	{
	}
	void CopyFrom(CMapNode* other, int32 flags) override;
	void CollectAssetReferences(MapAssetReferenceList_t* references) override;
	bool WriteKeyValues(KeyValues* /*block*/) override { return false; }
	// A managed object belongs to the running document's manager, which makes a new one for the next load: a stored
	// one would be an orphan beside it, one more after each save and load.
	bool ShouldSaveToFile() const override { return !m_bManaged; }
	CMapNode* CollapseIntoDocument(CMapDoc* /*doc*/) override { return nullptr; }
	const char* GetDescription() const override { return "Tile Object"; }
	void OnMapFileLoaded(CMapRootElement* root, int reason) override;

private:
	int32 m_nTileSetMapIndex = -1;
	bool m_bManaged = false;
	CUtlVector<CMapTileSet*> m_TileSets;
	ITileObjectManager* m_pManager = nullptr;
};

CMapTileObject* CreateMapTileObject(DmFileHandle_t file, const char* name, const char* sourceFile, int line);
