// Cables in editor viewports: the solid tube with material and tint or as a pick shape, the selection triangles of
// the tube, the collision tube when collision models show, the water tube's shader constant and its water pieces.
#include "cabletestsupport.h"
#include "mapdocphysicstestsupport.h"
#include "pathdrawtestsupport.h"
#include "pathtestsupport.h"

#include <mapdoclib/render/meshsceneobjectcontainer.h>
#include <toolrenderutils/scenesystem.h>
#include <mapdoclib/paths/mapcable.h>

#include <cmath>
#include <string>

namespace
{
// The container attribute of a water tube's shader constant.
constexpr uint32 kWaterConstantToken = 0x5871FB69u;

class CableDrawTest : public CableDocTest, protected pathdrawtest::CPathDrawRecording
{
protected:
	void SetUp() override
	{
		CableDocTest::SetUp();
		BeginPathDrawRecording();
	}
	void TearDown() override
	{
		EndPathDrawRecording();
		CableDocTest::TearDown();
	}

	// The fill fraction of a water tube's shader constant after a solid draw; -1 when it has none.
	float WaterFill(CMapCable* cable)
	{
		NewDrawing();
		cable->Render(Context());
		const std::vector<CMeshSceneObjectContainer*> meshes = Meshes();
		const RenderVectorValue_t* value =
			meshes.size() == 1 ? meshes[0]->GetRenderParameters().FindVector(kWaterConstantToken) : nullptr;
		return value ? value->Float(0) : -1.0f;
	}
	// A drawing that picks (the host answers that picking is on).
	// The host answers the context while it draws, so it stays picking.
	void NewPickingDrawing()
	{
		m_Host.m_bPicking = true;
		NewDrawing();
	}

	CPhysRecorder m_Physics;
};
} // namespace

TEST_F(CableDrawTest, TheSolidTubeDrawsWithItsTintAndTheTubePicksIt)
{
	CMapCable* cable = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(cable, nullptr);
	cable->SetRenderColor(Color(200, 100, 50, 255));
	cable->Render(Context());

	const std::vector<CMeshSceneObjectContainer*> meshes = Meshes();
	ASSERT_EQ(meshes.size(), 1u);
	const CMeshSceneObjectContainer* container = meshes[0];
	const CRenderAttributeBlock& block = container->GetRenderParameters();
	EXPECT_EQ(*block.FindVector(MESH_CONTAINER_ATTR_TINT_COLOR),
		RenderVectorValue_t::FromFloats(200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 1.0f));
	EXPECT_EQ(*block.FindVector(MESH_CONTAINER_ATTR_TINT_SCALAR), RenderVectorValue_t::FromFloats(1, 1, 1, 1));
	ASSERT_EQ(container->GetObjectCount(), 1);
	const CSceneObject* object = container->GetObject(0);
	EXPECT_EQ(object->m_flAlpha, 1.0f);
	// One object over the cable's solid buffers on the render device, with its material and render flags.
	const rendertest::SceneObjectRecord_t* record = m_Services.Scene().FindRecord(object);
	ASSERT_NE(record, nullptr);
	EXPECT_EQ(record->m_hMaterial, cable->GetMaterial().Get());
	EXPECT_EQ(record->m_hVertexBuffer, cable->GetSolidRenderData().m_pVertexBuffer->m_hRenderBuffer);
	EXPECT_EQ(record->m_hIndexBuffer, cable->GetSolidRenderData().m_pIndexBuffer->m_hRenderBuffer);
	EXPECT_NE(record->m_hVertexBuffer, RENDER_BUFFER_HANDLE_INVALID);
	EXPECT_EQ(record->m_nPrimitiveType, RENDER_PRIM_TRIANGLES);
	const uint64 renderFlags = cable->ComputeRenderFlags(Context(), false);
	EXPECT_EQ(object->m_nFlags & renderFlags, renderFlags);
	// Handed to the drawing, which owns it.
	int held = 0;
	for (int i = 0; i < List().Count(); ++i)
		held += List().Get(i) == static_cast<const IToolSceneObjectContainer*>(container);
	EXPECT_EQ(held, 1);
	// Without a lighting-origin entity the node answers +FLT_MAX on every axis, which the container ignores.
	ASSERT_NE(object->m_pRenderData, nullptr);
	EXPECT_EQ(object->m_pRenderData->m_bUseLightingOrigin, 0);

	// Not selected and not a water tube: no segment is drawn, and the tube itself is what selects and picks.
	EXPECT_TRUE(Lists(RENDER_PRIM_LINES).empty());
	CUtlVector<int32> indices;
	CUtlVector<Vector> positions;
	CableTubeGeometry_t geometry;
	geometry.m_pIndices = &indices;
	geometry.m_pPositions = &positions;
	cable->BuildTubeGeometry(geometry);
	ASSERT_GT(indices.Count(), 0);
	// The selection triangles: one corner per index in mode 31, tagged by the cable's picking scope, drawn last.
	const std::vector<pathdrawtest::PickRun_t> picks = PickRuns();
	ASSERT_FALSE(picks.empty());
	EXPECT_EQ(picks.back().m_pOwner, static_cast<IHitTestable*>(cable));
	EXPECT_TRUE(rendertest::IsListOfRenderMode(picks.back().m_pList, 31));
	ASSERT_EQ(picks.back().m_nVertexCount, indices.Count());
	EXPECT_EQ(PickRunsOf(cable).size(), 1u) << "no pick tubes";
	matrix3x4_t local;
	cable->GetLocalMatrix(local);
	const std::vector<ColoredVertex_t> corners = rendertest::VerticesOf(picks.back().m_pList);
	pathtest::ExpectPathVectorNear(corners[picks.back().m_nFirstVertex + 7].m_vPosition,
		Matrix3x4TransformPoint(local, positions[indices[7]]), "selection corner", 1e-4f);
	EXPECT_EQ(Context()->GetRenderModeDepth(), 1);
	EXPECT_EQ(Context()->GetPickingDepth(), 0);
}

TEST_F(CableDrawTest, APickingPassDrawsTheTubeAsAPlainPickShape)
{
	CMapCable* cable = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(cable, nullptr);
	NewPickingDrawing();
	cable->Render(Context());
	const std::vector<CMeshSceneObjectContainer*> meshes = Meshes();
	ASSERT_EQ(meshes.size(), 1u);
	// Render mode 3's material (the context's choice), as a wireframe, tinted in the draw colour.
	ASSERT_EQ(meshes[0]->GetObjectCount(), 1);
	const rendertest::SceneObjectRecord_t* record = m_Services.Scene().FindRecord(meshes[0]->GetObject(0));
	ASSERT_NE(record, nullptr);
	ASSERT_TRUE(Context()->PushRenderMode(3));
	EXPECT_EQ(record->m_hMaterial, Context()->GetCurrentMaterialChoice().m_hMaterial);
	Context()->PopRenderMode();
	EXPECT_EQ(record->m_nPrimitiveType, RENDER_PRIM_LINES);
	Color drawColor;
	CMapNode::GetDrawColor(cable, &drawColor, nullptr);
	EXPECT_EQ(*meshes[0]->GetRenderParameters().FindVector(MESH_CONTAINER_ATTR_TINT_COLOR),
		RenderVectorValue_t::FromFloats(drawColor.r() / 255.0f, drawColor.g() / 255.0f, drawColor.b() / 255.0f,
			drawColor.a() / 255.0f));
	EXPECT_EQ(PickRunsOf(cable).size(), 1u);
}

TEST_F(CableDrawTest, PassFourAndShortCablesDrawLittle)
{
	CMapCable* cable = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(cable, nullptr);
	NewDrawing(4);
	cable->Render(Context());
	EXPECT_EQ(List().Count(), 0);

	// One node: its markers and, with collision shown, the (empty) collision tube; no tube and no selection.
	CMapCable* single = MakeCable("cable_static", {Vector(0, 0, 0)});
	ASSERT_NE(single, nullptr);
	GetEditorOptions().m_bShowCollisionModels = true;
	NewDrawing(0);
	single->Render(Context());
	EXPECT_EQ(Markers(6).size(), 2u);
	EXPECT_TRUE(TrianglesOfMode(5).empty() && TrianglesOfMode(26).empty()) << "an empty tube adds no vertex";
	EXPECT_TRUE(Meshes().empty());
	EXPECT_TRUE(PickRunsOf(single).empty());
}

TEST_F(CableDrawTest, ShownCollisionPicksByTheCollisionTubeAlone)
{
	CMapCable* cable = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(cable, nullptr);
	GetEditorOptions().m_bShowCollisionModels = true;
	NewPickingDrawing();
	cable->Render(Context());
	const std::vector<CVertexListSceneObject*> triangles = Lists(RENDER_PRIM_TRIANGLES);
	ASSERT_EQ(triangles.size(), 1u);
	EXPECT_EQ(List().Count(), 1);
	// The cable's own collision tube: its side count and the radius times 1.025.
	CUtlVector<int32> indices;
	CUtlVector<Vector> positions;
	cable->BuildCollisionMesh(&indices, &positions, nullptr);
	EXPECT_EQ(triangles[0]->GetVertexCount(), indices.Count());

	// Without collision the tube and the selection triangles pick.
	cable->SetCollisionEnabled(false);
	NewPickingDrawing();
	cable->Render(Context());
	EXPECT_TRUE(TrianglesOfMode(3).empty()) << "no collision tube";
	EXPECT_EQ(Meshes().size(), 1u);
	EXPECT_EQ(PickRunsOf(cable).size(), 1u);
}

TEST_F(CableDrawTest, TheWaterConstantHoldsTheFillFraction)
{
	struct Case_t
	{
		const char* m_pszName;
		const char* m_pszRadiusScale;
		const char* m_pszFill; // "" leaves the class default of -1
		float m_flExpected;
	};
	// Radius 16 with radius scales 1: the largest radius is 16, a full tube 32 deep.
	const Case_t cases[] = {
		{"a full tube", "1", "", 1.0f},
		{"filled to the largest radius", "1", "16", 0.5f},
		{"filled a quarter", "1", "8", 0.25f},
		// No radius at all: no height to fill, and no division by zero.
		{"no radius", "0", "8", 0.0f},
		{"no radius, full", "0", "", 0.0f},
		// A depth that is no finite number fills nothing in particular: the tube is full, as for a negative one.
		{"a depth past the float range", "1", "1e39", 1.0f},
		{"an infinite depth", "1", "-inf", 1.0f},
		{"a depth that is no number", "1", "nan", 1.0f},
	};
	for (const Case_t& c : cases)
	{
		CMapCable* cable = CreateMapCable(m_pDoc->GetFileId(), "water", __FILE__, __LINE__);
		ASSERT_NE(cable, nullptr);
		cable->SetClassName("water_tube", false);
		cable->SetInterpolationType(PATH_INTERPOLATION_TYPE_LINEAR);
		m_pDoc->AddObject(cable, nullptr);
		AddCableNode(cable, 0, Vector(0, 0, 0), c.m_pszRadiusScale);
		AddCableNode(cable, 1, Vector(128, 0, 0), c.m_pszRadiusScale);
		cable->SetRadius(16.0f);
		if (*c.m_pszFill)
			cable->SetKeyValue("initial_fill_depth", c.m_pszFill);
		cable->SetKeyValue("flow_speed", "3");
		const float fill = WaterFill(cable);
		EXPECT_FLOAT_EQ(fill, c.m_flExpected) << c.m_pszName;
		const std::vector<CMeshSceneObjectContainer*> meshes = Meshes();
		const RenderVectorValue_t* value =
			meshes.size() == 1 ? meshes[0]->GetRenderParameters().FindVector(kWaterConstantToken) : nullptr;
		if (value)
		{
			EXPECT_FLOAT_EQ(value->Float(1), cable->GetMaxRadius()) << c.m_pszName;
			EXPECT_FLOAT_EQ(value->Float(2), 3.0f) << c.m_pszName; // flow times the scene's scalar of 1
			EXPECT_EQ(value->Float(3), 0.0f);
		}
		m_pDoc->RemoveObject(cable, 0);
	}
}

TEST_F(CableDrawTest, TheWaterConstantAndPiecesStayFiniteWhateverTheKeysSay)
{
	// The keys come from the map file as text; the shader and the physics system's hulls take only finite values.
	const char* const depths[] = {"1e39", "nan", "inf", "8"};
	for (const char* flow : {"1e39", "nan", "-inf"})
	{
		for (const char* depth : depths)
		{
			SCOPED_TRACE(std::string("fill ") + depth + ", flow " + flow);
			CMapCable* cable = MakeCable("water_tube", {Vector(0, 0, 0), Vector(128, 0, 0), Vector(128, 128, 0)});
			ASSERT_NE(cable, nullptr);
			cable->SetKeyValue("initial_fill_depth", depth);
			cable->SetKeyValue("flow_speed", flow);
			const size_t hullsBefore = m_Physics.m_Hulls.size();
			NewDrawing();
			cable->Render(Context());
			const std::vector<CMeshSceneObjectContainer*> meshes = Meshes();
			ASSERT_EQ(meshes.size(), 1u);
			const RenderVectorValue_t* value = meshes[0]->GetRenderParameters().FindVector(kWaterConstantToken);
			ASSERT_NE(value, nullptr);
			for (int i = 0; i < 4; ++i)
				EXPECT_TRUE(std::isfinite(value->Float(i))) << i << ": " << value->Float(i);
			EXPECT_EQ(value->Float(2), 0.0f) << "a flow that is no finite number does not flow";
			EXPECT_GT(m_Physics.m_Hulls.size(), hullsBefore);
			for (size_t h = hullsBefore; h < m_Physics.m_Hulls.size(); ++h)
			{
				for (const Vector& p : m_Physics.m_Hulls[h]->m_Points)
					ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << h;
			}
			m_pDoc->RemoveObject(cable, 0);
		}
	}
}

TEST_F(CableDrawTest, AWaterTubeIsPickedByItsSegmentsAndItsWaterPieces)
{
	CMapCable* cable = MakeCable("water_tube", {Vector(0, 0, 0), Vector(128, 0, 0), Vector(128, 128, 0)});
	ASSERT_NE(cable, nullptr);
	cable->SetKeyValue("initial_fill_depth", "8");
	const size_t hullsBefore = m_Physics.m_Hulls.size();
	cable->Render(Context());
	// Segments with pick tubes, only for water tubes, then the selection triangles: all picking the cable.
	const std::vector<pathdrawtest::PickRun_t> picks = PickRunsOf(cable);
	ASSERT_EQ(picks.size(), 3u);
	// Every convex water piece goes through the physics system and is released again.
	ASSERT_GT(m_Physics.m_Hulls.size(), hullsBefore);
	for (size_t h = hullsBefore; h < m_Physics.m_Hulls.size(); ++h)
	{
		EXPECT_FALSE(m_Physics.m_Hulls[h]->m_Points.empty());
		EXPECT_FALSE(m_Physics.m_Hulls[h]->m_bParams);
		EXPECT_TRUE(m_Physics.m_Hulls[h]->m_bReleased);
	}
	// The selection triangles are the pieces' hulls: the recording system's hull of a piece is the box of its points,
	// six faces of two triangles each, and every selection point is a corner of one of those boxes.
	const size_t piecesDrawn = m_Physics.m_Hulls.size() - hullsBefore;
	// The segments' tubes are drawn under the segment render flags (0x200000), so they sit in a list of their own;
	// the selection triangles are the one run without them.
	const pathdrawtest::PickRun_t* found = nullptr;
	int tubes = 0;
	for (const pathdrawtest::PickRun_t& run : picks)
	{
		if (run.m_pList->GetCreationFlags() == 0x200000u)
			++tubes;
		else
			found = &run;
	}
	EXPECT_EQ(tubes, 2);
	ASSERT_NE(found, nullptr);
	const pathdrawtest::PickRun_t& selection = *found;
	EXPECT_EQ(selection.m_nVertexCount, int(36 * piecesDrawn));
	const std::vector<ColoredVertex_t> corners = rendertest::VerticesOf(selection.m_pList);
	for (int v = selection.m_nFirstVertex; v < selection.m_nFirstVertex + selection.m_nVertexCount; ++v)
	{
		const Vector& p = corners[v].m_vPosition;
		bool onAHull = false;
		for (size_t h = hullsBefore; h < m_Physics.m_Hulls.size() && !onAHull; ++h)
		{
			for (const Vector& corner : m_Physics.m_Hulls[h]->m_Corners)
				onAHull = onAHull || (p - corner).Length() < 1e-3f;
		}
		EXPECT_TRUE(onAHull) << p.x << " " << p.y << " " << p.z;
	}
	// The picking pass cuts its pieces at the centre line: no point of them lies above it.
	const size_t solidPieces = m_Physics.m_Hulls.size() - hullsBefore;
	NewPickingDrawing();
	cable->Render(Context());
	ASSERT_GT(m_Physics.m_Hulls.size(), hullsBefore + solidPieces);
	for (size_t h = hullsBefore + solidPieces; h < m_Physics.m_Hulls.size(); ++h)
	{
		for (const Vector& p : m_Physics.m_Hulls[h]->m_Points)
			EXPECT_LE(p.z, 1e-3f);
	}
	EXPECT_EQ(m_Physics.LiveHulls(), 0);
}
