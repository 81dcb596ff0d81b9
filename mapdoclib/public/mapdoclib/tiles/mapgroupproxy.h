// The group proxy and the tile proxy: the two concrete proxies. A group proxy stands for one child of a target group
// of its world (weighted by weighted-group weights); a tile proxy stands for one tile of a target tile set among those
// matching its own tile properties (weighted by each tile's probability).
#pragma once

#include <mapdoclib/instances/mapproxy.h>

class CMapGroup;

class CMapGroupProxy : public CMapProxy
{
	DECLARE_MAP_CLASS(CMapGroupProxy, CMapProxy)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;
	void OnConstruction() override;

	// The group of the proxy's world named by the reference (or an old "targetGroupNodeID"); null when none.
	CMapGroup* GetTargetGroup() const;
	uint64 GetTargetGroupReferenceID() const { return m_nTargetGroupReferenceID; }
	// The panel setter: false only for a proxy of another class; unresolvable ids change nothing.
	bool SetTargetGroupByNodeId(int32 nodeId);

	void GetCandidates(CUtlVector<CMapNode*>* nodes, CUtlVector<float>* weights) override;
	bool IsGroupProxy() const override { return true; }
	void RemapNodeReferences(int32 mode, const MapNodeIdMap_t* nodeIdMap,
		const MapNodeReferenceIdMap_t* referenceMap) override;
	// Converts an old node-id target into the target's reference id.
	void RegisterRenderables(CMapDoc* doc) override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	bool CanMergeWith(CMapNode* other) const override;
	const char* GetDescription() const override;
	const MapNodeExtraAttributeList_t* GetExtraAttributeList() const override;

private:
	uint64 m_nTargetGroupReferenceID = 0;
	mutable char m_szGroupDescription[96] = {};
};

class CMapTileProxy : public CMapProxy
{
	DECLARE_MAP_CLASS(CMapTileProxy, CMapProxy)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;
	~CMapTileProxy() override;
	void OnConstruction() override;

	int32 GetTargetTileSetId() const { return m_nTargetTileSetNodeID; }
	// Nothing when unchanged; otherwise stores it, refreshes the preview and announces the changed attribute list.
	void SetTargetTileSetId(int32 nodeId);
	CTilePropertySet& GetTileProperties() { return m_TileProperties; }
	const CTilePropertySet& GetTileProperties() const { return m_TileProperties; }

	void GetCandidates(CUtlVector<CMapNode*>* nodes, CUtlVector<float>* weights) override;
	void RemapNodeReferences(int32 mode, const MapNodeIdMap_t* nodeIdMap,
		const MapNodeReferenceIdMap_t* referenceMap) override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	bool CanMergeWith(CMapNode* other) const override;
	const char* GetDescription() const override;
	void RebuildHelpers(bool flags) override;

	// "tileSetName" comes after the proxy's own attributes; other names go to the tile properties.
	bool HasAttribute(const char* name) override;
	void GetAttributeNames(uint32 flags, CUtlVector<CUtlString>* out, CMapDoc* doc) override;
	bool SetAttributeValueFromString(const char* name, const char* text) override;
	bool ResetAttributeToDefault(const char* name) override;
	bool GetAttributeValueAsString(const char* name, CUtlString* out) override;
	bool GetAttributeInfo(const char* name, MapNodeAttributeDescription_t* out) override;
	bool GetAttributeEditorInfo(const char* name, MapNodeAttributeDescription_t* out) override;
	bool GetAttributeChoices(const char* name, CUtlVector<MapNodeAttributeChoice_t>* out) override;

	// ITilePropertyNode: index 1 is the target tile set and the tile properties.
	CMapTileSet* GetTileSet(int32 index) override;
	CTilePropertySet* GetTilePropertySet(int32 index) override;
	CBaseHelper* CreatePropertyHelper(int32 index, const CGameDataHelper* helper, int32 flags) override;

private:
	int32 m_nTargetTileSetNodeID = -1;
	CTilePropertySet m_TileProperties;
	mutable char m_szTileDescription[96] = {};
};

// The value "tileSetName" shows for a tile proxy without a target.
constexpr const char* kTileProxyNoTileSet = "No Tile Set";
