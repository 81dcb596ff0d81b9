// The tile instance set: shows one tile of a tile-set map through instance nodes without copying it, one instance for
// the tile root and one per proxy reached inside it, and describes what it shows as plain records (and flat int
// lists) that grids and tile meshes store per cell or face. Re-showing a tile keeps each proxy's earlier choice by the
// proxy's node-id path and by the names of the proxies on the way.
#pragma once

#include <mathlib/boundingbox.h>
#include <mathlib/qangle.h>
#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <plinth0/utlintstring.h>
#include <plinth0/utlvector.h>

class CMapDoc;
class CMapNode;
class CMapTileObject;
class CMapPrefabSubInstance;
class CHitTestContext;
struct TileFaceConfiguration_t;
struct matrix3x4_t;

// The token recorded for a removable proxy that chose nothing.
constexpr int32 kTileEmptyChoiceToken = 1425504042; // 0x54F7772A
// Paths through a tile's proxies and instances are cut off at this depth.
constexpr int32 kTileMaxPathDepth = 32;
// The most node records one shown tile may have, the root included: a tile map whose proxies branch at every level
// would otherwise make records (and instance nodes) without end.
constexpr int32 kTileMaxInstanceRecords = 4096;
// The most preview instances one expansion of a proxy's picked contents makes, for the same reason.
constexpr int32 kTileMaxPreviewInstances = 1024;

using MapNodeIdList_t = CUtlIntString<int32, 22>;
using TileIdPath_t = CUtlIntString<int32, 7>;
using TileNamePath_t = CUtlIntString<int32, 4>;

// One shown node: where it sits relative to the tile root and which node of the tile-set map it shows.
struct TileInstanceNode_t
{
	// The part of the placement that deforming proxies carry, then the rest.
	Vector m_vOrigin{0.0f, 0.0f, 0.0f};
	QAngle m_angAngles{0.0f, 0.0f, 0.0f};
	Vector m_vRestOrigin{0.0f, 0.0f, 0.0f};
	QAngle m_angRestAngles{0.0f, 0.0f, 0.0f};
	bool m_bContentsDeform = true;
	bool m_bOrientUp = false;
	// Ids of the proxies and instances from the root to this node, its own proxy last; empty for the root.
	TileIdPath_t m_IdPath;
	int32 m_nTargetNodeId = -1;
};

// The remembered choice of a proxy reached only through named proxies.
struct TileProxyNameChoice_t
{
	// Token of the chosen content's name, or kTileEmptyChoiceToken.
	int32 m_nChosenNameToken = 0;
	// Name tokens of the proxies on the way, the proxy's own last.
	TileNamePath_t m_NamePath;
};

struct TileInstanceDesc_t
{
	bool m_bHidden = false;
	int32 m_nTileSetMapIndex = -1;
	// Sorted by id path; record 0 is the tile root.
	CUtlVector<TileInstanceNode_t> m_Nodes;
	CUtlVector<TileProxyNameChoice_t> m_NameChoices;

	TileInstanceDesc_t() = default;
	TileInstanceDesc_t(const TileInstanceDesc_t& other) { CopyFrom(other); }
	TileInstanceDesc_t& operator=(const TileInstanceDesc_t& other)
	{
		if (this != &other)
			CopyFrom(other);
		return *this;
	}
	void CopyFrom(const TileInstanceDesc_t& other);

	// Appends the records of a node list: runs of ids each ended by -1, the first id of a run the target node id.
	// Empty runs are skipped; a run missing its -1 at the end of the list is dropped.
	void ReadNodeList(const int32* ints, int32 count);
	// With apply set, replaces the name choices by those of a name-choice flat form of count ints. A block whose path
	// length does not fit in the ints left stops the read with the choices read so far.
	void ReadNameChoices(const int32* ints, int32 count, bool apply);
	void WriteNodeList(CUtlVector<int32>* out) const;
	void WriteNameChoices(CUtlVector<int32>* out) const;
	void Clear();
	void SetHidden(bool hidden) { m_bHidden = hidden; }
	bool IsHidden() const { return m_bHidden; }
	const TileInstanceNode_t* GetNode(int32 i) const;

	// All fields, transforms compared as floats.
	bool IsEqual(const TileInstanceDesc_t& other) const;
	// As IsEqual without placements and the two flags.
	bool IsEqualIgnoringPlacement(const TileInstanceDesc_t& other) const;
};

class CTileInstanceSet
{
public:
	CTileInstanceSet() = default;
	~CTileInstanceSet();
	CTileInstanceSet(const CTileInstanceSet&) = delete;
	CTileInstanceSet& operator=(const CTileInstanceSet&) = delete;

	// Context and properties ---------------------------------------------------------------------------------------
	void SetContext(CMapDoc* doc, CMapNode* parent, CMapNode* owner);
	void SetId(int32 id);
	int32 GetId() const { return m_nId; }
	void SetVisibility(bool visible, bool flagB, bool flagC);
	void SetSelected(int32 selected);
	int32 GetSelected() const { return m_nSelected; }
	int32 GetDetailLevel() const { return m_nDetailLevel; }
	void SetDetailLevel(int32 level);
	void SetTint(const Color& tint);
	void RefreshTint();
	void SetHighlightIndex(int32 index);
	int32 GetHighlightIndex() const { return m_nHighlightIndex; }
	void MarkRenderDirty(int32 flags);
	// Moves every instance into the owner's data-model file (none without an owner).
	void SyncFileHandles();

	// Content ------------------------------------------------------------------------------------------------------
	// choiceMode 0 makes fresh choices, 1 keeps the name choices, 2 imposes the length-prefixed nameChoices (its
	// first int is the length of the flat form after it; nameChoiceCount bounds the whole block, -1 trusts it).
	void SetTile(int32 tileNodeId, CMapTileObject* tileObject, const TileFaceConfiguration_t* configuration,
		int32 choiceMode, const int32* nameChoices, int32 nameChoiceCount = -1);
	bool SetFromDesc(const TileInstanceDesc_t& desc, CMapTileObject* tileObject,
		const TileFaceConfiguration_t* configuration);
	void SetDesc(const TileInstanceDesc_t& desc, CMapTileObject* tileObject);
	void Refresh(CMapTileObject* tileObject, const TileFaceConfiguration_t* configuration);
	void UpdateInstances(CMapTileObject* tileObject);
	void Clear();
	void ClearAll();
	void SetTransform(const matrix3x4_t& rootToWorld, const matrix3x4_t& contentToWorld);

	// Queries ------------------------------------------------------------------------------------------------------
	CMapNode* GetTileRoot() const;
	CMapPrefabSubInstance* GetInstance(int32 i) const;
	int32 GetInstanceCount() const { return m_Instances.Count(); }
	const BoundingBox_t& GetBounds() const { return m_Bounds; }
	Color GetTint() const { return m_Tint; }
	const TileInstanceDesc_t& GetDesc() const { return m_Desc; }
	TileInstanceDesc_t& GetDesc() { return m_Desc; }
	bool IsVisible() const { return m_bVisible; }
	bool GetInstanceFlagB() const { return m_bInstanceFlagB; }
	bool GetInstanceFlagC() const { return m_bInstanceFlagC; }
	// The colour given to the instances: owner colour times tint, per channel.
	Color ComputeInstanceColor() const;
	// Each instance with a target whose world box (grown by a unit) a ray of the context meets carries the query into
	// its contents, adding their hits to the context.
	void HitTest(CHitTestContext* context);
	// Resolves an id path handed down innermost id last (see CMapNode::FindChildByIdPath): a record's path closed by
	// -1, then what that record's instance shows. The ids taken are removed from the path; null when the path has
	// no -1, no record has that path or the instances are not in line with the records.
	CMapNode* FindNodeByIdPath(MapNodeIdList_t& path, void* context);
	// The id paths of every node the instances show: for record j, the prefix, record j's path and -1, then what
	// instance j shows (CMapNode::CollectIdPaths). FindNodeByIdPath finds each node again by its path's tail.
	// Nothing unless every record has its instance.
	void ForEachInstanceWithPath(const MapNodeIdList_t& prefix, CUtlVector<MapNodeIdList_t>* paths,
		CUtlVector<CMapNode*>* nodes) const;
	// Real copies of what the set shows, in a group under parent; null when hidden or without parent.
	CMapNode* BakeIntoGroup(CMapNode* parent, CUtlVector<CMapNode*>* out);

	// Rebuilds a description by walking the tile root, keeping the choices of previous (may be the same object as
	// out).
	static void RebuildDesc(CMapNode* root, const TileFaceConfiguration_t* configuration,
		const TileInstanceDesc_t& previous, TileInstanceDesc_t* out);

private:
	void ApplyInstanceColor();
	// The records in order of a hash of their id paths, rebuilt whenever the instances are bound to the records.
	void IndexRecords();
	// The first record whose id path is path, -1 for none.
	int32 FindRecordByIdPath(const TileIdPath_t& path) const;

	struct RecordKey_t
	{
		uint64 m_nHash;
		int32 m_nRecord;
	};

	CMapDoc* m_pDoc = nullptr;
	CMapNode* m_pParent = nullptr;
	CMapNode* m_pOwner = nullptr;
	int32 m_nId = -1;
	TileInstanceDesc_t m_Desc;
	int32 m_nSelected = 0;
	int32 m_nHighlightIndex = -1;
	int32 m_nDetailLevel = 1;
	CUtlVector<CMapPrefabSubInstance*> m_Instances;
	CUtlVector<RecordKey_t> m_RecordsByPath;
	BoundingBox_t m_Bounds;
	bool m_bVisible = true;
	bool m_bInstanceFlagB = true;
	bool m_bInstanceFlagC = true;
	Color m_Tint{255, 255, 255, 255};
};

// The instance colour of a tint over an owner colour: tint * owner / 255 + 0.5 per channel, truncated.
Color MultiplyTileTint(const Color& owner, const Color& tint);
