// What the acoustic probe and volume nodes share: building a property-panel field, handing the panel values to the
// node's helpers, and asking an attribute-change event whether it names a node.
#pragma once

#include <mapdoclib/nodes/mapnode.h>

struct EventMapNodeAttributeValueChanged_t;

namespace bakenodepanel
{
// The field kinds of the panels: one number, three numbers, true or false, a choice list.
enum : int32
{
	FIELD_NUMBER = 16,
	FIELD_VECTOR = 13,
	FIELD_BOOL = 29,
	FIELD_CHOICES = 7,
};

MapNodePropertyDescriptor_t MakeField(const char* label, int32 kind, const char* initialText,
	bool (*getter)(CMapNode*, void*), bool (*setter)(CMapNode*, const void*));

// Every entry of the node's panel list, as text, set on every helper of the node under the entry's label.
void ApplyPanelValuesToHelpers(CMapNode* node);

bool EventNamesNode(const EventMapNodeAttributeValueChanged_t* event, const CMapNode* node);

// The node when it is of the map class, else null.
template <class T>
T* AsNodeOfClass(CMapNode* node, const char* className)
{
	return node && node->IsKindOfMapClass(className) ? static_cast<T*>(node) : nullptr;
}
} // namespace bakenodepanel
