/*
 * Feeds small binding blocks, written as KeyValues3 text, to the Pulse binding classes and checks
 * the methods, domains, leaf values and translated paths that come out. Several tests construct a
 * Registry_t, which parses the fixture text and loads it into one CPulseDomainBindings; the
 * parent-type tests assemble a block of their own, because a type service has to be installed
 * before loading. Typed makes the lookup keys and Names flattens method lists, so expectations
 * read as plain names in order. The last test works on the block list alone: its sorting, and its
 * collection from registered metadata.
 */
#include <gamedata/gamedataclass.h>
#include <gamedata/pulsedomainbindings.h>
#include <gtest/gtest.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <pulse_runtime_lib/pulsescope.h>
#include <pulse_runtime_testing/testpulsesystem.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// A parse failure is reported with the parser's message but does not stop the test, so the caller
// goes on with whatever the value then holds. Callers keep the result in a local or a member,
// since a block refers to it by address.
KeyValues3 ParseBindings(const std::string& text)
{
	KeyValues3 value;
	CUtlString error;
	EXPECT_TRUE(LoadKV3Text_NoHeader(&value, &error, text.c_str())) << error.Get();
	return value;
}

// Writes one class entry: the type in "in" goes to the self parameter, "out" to ret, and friendly
// becomes this method's segment of a UI path. The text in extra is pasted inside m_MetaData, so it
// has to be key text of its own, such as "pulse_feature_tag = 8".
std::string Method(const char* name, const char* in, const char* out, const char* friendly, const char* extra = "")
{
	return std::string(name) + " = { m_Description = \"" + name + " of it\" m_MetaData = { is_pulse_target_method = true "
		"generic_node_category = 4 target_arg_name = \"self\" pulse_inparams = { self = { type = \"" + in +
		"\" } } pulse_outparams = { ret = { type = \"" + out + "\" } } friendly_name_without_target = \"" + friendly +
		"\" " + extra + " } }\n";
}

// The fixture module: a hook defining the "emitter" domain over props, methods on props and vectors.
std::string ServerBlock()
{
	// The order of the entries matters, because the tests expect method lists in this order. Three
	// entries exist to be left out somewhere: HookNoDomain makes no domain, GetTagged has feature
	// tag 2, and TwoArgs takes a second parameter beside self.
	return "{ scope_name = \"server.dll\" gamedata = { m_Classes = {\n"
		"Hook_Emit = { m_MetaData = { is_pulse_hook = true particle_domain_internal_name = \"emitter\" "
		"particle_domain_ui_name = \"Emitter\" pulse_outparams = { owner = { type = \"PVAL_EHANDLE:prop\" } } } }\n"
		"HookNoDomain = { m_MetaData = { is_pulse_hook = true pulse_outparams = { x = { type = \"PVAL_FLOAT\" } } } }\n" +
		Method("GetOrigin", "PVAL_EHANDLE:prop", "PVAL_VEC3", "Origin") +
		Method("GetScale", "PVAL_EHANDLE:prop", "PVAL_FLOAT", "Scale") +
		Method("GetParent", "PVAL_EHANDLE:prop", "PVAL_EHANDLE:prop", "Parent") +
		Method("GetPosition", "PVAL_EHANDLE:prop", "PVAL_VEC3", "Origin") + // same UI path as GetOrigin
		Method("GetCount", "PVAL_EHANDLE:prop", "PVAL_INT", "Count", "pulse_feature_tag = 8") +
		Method("GetTagged", "PVAL_EHANDLE:prop", "PVAL_FLOAT", "Tagged", "pulse_feature_tag = 2") +
		Method("GetLength", "PVAL_VEC3", "PVAL_FLOAT", "Length") +
		"TwoArgs = { m_MetaData = { is_pulse_target_method = true generic_node_category = 4 target_arg_name = \"self\" "
		"pulse_inparams = { self = { type = \"PVAL_EHANDLE:prop\" } other = { type = \"PVAL_INT\" } } "
		"pulse_outparams = { ret = { type = \"PVAL_FLOAT\" } } } }\n"
		"} } }";
}

// The blocks only point at the parsed values, so m_Server and m_Unknown are declared before
// m_Bindings: they are ready when the constructor body runs and are destroyed after the registry.
struct Registry_t
{
	KeyValues3 m_Server = ParseBindings(ServerBlock());
	// This hook does name a domain, so the only thing that can keep "lost" out of the registry is
	// the unrecognised scope name.
	KeyValues3 m_Unknown = ParseBindings("{ scope_name = \"nowhere.dll\" gamedata = { m_Classes = { X = { m_MetaData = { "
								 "is_pulse_hook = true particle_domain_internal_name = \"lost\" } } } } }");
	CPulseDomainBindings m_Bindings;
	Registry_t()
	{
		CUtlVector<PulseBindingBlock_t> blocks;
		// With the unknown block added ahead of the server block, the tests also show that a block
		// which can't be loaded does not keep the others out.
		blocks.AddToTail({CUtlString("unknown"), &m_Unknown});
		blocks.AddToTail({CUtlString("server"), &m_Server});
		m_Bindings.InitFromBlocks(blocks);
	}
	// Gives null when the domain is missing; the tests dereference the result directly.
	const PulseBindingDomain_t* Emitter() const { return m_Bindings.FindDomain("emitter"); }
};

// A null list and an empty one both give an empty vector, so a test that has to tell them apart
// checks the pointer itself.
std::vector<std::string> Names(const CUtlVector<CGameDataClass*>* list)
{
	std::vector<std::string> out;
	for (int i = 0; list && i < list->Count(); ++i)
		out.emplace_back((*list)[i]->GetName());
	return out;
}

// Type and scope form the key together: "PVAL_EHANDLE:prop" with scope 1 finds the fixture's
// methods, and the same text with scope 2 finds nothing.
PulseTypedValue_t Typed(const char* text, int32 scope)
{
	PulseTypedValue_t v;
	v.m_Type.ParseTypeName(text);
	v.m_nScope = scope;
	return v;
}
} // namespace

TEST(PulseBindingScope, LoadsKnownScopesAndIndexesByFeatureMask)
{
	KeyValues3 server = ParseBindings(ServerBlock());
	CPulseBindingScope scope;
	ASSERT_TRUE(scope.Load(server));
	// "server.dll" maps to scope 1, the number passed to Typed throughout these tests.
	EXPECT_EQ(scope.m_nScope, 1);
	EXPECT_STREQ(scope.m_ScopeName.Get(), "server.dll");
	EXPECT_NE(scope.m_GameData.FindClass("GetOrigin"), nullptr);
	// 9 has bits 8 and 1 set, so 9 & 8 is nonzero and GetCount stays, while 9 & 2 is 0 and
	// GetTagged goes.
	scope.BuildTargetTypeIndex(9);
	CUtlVector<CGameDataClass*> found;
	// TwoArgs is found here although the registry leaves it out, as this index looks at the type
	// of the target and not at the number of parameters.
	scope.FindClassesForTargetType(Typed("PVAL_EHANDLE:prop", 1).m_Type, found);
	// Tag 2 is outside mask 9; tag 8 and no tag pass. Equal keys keep their order.
	EXPECT_EQ(Names(&found), (std::vector<std::string>{"GetOrigin", "GetScale", "GetParent", "GetPosition",
								 "GetCount", "TwoArgs"}));

	// Loading into the same object shows that a failed Load leaves none of the earlier classes
	// behind, and that the scope number still changes, to 5.
	KeyValues3 unknown = ParseBindings("{ scope_name = \"other.dll\" gamedata = { m_Classes = { A = { } } } }");
	EXPECT_FALSE(scope.Load(unknown));
	EXPECT_EQ(scope.m_nScope, 5);
	EXPECT_EQ(scope.m_GameData.GetClassCount(), 0);
}

TEST(PulseDomainBindings, MethodsAreCachedPerTypeAndScope)
{
	Registry_t r;
	const CUtlVector<CGameDataClass*>* props = r.m_Bindings.FindMethodsForType(Typed("PVAL_EHANDLE:prop", 1));
	// Two-parameter methods are never listed; the vector's methods were reached through GetOrigin.
	EXPECT_EQ(Names(props), (std::vector<std::string>{"GetOrigin", "GetScale", "GetParent", "GetPosition", "GetCount"}));
	EXPECT_EQ(Names(r.m_Bindings.FindMethodsForType(Typed("PVAL_VEC3", 1))), (std::vector<std::string>{"GetLength"}));
	// Null means that this type and scope were never reached; a type that was reached but has no
	// methods gives an empty list instead.
	EXPECT_EQ(r.m_Bindings.FindMethodsForType(Typed("PVAL_EHANDLE:prop", 2)), nullptr);
	// Copies live in the registry's own game data, as zdata classes.
	CGameDataClass* origin = r.m_Bindings.GetGameData().FindClass("GetOrigin");
	ASSERT_NE(origin, nullptr);
	EXPECT_EQ(origin->GetClassType(), GDCT_ZDATA);
	EXPECT_STREQ(origin->GetDescription(), "GetOrigin of it");
	EXPECT_EQ(r.m_Bindings.FindDomain("lost"), nullptr);
	EXPECT_EQ(r.m_Bindings.FindDomain(nullptr), nullptr);
}

TEST(PulseDomainBindings, DomainsFromHooks)
{
	Registry_t r;
	CUtlVector<PulseBindingDomain_t*> domains;
	r.m_Bindings.GetDomains(domains);
	ASSERT_EQ(domains.Count(), 1); // a hook without a domain name makes none
	const PulseBindingDomain_t* emitter = r.Emitter();
	// GetDomains and FindDomain hand out the same object, so comparing pointers is enough.
	ASSERT_EQ(domains[0], emitter);
	EXPECT_STREQ(emitter->m_UIName.Get(), "Emitter");
	ASSERT_EQ(emitter->m_Hooks.size(), 1u);
	EXPECT_STREQ(emitter->m_Hooks[0].first->GetName(), "Hook_Emit");
	// Each hook is stored with the scope it came from, here 1 for server.dll.
	EXPECT_EQ(emitter->m_Hooks[0].second, 1);
	ASSERT_EQ(emitter->m_RootTypes.size(), 1u);
	// The hook's one output parameter, owner, supplies the root type from which the leaf walk
	// starts.
	EXPECT_EQ(emitter->m_RootTypes[0], Typed("PVAL_EHANDLE:prop", 1));
}

TEST(PulseDomainBindings, LeafValuesAreReportedOncePerUIPath)
{
	Registry_t r;
	std::vector<std::string> ui, internal;
	std::vector<int32> types;
	// The callback fills all three vectors for each leaf, so the same index in ui, internal and
	// types describes the same leaf.
	r.Emitter()->EnumerateLeafValues([&](const ParticleDomainLeafElement_t& leaf) {
		ui.emplace_back(leaf.m_UIPath.Get());
		internal.emplace_back(leaf.m_InternalPath.Get());
		types.push_back(leaf.m_Type.GetType());
		EXPECT_STREQ(leaf.m_DomainInternalName.Get(), "emitter");
	});
	// Depth-first, at most four methods per path; the second "Origin" (GetPosition) is never reported.
	const std::vector<std::string> expected = {"Origin", "Origin.Length", "Scale", "Parent", "Parent.Origin",
		"Parent.Origin.Length", "Parent.Scale", "Parent.Parent", "Parent.Parent.Origin", "Parent.Parent.Origin.Length",
		"Parent.Parent.Scale", "Parent.Parent.Parent", "Parent.Parent.Parent.Origin", "Parent.Parent.Parent.Scale",
		"Parent.Parent.Parent.Parent"};
	// Parent.Parent.Parent.Origin has used up its four methods, so no Length follows it, as one
	// does after Parent.Parent.Origin. GetCount, which returns PVAL_INT, gives no leaf at all.
	EXPECT_EQ(ui, expected);
	ASSERT_EQ(internal.size(), expected.size());
	// Internal paths join method class names, not friendly names, behind the "@v1." prefix. This
	// one also shows that GetOrigin, the earlier entry, is the one that wins the shared path
	// "Origin".
	EXPECT_EQ(internal[0], "@v1.GetOrigin");
	EXPECT_EQ(internal[1], "@v1.GetOrigin.GetLength");
	EXPECT_EQ(internal.back(), "@v1.GetParent.GetParent.GetParent.GetParent");
	// A leaf has the type its last method returns: Origin is a vector, Scale a float and Parent a
	// handle.
	EXPECT_EQ(types[0], PVAL_VEC3);
	EXPECT_EQ(types[2], PVAL_FLOAT);
	EXPECT_EQ(types[3], PVAL_EHANDLE);
}

TEST(PulseDomainBindings, TranslatesInternalPaths)
{
	Registry_t r;
	struct Case_t
	{
		const char* m_pszInternal;
		bool m_bOk;
		const char* m_pszUI;
	};
	// Each token is looked up on the type the previous one returned, so GetParent followed by
	// GetOrigin gives "Parent.Origin". The prefix may be missing, as with "GetScale", but a path
	// with no token at all fails.
	const Case_t cases[] = {
		{"@v1.GetParent.GetOrigin", true, "Parent.Origin"},
		{"@v1.GetOrigin.GetLength", true, "Origin.Length"},
		{"@v1.Nowhere", true, "Nowhere"},
		{"@v1.Nowhere.GetOrigin", true, "Nowhere.GetOrigin"}, // an unknown token ends the method chain
		{"@v1.", false, ""},
		{"", false, ""},
		{"GetScale", true, "Scale"},
	};
	for (const Case_t& c : cases)
	{
		// A new string for each case means that the empty text expected after a failure is not
		// left over from an earlier case.
		CUtlString ui;
		EXPECT_EQ(r.Emitter()->TranslatePath(c.m_pszInternal, ui, r.m_Bindings), c.m_bOk) << c.m_pszInternal;
		EXPECT_STREQ(ui.Get(), c.m_pszUI) << c.m_pszInternal;
	}
}

TEST(PulseDomainBindings, ParentTypesLendTheirMethods)
{
	// The host's server-scope type service derives a prop from a door.
	struct CParents final : IPulseTypeService
	{
		// Writing to out names a parent. For a prop or a vector out is left as it came, which ends
		// the chain after one step.
		void ComputeType(CPulseValueFullType& out, const CPulseValueFullType& type) override
		{
			CPulseValueFullType door;
			door.ParseTypeName("PVAL_EHANDLE:door");
			if (type == door)
				out.ParseTypeName("PVAL_EHANDLE:prop");
		}
	} parents;
	auto pulseSystem = std::make_unique<CTestPulseSystem>();
	// The index is the scope number, 1 for server.dll. The service has to be in place before
	// InitFromBlocks, which is when parents are asked for.
	pulseSystem->m_TypeServices[1] = &parents;
	KeyValues3 block = ParseBindings("{ scope_name = \"server.dll\" gamedata = { m_Classes = {\n"
							 "Hook = { m_MetaData = { is_pulse_hook = true particle_domain_internal_name = \"doors\" "
							 "pulse_outparams = { d = { type = \"PVAL_EHANDLE:door\" } } } }\n" +
		Method("GetHinge", "PVAL_EHANDLE:door", "PVAL_VEC3", "Hinge") + Method("GetScale", "PVAL_EHANDLE:prop", "PVAL_FLOAT", "Scale") +
		"} } }");
	CPulseDomainBindings bindings;
	CUtlVector<PulseBindingBlock_t> blocks;
	blocks.AddToTail({CUtlString("server"), &block});
	bindings.InitFromBlocks(blocks);
	// With the system gone before the lookups, the lists below can only come from what
	// InitFromBlocks cached.
	pulseSystem.reset();
	// The door's own methods first, then the prop's.
	EXPECT_EQ(Names(bindings.FindMethodsForType(Typed("PVAL_EHANDLE:door", 1))),
		(std::vector<std::string>{"GetHinge", "GetScale"}));
	std::vector<std::string> ui;
	bindings.FindDomain("doors")->EnumerateLeafValues(
		[&](const ParticleDomainLeafElement_t& leaf) { ui.emplace_back(leaf.m_UIPath.Get()); });
	// GetScale takes a prop, yet it is a leaf of the door's domain, because the walk uses the
	// merged list.
	EXPECT_EQ(ui, (std::vector<std::string>{"Hinge", "Scale"}));
}

// A host whose type service names a type as its own parent lends that type nothing more: its list is the one being
// built, and is not read while it grows.
TEST(PulseDomainBindings, ATypeThatIsItsOwnParentKeepsItsMethodsOnce)
{
	struct CSelfParents final : IPulseTypeService
	{
		void ComputeType(CPulseValueFullType& out, const CPulseValueFullType& type) override { out = type; }
	} parents;
	auto pulseSystem = std::make_unique<CTestPulseSystem>();
	pulseSystem->m_TypeServices[1] = &parents;
	std::string methods;
	// The names differ but the friendly name is the same 40 times: method lists keep every entry,
	// and only the leaf walk drops repeated UI paths.
	for (int i = 0; i < 40; ++i)
		methods += Method(("GetPart" + std::to_string(i)).c_str(), "PVAL_EHANDLE:door", "PVAL_VEC3", "Part");
	KeyValues3 block = ParseBindings("{ scope_name = \"server.dll\" gamedata = { m_Classes = {\n"
							 "Hook = { m_MetaData = { is_pulse_hook = true particle_domain_internal_name = \"doors\" "
							 "pulse_outparams = { d = { type = \"PVAL_EHANDLE:door\" } } } }\n" + methods + "} } }");
	CPulseDomainBindings bindings;
	CUtlVector<PulseBindingBlock_t> blocks;
	blocks.AddToTail({CUtlString("server"), &block});
	bindings.InitFromBlocks(blocks);
	pulseSystem.reset();
	const std::vector<std::string> names = Names(bindings.FindMethodsForType(Typed("PVAL_EHANDLE:door", 1)));
	// The count is 40 and not 80, since the type's methods are not added again as its parent's.
	// Stopping here on a mismatch also protects front() and back().
	ASSERT_EQ(names.size(), 40u);
	EXPECT_EQ(names.front(), "GetPart0");
	EXPECT_EQ(names.back(), "GetPart39");
	// The vectors the methods give have parents of their own kind too, and no methods: empty lists.
	ASSERT_NE(bindings.FindMethodsForType(Typed("PVAL_VEC3", 1)), nullptr);
	EXPECT_EQ(bindings.FindMethodsForType(Typed("PVAL_VEC3", 1))->Count(), 0);
}

TEST(PulseBindingBlocks, SortedByScopeAndCollectedFromRegisteredMetadata)
{
	KeyValues3 client = ParseBindings("{ scope_name = \"client.dll\" }");
	KeyValues3 system = ParseBindings("{ scope_name = \"PULSE_SYSTEM.DLL\" }");
	KeyValues3 odd = ParseBindings("{ scope_name = \"odd\" }");
	CUtlVector<PulseBindingBlock_t> blocks;
	blocks.AddToTail({CUtlString("odd"), &odd});
	blocks.AddToTail({CUtlString("client"), &client});
	blocks.AddToTail({CUtlString("system"), &system});
	// Sorting by module name would give client, odd, system; the order expected here comes from
	// the scope_name inside each block.
	SortPulseBindingBlocks(blocks);
	EXPECT_STREQ(blocks[0].m_ModuleName.Get(), "system");
	EXPECT_STREQ(blocks[1].m_ModuleName.Get(), "client");
	EXPECT_STREQ(blocks[2].m_ModuleName.Get(), "odd");

	// Only the table under pulse_bindings is collected; metadata without that key adds no block.
	KeyValues3 metadata = ParseBindings("{ pulse_bindings = { scope_name = \"[test]\" } other = 1 }");
	KeyValues3 without = ParseBindings("{ other = 1 }");
	RegisterPulseBindingMetadata("with", &metadata);
	RegisterPulseBindingMetadata("without", &without);
	CUtlVector<PulseBindingBlock_t> collected;
	CollectPulseBindingBlocks(collected);
	// Both values are locals registered by address, so they are taken out before the first ASSERT,
	// which could leave the test early and keep dangling pointers registered.
	UnregisterPulseBindingMetadata(&metadata);
	UnregisterPulseBindingMetadata(&without);
	ASSERT_EQ(collected.Count(), 1);
	EXPECT_STREQ(collected[0].m_ModuleName.Get(), "with");
	// m_pBindings points at the inner pulse_bindings table, so scope_name is read from it
	// directly.
	EXPECT_STREQ(const_cast<KeyValues3*>(collected[0].m_pBindings)->GetMemberString("scope_name"), "[test]");
	CUtlVector<PulseBindingBlock_t> none;
	CollectPulseBindingBlocks(none);
	EXPECT_EQ(none.Count(), 0);
}
