// The ray-trace debug drawing: bounds at level 1, instance boxes instead of the holder's, triangles at level 2, the
// console variable reaching every open document, redraws on environment updates, and the registration helper that
// watches the lifetime of the event maps it holds.
#include "entityhelpertestsupport.h"

#include <appframework/convar.h>
#include <appframework/interfaces.h>
#include <plinth0/interface.h>

#include <mapdoclib/document/mapdocevents.h>
#include <mapdoclib/entities/debugdrawraytrace.h>
#include <mapdoclib/entities/helperdrawing.h>
#include <raytrace/raytrace.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/toolrendercontext.h>

#include "docrenderview.h"

#include <gtest/gtest.h>

using namespace rendertest;

class DebugDrawRayTraceTest : public EntityHelperTest
{
protected:
	// The level is static state that outlives a test. It goes back to 0 before the base class
	// tears down, so the next test starts with its drawing hidden.
	void TearDown() override
	{
		CDebugDrawRayTracingEnvironment::OnConVarChanged(0);
		EntityHelperTest::TearDown();
	}
	// The document must already have its entity services, since the drawer is read from them
	// without a check.
	CDebugDrawRayTracingEnvironment* DebugDraw(CMapDoc* doc)
	{
		return GetMapDocEntityServices(doc)->m_pRayTraceDebugDraw;
	}
	// Only line lists are turned into boxes, so filled triangles in the same drawing do not
	// disturb the count.
	static std::vector<DrawnBox_t> Boxes(const CTestDrawing& drawing)
	{
		return BoxesOf(LinesOf(VertexListsOf(drawing.List(), RENDER_PRIM_LINES)));
	}
};

TEST_F(DebugDrawRayTraceTest, LevelOneDrawsTheEnvironmentBoundsTwiceAndNoTriangles)
{
	CMapDoc* doc = NewHelperDocument(3);
	RayTracingEnvironment* environment = doc->GetWorld()->GetRayTracingEnvironment();
	environment->AddTriangle(0, Vector(0, 0, 0), Vector(10, 0, 0), Vector(0, 10, 5), Vector(1, 1, 1));
	// The structure is set up after the last triangle is added and before anything is drawn from
	// it.
	environment->SetupAccelerationStructure();
	CDebugDrawRayTracingEnvironment::OnConVarChanged(1);
	CScopedRenderServices services;
	CTestDrawing drawing;
	// Taken before the drawing and compared at the end: Render has to pop every render mode it
	// pushes.
	const int depth = drawing->GetRenderModeDepth();
	DebugDraw(doc)->Render(&drawing.Context());
	const std::vector<DrawnBox_t> boxes = Boxes(drawing);
	ASSERT_EQ(boxes.size(), 2u);
	// The same white box is drawn in two passes, first faint (alpha 64, mode 20) and then opaque
	// (alpha 255, mode 19).
	EXPECT_EQ(boxes[0].m_nColor, Color(255, 255, 255, 64).GetRawColor());
	EXPECT_EQ(boxes[1].m_nColor, Color(255, 255, 255, 255).GetRawColor());
	EXPECT_TRUE(IsListOfRenderMode(boxes[0].m_pList, 20));
	EXPECT_TRUE(IsListOfRenderMode(boxes[1].m_pList, 19));
	EXPECT_EQ(boxes[0].m_vMaxs.x, environment->GetMaxs().x);
	EXPECT_TRUE(VertexListsOf(drawing.List(), RENDER_PRIM_TRIANGLES).empty());
	EXPECT_EQ(drawing->GetRenderModeDepth(), depth);
}

TEST_F(DebugDrawRayTraceTest, AnEnvironmentWithInstancesDrawsOnlyItsInstancesPlacedByTheirTransforms)
{
	CMapDoc* doc = NewHelperDocument(3);
	RayTracingEnvironment box;
	box.AddTriangle(0, Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(1, 1, 1));
	box.SetupAccelerationStructure();
	RayTracingEnvironment* world = doc->GetWorld()->GetRayTracingEnvironment();
	matrix3x4_t placement;
	SetIdentityMatrix3x4(placement);
	// Row 0, column 3 of a 3x4 matrix is the x translation, so the placement is a pure shift by
	// 50.
	placement[0][3] = 50.0f;
	world->AddInstance(&box, placement);
	world->AddInstance(&box, placement);
	CDebugDrawRayTracingEnvironment::OnConVarChanged(1);
	CScopedRenderServices services;
	CTestDrawing drawing;
	const int depth = drawing->GetTransformDepth();
	DebugDraw(doc)->Render(&drawing.Context());
	// Two instances in two passes; the holder's own bounds are not drawn. The vertices are placed by the instance's
	// transform (x moved by 50).
	const std::vector<DrawnBox_t> boxes = Boxes(drawing);
	// Two instances times two passes give 4 boxes. The holder's own bounds would add two more and
	// make it 6.
	ASSERT_EQ(boxes.size(), 4u);
	for (const DrawnBox_t& drawn : boxes)
	{
		EXPECT_FLOAT_EQ(drawn.m_vMaxs.x, box.GetMaxs().x + 50.0f);
		EXPECT_FLOAT_EQ(drawn.m_vMins.x, box.GetMins().x + 50.0f);
	}
	// The alpha is the top byte of the raw colour. The first box drawn belongs to the faint pass
	// and the last to the opaque one.
	EXPECT_EQ(boxes[0].m_nColor >> 24, 64u);
	EXPECT_EQ(boxes[3].m_nColor >> 24, 255u);
	EXPECT_EQ(drawing->GetTransformDepth(), depth);
	// The world was given the address of a local environment, so its instances go before that
	// local does.
	world->RemoveAllInstances();
}

TEST_F(DebugDrawRayTraceTest, LevelTwoRecoversEveryTrianglesCorners)
{
	CMapDoc* doc = NewHelperDocument(3);
	RayTracingEnvironment* environment = doc->GetWorld()->GetRayTracingEnvironment();
	// The second triangle is skewed and has negative coordinates, so corners that come out right
	// only for a simple triangle at the origin would fail here.
	const Vector corners[2][3] = {{Vector(0, 0, 0), Vector(10, 0, 0), Vector(0, 10, 5)},
		{Vector(3, -4, 2), Vector(-7, 1, 9), Vector(5, 6, -8)}};
	for (const auto& triangle : corners)
		environment->AddTriangle(0, triangle[0], triangle[1], triangle[2], Vector(1, 1, 1));
	environment->SetupAccelerationStructure();
	CDebugDrawRayTracingEnvironment::OnConVarChanged(2);
	CScopedRenderServices services;
	CTestDrawing drawing;
	DebugDraw(doc)->Render(&drawing.Context());
	// The filled triangles in mode 22, their closed outlines (three lines each) in mode 8.
	const std::vector<ColoredVertex_t> filled =
		VerticesOf(ListsOfRenderMode(VertexListsOf(drawing.List(), RENDER_PRIM_TRIANGLES), 22));
	// Two triangles of three vertices each: triangle t has the vertices 3t to 3t + 2, so the
	// second has 3, 4 and 5.
	ASSERT_EQ(filled.size(), 6u);
	EXPECT_EQ(ColorOf(filled[0]) >> 24, 128u);
	const std::vector<DrawnLine_t> outlines =
		LinesOf(ListsOfRenderMode(VertexListsOf(drawing.List(), RENDER_PRIM_LINES), 8));
	ASSERT_EQ(outlines.size(), 6u);
	for (int t = 0; t < 2; ++t)
	{
		// Each outline closes on itself.
		EXPECT_EQ(outlines[3 * t].m_vEnd, outlines[3 * t + 1].m_vStart);
		EXPECT_EQ(outlines[3 * t + 2].m_vEnd, outlines[3 * t].m_vStart);
		// Its corners are the filled triangle's (the fill winds its own way).
		for (int k = 0; k < 3; ++k)
		{
			const Vector& corner = outlines[3 * t + k].m_vStart;
			EXPECT_TRUE(corner == filled[3 * t].m_vPosition || corner == filled[3 * t + 1].m_vPosition ||
				corner == filled[3 * t + 2].m_vPosition)
				<< t << " " << k;
		}
	}
	// Each drawn triangle has the corners of one added triangle (in any order).
	for (int s = 0; s < 2; ++s)
	{
		const Vector points[3] = {filled[3 * s].m_vPosition, filled[3 * s + 1].m_vPosition,
			filled[3 * s + 2].m_vPosition};
		// The order of the drawn triangles is left open, so each is compared with both of the
		// added ones.
		bool matched = false;
		for (const auto& triangle : corners)
		{
			// Counts the pairs of corner and drawn point closer than 0.01 (squared, 1e-4). The
			// corners of one triangle lie far apart, so a point can match only one of them, and a
			// count of 3 means that every corner was found.
			int found = 0;
			for (const Vector& corner : triangle)
			{
				for (const Vector& point : points)
					found += (point - corner).LengthSqr() < 1e-4f;
			}
			matched = matched || found == 3;
		}
		EXPECT_TRUE(matched) << s;
	}
}

TEST_F(DebugDrawRayTraceTest, TheVariableReachesEveryOpenDocumentAndUpdatesRedraw)
{
	CMapDoc* first = NewHelperDocument(3);
	CMapDoc second(nullptr, 3, 3);
	ASSERT_TRUE(second.NewMap(MapPath("second.zmap").c_str()));
	CreateMapDocEntityServices(&second);
	m_ServicedDocs.push_back(&second);

	// Both drawers start hidden because the level is 0 until the change below.
	EXPECT_FALSE(DebugDraw(first)->GetToolRenderable().IsVisible());
	EXPECT_FALSE(DebugDraw(&second)->GetToolRenderable().IsVisible());
	CDebugDrawRayTracingEnvironment::OnConVarChanged(2);
	EXPECT_TRUE(DebugDraw(first)->GetToolRenderable().IsVisible());
	EXPECT_TRUE(DebugDraw(&second)->GetToolRenderable().IsVisible());
	{
		CDocumentRenderView view(first);
		CTestDrawing drawing;
		// No triangle was added to this document's world, yet level 2 still draws the bounds in
		// their two passes, hence two boxes.
		DebugDraw(&second)->Render(&drawing.Context());
		EXPECT_EQ(Boxes(drawing).size(), 2u);

		// The bit is set and then cleared by an update of the view, so when it shows up again
		// below, only the event can have set it.
		DebugDraw(first)->GetToolRenderable().MarkDirty(1);
		view.Update();
		EXPECT_EQ(view.DirtyBits(DebugDraw(first)->GetToolRenderable()), 0u);
		EventRayTracingEnvironmentUpdated_t event;
		first->GetToolEventDispatcher()->DispatchEvent(&event);
		EXPECT_EQ(view.DirtyBits(DebugDraw(first)->GetToolRenderable()), 1u);
	}

	DestroyMapDocEntityServices(&second);
	m_ServicedDocs.pop_back();
	// A drawer leaves the static list when its document's services are destroyed. The change that
	// follows walks that list and must not reach a drawer that is gone.
	EXPECT_EQ(CDebugDrawRayTracingEnvironment::GetAll().Count(), 1);
	CDebugDrawRayTracingEnvironment::OnConVarChanged(0);
	EXPECT_FALSE(DebugDraw(first)->GetToolRenderable().IsVisible());
}

TEST_F(DebugDrawRayTraceTest, SettingTheConsoleVariableRunsItsChangeThroughTheStore)
{
	ICvar* store = static_cast<ICvar*>(Plinth0_CreateInterface(CVAR_INTERFACE_VERSION, nullptr));
	ASSERT_NE(store, nullptr);
	// The global store pointer is set before the registration, and the variable is looked up by
	// name only after it.
	g_pCVar = store;
	GetConVarRegistrar().Register(0);
	const int32 id = store->FindConVar("dravik_raytrace_debug_draw");
	ASSERT_NE(id, CONVAR_INVALID_ID);
	CMapDoc* doc = NewHelperDocument(3);
	RayTracingEnvironment* environment = doc->GetWorld()->GetRayTracingEnvironment();
	// Level 2 needs a triangle to draw; without one the check for triangle lists below would fail.
	environment->AddTriangle(0, Vector(0, 0, 0), Vector(10, 0, 0), Vector(0, 10, 5), Vector(1, 1, 1));
	environment->SetupAccelerationStructure();
	CToolRenderable& renderable = DebugDraw(doc)->GetToolRenderable();
	EXPECT_FALSE(renderable.IsVisible());

	// The level arrives as text through the store, so this covers the path from the console to the
	// drawer that the other tests skip by calling OnConVarChanged directly.
	ASSERT_TRUE(store->SetConVarValueFromText(id, "2"));
	EXPECT_TRUE(renderable.IsVisible());
	{
		CScopedRenderServices services;
		CTestDrawing drawing;
		DebugDraw(doc)->Render(&drawing.Context());
		EXPECT_FALSE(VertexListsOf(drawing.List(), RENDER_PRIM_TRIANGLES).empty()) << "level 2 draws triangles";
	}
	ASSERT_TRUE(store->SetConVarValueFromText(id, "0"));
	EXPECT_FALSE(renderable.IsVisible());
	// The pointer is global, so it is cleared for the tests that run after this one.
	g_pCVar = nullptr;
}

namespace
{
// Receives the event through a static function whose untyped first argument is the owner. It
// counts the calls, so an event delivered twice would show as 2.
struct RegistrationTestOwner_t
{
	static void OnRayTracingEnvironmentUpdated(void* self, const EventRayTracingEnvironmentUpdated_t*)
	{
		++static_cast<RegistrationTestOwner_t*>(self)->m_nUpdates;
	}
	int m_nUpdates = 0;
};
} // namespace

TEST(ToolEventMapRegistrationHelper, AMapThatGoesFirstLeavesNoSlotAndALeavingHelperStopsWatching)
{
	RegistrationTestOwner_t owner;
	// Declared outside the helper's scope so that it outlives the helper, the opposite of the
	// dispatcher in the inner block.
	CToolEventDispatcher kept;
	{
		CToolEventMapRegistrationHelper<RegistrationTestOwner_t> helper(&owner);
		{
			CToolEventDispatcher dying;
			helper.SetEventMapSlot(&dying, 1, false);
			// The same map now fills two slots, but the helper watches its lifetime with a single
			// listener, and the event below reaches the owner once.
			helper.SetEventMapSlot(&dying, 2, false);
			EXPECT_EQ(dying.GetLifetimeListenerCount(), 1);
			EventRayTracingEnvironmentUpdated_t event{};
			dying.DispatchEvent(&event);
			EXPECT_EQ(owner.m_nUpdates, 1);
		}
		// The map was destroyed at the end of the block above. Slots that still pointed to it
		// would dangle, so the helper empties both.
		EXPECT_EQ(helper.GetSlot(1), nullptr);
		EXPECT_EQ(helper.GetSlot(2), nullptr);

		helper.SetEventMapSlot(&kept, 1, false);
		helper.SetEventMapSlot(&kept, 3, false);
		// Emptying slot 3 must not end the watch, because slot 1 still refers to the same map and
		// needs to hear of its end.
		helper.SetEventMapSlot(nullptr, 3, true);
		EXPECT_EQ(kept.GetLifetimeListenerCount(), 1) << "slot 1 still holds the map";
	}
	// The helper took its listener and itself off the map that outlived it.
	EXPECT_EQ(kept.GetLifetimeListenerCount(), 0);
	EventRayTracingEnvironmentUpdated_t event{};
	kept.DispatchEvent(&event);
	// The 1 comes from the first map's event. This dispatch adds nothing, since the helper is gone
	// and its callback with it.
	EXPECT_EQ(owner.m_nUpdates, 1);
}
