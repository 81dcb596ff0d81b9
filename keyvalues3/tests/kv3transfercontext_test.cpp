/*
 * Exercises the load and save contexts that move class members between KeyValues3 values and C++
 * variables. A typical test pushes a value as the current table, loads or saves members by name,
 * pops the value, then checks both the output and the collected error text. A bad value does not
 * stop a load: the context adds a line, prefixed with the source name and the member path of that
 * moment, and IsOk turns to 0. A defaults scope answers for members the current table lacks, and
 * an optional scratch pool provides the storage of loaded vectors.
 */
#include <gtest/gtest.h>
#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/utlscratchmemorypool.h>

#include <cstring>
#include <string>

// Each kind of path entry has its own form: names are joined by dots, an index is put in brackets,
// a member known only by its token appears as hex in braces without a dot, and one with neither
// token nor text gets a placeholder.
TEST(KV3TransferContext, MemberPathForms)
{
	CKV3TransferLoadContext ctx;
	ctx.PushMemberName(KV3MemberName_t("m_Outer"));
	ctx.PushMemberName(KV3MemberName_t("m_Items"));
	ctx.PushArrayIndex(2);
	ctx.PushMemberName(KV3MemberName_t(0x1234u, -1, ""));
	ctx.PushMemberName(KV3MemberName_t(0u, -1, ""));
	CBufferString path;
	ASSERT_TRUE(ctx.DescribeContext(path));
	EXPECT_STREQ(path.Get(), "m_Outer.m_Items[2]{0x1234}.<empty member name>");
	// Five pops match the five pushes; the array index is taken off by the same call as the names.
	for (int i = 0; i < 5; ++i)
		ctx.PopMemberName();
	CBufferString none;
	EXPECT_FALSE(ctx.DescribeContext(none));
	EXPECT_EQ(ctx.GetMemberPathDepth(), 0);
}

TEST(KV3TransferContext, ErrorTextLinesAndPrefixes)
{
	CKV3TransferLoadContext ctx;
	EXPECT_EQ(ctx.IsOk(), 1);
	KeyValues3 text(KV3_TYPE_STRING);
	ctx.PushValue(&text);
	int32 out = 5;
	// Loading from a value that is no table still writes the output, so the 5 is replaced by 0 and
	// cannot pass for loaded data.
	ctx.LoadMemberInt32(KV3MemberName_t("m_nCount"), &out);
	EXPECT_EQ(out, 0);
	ctx.PushMemberName(KV3MemberName_t("m_A"));
	// The newline at the end of this message does not show in the expected text: lines are
	// separated by one newline and the last has none.
	ReportTransferError(&ctx, "second %d\n", 2);
	ctx.PopMemberName();
	EXPECT_EQ(ctx.IsOk(), 0);
	EXPECT_STREQ(ctx.GetErrorText().Get(), "Class data is a 'string', not a table\nm_A: second 2");
	EXPECT_EQ(ctx.PopValue(), 0);
	EXPECT_EQ(ctx.GetCurrentValue(), nullptr);

	// A source name comes first, with "|" only when a path follows.
	CKV3TransferLoadContext named;
	named.SetSourceName("file.kv3");
	ReportTransferError(&named, "plain");
	named.PushMemberName(KV3MemberName_t("m_B"));
	ReportTransferError(&named, "deep");
	EXPECT_STREQ(named.GetErrorText().Get(), "file.kv3: plain\nfile.kv3|m_B: deep");

	// The save context keeps no path.
	CKV3TransferSaveContext save;
	ReportTransferError(&save, "saved");
	EXPECT_STREQ(save.GetErrorText().Get(), "saved");
}

TEST(KV3TransferContext, InterfacesRequiredAndOptional)
{
	CKV3TransferLoadContext ctx;
	int resource = 0;
	ctx.AddInterface(KV3TI_ResourceLoad, &resource);
	EXPECT_EQ(ctx.FindInterface(KV3TI_ResourceLoad, false), &resource);
	// The second argument marks the interface as optional: with true a missing one gives null
	// silently, with false it is also an error.
	EXPECT_EQ(ctx.FindInterface(KV3TI_GameTimeLoad, true), nullptr);
	EXPECT_EQ(ctx.IsOk(), 1);
	EXPECT_EQ(ctx.FindInterface(KV3TI_EHandleLoad, false), nullptr);
	// Asking again reports again; equal messages are not merged, so two lines are expected.
	EXPECT_EQ(ctx.FindInterface(KV3TI_EHandleLoad, false), nullptr);
	EXPECT_STREQ(ctx.GetErrorText().Get(), "Missing required transfer interface: IKV3TransferInterface_EHandle_Load\n"
	                                       "Missing required transfer interface: IKV3TransferInterface_EHandle_Load");
	EXPECT_EQ(KV3TI_ResourceLoad.m_nToken, KV3MemberToken("IKV3TransferInterface_ResourceLoad"));
}

TEST(KV3TransferContext, NumericConversions)
{
	KeyValues3 d25, d20, big, ptr, table(KV3_TYPE_TABLE), text, neg, umax, uhigh, ulow;
	d25.SetDouble(2.5);
	d20.SetDouble(2.0);
	big.SetInt64(4294967296ll);
	ptr.SetPointer(&d25);
	text.SetString("-17");
	neg.SetInt64(-5);
	umax.SetUInt64(UINT64_MAX);
	uhigh.SetUInt64(2147483648u);
	ulow.SetUInt64(2147483647u);
	// Where the value does not fit, the expected result is its low 32 bits: 4294967296 is 2^32 and
	// leaves 0, UINT64_MAX leaves all ones, which is -1, and 2147483648 leaves only the sign bit,
	// the lowest int32.
	const struct
	{
		const KeyValues3* m_pValue;
		int32 m_nExpected;
		// An empty text means that the conversion must report nothing.
		const char* m_pszError;
	} cases[] = {
	    {&d25, 2, "Cast of 2.5 loses value information (returning 2)"},
	    {&d20, 2, ""},
	    {&big, 0, "Cast of 4294967296 loses value information (returning 0)"},
	    {&ptr, 0, "Pointers cannot be used as numeric values"},
	    {&table, 0, "Unsupported KV3 basic type 'table' (9)!"},
	    {&text, -17, ""},
	    {&neg, -5, ""},
	    // Unsigned values past the int32 range wrap, and say so even where the bits read back the same.
	    {&umax, -1, "Cast of 18446744073709551615 loses value information (returning -1)"},
	    {&uhigh, -2147483647 - 1, "Cast of 2147483648 loses value information (returning -2147483648)"},
	    {&ulow, 2147483647, ""},
	    {&KV3SharedNullValue(), 0, ""},
	};
	for (const auto& c : cases)
	{
		// A new context for each case keeps the messages of one case out of the next.
		CKV3TransferLoadContext ctx;
		// No case expects 99, so a conversion that leaves the output untouched fails.
		int32 out = 99;
		KV3ToInt32(&ctx, *c.m_pValue, &out);
		EXPECT_EQ(out, c.m_nExpected) << c.m_pszError;
		EXPECT_STREQ(ctx.GetErrorText().Get(), c.m_pszError);
	}

	KeyValues3 i24, tenth;
	i24.SetInt64(16777217);
	tenth.SetDouble(0.1);
	CKV3TransferLoadContext ctx;
	float f = 0.0f;
	// Narrowing the double 0.1 to float rounds it, yet this is not reported as a loss.
	ctx.ConvertToFloat32(&f, tenth);
	EXPECT_EQ(f, 0.1f);
	EXPECT_EQ(ctx.IsOk(), 1);
	// 16777217 is 2^24 + 1, the first whole number a float cannot hold; it becomes 16777216, and
	// for an integer source this is an error.
	ctx.ConvertToFloat32(&f, i24);
	EXPECT_EQ(f, 16777216.0f);
	EXPECT_EQ(ctx.IsOk(), 0);
}

TEST(KV3TransferContext, SaveHelpersAndDoubleSave)
{
	CKV3TransferSaveContext ctx;
	KeyValues3 root;
	// The polymorphic kind stores the class name in the table itself, under "_class".
	ASSERT_TRUE(ctx.PrepareClassTable(&root, CKV3TransferSaveContext::CLASS_KIND_POLYMORPHIC, "CThing"));
	EXPECT_STREQ(root.GetMemberString("_class"), "CThing");
	ctx.PushValue(&root);
	ctx.SaveMemberString(KV3MemberName_t("m_Name"), "first");
	// Saving a name twice keeps the later text but records an error, which is the only message
	// expected at the end.
	ctx.SaveMemberString(KV3MemberName_t("m_Name"), "second one, longer");
	bool two;
	unsigned char byte = 2;
	std::memcpy(&two, &byte, 1);
	ctx.SaveMemberBool(KV3MemberName_t("m_bOn"), two);
	ctx.SaveMemberInt32(KV3MemberName_t("m_nNeg"), -3);
	const float v[3] = {1, 2, 3};
	ctx.SaveMemberVector(KV3MemberName_t("m_vPos"), v);
	ctx.PopValue();
	EXPECT_STREQ(root.GetMemberString("m_Name"), "second one, longer");
	EXPECT_TRUE(root.GetMemberBool("m_bOn"));
	EXPECT_EQ(root.FindMemberNoHint("m_nNeg")->GetInt(), -3);
	float back[3] = {};
	EXPECT_TRUE(root.FindMemberNoHint("m_vPos")->GetFloatArray(3, back));
	EXPECT_EQ(back[2], 3.0f);
	EXPECT_STREQ(ctx.GetErrorText().Get(), "Double-save to Member 'm_Name'");
	// The text counted is "second one, longer": 18 & ~15 is 16, and 16 more makes 32. The short
	// "first" adds nothing to the total.
	EXPECT_EQ(ctx.m_nSavedBytes, 32u); // 18 characters: (18 & ~15) + 16

	KeyValues3 odd;
	odd.SetInt(1);
	// An unknown kind is refused, and the value does not keep its old content: the integer 1 is
	// gone and null is left.
	EXPECT_FALSE(ctx.PrepareClassTable(&odd, 5, "CThing"));
	EXPECT_TRUE(odd.IsNull());
	EXPECT_TRUE(ctx.PrepareClassTable(&odd, CKV3TransferSaveContext::CLASS_KIND_EMPTY, "CThing"));
	EXPECT_EQ(odd.GetSubType(), KV3_SUBTYPE_NULL);
}

TEST(KV3TransferContext, VectorArrayAndStringVector)
{
	CKV3TransferLoadContext ctx;
	struct Vec3_t
	{
		float x, y, z;
	};
	KeyValues3 list;
	list.SetToEmptyArray();
	const float a[3] = {1, 2, 3};
	list.ArrayAddToTail()->SetFloatArray(3, a);
	list.ArrayAddToTail()->SetString("bad");
	const float xy[2] = {4, 5};
	list.ArrayAddToTail()->SetFloatArray(2, xy);
	list.ArrayAddToTail()->SetString("6 7");
	list.ArrayAddToTail()->SetInt(8);
	CUtlVector<Vec3_t> out;
	// Each input element yields one output element, readable or not, so positions in both lists
	// stay matched. "bad" gives zeros, while "6 7" is parsed as two numbers.
	ctx.LoadVectorArray(list, out);
	ASSERT_EQ(out.Count(), 5);
	EXPECT_EQ(out[0].z, 3.0f);
	EXPECT_EQ(out[1].x, 0.0f);
	// Elements with fewer than three numbers keep the ones they have.
	EXPECT_EQ(out[2].x, 4.0f);
	EXPECT_EQ(out[2].y, 5.0f);
	EXPECT_EQ(out[2].z, 0.0f);
	EXPECT_EQ(out[3].x, 6.0f);
	EXPECT_EQ(out[3].y, 7.0f);
	EXPECT_EQ(out[3].z, 0.0f);
	EXPECT_EQ(out[4].x, 0.0f) << "a scalar holds no list";

	KeyValues3 names;
	names.SetToEmptyArray();
	names.ArrayAddToTail()->SetString("a");
	names.ArrayAddToTail()->SetInt(7);
	CUtlVector<CUtlString> strings;
	// The vector starts with more strings than the array has, so the load must both overwrite the
	// first two and drop the third.
	strings.AddToTail("x");
	strings.AddToTail("y");
	strings.AddToTail("z");
	ctx.LoadStringVector(names, strings);
	ASSERT_EQ(strings.Count(), 2);
	EXPECT_STREQ(strings[0].Get(), "a");
	EXPECT_STREQ(strings[1].Get(), "7");
	// This context served both loads, so neither the unreadable vectors nor the number read as
	// text counts as an error.
	EXPECT_EQ(ctx.IsOk(), 1);
}

TEST(KV3TransferContext, VectorMembersReadAsFarAsTheyGo)
{
	KeyValues3 parent;
	parent.SetToEmptyTable();
	const float two[2] = {1.5f, -2};
	const float four[4] = {1, 2, 3, 4};
	parent.SetMemberFloatArray("m_vTwo", 2, two);
	parent.SetMemberFloatArray("m_vFour", 4, four);
	parent.SetMemberString("m_vText", "7 8");
	parent.SetMemberString("m_vEmpty", "");
	parent.SetMemberInt("m_vScalar", 3);
	KeyValues3 defaults;
	defaults.SetToEmptyTable();
	const float fallback[3] = {10, 20, 30};
	defaults.SetMemberFloatArray("m_vDefaulted", 3, fallback);
	// The scope is consulted only for members the parent lacks: "m_vDefaulted" comes from here,
	// while "m_vMissing" is in neither table and gives zeros.
	KV3TransferScope scope(&defaults, nullptr);

	struct Case
	{
		const char* member;
		float expected[3];
	} cases[] = {
		{"m_vTwo", {1.5f, -2, 0}},
		{"m_vFour", {1, 2, 3}},
		{"m_vText", {7, 8, 0}},
		{"m_vEmpty", {0, 0, 0}},
		{"m_vScalar", {0, 0, 0}},
		{"m_vDefaulted", {10, 20, 30}},
		{"m_vMissing", {0, 0, 0}},
	};
	for (const Case& c : cases)
	{
		CKV3TransferLoadContext ctx;
		ctx.PushValue(&parent);
		// The 99s must all be overwritten, also where the source is short: "7 8" gives 7, 8, 0. A
		// fourth number, as in "m_vFour", is dropped.
		float out[3] = {99, 99, 99};
		ctx.LoadMemberFloat3WithDefault(KV3MemberName_t(c.member), &scope, out);
		for (int i = 0; i < 3; ++i)
			EXPECT_EQ(out[i], c.expected[i]) << c.member << "[" << i << "]";
		EXPECT_EQ(ctx.IsOk(), 1) << c.member << ": no message";
		ctx.PopValue();
	}
}

TEST(KV3TransferContext, StringVectorStorageComesFromTheScratchPool)
{
	// Declared before the vector and so destroyed after it; the vector's elements lie in the
	// pool's memory and need it until their own destructors have run.
	CUtlScratchMemoryPool pool;
	CKV3TransferLoadContext ctx;
	ctx.SetScratchPool(&pool);
	KeyValues3 names;
	names.SetToEmptyArray();
	for (const char* s : {"alpha", "a fairly long string that lives on the heap", "c"})
		names.ArrayAddToTail()->SetString(s);

	// Existing elements move into the block; the vector then borrows it.
	CUtlVector<CUtlString> strings;
	strings.AddToTail("old");
	ctx.LoadStringVector(names, strings);
	ASSERT_EQ(strings.Count(), 3);
	EXPECT_TRUE(strings.IsExternallyAllocated());
	// The block is sized for exactly the three elements, with no room to spare.
	EXPECT_EQ(strings.NumAllocated(), 3);
	EXPECT_STREQ(strings[0].Get(), "alpha");
	EXPECT_STREQ(strings[1].Get(), "a fairly long string that lives on the heap");
	EXPECT_STREQ(strings[2].Get(), "c");
	EXPECT_EQ(pool.PageCount(), 1);

	// Fewer elements than the vector holds: its storage stays, the surplus goes.
	KeyValues3 one;
	one.SetToEmptyArray();
	one.ArrayAddToTail()->SetString("only");
	ctx.LoadStringVector(one, strings);
	ASSERT_EQ(strings.Count(), 1);
	EXPECT_STREQ(strings[0].Get(), "only");
	EXPECT_EQ(ctx.IsOk(), 1);

	// Without a pool the vector keeps heap storage; a non-array gives an empty vector.
	CKV3TransferLoadContext plain;
	CUtlVector<CUtlString> heap;
	plain.LoadStringVector(names, heap);
	EXPECT_EQ(heap.Count(), 3);
	EXPECT_FALSE(heap.IsExternallyAllocated());
	KeyValues3 notArray(KV3_TYPE_STRING);
	plain.LoadStringVector(notArray, heap);
	EXPECT_EQ(heap.Count(), 0);
}

// A vector left on a scratch block by one load may be loaded again by a context without a pool (a reload in
// place): the longer array must not grow the borrowed block, which cannot grow; the vector moves to the heap.
TEST(KV3TransferContext, VectorOnABorrowedBlockGrowsOnTheHeapWhenReloadedWithoutAPool)
{
	// The pool must outlive both vectors below, as each borrows a block from it at first.
	CUtlScratchMemoryPool pool;
	CKV3TransferLoadContext pooled;
	pooled.SetScratchPool(&pool);
	CKV3TransferLoadContext plain;

	KeyValues3 two, five;
	two.SetToEmptyArray();
	five.SetToEmptyArray();
	for (const char* s : {"a", "b"})
		two.ArrayAddToTail()->SetString(s);
	for (const char* s : {"one", "two", "three", "a text long enough to live on the heap", "five"})
		five.ArrayAddToTail()->SetString(s);
	CUtlVector<CUtlString> strings;
	pooled.LoadStringVector(two, strings);
	ASSERT_TRUE(strings.IsExternallyAllocated());
	plain.LoadStringVector(five, strings);
	ASSERT_EQ(strings.Count(), 5);
	EXPECT_FALSE(strings.IsExternallyAllocated());
	EXPECT_STREQ(strings[0].Get(), "one");
	EXPECT_STREQ(strings[3].Get(), "a text long enough to live on the heap");
	EXPECT_STREQ(strings[4].Get(), "five");

	KeyValues3 shortParent(KV3_TYPE_TABLE), longParent(KV3_TYPE_TABLE);
	const int32 few[] = {1, 2};
	const int32 many[] = {5, 6, 7, 8, 9, 10};
	shortParent.FindOrCreateMember(KV3MemberName_t("m_Values"))->SetIntArray(2, few);
	longParent.FindOrCreateMember(KV3MemberName_t("m_Values"))->SetIntArray(6, many);
	// The same move is checked for plain integers loaded through a member of the current table:
	// two values in the borrowed block, then six on the heap.
	CUtlVector<int32> values;
	pooled.PushValue(&shortParent);
	pooled.LoadInt32ArrayMember(KV3MemberName_t("m_Values"), values, nullptr);
	pooled.PopValue();
	ASSERT_TRUE(values.IsExternallyAllocated());
	plain.PushValue(&longParent);
	plain.LoadInt32ArrayMember(KV3MemberName_t("m_Values"), values, nullptr);
	plain.PopValue();
	ASSERT_EQ(values.Count(), 6);
	EXPECT_FALSE(values.IsExternallyAllocated());
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(values[i], many[i]) << i;
	EXPECT_EQ(pooled.IsOk(), 1);
	EXPECT_EQ(plain.IsOk(), 1);
}

// A defaults scope answers for its table: the member when the table has it, else the caller's default; a scope
// without a table (or whose first value is no table) has no members.
TEST(KV3TransferContext, DefaultsScopeFindsItsMembers)
{
	KeyValues3 defaults(KV3_TYPE_TABLE);
	defaults.SetMemberInt("m_nCount", 5);
	KeyValues3 notATable(KV3_TYPE_STRING);
	KeyValues3 fallback;
	const KV3TransferScope scope(&defaults, nullptr);
	const KV3TransferScope none(nullptr, nullptr);
	const KV3TransferScope wrong(&notATable, nullptr);

	KeyValues3* found = scope.FindMember(KV3MemberName_t("m_nCount"), &fallback);
	// The pointer is compared first, since the result must be the table's own member and not the
	// fallback handed in.
	ASSERT_NE(found, &fallback);
	EXPECT_EQ(found->GetInt(), 5);
	EXPECT_EQ(scope.FindMember(KV3MemberName_t("m_nMissing"), &fallback), &fallback);
	// The caller's default is returned as given, so a null default comes back as null and callers
	// that pass one must check the result.
	EXPECT_EQ(scope.FindMember(KV3MemberName_t("m_nMissing"), nullptr), nullptr);
	EXPECT_EQ(none.FindMember(KV3MemberName_t("m_nCount"), &fallback), &fallback);
	EXPECT_EQ(wrong.FindMember(KV3MemberName_t("m_nCount"), &fallback), &fallback);
}

TEST(KV3TransferContext, BufferStringMembersTakeTheTextFormOrTheDefault)
{
	KeyValues3 defaults(KV3_TYPE_TABLE);
	defaults.SetMemberString("m_Defaulted", "from the defaults, long enough for the heap");
	const KV3TransferScope scope(&defaults, nullptr);
	KeyValues3 parent(KV3_TYPE_TABLE);
	parent.SetMemberString("m_Name", "stored");
	parent.SetMemberInt("m_Number", -12);
	parent.SetMemberEmptyTable("m_Table");
	const float pair[2] = {1.5f, 2};
	parent.SetMemberFloatArray("m_Pair", 2, pair);
	struct Case
	{
		const char* member;
		const char* expected;
	} cases[] = {
		{"m_Name", "stored"},
		{"m_Number", "-12"},
		{"m_Pair", "1.5 2"},
		{"m_Table", ""}, // no text form: empty, no placeholder
		{"m_Defaulted", "from the defaults, long enough for the heap"},
		{"m_Missing", ""},
	};
	for (const Case& c : cases)
	{
		CKV3TransferLoadContext ctx;
		ctx.PushValue(&parent);
		// The old text must be replaced even when the result is empty, and the 43-character
		// default does not fit the 16-byte buffer, so the string has to grow.
		CBufferStringN<16> out("old text");
		ctx.LoadMemberBufferStringWithDefault(KV3MemberName_t(c.member), &scope, &out);
		EXPECT_STREQ(out.Get(), c.expected) << c.member;
		EXPECT_EQ(ctx.IsOk(), 1) << c.member;
		// Whatever the loader pushes on the member path must be popped again, or later messages
		// would carry a wrong prefix.
		EXPECT_EQ(ctx.GetMemberPathDepth(), 0) << c.member;
	}

	// A current value that is no table is reported and the default taken.
	KeyValues3 number(KV3_TYPE_INT);
	CKV3TransferLoadContext ctx;
	ctx.PushValue(&number);
	CBufferString out;
	ctx.LoadMemberBufferStringWithDefault(KV3MemberName_t("m_Defaulted"), &scope, &out);
	EXPECT_STREQ(out.Get(), "from the defaults, long enough for the heap");
	EXPECT_STREQ(ctx.GetErrorText().Get(), "Class data is a 'int', not a table");
}

TEST(KV3TransferContext, Float3MembersReadThreeNumbersAsFarAsTheyGo)
{
	KeyValues3 defaults(KV3_TYPE_TABLE);
	const float angles[3] = {0, 90, 180};
	defaults.SetMemberFloatArray("m_angDefault", 3, angles);
	const KV3TransferScope scope(&defaults, nullptr);
	KeyValues3 parent(KV3_TYPE_TABLE);
	parent.SetMemberString("m_angText", "10 20 30");
	KeyValues3 null;
	// A null current value counts as a table without members: "m_angText" gives zeros, the default
	// is still found, and unlike the integer in the test above nothing is reported.
	for (KeyValues3* current : {&parent, &null})
	{
		CKV3TransferLoadContext ctx;
		ctx.PushValue(current);
		float out[3] = {9, 9, 9};
		ctx.LoadMemberFloat3WithDefault(KV3MemberName_t("m_angText"), &scope, out);
		const float expected = current == &parent ? 20.0f : 0.0f;
		EXPECT_EQ(out[1], expected);
		// The array still holds the numbers of the load before, so 180 can only come from the
		// defaults.
		ctx.LoadMemberFloat3WithDefault(KV3MemberName_t("m_angDefault"), &scope, out);
		EXPECT_EQ(out[2], 180.0f);
		EXPECT_EQ(ctx.IsOk(), 1);
	}
}

TEST(KV3TransferContext, Int64VectorsOfTextsAndNumbers)
{
	KeyValues3 list;
	list.SetToEmptyArray();
	list.ArrayAddToTail()->SetString("hull_small");
	list.ArrayAddToTail()->SetInt64(int64(1) << 40);
	list.ArrayAddToTail()->SetDouble(2.5);
	list.ArrayAddToTail()->SetPointer(&list);

	CKV3TransferLoadContext texts;
	CUtlVector<CUtlString> names;
	names.AddToTail("stale");
	// Read as texts, numbers take their written form: 1 shifted left by 40 becomes
	// "1099511627776". The pointer element still takes a place in the result, so the count is 4,
	// with the old "stale" gone.
	texts.LoadMemberInt64Vector(list, names);
	ASSERT_EQ(names.Count(), 4);
	EXPECT_STREQ(names[0].Get(), "hull_small");
	EXPECT_STREQ(names[1].Get(), "1099511627776");
	EXPECT_STREQ(names[2].Get(), "2.5");

	CKV3TransferLoadContext numbers;
	// This name stands for the member being loaded; the loader adds the element index itself,
	// which gives prefixes such as "m_Ids[2]".
	numbers.PushMemberName(KV3MemberName_t("m_Ids"));
	CUtlVector<int64> ids;
	// The same list read as numbers: the text gives 0 with a message, 2^40 fits without loss, 2.5
	// gives 2 with a message and the pointer gives 0 with a message.
	numbers.LoadMemberInt64Vector(list, ids);
	ASSERT_EQ(ids.Count(), 4);
	EXPECT_EQ(ids[0], 0);
	EXPECT_EQ(ids[1], int64(1) << 40);
	EXPECT_EQ(ids[2], 2);
	EXPECT_EQ(ids[3], 0);
	// Each loss names the element it comes from.
	const std::string errors = numbers.GetErrorText().Get();
	EXPECT_NE(errors.find("m_Ids[0]"), std::string::npos) << errors;
	EXPECT_NE(errors.find("m_Ids[2]: Cast of 2.5 loses value information (returning 2)"), std::string::npos) << errors;
	EXPECT_NE(errors.find("m_Ids[3]: Pointers cannot be used as numeric values"), std::string::npos) << errors;
	// Only the name pushed by the test is left, so the index of each element was popped, also
	// after an error.
	EXPECT_EQ(numbers.GetMemberPathDepth(), 1);

	// A value that is no array empties the vector.
	KeyValues3 table(KV3_TYPE_TABLE);
	numbers.LoadMemberInt64Vector(table, ids);
	EXPECT_EQ(ids.Count(), 0);
	texts.LoadMemberInt64Vector(table, names);
	EXPECT_EQ(names.Count(), 0);
}
