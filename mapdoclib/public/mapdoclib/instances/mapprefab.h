// The prefab node.
#pragma once

#include <mapdoclib/instances/mapinstance.h>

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
