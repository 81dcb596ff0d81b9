// The entity node bases as the world needs them before the entity code lands.
#include <mapdoclib/entities/baseentitystandins.h>

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/nodes/mapnodefactory.h>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapEntityIONode, CMapEntityIONode, CMapNode, 0)

const CMapClassInfo& CMapEntityIONode::GetClassInfo()
{
	static const CMapClassInfo s_Info("CMapEntityIONode", "CMapNode", &CreateMapNodeOfType<CMapEntityIONode>);
	return s_Info;
}

const CMapClassInfo* CMapEntityIONode::GetMapClassInfo() const
{
	return &GetClassInfo();
}

static CMapClassRegistration s_EntityIONodeRegistration(&CMapEntityIONode::GetClassInfo);
