// The class descriptors and element factories of the stand-in node classes.
#include <mapdoclib/document/mapdocstandins.h>

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/instances/mapproxy.h>
#include <mapdoclib/instances/mapproxyinstance.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/tiles/maptilegrid.h>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTerrainFeature, CMapTerrainFeature, CMapNode, 0)

#define MAP_STANDIN_CLASS_INFO(className, baseName, displayName)                                                        \
	const CMapClassInfo& className::GetClassInfo()                                                                     \
	{                                                                                                                  \
		static CMapClassInfo s_Info(#className, baseName, &CreateMapNodeOfType<className>);                          \
		static const bool s_bNamed = (s_Info.SetDisplayName(displayName), true);                                       \
		(void)s_bNamed;                                                                                                \
		return s_Info;                                                                                                 \
	}

// Terrain features derive from terrain classes that are not built yet: their descriptor names that base but stays
// out of the registry until it exists.
MAP_STANDIN_CLASS_INFO(CMapTerrainFeature, "CMapTerrainElement", "Terrain Feature")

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
