// Attached models and the group configuration of tool model instances: the "@spawn" configuration, adding and
// removing configurations, what failures leave, the merge of configurations into the applied group configuration,
// the settings passed to the other attached models, and the change bits of the group-configuration setters.
#include <toolrenderutils/modelconfig.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/toolmodelinstance/configurationnode.h>
#include <toolrenderutils/toolmodelinstance/modelpreviewattachedmodels.h>

#include <modeltestsupport/testinstancehost.h>
#include <modeltestsupport/testmaterials.h>
#include <modeltestsupport/testmodelconfig.h>
#include <modeltestsupport/testmodels.h>
#include <modeltestsupport/testtoolresources.h>

#include <plinth0/globalsymbol.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using modeltest::CTestConfigElement;
using modeltest::CTestInstanceHost;

// Two choices are added, with masks 0 and 1, so both choice index 0 and choice index 1 exist in
// the group. The token is made from the same string as the name, and the two must stay in
// agreement.
void AddBodyGroup(CModel& model, const char* name)
{
	ModelBodyGroup_t& group = model.m_BodyGroups[model.m_BodyGroups.AddToTail()];
	group.m_Name = name;
	group.m_NameToken = CUtlStringToken(name);
	group.m_ChoiceMasks.AddToTail(0);
	group.m_ChoiceMasks.AddToTail(1);
}

// The group list and the token list are parallel: entry i of one belongs to entry i of the other.
// Each call must therefore append to both, or every later group would be paired with the wrong
// token.
void AddMaterialGroupName(CModel& model, const char* name)
{
	model.m_MaterialGroups[model.m_MaterialGroups.AddToTail()].m_Name = name;
	model.m_MaterialGroupTokens.AddToTail(CUtlStringToken(name));
}

// A null instance and an instance without a model both give "(none)", so a failed expectation
// prints a readable name instead of dereferencing null.
const char* ModelOf(const CBaseToolsModelInstance* instance)
{
	const CModel* model = instance ? instance->GetModel() : nullptr;
	return model ? model->GetName() : "(none)";
}

// Reads the applied configuration, after the merge, and not the pending one the owner set. The
// tests also expect 0 for a group nobody chose, so a 0 here does not prove that a choice was
// stored; where that matters they look at Count() instead.
int32 Choice(CBaseToolsModelInstance* instance, const char* group)
{
	return instance->GetAppliedGroupConfig()->m_BodyGroupChoices.GetChoice(MakeGlobalSymbol(group));
}

// Packs the bytes in memory order, the same way a four-byte colour is copied into a word. The
// numeric value depends on the platform's byte order: on a little-endian machine Tint(0, 0, 255,
// 255) is 0xFFFF0000. Compare it only with words packed the same way.
uint32 Tint(uint8 r, uint8 g, uint8 b, uint8 a)
{
	const uint8 bytes[4] = {r, g, b, a};
	uint32 word = 0;
	std::memcpy(&word, bytes, 4);
	return word;
}

// A hero model whose configurations the tests fill, and three models to attach: a hat (body groups visor and strap,
// material groups default and gold), a gun (visor; gold) and a belt (strap).
class AttachedModelsTest : public testing::Test
{
protected:
	void SetUp() override
	{
		// The resource system has to be in place before any host is made, since hosts and their
		// attached models resolve model paths through it.
		SetToolResourceSystem(&m_Resources);
		m_pHero = MakeModel("models/hero.zmdl");
		// The hero points at the fixture's list, so configurations that a test adds after SetUp
		// are still found, provided they are added before the host that needs them applies them.
		m_pHero->m_pModelConfigList = m_Configs.Get();
		m_pHat = MakeModel("models/hat.zmdl");
		AddBodyGroup(*m_pHat, "visor");
		AddBodyGroup(*m_pHat, "strap");
		AddMaterialGroupName(*m_pHat, "default");
		AddMaterialGroupName(*m_pHat, "gold");
		m_pGun = MakeModel("models/gun.zmdl");
		AddBodyGroup(*m_pGun, "visor");
		AddMaterialGroupName(*m_pGun, "gold");
		m_pBelt = MakeModel("models/belt.zmdl");
		AddBodyGroup(*m_pBelt, "strap");
		m_hHero = m_Resources.Add("models/hero.zmdl", m_pHero.get(), true);
		// Each model is registered under its own name, which is the path the configurations use to
		// attach it. No handles are kept for these three because the tests only reach them by
		// path.
		for (CModel* model : {m_pHat.get(), m_pGun.get(), m_pBelt.get()})
			m_Resources.Add(model->GetName(), model, true);
	}
	// The hosts go first, while the resource system is still set. Left to the destruction of the
	// fixture's members, they would be torn down only after the system had been reset to null.
	void TearDown() override
	{
		m_Hosts.clear();
		SetToolResourceSystem(nullptr);
	}

	static std::unique_ptr<CModel> MakeModel(const char* name)
	{
		modeltest::TestModelDesc_t desc;
		desc.m_Name = name;
		desc.m_Bones = {"root"};
		return modeltest::MakeTestModel(desc, modeltest::SharedTestMaterials());
	}

	// Init runs before SetModel, so the host has no model, and hence no configurations, while it
	// initialises. The returned reference stays valid when further hosts are added, because the
	// vector holds pointers and the hosts themselves do not move.
	CTestInstanceHost& AddHost(uint32 flags = 0)
	{
		m_Hosts.push_back(std::make_unique<CTestInstanceHost>());
		CTestInstanceHost& host = *m_Hosts.back();
		host.Init(flags, nullptr);
		host.SetModel(m_hHero);
		return host;
	}

	// A configuration whose one element attaches the models named, in order.
	CTestConfigElement& AddAttachingConfig(const char* name, std::vector<std::string> models)
	{
		CTestConfigElement& element = m_Configs.AddElement(m_Configs.AddConfig(name));
		// The names are captured by value because the element calls this function long after the
		// caller's vector is gone.
		element.m_Apply = [models](ModelConfigApplyContext_t& context) {
			for (const std::string& model : models)
				context.m_pResult->m_AttachedModels.AddToTail(modeltest::NewAttachedModel(model.c_str()));
			return true;
		};
		return element;
	}

	CTestToolResources m_Resources;
	modeltest::CTestModelConfigList m_Configs;
	// These own the models; the resource system is only given raw pointers to them.
	std::unique_ptr<CModel> m_pHero, m_pHat, m_pGun, m_pBelt;
	ToolResourceHandle_t m_hHero = nullptr;
	std::vector<std::unique_ptr<CTestInstanceHost>> m_Hosts;
};

TEST_F(AttachedModelsTest, SpawnIsAddedAtInitAndAppliedAgainAtEveryRebuild)
{
	CTestConfigElement& spawn = AddAttachingConfig("@spawn", {"models/hat.zmdl"});
	CTestInstanceHost& host = AddHost();
	CModelPreviewAttachedModelSet& sets = host.GetAttachedModelSets();
	ASSERT_EQ(sets.GetEntryCount(), 1);
	EXPECT_STREQ(sets.GetEntry(0)->m_sName.Get(), "@spawn");
	// Applied without a model at Init (no configurations then), and at the rebuild of SetModel.
	EXPECT_EQ(spawn.m_nApplyCalls, 1);
	ASSERT_EQ(host.GetAttachedInstances().Count(), 1);
	const CBaseToolsModelInstance* hat = host.GetAttachedInstances()[0];
	EXPECT_STREQ(ModelOf(hat), "models/hat.zmdl");
	// The whole flag word is compared, so an extra bit handed to an attached instance fails the
	// test as surely as a missing one.
	EXPECT_EQ(hat->GetFlags(), 0x43u);
	EXPECT_EQ(sets.GetEntry(0)->m_Instances.Count(), 1);

	// The rebuild applies the configuration a second time but the count stays at 1, so the first
	// instance must have been replaced and not added to. The pointer taken above must not be used
	// after this call; the instance is read from the list again.
	host.Rebuild(true);
	EXPECT_EQ(spawn.m_nApplyCalls, 2);
	ASSERT_EQ(host.GetAttachedInstances().Count(), 1);
	EXPECT_STREQ(ModelOf(host.GetAttachedInstances()[0]), "models/hat.zmdl");

	// Flag 0x80: no "@spawn"; flag 0x40: no configurations at all.
	CTestInstanceHost& noSpawn = AddHost(TOOL_MODEL_INSTANCE_NO_SPAWN_SET);
	EXPECT_EQ(noSpawn.GetAttachedModelSets().GetEntryCount(), 0);
	EXPECT_TRUE(noSpawn.GetAttachedInstances().IsEmpty());
	CTestInstanceHost& noSets = AddHost(TOOL_MODEL_INSTANCE_NO_ATTACHED_MODEL_SETS);
	EXPECT_EQ(noSets.GetAttachedModelSets().GetEntryCount(), 0);
	noSets.Rebuild(true);
	EXPECT_TRUE(noSets.GetAttachedInstances().IsEmpty());
	// All three hosts use the same hero and so the same counter. It still stands at 2, the two
	// applications made by the first host, which shows that neither flagged host ever ran
	// "@spawn".
	EXPECT_EQ(spawn.m_nApplyCalls, 2);
}

// Each element records the "color" it finds in the data it is given, so the two lists show both
// how often a configuration was applied and with which values.
TEST_F(AttachedModelsTest, SpawnSeesTheHostsConfigurationValuesAndNewValuesApplyItAgain)
{
	std::vector<std::string> seen;
	CTestConfigElement& spawn = m_Configs.AddElement(m_Configs.AddConfig("@spawn"));
	spawn.m_Apply = [&seen](ModelConfigApplyContext_t& context) {
		seen.push_back(KeyValues3(*context.m_pData).GetMemberString("color", "(none)"));
		return true;
	};
	std::vector<std::string> otherSeen;
	CTestConfigElement& other = m_Configs.AddElement(m_Configs.AddConfig("other"));
	other.m_Apply = [&otherSeen](ModelConfigApplyContext_t& context) {
		otherSeen.push_back(KeyValues3(*context.m_pData).GetMemberString("color", "(none)"));
		return true;
	};
	CTestInstanceHost& host = AddHost();
	host.GetAttachedModelSets().AddOrRemove("other", true, nullptr);
	CModelState config;
	config.m_ConfigValues.SetToEmptyTable();
	config.m_ConfigValues.SetMemberString("color", "red");
	// Nothing but the configuration values differs from what the host already holds, so exactly
	// one bit is expected.
	EXPECT_EQ(host.ApplyGroupConfig(config), MODEL_STATE_CHANGED_CONFIG);
	// The first entry comes from SetModel and the second from ApplyGroupConfig. Adding "other" in
	// between left no entry here, so adding one configuration does not apply the rest again.
	EXPECT_EQ(seen, (std::vector<std::string>{"(none)", "red"}));
	// "other" is applied when it is added and again when the host's values change, but it does not
	// see those values: the second entry is "(none)" too. Only "@spawn" receives them.
	EXPECT_EQ(otherSeen, (std::vector<std::string>{"(none)", "(none)"}));
}

TEST_F(AttachedModelsTest, ConfigurationsAreAddedOnceAndRemovedWithTheirInstances)
{
	CTestConfigElement& spawn = AddAttachingConfig("@spawn", {"models/hat.zmdl"});
	CTestConfigElement& weapon = AddAttachingConfig("weapon", {"models/gun.zmdl"});
	CTestInstanceHost& host = AddHost();
	CModelPreviewAttachedModelSet& sets = host.GetAttachedModelSets();
	// Names are matched without regard to case, so this finds the existing "@spawn" entry and
	// neither adds a second one nor applies it again.
	sets.AddOrRemove("@SPAWN", true, nullptr);
	EXPECT_EQ(sets.GetEntryCount(), 1);
	EXPECT_EQ(spawn.m_nApplyCalls, 1);
	// Removing a name that is not there does nothing (not even the states are collected again).
	const int32 collects = spawn.m_nCollectCalls;
	sets.AddOrRemove("unknown", false, nullptr);
	EXPECT_EQ(sets.GetEntryCount(), 1);
	EXPECT_EQ(spawn.m_nCollectCalls, collects);

	sets.AddOrRemove("weapon", true, nullptr);
	ASSERT_EQ(sets.GetEntryCount(), 2);
	ASSERT_EQ(host.GetAttachedInstances().Count(), 2);
	EXPECT_STREQ(ModelOf(host.GetAttachedInstances()[1]), "models/gun.zmdl");
	// Adding "weapon" collects the states of the "@spawn" element once more, although "@spawn"
	// itself was already there.
	EXPECT_EQ(spawn.m_nCollectCalls, collects + 1);
	// Data given for an existing entry is copied into it.
	KeyValues3 data(KV3_TYPE_TABLE);
	data.SetMemberInt("ammo", 7);
	sets.AddOrRemove("weapon", true, &data);
	EXPECT_EQ(sets.FindEntry("weapon")->m_Data.GetMemberInt("ammo"), 7);
	// The new data is stored in the entry, but this call does not apply the configuration again:
	// the counter still shows the one application from when it was added.
	EXPECT_EQ(weapon.m_nApplyCalls, 1);

	const int32 changes = host.m_nChanges;
	// Removal ignores case as well. The hat stays behind as the only instance, so just the
	// instances of the removed entry are taken away.
	sets.AddOrRemove("Weapon", false, nullptr);
	EXPECT_EQ(sets.GetEntryCount(), 1);
	ASSERT_EQ(host.GetAttachedInstances().Count(), 1);
	EXPECT_STREQ(ModelOf(host.GetAttachedInstances()[0]), "models/hat.zmdl");
	// Only an increase is required; how many notifications one removal sends is left open.
	EXPECT_GT(host.m_nChanges, changes);
}

TEST_F(AttachedModelsTest, FailuresKeepTheEntryWithWhatCouldBeMade)
{
	CTestConfigElement& failing = AddAttachingConfig("failing", {"models/gun.zmdl"});
	// This gives "failing" a second element. Tail() means the configuration added last, so the
	// line has to stay ahead of the one that adds "missing".
	CTestConfigElement& refuses = m_Configs.AddElement(*m_Configs.Get()->m_Configs.Tail());
	// The first element succeeds and adds the gun, then this one refuses. The failure therefore
	// comes when the result already holds something, which is the case worth testing.
	refuses.m_Apply = [](ModelConfigApplyContext_t&) { return false; };
	AddAttachingConfig("missing", {"models/absent.zmdl", "models/hat.txt", "models/gun.zmdl"});
	CTestInstanceHost& host = AddHost(TOOL_MODEL_INSTANCE_NO_SPAWN_SET);
	CModelPreviewAttachedModelSet& sets = host.GetAttachedModelSets();

	// An unknown configuration: an entry without instances.
	sets.AddOrRemove("nothing", true, nullptr);
	ASSERT_NE(sets.FindEntry("nothing"), nullptr);
	EXPECT_TRUE(host.GetAttachedInstances().IsEmpty());
	// A failing element: the entry stays, without instances or settings.
	sets.AddOrRemove("failing", true, nullptr);
	// The first element did run, yet the result checked below is empty: one refusing element
	// discards what the elements before it had added.
	EXPECT_EQ(failing.m_nApplyCalls, 1);
	ASSERT_NE(sets.FindEntry("failing"), nullptr);
	EXPECT_EQ(sets.FindEntry("failing")->m_Result.m_AttachedModels.Count(), 0);
	EXPECT_TRUE(host.GetAttachedInstances().IsEmpty());

	// A model that is not there, or not a model: an instance without a model; the model is loaded in a request.
	m_Resources.m_Scopes.clear();
	// The recorded scopes were cleared just above, so those seen below belong to this call alone.
	sets.AddOrRemove("missing", true, nullptr);
	// Three descriptions give three instances even though two have no usable model. Each instance
	// keeps the position of its description, so the gun is found at index 2 and does not slide to
	// 0.
	ASSERT_EQ(host.GetAttachedInstances().Count(), 3);
	EXPECT_EQ(host.GetAttachedInstances()[0]->GetModel(), nullptr);
	EXPECT_EQ(host.GetAttachedInstances()[1]->GetModel(), nullptr);
	EXPECT_STREQ(ModelOf(host.GetAttachedInstances()[2]), "models/gun.zmdl");
	// One scope covers the loading for the whole configuration, not one for each of its models.
	EXPECT_EQ(m_Resources.m_Scopes, (std::vector<std::string>{"CModelPreviewAttachedModel"}));
	// The name with the wrong extension is turned down before the resource system is asked for it,
	// whereas "models/absent.zmdl" is a proper model name that is simply not registered.
	for (const std::string& lookup : m_Resources.m_Lookups)
		EXPECT_EQ(lookup.find("hat.txt"), std::string::npos) << lookup;
	EXPECT_EQ(sets.GetEntryCount(), 3);
}

TEST_F(AttachedModelsTest, LaterConfigurationsWinInTheAppliedGroupConfiguration)
{
	CTestConfigElement& blue = m_Configs.AddElement(m_Configs.AddConfig("blue"));
	blue.m_Apply = [](ModelConfigApplyContext_t& context) {
		context.m_pResult->m_bHasMaterialGroup = true;
		context.m_pResult->m_sMaterialGroup = "blue";
		context.m_pResult->m_bHasTintColor = true;
		const uint8 tint[4] = {0, 0, 255, 255};
		std::memcpy(context.m_pResult->m_TintColor, tint, 4);
		return true;
	};
	// Red sets a material group and a body group but no tint, while blue sets a material group and
	// a tint. They overlap only in the material group, so the merge can be checked setting by
	// setting.
	CTestConfigElement& red = m_Configs.AddElement(m_Configs.AddConfig("red"));
	red.m_Apply = [](ModelConfigApplyContext_t& context) {
		context.m_pResult->m_bHasMaterialGroup = true;
		context.m_pResult->m_sMaterialGroup = "red";
		context.m_pResult->m_bHasBodyGroupChoices = true;
		context.m_pResult->m_BodyGroupChoices.Set(MakeGlobalSymbol("visor"), 1);
		return true;
	};
	CTestInstanceHost& host = AddHost(TOOL_MODEL_INSTANCE_NO_SPAWN_SET);
	host.GetAttachedModelSets().AddOrRemove("blue", true, nullptr);
	host.GetAttachedModelSets().AddOrRemove("red", true, nullptr);
	// The owner's value is set last and still loses below: the configurations are laid over the
	// owner's configuration whenever the applied one is made, regardless of when the owner's value
	// arrived.
	host.SetMaterialGroup("green");
	const CModelState* applied = host.GetAppliedGroupConfig();
	EXPECT_STREQ(applied->m_sMaterialGroup.Get(), "red");
	uint32 word = 0;
	applied->GetStateWord(word);
	// Red left its tint flag unset, so blue's tint survives although red comes later. A later
	// configuration replaces only the settings it marks as present.
	EXPECT_EQ(word, Tint(0, 0, 255, 255));
	EXPECT_EQ(Choice(&host, "visor"), 1);
	// The pending configuration is the owner's.
	EXPECT_STREQ(host.PendingGroupConfig().m_sMaterialGroup.Get(), "green");
}

TEST_F(AttachedModelsTest, SettingsForTheOtherAttachedModelsSkipTheDescriptionsOwnModel)
{
	CTestConfigElement& outfit = m_Configs.AddElement(m_Configs.AddConfig("outfit"));
	outfit.m_Apply = [](ModelConfigApplyContext_t& context) {
		ModelConfigAttachedModel_t* hat = modeltest::NewAttachedModel("models/hat.zmdl");
		// The two names are separated by a comma and a space, so the space must not become part of
		// the second name; otherwise "strap" would not be found in the belt.
		hat->m_sOtherBodyGroupNames = "visor, strap";
		hat->m_sOtherMaterialGroupNames = "gold";
		context.m_pResult->m_AttachedModels.AddToTail(hat);
		context.m_pResult->m_AttachedModels.AddToTail(modeltest::NewAttachedModel("models/gun.zmdl"));
		context.m_pResult->m_AttachedModels.AddToTail(modeltest::NewAttachedModel("models/belt.zmdl"));
		return true;
	};
	CTestInstanceHost& host = AddHost(TOOL_MODEL_INSTANCE_NO_SPAWN_SET);
	host.GetAttachedModelSets().AddOrRemove("outfit", true, nullptr);
	ASSERT_EQ(host.GetAttachedInstances().Count(), 3);
	CBaseToolsModelInstance* hat = host.GetAttachedInstances()[0];
	CBaseToolsModelInstance* gun = host.GetAttachedInstances()[1];
	CBaseToolsModelInstance* belt = host.GetAttachedInstances()[2];
	// Each named group is switched on, with "default", in the models that have it; never in the hat itself.
	EXPECT_EQ(Choice(gun, "visor"), 1);
	EXPECT_EQ(Choice(gun, "default"), 1);
	EXPECT_EQ(Choice(gun, "strap"), 0);
	EXPECT_EQ(Choice(belt, "strap"), 1);
	EXPECT_EQ(Choice(belt, "default"), 1);
	EXPECT_EQ(Choice(belt, "visor"), 0);
	// The hat has both visor and strap, so it would match its own list. The count is checked
	// because Choice() would also answer 0 for a group stored as 0.
	EXPECT_EQ(hat->GetAppliedGroupConfig()->m_BodyGroupChoices.Count(), 0);
	// The material group goes to the models that have one of that name.
	EXPECT_STREQ(gun->GetAppliedGroupConfig()->m_sMaterialGroup.Get(), "gold");
	// The belt has no group called "gold" and keeps "default". The hat does have one but keeps
	// "default" as well, since its description speaks only for the others.
	EXPECT_STREQ(belt->GetAppliedGroupConfig()->m_sMaterialGroup.Get(), "default");
	EXPECT_STREQ(hat->GetAppliedGroupConfig()->m_sMaterialGroup.Get(), "default");
}

TEST_F(AttachedModelsTest, ExplicitChoicesForTheOthersGoToEveryOtherModel)
{
	CTestConfigElement& outfit = m_Configs.AddElement(m_Configs.AddConfig("outfit"));
	outfit.m_Apply = [](ModelConfigApplyContext_t& context) {
		ModelConfigAttachedModel_t* hat = modeltest::NewAttachedModel("models/hat.zmdl");
		hat->m_sOtherBodyGroupNames = "strap";
		hat->m_Settings.m_bHasOtherBodyGroupChoices = true;
		// Choice 2 lies beyond the two choices, 0 and 1, that AddBodyGroup gives the gun's visor.
		// The number is expected to arrive as it is, so it is not limited to what the model
		// offers.
		hat->m_Settings.m_OtherBodyGroupChoices.Set(MakeGlobalSymbol("visor"), 2);
		hat->m_Settings.m_bHasOtherMaterialGroups = true;
		hat->m_Settings.m_OtherMaterialGroups.AddToTail(CUtlString("gold"));
		// The explicit material groups take precedence over this list, which would match no model
		// if it were read.
		hat->m_sOtherMaterialGroupNames = "ignored";
		context.m_pResult->m_AttachedModels.AddToTail(hat);
		context.m_pResult->m_AttachedModels.AddToTail(modeltest::NewAttachedModel("models/belt.zmdl"));
		context.m_pResult->m_AttachedModels.AddToTail(modeltest::NewAttachedModel("models/gun.zmdl"));
		return true;
	};
	CTestInstanceHost& host = AddHost(TOOL_MODEL_INSTANCE_NO_SPAWN_SET);
	host.GetAttachedModelSets().AddOrRemove("outfit", true, nullptr);
	CBaseToolsModelInstance* hat = host.GetAttachedInstances()[0];
	CBaseToolsModelInstance* belt = host.GetAttachedInstances()[1];
	CBaseToolsModelInstance* gun = host.GetAttachedInstances()[2];
	// The given choices replace the comma list, whether or not the model has the group.
	EXPECT_EQ(Choice(belt, "visor"), 2);
	// With the comma list in effect the strap would be 1 here, because the belt has that group.
	EXPECT_EQ(Choice(belt, "strap"), 0);
	EXPECT_EQ(Choice(gun, "visor"), 2);
	EXPECT_EQ(hat->GetAppliedGroupConfig()->m_BodyGroupChoices.Count(), 0);
	EXPECT_STREQ(gun->GetAppliedGroupConfig()->m_sMaterialGroup.Get(), "gold");
	// Unlike the explicit body group choices, explicit material groups are still matched against
	// the model: the gun has "gold" and takes it, the belt does not.
	EXPECT_STREQ(belt->GetAppliedGroupConfig()->m_sMaterialGroup.Get(), "default");
}

// One case of the group-configuration setters: what changes and the bits reported.
struct GroupConfigCase_t
{
	const char* m_pWhat;
	const char* m_pMaterialGroup;
	int32 m_nVisor; // -1: no choices
	uint32 m_nTint;
	const char* m_pConfigValue; // null: none
	// The exact value ApplyGroupConfig must return; 0 also means that no change may be notified.
	uint32 m_nBits;
	// Whether "@spawn" must be applied again, which happens only when the configuration values
	// change.
	bool m_bReapplied;
};

TEST_F(AttachedModelsTest, GroupConfigurationsReportTheirChangeBits)
{
	// The element has no apply function; it only serves to count how often it is called.
	CTestConfigElement& spawn = m_Configs.AddElement(m_Configs.AddConfig("@spawn"));
	// Together with "default" and no choices, white is what a new host already holds, so the first
	// case reports nothing.
	const uint32 white = Tint(255, 255, 255, 255);
	const uint32 red = Tint(255, 0, 0, 255);
	// Each case starts from the previous one's configuration.
	const GroupConfigCase_t cases[] = {
		{"nothing", "default", -1, white, nullptr, 0, false},
		{"material group", "gold", -1, white, nullptr, MODEL_STATE_CHANGED_MATERIAL_GROUP, false},
		{"same again", "gold", -1, white, nullptr, 0, false},
		{"body groups", "gold", 1, white, nullptr, MODEL_STATE_CHANGED_BODY_GROUPS, false},
		{"tint", "gold", 1, red, nullptr, MODEL_STATE_CHANGED_STATE_WORD, false},
		{"configuration values", "gold", 1, red, "a", MODEL_STATE_CHANGED_CONFIG, true},
		{"everything", "blue", 0, white, "b", 15, true},
	};
	CTestInstanceHost& host = AddHost();
	for (const GroupConfigCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		// A full configuration is built for each case, so a row must repeat the values it does not
		// mean to change. The last row changes all four: "gold" to "blue", visor 1 to 0, red to
		// white and "a" to "b", hence 15.
		CModelState config;
		config.SetMaterialGroup(c.m_pMaterialGroup);
		if (c.m_nVisor >= 0)
			config.m_BodyGroupChoices.Set(MakeGlobalSymbol("visor"), c.m_nVisor);
		config.SetStateWord(c.m_nTint);
		if (c.m_pConfigValue)
		{
			config.m_ConfigValues.SetToEmptyTable();
			config.m_ConfigValues.SetMemberString("value", c.m_pConfigValue);
		}
		const int32 applies = spawn.m_nApplyCalls;
		const int32 changes = host.m_nChanges;
		EXPECT_EQ(host.ApplyGroupConfig(config), c.m_nBits);
		EXPECT_EQ(spawn.m_nApplyCalls, applies + (c.m_bReapplied ? 1 : 0));
		EXPECT_EQ(host.m_nChanges > changes, c.m_nBits != 0);
		// Only a body group change marks the ray-trace data dirty; a tint or material change
		// leaves it alone.
		EXPECT_EQ(host.GetRaytraceDirty() != 0, (c.m_nBits & MODEL_STATE_CHANGED_BODY_GROUPS) != 0);
		// These two calls bring the host up to date before the next case. Without them the dirty
		// mark left by "body groups" would still be set when "tint" expects none.
		host.GetAppliedGroupConfig();
		host.Rebuild(false);
	}

	// The single setters: a material group alone reports 4 and applies no configuration again.
	const int32 applies = spawn.m_nApplyCalls;
	EXPECT_EQ(host.SetMaterialGroup("silver"), MODEL_STATE_CHANGED_MATERIAL_GROUP);
	// Material group names are compared without regard to case, so this is no change.
	EXPECT_EQ(host.SetMaterialGroup("SILVER"), 0u);
	CBodyGroupChoices choices;
	choices.Set(MakeGlobalSymbol("visor"), 1);
	choices.Set(MakeGlobalSymbol("strap"), 1);
	EXPECT_EQ(host.SetBodyGroupChoices(choices), MODEL_STATE_CHANGED_BODY_GROUPS);
	EXPECT_EQ(host.SetBodyGroupChoices(choices), 0u);
	EXPECT_EQ(spawn.m_nApplyCalls, applies);
	const int32 changes = host.m_nChanges;
	const uint8 green[4] = {0, 255, 0, 255};
	// Here the change counter is the evidence: it rises by one for the new colour and stays put
	// when the same colour is set again.
	host.SetTintColor(green);
	EXPECT_EQ(host.m_nChanges, changes + 1);
	host.SetTintColor(green);
	EXPECT_EQ(host.m_nChanges, changes + 1);
	uint32 word = 0;
	host.GetAppliedGroupConfig()->GetStateWord(word);
	EXPECT_EQ(word, Tint(0, 255, 0, 255));
}
} // namespace
