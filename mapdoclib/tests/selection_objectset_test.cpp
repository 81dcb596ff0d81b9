// The node selection set's origin tracking: the cached selection origin and its changed flag follow delivered
// changes of the items.
#include "mapdoctestsupport.h"

#include <mapdoclib/selection/objectselectionset.h>
#include <mapdoclib/selection/selection.h>

#include <limits>

namespace
{
class ObjectSetOriginTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
	}
	CObjectSelectionSet* Set() { return static_cast<CObjectSelectionSet*>(m_pDoc->GetSelection()->GetSelectionSetOfMode(0)); }
	CMapNode* AddAt(const char* name, const Vector& origin, const char* type = "CMapTestNode")
	{
		CMapNode* node = AddNode(name, nullptr, type);
		node->SetOrigin(origin);
		return node;
	}
};
} // namespace

TEST_F(ObjectSetOriginTest, TheSelectionOriginOfOneNodeAGroupAndSeveral)
{
	CMapNode* a = AddAt("a", Vector(1, 2, 3));
	CMapNode* b = AddAt("b", Vector(7, 8, 9));
	CMapNode* group = AddAt("group", Vector(4, 4, 4), "CMapGroup");
	CObjectSelectionSet* set = Set();
	EXPECT_EQ(set->GetSelectionOrigin(), Vector(0, 0, 0)) << "nothing selected";
	set->SelectObject(a, SELECTION_MODE_REPLACE);
	EXPECT_EQ(set->GetSelectionOrigin(), Vector(1, 2, 3));
	set->SetPivot(Vector(5, 5, 5));
	set->SelectObject(group, SELECTION_MODE_REPLACE);
	set->SetPivot(Vector(6, 6, 6));
	EXPECT_EQ(set->GetSelectionOrigin(), Vector(6, 6, 6)) << "a group answers with the pivot";
	set->SelectObject(b, SELECTION_MODE_ADD);
	set->SetPivot(Vector(3, 3, 3));
	EXPECT_EQ(set->GetSelectionOrigin(), Vector(3, 3, 3)) << "several nodes answer with the pivot";
}

TEST_F(ObjectSetOriginTest, DeliveredChangesRefreshTheCachedOriginWhileTracking)
{
	CMapNode* a = AddAt("a", Vector(1, 2, 3));
	CMapNode* b = AddAt("b", Vector(1, 2, 3));
	CMapNode* c = AddAt("c", Vector(0, 0, 9));
	CObjectSelectionSet* set = Set();

	set->SelectObject(a, SELECTION_MODE_REPLACE);
	EXPECT_FALSE(set->HasOriginChanged()) << "tracking is off";
	EXPECT_EQ(set->GetCachedOrigin(), Vector(0, 0, 0));

	set->SetOriginTracking(true);
	set->SelectObject(b, SELECTION_MODE_REPLACE);
	EXPECT_TRUE(set->HasOriginChanged());
	EXPECT_EQ(set->GetCachedOrigin(), Vector(1, 2, 3));

	// Another node at the same place: the origin did not move, so the flag is not raised again.
	set->ClearOriginChanged();
	set->SelectObject(a, SELECTION_MODE_REPLACE);
	EXPECT_FALSE(set->HasOriginChanged());

	// A change in z alone counts.
	set->SelectObject(c, SELECTION_MODE_REPLACE);
	EXPECT_TRUE(set->HasOriginChanged());
	EXPECT_EQ(set->GetCachedOrigin(), Vector(0, 0, 9));

	// Within a batch the refresh waits for the delivery.
	set->ClearOriginChanged();
	set->AddRef();
	set->SelectObject(a, SELECTION_MODE_REPLACE);
	EXPECT_FALSE(set->HasOriginChanged());
	set->Release();
	EXPECT_TRUE(set->HasOriginChanged());
	EXPECT_EQ(set->GetCachedOrigin(), Vector(1, 2, 3));

	// A z that does not compare counts as moved every time.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	c->SetOrigin(Vector(0, 0, nan));
	set->SelectObject(c, SELECTION_MODE_REPLACE);
	set->ClearOriginChanged();
	set->RefreshSelectionOrigin();
	EXPECT_TRUE(set->HasOriginChanged());
}
