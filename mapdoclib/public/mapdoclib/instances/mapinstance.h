// The instance node.
#pragma once

#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/nodes/mapnode.h>

class CMapDoc;
class CMapWorld;

// A node that shows another node (its target) in place. Here it has no target unless a derived class gives one.
class CMapInstance : public CMapEntityIONode
{
	DECLARE_MAP_CLASS(CMapInstance, CMapEntityIONode)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsInstance() const override { return true; }

	virtual CMapNode* GetTarget() const { return nullptr; }
	virtual void SetTarget(CMapNode* /*target*/) {}
	virtual CMapWorld* GetTargetWorld() const { return nullptr; }
	virtual bool IsProxyInstance() const { return false; }
	virtual bool IsPrefabSubInstance() const { return false; }
	virtual bool IsActivated() const { return false; }
	virtual bool KeepsNodeAfterCollapse() const { return false; }
	virtual bool IsReferencedAsTemplate() const { return false; }
	virtual bool StopsScopeSearch() const { return false; }
	// Copies the target's contents into the document; answers the node that now stands for the instance.
	virtual CMapNode* CollapseIntoDocument(CMapDoc* /*doc*/) { return nullptr; }
};
