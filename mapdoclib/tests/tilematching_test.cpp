// Tile matching and choice: the rotation table, agreement of stored and asked values, the candidate searches of a
// tile set, variation ids, and the choosers in each pick mode.
#include "tiletestsupport.h"

#include <plinth0/uniformrandomstream.h>

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
class TileMatchingTest : public TileFixtureTest
{
protected:
	void SetUp() override
	{
		TileFixtureTest::SetUp();
		NewDocument();
	}
	// A tile set with one corner property "c" (values a, b, c, d) and one whole-tile property "kind" (x, y).
	CMapTileSet* AddCornerSet()
	{
		auto* set = static_cast<CMapTileSet*>(tiletest::MakeFixtureNode(m_pDoc.get(), "CMapTileSet", "corners", nullptr));
		static const char* const s_Letters[] = {"a", "b", "c", "d"};
		static const char* const s_Kinds[] = {"x", "y"};
		tiletest::AddFixtureProperty(set, "c", s_Letters, 4, TILE_COMPONENT_BIT_CORNERS, TILE_PROPERTY_TARGET_TILE);
		tiletest::AddFixtureProperty(set, "kind", s_Kinds, 2, TILE_COMPONENT_BIT_TILE, TILE_PROPERTY_TARGET_TILE);
		return set;
	}
	CMapTile* AddCornerTile(CMapTileSet* set, const char* name, const char* c0, const char* c1, const char* c2,
		const char* c3)
	{
		auto* tile = static_cast<CMapTile*>(tiletest::MakeFixtureNode(m_pDoc.get(), "CMapTile", name, set));
		const char* const values[TILE_COMPONENT_COUNT] = {nullptr, c0, c1, c2, c3};
		tiletest::SetFixtureValues(tile, "c", values);
		return tile;
	}
	static TilePropertyQuery_t CornerQuery(const char* c0, const char* c1, const char* c2, const char* c3)
	{
		TilePropertyQuery_t query;
		query.m_pszName = "c";
		const char* const values[TILE_COMPONENT_COUNT] = {"", c0, c1, c2, c3, "", "", "", ""};
		for (int i = 0; i < TILE_COMPONENT_COUNT; ++i)
			query.m_pszValues[i] = values[i];
		query.m_nComponentTypeFlags = TILE_COMPONENT_BIT_CORNERS;
		query.m_nTargetTypeFlags = TILE_PROPERTY_TARGET_TILE;
		return query;
	}
};

// The shape of a chooser case over three candidates.
TileCandidate_t TileMatchingCandidate(CMapTile* tile, int rotation)
{
	return TileCandidate_t{tile, rotation, false};
}

TEST(TileMatchingRotation, TableFollowsTheCornerAndEdgeRules)
{
	for (int r = 0; r < 4; ++r)
	{
		EXPECT_EQ(GetRotatedTileComponent(TILE_COMPONENT_TILE, r, false), TILE_COMPONENT_TILE);
		EXPECT_EQ(GetRotatedTileComponent(TILE_COMPONENT_TILE, r, true), TILE_COMPONENT_TILE);
		for (int k = 0; k < 4; ++k)
		{
			const int cornerPlain = ((k - r) % 4 + 4) % 4;
			const int cornerMirror = ((1 - k + r) % 4 + 4) % 4;
			const int edgePlain = ((k - r) % 4 + 4) % 4;
			const int edgeMirror = ((r - k) % 4 + 4) % 4;
			EXPECT_EQ(GetRotatedTileComponent(TILE_COMPONENT_CORNER0 + k, r, false), TILE_COMPONENT_CORNER0 + cornerPlain);
			EXPECT_EQ(GetRotatedTileComponent(TILE_COMPONENT_CORNER0 + k, r, true), TILE_COMPONENT_CORNER0 + cornerMirror);
			EXPECT_EQ(GetRotatedTileComponent(TILE_COMPONENT_EDGE0 + k, r, false), TILE_COMPONENT_EDGE0 + edgePlain);
			EXPECT_EQ(GetRotatedTileComponent(TILE_COMPONENT_EDGE0 + k, r, true), TILE_COMPONENT_EDGE0 + edgeMirror);
		}
	}
	// Rotations outside 0-3 (taken as unsigned) and unknown components have no entry.
	EXPECT_EQ(GetRotatedTileComponent(TILE_COMPONENT_CORNER0, 4, false), -1);
	EXPECT_EQ(GetRotatedTileComponent(TILE_COMPONENT_CORNER0, -1, false), -1);
	EXPECT_EQ(GetRotatedTileComponent(9, 0, false), -1);
}

TEST(TileMatchingAgreement, StoredAgainstAskedValues)
{
	struct Case
	{
		const char* m_pszTile;
		const char* m_pszAsked;
		bool m_bAgrees;
	};
	const Case cases[] = {
		{"a", "A", true},
		{"a", "b", false},
		{"~x", "X", false},
		{"~x", "y", true},
		{"~x", "*anything", true},
		{"*", "z", true},
		{"*any", "", true},
		{"a", "*", true},
		{"", "z", true},
		{nullptr, "z", true},
		{"a", nullptr, false},
		{"~a", nullptr, true},
	};
	for (const Case& c : cases)
		EXPECT_EQ(TileValueAgrees(c.m_pszTile, c.m_pszAsked), c.m_bAgrees)
			<< (c.m_pszTile ? c.m_pszTile : "null") << " / " << (c.m_pszAsked ? c.m_pszAsked : "null");
}

TEST_F(TileMatchingTest, CornersTurnedByOneMatchOnlyAtRotationOne)
{
	CMapTileSet* set = AddCornerSet();
	CMapTile* tile = AddCornerTile(set, "abcd", "a", "b", "c", "d");
	const TilePropertyQuery_t query = CornerQuery("d", "a", "b", "c");
	CUtlVector<TileCandidate_t> out;
	set->FindMatchingTiles(&query, 1, false, &out);
	ASSERT_EQ(out.Count(), 1);
	EXPECT_EQ(out[0].m_pTile, tile);
	EXPECT_EQ(out[0].m_nRotation, 1);
	EXPECT_FALSE(out[0].m_bMirrored);

	// The same configuration mirrored: corner k shows the tile's corner (1 - k + r), so d a b c fits at none.
	out.RemoveAll();
	set->FindMatchingTiles(&query, 1, true, &out);
	EXPECT_EQ(out.Count(), 0);
	// b a d c is a b c d mirrored at rotation 0.
	const TilePropertyQuery_t mirrored = CornerQuery("b", "a", "d", "c");
	set->FindCandidatesForQueries(&mirrored, 1, 1, &out);
	ASSERT_EQ(out.Count(), 1);
	EXPECT_EQ(out[0].m_nRotation, 0);
	EXPECT_TRUE(out[0].m_bMirrored);
	// Mirror mode 0 leaves the mirrored search out.
	set->FindCandidatesForQueries(&mirrored, 1, 0, &out);
	EXPECT_EQ(out.Count(), 0);
}

TEST_F(TileMatchingTest, AWildcardTileFitsEveryRotationAsOneCandidate)
{
	CMapTileSet* set = AddCornerSet();
	CMapTile* any = AddCornerTile(set, "any", "*", "*", "*", "*");
	// A tile with two equal opposite pairs fits at two rotations and is listed once per rotation.
	CMapTile* pairs = AddCornerTile(set, "pairs", "a", "b", "a", "b");
	const TilePropertyQuery_t query = CornerQuery("b", "a", "b", "a");
	CUtlVector<TileCandidate_t> out;
	set->FindMatchingTiles(&query, 1, false, &out);
	ASSERT_EQ(out.Count(), 3);
	EXPECT_EQ(out[0].m_pTile, any);
	EXPECT_EQ(out[0].m_nRotation, kTileRotationAny);
	EXPECT_EQ(out[1].m_pTile, pairs);
	EXPECT_EQ(out[1].m_nRotation, 1);
	EXPECT_EQ(out[2].m_pTile, pairs);
	EXPECT_EQ(out[2].m_nRotation, 3);
}

TEST_F(TileMatchingTest, ConfigurationsSkipForeignQueriesAndFailOutsideATileSet)
{
	CMapTileSet* set = AddCornerSet();
	CMapTile* tile = AddCornerTile(set, "abcd", "a", "b", "c", "d");
	TileFaceConfiguration_t configuration;
	EXPECT_TRUE(tile->MatchesConfiguration(configuration));
	configuration.m_Queries.AddToTail(CornerQuery("d", "d", "d", "d"));
	EXPECT_FALSE(tile->MatchesConfiguration(configuration));
	// A query meant for proxies' requirements only is ignored by tiles.
	configuration.m_Queries[0].m_nTargetTypeFlags = TILE_PROPERTY_TARGET_REQUIREMENTS;
	EXPECT_TRUE(tile->MatchesConfiguration(configuration));
	// A rotation outside 0-3 fails the property test.
	const TilePropertyQuery_t query = CornerQuery("a", "b", "c", "d");
	EXPECT_TRUE(tile->MatchesProperty(0, false, "c", query.m_nComponentTypeFlags, query.m_pszValues));
	EXPECT_FALSE(tile->MatchesProperty(4, false, "c", query.m_nComponentTypeFlags, query.m_pszValues));
	EXPECT_FALSE(tile->MatchesProperty(0, false, "missing", query.m_nComponentTypeFlags, query.m_pszValues));

	// Outside a set a tile has no vocabulary: a configuration naming a property fails.
	auto* loose = static_cast<CMapTile*>(tiletest::MakeFixtureNode(m_pDoc.get(), "CMapTile", "loose", nullptr));
	configuration.m_Queries[0] = query;
	EXPECT_EQ(loose->GetTileSet(), nullptr);
	EXPECT_FALSE(loose->MatchesConfiguration(configuration));
	EXPECT_TRUE(tile->MatchesConfiguration(configuration));
}

TEST_F(TileMatchingTest, TileValuesComparePlainTextAndHonourStoredWildcards)
{
	CMapTileSet* set = AddCornerSet();
	CMapTile* x = AddCornerTile(set, "x", "a", "a", "a", "a");
	x->GetPropertySet().SetValue("kind", TILE_COMPONENT_TILE, "x");
	CMapTile* notX = AddCornerTile(set, "notx", "a", "a", "a", "a");
	notX->GetPropertySet().SetValue("kind", TILE_COMPONENT_TILE, "~x");
	CMapTile* wild = AddCornerTile(set, "wild", "a", "a", "a", "a");
	wild->GetPropertySet().SetValue("kind", TILE_COMPONENT_TILE, "*");

	struct Case
	{
		const char* m_pszValue;
		std::vector<CMapTile*> m_Expected;
	};
	const Case cases[] = {
		{"x", {x, wild}},
		{"X", {x, wild}},
		{"y", {wild}},
		// The pair's "~x" is plain text: it names the stored value "~x", not "anything but x".
		{"~x", {notX, wild}},
	};
	for (const Case& c : cases)
	{
		CUtlVector<TilePropertyPair_t> pairs;
		pairs.AddToTail(TilePropertyPair_t("kind", c.m_pszValue));
		CUtlVector<CMapTile*> found;
		set->FindTileNodesByValues(pairs, &found);
		ASSERT_EQ(found.Count(), static_cast<int>(c.m_Expected.size())) << c.m_pszValue;
		for (int i = 0; i < found.Count(); ++i)
			EXPECT_EQ(found[i], c.m_Expected[i]) << c.m_pszValue;
	}
	CUtlVector<TilePropertyPair_t> unknown;
	unknown.AddToTail(TilePropertyPair_t("missing", "x"));
	EXPECT_FALSE(x->MatchesTileValues(unknown));
	EXPECT_TRUE(x->MatchesTileValues(CUtlVector<TilePropertyPair_t>()));
	const TilePropertyPair_t empty(nullptr, nullptr);
	EXPECT_TRUE(empty.m_Property.IsEmpty());
	EXPECT_TRUE(empty.m_Value.IsEmpty());
}

TEST_F(TileMatchingTest, AFixtureTilesOwnValuesFindItselfAtItsOwnRotation)
{
	CMapTileSet* set = AddFixtureTileSet();
	struct Case
	{
		const char* m_pszTile;
		std::vector<std::pair<std::string, int>> m_Expected;
	};
	const Case cases[] = {
		// Corners 0 0 128 128 fit only the ramp, unturned: the flat tile fails the raised corners, the path tile
		// the path values and the pool its water.
		{"ramp", {{"ramp", 0}}},
		// Height 0 everywhere, no path, dry: the flat tile at every rotation; the ramp's "*" tile value agrees but
		// its corners do not.
		{"flat", {{"flat", kTileRotationAny}}},
		// Dirt on edges 0 and 2 fits the path tile unturned and turned by a half.
		{"path", {{"path", 0}, {"path", 2}}},
	};
	for (const Case& c : cases)
	{
		CUtlVector<TileCandidate_t> out;
		set->FindCandidatesForQuerySet(&FixtureTile(set, c.m_pszTile)->GetPropertySet(), &out);
		std::vector<std::pair<std::string, int>> got;
		for (const TileCandidate_t& candidate : out)
			got.emplace_back(candidate.m_pTile->GetName(), candidate.m_nRotation);
		EXPECT_EQ(got, c.m_Expected) << c.m_pszTile;
	}
	CUtlVector<TileCandidate_t> none;
	none.AddToTail(TileCandidate_t{});
	set->FindCandidatesForQuerySet(nullptr, &none);
	EXPECT_EQ(none.Count(), 0);
}

TEST_F(TileMatchingTest, TilesByValuesReportIdsWeightsAndVariationIds)
{
	CMapTileSet* set = AddFixtureTileSet();
	CUtlVector<TilePropertyPair_t> pairs;
	pairs.AddToTail(TilePropertyPair_t("water", "wet"));
	CUtlVector<int32> ids, variations;
	CUtlVector<float> weights;
	set->FindTilesByValues(pairs, &ids, &weights, &variations);
	CMapTile* pool = FixtureTile(set, "pool");
	ASSERT_EQ(ids.Count(), 1);
	EXPECT_EQ(ids[0], pool->GetNodeID());
	EXPECT_FLOAT_EQ(weights[0], 1.0f);
	EXPECT_EQ(variations[0], pool->GetVariationId());

	pairs[0] = TilePropertyPair_t("water", "dry");
	set->FindTilesByValues(pairs, &ids);
	ASSERT_EQ(ids.Count(), 3);
	EXPECT_EQ(ids[1], FixtureTile(set, "ramp")->GetNodeID());
}

TEST_F(TileMatchingTest, VariationIdsCountUpAmongMatchingTiles)
{
	CMapTileSet* set = AddCornerSet();
	CMapTile* first = AddCornerTile(set, "first", "a", "a", "a", "a");
	// Values are set after the tile entered the set, so its id came from its empty values: 0, the first of all.
	EXPECT_EQ(first->GetVariationId(), 0);

	CMapTile* seven = static_cast<CMapTile*>(tiletest::MakeFixtureNode(m_pDoc.get(), "CMapTile", "seven", nullptr));
	seven->SetVariationId(7);
	set->AddChild(seven);
	EXPECT_EQ(seven->GetVariationId(), 7);

	CMapTile* fresh = static_cast<CMapTile*>(tiletest::MakeFixtureNode(m_pDoc.get(), "CMapTile", "fresh", nullptr));
	first->SetVariationId(0);
	seven->SetVariationId(3);
	set->AddChild(fresh);
	EXPECT_EQ(fresh->GetVariationId(), 4);

	// A largest id of 254 leaves the next tile unset.
	seven->SetVariationId(254);
	CMapTile* last = static_cast<CMapTile*>(tiletest::MakeFixtureNode(m_pDoc.get(), "CMapTile", "last", nullptr));
	set->AddChild(last);
	EXPECT_EQ(last->GetVariationId(), kTileVariationIdUnset);
}

TEST_F(TileMatchingTest, TheSetEnteringAWorldGivesItsUnsetTilesIds)
{
	CMapTileSet* set = AddCornerSet();
	CMapTile* tile = AddCornerTile(set, "abcd", "a", "b", "c", "d");
	tile->SetVariationId(255);
	set->OnAddedToWorld(m_pDoc->GetWorld());
	EXPECT_EQ(tile->GetVariationId(), 0);
}

TEST_F(TileMatchingTest, ChoosersInModesFirstNextAndPreviousAreExact)
{
	CMapTileSet* set = AddCornerSet();
	CMapTile* a = AddCornerTile(set, "a", "a", "a", "a", "a");
	CMapTile* b = AddCornerTile(set, "b", "b", "b", "b", "b");
	CMapTile* c = AddCornerTile(set, "c", "c", "c", "c", "c");
	const TileCandidate_t candidates[] = {TileMatchingCandidate(a, 0), TileMatchingCandidate(b, 2),
		TileMatchingCandidate(c, kTileRotationAny)};
	const TileCandidate_t none{};
	struct Case
	{
		const char* m_pszWhat;
		int m_nMode;
		TileCandidate_t m_Current;
		int m_nExpected;
	};
	const Case cases[] = {
		{"first", TILE_PICK_FIRST, TileMatchingCandidate(c, 1), 0},
		{"unknown mode", 9, TileMatchingCandidate(b, 2), 0},
		{"next after the last", TILE_PICK_NEXT, TileMatchingCandidate(c, 3), 0},
		{"next after the first", TILE_PICK_NEXT, TileMatchingCandidate(a, 0), 1},
		{"previous before the first", TILE_PICK_PREVIOUS, TileMatchingCandidate(a, 0), 2},
		{"previous before the last", TILE_PICK_PREVIOUS, TileMatchingCandidate(c, 0), 1},
		{"next, current absent", TILE_PICK_NEXT, none, 0},
		{"previous, current absent", TILE_PICK_PREVIOUS, none, 0},
		// b at another rotation is not the current one; c fits every rotation.
		{"next, current at another rotation", TILE_PICK_NEXT, TileMatchingCandidate(b, 1), 0},
		{"keep a current candidate", TILE_PICK_KEEP_CURRENT, TileMatchingCandidate(b, 2), 1},
	};
	for (const Case& t : cases)
	{
		EXPECT_EQ(ChooseTileCandidate(candidates, nullptr, 3, t.m_nMode, 1.0f, t.m_Current), t.m_nExpected)
			<< t.m_pszWhat;
	}
	EXPECT_EQ(ChooseTileCandidate(candidates, nullptr, 0, TILE_PICK_FIRST, 1.0f, none), -1);
	const TileCandidate_t chosen = ChooseTileByProbability(candidates, 3, TILE_PICK_NEXT, TileMatchingCandidate(a, 0));
	EXPECT_EQ(chosen.m_pTile, b);
	EXPECT_EQ(chosen.m_nRotation, 2);
	const TileCandidate_t empty = ChooseTileByProbability(candidates, 0, TILE_PICK_FIRST, none);
	EXPECT_EQ(empty.m_pTile, nullptr);
	EXPECT_EQ(empty.m_nRotation, -1);
	// By node id: the current one is named by its tile's id.
	EXPECT_EQ(ChooseTileByProbabilityAndId(candidates, 3, TILE_PICK_PREVIOUS, b->GetNodeID()).m_pTile, a);
	EXPECT_EQ(ChooseTileByProbabilityAndId(candidates, 3, TILE_PICK_KEEP_CURRENT, c->GetNodeID()).m_pTile, c);
}

TEST(TileMatchingPickIdIndex, ModesOverIds)
{
	const int32 ids[] = {10, 20, 30};
	struct Case
	{
		int m_nMode;
		int32 m_nCurrent;
		int m_nExpected;
	};
	const Case cases[] = {
		{TILE_PICK_FIRST, 30, 0},
		{TILE_PICK_KEEP_CURRENT, 20, 1},
		{TILE_PICK_NEXT, 30, 0},
		{TILE_PICK_NEXT, 10, 1},
		{TILE_PICK_PREVIOUS, 10, 2},
		{TILE_PICK_NEXT, 99, 0},
		{TILE_PICK_PREVIOUS, 99, 0},
	};
	for (const Case& c : cases)
		EXPECT_EQ(PickIdIndex(ids, nullptr, 3, c.m_nMode, 1.0f, c.m_nCurrent), c.m_nExpected)
			<< c.m_nMode << " " << c.m_nCurrent;
	EXPECT_EQ(PickIdIndex(ids, nullptr, 0, TILE_PICK_FIRST, 1.0f, 10), -1);
	// A chance below every roll chooses nothing in the random modes, even with candidates.
	EXPECT_EQ(PickIdIndex(ids, nullptr, 3, TILE_PICK_RANDOM_OTHER, -1.0f, 10), -1);
	EXPECT_EQ(PickIdIndex(ids, nullptr, 3, TILE_PICK_KEEP_CURRENT, -1.0f, 99), -1);
	// A single entry is taken even when it is the current one.
	EXPECT_EQ(PickIdIndex(ids, nullptr, 1, TILE_PICK_RANDOM_OTHER, 1.0f, 10), 0);
}

TEST(TileMatchingWeights, ZeroWeightsBeforeTheCurrentOneGiveTheFirstIndex)
{
	// Weights 0, 0, 5 with the current one at index 2: the total is 0, the draw is 0, and the first running sum
	// that reaches it is index 0's.
	const int32 ids[] = {1, 2, 3};
	const float weights[] = {0.0f, 0.0f, 5.0f};
	for (int seed = 1; seed <= 5; ++seed)
	{
		RandomSeed(seed);
		EXPECT_EQ(PickIdIndex(ids, weights, 3, TILE_PICK_RANDOM_OTHER, 1.0f, 3), 0) << seed;
	}
	// Without a current one the weight-5 entry is the only one a positive draw reaches.
	RandomSeed(11);
	for (int i = 0; i < 20; ++i)
	{
		const int chosen = PickIdIndex(ids, weights, 3, TILE_PICK_RANDOM_OTHER, 1.0f, 99);
		EXPECT_TRUE(chosen == 2 || chosen == 0) << chosen;
	}
}

TEST_F(TileMatchingTest, RandomModesNeverRepeatTheCurrentOneAndKeepItWhenAsked)
{
	CMapTileSet* set = AddCornerSet();
	CMapTile* tiles[4] = {AddCornerTile(set, "a", "a", "a", "a", "a"), AddCornerTile(set, "b", "b", "b", "b", "b"),
		AddCornerTile(set, "c", "c", "c", "c", "c"), AddCornerTile(set, "d", "d", "d", "d", "d")};
	tiles[3]->SetProbability(0.0f);
	TileCandidate_t candidates[4];
	for (int i = 0; i < 4; ++i)
		candidates[i] = TileMatchingCandidate(tiles[i], kTileRotationAny);

	RandomSeed(1234);
	for (const bool weighted : {false, true})
	{
		std::set<int> seen;
		for (int i = 0; i < 300; ++i)
		{
			const TileCandidate_t current = TileMatchingCandidate(tiles[1], 0);
			const TileCandidate_t chosen = weighted
				? ChooseTileByProbability(candidates, 4, TILE_PICK_RANDOM_OTHER, current)
				: candidates[ChooseTileCandidate(candidates, nullptr, 4, TILE_PICK_RANDOM_OTHER, 1.0f, current)];
			ASSERT_NE(chosen.m_pTile, nullptr);
			EXPECT_NE(chosen.m_pTile, tiles[1]) << weighted;
			for (int k = 0; k < 4; ++k)
				seen.insert(chosen.m_pTile == tiles[k] ? k : -1);
		}
		// Every other candidate comes up; the weight-0 one only without weights.
		EXPECT_EQ(seen.count(0), 1u) << weighted;
		EXPECT_EQ(seen.count(2), 1u) << weighted;
		EXPECT_EQ(seen.count(3), weighted ? 0u : 1u) << weighted;
	}

	RandomSeed(99);
	for (int i = 0; i < 50; ++i)
	{
		// Mode 2 keeps a current candidate and chooses among all when the current one is gone.
		EXPECT_EQ(ChooseTileByProbability(candidates, 4, TILE_PICK_KEEP_CURRENT, TileMatchingCandidate(tiles[2], 1))
					  .m_pTile,
			tiles[2]);
		const TileCandidate_t fresh = ChooseTileByProbability(candidates, 3, TILE_PICK_KEEP_CURRENT, TileCandidate_t{});
		EXPECT_TRUE(fresh.m_pTile == tiles[0] || fresh.m_pTile == tiles[1] || fresh.m_pTile == tiles[2]);
	}
}

TEST_F(TileMatchingTest, DamagedStoredWeightsWeighNothing)
{
	// A "probability" read from a file may be anything a float holds. Such a weight neither takes the choice nor
	// spoils it: the draw still lands on one of the healthy candidates.
	struct DamagedWeight_t
	{
		const char* m_pszName;
		float m_flWeight;
	};
	const DamagedWeight_t cases[] = {
		{"not a number", std::numeric_limits<float>::quiet_NaN()},
		{"negative", -5.0f},
		{"infinite", std::numeric_limits<float>::infinity()},
	};
	CMapTileSet* set = AddCornerSet();
	CMapTile* tiles[3] = {AddCornerTile(set, "a", "a", "a", "a", "a"), AddCornerTile(set, "b", "b", "b", "b", "b"),
		AddCornerTile(set, "c", "c", "c", "c", "c")};
	tiles[2]->SetProbability(2.0f);
	TileCandidate_t candidates[3];
	for (int i = 0; i < 3; ++i)
		candidates[i] = TileMatchingCandidate(tiles[i], kTileRotationAny);
	for (const DamagedWeight_t& damaged : cases)
	{
		// Stored as loaded, past the setter that keeps the panel's values at 0 or above.
		tiles[0]->SetValue<float>("probability", damaged.m_flWeight);
		RandomSeed(7);
		std::set<CMapTile*> seen;
		for (int i = 0; i < 200; ++i)
		{
			const TileCandidate_t chosen = ChooseTileByProbability(candidates, 3, TILE_PICK_RANDOM_OTHER, TileCandidate_t{});
			ASSERT_NE(chosen.m_pTile, nullptr) << damaged.m_pszName;
			seen.insert(chosen.m_pTile);
		}
		EXPECT_EQ(seen.count(tiles[0]), 0u) << damaged.m_pszName;
		EXPECT_EQ(seen.size(), 2u) << damaged.m_pszName;

		// The id chooser of proxies and tile meshes, with the current entry left out of the draw.
		const int32 ids[] = {10, 20, 30};
		const float weights[] = {1.0f, damaged.m_flWeight, 1.0f};
		for (int i = 0; i < 50; ++i)
			EXPECT_EQ(PickIdIndex(ids, weights, 3, TILE_PICK_RANDOM_OTHER, 1.0f, 10), 2) << damaged.m_pszName;
	}
}

TEST(TileMatchingChooser, LongCandidateListsTakeTheirWeights)
{
	// More candidates than the chooser's scratch weights: only the last has any weight.
	std::vector<TileCandidate_t> candidates(40);
	std::vector<int32> ids(40);
	std::vector<float> weights(40, 0.0f);
	weights[39] = 1.0f;
	for (int i = 0; i < 40; ++i)
		ids[i] = 100 + i;
	RandomSeed(5);
	for (int i = 0; i < 10; ++i)
	{
		const int chosen = PickIdIndex(ids.data(), weights.data(), 40, TILE_PICK_RANDOM_OTHER, 1.0f, -1);
		EXPECT_TRUE(chosen == 39 || chosen == 0) << chosen;
	}
	// Null tiles weigh nothing and are never current by id.
	EXPECT_EQ(ChooseTileByProbability(candidates.data(), 40, TILE_PICK_NEXT, TileCandidate_t{}).m_pTile, nullptr);
}
} // namespace
