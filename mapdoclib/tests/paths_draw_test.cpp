// Paths in editor viewports: which passes and options draw what, the segment curves with their outline, line,
// pick tube and highlight, the node markers and pick spheres, and the collision tube.
#include "pathdrawtestsupport.h"
#include "pathtestsupport.h"

#include <cmath>
#include <string>

namespace
{
class PathDrawTest : public PathDocTest, protected pathdrawtest::CPathDrawRecording
{
protected:
	void SetUp() override
	{
		PathDocTest::SetUp();
		BeginPathDrawRecording();
	}
	void TearDown() override
	{
		EndPathDrawRecording();
		PathDocTest::TearDown();
	}

	CMapPath* TwoNodePath(const char* className)
	{
		return MakeConvertedPath(className, PATH_INTERPOLATION_TYPE_LINEAR, {Vector(0, 0, 0), Vector(48, 0, 0)});
	}
	// A segment is drawn as an open curve of 24 points: 23 lines.
	static int Polylines(const std::vector<rendertest::DrawnLine_t>& lines) { return int(lines.size()) / 23; }
	int PathPolylines() const
	{
		int count = 0;
		for (int mode : {3, 7, 8})
			for (bool thick : {false, true})
				count += Polylines(LinesOfMode(mode, thick));
		return count;
	}

	static Color SelectionColor() { return GetEditorOptions().GetActiveColorScheme().m_Colors[EDITOR_COLOR_SELECTION]; }
	static Color Opaque(const Color& c, int alpha) { return Color(c.r(), c.g(), c.b(), alpha); }
};

constexpr int kMarkerShape = 6;
// A pick sphere of 5 by 5 points: 4 x 4 cells of two triangles; a pick tube of 4 sides along 23 lines.
constexpr int kSphereVertices = 4 * 4 * 6;
constexpr int kTubeVertices = 23 * 4 * 6;
} // namespace

TEST_F(PathDrawTest, WithHelpersShownNodesAndSegmentsDrawInOrder)
{
	CMapPath* path = TwoNodePath("path_plain");
	ASSERT_NE(path, nullptr);
	path->Render(Context());
	const std::vector<CMapPathNode*> nodes = PathNodesOf(path);

	// Each node: a white fill marker of size 5 and a black outline of size 4 on layer 0, with depth test.
	uint32 layer0 = 0;
	GetToolLayerToken(layer0, 4);
	const std::vector<pathdrawtest::Marker_t> markers = Markers(kMarkerShape);
	ASSERT_EQ(markers.size(), 4u);
	for (int node = 0; node < 2; ++node)
	{
		EXPECT_EQ(markers[2 * node].m_flSize, 5.0f);
		EXPECT_EQ(markers[2 * node].m_nColor, Color(255, 255, 255, 255).GetRawColor());
		EXPECT_EQ(markers[2 * node + 1].m_flSize, 4.0f);
		EXPECT_EQ(markers[2 * node + 1].m_nColor, Color(0, 0, 0, 255).GetRawColor());
		EXPECT_FALSE(markers[2 * node].m_bNoDepthTest);
		EXPECT_EQ(markers[2 * node].m_nLayerToken, layer0);
	}

	// The segment is the straight curve at 24 points, in opaque black (mode 3, 4 wide) under the white line (mode 8,
	// 2 wide, alpha 192).
	const std::vector<rendertest::DrawnLine_t> outline = LinesOfMode(3, true);
	const std::vector<rendertest::DrawnLine_t> line = LinesOfMode(8, true);
	ASSERT_EQ(outline.size(), 23u);
	ASSERT_EQ(line.size(), 23u);
	EXPECT_EQ(outline[0].m_vStart, Vector(0, 0, 0));
	pathtest::ExpectPathVectorNear(outline[22].m_vEnd, Vector(48, 0, 0), "last point", 1e-3f);
	EXPECT_EQ(outline[0].m_nColor, Color(0, 0, 0, 255).GetRawColor());
	EXPECT_EQ(outline[0].m_pList->GetLineThickness(), 4.0f);
	EXPECT_EQ(line[0].m_nColor, Color(255, 255, 255, 192).GetRawColor());
	EXPECT_EQ(line[0].m_pList->GetLineThickness(), 2.0f);

	// Picking in mode 31: each node's sphere, then the path's tube, in drawing order.
	const std::vector<pathdrawtest::PickRun_t> picks = PickRuns();
	ASSERT_EQ(picks.size(), 3u);
	EXPECT_EQ(picks[0].m_pOwner, static_cast<IHitTestable*>(nodes[0]));
	EXPECT_EQ(picks[1].m_pOwner, static_cast<IHitTestable*>(nodes[1]));
	EXPECT_EQ(picks[2].m_pOwner, static_cast<IHitTestable*>(path));
	EXPECT_EQ(picks[0].m_nVertexCount, kSphereVertices);
	EXPECT_EQ(picks[2].m_nVertexCount, kTubeVertices);
	EXPECT_TRUE(rendertest::IsListOfRenderMode(picks[0].m_pList, 31));
	// Everything is put back: modes, thickness, render flags, the picking scope and the layer.
	EXPECT_EQ(Context()->GetRenderModeDepth(), 1);
	EXPECT_EQ(Context()->GetLineThickness(), 0.0f);
	EXPECT_EQ(Context()->GetRenderFlags(), 0u);
	EXPECT_EQ(Context()->GetPickingDepth(), 0);
	EXPECT_EQ(PathGetDrawLayer(Context()), 0);
}

TEST_F(PathDrawTest, PassesAndOptionsDecideWhatIsDrawn)
{
	struct Case_t
	{
		const char* m_pszName;
		const char* m_pszClass;
		int32 m_nPass;
		bool m_bHelpers;
		bool m_bGameObjectsOnly;
		int m_nShapes;
		int m_nLines;
		int m_nTubes;
	};
	const Case_t cases[] = {
		{"pass 4 draws nothing", "path_plain", 4, true, false, 0, 0, 0},
		{"helpers shown", "path_plain", 0, true, false, 4, 2, 1},
		{"helpers hidden", "path_plain", 0, false, false, 0, 0, 0},
		{"game objects only", "path_plain", 0, true, true, 0, 0, 0},
		// Always hit-tested: the curve still picks although nothing is seen.
		{"always hit-tested, helpers hidden", "path_straight", 0, false, false, 0, 0, 1},
	};
	for (const Case_t& c : cases)
	{
		CMapPath* path = TwoNodePath(c.m_pszClass);
		ASSERT_NE(path, nullptr) << c.m_pszName;
		GetEditorOptions().m_bShowHelpers = c.m_bHelpers;
		GetEditorOptions().m_bShowGameObjectsOnly = c.m_bGameObjectsOnly;
		NewDrawing(c.m_nPass);
		path->Render(Context());
		EXPECT_EQ(int(Markers(kMarkerShape).size()), c.m_nShapes) << c.m_pszName;
		EXPECT_EQ(PathPolylines(), c.m_nLines) << c.m_pszName;
		EXPECT_EQ(int(PickRunsOf(path).size()), c.m_nTubes) << c.m_pszName;
		m_pDoc->RemoveObject(path, 0);
	}
}

TEST_F(PathDrawTest, ASelectedNodeIsLargerAndColouredAndItsSiblingsAreHighlighted)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(0, 0, 0), Vector(48, 0, 0), Vector(96, 0, 0)});
	ASSERT_NE(path, nullptr);
	const std::vector<CMapPathNode*> nodes = PathNodesOf(path);
	nodes[0]->SetSelected(1);
	// Helpers hidden: the selection alone makes the nodes draw.
	GetEditorOptions().m_bShowHelpers = false;
	path->Render(Context());

	// The fill markers are highlighted (drawn without depth test), the outlines not: two lists of three.
	const std::vector<pathdrawtest::Marker_t> markers = Markers(kMarkerShape);
	ASSERT_EQ(markers.size(), 6u);
	const Color selection = SelectionColor();
	for (int node = 0; node < 3; ++node)
	{
		EXPECT_TRUE(markers[node].m_bNoDepthTest) << "fill marker of node " << node;
		EXPECT_FALSE(markers[3 + node].m_bNoDepthTest) << "outline of node " << node;
	}
	EXPECT_EQ(markers[0].m_flSize, 6.0f);
	EXPECT_EQ(markers[0].m_nColor, Opaque(selection, 255).GetRawColor());
	EXPECT_EQ(markers[3].m_flSize, 5.0f);
	EXPECT_EQ(markers[3].m_nColor, Color(0, 0, 0, 255).GetRawColor());
	EXPECT_EQ(markers[1].m_flSize, 5.0f);
	EXPECT_EQ(markers[1].m_nColor, Color(255, 255, 255, 255).GetRawColor());

	// The segment touching the selected node takes the selection colour; the other stays white. A selected node makes
	// every segment draw its highlight at alpha 128.
	const std::vector<rendertest::DrawnLine_t> colored = LinesOfMode(8, true);
	ASSERT_EQ(Polylines(colored), 2);
	EXPECT_EQ(colored[0].m_nColor, Opaque(selection, 192).GetRawColor());
	EXPECT_EQ(colored[23].m_nColor, Color(255, 255, 255, 192).GetRawColor());
	const std::vector<rendertest::DrawnLine_t> highlights = LinesOfMode(7, true);
	ASSERT_EQ(Polylines(highlights), 2);
	EXPECT_EQ(highlights[0].m_nColor >> 24, 128u);
	EXPECT_EQ(highlights[0].m_pList->GetLineThickness(), 2.0f);
}

TEST_F(PathDrawTest, ASelectionPassThatPicksDrawsMarkersOnTheirOwnLayer)
{
	CMapPath* path = TwoNodePath("path_plain");
	ASSERT_NE(path, nullptr);
	// A selection pass is drawn for an orthographic view; this one picks.
	m_Host.SetOrthographic(Vector(-1000, 0, 0), 1.0f, 640, 480);
	m_Host.m_bPicking = true;
	NewDrawing();
	PathNodesOf(path)[0]->DrawNode(Context());
	uint32 layer10 = 0;
	GetToolLayerToken(layer10, 10);
	const std::vector<pathdrawtest::Marker_t> markers = Markers(kMarkerShape);
	ASSERT_EQ(markers.size(), 2u);
	EXPECT_EQ(markers[0].m_flSize, 4.0f);
	EXPECT_EQ(markers[1].m_flSize, 3.0f);
	EXPECT_EQ(markers[0].m_nLayerToken, layer10);
	EXPECT_EQ(markers[1].m_nLayerToken, layer10);
	const std::vector<pathdrawtest::PickRun_t> picks = PickRuns();
	ASSERT_EQ(picks.size(), 1u);
	EXPECT_EQ(picks[0].m_pOwner, static_cast<IHitTestable*>(PathNodesOf(path)[0]));
	EXPECT_EQ(picks[0].m_nVertexCount, kSphereVertices);
	EXPECT_EQ(PathGetDrawLayer(Context()), 0);
}

TEST_F(PathDrawTest, PickShapesAreSizedInPixelsOfTheView)
{
	CMapPath* path = TwoNodePath("path_plain");
	ASSERT_NE(path, nullptr);
	struct Case_t
	{
		float m_flUnitsPerPixel;
		float m_flTubeRadius;
		float m_flSphereRadius;
	};
	// Eight pixels for the tube (never below 1/32 unit), sixteen for the node sphere.
	const Case_t cases[] = {{1.0f, 8.0f, 16.0f}, {0.5f, 4.0f, 8.0f}, {0.001f, 0.03125f, 0.016f}};
	const std::vector<CMapPathNode*> nodes = PathNodesOf(path);
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_flUnitsPerPixel);
		// An orthographic view measures the same number of units per pixel everywhere.
		m_Host.SetOrthographic(Vector(-1000, 0, 0), c.m_flUnitsPerPixel, 640, 480);
		NewDrawing();
		path->Render(Context());
		const std::vector<pathdrawtest::PickRun_t> tubes = PickRunsOf(path);
		ASSERT_EQ(tubes.size(), 1u);
		ASSERT_EQ(tubes[0].m_nVertexCount, kTubeVertices) << "four sides";
		// The tube runs along x: every ring point lies its radius away from that axis.
		const std::vector<ColoredVertex_t> tube = rendertest::VerticesOf(tubes[0].m_pList);
		for (int v = tubes[0].m_nFirstVertex; v < tubes[0].m_nFirstVertex + tubes[0].m_nVertexCount; ++v)
		{
			const Vector& p = tube[v].m_vPosition;
			ASSERT_NEAR(Vector(0, p.y, p.z).Length(), c.m_flTubeRadius, c.m_flTubeRadius * 1e-4f) << v;
		}
		const std::vector<pathdrawtest::PickRun_t> sphere = PickRunsOf(nodes[1]);
		ASSERT_EQ(sphere.size(), 1u);
		ASSERT_EQ(sphere[0].m_nVertexCount, kSphereVertices) << "five by five";
		const std::vector<ColoredVertex_t> points = rendertest::VerticesOf(sphere[0].m_pList);
		for (int v = sphere[0].m_nFirstVertex; v < sphere[0].m_nFirstVertex + sphere[0].m_nVertexCount; ++v)
			ASSERT_NEAR((points[v].m_vPosition - nodes[1]->GetOrigin()).Length(), c.m_flSphereRadius,
				c.m_flSphereRadius * 1e-4f) << v;
	}
}

TEST_F(PathDrawTest, AClosedLoopDrawsItsClosingSegmentOnlyWhereTheClassSupportsIt)
{
	for (const char* className : {"path_loop", "path_plain"})
	{
		CMapPath* path = MakeConvertedPath(className, PATH_INTERPOLATION_TYPE_LINEAR,
			{Vector(0, 0, 0), Vector(48, 0, 0), Vector(48, 48, 0)});
		ASSERT_NE(path, nullptr);
		path->SetClosedLoop(true);
		NewDrawing();
		path->Render(Context());
		const bool loops = std::string(className) == "path_loop";
		EXPECT_EQ(PickRunsOf(path).size(), loops ? 3u : 2u) << className;
		m_pDoc->RemoveObject(path, 0);
	}
}

TEST_F(PathDrawTest, ShownCollisionDrawsTheTubeAndAloneWhenPicking)
{
	CMapPath* path = TwoNodePath("path_plain");
	ASSERT_NE(path, nullptr);
	path->SetKeyValue("static_collision", "1");
	path->SetKeyValue("radius", "4");
	GetEditorOptions().m_bShowCollisionModels = true;

	path->Render(Context());
	// One corner per index of the six-sided tube of four rings, half-transparent light blue, with the tube's normals,
	// in an outline pass (mode 5) and a translucent one (mode 26).
	for (int mode : {5, 26})
	{
		SCOPED_TRACE(mode);
		const std::vector<CVertexListSceneObject*> triangles = TrianglesOfMode(mode);
		ASSERT_EQ(triangles.size(), 1u);
		const std::vector<ColoredVertex_t> v = rendertest::VerticesOf(triangles[0]);
		ASSERT_EQ(v.size(), size_t(3 * 6 * 2 * 3));
		EXPECT_EQ(rendertest::ColorOf(v[0]), Color(0x80, 0xC0, 0xFF, 0x80).GetRawColor());
		for (const ColoredVertex_t& corner : v)
			ASSERT_NEAR(corner.m_vNormal.Length(), 1.0f, 1e-4f) << "the tube's own normals";
	}
	EXPECT_FALSE(PickRunsOf(path).empty()) << "the rest draws as usual";

	// In a picking context the tube is what picks: nothing else is drawn, not even the nodes.
	m_Host.m_bPicking = true;
	NewDrawing();
	path->Render(Context());
	ASSERT_EQ(List().Count(), 1);
	ASSERT_EQ(TrianglesOfMode(3).size(), 1u);
	EXPECT_EQ(TrianglesOfMode(3)[0]->GetVertexCount(), 3 * 6 * 2 * 3);
}

TEST_F(PathDrawTest, TheCollisionTubeFollowsThePathIntoTheWorld)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(100, 50, 0), Vector(148, 50, 0)});
	ASSERT_NE(path, nullptr);
	path->SetKeyValue("static_collision", "1");
	path->SetKeyValue("radius", "2");
	path->DrawCollisionMesh(Context());
	const std::vector<CVertexListSceneObject*> triangles = Lists(RENDER_PRIM_TRIANGLES);
	ASSERT_EQ(triangles.size(), 2u);
	for (const ColoredVertex_t& corner : rendertest::VerticesOf(triangles[0]))
	{
		EXPECT_GE(corner.m_vPosition.x, 100.0f - 1e-3f);
		EXPECT_LE(corner.m_vPosition.x, 148.0f + 1e-3f);
		EXPECT_NEAR((Vector(0, corner.m_vPosition.y, corner.m_vPosition.z) - Vector(0, 50, 0)).Length(), 2.0f, 1e-3f);
	}
}

TEST_F(PathDrawTest, APiecewiseBezierSegmentFollowsItsNodesTangents)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_BEZIER, {Vector(0, 0, 0), Vector(48, 0, 0)});
	ASSERT_NE(path, nullptr);
	const std::vector<CMapPathNode*> nodes = PathNodesOf(path);
	nodes[0]->SetTangent(1, BEZIER_PATH_TANGENT_WEIGHTED, Vector(0, 24, 0), false);
	nodes[1]->SetTangent(0, BEZIER_PATH_TANGENT_WEIGHTED, Vector(0, 24, 12), false);
	path->Render(Context());

	// The cubic from the first node over its out tangent and the second node's in tangent to the second node, at 24
	// evenly spaced parameters.
	const Vector p0(0, 0, 0), p1(0, 24, 0), p2(48, 24, 12), p3(48, 0, 0);
	const std::vector<rendertest::DrawnLine_t> line = LinesOfMode(8, true);
	ASSERT_EQ(line.size(), 23u);
	for (int i = 0; i < 24; ++i)
	{
		const float t = float(i) / 23.0f;
		const float u = 1.0f - t;
		const Vector expected = p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
		const Vector& drawn = i < 23 ? line[size_t(i)].m_vStart : line[22].m_vEnd;
		pathtest::ExpectPathVectorNear(drawn, expected, ("point " + std::to_string(i)).c_str(), 1e-3f);
	}
}

// The drawing takes each node's tangents with its neighbours by place in the path: every segment, the closing one
// of a loop too, is the curve the nodes' own tangents give.
TEST_F(PathDrawTest, EverySegmentOfALoopFollowsTheTangentsItsNodesEvaluate)
{
	CMapPath* path = MakeConvertedPath("path_loop", PATH_INTERPOLATION_TYPE_SPLINE,
		{Vector(0, 0, 0), Vector(48, 0, 0), Vector(48, 48, 16), Vector(-8, 40, 0)});
	ASSERT_NE(path, nullptr);
	path->SetClosedLoop(true);
	const std::vector<CMapPathNode*> nodes = PathNodesOf(path);
	NewDrawing();
	path->Render(Context());

	const std::vector<rendertest::DrawnLine_t> line = LinesOfMode(8, true);
	ASSERT_EQ(line.size(), 4u * 23u) << "four segments, the closing one included";
	for (size_t segment = 0; segment < 4; ++segment)
	{
		const CMapPathNode* a = nodes[segment];
		const CMapPathNode* b = nodes[(segment + 1) % 4];
		const Vector p0 = a->GetOrigin(), p1 = a->GetOrigin() + a->EvaluateTangent(1);
		const Vector p2 = b->GetOrigin() + b->EvaluateTangent(0), p3 = b->GetOrigin();
		for (int i = 0; i < 24; ++i)
		{
			const float t = float(i) / 23.0f;
			const float u = 1.0f - t;
			const Vector expected = p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
			const size_t first = segment * 23;
			const Vector& drawn = i < 23 ? line[first + size_t(i)].m_vStart : line[first + 22].m_vEnd;
			pathtest::ExpectPathVectorNear(drawn, expected,
				("segment " + std::to_string(segment) + " point " + std::to_string(i)).c_str(), 1e-3f);
		}
	}
}

TEST_F(PathDrawTest, ASelectedPathColoursAndHighlightsEverySegmentAndItsNodes)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(0, 0, 0), Vector(48, 0, 0), Vector(96, 0, 0)});
	ASSERT_NE(path, nullptr);
	// Selecting the path selects its nodes with it.
	path->SetSelected(1);
	GetEditorOptions().m_bShowHelpers = false;
	path->Render(Context());

	const Color selection = SelectionColor();
	const std::vector<rendertest::DrawnLine_t> colored = LinesOfMode(8, true);
	ASSERT_EQ(Polylines(colored), 2);
	EXPECT_EQ(colored[0].m_nColor, Opaque(selection, 192).GetRawColor());
	EXPECT_EQ(colored[23].m_nColor, Opaque(selection, 192).GetRawColor());
	const std::vector<rendertest::DrawnLine_t> highlights = LinesOfMode(7, true);
	ASSERT_EQ(Polylines(highlights), 2);
	EXPECT_EQ(highlights[23].m_nColor, Opaque(selection, 128).GetRawColor());

	// Every fill marker is enlarged, in the selection colour and highlighted; the outlines stay black.
	const std::vector<pathdrawtest::Marker_t> markers = Markers(kMarkerShape);
	ASSERT_EQ(markers.size(), 6u);
	for (int node = 0; node < 3; ++node)
	{
		EXPECT_TRUE(markers[node].m_bNoDepthTest) << node;
		EXPECT_EQ(markers[node].m_flSize, 6.0f) << node;
		EXPECT_EQ(markers[node].m_nColor, Opaque(selection, 255).GetRawColor()) << node;
		EXPECT_EQ(markers[3 + node].m_nColor, Color(0, 0, 0, 255).GetRawColor()) << node;
	}
}

TEST_F(PathDrawTest, SegmentsWithoutLinesOrPickingDrawOnlyTheHighlightOfASelection)
{
	struct Case_t
	{
		const char* m_pszName;
		bool m_bPathSelected;
		bool m_bNodeSelected;
		int m_nHighlights;
	};
	const Case_t cases[] = {
		{"nothing selected", false, false, 0},
		{"path selected", true, false, 2},
		{"node selected", false, true, 2},
	};
	for (const Case_t& c : cases)
	{
		CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR,
			{Vector(0, 0, 0), Vector(48, 0, 0), Vector(96, 0, 0)});
		ASSERT_NE(path, nullptr) << c.m_pszName;
		path->SetSelected(c.m_bPathSelected ? 1 : 0);
		PathNodesOf(path)[2]->SetSelected(c.m_bNodeSelected ? 1 : 0);
		NewDrawing();
		path->DrawSegments(Context(), false, true, false);
		EXPECT_EQ(Polylines(LinesOfMode(7, true)), c.m_nHighlights) << c.m_pszName;
		EXPECT_EQ(Polylines(LinesOfMode(3, true)) + Polylines(LinesOfMode(8, true)), 0) << c.m_pszName;
		EXPECT_TRUE(PickRuns().empty()) << c.m_pszName;
		EXPECT_EQ(Context()->GetRenderFlags(), 0u) << c.m_pszName;
		m_pDoc->RemoveObject(path, 0);
	}
}

TEST_F(PathDrawTest, ShownCollisionKeepsNodesOutOfAPickingPassOfAPathWithoutCollision)
{
	CMapPath* path = TwoNodePath("path_plain");
	ASSERT_NE(path, nullptr);
	GetEditorOptions().m_bShowCollisionModels = true;
	m_Host.m_bPicking = true;
	NewDrawing();
	path->Render(Context());
	// No collision tube to pick by, and no node markers or spheres: the segment's tube alone picks.
	EXPECT_TRUE(Markers(kMarkerShape).empty());
	const std::vector<pathdrawtest::PickRun_t> picks = PickRuns();
	ASSERT_EQ(picks.size(), 1u);
	EXPECT_EQ(picks[0].m_pOwner, static_cast<IHitTestable*>(path));
	EXPECT_EQ(picks[0].m_nVertexCount, kTubeVertices);

	// Without picking the nodes draw as usual.
	m_Host.m_bPicking = false;
	NewDrawing();
	path->Render(Context());
	EXPECT_EQ(Markers(kMarkerShape).size(), 4u);
	EXPECT_EQ(PickRuns().size(), 3u);
}


TEST_F(PathDrawTest, DegeneratePathsDrawTheirNodesAndOnlyFiniteCurves)
{
	struct Case_t
	{
		const char* m_pszName;
		int32 m_nType;
		std::vector<Vector> m_Points;
		bool m_bClosed;
		int m_nSegments;
	};
	const Vector p(5, 5, 5);
	// A lone node has no segment, closed or not; nodes on one spot still join by segments of no length.
	const Case_t cases[] = {
		{"one node", PATH_INTERPOLATION_TYPE_LINEAR, {p}, false, 0},
		{"one node, closed", PATH_INTERPOLATION_TYPE_LINEAR, {p}, true, 0},
		{"two nodes on one spot", PATH_INTERPOLATION_TYPE_LINEAR, {p, p}, false, 1},
		{"three spline nodes on one spot, closed", PATH_INTERPOLATION_TYPE_SPLINE, {p, p, p}, true, 3},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CMapPath* path = MakeConvertedPath("path_loop", c.m_nType, c.m_Points);
		ASSERT_NE(path, nullptr);
		path->SetClosedLoop(c.m_bClosed);
		NewDrawing();
		path->Render(Context());
		EXPECT_EQ(int(Markers(kMarkerShape).size()), 2 * int(c.m_Points.size()));
		EXPECT_EQ(PathPolylines(), 2 * c.m_nSegments) << "outline and line per segment";
		const std::vector<pathdrawtest::PickRun_t> tubes = PickRunsOf(path);
		ASSERT_EQ(int(tubes.size()), c.m_nSegments);
		for (const pathdrawtest::PickRun_t& tube : tubes)
			EXPECT_EQ(tube.m_nVertexCount, kTubeVertices);
		// Every vertex drawn (markers, lines, spheres and tubes) is a finite point at or around the one spot.
		int vertices = 0;
		for (const CVertexListSceneObject* list : Lists())
		{
			for (const ColoredVertex_t& v : rendertest::VerticesOf(list))
			{
				++vertices;
				ASSERT_TRUE(std::isfinite(v.m_vPosition.x) && std::isfinite(v.m_vPosition.y) &&
							std::isfinite(v.m_vPosition.z) && std::isfinite(v.m_vNormal.x) &&
							std::isfinite(v.m_vNormal.y) && std::isfinite(v.m_vNormal.z))
					<< vertices;
				ASSERT_LT((v.m_vPosition - p).Length(), 64.0f) << vertices;
			}
		}
		EXPECT_GT(vertices, 0);
		EXPECT_EQ(Context()->GetRenderModeDepth(), 1);
		EXPECT_EQ(Context()->GetPickingDepth(), 0);
		m_pDoc->RemoveObject(path, 0);
	}
}
