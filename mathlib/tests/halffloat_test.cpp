#include <gtest/gtest.h>

#include <mathlib/halffloat.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
struct HalfCase
{
	float in;
	uint16 expected;
};

// Every count runs through the eight-, four- and one-wide paths in turn.
std::vector<uint16> ToHalves(const std::vector<float>& in)
{
	std::vector<uint16> out(in.size());
	FloatToHalfArray(out.data(), in.data(), static_cast<int>(in.size()));
	return out;
}
} // namespace

TEST(FloatToHalfArray, RoundsToNearestWithTiesAwayFromZero)
{
	const float inf = std::numeric_limits<float>::infinity();
	const HalfCase cases[] = {
		{1.0f, 0x3C00},
		{-2.0f, 0xC000},
		{0.0f, 0x0000},
		{-0.0f, 0x8000},
		{65504.0f, 0x7BFF},
		{65519.0f, 0x7BFF}, // below the midpoint to 65536
		{65520.0f, 0x7C00}, // the midpoint rounds up to infinity
		{1e10f, 0x7C00},
		{inf, 0x7C00},
		{-inf, 0xFC00},
		{std::nanf(""), 0x7E00},
		{-std::nanf(""), 0xFE00},
		{1.00048828125f, 0x3C01},	// 1 + 2^-11: tie, away from zero
		{1.000732421875f, 0x3C01},	// 1 + 3*2^-12: rounds up
		{1.000244140625f, 0x3C00},	// 1 + 2^-12: rounds down
		{0x1p-14f, 0x0400},			// smallest normal
		{0x1p-24f, 0x0001},			// smallest subnormal
		{0x1p-25f, 0x0001},			// tie with zero, away from zero
		{0x1p-26f, 0x0000},
		{-0x1p-24f, 0x8001},
		{0x1.8p-24f, 0x0002},		// 1.5 ulp: tie, away
		{1e-30f, 0x0000},
		{0.333251953125f, 0x3555},
	};
	std::vector<float> in;
	for (const HalfCase& c : cases)
		in.push_back(c.in);
	// 23 values: two eight-wide groups, one four-wide group and three singles.
	const std::vector<uint16> out = ToHalves(in);
	for (size_t i = 0; i < in.size(); ++i)
		EXPECT_EQ(out[i], cases[i].expected) << "case " << i << " value " << in[i];
	// The same values one at a time take the scalar path.
	for (size_t i = 0; i < in.size(); ++i)
	{
		uint16 h;
		FloatToHalfArray(&h, &in[i], 1);
		EXPECT_EQ(h, cases[i].expected) << "single case " << i;
	}
}

TEST(HalfToFloatArray, DecodesEveryClass)
{
	const uint16 in[] = {0x0001, 0x3C00, 0x7C00, 0xFC00, 0x7BFF, 0x8000, 0x0400, 0x03FF, 0xC000};
	const float expected[] = {0x1p-24f, 1.0f, std::numeric_limits<float>::infinity(),
							  -std::numeric_limits<float>::infinity(), 65504.0f, -0.0f, 0x1p-14f, 1023 * 0x1p-24f, -2.0f};
	float out[9];
	HalfToFloatArray(out, in, 9);
	for (int i = 0; i < 9; ++i)
		EXPECT_EQ(std::bit_cast<uint32>(out[i]), std::bit_cast<uint32>(expected[i])) << i;

	const uint16 nans[] = {0x7C01, 0xFE00, 0x7FFF};
	float nout[3];
	HalfToFloatArray(nout, nans, 3);
	for (int i = 0; i < 3; ++i)
		EXPECT_TRUE(std::isnan(nout[i]));
	// The payload and the sign survive.
	EXPECT_EQ(std::bit_cast<uint32>(nout[0]), 0x7F802000u);
	EXPECT_EQ(std::bit_cast<uint32>(nout[1]), 0xFFC00000u);
}

TEST(HalfToFloatArray, EveryNonNaNHalfRoundTrips)
{
	std::vector<uint16> halves;
	for (uint32 h = 0; h < 0x10000; ++h)
		if ((h & 0x7C00) != 0x7C00 || (h & 0x3FF) == 0)
			halves.push_back(static_cast<uint16>(h));
	std::vector<float> floats(halves.size());
	HalfToFloatArray(floats.data(), halves.data(), static_cast<int>(halves.size()));
	for (size_t i = 0; i < halves.size(); ++i)
	{
		// Independent decode: sign * mantissa * 2^exponent.
		const uint32 h = halves[i];
		const int e = (h >> 10) & 0x1F;
		const int m = h & 0x3FF;
		float v = e == 0 ? std::ldexp(float(m), -24)
				  : e == 31 ? std::numeric_limits<float>::infinity()
							: std::ldexp(float(m + 1024), e - 25);
		if (h & 0x8000)
			v = -v;
		ASSERT_EQ(std::bit_cast<uint32>(floats[i]), std::bit_cast<uint32>(v)) << std::hex << h;
	}
	std::vector<uint16> back(halves.size());
	FloatToHalfArray(back.data(), floats.data(), static_cast<int>(floats.size()));
	EXPECT_EQ(back, halves);
}

TEST(FloatToHalf, TruncatesAndSaturates)
{
	const float inf = std::numeric_limits<float>::infinity();
	const HalfCase cases[] = {
		{1.0f, 0x3C00},
		{-2.0f, 0xC000},
		{70000.0f, 0x7BFF},
		{inf, 0x7BFF},
		{-inf, 0xFBFF},
		{65520.0f, 0x7BFF},
		{std::nanf(""), 0x0000},
		{-std::nanf(""), 0x8000},
		{1.00048828125f, 0x3C00}, // truncation, not rounding
		{1.999f, 0x3FFE},
		{0x1p-24f, 0x0001},
		{0x1p-25f, 0x0000},
		{0x1p-15f, 0x0200},
		{0x1.8p-15f, 0x0300},
		{-0x1p-20f, 0x8010},
		{0x1p-130f, 0x0000}, // float denormal
		{-0.0f, 0x8000},
	};
	for (const HalfCase& c : cases)
	{
		EXPECT_EQ(FloatToHalf(c.in), c.expected) << c.in;
		uint16 out = 0xABCD;
		FloatToHalfOut(&out, c.in);
		EXPECT_EQ(out, c.expected);
	}
}
