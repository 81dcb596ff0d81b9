// The navigation data node's render meshes in the display-less device's buffers: the areas, edges and arrows of a
// two-square mesh byte for byte (worked out by hand from the mesh), debug-stage polygons with more corners than a
// fixed per-polygon room would hold, the debug triangle mesh, the empty and one-way cases, and which meshes a render
// pass rebuilds.
#include "navdatatestsupport.h"

#include <mapdoclib/bake/navdebugmeshcontainer.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/editoroptions.h>

#include <navlib/nav_mesh.h>
#include <navlib/navmeshholder.h>
#include <navtestsupport/navfilewriter.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct ExpectedVertex_t
{
	float m_Position[3];
	uint8 m_Color[4];
};

// The 44-byte layout: position, normal (0, 0, 1), tangent (1, 0, 0, 1), colour bytes.
std::string VertexBytes(const std::vector<ExpectedVertex_t>& vertices)
{
	std::string out;
	for (const ExpectedVertex_t& v : vertices)
	{
		const float floats[10] = {v.m_Position[0], v.m_Position[1], v.m_Position[2], 0, 0, 1, 1, 0, 0, 1};
		out.append(reinterpret_cast<const char*>(floats), sizeof(floats));
		out.append(reinterpret_cast<const char*>(v.m_Color), 4);
	}
	return out;
}

std::string IndexBytes(const std::vector<int32>& indices)
{
	return std::string(reinterpret_cast<const char*>(indices.data()), indices.size() * sizeof(int32));
}

std::string BufferBytes(IRenderDevice* device, RenderBufferHandle_t buffer)
{
	RenderBufferDesc_t desc;
	if (!device->GetBufferDesc(buffer, desc))
		return "(no buffer)";
	std::string bytes(size_t(desc.m_nElementCount) * size_t(desc.m_nElementSize), '\0');
	if (!device->ReadBuffer(buffer, 0, bytes.data(), bytes.size()))
		return "(unreadable)";
	return bytes;
}

const uint8 kTwoWay[4] = {190, 225, 130, 255};
const uint8 kOneWay[4] = {170, 130, 230, 255};
} // namespace

class NavDataMeshTest : public NavDataDocTest
{
protected:
	void SetUp() override
	{
		NavDataDocTest::SetUp();
		m_pServices = std::make_unique<rendertest::CScopedRenderServices>();
		ASSERT_NE(m_pServices->Device(), nullptr);
		m_pNode = AddNavData();
	}
	void TearDown() override
	{
		// The node's buffers go back to the device before the services do.
		if (m_pNode)
			DestroyNode(m_pNode);
		m_pServices.reset();
		NavDataDocTest::TearDown();
	}
	void LoadMesh(const navtest::FileDesc_t& desc)
	{
		const std::string bytes = navtest::WriteNavFile(desc);
		ASSERT_EQ(m_pNode->GetNavData()->m_pMesh->LoadNavMesh(bytes.data(), uint32(bytes.size())), 0);
	}
	const NavDebugRenderMesh& Mesh(int mesh) const { return m_pNode->GetRenderMesh(mesh); }
	IRenderDevice* Device() const { return m_pServices->Device(); }
	std::string Vertices(int mesh) const { return BufferBytes(Device(), Mesh(mesh).m_hVertexBuffer); }
	std::string Indices(int mesh) const { return BufferBytes(Device(), Mesh(mesh).m_hIndexBuffer); }
	NavDebugStage_t& AddStage()
	{
		CUtlVector<NavDebugStage_t>& stages = *m_pNode->GetNavData()->m_pDebugStages;
		return stages[stages.AddToTail()];
	}

	std::unique_ptr<rendertest::CScopedRenderServices> m_pServices;
	CMapNavData* m_pNode = nullptr;
};

TEST_F(NavDataMeshTest, TheMeshesOfTwoConnectedSquaresAndALadderHoldTheExpectedBytes)
{
	// Squares 0-100 and 100-200 in x (0-100 in y), the left one's edge 1 (east) and the right one's edge 3 (west)
	// connected both ways; a ladder from (50, 50, 0) to (50, 50, 100) reaches the right square from its top and the
	// left square from its bottom.
	LoadMesh(navtest::MakeTwoSquareFile(36));
	m_pNode->BuildAreaMesh();
	m_pNode->BuildEdgeMeshes();
	m_pNode->BuildConnectionMeshes();

	// Areas: both squares as fans in the plain colour.
	EXPECT_EQ(Mesh(NAV_DEBUG_MESH_AREAS).m_nVertexCount, 8);
	EXPECT_EQ(Mesh(NAV_DEBUG_MESH_AREAS).m_nIndexCount, 12);
	EXPECT_EQ(Vertices(NAV_DEBUG_MESH_AREAS),
		VertexBytes({{{0, 0, 0}, {40, 80, 240, 100}}, {{100, 0, 0}, {40, 80, 240, 100}},
			{{100, 100, 0}, {40, 80, 240, 100}}, {{0, 100, 0}, {40, 80, 240, 100}}, {{100, 0, 0}, {40, 80, 240, 100}},
			{{200, 0, 0}, {40, 80, 240, 100}}, {{200, 100, 0}, {40, 80, 240, 100}},
			{{100, 100, 0}, {40, 80, 240, 100}}}));
	EXPECT_EQ(Indices(NAV_DEBUG_MESH_AREAS), IndexBytes({0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
	EXPECT_EQ(Mesh(NAV_DEBUG_MESH_AREAS).m_vMins, Vector(0, 0, 0));
	EXPECT_EQ(Mesh(NAV_DEBUG_MESH_AREAS).m_vMaxs, Vector(200, 100, 0));

	// Internal edges: the shared side once per direction, each as the projection of the other side's edge.
	EXPECT_EQ(Vertices(NAV_DEBUG_MESH_INTERNAL_EDGES),
		VertexBytes({{{100, 100, 0}, {255, 255, 255, 255}}, {{100, 0, 0}, {255, 255, 255, 255}},
			{{100, 0, 0}, {255, 255, 255, 255}}, {{100, 100, 0}, {255, 255, 255, 255}}}));
	EXPECT_EQ(Indices(NAV_DEBUG_MESH_INTERNAL_EDGES), IndexBytes({0, 1, 2, 3}));
	// External edges: the six open sides, none of the shared one.
	EXPECT_EQ(Vertices(NAV_DEBUG_MESH_EXTERNAL_EDGES),
		VertexBytes({{{0, 0, 0}, {255, 255, 255, 255}}, {{100, 0, 0}, {255, 255, 255, 255}},
			{{100, 100, 0}, {255, 255, 255, 255}}, {{0, 100, 0}, {255, 255, 255, 255}},
			{{0, 100, 0}, {255, 255, 255, 255}}, {{0, 0, 0}, {255, 255, 255, 255}},
			{{100, 0, 0}, {255, 255, 255, 255}}, {{200, 0, 0}, {255, 255, 255, 255}},
			{{200, 0, 0}, {255, 255, 255, 255}}, {{200, 100, 0}, {255, 255, 255, 255}},
			{{200, 100, 0}, {255, 255, 255, 255}}, {{100, 100, 0}, {255, 255, 255, 255}}}));
	EXPECT_EQ(Indices(NAV_DEBUG_MESH_EXTERNAL_EDGES), IndexBytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
	for (int mesh : {NAV_DEBUG_MESH_INTERNAL_EDGES, NAV_DEBUG_MESH_EXTERNAL_EDGES})
	{
		EXPECT_EQ(Mesh(mesh).m_vMins, Vector(0, 0, 0)) << mesh;
		EXPECT_EQ(Mesh(mesh).m_vMaxs, Vector(200, 100, 0)) << mesh;
	}

	// Internal arrows: both portal midpoints are (100, 50, 0). Left to right: the right square's edge runs down, so
	// its direction (0, -1, 0) is turned to (0, 1, 0); its side is cross((0, 0, 1), (0, -1, 0)) = (1, 0, 0). Right
	// to left: direction (0, -1, 0) after the turn, side (-1, 0, 0).
	EXPECT_EQ(Vertices(NAV_DEBUG_MESH_INTERNAL_CONNECTIONS),
		VertexBytes({{{100, 50, 0}, {190, 225, 130, 255}}, {{100, 50, 0}, {190, 225, 130, 255}},
			{{102, 50, 0}, {190, 225, 130, 255}}, {{101, 51, 0}, {190, 225, 130, 255}},
			{{101, 49, 0}, {190, 225, 130, 255}}, {{100, 50, 0}, {190, 225, 130, 255}},
			{{100, 50, 0}, {190, 225, 130, 255}}, {{98, 50, 0}, {190, 225, 130, 255}},
			{{99, 49, 0}, {190, 225, 130, 255}}, {{99, 51, 0}, {190, 225, 130, 255}}}));
	EXPECT_EQ(Indices(NAV_DEBUG_MESH_INTERNAL_CONNECTIONS), IndexBytes({0, 1, 1, 2, 2, 3, 2, 4, 5, 6, 6, 7, 7, 8, 7, 9}));
	// External arrows: the ladder's top reaches the right square over its west edge (the only edge the point lies
	// outside of), pointing at that edge's middle along the edge's direction (0, -1, 0) with side (1, 0, 0). Its
	// bottom point lies inside the left square, where no edge scores above zero: that arrow is not drawn.
	EXPECT_EQ(Vertices(NAV_DEBUG_MESH_EXTERNAL_CONNECTIONS),
		VertexBytes({{{50, 50, 100}, {0, 255, 0, 255}}, {{100, 50, 0}, {0, 255, 0, 255}},
			{{102, 50, 0}, {0, 255, 0, 255}}, {{101, 49, 0}, {0, 255, 0, 255}}, {{101, 51, 0}, {0, 255, 0, 255}}}));
	EXPECT_EQ(Indices(NAV_DEBUG_MESH_EXTERNAL_CONNECTIONS), IndexBytes({0, 1, 1, 2, 2, 3, 2, 4}));
	for (int mesh : {NAV_DEBUG_MESH_INTERNAL_CONNECTIONS, NAV_DEBUG_MESH_EXTERNAL_CONNECTIONS})
	{
		EXPECT_EQ(Mesh(mesh).m_vMins, Vector(50, 49, 0)) << mesh;
		EXPECT_EQ(Mesh(mesh).m_vMaxs, Vector(102, 51, 100)) << mesh;
	}

	// Buffer names and usage.
	RenderBufferDesc_t desc;
	ASSERT_TRUE(Device()->GetBufferDesc(Mesh(NAV_DEBUG_MESH_EXTERNAL_CONNECTIONS).m_hVertexBuffer, desc));
	EXPECT_STREQ(desc.m_pName, "NavMeshExternalConnectionsVertices");
	EXPECT_STREQ(desc.m_pDebugGroup, "NavMesh");
	EXPECT_EQ(desc.m_nElementSize, 44);
	EXPECT_EQ(desc.m_nLayoutElementCount, 4);
	ASSERT_TRUE(Device()->GetBufferDesc(Mesh(NAV_DEBUG_MESH_AREAS).m_hIndexBuffer, desc));
	EXPECT_STREQ(desc.m_pName, "NavMeshAreasIndices");
	EXPECT_TRUE(desc.m_bIndexBuffer);
}

TEST_F(NavDataMeshTest, DebugPolygonsOfElevenCornersFitTheirBuffers)
{
	// An 11-gon needs 11 vertices, 27 fan indices and 22 outline indices: a room of four vertices and six (or
	// eight) indices per polygon would cut it short.
	NavDebugStage_t& stage = AddStage();
	NavDebugPolygon_t& big = stage.m_Polygons[stage.m_Polygons.AddToTail()];
	big.m_nVertexCount = 11;
	std::vector<ExpectedVertex_t> fan, outline;
	for (int i = 0; i < 11; ++i)
	{
		const Vector corner(float(i), float(i * i), 1.0f);
		big.m_Indices[i] = stage.m_Points.AddToTail(corner);
		fan.push_back({{corner.x, corner.y, corner.z}, {255, 0, 0, 100}});
		outline.push_back({{corner.x, corner.y, corner.z}, {255, 255, 255, 255}});
	}
	big.m_nSecondFlag = 2; // kind B, not marked
	CMapNavData::NavDebugDrawMode = NAV_DEBUG_DRAW_STAGE;
	CMapNavData::NavDebugStageIndex = 0;
	m_pNode->BuildDebugStageAreaMesh(1);
	m_pNode->BuildDebugStageEdgeMesh(1);

	std::vector<int32> fanIndices, outlineIndices;
	for (int j = 2; j < 11; ++j)
		fanIndices.insert(fanIndices.end(), {0, j - 1, j});
	for (int j = 0; j < 11; ++j)
		outlineIndices.insert(outlineIndices.end(), {j, (j + 1) % 11});
	EXPECT_EQ(Mesh(NAV_DEBUG_MESH_STAGE_AREAS).m_nVertexCount, 11);
	EXPECT_EQ(Mesh(NAV_DEBUG_MESH_STAGE_AREAS).m_nIndexCount, 27);
	EXPECT_EQ(Vertices(NAV_DEBUG_MESH_STAGE_AREAS), VertexBytes(fan));
	EXPECT_EQ(Indices(NAV_DEBUG_MESH_STAGE_AREAS), IndexBytes(fanIndices));
	EXPECT_EQ(Mesh(NAV_DEBUG_MESH_STAGE_EDGES).m_nVertexCount, 11);
	EXPECT_EQ(Mesh(NAV_DEBUG_MESH_STAGE_EDGES).m_nIndexCount, 22);
	EXPECT_EQ(Vertices(NAV_DEBUG_MESH_STAGE_EDGES), VertexBytes(outline));
	EXPECT_EQ(Indices(NAV_DEBUG_MESH_STAGE_EDGES), IndexBytes(outlineIndices));
	EXPECT_EQ(Mesh(NAV_DEBUG_MESH_STAGE_AREAS).m_vMaxs, Vector(10, 100, 1));
}

TEST_F(NavDataMeshTest, DebugPolygonsAreColouredByKindAndMark)
{
	struct Case_t
	{
		uint8 m_nMarked;
		uint8 m_nKind;
		uint8 m_Color[4];
	};
	const Case_t cases[] = {
		{0, 0, {40, 80, 240, 100}},
		{1, 0, {20, 80, 140, 100}},
		{0, 1, {255, 255, 0, 100}},
		{7, 1, {120, 120, 0, 100}},
		{0, 2, {255, 0, 0, 100}},
		{1, 2, {120, 0, 0, 100}},
		{0, 9, {40, 80, 240, 100}},
	};
	NavDebugStage_t& stage = AddStage();
	std::vector<ExpectedVertex_t> expected;
	for (const Case_t& c : cases)
	{
		NavDebugPolygon_t& polygon = stage.m_Polygons[stage.m_Polygons.AddToTail()];
		polygon.m_nVertexCount = 3;
		for (int i = 0; i < 3; ++i)
		{
			const Vector corner(float(stage.m_Points.Count()), 0.0f, 0.0f);
			polygon.m_Indices[i] = stage.m_Points.AddToTail(corner);
			expected.push_back({{corner.x, 0, 0}, {c.m_Color[0], c.m_Color[1], c.m_Color[2], c.m_Color[3]}});
		}
		polygon.m_nFirstFlag = c.m_nMarked;
		polygon.m_nSecondFlag = c.m_nKind;
	}
	CMapNavData::NavDebugStageIndex = 0;
	m_pNode->BuildDebugStageAreaMesh(stage.m_Polygons.Count());
	EXPECT_EQ(Vertices(NAV_DEBUG_MESH_STAGE_AREAS), VertexBytes(expected));
}

TEST_F(NavDataMeshTest, NavAreasAreColouredByAttributesAndState)
{
	navtest::FileDesc_t desc = navtest::MakeTwoSquareFile(36);
	desc.m_Areas[0].m_nAttributes = (1u << 16) | (1u << 18); // kind A wins over kind B
	desc.m_Areas[1].m_nAttributes = 1u << 18;
	LoadMesh(desc);
	m_pNode->GetNavData()->m_pMesh->GetArea(1)->SetFlags(0x2000);
	m_pNode->BuildAreaMesh();
	const std::string bytes = Vertices(NAV_DEBUG_MESH_AREAS);
	ASSERT_EQ(bytes.size(), 8u * 44u);
	EXPECT_EQ(bytes.substr(40, 4), std::string("\xff\xff\x00\x64", 4));
	EXPECT_EQ(bytes.substr(4 * 44 + 40, 4), std::string("\x78\x00\x00\x64", 4));
}

TEST_F(NavDataMeshTest, AMeshWithoutTwoWayConnectionsHasNoEdgesAndOneWayArrows)
{
	navtest::FileDesc_t desc = navtest::MakeTwoSquareFile(36);
	desc.m_Areas[1].m_Connections[3].clear();
	desc.m_Ladders.clear();
	LoadMesh(desc);
	m_pNode->BuildEdgeMeshes();
	m_pNode->BuildConnectionMeshes();
	// Not even the areas' outlines.
	EXPECT_EQ(Mesh(NAV_DEBUG_MESH_INTERNAL_EDGES).m_hVertexBuffer, RENDER_BUFFER_HANDLE_INVALID);
	EXPECT_EQ(Mesh(NAV_DEBUG_MESH_EXTERNAL_EDGES).m_hVertexBuffer, RENDER_BUFFER_HANDLE_INVALID);
	// The one arrow is external, in the one-way colour; the internal mesh uploads its single placeholder.
	EXPECT_EQ(Mesh(NAV_DEBUG_MESH_EXTERNAL_CONNECTIONS).m_nVertexCount, 5);
	EXPECT_EQ(Vertices(NAV_DEBUG_MESH_EXTERNAL_CONNECTIONS).substr(40, 4), std::string(reinterpret_cast<const char*>(kOneWay), 4));
	EXPECT_EQ(Mesh(NAV_DEBUG_MESH_INTERNAL_CONNECTIONS).m_nVertexCount, 0);
	EXPECT_EQ(Mesh(NAV_DEBUG_MESH_INTERNAL_CONNECTIONS).m_nIndexCount, 0);
	EXPECT_EQ(Vertices(NAV_DEBUG_MESH_INTERNAL_CONNECTIONS), VertexBytes({{{0, 0, 0}, {255, 255, 255, 255}}}));
	EXPECT_EQ(Indices(NAV_DEBUG_MESH_INTERNAL_CONNECTIONS), IndexBytes({0}));
}

TEST_F(NavDataMeshTest, ATwoWayConnectionBetweenDistantPortalsIsDrawnWithTheExternalArrows)
{
	// The right square moved 10 away: the portals' midpoints lie at x 100 and x 110.
	navtest::FileDesc_t desc = navtest::MakeTwoSquareFile(36);
	for (int i = 4; i < 8; ++i)
		desc.m_Vertices[i].x += 10.0f;
	desc.m_Ladders.clear();
	LoadMesh(desc);
	m_pNode->BuildConnectionMeshes();
	EXPECT_EQ(Mesh(NAV_DEBUG_MESH_INTERNAL_CONNECTIONS).m_nVertexCount, 0);
	ASSERT_EQ(Mesh(NAV_DEBUG_MESH_EXTERNAL_CONNECTIONS).m_nVertexCount, 10);
	const std::string bytes = Vertices(NAV_DEBUG_MESH_EXTERNAL_CONNECTIONS);
	for (int v = 0; v < 10; ++v)
		EXPECT_EQ(bytes.substr(size_t(v) * 44 + 40, 4), std::string(reinterpret_cast<const char*>(kTwoWay), 4)) << v;
	// The first arrow runs from the left portal's middle to the right one's.
	EXPECT_EQ(bytes.substr(0, 12), VertexBytes({{{100, 50, 0}, {0, 0, 0, 0}}}).substr(0, 12));
	EXPECT_EQ(bytes.substr(44, 12), VertexBytes({{{110, 50, 0}, {0, 0, 0, 0}}}).substr(0, 12));
}

TEST_F(NavDataMeshTest, TheDebugTriangleMeshKeepsItsColoursAndWholeTriangles)
{
	NavDebugTriangleMesh_t& mesh =
		(*m_pNode->GetNavData()->m_pDebugTriangleMeshes)[m_pNode->GetNavData()->m_pDebugTriangleMeshes->AddToTail()];
	const NavDebugTriangleVertex_t vertices[3] = {
		{Vector(0, 0, 0), {1, 2, 3, 4}}, {Vector(5, 0, 0), {5, 6, 7, 8}}, {Vector(0, 5, 2), {9, 10, 11, 12}}};
	for (const NavDebugTriangleVertex_t& v : vertices)
		mesh.m_Vertices.AddToTail(v);
	for (int32 index : {0, 1, 2, 2, 1, 0, 1})
		mesh.m_Indices.AddToTail(index);
	CMapNavData::NavDebugTriangleMeshIndex = 0;
	m_pNode->BuildDebugTriangleMesh();
	EXPECT_EQ(Vertices(NAV_DEBUG_MESH_TRIANGLES),
		VertexBytes({{{0, 0, 0}, {1, 2, 3, 4}}, {{5, 0, 0}, {5, 6, 7, 8}}, {{0, 5, 2}, {9, 10, 11, 12}}}));
	// Seven indices: the seventh, no whole triangle, is dropped.
	EXPECT_EQ(Mesh(NAV_DEBUG_MESH_TRIANGLES).m_nIndexCount, 6);
	EXPECT_EQ(Indices(NAV_DEBUG_MESH_TRIANGLES), IndexBytes({0, 1, 2, 2, 1, 0}));
	EXPECT_EQ(Mesh(NAV_DEBUG_MESH_TRIANGLES).m_vMins, Vector(0, 0, 0));
	EXPECT_EQ(Mesh(NAV_DEBUG_MESH_TRIANGLES).m_vMaxs, Vector(5, 5, 2));
}

TEST_F(NavDataMeshTest, AnEmptyDataSetBuildsNothingDrawable)
{
	m_pNode->BuildAreaMesh();
	m_pNode->BuildEdgeMeshes();
	m_pNode->BuildConnectionMeshes();
	// The area mesh uploads one white zero vertex and one zero index and counts none.
	const NavDebugRenderMesh& areas = Mesh(NAV_DEBUG_MESH_AREAS);
	EXPECT_FALSE(areas.HasGeometry());
	EXPECT_EQ(Vertices(NAV_DEBUG_MESH_AREAS), VertexBytes({{{0, 0, 0}, {255, 255, 255, 255}}}));
	EXPECT_EQ(Indices(NAV_DEBUG_MESH_AREAS), IndexBytes({0}));
	EXPECT_EQ(areas.m_vMins, Vector(FLT_MAX, FLT_MAX, FLT_MAX));
	EXPECT_EQ(areas.m_vMaxs, Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX));
	for (int mesh = NAV_DEBUG_MESH_INTERNAL_EDGES; mesh < NAV_DEBUG_MESH_COUNT; ++mesh)
	{
		EXPECT_FALSE(Mesh(mesh).HasGeometry()) << mesh;
		EXPECT_EQ(Mesh(mesh).m_hVertexBuffer, RENDER_BUFFER_HANDLE_INVALID) << mesh;
	}
	// Stage builders with no polygons build nothing at all.
	m_pNode->BuildDebugStageAreaMesh(0);
	m_pNode->BuildDebugStageEdgeMesh(0);
	EXPECT_EQ(Mesh(NAV_DEBUG_MESH_STAGE_AREAS).m_hVertexBuffer, RENDER_BUFFER_HANDLE_INVALID);
}

TEST_F(NavDataMeshTest, ARenderPassRebuildsWhatTheDrawModeShowsAndReleasesWhatItReplaces)
{
	LoadMesh(navtest::MakeTwoSquareFile(36));
	NavDebugStage_t& stage = AddStage();
	NavDebugPolygon_t& polygon = stage.m_Polygons[stage.m_Polygons.AddToTail()];
	polygon.m_nVertexCount = 3;
	for (int i = 0; i < 3; ++i)
		polygon.m_Indices[i] = stage.m_Points.AddToTail(Vector(float(i), float(i % 2), 0.0f));
	// Only the pass of scene view kind 5 builds.
	rendertest::CTestDrawing otherPass(nullptr, 1);
	m_pNode->Render(&otherPass.Context());
	EXPECT_TRUE(m_pNode->AreMeshesDirty());
	EXPECT_EQ(Mesh(NAV_DEBUG_MESH_AREAS).m_hVertexBuffer, RENDER_BUFFER_HANDLE_INVALID);

	// Stage mode with the initial index -1: the unsigned test selects no stage.
	CMapNavData::NavDebugDrawMode = NAV_DEBUG_DRAW_STAGE;
	rendertest::CTestDrawing drawing(nullptr, 5);
	m_pNode->Render(&drawing.Context());
	EXPECT_FALSE(m_pNode->AreMeshesDirty());
	EXPECT_FALSE(m_pNode->AreDebugMeshesDirty());
	EXPECT_EQ(Mesh(NAV_DEBUG_MESH_AREAS).m_nVertexCount, 8);
	EXPECT_EQ(Mesh(NAV_DEBUG_MESH_STAGE_AREAS).m_hVertexBuffer, RENDER_BUFFER_HANDLE_INVALID);
	const RenderBufferHandle_t firstAreas = Mesh(NAV_DEBUG_MESH_AREAS).m_hVertexBuffer;

	// A change rebuilds: the earlier buffers go back to the device.
	CMapNavData::NavDebugStageIndex = 0;
	m_pNode->MarkNavDataChanged();
	m_pNode->Render(&drawing.Context());
	RenderBufferDesc_t desc;
	EXPECT_FALSE(Device()->GetBufferDesc(firstAreas, desc));
	EXPECT_EQ(Mesh(NAV_DEBUG_MESH_STAGE_AREAS).m_nVertexCount, 3);
	EXPECT_EQ(Mesh(NAV_DEBUG_MESH_STAGE_EDGES).m_nIndexCount, 6);
	const RenderBufferHandle_t stageAreas = Mesh(NAV_DEBUG_MESH_STAGE_AREAS).m_hVertexBuffer;

	// Triangle mode with no triangle mesh: the stage meshes are released and nothing takes their place.
	CMapNavData::NavDebugDrawMode = NAV_DEBUG_DRAW_TRIANGLES;
	CMapNavData::NavDebugTriangleMeshIndex = 0;
	m_pNode->MarkNavDataChanged();
	m_pNode->Render(&drawing.Context());
	EXPECT_FALSE(Device()->GetBufferDesc(stageAreas, desc));
	for (int mesh = NAV_DEBUG_MESH_STAGE_AREAS; mesh < NAV_DEBUG_MESH_COUNT; ++mesh)
		EXPECT_EQ(Mesh(mesh).m_hVertexBuffer, RENDER_BUFFER_HANDLE_INVALID) << mesh;

	// Destroying the node gives every buffer back.
	const RenderBufferHandle_t areas = Mesh(NAV_DEBUG_MESH_AREAS).m_hVertexBuffer;
	ASSERT_TRUE(Device()->GetBufferDesc(areas, desc));
	DestroyNode(m_pNode);
	m_pNode = nullptr;
	EXPECT_FALSE(Device()->GetBufferDesc(areas, desc));
}

TEST_F(NavDataMeshTest, ARenderPassDrawsTheModesMeshesAsContainersOfTheirBuffers)
{
	LoadMesh(navtest::MakeTwoSquareFile(36));
	NavDebugStage_t& stage = AddStage();
	NavDebugPolygon_t& polygon = stage.m_Polygons[stage.m_Polygons.AddToTail()];
	polygon.m_nVertexCount = 3;
	for (int i = 0; i < 3; ++i)
		polygon.m_Indices[i] = stage.m_Points.AddToTail(Vector(float(i), float(i % 2), 0.0f));
	NavDebugTriangleMesh_t& triangles =
		(*m_pNode->GetNavData()->m_pDebugTriangleMeshes)[m_pNode->GetNavData()->m_pDebugTriangleMeshes->AddToTail()];
	for (int i = 0; i < 3; ++i)
		triangles.m_Vertices.AddToTail(NavDebugTriangleVertex_t{Vector(float(i), 0, 1), {1, 2, 3, 4}});
	for (int32 index : {0, 1, 2})
		triangles.m_Indices.AddToTail(index);
	CMapNavData::NavDebugStageIndex = 0;
	CMapNavData::NavDebugTriangleMeshIndex = 0;
	CMapNavData::NavDebugShowInternal = true;
	CMapNavData::NavDebugMeshParameter = 0.25f;
	const Color& wire = GetEditorOptions().GetActiveColorScheme().m_Colors[EDITOR_COLOR_NAVMESH_WIREFRAME];
	const Color wireframe(wire.r(), wire.g(), wire.b(), 255);

	for (int mode : {NAV_DEBUG_DRAW_MESH, NAV_DEBUG_DRAW_STAGE, NAV_DEBUG_DRAW_TRIANGLES})
	{
		SCOPED_TRACE(mode);
		CMapNavData::NavDebugDrawMode = mode;
		m_pNode->MarkNavDataChanged();
		rendertest::CTestDrawing drawing(nullptr, 5);
		m_pNode->Render(&drawing.Context());
		NavDebugMeshDraw_t draws[5];
		const int count = GetNavDebugMeshDraws(draws);
		ASSERT_EQ(drawing.List().Count(), count);
		for (int i = 0; i < count; ++i)
		{
			const auto* container = dynamic_cast<CNavDebugMeshSceneObjectContainer*>(drawing.List().Get(i));
			ASSERT_NE(container, nullptr) << i;
			const NavDebugRenderMesh& mesh = Mesh(draws[i].m_nMesh);
			ASSERT_TRUE(mesh.HasGeometry()) << i;
			EXPECT_EQ(container->m_hVertexBuffer, mesh.m_hVertexBuffer) << i;
			EXPECT_EQ(container->m_hIndexBuffer, mesh.m_hIndexBuffer) << i;
			EXPECT_EQ(container->m_nVertexCount, mesh.m_nVertexCount) << i;
			EXPECT_EQ(container->m_nIndexCount, mesh.m_nIndexCount) << i;
			EXPECT_EQ(container->m_vMins, mesh.m_vMins) << i;
			EXPECT_EQ(container->m_vMaxs, mesh.m_vMaxs) << i;
			EXPECT_EQ(container->m_nLayer, 2) << i;
			EXPECT_EQ(container->m_nRenderMode, draws[i].m_nRenderMode) << i;
			EXPECT_EQ(container->m_flLineThickness, draws[i].m_flLineThickness) << i;
			EXPECT_EQ(container->m_nFlags, draws[i].m_nContainerFlags) << i;
			EXPECT_EQ(container->m_TintColor, draws[i].m_bWireframeTint ? wireframe : Color(255, 255, 255, 255)) << i;
			EXPECT_EQ(container->m_flTintStrength, draws[i].m_bWireframeTint ? 1.0f : 0.0f) << i;
			EXPECT_EQ(container->m_flRenderScalar, 0.25f) << i;
		}
		// Every draw leaves the context as it found it.
		EXPECT_EQ(drawing->GetLayer(), 0);
		EXPECT_EQ(drawing->GetRenderModeDepth(), 1);
		EXPECT_EQ(drawing->GetLineThickness(), 0.0f);
	}
}

TEST_F(NavDataMeshTest, AnEmptyDataSetDrawsNothingInAnyMode)
{
	CMapNavData::NavDebugStageIndex = 0;
	CMapNavData::NavDebugTriangleMeshIndex = 0;
	CMapNavData::NavDebugShowInternal = true;
	for (int mode : {NAV_DEBUG_DRAW_MESH, NAV_DEBUG_DRAW_STAGE, NAV_DEBUG_DRAW_TRIANGLES})
	{
		CMapNavData::NavDebugDrawMode = mode;
		m_pNode->MarkNavDataChanged();
		rendertest::CTestDrawing drawing(nullptr, 5);
		m_pNode->Render(&drawing.Context());
		EXPECT_EQ(drawing.List().Count(), 0) << mode;
	}
}

TEST_F(NavDataMeshTest, TheDocumentsViewDrawsTheNodesMeshesIntoItsBinding)
{
	LoadMesh(navtest::MakeTwoSquareFile(36));
	rendertest::CTestToolView view(m_pDoc->GetRenderableWorld());
	// Navigation data shows only in a game with its feature, and there only while one of its display switches is on
	// (both are off in a new document).
	CEditorGameConfig* config = GetActiveGameConfig();
	const int32 featureSet = config->m_nGameFeatureSet;
	config->m_nGameFeatureSet = 3;
	ASSERT_TRUE(config->IsFeatureSetEnabled(216));
	m_pDoc->RefreshNodeState(m_pNode);
	EXPECT_FALSE(m_pNode->IsVisible());
	m_pDoc->SetDisplaySwitch(1, true);
	m_pDoc->RefreshNodeState(m_pNode);
	config->m_nGameFeatureSet = featureSet;
	ASSERT_TRUE(m_pNode->IsVisible());
	m_pNode->MarkNavDataChanged();
	view.Update();
	// Mode 0 at the initial settings: areas, external edges, external arrows.
	CUtlVector<IToolSceneObjectContainer*> containers;
	m_pNode->GetToolRenderable().CollectContainers(containers);
	std::vector<RenderBufferHandle_t> drawn;
	for (IToolSceneObjectContainer* container : containers)
	{
		if (const auto* mesh = dynamic_cast<CNavDebugMeshSceneObjectContainer*>(container))
			drawn.push_back(mesh->m_hVertexBuffer);
	}
	EXPECT_EQ(drawn, std::vector<RenderBufferHandle_t>({Mesh(NAV_DEBUG_MESH_AREAS).m_hVertexBuffer,
						 Mesh(NAV_DEBUG_MESH_EXTERNAL_EDGES).m_hVertexBuffer,
						 Mesh(NAV_DEBUG_MESH_EXTERNAL_CONNECTIONS).m_hVertexBuffer}));
	EXPECT_NE(Mesh(NAV_DEBUG_MESH_AREAS).m_hVertexBuffer, RENDER_BUFFER_HANDLE_INVALID);
	m_pNode->GetToolRenderable().ReleaseAllContainers();
}
