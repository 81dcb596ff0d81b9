// The tile: a group inside a tile set whose children are the contents placed when the tile is chosen. Its property
// set says which configurations it fits; its attributes say how it is placed. In the editor it draws its base as a
// framed rectangle with two axis arrows and can be picked on that base.
#pragma once

#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/tiles/tilepropertyset.h>

class CHitTestContext;
class CMapTileSet;
struct TileFaceConfiguration_t;
struct TilePropertyPair_t;

// "alignToAxis" values.
enum TileAlignToAxis_t : int32
{
	TILE_ALIGN_NONE = -1,
	TILE_ALIGN_X = 0,
	TILE_ALIGN_Y = 1,
	TILE_ALIGN_Z = 2,
	TILE_ALIGN_SLOPE = 3,
};

// A "variationId" of this value is unset.
constexpr uint8 kTileVariationIdUnset = 255;

// Colours of the tile base drawing (RGBA packed as the render context takes them: red in the low byte).
enum : uint32
{
	TILE_DRAW_FILL_COLOR = 0x80F8966Eu,
	TILE_DRAW_OUTLINE_COLOR = 0xFFFFC878u,
	TILE_DRAW_X_ARROW_COLOR = 0xFF6464FFu,
	TILE_DRAW_Y_ARROW_COLOR = 0xFF64FF64u,
};

// The hit-test flag that asks for tile bases.
constexpr uint32 kHitTestTileBases = 0x1000;

class CMapTile : public CMapGroup, public ITilePropertyNode
{
	DECLARE_MAP_CLASS(CMapTile, CMapGroup)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;

	~CMapTile() override;
	void OnConstruction() override;
	void OnDestruction() override;
	// A tile is neither a plain group nor ever empty.
	bool IsGroup() const override { return false; }
	bool IsValid() const override { return true; }
	bool IsTile() const override { return true; }
	void SetParent(CMapNode* parent) override;
	void SetTileFlag(bool on) override;
	void RegisterRenderables(CMapDoc* doc) override;
	void UnregisterRenderables(CMapDoc* doc) override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	int32 GetTransformCapabilities(bool /*severalNodes*/) const override { return 3; }
	bool CanMergeWith(CMapNode* other) const override;
	// Re-registers a tile whose property helpers are stale.
	void OnSelectionStateChanged(int32 state) override;
	const char* GetDescription() const override;
	void ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local) override;
	bool ShouldRegisterRenderables() const override;
	void RebuildHelpers(bool flags) override;
	const MapNodeExtraAttributeList_t* GetExtraAttributeList() const override;

	// Attribute slots: the node's own first, then the property set's dynamic attributes.
	bool HasAttribute(const char* name) override;
	void GetAttributeNames(uint32 flags, CUtlVector<CUtlString>* out, CMapDoc* doc) override;
	bool SetAttributeValueFromString(const char* name, const char* text) override;
	bool ResetAttributeToDefault(const char* name) override;
	bool GetAttributeValueAsString(const char* name, CUtlString* out) override;
	bool GetAttributeInfo(const char* name, MapNodeAttributeDescription_t* out) override;
	bool GetAttributeEditorInfo(const char* name, MapNodeAttributeDescription_t* out) override;
	bool GetAttributeChoices(const char* name, CUtlVector<MapNodeAttributeChoice_t>* out) override;

	// Draws the base in render pass 5.
	void Render(CToolRenderContext* context) override;
	// Adds a hit for the base when the query asks for tile bases (kHitTestTileBases).
	void HitTestTileBase(CHitTestContext* context);

	// ITilePropertyNode
	CMapNode* GetNode() override { return this; }
	CMapTileSet* GetTileSet(int32 index) override;
	CTilePropertySet* GetTilePropertySet(int32 index) override;
	CBaseHelper* CreatePropertyHelper(int32 index, const CGameDataHelper* helper, int32 flags) override;
	void GetBaseSize(Vec2D<float>* out) override { *out = m_vBaseSize; }

	// The parent when it is a tile set.
	CMapTileSet* GetTileSet() const;
	CTilePropertySet& GetPropertySet() { return m_PropertySet; }
	const CTilePropertySet& GetPropertySet() const { return m_PropertySet; }

	Vec2D<float> GetBaseSize() const { return m_vBaseSize; }
	float GetMinScale() const { return m_flMinScale; }
	float GetMaxScale() const { return m_flMaxScale; }
	bool GetPickBySize() const { return m_bPickBySize; }
	bool GetDisplayBaseFace() const { return m_bDisplayBaseFace; }
	int32 GetAlignToAxis() const { return m_nAlignToAxis; }
	float GetProbability() const { return m_flProbability; }
	uint8 GetVariationId() const { return m_nVariationId; }
	int32 GetRotationSnapping() const { return m_nRotationSnapping; }
	void SetBaseSize(const Vec2D<float>& size);
	void SetMinScale(float scale);
	void SetMaxScale(float scale);
	void SetPickBySize(bool pick);
	void SetDisplayBaseFace(bool display);
	void SetAlignToAxis(int32 axis);
	// Negative weights are stored as 0.
	void SetProbability(float probability);
	// The low 8 bits are stored.
	void SetVariationId(int32 id);
	void SetRotationSnapping(int32 degrees);
	bool GetHighlightFlag() const { return m_bHighlight; }
	bool AreHelpersStale() const { return m_bHelpersStale; }
	// Called when the tile set is copied onto: a selected tile re-registers at once, any other marks its helpers.
	void OnTileSetChanged();

	// Matching (the tile's own property set).
	bool MatchesProperty(int32 rotation, bool mirrored, const char* property, int32 componentMask,
		const char* const values[TILE_COMPONENT_COUNT]) const;
	bool MatchesConfiguration(const TileFaceConfiguration_t& configuration) const;
	bool MatchesTileValues(const CUtlVector<TilePropertyPair_t>& pairs) const;

private:
	CTilePropertySet m_PropertySet;
	Vec2D<float> m_vBaseSize{256.0f, 256.0f};
	float m_flMinScale = 0.0f;
	float m_flMaxScale = 0.0f;
	bool m_bPickBySize = true;
	bool m_bDisplayBaseFace = false;
	int32 m_nAlignToAxis = TILE_ALIGN_NONE;
	float m_flProbability = 1.0f;
	uint8 m_nVariationId = kTileVariationIdUnset;
	int32 m_nRotationSnapping = 0;
	bool m_bHelpersStale = true;
	bool m_bHighlight = false;
	mutable char m_szDescription[48] = {};
};

CMapTile* CreateMapTile(DmFileHandle_t file, const char* name, const char* sourceFile, int line);

// The width of the frame drawn around a tile's base ("dravik_tile_border_size", default 16).
float GetTileBorderSize();
