// Programs that name no tile code still read and write maps holding tiles: the document names each class of this
// folder here so that its descriptor and registration are linked in.
#include <mapdoclib/instances/mapproxy.h>
#include <mapdoclib/tiles/mapglobaltilegridmaps.h>
#include <mapdoclib/tiles/mapgroupproxy.h>
#include <mapdoclib/tiles/maptile.h>
#include <mapdoclib/tiles/maptilegrid.h>
#include <mapdoclib/tiles/maptilemesh.h>
#include <mapdoclib/tiles/maptilemeshgroup.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mapdoclib/tiles/maptileset.h>
#include <mapdoclib/tiles/orragridnavmarkup.h>

void LinkTileFolderNodeClasses()
{
	CMapTileSet::GetClassInfo();
	CMapTile::GetClassInfo();
	CMapTileObject::GetClassInfo();
	CMapProxy::GetClassInfo();
	CMapGroupProxy::GetClassInfo();
	CMapTileProxy::GetClassInfo();
	CMapTileGrid::GetClassInfo();
	CMapTileMesh::GetClassInfo();
	CMapTileMeshGroup::GetClassInfo();
	CMapOrraGridnavMarkup::GetClassInfo();
	CMapGlobalTileGridMaps::GetClassInfo();
}
