// Locator, rotator and sizer operations: the handle records they create, and the stored user edits they feed back
// into the transform and the variables.
#include "operationtesthelpers.h"

#include <smartprops/smartpropoperations.h>

#include <mathlib/latticedeformer.h>

#include <bit>
#include <cmath>

using namespace operationtest;

namespace
{
// Both variables start at -1, a value the tests do not expect from an operation, so reading -1
// afterwards shows that nothing was written.
const char* const k_Variables = "{ _class = \"CSmartPropVariable_Float\" m_VariableName = \"Out\" m_DefaultValue = -1.0 },"
								"{ _class = \"CSmartPropVariable_Float\" m_VariableName = \"Lo\" m_DefaultValue = -1.0 },";

struct HandleRun_t : OperationRun_t
{
	// The object transform and the watched names must be set before Run, since the evaluation
	// happens inside the constructor. Tests can therefore read the results of an unedited handle
	// straight after construction, then store an edit and evaluate again.
	explicit HandleRun_t(const std::string& modifiers, const CTransform& object = CTransform())
	{
		m_Object = object;
		m_Probe.m_Watch = {"Out", "Lo"};
		Run(Definition(k_Variables, modifiers).c_str());
	}
	// The stored edit of a handle of the modify-state element (path [1]); the next Evaluate reads it.
	SmartPropLocatorConfig_t& StoredEdit(const char* name)
	{
		// An existing record for path [1] is reused, so several edits of the same element land in
		// one record. If there is none, a record with that path is added. The record lives in
		// m_Configs, so use the returned reference before that list grows again.
		for (SmartPropElementConfig_t& record : m_Configs)
		{
			if (record.m_ElementPath.Count() == 1 && record.m_ElementPath[0] == 1)
				return record.FindOrAddLocatorConfig(name);
		}
		SmartPropElementConfig_t& record = m_Configs[m_Configs.AddToTail()];
		record.m_ElementPath.AddToTail(1);
		return record.FindOrAddLocatorConfig(name);
	}
	float Out() { return m_Probe.m_Floats["Out"]; }
	std::string Position() const { return VectorText(m_Probe.m_Transform.m_vPosition); }
};

// The position is away from the origin, so an edit applied in the wrong frame or order gives a
// visibly different result.
CTransform Yawed(float yaw, float scale = 1.0f)
{
	return CTransform(Vector{10.0f, 0.0f, 0.0f}, scale, AnglesToQuaternion(QAngle(0.0f, yaw, 0.0f)));
}
} // namespace

TEST(SmartPropLocatorOperations, ALocatorAppliesTheUsersEditInTheElementsFrame)
{
	HandleRun_t run("{ _class = \"CSmartPropOperation_CreateLocator\" m_LocatorName = \"Handle\" m_flDisplayScale = 3.0 }", Yawed(90.0f));
	// Never edited: nothing moves, the record is handed back with its permissions.
	EXPECT_EQ(run.Position(), "(10.000, 0.000, 0.000)");
	ASSERT_EQ(run.m_Locators.Count(), 1);
	EXPECT_EQ(run.m_Locators[0].m_nKind, SMARTPROP_LOCATOR);
	EXPECT_EQ(run.m_Locators[0].m_nFlags, 1u | 2u | 4u);
	EXPECT_FLOAT_EQ(run.m_Locators[0].m_flHandleScale, 3.0f);

	// Moved by (0, 0, 32) and turned: both reach the transform.
	SmartPropLocatorConfig_t& edit = run.StoredEdit("handle");
	// The edit is stored under "handle" while the locator is named "Handle"; the moved position
	// below shows that the lookup ignores case.
	edit.m_DeltaTransform.m_vPosition = Vector{0.0f, 32.0f, 32.0f};
	edit.m_DeltaTransform.m_orientation = AnglesToQuaternion(QAngle(0.0f, 10.0f, 0.0f));
	edit.m_DeltaTransform.m_flScale = 4.0f; // scale edits are not allowed by default
	run.Evaluate();
	// The yaw of 90 turns the element's +y into world -x, so the delta (0, 32, 32) becomes (-32,
	// 0, 32). Added to the start (10, 0, 0) this gives (-22, 0, 32).
	EXPECT_EQ(run.Position(), "(-22.000, 0.000, 32.000)");
	// The yaw of the edit adds to that of the element: 90 + 10 = 100.
	EXPECT_NEAR(QuaternionToAngles(run.m_Probe.m_Transform.m_orientation).y, 100.0f, 1e-3f);
	EXPECT_FLOAT_EQ(run.m_Probe.m_Transform.m_flScale, 1.0f);
}

TEST(SmartPropLocatorOperations, PermissionsMaskTheEdit)
{
	struct Case_t
	{
		const char* m_pszMembers;
		uint32 m_nFlags;
		const char* m_pszPosition;
		float m_flScale;
		int m_nHandedBack;
	};
	// Each case gets the same stored edit, 32 up and scale 2. Bit 2 goes away with translation,
	// and the position stays at zero; bit 8 comes with scaling, and the scale becomes 1 * 2 = 2.
	const Case_t cases[] = {
		{"m_bAllowTranslation = false", 1 | 4, "(0.000, 0.000, 0.000)", 1.0f, 1},
		{"m_bAllowScale = true", 1 | 2 | 4 | 8, "(0.000, 0.000, 32.000)", 2.0f, 1},
		// Not configurable: created with no flags, not handed back, the stored edit unread.
		{"m_bConfigurable = false", 0, "(0.000, 0.000, 0.000)", 1.0f, 0},
	};
	for (const Case_t& c : cases)
	{
		HandleRun_t run(std::string("{ _class = \"CSmartPropOperation_CreateLocator\" m_LocatorName = \"Handle\" ") + c.m_pszMembers + " }");
		SmartPropLocatorConfig_t& edit = run.StoredEdit("Handle");
		edit.m_DeltaTransform.m_vPosition = Vector{0.0f, 0.0f, 32.0f};
		edit.m_DeltaTransform.m_flScale = 2.0f;
		run.Evaluate();
		EXPECT_EQ(run.Position(), c.m_pszPosition) << c.m_pszMembers;
		EXPECT_FLOAT_EQ(run.m_Probe.m_Transform.m_flScale, c.m_flScale) << c.m_pszMembers;
		ASSERT_EQ(run.m_Locators.Count(), c.m_nHandedBack) << c.m_pszMembers;
		// A locator that is not configurable leaves the list empty, so there is no record 0 to
		// look at.
		if (c.m_nHandedBack)
		{
			EXPECT_EQ(run.m_Locators[0].m_nFlags, c.m_nFlags) << c.m_pszMembers;
		}
	}
}

TEST(SmartPropLocatorOperations, AHandleNameIsUsedOncePerElement)
{
	// The second locator of the same name does nothing, not even its stored edit.
	HandleRun_t run("{ _class = \"CSmartPropOperation_CreateLocator\" m_LocatorName = \"Handle\" },"
					"{ _class = \"CSmartPropOperation_CreateLocator\" m_LocatorName = \"HANDLE\" m_vOffset = [ 1.0, 0.0, 0.0 ] }");
	// Both names stand for the same stored edit, so a second locator that took effect would raise
	// the element to 16 and add its own offset. The expected 8 means one application.
	run.StoredEdit("Handle").m_DeltaTransform.m_vPosition = Vector{0.0f, 0.0f, 8.0f};
	run.Evaluate();
	EXPECT_EQ(run.Position(), "(0.000, 0.000, 8.000)");
	EXPECT_EQ(run.m_Locators.Count(), 1);
	CUtlVector<CUtlString> names;
	CSmartPropOperation_CreateLocator locator;
	locator.m_LocatorName = "Handle";
	locator.CollectLocatorNames(names);
	ASSERT_EQ(names.Count(), 1);
	EXPECT_STREQ(names[0].Get(), "Handle");
}

TEST(SmartPropLocatorOperations, RotatorAnglesAndLimits)
{
	struct Case_t
	{
		const char* m_pszName;
		const char* m_pszMembers;
		float m_flEdit;
		float m_flAngle;
		float m_flYaw; // of the element afterwards
	};
	// The angle is the initial value plus the edit, 10 + 20 = 30, and then the limits apply. The
	// angle is wrapped before it is limited: 200 is the same turn as -160, which lies below -30
	// and so ends at -30, where a plain clamp would give 30. A range of a whole turn, 0 to 360,
	// leaves 45 alone.
	const Case_t cases[] = {
		{"defaults", "", 0.0f, 0.0f, 0.0f},
		{"initial 90 about up", "m_flInitialAngle = 90.0", 0.0f, 90.0f, 90.0f},
		{"initial and edit add", "m_flInitialAngle = 10.0", 20.0f, 30.0f, 30.0f},
		{"not applied", "m_flInitialAngle = 90.0 m_bApplyToCurrentTransform = false", 0.0f, 90.0f, 0.0f},
		{"45 limited to 30", "m_bEnforceLimits = true m_flMinAngle = -30.0 m_flMaxAngle = 30.0", 45.0f, 30.0f, 30.0f},
		{"200 limited to -30", "m_bEnforceLimits = true m_flMinAngle = -30.0 m_flMaxAngle = 30.0", 200.0f, -30.0f, -30.0f},
		{"a full turn does not limit", "m_bEnforceLimits = true m_flMinAngle = 0.0 m_flMaxAngle = 360.0", 45.0f, 45.0f, 45.0f},
		{"limits ignored when not enforced", "m_flMinAngle = -30.0 m_flMaxAngle = 30.0", 45.0f, 45.0f, 45.0f},
	};
	for (const Case_t& c : cases)
	{
		HandleRun_t run(std::string("{ _class = \"CSmartPropOperation_CreateRotator\" m_Name = \"Spin\" m_OutputVariable = \"Out\" ") +
			c.m_pszMembers + " }");
		run.StoredEdit("Spin").m_flDeltaValue = c.m_flEdit;
		run.Evaluate();
		// The output variable receives the angle even when the transform is left alone: the "not
		// applied" case writes 90 while the yaw stays 0.
		EXPECT_NEAR(run.Out(), c.m_flAngle, 1e-4f) << c.m_pszName;
		EXPECT_NEAR(QuaternionToAngles(run.m_Probe.m_Transform.m_orientation).y, c.m_flYaw, 1e-3f) << c.m_pszName;
		ASSERT_EQ(run.m_Locators.Count(), 1) << c.m_pszName;
		EXPECT_EQ(run.m_Locators[0].m_nKind, SMARTPROP_LOCATOR_ROTATOR);
		// Only this bit is compared because a rotator record can carry others, such as the 0x800
		// expected in the next test.
		EXPECT_EQ(run.m_Locators[0].m_nFlags & 0x400u, 0x400u);
	}
}

TEST(SmartPropLocatorOperations, RotatorRecordCarriesItsFrameAndDisplay)
{
	HandleRun_t run("{ _class = \"CSmartPropOperation_CreateRotator\" m_Name = \"Spin\" m_vOffset = [ 0.0, 0.0, 5.0 ] "
					"m_vRotationAxis = [ 1.0, 0.0, 0.0 ] m_flDisplayRadius = 24.0 m_DisplayColor = [ 1, 2, 3, 4 ] "
					"m_flSnappingIncrement = 15.0 m_flInitialAngle = 7.0 m_bEnforceLimits = true m_flMinAngle = -5.0 m_flMaxAngle = 50.0 }",
		Yawed(90.0f, 2.0f));
	ASSERT_EQ(run.m_Locators.Count(), 1);
	const SmartPropLocator_t& record = run.m_Locators[0];
	EXPECT_EQ(record.m_nFlags, 0x400u | 0x800u);
	// The frame's x axis is the rotation axis in world space (element x turned by the yaw), its z axis up.
	EXPECT_EQ(VectorText(QuaternionRotate(record.m_Transform.m_orientation, Vector{1.0f, 0.0f, 0.0f})), "(0.000, 1.000, 0.000)");
	// The initial angle of 7 about x is not part of the recorded frame; if it were, this axis
	// would tilt away from straight up.
	EXPECT_EQ(VectorText(QuaternionRotate(record.m_Transform.m_orientation, Vector{0.0f, 0.0f, 1.0f})), "(0.000, 0.000, 1.000)");
	// The offset is scaled with the element: 5 * 2 = 10 up from (10, 0, 0).
	EXPECT_EQ(VectorText(record.m_Transform.m_vPosition), "(10.000, 0.000, 10.000)");
	EXPECT_FLOAT_EQ(record.m_Transform.m_flScale, 2.0f);
	EXPECT_FLOAT_EQ(record.m_flRotatorInitialValue, 7.0f);
	// The display radius is recorded as given and is not multiplied by the element's scale of 2.
	EXPECT_FLOAT_EQ(record.m_flHandleScale, 24.0f);
	// The colour and the snapping increment travel in integer fields as raw bits. A reader must
	// cast the bits back; converting the number would turn 15.0 into something else.
	EXPECT_EQ(record.m_nHandleIndex, std::bit_cast<int32>(Color(1, 2, 3, 4)));
	EXPECT_EQ(record.m_nHandleStyle, std::bit_cast<int32>(15.0f));
	// The angle limits use the x components of the sizer's constraint vectors, and y and z stay 0.
	EXPECT_EQ(VectorText(record.m_vSizerConstraintMin), "(-5.000, 0.000, 0.000)");
	EXPECT_EQ(VectorText(record.m_vSizerConstraintMax), "(50.000, 0.000, 0.000)");
}

TEST(SmartPropLocatorOperations, SizerExtents)
{
	struct Case_t
	{
		const char* m_pszName;
		const char* m_pszMembers;
		float m_flDeltaMax;
		uint32 m_nFlags;
		float m_flOut;
	};
	// The extent is the initial value plus the stored delta, 64 + 16 = 80, clamped only when the
	// minimum constraint is below the maximum. With 0 to 72 the result is 72, while equal or
	// reversed constraints leave 80. Showing the display model adds bit 1 to the flags and does
	// not change the extent.
	const Case_t cases[] = {
		{"only the maximum x wanted", "m_flInitialMaxX = 64.0", 0.0f, 0x80, 64.0f},
		{"constrained", "m_flInitialMaxX = 64.0 m_flConstraintMinX = 0.0 m_flConstraintMaxX = 72.0", 16.0f, 0x80, 72.0f},
		{"equal constraints do not clamp", "m_flInitialMaxX = 64.0", 16.0f, 0x80, 80.0f},
		{"reversed constraints do not clamp", "m_flInitialMaxX = 64.0 m_flConstraintMinX = 72.0 m_flConstraintMaxX = 0.0", 16.0f, 0x80, 80.0f},
		{"with the display model", "m_flInitialMaxX = 64.0 m_bDisplayModel = true", 0.0f, 0x81, 64.0f},
	};
	for (const Case_t& c : cases)
	{
		HandleRun_t run(std::string("{ _class = \"CSmartPropOperation_CreateSizer\" m_Name = \"Size\" m_OutputVariableMaxX = \"Out\" ") +
			c.m_pszMembers + " }");
		run.StoredEdit("Size").m_vDeltaMax = Vector{c.m_flDeltaMax, 0.0f, 0.0f};
		run.Evaluate();
		EXPECT_FLOAT_EQ(run.Out(), c.m_flOut) << c.m_pszName;
		EXPECT_FLOAT_EQ(run.m_Probe.m_Floats["Lo"], -1.0f) << c.m_pszName; // unnamed outputs write nothing
		ASSERT_EQ(run.m_Locators.Count(), 1) << c.m_pszName;
		EXPECT_EQ(run.m_Locators[0].m_nKind, SMARTPROP_LOCATOR_SIZER);
		EXPECT_EQ(run.m_Locators[0].m_nFlags, c.m_nFlags) << c.m_pszName;
		// A sizer reports its extents through variables and leaves the element's transform where
		// it was.
		EXPECT_EQ(run.Position(), "(0.000, 0.000, 0.000)");
	}
}

TEST(SmartPropLocatorOperations, SizerWithoutOutputsCreatesNothing)
{
	// Asking for the display model is not enough: without a named output variable no record is
	// handed back.
	HandleRun_t run("{ _class = \"CSmartPropOperation_CreateSizer\" m_Name = \"Size\" m_bDisplayModel = true }");
	EXPECT_EQ(run.m_Locators.Count(), 0);
	// All six outputs, each from its own axis.
	HandleRun_t all("{ _class = \"CSmartPropOperation_CreateSizer\" m_Name = \"Size\" m_OutputVariableMinY = \"Lo\" "
					"m_OutputVariableMaxZ = \"Out\" m_flInitialMinY = -3.0 m_flInitialMaxZ = 9.0 }");
	EXPECT_FLOAT_EQ(all.m_Probe.m_Floats["Lo"], -3.0f);
	EXPECT_FLOAT_EQ(all.Out(), 9.0f);
	ASSERT_EQ(all.m_Locators.Count(), 1);
	EXPECT_EQ(all.m_Locators[0].m_nFlags, 0x20u | 0x200u);
	// Axes without an initial value stay 0 in the record, so a mix-up of axes or of minimum and
	// maximum would show here.
	EXPECT_EQ(VectorText(all.m_Locators[0].m_vSizerInitialMin), "(0.000, -3.000, 0.000)");
	EXPECT_EQ(VectorText(all.m_Locators[0].m_vSizerInitialMax), "(0.000, 0.000, 9.000)");
}

namespace
{
// Puts a lattice into the output that moves everything inside it by +10 along x, and makes it current.
class CShiftLatticeModifier final : public CSmartPropModifier
{
public:
	int Apply(CSmartPropEvaluationContext& context) override
	{
		CLatticeDeformer lattice;
		// Size and divisions are set before ResetControlPoints, and the reset comes before the
		// loop, because the loop adds its offset to the control points it reads. Since each
		// control point moves by the same 10, a point inside moves by exactly 10 as well.
		lattice.SetSize(Vector{100.0f, 100.0f, 100.0f}, false);
		lattice.SetNumDivisions(1, 1, 1);
		lattice.ResetControlPoints();
		for (int i = 0; i < lattice.GetControlPointCount(); ++i)
			lattice.SetControlPoint(i, lattice.GetControlPoint(i) + Vector{10.0f, 0.0f, 0.0f});
		// AddDeformer's result is what SetCurrentDeformer takes; without this call the modifiers
		// that follow would not see the lattice as current.
		context.SetCurrentDeformer(context.GetOutput()->AddDeformer(lattice));
		return 0;
	}
};

// Records the current deformer at its place in the modifier list (the walk ends the deformer with the element).
class CDeformerProbeModifier final : public CSmartPropModifier
{
public:
	int Apply(CSmartPropEvaluationContext& context) override
	{
		m_nDeformer = context.GetCurrentDeformerIndex();
		return 0;
	}
	// The start value -2 differs from -1, which stands for no current deformer, so a probe that
	// was never applied cannot pass for one that found none.
	int32 m_nDeformer = -2;
};

// Runs the modifiers between the lattice modifier and the deformer probe.
struct DeformedRun_t : HandleRun_t
{
	// The base constructor has already evaluated once without the two extra modifiers, so the run
	// must be repeated after they are inserted. The object sits at (50, 50, 50), inside the
	// lattice.
	explicit DeformedRun_t(const std::string& modifiers) : HandleRun_t(modifiers, CTransform(Vector{50.0f, 50.0f, 50.0f}, 1.0f, Quaternion()))
	{
		CUtlVector<CSmartPropModifier*>& list = m_Definition.m_pRoot->m_Children[0]->m_Modifiers;
		// The lattice goes first so that the modifiers under test run with it current, and the
		// probe goes last to see what they left behind.
		list.InsertBefore(0, &m_Shift);
		list.AddToTail(&m_DeformerProbe);
		Evaluate();
	}
	// The list belongs to the base class and outlives the two members it points to, so their
	// pointers are taken out before the members are destroyed.
	~DeformedRun_t()
	{
		m_Definition.m_pRoot->m_Children[0]->m_Modifiers.FindAndRemove(&m_Shift);
		m_Definition.m_pRoot->m_Children[0]->m_Modifiers.FindAndRemove(&m_DeformerProbe);
	}
	CShiftLatticeModifier m_Shift;
	CDeformerProbeModifier m_DeformerProbe;
};
} // namespace

TEST(SmartPropLocatorOperations, RigidDeformationMovesTheTransformAndEndsTheDeformer)
{
	DeformedRun_t rigid("{ _class = \"CSmartPropOperation_RigidDeformation\" }");
	// The lattice shift is now part of the transform, 50 + 10 = 60, and the probe finds no current
	// deformer, so later modifiers do not apply the same shift twice.
	EXPECT_EQ(rigid.Position(), "(60.000, 50.000, 50.000)");
	EXPECT_EQ(rigid.m_DeformerProbe.m_nDeformer, -1);
	// Without the rigid step the deformer stays for the models that follow, and the transform is not moved.
	DeformedRun_t plain("{ _class = \"CSmartPropOperation_Scale\" }");
	EXPECT_EQ(plain.Position(), "(50.000, 50.000, 50.000)");
	// Index 0 is the lattice, the first deformer added in this run.
	EXPECT_EQ(plain.m_DeformerProbe.m_nDeformer, 0);
}

TEST(SmartPropLocatorOperations, ALocatorBelowADeformerIsPlacedDeformedAndCannotMove)
{
	DeformedRun_t run("{ _class = \"CSmartPropOperation_CreateLocator\" m_LocatorName = \"Handle\" }");
	ASSERT_EQ(run.m_Locators.Count(), 1);
	// Bit 2, present on a default locator without a deformer, is missing here; the other two
	// default bits remain.
	EXPECT_EQ(run.m_Locators[0].m_nFlags, 1u | 4u);
	// The record shows the deformed place, x = 60, while the element's own transform checked below
	// stays at 50 and the deformer stays current.
	EXPECT_EQ(VectorText(run.m_Locators[0].m_Transform.m_vPosition), "(60.000, 50.000, 50.000)");
	EXPECT_EQ(run.m_DeformerProbe.m_nDeformer, 0);
	EXPECT_EQ(run.Position(), "(50.000, 50.000, 50.000)");
}
