// The world's dirty owners: an owner marked any number of times is rebuilt once at the next update, in the order the
// owners were first marked, and can be marked again after it; an owner that leaves while marked is not rebuilt, and the
// others marked beside it still are.
#include "mapdoctestsupport.h"

#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapworldraytrace.h>
#include <mathlib/matrix3x4.h>

#include <vector>

namespace
{
// An owner with one quad that writes its name into a shared log each time its record is rebuilt.
class LoggingOwner final : public IRaytraceEnvironmentOwner
{
public:
	LoggingOwner(char name, std::vector<char>* log) : m_cName(name), m_pLog(log)
	{
		m_Geometry.AddQuad(0, Vector(-8, -8, 0), Vector(8, -8, 0), Vector(8, 8, 0), Vector(-8, 8, 0),
			Vector(1.0f, 1.0f, 1.0f));
		m_Geometry.SetupAccelerationStructure();
	}
	void GetRaytraceTransform(matrix3x4_t& out) override { SetIdentityMatrix3x4(out); }
	void GetRaytraceInstancePaths(CUtlVector<CMapInstancePath>& out) override
	{
		out.RemoveAll();
		out.AddToTail(CMapInstancePath());
	}
	void BuildRaytraceData(const CMapInstancePath&, RayTraceMaterialReplacements_t&) override { m_pLog->push_back(m_cName); }
	void GetRaytraceColor(Color& out) override { out = Color(255, 255, 255, 255); }
	uint32 GetRaytraceEnvironmentFlags() override { return 0; }
	RayTracingEnvironment* GetRaytraceGeometry() override { return &m_Geometry; }

private:
	char m_cName;
	std::vector<char>* m_pLog;
	RayTracingEnvironment m_Geometry;
};
} // namespace

class MapWorldRaytraceDirtyTest : public MapDocTest
{
protected:
	CMapWorld* World() { return m_pDoc->GetWorld(); }
	// A new document with the three owners registered and brought up to date, and the log of that emptied.
	void RegisterOwners()
	{
		NewDocument();
		for (LoggingOwner* owner : {&m_A, &m_B, &m_C})
			World()->AddRaytraceEnvironmentOwner(owner);
		World()->UpdateRayTracingEnvironment();
		m_Log.clear();
	}
	void RemoveOwners()
	{
		for (LoggingOwner* owner : {&m_A, &m_B, &m_C})
			World()->RemoveRaytraceEnvironmentOwner(owner);
	}

	std::vector<char> m_Log;
	LoggingOwner m_A{'a', &m_Log}, m_B{'b', &m_Log}, m_C{'c', &m_Log};
};

TEST_F(MapWorldRaytraceDirtyTest, MarkedOwnersAreRebuiltOnceEachInTheOrderFirstMarked)
{
	RegisterOwners();

	World()->MarkRaytraceEnvironmentOwnerDirty(&m_B);
	World()->MarkRaytraceEnvironmentOwnerDirty(&m_A);
	World()->MarkRaytraceEnvironmentOwnerDirty(&m_B);
	World()->MarkRaytraceEnvironmentOwnerDirty(&m_A);
	World()->UpdateRayTracingEnvironment();
	EXPECT_EQ(m_Log, (std::vector<char>{'b', 'a'}));

	// Nothing marked: nothing rebuilt; marked again after an update: rebuilt again.
	m_Log.clear();
	World()->UpdateRayTracingEnvironment();
	EXPECT_TRUE(m_Log.empty());
	World()->MarkRaytraceEnvironmentOwnerDirty(&m_A);
	World()->MarkRaytraceEnvironmentOwnerDirty(&m_C);
	World()->UpdateRayTracingEnvironment();
	EXPECT_EQ(m_Log, (std::vector<char>{'a', 'c'}));

	RemoveOwners();
}

TEST_F(MapWorldRaytraceDirtyTest, AnOwnerThatLeavesWhileMarkedIsNotRebuilt)
{
	RegisterOwners();

	World()->MarkRaytraceEnvironmentOwnerDirty(&m_A);
	World()->MarkRaytraceEnvironmentOwnerDirty(&m_B);
	World()->MarkRaytraceEnvironmentOwnerDirty(&m_C);
	World()->RemoveRaytraceEnvironmentOwner(&m_B);
	World()->UpdateRayTracingEnvironment();
	EXPECT_EQ(m_Log, (std::vector<char>{'a', 'c'}));

	// Back again it starts clean: registering rebuilds it at once, and it is not left marked from before.
	m_Log.clear();
	World()->AddRaytraceEnvironmentOwner(&m_B);
	EXPECT_EQ(m_Log, (std::vector<char>{'b'}));
	m_Log.clear();
	World()->UpdateRayTracingEnvironment();
	EXPECT_TRUE(m_Log.empty());
	World()->MarkRaytraceEnvironmentOwnerDirty(&m_B);
	World()->UpdateRayTracingEnvironment();
	EXPECT_EQ(m_Log, (std::vector<char>{'b'}));

	RemoveOwners();
}
