// The world-height layer's watch of its tiles in the document's changed-bounds dispatch: a changed box marks dirty
// exactly the tiles whose placed boxes it touches, however the terrain is placed and turned, and wherever the box lies.
#include "mapdoctestsupport.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terrainworldheightlayer.h>
#include <mathlib/boxqueries.h>
#include <mathlib/matrix3x4.h>

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

namespace
{
class TerrainWorldHeightWatchTest : public MapDocTest
{
protected:
	std::set<int32> DirtyTiles(const CMapTerrainLayerWorldHeight* layer, int32 count) const
	{
		std::set<int32> dirty;
		for (int32 t = 0; t < count; ++t)
		{
			if (layer->IsTileDirty(t))
				dirty.insert(t);
		}
		return dirty;
	}
};

BoundingBox_t WatchTestBox(const Vector& mins, const Vector& maxs)
{
	BoundingBox_t box;
	box.m_vMinBounds = mins;
	box.m_vMaxBounds = maxs;
	return box;
}
} // namespace

TEST_F(TerrainWorldHeightWatchTest, AChangedBoxMarksTheTilesItsPlacedBoxTouchesAndNoOthers)
{
	struct Placement_t
	{
		const char* m_pWhat;
		Vector m_vOrigin;
		QAngle m_Angles;
	};
	const Placement_t placements[] = {
		{"at the origin", Vector(0, 0, 0), QAngle(0, 0, 0)},
		{"moved", Vector(3000, -700, 64), QAngle(0, 0, 0)},
		{"turned a little", Vector(-120, 40, 0), QAngle(0, 30, 0)},
		{"turned a quarter", Vector(0, 0, 0), QAngle(0, 90, 0)},
		{"tilted", Vector(500, 500, -200), QAngle(20, 45, 10)},
	};
	struct Box_t
	{
		const char* m_pWhat;
		BoundingBox_t m_Box;
	};
	const float inf = std::numeric_limits<float>::infinity();
	// Boxes about the terrain's origin: tiles are 256 units, the terrain reaches 1024 units from its origin each way.
	const Box_t boxes[] = {
		{"a dab inside a tile", WatchTestBox(Vector(-600, -600, -8), Vector(-560, -560, 8))},
		// Outside the turned terrain, inside the placed box of a tile at its edge.
		{"a dab in the corner of a turned tile's box", WatchTestBox(Vector(158, 1385, 0), Vector(162, 1392, 4))},
		{"a point on a tile corner", WatchTestBox(Vector(0, 0, 0), Vector(0, 0, 0))},
		{"a thin wall across the terrain", WatchTestBox(Vector(-2000, 300, -50), Vector(2000, 301, 50))},
		{"a box over everything", WatchTestBox(Vector(-1e5f, -1e5f, -1e5f), Vector(1e5f, 1e5f, 1e5f))},
		{"a box beside the terrain", WatchTestBox(Vector(1500, -100, 0), Vector(1600, 100, 10))},
		{"a box far above", WatchTestBox(Vector(-100, -100, 5000), Vector(100, 100, 5100))},
		{"a box far away", WatchTestBox(Vector(1e7f, 1e7f, 0), Vector(1e7f + 10, 1e7f + 10, 10))},
		// Only a node's new bounds bring a box that is not valid to the dispatch.
		{"a node's box reaching to minus infinity", WatchTestBox(Vector(-inf, -100, -10), Vector(-700, 100, 10))},
		{"a node's box reaching to minus infinity on two axes", WatchTestBox(Vector(-inf, -inf, -10), Vector(0, 0, 10))},
		{"a node's box from minus to plus infinity", WatchTestBox(Vector(-inf, -100, -10), Vector(inf, 100, 10))},
	};
	int reached = 0;
	for (const Placement_t& placement : placements)
	{
		for (const Box_t& box : boxes)
		{
			SCOPED_TRACE(std::string(placement.m_pWhat) + ", " + box.m_pWhat);
			// A document of its own: the tiles are clean but for what the terrain's arrival marked.
			NewDocument();
			auto* terrain = static_cast<CMapTerrain*>(AddNode("terrain", nullptr, "CMapTerrain"));
			terrain->SetScales(Vector(2048, 2048, 200));
			terrain->SetOrigin(placement.m_vOrigin);
			terrain->SetAngles(placement.m_Angles);
			auto* layer =
				static_cast<CMapTerrainLayerWorldHeight*>(AddNode("height", terrain, "CMapTerrainLayerWorldHeight"));
			const TerrainWorldHeightTiles_t tiles = layer->GetTileGrid();
			ASSERT_EQ(tiles.m_nTilesX, 8);
			ASSERT_EQ(tiles.m_nTilesY, 8);
			const int32 count = tiles.m_nTilesX * tiles.m_nTilesY;
			BoundingBox_t changed = box.m_Box;
			changed.m_vMinBounds += placement.m_vOrigin;
			changed.m_vMaxBounds += placement.m_vOrigin;
			CMapDoc::DispatchChangedBounds(m_pDoc.get());
			const std::set<int32> before = DirtyTiles(layer, count);

			// The tiles whose boxes, placed by the terrain, touch the changed box (edges included).
			matrix3x4_t toWorld;
			terrain->GetLocalMatrix(toWorld);
			std::set<int32> expected = before;
			for (int32 t = 0; t < count; ++t)
			{
				Vector mins, maxs, placedMins, placedMaxs;
				layer->GetTileBox(t, &mins, &maxs);
				TransformAABB(toWorld, mins, maxs, placedMins, placedMaxs);
				if (BoxesOverlap(placedMins, placedMaxs, changed.m_vMinBounds, changed.m_vMaxBounds))
					expected.insert(t);
			}
			reached += expected.size() > before.size() ? 1 : 0;

			if (changed.IsValid())
				m_pDoc->RecordChangedBounds(changed);
			else
				m_pDoc->RecordNodeBoundsChange(AddNode("mover"), BoundingBox_t(), changed, true);
			CMapDoc::DispatchChangedBounds(m_pDoc.get());
			EXPECT_EQ(DirtyTiles(layer, count), expected);
		}
	}
	// The cases reach tiles: most of those meant to at every placement, and the corner of a turned tile's box.
	EXPECT_GE(reached, 24);
}
