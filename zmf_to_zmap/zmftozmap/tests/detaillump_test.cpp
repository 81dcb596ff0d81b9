// Reading a compiled map's detail lump: dictionary and atlas cells, placed sprites and their box, the bitmaps that
// steer the grass, and lumps whose counts or indices lie.
#include "zmftozmaptestsupport.h"

#include <bsptestsupport/detaillumpwriter.h>
#include <zmftozmap/detailgrassimporter.h>

#include <limits>
#include <string>
#include <vector>

namespace
{
bool DetailLumpRead(CDetailGrassImporter& importer, const bsptest::CDetailLumpWriter& writer)
{
	const std::string bytes = writer.Build();
	return importer.ReadDetailLump(bytes.data(), int(bytes.size()));
}

// A layered image of texels given as RGB triples.
std::string DetailLumpImage(int width, int height, const std::vector<uint8>& rgb)
{
	return bsptest::BuildTinyLayeredImage(width, height, rgb);
}
} // namespace

TEST(ZmfDetailLump, AtlasCellsComeFromTheTextureRectangleCentre)
{
	struct DetailCellCase_t
	{
		float m_Rect[4];
		int32 m_nCell;
	};
	const DetailCellCase_t cases[] = {
		{{0.25f, 0.5f, 0.5f, 0.75f}, 5},
		{{0.0f, 0.0f, 0.25f, 0.25f}, 0},
		{{0.75f, 0.0f, 1.0f, 0.25f}, 3},
		{{0.75f, 0.75f, 1.0f, 1.0f}, 11},
		{{0.0f, 0.25f, 0.25f, 0.5f}, 0},
	};
	for (const DetailCellCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_nCell);
		bsptest::CDetailLumpWriter writer;
		writer.AddSprite(bsptest::DetailSpriteWithTexture(c.m_Rect[0], c.m_Rect[1], c.m_Rect[2], c.m_Rect[3]))
			.AddObject(bsptest::DetailObjectAt(0, 0, 0));
		CDetailGrassImporter importer(20480, 256);
		ASSERT_TRUE(DetailLumpRead(importer, writer));
		EXPECT_EQ(importer.GetSprites()[0].m_nAtlasCell, c.m_nCell);
		EXPECT_EQ(importer.AtlasIndexOf(importer.GetInstances()[0]), c.m_nCell);
	}
	EXPECT_EQ(DetailAtlasCell(0.375, 0.625), 5);
	EXPECT_EQ(DetailAtlasCell(0.375, 0.0), 1);
}

TEST(ZmfDetailLump, SpritesArePlacedAtTheirCardCentreAndBoxedOnTheCellGrid)
{
	bsptest::DetailSpriteDesc_t sprite;
	sprite.m_UpperLeft[0] = -10;
	sprite.m_UpperLeft[1] = 20;
	sprite.m_LowerRight[0] = 6;
	sprite.m_LowerRight[1] = 0;
	bsptest::CDetailLumpWriter writer;
	writer.AddSprite(sprite)
		.AddObject(bsptest::DetailObjectAt(100, 50, 10, 0, 1, 2.0f))
		.AddObject(bsptest::DetailObjectAt(700, 60, 30, 0, 4))
		.AddObject(bsptest::DetailObjectAt(400, 55, 20, 0, 5))
		// Models and other kinds are no sprites.
		.AddObject(bsptest::DetailObjectAt(5000, 5000, 5000, 0, 0))
		.AddObject(bsptest::DetailObjectAt(5000, 5000, 5000, 0, 2))
		.AddObject(bsptest::DetailObjectAt(5000, 5000, 5000, 0, 3));
	CDetailGrassImporter importer(20480, 256);
	ASSERT_TRUE(DetailLumpRead(importer, writer));
	ASSERT_EQ(importer.GetInstances().Count(), 3);
	// Across the card: the middle of −10·s and 6·s on the card's −x axis; up the card: 0·s.
	const DetailSpriteInstance_t& first = importer.GetInstances()[0];
	EXPECT_FLOAT_EQ(first.m_Position.x, 104.0f);
	EXPECT_FLOAT_EQ(first.m_Position.y, 50.0f);
	EXPECT_FLOAT_EQ(first.m_Position.z, 10.0f);
	EXPECT_FLOAT_EQ(first.m_flScale, 2.0f);
	EXPECT_FLOAT_EQ(importer.GetInstances()[1].m_Position.x, 702.0f);
	// x from 104 to 702: 104 on the grid of 8, then three cells of 256; z widened by a cell each way.
	EXPECT_FLOAT_EQ(importer.GetBoundsMin().x, 104.0f);
	EXPECT_FLOAT_EQ(importer.GetBoundsMax().x, 104.0f + 3 * 256.0f);
	EXPECT_FLOAT_EQ(importer.GetBoundsMin().y, 48.0f);
	EXPECT_FLOAT_EQ(importer.GetBoundsMax().y, 48.0f + 256.0f);
	EXPECT_FLOAT_EQ(importer.GetBoundsMin().z, 10.0f - 256.0f);
	EXPECT_FLOAT_EQ(importer.GetBoundsMax().z, 30.0f + 256.0f);
}

TEST(ZmfDetailLump, BoxOfSpritesFrom100To700)
{
	bsptest::CDetailLumpWriter writer;
	writer.AddSprite(bsptest::DetailSpriteDesc_t())
		.AddObject(bsptest::DetailObjectAt(100, 0, 0))
		.AddObject(bsptest::DetailObjectAt(700, 0, 0));
	CDetailGrassImporter importer(20480, 256);
	ASSERT_TRUE(DetailLumpRead(importer, writer));
	EXPECT_FLOAT_EQ(importer.GetBoundsMin().x, 96.0f);
	EXPECT_FLOAT_EQ(importer.GetBoundsMax().x, 864.0f);
	// Sprites in one row still span a whole cell across it.
	EXPECT_FLOAT_EQ(importer.GetBoundsMin().y, 0.0f);
	EXPECT_FLOAT_EQ(importer.GetBoundsMax().y, 256.0f);
}

TEST(ZmfDetailLump, SpritesThatStandNowhereAreLeftOut)
{
	const float inf = std::numeric_limits<float>::infinity();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	bsptest::CDetailLumpWriter writer;
	writer.AddSprite(bsptest::DetailSpriteDesc_t())
		.AddObject(bsptest::DetailObjectAt(inf, 0, 0))
		.AddObject(bsptest::DetailObjectAt(0, nan, 0))
		.AddObject(bsptest::DetailObjectAt(0, 0, 0, 0, 1, nan))
		// A finite scale whose card reaches beyond every number.
		.AddObject(bsptest::DetailObjectAt(0, 0, 0, 0, 1, 3e38f))
		.AddObject(bsptest::DetailObjectAt(64, 32, 0));
	CDetailGrassImporter importer(20480, 256);
	ASSERT_TRUE(DetailLumpRead(importer, writer));
	ASSERT_EQ(importer.GetInstances().Count(), 1);
	EXPECT_FLOAT_EQ(importer.GetBoundsMax().x, 64.0f + 256.0f);
}

TEST_F(ZmfConverterTest, DetailSpritesWithoutAFiniteBoxAreRefused)
{
	// Far apart the box is wider than any number; far out a cell no longer adds to the position.
	const std::vector<std::vector<float>> cases = {{-3e38f, 3e38f}, {1e20f}};
	for (const std::vector<float>& xs : cases)
	{
		SCOPED_TRACE(xs[0]);
		m_pLog->m_Text.clear();
		bsptest::CDetailLumpWriter writer;
		writer.AddSprite(bsptest::DetailSpriteDesc_t());
		for (float x : xs)
			writer.AddObject(bsptest::DetailObjectAt(x, 0));
		CDetailGrassImporter importer(20480, 256);
		EXPECT_FALSE(DetailLumpRead(importer, writer));
		EXPECT_TRUE(importer.GetInstances().IsEmpty());
		EXPECT_NE(Logged().find("sprites span no finite box"), std::string::npos);
	}
}

TEST_F(ZmfConverterTest, DetailLumpCountsAndIndicesAreBoundedByTheLump)
{
	auto base = [] {
		bsptest::CDetailLumpWriter writer;
		writer.AddSprite(bsptest::DetailSpriteDesc_t()).AddObject(bsptest::DetailObjectAt(0, 0, 0));
		return writer;
	};
	struct DetailRefusedCase_t
	{
		const char* m_pWhat;
		bsptest::CDetailLumpWriter m_Writer;
		const char* m_pWarning;
	};
	const DetailRefusedCase_t cases[] = {
		{"detail models", base().SetModelCount(2), "holds 2 detail models"},
		{"sprites beyond the lump", base().OverrideSpriteCount(3), "sprite count 3 does not fit"},
		{"negative sprites", base().OverrideSpriteCount(-1), "sprite count -1 does not fit"},
		{"huge sprites", base().OverrideSpriteCount(0x7fffffff), "does not fit"},
		{"objects beyond the lump", base().OverrideObjectCount(2), "object count 2 does not fit"},
		{"negative objects", base().OverrideObjectCount(-5), "object count -5 does not fit"},
	};
	for (const DetailRefusedCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		m_pLog->m_Text.clear();
		CDetailGrassImporter importer(20480, 256);
		EXPECT_FALSE(DetailLumpRead(importer, c.m_Writer));
		EXPECT_TRUE(importer.GetInstances().IsEmpty());
		EXPECT_NE(Logged().find(c.m_pWarning), std::string::npos) << Logged();
	}
	// Short lumps end the read without a word.
	CDetailGrassImporter importer(20480, 256);
	const std::string bytes = base().Build();
	for (int length : {0, 3, 7})
		EXPECT_FALSE(importer.ReadDetailLump(bytes.data(), length));
	EXPECT_FALSE(importer.ReadDetailLump(bytes.data(), int(bytes.size()) - 1));

	// An object naming an entry beyond the dictionary is left out; the others stay.
	m_pLog->m_Text.clear();
	bsptest::CDetailLumpWriter writer = base();
	writer.AddObject(bsptest::DetailObjectAt(64, 0, 0, 1)).AddObject(bsptest::DetailObjectAt(128, 0, 0, 0));
	ASSERT_TRUE(DetailLumpRead(importer, writer));
	ASSERT_EQ(importer.GetInstances().Count(), 2);
	EXPECT_FLOAT_EQ(importer.GetInstances()[1].m_Position.x, 128.0f);
	EXPECT_NE(Logged().find("1 sprites name a dictionary entry beyond its 1 entries"), std::string::npos);
}

TEST_F(ZmfConverterTest, DetailTypeBitmapPicksCellSetsAndThinsTheGrass)
{
	// Two texels side by side: the west one bare (green 0) and of the first set, the east one full and of the
	// second set (red 30 > 25).
	const std::string type = m_pTree->Write("bitmaps/type.psd", DetailLumpImage(2, 1, {20, 0, 0, 30, 255, 0}));
	bsptest::CDetailLumpWriter writer;
	writer.AddSprite(bsptest::DetailSpriteWithTexture(0.25f, 0.5f, 0.5f, 0.75f))
		.AddObject(bsptest::DetailObjectAt(-10000, 0, 0))
		.AddObject(bsptest::DetailObjectAt(-4900, 0, 0))
		.AddObject(bsptest::DetailObjectAt(5000, 0, 0))
		.AddObject(bsptest::DetailObjectAt(20000, 0, 0));
	CDetailGrassImporter importer(20480, 256);
	importer.SetBitmapPaths(type.c_str(), "");
	ASSERT_TRUE(DetailLumpRead(importer, writer));
	EXPECT_TRUE(importer.HasTypeBitmap());
	EXPECT_FALSE(importer.HasTintBitmap());
	EXPECT_NE(Logged().find("UnserializeModels Did load type bitmap " + type), std::string::npos);
	// The sprites at the bare edge and just east of the bare texel's centre are dropped (coverage 0, and
	// 2 × 0.022 below 0.1).
	ASSERT_EQ(importer.GetInstances().Count(), 2);
	EXPECT_EQ(importer.AtlasIndexOf(importer.GetInstances()[0]), 13);
	EXPECT_FLOAT_EQ(importer.CoverageAt(importer.GetInstances()[1].m_Position), 2.0f);
	// Texel centres lie at x = −5120 and x = +5120 (texel coordinates 0.5 and 1.5): there a texel's own coverage
	// holds, between them it is blended, and beyond them the edge texel's holds.
	struct DetailCoverageCase_t
	{
		float m_X;
		float m_Coverage;
	};
	const DetailCoverageCase_t cases[] = {
		{-10240, 0.0f}, {-5120, 0.0f}, {-2560, 0.5f}, {0, 1.0f}, {2560, 1.5f}, {5120, 2.0f}, {10240, 2.0f},
	};
	for (const DetailCoverageCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_X);
		EXPECT_NEAR(importer.CoverageAt(Vector(c.m_X, 0, 0)), c.m_Coverage, 1e-5f);
	}
}

TEST_F(ZmfConverterTest, DetailDamagedTextureRectanglesFallInNoCellInUse)
{
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const double inf = std::numeric_limits<double>::infinity();
	struct DetailDamagedCellCase_t
	{
		double m_U;
		double m_V;
		int32 m_nCell;
	};
	// Far-out centres keep the end of the int range they lie towards instead of wrapping; no number is no cell.
	const DetailDamagedCellCase_t cases[] = {
		{0.375, 1e9, 2147483647},
		{1e10, 0.0, 2147483647},
		{-1e10, 0.0, kDetailNoAtlasCell},
		{0.375, -1e9, kDetailNoAtlasCell},
		{nan, 0.0, kDetailNoAtlasCell},
		{0.375, nan, kDetailNoAtlasCell},
		{inf, 0.0, kDetailNoAtlasCell},
		{0.375, 0.625, 5},
	};
	for (const DetailDamagedCellCase_t& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.m_U << " " << c.m_V);
		EXPECT_EQ(DetailAtlasCell(c.m_U, c.m_V), c.m_nCell);
	}

	// On a texel of the second set the far-out cell stays out of the atlas rather than overflowing into it.
	const std::string type = m_pTree->Write("bitmaps/type.psd", DetailLumpImage(1, 1, {30, 255, 0}));
	bsptest::CDetailLumpWriter writer;
	writer.AddSprite(bsptest::DetailSpriteWithTexture(0.25f, 1e9f, 0.5f, 1e9f))
		.AddSprite(bsptest::DetailSpriteWithTexture(0.25f, 0.5f, 0.5f, 0.75f))
		.AddObject(bsptest::DetailObjectAt(0, 0, 0, 0))
		.AddObject(bsptest::DetailObjectAt(64, 0, 0, 1));
	CDetailGrassImporter importer(20480, 256);
	importer.SetBitmapPaths(type.c_str(), "");
	ASSERT_TRUE(DetailLumpRead(importer, writer));
	ASSERT_EQ(importer.GetInstances().Count(), 2);
	EXPECT_EQ(importer.AtlasIndexOf(importer.GetInstances()[0]), 2147483647);
	EXPECT_EQ(importer.AtlasIndexOf(importer.GetInstances()[1]), 13);
}

TEST_F(ZmfConverterTest, DetailTintBitmapIsClampedToTheWorldSquare)
{
	// 2 × 2 texels: rows from the north (v = 0 at y = +10240).
	const std::string tint = m_pTree->Write("bitmaps/tint.psd",
		DetailLumpImage(2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 51, 102, 153}));
	bsptest::CDetailLumpWriter writer;
	writer.AddSprite(bsptest::DetailSpriteDesc_t()).AddObject(bsptest::DetailObjectAt(0, 0, 0));
	CDetailGrassImporter importer(20480, 256);
	importer.SetBitmapPaths("", tint.c_str());
	ASSERT_TRUE(DetailLumpRead(importer, writer));
	EXPECT_NE(Logged().find("UnserializeModels Did load tint bitmap " + tint), std::string::npos);
	struct DetailTintCase_t
	{
		float m_X, m_Y;
		float m_Rgb[3];
	};
	const DetailTintCase_t cases[] = {
		{-10240, 10240, {1, 0, 0}},
		{-30000, 30000, {1, 0, 0}},
		{5000, 5000, {0, 1, 0}},
		{-5000, -5000, {0, 0, 1}},
		{10240, -10240, {0.2f, 0.4f, 0.6f}},
		{99999, -99999, {0.2f, 0.4f, 0.6f}},
	};
	for (const DetailTintCase_t& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.m_X << ", " << c.m_Y);
		const Vector rgb = importer.TintAt(Vector(c.m_X, c.m_Y, 0));
		EXPECT_NEAR(rgb.x, c.m_Rgb[0], 1e-6f);
		EXPECT_NEAR(rgb.y, c.m_Rgb[1], 1e-6f);
		EXPECT_NEAR(rgb.z, c.m_Rgb[2], 1e-6f);
	}
	// Without a tint bitmap the tint is white, without a type bitmap the coverage is full.
	CDetailGrassImporter plain(20480, 256);
	ASSERT_TRUE(DetailLumpRead(plain, writer));
	EXPECT_FLOAT_EQ(plain.TintAt(Vector(0, 0, 0)).y, 1.0f);
	EXPECT_FLOAT_EQ(plain.CoverageAt(Vector(0, 0, 0)), 1.0f);
}

TEST_F(ZmfConverterTest, DetailBitmapThatCannotBeReadIsNamedAndLeftOut)
{
	const std::string missing = m_pTree->Path("bitmaps/none.psd");
	const std::string broken = m_pTree->Write("bitmaps/broken.psd", "8BPS but nothing else");
	bsptest::CDetailLumpWriter writer;
	writer.AddSprite(bsptest::DetailSpriteDesc_t()).AddObject(bsptest::DetailObjectAt(0, 0, 0));
	CDetailGrassImporter importer(20480, 256);
	importer.SetBitmapPaths(missing.c_str(), broken.c_str());
	ASSERT_TRUE(DetailLumpRead(importer, writer));
	EXPECT_FALSE(importer.HasTypeBitmap());
	EXPECT_FALSE(importer.HasTintBitmap());
	EXPECT_NE(Logged().find("Unable to read file"), std::string::npos) << Logged();
	EXPECT_EQ(Logged().find("UnserializeModels Did load"), std::string::npos);
}
