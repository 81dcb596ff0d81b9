// The four procedural passes, the changed-bounds dispatch and the world's ray tracing kept current by the document.
#include "mapdoctestsupport.h"
#include "recordingthreadpooltestsupport.h"

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/proceduraljobs.h>
#include <mapdoclib/nodes/mapworldraytrace.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::vector<std::string>* g_pJournal = nullptr;

void Note(const std::string& line)
{
	if (g_pJournal)
		g_pJournal->push_back(line);
}
} // namespace

// A node of a chosen procedural pass whose one job (deleted by the document) journals its steps; it may mark another node dirty while it runs.
class CTestProceduralNode : public CMapNode
{
	DECLARE_MAP_CLASS(CTestProceduralNode, CMapNode)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	int32 GetProceduralPass() const override { return m_nPass; }

	class Job final : public IProceduralUpdateJob
	{
	public:
		explicit Job(CTestProceduralNode* node) : m_pNode(node) {}
		void Prepare() override
		{
			Note(std::string("prepare ") + m_pNode->GetName());
			if (m_pNode->m_pTracedWorld)
				m_pNode->m_nSerialAtPrepare = m_pNode->m_pTracedWorld->GetRayTracingUpdateSerial();
		}
		void Execute() override {}
		void Finish() override
		{
			Note(std::string("finish ") + m_pNode->GetName());
			if (m_pNode->m_pMarkWhenDone)
				m_pNode->GetMapDoc()->MarkProceduralObjectDirty(m_pNode->m_pMarkWhenDone);
		}

	private:
		CTestProceduralNode* m_pNode;
	};
	void CreateProceduralUpdateJobs(CUtlVector<IProceduralUpdateJob*>* jobs) override
	{
		jobs->AddToTail(new Job(this));
	}

	int32 m_nPass = 0;
	CMapNode* m_pMarkWhenDone = nullptr;
	CMapWorld* m_pTracedWorld = nullptr;
	uint64 m_nSerialAtPrepare = 0;
};

IMPLEMENT_ELEMENT_FACTORY_LIST(CTestProceduralNode, CTestProceduralNode, CMapNode, 0)

const CMapClassInfo& CTestProceduralNode::GetClassInfo()
{
	static const CMapClassInfo s_Info("CTestProceduralNode", "CMapNode", &CreateMapNodeOfType<CTestProceduralNode>);
	return s_Info;
}
static CMapClassRegistration s_TestProceduralNodeRegistration(&CTestProceduralNode::GetClassInfo);

namespace
{
class MapDocUpdatesTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		g_pJournal = &m_Steps;
	}
	void TearDown() override
	{
		g_pJournal = nullptr;
		MapDocTest::TearDown();
	}
	CTestProceduralNode* AddProcedural(const char* name, int pass)
	{
		auto* node = static_cast<CTestProceduralNode*>(AddNode(name, nullptr, "CTestProceduralNode"));
		node->m_nPass = pass;
		return node;
	}
	std::vector<std::string> m_Steps;
};

// Watches boxes by their minimum x: region i is [100 i, 100 i + 100) on x.
class TestBoundsListener final : public IMapBoundsListener
{
public:
	void GetWatchedRegions(CUtlVector<MapBoundsRegion_t>* out) override
	{
		++m_nListed;
		for (int i : m_Watched)
			out->AddToTail(Region(i));
	}
	// With m_bNamesNear: every watched region from one before a box's first to one past its last, as many times as
	// boxes name it, last box first; a box wider than 10,000 units is not named (false), after those before it.
	bool GetWatchedRegionsNear(const BoundingBox_t* boxes, int count, CUtlVector<MapBoundsRegionAt_t>* out) override
	{
		if (!m_bNamesNear)
			return false;
		for (int b = count - 1; b >= 0; --b)
		{
			if (boxes[b].m_vMaxBounds.x - boxes[b].m_vMinBounds.x > 10000.0f)
				return false;
			const int first = int(std::floor(boxes[b].m_vMinBounds.x / 100.0f)) - 1;
			const int last = int(std::floor(boxes[b].m_vMaxBounds.x / 100.0f)) + 1;
			for (size_t place = 0; place < m_Watched.size(); ++place)
			{
				if (m_Watched[place] >= first && m_Watched[place] <= last)
					out->AddToTail(MapBoundsRegionAt_t{int64(place), Region(m_Watched[place])});
			}
		}
		return true;
	}
	bool RegionIntersects(const MapBoundsRegion_t& region, const BoundingBox_t& box) override
	{
		const int i = Index(region);
		return box.m_vMaxBounds.x >= 100.0f * i && box.m_vMinBounds.x < 100.0f * (i + 1);
	}
	void OnRegionChanged(const MapBoundsRegion_t& region, const BoundingBox_t& box) override
	{
		m_Changes.push_back({Index(region), box.m_vMinBounds.x});
	}
	static int Index(const MapBoundsRegion_t& region)
	{
		int i;
		std::memcpy(&i, region.m_Data, sizeof(i));
		return i;
	}
	static MapBoundsRegion_t Region(int i)
	{
		MapBoundsRegion_t region{};
		std::memcpy(region.m_Data, &i, sizeof(i));
		return region;
	}
	std::vector<int> m_Watched;
	bool m_bNamesNear = false;
	int m_nListed = 0;
	std::vector<std::pair<int, float>> m_Changes;
};

BoundingBox_t Box(float x0, float x1)
{
	BoundingBox_t box;
	box.m_vMinBounds = Vector(x0, 0, 0);
	box.m_vMaxBounds = Vector(x1, 1, 1);
	return box;
}
} // namespace

TEST_F(MapDocUpdatesTest, PassesRunInOrderAndWorkMarkedForALaterPassRunsInTheSameUpdate)
{
	CMapDoc* doc = NewDocument();
	CTestProceduralNode* late = AddProcedural("late", 3);
	CTestProceduralNode* first = AddProcedural("first", 0);
	CTestProceduralNode* second = AddProcedural("second", 0);
	CTestProceduralNode* middle = AddProcedural("middle", 2);
	CTestProceduralNode* chained = AddProcedural("chained", 1);
	first->m_pMarkWhenDone = chained;
	for (CMapNode* node : {static_cast<CMapNode*>(late), static_cast<CMapNode*>(middle),
			 static_cast<CMapNode*>(first), static_cast<CMapNode*>(second)})
	{
		EXPECT_TRUE(doc->MarkProceduralObjectDirty(node));
	}
	// A node already queued is not queued again.
	EXPECT_TRUE(doc->MarkProceduralObjectDirty(first));
	EXPECT_EQ(doc->GetDirtyProceduralCount(0), 2);

	CMapDoc::UpdateDirtyProceduralObjects(doc, false);
	// Within a pass every prepare comes before every finish; pass 1 picks up what pass 0 marked.
	EXPECT_EQ(m_Steps, std::vector<std::string>({"prepare first", "prepare second", "finish first", "finish second",
						   "prepare chained", "finish chained", "prepare middle", "finish middle", "prepare late",
						   "finish late"}));
	for (int pass = 0; pass < 4; ++pass)
	{
		EXPECT_EQ(doc->GetDirtyProceduralCount(pass), 0) << pass;
	}
	EXPECT_EQ(first->GetProceduralState(), 0);
}

TEST_F(MapDocUpdatesTest, JobsFindTheWorldRayTracingCurrentWhenTheyPrepare)
{
	CMapDoc* doc = NewDocument();
	// An owner registered but never traced: its build is still pending.
	RayTracingEnvironment geometry;
	geometry.AddQuad(0, Vector(-1, -1, 0), Vector(1, -1, 0), Vector(1, 1, 0), Vector(-1, 1, 0), Vector(1, 1, 1));
	geometry.SetupAccelerationStructure();
	struct Owner final : IRaytraceEnvironmentOwner
	{
		RayTracingEnvironment* m_pGeometry = nullptr;
		void GetRaytraceTransform(matrix3x4_t& out) override { SetIdentityMatrix3x4(out); }
		void GetRaytraceInstancePaths(CUtlVector<CMapInstancePath>& out) override { out.AddToTail(CMapInstancePath()); }
		void GetRaytraceColor(Color& out) override { out = Color(255, 255, 255, 255); }
		uint32 GetRaytraceEnvironmentFlags() override { return 0; }
		RayTracingEnvironment* GetRaytraceGeometry() override { return m_pGeometry; }
	} owner;
	owner.m_pGeometry = &geometry;
	CMapWorld* world = doc->GetWorld();
	world->AddRaytraceEnvironmentOwner(&owner);
	const uint64 before = world->GetRayTracingUpdateSerial();

	CTestProceduralNode* node = AddProcedural("node", 0);
	node->m_pTracedWorld = world;
	doc->MarkProceduralObjectDirty(node);
	CMapDoc::UpdateDirtyProceduralObjects(doc, false);
	EXPECT_EQ(node->m_nSerialAtPrepare, before + 1);

	// The frame update rebuilds what was marked since.
	world->MarkRaytraceEnvironmentOwnerDirty(&owner);
	doc->FrameUpdate(1.0f, false, false);
	EXPECT_EQ(world->GetRayTracingUpdateSerial(), before + 2);
	world->RemoveRaytraceEnvironmentOwner(&owner);
}

TEST_F(MapDocUpdatesTest, ChangedBoundsReachEachWatchedRegionOnceAndAreThenForgotten)
{
	CMapDoc* doc = NewDocument();
	TestBoundsListener listener;
	listener.m_Watched = {0, 1, 2};
	// Without a listener nothing is recorded.
	doc->RecordChangedBounds(Box(10, 20));
	CMapDoc::DispatchChangedBounds(doc);
	EXPECT_TRUE(listener.m_Changes.empty());

	doc->AddBoundsListener(&listener);
	doc->AddBoundsListener(&listener);
	doc->RecordChangedBounds(Box(10, 20));
	doc->RecordChangedBounds(Box(50, 150)); // touches regions 0 and 1
	doc->RecordChangedBounds(Box(400, 410)); // nobody watches region 4
	CMapDoc::DispatchChangedBounds(doc);
	// Each region hears of the first box that touches it, once, however many listeners' entries were added.
	EXPECT_EQ(listener.m_Changes, (std::vector<std::pair<int, float>>{{0, 10.0f}, {1, 50.0f}}));

	listener.m_Changes.clear();
	CMapDoc::DispatchChangedBounds(doc);
	EXPECT_TRUE(listener.m_Changes.empty()) << "a dispatch forgets what it reported";

	// A placement keeps one entry: its arrival (no box yet) opened it, later records replace only the new box.
	CMapNode* node = AddNode("mover");
	doc->RecordNodeBoundsChange(node, Box(210, 220), Box(230, 240), true);
	doc->RecordNodeBoundsChange(node, Box(230, 240), Box(250, 260), true);
	CUtlVector<MapBoundsChange_t> changes;
	doc->GetChangedBounds(&changes);
	ASSERT_EQ(changes.Count(), 1);
	EXPECT_FALSE(changes[0].m_Old.IsValid());
	EXPECT_EQ(changes[0].m_New.m_vMinBounds.x, 250.0f);
	CMapDoc::DispatchChangedBounds(doc);
	EXPECT_EQ(listener.m_Changes, (std::vector<std::pair<int, float>>{{2, 250.0f}}));
	changes.RemoveAll();
	doc->GetChangedBounds(&changes);
	EXPECT_EQ(changes.Count(), 0);

	// Unchanged boxes (within 1/32) are not recorded unless the caller says they changed.
	doc->RecordNodeBoundsChange(node, Box(250, 260), Box(250.01f, 260), false);
	doc->GetChangedBounds(&changes);
	EXPECT_EQ(changes.Count(), 0);

	doc->RemoveBoundsListener(&listener);
}

// A listener that names the regions near the changed boxes is not asked for all of them, and hears of the same
// regions, with the same first boxes, in the order of its list, as one that lists every region.
TEST_F(MapDocUpdatesTest, AListenerThatNamesRegionsNearTheBoxesHearsTheSameAsOneThatListsThemAll)
{
	struct Case_t
	{
		const char* m_pName;
		std::vector<std::pair<float, float>> m_Boxes;
	};
	const std::vector<Case_t> cases = {
		{"one box inside one region", {{1210, 1220}}},
		{"boxes across region edges, out of order", {{5050, 5150}, {300, 300}, {299, 301}, {5100, 5100}}},
		{"one box over many regions", {{-50, 9000}}},
		{"boxes far from every region", {{-9000, -8000}, {500000, 500010}}},
		{"a box the listener cannot name", {{-50, 100000}, {410, 420}}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		TestBoundsListener all, near;
		// The watched list is not in the order of the regions' places on x.
		for (int i = 999; i >= 0; i -= 2)
			all.m_Watched.push_back(i);
		for (int i = 0; i < 1000; i += 2)
			all.m_Watched.push_back(i);
		near.m_Watched = all.m_Watched;
		near.m_bNamesNear = true;
		for (TestBoundsListener* listener : {&all, &near})
		{
			CMapDoc* doc = NewDocument();
			doc->AddBoundsListener(listener);
			for (const auto& [x0, x1] : c.m_Boxes)
				doc->RecordChangedBounds(Box(x0, x1));
			CMapDoc::DispatchChangedBounds(doc);
			doc->RemoveBoundsListener(listener);
		}
		EXPECT_EQ(near.m_Changes, all.m_Changes);
		EXPECT_EQ(all.m_nListed, 1);
		const bool named = std::string(c.m_pName) != "a box the listener cannot name";
		EXPECT_EQ(near.m_nListed, named ? 0 : 1) << "only a listener that cannot name the regions is asked for all";
	}
}

TEST_F(MapDocUpdatesTest, ProceduralJobsAreCutForThePoolAndTheCallingThread)
{
	CMapDoc* doc = NewDocument();
	const int count = 40;
	for (int i = 0; i < count; ++i)
		doc->MarkProceduralObjectDirty(AddProcedural(("node" + std::to_string(i)).c_str(), 0));
	SetParallelProceduralJobsOverride(1);
	CRecordingThreadPool pool(1);
	// From a thread other than the main one, which takes part as one more participant: one worker, the caller and
	// the extra participant make three.
	std::thread worker([doc] { CMapDoc::UpdateDirtyProceduralObjects(doc, false); });
	worker.join();
	SetParallelProceduralJobsOverride(-1);
	ASSERT_EQ(pool.m_Runs.size(), 1u);
	EXPECT_EQ(pool.m_Runs[0].m_Name, "UpdateDirtyProceduralObjects");
	EXPECT_EQ(pool.m_Runs[0].m_nThreads, 3);
	EXPECT_EQ(pool.m_Runs[0].m_nPriority, JOB_PRIORITY_HIGH);
	EXPECT_EQ(std::count_if(m_Steps.begin(), m_Steps.end(), [](const std::string& s) { return s.rfind("finish", 0) == 0; }),
		count)
		<< "every job ran";
}

TEST_F(MapDocUpdatesTest, NodesRemovedWhileQueuedAreNotUpdatedAndTheRestKeepTheirOrder)
{
	CMapDoc* doc = NewDocument();
	// Enough nodes that most of the queue goes: what stays is updated in the order it was queued.
	std::vector<CTestProceduralNode*> nodes;
	for (int i = 0; i < 40; ++i)
	{
		nodes.push_back(AddProcedural(("n" + std::to_string(i)).c_str(), 1));
		ASSERT_TRUE(doc->MarkProceduralObjectDirty(nodes.back()));
	}
	std::vector<std::string> expected;
	for (int i = 0; i < 40; ++i)
	{
		if (i % 4 == 3)
		{
			expected.push_back("prepare n" + std::to_string(i));
			continue;
		}
		doc->RemoveObject(nodes[size_t(i)], MAPDOC_REMOVE_KEEP_ELEMENT);
		EXPECT_EQ(nodes[size_t(i)]->GetProceduralState(), 0);
	}
	EXPECT_EQ(doc->GetDirtyProceduralCount(1), 10);
	CMapDoc::UpdateDirtyProceduralObjects(doc, false);
	std::vector<std::string> prepared;
	for (const std::string& step : m_Steps)
	{
		if (step.rfind("prepare ", 0) == 0)
			prepared.push_back(step);
	}
	EXPECT_EQ(prepared, expected);
}

TEST_F(MapDocUpdatesTest, ANodeRemovedAfterItsPassChangedLeavesTheQueueItWasPutIn)
{
	CMapDoc* doc = NewDocument();
	CTestProceduralNode* moved = AddProcedural("moved", 0);
	CTestProceduralNode* stays = AddProcedural("stays", 0);
	ASSERT_TRUE(doc->MarkProceduralObjectDirty(moved));
	ASSERT_TRUE(doc->MarkProceduralObjectDirty(stays));
	// Queued under pass 0, answering pass 2 by the time it leaves the document.
	moved->m_nPass = 2;
	doc->RemoveObject(moved, MAPDOC_REMOVE_KEEP_ELEMENT);
	EXPECT_EQ(doc->GetDirtyProceduralCount(0), 1);
	CMapDoc::UpdateDirtyProceduralObjects(doc, false);
	EXPECT_EQ(m_Steps, std::vector<std::string>({"prepare stays", "finish stays"}))
		<< "a node that left the document is not updated";
}
