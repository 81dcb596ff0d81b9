// Terrain layer sample arithmetic and the paintable block store: positions to samples (edges, clamping, non-finite
// input, an empty grid), sample centres, samples under a box, the block layout with its storage-row flip and changed
// boxes, and the LZ4 sample stream with its refusals.
#include <mapdoclib/terrain/terrainpaintableblocks.h>
#include <mapdoclib/terrain/terrainsamplegrid.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
TerrainSampleGrid_t TerrainSamplesGrid(float sx, float sy, int32 w, int32 h)
{
	TerrainSampleGrid_t grid;
	grid.m_vSize = {sx, sy};
	grid.m_nWidth = w;
	grid.m_nHeight = h;
	return grid;
}

struct TerrainSamplesPointCase_t
{
	float x, y;
	int32 index;
};
} // namespace

TEST(TerrainLayerSamples, PositionsMapToTheNearestSampleAndClampAtTheEdges)
{
	const TerrainSampleGrid_t grid = TerrainSamplesGrid(64.0f, 32.0f, 4, 4);
	const float inf = std::numeric_limits<float>::infinity();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const TerrainSamplesPointCase_t cases[] = {
		{-32.0f, 16.0f, 0},      // the -x, +y corner is sample 0
		{31.0f, -15.0f, 15},     // the +x, -y corner is the last sample
		{100.0f, 100.0f, 3},     // outside: nearest edge sample, column 3 row 0
		{0.0f, 0.0f, 2 + 4 * 2}, // the centre of an even grid is right of and below it
		{-1000.0f, -1000.0f, 12},
		{inf, -inf, 15},
		{nan, nan, 0},
		{-inf, nan, 0},
	};
	for (const TerrainSamplesPointCase_t& c : cases)
		EXPECT_EQ(TerrainPositionToSampleIndex(grid, c.x, c.y), c.index) << c.x << ", " << c.y;
}

TEST(TerrainLayerSamples, AnEmptyGridOrAZeroSizeReadsNoSample)
{
	EXPECT_EQ(TerrainPositionToSampleIndex(TerrainSamplesGrid(64, 64, 0, 4), 1, 1), -1);
	EXPECT_EQ(TerrainPositionToSampleIndex(TerrainSamplesGrid(64, 64, 4, 0), 1, 1), -1);
	CUtlVector<int32> indices;
	indices.AddToTail(99);
	TerrainSampleIndicesInBox(TerrainSamplesGrid(64, 64, 0, 0), -10, -10, 10, 10, &indices);
	EXPECT_EQ(indices.Count(), 0);
	// A terrain of size 0 divides by zero: the result saturates inside the grid instead of converting infinity.
	const TerrainSampleGrid_t flat = TerrainSamplesGrid(0.0f, 0.0f, 4, 4);
	const int32 index = TerrainPositionToSampleIndex(flat, 5.0f, -5.0f);
	EXPECT_GE(index, 0);
	EXPECT_LT(index, 16);
	EXPECT_EQ(TerrainPositionToSampleIndex(flat, 0.0f, 0.0f), 0); // 0 / 0 is NaN, which reads as 0
}

TEST(TerrainLayerSamples, CentresAndBoxesFollowTheGridConventions)
{
	const TerrainSampleGrid_t grid = TerrainSamplesGrid(64.0f, 32.0f, 4, 4);
	const Vec2D<float> first = TerrainSampleCentre(grid, 0);
	EXPECT_FLOAT_EQ(first.x, -24.0f);
	EXPECT_FLOAT_EQ(first.y, 12.0f);
	const Vec2D<float> last = TerrainSampleCentre(grid, 15);
	EXPECT_FLOAT_EQ(last.x, 24.0f);
	EXPECT_FLOAT_EQ(last.y, -12.0f);
	for (int32 i = 0; i < 16; ++i)
	{
		const Vec2D<float> c = TerrainSampleCentre(grid, i);
		EXPECT_EQ(TerrainPositionToSampleIndex(grid, c.x, c.y), i);
	}
	// Corners given in any order; the listing is column-major.
	CUtlVector<int32> indices;
	TerrainSampleIndicesInBox(grid, 10.0f, -10.0f, -10.0f, 10.0f, &indices);
	const std::vector<int32> expected = {1 + 4 * 0, 1 + 4 * 1, 1 + 4 * 2, 1 + 4 * 3, 2 + 4 * 0, 2 + 4 * 1, 2 + 4 * 2,
		2 + 4 * 3};
	EXPECT_EQ(std::vector<int32>(indices.begin(), indices.end()), expected);
}

TEST(TerrainLayerSamples, BlockLayoutFlipsRowsAndTracksTheChangedCells)
{
	struct BlockCase_t
	{
		int32 w, h, bx, by;
	};
	const BlockCase_t sizes[] = {{512, 512, 8, 8}, {100, 70, 2, 2}, {1, 1, 1, 1}, {64, 65, 1, 2}, {16384, 1, 256, 1}};
	for (const BlockCase_t& c : sizes)
	{
		CPaintableBlockGrid grid;
		ASSERT_TRUE(grid.Reset(c.w, c.h, 1));
		EXPECT_EQ(grid.GetBlocksX(), c.bx);
		EXPECT_EQ(grid.GetBlocksY(), c.by);
	}
	// x = 70, y = 0 of a 100 x 70 layer is storage row 69: block 1 + 1 * 2 = 3, cell (6, 5).
	CPaintableBlockGrid grid;
	ASSERT_TRUE(grid.Reset(100, 70, 1));
	const float one = 1.0f;
	ASSERT_TRUE(grid.WriteSample(70, &one));
	for (int32 b = 0; b < grid.GetBlockCount(); ++b)
		EXPECT_EQ(grid.GetBlock(b).IsDirty(), b == 3) << b;
	const PaintableDataBlock_t& block = grid.GetBlock(3);
	EXPECT_EQ(block.m_nDirtyMinX, 6);
	EXPECT_EQ(block.m_nDirtyMaxX, 6);
	EXPECT_EQ(block.m_nDirtyMinY, 5);
	EXPECT_EQ(block.m_nDirtyMaxY, 5);
	EXPECT_EQ(block.m_Values[6 + 5 * 64], 1.0f);
	float back = 0.0f;
	grid.ReadSample(70, &back);
	EXPECT_EQ(back, 1.0f);
	// Indices outside the grid are skipped by writes and read as zero.
	EXPECT_FALSE(grid.WriteSample(100 * 70, &one));
	EXPECT_FALSE(grid.WriteSample(-1, &one));
	back = 5.0f;
	grid.ReadSample(100 * 70 + 5, &back);
	EXPECT_EQ(back, 0.0f);
	const int32 touched[] = {0, 70, 99, 100 * 70, -3, 69 * 100};
	CUtlVector<int32> blocks;
	grid.CollectBlocks(touched, 6, &blocks);
	// Row 0 of the layer is storage row 69 (top block row); row 69 is storage row 0.
	EXPECT_EQ(std::vector<int32>(blocks.begin(), blocks.end()), (std::vector<int32>{0, 2, 3}));
}

TEST(TerrainLayerSamples, AStrokeListsEachTouchedBlockOnceWhateverItsLength)
{
	// 512 x 512 samples are 8 x 8 blocks. A short stroke (fewer samples than blocks) and a long one (more samples
	// than blocks) must name the same blocks: distinct, ascending, samples outside the grid left out.
	CPaintableBlockGrid grid;
	ASSERT_TRUE(grid.Reset(512, 512, 1));
	ASSERT_EQ(grid.GetBlockCount(), 64);
	// Sample (x, y) is x + 512 y in storage row 511 - y: (511, 511) lies in block 7, (0, 0) and (1, 0) in block 56,
	// (64, 0) in 57, (63, 448) in 0 and (64, 447) in 9.
	const std::vector<int32> shortStroke = {511 + 512 * 511, 0, 1, 64, -1, 512 * 512, 0, 63 + 512 * 448, 64 + 512 * 447};
	std::vector<int32> longStroke = shortStroke;
	while (longStroke.size() < 80)
		longStroke.push_back(1); // the same sample again and again
	const std::vector<int32> expected = {0, 7, 9, 56, 57};
	CUtlVector<int32> blocks;
	const std::vector<int32>* strokes[] = {&shortStroke, &longStroke};
	for (const std::vector<int32>* stroke : strokes)
	{
		grid.CollectBlocks(stroke->data(), int32(stroke->size()), &blocks);
		EXPECT_EQ(std::vector<int32>(blocks.begin(), blocks.end()), expected) << stroke->size();
	}
}

TEST(TerrainLayerSamples, BlockGridRefusesSidesBeyondSixteenBitBlockNumbers)
{
	CPaintableBlockGrid grid;
	EXPECT_FALSE(grid.Reset(16385, 4, 1));
	EXPECT_EQ(grid.GetBlockCount(), 0);
	EXPECT_TRUE(grid.Reset(0, 4, 3));
	EXPECT_EQ(grid.GetBlockCount(), 0);
	const float values[3] = {1, 2, 3};
	EXPECT_FALSE(grid.WriteSample(0, values));
	ASSERT_TRUE(grid.Reset(2, 2, 40)); // channels clamp to 16
	EXPECT_EQ(grid.GetNumFloats(), 16);
	EXPECT_EQ(grid.GetBlock(0).m_Values.Count(), 4096 * 16);
}

TEST(TerrainLayerSamples, SampleStreamRoundTripsAndRefusesBadBlocks)
{
	std::vector<float> values(4096);
	for (size_t i = 0; i < values.size(); ++i)
		values[i] = float(i % 17) * 0.25f;
	CUtlVector<uint8> packed;
	ASSERT_TRUE(CompressPaintableSampleStream(values.data(), int64(values.size()), &packed));
	EXPECT_GT(packed.Count(), 0);
	EXPECT_LT(packed.Count(), int32(values.size() * 4));
	CUtlVector<float> back;
	ASSERT_TRUE(DecompressPaintableSampleStream(packed.Base(), packed.Count(), int64(values.size()), &back));
	EXPECT_EQ(std::vector<float>(back.begin(), back.end()), values);
	// The stored bytes are little-endian singles: 1.0f is 00 00 80 3f.
	const float oneValue = 1.0f;
	CUtlVector<uint8> onePacked;
	std::vector<float> ones(64, oneValue);
	ASSERT_TRUE(CompressPaintableSampleStream(ones.data(), 64, &onePacked));
	CUtlVector<float> onesBack;
	ASSERT_TRUE(DecompressPaintableSampleStream(onePacked.Base(), onePacked.Count(), 64, &onesBack));
	EXPECT_EQ(onesBack[63], 1.0f);
	// Another length than the grid needs, garbage, truncation and absurd counts are refused with an empty result.
	EXPECT_FALSE(DecompressPaintableSampleStream(packed.Base(), packed.Count(), int64(values.size()) - 1, &back));
	EXPECT_EQ(back.Count(), 0);
	EXPECT_FALSE(DecompressPaintableSampleStream(packed.Base(), packed.Count(), int64(values.size()) + 1, &back));
	const uint8 garbage[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x12};
	EXPECT_FALSE(DecompressPaintableSampleStream(garbage, sizeof(garbage), 16, &back));
	EXPECT_FALSE(DecompressPaintableSampleStream(packed.Base(), packed.Count() / 2, int64(values.size()), &back));
	EXPECT_FALSE(DecompressPaintableSampleStream(packed.Base(), packed.Count(), int64(1) << 40, &back));
	// A stream too large for the compressor's int sizes is refused before anything is read.
	EXPECT_FALSE(CompressPaintableSampleStream(values.data(), int64(1) << 31, &packed));
	EXPECT_EQ(packed.Count(), 0);
}
