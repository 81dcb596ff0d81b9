// The class descriptors and element factories of the stand-in node classes.
#include <mapdoclib/document/mapdocstandins.h>

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/nodes/mapnodefactory.h>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapGroup, CMapGroup, CMapNode, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapInstance, CMapInstance, CMapNode, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapPrefab, CMapPrefab, CMapInstance, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTileGrid, CMapTileGrid, CMapNode, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTileMesh, CMapTileMesh, CMapNode, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTerrainFeature, CMapTerrainFeature, CMapNode, 0)

#define MAP_STANDIN_CLASS_INFO(className, baseName)                                                                     \
	const CMapClassInfo& className::GetClassInfo()                                                                     \
	{                                                                                                                  \
		static const CMapClassInfo s_Info(#className, baseName, &CreateMapNodeOfType<className>);                    \
		return s_Info;                                                                                                 \
	}                                                                                                                  \
	static CMapClassRegistration s_##className##Registration(&className::GetClassInfo);

MAP_STANDIN_CLASS_INFO(CMapGroup, "CMapNode")
MAP_STANDIN_CLASS_INFO(CMapInstance, "CMapNode")
MAP_STANDIN_CLASS_INFO(CMapPrefab, "CMapInstance")
MAP_STANDIN_CLASS_INFO(CMapTileGrid, "CMapNode")
MAP_STANDIN_CLASS_INFO(CMapTileMesh, "CMapNode")
MAP_STANDIN_CLASS_INFO(CMapTerrainFeature, "CMapNode")
