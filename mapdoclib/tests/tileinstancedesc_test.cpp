// Tile instance descriptions as flat int lists: node lists and name choices read and written, the checks that keep
// a bad block from reading past the ints given, the two comparisons, and the instance colour of a tint.
#include <mapdoclib/tiles/tileinstanceset.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A template, since it is applied to both a node's m_IdPath and a choice's m_NamePath; as a
// std::vector, a path is compared whole, length included, in one EXPECT_EQ.
template <class TPath>
std::vector<int32> TileDescIds(const TPath& path)
{
	std::vector<int32> ids;
	for (int32 i = 0; i < path.Count(); ++i)
		ids.push_back(path[i]);
	return ids;
}

// The flat form gives each record as its target node id, its path ids and a closing -1, so -1
// can't serve as an id in a path.
std::vector<int32> TileDescFlatNodes(const TileInstanceDesc_t& desc)
{
	CUtlVector<int32> ints;
	desc.WriteNodeList(&ints);
	return std::vector<int32>(ints.begin(), ints.end());
}

// The flat form starts with the number of choices; each block is then a path length, the chosen
// name token and that many path ints.
std::vector<int32> TileDescFlatChoices(const TileInstanceDesc_t& desc)
{
	CUtlVector<int32> ints;
	desc.WriteNameChoices(&ints);
	return std::vector<int32>(ints.begin(), ints.end());
}
} // namespace

TEST(TileInstanceDesc, NodeListsReadBackToTheSameRecords)
{
	// Root, [A], [A, B]: the flat form of three records.
	const std::vector<int32> flat = {10, -1, 21, 11, -1, 31, 11, 22, -1};
	TileInstanceDesc_t desc;
	desc.ReadNodeList(flat.data(), static_cast<int32>(flat.size()));
	ASSERT_EQ(desc.m_Nodes.Count(), 3);
	EXPECT_EQ(desc.m_Nodes[0].m_nTargetNodeId, 10);
	EXPECT_TRUE(desc.m_Nodes[0].m_IdPath.IsEmpty());
	EXPECT_EQ(desc.m_Nodes[1].m_nTargetNodeId, 21);
	EXPECT_EQ(TileDescIds(desc.m_Nodes[1].m_IdPath), (std::vector<int32>{11}));
	EXPECT_EQ(TileDescIds(desc.m_Nodes[2].m_IdPath), (std::vector<int32>{11, 22}));
	EXPECT_EQ(TileDescFlatNodes(desc), flat);

	// Reading appends; empty runs are skipped.
	const std::vector<int32> more = {-1, -1, 40, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1};
	// The two leading -1s close runs with no target and add no record; 40 with its nine path ids
	// adds one, so the count goes from 3 to 4.
	desc.ReadNodeList(more.data(), static_cast<int32>(more.size()));
	ASSERT_EQ(desc.m_Nodes.Count(), 4);
	EXPECT_EQ(TileDescIds(desc.m_Nodes[3].m_IdPath), (std::vector<int32>{1, 2, 3, 4, 5, 6, 7, 8, 9}))
		<< "paths longer than the inline seven";
}

TEST(TileInstanceDesc, NameChoicesReadOnlyWhatTheIntsHold)
{
	struct Case_t
	{
		const char* m_pszWhat;
		std::vector<int32> m_Ints;
		bool m_bApply;
		// -1 stands for a read that must leave the earlier list untouched; 0 means the list must
		// end up empty.
		int32 m_nExpectedChoices;
	};
	// Whole blocks before the damage are kept. In {2, 1, 77, 5, 1000000, 88} the first block fits,
	// but the second claims 1000000 path ints with none left after its token, so one choice
	// remains. The last case uses the largest int32, which would overflow if a bounds check added
	// it to a read position.
	const Case_t cases[] = {
		{"two whole choices", {2, 1, 77, 5, 2, 88, 5, 6}, true, 2},
		{"not applied", {2, 1, 77, 5, 2, 88, 5, 6}, false, -1},
		{"count larger than the blocks", {9, 1, 77, 5}, true, 1},
		{"path length past the end", {2, 1, 77, 5, 1000000, 88}, true, 1},
		{"negative path length", {1, -3, 77}, true, 0},
		{"block header cut off", {2, 1, 77, 5, 1}, true, 1},
		{"negative count", {-5, 1, 2, 3}, true, 0},
		{"only the count", {3}, true, 0},
		{"huge count and length", {2147483647, 2147483647, 1}, true, 0},
	};
	for (const Case_t& c : cases)
	{
		TileInstanceDesc_t desc;
		// The earlier choice shows that an applied read replaces the list, where ReadNodeList
		// appends: even the cases that yield no choice must drop token 123.
		TileProxyNameChoice_t old;
		old.m_nChosenNameToken = 123;
		desc.m_NameChoices.AddToTail(old);
		desc.ReadNameChoices(c.m_Ints.data(), static_cast<int32>(c.m_Ints.size()), c.m_bApply);
		if (c.m_nExpectedChoices < 0)
		{
			ASSERT_EQ(desc.m_NameChoices.Count(), 1) << c.m_pszWhat;
			EXPECT_EQ(desc.m_NameChoices[0].m_nChosenNameToken, 123) << c.m_pszWhat;
			continue;
		}
		EXPECT_EQ(desc.m_NameChoices.Count(), c.m_nExpectedChoices) << c.m_pszWhat;
		// The cases that keep a choice all begin with the block 1, 77, 5, so one expectation
		// serves them.
		if (c.m_nExpectedChoices >= 1)
		{
			EXPECT_EQ(desc.m_NameChoices[0].m_nChosenNameToken, 77) << c.m_pszWhat;
			EXPECT_EQ(TileDescIds(desc.m_NameChoices[0].m_NamePath), (std::vector<int32>{5})) << c.m_pszWhat;
		}
	}

	TileInstanceDesc_t desc;
	const std::vector<int32> whole = {2, 1, 77, 5, 2, 88, 5, 6};
	desc.ReadNameChoices(whole.data(), static_cast<int32>(whole.size()), true);
	EXPECT_EQ(TileDescFlatChoices(desc), whole);
	EXPECT_EQ(TileDescIds(desc.m_NameChoices[1].m_NamePath), (std::vector<int32>{5, 6}));
}

TEST(TileInstanceDesc, ComparisonsTellPlacementsFromContent)
{
	TileInstanceDesc_t a;
	const std::vector<int32> flat = {10, -1, 21, 11, -1};
	a.ReadNodeList(flat.data(), static_cast<int32>(flat.size()));
	TileInstanceDesc_t b = a;
	EXPECT_TRUE(a.IsEqual(b));

	b.m_Nodes[1].m_vOrigin.x = 4.0f;
	b.m_Nodes[1].m_bOrientUp = true;
	EXPECT_FALSE(a.IsEqual(b));
	EXPECT_TRUE(a.IsEqualIgnoringPlacement(b)) << "placements and flags are skipped";

	// Each pass alters one field of a fresh copy, so a failure points at a single field; even a
	// default-constructed choice counts as content.
	for (int32 change = 0; change < 4; ++change)
	{
		TileInstanceDesc_t c = a;
		switch (change)
		{
		case 0: c.m_bHidden = true; break;
		case 1: c.m_nTileSetMapIndex = 2; break;
		case 2: c.m_Nodes[1].m_nTargetNodeId = 99; break;
		case 3: c.m_NameChoices.AddToTail(TileProxyNameChoice_t{}); break;
		}
		EXPECT_FALSE(a.IsEqualIgnoringPlacement(c)) << change;
	}
}

TEST(TileInstanceDesc, TintMultipliesTheOwnerColourRounded)
{
	struct Case_t
	{
		Color m_Owner;
		Color m_Tint;
		Color m_Expected;
	};
	// Alpha is multiplied like the other channels. In the last row 200 * 200 / 255 + 0.5 = 157.36
	// gives 157, where plain truncation would give 156.
	const Case_t cases[] = {
		{Color(255, 100, 0, 255), Color(128, 255, 255, 255), Color(128, 100, 0, 255)},
		{Color(255, 255, 255, 255), Color(255, 255, 255, 255), Color(255, 255, 255, 255)},
		{Color(1, 2, 3, 4), Color(0, 0, 0, 0), Color(0, 0, 0, 0)},
		// 128 * 1 / 255 + 0.5 = 1.00...: rounds to 1; 127 * 1 / 255 + 0.5 < 1: 0.
		{Color(1, 1, 200, 255), Color(128, 127, 200, 255), Color(1, 0, 157, 255)},
	};
	for (const Case_t& c : cases)
	{
		const Color got = MultiplyTileTint(c.m_Owner, c.m_Tint);
		EXPECT_EQ(got.r(), c.m_Expected.r());
		EXPECT_EQ(got.g(), c.m_Expected.g());
		EXPECT_EQ(got.b(), c.m_Expected.b());
		EXPECT_EQ(got.a(), c.m_Expected.a());
	}
	// SetContext is not called, so there is no owner colour to multiply by, and the tint's alpha
	// of 4 must come through as well.
	CTileInstanceSet set;
	set.SetTint(Color(1, 2, 3, 4));
	const Color alone = set.ComputeInstanceColor();
	EXPECT_EQ(alone.r(), 1) << "without an owner the tint itself";
	EXPECT_EQ(alone.a(), 4);
}
