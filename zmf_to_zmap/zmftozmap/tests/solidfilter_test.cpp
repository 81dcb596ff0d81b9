// Which sides of an old solid stay: tool materials, the compiled-map modes, entities, water, displacements, ladders
// and the brush exclusion list; and the reading of map import lists.
#include "zmftozmaptestsupport.h"

#include <zmftozmap/solidfilter.h>
#include <zmftozmap/solidsides.h>

#include <string>
#include <vector>

namespace
{
// Sides are told apart here by material alone. One record is added per name, in list order, so the
// indices a filter returns are positions in the braces of the call.
CUtlVector<SolidSide_t> SolidFilterSides(std::initializer_list<const char*> materials)
{
	CUtlVector<SolidSide_t> sides;
	for (const char* material : materials)
		sides[sides.AddToTail()].m_Material = material;
	return sides;
}

// Copies the kept indices into a std::vector so that EXPECT_EQ can compare them with a braced
// list. Pass solidKept only where the verdict on the whole solid matters.
std::vector<int> SolidFilterKept(const CUtlVector<SolidSide_t>& sides, bool displacement, const SolidSideFilter_t& f,
	bool* solidKept = nullptr)
{
	CUtlVector<int> kept;
	const bool result = SelectSolidSides(sides, displacement, f, kept);
	if (solidKept)
		*solidKept = result;
	return std::vector<int>(kept.begin(), kept.end());
}
} // namespace

TEST(SolidFilter, ModesEntitiesWaterAndDisplacementsDecideTheSides)
{
	// Sides: 0 nodraw, 1 clip, 2 an ordinary material, 3 skybox, 4 an upper-case tool name.
	const CUtlVector<SolidSide_t> sides =
		SolidFilterSides({"TOOLS/TOOLSNODRAW", "tools/toolsclip", "brick/wall01", "tools/toolsskybox", "TOOLS/TOOLSTRIGGER"});
	struct Case_t
	{
		const char* m_pName;
		int m_nMode;
		bool m_bInEntity, m_bWater, m_bDisplacement;
		std::vector<int> m_Kept;
	};
	// In the mode 1 world case nodraw (0) and skybox (3) go although they are tool materials, and
	// brick (2) goes because it is ordinary, leaving {1, 4}. A displacement brings 2 back but not
	// 0 or 3.
	const Case_t cases[] = {
		{"mode 0 keeps everything", 0, false, false, false, {0, 1, 2, 3, 4}},
		{"mode 1 world: only tool sides that are drawn", 1, false, false, false, {1, 4}},
		{"mode 1 in an entity: everything", 1, true, false, false, {0, 1, 2, 3, 4}},
		{"mode 1 water: everything", 1, false, true, false, {0, 1, 2, 3, 4}},
		{"mode 1 with a displacement: all but nodraw and skybox", 1, false, false, true, {1, 2, 4}},
		{"mode 2 world: as mode 1", 2, false, false, false, {1, 4}},
		{"mode 2 with a displacement", 2, false, false, true, {1, 2, 4}},
		{"mode 3 in an entity", 3, true, false, false, {0, 1, 2, 3, 4}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		SolidSideFilter_t filter;
		filter.m_nMapMode = c.m_nMode;
		filter.m_bInEntity = c.m_bInEntity;
		filter.m_bWaterSolid = c.m_bWater;
		// Starts as the opposite of the expected result, so the check passes only if the filter's
		// return value was really stored.
		bool solidKept = false;
		EXPECT_EQ(SolidFilterKept(sides, c.m_bDisplacement, filter, &solidKept), c.m_Kept);
		EXPECT_TRUE(solidKept);
	}
}

TEST(SolidFilter, HintDropsTheSolidAndAreaPortalSidesGo)
{
	SolidSideFilter_t filter;
	// Wherever the hint side is, the solid is gone.
	for (int at = 0; at < 6; ++at)
	{
		// Built anew on each pass, since the next line overwrites one side; a shared list would
		// gather hints from earlier passes.
		CUtlVector<SolidSide_t> sides = SolidFilterSides({"a", "b", "c", "d", "e", "f"});
		sides[at].m_Material = "Tools/ToolsHint";
		bool solidKept = true;
		EXPECT_TRUE(SolidFilterKept(sides, false, filter, &solidKept).empty()) << at;
		EXPECT_FALSE(solidKept) << at;
	}
	// Unlike a hint, an areaportal removes just its own side. The empty material at index 3 stays,
	// and the kept indices are not renumbered.
	const CUtlVector<SolidSide_t> portal = SolidFilterSides({"a", "tools/toolsareaportal", "c", ""});
	EXPECT_EQ(SolidFilterKept(portal, false, filter), (std::vector<int>{0, 2, 3}));
}

TEST(SolidFilter, TheExclusionListSkipsListedSidesExceptOnLadders)
{
	CUtlVector<CUtlString> list;
	list.AddToTail(CUtlString("brick/"));
	list.AddToTail(CUtlString("Decals"));
	SolidSideFilter_t filter;
	// The filter holds a pointer to the list, so the list has to outlive every call that uses the
	// filter.
	filter.m_pExclusionList = &list;
	const CUtlVector<SolidSide_t> sides = SolidFilterSides({"BRICK/wall01", "metal/floor", "decals/blood1", "brickwork"});
	// Entries match the start of a material, ignoring case: "brick/" takes BRICK/wall01 but leaves
	// "brickwork", which has no slash there, and "Decals" takes decals/blood1.
	EXPECT_EQ(SolidFilterKept(sides, false, filter), (std::vector<int>{1, 3}));

	// A ladder solid ignores the list; the mode tests still apply to its sides.
	const CUtlVector<SolidSide_t> ladder =
		SolidFilterSides({"BRICK/wall01", "tools/toolsinvisibleladder", "metal/floor", "tools/toolsnodraw"});
	EXPECT_TRUE(IsLadderSolid(ladder));
	EXPECT_FALSE(IsLadderSolid(sides));
	EXPECT_EQ(SolidFilterKept(ladder, false, filter), (std::vector<int>{0, 1, 2, 3}));
	filter.m_nMapMode = SOLID_MAP_MODE_USE_COMPILED;
	// Sides 0 and 2 are ordinary materials and 3 is nodraw, so only the invisible ladder side
	// passes in this mode.
	EXPECT_EQ(SolidFilterKept(ladder, false, filter), (std::vector<int>{1}));
}

using SolidFilterListTest = ZmfConverterTest;

TEST_F(SolidFilterListTest, ImportListsSkipCommentsBlanksAndLineEnds)
{
	m_pTree->Write("q2/game/newmod/import_scripts/solidfilter_list.txt",
		"// excluded brushes\r\n   brick/wall\r\n\r\n\t//another comment\nmetal/  \n" + std::string(1500, 'x') + "\nlast");
	CUtlVector<CUtlString> lines;
	ReadSolidImportList("import_scripts/solidfilter_list.txt", "GAME", lines);
	// Seven lines give four entries: two comments and one blank drop out, and "last" counts
	// without a line end.
	ASSERT_EQ(lines.Count(), 4);
	EXPECT_STREQ(lines[0].Get(), "brick/wall");
	// Only leading white space goes; the rest of the line is the entry.
	EXPECT_STREQ(lines[1].Get(), "metal/  ");
	// The 1500 characters are cut to 1023, and the other 477 do not turn into an entry of their
	// own, or "last" would not be at index 3.
	EXPECT_EQ(lines[2].Length(), 1023);
	EXPECT_STREQ(lines[3].Get(), "last");

	// The vector still holds four entries here, so a count of zero shows that a failed read also
	// empties it.
	ReadSolidImportList("import_scripts/solidfilter_missing.txt", "GAME", lines);
	EXPECT_EQ(lines.Count(), 0);
}
