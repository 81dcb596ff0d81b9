// The global tile-grid maps node: its identity and saved attributes, the merge rules of the three maps, copying, and
// the build data it hands out (including files whose size or arrays do not agree).
#include "mapdoctestsupport.h"

#include <datamodel/dmarrayattributeop.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/mapnodedataprovider.h>
#include <mapdoclib/tiles/mapglobaltilegridmaps.h>

#include <gtest/gtest.h>
#include <logtestsupport/logcapture.h>

#include <climits>
#include <vector>

namespace
{
// Every test here starts with a new document and an active game kind that accepts the global maps.
// The game kind is a setting of the active game config, so a test may change it again midway and
// the fixture still puts the first value back.
class OrraGlobalMapsTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
		// Read before the override below; TearDown writes this value back.
		m_nSavedFeatureSet = GetActiveGameConfig()->m_nGameFeatureSet;
		// A game kind whose builders take the global maps (mask 196 holds kinds 2, 6 and 7).
		GetActiveGameConfig()->m_nGameFeatureSet = 2;
	}
	void TearDown() override
	{
		GetActiveGameConfig()->m_nGameFeatureSet = m_nSavedFeatureSet;
		MapDocTest::TearDown();
	}
	// Each call adds another node under the world, so a test that needs a source and a copy calls
	// it twice.
	CMapGlobalTileGridMaps* NewMaps() { return CMapGlobalTileGridMaps::Create(m_pDoc->GetWorld()); }
	// Widening the bytes to int lets them be compared with plain integer lists and printed as
	// numbers when a check fails.
	static std::vector<int> OrraGlobalMapsBytes(const CUtlVector<uint8>& values)
	{
		return std::vector<int>(values.Base(), values.Base() + values.Count());
	}

	int32 m_nSavedFeatureSet = 0;
};

// A built block carries no length of its own, so the caller passes one that fits: width x height
// for opacity, four times that for a flow map.
std::vector<int> OrraGlobalMapsBlock(const uint8* bytes, int count)
{
	return std::vector<int>(bytes, bytes + count);
}
} // namespace

TEST_F(OrraGlobalMapsTest, IdentityAttributesAndCreation)
{
	CMapGlobalTileGridMaps* maps = NewMaps();
	ASSERT_NE(maps, nullptr);
	EXPECT_EQ(maps->GetParent(), m_pDoc->GetWorld());
	// File and line are compared with fixed literals, so the pair the node reports has to stay the
	// same even when the code that creates it moves.
	EXPECT_STREQ(maps->GetCreationFile(), "mapdoclib/mapglobaltilegridmaps");
	EXPECT_EQ(maps->GetCreationLine(), 193);
	EXPECT_STREQ(maps->GetMapClassName(), "CMapGlobalTileGridMaps");
	EXPECT_STREQ(maps->GetMapClassInfo()->GetBaseClassName(), "CMapNode");
	EXPECT_TRUE(maps->IsKindOfMapClass("CMapGlobalTileGridMaps"));
	EXPECT_FALSE(maps->IsKindOfMapClass("CMapNode")) << "a base class name is not a kind of this class";
	// The two lookups differ in case handling: IsMapClass rejects the lower-case spelling that
	// IsKindOfMapClassByName accepts.
	EXPECT_FALSE(maps->IsMapClass("cmapglobaltilegridmaps"));
	EXPECT_TRUE(maps->IsKindOfMapClassByName("cmapglobaltilegridmaps"));
	EXPECT_FALSE(maps->IsKindOfMapClassByName("CMapNode"));
	// Depth counts the steps up from the node's own type, which is 0. The data model knows the
	// base type as "MapNode", while the map class info above calls it "CMapNode".
	EXPECT_EQ(maps->GetInheritanceDepth(g_pDataModel->GetSymbol("CMapGlobalTileGridMaps")), 0);
	EXPECT_EQ(maps->GetInheritanceDepth(g_pDataModel->GetSymbol("MapNode")), 1);
	EXPECT_EQ(maps->GetInheritanceDepth(g_pDataModel->GetSymbol("DmElement")), 4);

	struct Attr_t
	{
		const char* m_pszName;
		DmAttributeType_t m_Type;
	};
	const Attr_t attrs[] = {{"width", AT_INT}, {"height", AT_INT}, {"opacityValues", AT_UINT8_ARRAY},
		{"flowMapValues", AT_UINT8_ARRAY}, {"fogFlowMapValues", AT_UINT8_ARRAY}};
	for (const Attr_t& a : attrs)
	{
		// The qualified call selects CDmElement's own lookup, even if a derived class declares a
		// function of the same name.
		const CDmAttribute* attr = maps->CDmElement::FindAttribute(a.m_pszName);
		ASSERT_NE(attr, nullptr) << a.m_pszName;
		EXPECT_EQ(attr->GetType(), a.m_Type) << a.m_pszName;
	}
	EXPECT_EQ(maps->GetWidth(), 0);
	EXPECT_EQ(maps->GetHeight(), 0);

	CMapNode* detached = MakeNode("CMapTestNode", "detached");
	EXPECT_EQ(CMapGlobalTileGridMaps::Create(detached), nullptr) << "a parent in no document";
	EXPECT_EQ(CMapGlobalTileGridMaps::Create(nullptr), nullptr);
}

// The first merge fills an empty map as it is. After that 200 must lose to 90, which rules out
// "last one wins", and 40 must beat 90, which rules out "first one wins".
TEST_F(OrraGlobalMapsTest, OpacityKeepsTheSmallerByte)
{
	CMapGlobalTileGridMaps* maps = NewMaps();
	const uint8 first[] = {90};
	maps->MergeOpacity(1, 1, first);
	EXPECT_EQ(OrraGlobalMapsBytes(maps->GetOpacityValues()), std::vector<int>({90}));
	const uint8 weaker[] = {200};
	maps->MergeOpacity(1, 1, weaker);
	EXPECT_EQ(OrraGlobalMapsBytes(maps->GetOpacityValues()), std::vector<int>({90}));
	const uint8 stronger[] = {40};
	maps->MergeOpacity(1, 1, stronger);
	EXPECT_EQ(OrraGlobalMapsBytes(maps->GetOpacityValues()), std::vector<int>({40}));
}

TEST_F(OrraGlobalMapsTest, FlowKeepsTheStrongerDeflectionAndTheLargerAmount)
{
	CMapGlobalTileGridMaps* maps = NewMaps();
	// Two samples of three bytes: two deflections centred on 128, then an amount. Each byte is
	// decided separately, so one sample can end up with bytes from both maps.
	const uint8 stored[] = {140, 128, 30, 128, 128, 0};
	maps->MergeFlowMap(2, 1, stored);
	const uint8 incoming[] = {100, 160, 10, 127, 129, 255};
	maps->MergeFlowMap(2, 1, incoming);
	// Sample 0: |100-128| 28 > 12 and |160-128| 32 > 0 take the new bytes, 10 < 30 keeps the amount. Sample 1: the
	// smallest deflections (1 > 0) already win over a centred stored value.
	EXPECT_EQ(OrraGlobalMapsBytes(maps->GetFlowMapValues()), std::vector<int>({100, 160, 30, 127, 129, 255}));
	EXPECT_TRUE(maps->GetFogFlowMapValues().IsEmpty()) << "each flow map merges on its own";

	maps->MergeFogFlowMap(2, 1, stored);
	// 116 lies 12 below 128 and the stored 140 lies 12 above it, so this is a tie.
	const uint8 equalDistance[] = {116, 128, 30, 128, 128, 0};
	maps->MergeFogFlowMap(2, 1, equalDistance);
	EXPECT_EQ(OrraGlobalMapsBytes(maps->GetFogFlowMapValues()), std::vector<int>({140, 128, 30, 128, 128, 0}))
		<< "a deflection only as far from 128 does not replace the stored one";
}

TEST_F(OrraGlobalMapsTest, ADifferentSampleCountReplacesTheStoredMap)
{
	CMapGlobalTileGridMaps* maps = NewMaps();
	// The fill values tell replacing from merging: a minimum would keep 10 instead of 250, and the
	// flow rule would keep 200 (72 from the centre) instead of 128 (0 from it).
	std::vector<uint8> big(64 * 64, 10);
	maps->MergeOpacity(64, 64, big.data());
	std::vector<uint8> bigFlow(64 * 64 * 3, 200);
	maps->MergeFlowMap(64, 64, bigFlow.data());
	std::vector<uint8> small(32 * 32, 250);
	maps->MergeOpacity(32, 32, small.data());
	EXPECT_EQ(maps->GetWidth(), 32);
	EXPECT_EQ(maps->GetHeight(), 32);
	ASSERT_EQ(maps->GetOpacityValues().Count(), 32 * 32);
	EXPECT_EQ(maps->GetOpacityValues()[0], 250) << "no minimum against the discarded map";
	std::vector<uint8> smallFlow(32 * 32 * 3, 128);
	// The opacity merge has already set the size to 32 x 32, so comparing sizes alone could not
	// reveal that the flow map stored earlier had 12288 bytes against the 3072 arriving now.
	maps->MergeFlowMap(32, 32, smallFlow.data());
	ASSERT_EQ(maps->GetFlowMapValues().Count(), 32 * 32 * 3);
	EXPECT_EQ(maps->GetFlowMapValues()[0], 128);
}

TEST_F(OrraGlobalMapsTest, CopyingTakesSizeAndOpacityButNotTheFlowMaps)
{
	CMapGlobalTileGridMaps* source = NewMaps();
	const uint8 opacity[] = {1, 2};
	const uint8 flow[] = {3, 4, 5, 6, 7, 8};
	source->MergeOpacity(2, 1, opacity);
	source->MergeFlowMap(2, 1, flow);
	source->MergeFogFlowMap(2, 1, flow);
	source->SetOrigin(Vector(4, 5, 6));

	CMapGlobalTileGridMaps* copy = NewMaps();
	const uint8 ownFlow[] = {9, 9, 9};
	// The copy's own flow map covers one sample. After the copy the node says 2 x 1 but still
	// holds these 3 bytes instead of 6, so a node's size and its arrays may disagree.
	copy->MergeFlowMap(1, 1, ownFlow);
	copy->CopyFrom(source, 0);
	EXPECT_EQ(copy->GetWidth(), 2);
	EXPECT_EQ(copy->GetHeight(), 1);
	EXPECT_EQ(OrraGlobalMapsBytes(copy->GetOpacityValues()), std::vector<int>({1, 2}));
	EXPECT_EQ(OrraGlobalMapsBytes(copy->GetFlowMapValues()), std::vector<int>({9, 9, 9}));
	EXPECT_TRUE(copy->GetFogFlowMapValues().IsEmpty());
	EXPECT_EQ(copy->GetOrigin(), Vector(4, 5, 6)) << "the node step runs too";
}

TEST_F(OrraGlobalMapsTest, BuildDataAddsAZeroByteToEachFlowSample)
{
	CMapGlobalTileGridMaps* maps = NewMaps();
	const uint8 opacity[] = {7, 8};
	const uint8 flow[] = {1, 2, 3, 4, 5, 6};
	const uint8 fog[] = {11, 12, 13, 14, 15, 16};
	maps->MergeOpacity(2, 1, opacity);
	maps->MergeFlowMap(2, 1, flow);
	maps->MergeFogFlowMap(2, 1, fog);

	// The build fills this struct with blocks that the caller has to release through
	// FreeGlobalTileGridMapsData, which also resets the flow pointer to null.
	GlobalTileGridMapsData_t data;
	// Map builders reach the node through its data provider.
	CMapNodeDataProvider provider(nullptr, maps);
	ASSERT_TRUE(provider.BuildGlobalTileGridMaps(&data));
	EXPECT_EQ(data.m_nWidth, 2);
	EXPECT_EQ(data.m_nHeight, 1);
	EXPECT_EQ(OrraGlobalMapsBlock(data.m_pOpacity, 2), std::vector<int>({7, 8}));
	// Sample i moves from byte 3i to byte 4i: the second sample's 4, 5, 6 start at index 3 in the
	// node and at index 4 here.
	EXPECT_EQ(OrraGlobalMapsBlock(data.m_pFlow, 8), std::vector<int>({1, 2, 3, 0, 4, 5, 6, 0}));
	EXPECT_EQ(OrraGlobalMapsBlock(data.m_pFogFlow, 8), std::vector<int>({11, 12, 13, 0, 14, 15, 16, 0}));
	FreeGlobalTileGridMapsData(&data);
	EXPECT_EQ(data.m_pFlow, nullptr);

	// 196 is 128 + 64 + 4, and kind 3 would need the bit of value 8, so the build is refused
	// although the maps are filled.
	GetActiveGameConfig()->m_nGameFeatureSet = 3;
	GlobalTileGridMapsData_t refused;
	EXPECT_FALSE(maps->BuildGlobalTileGridMaps(&refused)) << "a game kind without the feature";
	EXPECT_EQ(refused.m_pOpacity, nullptr);
}

// Files are outside data: the stored size and the three arrays need not agree.
TEST_F(OrraGlobalMapsTest, BuildDataOfAStoredSizeTheArraysDoNotHold)
{
	struct Case_t
	{
		int m_nWidth;
		int m_nHeight;
		bool m_bBuilt;
	};
	// {-2, -3} has a positive product, so each side needs its own check. 70000 x 70000 is 4.9
	// billion and overflows an int, while 20000 x 25000 x 4 is 2 billion and still fits. 4097 is
	// tried on each side because a long, thin grid has a small product.
	const Case_t cases[] = {
		{0, 5, false}, {3, 0, false}, {-2, -3, false}, {-1, 4, false}, {INT_MAX, 2, false}, {70000, 70000, false},
		// Sizes whose bytes fit an int but that no grid's export makes: a few stored bytes would claim gigabytes.
		{20000, 25000, false}, {4097, 1, false}, {1, 4097, false},
		{2, 2, true},
	};
	for (const Case_t& c : cases)
	{
		CMapGlobalTileGridMaps* maps = NewMaps();
		const uint8 opacity[] = {50};
		const uint8 flow[] = {1, 2, 3, 4};
		maps->MergeOpacity(1, 1, opacity);
		// Written straight into the attribute, because a merge takes three bytes for each sample
		// and could not leave four. The width and height set below bypass the merges too and leave
		// the arrays alone.
		CDmArrayRef<uint8> flowRef(maps->CDmElement::FindAttribute("flowMapValues"));
		flowRef.CopyArray(flow, 4);
		maps->SetValue("width", c.m_nWidth);
		maps->SetValue("height", c.m_nHeight);

		GlobalTileGridMapsData_t data;
		testsupport::CLogCapture log;
		EXPECT_EQ(maps->BuildGlobalTileGridMaps(&data), c.m_bBuilt) << c.m_nWidth << " x " << c.m_nHeight;
		// The message is expected only for positive sizes that are refused; for zero or negative
		// sizes nothing is asked of the log.
		if (c.m_nWidth > 0 && c.m_nHeight > 0 && !c.m_bBuilt)
		{
			EXPECT_TRUE(log.Has("unusable size")) << c.m_nWidth << " x " << c.m_nHeight << ": " << log.All();
		}
		if (c.m_bBuilt)
		{
			// One stored byte for four samples: the rest of the block must read as zero.
			EXPECT_EQ(OrraGlobalMapsBlock(data.m_pOpacity, 4), std::vector<int>({50, 0, 0, 0}));
			// The fourth stored byte begins sample 1 and lands at index 4; the bytes missing after
			// it become zero.
			EXPECT_EQ(OrraGlobalMapsBlock(data.m_pFlow, 16),
				std::vector<int>({1, 2, 3, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
			// No fog flow was ever merged, yet its block is still handed out at full size, all
			// zero.
			EXPECT_EQ(OrraGlobalMapsBlock(data.m_pFogFlow, 16), std::vector<int>(16, 0));
		}
		else
		{
			EXPECT_EQ(data.m_pOpacity, nullptr);
			EXPECT_EQ(data.m_pFlow, nullptr);
		}
		// Also runs for the refused sizes, so freeing has to accept a struct whose pointers are
		// still null.
		FreeGlobalTileGridMapsData(&data);
	}
}

TEST_F(OrraGlobalMapsTest, MergesOfAnUnusableSizeChangeNothing)
{
	CMapGlobalTileGridMaps* maps = NewMaps();
	const uint8 opacity[] = {5};
	maps->MergeOpacity(1, 1, opacity);
	maps->MergeOpacity(-1, 1, opacity);
	// The array holds a single byte, so the size has to be refused before any sample is read.
	maps->MergeFlowMap(INT_MAX, INT_MAX, opacity);
	// Here the size is usable and only the data is missing. The width and height checked below
	// must stay 1, so a refused merge may not store its size first.
	maps->MergeFogFlowMap(2, 2, nullptr);
	EXPECT_EQ(maps->GetWidth(), 1);
	EXPECT_EQ(maps->GetHeight(), 1);
	EXPECT_EQ(OrraGlobalMapsBytes(maps->GetOpacityValues()), std::vector<int>({5}));
	EXPECT_TRUE(maps->GetFlowMapValues().IsEmpty());
	EXPECT_TRUE(maps->GetFogFlowMapValues().IsEmpty());
}
