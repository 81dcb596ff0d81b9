// Unsigned reads with loss reports (8, 32 and 64 bits, every basic type, doubles that do not fit) and loading a
// 32-bit integer array member with its fallback.
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3numericreads.h>
#include <keyvalues3/kv3transfercontext.h>

#include <plinth0/errorlistener.h>
#include <plinth0/utlscratchmemorypool.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Keeps the text of each report in arrival order, so a test can check both how many reports came
// and their exact wording.
class CNumericReadListener final : public IErrorListener
{
public:
	void ReportError(const ParseErrorRecord_t& record) override
	{
		// A null message is stored as an empty string, because building a std::string from a null
		// pointer is undefined. The report still counts.
		m_Messages.push_back(record.m_pMessage ? record.m_pMessage : "");
	}
	// Puts "|" after each message, so no reports gives "" and one report gives "text|". One string
	// comparison then checks number, order and wording together.
	std::string Joined() const
	{
		std::string all;
		for (const std::string& m : m_Messages)
			all += m + "|";
		return all;
	}
	std::vector<std::string> m_Messages;
};

// Builds the expected loss report, including the newline that ends it. A comparison against
// Joined() must therefore add "|" after that newline.
std::string Loss(const char* original, const char* result)
{
	return std::string("Cast of ") + original + " loses value information (returning " + result + ")\n";
}

KeyValues3 Double(float64 d)
{
	KeyValues3 v;
	v.SetDouble(d);
	return v;
}

TEST(KV3NumericReads, IntegersThatDoNotFitKeepTheirLowBitsAndAreReported)
{
	KeyValues3 v;
	v.SetInt64(300);
	CNumericReadListener listener;
	uint8 small = 0;
	// 300 is 256 + 44, so the low 8 bits are 44. The value comes back both as the result and
	// through the pointer.
	EXPECT_EQ(ReadKV3UInt8(&listener, v, &small), 44);
	EXPECT_EQ(small, 44);
	ASSERT_EQ(listener.m_Messages.size(), 1u);
	EXPECT_EQ(listener.m_Messages[0], Loss("300", "44"));

	CNumericReadListener wide;
	// The output pointer may be null. 300 fits 32 bits, so nothing is reported.
	EXPECT_EQ(ReadKV3UInt32(&wide, v, nullptr), 300u);
	EXPECT_TRUE(wide.m_Messages.empty());

	v.SetInt64(-1);
	CNumericReadListener negative;
	// The low 32 bits of -1 are all ones. The result, 4294967295, is no longer -1, so this counts
	// as a loss and the original is printed with its sign.
	EXPECT_EQ(ReadKV3UInt32(&negative, v, nullptr), 0xFFFFFFFFu);
	EXPECT_EQ(negative.Joined(), Loss("-1", "4294967295") + "|");

	// 0x100000005 is 4294967296 + 5, so cutting it to 32 bits leaves 5.
	v.SetUInt64(0x100000005ull);
	CNumericReadListener unsignedLoss;
	EXPECT_EQ(ReadKV3UInt32(&unsignedLoss, v, nullptr), 5u);
	EXPECT_EQ(unsignedLoss.Joined(), Loss("4294967301", "5") + "|");
}

TEST(KV3NumericReads, EveryBasicTypeReadsAsTheTableSays)
{
	KeyValues3 null;
	KeyValues3 yes;
	yes.SetBool(true);
	KeyValues3 text;
	text.SetString("200");
	KeyValues3 badText;
	badText.SetString("lots");
	// The basic type is the one plain unsigned numbers have. Only the subtype marks it as a
	// pointer, so a read that looked at the basic type alone would accept it.
	KeyValues3 pointer(KV3_TYPE_UINT, KV3_SUBTYPE_POINTER);
	KeyValues3 table(KV3_TYPE_TABLE);
	const struct
	{
		const char* m_pszWhat;
		const KeyValues3* m_pValue;
		uint8 m_nExpected;
		const char* m_pszReport;
	} cases[] = {
		{"null", &null, 0, ""},
		{"bool", &yes, 1, ""},
		{"string", &text, 200, ""},
		{"pointer", &pointer, 0, "Pointers cannot be used as numeric values|"},
		{"table", &table, 0, "Unsupported KV3 basic type 'table' (9)!|"},
	};
	for (const auto& c : cases)
	{
		// A new listener for each case keeps one case's reports out of the next comparison.
		CNumericReadListener listener;
		EXPECT_EQ(ReadKV3UInt8(&listener, *c.m_pValue, nullptr), c.m_nExpected) << c.m_pszWhat;
		EXPECT_EQ(listener.Joined(), c.m_pszReport) << c.m_pszWhat;
	}
	// A string that does not parse gives 0 and the parser's own report.
	CNumericReadListener listener;
	// The wording of the parser's report is not fixed here, just that there is exactly one.
	EXPECT_EQ(ReadKV3UInt8(&listener, badText, nullptr), 0);
	EXPECT_EQ(listener.m_Messages.size(), 1u);
}

TEST(KV3NumericReads, DoublesAreTruncatedAndEveryDoubleConvertsWithoutUndefinedBehaviour)
{
	const float64 nan = std::numeric_limits<float64>::quiet_NaN();
	const float64 inf = std::numeric_limits<float64>::infinity();
	// Fractions are cut toward zero, then the low bits are kept: 256.0 gives 0 in 8 bits and 256
	// in 32, and -1.0 gives all ones. 1e30 and infinity also give all ones, as if held at the
	// largest 64-bit value first. Negative infinity and NaN give 0.
	const struct
	{
		float64 m_flValue;
		uint8 m_n8;
		uint32 m_n32;
		bool m_bLoss;
	} cases[] = {
		{4.0, 4, 4, false},
		{3.5, 3, 3, true},
		{255.0, 255, 255, false},
		{256.0, 0, 256, true},
		{-0.5, 0, 0, true},
		{-1.0, 255, 0xFFFFFFFFu, true},
		{4294967296.0, 0, 0, true},
		{1e30, 255, 0xFFFFFFFFu, true},
		{inf, 255, 0xFFFFFFFFu, true},
		{-inf, 0, 0, true},
		{nan, 0, 0, true},
	};
	for (const auto& c : cases)
	{
		const KeyValues3 v = Double(c.m_flValue);
		CNumericReadListener l8, l32;
		EXPECT_EQ(ReadKV3UInt8(&l8, v, nullptr), c.m_n8) << c.m_flValue;
		EXPECT_EQ(ReadKV3UInt32(&l32, v, nullptr), c.m_n32) << c.m_flValue;
		const bool loss8 = !l8.m_Messages.empty();
		const bool loss32 = !l32.m_Messages.empty();
		// One flag cannot describe both widths when their results differ: 256.0 loses in 8 bits
		// but fits in 32. The rows for 256.0, -1.0, 1e30 and infinity therefore check the values
		// alone.
		if (c.m_n8 == c.m_n32)
		{
			EXPECT_EQ(loss8, c.m_bLoss) << c.m_flValue;
			EXPECT_EQ(loss32, c.m_bLoss) << c.m_flValue;
		}
		// rfind with position 0 matches only at the start of the text, so this is a prefix test.
		for (const std::string& m : l8.m_Messages)
			EXPECT_EQ(m.rfind("Cast of ", 0), 0u) << m;
	}
	CNumericReadListener listener;
	ReadKV3UInt8(&listener, Double(3.5), nullptr);
	EXPECT_EQ(listener.Joined(), Loss("3.5", "3") + "|");
}

TEST(KV3NumericReads, TheSixtyFourBitReadReportsSuccess)
{
	const float64 nan = std::numeric_limits<float64>::quiet_NaN();
	// 2^63 is too big for a signed 64-bit integer but must succeed here. 18446744073709549568 is
	// 2^64 - 2048, the largest double below 2^64. 2^64 itself is held at the maximum and fails.
	const struct
	{
		float64 m_flValue;
		uint64 m_nExpected;
		bool m_bSuccess;
	} cases[] = {
		{4.0, 4, true},
		{3.5, 3, false},
		{9223372036854775808.0, 0x8000000000000000ull, true},
		{18446744073709549568.0, 18446744073709549568ull, true},
		{18446744073709551616.0, 0xFFFFFFFFFFFFFFFFull, false},
		{-3.0, uint64(-3ll), false},
		{-0.5, 0, false},
		{nan, 0, false},
	};
	for (const auto& c : cases)
	{
		CNumericReadListener listener;
		// Starts as the opposite of the expected flag, so a read that never writes it fails the
		// test.
		bool success = !c.m_bSuccess;
		EXPECT_EQ(Double(c.m_flValue).GetUInt64Checked(&success, -1, &listener), c.m_nExpected) << c.m_flValue;
		EXPECT_EQ(success, c.m_bSuccess) << c.m_flValue;
		// The two ways of signalling must agree: a report comes exactly when success is false.
		EXPECT_EQ(listener.m_Messages.empty(), c.m_bSuccess) << c.m_flValue;
	}

	// An int keeps its 64-bit pattern; a pointer fails.
	KeyValues3 v;
	v.SetInt64(-2);
	bool success = false;
	CNumericReadListener quiet;
	EXPECT_EQ(v.GetUInt64Checked(&success, -1, &quiet), 0xFFFFFFFFFFFFFFFEull);
	// Unlike the double -3.0 above, a negative signed integer counts as a success, with no report.
	EXPECT_TRUE(success);
	EXPECT_TRUE(quiet.m_Messages.empty());
	KeyValues3 pointer(KV3_TYPE_UINT, KV3_SUBTYPE_POINTER);
	CNumericReadListener listener;
	EXPECT_EQ(pointer.GetUInt64Checked(&success, -1, &listener), 0u);
	EXPECT_FALSE(success);
	EXPECT_EQ(listener.Joined(), "Pointers cannot be used as numeric values|");
}

TEST(KV3Int32ArrayMember, TheMemberThenTheFallbackThenNothing)
{
	// Each table holds a name the other lacks, so the values that arrive show which source
	// answered.
	KeyValues3 parent(KV3_TYPE_TABLE);
	const int32 stored[] = {4, -5, 6};
	parent.FindOrCreateMember(KV3MemberName_t("m_Values"))->SetIntArray(3, stored);
	KeyValues3 defaults(KV3_TYPE_TABLE);
	const int32 fallbackValues[] = {7, 8};
	defaults.FindOrCreateMember(KV3MemberName_t("m_Fallback"))->SetIntArray(2, fallbackValues);
	const KV3TransferScope scope(&defaults, nullptr);

	CKV3TransferLoadContext ctx;
	ctx.PushValue(&parent);
	CUtlVector<int32> values;
	// The stale element shows that loading replaces the contents: the count must become 3, not 4.
	values.AddToTail(99);
	ctx.LoadInt32ArrayMember(KV3MemberName_t("m_Values"), values, &scope);
	ASSERT_EQ(values.Count(), 3);
	EXPECT_EQ(values[1], -5);
	// The path must be back at its starting depth after the load, or later errors would name the
	// wrong member.
	EXPECT_EQ(ctx.GetMemberPathDepth(), 0);

	ctx.LoadInt32ArrayMember(KV3MemberName_t("m_Fallback"), values, &scope);
	ASSERT_EQ(values.Count(), 2);
	EXPECT_EQ(values[0], 7);

	// Missing from both: the vector ends empty.
	ctx.LoadInt32ArrayMember(KV3MemberName_t("m_Missing"), values, &scope);
	EXPECT_EQ(values.Count(), 0);
	ctx.LoadInt32ArrayMember(KV3MemberName_t("m_Missing"), values, nullptr);
	EXPECT_EQ(values.Count(), 0);
	// A missing member is not an error, with or without a fallback scope.
	EXPECT_EQ(ctx.IsOk(), 1);
	ctx.PopValue();

	// Class data that is not a table is reported, and the fallback still answers.
	KeyValues3 number;
	number.SetInt64(3);
	// A separate context keeps this failure apart from the checks above. The vector is empty at
	// this point, so the count of 2 below can only come from the fallback.
	CKV3TransferLoadContext wrong;
	wrong.PushValue(&number);
	wrong.LoadInt32ArrayMember(KV3MemberName_t("m_Fallback"), values, &scope);
	EXPECT_EQ(values.Count(), 2);
	EXPECT_EQ(wrong.IsOk(), 0);
	EXPECT_NE(std::string(wrong.GetErrorText().Get()).find("Class data is a 'int', not a table"), std::string::npos)
		<< wrong.GetErrorText().Get();
	wrong.PopValue();
}

TEST(KV3Int32ArrayMember, WithAScratchPoolTheElementsLiveThere)
{
	KeyValues3 parent(KV3_TYPE_TABLE);
	const int32 stored[] = {1, 2, 3, 4};
	parent.FindOrCreateMember(KV3MemberName_t("m_Values"))->SetIntArray(4, stored);
	// Declared before the context and the vector, so it is destroyed after both. The vector's
	// elements lie in the pool's memory.
	CUtlScratchMemoryPool pool;
	CKV3TransferLoadContext ctx;
	ctx.SetScratchPool(&pool);
	ctx.PushValue(&parent);
	CUtlVector<int32> values;
	// The vector already holds an element of its own before the load moves it to pool memory.
	values.AddToTail(10);
	ctx.LoadInt32ArrayMember(KV3MemberName_t("m_Values"), values, nullptr);
	ASSERT_EQ(values.Count(), 4);
	EXPECT_TRUE(values.IsExternallyAllocated());
	// The room taken is exactly the element count, with no spare capacity for growth.
	EXPECT_EQ(values.NumAllocated(), 4);
	EXPECT_EQ(values[0], 1);
	EXPECT_EQ(values[3], 4);
	EXPECT_EQ(pool.PageCount(), 1);
	ctx.PopValue();
}
} // namespace
