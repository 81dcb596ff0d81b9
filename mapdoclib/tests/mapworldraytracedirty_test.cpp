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
};

TEST_F(MapWorldRaytraceDirtyTest, MarkedOwnersAreRebuiltOnceEachInTheOrderFirstMarked)
{
	NewDocument();
	std::vector<char> log;
	LoggingOwner a('a', &log), b('b', &log), c('c', &log);
	for (LoggingOwner* owner : {&a, &b, &c})
		World()->AddRaytraceEnvironmentOwner(owner);
	World()->UpdateRayTracingEnvironment();
	log.clear();

	World()->MarkRaytraceEnvironmentOwnerDirty(&b);
	World()->MarkRaytraceEnvironmentOwnerDirty(&a);
	World()->MarkRaytraceEnvironmentOwnerDirty(&b);
	World()->MarkRaytraceEnvironmentOwnerDirty(&a);
	World()->UpdateRayTracingEnvironment();
	EXPECT_EQ(log, (std::vector<char>{'b', 'a'}));

	// Nothing marked: nothing rebuilt; marked again after an update: rebuilt again.
	log.clear();
	World()->UpdateRayTracingEnvironment();
	EXPECT_TRUE(log.empty());
	World()->MarkRaytraceEnvironmentOwnerDirty(&a);
	World()->MarkRaytraceEnvironmentOwnerDirty(&c);
	World()->UpdateRayTracingEnvironment();
	EXPECT_EQ(log, (std::vector<char>{'a', 'c'}));

	for (LoggingOwner* owner : {&a, &b, &c})
		World()->RemoveRaytraceEnvironmentOwner(owner);
}

TEST_F(MapWorldRaytraceDirtyTest, AnOwnerThatLeavesWhileMarkedIsNotRebuilt)
{
	NewDocument();
	std::vector<char> log;
	LoggingOwner a('a', &log), b('b', &log), c('c', &log);
	for (LoggingOwner* owner : {&a, &b, &c})
		World()->AddRaytraceEnvironmentOwner(owner);
	World()->UpdateRayTracingEnvironment();
	log.clear();

	World()->MarkRaytraceEnvironmentOwnerDirty(&a);
	World()->MarkRaytraceEnvironmentOwnerDirty(&b);
	World()->MarkRaytraceEnvironmentOwnerDirty(&c);
	World()->RemoveRaytraceEnvironmentOwner(&b);
	World()->UpdateRayTracingEnvironment();
	EXPECT_EQ(log, (std::vector<char>{'a', 'c'}));

	// Back again it starts clean: registering rebuilds it at once, and it is not left marked from before.
	log.clear();
	World()->AddRaytraceEnvironmentOwner(&b);
	EXPECT_EQ(log, (std::vector<char>{'b'}));
	log.clear();
	World()->UpdateRayTracingEnvironment();
	EXPECT_TRUE(log.empty());
	World()->MarkRaytraceEnvironmentOwnerDirty(&b);
	World()->UpdateRayTracingEnvironment();
	EXPECT_EQ(log, (std::vector<char>{'b'}));

	for (LoggingOwner* owner : {&a, &b, &c})
		World()->RemoveRaytraceEnvironmentOwner(owner);
}
