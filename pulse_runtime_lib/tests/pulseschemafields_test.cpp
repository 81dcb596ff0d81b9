// The runtime's classes as a reader of the schema sees them: every stored member is a field with its type and
// metadata, in stored order and at its place in the object; runtime-only members are not; the classes are in the
// module "pulse_runtime_lib"; the class-defaults key names a table that holds a default object's stored form.
#include "pulseschematable.h"

#include <gtest/gtest.h>
#include <keyvalues3/keyvalues3.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulsecursorfuncs.h>
#include <pulse_runtime_lib/pulsecyclecells.h>
#include <pulse_runtime_lib/pulseentrypointcells.h>
#include <pulse_runtime_lib/pulseexecutionhistory.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulseinstruction.h>
#include <pulse_runtime_lib/pulseschema.h>
#include <pulse_runtime_lib/pulsetimedcells.h>
#include <schemasystem/schemabinding.h>
#include <schemasystem/schemafielditerator.h>
#include <schemasystem/schemasystem.h>

#include <string>
#include <vector>

namespace
{
// Names come out in the order the iterator yields them, so a comparison with a list checks order
// as well as content. The binding goes to the iterator unchecked, so a caller asserts first that
// the class exists.
std::vector<std::string> WalkedFields(const char* className)
{
	std::vector<std::string> out;
	for (SchemaFieldIterator it(FindPulseSchemaClass(className), 4); it.IsValid(); it.Next())
		out.push_back(it.GetFieldName());
	return out;
}

// Looks only in the named class, not in its bases: an inherited field must be asked for under the
// class that declares it, as m_RegisterMap is under CPulseCell_Inflow_BaseEntrypoint below. Null
// means either that the class is unknown or that it has no such field.
const SchemaClassFieldData_t* Field(const char* className, const char* fieldName)
{
	const SchemaClassBinding* binding = FindPulseSchemaClass(className);
	return binding ? binding->FindField(fieldName, SCHEMA_WALK_CLASS_ONLY, nullptr) : nullptr;
}

// The member of a stored table by name (tables are read-only here).
const KeyValues3* Member(const KeyValues3* table, const char* name)
{
	// FindMemberNoHint is called on a non-const table, hence the cast. A missing member gives
	// null, which the check of the defaults tables below uses to tell whether a field has its
	// entry.
	return const_cast<KeyValues3*>(table)->FindMemberNoHint(name);
}

// The byte distance from the start of the object to the member. Both references must belong to the
// same live object. For an inherited member the result includes the place of the base inside the
// object.
template <class O, class M>
int32 OffsetIn(const O& object, const M& member)
{
	return int32(reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&object));
}

class PulseSchemaFieldsTest : public testing::Test
{
protected:
	// Google Test makes a new fixture object for each test and calls this before the body, so the
	// link call runs once per test and has to bear being repeated within one process.
	void SetUp() override { LinkPulseBaseCells(); }
};
} // namespace

// Compares whole lists, so a stored member that is added, removed, renamed or moved needs the same
// change in its row here.
TEST_F(PulseSchemaFieldsTest, StoredMembersAreTheFieldsInStoredOrder)
{
	struct Case_t
	{
		const char* m_pszClass;
		std::vector<std::string> m_Fields; // bases first
	};
	// Declared by CPulseCell_Base, so the walk yields it ahead of a cell's own fields. The nested
	// state and criteria records do not start with it: they are records of their own and not
	// cells.
	const std::string base = "m_nEditorNodeID";
	// Each row is the full walk, inherited fields included. CPulseCell_Inflow_Wait gives two
	// names, the node id of its base and then its own m_WakeResume, while SignatureOutflow_Resume
	// gives the same four names as CPulse_OutflowConnection.
	const Case_t cases[] = {
		{"CPulseGraphDef",
			{"m_DomainIdentifier", "m_DomainSubType", "m_ParentMapName", "m_ParentXmlName", "m_Chunks", "m_Cells", "m_Vars",
				"m_PublicOutputs", "m_InvokeBindings", "m_CallInfos", "m_Constants", "m_DomainValues",
				"m_BlackboardReferences", "m_OutputConnections"}},
		{"CPulse_Chunk", {"m_Instructions", "m_Registers", "m_InstructionEditorIDs"}},
		{"CPulse_RegisterInfo", {"m_nReg", "m_Type", "m_OriginName", "m_nWrittenByInstruction", "m_nLastReadByInstruction"}},
		{"CPulse_Variable",
			{"m_Name", "m_Description", "m_Type", "m_DefaultValue", "m_nKeysSource", "m_bIsPublicBlackboardVariable",
				"m_bIsObservable", "m_nEditorNodeID"}},
		{"CPulse_PublicOutput", {"m_Name", "m_Description", "m_Args"}},
		{"CPulseRuntimeMethodArg", {"m_Name", "m_Description", "m_Type"}},
		{"CPulse_InvokeBinding", {"m_RegisterMap", "m_FuncName", "m_nCellIndex", "m_nSrcChunk", "m_nSrcInstruction"}},
		{"CPulse_CallInfo",
			{"m_PortName", "m_nEditorNodeID", "m_RegisterMap", "m_CallMethodID", "m_nSrcChunk", "m_nSrcInstruction"}},
		{"CPulse_Constant", {"m_Type", "m_Value"}},
		{"CPulse_DomainValue", {"m_nType", "m_Value", "m_RequiredRuntimeType"}},
		{"CPulse_BlackboardReference", {"m_hBlackboardResource", "m_BlackboardResource", "m_nNodeID", "m_NodeName"}},
		{"CPulse_OutputConnection", {"m_SourceOutput", "m_TargetEntity", "m_TargetInput", "m_Param"}},
		{"PulseRegisterMap_t", {"m_Inparams", "m_InparamsWhichCanBeMoved", "m_Outparams"}},
		{"CPulse_OutflowConnection", {"m_SourceOutflowName", "m_nDestChunk", "m_nInstruction", "m_OutflowRegisterMap"}},
		{"SignatureOutflow_Resume", {"m_SourceOutflowName", "m_nDestChunk", "m_nInstruction", "m_OutflowRegisterMap"}},
		{"PulseNodeDynamicOutflows_t::DynamicOutflow_t", {"m_OutflowID", "m_Connection"}},
		{"CPulseGraphExecutionHistory", {"m_nInstanceID", "m_strFileName", "m_vecHistory", "m_mapCellDesc", "m_mapCursorDesc"}},
		{"PulseGraphExecutionHistoryEntry_t", {"nCursorID", "nEditorID", "flExecTime", "unFlags", "tagName"}},
		{"PulseGraphExecutionHistoryCursorDesc_t",
			{"vecAncestorCursorIDs", "nSpawnNodeID", "nRetiredAtNodeID", "flLastReferenced", "nLastValidEntryIdx"}},
		{"CPulseCell_Inflow_Method",
			{base, "m_EntryChunk", "m_RegisterMap", "m_MethodName", "m_Description", "m_bIsPublic", "m_ReturnType", "m_Args"}},
		{"CPulseCell_Inflow_EntOutputHandler",
			{base, "m_EntryChunk", "m_RegisterMap", "m_SourceEntity", "m_SourceOutput", "m_ExpectedParamType"}},
		{"CPulseCell_Inflow_ObservableVariableListener",
			{base, "m_EntryChunk", "m_RegisterMap", "m_nBlackboardReference", "m_bSelfReference"}},
		{"CPulseCell_Inflow_Wait", {base, "m_WakeResume"}},
		{"CPulseCell_Inflow_Yield", {base, "m_UnyieldResume"}},
		{"CPulseCell_Outflow_CycleShuffled", {base, "m_Outputs"}},
		{"CPulseCell_Step_PublicOutput", {base, "m_OutputIndex"}},
		{"CPulseCell_Step_CallExternalMethod",
			{base, "m_MethodName", "m_GameBlackboard", "m_ExpectedArgs", "m_nAsyncCallMode", "m_OnFinished"}},
		{"CPulseCell_Step_DebugLog", {base}},
		{"CPulseCell_BaseLerp", {base, "m_WakeResume"}},
		{"CPulseCell_Timeline", {base, "m_TimelineEvents", "m_bWaitForChildOutflows", "m_OnFinished", "m_OnCanceled"}},
		{"CPulseCell_IntervalTimer", {base, "m_Completed", "m_OnInterval"}},
		{"CPulseCell_LimitCount", {base, "m_nLimitCount"}},
		{"CPulseCell_PickBestOutflowSelector", {base, "m_nCheckType", "m_OutflowList"}},
		{"CPulseCell_BooleanSwitchState", {base, "m_Condition", "m_SubGraph", "m_WhenTrue", "m_WhenFalse"}},
		{"CPulseCell_WaitForCursorsWithTag",
			{base, "m_nCursorsAllowedToWait", "m_WaitComplete", "m_bTagSelfWhenComplete", "m_nDesiredKillPriority"}},
		{"CPulseCell_Unknown", {base, "m_UnknownKeys"}},
		{"CPulseCell_Outflow_CycleOrdered::InstanceState_t", {"m_nNextIndex"}},
		{"CPulseCell_Outflow_CycleShuffled::InstanceState_t", {"m_Shuffle", "m_nNextShuffle"}},
		{"CPulseCell_BaseLerp::CursorState_t", {"m_StartTime", "m_EndTime"}},
		{"CPulseCell_LimitCount::InstanceState_t", {"m_nCurrentCount"}},
		{"CPulseCell_LimitCount::Criteria_t", {"m_bLimitCountPasses"}},
		{"CPulseCell_IsRequirementValid::Criteria_t", {"m_bIsValid"}},
		{"OutflowWithRequirements_t", {"m_Connection", "m_DestinationFlowNodeID", "m_RequirementNodeIDs", "m_nCursorStateBlockIndex"}},
		{"PulseObservableBoolExpression_t",
			{"m_EvaluateConnection", "m_DependentObservableVars", "m_DependentObservableBlackboardReferences"}},
		// Classes that only describe themselves.
		{"CPulseExecCursor", {}},
		{"CBasePulseGraphInstance", {}},
		{"CPulseMathlib", {}},
	};
	for (const Case_t& c : cases)
	{
		// A missing class ends the test here, before its null binding can reach the iterator. For
		// the rows with an empty list this is also the line that shows the class to be registered
		// at all.
		ASSERT_NE(FindPulseSchemaClass(c.m_pszClass), nullptr) << c.m_pszClass;
		// A mismatch does not stop the loop, so one run reports each class whose list differs; the
		// streamed name tells which row it was.
		EXPECT_EQ(WalkedFields(c.m_pszClass), c.m_Fields) << c.m_pszClass;
	}
}

// The expected offsets are measured on live objects and not written as numbers, so a change of
// layout needs no edit here as long as the schema follows it.
TEST_F(PulseSchemaFieldsTest, FieldsSitAtTheirMembers)
{
	CPulse_Variable variable;
	// A real object is used because offsetof is only conditionally supported for types that are
	// not standard-layout, which a class with virtual functions never is.
	CPulseCell_Inflow_Method method;
	CPulseGraphDef graph;
	struct Case_t
	{
		const char* m_pszClass;
		const char* m_pszField;
		int32 m_nOffset;
	};
	// The m_RegisterMap row is measured in the derived method cell but looked up in its base, so
	// it holds only while that base starts at byte 0. Were the base at byte 8 and the member at
	// byte 16 of the base, the object would give 24 and the field 16.
	const Case_t cases[] = {
		{"CPulse_Variable", "m_nKeysSource", OffsetIn(variable, variable.m_nKeysSource)},
		{"CPulse_Variable", "m_nEditorNodeID", OffsetIn(variable, variable.m_nEditorNodeID)},
		{"CPulseCell_Inflow_Method", "m_Args", OffsetIn(method, method.m_Args)},
		{"CPulseCell_Inflow_BaseEntrypoint", "m_RegisterMap", OffsetIn(method, method.m_RegisterMap)},
		{"CPulseGraphDef", "m_OutputConnections", OffsetIn(graph, graph.m_OutputConnections)},
	};
	for (const Case_t& c : cases)
	{
		const SchemaClassFieldData_t* field = Field(c.m_pszClass, c.m_pszField);
		// The field is dereferenced next, so a missing one has to end the test and not merely be
		// recorded.
		ASSERT_NE(field, nullptr) << c.m_pszClass << "::" << c.m_pszField;
		// Fields of a base are at their place in the base; the cell bases sit at the start of the object.
		EXPECT_EQ(field->m_nOffset, c.m_nOffset) << c.m_pszClass << "::" << c.m_pszField;
	}
	// Runtime-only members are not fields.
	EXPECT_EQ(Field("CPulse_Variable", "m_nInstanceDataOffset"), nullptr);
	// Null would also come back for an unknown class name. That these classes exist is shown by
	// the class-defaults test, which looks up the same names and asserts a binding for each.
	EXPECT_EQ(Field("CPulse_Chunk", "m_RegisterOffsets"), nullptr);
	EXPECT_EQ(Field("CPulseCell_Base", "m_nInstanceStateOffset"), nullptr);
	EXPECT_EQ(Field("CPulseGraphDef", "m_CellsWithInstanceState"), nullptr);
}

// Goes from the outside in: first the category and name of a field's type, then the element and
// argument types of containers, then the metadata attached to single fields.
TEST_F(PulseSchemaFieldsTest, FieldTypesAndMetadata)
{
	struct Case_t
	{
		const char* m_pszClass;
		const char* m_pszField;
		SchemaTypeCategory_t m_nCategory;
		const char* m_pszType;
	};
	// For a templated type the name is that of the template alone, such as CStrongHandle or
	// CUtlOrderedMap. The arguments are separate types and are checked further down.
	const Case_t cases[] = {
		{"CPulse_Variable", "m_Name", SCHEMA_TYPE_ATOMIC, "PulseSymbol_t"},
		{"CPulse_Variable", "m_Type", SCHEMA_TYPE_ATOMIC, "CPulseValueFullType"},
		{"CPulse_Variable", "m_DefaultValue", SCHEMA_TYPE_ATOMIC, "KeyValues3"},
		{"CPulse_Variable", "m_nKeysSource", SCHEMA_TYPE_DECLARED_ENUM, "PulseVariableKeysSource_t"},
		{"CPulse_Variable", "m_bIsObservable", SCHEMA_TYPE_BUILTIN, "bool"},
		{"CPulse_Variable", "m_nEditorNodeID", SCHEMA_TYPE_BUILTIN, "int32"},
		{"CPulse_RegisterInfo", "m_nReg", SCHEMA_TYPE_BUILTIN, "int16"},
		{"CPulse_RegisterInfo", "m_OriginName", SCHEMA_TYPE_ATOMIC, "CKV3MemberNameWithStorage"},
		{"CPulse_DomainValue", "m_Value", SCHEMA_TYPE_ATOMIC, "CGlobalSymbolCaseSensitive"},
		{"CPulse_InvokeBinding", "m_RegisterMap", SCHEMA_TYPE_DECLARED_CLASS, "PulseRegisterMap_t"},
		{"CPulse_BlackboardReference", "m_hBlackboardResource", SCHEMA_TYPE_ATOMIC, "CStrongHandle"},
		{"CPulseGraphExecutionHistory", "m_mapCellDesc", SCHEMA_TYPE_ATOMIC, "CUtlOrderedMap"},
		{"PulseGraphExecutionHistoryNodeDesc_t", "strCellDesc", SCHEMA_TYPE_ATOMIC, "CBufferString"},
		{"CPulseCell_Inflow_Wait", "m_WakeResume", SCHEMA_TYPE_DECLARED_CLASS, "CPulse_ResumePoint"},
		{"CPulseCell_IntervalTimer", "m_OnInterval", SCHEMA_TYPE_DECLARED_CLASS, "SignatureOutflow_Continue"},
		{"CPulseCell_Step_CallExternalMethod", "m_nAsyncCallMode", SCHEMA_TYPE_DECLARED_ENUM, "PulseMethodCallMode_t"},
		{"CPulseCell_Value_Curve", "m_Curve", SCHEMA_TYPE_ATOMIC, "CPiecewiseCurve"},
		{"CPulseCell_BaseLerp::CursorState_t", "m_StartTime", SCHEMA_TYPE_ATOMIC, "GameTime_t"},
		{"CPulseCell_WaitForCursorsWithTagBase::CursorState_t", "m_TagValue", SCHEMA_TYPE_ATOMIC, "CPulseVariant"},
	};
	for (const Case_t& c : cases)
	{
		const SchemaClassFieldData_t* field = Field(c.m_pszClass, c.m_pszField);
		ASSERT_NE(field, nullptr) << c.m_pszClass << "::" << c.m_pszField;
		// Category and name are checked separately because the name does not say how the type is
		// described: PulseSymbol_t is atomic, PulseRegisterMap_t a declared class and
		// PulseMethodCallMode_t a declared enum.
		EXPECT_EQ(field->m_pType->GetCategory(), c.m_nCategory) << c.m_pszClass << "::" << c.m_pszField;
		EXPECT_STREQ(field->m_pType->GetName(), c.m_pszType) << c.m_pszClass << "::" << c.m_pszField;
	}
	// Containers name their elements: owned records, polymorphic cells, records by value, single bytes.
	const CSchemaType* chunks = Field("CPulseGraphDef", "m_Chunks")->m_pType;
	// The element type is read right after this, so any other category has to stop the test here.
	ASSERT_EQ(chunks->GetCategory(), SCHEMA_TYPE_ATOMIC_COLLECTION);
	EXPECT_EQ(chunks->GetElementType()->GetCategory(), SCHEMA_TYPE_POINTER);
	// The element is a pointer, yet GetClassBinding answers the class it points to. Bindings are
	// compared by address, so this also requires both ways of reaching the class to end at the
	// same binding object.
	EXPECT_EQ(chunks->GetElementType()->GetClassBinding(), FindPulseSchemaClass("CPulse_Chunk"));
	// The list holds cells of many classes, so its element type can name only their common base;
	// the class of a single cell is not to be read from the schema type.
	EXPECT_EQ(Field("CPulseGraphDef", "m_Cells")->m_pType->GetElementType()->GetClassBinding(),
		CPulseCell_Base::Schema_StaticBinding());
	EXPECT_EQ(Field("CPulse_Chunk", "m_Instructions")->m_pType->GetElementType()->GetClassBinding(),
		PGDInstruction_t::Schema_StaticBinding());
	// A builtin element has no class to compare, so its kind is checked instead. The stored
	// shuffle is a list of unsigned bytes.
	EXPECT_EQ(Field("CPulseCell_Outflow_CycleShuffled::InstanceState_t", "m_Shuffle")->m_pType->GetElementType()->GetBuiltinKind(),
		SCHEMA_BUILTIN_UINT8);
	const CSchemaType* handle = Field("CPulse_BlackboardReference", "m_hBlackboardResource")->m_pType;
	// The role is what marks this atomic as a strong handle; what the handle refers to is its
	// argument 0.
	EXPECT_EQ(handle->GetAtomicRole(), SCHEMA_ATOMIC_ROLE_STRONG_HANDLE);
	EXPECT_STREQ(handle->GetTypeArgument(0)->GetName(), "InfoForResourceTypeIPulseGraphDef");
	const CSchemaType* map = Field("CPulseGraphExecutionHistory", "m_mapCursorDesc")->m_pType;
	EXPECT_EQ(map->GetTypeArgumentCount(), 2);
	// Argument 0 is the key type and argument 1 the value type, so this checks that the map's
	// values are the cursor descriptions.
	EXPECT_EQ(map->GetTypeArgument(1)->GetClassBinding(), FindPulseSchemaClass("PulseGraphExecutionHistoryCursorDesc_t"));

	// Members kept out of generated game data.
	for (const auto& [className, fieldName] :
		{std::pair{"CPulseCell_Base", "m_nEditorNodeID"}, std::pair{"PulseNodeDynamicOutflows_t::DynamicOutflow_t", "m_Connection"}})
	{
		const SchemaClassFieldData_t* field = Field(className, fieldName);
		ASSERT_NE(field, nullptr) << className;
		// Only the presence of the key counts here. The descriptions below also need the value, so
		// they use FindSchemaMetadata, which hands back a pointer.
		EXPECT_TRUE(HasSchemaMetadata({field->m_nMetadataCount, field->m_pMetadata}, "MFgdFromSchemaCompletelySkipField"))
			<< className << "::" << fieldName;
	}

	// Members that describe themselves to the schema's readers.
	struct Described_t
	{
		// The class must be the one that declares the member. m_nCursorsAllowedToWait is therefore
		// listed under CPulseCell_WaitForCursorsWithTagBase, although a walk of
		// CPulseCell_WaitForCursorsWithTag yields it too.
		const char* m_pszClass;
		const char* m_pszField;
		const char* m_pszText;
	} described[] = {
		{"CPulseCell_IntervalTimer", "m_Completed",
			"Called when timer reaches the duration OR is stopped. NOTE: This will run a little while AFTER the last "
			"interval fires unless they line up perfectly."},
		{"CPulseCell_IntervalTimer", "m_OnInterval", "New child cursor starts here every time the wait interval elapses"},
		{"CPulseCell_BooleanSwitchState", "m_Condition", "Condition to evaluate when any of its dependent values change."},
		{"CPulseCell_WaitForObservable", "m_Condition", "Condition to evaluate when any of its dependent values change."},
		{"CPulseCell_WaitForCursorsWithTagBase", "m_nCursorsAllowedToWait",
			"Any extra waiting cursors will be terminated. -1 for infinite cursors."},
		{"CPulseCell_WaitForCursorsWithTag", "m_bTagSelfWhenComplete",
			"Apply the same tag we're waiting on to the resulting cursor upon wait completion. Can be used to wait on our "
			"result cursor with the same tag."},
		{"CPulseCell_WaitForCursorsWithTag", "m_nDesiredKillPriority",
			"When we start waiting, how should we handle existing cursors?"},
		{"CPulseCell_CursorQueue", "m_nCursorsAllowedToRunParallel",
			"Any cursors above this count will wait, up to the limit."},
	};
	for (const Described_t& d : described)
	{
		const SchemaClassFieldData_t* field = Field(d.m_pszClass, d.m_pszField);
		ASSERT_NE(field, nullptr) << d.m_pszClass << "::" << d.m_pszField;
		// The value comes back as an untyped pointer whose meaning depends on the key; for this
		// key it is a C string. Null means that the field does not carry the key.
		const void* text = FindSchemaMetadata({field->m_nMetadataCount, field->m_pMetadata}, "MPropertyDescription");
		ASSERT_NE(text, nullptr) << d.m_pszClass << "::" << d.m_pszField;
		// The text is compared character by character, so the spaces at the joins of the split
		// literals above matter.
		EXPECT_STREQ(static_cast<const char*>(text), d.m_pszText) << d.m_pszClass << "::" << d.m_pszField;
	}
}

// Drives the collection callback by its numeric action code on a real vector. It gets the address
// of the member itself, not of the cell, and then two integers whose meaning depends on the
// action.
TEST_F(PulseSchemaFieldsTest, ElementCallbacksActOnTheMember)
{
	const CSchemaType* args = Field("CPulseCell_Inflow_Method", "m_Args")->m_pType;
	// The pointer is called directly below, so a type without the callback has to end the test
	// here.
	ASSERT_NE(args->m_pfnCollectionOps, nullptr);
	CPulseCell_Inflow_Method method;
	method.m_Args.AddToTail();
	method.m_Args.AddToTail();
	method.m_Args.AddToTail();
	// Only the last of the three elements is marked, so the later checks can follow where it goes
	// when others are added, moved or removed.
	method.m_Args[2].m_Description.Set("third");
	EXPECT_EQ(args->m_pfnCollectionOps(0, &method.m_Args, 0, 0), 3);
	// Counts and addresses share one integer return type, so the element's address is converted to
	// int64 before comparing.
	EXPECT_EQ(args->m_pfnCollectionOps(1, &method.m_Args, 2, 0), int64(reinterpret_cast<intptr_t>(&method.m_Args[2])));
	// With three elements the last index is 2, so 3 is the first one past the end and gets -1
	// instead of an address.
	EXPECT_EQ(args->m_pfnCollectionOps(1, &method.m_Args, 3, 0), -1);
	// Inserting none changes nothing; a smaller count removes exactly the surplus.
	args->m_pfnCollectionOps(4, &method.m_Args, 1, 0);
	EXPECT_EQ(method.m_Args.Count(), 3);
	// Called with 0 and 2, this brings the marked element from index 2 to index 0. The count is
	// not looked at until after the next call.
	args->m_pfnCollectionOps(3, &method.m_Args, 0, 2);
	EXPECT_STREQ(method.m_Args[0].m_Description.Get(), "third");
	// Here the first integer is the wanted count, not an index. One element is left, and it is the
	// marked one because it stood at the front.
	args->m_pfnCollectionOps(6, &method.m_Args, 1, 0);
	ASSERT_EQ(method.m_Args.Count(), 1);
	EXPECT_STREQ(method.m_Args[0].m_Description.Get(), "third");
	// Here the first integer is the position and the second the number to insert. Two new elements
	// go in before index 0, so the count becomes 1 + 2 = 3 and the marked element moves from 0 to
	// 2.
	args->m_pfnCollectionOps(4, &method.m_Args, 0, 2);
	EXPECT_EQ(method.m_Args.Count(), 3);
	EXPECT_STREQ(method.m_Args[2].m_Description.Get(), "third");
	// Three elements are present, and a request with 2 and 2 is answered with -1, the same answer
	// as for the index past the end above.
	EXPECT_EQ(args->m_pfnCollectionOps(5, &method.m_Args, 2, 2), -1);
	EXPECT_EQ(args->m_pfnCollectionOps(9, &method.m_Args, 0, 0), -1);
}

// Takes the classes in groups: those with the key and a table, those with the key but no table,
// and those whose lookup gives null. Afterwards it reads a few default values out of the tables.
TEST_F(PulseSchemaFieldsTest, ClassDefaultsKeyNamesADefaultObjectsStoredForm)
{
	// Records and cells the stored forms load against.
	const char* const withTables[] = {"CPulseGraphDef", "CPulse_Chunk", "CPulse_RegisterInfo", "CPulse_Variable",
		"CPulse_PublicOutput", "CPulseRuntimeMethodArg", "CPulse_InvokeBinding", "CPulse_CallInfo", "CPulse_Constant",
		"CPulse_DomainValue", "CPulse_BlackboardReference", "CPulse_OutputConnection", "PGDInstruction_t",
		"PulseNodeDynamicOutflows_t", "PulseNodeDynamicOutflows_t::DynamicOutflow_t", "CPulseCell_Base",
		"CPulseCell_BaseFlow", "CPulseCell_Inflow_Method", "CPulseCell_Inflow_Wait", "CPulseCell_Outflow_CycleShuffled",
		"CPulseCell_Step_CallExternalMethod", "CPulseCell_LimitCount", "CPulseCell_PickBestOutflowSelector",
		"CPulseCell_BaseLerp::CursorState_t", "CPulseCell_Outflow_CycleOrdered::InstanceState_t",
		"CPulseCell_Outflow_CycleShuffled::InstanceState_t", "CPulseCell_LimitCount::InstanceState_t",
		"OutflowWithRequirements_t", "PulseSelectorOutflowList_t"};
	for (const char* name : withTables)
	{
		const SchemaClassBinding* binding = FindPulseSchemaClass(name);
		ASSERT_NE(binding, nullptr) << name;
		// Only the class itself is searched, so a key carried by a base does not count: each class
		// listed here has to declare its own.
		EXPECT_TRUE(binding->HasMetadata("MGetKV3ClassDefaults", SCHEMA_WALK_CLASS_ONLY)) << name;
		const KeyValues3* table = GetPulseClassDefaults(binding);
		ASSERT_NE(table, nullptr) << name;
		EXPECT_TRUE(table->IsTable()) << name;
		// The same address on a second call shows that the table is kept and not built again. All
		// callers share it, so none may change it.
		EXPECT_EQ(GetPulseClassDefaults(binding), table) << "built once: " << name;
		// A plain record's table holds one member per field, by the field names.
		if (!binding->IsDerivedFromFirstBases(CPulseCell_Base::Schema_StaticBinding()))
		{
			// The iterator is set up as in WalkedFields and so covers inherited fields as well.
			// Each of them needs its own entry directly in this one table.
			for (SchemaFieldIterator it(binding, 4); it.IsValid(); it.Next())
				EXPECT_NE(Member(table, it.GetFieldName()), nullptr) << name << "::" << it.GetFieldName();
		}
	}
	// The abstract cell bases carry the key with no table; classes that only describe themselves carry none.
	for (const char* name : {"CPulseCell_BaseYieldingInflow", "CPulseCell_BaseLerp"})
	{
		EXPECT_TRUE(FindPulseSchemaClass(name)->HasMetadata("MGetKV3ClassDefaults", SCHEMA_WALK_CLASS_ONLY)) << name;
		// Having the key does not promise a table, so code that reads defaults has to test for
		// null even after HasMetadata has answered true.
		EXPECT_EQ(GetPulseClassDefaults(FindPulseSchemaClass(name)), nullptr) << name;
	}
	for (const char* name : {"CPulseExecCursor", "CPulseCell_Unknown", "PulseRuntimeChunkIndex_t"})
		EXPECT_EQ(GetPulseClassDefaults(FindPulseSchemaClass(name)), nullptr) << name;

	// The instruction's operands default to -1, its destination to 0.
	const KeyValues3* instruction = GetPulseClassDefaults(PGDInstruction_t::Schema_StaticBinding());
	// A destination of 0 is the first instruction of a chunk, whereas for the operands below 0
	// would already name a real register, variable or constant. Their default is therefore -1,
	// which no index can equal.
	EXPECT_EQ(Member(instruction, "m_nDestInstruction")->GetInt(), 0);
	for (const char* operand : {"m_nVar", "m_nReg0", "m_nReg1", "m_nReg2", "m_nInvokeBindingIndex", "m_nChunk",
			 "m_nCallInfoIndex", "m_nConstIdx", "m_nDomainValueIdx", "m_nBlackboardReferenceIdx"})
		EXPECT_EQ(Member(instruction, operand)->GetInt(), -1) << operand;
	const KeyValues3* variable = GetPulseClassDefaults(FindPulseSchemaClass("CPulse_Variable"));
	EXPECT_EQ(Member(variable, "m_nEditorNodeID")->GetInt(), -1);
	// A register number is an index from 0 up, so the default of -1 cannot be mistaken for
	// register 0.
	EXPECT_EQ(Member(GetPulseClassDefaults(FindPulseSchemaClass("CPulse_RegisterInfo")), "m_nReg")->GetInt(), -1);
}

// Works the other way round from the tests above: it starts at the field tables and asks for each
// whether a class of that name exists and whether its fields match the rows.
TEST_F(PulseSchemaFieldsTest, EveryTableDescribesAModuleClassAndOnlyItsMembers)
{
	int32 lists = 0;
	const SchemaFieldTableListFn* tables = GetPulseSchemaTableLists(&lists);
	// A floor on the number of tables. Without it an empty or mostly empty set would let the loop
	// below pass with little or nothing checked.
	ASSERT_GT(CountSchemaFieldTables(tables, lists), 60);
	for (int32 i = 0; i < CountSchemaFieldTables(tables, lists); ++i)
	{
		// The index runs over the tables of all lists as one sequence, which is why the lists and
		// their number are passed along with it.
		const SchemaFieldTable_t& table = *GetSchemaFieldTable(tables, lists, i);
		const SchemaClassBinding* binding = FindPulseSchemaClass(table.m_pszClass);
		ASSERT_NE(binding, nullptr) << table.m_pszClass;
		EXPECT_STREQ(binding->GetModuleName(), "pulse_runtime_lib") << table.m_pszClass;
		int32 fields = 0;
		for (int32 r = 0; r < table.m_nRows; ++r)
		{
			// A table also has rows that are not fields. They must stay out of the count, or the
			// comparison with m_nFieldCount at the end would fail.
			if (!table.m_pRows[r].IsField())
				continue;
			++fields;
			const SchemaClassFieldData_t* field = binding->FindField(table.m_pRows[r].m_pszName, SCHEMA_WALK_CLASS_ONLY, nullptr);
			ASSERT_NE(field, nullptr) << table.m_pszClass << "::" << table.m_pRows[r].m_pszName;
			// The end of the field may touch the end of the object but not pass it: 4 bytes at
			// offset 12 fit a class of 16 bytes, since 12 + 4 = 16, but at offset 16 they would
			// not.
			EXPECT_LE(field->m_nOffset + field->m_pType->GetSize(), binding->m_nSize) << table.m_pszClass << "::" << field->m_pszName;
		}
		// The loop shows that each row has its field; equal counts then show that no field lacks a
		// row. With three field rows and four fields in the binding, each lookup would succeed and
		// only this line would fail.
		EXPECT_EQ(fields, binding->m_nFieldCount) << table.m_pszClass;
	}
	// The module name is checked here by class name alone, whether or not the loop above has met a
	// field table for the class.
	for (const char* name : {"CPulseCell_Value_RandomInt", "CPulseCursorFuncs", "SignatureOutflow_Continue", "CPulse_ResumePoint"})
		EXPECT_STREQ(FindPulseSchemaClass(name)->GetModuleName(), "pulse_runtime_lib") << name;
}
