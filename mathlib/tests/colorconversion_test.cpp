/*
 * Pins colour conversions to known values and then to round trips: the sRGB curve for floats and
 * bytes, numbered colour spaces, and RGBM packing. Round trips alone could hide matching errors in
 * both directions, so fixed expected results accompany them.
 */
#include "mathtest.h"

#include <mathlib/colorconversion.h>

#include <limits>

TEST(SRGBCurve, ScalarEnds)
{
	// This input sits at the join of the curve: 0.04045 / 12.92 is about 0.0031308, where the
	// straight part meets the power part.
	EXPECT_NEAR(SRGBToLinear(0.04045f), 0.0031308050f, 1e-9f);
	EXPECT_NEAR(SRGBToLinear(0.5f), 0.21404114f, 1e-7f);
	EXPECT_EQ(SRGBToLinear(2.0f), 1.0f);
	EXPECT_NEAR(LinearToSRGB(1.5f), 1.0f, 1e-6f);
	EXPECT_EQ(LinearToSRGB(-1.0f), 0.0f);
	EXPECT_NEAR(LinearToSRGB(0.0031308f), 0.0031308f * 12.92f, 1e-9f);
	EXPECT_NEAR(LinearToSRGB(0.5f), 0.73535698f, 1e-6f);
}

TEST(SRGBCurve, BytesRoundTrip)
{
	Color c;
	// 0.5 encodes to about 0.73536, and times 255 that is 187.52, so 188 requires rounding rather
	// than truncation. The 7 saturates at 255.
	LinearColorToSRGBBytes(c, Vector(0.5f, 0.0f, 7.0f));
	EXPECT_EQ(c, Color(188, 0, 255, 255));
	for (int i = 0; i < 256; ++i)
	{
		Vector lin;
		// The source alpha of 9 has no place in the three-component result, so the way back writes
		// 255.
		SRGBBytesToLinearColor(lin, Color(i, 255 - i, i / 2, 9));
		Color back;
		LinearColorToSRGBBytes(back, lin);
		EXPECT_EQ(back, Color(i, 255 - i, i / 2, 255)) << i;
	}
}

TEST(SRGBCurve, ComponentsThatAreNoNumberGiveZero)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	Color c;
	LinearColorToSRGBBytes(c, Vector(nan, 0.5f, -nan));
	EXPECT_EQ(c, Color(0, 188, 0, 255));
}

TEST(ConvertColorSpace, TableOfConversions)
{
	// For 1 to 0, (0.5, 0.25, 2) gives X = 0.5 * 2 / 0.25 = 4 and Z = (1 - 0.5 - 0.25) * 2 / 0.25
	// = 2. Target 2 clamps negatives, while target 3 keeps them.
	struct Case
	{
		Vector in;
		int from, to;
		Vector expected;
		float tol;
	} cases[] = {
		{{100, 100, 100}, 2, 4, {100, 0.0019288f, -0.0097959f}, 2e-3f},
		{{1, 1, 1}, 2, 4, {8.9914424f, 0.00041555f, -0.0021105f}, 1e-3f},
		{{0.5f, 0.25f, 0.75f}, 3, 4, {3.0644319f, 4.4454049f, -5.4772727f}, 1e-3f},
		{{0, 0, 0}, 0, 1, {0, 0, 0}, 0},
		{{1, 0, 0}, 2, 0, {0.4124f, 0.2126f, 0.0193f}, 1e-7f},
		{{0.3f, 0.3f, 0.4f}, 0, 1, {0.3f, 0.3f, 0.3f}, 1e-7f},
		{{0.5f, 0.25f, 2.0f}, 1, 0, {4, 2, 2}, 1e-6f},
		{{0.5f, 0.0f, 2.0f}, 1, 0, {0, 2, 0}, 0}, // y = 0: no division
		{{1, 1, 1}, 7, 0, {1, 1, 1}, 0},		  // unknown source reads XYZ
		{{1, 1, 1}, 0, 9, {0, 0, 0}, 0},		  // unknown target
		{{0, 1, 0}, 0, 2, {0, 1.8758f, 0}, 1e-6f}, // -1.5372 clamped to 0
		{{0, 1, 0}, 0, 3, {-1.5372f, 1.8758f, -0.204f}, 1e-6f},
		{{1, 1, 1}, 0x100 | 2, 0x200, {0.9505f, 1.0f, 1.089f}, 1e-6f}, // only the low 8 bits count
	};
	for (const Case& c : cases)
	{
		Vector out;
		ConvertColorSpace(out, c.in, c.from, c.to);
		EXPECT_VEC_NEAR(out, c.expected, c.tol) << c.from << "->" << c.to;
	}
}

TEST(ConvertColorSpace, LabAndRgbRoundTrip)
{
	const Vector cases[] = {{0.2f, 0.5f, 0.9f}, {0.01f, 0.0f, 0.003f}, {1, 1, 1}};
	for (const Vector& rgb : cases)
	{
		Vector lab, back;
		// Space 4 expects components on a 0 to 100 scale, where white reaches a first component of
		// 100.
		ConvertColorSpace(lab, rgb * 100.0f, 3, 4);
		ConvertColorSpace(back, lab, 4, 3);
		// The four-digit matrices are inverse to about 1e-4.
		EXPECT_VEC_NEAR(back, rgb * 100.0f, 1e-2f);
	}
}

TEST(RGBM, EncodeDecode)
{
	Vector4D e;
	EncodeRGBMColor(e, Vector(36, 0, 0));
	EXPECT_EQ(e, Vector4D(1, 0, 0, 1));
	// Black still gets a nonzero alpha.
	EncodeRGBMColor(e, Vector(0, 0, 0));
	EXPECT_EQ(e, Vector4D(0, 0, 0, 43.0f / 255.0f));

	const Vector cases[] = {{1, 0.5f, 0.25f}, {10, 20, 36}, {0.01f, 0.02f, 0.0f}};
	for (const Vector& c : cases)
	{
		EncodeRGBMColor(e, c);
		Vector d;
		DecodeRGBMColor(d, e);
		// The tolerance grows with the component sum: 66 allows 0.0066, while dim colours keep
		// 0.0001.
		EXPECT_VEC_NEAR(d, c, 1e-4f * std::max(1.0f, c.x + c.y + c.z));
	}
}
