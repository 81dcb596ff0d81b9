// Smart-prop enums, enum member transfer and the Pulse type bindings of the unit.
#include "smartproptesthelpers.h"

#include <pulse_runtime_lib/pulseids.h>
#include <pulse_runtime_lib/pulsetransferinterfaces.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>
#include <schemasystem/schemasystem.h>
#include <smartprops/smartpropenumattributes.h>
#include <smartprops/smartpropenums.h>
#include <smartprops/smartpropregistration.h>
#include <smartprops/smartproptransfer.h>

#include <gtest/gtest.h>

#include <plinth0/bufferstring.h>

#include <string>

using namespace smartproptest;

namespace
{
// Gives null for an unknown enumerator. EXPECT_STREQ accepts null and treats it as different from
// any text, so a missing name fails the check and doesn't crash.
const char* FriendlyName(const SchemaEnumBinding* binding, const char* enumerator)
{
	const SchemaEnumeratorInfoData_t* e = binding->FindEnumeratorByName(enumerator);
	if (!e)
		return nullptr;
	const SchemaMetadataSetData_t meta{e->m_nMetadataCount, e->m_pMetadata};
	return static_cast<const char*>(FindSchemaMetadata(meta, "MPropertyFriendlyName"));
}
} // namespace

TEST(SmartPropEnums, ModuleTableAndTexts)
{
	// Checked first because the loop below indexes both the module's table and names up to 16.
	ASSERT_EQ(GetSmartPropSchemaEnumCount(), 17);
	// The order is part of the check: names[i] must match the enum that GetSmartPropSchemaEnum
	// gives for i, so a new enum needs its place here and a new count.
	const char* names[] = {"SmartPropDeformableAttachMode_t", "SmartPropDeformableOrientMode_t", "SmartPropSpace_t",
		"SmartPropDirection_t", "SmartPropDistributionMode_t", "SmartPropRadiusPlacementMode_t",
		"SmartPropChoiceSelectionMode_t", "SmartPropColorSelectionMode_t", "SmartPropDetailFadeLevel_t",
		"ConfigurationHandleShape_t", "SmartPropPathPositions_t", "ScaleMode_t", "PickMode_t",
		"SmartPropGridPlacementMode_t", "SmartPropGridOriginBasis_t", "TraceNoHitResult_t", "ApplyColorMode_t"};
	for (int i = 0; i < 17; ++i)
	{
		const SchemaEnumBinding* binding = GetSmartPropSchemaEnum(i);
		ASSERT_NE(binding, nullptr);
		EXPECT_STREQ(binding->m_pszName, names[i]);
		// Found by name in the registry, as transfer and editors find them.
		EXPECT_EQ(SchemaSystem()->GlobalTypeScope()->FindDeclaredEnum(names[i]), binding) << names[i];
	}
	// The typed null pointer only selects the enum and is never read through. The display name can
	// differ from the enumerator: SEGMENT is shown as "Array".
	EXPECT_STREQ(FriendlyName(Schema_EnumBinding(static_cast<SmartPropGridPlacementMode_t*>(nullptr)), "SEGMENT"), "Array");
	EXPECT_STREQ(FriendlyName(Schema_EnumBinding(static_cast<SmartPropColorSelectionMode_t*>(nullptr)), "GRADIENT_LOCATION"),
		"Gradient Specific Value");
	const SchemaEnumBinding* fade = Schema_EnumBinding(static_cast<SmartPropDetailFadeLevel_t*>(nullptr));
	ASSERT_EQ(fade->m_nEnumeratorCount, 6);
	EXPECT_EQ(fade->FindEnumeratorByName("NORMAL")->m_nValue, 3);
	// An enumerator without a description carries the display name only.
	const SchemaEnumeratorInfoData_t* up = Schema_EnumBinding(static_cast<SmartPropDirection_t*>(nullptr))->FindEnumeratorByName("UP");
	ASSERT_NE(up, nullptr);
	EXPECT_EQ(up->m_nMetadataCount, 1);
	int count = 0;
	const SmartPropComparisonInfo_t* rows = GetSmartPropComparisonTable(&count);
	// The row count arrives through the out parameter and is asserted before rows[3] is read.
	ASSERT_EQ(count, 6);
	EXPECT_STREQ(rows[3].m_pszName, "LESS_OR_EQUAL");
	EXPECT_STREQ(rows[3].m_pszSymbol, "<=");
}

TEST(SmartPropEnums, EnumMemberCasts)
{
	struct Case_t
	{
		const char* m_pszValue;
		int32 m_nExpected;
		const char* m_pszReport; // a part of the reported text, or "" for none
	};
	// Strings must match an enumerator name exactly, case included. Numbers lose their fraction
	// toward zero, so 2.9 gives 2 and -0.5 gives 0, and are then held to 32 bits: 4294967296 is 2
	// to the 32nd, whose low 32 bits are 0. A whole number such as 7 passes without a report
	// although no enumerator has that value.
	const Case_t cases[] = {
		{"\"RANDOM\"", 0, ""},
		{"\"REGULAR\"", 1, ""},
		{"\"random\"", 0, "random"}, // no enumerator name and no number: the parser's report
		{"2.9", 2, "Cast of 2.9 loses value information (returning 2)"},
		{"-0.5", 0, "loses value information (returning 0)"},
		{"1e300", INT32_MIN, "loses value information (returning -2147483648)"},
		{"true", 1, ""},
		{"null", 0, ""},
		{"4294967296", 0, "Cast of 4294967296 loses value information (returning 0)"},
		{"[ 1 ]", 0, "Unsupported KV3 basic type 'array' (8)!"},
		{"7", 7, ""},
	};
	const SchemaEnumBinding* binding = Schema_EnumBinding(static_cast<SmartPropDistributionMode_t*>(nullptr));
	for (const Case_t& c : cases)
	{
		const std::string text = std::string("{ v = ") + c.m_pszValue + " }";
		KeyValues3 table = ParseText(text.c_str());
		int hint = -1;
		KeyValues3* value = table.FindMember(KV3MemberName_t("v"), &hint);
		ASSERT_NE(value, nullptr) << c.m_pszValue;
		// A fresh context for each case keeps one case's report out of the next one's error text.
		CKV3TransferLoadContext context;
		EXPECT_EQ(LoadEnumMember(&context, binding, *value), c.m_nExpected) << c.m_pszValue;
		const std::string errors = context.GetErrorText().Get();
		// The empty report is handled apart because searching for an empty string always succeeds;
		// such a case must leave no error text at all.
		if (c.m_pszReport[0])
		{
			EXPECT_NE(errors.find(c.m_pszReport), std::string::npos) << c.m_pszValue << ": " << errors;
		}
		else
		{
			EXPECT_EQ(errors, "") << c.m_pszValue;
		}
	}
	KeyValues3 out;
	// A value with an enumerator is written as its name. One without, here 7, is written as an
	// integer, which LoadEnumMember reads back unchanged, so unknown values survive a round trip.
	SaveEnumMember(&out, binding, 1);
	EXPECT_STREQ(out.GetString(), "REGULAR");
	SaveEnumMember(&out, binding, 7);
	EXPECT_EQ(out.GetType(), KV3_TYPE_INT);
	EXPECT_EQ(out.GetInt(), 7);
}

TEST(SmartPropEnums, EnumAttributesByName)
{
	CSmartPropAttributeCoordinateSpace space;
	KeyValues3 value;
	value.SetString("OBJECT");
	space.LoadFromKV3Value(value);
	KeyValues3 saved;
	space.SaveToKV3Value(saved);
	EXPECT_STREQ(saved.GetString(), "OBJECT");
	// The attribute holds OBJECT at this point. The failed lookup doesn't keep it but falls back
	// to WORLD, so a misspelt name resets the attribute.
	value.SetString("object");
	space.LoadFromKV3Value(value);
	space.SaveToKV3Value(saved);
	EXPECT_STREQ(saved.GetString(), "WORLD");
}

TEST(SmartPropPulseBindings, TwentyBindingsInStartUpOrder)
{
	ASSERT_EQ(GetSmartPropPulseTypeBindingCount(), 20);
	// The list meets them in reverse push order: the last pushed, TraceNoHitResult_t, first.
	CUtlVector<PulseTypeRegistrationNode_t*> ours;
	// The list is shared with registrations from elsewhere, so nodes are filtered by address.
	// Walking the list on the outside and the bindings on the inside keeps the list's own order in
	// ours.
	for (PulseTypeRegistrationNode_t* node = GetPulseTypeRegistrationHead(); node; node = node->m_pNext)
	{
		for (int i = 0; i < 20; ++i)
		{
			if (node == GetSmartPropPulseTypeBinding(i))
				ours.AddToTail(node);
		}
	}
	ASSERT_EQ(ours.Count(), 20);
	EXPECT_EQ(ours[0], GetSmartPropPulseTypeBinding(19));
	EXPECT_EQ(ours[19], GetSmartPropPulseTypeBinding(0));

	struct Expected_t
	{
		int32 m_nType;
		const char* m_pszSubType;
	};
	// Row i describes binding i, so the order matters. PulseCursorCancelPriority_t is bound here
	// though it isn't among the module's 17 enums, while the two deformable enums of that table
	// have no binding.
	const Expected_t expected[20] = {{25, "ConfigurationHandleShape_t"}, {25, "PickMode_t"},
		{25, "PulseCursorCancelPriority_t"}, {25, "ScaleMode_t"}, {25, "SmartPropChoiceSelectionMode_t"},
		{25, "SmartPropColorSelectionMode_t"}, {25, "SmartPropDetailFadeLevel_t"}, {25, "SmartPropDirection_t"},
		{25, "SmartPropDistributionMode_t"}, {25, "SmartPropGridOriginBasis_t"}, {25, "SmartPropGridPlacementMode_t"},
		{25, "SmartPropPathPositions_t"}, {25, "SmartPropRadiusPlacementMode_t"}, {25, "SmartPropSpace_t"},
		{14, "zmdl"}, {14, "zmat"}, {15, "zmdl"}, {15, "zmat"}, {25, "ApplyColorMode_t"}, {25, "TraceNoHitResult_t"}};
	for (int i = 0; i < 20; ++i)
	{
		const PulseTypeRegistrationNode_t* node = GetSmartPropPulseTypeBinding(i);
		const CPulseValueFullType type = node->m_pfnMakeType();
		EXPECT_EQ(type.GetType(), expected[i].m_nType) << i;
		EXPECT_STREQ(type.GetSubType().String(), expected[i].m_pszSubType) << i;
		// Type 25 rows name a declared enum and carry its schema hash as their integer. The cast
		// to uint32 makes the signed integer comparable with the hash. The other four rows must
		// give 0, so a nonzero integer marks an enum binding.
		if (expected[i].m_nType == 25)
		{
			const SchemaEnumBinding* binding = SchemaSystem()->GlobalTypeScope()->FindDeclaredEnum(expected[i].m_pszSubType);
			ASSERT_NE(binding, nullptr) << expected[i].m_pszSubType;
			EXPECT_EQ(uint32(node->m_pfnMakeInteger()), ComputeSchemaEnumHash(binding)) << expected[i].m_pszSubType;
			EXPECT_NE(node->m_pfnMakeInteger(), 0) << expected[i].m_pszSubType;
		}
		else
		{
			EXPECT_EQ(node->m_pfnMakeInteger(), 0) << i;
		}
	}
}

TEST(SmartPropPulseBindings, TypeServiceEnumeratesOurKinds)
{
	CPulseScopeEnumeratingTypeService enums(25);
	CUtlVector<CPulseValueFullType> types;
	CUtlVector<int32> signatures;
	enums.EnumerateTypes(types, &signatures);
	CUtlVector<std::string> ours;
	for (int i = 0; i < types.Count(); ++i)
	{
		const std::string name = types[i].GetSubType().String();
		// The substring finds ten enums and the six names listed after it add the rest, which
		// makes the 16 expected below.
		if (name.find("SmartProp") != std::string::npos || name == "TraceNoHitResult_t" || name == "ApplyColorMode_t" ||
			name == "ScaleMode_t" || name == "PickMode_t" || name == "ConfigurationHandleShape_t" ||
			name == "PulseCursorCancelPriority_t")
			ours.AddToTail(name);
	}
	ASSERT_EQ(ours.Count(), 16);
	// Types come out in list order, last registered first: TraceNoHitResult_t is binding 19 and
	// ConfigurationHandleShape_t binding 0.
	EXPECT_EQ(ours[0], "TraceNoHitResult_t");
	EXPECT_EQ(ours[15], "ConfigurationHandleShape_t");
	// The signatures run parallel to the types, one for each, and the second call below shows that
	// the array may be left out.
	EXPECT_EQ(signatures.Count(), types.Count());

	CPulseScopeEnumeratingTypeService names(15);
	CUtlVector<CPulseValueFullType> nameTypes;
	names.EnumerateTypes(nameTypes, nullptr);
	// Only the first match of each is kept, with -1 meaning not found. In the binding table type
	// 15 has zmdl at 16 and zmat at 17, so the reversed list must give the material first.
	int material = -1, model = -1;
	for (int i = 0; i < nameTypes.Count(); ++i)
	{
		if (std::string(nameTypes[i].GetSubType().String()) == "zmat" && material < 0)
			material = i;
		if (std::string(nameTypes[i].GetSubType().String()) == "zmdl" && model < 0)
			model = i;
	}
	ASSERT_GE(material, 0);
	ASSERT_GE(model, 0);
	EXPECT_LT(material, model);
}

TEST(SmartPropRegistrations, ChannelConVarAndNames)
{
	const LoggingChannelID_t channel = GetSmartPropPhysicsLogChannel();
	EXPECT_EQ(LoggingSystem_FindChannel("Physics"), channel);
	// Timing output is off unless something turns it on.
	EXPECT_FALSE(SmartPropPrintTimings());
	const SmartPropPulseRegistrations_t& pulse = GetSmartPropPulseRegistrations();
	EXPECT_STREQ(pulse.m_pszDomainName, "SmartPropEval");
	EXPECT_EQ(pulse.m_nDomainCellCount, 10);
	EXPECT_EQ(pulse.m_nBaseDomainCellCount, 4);
	// The count guards the read of library 4 below, and that line in turn fixes the order of its
	// methods: RandomInt is the ninth.
	ASSERT_EQ(pulse.m_nLibraryCount, 5);
	EXPECT_STREQ(pulse.m_pLibraries[4].m_ppszMethods[8], "RandomInt");
}
