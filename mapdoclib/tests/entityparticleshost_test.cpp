// The document's answers to the particle library: traces against the world, control points placed through their
// entity, the query, scene world and view group of another document, the neutral answers of an empty world, and the
// hash of instance id paths.
#include "entityhelpertestsupport.h"

#include <appframework/interfaces.h>
#include <mapdoclib/entities/particlehelper.h>
#include <mapdoclib/entities/particleshost.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <raytrace/raytrace.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

TEST_F(EntityHelperTest, ATraceInAnEmptyWorldMissesAndKeepsTheEnd)
{
	CMapDoc* doc = NewHelperDocument(3);
	CParticleSystemQueryDravikMapDoc* query = GetMapDocEntityServices(doc)->m_pParticleQuery;
	ParticleTraceResult_t result;
	query->TraceRay(Vector(0, 0, 0), Vector(10, 0, 0), &result);
	EXPECT_EQ(result.m_flFraction, 1.0f);
	EXPECT_EQ(result.m_vEnd.x, 10.0f);

	CParticleSystemQueryDravikMapDoc orphan(nullptr);
	orphan.TraceRay(Vector(0, 0, 0), Vector(0, 0, 4), &result);
	EXPECT_EQ(result.m_flFraction, 1.0f);
	EXPECT_EQ(result.m_vEnd.z, 4.0f);
}

TEST_F(EntityHelperTest, ATraceStopsHalfwayAtAWallWithItsNormal)
{
	CMapDoc* doc = NewHelperDocument(3);
	RayTracingEnvironment wall;
	// Facing the ray (the world reports only surfaces that face it).
	wall.AddQuad(0, Vector(5, -10, 10), Vector(5, 10, 10), Vector(5, 10, -10), Vector(5, -10, -10), Vector(1, 1, 1));
	wall.SetupAccelerationStructure();
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	RayTracingEnvironment* world = doc->GetWorld()->GetRayTracingEnvironment();
	world->AddInstance(&wall, identity);
	world->UpdateAccelerationStructures();

	ParticleTraceResult_t result;
	GetMapDocEntityServices(doc)->m_pParticleQuery->TraceRay(Vector(0, 0, 0), Vector(10, 0, 0), &result);
	EXPECT_NEAR(result.m_flFraction, 0.5f, 1e-5f);
	EXPECT_NEAR(result.m_vEnd.x, 5.0f, 1e-4f);
	EXPECT_NEAR(std::fabs(result.m_vNormal.x), 1.0f, 1e-5f);
	EXPECT_EQ(result.m_vStart.x, 0.0f);
	world->RemoveAllInstances();
}

TEST_F(EntityHelperTest, ControlPointsArePlacedThroughTheirEntityByAttachmentType)
{
	CMapDoc* doc = NewHelperDocument(3);
	CMapGameDataNode* entity = AddEntity("info_target");
	entity->SetAnglesValue(QAngle(0.0f, 90.0f, 0.0f));
	CMapInstancePath path;
	ParticleControlPointBinding_t binding{&path, entity};
	ParticleControlPointRecord_t record;
	SetIdentityMatrix3x4(record.m_Offset);
	record.m_Offset[0][3] = 10.0f;
	record.m_pBinding = &binding;
	CParticlesLibHost_MapDocLib* host = GetMapDocEntityServices(doc)->m_pParticlesHost;

	ParticleControlPointTransform_t placed;
	record.m_nAttachType = PATTACH_POINT;
	ASSERT_TRUE(host->GetControlPointTransform(record, &placed));
	EXPECT_NEAR(placed.m_vPosition.x, 10.0f, 1e-4f);
	EXPECT_NEAR(placed.m_vPosition.y, 0.0f, 1e-4f);
	EXPECT_NEAR(placed.m_vAxes[0].y, 1.0f, 1e-5f);

	record.m_nAttachType = PATTACH_ABSORIGIN_FOLLOW;
	ASSERT_TRUE(host->GetControlPointTransform(record, &placed));
	EXPECT_NEAR(placed.m_vPosition.x, 0.0f, 1e-4f);
	EXPECT_NEAR(placed.m_vPosition.y, 10.0f, 1e-4f);

	for (int32 type : {3, 6, 11, 12})
	{
		record.m_nAttachType = type;
		EXPECT_FALSE(host->GetControlPointTransform(record, &placed)) << type;
	}
	record.m_nAttachType = PATTACH_ABSORIGIN;
	ParticleControlPointBinding_t noNode{&path, nullptr};
	record.m_pBinding = &noNode;
	EXPECT_FALSE(host->GetControlPointTransform(record, &placed));
}

TEST_F(EntityHelperTest, EachDocumentAnswersForItsOwnEntitiesAndKeepsItsTime)
{
	CMapDoc* first = NewHelperDocument(3);
	CMapDoc second(nullptr, 3, 3);
	ASSERT_TRUE(second.NewMap(MapPath("second.zmap").c_str()));
	CreateMapDocEntityServices(&second);
	m_ServicedDocs.push_back(&second);
	CMapGameDataNode* there = static_cast<CMapGameDataNode*>(
		g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement("CMapGameDataNode", "there", second.GetFileId())));
	second.AddObject(there, nullptr);
	CMapInstancePath path;
	ParticleControlPointBinding_t binding{&path, there};
	EXPECT_EQ(CParticlesLibHost_MapDocLib::GetParticleSystemQuery(&binding),
		GetMapDocEntityServices(&second)->m_pParticleQuery);
	EXPECT_NE(CParticlesLibHost_MapDocLib::GetParticleSystemQuery(&binding),
		GetMapDocEntityServices(first)->m_pParticleQuery);
	EXPECT_EQ(CParticlesLibHost_MapDocLib::GetParticleSystemQuery(nullptr), nullptr);

	CParticlesLibHost_MapDocLib* host = GetMapDocEntityServices(first)->m_pParticlesHost;
	host->SetTime(2.5f);
	host->IncrementCounter();
	EXPECT_EQ(host->GetTime(), 2.5f);
	EXPECT_EQ(host->GetCounter(), 1);
	second.RemoveObject(there, MAPDOC_REMOVE_EMPTY_PARENT);
}

TEST(ParticleSystemQuery, CallbacksRunAtOnceAndAnEmptyOneAnswersZero)
{
	EXPECT_EQ(CParticleSystemQueryDravikMapDoc::RunCallbackNow(3, 4, [](int32 a, int32 b) { return a * b; }), 12);
	EXPECT_EQ(CParticleSystemQueryDravikMapDoc::RunCallbackNow(3, 4, std::function<int32(int32, int32)>()), 0);
	Vector up;
	CParticleSystemQueryDravikMapDoc(nullptr).GetUpVector(&up);
	EXPECT_EQ(up.z, 1.0f);
}

TEST(ParticleInstancePathHash, TheEmptyPathAndOverflowIdsHashAsSpecified)
{
	CMapNodeIdPath empty;
	EXPECT_EQ(HashParticleInstancePath(empty), 0xb9fcfe96u);
	EXPECT_EQ(HashParticleInstancePath(empty), empty.Hash());
	CMapNodeIdPath longPath;
	for (int i = 1; i <= 20; ++i)
		longPath.AddToTail(i * 3);
	EXPECT_EQ(HashParticleInstancePath(longPath), longPath.Hash());
	CMapNodeIdPath other = longPath;
	other.RemoveTail();
	EXPECT_NE(HashParticleInstancePath(other), HashParticleInstancePath(longPath));
}

TEST(ParticleSystemQuery, TheNeutralAnswersDescribeAnEmptyWorld)
{
	const CParticleSystemQueryDravikMapDoc query(nullptr);
	ParticleQueryTransform_t transform;
	transform.m_vPosition[0] = 5.0f;
	transform.m_qOrientation[3] = 0.0f;
	query.GetIdentityTransform(&transform);
	EXPECT_EQ(transform.m_vPosition[0], 0.0f);
	EXPECT_EQ(transform.m_vPosition[3], 1.0f);
	EXPECT_EQ(transform.m_qOrientation[3], 1.0f);

	// Twelve values cleared, four kept, four set to 1.
	float32 lighting[20];
	std::fill(std::begin(lighting), std::end(lighting), 7.0f);
	query.GetLightingRecord(lighting);
	for (int i = 0; i < 20; ++i)
		EXPECT_EQ(lighting[i], i < 12 ? 0.0f : (i < 16 ? 7.0f : 1.0f)) << i;

	Vector points[3] = {Vector(1, 1, 1), Vector(2, 2, 2), Vector(3, 3, 3)};
	int32 ids[3] = {4, 5, 6};
	query.ClearPointsAndIds(2, points, ids);
	EXPECT_EQ(points[1], Vector(0, 0, 0));
	EXPECT_EQ(ids[1], 0);
	EXPECT_EQ(points[2], Vector(3, 3, 3)) << "only count entries are cleared";
	EXPECT_EQ(ids[2], 6);
	query.ClearPointsAndIds(1, nullptr, ids);
	EXPECT_EQ(ids[0], 0);

	const struct
	{
		Vector point;
		bool below;
	} planeCases[] = {{Vector(0, 0, -0.5f), true}, {Vector(0, 0, 0), false}, {Vector(10, 10, 3), false}};
	for (const auto& c : planeCases)
	{
		float depth = 9.0f;
		EXPECT_EQ(query.IsBelowZeroPlane(c.point, &depth), c.below) << c.point.z;
		EXPECT_EQ(depth, 0.0f);
	}

	ParticleQueryFourPoints_t records[2];
	EXPECT_TRUE(query.FillFarBelowPoints(2, records));
	EXPECT_EQ(records[1].m_z[3], -800.0f);
	EXPECT_EQ(records[1].m_x[0], 0.0f);
	EXPECT_TRUE(query.FillOriginPoints(1, records));
	EXPECT_EQ(records[0].m_z[2], 0.0f);
	EXPECT_EQ(records[1].m_z[0], -800.0f) << "only count records are filled";

	uint64 handle[2] = {5, 5};
	query.GetEmptyHandleRecord(handle);
	EXPECT_EQ(handle[0], 0u);
	EXPECT_EQ(handle[1], ~uint64(0));
	float32 white[4] = {};
	query.GetWhiteColor(white);
	EXPECT_EQ(white[3], 1.0f);
	EXPECT_EQ(query.PassPoint(Vector(1, 2, 3), Vector(4, 5, 6), Vector(7, 8, 9)), Vector(7, 8, 9));
	EXPECT_EQ(query.PassByte(200), 200);
	EXPECT_FALSE(query.AskToolService(0));
}

TEST_F(EntityHelperTest, TheHostFindsTheSceneWorldOnlyThroughANodeOfADocument)
{
	CMapDoc* doc = NewHelperDocument(3);
	CMapGameDataNode* entity = AddEntity("info_target");
	CMapInstancePath path;
	ParticleControlPointBinding_t inDocument{&path, entity};
	ParticleControlPointBinding_t noNode{&path, nullptr};
	EXPECT_EQ(CParticlesLibHost_MapDocLib::GetSceneWorld(&inDocument), doc->GetToolSceneWorld());
	EXPECT_EQ(CParticlesLibHost_MapDocLib::GetSceneWorld(&noNode), nullptr);
	EXPECT_EQ(CParticlesLibHost_MapDocLib::GetSceneWorld(nullptr), nullptr);
	EXPECT_EQ(CParticlesLibHost_MapDocLib::GetParticleViewGroup(&inDocument), GetMapDocParticleViewGroup(doc));
	EXPECT_EQ(CParticlesLibHost_MapDocLib::GetParticleViewGroup(&noNode), nullptr);
	// Without an application object the flag answers false.
	if (!g_pApplication)
	{
		EXPECT_FALSE(CParticlesLibHost_MapDocLib::GetApplicationFlag());
	}
}
