// Drawing and picking of the acoustic nodes through the render context and the hit-test context: the geometry node's
// triangle batches in its shading modes, an imported probe's spheres, lines and texts, and its picks by segment and
// on screen.
#include "bakenodetestsupport.h"

#include <mapdoclib/bake/calderaudiodata.h>
#include <mapdoclib/bake/calderaudioimportedprobe.h>
#include <mapdoclib/bake/calderaudioimportedprobebox.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/hittestcontext.h>
#include <toolrenderutils/textsceneobject.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Packing a colour into one integer lets a single comparison cover all four channels, so a wrong
// alpha fails as surely as a wrong red.
uint32 Raw(const Color& color)
{
	return color.GetRawColor();
}

ColoredVertex_t Corner(float x, float y, float z)
{
	// The braces value-initialise the vertex and only the position is filled in, so the colours
	// checked after a draw are those Render wrote.
	ColoredVertex_t v{};
	v.m_vPosition = Vector(x, y, z);
	return v;
}
} // namespace

class CalderAudioRenderTest : public BakeNodeDocTest
{
protected:
	void SetUp() override
	{
		BakeNodeDocTest::SetUp();
		// The base fixture is set up first; the drawing then gets the address of m_Host, which
		// must stay valid for as long as the drawing exists.
		m_pDrawing = std::make_unique<rendertest::CTestDrawing>(&m_Host);
	}
	void TearDown() override
	{
		// Teardown mirrors SetUp: the drawing goes before the base fixture dismantles what it was
		// built on.
		m_pDrawing.reset();
		BakeNodeDocTest::TearDown();
	}
	CToolRenderContext* Context() { return &m_pDrawing->Context(); }
	std::vector<CVertexListSceneObject*> Lists(int primitiveType = -1)
	{
		// The geometry tests leave the type at -1 and tell lists apart by render mode; the probe
		// tests ask for line lists only.
		return rendertest::VertexListsOf(m_pDrawing->List(), primitiveType);
	}

	// Two triangles of materials 0 and 1; material 1 is the default on the second triangle's first vertex.
	CCalderAudioData* NewGeometry()
	{
		auto* data = Add<CCalderAudioData>("CCalderAudioData", "acoustics");
		if (!data)
			return nullptr;
		// Triangle t lies in the plane z = t and owns vertices 3t to 3t + 2, so vertex 3 is the
		// first corner of the second triangle.
		for (int t = 0; t < 2; ++t)
		{
			data->GetVertices().AddToTail(Corner(0, 0, float(t)));
			data->GetVertices().AddToTail(Corner(1, 0, float(t)));
			data->GetVertices().AddToTail(Corner(0, 1, float(t)));
			// The value t indexes the colour and name arrays filled below, so each array needs an
			// entry for both 0 and 1.
			data->GetTriangleMaterials().AddToTail(t);
		}
		data->GetMaterialColors().AddToTail(Color(10, 20, 30, 40));
		data->GetMaterialColors().AddToTail(Color(50, 60, 70, 80));
		data->GetMaterialNames().AddToTail(CUtlString("stone"));
		data->GetMaterialNames().AddToTail(CUtlString("wood"));
		for (int v = 0; v < 6; ++v)
			data->GetDefaultFlags().AddToTail(v == 3 ? 1 : 0);
		return data;
	}

	// Members are destroyed in reverse order of declaration, so the services outlive the host, and
	// the host outlives the drawing that points at it.
	rendertest::CScopedRenderServices m_Services;
	rendertest::CTestRenderHost m_Host;
	std::unique_ptr<rendertest::CTestDrawing> m_pDrawing;
};

TEST_F(CalderAudioRenderTest, ShadedGeometryIsOneBatchOfTheMaterialShadingColours)
{
	CCalderAudioData* data = NewGeometry();
	ASSERT_NE(data, nullptr);
	data->SetMaterialShading(CALDERAUDIO_MATERIAL_ACOUSTIC);
	data->Render(Context());
	const std::vector<CVertexListSceneObject*> lists = Lists();
	// Two materials still give a single list: the colour is carried per vertex, so a change of
	// material does not split the batch.
	ASSERT_EQ(lists.size(), 1u);
	EXPECT_TRUE(rendertest::IsListOfRenderMode(lists[0], 18));
	const std::vector<ColoredVertex_t> vertices = rendertest::VerticesOf(lists[0]);
	ASSERT_EQ(vertices.size(), 6u);
	for (int v = 0; v < 6; ++v)
	{
		SCOPED_TRACE(v);
		EXPECT_EQ(rendertest::ColorOf(vertices[size_t(v)]), Raw(v < 3 ? Color(10, 20, 30, 40) : Color(50, 60, 70, 80)));
		EXPECT_EQ(vertices[size_t(v)].m_vPosition, data->GetVertices()[v].m_vPosition);
	}
	// Render must leave the mode stack balanced; a push without its pop would show here as a
	// greater depth.
	EXPECT_EQ(Context()->GetRenderModeDepth(), 1);
}

TEST_F(CalderAudioRenderTest, TranslucentGeometryAddsAWhiteOutlinePassTwoWide)
{
	CCalderAudioData* data = NewGeometry();
	ASSERT_NE(data, nullptr);
	data->SetGeometryShading(CALDERAUDIO_GEOMETRY_TRANSLUCENT);
	data->SetMaterialShading(CALDERAUDIO_MATERIAL_DEFAULT);
	// The thickness starts at a value other than the outline's 2, otherwise the check at the end
	// could not tell a restored thickness from one left behind.
	Context()->SetLineThickness(0.5f);
	data->Render(Context());
	const std::vector<CVertexListSceneObject*> lists = Lists();
	const std::vector<CVertexListSceneObject*> fill = rendertest::ListsOfRenderMode(lists, 26);
	const std::vector<CVertexListSceneObject*> outline = rendertest::ListsOfRenderMode(lists, 3, false, true);
	ASSERT_EQ(fill.size(), 1u);
	ASSERT_EQ(outline.size(), 1u);
	// The fill pass in the default-material colours, the outline pass in white at half alpha.
	const std::vector<ColoredVertex_t> filled = rendertest::VerticesOf(fill[0]);
	ASSERT_EQ(filled.size(), 6u);
	// Vertex 3 carries the default flag and vertex 0 does not, so the two checks cover both
	// colours. They run after Render, when the node's own vertices are already white, so the list
	// must hold its own copy of the fill colours.
	EXPECT_EQ(rendertest::ColorOf(filled[3]), Raw(Color(255, 0, 128, 128)));
	EXPECT_EQ(rendertest::ColorOf(filled[0]), Raw(kCalderAudioGrey));
	EXPECT_EQ(outline[0]->GetLineThickness(), 2.0f);
	for (const ColoredVertex_t& v : rendertest::VerticesOf(outline[0]))
		EXPECT_EQ(rendertest::ColorOf(v), Raw(Color(255, 255, 255, 128)));
	// The node keeps the white colour until it is recoloured; the context gets its thickness back.
	EXPECT_EQ(data->GetVertices()[3].m_Color[1], 255);
	EXPECT_EQ(Context()->GetLineThickness(), 0.5f);
	EXPECT_EQ(Context()->GetRenderModeDepth(), 1);
}

TEST_F(CalderAudioRenderTest, GeometryDrawsNothingWithoutVerticesInWireframeModesOrInAnUnknownShading)
{
	// The drawing is not reset between the steps of this test, so every check for an empty list
	// also relies on the steps before it having drawn nothing.
	auto* empty = Add<CCalderAudioData>("CCalderAudioData", "empty");
	ASSERT_NE(empty, nullptr);
	empty->Render(Context());
	EXPECT_TRUE(Lists().empty());

	CCalderAudioData* data = NewGeometry();
	ASSERT_NE(data, nullptr);
	for (int mode : {3, 10})
	{
		SCOPED_TRACE(mode);
		ASSERT_TRUE(Context()->PushRenderMode(mode));
		data->Render(Context());
		Context()->PopRenderMode();
		EXPECT_TRUE(Lists().empty());
	}
	// The wireframe modes have been popped by now, so the shading value 2 is the one thing left
	// that can stop this drawing.
	data->SetGeometryShading(2);
	data->Render(Context());
	EXPECT_TRUE(Lists().empty());
}

class CalderAudioProbeRenderTest : public CalderAudioRenderTest
{
protected:
	void SetUp() override
	{
		CalderAudioRenderTest::SetUp();
		m_pBox = Add<CCalderAudioImportedProbeBoxNode>("CCalderAudioImportedProbeBoxNode", "box");
		// A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
		// m_pBox without checking it.
		ASSERT_NE(m_pBox, nullptr);
	}
	CCalderAudioImportedProbeNode* NewProbe(CalderAudioImportedProbeType_t type, const Vector& origin)
	{
		auto* probe = Add<CCalderAudioImportedProbeNode>("CCalderAudioImportedProbeNode", "probe", m_pBox);
		if (probe)
		{
			// The probe's own type and the displayed type are set alike so that the probe is
			// shown; the segment test later makes them differ to hide it.
			probe->m_nProbeType = type;
			probe->m_nProbeIndex = 0;
			probe->SetDisplayedProbeType(type);
			probe->SetOrigin(origin);
		}
		return probe;
	}
	// The wire spheres of the drawing: the lines whose ends lie at one distance from the centre, by that distance.
	std::vector<rendertest::DrawnLine_t> Lines() { return rendertest::LinesOf(Lists(RENDER_PRIM_LINES)); }
	static float Radius(const rendertest::DrawnLine_t& line, const Vector& centre)
	{
		// Only the start of the line is measured. A line drawn out from the centre therefore gives
		// 0, whatever its length.
		return (line.m_vStart - centre).Length();
	}

	CCalderAudioImportedProbeBoxNode* m_pBox = nullptr;
};

TEST_F(CalderAudioProbeRenderTest, AProbeDrawsItsSphereInTheColourOfItsData)
{
	struct Case_t
	{
		CalderAudioImportedProbeType_t m_nType;
		float m_flOcclusion;
		Color m_Color;
	};
	// For occlusion the colour follows the value: 0 is blue, 0.5 green and 1 red. The reverb case
	// expects yellow.
	const Case_t cases[] = {
		{CALDERAUDIO_PROBE_REVERB, 0.0f, Color(255, 255, 0, 255)},
		{CALDERAUDIO_PROBE_OCCLUSION, 0.0f, Color(0, 0, 255, 255)},
		{CALDERAUDIO_PROBE_OCCLUSION, 0.5f, Color(0, 255, 0, 255)},
		{CALDERAUDIO_PROBE_OCCLUSION, 1.0f, Color(255, 0, 0, 255)},
	};
	for (const Case_t& c : cases)
	{
		// The trace number is ten times the type plus 0, 1 or 2 for occlusion 0, 0.5 or 1, which
		// keeps the three occlusion cases apart in a failure message.
		SCOPED_TRACE(int(c.m_nType) * 10 + int(c.m_flOcclusion * 2));
		// Without the reset, lines of the previous case would remain in the list and fail the
		// colour check.
		m_pDrawing->Reset();
		const Vector centre(10, 20, 30);
		CCalderAudioImportedProbeNode* probe = NewProbe(c.m_nType, centre);
		ASSERT_NE(probe, nullptr);
		probe->m_flOcclusionValue = c.m_flOcclusion;
		probe->Render(Context());
		const std::vector<rendertest::DrawnLine_t> lines = Lines();
		// An empty list would skip the loop below and pass without testing anything.
		ASSERT_FALSE(lines.empty());
		// Unselected: the 12-unit marker, every line on it.
		for (const rendertest::DrawnLine_t& line : lines)
		{
			EXPECT_NEAR(Radius(line, centre), 12.0f, 1e-3f);
			EXPECT_NEAR((line.m_vEnd - centre).Length(), 12.0f, 1e-3f);
			EXPECT_EQ(line.m_nColor, Raw(c.m_Color));
		}
	}
}

TEST_F(CalderAudioProbeRenderTest, ADimensionsProbeSelectedAloneShowsItsSpaceLinesAndDistances)
{
	const Vector centre(0, 0, 0);
	CCalderAudioImportedProbeNode* probe = NewProbe(CALDERAUDIO_PROBE_DIMENSIONS, centre);
	ASSERT_NE(probe, nullptr);
	probe->m_flInOutThreshold = 0.2f;
	probe->m_flDimensionsInOutValue = 0.5f; // outside: red space sphere
	// The size of 40 differs from the marker's 12, so the loop below can sort sphere lines by
	// radius alone.
	probe->m_flDimensionsSizeValue = 40.0f;
	// Distances and directions are parallel arrays: entry 0 is a distance of 100 along +x, which
	// gives a line from the centre to (100, 0, 0). The inside pair gives (0, 50, 0) in the same
	// way.
	probe->m_OutsideDistances.AddToTail(100.0f);
	probe->m_OutsideDirections.AddToTail(Vector(1, 0, 0));
	probe->m_InsideDistances.AddToTail(50.0f);
	probe->m_InsideDirections.AddToTail(Vector(0, 1, 0));
	probe->SetSelected(1);
	probe->Render(Context());

	// A line of the right colour adds 1 and a wrong one subtracts 1000, so one wrong line
	// outweighs up to 1000 right ones and the count fails its check for being above zero.
	int sizeSphere = 0, marker = 0;
	bool outsideLine = false, insideLine = false;
	for (const rendertest::DrawnLine_t& line : Lines())
	{
		if (line.m_vStart == centre && line.m_vEnd == Vector(100, 0, 0))
			outsideLine = line.m_nColor == Raw(Color(255, 0, 0, 255));
		else if (line.m_vStart == centre && line.m_vEnd == Vector(0, 50, 0))
			insideLine = line.m_nColor == Raw(Color(255, 165, 0, 255));
		else if (std::fabs(Radius(line, centre) - 40.0f) < 1e-3f)
			sizeSphere += line.m_nColor == Raw(Color(255, 0, 0, 255)) ? 1 : -1000;
		else if (std::fabs(Radius(line, centre) - 12.0f) < 1e-3f)
			marker += line.m_nColor == Raw(Color(0, 255, 0, 255)) ? 1 : -1000;
		else
			ADD_FAILURE() << "a line from " << line.m_vStart.x << " " << line.m_vStart.y << " " << line.m_vStart.z;
	}
	EXPECT_TRUE(outsideLine);
	EXPECT_TRUE(insideLine);
	EXPECT_GT(sizeSphere, 0);
	EXPECT_GT(marker, 0);
	const std::vector<CTextSceneObject*> texts = rendertest::TextsOf(m_pDrawing->List());
	// One outside and one inside distance were added, which matches the two texts; their wording
	// is not checked.
	ASSERT_EQ(texts.size(), 2u);
}

TEST_F(CalderAudioProbeRenderTest, ASegmentPicksTheMarkerSphereOfAShownProbeOnly)
{
	CCalderAudioImportedProbeNode* probe = NewProbe(CALDERAUDIO_PROBE_REVERB, Vector(100, 0, 0));
	ASSERT_NE(probe, nullptr);
	// From x = 0 to x = 200: enters the 12-unit sphere at x = 88, fraction 0.44.
	CHitTestContext through(Vector(0, 0, 0), Vector(200, 0, 0));
	probe->HitTest(&through);
	ASSERT_EQ(through.GetHitCount(), 1);
	// The hit stores an interface pointer, so the probe is cast to the same base before the
	// addresses are compared.
	EXPECT_EQ(through.GetHits()[0].m_pObject, static_cast<IHitTestable*>(probe));
	EXPECT_NEAR(through.GetHits()[0].m_flDistance, 0.44f, 1e-5f);
	EXPECT_NEAR(through.GetHits()[0].m_vPosition.x, 88.0f, 1e-3f);

	// The second argument is an offset, not an end point: this segment runs to (200, 20, 0) and
	// passes the centre at 20 units, beyond the radius of 12.
	CHitTestContext past(Vector(0, 20, 0), Vector(200, 0, 0));
	probe->HitTest(&past);
	EXPECT_EQ(past.GetHitCount(), 0);

	// A probe of a kind the box does not show is never picked.
	probe->SetDisplayedProbeType(CALDERAUDIO_PROBE_PATHING);
	// This repeats the first segment, which did hit, so only the displayed type can account for
	// the miss.
	CHitTestContext hidden(Vector(0, 0, 0), Vector(200, 0, 0));
	probe->HitTest(&hidden);
	EXPECT_EQ(hidden.GetHitCount(), 0);
}

TEST_F(CalderAudioProbeRenderTest, AScreenQueryInAnOrthographicViewPicksThePixelsOfTheCentre)
{
	CCalderAudioImportedProbeNode* probe = NewProbe(CALDERAUDIO_PROBE_REVERB, Vector(100, 0, 0));
	ASSERT_NE(probe, nullptr);
	// Looking along +x from the origin: the probe projects to the middle of the 640 x 480 viewport.
	m_Host.SetOrthographic(Vector(0, 0, 0), 1.0f, 640, 480);
	SweptRay ray;
	ray.Init(Vector(0, 0, 0), Vector(1000, 0, 0));
	// A query packs x into the low 32 bits and y into the high 32. Going through uint32 first
	// keeps a negative x from spreading its sign bits into y.
	const auto QueryAt = [](int32 x, int32 y) { return uint64(uint32(x)) | (uint64(uint32(y)) << 32); };

	const uint64 centre = QueryAt(320, 240);
	CHitTestContext onCentre(&m_Host, ray, &centre, 0);
	probe->HitTest(&onCentre);
	ASSERT_EQ(onCentre.GetHitCount(), 1);
	// A screen pick reports this fixed value in place of a fraction along the ray, and its
	// position is the probe's centre, not the point where the ray enters the sphere.
	EXPECT_EQ(onCentre.GetHits()[0].m_flDistance, -5000.0f);
	EXPECT_EQ(onCentre.GetHits()[0].m_vPosition, Vector(100, 0, 0));
	float distance = 0.0f;
	// The low 32 bits of the extra value are the bit pattern of a float, so they are copied back
	// with memcpy, not converted as a number. The result is the 100 units from the view origin to
	// the centre.
	const uint32 bits = uint32(onCentre.GetHits()[0].m_nExtraValue);
	std::memcpy(&distance, &bits, sizeof(distance));
	EXPECT_FLOAT_EQ(distance, 100.0f);

	// The rim point lies behind the centre along the view: only the centre's own pixels pick it.
	const uint64 aside = QueryAt(326, 240);
	CHitTestContext offCentre(&m_Host, ray, &aside, 0);
	probe->HitTest(&offCentre);
	EXPECT_EQ(offCentre.GetHitCount(), 0);

	// In a perspective view the query segment decides.
	m_Host.SetPerspective(Vector(0, 0, 0), QAngle(0, 0, 0), 90.0f, 640, 480);
	// The same off-centre pixel now hits, because the ray itself is tested: it enters the sphere
	// at 88 of its 1000 units, fraction 0.088.
	CHitTestContext perspective(&m_Host, ray, &aside, 0);
	probe->HitTest(&perspective);
	ASSERT_EQ(perspective.GetHitCount(), 1);
	EXPECT_NEAR(perspective.GetHits()[0].m_flDistance, 0.088f, 1e-5f);
}
