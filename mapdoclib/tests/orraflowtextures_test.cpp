// Resampling a cell's 9 x 9 blend records into the 16 x 16 texels of the grid's flow, fog flow and fog opacity
// textures.
#include "orrarenderdevicetestsupport.h"

#include <mapdoclib/tiles/orraflowtextures.h>

#include <bitmap/imageformat.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
// 81 records, every byte of every record set to fill.
std::vector<uint8> OrraTexelRecords(uint8 fill)
{
	// Records lie row by row, so record (i, j) is at index i + 9 * j.
	return std::vector<uint8>(81 * kOrraBlendRecordBytes, fill);
}

class OrraGridTexturesTest : public ::testing::Test
{
protected:
	// The device is a global setting that COrraGridTextures picks up, so it must be in place
	// before a test creates textures.
	void SetUp() override
	{
		m_pDevice = OrraEmptyRenderDevice();
		ASSERT_NE(m_pDevice, nullptr);
		SetOrraGridRenderDevice(m_pDevice);
	}
	// Clears the global so no later test inherits the device. Texture holders are locals of the
	// test bodies and are destroyed before this runs, while the device is still set.
	void TearDown() override { SetOrraGridRenderDevice(nullptr); }
	std::vector<uint8> ReadBack(RenderTextureHandle_t texture, int side)
	{
		// Four bytes a texel, rows packed without padding. A failed read is reported but not
		// fatal, since a fatal check cannot be used in a function that returns a value; the caller
		// then sees zeros.
		std::vector<uint8> texels(size_t(side) * side * 4);
		EXPECT_TRUE(m_pDevice->ReadTexture(texture, IMAGE_FORMAT_RGBA8888, texels.data(), texels.size()));
		return texels;
	}
	// Returns ints so that whole texels compare in one check and print as numbers on failure.
	static std::vector<int> Texel(const std::vector<uint8>& texels, int side, int x, int y)
	{
		const size_t at = size_t(4 * (x + side * y));
		return std::vector<int>(texels.begin() + at, texels.begin() + at + 4);
	}
	// A texture counts as alive while the device can still describe its handle, which is how the
	// tests observe that a reference was released.
	bool Alive(RenderTextureHandle_t texture)
	{
		RenderTextureCreateDesc_t desc;
		return m_pDevice->GetTextureDesc(texture, desc);
	}

	IRenderDevice* m_pDevice = nullptr;
};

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
	// Sixteen texels span eight record intervals, so texel c sits at (c + 0.5) / 2: column 2 is at
	// 1.25, giving record 1 and u = 0.25. Column 15 is at 7.75, so its right-hand record is 8, and
	// texel (15, 15) ends at record 70 + 10 = 80, the last one.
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
	// Each byte gets its own value, the same in every record, so interpolation leaves it unchanged
	// and a swapped channel shows up at once.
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
	// Fog opacity travels in the green channel alone. Channels with no source byte are filled with
	// 255.
	const Case_t cases[] = {
		{g_OrraFlowMapTexelChannels, {1, 2, 3, 255}},
		{g_OrraFogFlowMapTexelChannels, {4, 5, 6, 255}},
		{g_OrraFogOpacityTexelChannels, {255, 7, 255, 255}},
	};
	for (const Case_t& c : cases)
	{
		uint8 block[kOrraCellTexelBlockBytes];
		SampleOrraCellTexels(records.data(), c.m_pChannels, block);
		// The first texel, one inside the block at (1, 1), and the last.
		for (int texel : {0, 17, 255})
		{
			const std::vector<int> got(block + 4 * texel, block + 4 * texel + 4);
			EXPECT_EQ(got, c.m_Texel) << "texel " << texel;
		}
	}
}

// Every texel of every texture is the float bilerp of its four records truncated, whatever the record bytes.
TEST(OrraFlowTextures, BlocksEqualTheTruncatedBilerpOfEveryTexel)
{
	std::vector<uint8> records(81 * kOrraBlendRecordBytes);
	// A fixed seed makes every run use the same bytes. The unsigned arithmetic wraps modulo 2^32
	// by definition.
	uint32 state = 12345u;
	for (int round = 0; round < 8; ++round)
	{
		for (uint8& byte : records)
		{
			state = state * 1664525u + 1013904223u;
			// Extremes come up often: whole 0 and 255 runs are where truncation could slip.
			const uint32 pick = state >> 24;
			// The top eight bits choose the kind: a quarter of the picks give 0, a quarter 255,
			// and the rest take bits 16 to 23, which play no part in the choice.
			byte = pick < 64 ? 0 : (pick < 128 ? 255 : uint8(state >> 16));
		}
		for (const int* channels :
			{g_OrraFlowMapTexelChannels, g_OrraFogFlowMapTexelChannels, g_OrraFogOpacityTexelChannels})
		{
			uint8 block[kOrraCellTexelBlockBytes];
			SampleOrraCellTexels(records.data(), channels, block);
			for (int r = 0; r < kOrraCellTexels; ++r)
			{
				for (int c = 0; c < kOrraCellTexels; ++c)
				{
					// The expected value is rebuilt texel by texel from the two helper functions,
					// so the block sampler has to agree with them exactly, however it computes its
					// result.
					const OrraCellSampleCorners_t corners = GetOrraCellSampleCorners(c, r);
					for (int channel = 0; channel < 4; ++channel)
					{
						const int byte = channels[channel];
						// The opaque marker is tested first because it is not a byte offset into a
						// record. The uint8 cast is what truncates the float.
						const int expected = byte == kOrraTexelChannelOpaque
												 ? 255
												 : int(uint8(OrraBilerpRecordByte(records.data(), corners, byte)));
						// Fatal, so a mismatch stops at the first bad texel instead of repeating
						// across 8 x 3 x 256 x 4 = 24576 comparisons.
						ASSERT_EQ(block[4 * (c + 16 * r) + channel], expected)
							<< "round " << round << ", texel (" << c << ", " << r << "), channel " << channel;
					}
				}
			}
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
	// Row 15 weighs the bright records by 0.75, so 200 becomes 150. Row 14 is at 7.25 and gets 50.
	// Row 13 is at 6.75, between record rows 6 and 7, and gets nothing.
	EXPECT_EQ(block[4 * (3 + 16 * 15) + 1], 150);
	EXPECT_EQ(block[4 * (3 + 16 * 14) + 1], 50);
	EXPECT_EQ(block[4 * (3 + 16 * 13) + 1], 0);
}

TEST_F(OrraGridTexturesTest, TexturesAreSquareWithTheirCreationRecordAndInitialTexels)
{
	COrraGridTextures textures;
	// The side is 16 texels times the larger cell count: max(3, 5) x 16 = 80. The two calls are
	// independent, each making its own textures.
	textures.CreateFogOpacityTexture(3, 5);
	textures.CreateFlowMapTextures(3, 5);
	struct Case_t
	{
		COrraGridTextures::Texture_t m_Texture;
		std::vector<int> m_Initial;
		float m_flBorder0;
	};
	const Case_t cases[] = {
		{COrraGridTextures::WATER_FLOW_MAP, {10, 20, 0, 0}, 0.5f},
		{COrraGridTextures::FOG_FLOW_MAP, {10, 20, 0, 0}, 0.5f},
		{COrraGridTextures::FOG_OPACITY, {255, 255, 255, 255}, 1.0f},
	};
	for (const Case_t& c : cases)
	{
		const RenderTextureHandle_t handle = textures.GetTexture(c.m_Texture);
		ASSERT_NE(handle, RENDER_TEXTURE_HANDLE_INVALID);
		RenderTextureCreateDesc_t desc;
		ASSERT_TRUE(m_pDevice->GetTextureDesc(handle, desc));
		EXPECT_EQ(desc.m_nWidth, 80);
		EXPECT_EQ(desc.m_nHeight, 80);
		EXPECT_EQ(desc.m_nDepth, 1);
		EXPECT_EQ(desc.m_nMipCount, 1);
		EXPECT_EQ(desc.m_nFlags, 16u);
		EXPECT_EQ(desc.m_vBorderColor[0], c.m_flBorder0);
		EXPECT_EQ(desc.m_vBorderColor[2], 1.0f);
		EXPECT_EQ(desc.m_nAddressMode, 2u);
		const std::vector<uint8> texels = ReadBack(handle, 80);
		// Initial texels are checked at both ends, because the three columns of cells cover only
		// 48 of the 80 texels in x and the remainder must be filled too.
		EXPECT_EQ(Texel(texels, 80, 0, 0), c.m_Initial);
		EXPECT_EQ(Texel(texels, 80, 79, 79), c.m_Initial) << "beyond the cells of a non-square grid";
	}
}

TEST_F(OrraGridTexturesTest, ACellUpdateWritesItsBoxOnly)
{
	COrraGridTextures textures;
	textures.CreateFogOpacityTexture(3, 5);
	textures.CreateFlowMapTextures(3, 5);
	std::vector<uint8> records = OrraTexelRecords(255);
	// Fog flow Y and Z are left at 255, so the fog flow texel below must darken in red only.
	for (int byte : {ORRA_BLEND_FLOW_X, ORRA_BLEND_FLOW_Y, ORRA_BLEND_FLOW_Z, ORRA_BLEND_FOG_FLOW_X,
			 ORRA_BLEND_FOG_OPACITY})
		OrraTexelSetByte(records, 0, byte, 0);
	// One flow update fills both the water flow and the fog flow texture; fog opacity has its own
	// call. Cell (2, 4) covers texels 32 to 47 in x and 64 to 79 in y.
	textures.UpdateFlowMap(2, 4, records.data());
	textures.UpdateFogOpacity(2, 4, records.data());

	const std::vector<uint8> flow = ReadBack(textures.GetTexture(COrraGridTextures::WATER_FLOW_MAP), 80);
	EXPECT_EQ(Texel(flow, 80, 32, 64), std::vector<int>({111, 111, 111, 255}));
	// The far corner of the box is nowhere near record 0, so it stays at full value. The two
	// texels just outside the box must keep their creation values.
	EXPECT_EQ(Texel(flow, 80, 47, 79), std::vector<int>({255, 255, 255, 255}));
	EXPECT_EQ(Texel(flow, 80, 31, 64), std::vector<int>({10, 20, 0, 0})) << "the cell to the left";
	EXPECT_EQ(Texel(flow, 80, 32, 63), std::vector<int>({10, 20, 0, 0})) << "the cell below";
	const std::vector<uint8> fogFlow = ReadBack(textures.GetTexture(COrraGridTextures::FOG_FLOW_MAP), 80);
	EXPECT_EQ(Texel(fogFlow, 80, 32, 64), std::vector<int>({111, 255, 255, 255}));
	const std::vector<uint8> fog = ReadBack(textures.GetTexture(COrraGridTextures::FOG_OPACITY), 80);
	EXPECT_EQ(Texel(fog, 80, 32, 64), std::vector<int>({255, 111, 255, 255}));
	EXPECT_EQ(Texel(fog, 80, 0, 0), std::vector<int>({255, 255, 255, 255}));
}

TEST_F(OrraGridTexturesTest, TexturesAreRemadeOnlyWhenTheSquareSizeChanges)
{
	COrraGridTextures textures;
	textures.CreateFlowMapTextures(4, 4);
	const RenderTextureHandle_t first = textures.GetTexture(COrraGridTextures::WATER_FLOW_MAP);
	// The record vector is a temporary that dies at the end of this statement, so the upload
	// cannot hold on to the pointer.
	textures.UpdateFlowMap(0, 0, OrraTexelRecords(200).data());
	// The larger count is still 4, so the side stays 4 x 16 = 64 and the call keeps the handle and
	// the texels already uploaded.
	textures.CreateFlowMapTextures(4, 3);
	EXPECT_EQ(textures.GetTexture(COrraGridTextures::WATER_FLOW_MAP), first) << "N stays 64";
	EXPECT_EQ(Texel(ReadBack(first, 64), 64, 0, 0), std::vector<int>({200, 200, 200, 255}));

	textures.CreateFlowMapTextures(5, 4);
	const RenderTextureHandle_t second = textures.GetTexture(COrraGridTextures::WATER_FLOW_MAP);
	EXPECT_NE(second, first);
	EXPECT_FALSE(Alive(first)) << "the old texture's reference is handed back";
	// A remade texture starts from the initial texels again; nothing is carried over, so cells
	// have to be uploaded anew after a size change.
	EXPECT_EQ(Texel(ReadBack(second, 80), 80, 0, 0), std::vector<int>({10, 20, 0, 0}));
	EXPECT_EQ(textures.GetTexture(COrraGridTextures::FOG_OPACITY), RENDER_TEXTURE_HANDLE_INVALID)
		<< "each call makes only its own textures";

	// Release also resets the stored handles, so GetTexture reports an invalid handle instead of a
	// dead one.
	textures.Release();
	EXPECT_FALSE(Alive(second));
	EXPECT_EQ(textures.GetTexture(COrraGridTextures::WATER_FLOW_MAP), RENDER_TEXTURE_HANDLE_INVALID);
}

TEST_F(OrraGridTexturesTest, NothingIsMadeWithoutCellsOrADevice)
{
	// Declared outside the inner block so the handle can still be checked after its holder is
	// destroyed.
	RenderTextureHandle_t kept = RENDER_TEXTURE_HANDLE_INVALID;
	{
		COrraGridTextures textures;
		// Both counts must be positive. The larger one here is 5, yet a zero or negative partner
		// is enough for no texture to be made.
		textures.CreateFogOpacityTexture(0, 5);
		textures.CreateFlowMapTextures(3, -1);
		EXPECT_EQ(textures.GetTexture(COrraGridTextures::FOG_OPACITY), RENDER_TEXTURE_HANDLE_INVALID);
		EXPECT_EQ(textures.GetTexture(COrraGridTextures::WATER_FLOW_MAP), RENDER_TEXTURE_HANDLE_INVALID);
		// Uploads without textures do nothing.
		textures.UpdateFlowMap(0, 0, OrraTexelRecords(1).data());

		SetOrraGridRenderDevice(nullptr);
		textures.CreateFogOpacityTexture(2, 2);
		EXPECT_EQ(textures.GetTexture(COrraGridTextures::FOG_OPACITY), RENDER_TEXTURE_HANDLE_INVALID);

		// The same holder works once a device is back, so the earlier refused calls leave no
		// lasting state. The device also stays set until the holder is destroyed, which is when
		// the texture is handed back.
		SetOrraGridRenderDevice(m_pDevice);
		textures.CreateFogOpacityTexture(2, 2);
		kept = textures.GetTexture(COrraGridTextures::FOG_OPACITY);
		EXPECT_TRUE(Alive(kept));
	}
	EXPECT_FALSE(Alive(kept)) << "the holder hands its textures back when it goes";
}
