// A helper with its own ray-trace geometry reads its placement, paths and flags from the node it helps: whatever
// makes the node's own record stale (a move, a change of visibility, the start of an interactive transform) makes the
// helper's record stale too, and both are rebuilt at the world's next update.
#include "mapdoctestsupport.h"

#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapworldraytrace.h>
#include <mathlib/matrix3x4.h>

#include <functional>
#include <string>

namespace
{
// A helper with one quad that counts the rebuilds of its record and keeps the flags it had at the last one.
class CRaytraceCountingHelper final : public CBaseHelper
{
public:
	CRaytraceCountingHelper()
	{
		m_Geometry.AddQuad(0, Vector(-8, -8, 0), Vector(8, -8, 0), Vector(8, 8, 0), Vector(-8, 8, 0),
			Vector(1.0f, 1.0f, 1.0f));
		m_Geometry.SetupAccelerationStructure();
	}
	void* GetManipulatorTarget() override { return nullptr; }
	RayTracingEnvironment* GetRaytraceGeometry() override { return &m_Geometry; }
	// Asked once per rebuild of the record (a hidden node has no paths, so there is nothing else to count by).
	void GetRaytraceInstancePaths(CUtlVector<CMapInstancePath>& out) override
	{
		CBaseHelper::GetRaytraceInstancePaths(out);
		++m_nRebuilds;
		m_nLastFlags = GetRaytraceEnvironmentFlags();
	}

	int m_nRebuilds = 0;
	uint32 m_nLastFlags = 0;

private:
	RayTracingEnvironment m_Geometry;
};
} // namespace

TEST_F(MapDocTest, AChangeThatInvalidatesANodesRayTraceRecordAlsoInvalidatesItsHelpers)
{
	struct Case_t
	{
		const char* m_pWhat;
		std::function<void(CMapNode*)> m_Change;
		uint32 m_nExpectedFlags;
	};
	const Case_t cases[] = {
		{"moved", [](CMapNode* n) { n->SetOrigin(Vector(32, 0, 0)); }, 0u},
		{"hidden", [](CMapNode* n) { n->SetVisible(false); }, uint32(RAYTRACE_OWNER_HIDDEN)},
		{"transform begun", [](CMapNode* n) { n->BeginTransform(1, 0); }, uint32(RAYTRACE_OWNER_TRANSFORM_MODE_1)},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		NewDocument();
		CMapNode* node = AddNode("holder");
		auto* helper = new CRaytraceCountingHelper;
		CBaseHelper* list[] = {helper};
		node->AddHelpers(list, 1, m_pDoc.get());
		CMapWorld* world = m_pDoc->GetWorld();
		world->AddRaytraceEnvironmentOwner(helper);
		ASSERT_TRUE(world->IsRaytraceEnvironmentOwnerRegistered(helper));
		world->UpdateRayTracingEnvironment();
		const int before = helper->m_nRebuilds;

		c.m_Change(node);
		world->UpdateRayTracingEnvironment();
		EXPECT_EQ(helper->m_nRebuilds, before + 1) << "rebuilt once, at the update after the change";
		EXPECT_EQ(helper->m_nLastFlags, c.m_nExpectedFlags) << "and with the node's flags of after it";

		world->RemoveRaytraceEnvironmentOwner(helper);
	}
}
