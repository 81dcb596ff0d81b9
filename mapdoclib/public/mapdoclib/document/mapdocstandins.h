// Node classes and managers of subsystems that are not built yet, reduced to what the document asks of them. Each
// answers "nothing" (no target, no selection, nothing to bake); tests derive from them to give answers.
#pragma once

#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/nodes/mapnode.h>

class CMapDoc;
class CMapWorld;
class IMapEditScope;

// A node that groups its children.
class CMapGroup : public CMapNode
{
	DECLARE_MAP_CLASS(CMapGroup, CMapNode)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsGroup() const override { return true; }
	bool AcceptsChild(const CMapNode*) const override { return true; }
};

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

// An instance of a whole map file.
class CMapPrefab : public CMapInstance
{
	DECLARE_MAP_CLASS(CMapPrefab, CMapInstance)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsPrefab() const override { return true; }
	virtual void SetTargetMapPath(const char* path) { m_TargetMap = path; }
	const char* GetTargetMapPath() const { return m_TargetMap.Get() ? m_TargetMap.Get() : ""; }

private:
	CUtlString m_TargetMap;
};

class CMapTileGrid : public CMapNode
{
	DECLARE_MAP_CLASS(CMapTileGrid, CMapNode)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	virtual CMapNode* BakeToGroup(CMapDoc* /*doc*/) { return nullptr; }
};

class CMapTileMesh : public CMapNode
{
	DECLARE_MAP_CLASS(CMapTileMesh, CMapNode)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	virtual void BakeIntoGroup(CMapNode* /*group*/, int /*mode*/) {}
};

class CMapTerrainFeature : public CMapNode
{
	DECLARE_MAP_CLASS(CMapTerrainFeature, CMapNode)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	virtual bool BakeFeature() { return false; }
};

// Links the stand-in classes' element factories and class descriptors into any program that makes a document.
void LinkMapDocStandInClasses();
