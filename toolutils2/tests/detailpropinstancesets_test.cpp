// The drawing side of the detail props: rotations packed into 32 bits, sets split into tiles of at most 2048
// instances along the widest axis with exact bounds, and one clutter scene object per set in the recording scene
// system.
#include "detailproptestsupport.h"

#include <toolutils2/detailprops/cluttersceneobject.h>
#include <toolutils2/detailprops/detailpropinstancesets.h>

#include <rendertestsupport/recordingscenesystem.h>
#include <toolrenderutils/renderablebinding.h>
#include <toolrenderutils/renderablecontainerlist.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/simplesceneobjectcontainer.h>
#include <toolrenderutils/toolsceneview.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>

using namespace detailproptest;

namespace
{
// A set of count instances at the given positions, upright, scale 1, each word its index.
DetailPropModelInstanceSet_t MakeSet(int32 count, const std::function<Vector(int32)>& position)
{
	DetailPropModelInstanceSet_t set;
	for (int32 i = 0; i < count; ++i)
	{
		set.m_Positions.AddToTail(position(i));
		set.m_Rotations.AddToTail(PackDetailPropRotation(Quaternion(0.0f, 0.0f, 0.0f, 1.0f)));
		set.m_Scales.AddToTail(1.0f);
		set.m_Words.AddToTail(uint32(i));
	}
	return set;
}

struct Tiled_t
{
	DetailPropBounds_t m_Bounds{Vector(0, 0, 0), Vector(0, 0, 0)};
	CUtlVector<DetailPropTile_t> m_Tiles;
};

Tiled_t Tile(DetailPropModelInstanceSet_t& set)
{
	Tiled_t out;
	ComputeModelTilesJob_t job{&set, &out.m_Bounds, &out.m_Tiles};
	ComputeModelTiles(job);
	return out;
}

// The largest coordinate on an axis among a tile's instances, and the smallest.
float MaxOn(const DetailPropModelInstanceSet_t& set, const DetailPropTile_t& tile, int axis)
{
	float value = -FLT_MAX;
	for (int32 i = tile.m_nFirst; i < tile.m_nEnd; ++i)
		value = std::max(value, set.m_Positions[i][axis]);
	return value;
}
float MinOn(const DetailPropModelInstanceSet_t& set, const DetailPropTile_t& tile, int axis)
{
	float value = FLT_MAX;
	for (int32 i = tile.m_nFirst; i < tile.m_nEnd; ++i)
		value = std::min(value, set.m_Positions[i][axis]);
	return value;
}
} // namespace

TEST(DetailPropInstanceSets, RotationsPackIntoTheirFields)
{
	const float nan = std::nanf("");
	const struct
	{
		Quaternion m_Rotation;
		uint32 m_nPacked;
	} cases[] = {
		// x, y and z map to 1024, 512 and 512.
		{Quaternion(0.0f, 0.0f, 0.0f, 1.0f), 0x40100400u},
		{Quaternion(0.0f, 0.0f, 0.0f, -1.0f), 0xC0100400u},
		{Quaternion(0.0f, 0.0f, 1.0f, 0.0f), 0x7FF00400u},
		{Quaternion(1.0f, 0.0f, 0.0f, 0.0f), 0x401007FFu},
		// Clamped to [-1, 1]; w of -0 is not below 0.
		{Quaternion(2.0f, -3.0f, 0.0f, -0.0f), 0x400007FFu},
		{Quaternion(-1.0f, -1.0f, -1.0f, -0.5f), 0x80000000u},
		// A component that is not a number packs as 0.
		{Quaternion(nan, 0.0f, 0.0f, 1.0f), 0x40100000u},
		{Quaternion(0.0f, nan, nan, 1.0f), 0x00000400u},
		{Quaternion(nan, nan, nan, nan), 0x00000000u},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.m_Rotation.x << " " << c.m_Rotation.y << " " << c.m_Rotation.z << " "
										<< c.m_Rotation.w);
		EXPECT_EQ(PackDetailPropRotation(c.m_Rotation), c.m_nPacked) << std::hex << PackDetailPropRotation(c.m_Rotation);
	}
}

TEST(DetailPropInstanceSets, UnpackedRotationsAreUnitAndKeepTheirSign)
{
	// Fields whose vector reaches length 1: normalised, w = 0.
	for (uint32 packed : {0x7FF00400u, 0xFFFFFFFFu, 0x401007FFu})
	{
		SCOPED_TRACE(testing::Message() << std::hex << packed);
		const Quaternion q = UnpackDetailPropRotation(packed);
		EXPECT_EQ(q.w, 0.0f);
		EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z, 1.0f, 1e-6f);
	}
	// Unit rotations come back within the fields' steps, bit 31 giving the sign of w.
	const Quaternion rotations[] = {Quaternion(0.0f, 0.0f, 0.0f, 1.0f), Quaternion(0.0f, 0.0f, 0.0f, -1.0f),
		Quaternion(0.5f, -0.5f, 0.5f, -0.5f), Quaternion(0.0f, 0.0f, 0.38268343f, 0.92387953f),
		Quaternion(0.18257419f, 0.36514837f, -0.54772256f, -0.73029674f)};
	for (const Quaternion& q : rotations)
	{
		SCOPED_TRACE(testing::Message() << q.x << " " << q.y << " " << q.z << " " << q.w);
		const Quaternion back = UnpackDetailPropRotation(PackDetailPropRotation(q));
		EXPECT_NEAR(back.x, q.x, 1e-3f);
		EXPECT_NEAR(back.y, q.y, 2e-3f);
		EXPECT_NEAR(back.z, q.z, 2e-3f);
		EXPECT_NEAR(back.w, q.w, 5e-3f);
	}
}

TEST(DetailPropInstanceSets, SetsSplitIntoHalvesUntilNoTileHoldsMoreThan2048)
{
	const struct
	{
		int32 m_nCount;
		std::vector<int32> m_Sizes; // of the tiles, in order
	} cases[] = {
		{1, {1}},
		{2048, {2048}},
		{2049, {1024, 1025}},
		// 2048 of the 4097 stay whole.
		{4097, {2048, 1024, 1025}},
		{5000, {1250, 1250, 1250, 1250}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_nCount);
		// Along x, in reverse order.
		DetailPropModelInstanceSet_t set = MakeSet(c.m_nCount, [&](int32 i) { return Vector(float(c.m_nCount - i), 0, 0); });
		const Tiled_t tiled = Tile(set);
		ASSERT_EQ(tiled.m_Tiles.Count(), int(c.m_Sizes.size()));
		int32 first = 0;
		for (int t = 0; t < tiled.m_Tiles.Count(); ++t)
		{
			EXPECT_EQ(tiled.m_Tiles[t].m_nFirst, first) << t;
			EXPECT_EQ(tiled.m_Tiles[t].m_nEnd - tiled.m_Tiles[t].m_nFirst, c.m_Sizes[t]) << t;
			first = tiled.m_Tiles[t].m_nEnd;
		}
		EXPECT_EQ(first, c.m_nCount);
		if (c.m_nCount == 5000)
		{
			// Halves appended during a pass are visited in it: the first pass splits the whole and then its upper
			// half, the second pass the lower half. The tiles hold the first, third, fourth and second quarter
			// along x, in that order.
			const float quarters[4] = {1.0f, 2501.0f, 3751.0f, 1251.0f};
			for (int t = 0; t < 4; ++t)
				EXPECT_EQ(MinOn(set, tiled.m_Tiles[t], 0), quarters[t]) << t;
		}
		// The arrays were reordered together: each instance keeps its word.
		ASSERT_EQ(set.m_Words.Count(), c.m_nCount);
		for (int32 i = 0; i < c.m_nCount; ++i)
			ASSERT_EQ(set.m_Positions[i].x, float(c.m_nCount - int32(set.m_Words[i]))) << i;
	}

	// No instances: no tiles, the bounds as they were.
	DetailPropModelInstanceSet_t empty;
	const Tiled_t none = Tile(empty);
	EXPECT_TRUE(none.m_Tiles.IsEmpty());
	EXPECT_EQ(none.m_Bounds.m_vMins, Vector(0, 0, 0));
	EXPECT_EQ(none.m_Bounds.m_vMaxs, Vector(0, 0, 0));
}

TEST(DetailPropInstanceSets, TheWidestAxisIsSplitTheLaterOneOnEqualExtents)
{
	const struct
	{
		const char* m_pszName;
		std::function<Vector(int32)> m_Position;
		int m_nAxis;
	} cases[] = {
		{"spread along y only", [](int32 i) { return Vector(5.0f, float(i), 2.0f); }, 1},
		{"x widest", [](int32 i) { return Vector(float(i % 100) * 3.0f, float(i / 100), float(i % 7)); }, 0},
		// A 46 x 46 grid: x and y extents equal and larger than z's.
		{"x and y equal", [](int32 i) { return Vector(float(i % 46), float(i / 46), 0.0f); }, 1},
		{"all three equal", [](int32 i) { return Vector(float(i % 13), float((i / 13) % 13), float(i / 169)); }, 2},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		DetailPropModelInstanceSet_t set = MakeSet(2116, c.m_Position);
		const Tiled_t tiled = Tile(set);
		ASSERT_EQ(tiled.m_Tiles.Count(), 2);
		for (int axis = 0; axis < 3; ++axis)
		{
			// Only the split axis separates the two tiles.
			const bool separated =
				MaxOn(set, tiled.m_Tiles[0], axis) <= MinOn(set, tiled.m_Tiles[1], axis) &&
				MaxOn(set, tiled.m_Tiles[0], axis) < MaxOn(set, tiled.m_Tiles[1], axis);
			EXPECT_EQ(separated, axis == c.m_nAxis) << axis;
		}
	}
}

TEST(DetailPropInstanceSets, TilesMatchSortingEveryRangeAtEverySplit)
{
	// The tiling as written: every split sorts its range on the widest axis and halves it; the output runs over
	// the ranges in list order. Without a model every instance's box is its position.
	struct Range_t
	{
		int32 m_nFirst, m_nEnd;
		Vector m_vMins, m_vMaxs;
	};
	auto reference = [](const CUtlVector<Vector>& positions, std::vector<int32>& order, std::vector<Range_t>& ranges) {
		const int32 count = positions.Count();
		order.resize(size_t(count));
		Range_t all{0, count, Vector(FLT_MAX, FLT_MAX, FLT_MAX), Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX)};
		for (int32 i = 0; i < count; ++i)
		{
			order[size_t(i)] = i;
			for (int a = 0; a < 3; ++a)
			{
				all.m_vMins[a] = std::min(all.m_vMins[a], positions[i][a]);
				all.m_vMaxs[a] = std::max(all.m_vMaxs[a], positions[i][a]);
			}
		}
		ranges.assign(1, all);
		for (bool split = true; split;)
		{
			split = false;
			for (size_t r = 0; r < ranges.size(); ++r)
			{
				const Range_t range = ranges[r];
				if (range.m_nEnd - range.m_nFirst <= 2048)
					continue;
				split = true;
				const Vector e = range.m_vMaxs - range.m_vMins;
				const int axis = e.x > e.y && e.x > e.z ? 0 : e.y > e.z ? 1 : 2;
				std::sort(order.begin() + range.m_nFirst, order.begin() + range.m_nEnd,
					[&](int32 a, int32 b) { return positions[a][axis] < positions[b][axis]; });
				const int32 mid = range.m_nFirst + (range.m_nEnd - range.m_nFirst) / 2;
				ranges[r].m_nEnd = mid;
				ranges[r].m_vMaxs[axis] = positions[order[size_t(mid - 1)]][axis];
				Range_t upper = range;
				upper.m_nFirst = mid;
				upper.m_vMins[axis] = positions[order[size_t(mid)]][axis];
				ranges.push_back(upper);
			}
		}
	};

	for (int32 count : {2049, 5000, 20000})
	{
		SCOPED_TRACE(count);
		// Scattered by three permutations, so no two instances share a coordinate (their order would be
		// unspecified); wide in x, then y, then z, so the splits take every axis.
		DetailPropModelInstanceSet_t set = MakeSet(count, [&](int32 i) {
			return Vector(float(int64(i) * 7919 % count) * 0.2f, float(int64(i) * 104729 % count) * 0.075f,
				float(int64(i) * 1299709 % count) * 0.03f);
		});
		std::vector<int32> order;
		std::vector<Range_t> ranges;
		reference(set.m_Positions, order, ranges);
		const CUtlVector<Vector> original = set.m_Positions;
		const Tiled_t tiled = Tile(set);
		ASSERT_EQ(tiled.m_Tiles.Count(), int(ranges.size()));
		int32 out = 0;
		for (size_t r = 0; r < ranges.size(); ++r)
		{
			const DetailPropTile_t& tile = tiled.m_Tiles[int(r)];
			EXPECT_EQ(tile.m_nFirst, out) << r;
			EXPECT_EQ(tile.m_nEnd - tile.m_nFirst, ranges[r].m_nEnd - ranges[r].m_nFirst) << r;
			Vector mins(FLT_MAX, FLT_MAX, FLT_MAX), maxs(-FLT_MAX, -FLT_MAX, -FLT_MAX);
			for (int32 i = ranges[r].m_nFirst; i < ranges[r].m_nEnd; ++i, ++out)
			{
				// The same instance at the same place of the output.
				ASSERT_EQ(set.m_Words[out], uint32(order[size_t(i)])) << out;
				const Vector& p = original[order[size_t(i)]];
				for (int a = 0; a < 3; ++a)
				{
					mins[a] = std::min(mins[a], p[a]);
					maxs[a] = std::max(maxs[a], p[a]);
				}
			}
			EXPECT_EQ(tile.m_vMins, mins) << r;
			EXPECT_EQ(tile.m_vMaxs, maxs) << r;
		}
	}
}

TEST(DetailPropInstanceSets, CoordinatesThatAreNotNumbersSortAfterEveryNumber)
{
	// A mesh corner that is not a number gives origins that are not numbers. Along x, shuffled, every fifth one
	// not a number (of either sign): the numbers still split in order, and those that are not sort after them.
	const int32 count = 8193;
	const float nan = std::nanf("");
	DetailPropModelInstanceSet_t set = MakeSet(count, [&](int32 i) {
		const int32 scattered = int32(int64(i) * 7919 % count);
		if (scattered % 5 == 0)
			return Vector(scattered % 2 ? -nan : nan, 0.0f, 0.0f);
		return Vector(float(scattered), 0.0f, 0.0f);
	});
	const Tiled_t tiled = Tile(set);
	ASSERT_GE(tiled.m_Tiles.Count(), 4);
	struct Span_t
	{
		float m_flMin = FLT_MAX, m_flMax = -FLT_MAX;
		bool m_bNan = false;
	};
	std::vector<Span_t> spans;
	int32 numbers = 0;
	for (const DetailPropTile_t& tile : tiled.m_Tiles)
	{
		EXPECT_LE(tile.m_nEnd - tile.m_nFirst, 2048);
		Span_t& span = spans.emplace_back();
		for (int32 i = tile.m_nFirst; i < tile.m_nEnd; ++i)
		{
			const float x = set.m_Positions[i].x;
			if (std::isnan(x))
			{
				span.m_bNan = true;
				continue;
			}
			// In order inside the tile, every number before the first that is not one.
			ASSERT_FALSE(span.m_bNan) << "a number after one that is not, at " << i;
			ASSERT_LT(span.m_flMax, x) << i;
			span.m_flMin = std::min(span.m_flMin, x);
			span.m_flMax = x;
			++numbers;
		}
	}
	EXPECT_EQ(numbers, count - (count + 4) / 5);
	// The tiles' numbers do not interleave, and a tile holding what is not a number holds the largest numbers.
	for (size_t a = 0; a < spans.size(); ++a)
		for (size_t b = 0; b < spans.size(); ++b)
		{
			if (a == b || spans[a].m_flMin > spans[a].m_flMax || spans[b].m_flMin > spans[b].m_flMax)
				continue;
			EXPECT_TRUE(spans[a].m_flMax < spans[b].m_flMin || spans[b].m_flMax < spans[a].m_flMin) << a << " " << b;
			if (spans[a].m_bNan && !spans[b].m_bNan)
			{
				EXPECT_LT(spans[b].m_flMax, spans[a].m_flMin) << a << " " << b;
			}
		}
	EXPECT_TRUE(std::any_of(spans.begin(), spans.end(), [](const Span_t& span) { return span.m_bNan; }));
}

TEST(DetailPropInstanceSets, TileBoundsHoldTheRotatedScaledModelBoxes)
{
	modeltest::CTestMaterials& materials = modeltest::SharedTestMaterials();
	const std::unique_ptr<CModel> model = modeltest::MakeTestModel(
		modeltest::DescribeMeshes("models/box.zmdl", {{}, {}}, Vector(-1, -2, 0), Vector(1, 2, 4)), materials);
	DetailPropModelInstanceSet_t set;
	set.m_pModel = model.get();
	// A quarter turn about z at scale 2 at (10, 0, 0): the box (-2, -4, 0)-(2, 4, 8) turned to (-4, -2, 0)-(4, 2, 8).
	set.m_Positions.AddToTail(Vector(10, 0, 0));
	set.m_Rotations.AddToTail(PackDetailPropRotation(Quaternion(0.0f, 0.0f, 0.70710677f, 0.70710677f)));
	set.m_Scales.AddToTail(2.0f);
	set.m_Words.AddToTail(0xFFFFFFFFu);
	// Upright at scale 1 at (0, 20, -5).
	set.m_Positions.AddToTail(Vector(0, 20, -5));
	set.m_Rotations.AddToTail(PackDetailPropRotation(Quaternion(0.0f, 0.0f, 0.0f, 1.0f)));
	set.m_Scales.AddToTail(1.0f);
	set.m_Words.AddToTail(0xFFFFFFFFu);
	const Tiled_t tiled = Tile(set);
	ASSERT_EQ(tiled.m_Tiles.Count(), 1);
	const DetailPropTile_t& tile = tiled.m_Tiles[0];
	const Vector mins(-1, -2, -5), maxs(14, 22, 8);
	for (int axis = 0; axis < 3; ++axis)
	{
		// The packed rotations are a few thousandths off the exact ones.
		EXPECT_NEAR(tile.m_vMins[axis], mins[axis], 0.02f) << axis;
		EXPECT_NEAR(tile.m_vMaxs[axis], maxs[axis], 0.02f) << axis;
	}
	EXPECT_EQ(tiled.m_Bounds.m_vMins, tile.m_vMins);
	EXPECT_EQ(tiled.m_Bounds.m_vMaxs, tile.m_vMaxs);

	// Without a model the boxes are points; the set's bounds join its tiles.
	DetailPropModelInstanceSet_t points =
		MakeSet(3000, [](int32 i) { return Vector(float(i), float(i % 10), -float(i % 3)); });
	const Tiled_t pointTiles = Tile(points);
	ASSERT_EQ(pointTiles.m_Tiles.Count(), 2);
	EXPECT_EQ(pointTiles.m_Tiles[0].m_vMins, Vector(0, 0, -2));
	EXPECT_EQ(pointTiles.m_Tiles[0].m_vMaxs, Vector(1499, 9, 0));
	EXPECT_EQ(pointTiles.m_Tiles[1].m_vMins, Vector(1500, 0, -2));
	EXPECT_EQ(pointTiles.m_Tiles[1].m_vMaxs, Vector(2999, 9, 0));
	EXPECT_EQ(pointTiles.m_Bounds.m_vMins, Vector(0, 0, -2));
	EXPECT_EQ(pointTiles.m_Bounds.m_vMaxs, Vector(2999, 9, 0));
}

namespace
{
// The fixture mod with a scene world of the recording scene system, which knows the clutter description.
class DetailPropSceneObjectsTest : public DetailPropManagerTest
{
public:
	void SetUp() override
	{
		DetailPropManagerTest::SetUp();
		m_pSceneWorld = Scene().CreateSceneWorld("detail props");
	}
	void TearDown() override
	{
		m_pSceneWorld->Release();
		DetailPropManagerTest::TearDown();
	}
	rendertest::CRecordingSceneSystem& Scene() { return m_Services.Scene(); }
	const rendertest::SceneObjectRecord_t& Record(CSceneObject* object)
	{
		const rendertest::SceneObjectRecord_t* record = Scene().FindRecord(object);
		EXPECT_NE(record, nullptr);
		return *record;
	}

	ISceneWorld* m_pSceneWorld = nullptr;
};
} // namespace

TEST_F(DetailPropSceneObjectsTest, EachSetWithInstancesBecomesOneClutterObject)
{
	CDetailPropManager manager(m_pWorld.get(), nullptr);
	Update(manager, Key({4}), 7, QuarterTurnThenMove(Vector(100, 0, 0)), FixtureMesh());
	CUtlVector<DetailPropModelInstanceSet_t> sets;
	CUtlVector<DetailPropModelInstanceSetKey_t> keys;
	manager.BuildModelInstanceSets(sets, keys);
	CUtlVector<CSceneObject*> objects;
	manager.BuildSceneObjects(m_pSceneWorld, objects);

	// Tufts (both layers' lists), flowers and pebbles; the missing model has no resource and is not drawn.
	const struct
	{
		const char* m_pszModel;
		const char* m_pszGroup;
		int32 m_nInstances;
		bool m_bShadows;
	} cases[] = {
		{"models/detail/grass_tuft.zmdl", "", 12, false},
		{"models/detail/grass_flower.zmdl", "Yellow", 4, true},
		{"models/detail/pebble.zmdl", "", 5, false},
	};
	ASSERT_EQ(objects.Count(), 3);
	ASSERT_EQ(sets.Count(), 3);
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pszModel);
		CClutterSceneObject* object = nullptr;
		for (CSceneObject* candidate : objects)
		{
			auto* clutter = dynamic_cast<CClutterSceneObject*>(candidate);
			ASSERT_NE(clutter, nullptr);
			if (clutter->GetClutterData().m_hModel == m_Models.Get(c.m_pszModel))
				object = clutter;
		}
		ASSERT_NE(object, nullptr);
		const ClutterSceneObjectData_t& data = object->GetClutterData();
		EXPECT_EQ(data.m_nMaterialGroupToken, CUtlStringToken(c.m_pszGroup).GetHashCode());
		ASSERT_EQ(data.m_Positions.Count(), c.m_nInstances);
		EXPECT_EQ(data.m_Rotations.Count(), c.m_nInstances);
		EXPECT_EQ(data.m_Scales.Count(), c.m_nInstances);
		EXPECT_EQ(data.m_Words.Count(), c.m_nInstances);
		ASSERT_EQ(data.m_Tiles.Count(), 1);
		EXPECT_EQ(data.m_Tiles[0].m_nFirst, 0);
		EXPECT_EQ(data.m_Tiles[0].m_nEnd, c.m_nInstances);
		matrix3x4_t identity;
		SetIdentityMatrix3x4(identity);
		EXPECT_EQ(std::memcmp(&data.m_Transform, &identity, sizeof(identity)), 0);

		const rendertest::SceneObjectRecord_t& record = Record(object);
		EXPECT_EQ(record.m_pDesc, &m_ClutterDesc);
		EXPECT_EQ(record.m_pWorld, m_pSceneWorld);
		EXPECT_EQ(record.m_nInitialFlags, 0xd100000001ull);
		EXPECT_EQ(std::memcmp(&object->m_Transform, &identity, sizeof(identity)), 0);
		// Bounds: the tile's, which holds every instance's box.
		EXPECT_TRUE(record.m_bHasBounds);
		EXPECT_EQ(record.m_vMins, data.m_Tiles[0].m_vMins);
		EXPECT_EQ(record.m_vMaxs, data.m_Tiles[0].m_vMaxs);
		for (const Vector& position : data.m_Positions)
			for (int axis = 0; axis < 3; ++axis)
			{
				EXPECT_LE(record.m_vMins[axis], position[axis]);
				EXPECT_GE(record.m_vMaxs[axis], position[axis]);
			}
		// Shadow casting trades bit 36 for bit 38 (already set at creation); every object is a tool object and
		// not hidden. Each change of the word is reported: bit 36 and bit 61, or bit 61 alone.
		const uint64 flags = object->m_nFlags;
		EXPECT_EQ((flags & 0x1000000000ull) != 0, !c.m_bShadows);
		EXPECT_NE(flags & 0x4000000000ull, 0u);
		EXPECT_NE(flags & 0x2000000000000000ull, 0u);
		EXPECT_EQ(flags & 0x1000000000000000ull, 0u);
		EXPECT_EQ(record.m_nFlagsChanged, c.m_bShadows ? 2 : 1);
		EXPECT_EQ(record.m_nFlags, flags);
		EXPECT_EQ(record.m_nNeedsUpdate, 1);
	}

	// Each draw builds new objects; the old ones stay with whoever holds them.
	CUtlVector<CSceneObject*> again;
	manager.BuildSceneObjects(m_pSceneWorld, again);
	EXPECT_EQ(again.Count(), 3);
	EXPECT_EQ(Scene().CountLiveObjects(m_pSceneWorld), 6);
}

TEST_F(DetailPropSceneObjectsTest, ListsOfOneKeyShareASetWhoseShadowFlagComesFromTheFirst)
{
	// Meadow's flowers cast shadows, mossy's (moss's third model) do not; model, group and fade sizes agree.
	const DetailPropCornerAttributes_t corner = Corner(1.0f, 1.0f, 1.0f);
	TestMesh_t mossy;
	mossy.AddTriangle(Material("mossy.zmat"), {Vector(0, 0, 0), Vector(36, 0, 0), Vector(36, 40, 0)},
		{corner, corner, corner});
	mossy.AddTriangle(Material("mossy.zmat"), {Vector(0, 0, 0), Vector(36, 40, 0), Vector(0, 40, 0)},
		{corner, corner, corner});
	TestMesh_t meadow;
	meadow.AddTriangle(Material("meadow.zmat"), {Vector(0, 0, 0), Vector(36, 0, 0), Vector(36, 40, 0)},
		{corner, corner, corner});
	CDetailPropManager manager(m_pWorld.get(), nullptr);
	Update(manager, Key({1}), 3, Translation(Vector(0, 0, 0)), meadow);
	Update(manager, Key({2}), 3, Translation(Vector(0, 0, 0)), mossy);
	// Objects are visited in the slot order of the object map.
	std::vector<int32> order;
	manager.ForEachObject([&](const CDetailPropObject& object) { order.push_back(object.m_Key[0]); });
	ASSERT_EQ(order.size(), 2u);
	const bool firstCasts = order[0] == 1;

	CUtlVector<DetailPropModelInstanceSet_t> sets;
	CUtlVector<DetailPropModelInstanceSetKey_t> keys;
	manager.BuildModelInstanceSets(sets, keys);
	ASSERT_EQ(sets.Count(), keys.Count());
	int32 flowerSets = 0;
	int32 flowerInstances = 0;
	manager.ForEachObject([&](const CDetailPropObject& object) {
		for (const DetailPropModelPoints_t& list : object.m_PointLists)
			if (list.m_ModelName == "models/detail/grass_flower.zmdl")
				flowerInstances += list.m_Instances.Count();
	});
	for (int i = 0; i < sets.Count(); ++i)
	{
		if (keys[i].m_ModelName != "models/detail/grass_flower.zmdl")
			continue;
		++flowerSets;
		EXPECT_EQ(keys[i].m_bCastStaticShadows, firstCasts);
		EXPECT_EQ(sets[i].m_Positions.Count(), flowerInstances);
	}
	EXPECT_EQ(flowerSets, 1);
	ASSERT_GT(flowerInstances, 2);

	CUtlVector<CSceneObject*> objects;
	manager.BuildSceneObjects(m_pSceneWorld, objects);
	int32 flowerObjects = 0;
	for (CSceneObject* object : objects)
		if (static_cast<CClutterSceneObject*>(object)->GetClutterData().m_hModel ==
			m_Models.Get("models/detail/grass_flower.zmdl"))
		{
			++flowerObjects;
			EXPECT_EQ((object->m_nFlags & 0x1000000000ull) == 0, firstCasts);
		}
	EXPECT_EQ(flowerObjects, 1);
}

TEST_F(DetailPropSceneObjectsTest, TilesOfSeveralSetsAreTheSameOnOneThreadAndOnThePool)
{
	// Meadow on 600 x 600 and scree on 1200 x 1200: thousands of tufts, flowers and pebbles, so every set is split
	// and the sets are tiled as parallel jobs.
	TestMesh_t mesh;
	const DetailPropCornerAttributes_t grass = Corner(1.0f, 0.0f, 0.8f), rocks = Corner(0.0f, 1.0f, 0.0f);
	const ResourceHandle_t meadow = Material("meadow.zmat"), scree = Material("scree.zmat");
	mesh.AddTriangle(meadow, {Vector(0, 0, 0), Vector(600, 0, 0), Vector(600, 600, 0)}, {grass, grass, grass});
	mesh.AddTriangle(meadow, {Vector(0, 0, 0), Vector(600, 600, 0), Vector(0, 600, 0)}, {grass, grass, grass});
	mesh.AddTriangle(scree, {Vector(0, 0, 5), Vector(1200, 0, 5), Vector(1200, 1200, 5)}, {rocks, rocks, rocks});
	mesh.AddTriangle(scree, {Vector(0, 0, 5), Vector(1200, 1200, 5), Vector(0, 1200, 5)}, {rocks, rocks, rocks});

	CThreadPoolHolder inlinePool(0);
	CThreadPoolHolder workers(4);
	std::vector<std::string> dumps;
	for (IThreadPool* pool : {inlinePool.m_pPool, workers.m_pPool})
	{
		SCOPED_TRACE(pool->NumThreads());
		CDetailPropManager manager(m_pWorld.get(), nullptr);
		manager.SetThreadPool(pool);
		Update(manager, Key({4}), 7, QuarterTurnThenMove(Vector(100, 0, 0)), mesh);
		CUtlVector<CSceneObject*> objects;
		manager.BuildSceneObjects(m_pSceneWorld, objects);
		ASSERT_EQ(objects.Count(), 3);
		std::string dump;
		int32 tiles = 0;
		for (CSceneObject* object : objects)
		{
			const ClutterSceneObjectData_t& data = static_cast<CClutterSceneObject*>(object)->GetClutterData();
			tiles += data.m_Tiles.Count();
			dump += "object " + (data.m_hModel ? data.m_hModel->m_Name : std::string()) + " tiles " +
				std::to_string(data.m_Tiles.Count()) + "\n";
			for (const DetailPropTile_t& tile : data.m_Tiles)
			{
				EXPECT_LE(tile.m_nEnd - tile.m_nFirst, 2048);
				dump += "  tile " + std::to_string(tile.m_nFirst) + " " + std::to_string(tile.m_nEnd) + " (" +
					Number(tile.m_vMins.x) + " " + Number(tile.m_vMins.y) + " " + Number(tile.m_vMins.z) + ") (" +
					Number(tile.m_vMaxs.x) + " " + Number(tile.m_vMaxs.y) + " " + Number(tile.m_vMaxs.z) + ")\n";
			}
			for (int32 i = 0; i < data.m_Positions.Count(); ++i)
			{
				char rotation[16];
				std::snprintf(rotation, sizeof(rotation), "%08x", data.m_Rotations[i]);
				dump += "  (" + Number(data.m_Positions[i].x) + " " + Number(data.m_Positions[i].y) + " " +
					Number(data.m_Positions[i].z) + ") " + rotation + " " + Number(data.m_Scales[i]) + "\n";
			}
		}
		EXPECT_GT(tiles, 6);
		dumps.push_back(dump);
	}
	ASSERT_EQ(dumps.size(), 2u);
	EXPECT_TRUE(dumps[0] == dumps[1]);
}

TEST_F(DetailPropSceneObjectsTest, WithoutTheClutterDescriptionNothingIsCreated)
{
	CDetailPropManager manager(m_pWorld.get(), nullptr);
	Update(manager, Key({4}), 7, Translation(Vector(0, 0, 0)), FixtureMesh());
	rendertest::CRecordingSceneSystem plain;
	SetSceneSystem(&plain);
	CUtlVector<CSceneObject*> objects;
	manager.BuildSceneObjects(m_pSceneWorld, objects);
	EXPECT_TRUE(objects.IsEmpty());
	EXPECT_TRUE(plain.GetRecords().empty());
	SetSceneSystem(nullptr);
	manager.BuildSceneObjects(m_pSceneWorld, objects);
	EXPECT_TRUE(objects.IsEmpty());
	SetSceneSystem(&Scene());
	EXPECT_EQ(Scene().CountLiveObjects(m_pSceneWorld), 0);
}

TEST_F(DetailPropSceneObjectsTest, TheWorldDrawsTheSetsIntoTheMainViewExceptWhilePicking)
{
	CDetailPropManager manager(m_pWorld.get(), nullptr);
	EXPECT_EQ(manager.GetRenderable().GetViewMask(), 32u);
	Update(manager, Key({4}), 7, Translation(Vector(0, 0, 0)), FixtureMesh());
	// What the main view's binding holds (a binding left empty goes).
	static const CRenderableContainerList s_None;
	auto containers = [&]() -> const CRenderableContainerList& {
		const CRenderableBinding* binding = manager.GetRenderable().GetBinding(m_pView->Main());
		return binding ? binding->GetBaseList() : s_None;
	};
	Draw();
	// Tufts, flowers and pebbles, each clutter object in a container of its own at the identity, not following.
	ASSERT_EQ(containers().Count(), 3);
	ISceneWorld* sceneWorld = m_pView->Main()->GetSceneWorld();
	for (int i = 0; i < 3; ++i)
	{
		auto* container = dynamic_cast<CSimpleSceneObjectContainer*>(containers().Get(i));
		ASSERT_NE(container, nullptr);
		EXPECT_FALSE(container->FollowsNode());
		matrix3x4_t identity;
		SetIdentityMatrix3x4(identity);
		EXPECT_EQ(std::memcmp(&container->GetLocalTransform(), &identity, sizeof(identity)), 0);
		ASSERT_NE(dynamic_cast<CClutterSceneObject*>(container->GetSceneObject()), nullptr);
		EXPECT_EQ(Record(container->GetSceneObject()).m_pWorld, sceneWorld);
	}
	// Another view kind (the main view's neighbours) is not drawn into.
	EXPECT_EQ(manager.GetRenderable().GetBinding(m_pView->SceneView(TOOL_SCENE_VIEW_MAIN + 1)), nullptr);

	// A change draws everything anew, in place of what was drawn.
	manager.UpdateObjectTransform(Key({4}), Translation(Vector(0, 0, 10)));
	Draw();
	EXPECT_EQ(containers().Count(), 3);
	EXPECT_EQ(Scene().CountLiveObjects(sceneWorld), 3);

	// Detail props are never picked.
	m_pView->Host().m_bPicking = true;
	manager.UpdateObjectTransform(Key({4}), Translation(Vector(0, 0, 20)));
	Draw();
	EXPECT_EQ(containers().Count(), 0);
	m_pView->Host().m_bPicking = false;

	// Hidden, nothing is drawn.
	manager.UpdateObjectTransform(Key({4}), Translation(Vector(0, 0, 30)));
	Draw();
	ASSERT_EQ(containers().Count(), 3);
	manager.SetEnabled(false);
	Draw();
	EXPECT_EQ(containers().Count(), 0);
	EXPECT_EQ(Scene().CountLiveObjects(sceneWorld), 0);
}

namespace
{
// One drawn or exported instance as exact bits, so that two lists can be compared as multisets.
struct DrawnInstanceBits_t
{
	uint32 m_nBits[6];
	bool operator<(const DrawnInstanceBits_t& other) const
	{
		return std::lexicographical_compare(m_nBits, m_nBits + 6, other.m_nBits, other.m_nBits + 6);
	}
	bool operator==(const DrawnInstanceBits_t& other) const { return std::equal(m_nBits, m_nBits + 6, other.m_nBits); }
};

DrawnInstanceBits_t DrawnBits(const Vector& position, uint32 rotation, float scale, uint32 word)
{
	DrawnInstanceBits_t bits;
	std::memcpy(&bits.m_nBits[0], &position.x, 4);
	std::memcpy(&bits.m_nBits[1], &position.y, 4);
	std::memcpy(&bits.m_nBits[2], &position.z, 4);
	bits.m_nBits[3] = rotation;
	std::memcpy(&bits.m_nBits[4], &scale, 4);
	bits.m_nBits[5] = word;
	return bits;
}
} // namespace

TEST_F(DetailPropSceneObjectsTest, EveryDrawHoldsEachPlacedInstanceExactlyOnceWhateverTheObjectsWentThrough)
{
	// Several objects of one large meadow (thousands of tufts each, so the tuft set is cut into many tiles) that are
	// placed, placed again with another seed and with the first one, moved, removed and added while the drawing is
	// rebuilt in between: each draw must hold every instance of every object whose model is known once, no instance
	// lost, none twice. The transforms turn by quarters and move by whole units, so the drawn positions are the
	// exported ones bit for bit.
	TestMesh_t mesh;
	const DetailPropCornerAttributes_t grass = Corner(1.0f, 0.0f, 0.8f);
	const ResourceHandle_t meadow = Material("meadow.zmat");
	mesh.AddTriangle(meadow, {Vector(0, 0, 0), Vector(500, 0, 0), Vector(500, 500, 0)}, {grass, grass, grass});
	mesh.AddTriangle(meadow, {Vector(0, 0, 0), Vector(500, 500, 0), Vector(0, 500, 0)}, {grass, grass, grass});
	TestMesh_t scree = FixtureMesh();

	CThreadPoolHolder workers(3);
	CDetailPropManager manager(m_pWorld.get(), nullptr);
	manager.SetThreadPool(workers.m_pPool);
	size_t drawnTotal = 0;
	auto check = [&](const char* step) {
		SCOPED_TRACE(step);
		drawnTotal = 0;
		// What the drawing must hold: the export, less the lists whose model no resource holds, by model and group.
		CUtlVector<DetailPropModelPoints_t> exported;
		manager.CollectDetailProps(exported);
		std::map<std::pair<const ToolResource_t*, uint32>, std::vector<DrawnInstanceBits_t>> expected;
		for (const DetailPropModelPoints_t& entry : exported)
		{
			const ToolResource_t* model = m_Models.Get(entry.m_ModelName.Get());
			if (!model)
				continue;
			std::vector<DrawnInstanceBits_t>& list =
				expected[{model, CUtlStringToken(entry.m_MaterialGroup.Get()).GetHashCode()}];
			for (const DetailPropInstance_t& instance : entry.m_Instances)
				list.push_back(DrawnBits(instance.m_vOrigin, PackDetailPropRotation(instance.GetRotation()),
					instance.m_flScale, instance.m_nWord));
		}
		CUtlVector<CSceneObject*> objects;
		manager.BuildSceneObjects(m_pSceneWorld, objects);
		ASSERT_EQ(size_t(objects.Count()), expected.size());
		for (CSceneObject* object : objects)
		{
			const ClutterSceneObjectData_t& data = static_cast<CClutterSceneObject*>(object)->GetClutterData();
			const auto found = expected.find({data.m_hModel, data.m_nMaterialGroupToken});
			ASSERT_NE(found, expected.end());
			// The tiles follow each other without a gap and cover the arrays.
			int32 next = 0;
			for (const DetailPropTile_t& tile : data.m_Tiles)
			{
				EXPECT_EQ(tile.m_nFirst, next);
				EXPECT_GT(tile.m_nEnd, tile.m_nFirst);
				EXPECT_LE(tile.m_nEnd - tile.m_nFirst, 2048);
				next = tile.m_nEnd;
			}
			EXPECT_EQ(next, data.m_Positions.Count());
			std::vector<DrawnInstanceBits_t> drawn;
			for (int32 i = 0; i < data.m_Positions.Count(); ++i)
				drawn.push_back(DrawnBits(data.m_Positions[i], data.m_Rotations[i], data.m_Scales[i], data.m_Words[i]));
			std::vector<DrawnInstanceBits_t> want = found->second;
			std::sort(drawn.begin(), drawn.end());
			std::sort(want.begin(), want.end());
			EXPECT_TRUE(drawn == want) << data.m_Positions.Count() << " drawn, " << want.size() << " placed";
			drawnTotal += drawn.size();
		}
		EXPECT_GT(drawnTotal, 0u);
	};

	Update(manager, Key({1}), 7, Translation(Vector(0, 0, 0)), mesh);
	Update(manager, Key({2}), 8, QuarterTurnThenMove(Vector(-700, 0, 0)), mesh);
	Update(manager, Key({3, 1}), 9, Translation(Vector(0, 900, 4)), scree);
	check("three objects");
	const size_t firstTotal = drawnTotal;
	EXPECT_GT(firstTotal, 10000u);
	Update(manager, Key({1}), 70, Translation(Vector(0, 0, 0)), mesh); // placed anew in place
	check("one placed again");
	// Placed once more with its first seed, the object holds what it first held: nothing of the other placings.
	Update(manager, Key({1}), 7, Translation(Vector(0, 0, 0)), mesh);
	check("placed again with the first seed");
	EXPECT_EQ(drawnTotal, firstTotal);
	manager.UpdateObjectTransform(Key({2}), Translation(Vector(1000, -40, 0)));
	check("one moved");
	manager.RemoveObject(Key({3, 1}));
	Update(manager, Key({5}), 7, QuarterTurnThenMove(Vector(0, 0, 0)), mesh); // the first object's seed, turned
	check("one removed, one added");
	check("drawn again unchanged");
	manager.RemoveAllObjects();
	CUtlVector<CSceneObject*> none;
	manager.BuildSceneObjects(m_pSceneWorld, none);
	EXPECT_TRUE(none.IsEmpty());
}
