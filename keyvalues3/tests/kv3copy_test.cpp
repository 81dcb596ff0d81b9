// Copy, move, merges, equality, text forms, contexts and the tree walker.
#include <keyvalues3/kv3array.h>
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3table.h>

#include <plinth0/bufferstring.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include "kv3logcapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
KeyValues3 Parse(const char* text)
{
	KeyValues3 v;
	CUtlString error;
	EXPECT_TRUE(LoadKV3Text_NoHeader(&v, &error, text)) << error.Get();
	return v;
}
// Steps separated by '/', a number naming an array element, anything else a member; the empty path is the root.
KeyValues3* KV3OverlapPathFind(KeyValues3* root, const std::string& path)
{
	KeyValues3* value = root;
	for (size_t at = 0; value && at < path.size();)
	{
		size_t next = path.find('/', at);
		if (next == std::string::npos)
			next = path.size();
		const std::string step = path.substr(at, next - at);
		value = step[0] >= '0' && step[0] <= '9' ? value->GetArrayElement(std::stoi(step))
												 : value->FindMemberNoHint(step.c_str());
		at = next + 1;
	}
	return value;
}
} // namespace

TEST(KV3Equality, NumbersAndTolerance)
{
	KeyValues3 a, b;
	a.SetInt64(5);
	b.SetUInt64(5);
	EXPECT_TRUE(a.IsEqual(b));
	b.SetDouble(5.0);
	EXPECT_FALSE(a.IsEqual(b));
	struct Case
	{
		double x, y;
		bool equal;
	} cases[] = {
		{1.0, 1.0 + 5e-8, true},
		{1.0, 1.0 + 1e-6, false},
		{NAN, NAN, true},
		{INFINITY, -INFINITY, false},
		{INFINITY, INFINITY, true},
		{NAN, 1.0, false},
	};
	for (const Case& c : cases)
	{
		a.SetDouble(c.x);
		b.SetDouble(c.y);
		EXPECT_EQ(a.IsEqual(b), c.equal) << c.x << " vs " << c.y;
	}
}

TEST(KV3Equality, SubtypesFlagsTablesArrays)
{
	KeyValues3 a, b;
	a.SetString("x", KV3_SUBTYPE_RESOURCE_NAME);
	b.SetString("x", KV3_SUBTYPE_STRING);
	EXPECT_FALSE(a.IsEqual(b));
	a.SetString("x", KV3_SUBTYPE_LOCALIZE);
	EXPECT_FALSE(a.IsEqual(b));
	a.SetInt(3, KV3_SUBTYPE_INT32);
	b.SetInt64(3, KV3_SUBTYPE_INT64);
	EXPECT_TRUE(a.IsEqual(b));
	a.SetFlags(1);
	EXPECT_FALSE(a.IsEqual(b));

	KeyValues3 t1 = Parse("{ a = 1 b = \"two\" }");
	KeyValues3 t2 = Parse("{ b = \"two\" a = 1 }");
	EXPECT_TRUE(t1.IsEqual(t2));
	KeyValues3 t3 = Parse("{ b = \"two\" c = 1 }");
	EXPECT_FALSE(t1.IsEqual(t3));

	const float f[2] = {1.0f, 2.0f};
	KeyValues3 typed;
	typed.SetFloatArray(2, f, KV3_SUBTYPE_FLOAT32);
	KeyValues3 generic(KV3_TYPE_ARRAY, KV3_SUBTYPE_FLOAT32);
	generic.ArrayAddToTail()->SetDouble(1.0);
	generic.ArrayAddToTail()->SetDouble(2.0);
	EXPECT_TRUE(typed.IsEqual(generic));
}

TEST(KV3Copy, DeepCopyIsIndependentAndKeepsSubtypesAndFlags)
{
	CKeyValues3Context context;
	KeyValues3* root = context.Root();
	root->SetMemberString("name", "a resource path", KV3_SUBTYPE_RESOURCE)->SetFlags(0x81);
	root->SetMemberEmptyTable("inner")->SetMemberInt("x", 1);
	KeyValues3 copy(*root); // context tree into a standalone one
	EXPECT_TRUE(copy.IsEqual(*root));
	EXPECT_EQ(copy.FindMemberNoHint("name")->GetFlags(), 0x81);
	root->FindMemberNoHint("inner")->SetMemberInt("x", 2);
	EXPECT_EQ(copy.FindMemberNoHint("inner")->GetMemberInt("x"), 1);
	// copying a value from inside its own tree
	copy.CopyFrom(*copy.FindMemberNoHint("inner"));
	EXPECT_EQ(copy.GetMemberInt("x"), 1);
	EXPECT_EQ(copy.GetMemberCount(), 1);
}

// A value below the source in the source's own tree receives the source as it was before the copy: a snapshot of a
// table kept in one of its members, of an array in one of its elements, at any depth.
TEST(KV3Copy, ValueBelowTheSourceTakesItsSnapshot)
{
	struct Case_t
	{
		const char* m_pszTree;
		const char* m_pszPath; // from the root down to the receiver
	};
	const Case_t cases[] = {
		{"{ a = 1 b = null c = \"text\" }", "b"},
		{"{ a = 1 b = { x = [ 1, 2 ] } }", "b"},
		{"{ a = 1 b = { x = [ 1, { y = 2 } ] } }", "b/x/1"},
		{"{ list = [ 1, [ 2, 3 ], 4 ] }", "list/1"},
		{"{ list = [ 1, [ 2, 3 ], 4 ] }", "list/1/0"},
	};
	for (const Case_t& c : cases)
	{
		for (int inContext = 0; inContext < 2; ++inContext)
		{
			CKeyValues3Context context;
			KeyValues3 standalone;
			KeyValues3* root = inContext ? context.Root() : &standalone;
			CUtlString error;
			ASSERT_TRUE(LoadKV3Text_NoHeader(root, &error, c.m_pszTree)) << error.Get();
			const KeyValues3 before(*root);

			// the receiver: steps separated by '/', a number naming an array element, anything else a member
			KeyValues3* receiver = root;
			std::string path = c.m_pszPath;
			for (size_t at = 0; receiver && at <= path.size();)
			{
				size_t next = path.find('/', at);
				if (next == std::string::npos)
					next = path.size();
				const std::string step = path.substr(at, next - at);
				receiver = step[0] >= '0' && step[0] <= '9' ? receiver->GetArrayElement(std::stoi(step))
															: receiver->FindMemberNoHint(step.c_str());
				at = next + 1;
			}
			ASSERT_NE(receiver, nullptr) << c.m_pszPath;

			receiver->CopyFrom(*root);
			EXPECT_TRUE(receiver->IsEqual(before)) << c.m_pszTree << " into " << c.m_pszPath;
			EXPECT_EQ(root->GetMemberCount(), before.GetMemberCount()) << c.m_pszTree;
			CUtlString text;
			EXPECT_TRUE(SaveKV3Text_NoHeader(root, &error, &text)) << error.Get();
		}
	}
}

TEST(KV3Copy, MoveHandsOverWithinOneContext)
{
	CKeyValues3Context context;
	KeyValues3* a = context.Root()->SetMemberNull("a");
	KeyValues3* b = context.Root()->SetMemberNull("b");
	a->SetMemberInt("x", 1);
	KeyValues3* member = a->FindMemberNoHint("x");
	b->MoveFrom(*a);
	EXPECT_TRUE(a->IsNull());
	EXPECT_EQ(b->FindMemberNoHint("x"), member);
	// moving a child over its parent
	KeyValues3* parent = context.Root()->SetMemberNull("p");
	parent->SetMemberEmptyTable("child")->SetMemberInt("y", 7);
	parent->MoveFrom(*parent->FindMemberNoHint("child"));
	EXPECT_EQ(parent->GetMemberInt("y"), 7);
	EXPECT_EQ(parent->GetMemberCount(), 1);
}

// Handing a table or an array over to a value inside it would make the tree hold itself: nothing could free it, so
// the move is refused and both values stay as they were.
TEST(KV3Copy, MoveIntoItsOwnDescendantIsRefused)
{
	const char* const tree = "{ a = { b = { c = 1 } l = [ 1, { d = 2 } ] } }";
	const char* const receivers[] = {"a/b", "a/l/1", "a/l"};
	for (const char* path : receivers)
	{
		for (int inContext = 0; inContext < 2; ++inContext)
		{
			CKeyValues3Context context;
			KeyValues3 standalone;
			KeyValues3* root = inContext ? context.Root() : &standalone;
			CUtlString error;
			ASSERT_TRUE(LoadKV3Text_NoHeader(root, &error, tree)) << error.Get();
			const KeyValues3 before(*root);
			KeyValues3* receiver = KV3OverlapPathFind(root, path);
			ASSERT_NE(receiver, nullptr) << path;
			CKV3LogCapture log;
			receiver->MoveFrom(*root->FindMemberNoHint("a"));
			EXPECT_TRUE(root->IsEqual(before)) << path;
			EXPECT_NE(log.All(), "") << path;
		}
	}
	// a move the other way, from a descendant up, still hands over
	KeyValues3 root = Parse(tree);
	KeyValues3* a = root.FindMemberNoHint("a");
	a->MoveFrom(*a->FindMemberNoHint("b"));
	EXPECT_TRUE(root.IsEqual(Parse("{ a = { c = 1 } }")));
}

TEST(KV3Merge, Modes)
{
	struct Case
	{
		const char* target;
		const char* source;
		int tableMode, arrayMode;
		const char* expected;
	} cases[] = {
		{"{ a = 2 }", "{ a = 1 }", 1, 1, "{ a = 2 }"},
		{"{ a = 2 }", "{ a = 1 }", 2, 2, "{ a = 2 }"},
		{"{ b = { y = 2 } }", "{ b = { x = 1 } }", 1, 0, "{ b = { y = 2 x = 1 } }"},
		{"{ b = { y = 2 } }", "{ b = { x = 1 } }", 2, 0, "{ b = { x = 1 } }"},
		{"{ c = [ 1, 2 ] }", "{ c = null }", 0, 2, "{}"},
		{"{ c = [ 1, 2 ] }", "{ c = null }", 0, 1, "{ c = [ 1, 2 ] }"},
		{"{ c = [ 1 ] }", "{ c = [ 2, 3 ] }", 0, 1, "{ c = [ 1, 2, 3 ] }"},
		{"{ c = [ 1 ] }", "{ c = [ 2, 3 ] }", 0, 2, "{ c = [ 2, 3 ] }"},
		{"{ t = { x = 1 } }", "{ t = null }", 2, 0, "{}"},
		{"{}", "{ n = null }", 0, 0, "{ n = null }"},
	};
	for (const Case& c : cases)
	{
		KeyValues3 target = Parse(c.target);
		target.MergeFrom(Parse(c.source), c.tableMode, c.arrayMode);
		EXPECT_TRUE(target.IsEqual(Parse(c.expected))) << c.target << " <- " << c.source;
	}
	KeyValues3 target = Parse("{ a = 2 b = 3 }");
	target.CopyMembersFrom(Parse("{ a = 1 }"), false);
	EXPECT_TRUE(target.IsEqual(Parse("{ a = 1 b = 3 }")));
	target = Parse("{ t = { x = 1 y = 2 } }");
	target.CopyMembersFrom(Parse("{ t = { x = 5 } }"), true);
	EXPECT_TRUE(target.IsEqual(Parse("{ t = { x = 5 y = 2 } }")));
}

// A merge or a member copy between two values of one tree behaves as if its source had been copied out first: the
// writes into the receiver may free or grow the source (a member named like the path, a member removed or replaced,
// an array the receiver turns into a table), yet every overlap gives what a merge from a deep copy gives.
TEST(KV3Merge, OverlappingSourceAndReceiverMergeFromASnapshot)
{
	struct Overlap_t
	{
		const char* m_pszTree;
		const char* m_pszReceiver;
		const char* m_pszSource;
	};
	const char* const nested = "{ m = { m = { m = 1 a = [ 1 ] t = { x = 1 } s = 1 } a = [ 2, 3 ] t = { y = 2 } n = null }"
							   " a = [ 4 ] t = { m = null a = null t = { w = 1 } } s = 7 }";
	const char* const listed = "{ l = [ { l = [ 9, { l = 1 } ] k = { z = 1 } } ] k = { l = null } }";
	const char* const reached = "{ a = { b = [ { a = { b = null } c = 1 } ] c = { d = 2 } } e = 3 }";
	const Overlap_t overlaps[] = {
		{nested, "", "m"}, // source below the receiver
		{nested, "", "m/m"},
		{nested, "m", "m/m"},
		{nested, "", "t"},
		{nested, "m", ""}, // receiver below the source
		{nested, "m/m", ""},
		{nested, "m/m", "m"},
		{nested, "t", ""},
		{nested, "t/t", "t"},
		{nested, "", ""}, // the same value
		{nested, "m", "m"},
		{listed, "l", "l/0"}, // an array receiver becomes a table
		{listed, "l/0", ""},
		{listed, "l/0/l/1", "l/0"},
		{listed, "", "k"},
		{listed, "k", ""},
		{listed, "l", "l/0/l/0"}, // a scalar source inside an array receiver
		{reached, "", "a/b/0"}, // freed only where the merge reaches through a member merged recursively
		{reached, "a", "a/b/0"},
		{reached, "", "a"}, // apart from what the merge frees: no snapshot needed, same result
		{reached, "a/b/0", "a"},
	};
	struct Operation_t
	{
		int m_nTableMode; // -1: CopyMembersFrom, m_nArrayMode then giving the recursive flag
		int m_nArrayMode;
	};
	std::vector<Operation_t> operations;
	for (int tableMode = 0; tableMode < 3; ++tableMode)
		for (int arrayMode = 0; arrayMode < 3; ++arrayMode)
			operations.push_back({tableMode, arrayMode});
	operations.push_back({-1, 0});
	operations.push_back({-1, 1});

	for (const Overlap_t& o : overlaps)
	{
		for (const Operation_t& op : operations)
		{
			for (int inContext = 0; inContext < 2; ++inContext)
			{
				CKeyValues3Context context, expectedContext;
				KeyValues3 standalone, expectedStandalone;
				KeyValues3* root = inContext ? context.Root() : &standalone;
				KeyValues3* expected = inContext ? expectedContext.Root() : &expectedStandalone;
				CUtlString error;
				ASSERT_TRUE(LoadKV3Text_NoHeader(root, &error, o.m_pszTree)) << error.Get();
				ASSERT_TRUE(LoadKV3Text_NoHeader(expected, &error, o.m_pszTree)) << error.Get();
				KeyValues3* receiver = KV3OverlapPathFind(root, o.m_pszReceiver);
				KeyValues3* source = KV3OverlapPathFind(root, o.m_pszSource);
				KeyValues3* expectedReceiver = KV3OverlapPathFind(expected, o.m_pszReceiver);
				ASSERT_TRUE(receiver && source && expectedReceiver) << o.m_pszReceiver << " " << o.m_pszSource;
				const KeyValues3 copy(*KV3OverlapPathFind(expected, o.m_pszSource));

				if (op.m_nTableMode < 0)
				{
					receiver->CopyMembersFrom(*source, op.m_nArrayMode != 0);
					expectedReceiver->CopyMembersFrom(copy, op.m_nArrayMode != 0);
				}
				else
				{
					receiver->MergeFrom(*source, op.m_nTableMode, op.m_nArrayMode);
					expectedReceiver->MergeFrom(copy, op.m_nTableMode, op.m_nArrayMode);
				}
				CUtlString text, expectedText;
				EXPECT_TRUE(SaveKV3Text_NoHeader(root, &error, &text)) << error.Get();
				EXPECT_TRUE(SaveKV3Text_NoHeader(expected, &error, &expectedText)) << error.Get();
				EXPECT_STREQ(text.Get(), expectedText.Get())
					<< o.m_pszTree << ": " << o.m_pszSource << " into '" << o.m_pszReceiver << "', modes "
					<< op.m_nTableMode << "/" << op.m_nArrayMode << (inContext ? " in a context" : " standalone");
			}
		}
	}
}

// Appending the elements of a typed array reads them without turning the source into a generic array: the source
// keeps its compact form, so what it saves is what it saved before the merge.
TEST(KV3Merge, AppendLeavesATypedSourceAsStored)
{
	const float32 floats[2] = {1.5f, -2.5f};
	const int32 ints[2] = {7, -8};
	const int16 shorts[2] = {-3, 4};
	const uint8 bytes[2] = {9, 200};
	struct Case_t
	{
		const char* m_pszKind;
		void (*m_pfnFill)(KeyValues3* member, const void* data);
		const void* m_pData;
		uint8 m_nTypeByte;
		KV3BasicType_t m_nElementType;
		KV3SubType_t m_nElementSubType;
		double m_flFirst, m_flSecond;
	};
	const Case_t cases[] = {
		{"float32", [](KeyValues3* m, const void* d) { m->SetFloatArray(2, static_cast<const float32*>(d)); }, floats,
			0x48, KV3_TYPE_DOUBLE, KV3_SUBTYPE_FLOAT32, 1.5, -2.5},
		{"int32", [](KeyValues3* m, const void* d) { m->SetIntArray(2, static_cast<const int32*>(d)); }, ints, 0x78,
			KV3_TYPE_INT, KV3_SUBTYPE_INT32, 7, -8},
		{"int16", [](KeyValues3* m, const void* d) { m->SetTypedArrayOf(KV3_SUBTYPE_INT16, 2, d, KV3_SUBTYPE_ARRAY); },
			shorts, 0x98, KV3_TYPE_INT, KV3_SUBTYPE_INT16, -3, 4},
		{"uint8", [](KeyValues3* m, const void* d) { m->SetTypedArrayOf(KV3_SUBTYPE_UINT8, 2, d, KV3_SUBTYPE_COLOR32); },
			bytes, 0x88, KV3_TYPE_UINT, KV3_SUBTYPE_UINT8, 9, 200},
	};
	for (const Case_t& c : cases)
	{
		for (int inContext = 0; inContext < 2; ++inContext)
		{
			CKeyValues3Context context;
			KeyValues3 standalone(KV3_TYPE_TABLE);
			KeyValues3* source = inContext ? context.Root() : &standalone;
			source->SetToEmptyTable();
			c.m_pfnFill(source->SetMemberNull("c"), c.m_pData);
			CUtlBuffer before, after;
			CUtlString error;
			ASSERT_TRUE(SaveKV3(g_KV3Encoding_Binary, g_KV3Format_Generic, source, &error, &before)) << error.Get();

			KeyValues3 target = Parse("{ c = [ 1 ] }");
			target.MergeFrom(*source, 0, 1);

			const KeyValues3* kept = source->FindMemberNoHint("c");
			EXPECT_EQ(kept->GetTypeByte(), c.m_nTypeByte) << c.m_pszKind;
			ASSERT_TRUE(SaveKV3(g_KV3Encoding_Binary, g_KV3Format_Generic, source, &error, &after)) << error.Get();
			ASSERT_EQ(after.TellPut(), before.TellPut()) << c.m_pszKind;
			EXPECT_EQ(std::memcmp(after.Base(), before.Base(), size_t(before.TellPut())), 0) << c.m_pszKind;

			KeyValues3* merged = target.FindMemberNoHint("c");
			ASSERT_EQ(merged->GetArrayElementCount(), 3) << c.m_pszKind;
			EXPECT_EQ(merged->GetArrayElement(0)->GetInt(), 1);
			for (int i = 1; i < 3; ++i)
			{
				const KeyValues3* element = merged->GetArrayElement(i);
				EXPECT_EQ(element->GetType(), c.m_nElementType) << c.m_pszKind << " [" << i << "]";
				EXPECT_EQ(element->GetSubType(), c.m_nElementSubType) << c.m_pszKind << " [" << i << "]";
				EXPECT_EQ(element->GetDouble(), i == 1 ? c.m_flFirst : c.m_flSecond) << c.m_pszKind << " [" << i << "]";
			}
		}
	}
}

TEST(KV3TextForm, ToStringFlags)
{
	CBufferStringN<32> out;
	KeyValues3 t = Parse("{ a = 1 b = 2 c = 3 }");
	EXPECT_STREQ(t.ToString(out, 8), "<table: 3 members>");
	EXPECT_EQ(t.ToString(out), nullptr);
	EXPECT_STREQ(out.Get(), "<table: 3 members>");
	EXPECT_EQ(t.ToString(out, 4), nullptr);
	EXPECT_STREQ(out.Get(), "");
	EXPECT_STREQ(t.ToString(out, 4 | 8), "");

	const int16 shorts[2] = {-1, 2};
	KeyValues3 v;
	v.SetTypedArrayOf(KV3_SUBTYPE_INT16, 2, shorts, KV3_SUBTYPE_ARRAY);
	EXPECT_STREQ(v.ToString(out), "-1 2");
	const float f[5] = {1, 2, 3, 4, 5};
	v.SetFloatArray(5, f);
	EXPECT_STREQ(v.ToString(out, 8), "<array: 5 elements>");
	v.SetBool(true);
	out.Set("x");
	EXPECT_STREQ(v.ToString(out, 1), "xtrue");
	v.SetPointer(&v);
	EXPECT_STREQ(v.ToString(out, 8), "<pointer>");
	EXPECT_FALSE(v.IsSimpleValue());

	CUtlString text;
	v.SetDouble(0.25);
	EXPECT_STREQ(v.ToUtlString(text), "0.25");
	v.SetFloatArray(2, f);
	EXPECT_FALSE(v.FloatArrayToUtlString(3, text));
	EXPECT_STREQ(text.Get(), "1 2 0");
}

// Integer texts print a value whose type is exactly uint (an address too) from its stored bits, everything else
// through its signed integer reading, alone and as list entries alike.
TEST(KV3TextForm, IntegerTextsOfValuesAndListEntries)
{
	void* const address = reinterpret_cast<void*>(uintptr_t(0x1234));
	CUtlString text;
	KeyValues3 v;
	v.SetUInt64(UINT64_MAX);
	EXPECT_STREQ(v.IntToUtlString(text), "18446744073709551615");
	v.SetPointer(address);
	EXPECT_STREQ(v.IntToUtlString(text), "4660");
	v.SetDouble(-2.9);
	EXPECT_STREQ(v.IntToUtlString(text), "-2");

	KeyValues3 list;
	list.ArrayAddToTail()->SetUInt64(UINT64_MAX);
	list.ArrayAddToTail()->SetInt(-5);
	list.ArrayAddToTail()->SetPointer(address);
	list.ArrayAddToTail()->SetDouble(2.9);
	EXPECT_FALSE(list.IntArrayToUtlString(5, text));
	EXPECT_STREQ(text.Get(), "18446744073709551615 -5 4660 2 0");
	EXPECT_TRUE(list.IntArrayToUtlString(4, text));
	EXPECT_STREQ(text.Get(), "18446744073709551615 -5 4660 2");
}

TEST(KV3Context, PagesSlotsAndClear)
{
	CKeyValues3Context context;
	EXPECT_EQ(context.GetUsedValueCount(), 1); // the root
	KeyValues3* root = context.Root();
	KeyValues3* values[253];
	for (int i = 0; i < 252; ++i)
		values[i] = context.AllocValue();
	EXPECT_EQ(context.GetValuePageCount(), 1);
	values[252] = context.AllocValue();
	EXPECT_EQ(context.GetValuePageCount(), 2);
	context.ReleaseValue(values[252]); // the heap page empties and is freed
	EXPECT_EQ(context.GetValuePageCount(), 1);
	for (int i = 0; i < 252; ++i)
		context.ReleaseValue(values[i]);
	EXPECT_EQ(context.GetUsedValueCount(), 1);

	root->SetMemberString("s", "a string long enough for the heap");
	context.Clear();
	EXPECT_EQ(context.Root(), root);
	EXPECT_TRUE(root->IsNull());
	EXPECT_EQ(context.GetUsedValueCount(), 1);

	int32 first = -1, second = -1, upper = -1;
	const char* a = context.InternString("abc", &first);
	const char* b = context.InternString("abc", &second);
	context.InternString("ABC", &upper);
	EXPECT_EQ(first, second);
	EXPECT_EQ(a, b);
	EXPECT_NE(first, upper);
	int32 empty = 5;
	EXPECT_STREQ(context.InternString("", &empty), "");
	EXPECT_EQ(empty, -1);
	EXPECT_EQ(context.AllocArrayRecord(7), nullptr);
}

TEST(KV3ContextDeath, RootOfPoolContext)
{
	EXPECT_EXIT(
		{
			CKeyValues3Context pool(true);
			pool.Root();
		},
		::testing::ExitedWithCode(1), "CKeyValues3Context::Root called on a pool context \\(no root available\\)");
}

// Copying roots needs a root on both sides; either side a pool context ends with the same message as Root.
TEST(KV3ContextDeath, CopyRootWithAPoolContext)
{
	for (bool poolIsSource : {true, false})
	{
		EXPECT_EXIT(
			{
				CKeyValues3Context pool(true);
				CKeyValues3Context root;
				if (poolIsSource)
					root.CopyRoot(&pool);
				else
					pool.CopyRoot(&root);
			},
			::testing::ExitedWithCode(1), "CKeyValues3Context::Root called on a pool context \\(no root available\\)")
			<< "pool is the source: " << poolIsSource;
	}
}

TEST(KV3Walker, PreOrder)
{
	KeyValues3 t = Parse("{ a = 1 b = [ 2, { c = 3 } ] d = 4 }");
	std::string order;
	for (KeyValues3TreeWalker walker(&t); walker.GetCurrent(); walker.Advance())
	{
		const KeyValues3* v = walker.GetCurrent();
		order += v->IsTable() ? "T" : v->IsArray() ? "A" : std::to_string(v->GetInt());
		order += std::to_string(walker.GetDepth());
	}
	EXPECT_EQ(order, "T112A223T33442");
}

// The heap frames taken past the inline ones keep the depth, and the walk ends at depth 0.
TEST(KV3Walker, DepthFollowsTheNestingPastTheInlineFrames)
{
	KeyValues3 t = Parse("[ [ [ [ [ [ 7 ] ] ] ] ], 8 ]");
	std::string order;
	KeyValues3TreeWalker walker(&t);
	for (; walker.GetCurrent(); walker.Advance())
		order += std::to_string(walker.GetDepth()) + (walker.GetCurrent()->IsArray() ? "A " : "n ");
	EXPECT_EQ(order, "1A 2A 3A 4A 5A 6A 7n 2n ");
	EXPECT_EQ(walker.GetDepth(), 0);
}
