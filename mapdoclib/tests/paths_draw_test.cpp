// Paths in editor viewports: which passes and options draw what, the segment curves with their outline, line,
// pick tube and highlight, the node markers and pick spheres, and the collision tube.
#include "pathdrawtestsupport.h"
#include "pathtestsupport.h"

#include <string>

namespace
{
// A short text per drawing call: kind, render mode and what tells the calls apart.
std::string PathDrawCallText(const PathDrawCall_t& call)
{
	char text[128];
	switch (call.m_nKind)
	{
	case PathDrawCall_t::POLYLINE:
		std::snprintf(text, sizeof(text), "line m%d w%g a%d", call.m_nRenderMode, call.m_flLineThickness, call.m_Color.a());
		break;
	case PathDrawCall_t::TUBE: std::snprintf(text, sizeof(text), "tube m%d", call.m_nRenderMode); break;
	case PathDrawCall_t::SHAPE:
		std::snprintf(text, sizeof(text), "shape s%g h%d l%d", call.m_flSize, call.m_Flags[0], call.m_nLayer);
		break;
	case PathDrawCall_t::SPHERE: std::snprintf(text, sizeof(text), "sphere m%d", call.m_nRenderMode); break;
	case PathDrawCall_t::TRIANGLES: std::snprintf(text, sizeof(text), "triangles m%d", call.m_nRenderMode); break;
	case PathDrawCall_t::POINTS: std::snprintf(text, sizeof(text), "points m%d", call.m_nRenderMode); break;
	case PathDrawCall_t::BEGIN_PICKING: std::snprintf(text, sizeof(text), "pick"); break;
	default: std::snprintf(text, sizeof(text), "unpick"); break;
	}
	return text;
}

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

	std::vector<std::string> CallTexts() const
	{
		std::vector<std::string> out;
		for (const PathDrawCall_t* call : Calls())
			out.push_back(PathDrawCallText(*call));
		return out;
	}

	CMapPath* TwoNodePath(const char* className)
	{
		return MakeConvertedPath(className, PATH_INTERPOLATION_TYPE_LINEAR, {Vector(0, 0, 0), Vector(48, 0, 0)});
	}

	static Color SelectionColor() { return GetEditorOptions().GetActiveColorScheme().m_Colors[EDITOR_COLOR_SELECTION]; }
};

// The drawing of one unselected node outside a selection pass, then of one unselected segment with every part.
const char* const s_PathDrawNode[] = {"shape s5 h0 l0", "shape s4 h0 l0", "pick", "sphere m31", "unpick"};
const char* const s_PathDrawSegment[] = {"line m3 w4 a255", "line m8 w2 a192", "pick", "tube m31", "unpick"};
} // namespace

TEST_F(PathDrawTest, WithHelpersShownNodesAndSegmentsDrawInOrder)
{
	CMapPath* path = TwoNodePath("path_plain");
	ASSERT_NE(path, nullptr);
	path->Render(nullptr, &m_Context);
	std::vector<std::string> expected;
	for (int node = 0; node < 2; ++node)
		expected.insert(expected.end(), std::begin(s_PathDrawNode), std::end(s_PathDrawNode));
	expected.insert(expected.end(), std::begin(s_PathDrawSegment), std::end(s_PathDrawSegment));
	EXPECT_EQ(CallTexts(), expected);

	// The segment is the straight curve at 24 points, in opaque black under the white line; the tube picks the path.
	const std::vector<const PathDrawCall_t*> lines = CallsOfKind(PathDrawCall_t::POLYLINE);
	ASSERT_EQ(lines.size(), 2u);
	ASSERT_EQ(lines[0]->m_Points.Count(), 24);
	EXPECT_EQ(lines[0]->m_Points[0], Vector(0, 0, 0));
	pathtest::ExpectPathVectorNear(lines[0]->m_Points[23], Vector(48, 0, 0), "last point", 1e-3f);
	EXPECT_FALSE(lines[0]->m_bClosed);
	EXPECT_EQ(lines[0]->m_Color.GetRawColor(), Color(0, 0, 0, 255).GetRawColor());
	EXPECT_EQ(lines[1]->m_Color.GetRawColor(), Color(255, 255, 255, 192).GetRawColor());
	const std::vector<const PathDrawCall_t*> picks = CallsOfKind(PathDrawCall_t::BEGIN_PICKING);
	ASSERT_EQ(picks.size(), 3u);
	EXPECT_EQ(picks[2]->m_pObject, static_cast<IHitTestable*>(path));
	EXPECT_EQ(picks[0]->m_pObject, static_cast<IHitTestable*>(PathNodesOf(path)[0]));
	// Everything is put back: modes, thickness, render flags and the picking scope.
	EXPECT_EQ(m_Context.GetRenderModeDepth(), 0);
	EXPECT_EQ(m_Context.GetLineThickness(), 0.0f);
	EXPECT_EQ(m_Context.GetRenderFlags(), 0u);
	EXPECT_FALSE(m_Context.IsPickingEnabled());
	EXPECT_EQ(PathGetDrawLayer(&m_Context), 0);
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
		m_Context.SetRenderPass(c.m_nPass);
		ClearPathDrawCalls(&m_Context);
		path->Render(nullptr, &m_Context);
		EXPECT_EQ(int(CallsOfKind(PathDrawCall_t::SHAPE).size()), c.m_nShapes) << c.m_pszName;
		EXPECT_EQ(int(CallsOfKind(PathDrawCall_t::POLYLINE).size()), c.m_nLines) << c.m_pszName;
		EXPECT_EQ(int(CallsOfKind(PathDrawCall_t::TUBE).size()), c.m_nTubes) << c.m_pszName;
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
	path->Render(nullptr, &m_Context);

	const std::vector<const PathDrawCall_t*> shapes = CallsOfKind(PathDrawCall_t::SHAPE);
	ASSERT_EQ(shapes.size(), 6u);
	const Color selection = SelectionColor();
	EXPECT_EQ(shapes[0]->m_flSize, 6.0f);
	EXPECT_EQ(shapes[0]->m_Color.GetRawColor(), Color(selection.r(), selection.g(), selection.b(), 255).GetRawColor());
	EXPECT_EQ(shapes[1]->m_flSize, 5.0f);
	EXPECT_EQ(shapes[1]->m_Color.GetRawColor(), Color(0, 0, 0, 255).GetRawColor());
	for (int node = 0; node < 3; ++node)
	{
		EXPECT_EQ(shapes[2 * node]->m_Flags[0], 1) << "fill marker of node " << node;
		EXPECT_EQ(shapes[2 * node + 1]->m_Flags[0], 0) << "outline of node " << node;
	}
	EXPECT_EQ(shapes[2]->m_flSize, 5.0f);
	EXPECT_EQ(shapes[2]->m_Color.GetRawColor(), Color(255, 255, 255, 255).GetRawColor());

	// The segment touching the selected node takes the selection colour; the other stays white. A selected node makes
	// every segment draw its highlight at alpha 128.
	std::vector<const PathDrawCall_t*> colored, highlights;
	for (const PathDrawCall_t* line : CallsOfKind(PathDrawCall_t::POLYLINE))
	{
		if (line->m_nRenderMode == 8)
			colored.push_back(line);
		if (line->m_nRenderMode == 7)
			highlights.push_back(line);
	}
	ASSERT_EQ(colored.size(), 2u);
	EXPECT_EQ(colored[0]->m_Color.GetRawColor(), Color(selection.r(), selection.g(), selection.b(), 192).GetRawColor());
	EXPECT_EQ(colored[1]->m_Color.GetRawColor(), Color(255, 255, 255, 192).GetRawColor());
	ASSERT_EQ(highlights.size(), 2u);
	EXPECT_EQ(highlights[0]->m_Color.a(), 128);
	EXPECT_EQ(highlights[0]->m_flLineThickness, 2.0f);
}

TEST_F(PathDrawTest, ASelectionPassThatPicksDrawsMarkersOnTheirOwnLayer)
{
	CMapPath* path = TwoNodePath("path_plain");
	ASSERT_NE(path, nullptr);
	m_Context.SetSelectionPass(true);
	int outerPick = 0;
	m_Context.BeginPicking(&outerPick);
	PathNodesOf(path)[0]->DrawNode(&m_Context);
	m_Context.EndPicking();
	const std::vector<std::string> expected = {"shape s4 h0 l10", "shape s3 h0 l10", "pick", "sphere m31", "unpick"};
	EXPECT_EQ(CallTexts(), expected);
	EXPECT_EQ(PathGetDrawLayer(&m_Context), 0);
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
	for (const Case_t& c : cases)
	{
		ClearPathDrawCalls(&m_Context);
		SetWorldUnitsPerPixel(&m_Context, c.m_flUnitsPerPixel);
		path->Render(nullptr, &m_Context);
		const std::vector<const PathDrawCall_t*> tubes = CallsOfKind(PathDrawCall_t::TUBE);
		ASSERT_EQ(tubes.size(), 1u);
		EXPECT_FLOAT_EQ(tubes[0]->m_flSize, c.m_flTubeRadius) << c.m_flUnitsPerPixel;
		EXPECT_FLOAT_EQ(tubes[0]->m_flEndRadius, c.m_flTubeRadius) << c.m_flUnitsPerPixel;
		EXPECT_EQ(tubes[0]->m_nSegments, 4);
		const std::vector<const PathDrawCall_t*> spheres = CallsOfKind(PathDrawCall_t::SPHERE);
		ASSERT_EQ(spheres.size(), 2u);
		EXPECT_FLOAT_EQ(spheres[0]->m_flSize, c.m_flSphereRadius) << c.m_flUnitsPerPixel;
		EXPECT_EQ(spheres[0]->m_nSegments, 5);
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
		ClearPathDrawCalls(&m_Context);
		path->Render(nullptr, &m_Context);
		const bool loops = std::string(className) == "path_loop";
		EXPECT_EQ(CallsOfKind(PathDrawCall_t::TUBE).size(), loops ? 3u : 2u) << className;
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

	path->Render(nullptr, &m_Context);
	const std::vector<const PathDrawCall_t*> triangles = CallsOfKind(PathDrawCall_t::TRIANGLES);
	ASSERT_EQ(triangles.size(), 2u);
	EXPECT_EQ(triangles[0]->m_nRenderMode, 5);
	EXPECT_EQ(triangles[1]->m_nRenderMode, 26);
	// One corner per index of the six-sided tube of four rings, half-transparent light blue.
	EXPECT_EQ(triangles[0]->m_Points.Count(), 3 * 6 * 2 * 3);
	EXPECT_EQ(triangles[0]->m_Normals.Count(), triangles[0]->m_Points.Count());
	EXPECT_EQ(triangles[0]->m_Color.GetRawColor(), Color(0x80, 0xC0, 0xFF, 0x80).GetRawColor());
	EXPECT_FALSE(CallsOfKind(PathDrawCall_t::TUBE).empty()) << "the rest draws as usual";

	// In a picking context the tube is what picks: nothing else is drawn, not even the nodes.
	ClearPathDrawCalls(&m_Context);
	int outerPick = 0;
	m_Context.BeginPicking(&outerPick);
	path->Render(nullptr, &m_Context);
	m_Context.EndPicking();
	EXPECT_EQ(CallTexts(), std::vector<std::string>{"triangles m3"});
}

TEST_F(PathDrawTest, TheCollisionTubeFollowsThePathIntoTheWorld)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_LINEAR,
		{Vector(100, 50, 0), Vector(148, 50, 0)});
	ASSERT_NE(path, nullptr);
	path->SetKeyValue("static_collision", "1");
	path->SetKeyValue("radius", "2");
	path->DrawCollisionMesh(&m_Context);
	const std::vector<const PathDrawCall_t*> triangles = CallsOfKind(PathDrawCall_t::TRIANGLES);
	ASSERT_EQ(triangles.size(), 2u);
	for (const Vector& corner : triangles[0]->m_Points)
	{
		EXPECT_GE(corner.x, 100.0f - 1e-3f);
		EXPECT_LE(corner.x, 148.0f + 1e-3f);
		EXPECT_NEAR((Vector(0, corner.y, corner.z) - Vector(0, 50, 0)).Length(), 2.0f, 1e-3f);
	}
}
