// Create Locator, Create Rotator and Create Sizer: what they register, how a stored edit feeds back into the
// current transform or the results, duplicates, and the invoke contract.
#include "pulsecelltesthelpers.h"

#include <gtest/gtest.h>
#include <mathlib/latticedeformer.h>
#include <pulse_runtime_lib/pulseargumentlist.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <smartprops/smartpropconfiguration.h>
#include <smartprops/smartpropenums.h>
#include <smartprops/smartproplocator.h>
#include <smartprops/smartproppulsemanipulators.h>

#include <cmath>

using namespace celltests;

namespace
{
// Plants the edit a user would have made earlier. The record is looked up by the current element
// path and by name, so it has to be made at the path where the cell will run and with the name set
// on the cell. The reference lets a test fill in the fields it needs.
SmartPropLocatorConfig_t& StoredEdit(Evaluation_t& rig, const char* name)
{
	return rig.m_Context.FindOrAddInstanceRecord(rig.m_Context.GetElementPath()).FindOrAddLocatorConfig(name);
}

// Collects what the cells have registered in the context so far. A locator without flags does not
// show up here, so an empty list does not prove that the cell did nothing.
CUtlVector<SmartPropLocator_t> Locators(const Evaluation_t& rig)
{
	CUtlVector<SmartPropLocator_t> out;
	rig.m_Context.CollectLocators(&out);
	return out;
}

void ExpectVector(const Vector& actual, const Vector& expected, const char* what)
{
	EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
	EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
	EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}
} // namespace

TEST(SmartPropPulseManipulators, LocatorFlagsAndStoredEdits)
{
	struct Case_t
	{
		bool m_bConfigurable, m_bTranslation, m_bRotation;
		// The rows show how the value is put together: 0x01 for configurable, 0x02 when
		// translation is allowed and 0x04 when rotation is. All three give 0x07, and leaving out
		// translation gives 0x05.
		uint32 m_nFlags;
		Vector m_vExpectedPosition;
		bool m_bRotated;
	};
	const Case_t cases[] = {
		// Not configurable: registered without flags, the stored edit never applies.
		{false, true, true, 0u, Vector{5.0f, 0.0f, 0.0f}, false},
		{true, true, true, 0x07u, Vector{5.0f, 0.0f, 4.0f}, true},
		{true, true, false, 0x03u, Vector{5.0f, 0.0f, 4.0f}, false},
		{true, false, true, 0x05u, Vector{5.0f, 0.0f, 0.0f}, true},
	};
	for (const Case_t& c : cases)
	{
		Evaluation_t rig;
		// The current scale of 2 makes it visible which values go through the transform: the
		// stored z offset of 2 has to arrive as 4.
		rig.m_Context.GetTransform() = CTransform(Vector{5.0f, 0.0f, 0.0f}, 2.0f, Quaternion());
		SmartPropLocatorConfig_t& edit = StoredEdit(rig, "handle");
		// The quaternion is a half turn about z. The scale of 3 is there to be ignored, as the
		// cell is run with scaling not allowed.
		edit.m_DeltaTransform = CTransform(Vector{0.0f, 0.0f, 2.0f}, 3.0f, Quaternion(0.0f, 0.0f, 1.0f, 0.0f));
		CSmartPropPulse_CreateLocator cell;
		cell.m_LocatorName.Set("handle");
		// The offset of 1 along x is scaled by 2 and added to the current 5, which puts the handle
		// at 7. It moves only the handle, as the current transform keeps x 5 in every row.
		cell.Run(&rig.m_Cursor, Vector{1.0f, 0.0f, 0.0f}, 0.5f, c.m_bConfigurable, c.m_bTranslation, c.m_bRotation, false);
		// The context hands out only locators with flags; the locator sits at the offset (scaled by the current
		// transform) and the current transform takes the edit.
		const CUtlVector<SmartPropLocator_t> locators = Locators(rig);
		ASSERT_EQ(locators.Count(), c.m_nFlags ? 1 : 0);
		if (c.m_nFlags)
		{
			EXPECT_EQ(locators[0].m_nFlags, c.m_nFlags);
			EXPECT_FLOAT_EQ(locators[0].m_flHandleScale, 0.5f);
			ExpectVector(locators[0].m_Transform.m_vPosition, Vector{7.0f, 0.0f, 0.0f}, "locator");
		}
		const CTransform& current = rig.m_Context.GetTransform();
		ExpectVector(current.m_vPosition, c.m_vExpectedPosition, "current");
		// Had the stored scale been applied, this would be 2 * 3 = 6.
		EXPECT_FLOAT_EQ(current.m_flScale, 2.0f) << "scale is not allowed";
		// A quaternion and its negative are the same rotation, so only the size of z is compared:
		// 1 after the half turn, 0 without it.
		EXPECT_NEAR(std::fabs(current.m_orientation.z), c.m_bRotated ? 1.0f : 0.0f, 1e-5f);
	}
}

TEST(SmartPropPulseManipulators, DeformedLocatorCannotBeMoved)
{
	Evaluation_t rig;
	rig.m_Context.GetTransform() = CTransform(Vector{50.0f, 50.0f, 50.0f}, 1.0f, Quaternion());
	// A lattice that moves everything inside it by +10 along x.
	CLatticeDeformer lattice;
	lattice.SetSize(Vector{100.0f, 100.0f, 100.0f}, false);
	lattice.SetNumDivisions(1, 1, 1);
	lattice.ResetControlPoints();
	// Every control point moves by the same amount, so the deformation is a plain shift and the
	// expected position can be worked out by hand.
	for (int i = 0; i < lattice.GetControlPointCount(); ++i)
		lattice.SetControlPoint(i, lattice.GetControlPoint(i) + Vector{10.0f, 0.0f, 0.0f});
	// The lattice is added to the part set first, and what AddDeformer returns is then made
	// current. This has to happen before the cell runs, since the handle is deformed when it is
	// registered.
	rig.m_Context.SetCurrentDeformer(rig.m_Parts.AddDeformer(lattice));
	StoredEdit(rig, "handle").m_DeltaTransform = CTransform(Vector{0.0f, 0.0f, 5.0f}, 1.0f, Quaternion(0.0f, 0.0f, 1.0f, 0.0f));
	CSmartPropPulse_CreateLocator cell;
	cell.m_LocatorName.Set("handle");
	cell.Run(&rig.m_Cursor, Vector{0.0f, 0.0f, 0.0f}, 1.0f, true, true, true, false);
	const CUtlVector<SmartPropLocator_t> locators = Locators(rig);
	ASSERT_EQ(locators.Count(), 1);
	// The handle is deformed and loses its translation flag: the stored offset is ignored, the rotation applies.
	EXPECT_EQ(locators[0].m_nFlags, 0x05u);
	// The handle is shown at 50 + 10 = 60, while the current transform below stays at its
	// undeformed 50. Only what the user sees is deformed.
	EXPECT_NEAR(locators[0].m_Transform.m_vPosition.x, 60.0f, 1e-3f);
	ExpectVector(rig.m_Context.GetTransform().m_vPosition, Vector{50.0f, 50.0f, 50.0f}, "current");
	EXPECT_NEAR(std::fabs(rig.m_Context.GetTransform().m_orientation.z), 1.0f, 1e-5f);
}

TEST(SmartPropPulseManipulators, DuplicateNameAtOnePathRegistersNothing)
{
	Evaluation_t rig;
	StoredEdit(rig, "handle").m_DeltaTransform = CTransform(Vector{1.0f, 0.0f, 0.0f}, 1.0f, Quaternion());
	CSmartPropPulse_CreateLocator cell;
	cell.m_LocatorName.Set("handle");
	cell.Run(&rig.m_Cursor, Vector{0.0f, 0.0f, 0.0f}, 1.0f, true, true, true, false);
	// The second run has the same name and the same element path, so it must neither register a
	// handle nor apply the edit again, which would move the transform on to x 2.
	cell.Run(&rig.m_Cursor, Vector{0.0f, 0.0f, 0.0f}, 1.0f, true, true, true, false);
	EXPECT_EQ(Locators(rig).Count(), 1);
	ExpectVector(rig.m_Context.GetTransform().m_vPosition, Vector{1.0f, 0.0f, 0.0f}, "the edit applies once");

	CSmartPropPulse_CreateRotator rotator;
	rotator.m_Name.Set("turn");
	SmartPropRotatorArgs_t args;
	args.m_flInitialAngle = 30.0f;
	// No edit is stored for "turn", so the first run returns the initial angle of 30. The
	// duplicate returns 0 and not the angle again.
	EXPECT_FLOAT_EQ(rotator.Run(&rig.m_Cursor, args), 30.0f);
	EXPECT_FLOAT_EQ(rotator.Run(&rig.m_Cursor, args), 0.0f);
	// One handle from the locator and one from the rotator: different names at the same path do
	// not get in each other's way.
	EXPECT_EQ(Locators(rig).Count(), 2);

	CUtlVector<CUtlString> names;
	// The cell reports its own name once, however often it has run.
	cell.CollectLocatorNames(names);
	ASSERT_EQ(names.Count(), 1);
	EXPECT_STREQ(names[0].Get(), "handle");
}

TEST(SmartPropPulseManipulators, RotatorAngleLimitsAndRotation)
{
	struct Case_t
	{
		bool m_bEnforce;
		float m_flMin, m_flMax, m_flStored;
		float m_flExpected;
	};
	// The rows differ in how the stored angle is limited. With limits of -45 to 45 a stored 90
	// comes back as 45, and the same limits without enforcement let the 90 through.
	const Case_t cases[] = {
		{true, -45.0f, 45.0f, 90.0f, 45.0f},
		{true, 10.0f, 400.0f, 90.0f, 90.0f}, // a span of 360 or more does not clamp
		{false, -45.0f, 45.0f, 90.0f, 90.0f},
		{true, -45.0f, 45.0f, 0.0f, 0.0f},
	};
	for (const Case_t& c : cases)
	{
		Evaluation_t rig;
		rig.m_Context.GetTransform() = CTransform(Vector{0.0f, 0.0f, 0.0f}, 1.0f, Quaternion());
		StoredEdit(rig, "turn").m_flDeltaValue = c.m_flStored;
		CSmartPropPulse_CreateRotator cell;
		cell.m_Name.Set("turn");
		SmartPropRotatorArgs_t args;
		args.m_bEnforceLimits = c.m_bEnforce;
		args.m_flMinAngle = c.m_flMin;
		args.m_flMaxAngle = c.m_flMax;
		args.m_flSnappingIncrement = 15.0f;
		EXPECT_FLOAT_EQ(cell.Run(&rig.m_Cursor, args), c.m_flExpected) << c.m_flMin << " " << c.m_flMax;
		const CUtlVector<SmartPropLocator_t> locators = Locators(rig);
		ASSERT_EQ(locators.Count(), 1);
		// A rotator has 0x400, and enforced limits add 0x800 to it.
		EXPECT_EQ(locators[0].m_nFlags, c.m_bEnforce ? 0xC00u : 0x400u);
		// The rotator keeps its smallest angle in the x component of the sizer constraint. Without
		// enforcement it stays 0, even though the arguments still hold a minimum.
		EXPECT_FLOAT_EQ(locators[0].m_vSizerConstraintMin.x, c.m_bEnforce ? c.m_flMin : 0.0f);
		EXPECT_FLOAT_EQ(locators[0].m_flHandleScale, 16.0f);
		// The current transform turns about the element-space z axis by the angle (unchanged at 0).
		const Quaternion& q = rig.m_Context.GetTransform().m_orientation;
		// A rotation about z by an angle has the quaternion z = sin(angle / 2) and w = cos(angle /
		// 2), with the factor turning degrees into radians. For 45 degrees half is 22.5, which
		// gives about 0.383 and 0.924.
		const float half = c.m_flExpected * 0.5f * 0.017453292f;
		EXPECT_NEAR(q.z, std::sin(half), 1e-5f);
		EXPECT_NEAR(q.w, std::cos(half), 1e-5f);
	}
}

TEST(SmartPropPulseManipulators, RotatorFrameAndNoApply)
{
	Evaluation_t rig;
	rig.m_Context.GetTransform() = CTransform(Vector{1.0f, 2.0f, 3.0f}, 2.0f, Quaternion());
	StoredEdit(rig, "turn").m_flDeltaValue = 40.0f;
	CSmartPropPulse_CreateRotator cell;
	cell.m_Name.Set("turn");
	SmartPropRotatorArgs_t args;
	args.m_vRotationAxis = Vector{1.0f, 0.0f, 0.0f};
	args.m_vOffset = Vector{0.0f, 1.0f, 0.0f};
	// Without applying, the rotator still returns the angle and registers its handle, but leaves
	// the current transform alone.
	args.m_bApplyToCurrentTransform = false;
	EXPECT_FLOAT_EQ(cell.Run(&rig.m_Cursor, args), 40.0f);
	EXPECT_NEAR(rig.m_Context.GetTransform().m_orientation.w, 1.0f, 1e-6f) << "not applied";
	// The list is a temporary, so the locator is taken by value. A reference into it would be
	// dangling on the next line.
	const SmartPropLocator_t locator = Locators(rig)[0];
	// Origin: the offset through the current transform; the frame keeps the current scale.
	ExpectVector(locator.m_Transform.m_vPosition, Vector{1.0f, 4.0f, 3.0f}, "origin");
	EXPECT_FLOAT_EQ(locator.m_Transform.m_flScale, 2.0f);
	// x is the axis, z the up reference.
	ExpectVector(QuaternionRotate(locator.m_Transform.m_orientation, Vector{1.0f, 0.0f, 0.0f}), Vector{1.0f, 0.0f, 0.0f}, "x");
	ExpectVector(QuaternionRotate(locator.m_Transform.m_orientation, Vector{0.0f, 0.0f, 1.0f}), Vector{0.0f, 0.0f, 1.0f}, "z");
}

TEST(SmartPropPulseManipulators, SizerExtents)
{
	Evaluation_t rig;
	CSmartPropPulse_CreateSizer cell;
	cell.m_Name.Set("box");
	SmartPropSizerArgs_t args;
	args.m_vInitialMin = Vector{-1.0f, -2.0f, -3.0f};
	args.m_vInitialMax = Vector{1.0f, 2.0f, 3.0f};
	// Only x has a range that clamps, from -4 to 4. On the other axes the two limits are equal,
	// which means no limit and not a fixed size.
	args.m_vConstraintMin = Vector{-4.0f, 5.0f, 0.0f};
	args.m_vConstraintMax = Vector{4.0f, 5.0f, 0.0f}; // y and z: minimum equals maximum, unclamped
	Vector min, max;
	// No provide flag: nothing registered.
	EXPECT_FALSE(cell.Run(&rig.m_Cursor, args, &min, &max));
	EXPECT_EQ(Locators(rig).Count(), 0);

	SmartPropLocatorConfig_t& edit = StoredEdit(rig, "box");
	edit.m_vDeltaMin = Vector{-10.0f, -10.0f, -10.0f};
	edit.m_vDeltaMax = Vector{10.0f, 10.0f, 10.0f};
	// A single provide flag is enough for the sizer to register, and Run then fills both corners
	// completely, not just the component that was asked for.
	cell.m_bHACK_ProvideResultMaxY = true;
	args.m_bDisplayModel = true;
	ASSERT_TRUE(cell.Run(&rig.m_Cursor, args, &min, &max));
	// On x, -1 - 10 = -11 is clamped to -4. On y and z the stored change is added in full: -2 - 10
	// = -12 and -3 - 10 = -13. The maximum mirrors this.
	ExpectVector(min, Vector{-4.0f, -12.0f, -13.0f}, "min");
	ExpectVector(max, Vector{4.0f, 12.0f, 13.0f}, "max");
	const CUtlVector<SmartPropLocator_t> locators = Locators(rig);
	ASSERT_EQ(locators.Count(), 1);
	EXPECT_EQ(locators[0].m_nFlags, 0x101u);
	// The locator keeps the extents from before the edit, so the stored change can be told apart
	// from the starting size.
	ExpectVector(locators[0].m_vSizerInitialMin, args.m_vInitialMin, "initial");
}

TEST(SmartPropPulseManipulators, BindingRecordsAndInvokeContract)
{
	LinkSmartPropPulseManipulatorCells();
	const PulseBindingFunction_t* sizer = FindPulseBindingFunction("CSmartPropPulse_CreateSizer::Run");
	const PulseBindingFunction_t* rotator = FindPulseBindingFunction("CSmartPropPulse_CreateRotator::Run");
	const PulseBindingFunction_t* locator = FindPulseBindingFunction("CSmartPropPulse_CreateLocator::Run");
	ASSERT_TRUE(sizer && rotator && locator);
	EXPECT_EQ(sizer->m_nParamCount, 13);
	EXPECT_EQ(sizer->m_nResultCount, 6);
	// Results are found by position here, so this pins the order of the six values as well as the
	// name.
	EXPECT_STREQ(sizer->m_pfnGetResults()[3].m_pszName, "ResultMaxY");
	EXPECT_STREQ(rotator->m_pfnGetParams()[2].m_pszName, "nCoordinateSpace");

	CSmartPropPulse_CreateSizer cell;
	CSmartPropPulse_CreateRotator wrong;
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	CPulseGraphInstance_SmartPropEval instance(&context, &parts);
	CPulseGraphInstance_SmartPropEval bare;
	// The instance is complete in this call, so the refusal comes from the cell alone: a rotator
	// is not accepted where a sizer is expected.
	EXPECT_EQ(sizer->m_pfnInvoke(&instance, nullptr, &wrong, nullptr, nullptr, 0, nullptr), -2);
	// Here the cell is the right one and the instance has neither context nor output.
	EXPECT_EQ(sizer->m_pfnInvoke(&bare, nullptr, &cell, nullptr, nullptr, 0, nullptr), -2);
	EXPECT_EQ(rotator->m_pfnInvoke(&instance, nullptr, nullptr, nullptr, nullptr, 0, nullptr), -2);
	EXPECT_EQ(locator->m_pfnInvoke(&instance, nullptr, &cell, nullptr, nullptr, 0, nullptr), -2);
}

TEST(SmartPropPulseManipulators, InvokeReadsNamedArgumentsAndWritesAskedResults)
{
	LinkSmartPropPulseManipulatorCells();
	Evaluation_t rig;
	// The test owns this cursor and deletes it at the end. Both invokes share it.
	CPulseExecCursor* cursor = rig.m_Instance.CreateCursor(nullptr);
	ASSERT_NE(cursor, nullptr);

	// Rotator: the stored edit of 90 clamped by limits passed by name, the angle as "retval".
	StoredEdit(rig, "turn").m_flDeltaValue = 90.0f;
	CSmartPropPulse_CreateRotator rotator;
	rotator.m_Name.Set("turn");
	bool enforce = true;
	float lo = -45.0f, hi = 45.0f;
	CPulseArgumentList in;
	in.SetExternalSlot("bEnforceLimits", 8, CPulseValueFullType(PVAL_BOOL), &enforce);
	in.SetExternalSlot("flMinAngle", 9, CPulseValueFullType(PVAL_FLOAT), &lo);
	in.SetExternalSlot("flMaxAngle", 10, CPulseValueFullType(PVAL_FLOAT), &hi);
	CPulseArgumentList out;
	const PulseBindingFunction_t* run = FindPulseBindingFunction("CSmartPropPulse_CreateRotator::Run");
	// A completed call answers 0, against the -2 of a refused one. Only three arguments are
	// passed, and the rotator has to run with its defaults for the rest.
	ASSERT_EQ(run->m_pfnInvoke(&rig.m_Instance, cursor, &rotator, nullptr, &in, 0, &out), 0);
	// The lookup gives a negative number when there is no such slot, so the index is checked
	// before the value is read through it.
	const int32 retval = out.FindSlotByName("retval");
	ASSERT_GE(retval, 0);
	EXPECT_FLOAT_EQ(*static_cast<const float*>(out.GetSlotValue(retval)), 45.0f);

	// Sizer: only the results whose provide flag is set are written.
	CSmartPropPulse_CreateSizer sizer;
	sizer.m_bHACK_ProvideResultMaxZ = true;
	float maxZ = 6.0f;
	CPulseArgumentList sizerIn;
	sizerIn.SetExternalSlot("flInitialMaxZ", 10, CPulseValueFullType(PVAL_FLOAT), &maxZ);
	CPulseArgumentList sizerOut;
	const PulseBindingFunction_t* size = FindPulseBindingFunction("CSmartPropPulse_CreateSizer::Run");
	ASSERT_EQ(size->m_pfnInvoke(&rig.m_Instance, cursor, &sizer, nullptr, &sizerIn, 0, &sizerOut), 0);
	const int32 slot = sizerOut.FindSlotByName("ResultMaxZ");
	ASSERT_GE(slot, 0);
	// No edit is stored for this sizer, so the result is the initial maximum of 6 unchanged.
	EXPECT_FLOAT_EQ(*static_cast<const float*>(sizerOut.GetSlotValue(slot)), 6.0f);
	EXPECT_LT(sizerOut.FindSlotByName("ResultMinX"), 0);
	delete cursor;
}
