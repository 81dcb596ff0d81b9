/*
 * Tests atomic types, the listing of declared classes and enums, and what the registration macros
 * leave in the records. The atomic type tests that declare new types do so in a local
 * CSchemaSystemTypeScope, so their names stay out of the global scope. The other tests read the
 * records registered in schema_test_records.cpp through their static bindings or the global scope,
 * and depend on the exact names, modules and metadata given there.
 */
#include "schema_test_records.h"

#include <gtest/gtest.h>
#include <schemasystem/schemafielditerator.h>
#include <schemasystem/schemasystem.h>

#include <cstring>

namespace
{
// The key has no value, so a test can ask only whether it is present.
const SchemaMetadataEntryData_t kPlainStringMeta[] = {{"MAtomicTransfersAsPlainString", nullptr}};
}

TEST(SchemaAtomicTypes, SameNameAndArgumentsDeclareOneType)
{
	CSchemaSystemTypeScope scope("atomic test");
	const CSchemaType* f32 = GetSchemaBuiltinType(SCHEMA_BUILTIN_FLOAT32);
	const CSchemaType* i32 = GetSchemaBuiltinType(SCHEMA_BUILTIN_INT32);

	SchemaAtomicDecl_t optFloat;
	optFloat.m_pszName = "CTestOptional";
	optFloat.m_nSize = 8;
	optFloat.m_nAlignment = 4;
	optFloat.m_nKind = SCHEMA_ATOMIC_T;
	optFloat.m_nRole = SCHEMA_ATOMIC_ROLE_OPTIONAL;
	optFloat.m_pArgument = f32;
	const CSchemaType* a = scope.DeclareAtomicType(optFloat);
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(a->GetCategory(), SCHEMA_TYPE_ATOMIC);
	EXPECT_STREQ(a->GetName(), "CTestOptional");
	EXPECT_EQ(a->GetAtomicKind(), SCHEMA_ATOMIC_T);
	EXPECT_EQ(a->GetAtomicRole(), SCHEMA_ATOMIC_ROLE_OPTIONAL);
	EXPECT_EQ(a->GetTypeArgumentCount(), 1);
	EXPECT_EQ(a->GetTypeArgument(0), f32);
	// An index past the last argument gives null, so callers may probe without asking for the
	// count first.
	EXPECT_EQ(a->GetTypeArgument(1), nullptr);
	EXPECT_EQ(a->GetSize(), 8);

	// The same declaration again is the same type; another argument is another type of the same name.
	EXPECT_EQ(scope.DeclareAtomicType(optFloat), a);
	// Copying the declaration and changing one member leaves the argument as the only thing that
	// can tell the two types apart.
	SchemaAtomicDecl_t optInt = optFloat;
	optInt.m_pArgument = i32;
	const CSchemaType* b = scope.DeclareAtomicType(optInt);
	ASSERT_NE(b, nullptr);
	EXPECT_NE(b, a);
	EXPECT_EQ(b->GetTypeArgument(0), i32);

	// Lookup by name gives the first declaration.
	EXPECT_EQ(scope.FindAtomicType("CTestOptional"), a);
	// Names are compared with case, unlike field names in FindField, and a null name is a plain
	// miss.
	EXPECT_EQ(scope.FindAtomicType("ctestoptional"), nullptr);
	EXPECT_EQ(scope.FindAtomicType(nullptr), nullptr);

	// No name is set, and the scope refuses such a declaration with null.
	SchemaAtomicDecl_t unnamed;
	EXPECT_EQ(scope.DeclareAtomicType(unnamed), nullptr);
}

TEST(SchemaAtomicTypes, KindsCarryTheirArgumentsAndMetadata)
{
	CSchemaSystemTypeScope scope("atomic kinds");
	const CSchemaType* str = GetSchemaBuiltinType(SCHEMA_BUILTIN_STRING);
	const CSchemaType* f32 = GetSchemaBuiltinType(SCHEMA_BUILTIN_FLOAT32);

	SchemaAtomicDecl_t map;
	map.m_pszName = "CTestMap";
	map.m_nKind = SCHEMA_ATOMIC_TT;
	map.m_pArgument = str;
	map.m_pSecondArgument = f32;
	const CSchemaType* m = scope.DeclareAtomicType(map);
	EXPECT_EQ(m->GetTypeArgumentCount(), 2);
	EXPECT_EQ(m->GetTypeArgument(0), str);
	EXPECT_EQ(m->GetTypeArgument(1), f32);

	SchemaAtomicDecl_t scope3;
	scope3.m_pszName = "CTestSubclassName";
	scope3.m_nKind = SCHEMA_ATOMIC_I;
	scope3.m_nRole = SCHEMA_ATOMIC_ROLE_SUBCLASS_NAME;
	scope3.m_nIntArgument = 3;
	// A type argument given to an integer-argument atomic is not part of it.
	scope3.m_pArgument = f32;
	const CSchemaType* s3 = scope.DeclareAtomicType(scope3);
	EXPECT_EQ(s3->GetAtomicIntArgument(), 3);
	EXPECT_EQ(s3->GetTypeArgumentCount(), 0);
	// The integer argument is part of a type's identity: 3 and 4 under one name give two types.
	scope3.m_nIntArgument = 4;
	const CSchemaType* s4 = scope.DeclareAtomicType(scope3);
	EXPECT_NE(s3, s4);
	EXPECT_EQ(s4->GetAtomicIntArgument(), 4);

	SchemaAtomicDecl_t plain;
	plain.m_pszName = "CTestName";
	plain.m_pMetadata = kPlainStringMeta;
	plain.m_nMetadataCount = 1;
	const CSchemaType* p = scope.DeclareAtomicType(plain);
	EXPECT_TRUE(p->HasMetadata("MAtomicTransfersAsPlainString"));
	EXPECT_FALSE(p->HasMetadata("MPropertyCustomEditor"));
	EXPECT_EQ(p->GetMetadataCount(), 1);
	EXPECT_NE(p->GetMetadata(), kPlainStringMeta); // copied

	// The built-in string answers to the atomic name it has elsewhere.
	EXPECT_EQ(scope.FindAtomicType("CUtlString"), str);
}

TEST(SchemaAtomicTypes, VectorCollectionsReadAsAtomicCollections)
{
	const SchemaClassBinding* b = CTestSchemaDerived::Schema_StaticBinding();
	// The offset output is optional, and null is passed as only the field's type matters here.
	const CSchemaType* tags = b->FindField("m_Tags", SCHEMA_WALK_CLASS_ONLY, nullptr)->m_pType;
	EXPECT_TRUE(tags->IsAtomic());
	EXPECT_EQ(tags->GetAtomicKind(), SCHEMA_ATOMIC_COLLECTION_OF_T);
	EXPECT_EQ(tags->GetTypeArgument(0), GetSchemaTypeCUtlString());
	// m_Small is a fixed array, int16[3]. It is neither an atomic nor does it report its element
	// as a type argument, in contrast to the vector above.
	const CSchemaType* small = b->FindField("m_Small", SCHEMA_WALK_CLASS_ONLY, nullptr)->m_pType;
	EXPECT_FALSE(small->IsAtomic());
	EXPECT_EQ(small->GetTypeArgumentCount(), 0);
}

TEST(SchemaSystemTypeScope, WalksEveryDeclaredClassAndEnumInNameOrder)
{
	CUtlVector<const SchemaClassBinding*> classes;
	SchemaSystem()->GlobalTypeScope()->GetDeclaredClasses(classes);
	EXPECT_EQ(classes.Count(), SchemaSystem()->GlobalTypeScope()->GetClassCount());
	bool sawDerived = false;
	for (int i = 0; i < classes.Count(); ++i)
	{
		if (classes[i] == CTestSchemaDerived::Schema_StaticBinding())
			sawDerived = true;
		if (i > 0)
		{
			// Strictly less, so the check rules out two neighbours with the same name as well as a
			// wrong order.
			EXPECT_LT(std::strcmp(classes[i - 1]->m_pszName, classes[i]->m_pszName), 0);
		}
	}
	EXPECT_TRUE(sawDerived);

	CUtlVector<const SchemaEnumBinding*> enums;
	SchemaSystem()->GlobalTypeScope()->GetDeclaredEnums(enums);
	// The global scope holds whatever else the program registers, so the test looks for its two
	// enums by name and does not expect a fixed count.
	bool sawColor = false, sawFlags = false;
	for (const SchemaEnumBinding* e : enums)
	{
		sawColor |= std::strcmp(e->m_pszName, "ETestColor") == 0;
		sawFlags |= std::strcmp(e->m_pszName, "ETestFlags") == 0;
	}
	EXPECT_TRUE(sawColor);
	EXPECT_TRUE(sawFlags);
}

TEST(SchemaRegistration, ModuleNamesFlagsAndEnumMetadata)
{
	// A class names its module when it gives one, else the scope it lives in.
	EXPECT_STREQ(CTestSchemaDerived::Schema_StaticBinding()->GetModuleName(), "test_module");
	EXPECT_STREQ(CTestSchemaBase::Schema_StaticBinding()->GetModuleName(),
		SchemaSystem()->GlobalTypeScope()->GetScopeName());

	// Classes with virtual functions carry the polymorphic flag; plain records do not.
	EXPECT_NE(CTestSchemaMixed::Schema_StaticBinding()->m_nFlags & SCHEMA_CF_POLYMORPHIC, 0);
	EXPECT_NE(CTestSchemaVirtualPart::Schema_StaticBinding()->m_nFlags & SCHEMA_CF_POLYMORPHIC, 0);
	EXPECT_EQ(CTestSchemaPlainPart::Schema_StaticBinding()->m_nFlags & SCHEMA_CF_POLYMORPHIC, 0);
	// The flag does not change what may be allocated.
	EXPECT_TRUE(CTestSchemaMixed::Schema_StaticBinding()->AllowsAllocation());

	const SchemaEnumBinding* flags = SchemaSystem()->GlobalTypeScope()->FindDeclaredEnum("ETestFlags");
	ASSERT_NE(flags, nullptr);
	EXPECT_TRUE(flags->IsFlagsEnum());
	EXPECT_TRUE(HasSchemaMetadata(flags->GetMetadataSet(), "MEnumFlagsWithOverlappingBits"));
	const SchemaEnumBinding* color = SchemaSystem()->GlobalTypeScope()->FindDeclaredEnum("ETestColor");
	ASSERT_NE(color, nullptr);
	EXPECT_FALSE(color->IsFlagsEnum());
	// The metadata in this enum's registration belongs to the enumerator "green" and does not
	// count as the enum's own.
	EXPECT_EQ(color->GetMetadataSet().m_nCount, 0);
}

TEST(SchemaRegistration, FieldsWithAGivenType)
{
	const SchemaClassBinding* b = CTestSchemaDerived::Schema_StaticBinding();
	const SchemaClassFieldData_t* f = b->FindField("m_Tint", SCHEMA_WALK_CLASS_ONLY, nullptr);
	ASSERT_NE(f, nullptr);
	// Comparing pointers is enough, because declaring "Color" again returns the registered type.
	// The member itself is uint8[4], the same 4 bytes the atomic declares as its size.
	EXPECT_EQ(f->m_pType, GetTestColorAtomic());
	EXPECT_STREQ(f->m_pType->GetName(), "Color");
	CTestSchemaDerived probe;
	// Measured on a live object from the start of the derived class, so the expected offset
	// includes the inherited part and any padding.
	EXPECT_EQ(f->m_nOffset, int32(reinterpret_cast<const char*>(&probe.m_Tint) - reinterpret_cast<const char*>(&probe)));
}

TEST(SchemaMetadata, KeysWithoutValueAreFoundThroughBases)
{
	// A key's presence is its meaning when it carries no value.
	const SchemaClassBinding* derived = CTestSchemaDerived::Schema_StaticBinding();
	EXPECT_TRUE(derived->HasMetadata("MTestMarker", SCHEMA_WALK_ALL_BASES));
	EXPECT_FALSE(derived->HasMetadata("MTestMarker", SCHEMA_WALK_CLASS_ONLY));
	// A null result is ambiguous here: the key exists on the base but has no value. Use
	// HasMetadata or FindMetadataEntry to tell that from a missing key.
	EXPECT_EQ(derived->FindMetadata("MTestMarker", SCHEMA_WALK_ALL_BASES), nullptr);
	const SchemaMetadataEntryData_t* entry = derived->FindMetadataEntry("MTestMarker", SCHEMA_WALK_ALL_BASES);
	ASSERT_NE(entry, nullptr);
	EXPECT_STREQ(entry->m_pszName, "MTestMarker");

	// Order 0 lists the class alone, so the first field is m_bFlag and not m_nBaseValue of the
	// base.
	SchemaFieldIterator it(derived, 0);
	ASSERT_TRUE(it.IsValid());
	EXPECT_STREQ(it.GetFieldName(), "m_bFlag");
	EXPECT_TRUE(it.HasMetadata("MTestFieldMarker"));
	// "MTag" sits on m_Name, the next field, so it must not show up while the iterator stands on
	// m_bFlag.
	EXPECT_FALSE(it.HasMetadata("MTag"));
}
