// The layered grid's part in the node lifecycle beyond loading and saving: entering a world and a document, leaving
// the document's render data, render-dirty marks, and the base map it follows through its map reference.
#include <mapdoclib/tiles/maporratilegrid.h>

#include <datamodel/dmelement.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/tiles/tileinstanceset.h>

void CMapOrraTileGrid::OnAddedToWorld(CMapWorld* world)
{
	CMapTileGrid::OnAddedToWorld(world);
	for (CTileInstanceSet* set : m_ObjectSlots)
		set->SyncFileHandles();
	m_GrassTileManager.MoveTilesToOwnerFile();
	if (m_nState == 2)
		ReloadActiveLayer();
}

void CMapOrraTileGrid::ReloadActiveLayer()
{
	m_GrassTileManager.Resize(m_GridData.GetWidth(), m_GridData.GetHeight());
	// The live data goes into the layer first: edits made since the last store would otherwise be replaced by the
	// layer's older copy.
	StoreLayer(GetActiveLayer());
	LoadLayer(GetActiveLayer());
}

void CMapOrraTileGrid::UnregisterRenderables(CMapDoc* doc)
{
	CMapTileGrid::UnregisterRenderables(doc);
	// The tiles are made again by the next ground update once the grid is registered anew.
	m_GrassTileManager.Clear();
}

void CMapOrraTileGrid::MarkRenderDirty(uint32 flags)
{
	CMapTileGrid::MarkRenderDirty(flags);
	m_GrassTileManager.MarkAllRenderDirty();
}

void CMapOrraTileGrid::ResolveBaseMapReference()
{
	// Releasing the old file tells the owner (no root), which drops the base grid.
	SetMapReferencePath(&m_BaseMapReference, GetBaseMapPath());
}

void CMapOrraTileGrid::CBaseMapOwner::OnReferencedMapLoaded(CMapReference* /*reference*/, CMapRootElement* root,
	int reason)
{
	m_pGrid->OnReferencedMapLoaded(root, reason);
}

CMapDoc* CMapOrraTileGrid::CBaseMapOwner::GetMapDoc()
{
	return m_pGrid->GetMapDoc();
}
