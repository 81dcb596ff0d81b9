/*
 * Checks the runtime's identifiers and start-up work against expected values: enum fingerprints,
 * schema bindings, the stored form of instructions, the log channel, console variables and
 * registered types. Enums and classes are looked up by name in the schema system's global scope,
 * while domains and type services are found by walking linked lists. Several tests touch
 * process-wide state, so counts are compared relatively and list entries are searched for or taken
 * from the tail. The tests that install a console variable store or register type nodes take them
 * out again before they end.
 */
#include <appframework/convar.h>
#include <appframework/interfaces.h>
#include <appframework/moduleexports.h>
#include <gtest/gtest.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3schematransfer.h>
#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/interface.h>
#include <plinth0/logging.h>
#include <plinth0/murmurhash.h>
#include <pulse_runtime_lib/pulseids.h>
#include <pulse_runtime_lib/pulseinstruction.h>
#include <pulse_runtime_lib/pulseschema.h>
#include <pulse_runtime_lib/pulsestartup.h>
#include <pulse_runtime_lib/pulsetransferinterfaces.h>
#include <schemasystem/schemabinding.h>
#include <schemasystem/schemasystem.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The enum fingerprint written out from its definition, to check the implementation against.
uint32 ReferenceEnumHash(const std::vector<std::pair<int64, std::string>>& enumerators)
{
	// Starting from zero means an enum without enumerators hashes to 0. Every step mixes in the
	// running value, so the same pairs in another order give another result.
	uint32 h = 0;
	for (const auto& [value, name] : enumerators)
	{
		// The value is widened to 64 bits and written lowest byte first, so the hash does not
		// depend on the machine's byte order: 1 becomes 01 followed by seven zero bytes, and -1
		// becomes eight FF bytes.
		uint8 bytes[8];
		for (int b = 0; b < 8; ++b)
			bytes[b] = uint8(uint64(value) >> (8 * b));
		uint32 a = MurmurHash2(bytes, 8, 0x3501a674);
		// Unsigned arithmetic wraps by definition, and both shifts read h as it was before this
		// statement. For the first value h is 0, so the result is just a + 0x9e3779b9.
		h ^= a + 0x9e3779b9u + (h << 6) + (h >> 2);
		// The name is hashed by its length, without the terminating zero, and is folded in after
		// the value; exchanging the two steps would change the fingerprint.
		a = MurmurHash2(name.data(), int(name.size()), 0x3501a674);
		h ^= a + 0x9e3779b9u + (h << 6) + (h >> 2);
	}
	return h;
}

const SchemaEnumBinding* MakeEnum(const char* name, const std::vector<std::pair<int64, const char*>>& enumerators)
{
	// Enumerators are added in the order given, which matters because the fingerprint depends on
	// it.
	CSchemaEnumBuilder builder(name, 4);
	for (const auto& [value, text] : enumerators)
		builder.AddEnumerator(text, value, {});
	return builder.Finish();
}

std::string MetaText(const SchemaEnumeratorInfoData_t* e, const char* key)
{
	// A missing enumerator or key becomes an empty string, so an empty expectation in the tables
	// below also covers absent metadata. The value is read as a C string, so use this only for
	// keys that carry text.
	const void* value = e ? FindSchemaMetadata({e->m_nMetadataCount, e->m_pMetadata}, key) : nullptr;
	return value ? static_cast<const char*>(value) : "";
}
} // namespace

TEST(PulseIds, EnumHash)
{
	EXPECT_EQ(ComputeSchemaEnumHash(MakeEnum("PulseTestEmpty_t", {})), 0u);
	// The three enums differ from one another in one respect at a time: ba holds the pairs of ab
	// reversed, and ac changes only the second name.
	const SchemaEnumBinding* ab = MakeEnum("PulseTestAB_t", {{0, "A"}, {1, "B"}});
	const SchemaEnumBinding* ba = MakeEnum("PulseTestBA_t", {{1, "B"}, {0, "A"}});
	const SchemaEnumBinding* ac = MakeEnum("PulseTestAC_t", {{0, "A"}, {1, "C"}});
	EXPECT_EQ(ComputeSchemaEnumHash(ab), ReferenceEnumHash({{0, "A"}, {1, "B"}}));
	EXPECT_NE(ComputeSchemaEnumHash(ab), ComputeSchemaEnumHash(ba)); // order matters
	EXPECT_NE(ComputeSchemaEnumHash(ab), ComputeSchemaEnumHash(ac)); // names matter
	// Ties a real enum to the reference, so reordering, renaming or renumbering its enumerators
	// fails here.
	EXPECT_EQ(ComputeSchemaEnumHash(GetEnumBinding_PulseCursorCancelPriority_t()),
		ReferenceEnumHash({{0, "None"}, {1, "CancelOnSucceeded"}, {2, "SoftCancel"}, {3, "HardCancel"}}));
}

TEST(PulseIds, EnumsFoundByNameWithMetadata)
{
	CSchemaSystemTypeScope* scope = SchemaSystem()->GlobalTypeScope();
	struct Case_t
	{
		const char* m_pszEnum;
		const char* m_pszEnumerator;
		int64 m_nValue;
		const char* m_pszFriendly;
		const char* m_pszDescription;
	};
	// Samples enumerators across the enums, among them a negative value, which must come back as
	// -1 through the 64-bit field. Empty strings stand for enumerators without that metadata.
	const Case_t cases[] = {
		{"PulseInstructionCode_t", "GET_CONST", 19, "", ""},
		{"PulseInstructionCode_t", "SCALE_VEC3", 113, "", ""},
		{"PulseInstructionCode_t", "GET_CONST_INLINE_STORAGE", 124, "", ""},
		{"PulseMethodCallMode_t", "ASYNC_FIRE_AND_FORGET", 1, "Fire And Forget",
			"Asynchronous - returns and continues despite the called method yielding"},
		{"PulseCursorCancelPriority_t", "SoftCancel", 2, "Kill elegantly.",
			"Request elegant wind-down of any associated work (e.g. zcd interrupt)."},
		{"PulseDomainValueType_t", "INVALID", -1, "Invalid", ""},
		{"PulseVariableKeysSource_t", "ZMDL", 3, "Parent ZMDL", ""},
		{"PulseBestOutflowRules_t", "SORT_BY_OUTFLOW_INDEX", 1, "Choose First",
			"Choose the first outflow with all rules passing, from left to right"},
		{"PulseValueType_t", "PVAL_SNDEVT_GUID", 16, "SoundEvent Instance Handle", ""},
		{"PulseCursorExecResult_t", "OngoingNotify", 3, "", ""},
		{"EPulseGraphExecutionHistoryFlag", "REQUIREMENT_FAIL", 16, "", ""},
	};
	for (const Case_t& c : cases)
	{
		const SchemaEnumBinding* e = scope->FindDeclaredEnum(c.m_pszEnum);
		// Fatal, as are the other null checks here, because the next lines use the pointer.
		ASSERT_NE(e, nullptr) << c.m_pszEnum;
		const SchemaEnumeratorInfoData_t* r = e->FindEnumeratorByName(c.m_pszEnumerator);
		ASSERT_NE(r, nullptr) << c.m_pszEnumerator;
		EXPECT_EQ(r->m_nValue, c.m_nValue) << c.m_pszEnumerator;
		EXPECT_EQ(MetaText(r, "MPropertyFriendlyName"), c.m_pszFriendly) << c.m_pszEnumerator;
		EXPECT_EQ(MetaText(r, "MPropertyDescription"), c.m_pszDescription) << c.m_pszEnumerator;
	}
	EXPECT_EQ(scope->FindDeclaredEnum("PulseInstructionCode_t")->m_nSize, 2);
	// The table above has GET_CONST_INLINE_STORAGE at 124, which fits 125 codes numbered from 0. A
	// new instruction code has to raise this count.
	EXPECT_EQ(scope->FindDeclaredEnum("PulseInstructionCode_t")->m_nEnumeratorCount, 125);
	EXPECT_TRUE(scope->FindDeclaredEnum("PulseApiFeature_t")->IsFlagsEnum());
	EXPECT_TRUE(scope->FindDeclaredEnum("EPulseGraphExecutionHistoryFlag")->IsFlagsEnum());
	// Searching by a value that no enumerator has must give null, even in a flags enum.
	EXPECT_FALSE(scope->FindDeclaredEnum("PulseApiFeature_t")->FindEnumeratorByValue(4));
	const SchemaEnumeratorInfoData_t* noFlags =
		scope->FindDeclaredEnum("EPulseGraphExecutionHistoryFlag")->FindEnumeratorByName("NO_FLAGS");
	// These keys are tested for presence only, so they do not go through MetaText, which expects a
	// text value.
	EXPECT_TRUE(HasSchemaMetadata({noFlags->m_nMetadataCount, noFlags->m_pMetadata}, "MEnumeratorIsNotAFlag"));
	EXPECT_TRUE(HasSchemaMetadata({noFlags->m_nMetadataCount, noFlags->m_pMetadata}, "MPropertySuppressEnumerator"));

	// The index types are boxed integers of their width.
	const SchemaClassBinding* reg = scope->FindDeclaredClass("PulseRuntimeRegisterIndex_t");
	ASSERT_NE(reg, nullptr);
	EXPECT_TRUE(reg->HasMetadata("MIsBoxedIntegerType", SCHEMA_WALK_CLASS_ONLY));
	EXPECT_EQ(reg->m_nSize, 2);
	EXPECT_STREQ(reg->GetModuleName(), "pulse_runtime_lib");
	EXPECT_EQ(scope->FindDeclaredClass("PulseGraphInstanceID_t")->m_nSize, 4);
	const SchemaClassBinding* instruction = scope->FindDeclaredClass("PGDInstruction_t");
	ASSERT_NE(instruction, nullptr);
	// The same number of fields is expected as members in the saved table of StoredForm, so adding
	// a field affects both tests.
	EXPECT_EQ(instruction->m_nFieldCount, 12);
	EXPECT_STREQ(instruction->m_pFields[0].m_pszName, "m_nCode");
	EXPECT_TRUE(instruction->HasMetadata("MGetKV3ClassDefaults", SCHEMA_WALK_CLASS_ONLY));
}

TEST(PulseInstruction, StoredForm)
{
	// Saves one instruction into a fresh table. The value must be pushed before SaveToKV3, so that
	// the members land in it, and popped again to balance the context before the table is
	// returned.
	const auto saved = [](const PGDInstruction_t& instruction) {
		KeyValues3 out;
		out.SetToEmptyTable();
		CKV3TransferSaveContext context;
		context.PushValue(&out);
		instruction.SaveToKV3(&context);
		context.PopValue();
		return out;
	};
	PGDInstruction_t getConst;
	getConst.m_nCode = PulseInstructionCode_t::GET_CONST;
	getConst.m_nReg0 = 3;
	KeyValues3 a = saved(getConst);
	// Operands left at their defaults are written too: only the code and m_nReg0 were set, yet
	// twelve members appear, in a fixed order from m_nCode to m_nBlackboardReferenceIdx.
	ASSERT_EQ(a.GetMemberCount(), 12);
	EXPECT_STREQ(a.GetMemberNameText(0), "m_nCode");
	EXPECT_STREQ(a.GetMemberNameText(11), "m_nBlackboardReferenceIdx");
	EXPECT_STREQ(a.GetMemberString("m_nCode"), "GET_CONST");
	EXPECT_EQ(a.GetMemberInt("m_nReg0"), 3);
	EXPECT_EQ(a.GetMemberInt("m_nReg1"), -1);
	// The subtype is checked as well as the number, because the stored form records the integer's
	// width.
	EXPECT_EQ(a.FindMemberNoHint("m_nReg1")->GetSubType(), KV3_SUBTYPE_INT32);
	EXPECT_EQ(a.GetMemberInt("m_nDestInstruction"), 0);

	PGDInstruction_t unnamed;
	// 200 has no enumerator, so there is no name to store. The code is then saved as a plain
	// integer, and its value is kept instead of being lost.
	unnamed.m_nCode = PulseInstructionCode_t(200);
	KeyValues3 b = saved(unnamed);
	EXPECT_EQ(b.FindMemberNoHint("m_nCode")->GetType(), KV3_TYPE_INT);
	EXPECT_EQ(b.GetMemberInt("m_nCode"), 200);

	// Class defaults: -1 in every operand but the destination instruction, one table for every call.
	const KeyValues3* defaults = PGDInstruction_t::GetKV3ClassDefaults();
	ASSERT_NE(defaults, nullptr);
	// Compares addresses, not contents: a second call must return the very same table.
	EXPECT_EQ(defaults, PGDInstruction_t::GetKV3ClassDefaults());
	for (const char* key : {"m_nVar", "m_nReg0", "m_nReg1", "m_nReg2", "m_nInvokeBindingIndex", "m_nChunk",
			 "m_nCallInfoIndex", "m_nConstIdx", "m_nDomainValueIdx", "m_nBlackboardReferenceIdx"})
		EXPECT_EQ(const_cast<KeyValues3*>(defaults)->GetMemberInt(key), -1) << key;
	EXPECT_EQ(const_cast<KeyValues3*>(defaults)->GetMemberInt("m_nDestInstruction"), 0);

	// Loading through the schema transfer reads the bare integers back.
	KeyValues3 text;
	CUtlString error;
	// The text names only three members, and gives the code by its enumerator name, the form that
	// saving produces.
	ASSERT_TRUE(LoadKV3Text_NoHeader(&text, &error, "{ m_nCode = \"JUMP\" m_nReg2 = 7 m_nDestInstruction = 4 }", "test"));
	PGDInstruction_t loaded;
	// Loads into an instruction that already exists, so members absent from the text, such as
	// m_nChunk, are expected to hold their default of -1 afterwards.
	ASSERT_TRUE(LoadKV3ObjectInPlace(&text, &loaded, &error)) << error.Get();
	EXPECT_EQ(loaded.m_nCode, PulseInstructionCode_t::JUMP);
	EXPECT_EQ(loaded.m_nReg2, 7);
	EXPECT_EQ(loaded.m_nDestInstruction, 4);
	EXPECT_EQ(loaded.m_nChunk, -1);
}

TEST(PulseStartUp, ChannelNamesAndDomain)
{
	const LoggingChannelID_t channel = GetPulseLogChannel();
	ASSERT_NE(channel, INVALID_LOGGING_CHANNEL_ID);
	// Looking the channel up by name must lead to the same identifier, so that the getter and the
	// logging system agree on one channel.
	EXPECT_EQ(LoggingSystem_FindChannel("Pulse"), channel);
	EXPECT_EQ(LoggingSystem_GetChannelVerbosity(channel), 2);

	const PulseWellKnownNames_t& names = GetPulseWellKnownNames();
	EXPECT_STREQ(names.m_Retval.Get(), "retval");
	// Symbols compare without regard to case, so the upper-case spelling yields the same symbol,
	// while Get still returns the lower-case text.
	EXPECT_EQ(names.m_Retval, _MakeGlobalSymbol("RETVAL"));
	EXPECT_STREQ(names.m_TargetCaseSensitive.Get(), "_Target");
	EXPECT_STREQ(names.m_Param.Get(), "param");
	EXPECT_EQ(names.m_DefaultTime, MakePulseSymbol("DefaultTime"));

	bool found = false;
	// Other domains may be registered too, so the entry is searched for by name instead of being
	// expected at a fixed place. The walk goes on after a match, so a second BaseDomain entry
	// would be held to the same values.
	for (const PulseDomainRegistration_t* d = GetPulseDomainRegistrations(); d; d = d->m_pNext)
		if (std::strcmp(d->m_pszDomainName, "BaseDomain") == 0)
		{
			found = true;
			EXPECT_STREQ(d->m_pszDisplayName, "Base Pulse Domain");
			EXPECT_STREQ(d->m_pszDescription, "");
			EXPECT_STREQ(d->m_pszCursorClassName, "CPulseExecCursor");
			EXPECT_EQ(d->m_nValue, 5);
		}
	EXPECT_TRUE(found);
}

TEST(PulseStartUp, ConsoleVariablesReachTheStore)
{
	ICvar* store = static_cast<ICvar*>(Plinth0_CreateInterface(CVAR_INTERFACE_VERSION, nullptr));
	ASSERT_NE(store, nullptr);
	// The store must be in place before Register runs, since the handles checked below are
	// expected to be valid once registration is done.
	g_pCVar = store;
	GetConVarRegistrar().Register(0);
	struct Case_t
	{
		const ConVarHandle* m_pHandle;
		const char* m_pszName;
		int16 m_nType;
	};
	const Case_t cases[] = {
		{&GetPulseSaveExecutionHistoryConVar(), "pulse_save_execution_history", EConVarType_Bool},
		{&GetPulseSaveExecutionHistoryLimitConVar(), "pulse_save_execution_history_limit", EConVarType_Int32},
	};
	for (const Case_t& c : cases)
	{
		// Validity comes first and is fatal, because GetData and the reads after it depend on a
		// registered handle.
		ASSERT_TRUE(c.m_pHandle->IsValid()) << c.m_pszName;
		const ConVarData* data = c.m_pHandle->GetData();
		ASSERT_NE(data, nullptr);
		EXPECT_STREQ(data->m_pszName, c.m_pszName);
		EXPECT_EQ(data->m_eVarType, c.m_nType);
		EXPECT_EQ(data->m_nFlags, 0x2002u);
		EXPECT_STREQ(data->m_pszHelpString, "Keep a history of all instructions run on a per graph basis.");
	}
	// GetValuePtr gives an untyped pointer, so the casts must match the types checked in the
	// table: bool for the switch and int32 for the limit. The history is on by default and limited
	// to 10000.
	EXPECT_TRUE(*static_cast<const bool*>(GetPulseSaveExecutionHistoryConVar().GetValuePtr(-1)));
	EXPECT_EQ(*static_cast<const int32*>(GetPulseSaveExecutionHistoryLimitConVar().GetValuePtr(-1)), 10000);
	// Clears the global pointer again, so that later tests in this process do not find a store
	// they did not install.
	g_pCVar = nullptr;
}

TEST(PulseStartUp, SchemaRegistrationRunsItsPasses)
{
	// Registration may already have run in this process, so the test measures growth: one install
	// must add at least three to the counter.
	const int32 before = GetPulseRuntimeLibSchemaRegistrationCount();
	EXPECT_TRUE(InstallSchemaBindings("SchemaSystem_001", SchemaSystem()));
	EXPECT_GE(GetPulseRuntimeLibSchemaRegistrationCount(), before + 3);
	const CSchemaType* const* slots = GetPulseRuntimeTypeSlots();
	// The slot numbers are fixed positions in the table, and each is checked for null before its
	// type is read.
	ASSERT_NE(slots[10], nullptr);
	EXPECT_EQ(slots[10]->GetBuiltinKind(), SCHEMA_BUILTIN_INT32);
	ASSERT_NE(slots[2], nullptr);
	EXPECT_STREQ(slots[2]->GetName(), "CPulseValueFullType");
	EXPECT_NE(FindPulseSchemaClass("PGDInstruction_t"), nullptr);
	EXPECT_NE(FindPulseSchemaEnum("PulseValueType_t"), nullptr);
}

TEST(PulseTypeQueries, ServicesInListOrderAndEnumeration)
{
	// The runtime's five services, read from the head of the hook list.
	std::vector<int32> kinds;
	// Each hook is cast without a check, so this relies on the services in the list being of the
	// enumerating class.
	for (auto* hook = CPulseModuleRegistrationHook<IPulseTypeQueriesForScope>::Head(); hook; hook = hook->GetNext())
		kinds.push_back(static_cast<const CPulseScopeEnumeratingTypeService*>(hook)->GetValueType());
	ASSERT_GE(kinds.size(), 5u);
	// The list may hold further services ahead of these, so only its last five entries are
	// compared. The size check above keeps end() - 5 inside the vector.
	const std::vector<int32> last(kinds.end() - 5, kinds.end());
	EXPECT_EQ(last, (std::vector<int32>{PVAL_RESOURCE, PVAL_RESOURCE_NAME, PVAL_TYPESAFE_INT, PVAL_TYPESAFE_INT64,
						PVAL_SCHEMA_ENUM}));

	PulseTypeRegistrationNode_t first{[] { return CPulseValueFullType(PVAL_SCHEMA_ENUM, "FirstEnum_t"); },
		[] { return int32(11); }};
	// A node of another value type, registered between the two enums, to show that enumeration
	// filters by type: only two entries may come back.
	PulseTypeRegistrationNode_t model{[] { return CPulseValueFullType(PVAL_RESOURCE, "zmdl"); }, [] { return 0; }};
	PulseTypeRegistrationNode_t second{[] { return CPulseValueFullType(PVAL_SCHEMA_ENUM, "SecondEnum_t"); },
		[] { return int32(22); }};
	RegisterPulseBindingType(&first);
	RegisterPulseBindingType(&model);
	RegisterPulseBindingType(&second);
	CPulseScopeEnumeratingTypeService enums(PVAL_SCHEMA_ENUM), ints(PVAL_TYPESAFE_INT);
	CUtlVector<CPulseValueFullType> types;
	CUtlVector<int32> integers;
	// Fills two parallel lists, in which integers[i] belongs to types[i]; 22 therefore goes with
	// SecondEnum_t and 11 with FirstEnum_t.
	enums.EnumerateTypes(types, &integers);
	ASSERT_EQ(types.Count(), 2);
	EXPECT_STREQ(types[0].GetSubType().Get(), "SecondEnum_t"); // the last registered first
	EXPECT_EQ(integers[0], 22);
	EXPECT_EQ(integers[1], 11);
	CUtlVector<CPulseValueFullType> none;
	// The integer list is optional and may be null. No node of this value type was registered
	// here, so the result stays empty.
	ints.EnumerateTypes(none, nullptr);
	EXPECT_EQ(none.Count(), 0);
	// The nodes are locals, so they must leave the global list before the test returns, or the
	// list would point at dead stack memory. True confirms that the node was still registered.
	EXPECT_TRUE(UnregisterPulseBindingType(&first));
	EXPECT_TRUE(UnregisterPulseBindingType(&model));
	EXPECT_TRUE(UnregisterPulseBindingType(&second));
}
