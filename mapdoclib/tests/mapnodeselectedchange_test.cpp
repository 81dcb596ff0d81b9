// A change of a selected node reaches the document's selection: its bounds are worked out again on the next frame, so
// the selection box follows a node that moves, grows or is hidden while it is selected.
#include "mapdoctestsupport.h"

#include <mapdoclib/selection/selection.h>
#include <mapdoclib/selection/selectionevents.h>
#include <mapdoclib/selection/selectionset.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
// The pointer given to AddListener comes back as the first argument, here the address of a test's
// own counter. The event's contents are not looked at.
void CountSelectionBoundsEvent(void* count, const EventSelectionBoundsChange_t*)
{
	++*static_cast<int*>(count);
}

class MapNodeSelectedChangeTest : public MapDocTest
{
protected:
	// The time is raised before it is passed on, so the first frame runs at 0.1 and each later one
	// in the same test at a later time.
	void Frame() { m_pDoc->FrameUpdate(m_flTime += 0.1f, false, false); }
	static void ExpectBox(const Vector& mins, const Vector& maxs, const Vector& wantMins, const Vector& wantMaxs,
		const char* what)
	{
		for (int i = 0; i < 3; ++i)
		{
			EXPECT_FLOAT_EQ(mins[i], wantMins[i]) << what << " mins " << i;
			EXPECT_FLOAT_EQ(maxs[i], wantMaxs[i]) << what << " maxs " << i;
		}
	}
	float m_flTime = 0.0f;
};
} // namespace

TEST_F(MapNodeSelectedChangeTest, TheSelectionBoundsFollowAChangeOfASelectedNode)
{
	struct Case_t
	{
		const char* m_pszName;
		std::function<void(CMapNode* selected, CMapNode* child)> m_Change;
		Vector m_vMins;
		Vector m_vMaxs;
	};
	// The group starts at the origin with its child at (0, 0, -20). While the child is shown, its
	// point alone makes the box: moving the group to x = 100 carries the child to (100, 0, -20),
	// and moving the child to z = 50 takes the box there without stretching it back to the group's
	// origin.
	const Case_t cases[] = {
		{"moved, its child along", [](CMapNode* selected, CMapNode*) { selected->SetOrigin(Vector(100, 0, 0)); },
			Vector(100, 0, -20), Vector(100, 0, -20)},
		{"a child moved", [](CMapNode*, CMapNode* child) { child->SetOrigin(Vector(0, 0, 50)); }, Vector(0, 0, 50),
			Vector(0, 0, 50)},
		// Without a shown child the group is the point at its origin.
		{"a child hidden", [](CMapNode*, CMapNode* child) { child->SetVisible(false); }, Vector(0, 0, 0),
			Vector(0, 0, 0)},
	};
	for (const Case_t& c : cases)
	{
		NewDocument();
		CMapNode* selected = AddNode("selected", nullptr, "CMapGroup");
		CMapNode* child = AddNode("child", selected);
		child->SetOrigin(Vector(0, 0, -20));
		m_pDoc->GetSelection()->SelectNode(selected, SELECTION_MODE_REPLACE, false);
		// This frame settles the bounds of the new selection before the listener is added, so the
		// count below covers the change alone.
		Frame();
		Vector mins, maxs;
		m_pDoc->GetSelection()->GetSelectionBounds(&mins, &maxs);
		ExpectBox(mins, maxs, Vector(0, 0, -20), Vector(0, 0, -20), "before");

		int boundsEvents = 0;
		m_pDoc->GetToolEventDispatcher()->AddListener(&CountSelectionBoundsEvent, &boundsEvents);
		c.m_Change(selected, child);
		Frame();
		m_pDoc->GetSelection()->GetSelectionBounds(&mins, &maxs);
		ExpectBox(mins, maxs, c.m_vMins, c.m_vMaxs, c.m_pszName);
		EXPECT_EQ(boundsEvents, 1) << c.m_pszName;
		// The listener holds the address of a counter that ends with this pass of the loop, so it
		// has to be removed first.
		m_pDoc->GetToolEventDispatcher()->RemoveListener(&CountSelectionBoundsEvent, &boundsEvents);
	}
}

TEST_F(MapNodeSelectedChangeTest, AChangeOfANodeThatIsNotSelectedLeavesTheSelectionBounds)
{
	NewDocument();
	CMapNode* selected = AddNode("selected");
	selected->SetOrigin(Vector(8, 0, 0));
	CMapNode* other = AddNode("other");
	m_pDoc->GetSelection()->SelectNode(selected, SELECTION_MODE_REPLACE, false);
	Frame();
	int boundsEvents = 0;
	m_pDoc->GetToolEventDispatcher()->AddListener(&CountSelectionBoundsEvent, &boundsEvents);
	// Were this node counted, the box would reach y = 300. The zero event count below also rules
	// out an event that reports the same box again.
	other->SetOrigin(Vector(0, 300, 0));
	Frame();
	Vector mins, maxs;
	m_pDoc->GetSelection()->GetSelectionBounds(&mins, &maxs);
	ExpectBox(mins, maxs, Vector(8, 0, 0), Vector(8, 0, 0), "unchanged");
	EXPECT_EQ(boundsEvents, 0);
	m_pDoc->GetToolEventDispatcher()->RemoveListener(&CountSelectionBoundsEvent, &boundsEvents);
}
