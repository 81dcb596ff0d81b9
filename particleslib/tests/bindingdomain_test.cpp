/*
 * Checks how the two particle binding domains are registered, first as game data classes with
 * metadata, then as runtime entries with method tables. Two further tests cover the setters that
 * write scope and feature metadata and the KV3 round trip of CPulseValueFullType. The metadata
 * helpers give a recognisable answer for a missing member, so absence fails an expectation instead
 * of crashing.
 */
#include "particletesthelpers.h"

#include <cstring>
#include <vector>

#include <gamedata/gamedata.h>
#include <gamedata/gamedataclass.h>
#include <particleslib/particlebindingdomain.h>
#include <pulse_gamedata/pulsegamedatadesc.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulseids.h>
#include <pulse_runtime_lib/pulsescope.h>
#include <pulse_runtime_lib/pulsestartup.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>

namespace
{
const char* MetaText(CGameDataClass* c, const char* name)
{
	KeyValues3* m = c->GetMetaData().FindMemberNoHint(name);
	return m && m->GetType() == KV3_TYPE_STRING ? m->GetString() : "<none>";
}

// Callers pass the opposite of what they expect as the missing value: is_pulse_domain should be
// true, so false is given and an absent member fails.
bool MetaBool(CGameDataClass* c, const char* name, bool missing)
{
	KeyValues3* m = c->GetMetaData().FindMemberNoHint(name);
	return m ? m->GetBool() : missing;
}

TEST(ParticleBindingDomain, BothDomainClassesAsRegistered)
{
	GameData gameData;
	// Only the derived class is asked for; its base must come along with it, which the lookup by
	// name on the next line proves.
	CGameDataClass* real = FindOrAddParticleBindingRealPulse(&gameData);
	CGameDataClass* binding = gameData.FindClass("CParticleCollectionBindingInstance");
	ASSERT_NE(binding, nullptr);
	ASSERT_NE(real, nullptr);
	// Asking again must return the class already there and not add a second one.
	EXPECT_EQ(FindOrAddParticleCollectionBindingInstance(&gameData), binding);

	ASSERT_EQ(binding->GetBaseClassCount(), 1);
	EXPECT_STREQ(binding->GetBaseClass(0)->GetName(), "BaseDomain");
	EXPECT_STREQ(binding->GetBaseClass(0)->GetDisplayName(), "Base Pulse Domain");
	ASSERT_EQ(real->GetBaseClassCount(), 1);
	EXPECT_EQ(real->GetBaseClass(0), binding);

	struct Expect_t
	{
		CGameDataClass* m_pClass;
		const char* m_pszFriendly;
	} cases[] = {{binding, "Particle Binding"}, {real, "Particle Binding (Real)"}};
	for (const Expect_t& c : cases)
	{
		EXPECT_STREQ(c.m_pClass->GetDisplayName(), c.m_pszFriendly);
		EXPECT_STREQ(c.m_pClass->GetDescription(),
			"Pulse domain which enables particle content to query leaf code to introspect game state.");
		EXPECT_EQ(c.m_pClass->GetClassType(), 17);
		EXPECT_STREQ(MetaText(c.m_pClass, "domain_scope"), "[test]");
		EXPECT_STREQ(MetaText(c.m_pClass, "allowed_api_features"), "AF_ENTITIES|AF_PARTICLES");
		EXPECT_TRUE(MetaBool(c.m_pClass, "is_pulse_domain", false));
		EXPECT_FALSE(MetaBool(c.m_pClass, "debugger_can_create_instance", true));
		EXPECT_FALSE(MetaBool(c.m_pClass, "is_game_blackboard", true));
		EXPECT_TRUE(MetaBool(c.m_pClass, "hidden_in_tool", false));
	}
}

// The runtime side of the two domains: their descriptions on the domain list, and their method tables, of which only
// the binding instance's has an entry, one whose call does nothing and succeeds.
TEST(ParticleBindingDomain, DomainsAndTheirMethodTablesAreRegistered)
{
	// Other domains may be on the list too, so only these two are collected and only their order
	// relative to each other matters.
	std::vector<const PulseDomainRegistration_t*> found;
	for (const PulseDomainRegistration_t* d = GetPulseDomainRegistrations(); d; d = d->m_pNext)
		if (std::strcmp(d->m_pszDomainName, "CParticleBindingRealPulse") == 0 ||
			std::strcmp(d->m_pszDomainName, "CParticleCollectionBindingInstance") == 0)
			found.push_back(d);
	// The list reads newest first: "(Real)" is registered before the binding instance.
	ASSERT_EQ(found.size(), 2u);
	// Listed in the order in which found was filled, because the loop pairs the two by index.
	const struct
	{
		const char* m_pszDomain;
		const char* m_pszDisplay;
	} domains[] = {{"CParticleCollectionBindingInstance", "Particle Binding"},
		{"CParticleBindingRealPulse", "Particle Binding (Real)"}};
	for (size_t i = 0; i < 2; ++i)
	{
		SCOPED_TRACE(domains[i].m_pszDomain);
		EXPECT_STREQ(found[i]->m_pszDomainName, domains[i].m_pszDomain);
		EXPECT_STREQ(found[i]->m_pszDisplayName, domains[i].m_pszDisplay);
		EXPECT_STREQ(found[i]->m_pszDescription,
			"Pulse domain which enables particle content to query leaf code to introspect game state.");
		EXPECT_STREQ(found[i]->m_pszCursorClassName, "CPulseExecCursor");
		EXPECT_EQ(found[i]->m_nValue, PULSE_DOMAIN_SCOPE_TEST);

		const PulseBindingClass_t* methods = FindPulseBindingClass(domains[i].m_pszDomain);
		ASSERT_NE(methods, nullptr);
		EXPECT_STREQ(methods->m_pszDomain, domains[i].m_pszDomain);
		EXPECT_EQ(methods->m_bIsDomainClass, 1);
		EXPECT_EQ(methods->m_bIsCellClass, 0);
	}
	// The loop has asserted that both lookups succeed, and a failed ASSERT leaves the test, so the
	// results can be dereferenced here. A domain without functions still has a class entry, with a
	// count of 0.
	EXPECT_EQ(FindPulseBindingClass("CParticleBindingRealPulse")->m_nFunctionCount, 0);
	EXPECT_EQ(FindPulseBindingClass("CParticleCollectionBindingInstance")->m_nFunctionCount, 1);

	const PulseBindingFunction_t* unused =
		FindPulseBindingFunction("CParticleCollectionBindingInstance::HACK_UnusedBinding");
	ASSERT_NE(unused, nullptr);
	// The qualified name and the pair of domain and method must lead to the very same entry, hence
	// the pointer comparison.
	EXPECT_EQ(FindPulseBindingMethod("CParticleCollectionBindingInstance", "HACK_UnusedBinding"), unused);
	EXPECT_STREQ(unused->m_pszDisplayName, "HAC K  Unused Binding");
	EXPECT_EQ(unused->m_nParamCount, 0);
	EXPECT_EQ(unused->m_nResultCount, 0);
	ASSERT_NE(unused->m_pfnInvoke, nullptr);
	// The function has no parameters or results, so null arguments are enough to call it.
	EXPECT_EQ(unused->m_pfnInvoke(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr), 0);
}

TEST(ParticleBindingDomain, ScopeNamesAndFeatureSets)
{
	GameData gameData;
	CGameDataClass* c = FindOrAddPulseGameDataClass(&gameData, "BaseDomain");
	const char* scopes[] = {"pulse_system.dll", "server.dll", "client.dll", "resourcecompiler.dll", "[test]",
		"[unknown]"};
	// The index is the scope number: 4 gives "[test]" and 5 is already "[unknown]". The call with
	// -1 below covers the negative side.
	for (int32 i = 0; i < 6; ++i)
	{
		SetDomainScope(c, i);
		EXPECT_STREQ(MetaText(c, "domain_scope"), scopes[i]);
	}
	SetDomainScope(c, -1);
	EXPECT_STREQ(MetaText(c, "domain_scope"), "[unknown]");

	SetAllowedApiFeatures(c, AF_PARTICLES);
	EXPECT_STREQ(MetaText(c, "allowed_api_features"), "AF_PARTICLES");
	// Repeating a feature must not repeat its name in the text.
	SetAllowedApiFeatures(c, AF_PARTICLES);
	EXPECT_STREQ(MetaText(c, "allowed_api_features"), "AF_PARTICLES");

	// Clears the text left by the calls above, so that the unnamed value starts from a null
	// member.
	c->GetMetaData().SetMemberNull("allowed_api_features");
	SetAllowedApiFeatures(c, 64); // no name: a number
	EXPECT_EQ(c->GetMetaData().GetMemberInt("allowed_api_features"), 64);
	SetAllowedApiFeatures(c, AF_ENTITIES);
	EXPECT_STREQ(MetaText(c, "allowed_api_features"), "AF_ENTITIES");
}

TEST(PulseValueFullTypeKV3, SavesAsTableAndLoadsBack)
{
	const CPulseValueFullType types[] = {CPulseValueFullType(), CPulseValueFullType(PVAL_FLOAT),
		CPulseValueFullType(PVAL_RESOURCE, "zmdl"), CPulseValueFullType(PVAL_PARTICLE_EHANDLE)};
	for (const CPulseValueFullType& type : types)
	{
		KeyValues3 saved;
		type.SaveToKV3(&saved);
		ASSERT_EQ(saved.GetType(), KV3_TYPE_TABLE);
		// Starts as a type that none of the cases uses, so a load that changes nothing is caught.
		CPulseValueFullType loaded(PVAL_VEC3);
		loaded.LoadFromKV3(saved);
		EXPECT_TRUE(loaded == type) << MemberText(saved, "m_Type");
	}
	KeyValues3 saved;
	CPulseValueFullType(PVAL_RESOURCE, "zmdl").SaveToKV3(&saved);
	EXPECT_STREQ(MemberText(saved, "m_Type"), "PVAL_RESOURCE:zmdl");
	CPulseValueFullType broken(PVAL_FLOAT);
	// An array is refused, and the failed load also leaves the object invalid instead of keeping
	// PVAL_FLOAT.
	EXPECT_FALSE(broken.LoadFromKV3(KV("[1]")));
	EXPECT_FALSE(broken.IsValid());
}
} // namespace
