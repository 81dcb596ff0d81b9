// Links the terrain classes into every program that makes a document: taking a descriptor pulls in the file that
// holds the class's element factory and registration.
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terrainelement.h>
#include <mapdoclib/terrain/terraindetailobjects.h>
#include <mapdoclib/terrain/terraingroup.h>
#include <mapdoclib/terrain/terrainlayer.h>

void LinkTerrainNodeClasses()
{
	CMapTerrainElement::GetClassInfo();
	CMapTerrainFeature::GetClassInfo();
	CMapTerrain::GetClassInfo();
	CMapTerrainGroupBase::GetClassInfo();
	CMapTerrainGroup::GetClassInfo();
	CMapTerrainGroupInputs::GetClassInfo();
	CMapTerrainGroupOutputs::GetClassInfo();
	LinkTerrainLayerClasses();
	LinkTerrainDetailCompositePrefabClasses();
}
