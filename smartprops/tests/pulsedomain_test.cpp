// The "SmartPropEval" domain: its graph instance, its record in the runtime's domain list, its editor description
// and the guard every native call of the domain passes.
#include <gamedata/gamedata.h>
#include <gamedata/gamedataclass.h>
#include <gtest/gtest.h>
#include <keyvalues3/kv3file.h>
#include <pulse_gamedata/pulsegamedatadesc.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartpropgamedata.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartproppulseinstance.h>
#include <logtestsupport/logcapture.h>
#include <pulse_runtime_lib/pulsebindings.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

TEST(SmartPropEvalDomain, InstanceAnswersForItsDomainAndTheBase)
{
	CPulseGraphInstance_SmartPropEval instance;
	EXPECT_STREQ(instance.GetDomainName(), "SmartPropEval");
	EXPECT_EQ(instance.GetDomainScope(), PULSE_DOMAIN_SCOPE_RESOURCE_COMPILER);
	EXPECT_STREQ(instance.GetDomainIdentifier().Get(), "SmartPropEval");
	// Names match without regard to case, and the base domain is accepted as well. A mere prefix
	// such as "SmartProp" is refused, and so is the empty name.
	const struct
	{
		const char* m_pszName;
		bool m_bSupported;
	} cases[] = {{"SmartPropEval", true}, {"smartpropeval", true}, {"SMARTPROPEVAL", true}, {"BaseDomain", true},
		{"ServerEntity", false}, {"SmartProp", false}, {"", false}};
	for (const auto& c : cases)
		EXPECT_EQ(instance.IsDomainSupported(MakePulseSymbol(c.m_pszName)), c.m_bSupported) << c.m_pszName;
}

TEST(SmartPropEvalDomain, RecordAndFactory)
{
	const SmartPropEvalDomain_t& domain = GetSmartPropEvalDomain();
	const PulseDomainRegistration_t* found = nullptr;
	// The walk does not stop at a match, so with two records of this name the later one in the
	// list would be compared below.
	for (const PulseDomainRegistration_t* d = GetPulseDomainRegistrations(); d; d = d->m_pNext)
		if (std::strcmp(d->m_pszDomainName, "SmartPropEval") == 0)
			found = d;
	// Compares addresses, so the listed record has to be the very one the domain holds, not an
	// equal copy.
	ASSERT_EQ(found, domain.m_pRegistration);
	EXPECT_STREQ(found->m_pszDisplayName, "Smart Prop");
	EXPECT_STREQ(found->m_pszDescription, "Experimental - please ignore");
	EXPECT_STREQ(found->m_pszCursorClassName, "CPulseExecCursor");
	EXPECT_EQ(found->m_nValue, 3);

	// The factory hands over ownership of the new instance. The cast below is a checked one
	// because the factory returns the base type, and a wrong class would give null.
	std::unique_ptr<CBasePulseGraphInstance> made(domain.m_pfnCreateInstance());
	auto* instance = dynamic_cast<CPulseGraphInstance_SmartPropEval*>(made.get());
	ASSERT_NE(instance, nullptr);
	// A factory-made instance starts with neither context nor output, and
	// GetSmartPropInstanceForCall refuses it until both are set.
	EXPECT_EQ(instance->m_pEvaluationContext, nullptr);
	EXPECT_EQ(instance->m_pOutput, nullptr);
}

// The domain class is published with the registry: a record of its own without functions, then the record of its
// one graph method, "Evaluate", whose body the graph supplies.
TEST(SmartPropEvalDomain, ClassAndEvaluateMethodArePublished)
{
	// The result is not used; the call comes before the walk so that this test does not depend on
	// another one having fetched the domain first.
	GetSmartPropEvalDomain();
	std::vector<const PulseBindingClass_t*> records;
	for (const PulseBindingClass_t* r = GetPulseBindingRegistry(); r; r = r->m_pNext)
		if (std::strcmp(r->m_pszClassName, "CPulseGraphInstance_SmartPropEval") == 0)
			records.push_back(r);
	// Stops the test on a wrong count, since both records are indexed below.
	ASSERT_EQ(records.size(), 2u);
	for (const PulseBindingClass_t* r : records)
	{
		EXPECT_STREQ(r->m_pszDomain, "SmartPropEval");
		EXPECT_EQ(r->m_nFeatureTag, 0u);
		EXPECT_EQ(r->m_bIsCellClass, 0);
		EXPECT_EQ(r->m_bIsDomainClass, 1);
	}
	// Newest first: the method record was linked after the class record.
	EXPECT_EQ(records[1]->m_nFunctionCount, 0);
	ASSERT_EQ(records[0]->m_nFunctionCount, 1);

	const PulseBindingFunction_t* evaluate = FindPulseBindingFunction("CPulseGraphInstance_SmartPropEval::Evaluate");
	// The lookup by "Class::Method" must lead to the entry inside the method record itself, hence
	// the comparison of addresses.
	ASSERT_EQ(evaluate, &records[0]->m_pFunctions[0]);
	EXPECT_STREQ(evaluate->m_pszDisplayName, "Evaluate");
	EXPECT_EQ(evaluate->m_nParamCount, 0);
	EXPECT_EQ(evaluate->m_nResultCount, 0);
	// The record has no native function to call, so code that goes through function records must
	// expect null here.
	EXPECT_EQ(evaluate->m_pfnInvoke, nullptr);
	ASSERT_EQ(evaluate->m_nMetadataCount, 1);
	EXPECT_STREQ(evaluate->m_pMetadata[0].m_pszKey, "MPropertyDescription");
	EXPECT_STREQ(evaluate->m_pMetadata[0].m_pszValue, "Called to invoke the graph");
}

TEST(SmartPropEvalDomain, NativeCallsNeedBothContextAndOutput)
{
	// The part set plays the output; an instance needs it next to the context, even though the
	// context already points to it.
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	CBasePulseGraphInstance other;
	CPulseGraphInstance_SmartPropEval none;
	CPulseGraphInstance_SmartPropEval noOutput(&context, nullptr);
	CPulseGraphInstance_SmartPropEval noContext(nullptr, &parts);
	CPulseGraphInstance_SmartPropEval both(&context, &parts);
	// The refused instances are a null pointer, one of the base class, and smart-prop instances
	// lacking both parts, the output or the context. The casts give the braced list a single
	// element type, which the loop needs.
	for (CBasePulseGraphInstance* refused : {static_cast<CBasePulseGraphInstance*>(nullptr), &other,
			 static_cast<CBasePulseGraphInstance*>(&none), static_cast<CBasePulseGraphInstance*>(&noOutput),
			 static_cast<CBasePulseGraphInstance*>(&noContext)})
	{
		// A new capture for each instance keeps the texts apart, so the exact comparison also
		// shows that one refusal logs one message.
		testsupport::CLogCapture log;
		EXPECT_EQ(GetSmartPropInstanceForCall(refused, "CSmartPropAPI::AddModel"), nullptr);
		EXPECT_EQ(log.m_Text, "CSmartPropAPI::AddModel: no smart-prop evaluation context or output\n");
	}
	testsupport::CLogCapture log;
	// An accepted instance comes back as the same object, now typed as the smart-prop class, and
	// nothing is logged.
	EXPECT_EQ(GetSmartPropInstanceForCall(&both, "CSmartPropAPI::AddModel"), &both);
	EXPECT_TRUE(log.m_Text.empty());
}

TEST(SmartPropEvalDomain, EditorDescription)
{
	LinkSmartPropGameDataDescriptions();
	ASSERT_NE(FindPulseClassDescRegistration("SmartPropEval"), nullptr);
	GameData gameData;
	// The game data starts out empty, so the class is added by this call and what is checked below
	// comes from the registered description.
	CGameDataClass* c = FindOrAddPulseGameDataClass(&gameData, "SmartPropEval");
	ASSERT_NE(c, nullptr);
	EXPECT_STREQ(c->GetDisplayName(), "Smart Prop");
	EXPECT_STREQ(c->GetDescription(), "Experimental - please ignore");
	EXPECT_EQ(c->GetClassType(), 17);
	KeyValues3& meta = c->GetMetaData();
	EXPECT_STREQ(meta.GetMemberString("domain_scope"), "resourcecompiler.dll");
	EXPECT_TRUE(meta.GetMemberBool("is_pulse_domain"));
	// The default of true is what gives this check its force: if the member were absent, the call
	// would return true and the test would fail. The false has to be stored explicitly.
	EXPECT_FALSE(meta.GetMemberBool("debugger_can_create_instance", true));
	EXPECT_FALSE(meta.GetMemberBool("is_game_blackboard", true));
	EXPECT_TRUE(meta.GetMemberBool("hidden_in_tool"));
	CUtlString features;
	// The fallback is an empty text, so an absent member fails the comparison below.
	meta.GetMemberAsText("allowed_api_features", features, "");
	EXPECT_STREQ(features.Get(), "AF_SELECTORS_WITHOUT_REQUIREMENTS");
	// Inherits from the base domain's editor class.
	ASSERT_EQ(c->GetBaseClassCount(), 1);
	EXPECT_STREQ(c->GetBaseClass(0)->GetName(), "BaseDomain");
}
