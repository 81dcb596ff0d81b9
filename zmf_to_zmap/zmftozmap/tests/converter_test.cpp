// The converter object: its settings from the new mod's game info, and the per-map state its reset clears.
#include "zmftozmaptestsupport.h"

#include <plinth0/keyvalues.h>

namespace
{
// One import block and the four flags a converter must hold under it. A key the block leaves out
// is expected to read as false.
struct ZmfSettingsCase_t
{
	const char* m_pBlock;
	bool m_bStaticOverlays, m_bParticleRopes, m_bFixupSkybox, m_bRemoveHidden;
};

// Any non-zero number turns a setting on, so "2" counts like "1", while "0" gives the same result
// as a missing key.
const ZmfSettingsCase_t kZmfSettingsCases[] = {
	{"", false, false, false, false},
	{"\"createStaticOverlays\" \"1\"", true, false, false, false},
	{"\"createPathParticleRopes\" \"2\" \"fixup3DSkybox\" \"0\"", false, true, false, false},
	{"\"fixup3DSkybox\" \"2\" \"removeHiddenNodes\" \"1\"", false, false, true, true},
	{"\"removeHiddenNodes\" \"0\"", false, false, false, false},
};
} // namespace

TEST_F(ZmfConverterTest, SettingsComeFromTheImportBlock)
{
	for (const ZmfSettingsCase_t& c : kZmfSettingsCases)
	{
		SCOPED_TRACE(c.m_pBlock);
		// The block has to be in place before the converter is constructed: the flags are checked
		// right after construction, with no loading call in between. A new converter per case
		// keeps one case's flags out of the next.
		SetImportBlock(c.m_pBlock);
		CZMFtoZMAP converter;
		EXPECT_EQ(converter.m_bCreateStaticOverlays, c.m_bStaticOverlays);
		EXPECT_EQ(converter.m_bCreatePathParticleRopes, c.m_bParticleRopes);
		EXPECT_EQ(converter.m_bFixup3DSkybox, c.m_bFixupSkybox);
		EXPECT_EQ(converter.m_bRemoveHiddenNodes, c.m_bRemoveHidden);
	}
}

TEST_F(ZmfConverterTest, ResetEmptiesTheMapStateAndKeepsTheSavedLight)
{
	CZMFtoZMAP converter;
	// Each member checked below first gets a value that a new converter would not show, so the
	// checks cannot pass unless the reset did its work.
	converter.m_bReferencedMap = true;
	converter.m_bIs3DSkyboxMap = true;
	converter.m_ReferencedMaps.AddToTail(CUtlString("maps/a.zmf"));
	converter.m_ReferencedMaterials.AddToTail(CUtlString("materials/a.zmt"));
	converter.m_ReferencedModels.AddToTail(CUtlString("models/a.mdl"));
	converter.m_WrittenPostProcessFiles.AddToTail(CUtlString("a.zpost"));
	// Null pointers are enough here and in the two maps, since only the entry counts are checked.
	converter.m_CreatedNodes.AddToTail(ZmfCreatedNode_t{nullptr, nullptr});
	converter.m_GroupsById.Insert(3, nullptr);
	converter.m_VisGroupSetsById.Insert(4, nullptr);
	converter.m_WaterBrushes.AddToTail(7);
	converter.m_pSavedLightEnvironment = new KeyValues("entity");
	converter.Reset();
	EXPECT_FALSE(converter.m_bReferencedMap);
	EXPECT_FALSE(converter.m_bIs3DSkyboxMap);
	EXPECT_EQ(converter.m_ReferencedMaps.Count(), 0);
	EXPECT_EQ(converter.m_ReferencedMaterials.Count(), 0);
	EXPECT_EQ(converter.m_ReferencedModels.Count(), 0);
	EXPECT_EQ(converter.m_WrittenPostProcessFiles.Count(), 0);
	EXPECT_EQ(converter.m_CreatedNodes.Count(), 0);
	EXPECT_EQ(converter.m_GroupsById.Count(), 0);
	EXPECT_EQ(converter.m_VisGroupSetsById.Count(), 0);
	// The water brushes are emptied by the stage that fills them, the light carries over to referenced maps.
	EXPECT_EQ(converter.m_WaterBrushes.Count(), 1);
	EXPECT_NE(converter.m_pSavedLightEnvironment, nullptr);
}

TEST_F(ZmfConverterTest, AppendedListsSkipEntriesAlreadyHeldExactly)
{
	CZMFtoZMAP converter;
	converter.m_ReferencedMaterials.AddToTail(CUtlString("materials/a.zmt"));
	// Differs from the first entry in case alone and must survive as an entry of its own, because
	// the comparison is exact.
	converter.m_ReferencedMaterials.AddToTail(CUtlString("materials/A.zmt"));
	converter.m_ReferencedMaterials.AddToTail(CUtlString("materials/b.zmt"));
	CUtlVector<CUtlString> list;
	list.AddToTail(CUtlString("materials/b.zmt"));
	// The first call skips b.zmt, which the list already holds, and appends the other two behind
	// it in their order, 1 + 2 = 3. The second call finds all three and adds nothing.
	converter.AppendReferencedMaterials(list);
	converter.AppendReferencedMaterials(list);
	ASSERT_EQ(list.Count(), 3);
	EXPECT_STREQ(list[0].Get(), "materials/b.zmt");
	EXPECT_STREQ(list[1].Get(), "materials/a.zmt");
	EXPECT_STREQ(list[2].Get(), "materials/A.zmt");
}

TEST_F(ZmfConverterTest, PitchFoldsIntoTheFirstAngle)
{
	struct Case_t
	{
		const char* m_pKeys;
		const char* m_pAngles; // null: no "angles" key afterwards
	};
	// The pitch replaces the first angle and leaves the other two: "1 2 3" with 10.5 becomes "10.5
	// 2 3". Missing or empty angles start from zeros. Without a pitch nothing changes, and no
	// "angles" key is created.
	const Case_t cases[] = {
		{"\"pitch\" \"-45\"", "-45 0 0"},
		{"\"angles\" \"1 2 3\" \"pitch\" \"10.5\"", "10.5 2 3"},
		{"\"angles\" \"\" \"pitch\" \"7\"", "7 0 0"},
		{"\"angles\" \"1 2 3\"", "1 2 3"},
		{"\"classname\" \"light_spot\"", nullptr},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pKeys);
		KeyValues* block = new KeyValues("entity");
		ASSERT_TRUE(block->LoadFromBuffer("entity", (std::string("\"entity\"\n{\n") + c.m_pKeys + "\n}\n").c_str()));
		FoldPitchIntoAngles(block);
		EXPECT_EQ(block->FindKey("pitch"), nullptr);
		if (c.m_pAngles)
			EXPECT_STREQ(block->GetString("angles", "<none>"), c.m_pAngles);
		else
			EXPECT_EQ(block->FindKey("angles"), nullptr);
		block->deleteThis();
	}
}
