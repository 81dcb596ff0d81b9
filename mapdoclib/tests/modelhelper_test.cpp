// The model helper: declaration parameters, creation and model loading, bounds, key handling, and the material a
// draw call shows.
#include <toolrenderutils/toolrendercontext.h>
#include "modelhelpertestsupport.h"
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/entities/mapentitybuild.h>
#include <mapdoclib/nodes/mapworld.h>

#include "overridestreamtestsupport.h"

#include <logtestsupport/logcapture.h>
#include <toolrenderutils/scenesystem.h>

#include <mapdoclib/nodes/mapinstancepath.h>
#include <raytrace/raytrace.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The tint expected where none applies: a third tint that was not given, or a "directlight" value
// that picks none.
constexpr Color kWhite(255, 255, 255, 255);

CResourceNameTyped TypedName(const char* text)
{
	CResourceNameTyped name;
	name.SetName(text);
	return name;
}

// One row of the flags test: what the declaration holds, and the flags and bounds mode it must
// parse to.
struct ParameterCase_t
{
	const char* m_pName;
	std::vector<const char*> m_Parameters;
	// Puts "static" into the declaration's key-value table instead of its parameter list.
	bool m_bStaticOption;
	int32 m_nUseFirstAnimation;
	uint32 m_nFlags;
	int32 m_nBoundsMode;
};

TEST(ModelHelperParameters, FlagsAndBoundsModes)
{
	// A plain "studio" gives 0x3 | 0x20 | 0x400 and mode 1, and the other rows are best read as
	// differences from it. Using the first animation swaps 0x400 for 0x800. "editormodel", as kind
	// or as parameter, drops all of these. "static" adds 0x4 at the front of the list but not
	// right after "fixedbounds", where only the table option adds it. Upper-case "NOBOUNDS" is
	// understood too.
	const ParameterCase_t cases[] = {
		{"studio", {}, false, 0, 0x3 | 0x20 | 0x400, 1},
		{"studio", {}, false, 1, 0x3 | 0x20 | 0x800, 1},
		{"editormodel", {}, false, 1, 0x0, 1},
		{"studio", {"editormodel", "castshadows"}, false, 1, 0x1, 1},
		{"studio", {"fixedbounds", "static"}, false, 0, 0x3 | 0x20 | 0x400, 0},
		{"studio", {"fixedbounds", "static"}, true, 0, 0x3 | 0x4 | 0x20 | 0x400, 0},
		{"studio", {"NOBOUNDS"}, false, 0, 0x3 | 0x20 | 0x400, 2},
		{"studio", {"static", "postocclusionquery"}, false, 0, 0x3 | 0x4 | 0x20 | 0x100 | 0x400, 1},
		{"studio", {"lightModeTint", "255 0 0"}, false, 0, 0x3 | 0x8 | 0x20 | 0x400, 1},
	};
	for (const ParameterCase_t& c : cases)
	{
		CGameDataHelper declaration = Declaration(c.m_pName, c.m_Parameters);
		if (c.m_bStaticOption)
		{
			// The member needs a table to go into, so the value is made an empty one first.
			declaration.m_ParametersKV3.SetToEmptyTable();
			declaration.m_ParametersKV3.SetMemberBool("static", true);
		}
		const ModelHelperParameters_t parsed =
			ParseModelHelperParameters(declaration, 0, nullptr, c.m_nUseFirstAnimation);
		// The message carries the kind and the number of parameters, because most rows share the
		// kind "studio".
		EXPECT_EQ(parsed.m_nFlags, c.m_nFlags) << c.m_pName << " " << c.m_Parameters.size();
		EXPECT_EQ(parsed.m_nBoundsMode, c.m_nBoundsMode) << c.m_pName << " " << c.m_Parameters.size();
	}
}

TEST(ModelHelperParameters, TintsAndDefaultAnimation)
{
	const ModelHelperParameters_t one =
		ParseModelHelperParameters(Declaration("studio", {"lightModeTint", "255 0 0"}), 0, nullptr, 0);
	// A single colour fills the first two tints and leaves the third white. The text has three
	// numbers, and alpha becomes 255.
	EXPECT_EQ(one.m_Tint1, Color(255, 0, 0, 255));
	EXPECT_EQ(one.m_Tint2, Color(255, 0, 0, 255));
	EXPECT_EQ(one.m_Tint3, kWhite);

	// This keyword is followed by three colours, one for each tint in order.
	const ModelHelperParameters_t three = ParseModelHelperParameters(
		Declaration("studio", {"lightModeTint2", "1 2 3", "4 5 6", "7 8 9"}), 0, nullptr, 0);
	EXPECT_EQ(three.m_Tint1, Color(1, 2, 3, 255));
	EXPECT_EQ(three.m_Tint2, Color(4, 5, 6, 255));
	EXPECT_EQ(three.m_Tint3, Color(7, 8, 9, 255));

	const ModelHelperParameters_t editor = ParseModelHelperParameters(
		Declaration("editormodel", {"defaultAnimation", "idle"}), 0, nullptr, 1);
	EXPECT_STREQ(editor.m_DefaultAnimation.Get(), "idle");
	// 0xc00 is 0x400 | 0x800, the two flags that the first-animation argument chooses between. An
	// editor model gets neither, even with that argument at 1.
	EXPECT_EQ(editor.m_nFlags & 0xc00u, 0u);
	// Parameters before the start index are not options.
	const ModelHelperParameters_t skipped =
		ParseModelHelperParameters(Declaration("studio", {"static", "nobounds"}), 1, nullptr, 0);
	// Parsing starts at index 1, so "nobounds" counts while "static" at index 0 does not.
	EXPECT_EQ(skipped.m_nBoundsMode, 2);
	EXPECT_EQ(skipped.m_nFlags & MODELHELPER_STATIC, 0u);
}

TEST_F(ModelHelperTest, DeclarationNamesTheModelAndItLoadsAsZmdl)
{
	CModelHelper* helper = MakeHelper({"models/box.mdl"});
	ASSERT_NE(helper, nullptr);
	EXPECT_TRUE(helper->IsModelNamedByDeclaration());
	EXPECT_TRUE(helper->HasLoadedModel());
	EXPECT_EQ(helper->GetModel(), m_pBox.get());
	// The name ends in ".mdl", but just the ".zmdl" name reaches the resource system: one find,
	// then one load.
	EXPECT_EQ(m_Resources.m_Lookups, (std::vector<std::string>{"find models/box.zmdl", "load models/box.zmdl"}));
	EXPECT_EQ(m_Resources.m_Scopes, (std::vector<std::string>{"ModelHelper"}));
	EXPECT_EQ(m_Resources.Get("models/box.zmdl")->m_nRefs, 1);
	// A model named by the declaration ignores the entity's "model" key.
	m_Resources.m_Lookups.clear();
	helper->OnKeyValueChanged("model", "models/other.zmdl");
	EXPECT_EQ(helper->GetModel(), m_pBox.get());
	// The list was emptied before the key change, so any entry would be a lookup caused by that
	// key.
	EXPECT_TRUE(m_Resources.m_Lookups.empty());
	// Destroying the helper gives back its one reference to the model. The local pointer must not
	// be used after this.
	m_pHelper.reset();
	EXPECT_EQ(m_Resources.Get("models/box.zmdl")->m_nRefs, 0);
}

TEST_F(ModelHelperTest, OnlyTheLastExtensionOfAModelNameIsReplaced)
{
	// Dots before the extension belong to the name: "crate.v2.mdl" is the model "crate.v2.zmdl".
	m_Resources.Add("models/crate.v2.zmdl", m_pBox.get());
	for (const char* name : {"models/crate.v2.mdl", "models/crate.v2.MDL", "models/crate.v2.zmdl"})
	{
		// Drops the helper of the previous name, so each spelling starts without a loaded model.
		m_pHelper.reset();
		m_Resources.m_Lookups.clear();
		CModelHelper* helper = MakeHelper({name});
		ASSERT_NE(helper, nullptr) << name;
		EXPECT_EQ(helper->GetModel(), m_pBox.get()) << name;
		ASSERT_FALSE(m_Resources.m_Lookups.empty()) << name;
		EXPECT_EQ(m_Resources.m_Lookups[0], "find models/crate.v2.zmdl") << name;
	}
	// A folder with a dot and a name without extension gets the extension added.
	m_Resources.Add("models.v1/box.zmdl", m_pBox.get());
	m_pHelper.reset();
	// The last dot is in the folder name, so the name counts as having no extension and becomes
	// "models.v1/box.zmdl".
	ASSERT_NE(MakeHelper({"models.v1/box"}), nullptr);
	// Any other extension is still refused.
	m_pHelper.reset();
	// The last dot makes ".v2" the extension. The name is refused and not extended, although
	// "models/crate.v2.zmdl" exists here.
	EXPECT_EQ(MakeHelper({"models/crate.v2"}), nullptr);
}

// Three different failures give null: no such resource, an extension that is not a model's, and a
// resource that is there but does not load.
TEST_F(ModelHelperTest, ModelsThatCannotBeHadMakeNoHelper)
{
	EXPECT_EQ(MakeHelper({"models/missing.mdl"}), nullptr);
	EXPECT_EQ(MakeHelper({"models/box.vmt"}), nullptr);
	m_Resources.Add("models/broken.zmdl", nullptr)->m_bLoadable = false;
	EXPECT_EQ(MakeHelper({"models/broken.zmdl"}), nullptr);
}

TEST_F(ModelHelperTest, NamesLeavingTheContentTreeAreNeitherLookedUpNorLoaded)
{
	// A climb at the start, a climb that leaves the tree only after entering a folder, an absolute
	// path, a drive letter, and the climb written with backslashes.
	const char* names[] = {"../models/box.mdl", "models/../../box.mdl", "/models/box.mdl", "c:/models/box.mdl",
		"models\\..\\..\\box.mdl"};
	for (const char* name : names)
	{
		// A new capture for each name, so a message about an earlier name cannot satisfy the
		// checks below.
		testsupport::CLogCapture log;
		m_Resources.m_Lookups.clear();
		EXPECT_EQ(MakeHelper({name}), nullptr) << name;
		// The refusal has to come before any lookup, not as the result of a failed one.
		EXPECT_TRUE(m_Resources.m_Lookups.empty()) << name;
		// The message must hold both the node id and the name as it was written, so that a mapper
		// can find the entity.
		EXPECT_TRUE(log.Has(std::to_string(m_pEntity->GetNodeID()).c_str())) << log.All();
		EXPECT_TRUE(log.Has(name)) << log.All();
	}
}

TEST_F(ModelHelperTest, BoundsFollowAnglesScaleAndMode)
{
	CModelHelper* helper = MakeHelper();
	ASSERT_NE(helper, nullptr);
	// Model box (-1,-2,-3)-(1,2,3); yaw 90 swaps x and y; scale 2 doubles.
	helper->SetAngles(QAngle(0, 90, 0));
	helper->SetScales(Vector(2, 2, 2));
	const BoundingBox_t& oriented = helper->GetOrientedBounds();
	EXPECT_NEAR(oriented.m_vMaxBounds.x, 4.0f, 1e-4f);
	EXPECT_NEAR(oriented.m_vMaxBounds.y, 2.0f, 1e-4f);
	EXPECT_NEAR(oriented.m_vMaxBounds.z, 6.0f, 1e-4f);
	// Local bounds are scaled but not turned: y is 2 * 2 = 4 here, while the oriented box has its
	// 4 on x.
	EXPECT_NEAR(helper->GetLocalBounds().m_vMaxBounds.y, 4.0f, 1e-4f);
	Vector center;
	float radius = 0.0f;
	helper->GetBoundingSphere(center, radius);
	// Half the diagonal of the scaled box. Its size is (4, 8, 12), so the radius is sqrt(224) / 2,
	// about 7.48, whatever the angles.
	EXPECT_NEAR(radius, std::sqrt(16.0f + 64.0f + 144.0f) * 0.5f, 1e-3f);

	BoundingBox_t full, world, local, display;
	helper->AddToBounds(full, world, local, display);
	EXPECT_TRUE(world.IsValid());

	CModelHelper* none = MakeHelper({"models/box.mdl", "nobounds"});
	ASSERT_NE(none, nullptr);
	EXPECT_EQ(none->GetBoundsMode(), MODELHELPER_BOUNDS_NONE);
	BoundingBox_t full2, world2, local2, display2;
	none->AddToBounds(full2, world2, local2, display2);
	// Without bounds the helper still adds to the full box; the other three stay invalid because
	// nothing was put into them.
	EXPECT_TRUE(full2.IsValid());
	EXPECT_FALSE(world2.IsValid());
	EXPECT_FALSE(local2.IsValid());
	EXPECT_FALSE(display2.IsValid());
}

// The value picks one of the three tints given by "lightModeTint2", and not in their order: 257
// shows the first, 3 the second and 2 the third. An unknown value such as 9 shows white, and a
// missing key acts like 2.
TEST_F(ModelHelperTest, DirectLightPicksALightModeTint)
{
	struct Case_t
	{
		const char* m_pValue;
		Color m_Expected;
	};
	const Case_t cases[] = {
		{"3", Color(4, 5, 6, 255)}, {"2", Color(7, 8, 9, 255)}, {"257", Color(1, 2, 3, 255)}, {"9", kWhite},
		{nullptr, Color(7, 8, 9, 255)},
	};
	CModelHelper* helper = MakeHelper({"models/box.mdl", "lightModeTint2", "1 2 3", "4 5 6", "7 8 9"});
	ASSERT_NE(helper, nullptr);
	for (const Case_t& c : cases)
	{
		// A null value stands for the key being absent, which is a case of its own and differs
		// from an unknown value.
		if (c.m_pValue)
			m_pEntity->SetKeyValue("directlight", c.m_pValue);
		else
			m_pEntity->ClearKey("directlight");
		helper->OnKeyValueChanged("directlight", c.m_pValue ? c.m_pValue : "");
		EXPECT_EQ(helper->GetInstance()->GetTint(), c.m_Expected) << (c.m_pValue ? c.m_pValue : "(none)");
	}
}

// Some keys are only stored, others must also mark the helper for rendering. The loop checks the
// marking for each key, and the expectations after it check the stored values.
TEST_F(ModelHelperTest, KeysStoreTheirMembersAndMarkWhatTheyMust)
{
	CModelHelper* helper = MakeHelper();
	ASSERT_NE(helper, nullptr);
	struct Case_t
	{
		const char* m_pKey;
		const char* m_pValue;
		bool m_bMarks;
	};
	const Case_t cases[] = {
		{"object_culling", "9", false}, {"solid", "6", false}, {"rendertocubemaps", "1", false},
		{"renderwithdynamic", "1", false}, {"lightmapstatic", "1", false}, {"no_such_key", "1", false},
		{"fademindist", "400", false}, {"disableshadows", "2", true}, {"disableinlowquality", "1", true},
		{"emissive", "0", true}, {"emissive_lighting_boost", "2.5", true}, {"lightingorigin", "x", true},
		{"texture_based_animation_preview_sequence", "0.5", true},
	};
	for (const Case_t& c : cases)
	{
		// Cleared for each row, or the first marking key would make the following ones seem to
		// mark too.
		helper->ClearRenderDirtyFlags();
		helper->OnKeyValueChanged(c.m_pKey, c.m_pValue);
		EXPECT_EQ(helper->GetRenderDirtyFlags() != 0, c.m_bMarks) << c.m_pKey;
	}
	// The row above gave "9", which is limited to the highest value, 4.
	EXPECT_EQ(helper->GetObjectCulling(), 4);
	EXPECT_EQ(helper->GetSolid(), 6);
	EXPECT_TRUE(helper->GetRenderToCubeMaps());
	EXPECT_TRUE(helper->GetRenderWithDynamic());
	EXPECT_EQ(helper->GetLightmapStatic(), 1);
	EXPECT_EQ(helper->GetFadeMinDistance(), 400.0f);
	EXPECT_EQ(helper->GetDisableShadows(), 2);
	EXPECT_TRUE(helper->GetDisableInLowQuality());
	EXPECT_FALSE(helper->GetEmissive());
	EXPECT_EQ(helper->GetEmissiveLightingBoost(), 2.5f);
	EXPECT_EQ(helper->GetPreviewSequence(), 0.5f);

	// The rows run on one helper, so their order counts: "x" follows "3" and must end at 3.
	// 4294967295 would be -1 if squeezed into an int32; it has to end at the upper limit, 4, like
	// any number that is too large.
	const std::pair<const char*, int32> culling[] = {{"4294967295", 4}, {"0", 0}, {"3", 3}, {"x", 3}};
	for (const auto& [value, expected] : culling)
	{
		helper->OnKeyValueChanged("object_culling", value);
		EXPECT_EQ(helper->GetObjectCulling(), expected) << value;
	}
	// Flags of the ray-trace environment: not a static-prop class, shadows off for the bake, low quality.
	EXPECT_EQ(helper->GetRaytraceEnvironmentFlags() & ~m_pEntity->GetRaytraceEnvironmentFlags(),
		0x80b4000u | 0x2000u | 0x80u);
}

// NaN compares unequal to everything, so simple range checks may let it through; these keys must
// refuse it themselves.
TEST_F(ModelHelperTest, ANanFloatKeyKeepsTheValueItHad)
{
	CModelHelper* helper = MakeHelper();
	ASSERT_NE(helper, nullptr);
	// Each row pairs a key with the getter of its member and tells whether the key marks the
	// helper for rendering.
	const struct
	{
		const char* key;
		float (CModelHelper::*get)() const;
		bool marks;
	} cases[] = {
		{"fademindist", &CModelHelper::GetFadeMinDistance, false},
		{"fademaxdist", &CModelHelper::GetFadeMaxDistance, false},
		{"emissive_lighting_boost", &CModelHelper::GetEmissiveLightingBoost, true},
		{"texture_based_animation_preview_sequence", &CModelHelper::GetPreviewSequence, true},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.key);
		// A known starting value that differs from zero, so keeping it can be told apart from
		// falling back to zero.
		helper->OnKeyValueChanged(c.key, "7.5");
		ASSERT_EQ((helper->*c.get)(), 7.5f);
		for (const char* text : {"nan", "-nan", "NAN"})
		{
			helper->ClearRenderDirtyFlags();
			helper->OnKeyValueChanged(c.key, text);
			EXPECT_EQ((helper->*c.get)(), 7.5f) << text;
			// Marking depends on the key and not on whether the value was taken: a refused NaN
			// still marks for the last two rows.
			EXPECT_EQ(helper->GetRenderDirtyFlags() != 0, c.marks) << text;
		}
		// An ordinary number is still accepted after the refused ones.
		helper->OnKeyValueChanged(c.key, "2");
		EXPECT_EQ((helper->*c.get)(), 2.0f);
	}
}

TEST_F(ModelHelperTest, LevelOfDetailIsCappedAtTheModelsHighest)
{
	m_pBox->m_RenderMeshLodMasks[0] = 0x3;
	// Mask 0x3 has bits 0 and 1 set, so that mesh reaches level 1. A mask of 255 must not raise
	// the highest level to 7: the request for 7 below ends at 1.
	m_pBox->m_RenderMeshLodMasks[1] = 255;
	CModelHelper* helper = MakeHelper();
	ASSERT_NE(helper, nullptr);
	helper->OnKeyValueChanged("lodlevel", "7");
	EXPECT_EQ(helper->GetInstance()->GetLOD(), 1);
	helper->OnKeyValueChanged("lodlevel", "0");
	EXPECT_EQ(helper->GetInstance()->GetLOD(), 0);
}

TEST_F(ModelHelperTest, MaterialOverrideTakesOnlyMaterials)
{
	m_Resources.Add("materials/red.zmat", nullptr, true);
	m_Resources.Add("materials/tex.ztex", nullptr, true);
	CModelHelper* helper = MakeHelper();
	ASSERT_NE(helper, nullptr);
	// The tests play both parts of a key change: the value is stored on the entity, then the
	// helper is told.
	m_pEntity->SetKeyValue("materialoverride", "materials/red.zmat");
	helper->OnKeyValueChanged("materialoverride", "materials/red.zmat");
	EXPECT_STREQ(helper->GetMaterialOverrideName(), "materials/red.zmat");
	EXPECT_EQ(m_Resources.Get("materials/red.zmat")->m_nRefs, 1);
	// The override replaces a material that no remap mentions.
	EXPECT_STREQ(helper->GetEffectiveMaterial("materials/m0_0.zmat", true, nullptr), "materials/red.zmat");

	m_pEntity->SetKeyValue("materialoverride", "materials/tex.ztex");
	helper->OnKeyValueChanged("materialoverride", "materials/tex.ztex");
	// A resource that is not a material clears the override instead of keeping the last good one,
	// and the reference to the old material is given back.
	EXPECT_EQ(helper->GetMaterialOverrideName(), nullptr);
	EXPECT_EQ(m_Resources.Get("materials/red.zmat")->m_nRefs, 0);
}

// The material passes through the steps in order, each working on the result of the one before:
// the override, the helper's remaps, the remaps of the placement's record. The material group
// comes last and only for a material that no remap changed.
TEST_F(ModelHelperTest, EffectiveMaterialRunsOverrideRemapsRecordAndGroup)
{
	modeltest::SetReplacingMaterialGroups(*m_pBox, {{"skin", {{"materials/m0_0.zmat", "materials/skin.zmat"}}}},
		modeltest::SharedTestMaterials());
	CModelHelper* helper = MakeHelper();
	ASSERT_NE(helper, nullptr);
	helper->GetInstance()->SetMaterialGroupIndex(1);
	// The material group applies to a material no remap changed.
	EXPECT_STREQ(helper->GetEffectiveMaterial("materials/m0_0.zmat", true, nullptr), "materials/skin.zmat");
	// With false as the second argument the material group is left out, although group 1 is still
	// selected.
	EXPECT_STREQ(helper->GetEffectiveMaterial("materials/m0_0.zmat", false, nullptr), "materials/m0_0.zmat");
	AppendRemap(helper->GetMaterialRemaps(), "materials/m0_0.zmat", "materials/remapped.zmat");
	EXPECT_STREQ(helper->GetEffectiveMaterial("materials/m0_0.zmat", true, nullptr), "materials/remapped.zmat");
	// A record's remaps follow the helper's.
	CModelOverrideData record(TypedName("models/box.zmdl"));
	// Keyed by the result of the helper's remap and not by the model's own material, so the chain
	// is m0_0, remapped, placed.
	AppendRemap(record.GetMaterialRemap(), "materials/remapped.zmat", "materials/placed.zmat");
	EXPECT_STREQ(helper->GetEffectiveMaterial("materials/m0_0.zmat", true, &record), "materials/placed.zmat");

	CUtlVector<MaterialRemapExport_t> remaps;
	helper->ExportMaterialRemaps(&remaps);
	// Just one draw call, the first of mesh 0, uses the remapped material, so there is a single
	// entry with its two indices.
	ASSERT_EQ(remaps.Count(), 1);
	EXPECT_EQ(remaps[0].m_nMeshIndex, 0);
	EXPECT_EQ(remaps[0].m_nDrawCallIndex, 0);
	EXPECT_STREQ(remaps[0].m_MaterialName.Get(), "materials/remapped.zmat");

	// An override is where every draw call starts; a remap of the override replaces it.
	m_Resources.Add("materials/red.zmat", nullptr, true);
	m_pEntity->SetKeyValue("materialoverride", "materials/red.zmat");
	helper->OnKeyValueChanged("materialoverride", "materials/red.zmat");
	EXPECT_STREQ(helper->GetEffectiveMaterial("materials/m1_0.zmat", true, nullptr), "materials/red.zmat");
	// Keyed by the override's name: m1_0 becomes red through the override and then blue through
	// this remap.
	AppendRemap(helper->GetMaterialRemaps(), "materials/red.zmat", "materials/blue.zmat");
	EXPECT_STREQ(helper->GetEffectiveMaterial("materials/m1_0.zmat", true, nullptr), "materials/blue.zmat");
}

TEST_F(ModelHelperTest, RaytraceMaterialPairsFollowEachPlacementsEffectiveMaterial)
{
	// The group changes m1_0, which no remap touches, so all three sources show up in the pairs:
	// helper remap, record remap and group.
	modeltest::SetReplacingMaterialGroups(*m_pBox, {{"skin", {{"materials/m1_0.zmat", "materials/skin.zmat"}}}},
		modeltest::SharedTestMaterials());
	CModelHelper* helper = MakeHelper();
	ASSERT_NE(helper, nullptr);
	helper->GetInstance()->SetMaterialGroupIndex(1);
	AppendRemap(helper->GetMaterialRemaps(), "materials/m0_0.zmat", "materials/remapped.zmat");
	// The entity seen without an instance around it has the id path of its own id; that placement's record remaps
	// one more material.
	CMapNodeIdPath own;
	own.AddToTail(m_pEntity->GetNodeID());
	AppendRemap(helper->GetOrCreateInstanceData(own)->GetMaterialRemap(), "materials/m0_1.zmat", "materials/placed.zmat");

	CMapNode* group = MakeNode("CMapGroup", "group");
	m_pDoc->AddObject(group, nullptr);
	// Seen through the group, the entity has a longer id path than the record made above, so that
	// record is not found and m0_1 keeps its material.
	CMapInstancePath throughGroup;
	throughGroup.AddToTail(group);
	// Pairs are listed in the order of the draw calls, and a material that stays the same is left
	// out. That is why the second row has no m0_1.
	const struct
	{
		const char* m_pName;
		CMapInstancePath m_Path;
		std::vector<std::pair<std::string, std::string>> m_Pairs;
	} cases[] = {
		{"own placement", CMapInstancePath(),
			{{"materials/m0_0.zmat", "materials/remapped.zmat"}, {"materials/m0_1.zmat", "materials/placed.zmat"},
				{"materials/m1_0.zmat", "materials/skin.zmat"}}},
		{"placement without a record", throughGroup,
			{{"materials/m0_0.zmat", "materials/remapped.zmat"}, {"materials/m1_0.zmat", "materials/skin.zmat"}}},
	};
	for (const auto& c : cases)
	{
		RayTraceMaterialReplacements_t lists;
		helper->BuildRaytraceData(c.m_Path, lists);
		// The two lists are parallel: entry i of one belongs to entry i of the other, so their
		// lengths must agree before they are read together.
		ASSERT_EQ(lists.m_Materials.Count(), lists.m_Replacements.Count()) << c.m_pName;
		std::vector<std::pair<std::string, std::string>> pairs;
		for (int32 i = 0; i < lists.m_Materials.Count(); ++i)
			pairs.emplace_back(GetResourceHandleName(const_cast<ResourceHandle_t>(lists.m_Materials[i])),
				GetResourceHandleName(const_cast<ResourceHandle_t>(lists.m_Replacements[i])));
		EXPECT_EQ(pairs, c.m_Pairs) << c.m_pName;
	}
	// The replacements are the handles the helper and the record hold, not copies loaded for the lists.
	RayTraceMaterialReplacements_t lists;
	helper->BuildRaytraceData(CMapInstancePath(), lists);
	ASSERT_EQ(lists.m_Replacements.Count(), 3);
	EXPECT_EQ(lists.m_Replacements[0], helper->GetMaterialRemaps().GetMaterial(0));
}

TEST_F(ModelHelperTest, PlacementRecordsAreMergedPlacementFirst)
{
	// The document was made before the scene system: it keeps no scene views that would outlive it.
	CStreamUploadServices uploads(true);
	uploads.AcceptMaterialsOf(*m_pBox, {"PerVertexLighting", "VertexPaintBlendParams"});
	CModelHelper* helper = MakeHelper();
	ASSERT_NE(helper, nullptr);
	CMapNodeIdPath placed;
	// The path runs from the outside in: the instance's id first, the entity's own id last.
	placed.AddToTail(4);
	placed.AddToTail(m_pEntity->GetNodeID());
	// The empty path stands for the helper's own record, which applies beneath that of any
	// placement.
	CModelOverrideData* own = helper->GetOrCreateInstanceData(CMapNodeIdPath());
	CModelOverrideData* record = helper->GetOrCreateInstanceData(placed);
	EXPECT_EQ(helper->GetOrCreateInstanceData(placed), record);
	EXPECT_STREQ(record->GetModelName().GetName(), "models/box.zmdl");
	ResourceHandle_t material = m_pBox->GetDrawCall(0, 0)->m_hMaterial;
	const float a[4] = {1, 1, 1, 1};
	const float b[4] = {2, 2, 2, 2};
	// Both records get lighting for the same draw call, with different values, so that one has to
	// win. The paint stream exists only in the helper's own record.
	own->UpdateVertexBuffer(material, 0, 0, "PerVertexLighting", b, 1, nullptr);
	record->UpdateVertexBuffer(material, 0, 0, "PerVertexLighting", a, 1, nullptr);
	own->UpdateVertexBuffer(material, 0, 0, "VertexPaintBlendParams", b, 1, nullptr);

	// One draw node of two draws: the placement's lighting wins over the helper's own, whose paint stream joins.
	int modelMesh = 0;
	// The draw node refers to the local modelMesh, and the object below refers to the node, so
	// both must live until the streams are applied.
	SceneObjectDrawNode_t node{nullptr, &modelMesh, 0, 2, 0};
	CSceneObject object;
	object.m_nFlags2 = 0x2;
	object.m_pDrawNodes = &node;
	CUtlVector<const CModelOverrideData*> gathered;
	helper->GatherOverrideData(record, gathered);
	ASSERT_EQ(gathered.Count(), 2);
	// The order decides who wins: for a field that both have, the earlier record's stream is used.
	EXPECT_EQ(gathered[0], record);
	ApplyVertexStreamsOfAll(gathered, &object);
	// Detaches the local node from the object before the object goes out of scope.
	object.m_pDrawNodes = nullptr;
	const auto& calls = uploads.m_Services.Scene().GetDrawNodeStreams();
	ASSERT_EQ(calls.size(), 1u);
	// Two streams and not three: the lighting in the helper's own record is hidden by the
	// placement's.
	ASSERT_EQ(calls[0].m_Streams.size(), 2u);
	EXPECT_EQ(calls[0].m_Streams[0].m_hVertexBuffer, record->GetVertexStreams()[0].m_hVertexBuffer);
	// Index 1 is the paint stream, since it was the second field added to this record.
	EXPECT_EQ(calls[0].m_Streams[1].m_hVertexBuffer, own->GetVertexStreams()[1].m_hVertexBuffer);
	const std::vector<uint8> bytes = uploads.ReadStream(*record, 0, 0, "PerVertexLighting");
	// One value of four floats, 4 bytes each, makes 16 bytes. They must equal a, the placement's
	// values, and not b.
	ASSERT_EQ(bytes.size(), 16u);
	EXPECT_EQ(std::memcmp(bytes.data(), a, 16), 0);

	helper->RemoveInstanceVertexField(placed, 0, 0, "PerVertexLighting");
	EXPECT_EQ(record->FindVertexStream(0, 0, "PerVertexLighting"), -1);
	// Removing the field leaves the record in place, even though that was the only stream added to
	// it.
	EXPECT_EQ(helper->GetInstanceDataCount(), 2);
	helper->DeleteAllInstanceData();
	EXPECT_EQ(helper->GetInstanceDataCount(), 0);
}

TEST_F(ModelHelperTest, RenderHandsTheTextureAnimationBlockOnlyWithPositionKeys)
{
	m_Resources.Add("textures/pos.ztex", nullptr, true);
	CModelHelper* helper = MakeHelper();
	ASSERT_NE(helper, nullptr);
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	CToolRenderContext screenSpace(nullptr, nullptr, TOOL_SCENE_VIEW_SCREEN_SPACE, nullptr, identity);
	helper->Render(&screenSpace);
	// A screen-space view does not draw the model at all, so the count stays at 0.
	EXPECT_EQ(helper->GetInstance()->GetRenderCount(), 0);
	CToolRenderContext context(nullptr, nullptr, TOOL_SCENE_VIEW_MAIN, nullptr, identity);
	helper->Render(&context);
	EXPECT_EQ(helper->GetInstance()->GetRenderCount(), 1);
	// Without a position-keys texture the model is drawn with no parameter block, not with an
	// empty one.
	EXPECT_EQ(helper->GetInstance()->GetRenderParameters(), nullptr);

	// The same context is used again, so the key is the only difference between the two renders.
	helper->OnKeyValueChanged("texture_based_animation_position_keys", "textures/pos.ztex");
	ASSERT_NE(helper->GetPositionKeysTexture(), nullptr);
	helper->Render(&context);
	const CRenderAttributeBlock* block = helper->GetInstance()->GetRenderParameters();
	ASSERT_NE(block, nullptr);
	EXPECT_EQ(block->Textures().Find(0xae96e881u)->m_pTexture, helper->GetPositionKeysTexture());
	EXPECT_NE(block->Vectors().Find(0x0e24ad71u), nullptr);
	EXPECT_FALSE(context.IsPickingEnabled());
}
} // namespace

namespace
{
TEST_F(ModelHelperTest, TheFourKindsCreateModelHelpersAtTheirLevels)
{
	// The lowest helper mode of a document that shows the kind: "model" has level 2, the others level 1.
	struct Case_t
	{
		const char* m_pKind;
		int m_nLevelShown;
	};
	for (const Case_t& c : {Case_t{"model", 1}, Case_t{"editormodel", 2}, Case_t{"studio", 2}, Case_t{"studioprop", 2}})
	{
		const CGameDataHelper declaration = Declaration(c.m_pKind, {"models/box.mdl"});
		// One level below the first that shows the kind: 0 for "model", 1 for the others. It must
		// give null, which pins the limit from both sides.
		EXPECT_EQ(CMapNodeFactory::CreateHelper(&declaration, m_pEntity, c.m_nLevelShown - 1, 0), nullptr) << c.m_pKind;
		// The factory returns a raw pointer that the caller owns here.
		std::unique_ptr<CBaseHelper> helper(CMapNodeFactory::CreateHelper(&declaration, m_pEntity, c.m_nLevelShown, 0));
		auto* model = dynamic_cast<CModelHelper*>(helper.get());
		ASSERT_NE(model, nullptr) << c.m_pKind;
		// strcmp returns 0 for equal strings, so the negation is true for the kind "editormodel"
		// alone.
		EXPECT_EQ(model->IsEditorModel(), !strcmp(c.m_pKind, "editormodel")) << c.m_pKind;
	}
}

TEST_F(ModelHelperTest, CopiedNodesGetTheirOwnExtraVertexData)
{
	ASSERT_NE(MakeHelper({"models/box.mdl", "static"}), nullptr);
	const std::vector<Vec4D<float>> values = Values(4, 1.0f);
	m_pHelper->SetExtraVertexField(0, 0, "VertexPaintBlendParams", values.data(), 4);
	CMapNode* copy = MakeNode("CMapGameDataNode", "copy");
	copy->CopyFrom(m_pEntity, 0);
	CDmExtraVertexData* copied = GetNodeExtraVertexData(copy);
	ASSERT_NE(copied, nullptr);
	// The copy has its own element. Sharing one would let a change or the end of one node affect
	// the other.
	EXPECT_NE(copied, GetNodeExtraVertexData(m_pEntity));
	ASSERT_NE(copied->FindStream(0, 0), nullptr);
	EXPECT_EQ(copied->FindStream(0, 0)->GetFieldState(0), 2u);
	// Taken before the copy is destroyed, because the copied data cannot be asked for it
	// afterwards.
	const DmElementHandle_t stream = copied->FindStream(0, 0)->GetHandle();
	// The streams go with the node that owns them, while the original's data must survive.
	g_pDataModel->DestroyElement(copy->GetHandle());
	EXPECT_FALSE(IsAlive(stream));
	EXPECT_NE(GetNodeExtraVertexData(m_pEntity), nullptr);
}
} // namespace

TEST_F(ModelHelperTest, AProceduralEntityRegistersItsModelPlacementWhenItsHelperIsMade)
{
	auto* procedural = static_cast<CMapEntity*>(MakeNode("CMapEntity", "rock"));
	auto* plain = static_cast<CMapEntity*>(MakeNode("CMapEntity", "crate"));
	for (CMapEntity* entity : {procedural, plain})
	{
		// Model and origin are set before any helper is made, as the placement is registered at
		// that moment with the values the entity has then.
		m_pDoc->AddObject(entity, nullptr);
		entity->SetKeyValue("model", "models/box.zmdl");
		entity->SetOrigin(Vector(4, 5, 6));
	}
	procedural->SetProceduralEntity(true);
	// Names no model, so the helper takes it from the entity's "model" key.
	const CGameDataHelper declaration = Declaration("studio", {});
	std::vector<std::unique_ptr<CBaseHelper>> helpers;
	// The procedural entity comes twice, to show that a second helper for the same node adds no
	// second placement.
	for (CMapEntity* entity : {procedural, plain, procedural})
	{
		helpers.emplace_back(CModelHelper::Create(&declaration, entity));
		ASSERT_NE(helpers.back(), nullptr);
	}
	CProceduralEntityRegistry* registry = m_pDoc->GetWorld()->GetProceduralEntityRegistry();
	ASSERT_EQ(registry->GetGroupCount(), 1);
	const CProceduralEntityRegistry::Group_t& group = registry->GetGroup(0);
	EXPECT_STREQ(group.m_AccessKey.Get(), "models/box.zmdl");
	ASSERT_EQ(group.m_Placements.Count(), 1) << "the plain entity registers nothing, a second helper nothing more";
	// The one placement must be that of the procedural entity, with the origin it had when its
	// helper was made.
	EXPECT_EQ(group.m_Placements[0].m_nNodeId, procedural->GetNodeID());
	EXPECT_EQ(group.m_Placements[0].m_vOrigin, Vector(4, 5, 6));
	EXPECT_FALSE(registry->ContainsNode(plain->GetNodeID()));
}

TEST_F(ModelHelperTest, ACopyTakesTheRemapsOfThePlaceItTakesOver)
{
	// The entity and a copy of it, each showing the box through a helper of its own.
	const CGameDataHelper declaration = Declaration("studio", {"models/box.mdl"});
	auto* copy = static_cast<CMapGameDataNode*>(MakeNode("CMapGameDataNode", "copy"));
	m_pDoc->AddObject(copy, nullptr);
	CModelHelper* helpers[2] = {};
	// Index 0 is the entity and index 1 the copy, here and in helpers.
	CMapGameDataNode* owners[2] = {m_pEntity, copy};
	for (int i = 0; i < 2; ++i)
	{
		CBaseHelper* helper = CModelHelper::Create(&declaration, owners[i]);
		ASSERT_NE(helper, nullptr);
		// From here on the node keeps the helper; the array only borrows it.
		owners[i]->AddHelpers(&helper, 1, m_pDoc.get());
		helpers[i] = static_cast<CModelHelper*>(helper);
	}
	// The entity seen through instance 7 shows another material there.
	CMapNodeIdPath place;
	place.AddToTail(7);
	place.AddToTail(m_pEntity->GetNodeID());
	AppendRemap(helpers[0]->GetOrCreateInstanceData(place)->GetMaterialRemap(), "materials/m0_0.zmat",
		"materials/placed.zmat");

	// The same entity seen through instance 8, for which no record was made.
	CMapNodeIdPath elsewhere;
	elsewhere.AddToTail(8);
	elsewhere.AddToTail(m_pEntity->GetNodeID());
	copy->OnMaterialReplaced(m_pEntity, elsewhere);
	EXPECT_EQ(helpers[1]->GetMaterialRemaps().GetCount(), 0) << "a place with no record changes nothing";
	// The record found under this path becomes the copy's own remaps, so the copy shows there what
	// the entity showed in that place.
	copy->OnMaterialReplaced(m_pEntity, place);
	const MaterialRemapTable& remaps = helpers[1]->GetMaterialRemaps();
	ASSERT_EQ(remaps.GetCount(), 1);
	EXPECT_STREQ(GetResourceHandleName(const_cast<ResourceHandle_t>(remaps.GetReplacedMaterial(0))),
		"materials/m0_0.zmat");
	EXPECT_STREQ(GetResourceHandleName(const_cast<ResourceHandle_t>(remaps.GetMaterial(0))), "materials/placed.zmat");
	EXPECT_EQ(helpers[0]->GetMaterialRemaps().GetCount(), 0) << "the entity's own remaps stay as they were";
	// Both nodes drop their helpers while the document passed to them is still alive.
	for (CMapGameDataNode* owner : owners)
		owner->RemoveAllHelpers(m_pDoc.get());
}
