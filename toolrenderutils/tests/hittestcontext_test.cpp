// The pick query: constructors, records with enclosing paths, removal, the box pre-test, environment traces in one-hit
// and multi-hit mode, and moving the query between spaces.
#include <toolrenderutils/hittestcontext.h>

#include <mathlib/viewcamera.h>
#include <raytrace/raytrace.h>
#include <toolrenderutils/toolrender.h>

#include <gtest/gtest.h>

namespace
{
// A hittable object that answers a fixed part and counts how often it is asked.
class CPartObject : public IHitTestable
{
public:
	explicit CPartObject(int32 part = 0) : m_nPart(part) {}
	// Left empty because the tests call the query's trace methods directly and never go through
	// the object.
	void HitTest(CHitTestContext*) override {}
	bool IsSelectedForHitTest() override { return false; }
	int32 GetHitTestPart() override
	{
		// Counted so that a test can show the part is fetched once per trace call and not once per
		// record.
		++m_nAsked;
		return m_nPart;
	}

	int32 m_nPart;
	int m_nAsked = 0;
};

// Makes distinct pointer values that serve only for comparison. There is no object behind them, so
// they must not be passed to a call that asks the object something, such as AddRayEnvironmentHits.
// Multiples of 16 look like aligned addresses, and Tag(0) would be null.
IHitTestable* Tag(uintptr_t n)
{
	return reinterpret_cast<IHitTestable*>(n * 16);
}

// Init takes the two end points, so the delta is turned into an end here. Hit distances in these
// tests are fractions of that delta, not lengths.
SweptRay Ray(const Vector& start, const Vector& delta)
{
	SweptRay ray;
	ray.Init(start, start + delta);
	return ray;
}

void ExpectVectorNear(const Vector& a, const Vector& b, const char* what)
{
	EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
	EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
	EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

TEST(HitTestContextConstruction, ScreenQueriesCarryTheirPointAndFlagByte)
{
	const uint64 point = 0x0000012C000000C8ull;
	// Passing a pointer to the point is what makes this a screen query; the constructor without
	// it, used below, leaves the point at 0.
	CHitTestContext screen(nullptr, Ray(Vector(0, 0, 0), Vector(0, 0, -10)), &point, 0x2440);
	EXPECT_TRUE(screen.IsScreenQuery());
	EXPECT_EQ(screen.GetQueryPoint(), point);
	EXPECT_EQ(screen.GetFlags(), 0x2440u);
	EXPECT_EQ(screen.GetRayCount(), 1);
	EXPECT_EQ(screen.GetHitCount(), 0);

	CHitTestContext plain(nullptr, Ray(Vector(0, 0, 0), Vector(0, 0, -10)), 0x2640);
	EXPECT_FALSE(plain.IsScreenQuery());
	EXPECT_EQ(plain.GetQueryPoint(), 0u);

	// More rays than the inline room keeps every ray in order.
	SweptRay rays[6];
	// The start's x carries the index, so a lost or swapped ray shows up in the check that
	// follows.
	for (int i = 0; i < 6; ++i)
		rays[i] = Ray(Vector(float(i), 0, 0), Vector(0, 0, 1));
	CHitTestContext many(nullptr, 6, rays, &point, 0);
	ASSERT_EQ(many.GetRayCount(), 6);
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(many.GetRay(i).m_Start.x, float(i));
	EXPECT_TRUE(many.IsScreenQuery());
}

TEST(HitTestContextConstruction, TheViewAnswersItsCameraAndACopyOfTheQueryHasNoHits)
{
	struct CView : IHitTestView
	{
		const CViewCamera* GetHitTestCamera() const override { return &m_Camera; }
		CViewCamera m_Camera;
	} view;
	view.m_Camera.m_flFOV = CViewCamera::kOrthographicFOV;
	const uint64 point = 7;
	CHitTestContext query(&view, Ray(Vector(1, 2, 3), Vector(0, 0, -1)), &point, 0x10);
	query.AddHit(0.5f, Tag(1), 0, Vector(), Vector(0, 0, 1), 0, nullptr, 0);
	EXPECT_EQ(query.GetCamera(), &view.m_Camera);

	CHitTestContext copy;
	EXPECT_EQ(copy.GetCamera(), nullptr);
	// The copy gets a hit of its own first. A count of 0 afterwards then proves two things: its
	// old hits are dropped, and those of the source are not brought along.
	copy.AddHit(0.1f, Tag(2), 0, Vector(), Vector(0, 0, 1), 0, nullptr, 0);
	copy.CopyQueryFrom(query);
	EXPECT_EQ(copy.GetView(), &view);
	EXPECT_EQ(copy.GetQueryPoint(), 7u);
	EXPECT_TRUE(copy.IsScreenQuery());
	EXPECT_EQ(copy.GetFlags(), 0x10u);
	ASSERT_EQ(copy.GetRayCount(), 1);
	EXPECT_EQ(copy.GetRay(0).m_Start.y, 2.0f);
	EXPECT_EQ(copy.GetHitCount(), 0);
}

TEST(HitTestRecords, AddHitFillsAZeroedRecordWithAUnitDirection)
{
	CHitTestContext context(Vector(0, 0, 0), Vector(1, 0, 0));
	int extra = 0;
	// The return value is the length of the direction before it was normalised: (0, 3, 4) has
	// length 5 and is stored as (0, 0.6, 0.8).
	const float length =
		context.AddHit(0.25f, Tag(3), 0x1234567890ull, Vector(1, 2, 3), Vector(0, 3, 4), 5, &extra, 99);
	EXPECT_FLOAT_EQ(length, 5.0f);
	ASSERT_EQ(context.GetHitCount(), 1);
	const HitTestRecord_t& record = context.GetHits()[0];
	EXPECT_EQ(record.m_pObject, Tag(3));
	// This id does not fit in 32 bits, so a narrowing on the way into the record would be noticed.
	EXPECT_EQ(record.m_nSubId, 0x1234567890ull);
	EXPECT_EQ(record.m_nPart, 5);
	EXPECT_EQ(record.m_flDistance, 0.25f);
	ExpectVectorNear(record.m_vDirection, Vector(0, 0.6f, 0.8f), "direction");
	EXPECT_EQ(record.m_pExtra, &extra);
	EXPECT_EQ(record.m_nExtraValue, 99u);
	EXPECT_EQ(record.m_nReserved, 0u);
	EXPECT_EQ(record.m_nPathLength, 0);

	// A zero direction stays zero.
	EXPECT_EQ(context.AddHit(0.5f, Tag(3), 0, Vector(), Vector(0, 0, 0), 0, nullptr, 0), 0.0f);
	EXPECT_EQ(context.GetHits()[1].m_vDirection, Vector(0, 0, 0));
}

TEST(HitTestRecords, AddHitRecordCopiesTheWholeRecordAndAnswersItsIndex)
{
	CHitTestContext context(Vector(0, 0, 0), Vector(1, 0, 0));
	HitTestRecord_t record;
	record.m_pObject = Tag(1);
	// AddHit leaves this field at 0, so a 77 in the list can only have come from copying the
	// record as it is.
	record.m_nReserved = 77;
	record.m_nPathLength = 2;
	record.m_Path[0] = Tag(8);
	record.m_Path[1] = Tag(9);
	EXPECT_EQ(context.AddHitRecord(record), 0);
	EXPECT_EQ(context.AddHitRecord(record), 1);
	const HitTestRecord_t& copy = context.GetHits()[1];
	EXPECT_EQ(copy.m_nReserved, 77u);
	EXPECT_EQ(copy.m_nPathLength, 2);
	EXPECT_EQ(copy.m_Path[1], Tag(9));
}

TEST(HitTestRecords, AddHitRecordWithPathPutsTheOuterObjectFirstAndCutsAtSixteen)
{
	HitTestRecord_t full;
	full.m_pObject = Tag(1);
	full.m_nPathLength = HitTestRecord_t::kMaxPath;
	for (int i = 0; i < HitTestRecord_t::kMaxPath; ++i)
		full.m_Path[i] = Tag(100 + i);

	struct Case_t
	{
		int m_nGivenLength;
		bool m_bOuter;
		int m_nExpectedLength;
	};
	const Case_t cases[] = {
		{16, true, 16}, // outer and the first 15 entries
		{16, false, 16},
		{3, true, 4},
		{3, false, 3},
		{0, true, 1},
		{0, false, 0},
	};
	for (const Case_t& c : cases)
	{
		// The shortened record still has all sixteen entries in its array; only the length says
		// how many count, and the rest must not reach the copy.
		HitTestRecord_t record = full;
		record.m_nPathLength = c.m_nGivenLength;
		CHitTestContext context(Vector(0, 0, 0), Vector(1, 0, 0));
		context.AddHitRecordWithPath(record, c.m_bOuter ? Tag(50) : nullptr);
		ASSERT_EQ(context.GetHitCount(), 1);
		const HitTestRecord_t& copy = context.GetHits()[0];
		SCOPED_TRACE(testing::Message() << "given " << c.m_nGivenLength << " outer " << c.m_bOuter);
		EXPECT_EQ(copy.m_pObject, Tag(1));
		ASSERT_EQ(copy.m_nPathLength, c.m_nExpectedLength);
		int next = 0;
		// With 16 entries and an outer object the expected path is Tag(50) followed by Tag(100) to
		// Tag(114). Tag(115), the last one, is dropped, so the outermost object is never the one
		// lost.
		if (c.m_bOuter)
		{
			EXPECT_EQ(copy.m_Path[next++], Tag(50));
		}
		for (int i = 0; next < copy.m_nPathLength; ++i)
			EXPECT_EQ(copy.m_Path[next++], Tag(100 + i));
	}
}

TEST(HitTestRecords, RemoveHitMovesLaterRecordsDownAndIgnoresIndexesOutOfRange)
{
	CHitTestContext context(Vector(0, 0, 0), Vector(1, 0, 0));
	for (int i = 0; i < 4; ++i)
		context.AddHit(0.1f * float(i), Tag(i + 1), uint64(i), Vector(), Vector(1, 0, 0), 0, nullptr, 0);
	// The sub ids 0, 1, 2, 3 become 0, 2, 3: the order of the remaining records is kept, and no
	// record is swapped into the gap.
	context.RemoveHit(1);
	ASSERT_EQ(context.GetHitCount(), 3);
	EXPECT_EQ(context.GetHits()[0].m_nSubId, 0u);
	EXPECT_EQ(context.GetHits()[1].m_nSubId, 2u);
	EXPECT_EQ(context.GetHits()[2].m_nSubId, 3u);
	// Removing the last record leaves nothing to move down.
	context.RemoveHit(2);
	ASSERT_EQ(context.GetHitCount(), 2);
	EXPECT_EQ(context.GetHits()[1].m_nSubId, 2u);
	context.RemoveHit(-1);
	// The count is 2 by now, so this index is the first one past the end.
	context.RemoveHit(2);
	EXPECT_EQ(context.GetHitCount(), 2);
}

TEST(HitTestBoxPreTest, AnyRayMeetingTheBoxAnswersTrue)
{
	const Vector mins(-1, -1, -1), maxs(1, 1, 1);
	// Without any ray the answer is false, whatever the box.
	CHitTestContext none;
	EXPECT_FALSE(none.AnyRayIntersectsBox(mins, maxs));

	CHitTestContext context(Vector(5, 5, 10), Vector(0, 0, -20));
	EXPECT_FALSE(context.AnyRayIntersectsBox(mins, maxs));
	// The first ray passes beside the box at x = y = 5, and this one goes through its middle. One
	// meeting ray is enough.
	context.AddRay(Vector(0, 0, 10), Vector(0, 0, -20));
	EXPECT_TRUE(context.AnyRayIntersectsBox(mins, maxs));

	// The segment ends short of the box.
	CHitTestContext shortRay(Vector(0, 0, 10), Vector(0, 0, -5));
	EXPECT_FALSE(shortRay.AnyRayIntersectsBox(mins, maxs));
	// Starting inside counts.
	CHitTestContext inside(Vector(0, 0, 0), Vector(0, 0, 0.5f));
	EXPECT_TRUE(inside.AnyRayIntersectsBox(mins, maxs));

	// The start offset is not used: this ray would reach the box only from its offset start.
	SweptRay offset = Ray(Vector(5, 5, 10), Vector(0, 0, -20));
	// If the offset were added, the ray would start at (0, 0, 10) and pass through the box.
	offset.m_StartOffset = Vector(-5, -5, 0);
	CHitTestContext withOffset(nullptr, offset, 0);
	EXPECT_FALSE(withOffset.AnyRayIntersectsBox(mins, maxs));
}

TEST(HitTestTransformQuery, RaysAndRecordsMoveDirectionsAreNotRenormalised)
{
	SweptRay ray = Ray(Vector(1, 2, 3), Vector(0, 0, -4));
	ray.m_StartOffset = Vector(1, 0, 0);
	CHitTestContext context(nullptr, ray, 0);
	context.AddHit(0.5f, Tag(1), 7, Vector(1, 1, 1), Vector(0, 1, 0), 2, nullptr, 0);
	context.AddHitRecordWithPath(context.GetHits()[0], Tag(9));

	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	// The identity comes first to show that the transform itself neither alters nor normalises
	// anything.
	context.TransformQuery(identity);
	EXPECT_EQ(context.GetRay(0).m_Start, Vector(1, 2, 3));
	EXPECT_EQ(context.GetRay(0).m_Delta, Vector(0, 0, -4));
	EXPECT_EQ(context.GetHits()[0].m_vPosition, Vector(1, 1, 1));
	EXPECT_EQ(context.GetHits()[0].m_vDirection, Vector(0, 1, 0));

	matrix3x4_t scale;
	MatrixFromScale(2, 2, 2, scale);
	scale[0][3] = 10.0f; // a translation moves points, not directions
	// The start (1, 2, 3) becomes (2 + 10, 4, 6) = (12, 4, 6), and the hit position (1, 1, 1)
	// becomes (12, 2, 2). The delta and the start offset are directions, so they are doubled but
	// not moved by 10.
	context.TransformQuery(scale);
	ExpectVectorNear(context.GetRay(0).m_Start, Vector(12, 4, 6), "start");
	ExpectVectorNear(context.GetRay(0).m_Delta, Vector(0, 0, -8), "delta");
	ExpectVectorNear(context.GetRay(0).m_StartOffset, Vector(2, 0, 0), "start offset");
	for (const HitTestRecord_t& record : context.GetHits())
	{
		ExpectVectorNear(record.m_vPosition, Vector(12, 2, 2), "position");
		// The direction was a unit vector and now has length 2, so code that needs a unit normal
		// after a transform has to normalise it.
		ExpectVectorNear(record.m_vDirection, Vector(0, 2, 0), "direction");
		// The distance is a fraction of the ray's delta. Start and delta are transformed together,
		// so the fraction still marks the same point.
		EXPECT_EQ(record.m_flDistance, 0.5f);
		EXPECT_EQ(record.m_nSubId, 7u);
		EXPECT_EQ(record.m_nPart, 2);
	}
	EXPECT_EQ(context.GetHits()[1].m_nPathLength, 1);
	EXPECT_EQ(context.GetHits()[1].m_Path[0], Tag(9));
}

// Two unit squares facing +z, owner 10 at z = 0 and owner 20 at z = -5, both over x, y in [0, 10]; owner 30 at
// z = 2 over x in [20, 30].
class HitTestEnvironment : public testing::Test
{
protected:
	void SetUp() override
	{
		AddSquare(10, 0.0f, 0.0f);
		AddSquare(20, -5.0f, 0.0f);
		AddSquare(30, 2.0f, 20.0f);
		// Called once, after all the triangles are in, so that the structure is built over every
		// square.
		m_Environment.SetupAccelerationStructure();
	}
	void AddSquare(int32 owner, float z, float x0)
	{
		// The corners run counter-clockwise as seen from +z, which makes the normal of both
		// triangles point along +z. Changing their order would reverse the outcome of the culling
		// cases.
		const Vector a(x0, 0, z), b(x0 + 10, 0, z), c(x0 + 10, 10, z), d(x0, 10, z);
		m_Environment.AddTriangle(owner, a, b, c, Vector(1, 1, 1));
		m_Environment.AddTriangle(owner, a, c, d, Vector(1, 1, 1));
	}
	// The fraction of a hit is (fromZ - z) / length: with the defaults, the square at z = 0 is hit
	// at 10 / 20 = 0.5.
	static SweptRay Down(float x, float y, float fromZ = 10.0f, float length = 20.0f)
	{
		return Ray(Vector(x, y, fromZ), Vector(0, 0, -length));
	}

	RayTracingEnvironment m_Environment;
};

TEST_F(HitTestEnvironment, MultiHitModeKeepsEachOwnersSmallestFraction)
{
	// Ray 0 from z 10 hits owner 10 at fraction 0.5; ray 1 from z 4 (length 20) at 0.2: one record, 0.2.
	const SweptRay rays[] = {Down(2, 2), Down(5, 5, 4.0f), Down(25, 5)};
	CHitTestContext context(nullptr, 3, rays, nullptr, 0);
	CPartObject object(6);
	context.AddRayEnvironmentHits(&m_Environment, &object);
	// Owner 20 is absent although rays 0 and 1 would reach z = -5 further on: each ray contributes
	// only its nearest hit, and owner 10 lies in front.
	ASSERT_EQ(context.GetHitCount(), 2);
	EXPECT_EQ(object.m_nAsked, 1);
	const HitTestRecord_t& first = context.GetHits()[0];
	EXPECT_EQ(first.m_pObject, &object);
	EXPECT_EQ(first.m_nSubId, 10u);
	EXPECT_EQ(first.m_nPart, 6);
	EXPECT_NEAR(first.m_flDistance, 0.2f, 1e-5f);
	// The position belongs to ray 1, so a nearer hit replaces the whole record and not just its
	// distance.
	ExpectVectorNear(first.m_vPosition, Vector(5, 5, 0), "position of the nearer ray");
	ExpectVectorNear(first.m_vDirection, Vector(0, 0, 1), "normal");
	EXPECT_EQ(first.m_pExtra, nullptr);
	EXPECT_EQ(first.m_nExtraValue, 0u);
	const HitTestRecord_t& second = context.GetHits()[1];
	EXPECT_EQ(second.m_nSubId, 30u);
	// The third ray falls from z = 10 to z = 2, which is 8 / 20 = 0.4. Owners appear in the order
	// they are first hit, not by distance.
	EXPECT_NEAR(second.m_flDistance, 0.4f, 1e-5f);
}

TEST_F(HitTestEnvironment, OneHitModeTakesTheFirstRayThatHitsNotTheNearest)
{
	// The second ray is nearer to owner 10, but in one-hit mode the first hitting ray decides.
	const SweptRay rays[] = {Down(50, 50), Down(2, 2), Down(5, 5, 4.0f)};
	CHitTestContext context(nullptr, 3, rays, nullptr, HITTEST_FIRST_HIT_ONLY);
	CPartObject object(3);
	context.AddRayEnvironmentHits(&m_Environment, &object);
	ASSERT_EQ(context.GetHitCount(), 1);
	EXPECT_EQ(context.GetHits()[0].m_nSubId, 10u);
	// Ray 0 misses, ray 1 hits at 0.5 and ends the search, so ray 2 with its 0.2 is never
	// considered. The order of the rays therefore matters in this mode.
	EXPECT_NEAR(context.GetHits()[0].m_flDistance, 0.5f, 1e-5f);
	ExpectVectorNear(context.GetHits()[0].m_vPosition, Vector(2, 2, 0), "position");
	EXPECT_EQ(context.GetHits()[0].m_nPart, 3);

	// Without the flag the same rays report the nearer fraction.
	CHitTestContext all(nullptr, 3, rays, nullptr, 0);
	all.AddRayEnvironmentHits(&m_Environment, &object);
	ASSERT_EQ(all.GetHitCount(), 1);
	EXPECT_NEAR(all.GetHits()[0].m_flDistance, 0.2f, 1e-5f);
}

TEST_F(HitTestEnvironment, ASingleRayReportsOneHitAndMissesReportNone)
{
	// A length of 30 takes the ray from z = 10 down to z = -20, through the squares of owners 10
	// and 20, and still only the nearer one is reported.
	CHitTestContext one(nullptr, Down(2, 2, 10.0f, 30.0f), 0);
	one.AddRayEnvironmentHits(&m_Environment, nullptr);
	ASSERT_EQ(one.GetHitCount(), 1);
	EXPECT_EQ(one.GetHits()[0].m_nSubId, 10u);
	// Without an object there is nobody to ask for a part, so the part is 0.
	EXPECT_EQ(one.GetHits()[0].m_nPart, 0);
	EXPECT_EQ(one.GetHits()[0].m_pObject, nullptr);

	CHitTestContext miss(nullptr, Down(50, 50), 0);
	miss.AddRayEnvironmentHits(&m_Environment, nullptr);
	EXPECT_EQ(miss.GetHitCount(), 0);

	CHitTestContext noEnvironment(nullptr, Down(2, 2), 0);
	// A missing environment, like a query without rays below, adds nothing and is not an error.
	noEnvironment.AddRayEnvironmentHits(nullptr, nullptr);
	EXPECT_EQ(noEnvironment.GetHitCount(), 0);
	CHitTestContext noRays;
	noRays.AddRayEnvironmentHits(&m_Environment, nullptr);
	EXPECT_EQ(noRays.GetHitCount(), 0);
}

TEST_F(HitTestEnvironment, TheStartOffsetMovesWhereTheTraceBegins)
{
	SweptRay ray = Down(50, 50);
	// The trace begins at (50 - 48, 50 - 48) = (2, 2), above the square, whereas the ray's own
	// start would miss it. The box pre-test does not use this offset.
	ray.m_StartOffset = Vector(-48, -48, 0);
	CHitTestContext context(nullptr, ray, 0);
	context.AddRayEnvironmentHits(&m_Environment, nullptr);
	ASSERT_EQ(context.GetHitCount(), 1);
	ExpectVectorNear(context.GetHits()[0].m_vPosition, Vector(2, 2, 0), "offset start");
}

TEST_F(HitTestEnvironment, CullModeFollowsTheFlags)
{
	// From below, the squares face away from the ray.
	const SweptRay up = Ray(Vector(2, 2, -10), Vector(0, 0, 20));
	struct Case_t
	{
		uint32 m_nFlags;
		int m_nCull;
		bool m_bHitsFromBelow;
	};
	const Case_t cases[] = {
		{0, RAYTRACE_CULL_BACK_FACING, false},
		{HITTEST_NO_BACKFACE_CULLING, RAYTRACE_CULL_NONE, true},
		{HITTEST_NO_BACKFACE_CULLING | HITTEST_REVERSED_WINDING, RAYTRACE_CULL_NONE, true},
		{HITTEST_REVERSED_WINDING, RAYTRACE_CULL_FRONT_FACING, true},
	};
	for (const Case_t& c : cases)
	{
		CHitTestContext context(nullptr, up, c.m_nFlags);
		// Switching culling off wins over reversed winding: with both flags set the mode is still
		// none. Reversed winding alone culls the front faces, so the squares can be hit from
		// below.
		EXPECT_EQ(context.GetEnvironmentCullMode(), c.m_nCull) << c.m_nFlags;
		context.AddRayEnvironmentHits(&m_Environment, nullptr);
		EXPECT_EQ(context.GetHitCount(), c.m_bHitsFromBelow ? 1 : 0) << c.m_nFlags;
	}
}

TEST_F(HitTestEnvironment, TraceCountsOwnersUpToTheMaximum)
{
	const SweptRay rays[] = {Down(25, 5), Down(2, 2), Down(3, 3), Down(50, 50)};
	// The results may be null when only the number of owners is wanted. The rays hit owners 30, 10
	// and 10 again and then nothing, which makes two distinct owners.
	EXPECT_EQ(TraceRaysAgainstEnvironment(&m_Environment, rays, 4, RAYTRACE_CULL_BACK_FACING, nullptr, 4), 2);
	// The maximum limits the number of owners reported, so the second owner is left out.
	EXPECT_EQ(TraceRaysAgainstEnvironment(&m_Environment, rays, 4, RAYTRACE_CULL_BACK_FACING, nullptr, 1), 1);
	HitTestTraceResult_t results[4];
	ASSERT_EQ(TraceRaysAgainstEnvironment(&m_Environment, rays, 4, RAYTRACE_CULL_BACK_FACING, results, 4), 2);
	// Results stand in the order in which the rays first met each owner, so 30 comes before 10.
	EXPECT_EQ(results[0].m_nOwnerId, 30);
	EXPECT_EQ(results[1].m_nOwnerId, 10);
	// A null environment, null rays and a ray count of zero each give 0.
	EXPECT_EQ(TraceRaysAgainstEnvironment(nullptr, rays, 4, 0, results, 4), 0);
	EXPECT_EQ(TraceRaysAgainstEnvironment(&m_Environment, nullptr, 4, 0, results, 4), 0);
	EXPECT_EQ(TraceRaysAgainstEnvironment(&m_Environment, rays, 0, 0, results, 4), 0);
}
} // namespace
