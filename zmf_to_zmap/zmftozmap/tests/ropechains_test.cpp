// Rope chains: how move_ropes and keyframe_ropes link into chains, the node data each chain writes into its first
// block, and the path_particle_rope the node walk makes of it.
#include "entitytestsupport.h"
#include "zmftozmaptestsupport.h"

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/paths/mappath.h>
#include <mathlib/pathcurve.h>

#include <map>

namespace
{
// One rope entity of a test map: its class and keys.
struct RopeTestEntity_t
{
	// "move_rope" sends the block to StartRopeChain in Feed; any other class lands in the pending
	// keyframe list.
	const char* m_pClass;
	const char* m_pName;
	// Name of the block that follows this one. Feed writes the key even when this is "", so the
	// end of a rope is an empty "NextKey" rather than a missing one.
	const char* m_pNext;
	const char* m_pOrigin;
	const char* m_pWidth; // null: no "Width" key
};

// The fixture owns every block the tests make. The converter's chains and pending list hold bare
// pointers to the same blocks, so one block can sit in two chains and still be freed once.
class RopeChainTest : public ZmfConverterTest
{
protected:
	// Runs after the test body, when the body's local converter is already destroyed, so no chain
	// is left pointing at the blocks freed here.
	void TearDown() override
	{
		for (KeyValues* block : m_Blocks)
			block->deleteThis();
		m_Blocks.clear();
		ZmfConverterTest::TearDown();
	}

	// The entities as the entity conversion hands them over: move_ropes start chains, keyframes wait.
	void Feed(CZMFtoZMAP& converter, std::initializer_list<RopeTestEntity_t> entities)
	{
		// List order matters: it stands for the order of the entities in the map file, which
		// several tests turn round on purpose.
		for (const RopeTestEntity_t& e : entities)
		{
			std::string body = std::string("\"classname\" \"") + e.m_pClass + "\"\n\"TargetName\" \"" + e.m_pName +
							   "\"\n\"NextKey\" \"" + e.m_pNext + "\"\n\"origin\" \"" + e.m_pOrigin + "\"\n";
			// Leaving the key out, instead of writing an empty one, is what lets a test reach the
			// default scale of 1.
			if (e.m_pWidth)
				body += std::string("\"Width\" \"") + e.m_pWidth + "\"\n";
			KeyValues* block = ZmfEntityBlock(body);
			// The position in m_Blocks is the feed order across all Feed calls of a test, and
			// Block(i) relies on it: a second Feed after two entities starts at index 2.
			m_Blocks.push_back(block);
			if (std::string(e.m_pClass) == "move_rope")
				converter.StartRopeChain(block);
			else
				converter.m_PendingKeyframeRopes.AddToTail(block);
		}
	}

	// The index is not range-checked; it must be below the number of blocks fed so far.
	KeyValues* Block(size_t i) const { return m_Blocks[i]; }

	// Turns a chain into its names, so whole chains compare with one ==. The names keep their
	// case, which is how a test tells a block "B" from a block "b" although the links treat them
	// alike.
	static std::vector<std::string> ChainNames(const CUtlVector<KeyValues*>& chain)
	{
		std::vector<std::string> names;
		for (KeyValues* block : chain)
			names.push_back(block->GetString("TargetName"));
		return names;
	}

	// Each block must be pushed once only, as TearDown deletes every entry.
	std::vector<KeyValues*> m_Blocks;
};

// Reads the radius scales back from the text on a chain's first block. Text that doesn't parse
// gives an empty vector, so a comparison with the expected scales fails instead of reading a
// broken list.
std::vector<float> RopeScales(KeyValues* block)
{
	std::vector<float> out;
	KeyValues3 list;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&list, &error, block->GetString("pathNodeRadiusScales")))
		return out;
	for (int i = 0; i < list.GetArrayElementCount(); ++i)
		out.push_back(list.GetArrayElement(i)->GetFloat());
	return out;
}
} // namespace

// The keyframes come in the file's order, here the chain's last link first: both still join the chain.
TEST_F(RopeChainTest, MoveRopeAndTwoKeyframesBecomeOneChainWithNodeData)
{
	CZMFtoZMAP converter;
	// C is fed before B, yet only B names C. When C is first looked at, no chain member names it;
	// it can join only once B has followed A, so a single pass over the pending list in order
	// would lose it.
	Feed(converter, {{"move_rope", "A", "B", "0 0 0", "2"}, {"keyframe_rope", "C", "", "100 0 0", nullptr},
						{"keyframe_rope", "B", "C", "0 100 0", "3"}});
	converter.BuildRopePaths(nullptr);

	ASSERT_EQ(converter.m_RopeChains.Count(), 1);
	EXPECT_EQ(ChainNames(converter.m_RopeChains[0]), (std::vector<std::string>{"A", "B", "C"}));
	// The pending list must end empty, or a keyframe already in a chain could be taken up again.
	EXPECT_EQ(converter.m_PendingKeyframeRopes.Count(), 0);

	CUtlVector<PathCurvePoint_t> nodes;
	// The node data is text on the first block. It is parsed back here, so the test checks what a
	// reader gets and not how the text is laid out.
	ASSERT_TRUE(PathCurvePointsFromKV3Text(Block(0)->GetString("pathNodes"), nodes));
	ASSERT_EQ(nodes.Count(), 3);
	EXPECT_EQ(nodes[1].m_vPosition.y, 100.0f);
	EXPECT_EQ(nodes[2].m_vPosition.x, 100.0f);
	// Unit vectors towards the neighbours; none before the first and after the last member.
	EXPECT_EQ(nodes[0].m_vInTangent.x, 0.0f);
	// From A (0 0 0) to B (0 100 0) the difference is (0 100 0); divided by its length 100 it
	// gives (0 1 0).
	EXPECT_EQ(nodes[0].m_vOutTangent.y, 1.0f);
	// An in tangent points back at the previous member, not along the rope: from B to A is (0 -100
	// 0), so y is -1.
	EXPECT_EQ(nodes[1].m_vInTangent.y, -1.0f);
	// From B (0 100 0) to C (100 0 0) the difference is (100 -100 0) with length about 141.42,
	// which gives 0.7071 and -0.7071. The division is inexact, hence a tolerance here and exact
	// equality for the axis-aligned tangents.
	EXPECT_NEAR(nodes[1].m_vOutTangent.x, 0.70710678f, 1e-5f);
	EXPECT_NEAR(nodes[1].m_vOutTangent.y, -0.70710678f, 1e-5f);
	EXPECT_EQ(nodes[2].m_vOutTangent.x, 0.0f);
	EXPECT_EQ(nodes[2].m_vOutTangent.y, 0.0f);
	// A member without "Width" scales by 1.
	EXPECT_EQ(RopeScales(Block(0)), (std::vector<float>{2.0f, 3.0f, 1.0f}));
	// Only the first block of a chain carries node data.
	EXPECT_EQ(ZmfEntityKey(Block(2), "pathNodes"), "<absent>");
}

// Runs BuildRopePaths on small sets of entities and compares every resulting chain, in chain
// order. The cases pin down how links resolve when names repeat, form loops, are shared, or come
// in an awkward order.
TEST_F(RopeChainTest, ChainShapesFromTheLinks)
{
	struct Case_t
	{
		const char* m_pWhat;
		std::vector<RopeTestEntity_t> m_Entities;
		// Expected chains in the order of m_RopeChains. A block may appear in more than one of
		// them.
		std::vector<std::vector<std::string>> m_Chains;
		int m_nPendingAfter;
	};
	// In the case of two move_ropes naming one keyframe, "k" matches K, so K joins both chains. L
	// then follows K in {A, K}; in {B, K} it meets that same K and stops, which leaves {B, K}
	// without L. In the case of P and Q, each is named by the other, so neither counts as a start:
	// no chain appears, and the pending list is still emptied, so the passes must end without
	// progress.
	const Case_t cases[] = {
		{"a keyframe nobody names starts its own chain",
			{{"keyframe_rope", "K", "L", "0 0 0", nullptr}, {"keyframe_rope", "L", "", "0 0 8", nullptr}},
			{{"K", "L"}}, 0},
		{"a lone move_rope naming another chain's first block takes it as its second member",
			{{"move_rope", "A", "X", "0 0 0", nullptr}, {"move_rope", "X", "Y", "8 0 0", nullptr},
				{"keyframe_rope", "Y", "", "16 0 0", nullptr}},
			{{"A", "X"}, {"X", "Y"}}, 0},
		{"lone move_ropes naming each other take each other; of two chains whose first block has the name, the first",
			{{"move_rope", "A", "B", "0 0 0", nullptr}, {"move_rope", "B", "a", "8 0 0", nullptr},
				{"move_rope", "b", "", "16 0 0", nullptr}},
			{{"A", "B"}, {"B", "A"}, {"b"}}, 0},
		{"a single move_rope stays a chain of one",
			{{"move_rope", "S", "", "0 0 0", nullptr}}, {{"S"}}, 0},
		{"two keyframes naming each other end the passes without joining a chain",
			{{"keyframe_rope", "P", "Q", "0 0 0", nullptr}, {"keyframe_rope", "Q", "P", "8 0 0", nullptr}}, {}, 0},
		{"links listed after the ones they follow still join the chain in rope order",
			{{"move_rope", "A", "B", "0 0 0", nullptr}, {"keyframe_rope", "D", "", "24 0 0", nullptr},
				{"keyframe_rope", "C", "D", "16 0 0", nullptr}, {"keyframe_rope", "B", "C", "8 0 0", nullptr}},
			{{"A", "B", "C", "D"}}, 0},
		{"the last two links in reverse order: the rope is not cut short",
			{{"move_rope", "A", "B", "0 0 0", nullptr}, {"keyframe_rope", "C", "", "16 0 0", nullptr},
				{"keyframe_rope", "B", "C", "8 0 0", nullptr}},
			{{"A", "B", "C"}}, 0},
		{"two move_ropes naming one keyframe both take it; its next joins the first and stops at the shared link",
			{{"move_rope", "A", "K", "0 0 0", nullptr}, {"move_rope", "B", "k", "0 8 0", nullptr},
				{"keyframe_rope", "K", "L", "8 0 0", nullptr}, {"keyframe_rope", "L", "", "16 0 0", nullptr}},
			{{"A", "K", "L"}, {"B", "K"}}, 0},
		{"a keyframe naming itself waits for nothing; one nobody names begins a chain of its own",
			{{"move_rope", "A", "K", "0 0 0", nullptr}, {"keyframe_rope", "K", "K", "8 0 0", nullptr},
				{"keyframe_rope", "M", "", "16 0 0", nullptr}},
			{{"A", "K"}, {"M"}}, 0},
		{"a keyframe naming itself is not named by another and joins the chain that names it",
			{{"move_rope", "A", "S", "0 0 0", nullptr}, {"keyframe_rope", "S", "S", "8 0 0", nullptr}},
			{{"A", "S"}}, 0},
		{"two chains of keyframes named by nobody, their links listed in reverse order",
			{{"keyframe_rope", "Z", "", "0 0 0", nullptr}, {"keyframe_rope", "Y", "Z", "0 0 8", nullptr},
				{"keyframe_rope", "X", "Y", "0 0 16", nullptr}, {"keyframe_rope", "W", "", "8 0 0", nullptr},
				{"keyframe_rope", "V", "W", "8 0 8", nullptr}},
			{{"X", "Y", "Z"}, {"V", "W"}}, 0},
		{"names compare without regard to case; an empty name links nothing",
			{{"move_rope", "a", "b", "0 0 0", nullptr}, {"keyframe_rope", "B", "", "8 0 0", nullptr},
				{"keyframe_rope", "", "", "16 0 0", nullptr}},
			{{"a", "B"}}, 0},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		CZMFtoZMAP converter;
		// Feed takes an initializer_list, which a vector can't be turned into, so the entities go
		// in one at a time. Their order, and so the result, is the same as in one call.
		for (const RopeTestEntity_t& e : c.m_Entities)
			Feed(converter, {e});
		converter.BuildRopePaths(nullptr);
		std::vector<std::vector<std::string>> chains;
		for (const CUtlVector<KeyValues*>& chain : converter.m_RopeChains)
			chains.push_back(ChainNames(chain));
		EXPECT_EQ(chains, c.m_Chains);
		EXPECT_EQ(converter.m_PendingKeyframeRopes.Count(), c.m_nPendingAfter);
		for (const CUtlVector<KeyValues*>& chain : converter.m_RopeChains)
		{
			// Node data only for chains of more than one member; a chain's start is a move_rope.
			EXPECT_EQ(chain[0]->FindKey("pathNodes") != nullptr, chain.Count() > 1);
			// This holds even for chains begun by a keyframe: K of the first case is fed as
			// "keyframe_rope", so BuildRopePaths must have changed the class on the block itself.
			EXPECT_STREQ(chain[0]->GetString("classname"), "move_rope");
		}
	}
}

// Calls AppendToRopeChains directly, without the passes of BuildRopePaths. The return value tells
// whether the block joined at least one chain; a null block joins none.
TEST_F(RopeChainTest, AppendingNeedsABlockAndAChainThatNamesIt)
{
	CZMFtoZMAP converter;
	EXPECT_FALSE(converter.AppendToRopeChains(nullptr));
	Feed(converter, {{"move_rope", "A", "B", "0 0 0", nullptr}, {"keyframe_rope", "Z", "", "0 0 0", nullptr}});
	// Block(1) is Z. The one chain holds A, which names B, so nothing asks for Z and the chain
	// keeps its single member.
	EXPECT_FALSE(converter.AppendToRopeChains(Block(1)));
	EXPECT_EQ(converter.m_RopeChains[0].Count(), 1);
	// B becomes Block(2), because the indices run on from the first Feed.
	Feed(converter, {{"keyframe_rope", "B", "", "0 0 0", nullptr}});
	EXPECT_TRUE(converter.AppendToRopeChains(Block(2)));
	// A chain that already holds the block does not take it again.
	EXPECT_FALSE(converter.AppendToRopeChains(Block(2)));
	EXPECT_EQ(converter.m_RopeChains[0].Count(), 2);
}

// A block joins, in chain order, every chain with a member naming it, after that chain's first such member, until a
// chain holds the member it joined the first time before any member naming it: that link is shared and the walk
// stops there, leaving later chains alone. Chains are given as names; each name's "NextKey" is in the table.
TEST_F(RopeChainTest, AppendingStopsAtASharedLinkOnlyWhenItComesFirst)
{
	struct Case_t
	{
		const char* m_pWhat;
		// The same name stands for the same block wherever it appears in a case; that is how two
		// chains come to share a link.
		std::vector<std::vector<const char*>> m_Chains;
		std::vector<std::vector<std::string>> m_After;
	};
	// The third case shows why the first naming member counts: K follows B in {B, A}, so the A
	// that opens {A, C} is not the shared link and K joins there as well. Had A been the one
	// followed, the walk would have stopped at {A, C} and left {C} alone. In the last case K
	// follows A, so the second chain {A} starts with the shared link and stays as it was.
	const Case_t cases[] = {
		{"the shared link before the naming member stops the walk",
			{{"A"}, {"A", "B"}, {"C"}}, {{"A", "K"}, {"A", "B"}, {"C"}}},
		{"a naming member before the shared link takes the block",
			{{"A"}, {"B", "A"}, {"C"}}, {{"A", "K"}, {"B", "A", "K"}, {"C", "K"}}},
		{"of several naming members the first is followed",
			{{"B", "A"}, {"A", "C"}, {"C"}}, {{"B", "A", "K"}, {"A", "C", "K"}, {"C", "K"}}},
		{"a chain that already holds the block is passed over",
			{{"A"}, {"B", "K"}, {"C"}}, {{"A", "K"}, {"B", "K"}, {"C", "K"}}},
		{"the member naming it twice: it joins once, after the first",
			{{"D", "A", "A"}, {"A"}}, {{"D", "A", "A", "K"}, {"A"}}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		CZMFtoZMAP converter;
		// Keeps one block per name for the length of a case.
		std::map<std::string, KeyValues*> blocks;
		const auto block = [&](const char* name) {
			// For a new name the map inserts a null pointer, and the reference lets the code below
			// fill that very slot.
			KeyValues*& b = blocks[name];
			if (!b)
			{
				// A, B and C name the keyframe K; D names nothing.
				const bool names = std::string(name) != "D" && std::string(name) != "K";
				b = ZmfEntityBlock(std::string("\"classname\" \"keyframe_rope\"\n\"TargetName\" \"") + name +
					"\"\n\"NextKey\" \"" + (names ? "K" : "") + "\"\n");
				m_Blocks.push_back(b);
			}
			return b;
		};
		for (const std::vector<const char*>& names : c.m_Chains)
		{
			// The reference is good only until the next AddToTail on m_RopeChains, which may move
			// the chains as the list grows; so it is taken anew for each chain.
			CUtlVector<KeyValues*>& chain = converter.m_RopeChains[converter.m_RopeChains.AddToTail()];
			for (const char* name : names)
				chain.AddToTail(block(name));
		}
		// Where a chain already lists K, this returns that same block, which the rule about chains
		// already holding it depends on. The first chain can take K in every case, so the call
		// must return true throughout.
		EXPECT_TRUE(converter.AppendToRopeChains(block("K")));
		std::vector<std::vector<std::string>> chains;
		for (const CUtlVector<KeyValues*>& chain : converter.m_RopeChains)
			chains.push_back(ChainNames(chain));
		EXPECT_EQ(chains, c.m_After);
	}
}

TEST_F(RopeChainTest, PathParticleRopeHasANodePerMember)
{
	CZMFtoZMAP converter;
	// The chain tests above leave m_pDoc unset; here it supplies the world that serves as the
	// path's parent.
	converter.m_pDoc = NewDocument();
	Feed(converter, {{"move_rope", "A", "B", "0 0 0", "2"}, {"keyframe_rope", "B", "C", "0 100 0", nullptr},
						{"keyframe_rope", "C", "", "100 100 0", "0.5"}});
	KeyValues* first = Block(0);
	first->SetString("Slack", "25");
	first->SetString("spawnflags", "1");
	// Nothing names A, so giving the first block another name before the chains are built changes
	// no link.
	first->SetString("targetname", "rope_a");
	// Must come before ConstructPathParticleRope: it writes the node data on the first block from
	// which the path gets its nodes.
	converter.BuildRopePaths(nullptr);

	CMapNode* node = converter.ConstructPathParticleRope(first, converter.m_pDoc->GetWorld());
	// The cast gives null both for a null result and for a node of another class, so the one
	// assertion below covers both.
	CMapPath* path = dynamic_cast<CMapPath*>(node);
	ASSERT_NE(path, nullptr);
	EXPECT_EQ(path->GetParent(), converter.m_pDoc->GetWorld());
	EXPECT_STREQ(path->GetClassName(), "path_particle_rope");
	EXPECT_EQ(path->GetInterpolationType(), PATH_INTERPOLATION_TYPE_LINEAR);
	// The block has no key for the radius, the spacing or the effect, so these are the values a
	// path gets by default. The first member's width 2 doesn't alter the radius; it shows up as
	// that node's radius_scale.
	EXPECT_STREQ(path->GetKeyValue("radius"), "0.5");
	EXPECT_STREQ(path->GetKeyValue("particle_spacing"), "30.0");
	EXPECT_STREQ(path->GetKeyValue("effect_name"), "particles/entity/path_particle_cable_static.zpcf");

	CUtlVector<CMapPathNode*> nodes;
	path->GetPathNodes(&nodes);
	ASSERT_EQ(nodes.Count(), 3);
	const Vector origins[] = {Vector(0, 0, 0), Vector(0, 100, 0), Vector(100, 100, 0)};
	// The scales are compared as text, so their format counts too: 2 is written "2", not "2.0". B
	// has no "Width" and gets "1".
	const char* const scales[] = {"2", "1", "0.5"};
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_EQ(nodes[i]->GetOrigin(), origins[i]);
		EXPECT_STREQ(nodes[i]->GetKeyValue("radius_scale"), scales[i]);
		EXPECT_EQ(nodes[i]->GetInTangentType(), 0);
		EXPECT_EQ(nodes[i]->GetOutTangentType(), 0);
	}
	// The rope keys went; what the common node steps still apply stays.
	for (const char* gone : {"classname", "origin", "Width", "pathNodes", "pathNodeRadiusScales", "Slack", "spawnflags",
			 "NextKey"})
		EXPECT_EQ(ZmfEntityKey(first, gone), "<absent>") << gone;
	// The block is changed in place, so these key checks have to follow the construction of the
	// path.
	EXPECT_EQ(ZmfEntityKey(first, "targetname"), "rope_a");
}

// Numbers of no finite value in a member's keys: the node data must still read back, so such a position component
// counts as 0 and such a width as the default scale 1.
TEST_F(RopeChainTest, MembersWithNoFiniteNumbersStillGiveAPathThatReadsBack)
{
	CZMFtoZMAP converter;
	converter.m_pDoc = NewDocument();
	// Each kind of value is tried: A has nan in x and width inf, B has -inf in z and width nan, C
	// has width -inf.
	Feed(converter, {{"move_rope", "A", "B", "nan 0 0", "inf"}, {"keyframe_rope", "B", "C", "0 100 -inf", "nan"},
						{"keyframe_rope", "C", "", "100 100 0", "-inf"}});
	converter.BuildRopePaths(nullptr);

	CUtlVector<PathCurvePoint_t> points;
	ASSERT_TRUE(PathCurvePointsFromKV3Text(Block(0)->GetString("pathNodes"), points)) << Block(0)->GetString("pathNodes");
	ASSERT_EQ(points.Count(), 3);
	EXPECT_EQ(points[0].m_vPosition.x, 0.0f);
	EXPECT_EQ(points[1].m_vPosition.z, 0.0f);
	// The tangent must come from the replaced positions: A counts as (0 0 0) and B as (0 100 0),
	// so y is 1. With the nan still in x, the length and thus the whole tangent would be nan.
	EXPECT_EQ(points[0].m_vOutTangent.y, 1.0f);
	EXPECT_EQ(RopeScales(Block(0)), (std::vector<float>{1.0f, 1.0f, 1.0f}));

	CMapPath* path = dynamic_cast<CMapPath*>(converter.ConstructPathParticleRope(Block(0), converter.m_pDoc->GetWorld()));
	ASSERT_NE(path, nullptr);
	CUtlVector<CMapPathNode*> nodes;
	path->GetPathNodes(&nodes);
	ASSERT_EQ(nodes.Count(), 3);
	EXPECT_EQ(nodes[1]->GetOrigin(), Vector(0, 100, 0));
	for (CMapPathNode* node : nodes)
		EXPECT_STREQ(node->GetKeyValue("radius_scale"), "1");
}

// A lone move_rope gets no node data, so this covers the construction when "pathNodes" is missing:
// it must still return a path, only an empty one. The null parent must be accepted as well.
TEST_F(RopeChainTest, ChainOfOneMakesAPathWithoutNodes)
{
	CZMFtoZMAP converter;
	converter.m_pDoc = NewDocument();
	Feed(converter, {{"move_rope", "S", "", "4 4 4", nullptr}});
	converter.BuildRopePaths(nullptr);
	CMapPath* path = dynamic_cast<CMapPath*>(converter.ConstructPathParticleRope(Block(0), nullptr));
	ASSERT_NE(path, nullptr);
	CUtlVector<CMapPathNode*> nodes;
	path->GetPathNodes(&nodes);
	EXPECT_EQ(nodes.Count(), 0);
}

TEST_F(RopeChainTest, WalkedMapWithTheSwitchOnHasOneRopePath)
{
	// The switch has to be in place before the map is walked.
	SetImportBlock("\"createPathParticleRopes\" \"1\"");
	CZMFtoZMAP converter;
	const std::string text = ZmfMapText("", ZmfEntityText("move_rope",
												 "\"TargetName\" \"A\"\n\"NextKey\" \"B\"\n\"origin\" \"0 0 0\"\n") +
											ZmfEntityText("keyframe_rope", "\"TargetName\" \"B\"\n\"origin\" \"0 0 64\"\n"));
	// Goes through the whole walk instead of Feed, so the sorting of the entities into chains and
	// pending keyframes is tested along with the path.
	ASSERT_TRUE(WalkMap(converter, text, true));
	int paths = 0;
	CMapNodeIterator it;
	// Visits all descendants of the world and not just its children, so a second path would be
	// counted however deep it lay. The keyframe must show up as the path's second node and not as
	// a path of its own.
	for (CMapNode* node = m_pDoc->GetWorld()->FirstDescendant(it); node; node = CMapNode::NextDescendant(it))
	{
		if (CMapPath* path = dynamic_cast<CMapPath*>(node))
		{
			++paths;
			CUtlVector<CMapPathNode*> nodes;
			path->GetPathNodes(&nodes);
			EXPECT_EQ(nodes.Count(), 2);
		}
	}
	EXPECT_EQ(paths, 1);
}
