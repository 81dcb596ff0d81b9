// The world's owner records as the document sees them: update events, colours, material replacement pairs, instance
// paths that place the geometry, nested worlds as owners, and the facing rule of the world's traces.
#include "mapdoctestsupport.h"

#include <keyvalues3/resourcehandle.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapworldraytrace.h>
#include <mathlib/matrix3x4.h>

#include <functional>
#include <memory>

namespace
{
const Vector kFloor[4] = {{-50, -50, 0}, {50, -50, 0}, {50, 50, 0}, {-50, 50, 0}}; // faces +z
const Vector kOwnersDown(0.0f, 0.0f, -1.0f);

// An owner with one quad of its own, seen through the paths it is given (one empty path by default).
class TestOwner final : public IRaytraceEnvironmentOwner
{
public:
	explicit TestOwner(const Vector (&quad)[4])
	{
		m_Geometry.AddQuad(0, quad[0], quad[1], quad[2], quad[3], Vector(1.0f, 1.0f, 1.0f));
		m_Geometry.SetupAccelerationStructure();
		m_Paths.AddToTail(CMapInstancePath());
	}
	~TestOwner()
	{
		if (m_pWorld)
			m_pWorld->RemoveRaytraceEnvironmentOwner(this);
	}
	void Join(CMapWorld* world)
	{
		m_pWorld = world;
		world->AddRaytraceEnvironmentOwner(this);
	}
	void GetRaytraceTransform(matrix3x4_t& out) override
	{
		SetIdentityMatrix3x4(out);
		out.SetColumn(3, m_vOffset);
	}
	void GetRaytraceInstancePaths(CUtlVector<CMapInstancePath>& out) override
	{
		out.RemoveAll();
		for (const CMapInstancePath& path : m_Paths)
			out.AddToTail(path);
	}
	void BuildRaytraceData(const CMapInstancePath& path, RayTraceMaterialReplacements_t& replacements) override
	{
		if (m_BuildData)
			m_BuildData(path, replacements);
	}
	void GetRaytraceColor(Color& out) override { out = m_Colour; }
	uint32 GetRaytraceEnvironmentFlags() override { return 0; }
	RayTracingEnvironment* GetRaytraceGeometry() override { return m_pGeometry ? m_pGeometry : &m_Geometry; }

	CMapWorld* m_pWorld = nullptr;
	RayTracingEnvironment m_Geometry;
	RayTracingEnvironment* m_pGeometry = nullptr; // shown in place of the owner's own quad when set
	CUtlVector<CMapInstancePath> m_Paths;
	Vector m_vOffset{0.0f, 0.0f, 0.0f};
	Color m_Colour{255, 255, 255, 255};
	std::function<void(const CMapInstancePath&, RayTraceMaterialReplacements_t&)> m_BuildData;
};

// Counts EventRayTracingEnvironmentUpdated_t on one dispatcher.
struct UpdateCounter
{
	explicit UpdateCounter(CToolEventDispatcher* dispatcher) : m_pDispatcher(dispatcher)
	{
		dispatcher->AddListener<EventRayTracingEnvironmentUpdated_t>(&Count, this);
	}
	~UpdateCounter()
	{
		m_pDispatcher->RemoveListener<EventRayTracingEnvironmentUpdated_t>(&Count, this);
	}
	static void Count(void* context, const EventRayTracingEnvironmentUpdated_t* event)
	{
		auto* self = static_cast<UpdateCounter*>(context);
		++self->m_nCount;
		self->m_pLastWorld = event->m_pWorld;
	}
	// The count since the last call.
	int Take()
	{
		const int n = m_nCount;
		m_nCount = 0;
		return n;
	}
	CToolEventDispatcher* m_pDispatcher;
	int m_nCount = 0;
	CMapWorld* m_pLastWorld = nullptr;
};

float TraceDownDistance(CMapWorld* world, const Vector& from)
{
	Vector position, normal;
	uint64 value = 0;
	if (!world->TraceLine(from, kOwnersDown, 1000.0f, WorldTraceOptions_t(), position, normal, value))
		return -1.0f;
	return from.z - position.z;
}
} // namespace

class MapWorldRaytraceOwnersTest : public MapDocTest
{
protected:
	CMapWorld* World() { return m_pDoc->GetWorld(); }
};

TEST_F(MapWorldRaytraceOwnersTest, RegistrationPostsOnTheDocumentUnlessLoadingOrRefused)
{
	NewDocument();
	UpdateCounter counter(m_pDoc->GetToolEventDispatcher());
	TestOwner owner(kFloor);
	TestOwner other(kFloor);

	World()->AddRaytraceEnvironmentOwner(&owner);
	EXPECT_EQ(counter.Take(), 1);
	EXPECT_EQ(counter.m_pLastWorld, World());
	// Twice, or null: nothing changes, nothing is posted.
	World()->AddRaytraceEnvironmentOwner(&owner);
	World()->AddRaytraceEnvironmentOwner(nullptr);
	EXPECT_EQ(counter.Take(), 0);

	// The update that builds posts once; an idle one posts nothing.
	World()->UpdateRayTracingEnvironment();
	EXPECT_EQ(counter.Take(), 1);
	World()->UpdateRayTracingEnvironment();
	EXPECT_EQ(counter.Take(), 0);

	// While loading, joining and leaving are silent but a build is still announced.
	World()->SetLoadingDepth(1);
	World()->AddRaytraceEnvironmentOwner(&other);
	World()->RemoveRaytraceEnvironmentOwner(&owner);
	EXPECT_EQ(counter.Take(), 0);
	World()->UpdateRayTracingEnvironment();
	EXPECT_EQ(counter.Take(), 1);
	World()->SetLoadingDepth(0);

	// Leaving when not loading posts; leaving again (no record) does not.
	World()->RemoveRaytraceEnvironmentOwner(&other);
	EXPECT_EQ(counter.Take(), 1);
	World()->RemoveRaytraceEnvironmentOwner(&other);
	EXPECT_EQ(counter.Take(), 0);

	// A document holding its events back posts nothing.
	m_pDoc->PushEventSuppression();
	World()->AddRaytraceEnvironmentOwner(&other);
	World()->UpdateRayTracingEnvironment();
	m_pDoc->PopEventSuppression();
	EXPECT_EQ(counter.Take(), 0);
	World()->RemoveRaytraceEnvironmentOwner(&other);
}

TEST_F(MapWorldRaytraceOwnersTest, TheOwnerColourIsLinearOnEveryInstanceAndOnNestedOnes)
{
	NewDocument();
	TestOwner owner(kFloor);
	owner.m_Paths.AddToTail(CMapInstancePath());
	owner.m_Paths.AddToTail(CMapInstancePath());
	owner.m_Colour = Color(255, 0, 0, 255);
	// The owner's own environment instances a further one.
	RayTracingEnvironment inner;
	inner.AddQuad(0, kFloor[0], kFloor[1], kFloor[2], kFloor[3], Vector(1, 1, 1));
	inner.SetupAccelerationStructure();
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	RayTracingInstance_t* nested = owner.m_Geometry.AddInstance(&inner, identity);

	World()->AddRaytraceEnvironmentOwner(&owner);
	RayTracingEnvironment* env = World()->GetRayTracingEnvironment();
	ASSERT_EQ(env->GetInstanceCount(), 3);
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_EQ(env->GetInstance(i)->m_vColor, Vector(1.0f, 0.0f, 0.0f)) << i;
	}
	EXPECT_EQ(nested->m_vColor, Vector(1.0f, 0.0f, 0.0f));

	// A mid grey comes out linear, not as 128/255.
	owner.m_Colour = Color(128, 128, 128, 255);
	World()->MarkRaytraceEnvironmentOwnerDirty(&owner);
	World()->UpdateRayTracingEnvironment();
	EXPECT_NEAR(env->GetInstance(0)->m_vColor.x, 0.2158605f, 1e-4f);
	EXPECT_NEAR(nested->m_vColor.y, 0.2158605f, 1e-4f);
	World()->RemoveRaytraceEnvironmentOwner(&owner);
}

TEST_F(MapWorldRaytraceOwnersTest, MaterialOverridesAddPairsOnlyForAnotherMaterial)
{
	NewDocument();
	ResourceHandleRecord_t stone, moss;
	TestOwner owner(kFloor);
	owner.m_Paths.AddToTail(CMapInstancePath());
	const ResourceHandleRecord_t* replacement = &stone;
	owner.m_BuildData = [&](const CMapInstancePath&, RayTraceMaterialReplacements_t& lists) {
		AddMaterialReplacement(lists, &stone, replacement);
		AddMaterialReplacement(lists, &stone, nullptr);
	};

	World()->AddRaytraceEnvironmentOwner(&owner);
	RayTracingEnvironment* env = World()->GetRayTracingEnvironment();
	ASSERT_EQ(env->GetInstanceCount(), 2);
	for (int i = 0; i < 2; ++i)
	{
		EXPECT_EQ(env->GetInstance(i)->m_MaterialReplacements.m_Materials.Count(), 0) << i;
		EXPECT_EQ(env->GetInstance(i)->m_MaterialReplacements.m_Replacements.Count(), 0) << i;
	}

	// Another material: one pair per instance, and a second rebuild does not pile pairs up.
	replacement = &moss;
	for (int round = 0; round < 2; ++round)
	{
		World()->MarkRaytraceEnvironmentOwnerDirty(&owner);
		World()->UpdateRayTracingEnvironment();
		for (int i = 0; i < 2; ++i)
		{
			const RayTraceMaterialReplacements_t& lists = env->GetInstance(i)->m_MaterialReplacements;
			ASSERT_EQ(lists.m_Materials.Count(), 1) << i;
			ASSERT_EQ(lists.m_Replacements.Count(), 1) << i;
			EXPECT_EQ(lists.m_Materials[0], &stone);
			EXPECT_EQ(lists.m_Replacements[0], &moss);
		}
	}
	World()->RemoveRaytraceEnvironmentOwner(&owner);
}

TEST_F(MapWorldRaytraceOwnersTest, AnInstancePathPlacesTheOwnerGeometry)
{
	NewDocument();
	// Instance at z = -50 whose target sits at z = 10: the target's own placement is undone.
	CMapNode* target = AddNode("target");
	target->SetOrigin(Vector(0, 0, 10));
	CTestLocalInstance* instance = AddInstance("instance", target);
	instance->SetOrigin(Vector(0, 0, -50));

	TestOwner owner(kFloor);
	owner.m_Paths.RemoveAll();
	owner.m_Paths.AddToTail(CMapInstancePath());
	CMapInstancePath throughInstance;
	throughInstance.AddToTail(instance);
	owner.m_Paths.AddToTail(throughInstance);
	owner.m_vOffset = Vector(0, 0, 15);
	World()->AddRaytraceEnvironmentOwner(&owner);

	// Directly: the owner's transform only (z = 15). Through the instance: -50 - 10 + 15 = -45.
	EXPECT_NEAR(TraceDownDistance(World(), Vector(0, 0, 100)), 85.0f, 1e-3f);
	CWorldTraceHitLists lists;
	const Vector point(3, 7, 100);
	m_pDoc->GetWorld()->TraceHitLists(kOwnersDown, &point, 1, 1.0f, 0, 0, lists);
	ASSERT_GE(lists.GetHitCount(0), 2);
	EXPECT_NEAR(lists.GetHit(0, lists.GetHitCount(0) - 1).m_flHitDistance, 145.0f, 1e-3f);

	// Moving the instance and marking the owner dirty moves the second floor.
	instance->SetOrigin(Vector(0, 0, -20));
	World()->MarkRaytraceEnvironmentOwnerDirty(&owner);
	m_pDoc->GetWorld()->TraceHitLists(kOwnersDown, &point, 1, 1.0f, 0, 0, lists);
	ASSERT_GE(lists.GetHitCount(0), 2);
	EXPECT_NEAR(lists.GetHit(0, lists.GetHitCount(0) - 1).m_flHitDistance, 115.0f, 1e-3f);
	World()->RemoveRaytraceEnvironmentOwner(&owner);
}

TEST_F(MapWorldRaytraceOwnersTest, TheWorldTraceSkipsSurfacesSeenFromBehind)
{
	NewDocument();
	TestOwner floor(kFloor);
	const Vector ceiling[4] = {{-50, -50, 40}, {-50, 50, 40}, {50, 50, 40}, {50, -50, 40}}; // faces -z
	TestOwner top(ceiling);
	World()->AddRaytraceEnvironmentOwner(&floor);
	World()->AddRaytraceEnvironmentOwner(&top);

	Vector position, normal;
	uint64 value = 0;
	// From below going up: the floor is seen from behind and passed; the ceiling faces the ray.
	ASSERT_TRUE(World()->TraceLine(Vector(1, 2, -30), Vector(0, 0, 1), 500.0f, WorldTraceOptions_t(), position,
		normal, value));
	EXPECT_NEAR(position.z, 40.0f, 1e-3f);
	EXPECT_NEAR(normal.z, -1.0f, 1e-6f);
	// From above the ceiling going down: the ceiling's back, then the floor's front.
	ASSERT_TRUE(World()->TraceLine(Vector(1, 2, 90), kOwnersDown, 500.0f, WorldTraceOptions_t(), position, normal, value));
	EXPECT_NEAR(position.z, 0.0f, 1e-3f);
	EXPECT_NEAR(normal.z, 1.0f, 1e-6f);
	World()->RemoveRaytraceEnvironmentOwner(&floor);
	World()->RemoveRaytraceEnvironmentOwner(&top);
}

TEST_F(MapWorldRaytraceOwnersTest, ANestedWorldIsAnOwnerOfTheWorldAbove)
{
	NewDocument();
	CMapWorld* child =
		g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "child", m_pDoc->GetFileId()));
	ASSERT_NE(child, nullptr);
	CMapNode::InitWorldIdentity(child, nullptr);
	ASSERT_TRUE(World()->AddChild(child));
	EXPECT_TRUE(World()->IsRaytraceEnvironmentOwnerRegistered(child));

	// Geometry of the nested world is traced from the world above, and follows the nested world's updates.
	TestOwner owner(kFloor);
	owner.Join(child);
	EXPECT_NEAR(TraceDownDistance(World(), Vector(1, 2, 100)), 100.0f, 1e-3f);
	owner.m_vOffset = Vector(0, 0, 30);
	child->MarkRaytraceEnvironmentOwnerDirty(&owner);
	EXPECT_NEAR(TraceDownDistance(World(), Vector(1, 2, 100)), 70.0f, 1e-3f);

	World()->RemoveChild(child, false);
	EXPECT_FALSE(World()->IsRaytraceEnvironmentOwnerRegistered(child));
	EXPECT_EQ(TraceDownDistance(World(), Vector(1, 2, 100)), -1.0f);
	EXPECT_EQ(child->GetRayTracingEnvironment()->GetUserRefCount(World()->GetRayTracingEnvironment()), 0);
	owner.m_pWorld->RemoveRaytraceEnvironmentOwner(&owner);
	owner.m_pWorld = nullptr;
	g_pDataModel->DestroyElement(child->GetHandle());
}

// Geometry that holds the world it would be placed in would close a loop: that owner is left out of the traces, the
// others are traced as before, and it joins again once its geometry is its own.
TEST_F(MapWorldRaytraceOwnersTest, GeometryHoldingTheWorldItIsPlacedInIsLeftOut)
{
	NewDocument();
	TestOwner floor(kFloor);
	floor.Join(World());
	TestOwner looping(kFloor);
	looping.m_vOffset = Vector(0, 0, 30);
	looping.m_pGeometry = World()->GetRayTracingEnvironment();
	looping.Join(World());
	EXPECT_NEAR(TraceDownDistance(World(), Vector(1, 2, 100)), 100.0f, 1e-3f);
	World()->MarkRaytraceEnvironmentOwnerDirty(&looping);
	EXPECT_NEAR(TraceDownDistance(World(), Vector(1, 2, 100)), 100.0f, 1e-3f);

	looping.m_pGeometry = nullptr;
	World()->MarkRaytraceEnvironmentOwnerDirty(&looping);
	EXPECT_NEAR(TraceDownDistance(World(), Vector(1, 2, 100)), 70.0f, 1e-3f);
}

// Either world of a nesting may go first; run under AddressSanitizer, a stale instance would show.
TEST_F(MapWorldRaytraceOwnersTest, NestedWorldsMayBeDestroyedInEitherOrder)
{
	for (const bool childFirst : {true, false})
	{
		SCOPED_TRACE(childFirst ? "child first" : "parent first");
		auto makeWorld = [](const char* name) {
			CMapWorld* world = g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", name));
			CMapNode::InitWorldIdentity(world, nullptr);
			return world;
		};
		CMapWorld* parent = makeWorld("parent");
		CMapWorld* child = makeWorld("child");
		TestOwner owner(kFloor);
		owner.Join(child);
		parent->AddChildWorld(child);
		ASSERT_TRUE(parent->IsRaytraceEnvironmentOwnerRegistered(child));
		EXPECT_NEAR(TraceDownDistance(parent, Vector(1, 2, 100)), 100.0f, 1e-3f);

		if (childFirst)
		{
			owner.m_pWorld->RemoveRaytraceEnvironmentOwner(&owner);
			owner.m_pWorld = nullptr;
			g_pDataModel->DestroyElement(child->GetHandle());
			EXPECT_FALSE(parent->IsRaytraceEnvironmentOwnerRegistered(child));
			EXPECT_EQ(parent->GetRayTracingEnvironment()->GetInstanceCount(), 0);
			EXPECT_EQ(TraceDownDistance(parent, Vector(1, 2, 100)), -1.0f);
			g_pDataModel->DestroyElement(parent->GetHandle());
		}
		else
		{
			RayTracingEnvironment* childEnv = child->GetRayTracingEnvironment();
			g_pDataModel->DestroyElement(parent->GetHandle());
			EXPECT_EQ(childEnv->m_Users.Count(), 0);
			// The nested world still traces its own geometry.
			EXPECT_NEAR(TraceDownDistance(child, Vector(1, 2, 100)), 100.0f, 1e-3f);
			owner.m_pWorld->RemoveRaytraceEnvironmentOwner(&owner);
			owner.m_pWorld = nullptr;
			g_pDataModel->DestroyElement(child->GetHandle());
		}
	}
}

TEST_F(MapWorldRaytraceOwnersTest, ThePathTransformChainsEachInstanceWithItsTargetUndone)
{
	NewDocument();
	CMapNode* outerTarget = AddNode("outer target");
	outerTarget->SetOrigin(Vector(10, 0, 0));
	CMapNode* innerTarget = AddNode("inner target");
	innerTarget->SetOrigin(Vector(0, 0, 5));
	CTestLocalInstance* outer = AddInstance("outer", outerTarget);
	outer->SetOrigin(Vector(100, 0, 0));
	outer->SetAngles(QAngle(0, 90, 0)); // +x turns to +y
	CTestLocalInstance* inner = AddInstance("inner", innerTarget);
	inner->SetOrigin(Vector(0, 20, 0));

	matrix3x4_t m;
	CMapInstancePath empty;
	empty.GetTransform(m);
	EXPECT_EQ(m.GetColumn(3), Vector(0, 0, 0));
	EXPECT_EQ(m.GetColumn(0), Vector(1, 0, 0));

	// (1, 2, 3): inner target undone (1, 2, -2), inner placed (1, 22, -2), outer target undone (-9, 22, -2), outer
	// placed: turned (-22, -9, -2), moved (78, -9, -2).
	CMapInstancePath path;
	path.AddToTail(outer);
	path.AddToTail(inner);
	path.GetTransform(m);
	Vector p = Matrix3x4TransformPoint(m, Vector(1, 2, 3));
	EXPECT_NEAR(p.x, 78.0f, 1e-4f);
	EXPECT_NEAR(p.y, -9.0f, 1e-4f);
	EXPECT_NEAR(p.z, -2.0f, 1e-4f);

	// A node's own placement goes first.
	CMapNode* node = AddNode("node");
	node->SetOrigin(Vector(1, 2, 3));
	path.GetNodeWorldTransform(node, m);
	EXPECT_NEAR(m.GetColumn(3).x, 78.0f, 1e-4f);
	EXPECT_NEAR(m.GetColumn(3).y, -9.0f, 1e-4f);
	EXPECT_NEAR(m.GetColumn(3).z, -2.0f, 1e-4f);

	// The other order is another place.
	CMapInstancePath reversed;
	reversed.AddToTail(inner);
	reversed.AddToTail(outer);
	reversed.GetTransform(m);
	p = Matrix3x4TransformPoint(m, Vector(1, 2, 3));
	EXPECT_GT((p - Vector(78, -9, -2)).Length(), 1.0f);
}
