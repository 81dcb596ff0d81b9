// The class descriptors and element factories of the stand-in node classes.
#include <mapdoclib/document/mapdocstandins.h>

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/instances/mapproxy.h>
#include <mapdoclib/instances/mapproxyinstance.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/tiles/maptilegrid.h>

void LinkMapDocStandInClasses()
{
	// Taking the descriptors is enough: each class's factory and registration live in the file of its descriptor.
	CMapGroup::GetClassInfo();
	CMapInstance::GetClassInfo();
	CMapProxy::GetClassInfo();
	CMapProxyInstance::GetClassInfo();
	CMapPrefab::GetClassInfo();
	CMapTileGrid::GetClassInfo();
}
