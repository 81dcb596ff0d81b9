// A small document node that carries one grid-nav block; the bake of a layered tile grid leaves one behind with the
// grid's flags. It stores nothing in map files: its block lives only in memory.
#pragma once

#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/tiles/orragridnavdata.h>

class CMapOrraGridnavMarkup : public CMapNode
{
	DECLARE_MAP_CLASS(CMapOrraGridnavMarkup, CMapNode)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;

	void CopyFrom(CMapNode* other, int32 flags) override;

	// Takes the other block's cell size, size and bytes; posts nothing.
	void SetGridNavData(const COrraGridNavData& data) { m_GridNavData.CopyData(data); }
	const COrraGridNavData& GetGridNavData() const { return m_GridNavData; }
	COrraGridNavData& GetGridNavData() { return m_GridNavData; }

private:
	COrraGridNavData m_GridNavData;
};

CMapOrraGridnavMarkup* CreateMapOrraGridnavMarkup(DmFileHandle_t file, const char* name, const char* sourceFile,
	int line);
