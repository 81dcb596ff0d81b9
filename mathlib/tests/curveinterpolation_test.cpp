/*
 * Checks position and quaternion interpolation over a segment of four keys, where the curve runs
 * between the middle two and the outer two shape it. Vector keys carry time in x, which some curve
 * types use to rescale the outer keys before evaluation. Expected values are either worked out by
 * hand or taken from a second evaluator that must agree. The last two tests cover the packed pair
 * of type ids and its text form, ending with a print and parse round trip.
 */
#include "mathtest.h"

#include <mathlib/curveinterpolation.h>

namespace
{
// The middle segment is 2 wide in x and its neighbours only 1, so evaluators that match outer
// spacing give other results than plain ones.
const Vector kP0(-1, 0, 0), kP1(0, 0, 0), kP2(2, 1, 0), kP3(3, 3, 0);
}

TEST(CurveSegments, KeysAreHitAtTheEnds)
{
	const Vector p0(0, 0, 0), p1(1, 2, 1), p2(2, 5, -1), p3(3, 4, 2);
	// These are the types that start at p1 and end at p2. Hold stays at p1, decay stops at 0.999
	// of the way in y, and B-spline is checked separately below.
	const int passing[] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12};
	for (int type : passing)
	{
		Vector a, b;
		InterpolateCurveSegment(type, p0, p1, p2, p3, 0.0f, a);
		InterpolateCurveSegment(type, p0, p1, p2, p3, 1.0f, b);
		EXPECT_VEC_NEAR(a, p1, 1e-5f) << type;
		EXPECT_VEC_NEAR(b, p2, 1e-5f) << type;
		InterpolateCurveSegmentNoNormalize(type, p0, p1, p2, p3, 0.0f, a);
		InterpolateCurveSegmentNoNormalize(type, p0, p1, p2, p3, 1.0f, b);
		EXPECT_VEC_NEAR(a, p1, 1e-5f) << type;
		EXPECT_VEC_NEAR(b, p2, 1e-5f) << type;
	}
	Vector b;
	InterpolateCurveSegment(INTERPOLATE_BSPLINE, p0, p1, p2, p3, 0.0f, b);
	// A B-spline only approaches its keys: at t = 0 it gives (1, 13/6, 0.5) here, not p1 = (1, 2,
	// 1).
	EXPECT_VEC_NEAR(b, (p0 + p1 * 4.0f + p2) / 6.0f, 1e-6f);
}

TEST(CurveSegments, ValuesWorkedOutByHand)
{
	// kP1 is the origin and kP2 is (2, 1, 0), so y reads as the blend factor for the eased types.
	// Ease-out at 0.5 is 1 - cos(pi/4) = 0.2928932, ease-in is sin(pi/4) = 0.7071068, and
	// ease-in-out at 0.25 is 3t^2 - 2t^3 = 0.15625.
	struct Case
	{
		int type;
		float t;
		// Selects the entry point. INTERPOLATE_DEFAULT depends on it: y at 0.5 is 0.25 with
		// rescaled outer keys and 0.375 without.
		bool timeCurve;
		Vector expected;
	} cases[] = {
		// Outer keys rescaled to (-2, 0, 0) and (4, 5, 0) before Catmull-Rom.
		{INTERPOLATE_CATMULL_ROM_NORMALIZEX, 0.5f, true, {1, 0.25f, 0}},
		{INTERPOLATE_DEFAULT, 0.5f, true, {1, 0.25f, 0}},
		{INTERPOLATE_CATMULL_ROM, 0.5f, true, {1, 0.375f, 0}},
		{INTERPOLATE_DEFAULT, 0.5f, false, {1, 0.375f, 0}},
		{INTERPOLATE_KOCHANEK_BARTELS_EARLY, 0.25f, true, {0.2892125f, 0.0873578f, 0}},
		{INTERPOLATE_KOCHANEK_BARTELS_LATE, 0.25f, false, {0.3647891f, 0.1537703f, 0}},
		{INTERPOLATE_EASE_OUT, 0.5f, true, {0.5857864f, 0.2928932f, 0}},
		{INTERPOLATE_EASE_IN, 0.5f, true, {1.4142135f, 0.7071068f, 0}},
		{INTERPOLATE_EASE_INOUT, 0.25f, true, {0.3125f, 0.15625f, 0}},
		{INTERPOLATE_LINEAR_INTERP, 0.75f, true, {1.5f, 0.75f, 0}},
		{INTERPOLATE_SIMPLE_CUBIC, 0.5f, true, {1, 0.5f, 0}},
		// Derivative at t = 0 is 0.5 (p2 - p0); the plain evaluator gives a position instead.
		{INTERPOLATE_CATMULL_ROM_TANGENT, 0.0f, true, {1.5f, 0.5f, 0}},
		{INTERPOLATE_CATMULL_ROM_TANGENT, 0.5f, false, {1, 0.375f, 0}},
		{INTERPOLATE_HOLD, 0.7f, true, {0, 0, 0}},
		{INTERPOLATE_EXPONENTIAL_DECAY, 1.0f, true, {0, 0.999f, 0}},
		{INTERPOLATE_EXPONENTIAL_DECAY, 0.5f, true, {0, 0.9683772f, 0}},
	};
	for (const Case& c : cases)
	{
		// The 9s expose any component left unwritten. Decay must set x and z to 0 and y to 1 -
		// 0.001^t, which is 0.9683772 at 0.5.
		Vector out(9, 9, 9);
		if (c.timeCurve)
			InterpolateCurveSegment(c.type, kP0, kP1, kP2, kP3, c.t, out);
		else
			InterpolateCurveSegmentNoNormalize(c.type, kP0, kP1, kP2, kP3, c.t, out);
		EXPECT_VEC_NEAR(out, c.expected, 1e-5f) << "type " << c.type;
	}
}

TEST(CurveSegments, RescaleLeavesKeysWithoutSpacing)
{
	// Outer key at the same time as its neighbour: used as it is.
	const Vector p0(0, -3, 0);
	// kP3 is rescaled to (4, 5, 0), whose spacing of 2 already fits the segment, so passing that
	// key directly must give the same curve.
	EXPECT_VEC_NEAR(EvalCatmullRomTimeMatched(p0, kP1, kP2, kP3, 0.3f),
					EvalCatmullRomTimeMatched(p0, kP1, kP2, Vector(4, 5, 0), 0.3f), 1e-6f);
	// A zero-width segment leaves both outer keys alone.
	const Vector q2(0, 1, 0);
	// Tolerance 0 demands the same floats as the plain evaluator.
	EXPECT_VEC_NEAR(EvalCatmullRomTimeMatched(kP0, kP1, q2, kP3, 0.4f), EvalCatmullRom(kP0, kP1, q2, kP3, 0.4f), 0);

	// Length matching moves the outer keys to the segment length along their directions.
	const Vector lm = EvalCatmullRomLengthMatched(Vector(-5, 0, 0), Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 7, 0), 0.5f);
	// The segment has length 1, so (-5, 0, 0) is pulled in to (-1, 0, 0) and (1, 7, 0) to (1, 1,
	// 0).
	EXPECT_VEC_NEAR(lm, EvalCatmullRom(Vector(-1, 0, 0), Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), 0.5f), 1e-6f);

	Vector out;
	// Both keys have x = 2, so no time passes: y stays at the first key's 4, and x and z are still
	// zeroed.
	InterpolateCurveSegment(INTERPOLATE_EXPONENTIAL_DECAY, kP0, Vector(2, 4, 1), Vector(2, 8, 1), kP3, 0.5f, out);
	EXPECT_EQ(out, Vector(0, 4, 0));
}

TEST(CurveSegments, UnknownTypesEvaluateAsDefault)
{
	Vector expected, out;
	InterpolateCurveSegment(INTERPOLATE_DEFAULT, kP0, kP1, kP2, kP3, 0.3f, expected);
	// Id 16 has a text name, Bezier, but evaluates as the default just like the ids that have
	// none.
	for (int type : {16, 17, -1, 255})
	{
		InterpolateCurveSegment(type, kP0, kP1, kP2, kP3, 0.3f, out);
		EXPECT_EQ(out, expected) << type;
	}
}

TEST(QuaternionSegments, BlendBranches)
{
	const Quaternion id, z90(0, 0, 0.70710678f, 0.70710678f);
	Quaternion out;
	InterpolateQuaternionSegment(INTERPOLATE_LINEAR_INTERP, id, id, z90, id, 0.5f, out);
	// Half of a 90 degree turn is 45 degrees, hence sin and cos of 22.5. Symmetry makes the
	// midpoint exact, while the quarter point below needs a looser tolerance.
	EXPECT_QUAT_NEAR(out, Quaternion(0, 0, 0.38268343f, 0.92387953f), 1e-6f);
	// The corrected factor follows the true arc closely.
	InterpolateQuaternionSegment(INTERPOLATE_LINEAR_INTERP, id, id, z90, id, 0.25f, out);
	EXPECT_QUAT_NEAR(out, Quaternion(0, 0, 0.19509032f, 0.98078528f), 1e-4f);

	const Quaternion q(0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f);
	for (float t : {0.0f, 0.3f, 0.5f, 1.0f})
	{
		// q and -q are the same rotation. Without sign alignment the blend would cancel to zero at
		// t = 0.5 instead of staying at q.
		InterpolateQuaternionSegment(INTERPOLATE_DEFAULT, id, q, -q, id, t, out);
		EXPECT_QUAT_NEAR(out, q, 1e-6f) << t;
	}
	// Two zero quaternions leave no length to normalise by, so the result must be the
	// default-constructed value.
	InterpolateQuaternionSegment(INTERPOLATE_DEFAULT, id, Quaternion(0, 0, 0, 0), Quaternion(0, 0, 0, 0), id, 0.5f, out);
	EXPECT_EQ(out, Quaternion());
	InterpolateQuaternionSegment(INTERPOLATE_HOLD, id, q, z90, id, 0.9f, out);
	EXPECT_EQ(out, q);
	// Decay yields the all-zero quaternion, which is not a rotation.
	InterpolateQuaternionSegment(INTERPOLATE_EXPONENTIAL_DECAY, id, q, z90, id, 0.9f, out);
	EXPECT_EQ(out, Quaternion(0, 0, 0, 0));
	// Ease-in at 0.5 blends by sin(pi/4).
	Quaternion eased;
	InterpolateQuaternionSegment(INTERPOLATE_EASE_IN, id, id, z90, id, 0.5f, out);
	eased = QuaternionBlendCorrected(id, z90, 0.70710678f);
	EXPECT_QUAT_NEAR(out, eased, 1e-6f);
	// Unknown ids blend with factor t.
	Quaternion plain;
	InterpolateQuaternionSegment(INTERPOLATE_LINEAR_INTERP, id, id, z90, id, 0.4f, plain);
	InterpolateQuaternionSegment(40, id, id, z90, id, 0.4f, out);
	EXPECT_EQ(out, plain);
}

TEST(CurveTypeText, PrintForms)
{
	// The incoming type sits in bits 8 to 15 and the outgoing one in bits 0 to 7, so 0x0B01 is 11
	// and 1. Id 17 (0x11) prints as unknown.
	std::string s;
	EXPECT_EQ(CurveTypesToString(s, 0x0B01, false), "curve_catmullrom_to_curve_catmullrom_normalize_x");
	EXPECT_EQ(CurveTypesToString(s, 0x0B01, true), "Catmull-Rom <-> Catmull-Rom (Norm X)");
	EXPECT_EQ(CurveTypesToString(s, 0x1011, false), "curve_bezier_to_curve___UNKNOWN__");
	EXPECT_EQ(CurveTypesToString(s, 0x1011, true), "Bezier <-> __UNKNOWN__");
	EXPECT_EQ(CurveTypesToString(s, 0x7F0F06, false), "curve_hold_to_curve_linear_interp"); // high bits ignored
	int in, out;
	UnpackCurveTypes(0x7F0B01, in, out);
	EXPECT_EQ(in, 11);
	EXPECT_EQ(out, 1);
}

TEST(CurveTypeText, ParseForms)
{
	// Matching ignores case. An unrecognised name after curve_ becomes 17 (0x11), while text
	// without the two-part form gives 0, which is also the code for default to default.
	struct Case
	{
		const char* text;
		int expected;
	} cases[] = {
		{"CURVE_HoLd_TO_CURVE_Linear_Interp", 0x0F06},
		{"curve_nosuch_to_curve_hold", 0x110F},
		{"curve_hold_to_curve_nosuch", 0x0F11},
		{"linear_interp", 0},
		{"curve_hold", 0},
		{"", 0},
		{"curve_catmullrom_to_curve_catmullrom_normalize_x", 0x0B01},
		{"curve_default_to_curve_default", 0},
	};
	for (const Case& c : cases)
		EXPECT_EQ(ParseCurveTypes(c.text), c.expected) << c.text;

	// Text longer than 127 characters is cut before parsing.
	std::string longText = "curve_hold_to_curve_" + std::string(200, 'x');
	// The cut leaves 107 of the 200 x characters, still an unknown outgoing name, and the incoming
	// hold is kept.
	EXPECT_EQ(ParseCurveTypes(longText.c_str()), 0x0F11);

	std::string s;
	for (int in = 0; in <= 16; ++in)
		for (int out = 0; out <= 16; ++out)
			EXPECT_EQ(ParseCurveTypes(CurveTypesToString(s, PackCurveTypes(in, out), false).c_str()),
					  PackCurveTypes(in, out));
}
