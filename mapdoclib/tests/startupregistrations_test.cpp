// The document library's start-up objects: manifests, the constant tables and the property panel field descriptors.
#include <mapdoclib/document/startupregistrations.h>

#include <appframework/moduleexports.h>
#include <appframework/resourcemanifests.h>
#include <plinth0/logging.h>
#include <plinth0/utlsymbol.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(MapDocStartup, FourToolsStartupManifestsWithSixMaterials)
{
	LinkMapDocStartupRegistrations();
	std::vector<std::string> names;
	for (int i = 0; i < kMapDocResourceManifestCount; ++i)
	{
		ResourceManifestDesc_t* manifest = GetMapDocResourceManifest(i);
		ASSERT_NE(manifest, nullptr);
		EXPECT_STREQ(manifest->m_pszGroup, "ToolsStartup");
		// Each name list ends with a null pointer, so the loop needs no length. The check after it
		// expects the second list pointer to be null, so one list per manifest holds the names.
		for (const char* const* list = manifest->m_pppResourceNames[0]; *list; ++list)
			names.emplace_back(*list);
		EXPECT_EQ(manifest->m_pppResourceNames[1], nullptr);
	}
	// Names are gathered in manifest order, so index 0 is the first name of the whole set and
	// index 5 the last. Reordering the manifests breaks these checks even when no name changes.
	EXPECT_EQ(names.size(), 6u);
	EXPECT_EQ(names[0], "materials/editor/deformer_icon.zmat");
	EXPECT_EQ(names[5], "materials/tools/static_overlay_helper.zmat");
	EXPECT_EQ(GetMapDocResourceManifest(3)->m_nSourceLine, 225);
	EXPECT_EQ(GetMapDocResourceManifest(4), nullptr);

	// The module reports them among its manifests.
	std::vector<ResourceManifestDesc_t*> all(64);
	// The loop below reads entries 0 to count - 1 of the 64 slots, so the returned count has to
	// stay within the size passed in.
	const int count = GetResourceManifests(0, all.data(), all.size());
	int ours = 0;
	for (int i = 0; i < count; ++i)
	{
		// Manifests are matched by address, so a copy with equal contents would not count, and one
		// reported twice would push the sum past the expected total.
		for (int k = 0; k < kMapDocResourceManifestCount; ++k)
			ours += all[i] == GetMapDocResourceManifest(k) ? 1 : 0;
	}
	EXPECT_EQ(ours, kMapDocResourceManifestCount);
	EXPECT_NE(LoggingSystem_FindChannel("Dravik"), INVALID_LOGGING_CHANNEL_ID);
}

TEST(MapDocStartup, ConstantTables)
{
	const uint32* grass = GetGrassInstanceStreamTable();
	for (int i = 0; i < kGrassInstanceStreamCount; ++i)
		ASSERT_EQ(grass[i], 0x00FF7F7Fu) << i;

	const TerrainVertexStream_t* layout = GetTerrainGroundVertexLayout();
	// The running offset shows that the streams are packed without gaps: each one must begin where
	// the counts before it add up to, and the final sum is the whole vertex.
	int32 offset = 0;
	for (int i = 0; i < kTerrainGroundStreamCount; ++i)
	{
		EXPECT_EQ(layout[i].m_nOffset, offset) << i;
		EXPECT_STREQ(layout[i].m_SecondName.Get(), "");
		offset += layout[i].m_nCount;
	}
	EXPECT_EQ(offset, 21);
	EXPECT_STREQ(layout[5].m_SemanticName.Get(), "VertexPaintBlendParams");
	EXPECT_EQ(layout[5].m_nSemanticIndex, 1);
	EXPECT_EQ(layout[3].m_nFormat, 41);

	// Case-sensitive interning.
	CUtlSymbolTable& symbols = GetBakeResourceSymbolTable();
	// A table that ignored case would return one symbol for both spellings and fail here.
	EXPECT_NE(symbols.AddString("Light"), symbols.AddString("light"));
}

TEST(MapDocStartup, PropertyPanelFieldsConstructAndCopy)
{
	PropertyPanelField_t blank;
	EXPECT_EQ(blank.m_nType, -1);
	EXPECT_STREQ(blank.m_TypeData.Get(), "");
	EXPECT_EQ(blank.m_Choices.Count(), 0);
	PropertyPanelField_t kind(31);
	EXPECT_EQ(kind.m_nType, 31);

	PropertyPanelField_t source(31);
	// The members get values unlike a blank field's, and the arrays are written past index 0, so a
	// copy that skips a member or takes just the first element shows up below.
	source.m_FurtherTypes.AddToTail(4);
	source.m_TypeData.Set("zmap");
	source.m_SecondText.Set("*extraFilterString=tileset");
	source.m_nValue = 1;
	source.m_Texts[2].Set("two");
	source.m_Ints[5] = 9;
	source.m_Flags[7] = 1;
	source.m_Words[1] = 77;
	source.m_Choices.AddToTail(PropertyPanelChoice_t{CUtlString("1"), CUtlString("One")});

	PropertyPanelField_t copy(source);
	EXPECT_EQ(copy.m_nType, 31);
	ASSERT_EQ(copy.m_FurtherTypes.Count(), 1);
	EXPECT_EQ(copy.m_FurtherTypes[0], 4);
	EXPECT_STREQ(copy.m_TypeData.Get(), "zmap");
	EXPECT_STREQ(copy.m_SecondText.Get(), "*extraFilterString=tileset");
	EXPECT_STREQ(copy.m_Texts[2].Get(), "two");
	// A null text is copied as the empty text.
	EXPECT_STREQ(copy.m_Texts[0].Get(), "");
	EXPECT_EQ(copy.m_Ints[5], 9);
	EXPECT_EQ(copy.m_Flags[7], 1);
	EXPECT_EQ(copy.m_Words[1], 77u);
	ASSERT_EQ(copy.m_Choices.Count(), 1);
	EXPECT_STREQ(copy.m_Choices[0].m_Caption.Get(), "One");

	// Editing the copy must leave the source as it was. If the two shared string or list storage,
	// the source would now read "zmat" and "Uno".
	copy.m_TypeData.Set("zmat");
	copy.m_Choices[0].m_Caption.Set("Uno");
	EXPECT_STREQ(source.m_TypeData.Get(), "zmap");
	EXPECT_STREQ(source.m_Choices[0].m_Caption.Get(), "One");
}
