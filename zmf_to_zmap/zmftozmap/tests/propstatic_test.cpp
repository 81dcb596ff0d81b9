// prop_static blocks: the shadow, skin, fade and baking keys of the brix game, the settings lists, and the keys
// every game gets.
#include "../propconversion.h"

#include "entitytestsupport.h"
#include "zmftozmaptestsupport.h"

#include <string>

namespace
{
// Converts one prop_static body with a fresh converter (the lists are read once per converter and map).
std::string PropStaticConverted(const std::string& body, const char* key, KeyValues** keep = nullptr)
{
	CZMFtoZMAP conv;
	KeyValues* block = ZmfEntityBlock("\"classname\" \"prop_static\" " + body);
	ConvertStaticProp(conv, block);
	std::string value = ZmfEntityKey(block, key);
	// The value is copied into a std::string before the block can go away. With keep set, the
	// block passes to the caller, who must call deleteThis on it; otherwise it is freed here.
	if (keep)
		*keep = block;
	else
		block->deleteThis();
	return value;
}
} // namespace

// In these rows a mingpulevel of 1 or 2 counts as disableshadows 1 and also sets
// disableinlowquality. The mode then follows from the two shadow flags: neither gives 0, both give
// 1, disableshadows alone gives 2, disableshadowdepth alone gives 3. So depth 1 with mingpulevel 1
// moves from 3 to 1.
TEST_F(ZmfConverterTest, PropStaticShadowModesFollowTheOldShadowAndQualityKeys)
{
	struct PropShadowCase_t
	{
		const char* m_pBody;
		const char* m_pMode;
		// "<absent>" stands for a key the block does not have, which differs from a key with an
		// empty value.
		const char* m_pLowQuality;
	};
	const PropShadowCase_t cases[] = {
		{"", "0", "<absent>"},
		{"\"disableshadows\" \"1\" \"disableshadowdepth\" \"0\"", "2", "<absent>"},
		{"\"disableshadows\" \"1\" \"disableshadowdepth\" \"1\"", "1", "<absent>"},
		{"\"disableshadows\" \"0\" \"disableshadowdepth\" \"1\"", "3", "<absent>"},
		{"\"mingpulevel\" \"1\"", "2", "1"},
		{"\"disableshadows\" \"0\" \"disableshadowdepth\" \"1\" \"mingpulevel\" \"1\"", "1", "1"},
		{"\"disableshadows\" \"1\" \"mingpulevel\" \"2\"", "2", "1"},
		{"\"disableshadows\" \"1\" \"disableshadowdepth\" \"1\" \"mingpulevel\" \"1\"", "1", "1"},
	};
	for (const PropShadowCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pBody);
		KeyValues* block = nullptr;
		// The old flag and the new mode share the key disableshadows, so the conversion must read
		// it before overwriting it. This call also fills block, which the checks below read.
		EXPECT_EQ(PropStaticConverted(c.m_pBody, "disableshadows", &block), c.m_pMode);
		EXPECT_EQ(ZmfEntityKey(block, "disableinlowquality"), c.m_pLowQuality);
		EXPECT_EQ(ZmfEntityKey(block, "fademindist"), "-1");
		EXPECT_EQ(ZmfEntityKey(block, "fademaxdist"), "0");
		// No row sets lightingorigin, so the empty value shows that the conversion adds the key
		// itself.
		EXPECT_EQ(ZmfEntityKey(block, "lightingorigin"), "");
		block->deleteThis();
	}
}

TEST_F(ZmfConverterTest, PropStaticSkinIsDefaultUpToZeroAndPrintedWholeAbove)
{
	// The skin is compared as a number: -3 and 0 both become the word "default", just like a
	// missing key, while 7 is written back as digits.
	const std::pair<const char*, const char*> cases[] = {
		{"", "default"}, {"\"skin\" \"0\"", "default"}, {"\"skin\" \"-3\"", "default"}, {"\"skin\" \"7\"", "7"},
		// A skin of three digits keeps all of them.
		{"\"skin\" \"123\"", "123"}, {"\"skin\" \"100000\"", "100000"},
	};
	for (const auto& [body, skin] : cases)
	{
		SCOPED_TRACE(body);
		EXPECT_EQ(PropStaticConverted(body, "skin"), skin);
	}
}

TEST_F(ZmfConverterTest, PropStaticListsSetBakingAndDetailGeometryByModel)
{
	// Both lists must be on disk before the first conversion. An entry is matched without regard
	// to case against the start of the path after "models/", so "props_town/Lamp" covers
	// models/props_town/lamp01.zmdl. Blanks before an entry do not count.
	m_pTree->Write("q2/game/newmod/import_scripts/quarn1import_map_disablebakedlightinglist.txt",
		"// props that light themselves\nprops_town/Lamp\n");
	m_pTree->Write("q2/game/newmod/import_scripts/quarn1import_map_detailproplist.txt", "  rocks/pebble\n");
	const std::string lamp = "\"model\" \"models/props_town/lamp01.zmdl\"";
	const std::string pebble = "\"model\" \"models/rocks/pebble_a.zmdl\"";
	// Each check converts a new block. The crossed checks show that the lists act separately: a
	// model on one does not get the other's key.
	EXPECT_EQ(PropStaticConverted(lamp, "bakelighting"), "0");
	EXPECT_EQ(PropStaticConverted(lamp, "detailgeometry"), "<absent>");
	EXPECT_EQ(PropStaticConverted(pebble, "bakelighting"), "<absent>");
	EXPECT_EQ(PropStaticConverted(pebble, "detailgeometry"), "1");
}

TEST_F(ZmfConverterTest, PropStaticOfAnotherGameOnlyMarksShadowlessPropsAsDetail)
{
	m_pTree->Write("q2/game/newmod/import_scripts/quarn1import_map_detailproplist.txt", "rocks\n");
	// The game must be chosen before the conversion. The list stays on disk, so the last check can
	// show that it has no effect here.
	UseOldMod("valley");
	KeyValues* block = nullptr;
	// Detail geometry comes from disableshadows 1 here, not from the listed model; the same model
	// with disableshadows 0 gets no key.
	EXPECT_EQ(PropStaticConverted("\"disableshadows\" \"1\" \"skin\" \"0\" \"model\" \"models/rocks/a.zmdl\"",
				  "detailgeometry", &block),
		"1");
	// None of the brix keys: the old ones stay as they were.
	EXPECT_EQ(ZmfEntityKey(block, "disableshadows"), "1");
	EXPECT_EQ(ZmfEntityKey(block, "skin"), "0");
	EXPECT_EQ(ZmfEntityKey(block, "fademindist"), "<absent>");
	EXPECT_EQ(ZmfEntityKey(block, "lightingorigin"), "");
	block->deleteThis();
	// The lists are the brix game's: a listed model of another game is no detail geometry.
	EXPECT_EQ(PropStaticConverted("\"disableshadows\" \"0\" \"model\" \"models/rocks/a.zmdl\"", "detailgeometry"),
		"<absent>");
}

TEST_F(ZmfConverterTest, PropStaticWithTheMissingBoardwalkModelChangesClass)
{
	// The model is matched without regard to case. The second path, in the same folder with a
	// similar name, keeps its class, so neither the folder nor the word boardwalk is enough.
	EXPECT_EQ(PropStaticConverted("\"model\" \"models/Props_Swamp/Boardwalk_Chunk02.zmdl\"", "classname"),
		"prop_static_missing_model");
	EXPECT_EQ(PropStaticConverted("\"model\" \"models/props_swamp/boardwalk.zmdl\"", "classname"), "prop_static");
}

TEST_F(ZmfConverterTest, PropsAreConvertedByTheEntityWalk)
{
	CZMFtoZMAP conv;
	ZmfEntityWalkState_t state;
	KeyValues* block = ZmfEntityBlock("\"classname\" \"prop_static\" \"model\" \"models/Props/Crate.mdl\" "
									  "\"disableshadows\" \"1\" \"skin\" \"7\"");
	// One call does the general rewriting, which lowers the path and swaps .mdl for .zmdl, and the
	// prop_static step, seen in the shadow mode 2.
	conv.ConvertEntityBlock(block, state, false);
	EXPECT_EQ(ZmfEntityKey(block, "model"), "models/props/crate.zmdl");
	EXPECT_EQ(ZmfEntityKey(block, "disableshadows"), "2");
	EXPECT_EQ(ZmfEntityKey(block, "skin"), "7");
	block->deleteThis();
	KeyValues* physics = ZmfEntityBlock("\"classname\" \"prop_physics_clientside\" \"model\" \"models/a.mdl\"");
	// The same converter and walk state serve a second entity. The client-side class becomes plain
	// prop_physics, and the difference lives on in the clientSideEntity key.
	conv.ConvertEntityBlock(physics, state, false);
	EXPECT_EQ(ZmfEntityKey(physics, "classname"), "prop_physics");
	EXPECT_EQ(ZmfEntityKey(physics, "clientSideEntity"), "1");
	physics->deleteThis();
}
