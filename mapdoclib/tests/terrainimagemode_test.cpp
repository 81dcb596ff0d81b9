// The image terrain layer under a mode that has no channel order (only a damaged file stores one): the image is not
// read, the layer keeps one sample, and the warning names the mode rather than the image's size.
#include "mapmeshtestsupport.h"

#include <logtestsupport/logcapture.h>
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terrainimagelayer.h>
#include <plinth0/filesystem.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// An uncompressed 24-bit TGA, top row first, of one colour.
std::string TerrainImageModeTga(int width, int height, uint8 r, uint8 g, uint8 b)
{
	std::string bytes(18, '\0');
	bytes[2] = 2;
	bytes[12] = char(width & 0xff);
	bytes[13] = char(width >> 8);
	bytes[14] = char(height & 0xff);
	bytes[15] = char(height >> 8);
	bytes[16] = 24;
	bytes[17] = 0x20;
	for (int i = 0; i < width * height; ++i)
	{
		bytes.push_back(char(b));
		bytes.push_back(char(g));
		bytes.push_back(char(r));
	}
	return bytes;
}

class TerrainImageModeTest : public MapMeshDocTest
{
protected:
	void SetUp() override
	{
		MapMeshDocTest::SetUp();
		g_pFullFileSystem->AddSearchPath(m_Folder.c_str(), "CONTENT", PATH_ADD_TO_HEAD);
		NewDocument();
	}
	void TearDown() override
	{
		g_pFullFileSystem->RemoveSearchPath(m_Folder.c_str(), "CONTENT");
		MapMeshDocTest::TearDown();
	}
};
} // namespace

TEST_F(TerrainImageModeTest, AModeWithoutAChannelOrderReadsNoImageAndSaysSo)
{
	WriteFile("patch.tga", TerrainImageModeTga(4, 2, 51, 102, 153));
	auto* terrain = static_cast<CMapTerrain*>(AddNode("terrain", nullptr, "CMapTerrain"));
	terrain->SetScales(Vector(40, 20, 8));
	auto* layer = static_cast<CMapTerrainLayerImage*>(AddNode("image", terrain, "CMapTerrainLayerImage"));
	layer->SetDisplayName("Rocks");
	layer->SetImageFilename("patch.tga");
	ASSERT_EQ(layer->GetNumSamplePointsX(), 4);

	const int32 modes[] = {4, -1, 1000};
	for (int32 mode : modes)
	{
		testsupport::CLogCapture log;
		layer->SetImageMode(mode);
		EXPECT_EQ(layer->GetNumSamplePointsX(), 1) << mode;
		EXPECT_EQ(layer->GetNumSamplePointsY(), 1) << mode;
		const std::string expected =
			"Image layer \"Rocks\": image mode " + std::to_string(mode) + " is none of its modes; the image \"patch.tga\" is not read";
		EXPECT_TRUE(log.Contains(expected.c_str())) << mode << ": " << log.All();
		EXPECT_FALSE(log.Contains("beyond")) << mode << ": " << log.All();
	}

	// A known mode reads the image again, without a warning.
	testsupport::CLogCapture log;
	layer->SetImageMode(TERRAIN_IMAGE_COLOR);
	EXPECT_EQ(layer->GetNumSamplePointsX(), 4);
	EXPECT_EQ(layer->GetNumSamplePointsY(), 2);
	EXPECT_FALSE(log.Contains("Image layer")) << log.All();
}
