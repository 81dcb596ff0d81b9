// The tile set: a group whose children are tiles and proxies of one family, carrying the vocabulary in which tiles
// are described (named properties with their allowed values) and its material sets, plus the searches of tile
// matching over its children.
#pragma once

#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/tiles/maptilesetelements.h>

class CMapDoc;
class CMapTile;
class CMapTileSet;
class CTilePropertySet;
struct TilePropertyQuery_t;
struct TileCandidate_t;
struct TilePropertyPair_t;

// Sent when a tile set takes the properties and material sets of another one.
struct EventTileSetModified_t
{
	DECLARE_TOOL_EVENT(EventTileSetModified_t)
	CMapTileSet* m_pTileSet = nullptr;
};

// "rampRuleSet" values.
enum TileRampRuleSet_t : int32
{
	TILE_RAMP_RULES_PER_TILE = 0,
	TILE_RAMP_RULES_PER_EDGE = 1,
};

class CMapTileSet : public CMapGroup
{
	DECLARE_MAP_CLASS(CMapTileSet, CMapGroup)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;

	void OnConstruction() override;
	// Destroys the owned property and material-set elements.
	void OnDestruction() override;
	// Every tile child gets its variation id.
	void OnAddedToWorld(CMapWorld* world) override;
	void OnChildAdded(CMapNode* child) override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	void CollectAssetReferences(MapAssetReferenceList_t* collector) override;
	const char* GetDescription() const override { return "TileSet"; }
	const MapNodeExtraAttributeList_t* GetExtraAttributeList() const override;
	// A tile set is never transformed as a whole.
	bool SupportsTransformMode(int32 /*mode*/, bool /*flag*/) const { return false; }

	// Properties ---------------------------------------------------------------------------------------------------
	CTileSetProperty* FindProperty(const char* name) const;
	int32 GetPropertyCount() const { return m_Properties.Count(); }
	// Null for an index outside the list.
	CTileSetProperty* GetProperty(int32 index) const;
	// The properties passing the component, target and procedural filters, in order (out emptied first).
	void GetProperties(int32 componentMask, int32 targetMask, int32 proceduralMode,
		CUtlVector<CTileSetProperty*>* out) const;
	bool IsValidPropertyValue(const char* property, const char* value) const;
	// Appends a new property element (the set owns it); for building tile sets from code.
	CTileSetProperty* AddProperty(const char* name);

	// Material sets ------------------------------------------------------------------------------------------------
	int32 GetMaterialSetCount() const { return m_MaterialSets.Count(); }
	CTileSetMaterialSet* GetMaterialSet(int32 index) const;
	void GetMaterialSetNames(CUtlVector<CUtlString>* out) const;
	// Appends a new material set element (the set owns it).
	CTileSetMaterialSet* AddMaterialSet(const char* name);

	// Settings -------------------------------------------------------------------------------------------------------
	Vec2D<float> GetDefaultTileSize() const { return m_vDefaultTileSize; }
	float GetConvexityAngle() const { return m_flConvexityAngle; }
	int32 GetRampRuleSet() const { return m_nRampRuleSet; }
	void SetConvexityAngle(float angle);
	void SetRampRuleSet(int32 rules);

	// Matching -------------------------------------------------------------------------------------------------------
	// Appends a candidate per matching child tile: rotation 5 when it fits at all four rotations, else one per
	// fitting rotation.
	void FindMatchingTiles(const TilePropertyQuery_t* queries, int32 queryCount, bool mirrored,
		CUtlVector<TileCandidate_t>* out) const;
	// The candidates for the set's own queries, not mirrored (out emptied first).
	void FindCandidatesForQuerySet(const CTilePropertySet* set, CUtlVector<TileCandidate_t>* out) const;
	// Not mirrored, then (mirrorMode 1) mirrored after them (out emptied first).
	void FindCandidatesForQueries(const TilePropertyQuery_t* queries, int32 queryCount, int32 mirrorMode,
		CUtlVector<TileCandidate_t>* out) const;
	// Node ids, probabilities and variation ids of the child tiles whose tile values match the pairs.
	void FindTilesByValues(const CUtlVector<TilePropertyPair_t>& pairs, CUtlVector<int32>* nodeIds,
		CUtlVector<float>* weights = nullptr, CUtlVector<int32>* variationIds = nullptr) const;
	void FindTileNodesByValues(const CUtlVector<TilePropertyPair_t>& pairs, CUtlVector<CMapTile*>* out) const;
	// Gives an unset tile one more than the largest variation id among the tiles matching it.
	void AssignVariationId(CMapTile* tile) const;

	static void GetAttributeTable_CMapTileSet(CUtlVector<IBaseToolAttr*>* out) { GetAttributeTable_CMapGroup(out); }

private:
	CDmElementArrayVar<CTileSetProperty> m_Properties;
	CDmElementArrayVar<CTileSetMaterialSet> m_MaterialSets;
	Vec2D<float> m_vDefaultTileSize{256.0f, 256.0f};
	float m_flConvexityAngle = 45.0f;
	int32 m_nRampRuleSet = TILE_RAMP_RULES_PER_TILE;
};

CMapTileSet* CreateMapTileSet(DmFileHandle_t file, const char* name, const char* sourceFile, int line);

// The first tile set of the document's world whose name equals name without regard to case; null without one.
CMapTileSet* FindTileSetByName(CMapDoc* doc, const char* name);
// The names of the document's tile sets in walk order (out emptied first).
void GetTileSetNames(CMapDoc* doc, CUtlVector<CUtlString>* out);

// Names the node classes of the tiles folder that no other code names, so that they enter the class list.
void LinkTileFolderNodeClasses();
