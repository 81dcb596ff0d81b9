// The stand-in modules behind the light-simulation services: resource handles and names, texture data and
// materials from files, texture descriptions and reflectivity, and the cookie table.
#include "lightsimenv.h"

#include <bitmap/blockencode.h>

#include <cstring>
#include <vector>

namespace
{
using lightsimtest::Modules;

// Adds nothing to the shared fixture, which supplies Name, m_pScratch and the texture writers used
// below; the own class only gives these tests their group name.
class LightSimStandIns : public lightsimtest::LightSimTest
{
};

TEST_F(LightSimStandIns, HandlesAreStablePerNormalisedName)
{
	ILightSimResourceSystem* rs = Modules().m_pResources;
	const std::string name = Name("materials", "Stone/Wall.zmat");
	const uint64 h = rs->FindOrCreateResourceHandle(name.c_str());
	// 0 is the answer for "no handle", so a real name must not get it.
	ASSERT_NE(h, 0u);
	// The same path in capitals and with backslashes, so "Stone/Wall.zmat" becomes
	// "STONE\WALL.ZMAT". It must give the same handle, which means the lookup folds both case and
	// slash direction. The cast to unsigned char is needed because toupper is undefined for
	// negative char values.
	std::string shouted = name;
	for (char& c : shouted)
		c = c == '/' ? '\\' : char(std::toupper(static_cast<unsigned char>(c)));
	EXPECT_EQ(rs->FindOrCreateResourceHandle(shouted.c_str()), h);
	std::string lower = name;
	for (char& c : lower)
		c = char(std::tolower(static_cast<unsigned char>(c)));
	// The name comes back in its folded form, lower case, and not as first spelled.
	EXPECT_STREQ(rs->GetResourceName(h), lower.c_str());
	EXPECT_EQ(rs->FindOrCreateResourceHandle(""), 0u);
	EXPECT_EQ(rs->GetResourceName(12345), nullptr);
	// Asking for the wrong type gives nothing.
	EXPECT_EQ(rs->GetResourceData(h, RESOURCE_TYPE_TEXTURE), nullptr);

	// Load, wait and release are called in the order a caller would use them. Just the group
	// pointer is checked; the other two have to accept it and return.
	ResourceManifestHandle_t group = rs->LoadResourceManifestGroup("startup", "test", 0);
	EXPECT_NE(group, nullptr);
	rs->WaitForManifest(group);
	rs->ReleaseResourceManifest(group);
}

TEST_F(LightSimStandIns, MaterialParametersFromKeyValues3Text)
{
	const std::string name = Name("materials", "kv3.zmat");
	m_pScratch->Write("content/" + name,
		"<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} format:generic:version{7412167c-06e9-"
		"4698-aff2-e63eb59037e7} -->\n{\n\tLightSim_Albedo = [0.5, 0.25, 0.125]\n\ttranslucent = 1\n\tLightSim_Opacity "
		"= 0.5\n\tg_tSkyTexture = \"materials/sky.ztex\"\n}\n");
	const ILightSimMaterial* material = Modules().m_pResources->LoadMaterial(name.c_str(), "test");
	ASSERT_NE(material, nullptr);
	float v[3] = {};
	// The file spells this key LightSim_Albedo, so the token must hash without regard to case.
	ASSERT_TRUE(material->GetVectorParam(CUtlStringToken("lightsim_albedo"), v));
	EXPECT_FLOAT_EQ(v[0], 0.5f);
	EXPECT_FLOAT_EQ(v[2], 0.125f);
	int32 i = 0;
	ASSERT_TRUE(material->GetIntParam(CUtlStringToken("translucent"), i));
	EXPECT_EQ(i, 1);
	float f = 0;
	ASSERT_TRUE(material->GetFloatParam(CUtlStringToken("LightSim_Opacity"), f));
	EXPECT_FLOAT_EQ(f, 0.5f);
	MaterialTexture_t texture = nullptr;
	ASSERT_TRUE(material->GetTextureParam(CUtlStringToken("g_tSkyTexture"), texture));
	EXPECT_STREQ(texture, "materials/sky.ztex");
	// The key exists but holds a number. A getter therefore fails on the wrong kind of value as
	// well as on an absent key.
	EXPECT_FALSE(material->GetTextureParam(CUtlStringToken("translucent"), texture));
	EXPECT_FALSE(material->GetFloatParam(CUtlStringToken("absent"), f));

	// The second way to the same material, by handle and type. It must lead to the very pointer
	// LoadMaterial returned, so both ways share one loaded object.
	const auto* data = static_cast<const MaterialResourceData_t*>(Modules().m_pResources->GetResourceData(
		Modules().m_pResources->FindOrCreateResourceHandle(name.c_str()), RESOURCE_TYPE_MATERIAL));
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(data->m_nCount, 1);
	EXPECT_EQ(data->m_pMaterial, material);
}

TEST_F(LightSimStandIns, TextureDescriptionFromTheCompiledHeader)
{
	const std::string name = Name("materials", "cube.ztex");
	// Six faces of four levels at 4 bytes a texel: 64 + 16 + 4 + 1 = 85 texels a face, 6 * 4 * 85
	// = 2040 bytes.
	const std::vector<uint8> chain(6 * 4 * (64 + 16 + 4 + 1), 7);
	const uint64 h = WriteRGBATexture(name, 8, 8, 4, chain, COMPILED_TEXTURE_ZSTD, COMPILED_TEXTURE_CUBE_MAP);
	const auto* data = static_cast<const TextureResourceData_t*>(Modules().m_pResources->GetResourceData(h, RESOURCE_TYPE_TEXTURE));
	ASSERT_NE(data, nullptr);
	RenderTextureDesc_t desc;
	ASSERT_TRUE(Modules().m_pDevice->DescribeTexture(data, desc));
	EXPECT_EQ(desc.m_nWidth, 8);
	EXPECT_EQ(desc.m_nHeight, 8);
	// The six faces do not count as depth.
	EXPECT_EQ(desc.m_nDepth, 1);
	EXPECT_EQ(desc.m_nMipCount, 4);
	EXPECT_EQ(desc.m_Format, IMAGE_FORMAT_RGBA8888);
	// Compared as a whole, so a stray bit, for instance from the compression chosen above, would
	// fail.
	EXPECT_EQ(desc.m_nFlags, uint32(RENDER_TEXTURE_CUBE_MAP));
	EXPECT_FALSE(Modules().m_pDevice->DescribeTexture(nullptr, desc));
}

TEST_F(LightSimStandIns, ReflectivityIsTheMeanOfTheSmallestLevel)
{
	// RGBA8888, 2 x 2 smallest level of (0, 0, 0), (255, 0, 0), (0, 255, 0), (255, 255, 255): mean 0.5, 0.5, 0.25.
	std::vector<uint8> chain = {0, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 255, 255, 255, 255};
	// Levels are stored smallest first, so this larger one goes behind the 2 x 2 texels. Measuring
	// it by mistake would give 9 / 255 in each channel.
	chain.resize(chain.size() + 4 * 16, 9); // the 4 x 4 level: not measured
	const std::string name = Name("materials", "mean.ztex");
	WriteRGBATexture(name, 4, 4, 2, chain);
	float mean[3] = {};
	ASSERT_TRUE(Modules().m_pDevice->GetTextureReflectivity(name.c_str(), mean));
	EXPECT_FLOAT_EQ(mean[0], 0.5f);
	EXPECT_FLOAT_EQ(mean[1], 0.5f);
	EXPECT_FLOAT_EQ(mean[2], 0.25f);
	EXPECT_FALSE(Modules().m_pDevice->GetTextureReflectivity(Name("materials", "none.ztex").c_str(), mean));

	// A DXT1 texture (code 1) of one colour, 8 x 8 with all 4 levels: the block levels below 4 x 4 still measure.
	std::vector<uint8> bgra;
	for (int i = 0; i < 16; ++i)
		bgra.insert(bgra.end(), {0, 0, 255, 255}); // red
	std::vector<uint8> block(8);
	// The encoder takes BGRA, hence red as 0, 0, 255. One 4 x 4 block of BC1 takes 8 bytes.
	ASSERT_TRUE(BlockEncode::EncodeDXTImage(bgra.data(), 4, 4, BlockEncode::DXT_KIND_BC1, nullptr, block.data()));
	std::vector<uint8> dxt;
	// The 1 x 1, 2 x 2 and 4 x 4 levels fill one whole block each and 8 x 8 takes four: 7 blocks,
	// 56 bytes.
	for (int i = 0; i < 1 + 1 + 1 + 4; ++i)
		dxt.insert(dxt.end(), block.begin(), block.end());
	CompiledTextureWriteDesc_t writeDesc;
	writeDesc.m_nWidth = writeDesc.m_nHeight = 8;
	writeDesc.m_nFormatCode = 1;
	writeDesc.m_nMipCount = 4;
	const std::string dxtName = Name("materials", "red.ztex");
	WriteTexture(dxtName, writeDesc, dxt);
	ASSERT_TRUE(Modules().m_pDevice->GetTextureReflectivity(dxtName.c_str(), mean));
	EXPECT_NEAR(mean[0], 1.0f, 1e-6f);
	EXPECT_NEAR(mean[1], 0.0f, 1e-6f);
}

TEST_F(LightSimStandIns, CookieTableAnswersWhatWasSet)
{
	ILightSimSceneSystem* scene = Modules().m_pScene;
	EXPECT_EQ(scene->GetLightCookieTexture(4242), 0u);
	scene->SetLightCookieTexture(4242, 77);
	EXPECT_EQ(scene->GetLightCookieTexture(4242), 77u);
	// Storing 0 has the same effect on a reader as never having set the id.
	scene->SetLightCookieTexture(4242, 0);
	EXPECT_EQ(scene->GetLightCookieTexture(4242), 0u);
}
} // namespace
