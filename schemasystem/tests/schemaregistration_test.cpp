/*
 * Exercises schema bindings end to end through the test records: registration by name, field types
 * and offsets, metadata, base classes, allocation rules and field tables. Most tests start from a
 * record's Schema_StaticBinding() and compare what the binding reports with what the compiler
 * gives for a live object. Tests that need a broken or unusual binding copy a registered one into
 * a local and edit the copy, so the shared binding stays as registered. The scope and schema
 * system are shared across tests, and a module name set here stays set for tests that run later in
 * the process.
 */
#include "schema_test_records.h"

#include <gtest/gtest.h>
#include <schemasystem/schemasystem.h>

#include <cstddef>

// Measures a member's offset by subtracting addresses in a live object, which also works for
// records where offsetof is only conditionally supported. The member must lie inside the object,
// since a negative difference would wrap in the unsigned result.
template <class O, class M>
static std::size_t OffsetIn(const O& object, const M& member)
{
	return std::size_t(reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&object));
}
#include <cstring>
#include <schemasystem/schemafielditerator.h>

TEST(SchemaRegistration, StaticRegistrationInstallsClassesByName)
{
	CSchemaSystemTypeScope* scope = SchemaSystem()->GlobalTypeScope();
	const SchemaClassBinding* derived = scope->FindDeclaredClass("CTestSchemaDerived");
	ASSERT_NE(derived, nullptr);
	EXPECT_EQ(derived, CTestSchemaDerived::Schema_StaticBinding());
	EXPECT_EQ(derived->m_pTypeScope, scope);
	EXPECT_EQ(derived->m_nSize, int32(sizeof(CTestSchemaDerived)));
	EXPECT_EQ(derived->m_nAlignment, alignof(CTestSchemaDerived));
	// Class names match by exact case, so the lower-case spelling finds nothing.
	EXPECT_EQ(scope->FindDeclaredClass("ctestschemaderived"), nullptr);
	EXPECT_TRUE(derived->IsDerivedFrom(CTestSchemaBase::Schema_StaticBinding()));
	EXPECT_TRUE(derived->IsDerivedFromName("CTestSchemaBase"));
	EXPECT_FALSE(derived->IsDerivedFromName("CNoSuchClass"));
	// The walk flag lets the search reach the bases, where a class-only search would look at the
	// derived record alone.
	EXPECT_STREQ(static_cast<const char*>(derived->FindMetadata("MTestClassTag", SCHEMA_WALK_ALL_BASES)), "base");
}

// Checks each member's schema type and offset against the C++ declaration, then looks inside the
// collection and the fixed array, and last at a field reached through the base.
TEST(SchemaRegistration, FieldTypesFollowTheMemberTypes)
{
	const SchemaClassBinding* b = CTestSchemaDerived::Schema_StaticBinding();
	// Needed only for its addresses; the values of its members are not read.
	CTestSchemaDerived probe;
	struct Case_t
	{
		const char* m_pszField;
		std::size_t m_nOffset;
		SchemaTypeCategory_t m_nCategory;
		SchemaBuiltinKind_t m_nBuiltin;
		const char* m_pszTypeName;
	};
	// Collections and fixed arrays have an empty type name and no builtin kind of their own. What
	// they hold is described by the element type, which is checked after the loop.
	const Case_t cases[] = {
		{"m_bFlag", OffsetIn(probe, probe.m_bFlag), SCHEMA_TYPE_BUILTIN, SCHEMA_BUILTIN_BOOL, "bool"},
		{"m_Name", OffsetIn(probe, probe.m_Name), SCHEMA_TYPE_BUILTIN, SCHEMA_BUILTIN_STRING, "CUtlString"},
		{"m_nColor", OffsetIn(probe, probe.m_nColor), SCHEMA_TYPE_DECLARED_ENUM, SCHEMA_BUILTIN_NONE,
			"ETestColor"},
		{"m_Tags", OffsetIn(probe, probe.m_Tags), SCHEMA_TYPE_ATOMIC_COLLECTION, SCHEMA_BUILTIN_NONE, ""},
		{"m_Small", OffsetIn(probe, probe.m_Small), SCHEMA_TYPE_FIXED_ARRAY, SCHEMA_BUILTIN_NONE, ""},
	};
	for (const Case_t& c : cases)
	{
		// Starts at a value no lookup should give, so the later check for 0 also proves that
		// FindField wrote the result.
		int32 offset = -5;
		const SchemaClassFieldData_t* f = b->FindField(c.m_pszField, SCHEMA_WALK_CLASS_ONLY, &offset);
		ASSERT_NE(f, nullptr) << c.m_pszField;
		// The output is the offset of the class that declares the field within the searched class,
		// not the field's own offset. A field therefore lies at object + offset + m_nOffset, and
		// for a class's own fields the first part is 0.
		EXPECT_EQ(offset, 0);
		EXPECT_EQ(f->m_nOffset, int32(c.m_nOffset)) << c.m_pszField;
		EXPECT_EQ(f->m_pType->GetCategory(), c.m_nCategory) << c.m_pszField;
		EXPECT_EQ(f->m_pType->GetBuiltinKind(), c.m_nBuiltin) << c.m_pszField;
		EXPECT_STREQ(f->m_pType->GetName(), c.m_pszTypeName) << c.m_pszField;
	}
	// The offset output is optional; null is passed when only the field matters.
	const CSchemaType* tags = b->FindField("m_Tags", 0, nullptr)->m_pType;
	EXPECT_EQ(tags->GetElementType(), GetSchemaTypeCUtlString());
	ASSERT_NE(tags->m_pfnCollectionOps, nullptr);
	const CSchemaType* small = b->FindField("m_Small", 0, nullptr)->m_pType;
	EXPECT_EQ(small->GetElementCount(), 3);
	EXPECT_EQ(small->GetElementType(), GetSchemaBuiltinType(SCHEMA_BUILTIN_INT16));

	// Inherited fields are found through the base, with the base's offset.
	int32 offset = -5;
	// Unlike the class-only lookups above, this walk follows first bases. The result of 0 says
	// that the base part starts where the derived object starts.
	const SchemaClassFieldData_t* inherited = b->FindField("m_flBaseScale", SCHEMA_WALK_FIRST_BASES, &offset);
	ASSERT_NE(inherited, nullptr);
	EXPECT_EQ(inherited->m_pType->GetBuiltinKind(), SCHEMA_BUILTIN_FLOAT32);
	EXPECT_EQ(offset, 0);
}

TEST(SchemaRegistration, FieldMetadataKeepsEveryEntry)
{
	// Walks the class's own fields to m_Name by hand, because the metadata is read from the
	// iterator's current position.
	SchemaFieldIterator it(CTestSchemaDerived::Schema_StaticBinding(), 0);
	while (it.IsValid() && std::strcmp(it.GetFieldName(), "m_Name") != 0)
		it.Next();
	// The loop also stops when the fields run out, so this must hold before metadata is read from
	// the iterator.
	ASSERT_TRUE(it.IsValid());
	CUtlVector<const void*> values;
	it.CollectMetadataValues("MTag", values);
	// Two entries share the name MTag. Both must be collected, in the order they were declared,
	// rather than the first hiding the second.
	ASSERT_EQ(values.Count(), 2);
	EXPECT_STREQ(static_cast<const char*>(values[0]), "one");
	EXPECT_STREQ(static_cast<const char*>(values[1]), "two");
}

TEST(SchemaRegistration, PolymorphicRecordWithBaseBehindTheVtable)
{
	const SchemaClassBinding* mixed = CTestSchemaMixed::Schema_StaticBinding();
	const SchemaClassBinding* plain = CTestSchemaPlainPart::Schema_StaticBinding();
	const SchemaClassBinding* virt = CTestSchemaVirtualPart::Schema_StaticBinding();
	CTestSchemaMixed object;
	// The static_cast moves the pointer to the base part, so the difference from the object's
	// start is the offset the compiler really chose.
	const int32 plainOffset =
		int32(reinterpret_cast<char*>(static_cast<CTestSchemaPlainPart*>(&object)) - reinterpret_cast<char*>(&object));
	const int32 virtOffset = int32(
		reinterpret_cast<char*>(static_cast<CTestSchemaVirtualPart*>(&object)) - reinterpret_cast<char*>(&object));
	// Stops the test before the two base entries are indexed if the count is wrong.
	ASSERT_EQ(mixed->m_nBaseClassCount, 2);
	EXPECT_EQ(mixed->m_pBaseClasses[0].m_nOffset, plainOffset);
	EXPECT_EQ(mixed->m_pBaseClasses[1].m_nOffset, virtOffset);
	EXPECT_NE(plainOffset, 0); // the vtable pointer comes first
	// The plain part is the first base in the table yet lies at a nonzero offset, and the two
	// queries differ on exactly that: IsDerivedFrom says no, while the walk over first bases says
	// yes.
	EXPECT_FALSE(mixed->IsDerivedFrom(plain));
	EXPECT_TRUE(mixed->IsDerivedFromFirstBases(plain));
	EXPECT_EQ(mixed->FindBaseOffset(virt), virtOffset);

	// The abstract base has no allocator; the dynamic binding answers the object's own class.
	EXPECT_FALSE(virt->AllowsAllocation());
	EXPECT_TRUE(mixed->AllowsAllocation());
	const CTestSchemaVirtualPart* asBase = &object;
	// The call goes through a base pointer and must still give the binding of the complete object,
	// not that of the pointer's static type.
	EXPECT_EQ(asBase->Schema_GetBinding(), mixed);
	const CSchemaType* owned = virt->FindField("m_pOwned", 0, nullptr)->m_pType;
	EXPECT_EQ(owned->GetCategory(), SCHEMA_TYPE_POINTER);
	EXPECT_EQ(owned->GetClassBinding(), plain);
	EXPECT_EQ(owned->m_pfnMostDerived(asBase), static_cast<const void*>(&object));
}

TEST(SchemaRegistration, CreateInstanceMakesAndDestroysObjects)
{
	const SchemaClassBinding* b = CTestSchemaBase::Schema_StaticBinding();
	void* p = b->CreateInstance();
	ASSERT_NE(p, nullptr);
	// The value 1.0 comes from the default constructor, so this shows that the object was
	// constructed and not merely given memory.
	EXPECT_FLOAT_EQ(static_cast<CTestSchemaBase*>(p)->m_flBaseScale, 1.0f);
	// CreateInstance hands ownership to the caller, and the same binding has to destroy what it
	// made because p is an untyped pointer.
	b->DestroyInstance(p);
}

// A class whose default constructor only derived classes may call cannot be made from its binding: it keeps no
// allocator, so loaders that check before making one refuse it instead of reaching the fatal CreateInstance.
TEST(SchemaRegistration, ClassesWithoutAPublicDefaultConstructorKeepNoAllocator)
{
	const SchemaClassBinding* base = CTestSchemaSharedBase::Schema_StaticBinding();
	EXPECT_EQ(base->m_pfnAlloc, nullptr);
	EXPECT_FALSE(base->AllowsAllocation());
	EXPECT_FALSE(CTestSchemaVirtualPart::Schema_StaticBinding()->AllowsAllocation());

	const SchemaClassBinding* derived = CTestSchemaSharedDerived::Schema_StaticBinding();
	// Asserted first because CreateInstance ends the process when a class refuses allocation,
	// which would take the remaining tests with it.
	ASSERT_TRUE(derived->AllowsAllocation());
	void* made = derived->CreateInstance();
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(static_cast<CTestSchemaSharedDerived*>(made)->m_nShared, 0);
	derived->DestroyInstance(made);
}

// Each refusal ends the process with exit code 1. EXPECT_EXIT runs the call in a child process and
// matches the text the child writes to stderr, so the test itself survives.
TEST(SchemaRegistrationDeathTest, CreateInstanceRefusals)
{
	SchemaClassBinding refused = *CTestSchemaBase::Schema_StaticBinding();
	// With both flags set the refusing one wins over the allowing one.
	refused.m_nFlags = SCHEMA_CF_ALLOW_ALLOC | SCHEMA_CF_NO_ALLOC_B;
	EXPECT_EXIT(refused.CreateInstance(), testing::ExitedWithCode(1),
		"Class does not allow allocation from its schema binding: CTestSchemaBase");
	EXPECT_EXIT(CTestSchemaVirtualPart::Schema_StaticBinding()->CreateInstance(), testing::ExitedWithCode(1),
		"Class does not allow allocation");
	// The flags of this copy still allow allocation, so only the missing callback can cause the
	// refusal, and it has a message of its own.
	SchemaClassBinding noAlloc = *CTestSchemaBase::Schema_StaticBinding();
	noAlloc.m_pfnAlloc = nullptr;
	EXPECT_EXIT(noAlloc.CreateInstance(), testing::ExitedWithCode(1), "Cannot allocate abstract class: CTestSchemaBase");
	SchemaClassBinding aligned = *CTestSchemaBase::Schema_StaticBinding();
	aligned.m_nAlignment = 16;
	// A size of 24 is not a multiple of the alignment 16 (24 % 16 = 8), which is what makes this
	// copy fail.
	aligned.m_nSize = 24;
	EXPECT_EXIT(aligned.CreateInstance(), testing::ExitedWithCode(1),
		"Not safe to 'new' this class due to alignment requirements: CTestSchemaBase");
}

// Every refusal that stops CreateInstance gives null from TryCreateInstance, which loaders of file-named classes
// call; what CreateInstance makes, TryCreateInstance makes too.
TEST(SchemaRegistration, TryCreateInstanceGivesNullWhereCreateInstanceWouldStop)
{
	struct Case_t
	{
		const char* m_pszName;
		int32 m_nFlags;
		bool m_bCallback;
		int32 m_nAlignment;
		int32 m_nSize;
		bool m_bMade;
	};
	const int32 allow = SCHEMA_CF_ALLOW_ALLOC;
	// Each refusing row breaks one rule and keeps the others satisfied. Rows 16/32 and 16/24
	// differ only in size, and the 64-aligned row passes with size 24 because the override flag
	// skips the alignment rule.
	const Case_t cases[] = {
		{"plain", allow, true, 8, 24, true},
		{"16 aligned, size of 16s", allow, true, 16, 32, true},
		{"any alignment flag", allow | SCHEMA_CF_ANY_ALIGNMENT, true, 64, 24, true},
		{"flags refuse", allow | SCHEMA_CF_NO_ALLOC_B, true, 8, 24, false},
		{"no allocation flag", 0, true, 8, 24, false},
		{"no callback", allow, false, 8, 24, false},
		{"16 aligned, odd size", allow, true, 16, 24, false},
		{"32 aligned", allow, true, 32, 64, false},
	};
	for (const Case_t& c : cases)
	{
		// A fresh copy for each row, so that a callback cleared by one row does not carry over to
		// the next.
		SchemaClassBinding b = *CTestSchemaBase::Schema_StaticBinding();
		b.m_nFlags = c.m_nFlags;
		if (!c.m_bCallback)
			b.m_pfnAlloc = nullptr;
		b.m_nAlignment = c.m_nAlignment;
		b.m_nSize = c.m_nSize;
		void* p = b.TryCreateInstance();
		EXPECT_EQ(p != nullptr, c.m_bMade) << c.m_pszName;
		// The refusal text must be null exactly when an instance is made, so that a caller may ask
		// for the reason and rely on it agreeing with the result.
		EXPECT_EQ(b.GetAllocationRefusal() == nullptr, c.m_bMade) << c.m_pszName;
		if (p)
		{
			EXPECT_FLOAT_EQ(static_cast<CTestSchemaBase*>(p)->m_flBaseScale, 1.0f) << c.m_pszName;
			b.DestroyInstance(p);
		}
	}
}

TEST(SchemaRegistration, AlignmentRulesOfCreateInstance)
{
	// 16-byte alignment is fine when the size is a multiple of 16, and any alignment with the override flag.
	SchemaClassBinding b = *CTestSchemaBase::Schema_StaticBinding();
	b.m_nAlignment = 16;
	b.m_nSize = 32;
	void* p = b.CreateInstance();
	EXPECT_NE(p, nullptr);
	b.DestroyInstance(p);
	b.m_nAlignment = 64;
	// The size is still 32, which is no multiple of 64, so only the flag lets this through.
	b.m_nFlags |= SCHEMA_CF_ANY_ALIGNMENT;
	p = b.CreateInstance();
	EXPECT_NE(p, nullptr);
	b.DestroyInstance(p);
}

TEST(SchemaRegistration, DuplicateNamesKeepTheFirstBinding)
{
	CSchemaSystemTypeScope* scope = SchemaSystem()->GlobalTypeScope();
	const int32 before = scope->GetClassCount();
	// Has the same name as a registered class but another address, so the lookup below can tell
	// which of the two the scope kept.
	SchemaClassBinding impostor = *CTestSchemaBase::Schema_StaticBinding();
	EXPECT_FALSE(scope->InstallClass(&impostor));
	EXPECT_EQ(scope->FindDeclaredClass("CTestSchemaBase"), CTestSchemaBase::Schema_StaticBinding());
	EXPECT_EQ(scope->GetClassCount(), before);
}

TEST(SchemaSystemHooks, ReadinessAndModuleName)
{
	EXPECT_FALSE(SchemaSystem_IsReady(nullptr));
	EXPECT_TRUE(SchemaSystem_IsReady(SchemaSystem()));
	SchemaSystem_SetModuleName(SchemaSystem(), "tool.exe");
	EXPECT_STREQ(SchemaSystem()->GetModuleName(), "tool.exe");
	EXPECT_EQ(SchemaSystem()->FindTypeScopeForModule("tool.exe"), SchemaSystem()->GlobalTypeScope());
}

TEST(SchemaRegistration, FieldTablesGiveFieldsInTableOrderWithTheirMetadata)
{
	const SchemaClassBinding* b = CTestSchemaTabled::Schema_StaticBinding();
	CTestSchemaTabled probe;
	// Must hold before the loop below indexes three fields.
	ASSERT_EQ(b->m_nFieldCount, 3);
	struct Case_t
	{
		const char* m_pszField;
		std::size_t m_nOffset;
		SchemaBuiltinKind_t m_nBuiltin;
		uint16 m_nMetadataCount;
	};
	const Case_t cases[] = {
		{"m_nCount", OffsetIn(probe, probe.m_nCount), SCHEMA_BUILTIN_INT32, 2},
		{"m_Label", OffsetIn(probe, probe.m_Label), SCHEMA_BUILTIN_STRING, 0},
		{"m_flWeight", OffsetIn(probe, probe.m_flWeight), SCHEMA_BUILTIN_FLOAT32, 1},
	};
	for (int i = 0; i < 3; ++i)
	{
		const SchemaClassFieldData_t& f = b->m_pFields[i];
		EXPECT_STREQ(f.m_pszName, cases[i].m_pszField);
		EXPECT_EQ(f.m_nOffset, int32(cases[i].m_nOffset)) << cases[i].m_pszField;
		EXPECT_EQ(f.m_pType->GetBuiltinKind(), cases[i].m_nBuiltin) << cases[i].m_pszField;
		EXPECT_EQ(f.m_nMetadataCount, cases[i].m_nMetadataCount) << cases[i].m_pszField;
	}
	// A field stores its metadata as a count and a pointer; pairing them in a set lets the same
	// search function serve fields and classes.
	const SchemaMetadataSetData_t count{b->m_pFields[0].m_nMetadataCount, b->m_pFields[0].m_pMetadata};
	EXPECT_STREQ(static_cast<const char*>(FindSchemaMetadata(count, "MPropertyDescription")), "How many");
	// Metadata values are untyped pointers, so the reader has to know the type from the entry's
	// name: text for the description, an int32 for the priority.
	EXPECT_EQ(*static_cast<const int32*>(FindSchemaMetadata(count, "MPropertySortPriority")), -2);
	// A field without metadata has a null pointer along with its count of 0.
	EXPECT_EQ(b->m_pFields[1].m_pMetadata, nullptr);
	// The rows before the first field are the class's.
	EXPECT_EQ(b->m_nMetadataCount, 2);
	EXPECT_STREQ(static_cast<const char*>(b->FindMetadata("MPropertyFriendlyName", SCHEMA_WALK_CLASS_ONLY)), "Tabled");
	EXPECT_TRUE(b->HasMetadata("MTestMarker", SCHEMA_WALK_CLASS_ONLY));
}

TEST(SchemaRegistration, TableListsAreSearchedAndWalkedInOrder)
{
	// Receives the number of lists, which is not the number of tables: a list can hold several,
	// and CountSchemaFieldTables adds them up.
	int32 lists = 0;
	const SchemaFieldTableListFn* tables = GetTestSchemaTableLists(&lists);
	EXPECT_EQ(CountSchemaFieldTables(tables, lists), 1);
	const SchemaFieldTable_t* only = GetSchemaFieldTable(tables, lists, 0);
	ASSERT_NE(only, nullptr);
	EXPECT_STREQ(only->m_pszClass, "CTestSchemaTabled");
	// With one table in total, 0 is the only valid index; one past the end and negative indexes
	// both give null.
	EXPECT_EQ(GetSchemaFieldTable(tables, lists, 1), nullptr);
	EXPECT_EQ(GetSchemaFieldTable(tables, lists, -1), nullptr);
	EXPECT_EQ(FindSchemaFieldTable(tables, lists, "CTestSchemaTabled"), only);
	// Table names match by exact case, as class names do in the scope, and a null name finds
	// nothing.
	EXPECT_EQ(FindSchemaFieldTable(tables, lists, "ctestschematabled"), nullptr);
	EXPECT_EQ(FindSchemaFieldTable(tables, lists, nullptr), nullptr);
}
