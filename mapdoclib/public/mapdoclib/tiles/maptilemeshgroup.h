// CMapTileMeshGroup: a stored container from which tile meshes are rebuilt when a map is loaded. Its children are
// plain meshes and tile objects, and its "tileMeshData" holds one face-data element per mesh, tagged by the mesh's
// node id in "meshNodeId". Joining a world it makes one tile mesh beside itself per mesh child; it always reports
// itself invalid, so the world set-up removes it with its children afterwards.
#pragma once

#include <datamodel/dmhandles.h>
#include <mapdoclib/instances/mapgroup.h>

class CDmElement;

class CMapTileMeshGroup : public CMapGroup
{
	DECLARE_MAP_CLASS(CMapTileMeshGroup, CMapGroup)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;

	~CMapTileMeshGroup() override;
	void OnConstruction() override;
	// Never kept once the world is populated.
	bool IsValid() const override { return false; }
	void OnAddedToWorld(CMapWorld* world) override;

	const CUtlVector<DmElementHandle_t>& GetTileMeshData() const { return m_TileMeshData; }

private:
	CUtlVector<DmElementHandle_t> m_TileMeshData;
};

// The node id a face-data element names in "meshNodeId": an int as is, a float, bool or time converted; any other
// type prints the data model's type message and reads as 0; a missing attribute reads as -1.
int32 ReadTileMeshNodeId(const CDmElement* element);

CMapNode* CreateTileMeshGroupNode(DmFileHandle_t file, const char* elementName, const char* fileName, int line);
