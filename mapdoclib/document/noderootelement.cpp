/*
 * Finds a node's map root by asking the node first, then by searching the data model's references
 * to the node's world for an owning root element.
 */
#include "noderootelement.h"

#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapworld.h>

#include <datamodel/datamodel.h>

#include <cstring>

CMapRootElement* RootElementOfNodesMap(CMapNode* node)
{
	if (auto* root = dynamic_cast<CMapRootElement*>(node->GetMapRootElement()))
		return root;
	CMapWorld* world = node->GetWorldIncludingSelf();
	if (!world || !g_pDataModel)
		return nullptr;
	for (const DmAttributeReference_t* ref = g_pDataModel->FirstAttributeReference(world->GetHandle()); ref;
		 ref = g_pDataModel->NextAttributeReference(ref))
	{
		CDmAttribute* attribute = g_pDataModel->GetAttributeOfReference(ref);
		auto* root = attribute ? dynamic_cast<CMapRootElement*>(attribute->GetOwner()) : nullptr;
		// Other elements and attributes may refer to the world too, so the owner's type, the
		// attribute's name and the file id must all agree.
		if (root && std::strcmp(attribute->GetName(), "world") == 0 && root->GetFileId() == world->GetFileId())
			return root;
	}
	return nullptr;
}
