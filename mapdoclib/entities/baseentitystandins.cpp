// The entity node bases as the world needs them before the entity code lands.
#include <mapdoclib/entities/baseentitystandins.h>

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/nodes/mapnodefactory.h>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapEntityIONode, CMapEntityIONode, CMapNode, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapGameDataNode, CMapGameDataNode, CMapEntityIONode, 0)

const CMapClassInfo& CMapEntityIONode::GetClassInfo()
{
	static const CMapClassInfo s_Info("CMapEntityIONode", "CMapNode", &CreateMapNodeOfType<CMapEntityIONode>);
	return s_Info;
}

const CMapClassInfo* CMapEntityIONode::GetMapClassInfo() const
{
	return &GetClassInfo();
}

const CMapClassInfo& CMapGameDataNode::GetClassInfo()
{
	static const CMapClassInfo s_Info("CMapGameDataNode", "CMapEntityIONode", &CreateMapNodeOfType<CMapGameDataNode>);
	return s_Info;
}

const CMapClassInfo* CMapGameDataNode::GetMapClassInfo() const
{
	return &GetClassInfo();
}

const char* CMapGameDataNode::GetKeyValue(const char* /*key*/, const char* defaultValue) const
{
	return defaultValue;
}

bool CMapGameDataNode::GetKeyValueBool(const char* /*key*/, bool defaultValue) const
{
	return defaultValue;
}

static CMapClassRegistration s_EntityIONodeRegistration(&CMapEntityIONode::GetClassInfo);
static CMapClassRegistration s_GameDataNodeRegistration(&CMapGameDataNode::GetClassInfo);
