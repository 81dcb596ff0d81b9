// The unsigned 64-bit read of KeyValues3 values that the entity save data relies on.
#include <keyvalues3/keyvalues3.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

TEST(KeyValues3UInt64Read, FollowsTheNumericReadRules)
{
	struct Case
	{
		const char* m_pName;
		// Puts the case's content into a fresh value, so no case sees the type or bits of the one
		// before.
		std::function<void(KeyValues3&)> m_Set;
		uint64 m_nExpected;
	};
	// The cases around 2^63 matter because such doubles do not fit a signed 64-bit integer: a
	// conversion that went through int64 would be undefined there. 1.8e19 is exactly representable
	// as a double, so its result can be compared for equality. Values without a numeric reading,
	// such as null, a table or a pointer, give 0.
	const Case cases[] = {
		{"true", [](KeyValues3& v) { v.SetBool(true); }, 1},
		{"negative int keeps its bits", [](KeyValues3& v) { v.SetInt64(-1); }, UINT64_MAX},
		{"uint", [](KeyValues3& v) { v.SetUInt64(0xFEDCBA9876543210ull); }, 0xFEDCBA9876543210ull},
		{"pointer", [](KeyValues3& v) { v.SetPointer(&v); }, 0},
		{"double truncates", [](KeyValues3& v) { v.SetDouble(3.9); }, 3},
		{"2^63 keeps the top bit", [](KeyValues3& v) { v.SetDouble(9223372036854775808.0); }, 0x8000000000000000ull},
		{"above 2^63", [](KeyValues3& v) { v.SetDouble(1.8e19); }, 18000000000000000000ull},
		{"string past int64", [](KeyValues3& v) { v.SetString("18446744073709551615"); }, UINT64_MAX},
		{"string", [](KeyValues3& v) { v.SetString("12"); }, 12},
		{"null", [](KeyValues3& v) { v.SetToNull(); }, 0},
		{"table", [](KeyValues3& v) { v.SetToEmptyTable(); }, 0},
	};
	for (const Case& c : cases)
	{
		KeyValues3 value;
		c.m_Set(value);
		EXPECT_EQ(value.GetUInt64(), c.m_nExpected) << c.m_pName;
	}
}
