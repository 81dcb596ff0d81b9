// The fixture materials name detail-prop types in their layer attributes, read back by the attributes' tokens.
#include <toolutils2/detailprops/detailpropmaterial.h>

#include <testsupport/filebytes.h>
#include <testsupport/materialmod.h>
#include <toolrenderutils/toolmaterials.h>

#include <gtest/gtest.h>

#include <string>

// Writes each fixture material into a test mod, loads it by its mod name and compares its four
// layer attributes with the table. The content file has to be written before SetByName, which
// looks the material up under the same name.
TEST(DetailPropMaterials, LayerAttributesNameTheTypesByToken)
{
	testsupport::CMaterialTestMod mod;
	ASSERT_TRUE(mod.IsReady());
	const struct
	{
		const char* m_pszFile;
		const char* m_pszLayers[4]; // null: the material has no such attribute
	} cases[] = {
		{"meadow.zmat", {"grass", nullptr, "Grass", nullptr}},
		{"scree.zmat", {nullptr, "rocks", nullptr, ""}},
		{"plain.zmat", {nullptr, nullptr, nullptr, nullptr}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pszFile);
		const std::string name = mod.Name(c.m_pszFile);
		mod.WriteContentFile(name,
			testsupport::ReadFileBytes(std::string(QUARN_TEST_SOURCE_DIR "/fixtures/materials/") + c.m_pszFile));
		CMaterialHandle material;
		ASSERT_TRUE(material.SetByName(name.c_str()));
		for (int layer = 0; layer < kDetailPropMaterialLayers; ++layer)
		{
			const char* text =
				GetMaterialStringAttribute(material, CUtlStringToken(kDetailPropLayerAttributeTokens[layer]));
			// Null and empty text are different results: scree's layer 3 expects an attribute that
			// exists and holds "", its layer 2 expects no attribute. The comparison keeps letter
			// case, so meadow's "Grass" must not come back as "grass".
			if (c.m_pszLayers[layer])
			{
				ASSERT_NE(text, nullptr) << layer;
				EXPECT_STREQ(text, c.m_pszLayers[layer]) << layer;
			}
			else
				EXPECT_EQ(text, nullptr) << layer;
		}
	}
}
