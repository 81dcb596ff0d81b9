/*
 * Checks the arithmetic of LightDescription_t against values worked out by hand. The tests write
 * the authored fields of a light, call SetupAttenuation, RecalculateDerivedValues or one of the
 * source size setters, and then read the results back from the same object. Several tests keep one
 * light through a run of blocks, so a block can rely on a range, origin or source radius left by
 * an earlier one, and moving blocks changes what they check.
 */
#include "mathtest.h"

#include <mathlib/lightdescription.h>

#include <plinth0/strtools_math.h>

TEST(LightAttenuation, SetupClampsTermsAndScalesColour)
{
	struct Case
	{
		float q, l, c;
		float expectQ, expectL, expectC, scale;
	};
	// The scale is c + 100 l + 10000 q, taken after terms as small as 0.0005 have become 0. The
	// last row gives 3 + 20 + 100 = 123, and the third gives 50 because its constant term is
	// dropped. When no term survives, the constant term becomes 1, so the scale is 1 and the
	// colour is unchanged.
	const Case cases[] = {
		{0, 0, 0, 0, 0, 1, 1},
		{1, 0, 0, 1, 0, 0, 10000},
		{0, 0.5f, 0.0005f, 0, 0.5f, 0, 50},
		{0.0005f, 0.0005f, 0.0005f, 0, 0, 1, 1},
		{0.01f, 0.2f, 3, 0.01f, 0.2f, 3, 123},
	};
	for (const Case& c : cases)
	{
		LightDescription_t light;
		light.m_Color = Vector(1, 2, 3);
		light.m_SecondaryColor = Vector(0.5f, 0, 1);
		light.SetupAttenuation(c.q, c.l, c.c);
		EXPECT_EQ(light.m_Attenuation2, c.expectQ);
		EXPECT_EQ(light.m_Attenuation1, c.expectL);
		EXPECT_EQ(light.m_Attenuation0, c.expectC);
		EXPECT_VEC_NEAR(light.m_Color, Vector(1, 2, 3) * c.scale, 1e-3f);
		EXPECT_VEC_NEAR(light.m_SecondaryColor, Vector(0.5f, 0, 1) * c.scale, 1e-3f);
	}
}

TEST(LightAttenuation, DistanceAtIntensity)
{
	LightDescription_t light;
	light.m_Color = Vector(0, 0, 0);
	// A black light gives exactly 0, even though this test has not set the attenuation terms yet.
	EXPECT_EQ(light.DistanceAtIntensity(1.0f), 0.0f);

	// Linear only, luminance 2: 0.5 d - 1 = 0.
	light.m_Color = Vector(2, 2, 2);
	light.m_Attenuation0 = 0;
	light.m_Attenuation1 = 1;
	light.m_Attenuation2 = 0;
	EXPECT_NEAR(light.DistanceAtIntensity(1.0f), 2.0f, 1e-5f);
	// Quadratic only, luminance 1, threshold 0.01: 0.01 d^2 = 1.
	light.m_Color = Vector(1, 1, 1);
	light.m_Attenuation1 = 0;
	light.m_Attenuation2 = 1;
	EXPECT_NEAR(light.DistanceAtIntensity(0.01f), 10.0f, 1e-4f);
	// The constant term alone stays above the threshold: d^2 + 1 = 0 has no real root.
	light.m_Attenuation0 = 2;
	light.m_Attenuation2 = 1;
	EXPECT_EQ(light.DistanceAtIntensity(1.0f), 0.0f);
}

TEST(LightDerived, RangeFalloffAndFlags)
{
	LightDescription_t light;
	light.m_Type = LIGHT_TYPE_POINT;
	light.m_Color = Vector(1, 1, 1);
	light.m_Attenuation0 = 0;
	light.m_Attenuation1 = 0;
	light.m_Attenuation2 = 1;
	// A range of 0 means that none was authored, so it is taken from the attenuation: with
	// luminance 1 and threshold 1, d^2 = 1 gives 1. The offset is then 1 / (1 * 1), and the bounds
	// are one unit each way.
	light.m_Range = 0;
	light.RecalculateDerivedValues(1.0f);
	EXPECT_NEAR(light.m_Range, 1.0f, 1e-6f);
	EXPECT_EQ(light.m_nAttenuationFlags, LIGHT_ATTEN_ALWAYS | LIGHT_ATTEN_QUADRATIC);
	EXPECT_NEAR(light.m_flFalloffOffset, 1.0f, 1e-6f);
	EXPECT_VEC_NEAR(light.m_vBoundsMin, Vector(-1, -1, -1), 1e-6f);
	EXPECT_VEC_NEAR(light.m_vBoundsMax, Vector(1, 1, 1), 1e-6f);

	// A shorter authored range wins; the falloff offset is 1 / (range^2 q).
	light.m_Range = 10;
	// The attenuation alone would reach 100 at this threshold, so the authored 10 is the smaller
	// and stays. The offset is 1 / (100 * 1) = 0.01.
	light.RecalculateDerivedValues(0.0001f);
	EXPECT_EQ(light.m_Range, 10.0f);
	EXPECT_NEAR(light.m_flFalloffOffset, 0.01f, 1e-7f);

	// A constant term keeps the range and gives no offset.
	light.m_Attenuation0 = 1;
	light.m_Attenuation1 = 0.5f;
	// The quadratic term is still 1 from above, so the three terms are non-zero and, together with
	// the always bit, fill the four low bits: 15.
	light.RecalculateDerivedValues(1.0f);
	EXPECT_EQ(light.m_Range, 10.0f);
	EXPECT_EQ(light.m_flFalloffOffset, 0.0f);
	EXPECT_EQ(light.m_nAttenuationFlags, 15);
}

TEST(LightDerived, ConeTerms)
{
	LightDescription_t spot;
	spot.m_Type = LIGHT_TYPE_SPOT;
	spot.m_InnerConeAngle = 30;
	spot.m_OuterConeAngle = 45;
	spot.RecalculateDerivedValues(0.0f);
	EXPECT_NEAR(spot.m_flCosInnerCone, 0.8660254f, 1e-6f);
	EXPECT_NEAR(spot.m_flCosOuterCone, 0.70710678f, 1e-6f);
	EXPECT_NEAR(spot.m_flTanOuterCone, 1.0f, 1e-6f);
	EXPECT_NEAR(spot.m_flConeScale, 1.0f / (0.8660254f - 0.70710678f), 1e-3f);

	// Equal angles make the difference of the cosines 0, and the scale falls back to 1 instead of
	// dividing by it.
	spot.m_InnerConeAngle = spot.m_OuterConeAngle = 20;
	spot.RecalculateDerivedValues(0.0f);
	EXPECT_EQ(spot.m_flConeScale, 1.0f);

	// A 90-degree cone keeps a finite tangent.
	spot.m_OuterConeAngle = 90;
	spot.RecalculateDerivedValues(0.0f);
	EXPECT_GT(spot.m_flTanOuterCone, 1000.0f);
	EXPECT_LT(spot.m_flTanOuterCone, 1e5f);

	LightDescription_t point;
	point.m_Type = LIGHT_TYPE_POINT;
	// These starting values show which fields are written for a point light: the cosine of 0.3
	// must become 1, while the scale of 7 must survive the call.
	point.m_flConeScale = 7;
	point.m_flCosInnerCone = 0.3f;
	point.RecalculateDerivedValues(0.0f);
	EXPECT_EQ(point.m_flCosInnerCone, 1.0f);
	EXPECT_EQ(point.m_flCosOuterCone, 1.0f);
	EXPECT_EQ(point.m_flTanOuterCone, 1.0f);
	EXPECT_EQ(point.m_flConeScale, 7.0f);
}

TEST(LightDerived, BoundsByType)
{
	LightDescription_t light;
	light.m_Range = 100;
	light.m_vOrigin = Vector(0, 0, 0);
	light.m_vDirection = Vector(1, 0, 0);

	light.m_Type = LIGHT_TYPE_SPOT;
	light.m_OuterConeAngle = 45;
	// The cone opens along +X from the origin, so X runs from 0 to 100 and the sides reach 100 *
	// sin(45) = 70.71. The threshold of 0 leaves the authored range as it is.
	light.RecalculateDerivedValues(0.0f);
	EXPECT_VEC_NEAR(light.m_vBoundsMin, Vector(0, -70.71068f, -70.71068f), 1e-3f);
	EXPECT_VEC_NEAR(light.m_vBoundsMax, Vector(100, 70.71068f, 70.71068f), 1e-3f);
	// The source radius pushes the box 5 units behind the apex, but the sides stay where the cone
	// already reaches further.
	light.SetSourceRadius(5);
	light.RecalculateDerivedValues(0.0f);
	EXPECT_VEC_NEAR(light.m_vBoundsMin, Vector(-5, -70.71068f, -70.71068f), 1e-3f);
	// A wide cone reaches range * sin(80); a source larger than the range is cut at origin +- range.
	light.SetSourceRadius(0);
	light.m_OuterConeAngle = 80;
	light.RecalculateDerivedValues(0.0f);
	EXPECT_VEC_NEAR(light.m_vBoundsMin, Vector(0, -98.48078f, -98.48078f), 1e-2f);
	light.SetSourceRadius(150);
	light.RecalculateDerivedValues(0.0f);
	EXPECT_VEC_NEAR(light.m_vBoundsMin, Vector(-100, -100, -100), 1e-5f);
	EXPECT_VEC_NEAR(light.m_vBoundsMax, Vector(100, 100, 100), 1e-5f);

	// The box runs 10 units along the direction, with half the width (2) on Y and half the height
	// (1) on Z, as up is +Z. The source radius of 150 from the spot block does not enlarge it.
	light.m_Type = LIGHT_TYPE_ORTHOGRAPHIC;
	light.m_Range = 10;
	light.m_vUp = Vector(0, 0, 1);
	light.m_flRectWidth = 4;
	light.m_flRectHeight = 2;
	light.RecalculateDerivedValues(0.0f);
	EXPECT_VEC_NEAR(light.m_vBoundsMin, Vector(0, -2, -1), 1e-5f);
	EXPECT_VEC_NEAR(light.m_vBoundsMax, Vector(10, 2, 1), 1e-5f);

	light.m_Type = LIGHT_TYPE_POINT;
	light.m_bCapsule = 1;
	// For a capsule the up vector is not a unit vector but the offset to the far end, so Z reaches
	// 50 + 10 = 60.
	light.m_vUp = Vector(0, 0, 50);
	light.m_Attenuation0 = 1;
	light.RecalculateDerivedValues(0.0f);
	EXPECT_VEC_NEAR(light.m_vBoundsMin, Vector(-10, -10, -10), 1e-5f);
	EXPECT_VEC_NEAR(light.m_vBoundsMax, Vector(10, 10, 60), 1e-5f);
	light.m_bCapsule = 0;

	light.m_Type = LIGHT_TYPE_POINT_BOUNDS;
	light.m_vOrigin = Vector(1, 2, 3);
	light.RecalculateDerivedValues(0.0f);
	EXPECT_VEC_NEAR(light.m_vBoundsMin, Vector(-9, -8, -7), 1e-5f);

	light.m_Type = LIGHT_TYPE_DIRECTIONAL;
	light.m_vDirection = Vector(0, 0, -1);
	light.RecalculateDerivedValues(0.0f);
	// The origin is an output for this type: the (1, 2, 3) set above is replaced by the direction
	// times 2,000,000, and the bounds cover the whole coordinate range.
	EXPECT_VEC_NEAR(light.m_vOrigin, Vector(0, 0, -2000000.0f), 1e-3f);
	const float m = g_flConfigMaxCoord;
	EXPECT_EQ(light.m_vBoundsMin, Vector(-m, -m, -m));
	EXPECT_EQ(light.m_vBoundsMax, Vector(m, m, m));

	light.m_Type = LIGHT_TYPE_NONE;
	light.RecalculateDerivedValues(0.0f);
	// Both corners hold the largest finite float, so this is not a box that can be tested for
	// overlap in the usual way.
	EXPECT_EQ(light.m_vBoundsMin, Vector(3.4028235e38f, 3.4028235e38f, 3.4028235e38f));
	EXPECT_EQ(light.m_vBoundsMax, Vector(3.4028235e38f, 3.4028235e38f, 3.4028235e38f));
}

TEST(LightSource, RadiusAndAngularSize)
{
	LightDescription_t light;
	// The flag and the secondary size start non-zero so that the checks prove the setter clears
	// them. The size of 1 is the tangent of 45 degrees.
	light.m_bSourceSizeFlag = 1;
	light.m_flSourceSizeSecondary = 3;
	light.SetAngularSize(45);
	EXPECT_NEAR(light.m_flSourceSize, 1.0f, 1e-6f);
	EXPECT_EQ(light.m_bSourceSizeFlag, 0);
	EXPECT_EQ(light.m_flSourceSizeSecondary, 0.0f);
	light.m_bSourceSizeFlag = 1;
	light.SetSourceRadius(12);
	EXPECT_EQ(light.m_flSourceSize, 12.0f);
	EXPECT_EQ(light.m_bSourceSizeFlag, 0);
}
