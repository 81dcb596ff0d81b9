// The class descriptor and element factory of CMapGroup.
#include <mapdoclib/instances/mapgroup.h>

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/nodes/mapnodefactory.h>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapGroup, CMapGroup, CMapNode, 0)

const CMapClassInfo& CMapGroup::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapGroup", "CMapNode", &CreateMapNodeOfType<CMapGroup>);
	static const bool s_bNamed = (s_Info.SetDisplayName("Group"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_MapGroupRegistration(&CMapGroup::GetClassInfo);
