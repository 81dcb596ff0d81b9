// Two small parts a tile grid embeds. The grass tile manager keeps one grass tile per grid cell that has grass: it
// creates, places, fills and regenerates a cell's tile from what the grid's grass sampling hands over, or deletes it
// when there is nothing to show, and follows the grid's size, registration and file. The map reference points an
// owner that is not a node of another map file at that file (a grid's base map) and forwards the file manager's calls.
#pragma once

#include <mapdoclib/document/mapfilemanager.h>
#include <mathlib/vector.h>
#include <keyvalues3/resourcehandle.h>

class CMapDoc;
class CMapGrassTile;
class CMapNode;
class CMapReference;
class CMapTileGrid;

class CGrassTileManager
{
public:
	CGrassTileManager() = default;
	~CGrassTileManager();
	CGrassTileManager(const CGrassTileManager&) = delete;
	CGrassTileManager& operator=(const CGrassTileManager&) = delete;

	void SetOwner(CMapTileGrid* owner) { m_pOwner = owner; }
	CMapTileGrid* GetOwner() const { return m_pOwner; }
	// The owner's document; null without owner.
	CMapDoc* GetMapDoc() const;

	// Deletes every tile and makes width x height empty entries (none when the product is below 1); nothing when the
	// size is the current one.
	void Resize(int width, int height);
	// Deletes every tile; size 0 x 0.
	void Clear();
	// Clear, and the array's storage freed.
	void Purge();
	void RemoveTile(int index);
	// Forgets the entry without touching the tile (the tile is going away by other means).
	void ClearEntry(int index);
	// Makes, fills or deletes the cell's tile: a cell with a material and some density gets a tile (a new one is
	// placed on the cell and sampled; an existing one is sampled again only when regenerate), any other loses it.
	void UpdateTile(int index, const ResourceHandle_t materials[4], const Vector4D* densities, const Vector* tints,
		const Vector* skews, int count, CMapNode* parent, bool regenerate);
	void MarkAllRenderDirty();
	// Tiles in another data-model file than the owner's move into the owner's file.
	void MoveTilesToOwnerFile();
	// A stand-alone copy of the cell's tile under parent in parent's document (recorded as created).
	void CopyTileOut(int index, CMapNode* parent);

	int GetWidth() const { return m_nWidth; }
	int GetHeight() const { return m_nHeight; }
	int GetCount() const { return m_Tiles.Count(); }
	CMapGrassTile* GetTile(int index) const;

private:
	// Removes the tile from the tree and destroys it, without undo.
	static void DeleteTile(CMapGrassTile* tile);
	void DeleteAllTiles();

	CUtlVector<CMapGrassTile*> m_Tiles;
	int32 m_nWidth = 0;
	int32 m_nHeight = 0;
	CMapTileGrid* m_pOwner = nullptr;
};

// What a map reference tells its owner.
class IMapReferenceOwner
{
public:
	// The referenced file was loaded (reason 1, with its root) or released (reason 3, root null).
	virtual void OnReferencedMapLoaded(CMapReference* reference, CMapRootElement* root, int reason) = 0;
	virtual CMapDoc* GetMapDoc() = 0;

protected:
	~IMapReferenceOwner() = default;
};

class CMapReference : public IMapFileReference
{
public:
	CMapReference() = default;
	// Leaves the map file manager.
	~CMapReference() override;
	CMapReference(const CMapReference&) = delete;
	CMapReference& operator=(const CMapReference&) = delete;

	void SetOwner(IMapReferenceOwner* owner) { m_pOwner = owner; }
	IMapReferenceOwner* GetOwner() const { return m_pOwner; }
	CMapRootElement* GetRoot() const { return m_pRoot; }

	void PreSaveMapFile(bool flag) override;
	void PostSaveMapFile() override;
	void SetMapFileName(const char* /*path*/) override {}
	// Whether the owner's document takes file updates; false without owner or document.
	bool QueryHost() override;
	// True exactly for the owner's document.
	bool IsReferencedBy(const void* other) override;
	bool IsMapFileActive() override { return false; }
	void OnMapFileLoaded(CMapRootElement* root, int reason) override;

private:
	IMapReferenceOwner* m_pOwner = nullptr;
	CMapRootElement* m_pRoot = nullptr;
};

// Releases the reference's current file, then loads path for it unless path is empty.
void SetMapReferencePath(IMapFileReference* reference, const char* path);
