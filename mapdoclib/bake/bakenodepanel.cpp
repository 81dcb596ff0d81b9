// Property-panel fields of the acoustic nodes and their hand-over to the nodes' helpers.
#include "bakenodepanel.h"

#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/nodes/mapnodeevents.h>

namespace bakenodepanel
{
// Builds panel fields, sends their current values as text to a node's helpers, and tells whether
// an event lists a node. The label serves as both name and display name, and that name is the key
// the helpers receive.
MapNodePropertyDescriptor_t MakeField(const char* label, int32 kind, const char* initialText,
	bool (*getter)(CMapNode*, void*), bool (*setter)(CMapNode*, const void*))
{
	MapNodePropertyDescriptor_t field;
	field.m_pszName = label;
	field.m_EditorInfo.m_nVariableType = kind;
	field.m_EditorInfo.m_DisplayName = label;
	field.m_EditorInfo.m_DefaultText = initialText;
	field.m_pszDefault = initialText;
	field.m_pfnGet = getter;
	field.m_pfnSet = setter;
	return field;
}

void ApplyPanelValuesToHelpers(CMapNode* node)
{
	const MapNodeExtraAttributeList_t* list = node->GetExtraAttributeList();
	for (CBaseHelper* helper : node->GetHelpers())
	{
		// Lists are chained, so the fields of each linked part are sent; a null list sends
		// nothing.
		for (const MapNodeExtraAttributeList_t* part = list; part; part = part->m_pNext)
		{
			for (int32 i = 0; i < part->m_nCount; ++i)
			{
				const MapNodePropertyDescriptor_t& field = part->m_pDescriptors[i];
				CUtlString text;
				// A field that cannot be formatted is skipped, and a null text goes out as an
				// empty string.
				if (CMapNode::FormatKeyValue(node, field, &text))
					helper->OnKeyValueChanged(field.m_pszName, text.Get() ? text.Get() : "");
			}
		}
	}
}

bool EventNamesNode(const EventMapNodeAttributeValueChanged_t* event, const CMapNode* node)
{
	if (!event || !event->m_pNodes)
		return false;
	for (int32 i = 0; i < event->m_nCount; ++i)
	{
		// Nodes are compared by address.
		if (event->m_pNodes[i] == node)
			return true;
	}
	return false;
}
} // namespace bakenodepanel
