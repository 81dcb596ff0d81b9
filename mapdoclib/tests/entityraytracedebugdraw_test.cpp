// The ray-trace debug drawing: bounds at level 1, instance boxes instead of the holder's, triangles at level 2, the
// console variable reaching every open document, redraws on environment updates, and the registration helper that
// watches the lifetime of the event maps it holds.
#include "entityhelpertestsupport.h"

#include <mapdoclib/document/mapdocevents.h>
#include <mapdoclib/entities/debugdrawraytrace.h>
#include <mapdoclib/entities/helperdrawing.h>
#include <raytrace/raytrace.h>

#include <gtest/gtest.h>

class DebugDrawRayTraceTest : public EntityHelperTest
{
protected:
	void TearDown() override
	{
		CDebugDrawRayTracingEnvironment::OnConVarChanged(0);
		EntityHelperTest::TearDown();
	}
	CDebugDrawRayTracingEnvironment* DebugDraw(CMapDoc* doc)
	{
		return GetMapDocEntityServices(doc)->m_pRayTraceDebugDraw;
	}
};

TEST_F(DebugDrawRayTraceTest, LevelOneDrawsTheEnvironmentBoundsTwiceAndNoTriangles)
{
	CMapDoc* doc = NewHelperDocument(3);
	RayTracingEnvironment* environment = doc->GetWorld()->GetRayTracingEnvironment();
	environment->AddTriangle(0, Vector(0, 0, 0), Vector(10, 0, 0), Vector(0, 10, 5), Vector(1, 1, 1));
	environment->SetupAccelerationStructure();
	CDebugDrawRayTracingEnvironment::OnConVarChanged(1);
	CToolRenderContext context;
	DebugDraw(doc)->Render(nullptr, &context);
	ASSERT_EQ(context.GetDrawnBoxes().Count(), 2);
	EXPECT_EQ(context.GetDrawnBoxes()[0].m_nColor, Color(255, 255, 255, 64).GetRawColor());
	EXPECT_EQ(context.GetDrawnBoxes()[1].m_nColor, Color(255, 255, 255, 255).GetRawColor());
	EXPECT_EQ(context.GetDrawnBoxes()[0].m_vMaxs.x, environment->GetMaxs().x);
	EXPECT_EQ(GetHelperDrawnShapes(&context), nullptr);
	EXPECT_EQ(context.GetRenderModeDepth(), 0);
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
	placement[0][3] = 50.0f;
	world->AddInstance(&box, placement);
	world->AddInstance(&box, placement);
	CDebugDrawRayTracingEnvironment::OnConVarChanged(1);
	CToolRenderContext context;
	DebugDraw(doc)->Render(nullptr, &context);
	// Two instances in two passes; the holder's own bounds are not drawn.
	ASSERT_EQ(context.GetDrawnBoxes().Count(), 4);
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(context.GetDrawnBoxes()[i].m_vMaxs.x, box.GetMaxs().x);
	EXPECT_EQ(context.GetDrawnBoxes()[0].m_nColor >> 24, 64u);
	EXPECT_EQ(context.GetDrawnBoxes()[3].m_nColor >> 24, 255u);
	EXPECT_EQ(context.GetTransformDepth(), 0);
	world->RemoveAllInstances();
}

TEST_F(DebugDrawRayTraceTest, LevelTwoRecoversEveryTrianglesCorners)
{
	CMapDoc* doc = NewHelperDocument(3);
	RayTracingEnvironment* environment = doc->GetWorld()->GetRayTracingEnvironment();
	const Vector corners[2][3] = {{Vector(0, 0, 0), Vector(10, 0, 0), Vector(0, 10, 5)},
		{Vector(3, -4, 2), Vector(-7, 1, 9), Vector(5, 6, -8)}};
	for (const auto& triangle : corners)
		environment->AddTriangle(0, triangle[0], triangle[1], triangle[2], Vector(1, 1, 1));
	environment->SetupAccelerationStructure();
	CDebugDrawRayTracingEnvironment::OnConVarChanged(2);
	CToolRenderContext context;
	DebugDraw(doc)->Render(nullptr, &context);
	const CUtlVector<HelperDrawnShape_t*>* shapes = GetHelperDrawnShapes(&context);
	ASSERT_NE(shapes, nullptr);
	ASSERT_EQ(shapes->Count(), 4);
	EXPECT_EQ((*shapes)[0]->m_nKind, HelperDrawnShape_t::SOLID_TRIANGLE);
	EXPECT_EQ((*shapes)[0]->m_nRenderMode, 22);
	EXPECT_EQ((*shapes)[2]->m_nKind, HelperDrawnShape_t::POLYLINE);
	EXPECT_EQ((*shapes)[2]->m_nRenderMode, 8);
	EXPECT_EQ((*shapes)[0]->m_Color.a(), 128);
	// Each drawn triangle has the corners of one added triangle (in any order).
	for (int s = 0; s < 2; ++s)
	{
		const CUtlVector<Vector>& points = (*shapes)[s]->m_Points;
		ASSERT_EQ(points.Count(), 3);
		bool matched = false;
		for (const auto& triangle : corners)
		{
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
	ClearHelperDrawnShapes(&context);
}

TEST_F(DebugDrawRayTraceTest, TheVariableReachesEveryOpenDocumentAndUpdatesRedraw)
{
	CMapDoc* first = NewHelperDocument(3);
	CMapDoc second(nullptr, 3, 3);
	ASSERT_TRUE(second.NewMap(MapPath("second.zmap").c_str()));
	CreateMapDocEntityServices(&second);
	m_ServicedDocs.push_back(&second);

	EXPECT_FALSE(DebugDraw(first)->GetRenderBinding().IsVisible());
	EXPECT_FALSE(DebugDraw(&second)->GetRenderBinding().IsVisible());
	CDebugDrawRayTracingEnvironment::OnConVarChanged(2);
	EXPECT_TRUE(DebugDraw(first)->GetRenderBinding().IsVisible());
	EXPECT_TRUE(DebugDraw(&second)->GetRenderBinding().IsVisible());
	CToolRenderContext context;
	DebugDraw(&second)->Render(nullptr, &context);
	EXPECT_EQ(context.GetDrawnBoxes().Count(), 2);

	DebugDraw(first)->GetRenderBinding().ClearDirtyFlags();
	EventRayTracingEnvironmentUpdated_t event;
	first->GetToolEventDispatcher()->DispatchEvent(&event);
	EXPECT_EQ(DebugDraw(first)->GetRenderBinding().GetDirtyFlags(), 1u);

	DestroyMapDocEntityServices(&second);
	m_ServicedDocs.pop_back();
	EXPECT_EQ(CDebugDrawRayTracingEnvironment::GetAll().Count(), 1);
	CDebugDrawRayTracingEnvironment::OnConVarChanged(0);
	EXPECT_FALSE(DebugDraw(first)->GetRenderBinding().IsVisible());
}

namespace
{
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
	CToolEventDispatcher kept;
	{
		CToolEventMapRegistrationHelper<RegistrationTestOwner_t> helper(&owner);
		{
			CToolEventDispatcher dying;
			helper.SetEventMapSlot(&dying, 1, false);
			helper.SetEventMapSlot(&dying, 2, false);
			EXPECT_EQ(dying.GetLifetimeListenerCount(), 1);
			EventRayTracingEnvironmentUpdated_t event{};
			dying.DispatchEvent(&event);
			EXPECT_EQ(owner.m_nUpdates, 1);
		}
		EXPECT_EQ(helper.GetSlot(1), nullptr);
		EXPECT_EQ(helper.GetSlot(2), nullptr);

		helper.SetEventMapSlot(&kept, 1, false);
		helper.SetEventMapSlot(&kept, 3, false);
		helper.SetEventMapSlot(nullptr, 3, true);
		EXPECT_EQ(kept.GetLifetimeListenerCount(), 1) << "slot 1 still holds the map";
	}
	// The helper took its listener and itself off the map that outlived it.
	EXPECT_EQ(kept.GetLifetimeListenerCount(), 0);
	EventRayTracingEnvironmentUpdated_t event{};
	kept.DispatchEvent(&event);
	EXPECT_EQ(owner.m_nUpdates, 1);
}
