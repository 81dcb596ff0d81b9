// Resampling a cell's 9 x 9 blend records into the 16 x 16 texels of the grid's flow, fog flow and fog opacity
// textures.
#include <mapdoclib/tiles/orraflowtextures.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
// 81 records, every byte of every record set to fill.
std::vector<uint8> OrraTexelRecords(uint8 fill)
{
	return std::vector<uint8>(81 * kOrraBlendRecordBytes, fill);
}
void OrraTexelSetByte(std::vector<uint8>& records, int record, int byte, uint8 value)
{
	records[size_t(record * kOrraBlendRecordBytes + byte)] = value;
}
} // namespace

TEST(OrraFlowTextures, SampleCornersSitAQuarterAndThreeQuartersBetweenRecords)
{
	struct Case_t
	{
		int m_nColumn, m_nRow;
		int m_nCorner0;
		float m_flU, m_flW;
	};
	const Case_t cases[] = {
		{0, 0, 0, 0.25f, 0.25f}, {1, 0, 0, 0.75f, 0.25f}, {2, 1, 1, 0.25f, 0.75f}, {15, 15, 7 + 9 * 7, 0.75f, 0.75f},
	};
	for (const Case_t& c : cases)
	{
		const OrraCellSampleCorners_t corners = GetOrraCellSampleCorners(c.m_nColumn, c.m_nRow);
		EXPECT_EQ(corners.m_nCorner[0], c.m_nCorner0) << c.m_nColumn << "," << c.m_nRow;
		EXPECT_EQ(corners.m_nCorner[1], c.m_nCorner0 + 1);
		EXPECT_EQ(corners.m_nCorner[2], c.m_nCorner0 + 9);
		EXPECT_EQ(corners.m_nCorner[3], c.m_nCorner0 + 10);
		EXPECT_FLOAT_EQ(corners.m_flU, c.m_flU);
		EXPECT_FLOAT_EQ(corners.m_flW, c.m_flW);
	}
}

TEST(OrraFlowTextures, TexelsAreBilerpedAndTruncated)
{
	// Flow bytes 0 at record 0 and 255 at its three neighbours: texel (0, 0) is 255 (1 - 0.75 x 0.75) = 111.56.
	std::vector<uint8> records = OrraTexelRecords(255);
	for (int byte : {ORRA_BLEND_FLOW_X, ORRA_BLEND_FLOW_Y, ORRA_BLEND_FLOW_Z})
		OrraTexelSetByte(records, 0, byte, 0);
	uint8 block[kOrraCellTexelBlockBytes];
	SampleOrraCellTexels(records.data(), g_OrraFlowMapTexelChannels, block);
	EXPECT_EQ(block[0], 111);
	EXPECT_EQ(block[1], 111);
	EXPECT_EQ(block[2], 111);
	EXPECT_EQ(block[3], 255);
	// Texel (1, 0) has u = 0.75 from record 0: 255 (1 - 0.25 x 0.75) = 207.19.
	EXPECT_EQ(block[4], 207);
	// Texel (2, 0) lies between records 1, 2, 10, 11, all 255.
	EXPECT_EQ(block[8], 255);
}

TEST(OrraFlowTextures, EachTextureTakesItsOwnBytes)
{
	std::vector<uint8> records = OrraTexelRecords(0);
	for (int r = 0; r < 81; ++r)
	{
		OrraTexelSetByte(records, r, ORRA_BLEND_FLOW_X, 1);
		OrraTexelSetByte(records, r, ORRA_BLEND_FLOW_Y, 2);
		OrraTexelSetByte(records, r, ORRA_BLEND_FLOW_Z, 3);
		OrraTexelSetByte(records, r, ORRA_BLEND_FOG_FLOW_X, 4);
		OrraTexelSetByte(records, r, ORRA_BLEND_FOG_FLOW_Y, 5);
		OrraTexelSetByte(records, r, ORRA_BLEND_FOG_FLOW_Z, 6);
		OrraTexelSetByte(records, r, ORRA_BLEND_FOG_OPACITY, 7);
	}
	struct Case_t
	{
		const int* m_pChannels;
		std::vector<int> m_Texel;
	};
	const Case_t cases[] = {
		{g_OrraFlowMapTexelChannels, {1, 2, 3, 255}},
		{g_OrraFogFlowMapTexelChannels, {4, 5, 6, 255}},
		{g_OrraFogOpacityTexelChannels, {255, 7, 255, 255}},
	};
	for (const Case_t& c : cases)
	{
		uint8 block[kOrraCellTexelBlockBytes];
		SampleOrraCellTexels(records.data(), c.m_pChannels, block);
		for (int texel : {0, 17, 255})
		{
			const std::vector<int> got(block + 4 * texel, block + 4 * texel + 4);
			EXPECT_EQ(got, c.m_Texel) << "texel " << texel;
		}
	}
}

TEST(OrraFlowTextures, TexelRowsFollowRecordRows)
{
	// Only the top record row is bright: the last texel row (w = 7.75) is three quarters of the way there.
	std::vector<uint8> records = OrraTexelRecords(0);
	for (int i = 0; i < 9; ++i)
		OrraTexelSetByte(records, i + 9 * 8, ORRA_BLEND_FOG_OPACITY, 200);
	uint8 block[kOrraCellTexelBlockBytes];
	SampleOrraCellTexels(records.data(), g_OrraFogOpacityTexelChannels, block);
	EXPECT_EQ(block[4 * (3 + 16 * 15) + 1], 150);
	EXPECT_EQ(block[4 * (3 + 16 * 14) + 1], 50);
	EXPECT_EQ(block[4 * (3 + 16 * 13) + 1], 0);
}
