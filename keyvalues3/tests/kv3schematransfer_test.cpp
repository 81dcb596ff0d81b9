/*
 * Saves schema-bound objects to KeyValues3 trees and loads them back, checking the text layout,
 * defaults, polymorphic pointers and exact error messages. A round trip runs from SaveKV3Object
 * through ToText and ParseText to LoadKV3ObjectInPlace on a second object. The two text helpers
 * raise their own test failures, so callers can chain them, while LoadError expects the load to
 * fail and returns its message. Load errors carry the path of the failing member, and loading goes
 * on with the remaining members after one fails. The record classes used here are not declared in
 * these tests but come from the included header.
 */
#include "transfer_test_records.h"

#include <gtest/gtest.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3schematransfer.h>

#include <string>

namespace
{
KeyValues3 ParseText(const char* text)
{
	KeyValues3 value;
	CUtlString error;
	// EXPECT is used because the fatal ASSERT macros only work in functions returning void. After
	// a parse error the test goes on with whatever the tree holds.
	EXPECT_TRUE(LoadKV3Text_NoHeader(&value, &error, text)) << error.Get();
	return value;
}

std::string ToText(const KeyValues3& value)
{
	CUtlString text, error;
	EXPECT_TRUE(SaveKV3Text_NoHeader(&value, &error, &text)) << error.Get();
	std::string s = text.Get();
	// Trailing newlines are dropped so that expected strings can end at the closing brace.
	while (!s.empty() && s.back() == '\n')
		s.pop_back();
	return s;
}

// Returns the error text of a load that must fail. The object stays with the caller and may be
// partly filled.
template <class T>
std::string LoadError(const char* text, T* object)
{
	KeyValues3 tree = ParseText(text);
	CUtlString error;
	EXPECT_FALSE(LoadKV3ObjectInPlace(&tree, object, &error));
	return error.Get();
}
} // namespace

TEST(KV3SchemaTransfer, PlainClassSavesInTheWriterLayout)
{
	CXferInner inner;
	inner.m_nCount = -4;
	inner.m_flScale = 0.25f;
	inner.m_Name = "ab";
	KeyValues3 tree;
	ASSERT_TRUE(SaveKV3Object(&inner, &tree));
	// Members are written one to a line with a tab, in the order count, scale, name.
	EXPECT_EQ(ToText(tree), "{\n\tm_nCount = -4\n\tm_flScale = 0.25\n\tm_Name = \"ab\"\n}");
	// The text does not show the number's width, so the subtype is checked on the tree.
	EXPECT_EQ(tree.FindMemberNoHint("m_nCount")->GetSubType(), KV3_SUBTYPE_INT32);
	EXPECT_EQ(tree.FindMemberNoHint("m_flScale")->GetSubType(), KV3_SUBTYPE_FLOAT32);
}

TEST(KV3SchemaTransfer, NestedArraysAndEnumsRoundTripThroughText)
{
	CXferPlain out;
	out.m_bEnabled = true;
	out.m_nValue = 123456;
	out.m_Label = "multi\nline";
	out.m_nMode = XFER_MODE_AUTO;
	out.m_Inner.m_nCount = 9;
	out.m_Inner.m_Name = "inner";
	// The first element keeps its constructor values, which is why its m_nCount is expected to be
	// 3 after loading.
	out.m_List.AddToTail();
	out.m_List.AddToTail();
	out.m_List[1].m_flScale = -2.5f;
	out.m_List[1].m_Name = "second";
	out.m_Tags.AddToTail("x");
	out.m_Tags.AddToTail("y z");
	out.m_Vec[0] = 1.0f;
	out.m_Vec[2] = -0.5f;
	// 200 is above 127, so reading the byte as signed would give a different number.
	out.m_nByte = 200;

	KeyValues3 tree;
	ASSERT_TRUE(SaveKV3Object(&out, &tree));
	// The enum is stored by the name of its enumerator, not by its number.
	EXPECT_STREQ(tree.GetMemberString("m_nMode"), "auto");
	const std::string text = ToText(tree);
	KeyValues3 parsed = ParseText(text.c_str());

	CXferPlain in;
	CUtlString error;
	ASSERT_TRUE(LoadKV3ObjectInPlace(&parsed, &in, &error)) << error.Get();
	EXPECT_TRUE(in.m_bEnabled);
	EXPECT_EQ(in.m_nValue, 123456);
	EXPECT_STREQ(in.m_Label.Get(), "multi\nline");
	EXPECT_EQ(in.m_nMode, XFER_MODE_AUTO);
	EXPECT_EQ(in.m_Inner.m_nCount, 9);
	EXPECT_STREQ(in.m_Inner.m_Name.Get(), "inner");
	ASSERT_EQ(in.m_List.Count(), 2);
	EXPECT_EQ(in.m_List[0].m_nCount, 3);
	EXPECT_FLOAT_EQ(in.m_List[1].m_flScale, -2.5f);
	EXPECT_STREQ(in.m_List[1].m_Name.Get(), "second");
	ASSERT_EQ(in.m_Tags.Count(), 2);
	EXPECT_STREQ(in.m_Tags[1].Get(), "y z");
	EXPECT_EQ(in.m_Vec[0], 1.0f);
	EXPECT_EQ(in.m_Vec[1], 0.0f);
	EXPECT_EQ(in.m_Vec[2], -0.5f);
	EXPECT_EQ(in.m_nByte, 200);

	// Saving what was loaded gives the same text again.
	KeyValues3 again;
	ASSERT_TRUE(SaveKV3Object(&in, &again));
	EXPECT_EQ(ToText(again), text);
}

TEST(KV3SchemaTransfer, MissingMembersTakeTheClassDefaults)
{
	CXferPlain object;
	// The object is filled with other values first, so the checks can tell members that were reset
	// from members left alone. m_nCount must go from 50 to 3 even though its parent m_Inner is
	// present in the text.
	object.m_Inner.m_nCount = 50;
	object.m_Inner.m_flScale = 9.0f;
	object.m_nValue = 77;
	object.m_Tags.AddToTail("stale");
	KeyValues3 tree = ParseText("{ m_Inner = { m_Name = \"kept\" } }");
	ASSERT_TRUE(LoadKV3ObjectInPlace(&tree, &object));
	EXPECT_EQ(object.m_Inner.m_nCount, 3); // constructor value of CXferInner
	EXPECT_FLOAT_EQ(object.m_Inner.m_flScale, 1.5f);
	EXPECT_STREQ(object.m_Inner.m_Name.Get(), "kept");
	EXPECT_EQ(object.m_nValue, 0);
	EXPECT_EQ(object.m_Tags.Count(), 0);
}

TEST(KV3SchemaTransfer, PolymorphicPointersKeepTheirClasses)
{
	CXferScene scene;
	CXferBox* box = new CXferBox;
	box->m_nId = 4;
	box->m_Tag = "crate";
	// Only the second side is set. The first one must come back as 1, so array elements are
	// checked separately.
	box->m_nSides[1] = 6;
	scene.m_pMain = box;
	CXferCircle* circle = new CXferCircle;
	circle->m_nId = 5;
	circle->m_flRadius = 0.5f;
	scene.m_Shapes.AddToTail(circle);
	// A null entry must keep its place in the array: the loaded list has two elements, the second
	// one null.
	scene.m_Shapes.AddToTail(nullptr);

	KeyValues3 tree;
	ASSERT_TRUE(SaveKV3Object(&scene, &tree));
	KeyValues3* main = tree.FindMemberNoHint("m_pMain");
	ASSERT_NE(main, nullptr);
	// The stored name is that of the object itself, not of the pointer's declared type.
	EXPECT_STREQ(main->GetMemberString("_class"), "CXferBox");
	EXPECT_STREQ(main->GetMemberString("m_Tag"), "crate");
	KeyValues3 parsed = ParseText(ToText(tree).c_str());

	CXferScene loaded;
	CUtlString error;
	ASSERT_TRUE(LoadKV3ObjectInPlace(&parsed, &loaded, &error)) << error.Get();
	ASSERT_NE(loaded.m_pMain, nullptr);
	// Kind() gives 2 for a box and 1 for a circle. The fatal check comes before the static_cast,
	// which would be undefined on an object of another class.
	ASSERT_EQ(loaded.m_pMain->Kind(), 2);
	const CXferBox* loadedBox = static_cast<const CXferBox*>(loaded.m_pMain);
	EXPECT_EQ(loadedBox->m_nId, 4);
	EXPECT_STREQ(loadedBox->m_Tag.Get(), "crate");
	EXPECT_EQ(loadedBox->m_nSides[0], 1);
	EXPECT_EQ(loadedBox->m_nSides[1], 6);
	ASSERT_EQ(loaded.m_Shapes.Count(), 2);
	ASSERT_NE(loaded.m_Shapes[0], nullptr);
	EXPECT_EQ(loaded.m_Shapes[0]->Kind(), 1);
	EXPECT_FLOAT_EQ(static_cast<CXferCircle*>(loaded.m_Shapes[0])->m_flRadius, 0.5f);
	EXPECT_EQ(loaded.m_Shapes[1], nullptr);

	// Loading again into the same object replaces the pointees instead of leaking them.
	ASSERT_TRUE(LoadKV3ObjectInPlace(&parsed, &loaded, &error));
	EXPECT_EQ(loaded.m_pMain->Kind(), 2);
}

TEST(KV3SchemaTransfer, FailingInputsReportWithTheMemberPath)
{
	struct Case_t
	{
		const char* m_pszText;
		const char* m_pszError;
	};
	// Each line of an error is the member path, a colon and the message, and array indices appear
	// as in m_List[1]. The last case shows two failures joined by a newline in one text. The cut
	// values follow the low bits: 4294967296 is 2^32 and gives 0, and 300 gives 44.
	const Case_t plainCases[] = {
		{"{ m_Inner = \"oops\" }", "m_Inner: Class data is a 'string', not a table"},
		{"{ m_List = [ {}, { m_nCount = 2.5 } ] }",
			"m_List[1].m_nCount: Cast of 2.5 loses value information (returning 2)"},
		{"{ m_nValue = 4294967296 }", "m_nValue: Cast of 4294967296 loses value information (returning 0)"},
		{"{ m_nValue = {} }", "m_nValue: Unsupported KV3 basic type 'table' (9)!"},
		{"{ m_nMode = \"sideways\" }", "m_nMode: Unknown enumerator 'sideways' for enum 'EXferMode'"},
		{"{ m_nByte = 300 }", "m_nByte: Cast of 300 loses value information (returning 44)"},
		{"{ m_Inner = { m_nCount = 1 m_flScale = 2 } m_nValue = 1.5 m_Tags = 3 }",
			"m_nValue: Cast of 1.5 loses value information (returning 1)\n"
			"m_Tags: Expected an array, found a 'int'"},
	};
	for (const Case_t& c : plainCases)
	{
		// A new object for each case, so nothing loaded by one case reaches the next.
		CXferPlain object;
		EXPECT_EQ(LoadError(c.m_pszText, &object), c.m_pszError) << c.m_pszText;
	}
	// An unknown class name and a known class that cannot be created, such as CXferShape, give the
	// same kind of message. CXferInner can be created, but it is refused because it does not
	// derive from the pointer's class. In the last case the object is created and the error lies
	// in one of its members, so the path goes one step deeper.
	const Case_t sceneCases[] = {
		{"{ m_pMain = { m_nId = 1 } }", "m_pMain: Tried to load a polymorphic pointer with no '_class' key"},
		{"{ m_Shapes = [ { _class = \"CNoSuchShape\" } ] }",
			"m_Shapes[0]: Failed to allocate an instance of class 'CNoSuchShape'"},
		{"{ m_pMain = { _class = \"CXferShape\" } }", "m_pMain: Failed to allocate an instance of class 'CXferShape'"},
		{"{ m_pMain = { _class = \"CXferInner\" } }", "m_pMain: Class 'CXferInner' is not derived from 'CXferShape'"},
		{"{ m_pMain = { _class = \"CXferCircle\" m_flRadius = \"wide\" } }",
			"m_pMain.m_flRadius: Unable to parse \"wide\" as float32"},
	};
	for (const Case_t& c : sceneCases)
	{
		CXferScene scene;
		EXPECT_EQ(LoadError(c.m_pszText, &scene), c.m_pszError) << c.m_pszText;
	}
}

TEST(KV3SchemaTransfer, FailedMemberKeepsItsDefaultAndTheRestLoads)
{
	CXferPlain object;
	KeyValues3 tree = ParseText("{ m_Inner = \"oops\" m_nValue = 12 }");
	// A false result does not mean the object is untouched: m_nValue is still loaded after m_Inner
	// has failed.
	EXPECT_FALSE(LoadKV3ObjectInPlace(&tree, &object));
	EXPECT_EQ(object.m_Inner.m_nCount, 3);
	EXPECT_EQ(object.m_nValue, 12);
}

TEST(KV3SchemaTransfer, DepthLimitStopsAtSixtyFour)
{
	// Root at depth 1; the chain member of level k sits at depth k + 1.
	std::string balanced;
	// Writes levels 0 to 63 inside one another. Level 63 lies at depth 64, so it is the first
	// value to be refused.
	for (int level = 0; level < 64; ++level)
		balanced += "{ _class = \"CXferChain\" m_nLevel = " + std::to_string(level) + " m_pNext = ";
	balanced += "null";
	for (int level = 0; level < 64; ++level)
		balanced += " }";
	KeyValues3 tree;
	CUtlString parseError;
	ASSERT_TRUE(LoadKV3Text_NoHeader(&tree, &parseError, balanced.c_str())) << parseError.Get();
	CXferChain root;
	CUtlString error;
	EXPECT_FALSE(LoadKV3ObjectInPlace(&tree, &root, &error));
	std::string expectedPath;
	// Getting from level 0 to level 63 takes 63 pointers, so the path holds m_pNext 63 times,
	// joined by dots.
	for (int level = 0; level < 63; ++level)
		expectedPath += level == 0 ? "m_pNext" : ".m_pNext";
	EXPECT_EQ(std::string(error.Get()), expectedPath + ": Stack depth limit hit (64)");
	// Levels 0 to 62 loaded (depths 1 to 63); the value at depth 64 became an empty object.
	const CXferChain* node = &root;
	int count = 0;
	while (node->m_pNext)
	{
		node = node->m_pNext;
		++count;
	}
	// The 63 steps reach the refused object as well: it exists, but its level reads 0 instead of
	// the 63 in the text.
	EXPECT_EQ(count, 63);
	EXPECT_EQ(node->m_nLevel, 0); // refused: members not loaded
	int parentLevel = 0;
	node = &root;
	// Stops at the last node but one, which is the deepest one whose members were loaded.
	while (node->m_pNext && node->m_pNext->m_pNext)
		node = node->m_pNext;
	parentLevel = node->m_nLevel;
	EXPECT_EQ(parentLevel, 62);
}

TEST(KV3SchemaTransfer, LoadObjectCreatesOrFails)
{
	KeyValues3 good = ParseText("{ m_nCount = 8 }");
	void* made = LoadKV3Object(&good, CXferInner::Schema_StaticBinding());
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(static_cast<CXferInner*>(made)->m_nCount, 8);
	// The instance comes back as a bare void pointer that the caller must release, through the
	// same binding that created it.
	CXferInner::Schema_StaticBinding()->DestroyInstance(made);

	KeyValues3 bad = ParseText("{ m_nCount = [] }");
	CUtlString error;
	// A failed load returns null, so the caller has nothing to destroy.
	EXPECT_EQ(LoadKV3Object(&bad, CXferInner::Schema_StaticBinding(), nullptr, 0, &error), nullptr);
	EXPECT_STREQ(error.Get(), "m_nCount: Unsupported KV3 basic type 'array' (8)!");
	// The tree is fine this time, but the class cannot be created. The message names no class,
	// unlike the one for polymorphic pointers, and it replaces the text left in error by the call
	// before.
	EXPECT_EQ(LoadKV3Object(&good, CXferShape::Schema_StaticBinding(), nullptr, 0, &error), nullptr);
	EXPECT_STREQ(error.Get(), "Failed to allocate an instance of a class");
}

// A class a stored record names may be one its binding cannot allocate (here aligned past 16 bytes): loading such a
// record, or an object of that class, reports the allocation failure and goes on instead of ending the process.
TEST(KV3SchemaTransfer, ClassItsBindingCannotAllocateIsReportedNotFatal)
{
	// The class that cannot be allocated comes first, so the second element shows whether loading
	// went on.
	KeyValues3 tree = ParseText("{ m_Nodes = [ { _class = \"CXferWide\" m_nId = 3 }, { _class = \"CXferLamp\" m_nId = 4 } ] }");
	CXferNodeList list;
	CUtlString error;
	EXPECT_FALSE(LoadKV3ObjectInPlace(&tree, &list, &error));
	EXPECT_STREQ(error.Get(), "m_Nodes[0]: Failed to allocate an instance of class 'CXferWide'");
	// The failed element stays in the list as null, so the other elements keep their stored
	// indices.
	ASSERT_EQ(list.m_Nodes.Count(), 2);
	EXPECT_EQ(list.m_Nodes[0], nullptr);
	ASSERT_NE(list.m_Nodes[1], nullptr);
	EXPECT_EQ(list.m_Nodes[1]->m_nId, 4);

	KeyValues3 record = ParseText("{ m_nLanes = 4 }");
	EXPECT_EQ(LoadKV3Object(&record, CXferWide::Schema_StaticBinding(), nullptr, 0, &error), nullptr);
	EXPECT_STREQ(error.Get(), "Failed to allocate an instance of a class");
	// With no instance there are no default values either, so callers must be ready for null.
	EXPECT_EQ(GetSchemaClassDefaults(CXferWide::Schema_StaticBinding()), nullptr);
}

TEST(KV3SchemaTransfer, SaveFailureLeavesANullRoot)
{
	// 64 levels of chain: the save hits the depth limit and the whole root is reset.
	CXferChain root;
	CXferChain* tail = &root;
	// Adds 70 nodes below the root, which makes 71 nested objects, more than the limit allows.
	for (int i = 0; i < 70; ++i)
	{
		tail->m_pNext = new CXferChain;
		tail = tail->m_pNext;
	}
	KeyValues3 tree;
	CUtlString error;
	EXPECT_FALSE(SaveKV3Object(&root, &tree, &error));
	// The whole tree is reset, including the levels above the limit, so a caller never gets a
	// partly saved object.
	EXPECT_TRUE(tree.IsNull());
	EXPECT_STREQ(error.Get(), "Stack depth limit hit (64)"); // the save side keeps no member path
}

TEST(KV3SchemaTransfer, UnregisteredClassLoadsAsTheBaseNamedFallback)
{
	KeyValues3 tree = ParseText("{ m_Nodes = [ { _class = \"CXferLamp\" m_nId = 1 m_flPower = 2.0 }, "
								"{ _class = \"CXferFromElsewhere\" m_nId = 7 m_Extra = 3 } ] }");
	CXferNodeList list;
	CUtlString error;
	ASSERT_TRUE(LoadKV3ObjectInPlace(&tree, &list, &error)) << error.Get();
	ASSERT_EQ(list.m_Nodes.Count(), 2);
	EXPECT_STREQ(list.m_Nodes[0]->Schema_GetBinding()->m_pszName, "CXferLamp");
	EXPECT_STREQ(list.m_Nodes[1]->Schema_GetBinding()->m_pszName, "CXferStandIn");
	EXPECT_EQ(list.m_Nodes[1]->m_nId, 7);

	// The flag starts as the opposite of the first expected answer. The expected answers then go
	// false, true, false, so each call has to write it.
	bool fallback = true;
	EXPECT_EQ(ResolveKV3PolymorphicClass(CXferNode::Schema_StaticBinding(), "CXferLamp", &fallback),
		CXferLamp::Schema_StaticBinding());
	EXPECT_FALSE(fallback);
	EXPECT_EQ(ResolveKV3PolymorphicClass(CXferNode::Schema_StaticBinding(), "CNope", &fallback),
		CXferStandIn::Schema_StaticBinding());
	EXPECT_TRUE(fallback);
	// A base without the metadata has no stand-in.
	EXPECT_EQ(ResolveKV3PolymorphicClass(CXferShape::Schema_StaticBinding(), "CNope", &fallback), nullptr);
	// A false flag alone does not mean that the named class was found. Here the result is null as
	// well, so callers must check the pointer.
	EXPECT_FALSE(fallback);
}
