// Rays against the world's meshes: the nearest front face along a segment, found the same way for short rays near a
// mesh, rays that cross from one part of the map into the next, rays over a mesh that covers the whole map, far and
// negative places, and rays long enough to cross the map.
#include "solidtestsupport.h"
#include "worldrays.h"

#include <mapdoclib/meshes/mapmesh.h>

namespace
{
class ZmfWorldRaysTest : public ZmfSolidTest
{
};
} // namespace

TEST_F(ZmfWorldRaysTest, NearestFrontFaceAlongTheSegmentWhereverTheMeshesLie)
{
	ASSERT_NE(AddSolid(Keep(SolidTestBox(Vector(0, 0, 0), Vector(64, 64, 64), {"brick/a"})), false), nullptr);
	ASSERT_NE(AddSolid(Keep(SolidTestBox(Vector(256, 0, 0), Vector(320, 64, 64), {"brick/a"})), false), nullptr);
	ASSERT_NE(AddSolid(Keep(SolidTestBox(Vector(-4096, -4096, -200), Vector(4096, 4096, -100), {"brick/a"})), false),
	          nullptr);
	ASSERT_NE(AddSolid(Keep(SolidTestBox(Vector(10000, 10000, 0), Vector(10064, 10064, 64), {"brick/a"})), false),
	          nullptr);
	ASSERT_NE(AddSolid(Keep(SolidTestBox(Vector(-320, -64, 0), Vector(-256, 0, 64), {"brick/a"})), false), nullptr);
	const CZmfWorldSurfaces surfaces(m_pDoc.get(), nullptr);

	struct Case_t
	{
		const char* m_pWhat;
		Vector m_vStart, m_vDelta;
		bool m_bHit;
		Vector m_vPoint, m_vNormal;
	};
	const Case_t cases[] = {
	    {"beside a box", Vector(72, 32, 32), Vector(-16, 0, 0), true, Vector(64, 32, 32), Vector(1, 0, 0)},
	    {"into the next part of the map", Vector(250, 32, 32), Vector(16, 0, 0), true, Vector(256, 32, 32),
	     Vector(-1, 0, 0)},
	    {"over the map-wide floor", Vector(32, 32, -90), Vector(0, 0, -16), true, Vector(32, 32, -100),
	     Vector(0, 0, 1)},
	    {"far out", Vector(10070, 10032, 32), Vector(-16, 0, 0), true, Vector(10064, 10032, 32), Vector(1, 0, 0)},
	    {"at negative places", Vector(-250, -32, 32), Vector(-16, 0, 0), true, Vector(-256, -32, 32), Vector(1, 0, 0)},
	    {"across the whole map", Vector(-10000, -32, 32), Vector(20000, 0, 0), true, Vector(-320, -32, 32),
	     Vector(-1, 0, 0)},
	    {"across the map from the far side", Vector(20000, 32, 32), Vector(-40000, 0, 0), true, Vector(320, 32, 32),
	     Vector(1, 0, 0)},
	    {"between the boxes", Vector(128, 128, 32), Vector(16, 0, 0), false, Vector(), Vector()},
	    {"short of a box", Vector(90, 32, 32), Vector(-16, 0, 0), false, Vector(), Vector()},
	};
	for (const Case_t& c : cases)
	{
		ZmfWorldHit_t hit;
		ASSERT_EQ(surfaces.Trace(c.m_vStart, c.m_vDelta, true, hit), c.m_bHit) << c.m_pWhat;
		if (!c.m_bHit)
			continue;
		for (int axis = 0; axis < 3; ++axis)
		{
			EXPECT_NEAR(hit.m_vPoint[axis], c.m_vPoint[axis], 0.01f) << c.m_pWhat;
			EXPECT_NEAR(hit.m_vNormal[axis], c.m_vNormal[axis], 0.001f) << c.m_pWhat;
		}
	}
}
