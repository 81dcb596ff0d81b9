// The document's evaluator host: traces of evaluations go through the map world with the request's flags as the
// world's mask; a request without a usable direction never reaches the world.
#include "maptestfixture.h"

#include <mapdoclib/nodes/mapnodeinterfaces.h>
#include <mapdoclib/nodes/mapworldraytrace.h>
#include <mapdoclib/smartprop/mapdocsmartpropevaluator.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/commandline.h>

#include <cmath>
#include <limits>

namespace
{
// A floor quad 200 units wide at height z, tagged with the environment flags given.
class SmartPropEvalFloor final : public IRaytraceEnvironmentOwner
{
public:
	SmartPropEvalFloor(CMapWorld* world, float z, uint32 flags) : m_pWorld(world), m_nFlags(flags)
	{
		const float s = 100.0f;
		m_Geometry.AddQuad(0, Vector(-s, -s, z), Vector(s, -s, z), Vector(s, s, z), Vector(-s, s, z), Vector(1, 1, 1));
		m_Geometry.SetupAccelerationStructure();
		world->AddRaytraceEnvironmentOwner(this);
	}
	~SmartPropEvalFloor() { m_pWorld->RemoveRaytraceEnvironmentOwner(this); }

	void GetRaytraceTransform(matrix3x4_t& out) override { SetIdentityMatrix3x4(out); }
	void GetRaytraceInstancePaths(CUtlVector<CMapInstancePath>& out) override
	{
		out.RemoveAll();
		out.AddToTail(CMapInstancePath());
	}
	void GetRaytraceColor(Color& out) override { out = Color(255, 255, 255, 255); }
	uint32 GetRaytraceEnvironmentFlags() override { return m_nFlags; }
	RayTracingEnvironment* GetRaytraceGeometry() override { return &m_Geometry; }

	CMapWorld* m_pWorld;
	uint32 m_nFlags;
	RayTracingEnvironment m_Geometry;
};

SmartPropTraceRequest_t SmartPropEvalDown(float distance, uint32 flags = 0)
{
	SmartPropTraceRequest_t request;
	request.m_vStart = Vector(0, 0, 0);
	request.m_vDirection = Vector(0, 0, -1);
	request.m_flDistance = distance;
	request.m_nFlags = flags;
	return request;
}
} // namespace

using SmartPropEvaluatorTest = MapWorldTest;

TEST_F(SmartPropEvaluatorTest, TraceHitsTheWorldAndAMissKeepsTheDefaults)
{
	SmartPropEvalFloor floor(m_pWorld, -50.0f, 0);
	CMapDocSmartPropEvaluator evaluator(m_pWorld);
	CSmartPropEvaluator& host = evaluator;
	SmartPropTraceResult_t result;
	ASSERT_TRUE(host.Trace(SmartPropEvalDown(100.0f), result));
	EXPECT_NEAR(result.m_vPosition.z, -50.0f, 1e-3f);
	EXPECT_NEAR(result.m_vNormal.z, 1.0f, 1e-5f);

	result.m_vPosition = Vector(7, 7, 7);
	result.m_vNormal = Vector(7, 7, 7);
	EXPECT_FALSE(host.Trace(SmartPropEvalDown(40.0f), result));
	EXPECT_EQ(result.m_vPosition, Vector(0, 0, 0));
	EXPECT_EQ(result.m_vNormal, Vector(0, 0, 1));
	EXPECT_EQ(result.m_pHitObject, nullptr);

	CMapDocSmartPropEvaluator noWorld(nullptr);
	EXPECT_FALSE(noWorld.TraceRay(SmartPropEvalDown(100.0f), result));
}

TEST_F(SmartPropEvaluatorTest, RequestFlagsBecomeTheWorldMask)
{
	struct
	{
		uint32 m_nRequest;
		uint32 m_nMask;
	} const cases[] = {
		{0x01, 0x100}, {0x02, 0x1000}, {0x04, 0x20}, {0x08, 0x1}, {0x10, 0x8000000}, {0x20, 0x4000},
		{0x40, 0x10000000}, {0x7F, 0x18005121}, {0x80, 0},
	};
	for (const auto& c : cases)
		EXPECT_EQ(SmartPropTraceFlagsToWorldMask(c.m_nRequest), c.m_nMask) << c.m_nRequest;

	// A floor flagged as sky (world bit 0x1000) is passed over by a request that ignores the sky.
	SmartPropEvalFloor sky(m_pWorld, -50.0f, 0x1000);
	CMapDocSmartPropEvaluator evaluator(m_pWorld);
	SmartPropTraceResult_t result;
	EXPECT_TRUE(evaluator.TraceRay(SmartPropEvalDown(100.0f), result));
	EXPECT_FALSE(evaluator.TraceRay(SmartPropEvalDown(100.0f, SMARTPROP_TRACE_IGNORE_SKY), result));
	EXPECT_TRUE(evaluator.TraceRay(SmartPropEvalDown(100.0f, SMARTPROP_TRACE_IGNORE_MODELS), result));
}

TEST_F(SmartPropEvaluatorTest, ZeroOrNonFiniteDirectionMissesWithoutAskingTheWorld)
{
	SmartPropEvalFloor floor(m_pWorld, -50.0f, 0);
	CMapDocSmartPropEvaluator evaluator(m_pWorld);
	SmartPropTraceResult_t result;
	ASSERT_TRUE(evaluator.TraceRay(SmartPropEvalDown(100.0f), result));

	// Every world query first rebuilds what is marked dirty; a request the world is not asked leaves that pending.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const Vector directions[] = {Vector(0, 0, 0), Vector(nan, 0, -1), Vector(0, std::numeric_limits<float>::infinity(), 0)};
	for (const Vector& direction : directions)
	{
		m_pWorld->MarkRaytraceEnvironmentOwnerDirty(&floor);
		const uint64 serial = m_pWorld->GetRayTracingUpdateSerial();
		SmartPropTraceRequest_t request = SmartPropEvalDown(100.0f);
		request.m_vDirection = direction;
		result.m_vPosition = Vector(7, 7, 7);
		EXPECT_FALSE(evaluator.TraceRay(request, result));
		EXPECT_EQ(result.m_vPosition, Vector(0, 0, 0));
		EXPECT_EQ(result.m_vNormal, Vector(0, 0, 1));
		EXPECT_FALSE(std::isnan(result.m_vNormal.z));
		EXPECT_EQ(m_pWorld->GetRayTracingUpdateSerial(), serial);
	}
}

TEST_F(SmartPropEvaluatorTest, ExperimentalClassesFollowTheCommandLine)
{
	// The answer is the command line's, asked once per process.
	ICommandLine* commandLine = CommandLine();
	const bool expected = commandLine && commandLine->HasParm(CUtlStringToken(kSmartPropExperimentalSwitch));
	CMapDocSmartPropEvaluator evaluator(nullptr);
	EXPECT_EQ(evaluator.AllowsExperimentalNodeSets(), expected);
	EXPECT_EQ(CMapDocSmartPropEvaluator::AllowExperimentalNodeSets(), expected);
}
