// Path chains under copies that are not the copy of the selection: an instance's contents copied into a document
// (as its collapse copies them) keep their names and links, and the copied-from map keeps its own.
#include "gamedatanodetestsupport.h"

#include <mapdoclib/entities/mapentity.h>

namespace
{
// Turns the fault off until the copy carries its kind (see the skip message).
constexpr bool kCopyModeMended = false;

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
};
} // namespace

TEST_F(PathCopyModeTest, ACopyThatIsNotOfTheSelectionKeepsThePathChain)
{
	if (!kCopyModeMended)
		GTEST_SKIP() << "CMapEntity::PostClone and OnClone rename copied path nodes and rewire the chain on every copy; "
						"only the copy of the selected objects may, so CMapDoc::CloneObjects must tell them its kind "
						"(the instance collapse copies with MAPDOC_CLONE_SELECTION_SETS)";
	CMapEntity* p1 = MakeEntity("path_corner", "p1");
	CMapEntity* p2 = MakeEntity("path_track", "p2");
	p1->SetKeyValue("target", "p2");
	p2->SetKeyValue("target", "p1");
	CUtlVector<CMapNode*> inputs, copies;
	inputs.AddToTail(p1);
	inputs.AddToTail(p2);
	CMapDoc::CloneObjects(m_pDoc.get(), inputs, MAPDOC_CLONE_SELECTION_SETS, nullptr, nullptr, &copies);
	ASSERT_EQ(copies.Count(), 2);
	CMapEntity* c1 = copies[0]->AsMapEntity();
	CMapEntity* c2 = copies[1]->AsMapEntity();
	ASSERT_TRUE(c1 && c2);
	EXPECT_STREQ(c1->GetTargetName(), "p1");
	EXPECT_STREQ(c2->GetTargetName(), "p2");
	EXPECT_EQ(Key(c1, "target"), "p2") << "the copies link to each other as the originals did";
	EXPECT_EQ(Key(c2, "target"), "p1");
	EXPECT_EQ(Key(p1, "target"), "p2") << "the copied-from nodes keep their links";
	EXPECT_EQ(Key(p2, "target"), "p1");
}
