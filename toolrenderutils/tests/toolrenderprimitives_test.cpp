// The immediate primitives: how many vertices each emits and of which kind, the vertices of the shapes whose layout
// matters to their users, handle shapes, text, thick lines in perspective views, the camera conversions, and arrays
// sized by a caller's count that must not overflow a small stack.
#include <toolrenderutils/toolrendercontext.h>

#include <toolrenderutils/renderablecontainerlist.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/textsceneobject.h>
#include <toolrenderutils/viewcameraqueries.h>

#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
using rendertest::CTestDrawing;
using rendertest::CTestRenderHost;
using rendertest::VertexListsOf;
using rendertest::VerticesOf;

const Color kRed(255, 0, 0, 255);
const Color kGreen(0, 255, 0, 255);

class ToolPrimitivesTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ShutdownToolRenderResources();
		InitToolRenderResources();
	}
	void TearDown() override { ShutdownToolRenderResources(); }

	// Vertices of every list of the type drawn so far.
	int CountVertices(CTestDrawing& drawing, int primitiveType)
	{
		return int(VerticesOf(VertexListsOf(drawing.List(), primitiveType)).size());
	}

	rendertest::CScopedRenderServices m_Services;
	CTestRenderHost m_Host;
};

struct CountCase_t
{
	const char* m_pName;
	std::function<void(CToolRenderContext&)> m_Draw;
	int m_nLines;
	int m_nTriangles;
	int m_nPoints;
};

Vector V(float x, float y, float z)
{
	return Vector(x, y, z);
}

float Distance(const Vector& a, const Vector& b)
{
	return (a - b).Length();
}

TEST_F(ToolPrimitivesTest, EachPrimitiveEmitsItsCountOfVertices)
{
	const Vector path[3] = {V(0, 0, 0), V(10, 0, 0), V(10, 10, 0)};
	const Vector square[4] = {V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0)};
	ColoredVertex_t vertices[5];
	// Vertex counts per list kind, from the shapes' definitions: a line is 2 vertices, a triangle 3.
	const CountCase_t cases[] = {
		{"line", [](CToolRenderContext& c) { c.DrawLine(V(0, 0, 0), V(1, 0, 0)); }, 2, 0, 0},
		{"line coloured", [](CToolRenderContext& c) { c.DrawLineColored(V(0, 0, 0), V(1, 0, 0), kRed); }, 2, 0, 0},
		{"line two colours", [](CToolRenderContext& c) { c.DrawLineTwoColors(V(0, 0, 0), V(1, 0, 0), kRed, kGreen); },
			2, 0, 0},
		{"polyline of 4", [&](CToolRenderContext& c) { c.DrawPolyline(4, square, nullptr, false); }, 6, 0, 0},
		{"closed polyline of 4", [&](CToolRenderContext& c) { c.DrawPolyline(4, square, nullptr, true); }, 8, 0, 0},
		{"closed polyline of 2", [&](CToolRenderContext& c) { c.DrawPolyline(2, square, nullptr, true); }, 4, 0, 0},
		{"polyline of 1", [&](CToolRenderContext& c) { c.DrawPolyline(1, square, nullptr, true); }, 0, 0, 0},
		{"box: 12 edges", [](CToolRenderContext& c) { c.DrawBox(V(0, 0, 0), V(1, 2, 3)); }, 24, 0, 0},
		{"quad outline", [&](CToolRenderContext& c) { c.DrawQuadOutline(square[0], square[1], square[2], square[3], kRed); },
			8, 0, 0},
		{"arc outline, 8 steps and 2 radii",
			[](CToolRenderContext& c) { c.DrawArc(V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 5, 8, 0, 90, kRed, true, 0); },
			20, 0, 0},
		{"arc outline, 0 segments is one step",
			[](CToolRenderContext& c) { c.DrawArc(V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 5, 0, 0, 90, kRed, true, 0); },
			6, 0, 0},
		{"filled arc, front",
			[](CToolRenderContext& c) { c.DrawArc(V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 5, 8, 0, 90, kRed, false, 0); },
			0, 24, 0},
		{"filled arc, both sides",
			[](CToolRenderContext& c) { c.DrawArc(V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 5, 8, 0, 90, kRed, false, 1); },
			0, 48, 0},
		{"filled arc, face mode 3",
			[](CToolRenderContext& c) { c.DrawArc(V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 5, 8, 0, 90, kRed, false, 3); },
			0, 0, 0},
		{"thick line: quad and two caps of 12",
			[](CToolRenderContext& c) { c.DrawThickLine(V(100, 0, 0), V(100, 10, 0), 2, false, kRed, 0); }, 0, 78, 0},
		{"thick line of width 0: no caps",
			[](CToolRenderContext& c) { c.DrawThickLine(V(100, 0, 0), V(100, 10, 0), 0, false, kRed, 0); }, 0, 6, 0},
		{"thick box", [](CToolRenderContext& c) { c.DrawThickBox(V(100, 0, 0), V(110, 10, 10), 2, false, 0); }, 0,
			12 * 78, 0},
		{"2D rectangle", [](CToolRenderContext& c) { c.DrawRect2D(Vector2D(0, 0), Vector2D(4, 3), kRed); }, 0, 6, 0},
		{"quad", [&](CToolRenderContext& c) { c.DrawQuad(square[0], square[1], square[2], square[3], kRed, false); },
			0, 6, 0},
		{"quad, both sides",
			[&](CToolRenderContext& c) { c.DrawQuad(square[0], square[1], square[2], square[3], kRed, true); }, 0, 12,
			0},
		{"quad of vertices", [&](CToolRenderContext& c) { c.DrawQuadVertices(vertices); }, 0, 6, 0},
		{"triangle", [&](CToolRenderContext& c) { c.DrawTriangle(square[0], square[1], square[2], kRed); }, 0, 3, 0},
		{"sided triangle, front", [&](CToolRenderContext& c) { c.DrawTriangleSided(vertices, 0); }, 0, 3, 0},
		{"sided triangle, both", [&](CToolRenderContext& c) { c.DrawTriangleSided(vertices, 1); }, 0, 6, 0},
		{"sided triangle, back", [&](CToolRenderContext& c) { c.DrawTriangleSided(vertices, 2); }, 0, 3, 0},
		{"sided triangle, face mode 3", [&](CToolRenderContext& c) { c.DrawTriangleSided(vertices, 3); }, 0, 0, 0},
		{"triangle vertices as given", [&](CToolRenderContext& c) { c.DrawTriangleVertices(vertices, 5); }, 0, 5, 0},
		{"no triangle vertices", [&](CToolRenderContext& c) { c.DrawTriangleVertices(vertices, 0); }, 0, 0, 0},
		{"filled box", [](CToolRenderContext& c) { c.DrawFilledBox(V(0, 0, 0), V(1, 1, 1), false); }, 0, 36, 0},
		{"filled box, both sides", [](CToolRenderContext& c) { c.DrawFilledBox(V(0, 0, 0), V(1, 1, 1), true); }, 0, 72,
			0},
		{"shaded box", [](CToolRenderContext& c) { c.DrawShadedBox(V(0, 0, 0), V(1, 1, 1), kRed); }, 0, 36, 0},
		{"cone of 6", [](CToolRenderContext& c) { c.DrawCone(V(0, 0, 0), V(0, 0, 5), 2, 6, kRed, kGreen, 0, 0); }, 0,
			18, 0},
		{"cone of 6 with its cap: a fan of 4",
			[](CToolRenderContext& c) { c.DrawCone(V(0, 0, 0), V(0, 0, 5), 2, 6, kRed, kGreen, 1, 0); }, 0, 30, 0},
		{"cone of 2 segments", [](CToolRenderContext& c) { c.DrawCone(V(0, 0, 0), V(0, 0, 5), 2, 2, kRed, kGreen, 1, 0); },
			0, 0, 0},
		{"cone, face mode 3", [](CToolRenderContext& c) { c.DrawCone(V(0, 0, 0), V(0, 0, 5), 2, 6, kRed, kGreen, 1, 3); },
			0, 0, 0},
		{"sphere of 5 slices, 4 stacks: 12 cells", [](CToolRenderContext& c) { c.DrawSphere(V(0, 0, 0), 3, 5, 4, kRed); },
			0, 72, 0},
		{"wire sphere of 6 slices, 4 stacks: 3 rings of 13 lines",
			[](CToolRenderContext& c) { c.DrawWireSphere(V(0, 0, 0), 3, 6, 4, kRed); }, 78, 0, 0},
		{"tube of 3 points and 5 sides", [&](CToolRenderContext& c) { c.DrawTube(3, path, 1, 2, 5, nullptr); }, 0, 60,
			0},
		{"tube of 2 sides", [&](CToolRenderContext& c) { c.DrawTube(3, path, 1, 2, 2, nullptr); }, 0, 0, 0},
		{"tube of 1 point", [&](CToolRenderContext& c) { c.DrawTube(1, path, 1, 2, 5, nullptr); }, 0, 0, 0},
		{"screen-aligned quad", [](CToolRenderContext& c) { c.DrawScreenAlignedQuad(V(100, 0, 0), 8, 8, kRed, false); },
			0, 6, 0},
		{"screen-aligned quad, both sides",
			[](CToolRenderContext& c) { c.DrawScreenAlignedQuad(V(100, 0, 0), 8, 8, kRed, true); }, 0, 12, 0},
		{"point", [](CToolRenderContext& c) { c.DrawPoint(V(1, 2, 3), kRed); }, 0, 0, 1},
		{"shape: its point and its pickable square",
			[](CToolRenderContext& c) { c.DrawShape(4, 3, kRed, V(100, 0, 0), 0, 0, 0); }, 0, 12, 1},
		{"handle", [](CToolRenderContext& c) { c.DrawHandle(V(100, 0, 0), V(0, 0, 1), 1, 0, 0, 0); }, 0, 12, 1},
	};
	for (const CountCase_t& row : cases)
	{
		SCOPED_TRACE(row.m_pName);
		CTestDrawing drawing(&m_Host);
		row.m_Draw(drawing.Context());
		EXPECT_EQ(CountVertices(drawing, RENDER_PRIM_LINES), row.m_nLines);
		EXPECT_EQ(CountVertices(drawing, RENDER_PRIM_TRIANGLES), row.m_nTriangles);
		EXPECT_EQ(CountVertices(drawing, RENDER_PRIM_POINTS), row.m_nPoints);
		// Every primitive leaves the stacks as it found them.
		EXPECT_EQ(drawing->GetRenderModeDepth(), 1);
		EXPECT_EQ(drawing->GetTransformDepth(), 1);
	}
}

TEST_F(ToolPrimitivesTest, LineVerticesCarryTheSegmentStartAndTheBoxItsThickness)
{
	CTestDrawing drawing(&m_Host);
	drawing->SetColor(0xFF0000FFu);
	const Vector points[2] = {V(1, 0, 0), V(2, 0, 0)};
	const Vector normal = V(0, 1, 0);
	// Closed with two points: last to first, then first to last.
	drawing->DrawPolyline(2, points, &normal, true);
	std::vector<ColoredVertex_t> v = VerticesOf(VertexListsOf(drawing.List(), RENDER_PRIM_LINES));
	ASSERT_EQ(v.size(), 4u);
	const Vector expectedPositions[4] = {V(2, 0, 0), V(1, 0, 0), V(1, 0, 0), V(2, 0, 0)};
	const Vector expectedTexCoords[4] = {V(2, 0, 0), V(2, 0, 0), V(1, 0, 0), V(1, 0, 0)};
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_EQ(v[i].m_vPosition, expectedPositions[i]) << i;
		EXPECT_EQ(v[i].m_vTexCoord, expectedTexCoords[i]) << i;
		EXPECT_EQ(v[i].m_vNormal, normal) << i;
		EXPECT_EQ(v[i].m_vTangent, Vector4D(1, 0, 0, 1)) << i;
		EXPECT_EQ(rendertest::ColorOf(v[i]), 0xFF0000FFu) << i;
	}

	// A box's 12 edges: 4 at z = mins.z, 4 at z = maxs.z, 4 vertical; with a thickness every texcoord holds it.
	drawing.Reset();
	drawing->DrawBox(V(0, 0, 0), V(1, 2, 3));
	drawing->SetLineThickness(2.5f);
	drawing->DrawBox(V(0, 0, 0), V(1, 2, 3));
	const std::vector<CVertexListSceneObject*> lists = VertexListsOf(drawing.List(), RENDER_PRIM_LINES);
	ASSERT_EQ(lists.size(), 2u) << "the thickness is part of the list's key";
	const std::vector<ColoredVertex_t> hairline = VerticesOf(lists[0]);
	const std::vector<ColoredVertex_t> thick = VerticesOf(lists[1]);
	ASSERT_EQ(hairline.size(), 24u);
	ASSERT_EQ(thick.size(), 24u);
	const Vector edges[12][2] = {
		{V(0, 0, 0), V(1, 0, 0)}, {V(1, 0, 0), V(1, 2, 0)}, {V(1, 2, 0), V(0, 2, 0)}, {V(0, 2, 0), V(0, 0, 0)},
		{V(0, 0, 3), V(1, 0, 3)}, {V(1, 0, 3), V(1, 2, 3)}, {V(1, 2, 3), V(0, 2, 3)}, {V(0, 2, 3), V(0, 0, 3)},
		{V(0, 0, 0), V(0, 0, 3)}, {V(1, 0, 0), V(1, 0, 3)}, {V(1, 2, 0), V(1, 2, 3)}, {V(0, 2, 0), V(0, 2, 3)},
	};
	for (int e = 0; e < 12; ++e)
	{
		EXPECT_EQ(hairline[2 * e].m_vPosition, edges[e][0]) << e;
		EXPECT_EQ(hairline[2 * e + 1].m_vPosition, edges[e][1]) << e;
		EXPECT_EQ(hairline[2 * e + 1].m_vTexCoord, edges[e][0]) << e;
		EXPECT_EQ(thick[2 * e].m_vTexCoord, V(2.5f, 0, 0)) << e;
		EXPECT_EQ(thick[2 * e + 1].m_vTexCoord, V(2.5f, 0, 0)) << e;
	}
}

TEST_F(ToolPrimitivesTest, ArcsConesAndShadedBoxesFollowTheirDefinitions)
{
	CTestDrawing drawing(&m_Host);
	// A full outline of 4 steps: the two radii end on the same point, so one radius shows twice.
	drawing->DrawArc(V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 2, 4, 0, 360, kRed, true, 0);
	std::vector<ColoredVertex_t> v = VerticesOf(VertexListsOf(drawing.List(), RENDER_PRIM_LINES));
	ASSERT_EQ(v.size(), 12u);
	const Vector rim[5] = {V(2, 0, 0), V(0, 2, 0), V(-2, 0, 0), V(0, -2, 0), V(2, 0, 0)};
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_NEAR(Distance(v[2 * i].m_vPosition, rim[i]), 0.0f, 1e-5f) << i;
		EXPECT_NEAR(Distance(v[2 * i + 1].m_vPosition, rim[i + 1]), 0.0f, 1e-5f) << i;
	}
	EXPECT_EQ(v[8].m_vPosition, V(0, 0, 0));
	EXPECT_NEAR(Distance(v[9].m_vPosition, V(2, 0, 0)), 0.0f, 1e-5f);
	EXPECT_EQ(v[10].m_vPosition, V(0, 0, 0));
	EXPECT_NEAR(Distance(v[11].m_vPosition, V(2, 0, 0)), 0.0f, 1e-5f);

	// A cone of 4 around +z: ring points at quarter turns, the apex in its own colour.
	drawing.Reset();
	drawing->DrawCone(V(0, 0, 0), V(0, 0, 4), 1, 4, kRed, kGreen, 0, 0);
	v = VerticesOf(VertexListsOf(drawing.List(), RENDER_PRIM_TRIANGLES));
	ASSERT_EQ(v.size(), 12u);
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_EQ(v[3 * i + 1].m_vPosition, V(0, 0, 4)) << i;
		EXPECT_EQ(rendertest::ColorOf(v[3 * i + 1]), kGreen.GetRawColor()) << i;
		EXPECT_EQ(rendertest::ColorOf(v[3 * i]), kRed.GetRawColor()) << i;
		EXPECT_NEAR(v[3 * i].m_vPosition.Length(), 1.0f, 1e-5f) << i;
		EXPECT_FLOAT_EQ(v[3 * i].m_vPosition.z, 0.0f) << i;
		// Each side closes on the next ring point, the last on the first.
		EXPECT_NEAR(Distance(v[3 * i + 2].m_vPosition, v[3 * ((i + 1) % 4)].m_vPosition), 0.0f, 1e-6f) << i;
	}
	EXPECT_NEAR(v[0].m_vPosition.Dot(v[3].m_vPosition), 0.0f, 1e-5f) << "a quarter turn apart";

	// Mode 12 shades each face by its normal (0.35 x dot(n, (1, 2, 3) / sqrt 14) + 0.65); mode 5 keeps the colour.
	const float length = std::sqrt(14.0f);
	const float shades[6] = {0.65f - 0.35f / length, 0.65f - 0.35f * 2 / length, 0.65f + 0.35f / length,
		0.65f + 0.35f * 2 / length, 0.65f + 0.35f * 3 / length, 0.65f - 0.35f * 3 / length};
	const Color base(200, 100, 50, 77);
	for (int mode : {12, 5})
	{
		SCOPED_TRACE(mode);
		drawing.Reset();
		ASSERT_TRUE(drawing->PushRenderMode(mode));
		drawing->DrawShadedBox(V(0, 0, 0), V(1, 1, 1), base);
		v = VerticesOf(VertexListsOf(drawing.List(), RENDER_PRIM_TRIANGLES));
		ASSERT_EQ(v.size(), 36u);
		for (int f = 0; f < 6; ++f)
		{
			const float shade = mode == 12 ? shades[f] : 1.0f;
			EXPECT_EQ(v[6 * f].m_Color[0], uint8(200 * shade)) << f;
			EXPECT_EQ(v[6 * f].m_Color[1], uint8(100 * shade)) << f;
			EXPECT_EQ(v[6 * f].m_Color[2], uint8(50 * shade)) << f;
			EXPECT_EQ(v[6 * f].m_Color[3], 77) << f;
		}
		// The colour of the last face (z = min) stays set.
		EXPECT_EQ(drawing->GetColorBytes()[0], v[35].m_Color[0]);
		EXPECT_EQ(drawing->GetColorBytes()[3], 77);
	}
	// Face x = min is (0, 2, 3, 1) drawn as (0, 3, 2) and (0, 1, 3) in corner numbering: corner 2 is (0, 1, 0).
	EXPECT_EQ(v[0].m_vPosition, V(0, 0, 0));
	EXPECT_EQ(v[1].m_vPosition, V(0, 1, 1));
	EXPECT_EQ(v[2].m_vPosition, V(0, 1, 0));
	EXPECT_EQ(v[4].m_vPosition, V(0, 0, 1));
}

TEST_F(ToolPrimitivesTest, ShadesBeyondTheByteRangeHoldAtItsEnds)
{
	// A cone whose axis overflows to an infinite length has an infinite cap normal: its shaded bytes hold at 0 or 255,
	// and a byte of 0 (whose product is no number) stays 0.
	CTestDrawing drawing(&m_Host);
	const struct
	{
		float baseZ, apexZ;
		Color want;
	} cases[] = {
		{-3e38f, 3e38f, Color(0, 0, 0, 255)},
		{3e38f, -3e38f, Color(255, 0, 0, 255)},
	};
	for (const auto& c : cases)
	{
		drawing.Reset();
		drawing->DrawCone(V(0, 0, c.baseZ), V(0, 0, c.apexZ), 1, 4, kRed, kGreen, 1, 0);
		const std::vector<ColoredVertex_t> v = VerticesOf(VertexListsOf(drawing.List(), RENDER_PRIM_TRIANGLES));
		ASSERT_EQ(v.size(), 18u) << c.baseZ;
		for (std::size_t i = 12; i < v.size(); ++i)
			EXPECT_EQ(rendertest::ColorOf(v[i]), c.want.GetRawColor()) << c.baseZ << " " << i;
	}
}

TEST(ToolShadeByte, TruncatesInRangeAndHoldsAtTheEndsOutside)
{
	const float inf = INFINITY;
	const struct
	{
		uint8 byte;
		float shade;
		int want;
	} cases[] = {
		{200, 0.5f, 100}, {10, 0.99f, 9}, {255, 1.0f, 255}, {100, 2.6f, 255}, {100, -0.5f, 0},
		{100, inf, 255},  {100, -inf, 0}, {0, inf, 0},      {100, std::nanf(""), 0},
	};
	for (const auto& c : cases)
		EXPECT_EQ(CToolRenderContext::ShadeByte(c.byte, c.shade), c.want) << int(c.byte) << " x " << c.shade;
}

TEST_F(ToolPrimitivesTest, TheSameLineInTwoModesMakesTwoLists)
{
	CTestDrawing drawing(&m_Host);
	for (int mode : {3, 5})
	{
		ASSERT_TRUE(drawing->PushRenderMode(mode));
		drawing->DrawLine(V(0, 0, 0), V(1, 0, 0));
		drawing->PopRenderMode();
	}
	const std::vector<CVertexListSceneObject*> lists = VertexListsOf(drawing.List(), RENDER_PRIM_LINES);
	ASSERT_EQ(lists.size(), 2u);
	EXPECT_NE(lists[0]->GetSharedRenderParams(), lists[1]->GetSharedRenderParams());
}

TEST_F(ToolPrimitivesTest, HandleShapesOutsideOneToEightDrawNothing)
{
	for (int shape : {-5, -1, 0, 9, 1000})
	{
		SCOPED_TRACE(shape);
		CTestDrawing drawing(&m_Host);
		drawing->SetHandleStyle(4, shape);
		drawing->DrawHandle(V(100, 0, 0), V(0, 0, 1), 1, 0, 0, 0);
		drawing->DrawShape(4, shape, kRed, V(100, 0, 0), 0, 0, 0);
		EXPECT_EQ(drawing.List().Count(), 0) << "no list, no selection square";
	}
	for (int shape : {1, 8})
	{
		SCOPED_TRACE(shape);
		CTestDrawing drawing(&m_Host);
		drawing->DrawShape(4, shape, kRed, V(100, 0, 0), 0, 0, 0);
		const std::vector<CVertexListSceneObject*> points = VertexListsOf(drawing.List(), RENDER_PRIM_POINTS);
		ASSERT_EQ(points.size(), 1u);
		ToolMaterialChoice expected;
		GetHandleShapeMaterial(expected, shape, false, false, false);
		EXPECT_EQ(points[0]->GetMaterial(), expected.m_hMaterial);
		EXPECT_EQ(points[0]->GetSharedRenderParams(), expected.m_pRenderParams);
	}
}

TEST_F(ToolPrimitivesTest, HandlesInTheScreenSpaceViewHaveNoSquareAndNoScreenOffset)
{
	m_Host.SetOrthographic(V(-100, 0, 0), 0.5f, 640, 480);
	ToolHandleRecord_t record;
	record.m_flSize = 3.0f;
	record.m_nShape = 2;
	record.m_vPosition = V(0, 0, 0);
	record.m_vScreenOffset = Vector2D(4, 2);
	record.m_vDirection = V(0, 1, 0);
	record.m_flDirectionW = 0.25f;
	{
		CTestDrawing drawing(&m_Host, TOOL_SCENE_VIEW_SCREEN_SPACE);
		drawing->DrawHandleRecord(record);
		EXPECT_EQ(VertexListsOf(drawing.List(), RENDER_PRIM_TRIANGLES).size(), 0u);
		const std::vector<ColoredVertex_t> v = VerticesOf(VertexListsOf(drawing.List(), RENDER_PRIM_POINTS));
		ASSERT_EQ(v.size(), 1u);
		EXPECT_EQ(v[0].m_vPosition, V(0, 0, 0));
		EXPECT_EQ(v[0].m_vTexCoord, V(6, 6, 6));
		EXPECT_EQ(v[0].m_vTangent, Vector4D(0, 1, 0, 0.25f));
	}
	// In the main view the offset moves it along the screen axes (right is -y, up is +z), half a unit a pixel.
	CTestDrawing drawing(&m_Host, TOOL_SCENE_VIEW_MAIN);
	drawing->DrawHandleRecord(record);
	const std::vector<ColoredVertex_t> v = VerticesOf(VertexListsOf(drawing.List(), RENDER_PRIM_POINTS));
	ASSERT_EQ(v.size(), 1u);
	EXPECT_EQ(v[0].m_vPosition, V(0, -2, 1));
	const std::vector<CVertexListSceneObject*> squares = VertexListsOf(drawing.List(), RENDER_PRIM_TRIANGLES);
	ASSERT_EQ(squares.size(), 1u);
	EXPECT_TRUE(squares[0]->IsSelectionProxy());
	const std::vector<ColoredVertex_t> q = VerticesOf(squares[0]);
	ASSERT_EQ(q.size(), 12u);
	// 6 pixels wide: 1.5 units either side of the moved point.
	const Vector corners[4] = {V(0, -0.5f, -0.5f), V(0, -3.5f, -0.5f), V(0, -3.5f, 2.5f), V(0, -0.5f, 2.5f)};
	const int order[6] = {0, 1, 2, 0, 2, 3};
	for (int i = 0; i < 6; ++i)
	{
		EXPECT_EQ(q[i].m_vPosition, corners[order[i]]) << i;
		EXPECT_EQ(rendertest::ColorOf(q[i]), 0xFF00FF00u) << i;
	}
}

TEST_F(ToolPrimitivesTest, TextNeedsAHostAndGoesToTheOverlayLayer)
{
	{
		CTestDrawing drawing(nullptr);
		drawing->DrawScreenText("nothing", Vector2D(1, 2), kRed);
		drawing->DrawWorldText("nothing", V(0, 0, 0), 0, 0, kRed, 1);
		EXPECT_EQ(drawing.List().Count(), 0);
	}
	m_Host.m_nTextStyle = 6;
	for (int kind : {TOOL_SCENE_VIEW_MAIN, TOOL_SCENE_VIEW_SCREEN_SPACE})
	{
		SCOPED_TRACE(kind);
		CTestDrawing drawing(&m_Host, kind);
		drawing->DrawScreenText("label", Vector2D(10, 20), Color(1, 2, 3, 4));
		const std::vector<CTextSceneObject*> texts = rendertest::TextsOf(drawing.List());
		ASSERT_EQ(texts.size(), 1u);
		EXPECT_STREQ(texts[0]->GetText(), "label");
		EXPECT_EQ(texts[0]->GetParams().m_vOrigin[0], 10.0f);
		EXPECT_EQ(texts[0]->GetParams().m_vOrigin[1], 20.0f);
		EXPECT_EQ(texts[0]->GetParams().m_nStyle, 6);
		const uint8 colour[4] = {1, 2, 3, 4};
		EXPECT_EQ(std::memcmp(texts[0]->GetParams().m_Color, colour, 4), 0);
		EXPECT_EQ(std::memcmp(texts[0]->GetParams().m_Color2, colour, 4), 0);
		uint32 expectedLayer = 0;
		GetToolLayerToken(expectedLayer, kind == TOOL_SCENE_VIEW_SCREEN_SPACE ? 14 : 10);
		EXPECT_EQ(texts[0]->m_nLayerToken, expectedLayer);
	}
}

TEST_F(ToolPrimitivesTest, ThickLinesClipToTheFrustumAndSizeInPixels)
{
	// Perspective from the origin along +x, 90 degrees across 640 pixels: at 100 units a pixel spans 100 / 320.
	CTestDrawing drawing(&m_Host);
	// 64 pixels wide: 32 pixels, 10 units, either side; the ribbon faces the eye, so it spreads along z.
	drawing->DrawThickLine(V(100, -10, 0), V(100, 10, 0), 64, true, kRed, 0);
	std::vector<ColoredVertex_t> v = VerticesOf(VertexListsOf(drawing.List(), RENDER_PRIM_TRIANGLES));
	ASSERT_EQ(v.size(), 78u);
	const Vector quad[6] = {V(100, -10, 10), V(100, 10, 10), V(100, 10, -10), V(100, -10, 10), V(100, 10, -10),
		V(100, -10, -10)};
	for (int i = 0; i < 6; ++i)
		EXPECT_NEAR(Distance(v[i].m_vPosition, quad[i]), 0.0f, 1e-3f) << i;
	// Between the rays 32 pixels either side, 100 units along each: 2 x 100 x 0.1 / sqrt(1.01).
	EXPECT_NEAR(GetWorldSizeOfPixels(&m_Host, V(100, 0, 0), 64), 19.90074f, 1e-3f);

	// A line that leaves the view on the right (y = -x at 90 degrees) is cut there; its other end stays.
	drawing.Reset();
	drawing->DrawThickLine(V(50, -100, 0), V(50, 20, 0), 2, false, kRed, 0);
	v = VerticesOf(VertexListsOf(drawing.List(), RENDER_PRIM_TRIANGLES));
	ASSERT_EQ(v.size(), 78u);
	// Side vector of the clipped ends: (mid - eye) x (end - start) = (50, -15, 0) x (0, 70, 0), along +z.
	EXPECT_NEAR(Distance(v[0].m_vPosition, V(50, -50, 1)), 0.0f, 1e-3f);
	EXPECT_NEAR(Distance(v[1].m_vPosition, V(50, 20, 1)), 0.0f, 1e-4f);
	EXPECT_NEAR(Distance(v[2].m_vPosition, V(50, 20, -1)), 0.0f, 1e-4f);

	Vector a, b;
	EXPECT_FALSE(ClipSegmentToViewFrustum(m_Host.m_Camera, V(-10, 0, 0), V(-5, 0, 0), a, b)) << "wholly behind";
}

// Runs the call on a thread whose stack is only a fraction of what the arrays of the call would take.
void RunOnSmallStack(const std::function<void()>& call)
{
	pthread_attr_t attributes;
	pthread_attr_init(&attributes);
	pthread_attr_setstacksize(&attributes, 256 * 1024);
	pthread_t thread;
	auto body = [](void* arg) -> void* {
		(*static_cast<const std::function<void()>*>(arg))();
		return nullptr;
	};
	ASSERT_EQ(pthread_create(&thread, &attributes, body, const_cast<std::function<void()>*>(&call)), 0);
	pthread_join(thread, nullptr);
	pthread_attr_destroy(&attributes);
}

TEST_F(ToolPrimitivesTest, LargeSegmentCountsDoNotOverflowTheStack)
{
	// Each array below would need a megabyte or more on a 256 KB stack.
	constexpr int kSegments = 120000;
	constexpr int kGrid = 260;
	CTestDrawing drawing(&m_Host);
	CToolRenderContext& context = drawing.Context();
	RunOnSmallStack([&] {
		context.DrawArc(V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 10, kSegments, 0, 360, kRed, true, 0);
		context.DrawCone(V(0, 0, 0), V(0, 0, 5), 2, kSegments, kRed, kGreen, 0, 0);
		context.DrawSphere(V(0, 0, 0), 3, kGrid, kGrid, kRed);
	});
	EXPECT_EQ(CountVertices(drawing, RENDER_PRIM_LINES), 2 * kSegments + 4);
	EXPECT_EQ(CountVertices(drawing, RENDER_PRIM_TRIANGLES), 3 * kSegments + 6 * (kGrid - 1) * (kGrid - 1));
}

TEST(ToolCameraQueries, SegmentsClipPlaneByPlane)
{
	const ToolClipPlane_t planes[2] = {{V(1, 0, 0), 0.0f}, {V(-1, 0, 0), -10.0f}};
	Vector a, b;
	ASSERT_TRUE(ClipSegmentToPlanes(planes, 2, V(-5, 0, 0), V(20, 0, 0), a, b));
	EXPECT_EQ(a, V(0, 0, 0));
	EXPECT_EQ(b, V(10, 0, 0));
	ASSERT_TRUE(ClipSegmentToPlanes(planes, 2, V(2, 0, 0), V(3, 0, 0), a, b));
	EXPECT_EQ(a, V(2, 0, 0));
	EXPECT_EQ(b, V(3, 0, 0));
	EXPECT_FALSE(ClipSegmentToPlanes(planes, 2, V(-5, 0, 0), V(-1, 0, 0), a, b));
	// Parallel to a plane and inside it: kept.
	ASSERT_TRUE(ClipSegmentToPlanes(planes, 1, V(0, -1, 0), V(0, 1, 0), a, b));
	EXPECT_EQ(b, V(0, 1, 0));
}
} // namespace

namespace filledshapevalues
{
Vector Cross(const Vector& a, const Vector& b)
{
	return Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
} // namespace filledshapevalues

TEST_F(ToolPrimitivesTest, FilledShapesWriteTheirPositionsNormalsAndWindings)
{
	CTestDrawing drawing(&m_Host);
	// A tube along +x of 4 sides, radius 1 to 3: every ring vertex lies at its ring's radius around its path point,
	// its normal points out from the path, texcoords run j / (k - 1) and i / (n - 1), the tangent is direction x normal.
	const Vector path[3] = {V(0, 0, 0), V(5, 0, 0), V(10, 0, 0)};
	drawing->SetColor(0x11223344u);
	drawing->DrawTube(3, path, 1, 3, 4, nullptr);
	std::vector<ColoredVertex_t> v = VerticesOf(VertexListsOf(drawing.List(), RENDER_PRIM_TRIANGLES));
	ASSERT_EQ(v.size(), 2u * 4u * 6u);
	for (size_t i = 0; i < v.size(); ++i)
	{
		const ColoredVertex_t& vertex = v[i];
		const float ringV = vertex.m_vTexCoord.y;
		const int ring = int(std::lround(ringV * 2.0f));
		ASSERT_GE(ring, 0);
		ASSERT_LE(ring, 2);
		const Vector offset = vertex.m_vPosition - path[ring];
		EXPECT_NEAR(offset.x, 0.0f, 1e-5f) << i;
		EXPECT_NEAR(offset.Length(), 1.0f + float(ring), 1e-4f) << i;
		EXPECT_NEAR(Distance(vertex.m_vNormal * (1.0f + float(ring)), offset), 0.0f, 1e-4f) << i;
		const Vector tangent = filledshapevalues::Cross(V(1, 0, 0), vertex.m_vNormal);
		EXPECT_NEAR(Distance(V(vertex.m_vTangent.x, vertex.m_vTangent.y, vertex.m_vTangent.z), tangent), 0.0f, 1e-5f) << i;
		EXPECT_EQ(vertex.m_vTangent.w, 1.0f) << i;
		const float u = vertex.m_vTexCoord.x * 3.0f;
		EXPECT_NEAR(u, std::round(u), 1e-5f) << i;
		EXPECT_EQ(rendertest::ColorOf(vertex), 0x11223344u) << i;
	}

	// A sphere: every vertex on the sphere with its unit direction as normal.
	drawing.Reset();
	drawing->DrawSphere(V(1, 2, 3), 2, 5, 4, kRed);
	v = VerticesOf(VertexListsOf(drawing.List(), RENDER_PRIM_TRIANGLES));
	ASSERT_EQ(v.size(), 72u);
	for (size_t i = 0; i < v.size(); ++i)
	{
		EXPECT_NEAR(v[i].m_vNormal.Length(), 1.0f, 1e-5f) << i;
		EXPECT_NEAR(Distance(v[i].m_vPosition, V(1, 2, 3) + v[i].m_vNormal * 2.0f), 0.0f, 1e-5f) << i;
	}
	EXPECT_NEAR(Distance(v[0].m_vPosition, V(1, 2, 5)), 0.0f, 1e-5f) << "the first latitude is the pole";

	// A filled box: each face's triangles wind counter-clockwise seen from outside and carry its outward normal.
	drawing.Reset();
	drawing->DrawFilledBox(V(0, 0, 0), V(1, 2, 3), true);
	v = VerticesOf(VertexListsOf(drawing.List(), RENDER_PRIM_TRIANGLES));
	ASSERT_EQ(v.size(), 72u);
	for (size_t t = 0; t < 72; t += 3)
	{
		const Vector n = filledshapevalues::Cross(v[t + 1].m_vPosition - v[t].m_vPosition, v[t + 2].m_vPosition - v[t].m_vPosition);
		const float facing = n.Dot(v[t].m_vNormal);
		// The front windings first, then the same triangles reversed.
		if (t < 36)
			EXPECT_GT(facing, 0.0f) << t;
		else
			EXPECT_LT(facing, 0.0f) << t;
		EXPECT_EQ(v[t].m_vNormal, v[t + 1].m_vNormal) << t;
		EXPECT_EQ(v[t].m_vNormal, v[t + 2].m_vNormal) << t;
	}

	// Both sides of a quad: (p0, p1, p2), (p0, p2, p3), then (p2, p1, p0), (p3, p2, p0).
	drawing.Reset();
	const Vector p[4] = {V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0)};
	drawing->DrawQuad(p[0], p[1], p[2], p[3], kGreen, true);
	v = VerticesOf(VertexListsOf(drawing.List(), RENDER_PRIM_TRIANGLES));
	ASSERT_EQ(v.size(), 12u);
	const int order[12] = {0, 1, 2, 0, 2, 3, 2, 1, 0, 3, 2, 0};
	for (int i = 0; i < 12; ++i)
	{
		EXPECT_EQ(v[i].m_vPosition, p[order[i]]) << i;
		EXPECT_EQ(rendertest::ColorOf(v[i]), kGreen.GetRawColor()) << i;
	}

	// A line of two colours: each end its own colour, both texcoords the start.
	drawing.Reset();
	drawing->DrawLineTwoColors(V(1, 2, 3), V(4, 5, 6), kRed, kGreen);
	v = VerticesOf(VertexListsOf(drawing.List(), RENDER_PRIM_LINES));
	ASSERT_EQ(v.size(), 2u);
	EXPECT_EQ(rendertest::ColorOf(v[0]), kRed.GetRawColor());
	EXPECT_EQ(rendertest::ColorOf(v[1]), kGreen.GetRawColor());
	EXPECT_EQ(v[1].m_vTexCoord, V(1, 2, 3));
	EXPECT_EQ(v[1].m_vPosition, V(4, 5, 6));
}

TEST_F(ToolPrimitivesTest, FansCapsAndBandsWriteTheirPointsNormalsAndColours)
{
	CTestDrawing drawing(&m_Host);
	// A filled quarter arc of 2 steps: the fan (centre, point i + 1, point i).
	drawing->DrawArc(V(1, 1, 0), V(1, 0, 0), V(0, 1, 0), 2, 2, 0, 90, kGreen, false, 0);
	std::vector<ColoredVertex_t> v = VerticesOf(VertexListsOf(drawing.List(), RENDER_PRIM_TRIANGLES));
	ASSERT_EQ(v.size(), 6u);
	const float h = std::sqrt(2.0f);
	const Vector fan[6] = {V(1, 1, 0), V(1 + h, 1 + h, 0), V(3, 1, 0), V(1, 1, 0), V(1, 3, 0), V(1 + h, 1 + h, 0)};
	for (int i = 0; i < 6; ++i)
	{
		EXPECT_NEAR(Distance(v[i].m_vPosition, fan[i]), 0.0f, 1e-5f) << i;
		EXPECT_EQ(rendertest::ColorOf(v[i]), kGreen.GetRawColor()) << i;
	}

	// A capped cone of 4 around +z: after the sides, the base disc as a fan from ring point 0, facing away from the
	// apex and shaded by that normal in the side colour.
	drawing.Reset();
	const Color side(200, 100, 50, 90);
	drawing->DrawCone(V(0, 0, 0), V(0, 0, 4), 1, 4, side, kGreen, 1, 0);
	v = VerticesOf(VertexListsOf(drawing.List(), RENDER_PRIM_TRIANGLES));
	ASSERT_EQ(v.size(), 12u + 6u);
	const float shade = CToolRenderContext::ComputeToolShade(V(0, 0, -1));
	for (int i = 12; i < 18; ++i)
	{
		EXPECT_EQ(v[i].m_vNormal, V(0, 0, -1)) << i;
		EXPECT_FLOAT_EQ(v[i].m_vPosition.z, 0.0f) << i;
		EXPECT_EQ(v[i].m_Color[0], uint8(200 * shade)) << i;
		EXPECT_EQ(v[i].m_Color[1], uint8(100 * shade)) << i;
		EXPECT_EQ(v[i].m_Color[2], uint8(50 * shade)) << i;
		EXPECT_EQ(v[i].m_Color[3], 90) << i;
	}
	// The fan's triangles (0, 2, 1) and (0, 3, 2) over the ring of the sides.
	const Vector ring[4] = {v[0].m_vPosition, v[3].m_vPosition, v[6].m_vPosition, v[9].m_vPosition};
	const int disc[6] = {0, 2, 1, 0, 3, 2};
	for (int i = 0; i < 6; ++i)
		EXPECT_NEAR(Distance(v[12 + i].m_vPosition, ring[disc[i]]), 0.0f, 1e-6f) << i;
	// Seen from below (-z) the disc winds counter-clockwise.
	const Vector e0 = v[13].m_vPosition - v[12].m_vPosition, e1 = v[14].m_vPosition - v[12].m_vPosition;
	EXPECT_LT(e0.x * e1.y - e0.y * e1.x, 0.0f);

	// A band of the upper half in the current colour: 3 rings at latitudes 0, pi / 4 and pi / 2 of 5 points each (4
	// slices); each point of the first two rings reaches down to the next ring and across to the next point.
	drawing.Reset();
	drawing->SetColor(0x80402010u);
	drawing->DrawWireSphereBand(V(0, 0, 0), 2, 4, 3, 0.0f, 1.5707964f, nullptr);
	v = VerticesOf(VertexListsOf(drawing.List(), RENDER_PRIM_LINES));
	ASSERT_EQ(v.size(), 2u * (2 * 5 + 2 * 4));
	for (size_t i = 0; i < v.size(); ++i)
	{
		EXPECT_EQ(rendertest::ColorOf(v[i]), 0x80402010u) << i;
		EXPECT_NEAR(v[i].m_vPosition.Length(), 2.0f, 1e-5f) << i;
		EXPECT_GE(v[i].m_vPosition.z, -1e-5f) << i;
		EXPECT_EQ(v[i].m_vTexCoord, v[i & ~size_t(1)].m_vPosition) << i;
	}
	// Ring 0 takes 9 segments (the pole five times); ring 1 begins at vertex 18. Its point 1 (longitude pi / 2): first
	// down to ring 2, then across to its point 2.
	EXPECT_NEAR(Distance(v[0].m_vPosition, V(0, 0, 2)), 0.0f, 1e-5f);
	const float r = 2.0f * std::sin(0.78539819f), z = 2.0f * std::cos(0.78539819f);
	EXPECT_NEAR(Distance(v[18].m_vPosition, V(r, 0, z)), 0.0f, 1e-5f);
	EXPECT_NEAR(Distance(v[22].m_vPosition, V(0, r, z)), 0.0f, 1e-5f);
	EXPECT_NEAR(Distance(v[23].m_vPosition, V(0, 2, 0)), 0.0f, 1e-5f);
	EXPECT_NEAR(Distance(v[25].m_vPosition, V(-r, 0, z)), 0.0f, 1e-5f);
}
