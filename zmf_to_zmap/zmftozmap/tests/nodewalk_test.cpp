// The block-to-node walk: which node each block and entity class makes, instances with their overrides, hidden
// blocks, exclusions, and progress over the top level.
#include "zmftozmaptestsupport.h"

#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/instances/mapprefab.h>
#include <mapdoclib/selection/mapselectionset.h>

namespace
{
struct ZmfNodeWalkProgress_t final : IZmfProgressListener
{
	void OnProgress(float fraction) override { m_Fractions.push_back(fraction); }
	std::vector<float> m_Fractions;
};

// One entity class and what the walk makes of it, with the settings and map mode in force.
struct ZmfNodeWalkCase_t
{
	const char* m_pClass;
	const char* m_pImportBlock;
	int m_nMapMode;
	const char* m_pNodeClass; // null: no node
};

// Parses old map text and runs only the block-to-node walk over its top-level blocks into doc, the way the document
// walk does after the entity conversion; the walk's records stay as the node walk left them (the whole document
// walk hands them to the geometry post-pass, which empties them). The caller owns the returned tree.
KeyValues* ZmfNodeWalkOnly(CZMFtoZMAP& converter, CMapDoc* doc, const std::string& text)
{
	KeyValues* tree = new KeyValues("map");
	EXPECT_TRUE(tree->LoadFromBuffer("nodewalk.zmf", ("\"map\"\n{\n" + text + "\n}\n").c_str()));
	converter.m_pDoc = doc;
	int32 progress = 0;
	for (KeyValues* block = tree->GetFirstSubKey(); block; block = block->GetNextKey())
		converter.BuildNodesForBlock(block, doc->GetWorld(), 0, progress, 0, false, false, false);
	converter.m_pDoc = nullptr;
	return tree;
}

const ZmfNodeWalkCase_t kZmfNodeWalkCases[] = {
	{"info_target", "", 0, "CMapEntity"},
	{"func_detail", "", 0, "CMapGroup"},
	{"func_detail", "", 1, nullptr},
	{"func_detail", "", 3, nullptr},
	{"trigger_no_wards", "", 1, "CMapGroup"},
	{"keyframe_rope", "\"createPathParticleRopes\" \"1\"", 0, nullptr},
	{"keyframe_rope", "", 0, "CMapEntity"},
	{"move_rope", "", 0, "CMapEntity"},
	{"info_overlay", "", 0, "CMapEntity"},
	{"env_combined_light_probe_volume", "", 0, "CMapEntity"},
	{"env_sprite", "", 0, "CMapEntity"},
	{"skybox_reference", "", 0, "CMapEntity"},
};
} // namespace

TEST_F(ZmfConverterTest, EntityClassesMakeTheirNodes)
{
	for (const ZmfNodeWalkCase_t& c : kZmfNodeWalkCases)
	{
		SCOPED_TRACE(std::string(c.m_pClass) + " mode " + std::to_string(c.m_nMapMode) + " " + c.m_pImportBlock);
		SetImportBlock(c.m_pImportBlock);
		SetMapMode(c.m_nMapMode);
		CZMFtoZMAP converter;
		m_pDoc.reset();
		// A child entity shows whether the walk went below the entity.
		const std::string inner = ZmfEntityText("info_target");
		ASSERT_TRUE(WalkMap(converter, ZmfMapText("", ZmfEntityText(c.m_pClass, "", inner))));
		const std::vector<CMapNode*> top = ZmfChildren(m_pDoc->GetWorld());
		if (!c.m_pNodeClass)
		{
			// keyframe_rope still walks its sub-blocks; a skipped func_detail does not. A top map ends with its
			// post-processing volume.
			const bool walked = std::string(c.m_pClass) == "keyframe_rope";
			ASSERT_EQ(top.size(), walked ? 2u : 1u);
			continue;
		}
		// A probe volume brings the whole-world volume (brix) as well.
		const bool probe = std::string(c.m_pClass) == "env_combined_light_probe_volume";
		ASSERT_EQ(top.size(), probe ? 3u : 2u);
		EXPECT_TRUE(top[0]->IsKindOfMapClass(c.m_pNodeClass));
		EXPECT_EQ(top[0]->GetChildCount(), 1);
		// The whole walk ends with the geometry post-pass, which empties the records once every stage read them.
		EXPECT_EQ(converter.m_CreatedNodes.Count(), 0);
	}
	SetMapMode(0);
}

TEST_F(ZmfConverterTest, TheNodeWalkRecordsEachNodeWithItsBlock)
{
	CZMFtoZMAP converter;
	CMapDoc* doc = NewDocument();
	KeyValues* tree = ZmfNodeWalkOnly(converter, doc,
		ZmfMapText("", ZmfEntityText("info_target", "", ZmfEntityText("info_target")) +
			ZmfEntityText("env_combined_light_probe_volume")));
	const std::vector<CMapNode*> top = ZmfChildren(doc->GetWorld());
	ASSERT_EQ(top.size(), 2u);
	// The world, the outer entity, its inner entity and the probe volume, in walk order.
	ASSERT_EQ(converter.m_CreatedNodes.Count(), 4);
	EXPECT_EQ(converter.m_CreatedNodes[0].m_pNode, doc->GetWorld());
	EXPECT_EQ(converter.m_CreatedNodes[1].m_pNode, top[0]);
	ASSERT_EQ(top[0]->GetChildCount(), 1);
	EXPECT_EQ(converter.m_CreatedNodes[2].m_pNode, top[0]->GetChild(0));
	EXPECT_EQ(converter.m_CreatedNodes[3].m_pNode, top[1]);
	EXPECT_EQ(converter.m_CreatedNodes[1].m_pBlock, tree->FindKey("entity"));
	ASSERT_EQ(converter.m_LightProbeVolumes.Count(), 1);
	EXPECT_EQ(converter.m_LightProbeVolumes[0], top[1]);
	tree->deleteThis();
}

TEST_F(ZmfConverterTest, LightProbeVolumesAndSpritesAreRecorded)
{
	SetMergeInstances(false);
	CZMFtoZMAP converter;
	ASSERT_TRUE(WalkMap(converter,
		ZmfMapText("", ZmfEntityText("env_combined_light_probe_volume") + ZmfEntityText("env_sprite"))));
	const std::vector<CMapNode*> top = ZmfChildren(m_pDoc->GetWorld());
	// Then the whole-world probe volume (brix) and the post-processing volume.
	ASSERT_EQ(top.size(), 4u);
	// The volume list is handed to the post-pass, which fits the volumes and leaves it empty.
	EXPECT_EQ(converter.m_LightProbeVolumes.Count(), 0);
	// Without instance merging the glow joins its selection set.
	CSelectionSetManager* manager = m_pDoc->GetRootElement()->GetSelectionSetManager();
	CMapSelectionSet* glow = manager->FindSelectionSet("env_particle_glow", nullptr);
	ASSERT_NE(glow, nullptr);
	CUtlVector<CMapSelectionSet*> sets;
	manager->CollectSetsContainingObject(top[1], &sets);
	ASSERT_EQ(sets.Count(), 1);
	EXPECT_EQ(sets[0], glow);
	SetMergeInstances(true);
}

TEST_F(ZmfConverterTest, InstancesBecomePrefabsWithTheirOverrides)
{
	const std::string keys = "\t\"file\" \"instances\\Lift.zmf\"\n"
							 "\t\"replace01\" \"$color 255 0 0\"\n"
							 "\t\"Replace02\" \"speed 20\"\n"
							 "\t\"replace03\" \"$nospace\"\n"
							 "\t\"other\" \"$skin 2\"\n";
	CZMFtoZMAP converter;
	ASSERT_TRUE(WalkMap(converter, ZmfMapText("", ZmfEntityText("func_instance", keys))));
	const std::vector<CMapNode*> top = ZmfChildren(m_pDoc->GetWorld());
	ASSERT_EQ(top.size(), 2u); // and the post-processing volume
	CMapPrefab* prefab = dynamic_cast<CMapPrefab*>(top[0]);
	ASSERT_NE(prefab, nullptr);
	EXPECT_STREQ(prefab->GetTargetMapPath(), "maps/prefabs/lift.zmap");
	ASSERT_NE(prefab->GetVariableOverride("color"), nullptr);
	EXPECT_STREQ(prefab->GetVariableOverride("color"), "255 0 0");
	EXPECT_EQ(prefab->GetVariableOverrideCount(), 1);
	ASSERT_EQ(converter.m_ReferencedMaps.Count(), 1);
	EXPECT_STREQ(converter.m_ReferencedMaps[0].Get(), "maps/instances/Lift.zmf");
}

TEST_F(ZmfConverterTest, EachInstanceMapIsReferencedOnceInTheOrderFirstNamed)
{
	// Spellings that convert to the same old path count as one file; a different case is a different file.
	const char* const files[] = {"instances/c.zmf", "instances/a.zmf", "instances\\c.zmf", "maps/instances/b.zmf",
	                             "/instances/a.zmf", "instances/A.zmf", "instances/b.zmf"};
	std::string entities;
	for (const char* file : files)
		entities += ZmfEntityText("func_instance", std::string("\t\"file\" \"") + file + "\"\n");
	CZMFtoZMAP converter;
	ASSERT_TRUE(WalkMap(converter, ZmfMapText("", entities)));
	std::vector<std::string> referenced;
	for (const CUtlString& path : converter.m_ReferencedMaps)
		referenced.push_back(path.Get());
	EXPECT_EQ(referenced, (std::vector<std::string>{"maps/instances/c.zmf", "maps/instances/a.zmf",
	                                                "maps/instances/b.zmf", "maps/instances/A.zmf"}));
}

TEST_F(ZmfConverterTest, InstancesThatMayNotBeConvertedMakeNoPrefab)
{
	m_pTree->Write("q2/game/newmod/import_scripts/quarn1import_map_zmfexclusionlist.txt", "instances/banned\n");
	const std::string entities =
		ZmfEntityText("func_instance", "\t\"file\" \"instances/banned_door.zmf\"\n") +
		ZmfEntityText("func_instance", "\t\"targetname\" \"escape\"\n\t\"file\" \"../../secret.zmf\"\n") +
		ZmfEntityText("func_instance", "\t\"file\" \"C:/maps/elsewhere.zmf\"\n") +
		ZmfEntityText("func_instance", "\t\"file\" \"\"\n", ZmfEntityText("info_target"));
	CZMFtoZMAP converter;
	ASSERT_TRUE(WalkMap(converter, ZmfMapText("", entities)));
	// Only the entity inside the instance without a file is left; its sub-blocks are still walked.
	const std::vector<CMapNode*> top = ZmfChildren(m_pDoc->GetWorld());
	ASSERT_EQ(top.size(), 2u); // and the post-processing volume
	EXPECT_TRUE(top[0]->IsKindOfMapClass("CMapEntity"));
	EXPECT_EQ(converter.m_ReferencedMaps.Count(), 0);
	EXPECT_NE(Logged().find("Skipping disallowed ZMF: maps/instances/banned_door.zmf\n"), std::string::npos);
	EXPECT_NE(Logged().find("\"../../secret.zmf\" of func_instance \"escape\""), std::string::npos);
	EXPECT_NE(Logged().find("\"C:/maps/elsewhere.zmf\""), std::string::npos);
}

TEST_F(ZmfConverterTest, HiddenBlocksHideTheirDirectNodesOrAreLeftOut)
{
	const std::string hidden = "hidden\n{\n" + ZmfEntityText("info_target", "", ZmfEntityText("info_target")) + "}\n";
	{
		CZMFtoZMAP converter;
		ASSERT_TRUE(WalkMap(converter, ZmfMapText("", hidden)));
		const std::vector<CMapNode*> top = ZmfChildren(m_pDoc->GetWorld());
		ASSERT_EQ(top.size(), 2u); // and the post-processing volume
		EXPECT_FALSE(top[0]->IsVisible());
		EXPECT_FALSE(top[0]->GetEffectiveVisibility()) << "the hidden node is not shown either";
		// The hidden state reaches direct sub-blocks only.
		ASSERT_EQ(top[0]->GetChildCount(), 1);
		EXPECT_TRUE(top[0]->GetChild(0)->IsVisible());
		EXPECT_TRUE(top[0]->GetChild(0)->GetEffectiveVisibility());
	}
	SetImportBlock("\"removeHiddenNodes\" \"1\"");
	CZMFtoZMAP converter;
	m_pDoc.reset();
	ASSERT_TRUE(WalkMap(converter, ZmfMapText("", hidden + ZmfEntityText("info_target"))));
	ASSERT_EQ(m_pDoc->GetWorld()->GetChildCount(), 2); // and the post-processing volume
	EXPECT_TRUE(m_pDoc->GetWorld()->GetChild(0)->IsVisible());
}

TEST_F(ZmfConverterTest, ExcludedEntityClassesAreSkippedOnlyForBrix)
{
	m_pTree->Write("q2/game/newmod/import_scripts/quarn1import_map_entityexclusionlist.txt",
		"  // not wanted\nnpc_\n");
	const std::string text = ZmfMapText("", ZmfEntityText("npc_guard", "", ZmfEntityText("info_target")) +
		ZmfEntityText("info_target"));
	{
		CZMFtoZMAP converter;
		ASSERT_TRUE(WalkMap(converter, text));
		// One info_target and the post-processing volume.
		EXPECT_EQ(m_pDoc->GetWorld()->GetChildCount(), 2);
		EXPECT_NE(Logged().find("Skipping disallowed entity class: npc_guard\n"), std::string::npos);
	}
	UseOldMod("othermod");
	CZMFtoZMAP converter;
	m_pDoc.reset();
	ASSERT_TRUE(WalkMap(converter, text));
	EXPECT_EQ(m_pDoc->GetWorld()->GetChildCount(), 3);
}

TEST_F(ZmfConverterTest, ProgressIsReportedEveryHundredthOfTheTopLevel)
{
	std::string entities;
	for (int i = 0; i < 249; ++i)
		entities += ZmfEntityText("info_target");
	CZMFtoZMAP converter;
	ZmfNodeWalkProgress_t progress;
	converter.m_ProgressListeners.AddToTail(&progress);
	// The world's 249 entities are the only sub-blocks of top-level blocks.
	ASSERT_TRUE(WalkMap(converter, ZmfMapText(entities)));
	EXPECT_EQ(m_pDoc->GetWorld()->GetChildCount(), 250); // and the post-processing volume
	// Counter values 0, 2, 4, ... 248 of 249: every max(1, 249 / 100) = 2.
	ASSERT_EQ(progress.m_Fractions.size(), 125u);
	EXPECT_FLOAT_EQ(progress.m_Fractions[0], 0.0f);
	EXPECT_FLOAT_EQ(progress.m_Fractions[1], 2.0f / 249.0f);
	EXPECT_FLOAT_EQ(progress.m_Fractions.back(), 248.0f / 249.0f);
}
