/*
 * Tests lookups through class hierarchies, the field iterator, enum lookups, the numbered vector
 * operations and the search for derived classes. Most hierarchy tests use hand-built records, so
 * that offsets and base order are known exactly, while the enum test reads a registered one.
 * ListClasses and ListFields flatten an iterator into strings that can be compared in one step.
 * The hand-built records are shared and writable: a test that installs them in a scope must clear
 * their scope pointer before it ends.
 */
#include "schema_test_records.h"

#include <gtest/gtest.h>
#include <plinth0/utlstring.h>
#include <schemasystem/schemafielditerator.h>
#include <schemasystem/schemasystem.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Hand-built records: A <- B <- C (single inheritance), plus D whose first base sits at offset 8.
const SchemaMetadataEntryData_t kMetaA[] = {{"MKind", "from A"}};
// Each entry gives name, type, offset, metadata count and metadata. Types stay null because these
// tests look at names, offsets and metadata only.
const SchemaClassFieldData_t kFieldsA[] = {{"m_nA1", nullptr, 0, 0, nullptr}, {"m_nA2", nullptr, 4, 0, nullptr}};
// Counts and arrays are given separately and must agree: here size 8, two fields, one metadata
// entry and no bases.
SchemaClassBinding g_A = {"A", 8, 2, 1, 4, 0, kFieldsA, nullptr, kMetaA, nullptr, 0x100, nullptr};

const SchemaBaseClassInfoData_t kBasesB[] = {{0, &g_A}};
SchemaClassBinding g_B = {"B", 8, 0, 0, 4, 1, nullptr, kBasesB, nullptr, nullptr, 0, nullptr};

const SchemaMetadataEntryData_t kMetaC[] = {{"MOther", "c"}};
const SchemaClassFieldData_t kFieldsC[] = {{"m_flC", nullptr, 8, 1, kMetaC}};
const SchemaBaseClassInfoData_t kBasesC[] = {{0, &g_B}};
SchemaClassBinding g_C = {"C", 12, 1, 0, 4, 1, kFieldsC, kBasesC, nullptr, nullptr, 0, nullptr};

const SchemaClassFieldData_t kFieldsE[] = {{"m_nE", nullptr, 0, 0, nullptr}};
SchemaClassBinding g_E = {"E", 4, 1, 0, 4, 0, kFieldsE, nullptr, nullptr, nullptr, 0, nullptr};
// The list order and the memory order differ on purpose: A is listed first but lies at 8, E is
// listed second and lies at 0. This separates rules about the first base from rules about offset
// 0.
const SchemaBaseClassInfoData_t kBasesD[] = {{8, &g_A}, {0, &g_E}};
SchemaClassBinding g_D = {"D", 16, 0, 0, 8, 2, nullptr, kBasesD, nullptr, nullptr, 0, nullptr};

std::vector<std::string> ListClasses(const SchemaClassBinding* binding, int order)
{
	// Goes by entries, not by fields, so classes without fields such as B appear too.
	SchemaFieldIterator it(binding, order);
	std::vector<std::string> names;
	for (int i = 0; i < it.GetEntryCount(); ++i)
		names.push_back(it.GetEntry(i).m_pClass->m_pszName);
	return names;
}

std::vector<std::string> ListFields(const SchemaClassBinding* binding, int order)
{
	std::vector<std::string> names;
	// Offsets count from the start of the outermost object: m_nA2 is at 4 in A, and A is at 8 in
	// D, which gives "m_nA2@12".
	for (SchemaFieldIterator it(binding, order); it.IsValid(); it.Next())
		names.push_back(std::string(it.GetFieldName()) + "@" + std::to_string(it.GetFieldOffset()));
	return names;
}
} // namespace

TEST(SchemaBinding, DerivationFollowsFirstBases)
{
	EXPECT_TRUE(g_C.IsDerivedFrom(&g_A));
	// A class counts as derived from itself here, unlike in FindClassesDerivedFrom.
	EXPECT_TRUE(g_C.IsDerivedFrom(&g_C));
	EXPECT_FALSE(g_A.IsDerivedFrom(&g_C));
	// The first base at offset 8: not a pointer-compatible base, yet reached through first bases.
	EXPECT_FALSE(g_D.IsDerivedFrom(&g_A));
	EXPECT_TRUE(g_D.IsDerivedFromFirstBases(&g_A));
	EXPECT_FALSE(g_D.IsDerivedFromFirstBases(&g_E)); // second base
	EXPECT_EQ(g_D.FindBaseOffset(&g_A), 8);
	EXPECT_EQ(g_D.FindBaseOffset(&g_E), 0);
	// Offset 0 is a valid answer, as for E, so an unrelated class is reported as -1.
	EXPECT_EQ(g_D.FindBaseOffset(&g_C), -1);
}

TEST(SchemaBinding, FindFieldIgnoresCaseAndAccumulatesOffsets)
{
	// No lookup below yields 77, so the checks on offset show that the call wrote it, on a miss as
	// well as on a hit.
	int32 offset = 77;
	const SchemaClassFieldData_t* f = g_C.FindField("M_NA2", SCHEMA_WALK_FIRST_BASES, &offset);
	ASSERT_NE(f, nullptr);
	EXPECT_STREQ(f->m_pszName, "m_nA2");
	// The output is the offset of the class that holds the field, not of the field. m_nA2 lies at
	// 4 within A and A at 0 within C, so the caller adds 0 + 4 to reach it.
	EXPECT_EQ(offset, 0);
	EXPECT_EQ(g_C.FindField("m_nA2", SCHEMA_WALK_CLASS_ONLY, &offset), nullptr);
	EXPECT_EQ(offset, -1);
	// Base at offset 8: the accumulated offset is the base's.
	ASSERT_NE(g_D.FindField("m_nA1", SCHEMA_WALK_FIRST_BASES, &offset), nullptr);
	EXPECT_EQ(offset, 8);
	// The second base is searched only in the all-bases mode.
	EXPECT_EQ(g_D.FindField("m_nE", SCHEMA_WALK_FIRST_BASES, &offset), nullptr);
	ASSERT_NE(g_D.FindField("m_nE", SCHEMA_WALK_ALL_BASES, &offset), nullptr);
	EXPECT_EQ(offset, 0);
}

TEST(SchemaBinding, MetadataSearchHonoursModeAndStopClass)
{
	EXPECT_EQ(g_C.FindMetadata("MKind", SCHEMA_WALK_CLASS_ONLY), nullptr);
	EXPECT_STREQ(static_cast<const char*>(g_C.FindMetadata("MKind", SCHEMA_WALK_FIRST_BASES)), "from A");
	// With C itself as the stop class, the walk does not get as far up as A, where the key is.
	EXPECT_FALSE(g_C.HasMetadata("MKind", SCHEMA_WALK_FIRST_BASES, &g_C));
	EXPECT_FALSE(g_C.HasMetadata("mkind", SCHEMA_WALK_ALL_BASES)); // exact names
	SchemaMetadataSetData_t list = {1, kMetaA};
	EXPECT_TRUE(HasSchemaMetadata(list, "MKind"));
	// A prefix of a key is not a match.
	EXPECT_EQ(FindSchemaMetadata(list, "MKin"), nullptr);
}

TEST(SchemaFieldIterator, OrdersOfTheClassList)
{
	struct Case_t
	{
		int m_nOrder;
		std::vector<std::string> m_Expected;
	};
	// On a single chain orders 1 and 2 look alike, as do 3 and 4, so D is needed below to tell 3
	// from 4. Order 9 lists derived classes first, like 1 and 2.
	const Case_t cases[] = {
		{0, {"C"}},
		{1, {"C", "B", "A"}},
		{2, {"C", "B", "A"}},
		{3, {"A", "B", "C"}},
		{4, {"A", "B", "C"}},
		{9, {"C", "B", "A"}},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(ListClasses(&g_C, c.m_nOrder), c.m_Expected) << "order " << c.m_nOrder;
	// Bases come in the order they are registered, A before E, although E has the lower offset.
	// Order 3 follows first bases only and therefore leaves E out.
	EXPECT_EQ(ListClasses(&g_D, 2), (std::vector<std::string>{"D", "A", "E"}));
	EXPECT_EQ(ListClasses(&g_D, 4), (std::vector<std::string>{"A", "E", "D"}));
	EXPECT_EQ(ListClasses(&g_D, 3), (std::vector<std::string>{"A", "D"}));
}

TEST(SchemaFieldIterator, ParentsAndOffsetsOfEntries)
{
	// In order 4 the bases precede D, which ends up at index 2. Parent indices can therefore point
	// forward, so code using them must not expect a parent to come before its bases.
	SchemaFieldIterator it(&g_D, 4);
	ASSERT_EQ(it.GetEntryCount(), 3);
	EXPECT_EQ(it.GetEntry(0).m_nOffset, 8); // A
	EXPECT_EQ(it.GetEntry(0).m_nParent, 2);
	EXPECT_EQ(it.GetEntry(1).m_nParent, 2); // E
	EXPECT_EQ(it.GetEntry(2).m_nParent, -1); // D itself
}

TEST(SchemaFieldIterator, VisitsFieldsAcrossClassesSkippingEmptyOnes)
{
	// B has no fields of its own; its base has two.
	EXPECT_EQ(ListFields(&g_B, 1), (std::vector<std::string>{"m_nA1@0", "m_nA2@4"}));
	// B has no fields and order 0 adds no bases, so the iterator is invalid from the start.
	EXPECT_EQ(ListFields(&g_B, 0), std::vector<std::string>{});
	EXPECT_EQ(ListFields(&g_C, 4), (std::vector<std::string>{"m_nA1@0", "m_nA2@4", "m_flC@8"}));
	// Fields follow the class list, not memory: m_nE at offset 0 comes after the fields of A at 8
	// and 12.
	EXPECT_EQ(ListFields(&g_D, 2), (std::vector<std::string>{"m_nA1@8", "m_nA2@12", "m_nE@0"}));

	SchemaFieldIterator it(&g_C, 0);
	ASSERT_TRUE(it.IsValid());
	CUtlString name;
	it.GetQualifiedName(name);
	EXPECT_STREQ(name.Get(), "C::m_flC");
	EXPECT_TRUE(it.HasMetadata("MOther"));
	it.Next();
	EXPECT_FALSE(it.IsValid());
	it.Next(); // past the end stays there
	EXPECT_FALSE(it.IsValid());
}

TEST(SchemaFieldIterator, DeepHierarchyLeavesInlineStorage)
{
	// Twelve classes in a chain: more entries than the inline eight.
	SchemaClassBinding chain[12] = {};
	SchemaBaseClassInfoData_t bases[12] = {};
	SchemaClassFieldData_t fields[12] = {};
	// The records point into these local arrays, so all of them must live until the list of fields
	// has been built.
	char names[12][16];
	for (int i = 0; i < 12; ++i)
	{
		std::snprintf(names[i], sizeof(names[i]), "K%d", i);
		// The field offset equals the index and each base lies at 0, so a field of class i must be
		// reported at exactly i.
		fields[i] = {names[i], nullptr, i, 0, nullptr};
		chain[i].m_pszName = names[i];
		chain[i].m_nFieldCount = 1;
		chain[i].m_pFields = &fields[i];
		// The last class, K11, gets no base and is the root that ends the walk.
		if (i + 1 < 12)
		{
			bases[i] = {0, &chain[i + 1]};
			chain[i].m_nBaseClassCount = 1;
			chain[i].m_pBaseClasses = &bases[i];
		}
	}
	// Order 3 starts at the root, so K11 comes first and K0, the class asked about, last.
	std::vector<std::string> got = ListFields(&chain[0], 3);
	ASSERT_EQ(got.size(), 12u);
	EXPECT_EQ(got.front(), "K11@11");
	EXPECT_EQ(got.back(), "K0@0");
}

TEST(SchemaEnumBinding, LookupByNameRangeAndValue)
{
	// The typed null pointer selects the enum by its type alone.
	const SchemaEnumBinding* e = Schema_EnumBinding(static_cast<ETestColor*>(nullptr));
	ASSERT_NE(e, nullptr);
	// The alias counts as an enumerator of its own, though it repeats the value 5.
	EXPECT_EQ(e->m_nEnumeratorCount, 3);
	ASSERT_NE(e->FindEnumeratorByName("green"), nullptr);
	EXPECT_EQ(e->FindEnumeratorByName("green")->m_nValue, 5);
	EXPECT_EQ(e->FindEnumeratorByName("Green"), nullptr);
	// The range form takes a begin and an end, so a name can be matched inside longer text: the
	// first five characters are "green".
	const char* text = "greenish";
	EXPECT_NE(e->FindEnumeratorByName(text, text + 5), nullptr);
	EXPECT_EQ(e->FindEnumeratorByName(text, text + 4), nullptr); // "gree" must end where the name ends
	// The first enumerator with the value wins.
	ASSERT_NE(e->FindEnumeratorByValue(5), nullptr);
	EXPECT_STREQ(e->FindEnumeratorByValue(5)->m_pszName, "green");
	EXPECT_EQ(e->FindEnumeratorByValue(6), nullptr);
	EXPECT_EQ(SchemaSystem()->GlobalTypeScope()->FindDeclaredEnum("ETestColor"), e);
}

TEST(SchemaCollection, StringVectorOperations)
{
	CUtlVector<CUtlString> v;
	v.AddToTail("a");
	v.AddToTail("b");
	v.AddToTail("c");
	// The first argument selects the operation: 0 count, 1 element address, 3 swap, 4 insert, 5
	// remove, 6 set count. For insert and remove, the last two arguments are position and number.
	EXPECT_EQ(StringVectorCollectionOps(0, &v, 0, 0), 3);
	EXPECT_EQ(StringVectorCollectionOps(1, &v, 1, 0), int64(reinterpret_cast<intptr_t>(&v[1])));
	// From a, b, c the swap gives c, b, a. Inserting two at 1 gives c, "", "", b, a; removing
	// three from 0 leaves b, a. A count of 4 then appends two elements, and a count of 1 keeps
	// only b.
	StringVectorCollectionOps(3, &v, 0, 2);
	EXPECT_STREQ(v[0].Get(), "c");
	EXPECT_STREQ(v[2].Get(), "a");
	StringVectorCollectionOps(4, &v, 1, 2);
	ASSERT_EQ(v.Count(), 5);
	EXPECT_STREQ(v[1].Get(), "");
	EXPECT_STREQ(v[3].Get(), "b");
	StringVectorCollectionOps(5, &v, 0, 3);
	ASSERT_EQ(v.Count(), 2);
	EXPECT_STREQ(v[0].Get(), "b");
	StringVectorCollectionOps(6, &v, 4, 0);
	EXPECT_EQ(v.Count(), 4);
	StringVectorCollectionOps(6, &v, 1, 0);
	ASSERT_EQ(v.Count(), 1);
	EXPECT_STREQ(v[0].Get(), "b");
	// Unknown operation numbers answer -1, above the known range and below it.
	EXPECT_EQ(StringVectorCollectionOps(7, &v, 0, 0), -1);
	EXPECT_EQ(StringVectorCollectionOps(-1, &v, 0, 0), -1);
}

TEST(SchemaCollection, IntAndFloatVectorOperations)
{
	CUtlVector<int32> v;
	for (int32 i : {10, 20, 30})
		v.AddToTail(i);
	// Operations that change the vector answer with its own address, which cannot be confused with
	// the -1 of a refusal.
	const int64 self = int64(reinterpret_cast<intptr_t>(&v));
	EXPECT_EQ(SchemaVectorAccess(0, &v, 0, 0), 3);
	EXPECT_EQ(SchemaVectorAccess(2, &v, 2, 0), int64(reinterpret_cast<intptr_t>(&v[2])));
	EXPECT_EQ(SchemaVectorAccess(3, &v, 0, 2), self);
	EXPECT_EQ(v[0], 30);
	EXPECT_EQ(v[2], 10);
	// Position 3 equals the count, so this insert appends: 30, 20, 10 and two new elements. The
	// removal from 1 below then leaves 30 and the last two.
	EXPECT_EQ(SchemaVectorAccess(4, &v, 3, 2), self);
	ASSERT_EQ(v.Count(), 5);
	EXPECT_EQ(v[2], 10);
	EXPECT_EQ(SchemaVectorAccess(5, &v, 1, 2), self);
	ASSERT_EQ(v.Count(), 3);
	EXPECT_EQ(v[0], 30);
	EXPECT_EQ(SchemaVectorAccess(6, &v, 1, 0), self);
	ASSERT_EQ(v.Count(), 1);
	EXPECT_EQ(SchemaVectorAccess(9, &v, 0, 0), -1);

	CUtlVector<float> f;
	f.AddToTail(1.5f);
	// The same function serves a vector of floats. Growing from 1 to 3 elements must keep the
	// first value.
	EXPECT_EQ(SchemaVectorAccess(6, &f, 3, 0), int64(reinterpret_cast<intptr_t>(&f)));
	EXPECT_EQ(f.Count(), 3);
	EXPECT_EQ(*reinterpret_cast<float*>(static_cast<intptr_t>(SchemaVectorAccess(1, &f, 0, 0))), 1.5f);
}

TEST(SchemaCollection, VectorOperationsOutsideTheVectorAnswerMinusOneAndChangeNothing)
{
	CUtlVector<int32> v;
	for (int32 i : {1, 2, 3})
		v.AddToTail(i);
	// The vector holds three elements, so valid indices are 0 to 2. Removing two from 2 fails
	// because only one is left there. The rows with 2147483647, the greatest int32, matter because
	// adding a position or the count to it would overflow, so a range check may not rely on such a
	// sum.
	const struct
	{
		int32 m_nOperation;
		int32 m_nA;
		int32 m_nB;
	} cases[] = {
		// element addresses
		{1, 3, 0},
		{1, -1, 0},
		{2, 1000, 0},
		// swaps
		{3, 0, 3},
		{3, -1, 0},
		{3, 2147483647, 1},
		// inserts
		{4, 4, 1},
		{4, -1, 1},
		{4, 0, -2},
		{4, 0, 2147483647},
		// removals
		{5, 2, 2},
		{5, -1, 1},
		{5, 0, -1},
		{5, 1, 2147483647},
		// counts
		{6, -1, 0},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(SchemaVectorAccess(c.m_nOperation, &v, c.m_nA, c.m_nB), -1)
			<< c.m_nOperation << " " << c.m_nA << " " << c.m_nB;
		// Asserted, since the element reads below need three elements. Checking after each row
		// ties a partial change to the row that made it.
		ASSERT_EQ(v.Count(), 3);
		EXPECT_EQ(v[0], 1);
		EXPECT_EQ(v[1], 2);
		EXPECT_EQ(v[2], 3);
	}
	// The ends of the ranges are inside.
	EXPECT_NE(SchemaVectorAccess(4, &v, 3, 0), -1);
	// Position 3, one past the last element, is allowed when nothing is removed. The full removal
	// has to come last because it empties the vector.
	EXPECT_NE(SchemaVectorAccess(5, &v, 3, 0), -1);
	EXPECT_NE(SchemaVectorAccess(5, &v, 0, 3), -1);
	EXPECT_EQ(v.Count(), 0);
}

TEST(SchemaBuiltins, CUtlStringTypeAndScopeLookup)
{
	const CSchemaType* t = GetSchemaTypeCUtlString();
	ASSERT_NE(t, nullptr);
	EXPECT_STREQ(t->GetName(), "CUtlString");
	EXPECT_EQ(t->GetSize(), 8);
	EXPECT_EQ(t, GetSchemaTypeCUtlString());
	// The name alone is not enough: a size of 16 does not match the 8 of the built-in, so the
	// lookup misses.
	EXPECT_EQ(SchemaSystem()->GlobalTypeScope()->FindBuiltinType("CUtlString", 16, 8), nullptr);
	EXPECT_EQ(SchemaSystem()->GlobalTypeScope()->FindBuiltinType("int32", 4, 4),
		GetSchemaBuiltinType(SCHEMA_BUILTIN_INT32));
	// All eight bytes differ, so a short or shifted copy would show.
	uint64 a = 0, b = 0x1122334455667788ull;
	CopyEightBytes(&a, &b);
	EXPECT_EQ(a, b);
}

TEST(SchemaSystemTypeScope, FindsEveryClassDerivedFromABase)
{
	// The records are installed out of order, some before their bases, yet the expected lists
	// below are in name order.
	CSchemaSystemTypeScope scope("test scope");
	for (SchemaClassBinding* binding : {&g_D, &g_C, &g_A, &g_E, &g_B})
		ASSERT_TRUE(scope.InstallClass(binding));
	const struct
	{
		const SchemaClassBinding* m_pBase;
		std::vector<std::string> m_Derived;
	} cases[] = {
	    {&g_A, {"B", "C", "D"}}, // directly, further up, and as a base that is not the first
	    {&g_B, {"C"}},           {&g_E, {"D"}}, {&g_C, {}}, {nullptr, {}},
	};
	for (const auto& test : cases)
	{
		CUtlVector<const SchemaClassBinding*> found;
		// The base itself is not part of the result: A yields B, C and D. A null base yields an
		// empty list.
		scope.FindClassesDerivedFrom(test.m_pBase, found);
		std::vector<std::string> names;
		for (int i = 0; i < found.Count(); ++i)
			names.push_back(found[i]->m_pszName);
		EXPECT_EQ(names, test.m_Derived) << (test.m_pBase ? test.m_pBase->m_pszName : "null");
	}
	// The records outlive this scope: leave them as the other tests know them.
	for (SchemaClassBinding* binding : {&g_D, &g_C, &g_A, &g_E, &g_B})
		binding->m_pTypeScope = nullptr;
}
