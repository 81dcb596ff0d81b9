// What the acoustic nodes draw, computed on its own: geometry colours per material shading mode (tables that disagree
// in size read grey), the occlusion colour scale (clamped, NaN as 0), the sphere, lines and texts of an imported probe
// per type and selection, dimension lines paired up to the shorter list, the screen pick and the marker radius.
#include <mapdoclib/bake/calderaudiodrawing.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Colours are compared as text, so a failure prints all four channels at once. Each channel goes
// through to_string as a number, in the order red, green, blue, alpha: Color(10, 20, 30, 40) gives
// "10 20 30 40". The expected strings below must keep that order and the single spaces.
std::string DrawingColorText(Color c)
{
	return std::to_string(c.r()) + " " + std::to_string(c.g()) + " " + std::to_string(c.b()) + " " +
		std::to_string(c.a());
}

// %g keeps six significant digits and drops trailing zeros, so 54.0 reads "54" and 22.5 reads
// "22.5". Tiny rounding errors in a computed end point therefore do not fail a comparison.
std::string DrawingVectorText(const Vector& v)
{
	char text[96];
	std::snprintf(text, sizeof(text), "%g %g %g", v.x, v.y, v.z);
	return text;
}
} // namespace

TEST(CalderAudioDrawing, GeometryColorsFollowTheShadingModeAndReadGreyOutsideTheTables)
{
	// Four triangles: materials 0, 1, an index past the tables, and a fourth triangle with no entry at all. Eleven
	// flags for twelve vertices.
	CUtlVector<int32> triangleMaterials;
	// A vertex finds its material through its triangle, vertex / 3. Vertices 0 to 2 get material
	// 0, 3 to 5 material 1, 6 to 8 material 5, and 9 to 11 fall on triangle 3, which has no entry
	// here.
	for (int32 m : {0, 1, 5})
		triangleMaterials.AddToTail(m);
	CUtlVector<Color> colors;
	colors.AddToTail(Color(10, 20, 30, 40));
	colors.AddToTail(Color(50, 60, 70, 80));
	CUtlVector<CUtlString> names;
	names.AddToTail(CUtlString("brick"));
	names.AddToTail(CUtlString("Tile"));
	// The random colours are keyed by material name, so this mode takes two steps: triangle to
	// material index, then name to colour. Only the colour channels come from the map. The alpha
	// drawn is 128, so the stored 1 2 3 255 is expected as 1 2 3 128, while the acoustic mode
	// keeps the table's own alpha of 40 or 80.
	CalderAudioRandomColorMap_t random;
	random.Insert(CUtlString("brick"), Color(1, 2, 3, 255));
	random.Insert(CUtlString("tile"), Color(9, 9, 9, 9));
	// The flags belong to single vertices, not to triangles: vertex 1 is flagged while vertex 0 of
	// the same triangle stays grey. Vertex 9 is flagged too, although its triangle has no
	// material, which shows that this mode does not need the material table.
	CUtlVector<uint8> flags;
	for (int i = 0; i < 11; ++i)
		flags.AddToTail(i == 1 || i == 9 ? 1 : 0);
	// The tables struct only points at the containers above. They must outlive every colour call,
	// and a later change to one of them is seen without filling the struct again, which the
	// negative index at the end of this test relies on.
	CalderAudioGeometryTables_t tables;
	tables.m_pTriangleMaterials = &triangleMaterials;
	tables.m_pMaterialColors = &colors;
	tables.m_pMaterialNames = &names;
	tables.m_pRandomColors = &random;
	tables.m_pDefaultFlags = &flags;

	struct Case_t
	{
		int32 m_nMode;
		int32 m_nVertex;
		const char* m_pExpected;
	};
	const Case_t cases[] = {
		{CALDERAUDIO_MATERIAL_SAME, 0, "128 128 128 128"},
		{CALDERAUDIO_MATERIAL_SAME, 1, "128 128 128 128"},
		{CALDERAUDIO_MATERIAL_ACOUSTIC, 0, "10 20 30 40"},
		{CALDERAUDIO_MATERIAL_ACOUSTIC, 5, "50 60 70 80"},
		// Material 5 lies past the colour table; the fourth triangle has no material.
		{CALDERAUDIO_MATERIAL_ACOUSTIC, 7, "128 128 128 128"},
		{CALDERAUDIO_MATERIAL_ACOUSTIC, 10, "128 128 128 128"},
		{CALDERAUDIO_MATERIAL_DEFAULT, 1, "255 0 128 128"},
		{CALDERAUDIO_MATERIAL_DEFAULT, 0, "128 128 128 128"},
		{CALDERAUDIO_MATERIAL_DEFAULT, 9, "255 0 128 128"},
		// Vertex 11 has no flag.
		{CALDERAUDIO_MATERIAL_DEFAULT, 11, "128 128 128 128"},
		{CALDERAUDIO_MATERIAL_RANDOM, 2, "1 2 3 128"},
		// Names are compared case-sensitively: "Tile" has no random colour.
		{CALDERAUDIO_MATERIAL_RANDOM, 3, "128 128 128 128"},
		{CALDERAUDIO_MATERIAL_RANDOM, 8, "128 128 128 128"},
		{CALDERAUDIO_MATERIAL_RANDOM, 11, "128 128 128 128"},
		{7, 0, "128 128 128 128"},
		{CALDERAUDIO_MATERIAL_ACOUSTIC, -1, "128 128 128 128"},
	};
	// The last two rows cover an unknown mode and a negative vertex. In C++ -1 / 3 is 0, so a
	// range check on the triangle number alone would let vertex -1 read the colour of triangle 0.
	for (const Case_t& c : cases)
		EXPECT_EQ(DrawingColorText(CalderAudioGeometryVertexColor(c.m_nMode, c.m_nVertex, tables)), c.m_pExpected)
			<< "mode " << c.m_nMode << " vertex " << c.m_nVertex;

	// A negative material index reads grey too.
	triangleMaterials[0] = -3;
	// Vertex 0 read 10 20 30 40 before the change. Now its index is below the table, which a check
	// against the upper end alone would not stop.
	EXPECT_EQ(DrawingColorText(CalderAudioGeometryVertexColor(CALDERAUDIO_MATERIAL_ACOUSTIC, 0, tables)),
		"128 128 128 128");
	EXPECT_EQ(DrawingColorText(CalderAudioGeometryVertexColor(CALDERAUDIO_MATERIAL_RANDOM, 0, tables)),
		"128 128 128 128");
}

TEST(CalderAudioDrawing, OcclusionRunsFromBlueThroughGreenToRedAndIsClampedFirst)
{
	struct Case_t
	{
		float m_flValue;
		const char* m_pExpected;
	};
	const float inf = std::numeric_limits<float>::infinity();
	// The scale has two halves that meet at pure green. At 0.25 the first half is half done, so
	// green and blue are both 127.5, and the expected 127 shows that the fraction is cut off, not
	// rounded.
	const Case_t cases[] = {
		{0.0f, "0 0 255 255"},
		{0.25f, "0 127 127 255"},
		{0.5f, "0 255 0 255"},
		{0.75f, "127 127 0 255"},
		{1.0f, "255 0 0 255"},
		// Outside data: clamped to 0 .. 1, NaN read as 0.
		{-3.0f, "0 0 255 255"},
		{4.0f, "255 0 0 255"},
		{-inf, "0 0 255 255"},
		{inf, "255 0 0 255"},
		{std::numeric_limits<float>::quiet_NaN(), "0 0 255 255"},
	};
	// NaN needs its own rule because it fails every comparison. A clamp built from comparisons can
	// let it through, and converting NaN to an integer channel is undefined in C++.
	for (const Case_t& c : cases)
		EXPECT_EQ(DrawingColorText(CalderAudioOcclusionColor(c.m_flValue)), c.m_pExpected) << c.m_flValue;
}

TEST(CalderAudioDrawing, AProbeSphereTakesItsColourAndSizeFromTypeSelectionAndData)
{
	struct Case_t
	{
		const char* m_pName;
		int32 m_nType;
		bool m_bSelected;
		bool m_bAlone;
		bool m_bRenderRadius;
		bool m_bSource;
		float m_flProbeRadius;
		float m_flOcclusion;
		float m_flThreshold;
		const char* m_pColor;
		float m_flRadius;
		int m_nLines;
	};
	// Green marks a probe selected alone and yellow the rest, but a pathing or occlusion source is
	// white, and occlusion and unselected dimensions probes take their colour from their data. The
	// radius is the display radius of 12, or the probe's own 40 when a selected reverb probe
	// renders its radius. An occlusion probe selected alone doubles 12 to 24 but stays within its
	// own radius, so 40 gives 24 and 16 gives 16. An unknown type stays yellow even when selected
	// alone.
	const Case_t cases[] = {
		{"reverb unselected", 0, false, false, false, false, 40, 0, 0, "255 255 0 255", 12, 0},
		{"reverb alone", 0, true, true, false, false, 40, 0, 0, "0 255 0 255", 12, 0},
		{"reverb alone with radius", 0, true, true, true, false, 40, 0, 0, "0 255 0 255", 40, 0},
		{"reverb with its box", 0, true, false, true, false, 40, 0, 0, "255 255 0 255", 40, 0},
		{"materials alone", 4, true, true, false, false, 40, 0, 0, "0 255 0 255", 12, 0},
		{"pathing source", 1, true, true, false, true, 40, 0, 0, "255 255 255 255", 12, 0},
		{"pathing alone", 1, true, true, false, false, 40, 0, 0, "0 255 0 255", 12, 1},
		{"pathing unselected", 1, false, false, false, false, 40, 0, 0, "255 255 0 255", 12, 0},
		{"occlusion 0", 2, false, false, false, false, 40, 0.0f, 0, "0 0 255 255", 12, 0},
		{"occlusion 0.5", 2, false, false, false, false, 40, 0.5f, 0, "0 255 0 255", 12, 0},
		{"occlusion 1 alone", 2, true, true, false, false, 40, 1.0f, 0, "255 0 0 255", 24, 0},
		{"occlusion alone, small radius", 2, true, true, false, false, 16, 1.0f, 0, "255 0 0 255", 16, 0},
		{"occlusion alone with radius", 2, true, true, true, false, 16, 1.0f, 0, "255 0 0 255", 16, 0},
		{"occlusion source", 2, false, false, false, true, 40, 1.0f, 0, "255 255 255 255", 12, 0},
		{"dimensions inside", 3, false, false, false, false, 40, 0, 0.6f, "0 0 255 255", 12, 0},
		{"dimensions outside", 3, false, false, false, false, 40, 0, 0.2f, "255 0 0 255", 12, 0},
		{"unknown type", 7, true, true, false, false, 40, 0, 0, "255 255 0 255", 12, 0},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		CalderAudioProbeDrawInput_t input;
		input.m_vCentre = Vector(10, 20, 30);
		input.m_nProbeType = c.m_nType;
		input.m_bSelected = c.m_bSelected;
		input.m_bSelectedAlone = c.m_bAlone;
		input.m_bRenderProbeRadius = c.m_bRenderRadius;
		input.m_bIsSource = c.m_bSource;
		input.m_flProbeRadius = c.m_flProbeRadius;
		input.m_flDisplayRadius = 12.0f;
		input.m_vPathingDirection = Vector(0, 0, 1);
		input.m_flOcclusionValue = c.m_flOcclusion;
		input.m_flInOutThreshold = c.m_flThreshold;
		// The fraction is fixed at 0.4 and the rows vary the threshold around it: 0.6 lies above
		// the fraction and reads as inside, blue, while 0.2 lies below and reads as outside, red.
		input.m_flDimensionsInOutValue = 0.4f;
		CalderAudioProbeDrawing_t drawing;
		ComputeCalderAudioProbeDrawing(input, &drawing);
		EXPECT_EQ(DrawingColorText(drawing.m_SphereColor), c.m_pColor);
		EXPECT_EQ(drawing.m_flSphereRadius, c.m_flRadius);
		EXPECT_EQ(DrawingVectorText(drawing.m_vCentre), "10 20 30");
		EXPECT_FALSE(drawing.m_bSizeSphere);
		ASSERT_EQ(drawing.m_Lines.Count(), c.m_nLines);
		if (c.m_nLines)
		{
			// The pathing line runs twice the sphere's radius along the path's direction.
			EXPECT_EQ(DrawingVectorText(drawing.m_Lines[0].m_vStart), "10 20 30");
			EXPECT_EQ(DrawingVectorText(drawing.m_Lines[0].m_vEnd), "10 20 54");
			EXPECT_EQ(DrawingColorText(drawing.m_Lines[0].m_Color), "0 255 0 255");
			EXPECT_STREQ(drawing.m_Lines[0].m_Text.Get(), "");
		}
	}
}

TEST(CalderAudioDrawing, ADimensionsProbeAloneShowsItsSpaceAndPairsDistancesWithDirectionsUpToTheShorterList)
{
	// Two outside distances for three directions, three inside distances for one direction.
	CUtlVector<float> outsideDistances;
	outsideDistances.AddToTail(10.0f);
	outsideDistances.AddToTail(20.5f);
	CUtlVector<Vector> outsideDirections;
	outsideDirections.AddToTail(Vector(1, 0, 0));
	outsideDirections.AddToTail(Vector(0, 1, 0));
	outsideDirections.AddToTail(Vector(0, 0, 1));
	CUtlVector<float> insideDistances;
	for (float d : {5.0f, 6.0f, 7.0f})
		insideDistances.AddToTail(d);
	CUtlVector<Vector> insideDirections;
	insideDirections.AddToTail(Vector(0, 0, -1));

	CalderAudioProbeDrawInput_t input;
	input.m_vCentre = Vector(1, 2, 3);
	input.m_nProbeType = 3;
	input.m_bSelected = true;
	input.m_bSelectedAlone = true;
	input.m_flDisplayRadius = 12.0f;
	input.m_flProbeRadius = 40.0f;
	input.m_flInOutThreshold = 0.9f;
	input.m_flDimensionsInOutValue = 0.5f;
	input.m_flDimensionsSizeValue = 256.0f;
	input.m_pOutsideDistances = &outsideDistances;
	input.m_pOutsideDirections = &outsideDirections;
	input.m_pInsideDistances = &insideDistances;
	input.m_pInsideDirections = &insideDirections;
	CalderAudioProbeDrawing_t drawing;
	ComputeCalderAudioProbeDrawing(input, &drawing);

	// Selected alone, the probe's own sphere turns green and the inside or outside colour moves to
	// the size sphere. The own sphere also keeps radius 12 and not 40, as this input never asks
	// for the probe radius to be rendered.
	EXPECT_EQ(DrawingColorText(drawing.m_SphereColor), "0 255 0 255");
	EXPECT_EQ(drawing.m_flSphereRadius, 12.0f);
	EXPECT_TRUE(drawing.m_bSizeSphere);
	EXPECT_EQ(drawing.m_flSizeSphereRadius, 256.0f);
	// The threshold above the fraction: inside, blue.
	EXPECT_EQ(DrawingColorText(drawing.m_SizeSphereColor), "0 0 255 255");

	struct Line_t
	{
		const char* m_pEnd;
		const char* m_pColor;
		const char* m_pText;
		float m_flTextY;
	};
	// An end point is the centre plus direction times distance: 2 + 20.5 gives 22.5, and 3 - 5
	// gives -2. Distances are written with two decimals, and the inside text sits 24 units further
	// along y than the outside ones.
	const Line_t expected[] = {
		{"11 2 3", "255 0 0 255", "Outside Distance: 10.00", 24.0f},
		{"1 22.5 3", "255 0 0 255", "Outside Distance: 20.50", 24.0f},
		{"1 2 -2", "255 165 0 255", "Inside Distance: 5.00", 48.0f},
	};
	// The outside pairs come first, min(2, 3) = 2 of them, then the inside pairs, min(3, 1) = 1.
	// The unmatched third direction and the inside distances 6 and 7 leave no line.
	ASSERT_EQ(drawing.m_Lines.Count(), 3);
	for (int i = 0; i < 3; ++i)
	{
		SCOPED_TRACE(i);
		const CalderAudioProbeLine_t& line = drawing.m_Lines[i];
		EXPECT_EQ(DrawingVectorText(line.m_vStart), "1 2 3");
		EXPECT_EQ(DrawingVectorText(line.m_vEnd), expected[i].m_pEnd);
		EXPECT_EQ(DrawingColorText(line.m_Color), expected[i].m_pColor);
		EXPECT_STREQ(line.m_Text.Get(), expected[i].m_pText);
		EXPECT_EQ(line.m_flTextX, 24.0f);
		EXPECT_EQ(line.m_flTextY, expected[i].m_flTextY);
		EXPECT_EQ(DrawingColorText(line.m_TextColor), "255 255 255 255");
	}
}

TEST(CalderAudioDrawing, AScreenPickComparesWholePixelDistances)
{
	struct Case_t
	{
		Vector2D m_Query;
		Vector2D m_Rim;
		bool m_bHit;
	};
	const float nan = std::numeric_limits<float>::quiet_NaN();
	// Both distances lose their fraction before they are compared, and equality is a hit: 10.9 and
	// 10.5 both become 10, while 11.0 stays 11 and misses. The query (0.5, 0.5) is about 0.7 from
	// the centre, which becomes 0 and hits even a rim at 0. The query (1, 0) misses the rim (0,
	// 50), which a full distance of 50 would have hit. NaN on either side is a miss.
	const Case_t cases[] = {
		{{10.9f, 0.0f}, {10.5f, 3.0f}, true},
		{{11.0f, 0.0f}, {10.5f, 3.0f}, false},
		// Only the horizontal distance to the rim point counts, on either side.
		{{0.0f, 10.9f}, {-10.5f, 50.0f}, true},
		{{0.0f, 0.0f}, {0.0f, 50.0f}, true},
		{{0.5f, 0.5f}, {0.0f, 50.0f}, true},
		{{1.0f, 0.0f}, {0.0f, 50.0f}, false},
		{{nan, 0.0f}, {10.0f, 0.0f}, false},
		{{0.0f, 0.0f}, {nan, 0.0f}, false},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(IsCalderAudioProbeScreenHit(c.m_Query, Vector2D(0.0f, 0.0f), c.m_Rim), c.m_bHit)
			<< c.m_Query.x << " " << c.m_Query.y << " / " << c.m_Rim.x;
}

TEST(CalderAudioDrawing, AProbeShowsItsRadiusOnlyWhenSelectedOnItsOwn)
{
	// A probe not selected alone is capped at 6, so 40 shrinks to 6, but the cap never enlarges a
	// probe: 3 stays 3 in both states.
	EXPECT_EQ(CalderAudioProbeDisplayRadius(40.0f, true), 40.0f);
	EXPECT_EQ(CalderAudioProbeDisplayRadius(40.0f, false), 6.0f);
	EXPECT_EQ(CalderAudioProbeDisplayRadius(3.0f, false), 3.0f);
	EXPECT_EQ(CalderAudioProbeDisplayRadius(3.0f, true), 3.0f);
}
