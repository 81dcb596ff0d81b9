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

// Covers two ways into the trace: the three-argument call on a document's own query, and the
// longer interface call on a query built with a null document. On a miss the fraction is 1 and the
// end is the requested end point, here x = 10.
TEST_F(EntityHelperTest, ATraceInAnEmptyWorldMissesAndKeepsTheEnd)
{
	CMapDoc* doc = NewHelperDocument(3);
	CParticleSystemQueryDravikMapDoc* query = GetMapDocEntityServices(doc)->m_pParticleQuery;
	ParticleTraceResult_t result;
	query->TraceRay(Vector(0, 0, 0), Vector(10, 0, 0), &result);
	EXPECT_EQ(result.m_flFraction, 1.0f);
	EXPECT_EQ(result.m_vEnd.x, 10.0f);

	// Asked through the library's interface, without a document.
	CParticleSystemQueryDravikMapDoc orphan(nullptr);
	// The cast selects the interface's seven-argument form. `result` still holds the first trace,
	// whose fraction was already 1, so the end's z of 4 is what shows that this call wrote its own
	// answer.
	static_cast<IParticleSystemQuery&>(orphan).TraceRay(Vector(0, 0, 0), Vector(0, 0, 4), 0, 0, nullptr, 0, &result);
	EXPECT_EQ(result.m_flFraction, 1.0f);
	EXPECT_EQ(result.m_vEnd.z, 4.0f);
}

TEST_F(EntityHelperTest, ATraceStopsHalfwayAtAWallWithItsNormal)
{
	CMapDoc* doc = NewHelperDocument(3);
	RayTracingEnvironment wall;
	// Facing the ray (the world reports only surfaces that face it).
	wall.AddQuad(0, Vector(5, -10, 10), Vector(5, 10, 10), Vector(5, 10, -10), Vector(5, -10, -10), Vector(1, 1, 1));
	// The wall's own structure is built before it is instanced, and the world's is updated after
	// the instance is added; the trace comes only after both.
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
	// Only the magnitude is checked, so the normal may point either way along x.
	EXPECT_NEAR(std::fabs(result.m_vNormal.x), 1.0f, 1e-5f);
	EXPECT_EQ(result.m_vStart.x, 0.0f);
	// `wall` is a local that was handed to the document's world by address, so the instance is
	// taken out before the wall goes out of scope. The checks above are EXPECT and not ASSERT, so
	// a failing one still reaches this line.
	world->RemoveAllInstances();
}

// One record is reused throughout with only its attachment type or binding changed, so any
// difference in the result comes from that change.
TEST_F(EntityHelperTest, ControlPointsArePlacedThroughTheirEntityByAttachmentType)
{
	CMapDoc* doc = NewHelperDocument(3);
	CMapGameDataNode* entity = AddEntity("info_target");
	// A yaw of 90 degrees turns the local x axis onto world y, which lets the checks tell a
	// rotated offset from an unrotated one.
	entity->SetAnglesValue(QAngle(0.0f, 90.0f, 0.0f));
	CMapInstancePath path;
	ParticleControlPointBinding_t binding{&path, entity};
	ParticleControlPointRecord_t record;
	SetIdentityMatrix3x4(record.m_Offset);
	// The fourth column of the 3x4 matrix is the translation, so the offset is (10, 0, 0) with no
	// rotation of its own.
	record.m_Offset[0][3] = 10.0f;
	record.m_pBinding = &binding;
	CParticlesLibHost_MapDocLib* host = GetMapDocEntityServices(doc)->m_pParticlesHost;

	ParticleControlPointTransform_t placed;
	// With this type the offset's position is not turned by the entity and stays at (10, 0, 0),
	// while the axes do follow the entity: the first one points along y.
	record.m_nAttachType = PATTACH_POINT;
	ASSERT_TRUE(host->GetControlPointTransform(record, &placed));
	EXPECT_NEAR(placed.m_vPosition.x, 10.0f, 1e-4f);
	EXPECT_NEAR(placed.m_vPosition.y, 0.0f, 1e-4f);
	EXPECT_NEAR(placed.m_vAxes[0].y, 1.0f, 1e-5f);

	// Here the offset is turned with the entity, so (10, 0, 0) under the 90 degree yaw lands at
	// (0, 10, 0).
	record.m_nAttachType = PATTACH_ABSORIGIN_FOLLOW;
	ASSERT_TRUE(host->GetControlPointTransform(record, &placed));
	EXPECT_NEAR(placed.m_vPosition.x, 0.0f, 1e-4f);
	EXPECT_NEAR(placed.m_vPosition.y, 10.0f, 1e-4f);

	// These attachment types give no placement even though the binding and its entity are valid.
	for (int32 type : {3, 6, 11, 12})
	{
		record.m_nAttachType = type;
		EXPECT_FALSE(host->GetControlPointTransform(record, &placed)) << type;
	}
	// The loop leaves type 12 in the record, which is refused whatever the binding holds. The type
	// is replaced so that the null node is what makes the next call fail.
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
	// The services must exist before the lookups below, which dereference what
	// GetMapDocEntityServices returns for this document.
	CreateMapDocEntityServices(&second);
	m_ServicedDocs.push_back(&second);
	// The node is created under the second document's file id and then added to that document. The
	// binding holds just a path and this node, so the node is what leads the host to the right
	// document.
	CMapGameDataNode* there = static_cast<CMapGameDataNode*>(
		g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement("CMapGameDataNode", "there", second.GetFileId())));
	second.AddObject(there, nullptr);
	CMapInstancePath path;
	ParticleControlPointBinding_t binding{&path, there};
	EXPECT_EQ(CParticlesLibHost_MapDocLib::GetParticleSystemQuery(&binding),
		GetMapDocEntityServices(&second)->m_pParticleQuery);
	// Rules out one query shared by both documents, which the check above alone would accept.
	EXPECT_NE(CParticlesLibHost_MapDocLib::GetParticleSystemQuery(&binding),
		GetMapDocEntityServices(first)->m_pParticleQuery);
	EXPECT_EQ(CParticlesLibHost_MapDocLib::GetParticleSystemQuery(nullptr), nullptr);

	CParticlesLibHost_MapDocLib* host = GetMapDocEntityServices(first)->m_pParticlesHost;
	host->SetTime(2.5f);
	host->IncrementCounter();
	EXPECT_EQ(host->GetTime(), 2.5f);
	// A single increment gives 1, so the counter starts at 0 and setting the time does not move
	// it.
	EXPECT_EQ(host->GetCounter(), 1);
	second.RemoveObject(there, MAPDOC_REMOVE_EMPTY_PARENT);
}

TEST(ParticleSystemQuery, CallbacksRunAtOnceAndAnEmptyOneAnswersZero)
{
	CParticleSystemQueryDravikMapDoc document(nullptr);
	IParticleSystemQuery* query = &document;
	EXPECT_EQ(query->RunCallbackNow(3, 4, [](int32 a, int32 b) { return a * b; }), 12);
	// Calling an empty std::function throws std::bad_function_call, so the query has to test for
	// one before calling it.
	EXPECT_EQ(query->RunCallbackNow(3, 4, std::function<int32(int32, int32)>()), 0);
	Vector up;
	query->GetUpVector(&up);
	EXPECT_EQ(up, Vector(0, 0, 1));
	// Two readings may be equal on a coarse clock, so the test asks only that time does not run
	// backwards.
	const float before = query->GetPlatformTime();
	EXPECT_GE(query->GetPlatformTime(), before);
}

TEST(ParticleInstancePathHash, TheEmptyPathAndOverflowIdsHashAsSpecified)
{
	CMapNodeIdPath empty;
	// The literal pins the hash value itself. The comparison with the path's own Hash below would
	// still pass if both functions changed together.
	EXPECT_EQ(HashParticleInstancePath(empty), 0xb9fcfe96u);
	EXPECT_EQ(HashParticleInstancePath(empty), empty.Hash());
	CMapNodeIdPath longPath;
	// Fills the path with twenty ids: 3, 6, 9 and so on up to 60.
	for (int i = 1; i <= 20; ++i)
		longPath.AddToTail(i * 3);
	EXPECT_EQ(HashParticleInstancePath(longPath), longPath.Hash());
	CMapNodeIdPath other = longPath;
	// Dropping the last id, 60, leaves nineteen and must change the hash, so ids at the far end of
	// a long path count too.
	other.RemoveTail();
	EXPECT_NE(HashParticleInstancePath(other), HashParticleInstancePath(longPath));
}

TEST(ParticleSystemQuery, TheNeutralAnswersDescribeAnEmptyWorld)
{
	// Asked as the particle library asks: through its interface.
	CParticleSystemQueryDravikMapDoc document(nullptr);
	IParticleSystemQuery* query = &document;

	// Every placement the library asks for is the identity.
	using TransformQuery_t = void (IParticleSystemQuery::*)(ParticleQueryTransform_t*);
	for (TransformQuery_t ask : {TransformQuery_t(&IParticleSystemQuery::GetEntityTransform),
			 TransformQuery_t(&IParticleSystemQuery::GetLocalPlayerTransform)})
	{
		ParticleQueryTransform_t transform;
		// Seeded with values that differ from the identity, so a query that writes nothing fails.
		// The identity has 1 in the fourth slot of both the position and the orientation.
		transform.m_vPosition[0] = 5.0f;
		transform.m_qOrientation[3] = 0.0f;
		(query->*ask)(&transform);
		EXPECT_EQ(transform.m_vPosition[0], 0.0f);
		EXPECT_EQ(transform.m_vPosition[3], 1.0f);
		EXPECT_EQ(transform.m_qOrientation[3], 1.0f);
	}

	// The integer answers of an empty world.
	using IntQuery_t = int32 (IParticleSystemQuery::*)();
	// Two rows differ from zero: the collision group is -1 and the light limit is 32.
	const struct
	{
		const char* m_pszWhat;
		IntQuery_t m_Ask;
		int32 m_nAnswer;
	} intCases[] = {
		{"surface property index", &IParticleSystemQuery::GetSurfacePropertyIndex, 0},
		{"surface property count", &IParticleSystemQuery::GetSurfacePropertyCount, 0},
		{"activity count", &IParticleSystemQuery::GetActivityCount, 0},
		{"hitbox count", &IParticleSystemQuery::GetControllingObjectHitboxCount, 0},
		{"local player", &IParticleSystemQuery::GetLocalPlayerIndex, 0},
		{"tool effects", &IParticleSystemQuery::GetToolEffectCount, 0},
		{"collision group", &IParticleSystemQuery::GetCollisionGroup, -1},
		{"frame count", &IParticleSystemQuery::GetFrameCount, 0},
		{"lights", &IParticleSystemQuery::GetMaxLightCount, 32},
		{"sound events", &IParticleSystemQuery::GetSoundEventCount, 0},
	};
	for (const auto& c : intCases)
		EXPECT_EQ((query->*c.m_Ask)(), c.m_nAnswer) << c.m_pszWhat;

	// No game, no tool service, no fog, no sounds: every yes-or-no question answers no.
	using BoolQuery_t = bool (IParticleSystemQuery::*)();
	for (BoolQuery_t ask : {BoolQuery_t(&IParticleSystemQuery::IsGameRunning), &IParticleSystemQuery::IsSplitScreen,
			 &IParticleSystemQuery::IsToolRecording, &IParticleSystemQuery::IsToolPlayingBack,
			 &IParticleSystemQuery::IsToolPaused, &IParticleSystemQuery::IsToolScrubbing,
			 &IParticleSystemQuery::IsToolOwnedEffect, &IParticleSystemQuery::IsToolPreviewEffect,
			 &IParticleSystemQuery::IsToolSelectedEffect, &IParticleSystemQuery::IsToolHiddenEffect,
			 &IParticleSystemQuery::IsInCutscene, &IParticleSystemQuery::IsPaused, &IParticleSystemQuery::IsDedicatedServer,
			 &IParticleSystemQuery::IsFogEnabled, &IParticleSystemQuery::HasSunShadows,
			 &IParticleSystemQuery::IsMaterialGroupActive, &IParticleSystemQuery::IsSoundEventPlaying})
		EXPECT_FALSE((query->*ask)());
	EXPECT_FALSE(query->IsSurfacePropertyKnown(CUtlString("metal")));
	// Lookups by name report "not found" as -1, because 0 could be a real index, while the count
	// of a missing group is 0.
	EXPECT_EQ(query->FindMaterialGroup(CUtlString("group")), -1);
	EXPECT_EQ(query->CountMaterialsInGroup(CUtlString("group")), 0);
	EXPECT_EQ(query->FindSoundEvent(CUtlString("event")), -1);
	EXPECT_EQ(query->GetPixelVisibility(), 1.0f);
	EXPECT_EQ(query->GetScreenSpaceScale(), 1.0f);
	EXPECT_EQ(query->GetWaterLevel(), 0.0f);
	EXPECT_EQ(query->GetLocalPlayerPosition(), Vector(0, 0, 0));
	EXPECT_EQ(query->GetWindVelocity(), Vector(0, 0, 0));
	EXPECT_EQ(query->GetSunDirection(), Vector(0, 0, 0));

	// The handles name nothing.
	uint64 entity = 5;
	query->GetEntityHandle(&entity);
	EXPECT_EQ(entity, 0u);
	EXPECT_EQ(query->GetEntityIndex(), 0u);
	int32 serial = 5;
	query->GetEntitySerial(&serial);
	EXPECT_EQ(serial, -1);
	uint32 player = 5;
	query->GetLocalPlayerHandle(&player);
	EXPECT_EQ(player, ~uint32(0));
	ParticleObjectHandle_t owner{5, 5};
	query->GetOwnerHandle(&owner);
	EXPECT_EQ(owner.m_nValue, 0u);
	EXPECT_EQ(owner.m_nSerial, ~uint64(0));
	const ParticleAttachmentRef_t attachment = query->GetAttachment();
	EXPECT_EQ(attachment.m_nAttachment, -1);
	EXPECT_EQ(attachment.m_nBone, 0);

	// Twelve values cleared, four kept, four set to 1.
	ParticleLightingRecord_t lighting;
	// The fill value 7 is neither 0 nor 1, so entries 12 to 15 can be recognised as untouched.
	std::fill(std::begin(lighting.m_flValues), std::end(lighting.m_flValues), 7.0f);
	query->GetLightingAtPoint(&lighting);
	for (int i = 0; i < 20; ++i)
		EXPECT_EQ(lighting.m_flValues[i], i < 12 ? 0.0f : (i < 16 ? 7.0f : 1.0f)) << i;

	Vector points[3] = {Vector(1, 1, 1), Vector(2, 2, 2), Vector(3, 3, 3)};
	int32 ids[3] = {4, 5, 6};
	// The count of 2 is smaller than the arrays, leaving the third entry as a guard against
	// writing too far.
	query->GetRandomPointsOnControllingObject(2, points, ids);
	EXPECT_EQ(points[1], Vector(0, 0, 0));
	EXPECT_EQ(ids[1], 0);
	EXPECT_EQ(points[2], Vector(3, 3, 3)) << "only count entries are cleared";
	EXPECT_EQ(ids[2], 6);
	// The point array may be null when only the ids are wanted.
	query->GetRandomPointsOnControllingObject(1, nullptr, ids);
	EXPECT_EQ(ids[0], 0);

	// Water lies at z = 0 and the test is strict: -0.5 is under it, 0 itself is not. The depth is
	// written as 0 in either case, replacing the 9 put there first.
	const struct
	{
		Vector point;
		bool below;
	} planeCases[] = {{Vector(0, 0, -0.5f), true}, {Vector(0, 0, 0), false}, {Vector(10, 10, 3), false}};
	for (const auto& c : planeCases)
	{
		float depth = 9.0f;
		EXPECT_EQ(query->IsPointUnderWater(c.point, &depth), c.below) << c.point.z;
		EXPECT_EQ(depth, 0.0f);
	}

	ParticleQueryFourPoints_t records[2];
	// The order of these two calls matters. The ground call sets both records to a height of -800,
	// then the water call with a count of 1 rewrites the first to 0, so the second must still read
	// -800.
	EXPECT_TRUE(query->GetGroundPoints(2, records));
	EXPECT_EQ(records[1].m_z[3], -800.0f);
	EXPECT_EQ(records[1].m_x[0], 0.0f);
	EXPECT_TRUE(query->GetWaterSurfacePoints(1, records));
	EXPECT_EQ(records[0].m_z[2], 0.0f);
	EXPECT_EQ(records[1].m_z[0], -800.0f) << "only count records are filled";

	Vector4D fog(0, 0, 0, 0);
	query->GetFogColor(&fog);
	EXPECT_EQ(fog, Vector4D(1, 1, 1, 1));
	// The third argument comes back unchanged, whatever the first two are.
	EXPECT_EQ(query->ProjectPoint(Vector(1, 2, 3), Vector(4, 5, 6), Vector(7, 8, 9)), Vector(7, 8, 9));
	EXPECT_EQ(query->FilterVisibilityByte(200), 200);
	Vector origin(1, 1, 1), forward(1, 1, 1);
	ParticleQueryTransform_t view;
	view.m_vPosition[1] = 3.0f;
	query->GetViewSetup(&origin, &forward, &view);
	EXPECT_EQ(origin, Vector(0, 0, 0));
	EXPECT_EQ(forward, Vector(0, 0, 0));
	EXPECT_EQ(view.m_vPosition[1], 0.0f);
}

// A binding without a node, or no binding at all, yields null instead of falling back to some
// default document.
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
