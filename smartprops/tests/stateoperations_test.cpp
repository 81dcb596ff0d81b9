// Transform, compute and state operations evaluated in definitions: what the element after them meets.
#include "operationtesthelpers.h"
#include "smartproptesthelpers.h"

#include <smartprops/smartpropoperations.h>

#include <cmath>

using namespace operationtest;

namespace
{
// The defaults of Out and V are values that the cases do not otherwise produce, so -1 or (9, 9, 9)
// after a run means that no operation wrote the variable.
const char* const k_StateVariables = "{ _class = \"CSmartPropVariable_Float\" m_VariableName = \"Out\" m_DefaultValue = -1.0 },"
								"{ _class = \"CSmartPropVariable_Vector3D\" m_VariableName = \"V\" m_DefaultValue = [ 9.0, 9.0, 9.0 ] },"
								"{ _class = \"CSmartPropVariable_Color\" m_VariableName = \"C\" },"
								"{ _class = \"CSmartPropVariable_String\" m_VariableName = \"S\" },";

// Runs the modifiers on an object placed at the given transform; the probe watches Out, V, C and S.
struct Run_t : OperationRun_t
{
	// Evaluation happens inside the constructor, so the object transform and the watch list must
	// be set before Run. A test that has to change the host first cannot use this type and works
	// with OperationRun_t directly.
	explicit Run_t(const std::string& modifiers, const CTransform& object = CTransform())
	{
		m_Object = object;
		m_Probe.m_Watch = {"Out", "V", "C", "S"};
		Run(Definition(k_StateVariables, modifiers).c_str());
	}
	float Out() { return m_Probe.m_Floats["Out"]; }
	// The vector as text with three decimals. Comparing text hides float noise below that
	// precision and gives readable failures.
	std::string V() { return VectorText(m_Probe.m_Vectors["V"]); }
	Vector Position() const { return m_Probe.m_Transform.m_vPosition; }
};

// Angles are in degrees in the order pitch, yaw, roll, so QAngle(0, 90, 0) turns +x to +y.
CTransform Placed(const Vector& position, float scale, const QAngle& angles)
{
	return CTransform(position, scale, AnglesToQuaternion(angles));
}

// Turns the orientation back into pitch, yaw and roll, the order Placed takes. Comparing angles
// also avoids the sign question of quaternions, where q and -q are the same rotation.
std::string AnglesText(const Quaternion& q)
{
	const QAngle a = QuaternionToAngles(q);
	return VectorText(Vector{a.x, a.y, a.z});
}
} // namespace

// Each row runs one compute operation and compares the variable it wrote; the element's own
// position has to come through untouched.
TEST(SmartPropComputeOperations, ValuesOfTheDocumentedExamples)
{
	struct Case_t
	{
		const char* m_pszName;
		const char* m_pszModifiers;
		float m_flScale; // of the object
		const char* m_pszExpected; // V, or Out when it starts with '='
	};
	// Some of the numbers: the dot product is 4 + 10 + 18 = 32. Ten world units are 5 units of an
	// object with scale 2. (3, 4, 0) has length 5 and normalises to (0.6, 0.8, 0). Projecting (2,
	// 0, 0) on (3, 3, 0) gives 6 / 18 of B, which is (1, 1, 0). Zero length input yields a zero
	// vector instead of a division by zero.
	const Case_t cases[] = {
		{"dot", "{ _class = \"CSmartPropOperation_ComputeDotProduct3D\" m_OutputVariableName = \"Out\" m_InputVectorA = [ 1.0, 2.0, 3.0 ] m_InputVectorB = [ 4.0, 5.0, 6.0 ] }", 1.0f, "=32.000"},
		{"cross", "{ _class = \"CSmartPropOperation_ComputeCrossProduct3D\" m_OutputVariableName = \"V\" m_InputVectorA = [ 1.0, 0.0, 0.0 ] m_InputVectorB = [ 0.0, 1.0, 0.0 ] }", 1.0f, "(0.000, 0.000, 1.000)"},
		{"distance in object space", "{ _class = \"CSmartPropOperation_ComputeDistance3D\" m_OutputVariableName = \"Out\" m_OutputCoordinateSpace = \"OBJECT\" m_InputPositionB = [ 10.0, 0.0, 0.0 ] }", 2.0f, "=5.000"},
		{"distance in world space", "{ _class = \"CSmartPropOperation_ComputeDistance3D\" m_OutputVariableName = \"Out\" m_InputPositionB = [ 10.0, 0.0, 0.0 ] }", 2.0f, "=10.000"},
		{"element origin to its world position", "{ _class = \"CSmartPropOperation_ComputeDistance3D\" m_OutputVariableName = \"Out\" m_CoordinateSpaceA = \"ELEMENT\" m_InputPositionB = [ 7.0, 8.0, 9.0 ] }", 1.0f, "=0.000"},
		{"vector between", "{ _class = \"CSmartPropOperation_ComputeVectorBetweenPoints3D\" m_OutputVariableName = \"V\" m_InputPositionA = [ 1.0, 1.0, 1.0 ] m_InputPositionB = [ 4.0, 5.0, 1.0 ] }", 1.0f, "(3.000, 4.000, 0.000)"},
		{"vector between normalised", "{ _class = \"CSmartPropOperation_ComputeVectorBetweenPoints3D\" m_OutputVariableName = \"V\" m_bNormalized = true m_InputPositionA = [ 1.0, 1.0, 1.0 ] m_InputPositionB = [ 4.0, 5.0, 1.0 ] }", 1.0f, "(0.600, 0.800, 0.000)"},
		{"equal points normalised", "{ _class = \"CSmartPropOperation_ComputeVectorBetweenPoints3D\" m_OutputVariableName = \"V\" m_bNormalized = true m_InputPositionA = [ 2.0, 2.0, 2.0 ] m_InputPositionB = [ 2.0, 2.0, 2.0 ] }", 1.0f, "(0.000, 0.000, 0.000)"},
		{"normalise", "{ _class = \"CSmartPropOperation_ComputeNormalizedVector3D\" m_OutputVariableName = \"V\" m_InputVector = [ 0.0, 3.0, 4.0 ] }", 1.0f, "(0.000, 0.600, 0.800)"},
		{"normalise zero", "{ _class = \"CSmartPropOperation_ComputeNormalizedVector3D\" m_OutputVariableName = \"V\" }", 1.0f, "(0.000, 0.000, 0.000)"},
		{"project onto a normal", "{ _class = \"CSmartPropOperation_ComputeProjectVector3D\" m_OutputVariableName = \"V\" m_InputVectorA = [ 1.0, 1.0, 0.0 ] m_InputVectorB = [ 0.0, 0.0, 5.0 ] }", 1.0f, "(0.000, 0.000, 0.000)"},
		{"project into its plane", "{ _class = \"CSmartPropOperation_ComputeProjectVector3D\" m_OutputVariableName = \"V\" m_InputVectorA = [ 1.0, 1.0, 0.0 ] m_InputVectorB = [ 0.0, 0.0, 5.0 ] m_bPlane = true }", 1.0f, "(1.000, 1.000, 0.000)"},
		{"project along a diagonal", "{ _class = \"CSmartPropOperation_ComputeProjectVector3D\" m_OutputVariableName = \"V\" m_InputVectorA = [ 2.0, 0.0, 0.0 ] m_InputVectorB = [ 3.0, 3.0, 0.0 ] }", 1.0f, "(1.000, 1.000, 0.000)"},
		// A zero B has no direction: nothing of A lies along it, all of A lies in its plane.
		{"project onto zero", "{ _class = \"CSmartPropOperation_ComputeProjectVector3D\" m_OutputVariableName = \"V\" m_InputVectorA = [ 1.0, 2.0, 3.0 ] }", 1.0f, "(0.000, 0.000, 0.000)"},
		{"plane of zero", "{ _class = \"CSmartPropOperation_ComputeProjectVector3D\" m_OutputVariableName = \"V\" m_InputVectorA = [ 1.0, 2.0, 3.0 ] m_bPlane = true }", 1.0f, "(1.000, 2.000, 3.000)"},
		{"undeclared output takes no value", "{ _class = \"CSmartPropOperation_ComputeDotProduct3D\" m_OutputVariableName = \"Missing\" m_InputVectorA = [ 1.0, 0.0, 0.0 ] m_InputVectorB = [ 1.0, 0.0, 0.0 ] }", 1.0f, "=-1.000"},
	};
	for (const Case_t& c : cases)
	{
		// The object stands away from the world origin, so that element space and world space give
		// different points. The "element origin" row depends on it: its B is this very position,
		// hence distance 0.
		Run_t run(c.m_pszModifiers, Placed(Vector{7.0f, 8.0f, 9.0f}, c.m_flScale, QAngle()));
		// The leading '=' selects the float variable Out; without it the row is about V.
		if (c.m_pszExpected[0] == '=')
		{
			char text[32];
			// Formatted with the same three decimals as the vectors. The '=' is part of the text
			// so that it can be compared with the table entry as it stands.
			std::snprintf(text, sizeof(text), "=%.3f", double(run.Out()));
			EXPECT_STREQ(text, c.m_pszExpected) << c.m_pszName;
		}
		else
		{
			EXPECT_EQ(run.V(), c.m_pszExpected) << c.m_pszName;
		}
		// The state itself is never changed.
		EXPECT_EQ(VectorText(run.Position()), "(7.000, 8.000, 9.000)") << c.m_pszName;
	}
}

// Proves that the early exit comes before the inputs are evaluated, by watching the random stream
// that operations share. Skipping only the final write would not be enough, since the draw would
// already have happened.
TEST(SmartPropComputeOperations, WithoutAnOutputNameNothingIsEvaluated)
{
	// An input expression that draws a random number would shift the draws of the random offset after it.
	const std::string offset = "{ _class = \"CSmartPropOperation_RandomOffset\" m_vRandomPositionMax = [ 0.0, 0.0, 100.0 ] }";
	// A printf format: %s takes the output name, so the text may hold no other percent sign. The
	// trailing comma lets the random offset be appended as the next modifier.
	const std::string drawing = "{ _class = \"CSmartPropOperation_ComputeNormalizedVector3D\" m_OutputVariableName = \"%s\" "
								"m_InputVector = { m_Components = [ { m_Expression = \"RandomFloat(0, 1)\" }, 0.0, 0.0 ] } },";
	auto withName = [&](const char* name) {
		// The buffer has to hold the whole modifier with its name; snprintf would cut a longer one
		// and leave broken KV3 text.
		char text[512];
		std::snprintf(text, sizeof(text), drawing.c_str(), name);
		return std::string(text);
	};
	// Only the random offset draws here, so its z is the reference for the two runs below.
	Run_t baseline(offset);
	Run_t unnamed(withName("") + offset);
	Run_t named(withName("V") + offset);
	// Exact equality is intended: the same draw from the same stream position gives the same bits.
	EXPECT_EQ(unnamed.Position().z, baseline.Position().z);
	// The counterpart that gives the check above its meaning: with a name the expression does
	// draw, and the offset gets a later number.
	EXPECT_NE(named.Position().z, baseline.Position().z);
}

// Each row applies one or two modifiers to a placed object and compares the position, scale and
// angles that the probe meets afterwards.
TEST(SmartPropTransformOperations, MovesTurnsAndScales)
{
	// Scale 2 and yaw 90 make the spaces distinguishable: a step of 10 along x becomes (0, 20, 0)
	// when turned and scaled, and (20, 0, 0) when only scaled.
	const CTransform yawed = Placed(Vector{0.0f, 0.0f, 0.0f}, 2.0f, QAngle(0.0f, 90.0f, 0.0f));
	struct Case_t
	{
		const char* m_pszName;
		const char* m_pszModifiers;
		// The transform the object has before the modifiers run.
		CTransform m_Object;
		const char* m_pszPosition;
		float m_flScale;
		const char* m_pszAngles;
	};
	// Translate in world space drops the rotation but keeps the scale, while SetPosition in world
	// space takes its numbers as they are. Scales multiply: 1 * 4 * 0.5 = 2. In the yaw rows the
	// object's 30 plus the rotation's 50 makes 80 before the reset, which then puts back 30, or 0
	// when the object is ignored; pitch 10 and roll 20 remain. RotateTowards aims at the element's
	// own +y, a quarter turn, so yaw 10 ends at 100, and weight 0.5 from yaw 0 gives 45.
	const Case_t cases[] = {
		{"translate defaults", "{ _class = \"CSmartPropOperation_Translate\" }", yawed, "(0.000, 0.000, 0.000)", 2.0f, "(0.000, 90.000, 0.000)"},
		{"translate in element space", "{ _class = \"CSmartPropOperation_Translate\" m_vPosition = [ 10.0, 0.0, 0.0 ] }", yawed, "(0.000, 20.000, 0.000)", 2.0f, "(0.000, 90.000, 0.000)"},
		{"translate in world space", "{ _class = \"CSmartPropOperation_Translate\" m_vPosition = [ 10.0, 0.0, 0.0 ] m_CoordinateSpace = \"WORLD\" }", yawed, "(20.000, 0.000, 0.000)", 2.0f, "(0.000, 90.000, 0.000)"},
		{"translate in an unknown space adds nothing", "{ _class = \"CSmartPropOperation_Translate\" m_vPosition = [ 10.0, 0.0, 0.0 ] m_CoordinateSpace = { m_Expression = \"7\" } }", yawed, "(0.000, 0.000, 0.000)", 2.0f, "(0.000, 90.000, 0.000)"},
		{"scale", "{ _class = \"CSmartPropOperation_Scale\" m_flScale = 4.0 }, { _class = \"CSmartPropOperation_Scale\" m_flScale = 0.5 }", Placed(Vector{1.0f, 2.0f, 3.0f}, 1.0f, QAngle()), "(1.000, 2.000, 3.000)", 2.0f, "(0.000, 0.000, 0.000)"},
		{"rotate in the element's frame", "{ _class = \"CSmartPropOperation_Rotate\" m_vRotation = [ 0.0, 45.0, 0.0 ] }", yawed, "(0.000, 0.000, 0.000)", 2.0f, "(0.000, 135.000, 0.000)"},
		{"set position", "{ _class = \"CSmartPropOperation_Translate\" m_vPosition = [ 3.0, 3.0, 3.0 ] }, { _class = \"CSmartPropOperation_SetPosition\" m_vPosition = [ 5.0, 6.0, 7.0 ] }", yawed, "(5.000, 6.000, 7.000)", 2.0f, "(0.000, 90.000, 0.000)"},
		{"set position in object space", "{ _class = \"CSmartPropOperation_SetPosition\" m_vPosition = [ 1.0, 0.0, 0.0 ] m_CoordinateSpace = \"OBJECT\" }", yawed, "(0.000, 2.000, 0.000)", 2.0f, "(0.000, 90.000, 0.000)"},
		{"set orientation", "{ _class = \"CSmartPropOperation_SetOrientation\" m_vForwardVector = [ 0.0, 1.0, 0.0 ] }", Placed(Vector{}, 1.0f, QAngle(20.0f, 0.0f, 10.0f)), "(0.000, 0.000, 0.000)", 1.0f, "(0.000, 90.000, 0.000)"},
		{"reset yaw to the object's", "{ _class = \"CSmartPropOperation_Rotate\" m_vRotation = [ 10.0, 50.0, 20.0 ] }, { _class = \"CSmartPropOperation_ResetRotation\" m_bResetPitch = false m_bResetRoll = false }", Placed(Vector{}, 1.0f, QAngle(0.0f, 30.0f, 0.0f)), "(0.000, 0.000, 0.000)", 1.0f, "(10.000, 30.000, 20.000)"},
		{"reset yaw to the world's", "{ _class = \"CSmartPropOperation_Rotate\" m_vRotation = [ 10.0, 50.0, 20.0 ] }, { _class = \"CSmartPropOperation_ResetRotation\" m_bIgnoreObjectRotation = true m_bResetPitch = false m_bResetRoll = false }", Placed(Vector{}, 1.0f, QAngle(0.0f, 30.0f, 0.0f)), "(0.000, 0.000, 0.000)", 1.0f, "(10.000, 0.000, 20.000)"},
		{"reset scale to the object's", "{ _class = \"CSmartPropOperation_Scale\" m_flScale = 5.0 }, { _class = \"CSmartPropOperation_ResetScale\" }", Placed(Vector{}, 3.0f, QAngle()), "(0.000, 0.000, 0.000)", 3.0f, "(0.000, 0.000, 0.000)"},
		{"reset scale to one", "{ _class = \"CSmartPropOperation_Scale\" m_flScale = 5.0 }, { _class = \"CSmartPropOperation_ResetScale\" m_bIgnoreObjectScale = true }", Placed(Vector{}, 3.0f, QAngle()), "(0.000, 0.000, 0.000)", 1.0f, "(0.000, 0.000, 0.000)"},
		{"rotate towards with weight 0", "{ _class = \"CSmartPropOperation_RotateTowards\" m_vTargetPos = [ 0.0, 1.0, 0.0 ] m_flWeight = 0.0 m_OriginSpace = \"ELEMENT\" m_TargetSpace = \"ELEMENT\" m_UpSpace = \"ELEMENT\" }", Placed(Vector{}, 1.0f, QAngle(0.0f, 10.0f, 0.0f)), "(0.000, 0.000, 0.000)", 1.0f, "(0.000, 10.000, 0.000)"},
		{"rotate towards fully", "{ _class = \"CSmartPropOperation_RotateTowards\" m_vTargetPos = [ 0.0, 1.0, 0.0 ] m_OriginSpace = \"ELEMENT\" m_TargetSpace = \"ELEMENT\" m_UpSpace = \"ELEMENT\" }", Placed(Vector{}, 1.0f, QAngle(0.0f, 10.0f, 0.0f)), "(0.000, 0.000, 0.000)", 1.0f, "(0.000, 100.000, 0.000)"},
		{"rotate towards halfway", "{ _class = \"CSmartPropOperation_RotateTowards\" m_vTargetPos = [ 0.0, 1.0, 0.0 ] m_flWeight = 0.5 m_OriginSpace = \"ELEMENT\" m_TargetSpace = \"ELEMENT\" m_UpSpace = \"ELEMENT\" }", Placed(Vector{}, 1.0f, QAngle()), "(0.000, 0.000, 0.000)", 1.0f, "(0.000, 45.000, 0.000)"},
		// A space outside the enumeration maps its point with the identity, as the element space does.
		{"rotate towards with unknown spaces", "{ _class = \"CSmartPropOperation_RotateTowards\" m_vTargetPos = [ 0.0, 1.0, 0.0 ] m_OriginSpace = { m_Expression = \"5\" } m_TargetSpace = { m_Expression = \"5\" } m_UpSpace = { m_Expression = \"5\" } }", Placed(Vector{}, 1.0f, QAngle()), "(0.000, 0.000, 0.000)", 1.0f, "(0.000, 90.000, 0.000)"},
		{"rigid deformation without a deformer", "{ _class = \"CSmartPropOperation_RigidDeformation\" }", yawed, "(0.000, 0.000, 0.000)", 2.0f, "(0.000, 90.000, 0.000)"},
	};
	for (const Case_t& c : cases)
	{
		Run_t run(c.m_pszModifiers, c.m_Object);
		// The probe has to have run exactly once, otherwise the values compared below would not
		// come from this definition. ASSERT ends the whole test here, not just this row.
		ASSERT_EQ(run.m_Probe.m_nRuns, 1) << c.m_pszName;
		EXPECT_EQ(VectorText(run.Position()), c.m_pszPosition) << c.m_pszName;
		// The scale is compared as a number because it is not part of either text.
		EXPECT_NEAR(run.m_Probe.m_Transform.m_flScale, c.m_flScale, 1e-5f) << c.m_pszName;
		EXPECT_EQ(AnglesText(run.m_Probe.m_Transform.m_orientation), c.m_pszAngles) << c.m_pszName;
	}
}

// The same modifier does turn the element in the table above, where the host's flag is left at its
// default; with the flag off it must leave the orientation alone.
TEST(SmartPropTransformOperations, ExperimentalRotateTowardsNeedsTheHostsPermission)
{
	const char* modifiers = "{ _class = \"CSmartPropOperation_RotateTowards\" m_vTargetPos = [ 0.0, 1.0, 0.0 ] "
							"m_OriginSpace = \"ELEMENT\" m_TargetSpace = \"ELEMENT\" m_UpSpace = \"ELEMENT\" }";
	OperationRun_t run;
	// Has to be set before Run, which evaluates the definition at once. This is why the test does
	// not use Run_t, whose constructor already runs.
	run.m_Host.m_bAllowExperimental = false;
	run.Run(Definition(k_StateVariables, modifiers).c_str());
	EXPECT_EQ(AnglesText(run.m_Probe.m_Transform.m_orientation), "(0.000, 0.000, 0.000)");
}

TEST(SmartPropTransformOperations, ApproximateTurnMeetsItsEnds)
{
	const Quaternion q = AnglesToQuaternion(QAngle(0.0f, 120.0f, 0.0f));
	// Weight 0 has to give the identity exactly, not just nearly, so that a turn without weight
	// adds no drift.
	EXPECT_EQ(SmartPropApproximateSlerpFromIdentity(q, 0.0f), Quaternion());
	const Quaternion full = SmartPropApproximateSlerpFromIdentity(q, 1.0f);
	// q and -q describe the same rotation, so the absolute dot product is compared: 1 means equal
	// up to sign.
	EXPECT_NEAR(std::fabs(QuaternionDot(full, q)), 1.0f, 1e-6f);
	// A rotation stored in the other hemisphere turns the short way too.
	const Quaternion half = SmartPropApproximateSlerpFromIdentity(-q, 0.5f);
	// Half of 120 is 60 degrees. Read without a sign correction, -q is a turn of 240 degrees the
	// other way, and its half would come out at 120. The half degree of tolerance allows for the
	// approximation.
	EXPECT_NEAR(std::fabs(QuaternionToAngles(half).y), 60.0f, 0.5f);
}

// Covers what a saved state holds and what it leaves alone, and the operations that write the
// current state into variables.
TEST(SmartPropStateOperations, SavedStatesAndVariables)
{
	struct Case_t
	{
		const char* m_pszName;
		const char* m_pszModifiers;
		CTransform m_Object;
		const char* m_pszPosition;
		// V is text as returned by Run_t::V.
		const char* m_pszV; // null: not checked
		float m_flOut;		// NaN: not checked
	};
	// NaN serves as the marker because no expected value can be mistaken for it; it has to be
	// tested with isnan, since it is not equal to itself.
	const float skip = std::nanf("");
	const CTransform origin;
	// The first row shows that a restore brings back the transform but not variables: the position
	// returns to 0 while Out keeps the 4 set in between. State names ignore case, as "Base" and
	// "BASE" show. A roll of 90 degrees takes up to (0, -1, 0) in the world, while in element
	// space it stays (0, 0, 1). The saved scale is the accumulated one, 1.5 * 2 = 3. A direction
	// outside the enumeration still writes: V becomes zero instead of keeping its 9s. An
	// undeclared target leaves Out at -1.
	const Case_t cases[] = {
		{"restore after a move", "{ _class = \"CSmartPropOperation_SaveState\" m_StateName = \"Base\" }, { _class = \"CSmartPropOperation_Translate\" m_vPosition = [ 5.0, 0.0, 0.0 ] }, { _class = \"CSmartPropOperation_SetVariable\" m_VariableValue = { m_TargetName = \"Out\" m_DataType = \"FLOAT\" m_Value = 4.0 } }, { _class = \"CSmartPropOperation_RestoreState\" m_StateName = \"BASE\" }", origin, "(0.000, 0.000, 0.000)", nullptr, 4.0f},
		{"unknown state without discard goes on", "{ _class = \"CSmartPropOperation_RestoreState\" m_StateName = \"Nowhere\" }, { _class = \"CSmartPropOperation_Translate\" m_vPosition = [ 5.0, 0.0, 0.0 ] }", origin, "(5.000, 0.000, 0.000)", nullptr, skip},
		{"unknown state with discard stops the element", "{ _class = \"CSmartPropOperation_RestoreState\" m_StateName = \"Nowhere\" m_bDiscardIfUknown = true }, { _class = \"CSmartPropOperation_Translate\" m_vPosition = [ 5.0, 0.0, 0.0 ] }", origin, "(0.000, 0.000, 0.000)", nullptr, skip},
		{"known state with discard goes on", "{ _class = \"CSmartPropOperation_SaveState\" m_StateName = \"a\" }, { _class = \"CSmartPropOperation_RestoreState\" m_StateName = \"A\" m_bDiscardIfUknown = true }, { _class = \"CSmartPropOperation_Translate\" m_vPosition = [ 5.0, 0.0, 0.0 ] }", origin, "(5.000, 0.000, 0.000)", nullptr, skip},
		{"position in element space", "{ _class = \"CSmartPropOperation_SavePosition\" m_CoordinateSpace = \"ELEMENT\" m_VariableName = \"V\" }", Placed(Vector{4.0f, 5.0f, 6.0f}, 1.0f, QAngle()), "(4.000, 5.000, 6.000)", "(0.000, 0.000, 0.000)", skip},
		{"position in world space", "{ _class = \"CSmartPropOperation_SavePosition\" m_VariableName = \"V\" }", Placed(Vector{4.0f, 5.0f, 6.0f}, 1.0f, QAngle()), "(4.000, 5.000, 6.000)", "(4.000, 5.000, 6.000)", skip},
		{"up direction in world space", "{ _class = \"CSmartPropOperation_Rotate\" m_vRotation = [ 0.0, 0.0, 90.0 ] }, { _class = \"CSmartPropOperation_SaveDirection\" m_DirectionVector = \"UP\" m_VariableName = \"V\" }", origin, "(0.000, 0.000, 0.000)", "(0.000, -1.000, 0.000)", skip},
		{"up direction in element space", "{ _class = \"CSmartPropOperation_Rotate\" m_vRotation = [ 0.0, 0.0, 90.0 ] }, { _class = \"CSmartPropOperation_SaveDirection\" m_DirectionVector = \"UP\" m_CoordinateSpace = \"ELEMENT\" m_VariableName = \"V\" }", origin, "(0.000, 0.000, 0.000)", "(0.000, 0.000, 1.000)", skip},
		{"direction outside the enumeration", "{ _class = \"CSmartPropOperation_SaveDirection\" m_DirectionVector = { m_Expression = \"5\" } m_VariableName = \"V\" }", origin, "(0.000, 0.000, 0.000)", "(0.000, 0.000, 0.000)", skip},
		{"scale", "{ _class = \"CSmartPropOperation_Scale\" m_flScale = 2.0 }, { _class = \"CSmartPropOperation_SaveScale\" m_VariableName = \"Out\" }", Placed(Vector{}, 1.5f, QAngle()), "(0.000, 0.000, 0.000)", nullptr, 3.0f},
		{"expression", "{ _class = \"CSmartPropOperation_SetVariable\" m_VariableValue = { m_TargetName = \"Out\" m_DataType = \"FLOAT\" m_Value = { m_Expression = \"2 + 3\" } } }", origin, "(0.000, 0.000, 0.000)", nullptr, 5.0f},
		{"copied from another variable", "{ _class = \"CSmartPropOperation_SetVariable\" m_VariableValue = { m_TargetName = \"V\" m_DataType = \"VECTOR3\" m_Value = { m_SourceName = \"V\" } } }, { _class = \"CSmartPropOperation_SetVariable\" m_VariableValue = { m_TargetName = \"Out\" m_DataType = \"FLOAT\" m_Value = 1.5 } }", origin, "(0.000, 0.000, 0.000)", "(9.000, 9.000, 9.000)", 1.5f},
		{"undeclared target", "{ _class = \"CSmartPropOperation_SetVariable\" m_VariableValue = { m_TargetName = \"Missing\" m_DataType = \"FLOAT\" m_Value = 4.0 } }", origin, "(0.000, 0.000, 0.000)", nullptr, -1.0f},
	};
	for (const Case_t& c : cases)
	{
		Run_t run(c.m_pszModifiers, c.m_Object);
		EXPECT_EQ(VectorText(run.Position()), c.m_pszPosition) << c.m_pszName;
		// Rows about Out or the position only have no text for V, and a null pointer must not
		// reach the string comparison.
		if (c.m_pszV)
		{
			EXPECT_EQ(run.V(), c.m_pszV) << c.m_pszName;
		}
		// Skips the rows that make no statement about Out.
		if (!std::isnan(c.m_flOut))
		{
			EXPECT_FLOAT_EQ(run.Out(), c.m_flOut) << c.m_pszName;
		}
	}
}

// The probe sees only the state after the last modifier. The values in between are therefore
// written to variables, which survive the restore, and are read from there.
TEST(SmartPropStateOperations, ARestoredStateBringsBackTintAndSurface)
{
	// The order matters: the save comes before the tint and the trace, and SaveColor and
	// SaveSurfaceNormal come before the restore, because after it they would record the old state
	// again. V starts at (9, 9, 9), so the normal found in it can only have come from
	// SaveSurfaceNormal.
	Run_t run("{ _class = \"CSmartPropOperation_SaveState\" m_StateName = \"Base\" },"
			  "{ _class = \"CSmartPropOperation_SetTintColor\" m_Mode = \"REPLACE\" m_ColorChoices = [ { m_Color = [ 255, 0, 0 ] } ] },"
			  "{ _class = \"CSmartPropOperation_TraceInDirection\" m_Origin = [ 0.0, 0.0, 10.0 ] m_OriginSpace = \"WORLD\" m_vTraceDirection = [ 1.0, 0.0, 0.0 ] },"
			  "{ _class = \"CSmartPropOperation_SaveColor\" m_VariableName = \"C\" },"
			  "{ _class = \"CSmartPropOperation_SaveSurfaceNormal\" m_VariableName = \"V\" },"
			  "{ _class = \"CSmartPropOperation_RestoreState\" m_StateName = \"Base\" }",
		Placed(Vector{0.0f, 0.0f, 10.0f}, 1.0f, QAngle()));
	// In between: the red tint and the wall's normal.
	EXPECT_EQ(run.m_Probe.m_Colors["C"], Color(255, 0, 0, 255));
	// The trace runs along +x, and the normal of the wall it hits points back against it.
	EXPECT_EQ(run.V(), "(-1.000, 0.000, 0.000)");
	// After the restore: the object's tint, the ground under the object and the start position.
	EXPECT_EQ(run.m_Probe.m_Tint, Color(255, 255, 255, 255));
	// Differs from the wall's normal just checked, so a restore that left the surface data out
	// would fail here.
	EXPECT_EQ(VectorText(run.m_Probe.m_vNormal), "(0.000, 0.000, 1.000)");
	// Compares addresses: it has to be the host's ground object itself, not a surface with equal
	// content.
	EXPECT_EQ(run.m_Probe.m_pSurface, &run.m_Host.m_Ground);
	EXPECT_EQ(VectorText(run.Position()), "(0.000, 0.000, 10.000)");
}

// Calls the collecting hooks directly on operation records; no definition is evaluated here.
TEST(SmartPropStateOperations, HooksReportSavedStatesAndReferencedAssets)
{
	CSmartPropOperation_SaveState save;
	save.m_StateName = "Base";
	CUtlVector<CUtlString> names;
	// The name is reported as written, with its capital letter, although lookups ignore case.
	save.CollectSavedStateNames(names);
	// Stops the test before names[0] is read from an empty list.
	ASSERT_EQ(names.Count(), 1);
	EXPECT_STREQ(names[0].Get(), "Base");

	CUtlString error;
	// SetVariable carries only the data type STRING for materials, models and plain text alike.
	// What tells them apart is the class of the variable declared in the root, so the hook needs a
	// loaded root with one variable of each kind.
	CSmartPropRoot* root = LoadSmartPropRootFromText(
		"<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n"
		"{ m_Variables = [ { _class = \"CSmartPropVariable_Material\" m_VariableName = \"Skin\" }, "
		"{ _class = \"CSmartPropVariable_Model\" m_VariableName = \"Body\" }, "
		"{ _class = \"CSmartPropVariable_String\" m_VariableName = \"Label\" } ] }",
		"test.zsmart", &error);
	// The hook calls below depend on this root, so a failed load ends the test and prints the
	// loader's message.
	ASSERT_NE(root, nullptr) << error.Get();
	struct Case_t
	{
		const char* m_pszValue;
		// Null means that no asset may be reported.
		const char* m_pszReported;
	};
	// An asset is reported only for a non-empty literal whose target is declared as a material or
	// model. The target name ignores case, as "skin" for "Skin" shows. Plain strings, values
	// copied from another variable, empty names and undeclared targets report nothing, even where
	// the text looks like a path, as in the last row.
	const Case_t cases[] = {
		{"{ m_TargetName = \"skin\" m_DataType = \"STRING\" m_Value = \"materials/red.zmat\" }", "materials/red.zmat"},
		{"{ m_TargetName = \"Body\" m_DataType = \"STRING\" m_Value = \"models/box.zmdl\" }", "models/box.zmdl"},
		{"{ m_TargetName = \"Label\" m_DataType = \"STRING\" m_Value = \"text\" }", nullptr},
		{"{ m_TargetName = \"Skin\" m_DataType = \"STRING\" m_Value = { m_SourceName = \"Other\" } }", nullptr},
		{"{ m_TargetName = \"Skin\" m_DataType = \"STRING\" m_Value = \"\" }", nullptr},
		{"{ m_TargetName = \"Unknown\" m_DataType = \"STRING\" m_Value = \"materials/red.zmat\" }", nullptr},
	};
	for (const Case_t& c : cases)
	{
		CSmartPropOperation_SetVariable set;
		// The record loads from a table, so the value is wrapped as its m_VariableValue member. A
		// fresh record and a fresh list for each row keep results from carrying over.
		smartproptest::LoadFromText(set, (std::string("{ m_VariableValue = ") + c.m_pszValue + " }").c_str());
		CUtlVector<CResourceNameTyped> assets;
		set.CollectResourceReferences(root, assets);
		if (c.m_pszReported)
		{
			// Has to hold before assets[0] is read; the value is printed to show which row failed.
			ASSERT_EQ(assets.Count(), 1) << c.m_pszValue;
			EXPECT_STREQ(assets[0].GetName(), c.m_pszReported);
		}
		else
		{
			EXPECT_EQ(assets.Count(), 0) << c.m_pszValue;
		}
	}
	// The test owns the loaded root and frees it only after the loop, since each row hands it to
	// the hook.
	delete root;
}
