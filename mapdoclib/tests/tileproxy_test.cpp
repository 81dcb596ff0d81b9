// Proxies in a document: the pick rules of placement (mode 5, the empty-choice token, names before ids, failing
// requirements), the group proxy's candidates and weights and its old node-id target, the tile proxy's "tileSetName",
// merging, the panel and the preview expansion that stops at its nesting limit.
#include "mapdoctestsupport.h"

#include <logtestsupport/logcapture.h>

#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/instances/mapproxyinstance.h>
#include <mapdoclib/tiles/mapgroupproxy.h>
#include <mapdoclib/tiles/tileinstanceset.h>
#include <mapdoclib/tiles/tilematching.h>
#include <plinth0/uniformrandomstream.h>
#include <plinth0/utlstringtoken.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The tests rely on two things set up here: a new document for each test, and the same random
// seed, so that a run which picks at random gives the same picks the next time.
class TileProxyTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
		RandomSeed(131);
	}
	CMapGroup* AddGroup(const char* name, CMapNode* parent = nullptr, const char* type = "CMapGroup")
	{
		return static_cast<CMapGroup*>(AddNode(name, parent, type));
	}
	// The proxy is made detached and its preview is switched off before it enters the document, so
	// adding it brings no preview nodes that would upset the counts in these tests. The target is
	// set last, by node id, once the proxy is in the document. A null target leaves the proxy
	// without one, which the merging checks need.
	CMapGroupProxy* AddGroupProxy(const char* name, CMapGroup* target, CMapNode* parent = nullptr)
	{
		auto* proxy = static_cast<CMapGroupProxy*>(MakeNode("CMapGroupProxy", name));
		proxy->SetShowPreview(false);
		m_pDoc->AddObject(proxy, parent);
		if (target)
		{
			EXPECT_TRUE(proxy->SetTargetGroupByNodeId(target->GetNodeID()));
		}
		return proxy;
	}
	// Gives the hash under which ChooseForPlacement receives the name of the previous choice.
	static uint32 TileProxyToken(const char* name) { return MakeStringToken(name).GetHashCode(); }
};

TEST_F(TileProxyTest, APlainProxyHasNothingToPick)
{
	auto* proxy = static_cast<CMapProxy*>(AddNode("plain", nullptr, "CMapProxy"));
	// The pointer starts as non-null so that the check below proves the call writes null, not
	// merely that it leaves the variable alone.
	CMapNode* chosen = proxy;
	EXPECT_EQ(proxy->ChooseForPlacement(TILE_PICK_KEEP_CURRENT, 1, nullptr, -1, 0, &chosen), 0);
	EXPECT_EQ(chosen, nullptr);
	EXPECT_EQ(proxy->ChooseContents(TILE_PICK_FIRST, 0, nullptr, nullptr), nullptr);
	proxy->SetShowPreview(true);
	proxy->UpdatePreview(false);
	EXPECT_FALSE(proxy->GetShowPreview()) << "nothing to show turns the preview back off";
	EXPECT_EQ(proxy->FindPreviewInstance(), nullptr);
	EXPECT_STREQ(proxy->GetDescription(), "Proxy");
	proxy->SetProxyName("door");
	EXPECT_STREQ(proxy->GetDescription(), "Proxy <door>");
	EXPECT_FALSE(proxy->IsGroupProxy());
}

TEST_F(TileProxyTest, PlacementPicksFollowModeTokenAndRequirements)
{
	CMapGroup* choices = AddGroup("choices");
	// The order of creation matters: this is the first child of the target, so it is the node that
	// TILE_PICK_FIRST must return.
	CMapGroup* first = AddGroup("first", choices);
	CMapGroup* second = AddGroup("second", choices);
	CMapGroupProxy* proxy = AddGroupProxy("proxy", choices);
	ASSERT_EQ(proxy->GetTargetGroup(), choices);

	// Each row is one call of ChooseForPlacement. The previous choice is given twice, as a node id
	// and as a name token, where token 0 means that no name is known. The expected value is the
	// returned node id, with 0 for an empty pick.
	struct Case_t
	{
		const char* m_pszWhat;
		bool m_bRemovable;
		int32 m_nPickMode;
		int32 m_nPreviousId;
		uint32 m_nPreviousToken;
		int32 m_nExpected; // -2: any candidate
	};
	// The rows about names trace the order of lookup. With the id of "first" and the token of
	// "second" the result is "second", so the token is tried before the id. With the token of
	// "nobody" no candidate matches, and the id brings back "first". An empty previous choice is
	// kept only while the proxy is removable; otherwise a candidate must be picked, and either of
	// the two is accepted.
	const Case_t cases[] = {
		{"mode 5, removable", true, kProxyPickNone, -1, 0, 0},
		{"mode 5, not removable: as mode 2 keeping the current", false, kProxyPickNone, second->GetNodeID(), 0,
			second->GetNodeID()},
		{"empty-choice token on a removable proxy", true, TILE_PICK_KEEP_CURRENT, -1,
			static_cast<uint32>(kTileEmptyChoiceToken), 0},
		{"id 0 and no token: nothing before", true, TILE_PICK_KEEP_CURRENT, 0, 0, 0},
		{"empty-choice token without removal picks", false, TILE_PICK_KEEP_CURRENT, -1,
			static_cast<uint32>(kTileEmptyChoiceToken), -2},
		{"the name wins over the id", true, TILE_PICK_KEEP_CURRENT, first->GetNodeID(), TileProxyToken("second"),
			second->GetNodeID()},
		{"an unknown name falls back to the id", true, TILE_PICK_KEEP_CURRENT, first->GetNodeID(),
			TileProxyToken("nobody"), first->GetNodeID()},
		{"mode 0 takes the first", true, TILE_PICK_FIRST, -1, 0, first->GetNodeID()},
	};
	for (const Case_t& c : cases)
	{
		// Both settings are written again for every row because the rows share one proxy.
		// Probability 1 keeps the chance of an empty pick from deciding a row that is about the
		// mode, the id or the token.
		proxy->SetRemovable(c.m_bRemovable);
		proxy->SetProbability(1.0f);
		CMapNode* chosen = nullptr;
		const int32 got =
			proxy->ChooseForPlacement(c.m_nPickMode, 1, nullptr, c.m_nPreviousId, c.m_nPreviousToken, &chosen);
		if (c.m_nExpected == -2)
			EXPECT_TRUE(got == first->GetNodeID() || got == second->GetNodeID()) << c.m_pszWhat;
		else
			EXPECT_EQ(got, c.m_nExpected) << c.m_pszWhat;
		// The returned id and the node written through the pointer must agree, and an empty pick
		// gives 0 together with null.
		EXPECT_EQ(chosen ? chosen->GetNodeID() : 0, got) << c.m_pszWhat;
	}

	// A removable proxy of probability 0 picks nothing when the chance applies, and always without removal.
	proxy->SetRemovable(true);
	proxy->SetProbability(0.0f);
	// The second argument switches the chance on. With probability 0 on a removable proxy, 1 gives
	// an empty pick while 0 still gives a candidate. The same call with 1 gives a candidate again
	// as soon as the proxy is not removable.
	EXPECT_EQ(proxy->ChooseForPlacement(TILE_PICK_RANDOM_OTHER, 1, nullptr, -1, 0, nullptr), 0);
	EXPECT_NE(proxy->ChooseForPlacement(TILE_PICK_RANDOM_OTHER, 0, nullptr, -1, 0, nullptr), 0);
	proxy->SetRemovable(false);
	EXPECT_NE(proxy->ChooseForPlacement(TILE_PICK_RANDOM_OTHER, 1, nullptr, -1, 0, nullptr), 0);
	float shown = -1.0f;
	ASSERT_NE(proxy->GetExtraAttributeList(), nullptr);
	// The descriptor is taken by its place in the list, so the name is checked next; a reordered
	// list fails there and not in a confusing way further down.
	const MapNodePropertyDescriptor_t& probability = proxy->GetExtraAttributeList()->m_pDescriptors[2];
	EXPECT_STREQ(probability.m_pszName, "Probability");
	// The stored probability is still 0 from the step above. The getter answers 1 because the
	// proxy is not removable at this point, so the panel value and the stored value can differ.
	ASSERT_TRUE(probability.m_pfnGet(proxy, &shown));
	EXPECT_EQ(shown, 1.0f) << "a proxy that cannot pick nothing shows probability 1";
	const float high = 7.0f;
	ASSERT_TRUE(probability.m_pfnSet(proxy, &high));
	EXPECT_EQ(proxy->GetProbability(), 1.0f) << "kept in [0, 1]";
	EXPECT_FALSE(probability.m_pfnGet(first, &shown)) << "not a proxy";

	// Requirements: only queries aimed at requirements (bit 2) count, and only on a conditional proxy.
	TileFaceConfiguration_t configuration;
	// One query is used for the whole block. First it is aimed at the tile, then only its target
	// flags are changed, so that the change of result can come from nothing but the target.
	TilePropertyQuery_t query;
	query.m_pszName = "height";
	query.m_nComponentTypeFlags = TILE_COMPONENT_BIT_TILE;
	query.m_nTargetTypeFlags = TILE_PROPERTY_TARGET_TILE;
	configuration.m_Queries.AddToTail(query);
	proxy->SetConditional(true);
	EXPECT_NE(proxy->ChooseForPlacement(TILE_PICK_FIRST, 1, &configuration, -1, 0, nullptr), kProxyRequirementsFailed);
	configuration.m_Queries[0].m_nTargetTypeFlags = TILE_PROPERTY_TARGET_REQUIREMENTS;
	EXPECT_EQ(proxy->ChooseForPlacement(TILE_PICK_FIRST, 1, &configuration, -1, 0, nullptr), kProxyRequirementsFailed)
		<< "the proxy knows no such property";
	// ChooseContents has no code for a failed requirement. It answers null, the same as for an
	// empty pick, so a caller that must tell the two apart needs ChooseForPlacement.
	EXPECT_EQ(proxy->ChooseContents(TILE_PICK_FIRST, 1, &configuration, nullptr), nullptr);
	proxy->SetConditional(false);
	// The configuration still holds the failing query. Only the conditional flag has changed, and
	// the first candidate is picked again.
	EXPECT_EQ(proxy->ChooseForPlacement(TILE_PICK_FIRST, 1, &configuration, -1, 0, nullptr), first->GetNodeID());
}

TEST_F(TileProxyTest, GroupProxyCandidatesAreWeightedAndNeverItsOwnBranch)
{
	CMapGroup* choices = AddGroup("choices");
	auto* heavy = static_cast<CMapWeightedGroup*>(AddGroup("heavy", choices, "CMapWeightedGroup"));
	heavy->SetProbability(5.0f);
	CMapGroup* plain = AddGroup("plain", choices);
	// Picking this group would put the proxy inside its own contents, so two of the three children
	// of the target remain as candidates.
	CMapGroup* holder = AddGroup("holder", choices);
	CMapGroupProxy* proxy = AddGroupProxy("inside", choices, holder);

	CUtlVector<CMapNode*> nodes;
	CUtlVector<float> weights;
	// The two lists run in parallel. A weighted group brings its own probability and a plain group
	// counts as 1, so here "heavy" stands for 5 parts in 6.
	proxy->GetCandidates(&nodes, &weights);
	ASSERT_EQ(nodes.Count(), 2) << "the child holding the proxy is left out";
	EXPECT_EQ(nodes[0], heavy);
	EXPECT_EQ(nodes[1], plain);
	ASSERT_EQ(weights.Count(), 2);
	EXPECT_EQ(weights[0], 5.0f);
	EXPECT_EQ(weights[1], 1.0f);
	EXPECT_TRUE(proxy->IsGroupProxy());

	// Mode 1 never repeats the current candidate when there are others.
	for (int seed = 0; seed < 30; ++seed)
	{
		RandomSeed(seed);
		// The current node is the one with weight 5 of 6. A pick that failed to exclude it would
		// almost surely return it for at least one of the 30 seeds.
		EXPECT_EQ(proxy->ChooseContents(TILE_PICK_RANDOM_OTHER, 0, nullptr, heavy), plain) << seed;
	}

	// A target that is not a group changes nothing; an unknown id changes nothing either.
	CMapNode* stray = AddNode("stray");
	const uint64 reference = proxy->GetTargetGroupReferenceID();
	// The call answers true for a node of the wrong kind and for an unknown id alike, so the
	// result does not tell whether the target changed. That is why the reference id is compared
	// afterwards.
	EXPECT_TRUE(proxy->SetTargetGroupByNodeId(stray->GetNodeID()));
	EXPECT_TRUE(proxy->SetTargetGroupByNodeId(999999));
	EXPECT_EQ(proxy->GetTargetGroupReferenceID(), reference);

	// Merging: two proxies without targets merge; a group proxy and a tile proxy do not.
	CMapGroupProxy* loose1 = AddGroupProxy("loose1", nullptr);
	CMapGroupProxy* loose2 = AddGroupProxy("loose2", nullptr);
	auto* tileProxy = static_cast<CMapTileProxy*>(AddNode("tiles", nullptr, "CMapTileProxy"));
	EXPECT_TRUE(loose1->CanMergeWith(loose2));
	// This one is refused although both are group proxies, because only one of them has a target.
	// The mixed kinds below are checked in both directions, since each class answers for itself.
	EXPECT_FALSE(loose1->CanMergeWith(proxy));
	EXPECT_FALSE(loose1->CanMergeWith(tileProxy));
	EXPECT_FALSE(tileProxy->CanMergeWith(loose1));
	EXPECT_STREQ(loose1->GetDescription(), "Group Proxy");
	loose1->SetProxyName("x");
	EXPECT_STREQ(loose1->GetDescription(), "Group Proxy <x>");
}

TEST_F(TileProxyTest, AnOldNodeIdTargetBecomesAReferenceOnRegistration)
{
	CMapGroup* choices = AddGroup("choices");
	AddGroup("only", choices);
	auto* proxy = static_cast<CMapGroupProxy*>(MakeNode("CMapGroupProxy", "old"));
	proxy->SetShowPreview(false);
	// The old attribute must be present before AddObject, because the conversion happens while the
	// node is registered. AddGroupProxy would add the node too early for that.
	proxy->SetValue<int>("targetGroupNodeID", choices->GetNodeID());
	m_pDoc->AddObject(proxy);
	EXPECT_EQ(proxy->GetTargetGroup(), choices);
	EXPECT_EQ(proxy->GetTargetGroupReferenceID(), choices->GetReferenceID());
	// The qualified call asks the element itself whether the attribute is stored. A converted id
	// must be gone, or the proxy would carry its target twice.
	EXPECT_FALSE(proxy->CDmElement::HasAttribute("targetGroupNodeID"));

	// An id no node has stays as it is.
	auto* dangling = static_cast<CMapGroupProxy*>(MakeNode("CMapGroupProxy", "dangling"));
	dangling->SetShowPreview(false);
	dangling->SetValue<int>("targetGroupNodeID", 987654);
	m_pDoc->AddObject(dangling);
	// A reference id of 0 means that no target is set. The unresolved id stays stored beside it,
	// so the information is not lost.
	EXPECT_EQ(dangling->GetTargetGroupReferenceID(), 0u);
	EXPECT_TRUE(dangling->CDmElement::HasAttribute("targetGroupNodeID"));
	EXPECT_EQ(dangling->GetTargetGroup(), nullptr);
}

TEST_F(TileProxyTest, ATileProxyWithoutTargetShowsNoTileSet)
{
	auto* proxy = static_cast<CMapTileProxy*>(AddNode("tiles", nullptr, "CMapTileProxy"));
	EXPECT_EQ(proxy->GetTargetTileSetId(), -1);
	CUtlString value;
	ASSERT_TRUE(proxy->GetAttributeValueAsString("tileSetName", &value));
	EXPECT_STREQ(value.Get(), "No Tile Set");
	CUtlVector<CMapNode*> nodes;
	proxy->GetCandidates(&nodes, nullptr);
	EXPECT_EQ(nodes.Count(), 0);

	CMapNode* plain = AddNode("not a tile set");
	proxy->SetTargetTileSetId(plain->GetNodeID());
	EXPECT_EQ(proxy->GetTileSet(1), nullptr) << "a node that is not a tile set is no target";
	for (const char* name : {"No Tile Set", "nothing of that name"})
	{
		// The id is set again in each round, so the -1 checked below is not just left over from
		// the round before.
		proxy->SetTargetTileSetId(plain->GetNodeID());
		// The name is written in capitals to show that attribute names are matched without regard
		// to case. An unknown tile set name is accepted too and clears the target just like the
		// "No Tile Set" entry.
		EXPECT_TRUE(proxy->SetAttributeValueFromString("TILESETNAME", name));
		EXPECT_EQ(proxy->GetTargetTileSetId(), -1) << name;
	}
	CUtlVector<MapNodeAttributeChoice_t> choices;
	ASSERT_TRUE(proxy->GetAttributeChoices("tileSetName", &choices));
	// The document holds no tile set, so the list consists of the entry for no target alone.
	ASSERT_EQ(choices.Count(), 1);
	EXPECT_STREQ(choices[0].m_szValue, "No Tile Set");
	MapNodeAttributeDescription_t info;
	ASSERT_TRUE(proxy->GetAttributeEditorInfo("tileSetName", &info));
	EXPECT_EQ(info.m_nVariableType, 5);
	EXPECT_STREQ(info.m_DisplayName.Get(), "Tile Set");
	EXPECT_TRUE(info.m_bIsDefault);
	EXPECT_STREQ(proxy->GetDescription(), "Tile Proxy");
}

TEST_F(TileProxyTest, PreviewExpansionOfContentsLeadingBackStopsAtItsLimit)
{
	// P inside C1 picks D; Q inside D picks C1 again: without a limit the previews would nest without end.
	CMapGroup* groupG = AddGroup("G");
	CMapGroup* c1 = AddGroup("C1", groupG);
	CMapGroup* groupH = AddGroup("H");
	CMapGroup* d = AddGroup("D", groupH);
	CMapGroupProxy* p = AddGroupProxy("P", groupH, c1);
	CMapGroupProxy* q = AddGroupProxy("Q", groupG, d);
	// A removable proxy could pick nothing and end the chain early, so neither proxy may be
	// removable.
	p->SetRemovable(false);
	q->SetRemovable(false);

	ExpandProxiesInContents(c1, c1, nullptr, false, TILE_PICK_RANDOM_OTHER, 0, nullptr);
	CUtlVector<CMapNode*> previews;
	CMapDoc::CollectNodesOfClass(m_pDoc->GetWorld(), "CMapProxyInstance", MAPNODE_FILTER_KIND_OF_CLASS, &previews);
	EXPECT_EQ(previews.Count(), kTileMaxPathDepth);
	CMapNode* top = nullptr;
	// The chain begins at the one preview that hangs directly below the world. The others are
	// nested inside it, each as the first child of the one before.
	for (CMapNode* node : previews)
	{
		if (node->GetParent() == m_pDoc->GetWorld())
			top = node;
	}
	int32 depth = 0;
	for (CMapNode* node = top; node && node->IsKindOfMapClass("CMapProxyInstance");
		 node = node->GetChildCount() ? node->GetChild(0) : nullptr)
		++depth;
	// The total count alone could also come from several short chains. Only a single chain has as
	// many levels as it has previews, so the two checks together prove the shape.
	EXPECT_EQ(depth, kTileMaxPathDepth) << "one chain, one level per pick";

	// A previewed proxy shows its pick as a child.
	CMapGroup* choices = AddGroup("choices");
	CMapGroup* only = AddGroup("only", choices);
	CMapGroupProxy* shown = AddGroupProxy("shown", choices);
	shown->SetShowPreview(true);
	shown->UpdatePreview(false);
	CMapProxyInstance* preview = shown->FindPreviewInstance();
	ASSERT_NE(preview, nullptr);
	EXPECT_EQ(preview->GetTargetNode(), only);
	EXPECT_EQ(preview->GetSourceProxy(), shown);
	shown->SetShowPreview(false);
	shown->UpdatePreview(false);
	EXPECT_EQ(shown->FindPreviewInstance(), nullptr);
}

TEST_F(TileProxyTest, PreviewExpansionOfBranchingContentsStopsAtTheNodeLimit)
{
	// Option k of group k holds two proxies that both pick option k + 1: no cycle, but twice as many previews at
	// every level.
	constexpr int kLevels = 13;
	std::vector<CMapGroup*> options;
	for (int k = 0; k < kLevels; ++k)
	{
		const std::string name = "group" + std::to_string(k);
		CMapGroup* group = AddGroup(name.c_str());
		options.push_back(AddGroup(("option" + std::to_string(k)).c_str(), group));
	}
	// The loop stops one short because the last option has no successor. It stays empty and ends
	// every branch.
	for (int k = 0; k + 1 < kLevels; ++k)
	{
		for (const char* name : {"a", "b"})
		{
			// The proxy is aimed at the group around option k + 1, not at the option, because it
			// picks among the children of its target. The cast holds because the loop above made
			// each option inside a CMapGroup.
			CMapGroupProxy* proxy = AddGroupProxy(name, static_cast<CMapGroup*>(options[k + 1]->GetParent()), options[k]);
			proxy->SetRemovable(false);
		}
	}

	// The capture has to exist before the expansion runs, or the message about the limit would be
	// missed. That message must name the node whose contents were being expanded.
	testsupport::CLogCapture log;
	ExpandProxiesInContents(options[0], options[0], nullptr, false, TILE_PICK_RANDOM_OTHER, 0, nullptr);
	CUtlVector<CMapNode*> previews;
	CMapDoc::CollectNodesOfClass(m_pDoc->GetWorld(), "CMapProxyInstance", MAPNODE_FILTER_KIND_OF_CLASS, &previews);
	EXPECT_EQ(previews.Count(), kTileMaxPreviewInstances) << "2^13 - 2 previews would be made without the limit";
	EXPECT_TRUE(log.Has("'option0'")) << log.All();
}
