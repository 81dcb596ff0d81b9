// The class descriptor and element factory of CMapInstance.
#include <mapdoclib/instances/mapinstance.h>

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/nodes/mapnodefactory.h>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapInstance, CMapInstance, CMapEntityIONode, 0)

const CMapClassInfo& CMapInstance::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapInstance", "CMapEntityIONode", &CreateMapNodeOfType<CMapInstance>);
	static const bool s_bNamed = (s_Info.SetDisplayName("Instance"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_MapInstanceRegistration(&CMapInstance::GetClassInfo);
