// The grass tile node: sample helpers, construction and setters, the map build's record, height sampling of a
// stand-alone tile against the world, copying, transforms and the panel field.
#include "mapmeshtestsupport.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/nodes/mapworldraytrace.h>
#include <mapdoclib/nodes/transformoperation.h>
#include <mapdoclib/tiles/mapgrasstile.h>
#include <mathlib/halffloat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
// NaN fails each ordered comparison, so a clamp lets it through or turns it into a bound depending
// on how its tests are written; the unit byte table below pins the result to 0.
constexpr float kGrassTileTestNaN = std::numeric_limits<float>::quiet_NaN();

// Heights with ground only at the listed samples (value h each), none elsewhere.
void GrassTileFillHeights(CUtlVector<float>& out, std::initializer_list<int> withGround, float h)
{
	// Whatever the array held before is overwritten below, so a reused vector keeps no old
	// samples.
	out.SetCount(kGrassTileSampleCount);
	for (float& v : out)
		v = kGrassTileNoHeight;
	// Indices are used unchecked and must lie in 0 to 255. An empty list leaves the whole tile
	// without ground, and h then has no effect.
	for (int i : withGround)
		out[i] = h;
}

// BuildGrassData appends records that the test must delete. Emptying the list alone would drop the
// bare pointers and leak them.
void GrassTileReleaseRecords(GrassTileBuildList_t& list)
{
	for (GrassTileBuildData_t* record : list)
		delete record;
	list.RemoveAll();
}

// Fixture for the tests that need a document. Its helpers split the work: NewTile only creates a
// tile, AddTile also places it in the document, and MakeBuildable fills in what a record needs
// apart from the heights.
class GrassTileTest : public MapMeshDocTest
{
protected:
	void SetUp() override
	{
		MapMeshDocTest::SetUp();
		NewDocument();
	}
	// The tile belongs to the document's file but is not yet an object in the map, which suits
	// copy targets and setter tests. EXPECT is used because a function that returns a value cannot
	// contain an ASSERT; a null tile reaches the caller.
	CMapGrassTile* NewTile(const char* name = "grass")
	{
		CMapGrassTile* tile = CreateMapGrassTile(m_pDoc->GetFileId(), name, __FILE__, __LINE__);
		EXPECT_NE(tile, nullptr);
		return tile;
	}
	CMapGrassTile* AddTile(const Vector& origin)
	{
		CMapGrassTile* tile = NewTile();
		if (tile)
		{
			// The origin is set before the tile joins the document, so the tile is already in
			// place when it is added.
			tile->SetOrigin(origin);
			m_pDoc->AddObject(tile, nullptr);
		}
		return tile;
	}
	// A tile that can build: one material name, full arrays; ground at every sample unless told otherwise.
	void MakeBuildable(CMapGrassTile* tile, float density)
	{
		tile->SetValue("validGrassTile", true);
		// The name array is reached through its attribute because SetMaterials stores four names
		// each time, while this helper wants exactly one.
		CDmAttribute* names = tile->CDmElement::FindAttribute("materialNames");
		// A failed ASSERT returns from this helper only; the calling test carries on with a tile
		// that is not fully set up.
		ASSERT_NE(names, nullptr);
		CDmArrayRef<CUtlSymbolLarge> nameArray(names);
		nameArray.AddToTail(g_pDataModel->GetSymbol("materials/grass/blades.zmat"));
		// The four channels differ so that a swapped channel shows up in the record: with a
		// density of 0.5 they become the bytes 127, 127, 0 and 255.
		std::vector<Vector4D> densities(kGrassTileSampleCount, Vector4D(density, 0.5f, 0.0f, 1.0f));
		tile->SetDensities(densities.data(), kGrassTileSampleCount);
		// Skews and tints share one triple, whose bytes in the record are 63, 127 and 255; 0.25 *
		// 255 = 63.75 loses its fraction.
		std::vector<Vector> triples(kGrassTileSampleCount, Vector(0.25f, 0.5f, 1.0f));
		tile->SetSkews(triples.data(), kGrassTileSampleCount);
		tile->SetTints(triples.data(), kGrassTileSampleCount);
	}
	// Gives write access to the tile's own height array by casting the const away. Writing here
	// goes round the setters, so the test itself is responsible for keeping the count at 256 where
	// a build is expected.
	CUtlVector<float>& Heights(CMapGrassTile* tile)
	{
		return const_cast<CUtlVector<float>&>(tile->GetHeights());
	}
};
} // namespace

// --- Sample helpers --------------------------------------------------------------------------------------------------

TEST(GrassTileHelpers, UnitBytesClampAndTruncate)
{
	// The scale is 255 and the fraction is cut off: 0.5 gives 127.5 and so 127, and 0.999 gives
	// 254.7 and so 254. Only values from 1.0 up reach 255.
	const struct
	{
		float m_flValue;
		uint8 m_nByte;
	} cases[] = {{-1.0f, 0}, {0.0f, 0}, {0.5f, 127}, {0.999f, 254}, {1.0f, 255}, {7.0f, 255}, {kGrassTileTestNaN, 0}};
	for (const auto& c : cases)
		EXPECT_EQ(GrassUnitByte(c.m_flValue), c.m_nByte) << c.m_flValue;
}

TEST(GrassTileHelpers, HeightsEncodeAsTruncatedHalvesClampedToTheLargestFinite)
{
	// The largest finite half is 65504, stored as 0x7BFF, so 70000 stops there instead of becoming
	// infinity. The marker for missing ground ends at the same value. Near 1.0 a half moves in
	// steps of 1/1024, so the extra 1/4096 is dropped and 0x3C01 remains.
	const struct
	{
		float m_flHeight;
		uint16 m_nHalf;
	} cases[] = {{70000.0f, 0x7BFF}, {-70000.0f, 0xFBFF}, {-2.0f, 0xC000}, {kGrassTileNoHeight, 0x7BFF},
		{1.0f + 1.0f / 1024.0f + 1.0f / 4096.0f, 0x3C01}};
	for (const auto& c : cases)
		EXPECT_EQ(FloatToHalf(c.m_flHeight), c.m_nHalf) << c.m_flHeight;
}

TEST(GrassTileHelpers, NeighbourAverageUsesOnlySamplesWithGroundInsideTheGrid)
{
	// The grid is 16 samples wide and stored row by row, so index = column + 16 * row; 33 is
	// column 1 of row 2, directly beyond sample 17.
	CUtlVector<float> heights;
	// Sample 17 (column 1, row 1) has no ground; of its neighbours 0, 2 and 33 do.
	GrassTileFillHeights(heights, {0, 2, 33}, 0.0f);
	heights[0] = 10.0f;
	heights[2] = 20.0f;
	heights[33] = 60.0f;
	// (10 + 20 + 60) / 3 = 30: samples without ground count neither in the sum nor in the divisor.
	EXPECT_FLOAT_EQ(GetNeighbourHeightAverage(heights.Base(), 17), 30.0f);
	// The corner sample sees only itself and three neighbours; column 15 of row 0 is not beside column 0 of row 1.
	EXPECT_FLOAT_EQ(GetNeighbourHeightAverage(heights.Base(), 0), 10.0f);
	// With no ground in the neighbourhood there is nothing to divide by, and the marker comes back
	// instead of a height of 0, which would be a real height.
	EXPECT_EQ(GetNeighbourHeightAverage(heights.Base(), 15), kGrassTileNoHeight);
	EXPECT_EQ(GetNeighbourHeightAverage(heights.Base(), 200), kGrassTileNoHeight);
}

// --- Construction and setters ----------------------------------------------------------------------------------------

TEST_F(GrassTileTest, ANewTileHasTheDefaultBoxAndEmptyArrays)
{
	// This goes through creation by type name, where the other tests call CreateMapGrassTile
	// directly, so it also shows that the class can be found under that string.
	CMapNode* node = MakeNode("CMapGrassTile", "made_by_type");
	auto* tile = dynamic_cast<CMapGrassTile*>(node);
	ASSERT_NE(tile, nullptr);
	EXPECT_EQ(tile->GetScales(), Vector(256.0f, 256.0f, 2048.0f));
	EXPECT_STREQ(tile->GetDescription(), "Grass Tile");
	EXPECT_TRUE(tile->IsKindOfMapClass("CMapGrassTile"));
	EXPECT_FALSE(tile->IsValidGrassTile());
	EXPECT_EQ(tile->GetHeights().Count(), 0);
	// An index of -1 means that the tile belongs to no manager cell.
	EXPECT_EQ(tile->GetManagerIndex(), -1);
	EXPECT_EQ(tile->GetGrassRenderFlags(), 0u);
	// The arrays are looked up by these strings, so renaming an attribute breaks the lookup even
	// if the getters still work.
	for (const char* attribute :
		{"materialNames", "heightValues", "densityValues", "skewBrightnessValues", "tintValues", "validGrassTile"})
		EXPECT_NE(tile->CDmElement::FindAttribute(attribute), nullptr) << attribute;
	EXPECT_NE(dynamic_cast<CMapGrassTileCollection*>(MakeNode("CMapGrassTileCollection", "collection")), nullptr);
}

TEST_F(GrassTileTest, SkewSamplesAreRandomInTheirRangesAndKeptOnceComplete)
{
	CMapGrassTile* tile = NewTile();
	tile->InitSkewSamples();
	ASSERT_EQ(tile->GetSkews().Count(), kGrassTileSampleCount);
	// The range checks alone would pass if each sample held the same value; comparing against the
	// first one shows that they vary.
	bool anyDiffers = false;
	for (const Vector4D& s : tile->GetSkews())
	{
		EXPECT_GE(s.x, 0.25f);
		EXPECT_LE(s.x, 0.75f);
		EXPECT_GE(s.y, 0.25f);
		EXPECT_LE(s.y, 0.75f);
		EXPECT_GE(s.z, 0.7f);
		EXPECT_LE(s.z, 1.0f);
		EXPECT_EQ(s.w, 0.0f);
		anyDiffers |= s.x != tile->GetSkews()[0].x;
	}
	EXPECT_TRUE(anyDiffers);
	// Taken by value: a reference would follow the array and could not show that the second call
	// rewrote it.
	const Vector4D first = tile->GetSkews()[0];
	// The array already holds all 256 samples, so this call must leave it as it is.
	tile->InitSkewSamples();
	EXPECT_EQ(tile->GetSkews()[0], first);
}

TEST_F(GrassTileTest, SettersStoreTheirCountAndMarkTheGrassChanged)
{
	CMapGrassTile* tile = NewTile();
	const Vector triples[3] = {{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, {0.7f, 0.8f, 0.9f}};
	tile->SetTints(triples, 3);
	// Bit 0 is the mark for changed grass. It is clear on a new tile, so the setter must have
	// raised it.
	EXPECT_EQ(tile->GetGrassRenderFlags() & 1u, 1u);
	ASSERT_EQ(tile->GetTints().Count(), 3);
	// Three-component input is stored in four components with w set to 0.
	EXPECT_EQ(tile->GetTints()[2], Vector4D(0.7f, 0.8f, 0.9f, 0.0f));
	// Two of the three triples are passed, so the stored count must follow the argument.
	tile->SetSkews(triples, 2);
	ASSERT_EQ(tile->GetSkews().Count(), 2);
	EXPECT_EQ(tile->GetSkews()[1], Vector4D(0.4f, 0.5f, 0.6f, 0.0f));
	const Vector4D densities[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
	tile->SetDensities(densities, 2);
	ASSERT_EQ(tile->GetDensities().Count(), 2);
	EXPECT_EQ(tile->GetDensities()[1], densities[1]);
	// Four names always, empty for missing materials.
	const ResourceHandle_t none[kGrassTileMaterialCount] = {};
	tile->SetMaterials(none);
	ASSERT_EQ(tile->GetMaterialNames().Count(), 4);
	EXPECT_STREQ(tile->GetMaterialNames()[3].String(), "");
}

// --- The map build's record ------------------------------------------------------------------------------------------

TEST_F(GrassTileTest, ATileWithGroundAndDensityBuildsOneRecord)
{
	CMapGrassTile* tile = AddTile(Vector(100, 200, 300));
	MakeBuildable(tile, 0.5f);
	// A yaw of 90 degrees turns the local x axis onto world y, which is why the matrix is later
	// expected to hold 1 in row 1, column 0.
	tile->SetAngles(QAngle(0, 90, 0));
	// Sample 17 has no ground: its height is its neighbours' average and its densities are zero.
	GrassTileFillHeights(Heights(tile), {}, 0.0f);
	// Sample 17 lacks ground, its neighbour 1 is too high for a half, and the others stand at 4,
	// so filling and clamping are tested together.
	for (int i = 0; i < kGrassTileSampleCount; ++i)
		Heights(tile)[i] = i == 17 ? kGrassTileNoHeight : (i == 1 ? 70000.0f : 4.0f);

	GrassTileBuildList_t list;
	ASSERT_TRUE(tile->BuildGrassData(&list));
	ASSERT_EQ(list.Count(), 1);
	const GrassTileBuildData_t& r = *list[0];
	// The bottom centre of the box: 1024 below the origin along the local z axis.
	EXPECT_NEAR(r.m_Matrix[0][3], 100.0f, 1e-3f);
	EXPECT_NEAR(r.m_Matrix[1][3], 200.0f, 1e-3f);
	// Half of the default height of 2048 is subtracted: 300 - 1024 = -724.
	EXPECT_NEAR(r.m_Matrix[2][3], 300.0f - 1024.0f, 1e-3f);
	EXPECT_NEAR(r.m_Matrix[1][0], 1.0f, 1e-5f) << "the angles stay in the matrix";
	EXPECT_STREQ(r.m_MaterialNames[0], "materials/grass/blades.zmat");
	// Name slots without a material hold an empty string.
	EXPECT_EQ(r.m_MaterialNames[1][0], '\0');
	EXPECT_EQ(r.m_nSampleCount, 256);
	EXPECT_EQ(r.m_Heights[0], FloatToHalf(4.0f));
	// The clamp acts on encoding only. The average for sample 17 still uses the full 70000 and
	// comes to 70028 / 8 = 8753.5; with 65504 in its place it would be 8191.5, which encodes
	// differently.
	EXPECT_EQ(r.m_Heights[1], 0x7BFF);
	// Neighbours of 17: 0, 1, 2, 16, 18, 32, 33, 34 -> (7 * 4 + 70000) / 8.
	EXPECT_EQ(r.m_Heights[17], FloatToHalf((7.0f * 4.0f + 70000.0f) / 8.0f));
	// The first channel was 0.5 and the fourth 1.0, giving 127 and 255.
	EXPECT_EQ(r.m_Densities[0][0], 127);
	EXPECT_EQ(r.m_Densities[0][3], 255);
	for (int c = 0; c < 4; ++c)
		EXPECT_EQ(r.m_Densities[17][c], 0);
	EXPECT_EQ(r.m_Skews[5][0], 63);
	EXPECT_EQ(r.m_Tints[5][2], 255);
	GrassTileReleaseRecords(list);
}

TEST_F(GrassTileTest, TilesWithoutNamesHeightsGroundOrDensityBuildNothing)
{
	// The fourth flag puts ground on samples 0 to 127 and density on 128 to 255, so both exist on
	// the tile but never on the same sample.
	const struct
	{
		const char* m_pszCase;
		bool m_bNames;
		int m_nHeightCount;
		bool m_bAnyGround;
		bool m_bDensityOnlyWithoutGround;
	} cases[] = {
		{"no material names", false, 256, true, false},
		{"short heights", true, 255, true, false},
		{"no ground", true, 256, false, false},
		{"density only where there is no ground", true, 256, true, true},
	};
	for (const auto& c : cases)
	{
		CMapGrassTile* tile = AddTile(Vector(0, 0, 0));
		if (c.m_bNames)
			MakeBuildable(tile, 1.0f);
		else
		{
			// Density is present everywhere in this case, so a lack of density cannot be what
			// stops the build.
			std::vector<Vector4D> densities(kGrassTileSampleCount, Vector4D(1, 1, 1, 1));
			tile->SetDensities(densities.data(), kGrassTileSampleCount);
		}
		// This gives the array its 256 entries, which the loop below then writes by index.
		GrassTileFillHeights(Heights(tile), {}, 0.0f);
		for (int i = 0; i < kGrassTileSampleCount; ++i)
			Heights(tile)[i] = c.m_bAnyGround && (!c.m_bDensityOnlyWithoutGround || i < 128) ? 5.0f : kGrassTileNoHeight;
		if (c.m_bDensityOnlyWithoutGround)
		{
			std::vector<Vector4D> densities(kGrassTileSampleCount, Vector4D(0, 0, 0, 0));
			for (int i = 128; i < kGrassTileSampleCount; ++i)
				densities[i] = Vector4D(1, 1, 1, 1);
			tile->SetDensities(densities.data(), kGrassTileSampleCount);
		}
		// The array is shortened last. Doing it before the loop would make the loop write past the
		// end of the 255 entries.
		Heights(tile).SetCount(c.m_nHeightCount);
		GrassTileBuildList_t list;
		EXPECT_FALSE(tile->BuildGrassData(&list)) << c.m_pszCase;
		EXPECT_EQ(list.Count(), 0) << c.m_pszCase;
	}
}

TEST_F(GrassTileTest, ShortSampleArraysReadAsZeroPastTheirEnd)
{
	// A file may hold fewer than 256 densities, skews or tints: the rest contribute zero, nothing is read beyond.
	CMapGrassTile* tile = AddTile(Vector(0, 0, 0));
	MakeBuildable(tile, 1.0f);
	GrassTileFillHeights(Heights(tile), {}, 0.0f);
	// The empty index list above left the marker in each sample; this puts ground under all of
	// them, so density alone decides what is zero.
	for (float& h : Heights(tile))
		h = 3.0f;
	const Vector4D densities[2] = {{1, 1, 1, 1}, {1, 0, 0, 0}};
	// The setter replaces the 256 densities from MakeBuildable by two, rather than overwriting the
	// first two and keeping the rest.
	tile->SetDensities(densities, 2);
	const Vector triple(1, 1, 1);
	tile->SetSkews(&triple, 1);
	tile->SetTints(&triple, 1);
	GrassTileBuildList_t list;
	ASSERT_TRUE(tile->BuildGrassData(&list));
	const GrassTileBuildData_t& r = *list[0];
	// Index 1 is the last stored density and its x of 1 gives 255; index 2 is the first past the
	// end and gives 0.
	EXPECT_EQ(r.m_Densities[1][0], 255);
	EXPECT_EQ(r.m_Densities[2][0], 0);
	EXPECT_EQ(r.m_Densities[255][3], 0);
	EXPECT_EQ(r.m_Skews[0][0], 255);
	EXPECT_EQ(r.m_Skews[1][0], 0);
	EXPECT_EQ(r.m_Tints[255][2], 0);
	GrassTileReleaseRecords(list);
}

// --- Height sampling of a stand-alone tile ------------------------------------------------------------------------

TEST_F(GrassTileTest, AStandAloneTileFitsItsBoxOntoTheGroundItFinds)
{
	// The left half of the samples meets ground 10 below the box top, the right half 30 below.
	AddBox("high", Vector(-128, -128, 900), Vector(0, 128, 1014));
	// With the origin at 0 the box reaches up to 1024, so the two tops at 1014 and 994 lie 10 and
	// 30 below it.
	AddBox("low", Vector(0, -128, 900), Vector(128, 128, 994));
	CMapGrassTile* tile = AddTile(Vector(0, 0, 0));
	// The last argument asks for the box to be fitted; the next test passes false and keeps the
	// old box.
	tile->UpdateHeights(nullptr, -1, true);

	EXPECT_TRUE(tile->IsValidGrassTile());
	// The ground spans 1014 - 994 = 20 units, and 8 units are added above and below: 36 in all.
	// The box then runs from 986 to 1022 with its centre at 1004.
	EXPECT_NEAR(tile->GetScales().z, 36.0f, 1e-3f);
	EXPECT_NEAR(tile->GetOrigin().z, 1004.0f, 1e-3f);
	ASSERT_EQ(tile->GetHeights().Count(), kGrassTileSampleCount);
	for (int i = 0; i < kGrassTileSampleCount; ++i)
	{
		// The column decides the side: columns 0 to 7 lie at negative x, over the higher box.
		// Heights count from the new bottom at 986, so 1014 gives 28 and 994 gives 8.
		const bool left = (i % kGrassTileSampleSide) < 8;
		EXPECT_NEAR(tile->GetHeights()[i], left ? 28.0f : 8.0f, 1e-3f) << i;
	}
	EXPECT_EQ(tile->GetGrassRenderFlags() & 1u, 1u);
}

TEST_F(GrassTileTest, WithoutFittingHeightsAreMeasuredFromTheOldBottom)
{
	AddBox("floor", Vector(-128, -128, 0), Vector(128, 128, 24));
	CMapGrassTile* tile = AddTile(Vector(0, 0, 100));
	tile->UpdateHeights(nullptr, -1, false);
	// Box 100 +- 1024: the top is at 1124, the ground 1100 below it, 1024 - 76 = 24 above the bottom.
	EXPECT_TRUE(tile->IsValidGrassTile());
	EXPECT_EQ(tile->GetScales().z, 2048.0f);
	// The bottom is at 100 - 1024 = -924, so ground at z = 24 has a stored height of 948.
	EXPECT_NEAR(tile->GetHeights()[100], 24.0f + 924.0f, 1e-2f);
}

TEST_F(GrassTileTest, ATileOverNothingStaysInvalidWithItsBoxUnchanged)
{
	// The map has geometry, but well outside the tile's 256 x 256 footprint, so the samples meet
	// nothing although the world is not empty.
	AddBox("elsewhere", Vector(4000, 4000, 0), Vector(4100, 4100, 24));
	CMapGrassTile* tile = AddTile(Vector(0, 0, 50));
	tile->UpdateHeights(nullptr, -1, true);
	EXPECT_FALSE(tile->IsValidGrassTile());
	EXPECT_EQ(tile->GetScales(), Vector(256.0f, 256.0f, 2048.0f));
	EXPECT_EQ(tile->GetOrigin(), Vector(0, 0, 50));
	// A failed sampling still fills the array to full length with the marker, so code that indexes
	// all 256 samples stays within it.
	ASSERT_EQ(tile->GetHeights().Count(), kGrassTileSampleCount);
	for (float h : tile->GetHeights())
		EXPECT_EQ(h, kGrassTileNoHeight);
	GrassTileBuildList_t list;
	EXPECT_FALSE(tile->BuildGrassData(&list));
}

TEST_F(GrassTileTest, AWorldHitNamesTheNodeWhoseGeometryItMet)
{
	// Stand-alone sampling skips entities and grass tiles by the node behind each hit.
	CMapMesh* floor = AddBox("floor", Vector(-64, -64, 0), Vector(64, 64, 24));
	// A second box gives the lookup a wrong answer to avoid; with one box in the map, returning
	// any node would pass.
	AddBox("beside", Vector(200, -64, 0), Vector(300, 64, 24));
	CWorldTraceHitLists lists;
	const Vector point(0, 0, 100);
	// One ray runs straight down from z = 100 over the middle of the floor box. The direction
	// comes first, then the start points and their count.
	m_pDoc->GetWorld()->TraceHitLists(Vector(0, 0, -1), &point, 1, 1.0f, 0, 0, lists);
	ASSERT_GT(lists.GetHitCount(0), 0);
	IRaytraceEnvironmentOwner* owner = m_pDoc->GetWorld()->FindRaytraceOwnerOfInstance(lists.GetHit(0, 0).m_pInstance);
	// The owner is known only through its interface, so it is cast to the node class, and both
	// sides are compared as the same base type.
	EXPECT_EQ(dynamic_cast<CMapNode*>(owner), static_cast<CMapNode*>(floor));
	EXPECT_EQ(m_pDoc->GetWorld()->FindRaytraceOwnerOfInstance(nullptr), nullptr);
}

// --- Copying, transforms and the panel --------------------------------------------------------------------------------

TEST_F(GrassTileTest, CopyingTakesTheSampleArraysAndTheValidFlag)
{
	CMapGrassTile* source = AddTile(Vector(0, 0, 0));
	MakeBuildable(source, 0.25f);
	GrassTileFillHeights(Heights(source), {3, 4}, 12.0f);
	CMapGrassTile* copy = NewTile("copy");
	copy->CopyFrom(source, 0);
	// A new tile starts with the flag off, so true can only have come from the source.
	EXPECT_TRUE(copy->IsValidGrassTile());
	ASSERT_EQ(copy->GetHeights().Count(), kGrassTileSampleCount);
	EXPECT_EQ(copy->GetHeights()[4], 12.0f);
	EXPECT_EQ(copy->GetDensities().Count(), kGrassTileSampleCount);
	EXPECT_EQ(copy->GetMaterialNames().Count(), 1);
	// The flags of a new tile are 0; after the copy exactly the changed bit is set and no other.
	EXPECT_EQ(copy->GetGrassRenderFlags(), 1u);
}

TEST_F(GrassTileTest, ScalingLeavesTheBoxAloneWhileMovesAndTurnsApply)
{
	// The origin is off zero on purpose: scaling by 2 about the world origin would move x from 10
	// to 20, so an ignored scale can be told from an applied one.
	CMapGrassTile* tile = AddTile(Vector(10, 0, 0));
	MapTransformRequest_t scale;
	MatrixFromScale(2.0f, 2.0f, 2.0f, scale.m_Matrix);
	// The flag tells the tile that this is a scale.
	scale.m_nFlags = TRANSFORM_OPERATION_SCALE;
	tile->DoTransformOperation(scale);
	EXPECT_EQ(tile->GetOrigin(), Vector(10, 0, 0));
	EXPECT_EQ(tile->GetScales(), Vector(256.0f, 256.0f, 2048.0f));

	MapTransformRequest_t move;
	// The matrix starts as identity so that the translation written into its last column is the
	// sole change; row 2 of that column is z.
	SetIdentityMatrix3x4(move.m_Matrix);
	move.m_Matrix[2][3] = 5.0f;
	tile->DoTransformOperation(move);
	EXPECT_EQ(tile->GetOrigin(), Vector(10, 0, 5));
}

TEST_F(GrassTileTest, ThePanelNamesTheTileAndRefusesOtherNodes)
{
	CMapGrassTile* tile = AddTile(Vector(0, 0, 0));
	const MapNodeExtraAttributeList_t* list = tile->GetExtraAttributeList();
	ASSERT_NE(list, nullptr);
	ASSERT_EQ(list->m_nCount, 1);
	const MapNodePropertyDescriptor_t& field = list->m_pDescriptors[0];
	EXPECT_STREQ(field.m_pszName, "Tile Name");
	EXPECT_EQ(field.m_EditorInfo.m_nVariableType, 5);
	EXPECT_STREQ(field.m_pszDefault, "");
	// The field is reached through function pointers: the setter takes a plain string, the getter
	// writes into a CUtlString. Both answer false when the node is not a grass tile, as the last
	// two checks show.
	ASSERT_TRUE(field.m_pfnSet(tile, "north patch"));
	CUtlString name;
	ASSERT_TRUE(field.m_pfnGet(tile, &name));
	EXPECT_STREQ(name.Get(), "north patch");
	CMapNode* other = AddNode("other");
	EXPECT_FALSE(field.m_pfnGet(other, &name));
	EXPECT_FALSE(field.m_pfnSet(other, "x"));
}

TEST_F(GrassTileTest, TheSampleArraysSurviveASaveAndALoad)
{
	CMapGrassTile* tile = AddTile(Vector(32, 64, 8));
	MakeBuildable(tile, 0.75f);
	// Ground at the first and the last index catches an array that comes back shifted or cut
	// short.
	GrassTileFillHeights(Heights(tile), {0, 255}, 6.5f);
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);

	// A second document reads the file, so the values checked below come from the disk and not
	// from the tile still held in memory.
	auto loadedDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(loadedDoc.get(), MapPath("doc.zmap").c_str()));
	// "grass" is the default name that NewTile gives, and the lookup depends on it.
	auto* loaded = dynamic_cast<CMapGrassTile*>(loadedDoc->GetWorld()->FindNodeByName("grass"));
	ASSERT_NE(loaded, nullptr);
	EXPECT_TRUE(loaded->IsValidGrassTile());
	EXPECT_EQ(loaded->GetOrigin(), Vector(32, 64, 8));
	ASSERT_EQ(loaded->GetHeights().Count(), kGrassTileSampleCount);
	// Exact comparison works because 6.5, like the other numbers used here, has an exact binary
	// form.
	EXPECT_EQ(loaded->GetHeights()[255], 6.5f);
	EXPECT_EQ(loaded->GetHeights()[1], kGrassTileNoHeight);
	ASSERT_EQ(loaded->GetDensities().Count(), kGrassTileSampleCount);
	EXPECT_EQ(loaded->GetDensities()[7], Vector4D(0.75f, 0.5f, 0.0f, 1.0f));
	ASSERT_EQ(loaded->GetSkews().Count(), kGrassTileSampleCount);
	// The w of 0 was added by the setter before the save and must come back with the rest.
	EXPECT_EQ(loaded->GetTints()[3], Vector4D(0.25f, 0.5f, 1.0f, 0.0f));
	ASSERT_EQ(loaded->GetMaterialNames().Count(), 1);
	EXPECT_STREQ(loaded->GetMaterialNames()[0].String(), "materials/grass/blades.zmat");
}
