#include "schemagen_records.h"

#include <gamedata/gamedata.h>
#include <gamedata/gamedataclass.h>
#include <gamedata/gamedatavariable.h>
#include <gamedata/particlegamedata.h>
#include <gamedata/pulsedomainbindings.h>
#include <gamedata/toolattrhost.h>
#include <gtest/gtest.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <particles/iparticlesystemmgr.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
KeyValues3 ParseParticleData(const std::string& text)
{
	KeyValues3 value;
	CUtlString error;
	EXPECT_TRUE(LoadKV3Text_NoHeader(&value, &error, text.c_str())) << error.Get();
	return value;
}

std::string Method(const char* name, const char* out, const char* friendly)
{
	return std::string(name) + " = { m_Description = \"" + name + "\" m_MetaData = { is_pulse_target_method = true "
		"generic_node_category = 4 target_arg_name = \"self\" pulse_inparams = { self = { type = \"PVAL_EHANDLE:fx\" } } "
		"pulse_outparams = { ret = { type = \"" + out + "\" } } friendly_name_without_target = \"" + friendly + "\" } }\n";
}

class COperator final : public IParticleOperatorDefinition
{
public:
	const SchemaClassBinding* GetSchemaClass() const override { return CGenOperator::Schema_StaticBinding(); }
};

class CManager final : public CBaseAppSystem<IParticleSystemMgr>
{
public:
	int GetOperatorDefinitionCount(int category) override { return category == 2 ? 1 : 0; }
	IParticleOperatorDefinition* GetOperatorDefinition(int category, int index) override
	{
		return category == 2 && index == 0 ? &m_Operator : nullptr;
	}
	COperator m_Operator;
};
} // namespace

TEST(ParticleGameData, OperatorsDomainsAndDefaultTests)
{
	// The process-wide registries are built once: this test is the first to ask for them. A published binding
	// block with one domain whose values differ only in the case of their UI paths.
	KeyValues3 metadata = ParseParticleData("{ pulse_bindings = { scope_name = \"server.dll\" gamedata = { m_Classes = {\n"
								"Hook = { m_MetaData = { is_pulse_hook = true particle_domain_internal_name = \"fx_domain\" "
								"particle_domain_ui_name = \"Effects\" pulse_outparams = { e = { type = \"PVAL_EHANDLE:fx\" } } } }\n" +
		Method("GetB", "PVAL_FLOAT", "beta") + Method("GetA", "PVAL_TRANSFORM", "Alpha") +
		Method("GetC", "PVAL_FLOAT", "alpha") + Method("GetD", "PVAL_INT", "Delta") + "} } } }");
	RegisterPulseBindingMetadata("fx", &metadata);
	CManager manager;
	g_pParticleSystemMgr = &manager;
	GameData* data = GetParticleGameData();
	g_pParticleSystemMgr = nullptr;
	UnregisterPulseBindingMetadata(&metadata);
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(GetParticleGameData(), data); // built once

	// Operators of the manager's categories, through the particle flavour of the generator.
	CGameDataClass* op = data->FindClass("CGenOperator");
	ASSERT_NE(op, nullptr);
	EXPECT_STREQ(op->GetHelpContextName(), "particles");
	EXPECT_TRUE(op->FindVariable("m_flAdvanced")->IsHidden());
	EXPECT_TRUE(op->FindVariable("m_flHiddenOnly")->IsHidden());
	EXPECT_FALSE(op->FindVariable("m_bOptional")->IsHidden());
	KeyValues3& versioned = op->FindVariable("m_nVersioned")->GetMetadata();
	EXPECT_EQ(versioned.GetMemberInt("particle_min_version", -9), 2);
	EXPECT_EQ(versioned.FindMemberNoHint("particle_max_version"), nullptr);
	EXPECT_EQ(op->FindVariable("m_nUnversioned")->GetMetadata().FindMemberNoHint("particle_min_version"), nullptr);
	EXPECT_TRUE(op->FindVariable("m_bOptional")->GetMetadata().GetMemberBool("MParticleInputOptional"));

	// One class per domain: no variables, type 0, the tag and the values sorted by UI path ignoring case.
	CGameDataClass* domain = data->FindClass("fx_domain");
	ASSERT_NE(domain, nullptr);
	EXPECT_EQ(domain->GetClassType(), GDCT_NONE);
	EXPECT_EQ(domain->GetVariableCount(), 0);
	KeyValues3& m = domain->GetMetaData();
	KeyValues3* tag = m.FindMemberNoHint("MParticleDomainTag");
	ASSERT_NE(tag, nullptr);
	EXPECT_STREQ(tag->GetMemberString("UIName"), "Effects");
	EXPECT_STREQ(tag->GetMemberString("InternalName"), "fx_domain");
	KeyValues3* values = m.FindMemberNoHint("MParticleNamedValueDeclaration");
	ASSERT_NE(values, nullptr);
	ASSERT_EQ(values->GetArrayElementCount(), 3); // the integer is no named value
	std::vector<std::string> paths;
	for (int i = 0; i < 3; ++i)
		paths.emplace_back(values->GetArrayElement(i)->GetMemberString("UIPath"));
	ASSERT_EQ(paths[2], "beta");
	EXPECT_TRUE((paths[0] == "Alpha" && paths[1] == "alpha") || (paths[0] == "alpha" && paths[1] == "Alpha"));
	KeyValues3* alpha = values->GetArrayElement(paths[0] == "Alpha" ? 0 : 1);
	EXPECT_STREQ(alpha->GetMemberString("InternalPath"), "@v1.GetA");
	EXPECT_STREQ(alpha->GetMemberString("Description"), "GetA");
	EXPECT_EQ(alpha->GetMemberInt("PulseType"), PVAL_TRANSFORM);
	EXPECT_EQ(alpha->FindMemberNoHint("PulseType")->GetSubType(), KV3_SUBTYPE_INT32);

	// The four default tests answer by KeyValues3 equality until the particle library registers its own.
	for (const char* name : {"CParticleFloatInputDefaultTestFunc", "CParticleVecInputDefaultTestFunc",
			 "CParticleTransformInputDefaultTestFunc", "CParticleModelInputDefaultTestFunc"})
	{
		const ToolAttrDefaultTestFn_t& test = FindDefaultTestFunction(name);
		ASSERT_TRUE(bool(test)) << name;
		KeyValues3 a = ParseParticleData("{ x = 1 }"), b = ParseParticleData("{ x = 1 }"), c = ParseParticleData("{ x = 2 }");
		EXPECT_TRUE(test(a, b)) << name;
		EXPECT_FALSE(test(a, c)) << name;
	}
}

TEST(ParticleGameData, EmptyWithoutManagerOrBindings)
{
	// A fresh build into another GameData: no schema classes of the particle system here, no operators. The build
	// also makes the process-wide domain registry, once and for good: it runs in a process of its own, so the test
	// above still finds the registry unbuilt whatever the order.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
		{
			GameData data;
			BuildParticleGameData(&data);
			EXPECT_EQ(data.FindClass("CParticleSystemDefinition"), nullptr);
			EXPECT_EQ(data.FindClass("CGenOperator"), nullptr);
			for (int i = 0; i < data.GetClassCount(); ++i)
				EXPECT_EQ(data.GetClass(i)->GetVariableCount(), 0) << data.GetClass(i)->GetName();
			std::exit(::testing::Test::HasFailure() ? 1 : 0);
		},
		::testing::ExitedWithCode(0), "");
}
