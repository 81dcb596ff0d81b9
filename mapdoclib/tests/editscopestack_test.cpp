// The edit-scope stack over prefabs of their own maps: entering, nesting and leaving switch the active root element
// and history, and a request for an inner scope alone yields the chain that leads to it.
#include "mapprefabtestsupport.h"

#include <mapdoclib/document/editscopestack.h>
#include <mapdoclib/document/history.h>
#include <mapdoclib/document/maprootelement.h>

#include <gtest/gtest.h>

namespace
{
// Puts an outer prefab into the document whose own map holds a second prefab, so the two scopes
// nest and each has a loaded root of its own.
class EditScopeStackPrefabTest : public MapPrefabTest
{
protected:
	void SetUp() override
	{
		MapPrefabTest::SetUp();
		WriteMap("scope_inner.zmap", prefabtest::MakeMapText("in_inner", ""));
		// The outer map refers to the inner one by path, which is what gives NestedPrefab
		// something to find in the outer prefab's target world.
		WriteMap("scope_outer.zmap", prefabtest::MakeMapText("in_outer", "maps/scope_inner.zmap"));
		NewDocumentInTree("scopes.zmap");
		m_pDoc->Activate(1);
		m_pOuter = AddPrefab("maps/scope_outer.zmap", nullptr, "outer");
		ASSERT_NE(m_pOuter, nullptr);
		m_pInner = NestedPrefab(m_pOuter->GetTargetWorld());
		ASSERT_NE(m_pInner, nullptr);
		ASSERT_NE(m_pOuter->GetLoadedTargetRoot(), nullptr);
		ASSERT_NE(m_pInner->GetLoadedTargetRoot(), nullptr);
		// With one root for both prefabs, the tests could not tell entering the inner scope from
		// staying in the outer one.
		ASSERT_NE(m_pOuter->GetLoadedTargetRoot(), m_pInner->GetLoadedTargetRoot());
		m_Journal.m_Lines.clear();
	}
	// A null root is compared as a null history instead of being dereferenced.
	static CHistory* PrimaryOf(CMapRootElement* root) { return root ? root->GetPrimaryHistory() : nullptr; }

	CMapPrefab* m_pOuter = nullptr;
	CMapPrefab* m_pInner = nullptr;
};

TEST_F(EditScopeStackPrefabTest, EnteringAndLeavingPrefabsSwitchesTheActiveMapAndHistory)
{
	CEditScopeStack& stack = m_pDoc->GetEditScopeStack();
	CMapRootElement* docRoot = m_pDoc->GetRootElement();
	CMapRootElement* outerRoot = m_pOuter->GetLoadedTargetRoot();
	CMapRootElement* innerRoot = m_pInner->GetLoadedTargetRoot();
	ASSERT_EQ(GetActiveHistory(), PrimaryOf(docRoot));

	struct Step_t
	{
		const char* m_pWhat;
		void (*m_pfnDo)(CEditScopeStack& stack, CMapPrefab* outer, CMapPrefab* inner);
		int m_nDepth;
		CMapRootElement* m_pActiveRoot;
		// Held apart from the active root because the two differ on an empty stack: the active
		// root is then null, while the history goes back to that of the document's root.
		CMapRootElement* m_pHistoryRoot;
	};
	// The rows run in order on one stack, and each starts from what the row before it left, so the
	// depth goes 0, 1, 2, 1, 0. Moving a row changes what the others should expect.
	const Step_t steps[] = {
		{"enter the outer prefab", [](CEditScopeStack& s, CMapPrefab* o, CMapPrefab*) { s.Push(o); }, 1, outerRoot,
			outerRoot},
		{"enter the prefab inside it", [](CEditScopeStack& s, CMapPrefab*, CMapPrefab* i) { s.Push(i); }, 2, innerRoot,
			innerRoot},
		{"leave the inner prefab", [](CEditScopeStack& s, CMapPrefab*, CMapPrefab*) { s.Pop(); }, 1, outerRoot,
			outerRoot},
		{"leave everything", [](CEditScopeStack& s, CMapPrefab*, CMapPrefab*) { s.Clear(); }, 0, nullptr, docRoot},
	};
	for (const Step_t& step : steps)
	{
		SCOPED_TRACE(step.m_pWhat);
		// Lines posted by the step before would otherwise count towards this one.
		m_Journal.m_Lines.clear();
		step.m_pfnDo(stack, m_pOuter, m_pInner);
		EXPECT_EQ(stack.Count(), step.m_nDepth);
		EXPECT_EQ(stack.GetActiveMapRootElement(), step.m_pActiveRoot);
		EXPECT_EQ(GetActiveHistory(), PrimaryOf(step.m_pHistoryRoot));
		EXPECT_EQ(m_Journal.Only("root").size(), 1u) << "a changed map is posted once";
		EXPECT_EQ(m_Journal.Only("scope").size(), 1u);
	}
	EXPECT_FALSE(m_pOuter->IsScopeActive());
	EXPECT_FALSE(m_pInner->IsScopeActive());
}

TEST_F(EditScopeStackPrefabTest, AnInnerPrefabAloneIsEnteredThroughThePrefabThatShowsIt)
{
	CEditScopeStack& stack = m_pDoc->GetEditScopeStack();
	CUtlVector<IMapEditScope*> request;
	request.AddToTail(m_pInner);
	stack.SetScopes(request);
	ASSERT_EQ(stack.Count(), 2);
	// Index 0 is the outermost scope. The request held one entry, so the outer prefab found here
	// was added by the stack.
	EXPECT_EQ(stack.Get(0), static_cast<IMapEditScope*>(m_pOuter));
	EXPECT_EQ(stack.Top(), static_cast<IMapEditScope*>(m_pInner));
	EXPECT_TRUE(m_pOuter->IsScopeActive());
	EXPECT_TRUE(m_pInner->IsScopeActive());
	EXPECT_EQ(stack.GetActiveMapRootElement(), m_pInner->GetLoadedTargetRoot());
	EXPECT_EQ(GetActiveHistory(), PrimaryOf(m_pInner->GetLoadedTargetRoot()));

	// Asking again for the same chain changes nothing and posts nothing.
	m_Journal.m_Lines.clear();
	stack.Push(m_pInner);
	EXPECT_TRUE(m_Journal.m_Lines.empty());
	EXPECT_EQ(stack.Count(), 2);
	stack.Clear();
}
} // namespace
