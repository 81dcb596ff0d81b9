// Stored selection sets: copying a tree of sets with their contents and names, and what a save keeps of sets that
// were destroyed or that hold contents without a stored form.
#include "mapdoctestsupport.h"

#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/mixedselectionset.h>
#include <mapdoclib/selection/objectselectionset.h>

#include <string>
#include <vector>

namespace
{
class StoredSetCopiesTest : public MapDocTest
{
protected:
	CSelectionSetManager* Manager() { return m_pDoc->GetRootElement()->GetSelectionSetManager(); }
	CMapSelectionSet* Make(const char* name, CMapSelectionSet* parent = nullptr, CMapNode* node = nullptr)
	{
		if (!node)
			return Manager()->CreateStoredSelectionSet(name, nullptr, parent);
		CObjectSelectionSet one(node);
		return Manager()->CreateStoredSelectionSet(name, &one, parent);
	}
	static std::vector<std::string> Names(CSelectionSetManager* manager)
	{
		CUtlVector<CUtlString> names;
		manager->GetAllSelectionSetNames(&names);
		std::vector<std::string> out;
		for (const CUtlString& name : names)
			out.push_back(name.Get());
		return out;
	}
	static std::vector<std::string> Nodes(CMapSelectionSet* set)
	{
		std::vector<std::string> out;
		if (!set || !set->GetSelectionData())
			return out;
		CUtlVector<CMapNode*> nodes;
		set->GetSelectionData()->GetObjects(&nodes);
		for (CMapNode* node : nodes)
			out.push_back(node->GetName());
		return out;
	}
};
} // namespace

TEST_F(StoredSetCopiesTest, ACopiedTreeKeepsContentsAndTakesFreeNames)
{
	NewDocument();
	CMapNode* a = AddNode("a");
	CMapNode* b = AddNode("b");
	CMapSelectionSet* top = Make("top", nullptr, a);
	Make("inner", top, b);

	CMapSelectionSet* copy = Manager()->CopySelectionSetTree(top, nullptr, "_copy");
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->GetParentSet(), Manager()->GetRootSelectionSet());
	EXPECT_EQ(Nodes(copy), std::vector<std::string>{"a"});
	ASSERT_EQ(copy->GetChildCount(), 1);
	EXPECT_STREQ(copy->GetChild(0)->GetName(), "inner_copy");
	EXPECT_EQ(Nodes(copy->GetChild(0)), std::vector<std::string>{"b"});
	// The copy's contents are its own.
	CObjectSelectionSet one(a);
	copy->AddItemsFromSelection(&one, SELECTION_MODE_REMOVE, 0);
	EXPECT_EQ(Nodes(top), std::vector<std::string>{"a"});

	// Names already taken get the smallest free number.
	Manager()->CopySelectionSetTree(top, nullptr, "_copy");
	EXPECT_EQ(Names(Manager()),
		(std::vector<std::string>{"inner", "top", "inner_copy", "top_copy", "inner_copy0", "top_copy0", ""}));
}

TEST_F(StoredSetCopiesTest, ASaveKeepsNeitherDestroyedSetsNorContentsWithoutAStoredForm)
{
	NewDocument("copies.zmap");
	CMapNode* a = AddNode("a");
	Make("kept", nullptr, a);
	CMapSelectionSet* gone = Make("gone", nullptr, a);
	Make("gonechild", gone, a);
	CMixedSelectionSet mixed(6, nullptr);
	Manager()->CreateStoredSelectionSet("mixed", &mixed, nullptr);
	Manager()->DestroySelectionSet(gone);
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
	m_pDoc.reset();
	GetMapFileManager().RemoveAllOpenFiles();

	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(doc->LoadMap(MapPath("copies.zmap").c_str()));
	CSelectionSetManager* manager = doc->GetRootElement()->GetSelectionSetManager();
	EXPECT_EQ(Names(manager), (std::vector<std::string>{"kept", "mixed", ""}));
	EXPECT_EQ(Nodes(manager->FindSelectionSet("kept", nullptr)), std::vector<std::string>{"a"});
	CMapSelectionSet* loadedMixed = manager->FindSelectionSet("mixed", nullptr);
	ASSERT_NE(loadedMixed, nullptr);
	EXPECT_EQ(loadedMixed->GetSelectionData(), nullptr);
	doc.reset();
}
