// The physics pin: identity and fixed answers, the simulation lock, the parent's physics notifications, the property
// panel, copying, and the line drawn from the pinned point when the document has a physics world.
#include "docrenderview.h"
#include "mapdoctestsupport.h"

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/instances/mapphysicspin.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mathlib/vmatrix.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A parent that records the physics notifications it gets, with the pin's parent at that moment.
class CTestPinParent : public CMapNode
{
	// Together with the factory list and the class info below, this lets the tests create the
	// parent by its class name through AddNode.
	DECLARE_MAP_CLASS(CTestPinParent, CMapNode)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	// Takes any child, so a pin can be put under it without the parent's rules getting in the way.
	bool AcceptsChild(const CMapNode*) const override { return true; }
	// The line is built during the call, so it holds the state of that moment: "body 4", or "first
	// 4 parent=first" when a pin is watched. A pin that changed its parent before notifying would
	// show the new name here.
	void NotifyDocumentChanged(int32 kind) override
	{
		std::string line = std::string(GetName()) + " " + std::to_string(kind);
		if (s_pWatched)
			line += std::string(" parent=") + (s_pWatched->GetParent() ? s_pWatched->GetParent()->GetName() : "none");
		s_Log.push_back(line);
	}

	// One log for all parents keeps the order of notifications between two of them. It outlives a
	// test, so the fixture empties it.
	static inline std::vector<std::string> s_Log;
	// Points at a pin without owning it, and must be reset before the document that holds the pin
	// goes away.
	static inline CMapNode* s_pWatched = nullptr;
};

IMPLEMENT_ELEMENT_FACTORY_LIST(CTestPinParent, CTestPinParent, CMapNode, 0)

const CMapClassInfo& CTestPinParent::GetClassInfo()
{
	static const CMapClassInfo s_Info("CTestPinParent", "CMapNode", &CreateMapNodeOfType<CTestPinParent>);
	return s_Info;
}

namespace
{
// A physics world with one object (for one id path) holding one body, moved by a translation.
class CFakePhysicsWorld : public IMapPhysicsPinWorld
{
public:
	// The path is recorded before it is checked, so failed look-ups are seen too. Only a path of
	// exactly one id matches; the address of the id member serves as the object's handle.
	void* FindObject(const CMapNodeIdPath& path) override
	{
		m_Paths.push_back(path);
		return path.Count() == 1 && path[0] == m_nObjectId ? &m_nObjectId : nullptr;
	}
	// Finds the body only for the handle that FindObject gave out, and hands back the address of
	// the name member as the body's handle.
	void* FindBody(void* object, const char* bodyName) override
	{
		m_BodyNames.emplace_back(bodyName ? bodyName : "(null)");
		return object == &m_nObjectId && m_BodyName == bodyName ? &m_BodyName : nullptr;
	}
	// The rotation stays identity and the fourth column holds the position, so a point in the
	// body's space is moved by the body's origin and nothing else.
	bool GetBodyTransform(void* body, matrix3x4_t* out) override
	{
		if (body != &m_BodyName)
			return false;
		SetIdentityMatrix3x4(*out);
		(*out)[0][3] = m_vBodyOrigin.x;
		(*out)[1][3] = m_vBodyOrigin.y;
		(*out)[2][3] = m_vBodyOrigin.z;
		return true;
	}

	// Tests set this to the pin's parent's node id; otherwise FindObject does not match the path.
	int m_nObjectId = 0;
	std::string m_BodyName = "hand";
	Vector m_vBodyOrigin{100.0f, 0.0f, 0.0f};
	std::vector<CMapNodeIdPath> m_Paths;
	std::vector<std::string> m_BodyNames;
};

// The look-up the tests install captures nothing, so it reaches the test's local world through
// this pointer.
CFakePhysicsWorld* g_pFakeWorld = nullptr;

class MapPhysicsPinTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
		// The log and the watched pin are static and would otherwise carry over from the test
		// before.
		CTestPinParent::s_Log.clear();
		CTestPinParent::s_pWatched = nullptr;
	}
	void TearDown() override
	{
		// The look-up goes first: the fake world was a local of the test body and no longer
		// exists, so nothing during the document's teardown may ask for it.
		SetMapPhysicsPinWorldLookup(nullptr);
		g_pFakeWorld = nullptr;
		CTestPinParent::s_pWatched = nullptr;
		MapDocTest::TearDown();
	}
	// Without a parent the pin is left out of the document's tree. The log is emptied last, so
	// notifications from adding the pin do not count in the test.
	CMapPhysicsPin* Pin(CMapNode* parent)
	{
		CMapPhysicsPin* pin = CMapPhysicsPin::CreateNode(m_pDoc->GetFileId(), "pin", __FILE__, __LINE__);
		EXPECT_NE(pin, nullptr);
		if (parent)
			m_pDoc->AddObject(pin, parent);
		CTestPinParent::s_Log.clear();
		return pin;
	}
};
} // namespace

TEST_F(MapPhysicsPinTest, IdentityAndFixedAnswers)
{
	CMapPhysicsPin* pin = Pin(nullptr);
	EXPECT_STREQ(pin->GetMapClassName(), "CMapPhysicsPin");
	EXPECT_STREQ(pin->GetMapClassInfo()->GetDisplayName(), "Physics Pin");
	EXPECT_STREQ(pin->GetMapClassInfo()->GetBaseClassName(), "CMapNode");
	// The class info names CMapNode as the base, while the data model's own type chain also has
	// MapPoint, two steps up.
	EXPECT_EQ(pin->GetInheritanceDepth(g_pDataModel->GetSymbol("MapPoint")), 2);
	EXPECT_TRUE(pin->IsKindOfMapClassByName("CMAPPHYSICSPIN"));
	EXPECT_EQ(pin->GetTransformCapabilities(false), 3);
	EXPECT_FALSE(pin->ContributesToParentBounds());
	EXPECT_TRUE(pin->IsAlwaysEditorOnly());
	EXPECT_TRUE(pin->IsEditorOnly());
	EXPECT_TRUE(pin->IsHiddenByHelper());
	EXPECT_STREQ(pin->GetTargetBodyName(), "");
	EXPECT_EQ(pin->GetTargetOffset(), Vector(0, 0, 0));
	EXPECT_FALSE(pin->GetConstrainRotation());
	EXPECT_FALSE(pin->GetRigidConstraint());
	// With no body name the label stands alone; once a name is set, a colon, the name and a line
	// end follow.
	EXPECT_STREQ(pin->GetDescription(), "Physics Pin");
	pin->SetTargetBodyName("hand");
	EXPECT_STREQ(pin->GetDescription(), "Physics Pin: hand\n");
	for (const char* attribute : {"targetBodyName", "targetOffset", "constrainRotation", "rigidConstraint"})
		EXPECT_NE(pin->CDmElement::FindAttribute(attribute), nullptr) << attribute;
}

TEST_F(MapPhysicsPinTest, ALockedPinOnlyRedrawsAndAnUnlockedOneMovesAndTellsItsParent)
{
	CMapNode* parent = AddNode("body", nullptr, "CTestPinParent");
	CMapPhysicsPin* pin = Pin(parent);
	VMatrix shift;
	SetIdentityVMatrix(shift);
	shift[0][3] = 5.0f;

	pin->SetSimulationLock(true);
	// The importer's document hides editor-only nodes such as pins; shown here, as hidden ones are never marked.
	pin->SetVisible(true);
	CDocumentRenderView view(m_pDoc.get());
	// Brings the view up to date first, so that a mark found later can only come from the calls
	// made under the lock.
	view.Update();
	EXPECT_FALSE(view.IsDirty(pin->GetToolRenderable()));
	pin->SetOrigin(Vector(1, 2, 3));
	pin->SetAngles(QAngle(0, 45, 0));
	// The lock has to hold for each way of moving the pin: the setters, a transform, and the begin
	// and end of one.
	pin->DoTransform(shift, 0x40);
	pin->BeginTransform(1, 0);
	pin->EndTransform();
	EXPECT_EQ(pin->GetOrigin(), Vector(0, 0, 0));
	EXPECT_EQ(pin->GetAngles(), QAngle(0, 0, 0));
	EXPECT_TRUE(CTestPinParent::s_Log.empty());
	// Only the lowest bit is tested: the pin asks to be redrawn although its origin and angles did
	// not change.
	EXPECT_NE(view.DirtyBits(pin->GetToolRenderable()) & 1u, 0u);

	pin->SetSimulationLock(false);
	pin->SetOrigin(Vector(1, 2, 3));
	pin->SetAngles(QAngle(0, 45, 0));
	// The shift adds 5 to x, so (1, 2, 3) becomes (6, 2, 3). It has no rotation, so the angles
	// stay at 45.
	pin->DoTransform(shift, 0);
	EXPECT_EQ(pin->GetOrigin(), Vector(6, 2, 3));
	EXPECT_EQ(pin->GetAngles(), QAngle(0, 45, 0));
	// One notification for each of the three calls, and none left over from the locked part.
	EXPECT_EQ(CTestPinParent::s_Log, (std::vector<std::string>{"body 4", "body 4", "body 4"}));
}

TEST_F(MapPhysicsPinTest, ReparentingTellsBothParentsBeforeTheChange)
{
	CMapNode* first = AddNode("first", nullptr, "CTestPinParent");
	CMapNode* second = AddNode("second", nullptr, "CTestPinParent");
	CMapPhysicsPin* pin = Pin(first);
	// Set only after the pin is in place; from here on each log line also names the pin's parent.
	CTestPinParent::s_pWatched = pin;
	pin->SetParent(first);
	EXPECT_TRUE(CTestPinParent::s_Log.empty()) << "no change, no notification";
	// Both lines say "parent=first": the old parent and then the new one are told while the pin
	// still hangs under the old one.
	pin->SetParent(second);
	EXPECT_EQ(CTestPinParent::s_Log,
		(std::vector<std::string>{"first 4 parent=first", "second 4 parent=first"}));
	EXPECT_EQ(pin->GetParent(), second);
}

TEST_F(MapPhysicsPinTest, PanelWritesTellTheParentOnlyOfConstraintChanges)
{
	CMapNode* parent = AddNode("body", nullptr, "CTestPinParent");
	CMapPhysicsPin* pin = Pin(parent);
	const MapNodeExtraAttributeList_t* list = pin->GetExtraAttributeList();
	ASSERT_NE(list, nullptr);
	// The descriptors are taken by index below, so both their number and their order matter here.
	ASSERT_EQ(list->m_nCount, 3);
	const MapNodePropertyDescriptor_t& offset = list->m_pDescriptors[0];
	const MapNodePropertyDescriptor_t& rotation = list->m_pDescriptors[1];
	const MapNodePropertyDescriptor_t& rigid = list->m_pDescriptors[2];
	EXPECT_STREQ(offset.m_pszName, "Offset");
	EXPECT_EQ(offset.m_EditorInfo.m_nVariableType, 13);
	EXPECT_STREQ(offset.m_pszDefault, "0 0 0");
	EXPECT_STREQ(rotation.m_pszName, "Constrain Rotation");
	EXPECT_STREQ(rigid.m_pszName, "Rigid Constraint");
	EXPECT_EQ(rigid.m_EditorInfo.m_nVariableType, 29);

	const Vector point(1, 2, 3);
	EXPECT_TRUE(offset.m_pfnSet(pin, &point));
	EXPECT_EQ(pin->GetTargetOffset(), point);
	const bool off = false, on = true;
	// The value is already false, so this write succeeds but is no change. Neither it nor the
	// offset write before it reaches the parent.
	EXPECT_TRUE(rotation.m_pfnSet(pin, &off));
	EXPECT_TRUE(CTestPinParent::s_Log.empty());
	EXPECT_TRUE(rotation.m_pfnSet(pin, &on));
	EXPECT_TRUE(rigid.m_pfnSet(pin, &on));
	EXPECT_TRUE(rigid.m_pfnSet(pin, &on));
	// Three writes of true give two entries: one for the rotation, one for the first rigid write,
	// none for the repeat.
	EXPECT_EQ(CTestPinParent::s_Log, (std::vector<std::string>{"body 4", "body 4"}));
	// Starts as the opposite of the stored value, so the getter must really write it.
	bool read = false;
	EXPECT_TRUE(rigid.m_pfnGet(pin, &read));
	EXPECT_TRUE(read);
	Vector readOffset;
	EXPECT_TRUE(offset.m_pfnGet(pin, &readOffset));
	EXPECT_EQ(readOffset, point);

	// The accessors answer false for a null value and for a node that is not a pin, so the panel
	// can call them on either.
	EXPECT_FALSE(rotation.m_pfnSet(pin, nullptr));
	EXPECT_FALSE(rotation.m_pfnGet(parent, &read));
	EXPECT_FALSE(offset.m_pfnSet(parent, &point));
}

TEST_F(MapPhysicsPinTest, CopyingTakesTheFourValuesFromAPin)
{
	CMapPhysicsPin* source = Pin(nullptr);
	source->SetTargetBodyName("hand");
	source->SetTargetOffset(Vector(1, 2, 3));
	source->SetConstrainRotation(true);
	source->SetRigidConstraint(true);
	CMapPhysicsPin* copy = Pin(nullptr);
	copy->CopyFrom(source, 0);
	EXPECT_STREQ(copy->GetTargetBodyName(), "hand");
	EXPECT_EQ(copy->GetTargetOffset(), Vector(1, 2, 3));
	EXPECT_TRUE(copy->GetConstrainRotation());
	EXPECT_TRUE(copy->GetRigidConstraint());
	// A source that is not a pin has no pin values to give, so the name copied before stays.
	copy->CopyFrom(MakeNode("CMapTestNode", "plain"), 0);
	EXPECT_STREQ(copy->GetTargetBodyName(), "hand");
}

TEST_F(MapPhysicsPinTest, TheLineFromThePinnedPointNeedsAParentAPhysicsWorldAndTheBody)
{
	CMapNode* parent = AddNode("body", nullptr, "CTestPinParent");
	CMapPhysicsPin* pin = Pin(parent);
	pin->SetOrigin(Vector(0, 0, 50));
	pin->SetTargetBodyName("hand");
	pin->SetTargetOffset(Vector(0, 10, 0));

	rendertest::CScopedRenderServices services;
	rendertest::CTestDrawing drawing;
	// The drawing keeps what earlier Render calls added, so the counts below are running totals: a
	// count that stays at 1 means the last call drew no line.
	auto lines = [&] { return rendertest::LinesOf(rendertest::VertexListsOf(drawing.List())); };
	pin->Render(&drawing.Context());
	EXPECT_EQ(lines().size(), 0u) << "the document has no physics world";
	EXPECT_EQ(GetMapPhysicsPinWorld(m_pDoc.get()), nullptr);

	CFakePhysicsWorld world;
	// The id is the parent's and not the pin's: the physics object is looked up through the node
	// the pin hangs under.
	world.m_nObjectId = parent->GetNodeID();
	g_pFakeWorld = &world;
	SetMapPhysicsPinWorldLookup([](CMapDoc*) -> IMapPhysicsPinWorld* { return g_pFakeWorld; });
	pin->Render(&drawing.Context());
	ASSERT_EQ(lines().size(), 1u);
	// The start is the offset (0, 10, 0) moved by the body's origin (100, 0, 0); the end is the
	// pin's own origin.
	EXPECT_EQ(lines()[0].m_vStart, Vector(100, 10, 0));
	EXPECT_EQ(lines()[0].m_vEnd, Vector(0, 0, 50));
	EXPECT_EQ(lines()[0].m_nColor, 0x80FFFFFFu);
	ASSERT_EQ(world.m_Paths.size(), 1u);
	EXPECT_EQ(world.m_Paths[0].Count(), 1);
	EXPECT_EQ(world.m_BodyNames, std::vector<std::string>{"hand"});

	pin->SetTargetBodyName("foot");
	pin->Render(&drawing.Context());
	EXPECT_EQ(lines().size(), 1u) << "no body of that name";

	// It has a body name and the world is still installed, so the missing parent is the only thing
	// that stops the line.
	CMapPhysicsPin* orphan = Pin(nullptr);
	orphan->SetTargetBodyName("hand");
	orphan->Render(&drawing.Context());
	EXPECT_EQ(lines().size(), 1u) << "no parent";
}

TEST_F(MapPhysicsPinTest, ThePinnedPointIsMarkedWithAHalfWhiteShape)
{
	CMapNode* parent = AddNode("body", nullptr, "CTestPinParent");
	CMapPhysicsPin* pin = Pin(parent);
	pin->SetOrigin(Vector(0, 0, 50));
	pin->SetTargetBodyName("hand");
	pin->SetTargetOffset(Vector(0, 10, 0));

	rendertest::CScopedRenderServices services;
	rendertest::CTestDrawing drawing;
	// Collects point primitives only, so the line drawn by the same call is not counted.
	auto markers = [&] { return rendertest::VerticesOf(rendertest::VertexListsOf(drawing.List(), RENDER_PRIM_POINTS)); };
	pin->Render(&drawing.Context());
	EXPECT_EQ(markers().size(), 0u) << "the document has no physics world";

	CFakePhysicsWorld world;
	world.m_nObjectId = parent->GetNodeID();
	g_pFakeWorld = &world;
	SetMapPhysicsPinWorldLookup([](CMapDoc*) -> IMapPhysicsPinWorld* { return g_pFakeWorld; });
	pin->Render(&drawing.Context());
	const std::vector<ColoredVertex_t> drawn = markers();
	ASSERT_EQ(drawn.size(), 1u);
	// The marker sits where the line starts, at the offset moved by the body's origin, and not at
	// the pin itself.
	EXPECT_EQ(drawn[0].m_vPosition, Vector(100, 10, 0));
	EXPECT_EQ(rendertest::ColorOf(drawn[0]), 0x80FFFFFFu);
	// The point sprite spans twice the shape's size.
	EXPECT_EQ(drawn[0].m_vTexCoord.x, 8.0f);
}
