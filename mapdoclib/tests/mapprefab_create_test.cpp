// Prefabs made from nodes of a document: the prefab's new map holds copies of the nodes with everything they own.
#include "mapprefabtestsupport.h"

#include <cstdio>
#include <string>

namespace
{
// The header line of a DMX file, up to its first line end.
std::string HeaderLine(const std::string& path)
{
	std::string line;
	if (std::FILE* f = std::fopen(path.c_str(), "rb"))
	{
		for (int c = std::fgetc(f); c != EOF && c != '\n' && line.size() < 200; c = std::fgetc(f))
			line += char(c);
		std::fclose(f);
	}
	return line;
}
} // namespace

TEST_F(MapPrefabTest, APrefabMadeFromNodesSavesItsEntitiesWithTheirKeys)
{
	CMapDoc* doc = NewDocumentInTree();
	CMapEntity* door = CMapEntity::CreateNode(doc->GetFileId(), "", __FILE__, __LINE__);
	door->SetClassName("prop_door", false);
	door->SetKeyValue("targetname", "made_door");
	door->SetKeyValue("skin", "3");
	doc->AddObject(door, nullptr);

	CUtlVector<CMapNode*> nodes;
	nodes.AddToTail(door);
	CMapPrefab* prefab = doc->CreatePrefabFromNodes("maps/made.zmap", nodes, false);
	ASSERT_NE(prefab, nullptr);
	// Saved in the map format's default encoding.
	EXPECT_EQ(HeaderLine(m_Folder + "/maps/made.zmap").rfind("<!-- dmx encoding binary ", 0), 0u)
	    << HeaderLine(m_Folder + "/maps/made.zmap");
	m_pDoc.reset();
	GetMapFileManager().RemoveAllOpenFiles();

	// The map the prefab wrote, read back on its own: the copy keeps its class and keys.
	m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(m_pDoc->LoadMap((m_Folder + "/maps/made.zmap").c_str()));
	CMapEntityIONode* copy = Entity(m_pDoc->GetWorld(), "made_door");
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(prefabtest::EntityKeyText(copy, "classname"), "prop_door");
	EXPECT_EQ(prefabtest::EntityKeyText(copy, "skin"), "3");
}
