// The navigation data node: identity, its holder and the transient "navData" element across saves and loads, the
// visibility rule, copies and their dirty marks, bounds, the hit test against one debug stage, and which meshes the
// debug view settings draw.
#include "navdatatestsupport.h"

#include <navlib/dmenavdata.h>
#include <navlib/navmeshholder.h>
#include <raytrace/raytrace.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/hittestcontext.h>

#include <gtest/gtest.h>

namespace
{
// Only the three fields that the save test reads back are set here; the rest keep whatever a new
// NavGenHull_t starts with.
NavGenHull_t Hull(float radius, float height, int32 slope)
{
	NavGenHull_t hull;
	hull.m_flRadius = radius;
	hull.m_flHeight = height;
	hull.m_nMaxSlope = slope;
	return hull;
}

// A square debug polygon of side 10 with its lower corner at x0 (corners added to the stage's points).
void AddSquarePolygon(NavDebugStage_t& stage, float x0)
{
	// The reference stays good through the loop below because only m_Points grows there. Adding
	// another polygon to the stage could move the array and leave it dangling.
	NavDebugPolygon_t& polygon = stage.m_Polygons[stage.m_Polygons.AddToTail()];
	const Vector corners[4] = {{x0, 0, 0}, {x0 + 10, 0, 0}, {x0 + 10, 10, 0}, {x0, 10, 0}};
	polygon.m_nVertexCount = 4;
	// Indices count through the whole stage's point list, not from zero per polygon: on an empty
	// stage the first square takes points 0 to 3 and a second one takes 4 to 7.
	for (int i = 0; i < 4; ++i)
		polygon.m_Indices[i] = stage.m_Points.AddToTail(corners[i]);
}
} // namespace

class NavDataTest : public NavDataDocTest
{
protected:
	// Turns a handle into a typed element. The tests check the result for null before they read
	// its fields.
	static CDmeNavData* Element(DmElementHandle_t handle) { return g_pDataModel->GetElement<CDmeNavData>(handle); }
};

TEST_F(NavDataTest, TheClassAnswersToItsOwnNameOnly)
{
	CMapNavData* node = AddNavData();
	ASSERT_NE(node, nullptr);
	EXPECT_STREQ(node->GetMapClassName(), "CMapNavData");
	EXPECT_TRUE(node->IsMapClass("CMapNavData"));
	EXPECT_TRUE(node->IsKindOfMapClass("CMapNavData"));
	// The class info below names CMapNode as the base, yet this query answers no for it. The depth
	// query further down does see the base, under its data model name MapNode.
	EXPECT_FALSE(node->IsKindOfMapClass("CMapNode"));
	// The lookup by text ignores case, so the lower-case spelling matches.
	EXPECT_TRUE(node->IsKindOfMapClassByName("cmapnavdata"));
	EXPECT_FALSE(node->IsKindOfMapClassByName("CMapNode"));
	EXPECT_STREQ(node->GetDescription(), "Nav mesh");
	EXPECT_FALSE(node->IsEditable());
	// The depth counts the steps up from the node's own type: 0 for itself, 1 for its direct base,
	// 4 for DmElement at the root, and -1 for a type that is no ancestor.
	EXPECT_EQ(node->GetInheritanceDepth(g_pDataModel->GetSymbol("CMapNavData")), 0);
	EXPECT_EQ(node->GetInheritanceDepth(g_pDataModel->GetSymbol("MapNode")), 1);
	EXPECT_EQ(node->GetInheritanceDepth(g_pDataModel->GetSymbol("DmElement")), 4);
	EXPECT_EQ(node->GetInheritanceDepth(g_pDataModel->GetSymbol("CMapMesh")), -1);

	const CMapClassInfo& info = CMapNavData::GetClassInfo();
	EXPECT_STREQ(info.GetClassName(), "CMapNavData");
	EXPECT_STREQ(info.GetBaseClassName(), "CMapNode");
	EXPECT_STREQ(info.GetDisplayName(), "");
	// The create function makes a node of the class and records where.
	CMapNode* made = info.CreateNode(m_pDoc->GetFileId(), "navtest.cpp", 12);
	ASSERT_NE(made, nullptr);
	EXPECT_TRUE(made->IsMapClass("CMapNavData"));
	EXPECT_STREQ(made->GetCreationFile(), "navtest.cpp");
	EXPECT_EQ(made->GetCreationLine(), 12);
	// This node was never added to the document, so the test has to destroy it itself.
	g_pDataModel->DestroyElement(made->GetHandle());
}

TEST_F(NavDataTest, ANewNodeHoldsAnEmptyMeshNoElementAndBoundsAroundTheOrigin)
{
	CMapNavData* node = AddNavData();
	ASSERT_NE(node->GetNavData(), nullptr);
	ASSERT_NE(node->GetNavData()->m_pMesh, nullptr);
	EXPECT_EQ(GetAreaCount(node->GetNavData()), 0);
	EXPECT_EQ(node->GetNavDataElement(), DMELEMENT_HANDLE_INVALID);
	// The attribute exists from the start and is typed for CDmeNavData elements, even though it
	// holds no element until a save or a load puts one there.
	CDmAttribute* attribute = node->CDmElement::FindAttribute("navData");
	ASSERT_NE(attribute, nullptr);
	EXPECT_EQ(attribute->GetType(), AT_ELEMENT);
	EXPECT_EQ(attribute->GetElementTypeSymbol(), CDmeNavData::GetStaticTypeSymbol());
	// Nothing has been built: every mesh is zero.
	for (int mesh = 0; mesh < NAV_DEBUG_MESH_COUNT; ++mesh)
		EXPECT_EQ(node->GetRenderMesh(mesh).m_hVertexBuffer, RENDER_BUFFER_HANDLE_INVALID) << mesh;

	// With no points the box is not inverted or empty: it is 0.001 wide on each axis, centred on
	// the origin.
	BoundingBox_t world, local;
	node->ComputeOwnBounds(world, local);
	EXPECT_EQ(world.m_vMinBounds, Vector(-0.0005f, -0.0005f, -0.0005f));
	EXPECT_EQ(world.m_vMaxBounds, Vector(0.0005f, 0.0005f, 0.0005f));
	EXPECT_EQ(local.m_vMinBounds, world.m_vMinBounds);
	EXPECT_EQ(local.m_vMaxBounds, world.m_vMaxBounds);

	// Both boxes follow the holder: its debug points widen them.
	NavDebugStage_t& stage = (*node->GetNavData()->m_pDebugStages)[node->GetNavData()->m_pDebugStages->AddToTail()];
	// The square spans x 20 to 30 and y 0 to 10, all at z 0. The box then fits x and y exactly,
	// without reaching back to the origin, and only the flat z axis keeps the 0.001 thickness.
	AddSquarePolygon(stage, 20.0f);
	node->ComputeOwnBounds(world, local);
	EXPECT_EQ(world.m_vMinBounds, Vector(20, 0, -0.0005f));
	EXPECT_EQ(world.m_vMaxBounds, Vector(30, 10, 0.0005f));
	EXPECT_EQ(local.m_vMaxBounds, world.m_vMaxBounds);
}

TEST_F(NavDataTest, OnlyANodeWhoseParentLiesInNoWorldPassesTheVisibilityFilter)
{
	// Added with no parent, so it goes directly under the world. The nested node differs only in
	// having a group between itself and the world.
	CMapNavData* direct = AddNavData(nullptr, "direct");
	CMapNode* group = AddNode("group");
	CMapNavData* nested = AddNavData(group, "nested");
	// A parent outside any document: the base test decides.
	CMapNode* loose = MakeNode("CMapTestNode", "loose");
	auto* detached = static_cast<CMapNavData*>(MakeNode("CMapNavData", "detached"));
	// The parent has to be in place before the cases run, since the filter's answer depends on
	// where the parent lies.
	ASSERT_TRUE(loose->AddChild(detached));

	struct Case_t
	{
		const CMapNavData* m_pNode;
		uint32 m_nFlags;
		bool m_bPasses;
	};
	// With flags 0 the nested node alone fails, which shows the parent rule by itself. The value
	// 0x100 fails the other two, which shows that passing the parent rule is not enough.
	const Case_t cases[] = {
		{direct, 0, true},
		{direct, 0x100, false},
		{nested, 0, false},
		{detached, 0, true},
		{detached, 0x100, false},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(c.m_pNode->PassesVisibilityFilter(c.m_nFlags), c.m_bPasses) << c.m_pNode->GetName() << " " << c.m_nFlags;

	// The base test still applies to a node directly under the world.
	direct->SetForceHidden(true);
	EXPECT_FALSE(direct->PassesVisibilityFilter(0));
	// Neither node belongs to the document, so the test cleans up both. The child is taken off its
	// parent first, so that each is destroyed once through its own handle.
	loose->RemoveChild(detached, false);
	g_pDataModel->DestroyElement(detached->GetHandle());
	g_pDataModel->DestroyElement(loose->GetHandle());
}

TEST_F(NavDataTest, EverySaveAttachesAFreshElementWithTheSettingsAndLeavesNoneAfterwards)
{
	CMapNavData* node = AddNavData();
	// This is a reference to the node's own settings, so the writes below change the node directly
	// and the save has to carry them into the element.
	CNavGenParams& settings = node->GetSettings();
	settings.m_bUseProjectDefaults = false;
	settings.m_flTileSize = 64.0f;
	settings.m_nVertsPerPoly = 6;
	settings.m_sAgentHullPreset = "";
	// Clearing the list first makes the expected hull count exactly 2, whatever hulls a new node
	// starts with.
	settings.m_Hulls.RemoveAll();
	settings.m_Hulls.AddToTail(Hull(16.0f, 72.0f, 45));
	settings.m_Hulls.AddToTail(Hull(24.0f, 80.0f, 40));

	node->PreSaveToFile();
	// The handle is kept rather than the pointer, because after the save it can still be asked
	// whether the element lives, while the pointer must not be touched.
	const DmElementHandle_t first = node->GetNavDataElement();
	CDmeNavData* element = Element(first);
	ASSERT_NE(element, nullptr);
	EXPECT_STREQ(element->GetName(), "navData");
	EXPECT_EQ(element->GetFileId(), node->GetFileId());
	EXPECT_FALSE(element->m_bUseProjectDefaults.Get());
	EXPECT_EQ(element->m_flTileSize.Get(), 64.0f);
	EXPECT_EQ(element->m_nVertsPerPoly.Get(), 6);
	// The element stores hulls as parallel arrays with one entry per hull. The second hull's
	// radius 24 therefore lands in m_AgentRadius[1], and the first hull's slope 45 in
	// m_AgentMaxSlope[0].
	EXPECT_EQ(element->m_nAgentNumHulls.Get(), 2);
	ASSERT_EQ(element->m_AgentRadius.Count(), 2);
	EXPECT_EQ(element->m_AgentRadius[1], 24.0f);
	EXPECT_EQ(element->m_AgentMaxSlope[0], 45);
	// The element exists only between the two save calls: this one clears the attribute and
	// destroys the element it pointed to.
	node->PostSaveToFile();
	EXPECT_EQ(node->GetNavDataElement(), DMELEMENT_HANDLE_INVALID);
	EXPECT_FALSE(IsAlive(first));

	// The second save makes another element: the first one is gone for good.
	node->PreSaveToFile();
	const DmElementHandle_t second = node->GetNavDataElement();
	ASSERT_NE(Element(second), nullptr);
	EXPECT_NE(second, first);
	// The first hull's height shows that the new element was filled again from the node, not left
	// at its defaults.
	EXPECT_EQ(Element(second)->m_AgentHeight[0], 72.0f);
	node->PostSaveToFile();
	EXPECT_EQ(node->GetNavDataElement(), DMELEMENT_HANDLE_INVALID);
	EXPECT_FALSE(IsAlive(second));
	// The settings stay in the node.
	EXPECT_EQ(node->GetSettings().m_Hulls.Count(), 2);
}

TEST_F(NavDataTest, ALoadTakesTheSettingsFromTheElementAndDestroysIt)
{
	CMapNavData* node = AddNavData();
	const DmElementHandle_t handle =
		g_pDataModel->CreateElement(CDmeNavData::GetStaticTypeSymbol(), "navData", node->GetFileId());
	CDmeNavData* element = Element(handle);
	ASSERT_NE(element, nullptr);
	element->m_bUseProjectDefaults = false;
	element->m_flCellSize = 4.0f;
	element->m_nAgentNumHulls = 3;
	// Resolve has to follow the hull count and come before the Set below: it extends the arrays to
	// three entries, so that index 2 exists when the radius is written.
	element->Resolve();
	element->m_AgentRadius.Set(2, 40.0f);
	// Puts the element where a file load would leave it, which is where PostLoadFromFile looks.
	node->CDmElement::FindAttribute("navData")->SetValue(handle);

	node->PostLoadFromFile();
	EXPECT_EQ(node->GetNavDataElement(), DMELEMENT_HANDLE_INVALID);
	EXPECT_FALSE(IsAlive(handle));
	const CNavGenParams& settings = node->GetSettings();
	EXPECT_FALSE(settings.m_bUseProjectDefaults);
	EXPECT_EQ(settings.m_flCellSize, 4.0f);
	// Three hulls arrive: 0 and 1 as Resolve filled them, and 2 with the radius 40 written by
	// hand.
	ASSERT_EQ(settings.m_Hulls.Count(), 3);
	EXPECT_EQ(settings.m_Hulls[2].m_flRadius, 40.0f);
	// Entries the element's own resolve filled take the default hull's values.
	EXPECT_EQ(settings.m_Hulls[0].m_flRadius, GetProjectDefaultNavGenHull().m_flRadius);

	// An element of another type is let go, not destroyed: it is not the node's.
	const DmElementHandle_t other = g_pDataModel->CreateElement("DmElement", "stranger", node->GetFileId());
	node->CDmElement::FindAttribute("navData")->SetValue(other);
	// A load that finds no usable element leaves the settings alone, so the cell size 4 from the
	// previous load is still there afterwards.
	node->PostLoadFromFile();
	EXPECT_EQ(node->GetNavDataElement(), DMELEMENT_HANDLE_INVALID);
	EXPECT_TRUE(IsAlive(other));
	EXPECT_EQ(node->GetSettings().m_flCellSize, 4.0f);
	// The node only dropped its reference, so the element is still the test's to destroy.
	g_pDataModel->DestroyElement(other);
}

TEST_F(NavDataTest, ACopyInAWorldRebuildsEverythingUnlessTheHistoryHoldsIt)
{
	CMapNavData* node = AddNavData(nullptr, "target");
	CMapNavData* source = AddNavData(nullptr, "source");
	rendertest::CTestDrawing drawing(nullptr, 5);
	// A render pass clears the dirty marks (there is no device: nothing is built).
	node->Render(&drawing.Context());
	ASSERT_FALSE(node->AreMeshesDirty());
	ASSERT_FALSE(node->AreDebugMeshesDirty());
	// A clean shared environment is needed before the copies, or the checks on its dirty mark
	// would prove nothing. It is rebuilt from this node and then used once by a hit test.
	CMapNavData::RebuildSharedRayTraceEnvironment(node->GetNavData());
	CHitTestContext pick(Vector(0, 0, 10), Vector(0, 0, -20));
	node->HitTest(&pick);
	ASSERT_FALSE(CMapNavData::IsSharedRayTraceEnvironmentDirty());

	// Held by the history (copy flag 2): nothing is marked.
	node->CopyFrom(source, 2);
	EXPECT_FALSE(node->AreMeshesDirty());
	EXPECT_FALSE(CMapNavData::IsSharedRayTraceEnvironmentDirty());
	// The copy with flag 2 leaves the node held by the history. Without this reset the next copy
	// would be treated as held too and would mark nothing.
	node->SetHeldByHistory(false);

	// An ordinary copy inside a world invalidates all four things that depend on the data: the
	// meshes, the debug meshes, the shared environment and the bounds.
	node->CopyFrom(source, 0);
	EXPECT_TRUE(node->AreMeshesDirty());
	EXPECT_TRUE(node->AreDebugMeshesDirty());
	EXPECT_TRUE(CMapNavData::IsSharedRayTraceEnvironmentDirty());
	EXPECT_EQ(node->GetBoundsState(), MAPNODE_BOUNDS_DIRTY);

	// Outside a world a copy marks nothing either.
	auto* loose = static_cast<CMapNavData*>(MakeNode("CMapNavData", "loose"));
	// Rendering first clears the node's own marks, so a mark seen after the copy could only have
	// come from the copy.
	loose->Render(&drawing.Context());
	loose->CopyFrom(source, 0);
	EXPECT_FALSE(loose->AreMeshesDirty());
	g_pDataModel->DestroyElement(loose->GetHandle());
}

TEST_F(NavDataTest, HitTestsPickTheCurrentDebugStagesPolygonsInTheNodesSpace)
{
	CMapNavData* node = AddNavData();
	// The offset separates node space from world space: the squares at local x 0 to 10 and 20 to
	// 30 lie at world x 100 to 110 and 120 to 130.
	node->SetOrigin(Vector(100, 0, 0));
	NavMeshHolder* holder = node->GetNavData();
	NavDebugStage_t& stage = (*holder->m_pDebugStages)[holder->m_pDebugStages->AddToTail()];
	AddSquarePolygon(stage, 0.0f);
	AddSquarePolygon(stage, 20.0f);

	// With the initial settings (mesh mode) the environment is made but stays empty: nothing is hit.
	CHitTestContext initial(Vector(125, 5, 10), Vector(0, 0, -20));
	node->HitTest(&initial);
	ASSERT_NE(CMapNavData::GetSharedRayTraceEnvironment(), nullptr);
	EXPECT_EQ(CMapNavData::GetSharedRayTraceEnvironment()->GetTriangleCount(), 0);
	EXPECT_EQ(initial.GetHitCount(), 0);

	// Stage mode: two fan triangles per square, each with its polygon's index.
	CMapNavData::NavDebugDrawMode = NAV_DEBUG_DRAW_STAGE;
	CMapNavData::NavDebugStageIndex = 0;
	// The environment was already built, empty, by the first hit test. Changing the view settings
	// alone does not rebuild it, so the mark is needed for the new mode to take effect.
	CMapNavData::MarkSharedRayTraceEnvironmentDirty();
	// World x 125 is local x 25, inside the second square and outside the first. The ray starts at
	// z 10 and its direction reaches down to z -10.
	CHitTestContext pick(Vector(125, 5, 10), Vector(0, 0, -20));
	node->HitTest(&pick);
	EXPECT_EQ(CMapNavData::GetSharedRayTraceEnvironment()->GetTriangleCount(), 4);
	ASSERT_EQ(pick.GetHitCount(), 1);
	const HitTestRecord_t& hit = pick.GetHits()[0];
	EXPECT_EQ(hit.m_pObject, static_cast<IHitTestable*>(node));
	// The sub id is the polygon's index, not the triangle's: the second square is polygon 1,
	// though its triangles are the third and fourth.
	EXPECT_EQ(hit.m_nSubId, 1u);
	// Distance is a fraction of the direction vector, not a length: the plane lies 10 below the
	// start and the vector is 20 long, so 10 / 20 = 0.5.
	EXPECT_FLOAT_EQ(hit.m_flDistance, 0.5f);
	// The query went back into world space.
	EXPECT_EQ(pick.GetRay(0).m_Start, Vector(125, 5, 10));

	// A stage index past the stages, or a stage without polygons, leaves the environment empty.
	CMapNavData::NavDebugStageIndex = 1;
	CMapNavData::MarkSharedRayTraceEnvironmentDirty();
	CHitTestContext past(Vector(125, 5, 10), Vector(0, 0, -20));
	node->HitTest(&past);
	EXPECT_EQ(past.GetHitCount(), 0);
	EXPECT_EQ(CMapNavData::GetSharedRayTraceEnvironment()->GetTriangleCount(), 0);

	// While the node is being edited the environment is used as it stands, even when marked dirty.
	CMapNavData::NavDebugStageIndex = 0;
	// Index 0 would give a hit if the environment were rebuilt. Zero hits and a mark that is still
	// set show together that the empty environment from the previous step was used.
	CMapNavData::MarkSharedRayTraceEnvironmentDirty();
	node->SetEditOverrideFlag(1);
	CHitTestContext editing(Vector(125, 5, 10), Vector(0, 0, -20));
	node->HitTest(&editing);
	EXPECT_EQ(editing.GetHitCount(), 0);
	EXPECT_TRUE(CMapNavData::IsSharedRayTraceEnvironmentDirty());
	// ... and without one nothing is hit at all.
	CMapNavData::DestroySharedRayTraceEnvironment();
	// The edit flag is still set, so the hit test does not make a new environment in place of the
	// destroyed one.
	node->HitTest(&editing);
	EXPECT_EQ(editing.GetHitCount(), 0);
	EXPECT_EQ(CMapNavData::GetSharedRayTraceEnvironment(), nullptr);
}

TEST_F(NavDataTest, MakingOrDestroyingANodeDropsTheSharedEnvironment)
{
	CMapNavData* node = AddNavData();
	CMapNavData::RebuildSharedRayTraceEnvironment(node->GetNavData());
	ASSERT_NE(CMapNavData::GetSharedRayTraceEnvironment(), nullptr);
	CMapNavData* second = AddNavData(nullptr, "second");
	EXPECT_EQ(CMapNavData::GetSharedRayTraceEnvironment(), nullptr);
	// Adding the second node dropped the environment, so it has to be built again before the
	// destruction below can be seen to drop it.
	CMapNavData::RebuildSharedRayTraceEnvironment(node->GetNavData());
	DestroyNode(second);
	EXPECT_EQ(CMapNavData::GetSharedRayTraceEnvironment(), nullptr);
}

// This needs no document or fixture, because the choice of meshes depends only on the static view
// settings. Each case sets all three that it varies, so the order of the cases does not matter.
TEST(NavDebugDraws, TheViewSettingsChooseTheMeshesAndHowTheyAreDrawn)
{
	constexpr uint64 kFilled = 0x840000000002ull;
	struct Draw_t
	{
		int m_nMesh;
		int m_nMode;
		bool m_bTint;
		float m_flThickness;
		uint64 m_nFlags;
	};
	struct Case_t
	{
		int m_nDrawMode;
		bool m_bHideAreas;
		bool m_bShowInternal;
		std::vector<Draw_t> m_Draws;
	};
	const Draw_t areas = {NAV_DEBUG_MESH_AREAS, 19, false, 0.0f, kFilled};
	const Draw_t internalEdges = {NAV_DEBUG_MESH_INTERNAL_EDGES, 3, true, 2.0f, 0};
	const Draw_t externalEdges = {NAV_DEBUG_MESH_EXTERNAL_EDGES, 3, true, 2.0f, 0};
	const Draw_t internalArrows = {NAV_DEBUG_MESH_INTERNAL_CONNECTIONS, 3, false, 2.0f, 0};
	const Draw_t externalArrows = {NAV_DEBUG_MESH_EXTERNAL_CONNECTIONS, 3, false, 2.0f, 0};
	const Draw_t stageAreas = {NAV_DEBUG_MESH_STAGE_AREAS, 19, false, 0.0f, kFilled};
	const Draw_t stageEdges = {NAV_DEBUG_MESH_STAGE_EDGES, 3, true, 2.0f, 0};
	const Draw_t triangles = {NAV_DEBUG_MESH_TRIANGLES, 19, false, 0.0f, kFilled};
	// Hiding areas removes the filled mesh in modes 0 and 1 but not in mode 2. Showing internals
	// adds edges and arrows in mode 0 only, and mode 3 draws nothing. The order within a list is
	// checked as well.
	const Case_t cases[] = {
		{0, false, false, {areas, externalEdges, externalArrows}},
		{0, false, true, {areas, internalEdges, externalEdges, internalArrows, externalArrows}},
		{0, true, false, {externalEdges, externalArrows}},
		{1, false, true, {stageAreas, stageEdges}},
		{1, true, false, {stageEdges}},
		{2, true, true, {triangles}},
		{3, false, false, {}},
	};
	for (const Case_t& c : cases)
	{
		CMapNavData::NavDebugDrawMode = c.m_nDrawMode;
		CMapNavData::NavDebugHideAreas = c.m_bHideAreas;
		CMapNavData::NavDebugShowInternal = c.m_bShowInternal;
		// Five slots hold the largest case: mode 0 with areas and internals both shown.
		NavDebugMeshDraw_t draws[5];
		const int count = GetNavDebugMeshDraws(draws);
		SCOPED_TRACE(testing::Message() << c.m_nDrawMode << c.m_bHideAreas << c.m_bShowInternal);
		// Stops here on a wrong count, since the loop would otherwise read past the end of the
		// expected list.
		ASSERT_EQ(count, int(c.m_Draws.size()));
		for (int i = 0; i < count; ++i)
		{
			EXPECT_EQ(draws[i].m_nMesh, c.m_Draws[i].m_nMesh) << i;
			EXPECT_EQ(draws[i].m_nRenderMode, c.m_Draws[i].m_nMode) << i;
			EXPECT_EQ(draws[i].m_bWireframeTint, c.m_Draws[i].m_bTint) << i;
			EXPECT_EQ(draws[i].m_flLineThickness, c.m_Draws[i].m_flThickness) << i;
			EXPECT_EQ(draws[i].m_nContainerFlags, c.m_Draws[i].m_nFlags) << i;
		}
	}
	// The settings are static and outlive this test, and no fixture puts them back here.
	ResetNavDebugView();
}
