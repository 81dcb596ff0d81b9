// The class descriptor and element factory of CMapPrefab.
#include <mapdoclib/instances/mapprefab.h>

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/nodes/mapnodefactory.h>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapPrefab, CMapPrefab, CMapInstance, 0)

const CMapClassInfo& CMapPrefab::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapPrefab", "CMapInstance", &CreateMapNodeOfType<CMapPrefab>);
	static const bool s_bNamed = (s_Info.SetDisplayName("Prefab"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_MapPrefabRegistration(&CMapPrefab::GetClassInfo);
