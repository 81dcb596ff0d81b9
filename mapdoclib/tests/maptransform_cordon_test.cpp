// The cordon node: its size, its reports to the document's cordon registry, the cordon test of nodes, its name field
// and its drawing.
#include "maptransformtestsupport.h"

#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/toolrendercontext.h>

#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/nodes/transformoperation.h>
#include <mapdoclib/transform/mapcordon.h>
#include <mathlib/vmatrix.h>
#include <plinth0/color.h>

namespace
{
// Shared set-up for the cordon tests. The document, the journal of reported events and the
// resource table come from the base fixture; this class puts the cordon's helper model in place
// and makes cordons, geometry nodes and the cordoning switch easy to reach.
class MapCordonTest : public MapTransformModelTest
{
protected:
	void SetUp() override
	{
		MapTransformModelTest::SetUp();
		// The model has to be in the table before a cordon joins the document, because joining is
		// when the helper instance is made. Several tests then use GetHelperModelInstance() right
		// after AddCordon().
		AddModel(CMapCordon::HELPER_MODEL, Vector(-8, -8, -8), Vector(8, 8, 8));
	}
	CMapCordon* AddCordon(const char* name, const Vector& origin = Vector(0, 0, 0))
	{
		return Add<CMapCordon>("CMapCordon", name, origin);
	}
	// A box node standing for geometry: size s about origin, bounds current.
	CMapNode* AddGeometry(const char* name, const Vector& origin, float size, CMapNode* parent = nullptr)
	{
		CMapNode* node = Add("CMapBox", name, origin, parent);
		// The qualified name bypasses virtual dispatch, so the size goes straight to CMapPoint's
		// setter and no override of a derived class takes part.
		node->CMapPoint::SetScales(Vector(size, size, size));
		// The cordon test compares bounds, so they must be recomputed after the direct write of
		// the scales. Size 10 at (260, 0, 0) then spans x 255 to 265.
		node->MarkBoundsDirty();
		node->UpdateBounds(0);
		return node;
	}
	// The switch is a field of the document's root element. Both the registry's answers and the
	// drawing of cordons depend on it, and it is off until a test turns it on.
	void SetCordoning(bool on)
	{
		m_pDoc->GetRootElement()->m_bIsCordoning = on;
	}
	// Each returned line has the form "cordon <name> <kind>". The order is that of the reports, so
	// a test can compare the whole sequence.
	std::vector<std::string> CordonEvents() const { return m_Journal.Only("cordon"); }
};
} // namespace

TEST_F(MapCordonTest, ANewCordonSpans512UnitsAboutItsOrigin)
{
	CMapCordon* cordon = AddCordon("c", Vector(100, 0, 0));
	ExpectVectorNear(cordon->GetScales(), Vector(512, 512, 512));
	// Local bounds are half the size on either side of zero, 512 / 2 = 256. The origin's x of 100
	// does not enter them.
	ExpectVectorNear(cordon->GetLocalMins(), Vector(-256, -256, -256));
	ExpectVectorNear(cordon->GetLocalMaxs(), Vector(256, 256, 256));
	EXPECT_STREQ(cordon->GetDescription(), "Cordon");
	EXPECT_STREQ(CMapCordon::GetClassInfo().GetBaseClassName(), "CMapBox");
	EXPECT_TRUE(cordon->IsKindOfMapClass("CMapBox"));
	EXPECT_TRUE(cordon->IsKindOfMapClassByName("cmapbox"));
	// Lookup by name ignores case. The chain of map classes it walks holds CMapCordon and CMapBox
	// but does not reach CMapNode, as the next check shows.
	EXPECT_TRUE(cordon->IsKindOfMapClassByName("CMAPCORDON"));
	EXPECT_FALSE(cordon->IsKindOfMapClassByName("CMapNode"));
	// Depth counts the steps up from the node's own element type, so the direct base CMapBox is 1
	// and the root DmElement is 5.
	EXPECT_EQ(cordon->GetInheritanceDepth(g_pDataModel->GetSymbol("CMapBox")), 1);
	EXPECT_EQ(cordon->GetInheritanceDepth(g_pDataModel->GetSymbol("DmElement")), 5);
}

// Reports to the registry ------------------------------------------------------------------------------------------------

TEST_F(MapCordonTest, ChangesAreReportedByKind)
{
	CMapCordon* cordon = AddCordon("c");
	EXPECT_EQ(m_pDoc->GetCordonMgr().GetCordonCount(), 1);
	ASSERT_FALSE(CordonEvents().empty());
	// Joining the document reports kind 0. Just the first line is compared, so further reports
	// during the add would not fail the test.
	EXPECT_EQ(CordonEvents().front(), "cordon c 0");

	CMapNode* group = Add("CMapGroup", "group", Vector(0, 0, 0));
	// Cleared after both nodes have joined, so that the comparison below sees nothing but the
	// reports of the four calls that follow.
	m_Journal.m_Lines.clear();
	VMatrix move;
	SetIdentityVMatrix(move);
	// The translation sits in the last column, so element [0][3] is the move along x.
	move.m[0][3] = 64.0f;
	cordon->DoTransform(move, 0);
	cordon->SetVisible(false);
	group->AddChild(cordon);
	m_pDoc->RemoveObject(cordon, 0);

	// One report per call, in call order: the move gives 3, the visibility change 2, the new
	// parent 0 and the removal 1. Changing the parent reports no removal first, so a listener must
	// accept kind 0 for a cordon it already knows.
	EXPECT_EQ(CordonEvents(), (std::vector<std::string>{"cordon c 3", "cordon c 2", "cordon c 0", "cordon c 1"}));
	EXPECT_EQ(m_pDoc->GetCordonMgr().GetCordonCount(), 0);
}

TEST_F(MapCordonTest, RegisteringTwiceListsTheCordonOnce)
{
	CMapCordon* cordon = AddCordon("c");
	// AddCordon() has already registered the node by adding it to the document, so this call is
	// the duplicate.
	cordon->RegisterRenderables(m_pDoc.get());
	EXPECT_EQ(m_pDoc->GetCordonMgr().GetCordonCount(), 1);
}

TEST_F(MapCordonTest, MovingTheCordonKeepsTheHelperAtItsOrigin)
{
	CMapCordon* cordon = AddCordon("c");
	ASSERT_NE(cordon->GetHelperModelInstance(), nullptr);
	VMatrix move;
	SetIdentityVMatrix(move);
	move.m[1][3] = 32.0f;
	cordon->DoTransform(move, 0);
	// The cordon starts at zero, so a y translation of 32 puts both cordon and helper at (0, 32,
	// 0). The instance is moved along by the transform; it is not read through the cordon when
	// drawn.
	ExpectVectorNear(cordon->GetHelperModelInstance()->GetOrigin(), Vector(0, 32, 0));
}

TEST_F(MapCordonTest, TheHelperModelLivesWithTheRegistration)
{
	CMapCordon* cordon = AddCordon("c", Vector(1, 2, 3));
	ASSERT_NE(cordon->GetHelperModelInstance(), nullptr);
	// Right after joining, the instance is still at zero although the cordon stands at (1, 2, 3).
	// Registration makes the instance but does not place it.
	ExpectVectorNear(cordon->GetHelperModelInstance()->GetOrigin(), Vector(0, 0, 0));
	cordon->UnregisterRenderables(m_pDoc.get());
	EXPECT_EQ(cordon->GetHelperModelInstance(), nullptr);
	// The instance held the last reference, so removing it must bring the count down to zero.
	EXPECT_EQ(m_Resources.Get(CMapCordon::HELPER_MODEL)->m_nRefs, 0);
}

// The cordon test --------------------------------------------------------------------------------------------------------

TEST_F(MapCordonTest, OnlyWhatMeetsAVisibleCordonIsInside)
{
	CMapCordon* cordon = AddCordon("c");
	// The cordon reaches from -256 to 256 on each axis. This node spans x 995 to 1005 and misses
	// it, while the next one spans 255 to 265 and overlaps by one unit, which is enough to count
	// as inside.
	CMapNode* outside = AddGeometry("outside", Vector(1000, 0, 0), 10.0f);
	CMapNode* crossing = AddGeometry("crossing", Vector(260, 0, 0), 10.0f);
	CMapNode* inside = AddGeometry("inside", Vector(0, 0, 0), 10.0f);
	CMapNode* group = Add("CMapGroup", "group", Vector(5000, 0, 0));
	CCordonMgr& registry = m_pDoc->GetCordonMgr();

	// Without the switch nothing is cordoned off.
	EXPECT_TRUE(registry.IsInsideCordons(outside));

	SetCordoning(true);
	EXPECT_FALSE(registry.IsInsideCordons(outside));
	EXPECT_TRUE(registry.IsInsideCordons(crossing));
	EXPECT_TRUE(registry.IsInsideCordons(inside));
	// The group's origin is at x 5000, far beyond the box, yet it passes: position alone does not
	// cordon off a group.
	EXPECT_TRUE(registry.IsInsideCordons(group));

	// A hidden cordon cordons nothing in.
	cordon->SetVisible(false);
	// The switch is still on and the one cordon is hidden, so even a node at its centre is out.
	// Having no visible cordon is not the same as having cordoning off.
	EXPECT_FALSE(registry.IsInsideCordons(inside));
}

TEST_F(MapCordonTest, CordonsAreNeverCordonedOff)
{
	AddCordon("here");
	CMapCordon* far = AddCordon("far", Vector(10000, 0, 0));
	SetCordoning(true);
	// The node's own answer is what exempts it. The registry's answer alone would not tell the
	// exemption from a box hit, since this cordon also lies within its own box.
	EXPECT_FALSE(far->IsCulledByCordons());
	EXPECT_TRUE(m_pDoc->GetCordonMgr().IsInsideCordons(far));
}

TEST_F(MapCordonTest, TheBoxFollowsTheCordonsPlacement)
{
	CMapCordon* cordon = AddCordon("c");
	// Spans x -50 to 50 and y -5 to 5. The node covers y 39 to 41, so it is missed until the turn
	// brings the long side onto y.
	cordon->CMapPoint::SetScales(Vector(100, 10, 10));
	CMapNode* node = AddGeometry("node", Vector(0, 40, 0), 2.0f);
	EXPECT_FALSE(cordon->IntersectsNode(node));
	// Turned by 90 degrees, the long side lies along y.
	cordon->CMapPoint::SetAngles(QAngle(0, 90, 0));
	EXPECT_TRUE(cordon->IntersectsNode(node));
	// The box now lies around x 500, while the node covers x -1 to 1, so the origin counts as well
	// as the angles.
	cordon->CMapPoint::SetOrigin(Vector(500, 0, 0));
	EXPECT_FALSE(cordon->IntersectsNode(node));
}

TEST_F(MapCordonTest, ANodeInAnInstancedMapIsTestedWhereEachInstanceShowsIt)
{
	CMapCordon* cordon = AddCordon("c");
	// The shown map lies inside the cordon itself, but only where instances show it counts.
	CMapNode* shownMap = Add("CMapTestNode", "shown", Vector(0, 0, 0));
	CMapNode* node = AddGeometry("node", Vector(0, 0, 0), 10.0f, shownMap);
	auto addInstance = [&](const char* name, const Vector& origin) {
		auto* instance = static_cast<CMapInstance*>(MakeNode("CMapInstance", name));
		instance->CMapPoint::SetOrigin(origin);
		// Origin and target are set before the instance joins the document, so it is complete when
		// it is added.
		instance->SetTarget(shownMap);
		m_pDoc->AddObject(instance, nullptr);
		return instance;
	};

	addInstance("far", Vector(5000, 0, 0));
	// The instance shows the node around x 5000, outside the box, although the node's own place at
	// zero would be a hit.
	EXPECT_FALSE(cordon->IntersectsNode(node));

	// One hit among the instances suffices.
	addInstance("near", Vector(100, 0, 0));
	// The second instance shows the node at x 95 to 105. The first one still misses, so a miss
	// must not end the search.
	EXPECT_TRUE(cordon->IntersectsNode(node));
}

// The name field ----------------------------------------------------------------------------------------------------------

TEST_F(MapCordonTest, TheCordonNameFieldRenamesTheNode)
{
	CMapCordon* cordon = AddCordon("c");
	ASSERT_TRUE(cordon->HasAttribute("Cordon Name"));
	// The field is a second way to the node's name and not a stored value of its own: writing it
	// changes GetName(), and reading it gives the name back.
	EXPECT_TRUE(cordon->SetAttributeValueFromString("Cordon Name", "north"));
	EXPECT_STREQ(cordon->GetName(), "north");
	CUtlString value;
	EXPECT_TRUE(cordon->GetAttributeValueAsString("Cordon Name", &value));
	EXPECT_STREQ(value.Get(), "north");
	// The description comes from the class and does not follow the new name.
	EXPECT_STREQ(cordon->GetDescription(), "Cordon");
}

// Drawing ---------------------------------------------------------------------------------------------------------------------

TEST_F(MapCordonTest, DrawnOnlyWhileCordoningOrSelected)
{
	CMapCordon* cordon = AddCordon("c");
	// Declared before the drawings, so it is destroyed after them and the render services last as
	// long as anything that draws.
	rendertest::CScopedRenderServices services;
	// Reduces a drawing to the boxes found among its line primitives, so other kinds of primitives
	// do not affect the outline checks.
	auto boxes = [](const rendertest::CTestDrawing& drawing) {
		return rendertest::BoxesOf(rendertest::LinesOf(rendertest::VertexListsOf(drawing.List(), RENDER_PRIM_LINES)));
	};
	rendertest::CTestDrawing idle;
	cordon->Render(&idle.Context());
	EXPECT_TRUE(boxes(idle).empty());

	SetCordoning(true);
	rendertest::CTestDrawing drawn;
	// Both stack depths are noted before drawing and compared afterwards, so a push without its
	// pop inside Render() is caught.
	const int transforms = drawn->GetTransformDepth();
	const int modes = drawn->GetRenderModeDepth();
	cordon->Render(&drawn.Context());
	const std::vector<rendertest::DrawnBox_t> outlines = boxes(drawn);
	// The outline is expected as the first box; more boxes may follow it.
	ASSERT_GE(outlines.size(), 1u);
	ExpectVectorNear(outlines[0].m_vMins, Vector(-256, -256, -256));
	ExpectVectorNear(outlines[0].m_vMaxs, Vector(256, 256, 256));
	EXPECT_EQ(outlines[0].m_nColor, Color(255, 0, 0, 255).GetRawColor());
	// The count covers both Render() calls so far, so it also shows that the idle call did not
	// draw the helper.
	EXPECT_EQ(cordon->GetHelperModelInstance()->GetRenderCount(), 1);
	EXPECT_EQ(drawn->GetTransformDepth(), transforms);
	EXPECT_EQ(drawn->GetRenderModeDepth(), modes);

	// Switched off again so that selection alone is the reason to draw. The outline then turns
	// from red to yellow.
	SetCordoning(false);
	cordon->SetSelected(1);
	rendertest::CTestDrawing selected;
	cordon->Render(&selected.Context());
	const std::vector<rendertest::DrawnBox_t> selectedOutlines = boxes(selected);
	ASSERT_GE(selectedOutlines.size(), 1u);
	EXPECT_EQ(selectedOutlines[0].m_nColor, Color(255, 255, 0, 255).GetRawColor());
}
