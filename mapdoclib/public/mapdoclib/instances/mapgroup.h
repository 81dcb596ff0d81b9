// The group node.
#pragma once

#include <mapdoclib/nodes/mapnode.h>

// A node that groups its children.
class CMapGroup : public CMapNode
{
	DECLARE_MAP_CLASS(CMapGroup, CMapNode)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsGroup() const override { return true; }
	bool AcceptsChild(const CMapNode*) const override { return true; }
};
