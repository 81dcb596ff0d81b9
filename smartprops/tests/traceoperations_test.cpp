// Trace operations against the test scene (ground z = 0, wall x = 50, sky elsewhere): the requests they make,
// and what a hit or a miss does to the state.
#include "operationtesthelpers.h"

#include <smartprops/smartpropoperations.h>

#include <cmath>

using namespace operationtest;

namespace
{
// Evaluates one modifier list on construction and keeps the host and the probe element, so a test
// can read the recorded requests and the resulting transform straight after the declaration.
struct TraceRun_t : OperationRun_t
{
	TraceRun_t(const std::string& modifiers, const CTransform& object, bool allowExperimental = true)
	{
		// The object transform and the host's permission go in before Run, because Run evaluates
		// the definition and values set later would come too late for its traces.
		m_Object = object;
		m_Host.m_bAllowExperimental = allowExperimental;
		Run(Definition("", modifiers).c_str());
	}
	// The operation's request (the first one is the ground probe under the object).
	const SmartPropTraceRequest_t& Request() const { return m_Host.m_Requests.at(1); }
	// Where the probe ended up after the modifiers, as text with three decimals, so float noise
	// below that does not fail a comparison.
	std::string Position() const { return VectorText(m_Probe.m_Transform.m_vPosition); }
};

// An unrotated transform; the scale is a parameter so that a test can check that a hit leaves it
// alone.
CTransform At(float x, float y, float z, float scale = 1.0f)
{
	return CTransform(Vector{x, y, z}, scale, Quaternion());
}
} // namespace

// Each case checks both ends of a trace: the request the host recorded and the position the probe
// was given from the answer.
TEST(SmartPropTraceOperations, RequestsAndResults)
{
	struct Case_t
	{
		const char* m_pszName;
		const char* m_pszModifiers;
		CTransform m_Object;
		const char* m_pszStart;
		// Unit length, except when target and origin coincide: there is no direction then, and the
		// request carries a zero vector and a zero length.
		const char* m_pszDirection;
		// The distance left after the origin offset is taken off, not the length written in the
		// modifier.
		float m_flLength;
		// A bit mask of the filters. The defaults give 1 + 2 + 4 + 32 = 39; reversing all seven
		// settings clears those four bits and sets 8 + 16 + 64 = 88.
		uint32 m_nFlags;
		const char* m_pszPosition; // of the element afterwards
	};
	// The offset moves the start along the ray and shortens it: from z = 100, 50 of 1000 starts at
	// 50 with 950 left. With 50 of 30 the rest is clamped to 0, yet a request is made and the end
	// equals the start. Directions are normalized, so [0, 0, 2] from z = 10 with offset 20 and
	// length 100 starts at 30, has 80 left and ends at 110. Yaw 90 turns the element's -y into +x,
	// toward the wall.
	const Case_t cases[] = {
		{"defaults drop onto the ground", "{ _class = \"CSmartPropOperation_TraceInDirection\" }", At(3, 4, 100), "(3.000, 4.000, 100.000)",
			"(0.000, 0.000, -1.000)", 1000.0f, 1 | 2 | 4 | 32, "(3.000, 4.000, 0.000)"},
		{"every filter flipped", "{ _class = \"CSmartPropOperation_TraceInDirection\" m_bIgnoreToolMaterials = false m_bIgnoreSky = false m_bIgnoreNoDraw = false m_bIgnoreTranslucent = true m_bIgnoreModels = true m_bIgnoreEntities = false m_bIgnoreCables = true }",
			At(0, 0, 10), "(0.000, 0.000, 10.000)", "(0.000, 0.000, -1.000)", 1000.0f, 8 | 16 | 64, "(0.000, 0.000, 0.000)"},
		{"offset start and shorter ray", "{ _class = \"CSmartPropOperation_TraceInDirection\" m_flOriginOffset = 50.0 }", At(0, 0, 100),
			"(0.000, 0.000, 50.000)", "(0.000, 0.000, -1.000)", 950.0f, 39, "(0.000, 0.000, 0.000)"},
		{"offset beyond the length traces nothing and moves to the end", "{ _class = \"CSmartPropOperation_TraceInDirection\" m_flOriginOffset = 50.0 m_flTraceLength = 30.0 m_nNoHitResult = \"MOVE_TO_END\" }",
			At(0, 0, 100), "(0.000, 0.000, 50.000)", "(0.000, 0.000, -1.000)", 0.0f, 39, "(0.000, 0.000, 50.000)"},
		{"sky miss moves to the end", "{ _class = \"CSmartPropOperation_TraceInDirection\" m_vTraceDirection = [ 0.0, 0.0, 2.0 ] m_flTraceLength = 100.0 m_flOriginOffset = 20.0 m_nNoHitResult = \"MOVE_TO_END\" }",
			At(0, 0, 10), "(0.000, 0.000, 30.000)", "(0.000, 0.000, 1.000)", 80.0f, 39, "(0.000, 0.000, 110.000)"},
		{"sky miss moves to the start", "{ _class = \"CSmartPropOperation_TraceInDirection\" m_vTraceDirection = [ 0.0, 0.0, 1.0 ] m_flOriginOffset = 20.0 m_nNoHitResult = \"MOVE_TO_START\" }",
			At(0, 0, 10), "(0.000, 0.000, 30.000)", "(0.000, 0.000, 1.000)", 980.0f, 39, "(0.000, 0.000, 30.000)"},
		{"sky miss does nothing", "{ _class = \"CSmartPropOperation_TraceInDirection\" m_vTraceDirection = [ 0.0, 0.0, 1.0 ] }",
			At(0, 0, 10), "(0.000, 0.000, 10.000)", "(0.000, 0.000, 1.000)", 1000.0f, 39, "(0.000, 0.000, 10.000)"},
		{"sky miss discards: later modifiers are skipped", "{ _class = \"CSmartPropOperation_TraceInDirection\" m_vTraceDirection = [ 0.0, 0.0, 1.0 ] m_nNoHitResult = \"DISCARD\" }, { _class = \"CSmartPropOperation_Translate\" m_vPosition = [ 1.0, 0.0, 0.0 ] }",
			At(0, 0, 10), "(0.000, 0.000, 10.000)", "(0.000, 0.000, 1.000)", 1000.0f, 39, "(0.000, 0.000, 10.000)"},
		{"world-space origin toward the wall", "{ _class = \"CSmartPropOperation_TraceInDirection\" m_Origin = [ 0.0, 5.0, 20.0 ] m_OriginSpace = \"WORLD\" m_vTraceDirection = [ 1.0, 0.0, 0.0 ] }",
			At(0, 0, 10), "(0.000, 5.000, 20.000)", "(1.000, 0.000, 0.000)", 1000.0f, 39, "(50.000, 5.000, 20.000)"},
		{"element-space direction", "{ _class = \"CSmartPropOperation_Rotate\" m_vRotation = [ 0.0, 90.0, 0.0 ] }, { _class = \"CSmartPropOperation_TraceInDirection\" m_vTraceDirection = [ 0.0, -1.0, 0.0 ] m_DirectionSpace = \"ELEMENT\" }",
			At(0, 0, 10), "(0.000, 0.000, 10.000)", "(1.000, 0.000, 0.000)", 1000.0f, 39, "(50.000, 0.000, 10.000)"},
		{"to a point", "{ _class = \"CSmartPropOperation_TraceToPoint\" m_TargetPoint = [ 60.0, 0.0, 10.0 ] }", At(0, 0, 10),
			"(0.000, 0.000, 10.000)", "(1.000, 0.000, 0.000)", 60.0f, 39, "(50.000, 0.000, 10.000)"},
		{"to a point equal to the origin", "{ _class = \"CSmartPropOperation_TraceToPoint\" m_TargetPoint = [ 0.0, 0.0, 10.0 ] }", At(0, 0, 10),
			"(0.000, 0.000, 10.000)", "(0.000, 0.000, 0.000)", 0.0f, 39, "(0.000, 0.000, 10.000)"},
		{"away from a point", "{ _class = \"CSmartPropOperation_TraceToPoint\" m_TargetPoint = [ 0.0, 0.0, 20.0 ] m_bTraceAway = true m_flTraceLength = 5.0 m_nNoHitResult = \"MOVE_TO_END\" }",
			At(0, 0, 10), "(0.000, 0.000, 10.000)", "(0.000, 0.000, -1.000)", 5.0f, 39, "(0.000, 0.000, 5.000)"},
		{"to the closest point of a line", "{ _class = \"CSmartPropOperation_TraceToLine\" m_EndPointA = [ 80.0, -10.0, 10.0 ] m_EndPointB = [ 80.0, 10.0, 10.0 ] }",
			At(0, 0, 10), "(0.000, 0.000, 10.000)", "(1.000, 0.000, 0.000)", 80.0f, 39, "(50.000, 0.000, 10.000)"},
		{"to a line of one point", "{ _class = \"CSmartPropOperation_TraceToLine\" m_EndPointA = [ 0.0, 0.0, -20.0 ] m_EndPointB = [ 0.0, 0.0, -20.0 ] }",
			At(0, 0, 10), "(0.000, 0.000, 10.000)", "(0.000, 0.000, -1.000)", 30.0f, 39, "(0.000, 0.000, 0.000)"},
		{"away from a line of one point", "{ _class = \"CSmartPropOperation_TraceToLine\" m_EndPointA = [ 0.0, 0.0, -20.0 ] m_EndPointB = [ 0.0, 0.0, -20.0 ] m_bTraceAway = true m_flTraceLength = 7.0 m_nNoHitResult = \"MOVE_TO_END\" }",
			At(0, 0, 10), "(0.000, 0.000, 10.000)", "(0.000, 0.000, 1.000)", 7.0f, 39, "(0.000, 0.000, 17.000)"},
	};
	for (const Case_t& c : cases)
	{
		// A fresh run per case means that index 1 of its request list is this case's trace.
		TraceRun_t run(c.m_pszModifiers, c.m_Object);
		// One ground probe and one trace, even when the trace has no length. A wrong count ends
		// the whole test here, since Request() reads index 1.
		ASSERT_EQ(run.m_Host.m_Requests.size(), 2u) << c.m_pszName;
		const SmartPropTraceRequest_t& request = run.Request();
		EXPECT_EQ(VectorText(request.m_vStart), c.m_pszStart) << c.m_pszName;
		EXPECT_EQ(VectorText(request.m_vDirection), c.m_pszDirection) << c.m_pszName;
		EXPECT_NEAR(request.m_flDistance, c.m_flLength, 1e-3f) << c.m_pszName;
		EXPECT_EQ(request.m_nFlags, c.m_nFlags) << c.m_pszName;
		// On a miss this depends on m_nNoHitResult: without one the position stays, and after
		// DISCARD the following Translate must not have added its 1 to x.
		EXPECT_EQ(run.Position(), c.m_pszPosition) << c.m_pszName;
	}
}

TEST(SmartPropTraceOperations, AHitSetsSurfaceAndNormalAndKeepsRotationWithoutInfluence)
{
	// The origin lies behind the wall at x = 50, so the ray runs back along -x and the normal
	// faces it, +x. Rotate comes first to give the element a yaw that the hit could lose.
	TraceRun_t run("{ _class = \"CSmartPropOperation_Rotate\" m_vRotation = [ 0.0, 30.0, 0.0 ] },"
				   "{ _class = \"CSmartPropOperation_TraceInDirection\" m_Origin = [ 100.0, 0.0, 10.0 ] m_OriginSpace = \"WORLD\" "
				   "m_vTraceDirection = [ -1.0, 0.0, 0.0 ] }",
		At(0, 0, 10, 2.0f));
	// Compared by address: the surface must be the host's own wall object.
	EXPECT_EQ(run.m_Probe.m_pSurface, &run.m_Host.m_Wall);
	EXPECT_EQ(VectorText(run.m_Probe.m_vNormal), "(1.000, 0.000, 0.000)");
	EXPECT_EQ(run.Position(), "(50.000, 0.000, 10.000)");
	// No m_flSurfaceUpInfluence is given, so the hit moves the element but leaves the yaw from the
	// Rotate modifier.
	EXPECT_NEAR(QuaternionToAngles(run.m_Probe.m_Transform.m_orientation).y, 30.0f, 1e-3f);
	EXPECT_FLOAT_EQ(run.m_Probe.m_Transform.m_flScale, 2.0f);
}

TEST(SmartPropTraceOperations, UpInfluenceTurnsTheUpAxisTowardTheNormal)
{
	struct Case_t
	{
		// Kept as text because it is pasted into the modifier's definition.
		const char* m_pszInfluence;
		const char* m_pszUp;
	};
	// The unrotated element's up is +z and the wall's normal +x, 90 degrees apart. An influence of
	// 1 turns up all the way, 0.5 turns it 45 degrees (sine and cosine 0.707), and -1 acts like 0
	// instead of turning it away from the normal.
	const Case_t cases[] = {{"1.0", "(1.000, 0.000, 0.000)"}, {"0.5", "(0.707, 0.000, 0.707)"}, {"0.0", "(0.000, 0.000, 1.000)"},
		{"-1.0", "(0.000, 0.000, 1.000)"}};
	for (const Case_t& c : cases)
	{
		TraceRun_t run(std::string("{ _class = \"CSmartPropOperation_TraceInDirection\" m_Origin = [ 100.0, 0.0, 10.0 ] "
								   "m_OriginSpace = \"WORLD\" m_vTraceDirection = [ -1.0, 0.0, 0.0 ] m_flSurfaceUpInfluence = ") +
				c.m_pszInfluence + " }",
			At(0, 0, 10, 2.0f));
		const CTransform& t = run.m_Probe.m_Transform;
		// Rotating +z by the orientation gives the element's up axis in world space.
		EXPECT_EQ(VectorText(QuaternionRotate(t.m_orientation, Vector{0.0f, 0.0f, 1.0f})), c.m_pszUp) << c.m_pszInfluence;
		EXPECT_FLOAT_EQ(t.m_flScale, 2.0f) << c.m_pszInfluence;
		EXPECT_EQ(VectorText(t.m_vPosition), "(50.000, 0.000, 10.000)") << c.m_pszInfluence;
	}
}

TEST(SmartPropTraceOperations, SurfaceHitKeepsTheHeadingAndIgnoresNaNInfluence)
{
	// Facing +y, standing up: the up axis turns to +x and the forward axis (the less aligned one) stays +y.
	CTransform t(Vector{1.0f, 2.0f, 3.0f}, 3.0f, AnglesToQuaternion(QAngle(0.0f, 90.0f, 0.0f)));
	// At yaw 90 the element's y axis points to -x, parallel to the normal, so it cannot hold the
	// heading once up becomes +x. The forward axis is perpendicular to the normal and can.
	ApplySurfaceHitToTransform(Vector{5.0f, 5.0f, 5.0f}, Vector{1.0f, 0.0f, 0.0f}, 1.0f, t);
	EXPECT_EQ(VectorText(QuaternionRotate(t.m_orientation, Vector{1.0f, 0.0f, 0.0f})), "(0.000, 1.000, 0.000)");
	EXPECT_EQ(VectorText(QuaternionRotate(t.m_orientation, Vector{0.0f, 0.0f, 1.0f})), "(1.000, 0.000, 0.000)");
	EXPECT_FLOAT_EQ(t.m_flScale, 3.0f);

	CTransform kept(Vector{1.0f, 2.0f, 3.0f}, 3.0f, AnglesToQuaternion(QAngle(0.0f, 90.0f, 0.0f)));
	// Copied before the call, which changes the transform in place.
	const Quaternion before = kept.m_orientation;
	ApplySurfaceHitToTransform(Vector{5.0f, 5.0f, 5.0f}, Vector{1.0f, 0.0f, 0.0f}, std::nanf(""), kept);
	// A NaN influence must not reach the rotation, or it would spread through the quaternion. The
	// position still moves to the hit point.
	EXPECT_EQ(kept.m_orientation, before);
	EXPECT_EQ(VectorText(kept.m_vPosition), "(5.000, 5.000, 5.000)");
}

TEST(SmartPropTraceOperations, ExperimentalTracesNeedTheHostsPermission)
{
	// Both targets lie below the ground at z = 0, so a trace that did run would pull the element
	// from z = 10 down to 0 and the position check would notice.
	for (const char* modifiers : {"{ _class = \"CSmartPropOperation_TraceToPoint\" m_TargetPoint = [ 0.0, 0.0, -10.0 ] }",
			 "{ _class = \"CSmartPropOperation_TraceToLine\" m_EndPointA = [ 0.0, 0.0, -10.0 ] m_EndPointB = [ 0.0, 0.0, -10.0 ] }"})
	{
		TraceRun_t run(modifiers, At(0, 0, 10), false);
		EXPECT_EQ(run.m_Host.m_Requests.size(), 1u) << modifiers; // the ground probe only
		EXPECT_EQ(run.Position(), "(0.000, 0.000, 10.000)");
	}
	// The trace in a direction is not experimental.
	TraceRun_t direction("{ _class = \"CSmartPropOperation_TraceInDirection\" }", At(0, 0, 10), false);
	// The ground probe plus the trace itself, although the permission is off.
	EXPECT_EQ(direction.m_Host.m_Requests.size(), 2u);
}

TEST(SmartPropTraceOperations, WithoutAHostEveryTraceMisses)
{
	// The helper's Run is not used, because this evaluation needs a context that is given no host;
	// the steps are done by hand instead.
	OperationRun_t run;
	run.m_Object = At(0, 0, 10);
	CSmartPropPartSet parts;
	CUtlString error;
	run.m_Definition.m_pRoot = LoadSmartPropRootFromText(
		Definition("", "{ _class = \"CSmartPropOperation_TraceInDirection\" m_nNoHitResult = \"MOVE_TO_END\" m_flTraceLength = 4.0 }").c_str(),
		"test.zsmart", &error);
	ASSERT_NE(run.m_Definition.m_pRoot, nullptr);
	// The probe becomes a child of the loaded root, so that the evaluation reaches it and leaves
	// the final transform in it.
	run.m_Definition.m_pRoot->m_Children.AddToTail(&run.m_Probe);
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	context.Evaluate(&run.m_Definition, run.m_Object, Color(255, 255, 255, 255), nullptr);
	// Nothing answers the trace, so it counts as a miss and MOVE_TO_END applies: from z = 10 down
	// by the length of 4 gives 6.
	EXPECT_EQ(VectorText(run.m_Probe.m_Transform.m_vPosition), "(0.000, 0.000, 6.000)");
}
