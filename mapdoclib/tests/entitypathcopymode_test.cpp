// Path chains under copies that are not the copy of the selection: an instance's contents copied into a document
// (as its collapse copies them) keep their names and links, and the copied-from map keeps its own.
#include "gamedatanodetestsupport.h"
#include "mapprefabtestsupport.h"

#include <mapdoclib/entities/mapentity.h>

#include <string>

namespace
{
class PathCopyModeTest : public GameDataNodeDocTest
{
protected:
	CMapEntity* MakeEntity(const char* className, const char* targetName)
	{
		CMapEntity* entity = CMapEntity::CreateNode(m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
		m_pDoc->AddObject(entity, nullptr);
		entity->SetKeyValue("classname", className);
		entity->SetKeyValue("targetname", targetName);
		return entity;
	}

	// A zip-line node z1 whose first connection names z0, copied alone with the flags; null when no entity copy came.
	CMapEntity* CopyZipLineNode(int flags, CMapEntity** original)
	{
		*original = MakeEntity("zip_line_node", "z1");
		(*original)->SetKeyValue("connection_1", "z0");
		CUtlVector<CMapNode*> inputs, copies;
		inputs.AddToTail(*original);
		CMapDoc::CloneObjects(m_pDoc.get(), inputs, flags, nullptr, nullptr, &copies);
		return copies.Count() == 1 ? copies[0]->AsMapEntity() : nullptr;
	}
};
} // namespace

TEST_F(PathCopyModeTest, ACopyThatIsNotOfTheSelectionKeepsThePathChain)
{
	// The flag words of the copies that are not the copy of the selection: a plain copy, the tile placement (hidden
	// nodes too), the instance collapse and the prefab creation (selection sets), and a copy that selects its result.
	struct Case_t
	{
		const char* label;
		int flags;
	};
	const Case_t cases[] = {
		{"plain", 0},
		{"hidden", MAPDOC_CLONE_HIDDEN},
		{"sets", MAPDOC_CLONE_SELECTION_SETS},
		{"selects", MAPDOC_CLONE_SELECT | MAPDOC_CLONE_SELECTION_SETS},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.label);
		const std::string n1 = std::string(c.label) + "_p1";
		const std::string n2 = std::string(c.label) + "_p2";
		CMapEntity* p1 = MakeEntity("path_corner", n1.c_str());
		CMapEntity* p2 = MakeEntity("path_track", n2.c_str());
		p1->SetKeyValue("target", n2.c_str());
		p2->SetKeyValue("target", n1.c_str());
		CUtlVector<CMapNode*> inputs, copies;
		inputs.AddToTail(p1);
		inputs.AddToTail(p2);
		CMapDoc::CloneObjects(m_pDoc.get(), inputs, c.flags, nullptr, nullptr, &copies);
		ASSERT_EQ(copies.Count(), 2);
		CMapEntity* c1 = copies[0]->AsMapEntity();
		CMapEntity* c2 = copies[1]->AsMapEntity();
		ASSERT_TRUE(c1 && c2);
		EXPECT_EQ(std::string(c1->GetTargetName()), n1);
		EXPECT_EQ(std::string(c2->GetTargetName()), n2);
		EXPECT_EQ(Key(c1, "target"), n2) << "the copies link to each other as the originals did";
		EXPECT_EQ(Key(c2, "target"), n1);
		EXPECT_EQ(Key(p1, "target"), n2) << "the copied-from nodes keep their links";
		EXPECT_EQ(Key(p2, "target"), n1);
	}
}

TEST_F(PathCopyModeTest, AZipLineNodeCopiedOutsideTheSelectionKeepsItsConnection)
{
	CMapEntity* z1 = nullptr;
	CMapEntity* copy = CopyZipLineNode(MAPDOC_CLONE_SELECTION_SETS, &z1);
	ASSERT_NE(copy, nullptr);
	EXPECT_STREQ(copy->GetTargetName(), "z1");
	EXPECT_EQ(Key(copy, "connection_1"), "z0");
	EXPECT_EQ(Key(z1, "connection_1"), "z0");
}

TEST_F(PathCopyModeTest, TheCopyOfTheSelectionLinksAZipLineCopyToItsOriginal)
{
	CMapEntity* z1 = nullptr;
	CMapEntity* copy = CopyZipLineNode(MAPDOC_CLONE_COPY_OF_SELECTION, &z1);
	ASSERT_NE(copy, nullptr);
	EXPECT_STRNE(copy->GetTargetName(), "z1") << "the copy gets a name of its own";
	EXPECT_EQ(Key(copy, "connection_1"), "z1");
	EXPECT_EQ(Key(z1, "connection_1"), "z0");
}

TEST_F(MapPrefabTest, APrefabMadeFromPathNodesSavesTheirChainUnchanged)
{
	CMapDoc* doc = NewDocumentInTree();
	CMapEntity* nodes[2] = {};
	const char* const names[2] = {"p1", "p2"};
	for (int i = 0; i < 2; ++i)
	{
		nodes[i] = CMapEntity::CreateNode(doc->GetFileId(), "", __FILE__, __LINE__);
		nodes[i]->SetClassName("path_corner", false);
		nodes[i]->SetKeyValue("targetname", names[i]);
		nodes[i]->SetKeyValue("target", names[1 - i]);
		doc->AddObject(nodes[i], nullptr);
	}
	CUtlVector<CMapNode*> inputs;
	inputs.AddToTail(nodes[0]);
	inputs.AddToTail(nodes[1]);
	ASSERT_NE(doc->CreatePrefabFromNodes("maps/chain.zmap", inputs, false), nullptr);
	m_pDoc.reset();
	GetMapFileManager().RemoveAllOpenFiles();

	// The prefab's own map, read back: the chain is the one the document had.
	m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(m_pDoc->LoadMap((m_Folder + "/maps/chain.zmap").c_str()));
	for (int i = 0; i < 2; ++i)
	{
		SCOPED_TRACE(names[i]);
		CMapEntityIONode* copy = Entity(m_pDoc->GetWorld(), names[i]);
		ASSERT_NE(copy, nullptr);
		EXPECT_EQ(prefabtest::EntityKeyText(copy, "target"), names[1 - i]);
	}
}
