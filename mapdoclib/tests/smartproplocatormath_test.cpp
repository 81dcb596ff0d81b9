// Locator children and their overrides: what a child shows for a record (corners clamped into the record's limits,
// scaled by its scale), and what a moved or edited child stores, so that the next evaluation puts it back where the
// designer left it.
#include <mapdoclib/smartprop/mapsmartproplocators.h>
#include <mathlib/angles.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/quaternion.h>
#include <smartprops/smartproplocator.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace
{
// A sizer at (10, 0, 0) of scale 2 with corners (-1, -1, -1) .. (1, 1, 1), all edits allowed.
SmartPropLocator_t SmartPropLocMathSizer()
{
	SmartPropLocator_t record;
	record.m_Key = MakeLocatorKey(SmartPropElementPath_t(), "size");
	record.m_nKind = SMARTPROP_LOCATOR_SIZER;
	// With the three flags set, write-back may store a position, a rotation and a scale. A test
	// that wants an edit held back replaces this value.
	record.m_nFlags = SMARTPROP_LOCATOR_FLAG_POSITION | SMARTPROP_LOCATOR_FLAG_ROTATION | SMARTPROP_LOCATOR_FLAG_SCALE;
	record.m_Transform = CTransform(Vector(10, 0, 0), 2.0f, Quaternion());
	record.m_vSizerInitialMin = Vector(-1, -1, -1);
	record.m_vSizerInitialMax = Vector(1, 1, 1);
	// The override stores the difference from this start value, so an edited value of 50 is stored
	// as 20.
	record.m_flRotatorInitialValue = 30.0f;
	return record;
}

void SmartPropLocMathExpectNear(const Vector& a, const Vector& b, float tolerance = 1e-4f)
{
	EXPECT_NEAR(a.x, b.x, tolerance);
	EXPECT_NEAR(a.y, b.y, tolerance);
	EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(SmartPropLocatorMath, NodeTransformTakesLargestAxisScaleAndUnitRotation)
{
	matrix3x4_t m;
	AnglesAndOriginToMatrix(QAngle(0, 90, 0), Vector(5, 6, 7), m);
	ScaleMatrixAxes(Vector(1, 3, 2), m);
	const CTransform t = ComputeSmartPropNodeTransform(m);
	SmartPropLocMathExpectNear(t.m_vPosition, Vector(5, 6, 7));
	EXPECT_FLOAT_EQ(t.m_flScale, 3.0f);
	// The rotation turns +x into +y (yaw 90).
	SmartPropLocMathExpectNear(QuaternionRotate(t.m_orientation, Vector(1, 0, 0)), Vector(0, 1, 0));
}

TEST(SmartPropLocatorMath, ChildStateClampsCornersIntoLimitsAndScalesThem)
{
	SmartPropLocator_t record = SmartPropLocMathSizer();
	record.m_vSizerConstraintMin = Vector(0, 3, 0);
	record.m_vSizerConstraintMax = Vector(10, 3, 0); // y and z: lower not below upper, so no bound
	record.m_flHandleScale = 4.0f;
	// The colour is packed with red in the lowest byte and alpha in the highest. The constant is
	// above the int32 maximum, so its bits are taken over instead of its value being converted.
	record.m_nHandleIndex = std::bit_cast<int32>(uint32(0x80402010)); // bytes 10 20 40 80
	// This integer field carries the bits of a float here. A plain conversion would store the
	// integer 15, whose bits read back as a float are close to zero.
	record.m_nHandleStyle = std::bit_cast<int32>(15.0f);
	SmartPropLocatorConfig_t override;
	override.m_LocatorName = "size";
	override.m_vDeltaMax = Vector(11, 11, 0); // max x 12 -> 10; max y 12 stays
	override.m_flDeltaValue = 5.0f;

	SmartPropLocatorChildState_t state;
	ComputeLocatorChildState(g_IdentityTransform, record, &override, state);
	// The clamp comes before the scale: 1 + 11 = 12 is cut to 10 and then doubled to 20. Unbounded
	// y keeps its 12 and shows 24, and z has no delta and shows 1 * 2.
	SmartPropLocMathExpectNear(state.m_vExtentsMax, Vector(20, 24, 2));
	// The lower limit works without a delta too: min x is raised from -1 to 0, while y and z stay
	// at -1 and show -2.
	SmartPropLocMathExpectNear(state.m_vExtentsMin, Vector(0, -2, -2));
	EXPECT_FLOAT_EQ(state.m_flEditValue, 35.0f);
	// The display scale comes from the handle scale of 4, not from the transform's scale of 2.
	EXPECT_FLOAT_EQ(state.m_flDisplayScale, 4.0f);
	EXPECT_EQ(state.m_DisplayColor.r(), 0x10);
	EXPECT_EQ(state.m_DisplayColor.a(), 0x80);
	EXPECT_FLOAT_EQ(state.m_flSnapAngle, 15.0f);
	// The limits are those of the x axis in the record's own units. They are not multiplied by the
	// scale as the corners are, or the upper one would be 20.
	EXPECT_FLOAT_EQ(state.m_flLimitMin, 0.0f);
	EXPECT_FLOAT_EQ(state.m_flLimitMax, 10.0f);

	// Without an override: the record alone.
	ComputeLocatorChildState(g_IdentityTransform, record, nullptr, state);
	// The state object is reused, so this also shows that the 20, 24 and 35 of the call before are
	// overwritten.
	SmartPropLocMathExpectNear(state.m_vExtentsMax, Vector(2, 2, 2));
	EXPECT_FLOAT_EQ(state.m_flEditValue, 30.0f);
	SmartPropLocMathExpectNear(state.m_Transform.m_vPosition, Vector(10, 0, 0));
}

TEST(SmartPropLocatorMath, WrittenBackChildComesBackWhereItWasLeft)
{
	const SmartPropLocator_t record = SmartPropLocMathSizer();
	const CTransform node(Vector(100, 0, 0), 1.0f, AnglesToQuaternion(QAngle(0, 90, 0)));
	const CTransform moved(Vector(90, 20, 5), 2.0f, AnglesToQuaternion(QAngle(0, 45, 0)));
	SmartPropLocatorConfig_t override;
	WriteLocatorChildToOverride(node, record, moved, Vector(-4, -2, -2), Vector(6, 2, 2), 50.0f, override);
	// Corners are divided by the record's scale before the initial corner is taken off: min x is
	// -4 / 2 - (-1) = -1 and max x is 6 / 2 - 1 = 2.
	SmartPropLocMathExpectNear(override.m_vDeltaMin, Vector(-1, 0, 0));
	SmartPropLocMathExpectNear(override.m_vDeltaMax, Vector(2, 0, 0));
	EXPECT_FLOAT_EQ(override.m_flDeltaValue, 20.0f);

	SmartPropLocatorChildState_t state;
	ComputeLocatorChildState(node, record, &override, state);
	SmartPropLocMathExpectNear(state.m_Transform.m_vPosition, moved.m_vPosition);
	// A quaternion and its negative are the same rotation, so the dot product may be 1 or -1 and
	// its absolute value is compared.
	EXPECT_NEAR(std::fabs(QuaternionDot(state.m_Transform.m_orientation, moved.m_orientation)), 1.0f, 1e-5f);
	EXPECT_NEAR(state.m_Transform.m_flScale, 2.0f, 1e-5f);
	SmartPropLocMathExpectNear(state.m_vExtentsMin, Vector(-4, -2, -2));
	SmartPropLocMathExpectNear(state.m_vExtentsMax, Vector(6, 2, 2));
	EXPECT_FLOAT_EQ(state.m_flEditValue, 50.0f);
}

TEST(SmartPropLocatorMath, EditFlagsMaskTheStoredFrameDelta)
{
	SmartPropLocator_t record = SmartPropLocMathSizer();
	record.m_nFlags = SMARTPROP_LOCATOR_FLAG_ROTATION; // position and scale may not be edited
	const CTransform moved(Vector(50, 50, 50), 3.0f, AnglesToQuaternion(QAngle(0, 30, 0)));
	SmartPropLocatorConfig_t override;
	// The corners equal the initial ones times 2 and the value equals the initial 30, so the frame
	// is the one thing that differs from the record.
	WriteLocatorChildToOverride(g_IdentityTransform, record, moved, Vector(-2, -2, -2), Vector(2, 2, 2), 30.0f,
		override);
	// A masked part is stored as its neutral value: zero for the position and 1 for the scale, not
	// the 3 of the moved child.
	SmartPropLocMathExpectNear(override.m_DeltaTransform.m_vPosition, Vector(0, 0, 0));
	EXPECT_FLOAT_EQ(override.m_DeltaTransform.m_flScale, 1.0f);
	EXPECT_NEAR(std::fabs(QuaternionDot(override.m_DeltaTransform.m_orientation, moved.m_orientation)), 1.0f, 1e-5f);

	// The next evaluation puts the child back on the record's position.
	SmartPropLocatorChildState_t state;
	ComputeLocatorChildState(g_IdentityTransform, record, &override, state);
	SmartPropLocMathExpectNear(state.m_Transform.m_vPosition, Vector(10, 0, 0));
}

TEST(SmartPropLocatorMath, ZeroOrNonFiniteRecordScaleKeepsCornerDeltas)
{
	// NaN compares unequal even to itself and infinity is not zero, so a plain test against zero
	// would let both through.
	const float scales[] = {0.0f, -0.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
	for (float scale : scales)
	{
		SmartPropLocator_t record = SmartPropLocMathSizer();
		record.m_Transform.m_flScale = scale;
		SmartPropLocatorConfig_t override;
		// These deltas are not zero, so keeping them can be told from recomputing them: the
		// unscaled corners passed below match the initial ones and would give zero.
		override.m_vDeltaMin = Vector(-3, 0, 0);
		override.m_vDeltaMax = Vector(4, 0, 0);
		WriteLocatorChildToOverride(g_IdentityTransform, record, CTransform(Vector(10, 0, 0), 1.0f, Quaternion()),
			Vector(-1, -1, -1), Vector(1, 1, 1), 31.0f, override);
		EXPECT_EQ(override.m_vDeltaMin, Vector(-3, 0, 0)) << scale;
		EXPECT_EQ(override.m_vDeltaMax, Vector(4, 0, 0)) << scale;
		// The value does not depend on the scale, so it is still written: 31 - 30 = 1.
		EXPECT_FLOAT_EQ(override.m_flDeltaValue, 1.0f) << scale;
	}
}
} // namespace
