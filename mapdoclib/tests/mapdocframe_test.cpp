// The document's frame: thinkable helpers think and the tool scene's timed drawing advances only when the caller asks
// for it, particles simulate in a pool job only when asked, the particle previews' host takes the frame's time, the
// selection's owed events go out, and the tile-set map manager's world is made current after the document's bounds and
// before the procedural pass.
#include "entityhelpertestsupport.h"
#include "recordingthreadpooltestsupport.h"

#include <materialsystem2/imaterialsystem2.h>
#include <mapdoclib/selection/selection.h>
#include <mapdoclib/selection/selectionevents.h>
#include <particleslib/particlemgr.h>

#include <mapdoclib/entities/boxhelpers.h>
#include <mapdoclib/entities/mapdocentityservices.h>
#include <mapdoclib/entities/particleshost.h>
#include <mapdoclib/tiles/tilesetmapmgr.h>
#include <datamodel/dmelementfactory.h>
#include <toolrenderutils/toolrendercallbacks.h>
#include <toolrenderutils/toolrenderable.h>
#include <toolrenderutils/toolrenderableworld.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Keeps the elapsed time of each call, so tests can check both how often it thought and with what
// value. No test hands it to a document: constructing it is enough for FrameUpdate to reach it.
class CFrameCountingThinker : public CThinkableHelper
{
public:
	void Think(float seconds) override { m_Elapsed.push_back(seconds); }
	std::vector<float> m_Elapsed;
};

class MapDocFrameTest : public EntityHelperTest
{
};
} // namespace

TEST_F(MapDocFrameTest, HelpersThinkOnlyInFramesThatTickThem)
{
	CMapDoc* doc = NewHelperDocument(1);
	// Without the reset the first elapsed time would depend on when helpers last ran in this
	// process, and the 0.1 expected below would not be certain.
	ResetThinkAllHelpersClock();
	auto thinker = std::make_unique<CFrameCountingThinker>();

	// The second argument asks for particle simulation and the third lets helpers think. The four
	// frames here cover each combination of the two.
	doc->FrameUpdate(1.0f, false, false);
	EXPECT_TRUE(thinker->m_Elapsed.empty());

	doc->FrameUpdate(2.0f, false, true);
	ASSERT_EQ(thinker->m_Elapsed.size(), 1u);
	EXPECT_FLOAT_EQ(thinker->m_Elapsed[0], 0.1f) << "the first run after a reset";

	doc->FrameUpdate(3.0f, true, true);
	ASSERT_EQ(thinker->m_Elapsed.size(), 2u);
	// The first run got 0.1 although the frame time had moved by 1.0, so helpers are not fed the
	// difference of the frame times. Only the sign is checked here.
	EXPECT_GE(thinker->m_Elapsed[1], 0.0f);

	doc->FrameUpdate(4.0f, true, false);
	// Asking for particles alone adds no call, so one flag does not imply the other.
	EXPECT_EQ(thinker->m_Elapsed.size(), 2u);
}

TEST_F(MapDocFrameTest, TheParticleHostTakesEachFramesTime)
{
	CMapDoc* doc = NewHelperDocument(1);
	CParticlesLibHost_MapDocLib* host = GetMapDocEntityServices(doc)->m_pParticlesHost;
	ASSERT_NE(host, nullptr);
	EXPECT_EQ(host->GetTime(), 0.0f);

	// The last time is earlier than the one before it: the host must take each value as given,
	// neither summing the times nor keeping the largest.
	const float times[] = {0.5f, 2.25f, 1.0f};
	for (float time : times)
	{
		doc->FrameUpdate(time, false, false);
		EXPECT_EQ(host->GetTime(), time);
		// Group 3 was given no time of its own in this test, and it answers with the frame's time.
		EXPECT_EQ(host->GetTimeGroupTime(3), time);
	}
}

TEST_F(MapDocFrameTest, ADocumentWithoutPreviewsStillTicksItsHelpers)
{
	// The importer's documents have no helper services and so no particle host to inform.
	CMapDoc* doc = NewDocument();
	ASSERT_EQ(GetMapDocEntityServices(doc), nullptr);
	auto thinker = std::make_unique<CFrameCountingThinker>();
	// With no services there is no host to reach through them, so the frame has to get past that
	// step and still run the helpers.
	doc->FrameUpdate(1.0f, false, true);
	EXPECT_EQ(thinker->m_Elapsed.size(), 1u);
}

namespace
{
// Reports itself connected and leaves the rest to the base class; it is set on the particle
// manager before Init is called.
class CConnectedMaterialSystem final : public CBaseAppSystem<IMaterialSystem2>
{
public:
	bool IsConnected() override { return true; }
};
} // namespace

TEST_F(MapDocFrameTest, ParticlesSimulateInOnePoolJobOnlyInFramesThatAskAndEveryFrameEnds)
{
	CMapDoc* doc = NewHelperDocument(1);
	MapDocEntityServices_t* services = GetMapDocEntityServices(doc);
	CParticleMgr* particles = services->m_pParticleMgr;
	CConnectedMaterialSystem materials;
	particles->SetMaterialSystem(&materials);
	ASSERT_TRUE(particles->Init(services->m_pParticlesHost, nullptr));
	CRecordingThreadPool pool(2);
	bool updatingInJob = false;
	// Runs after a function job, while the frame is still under way. Seeing IsUpdating true here
	// and false once FrameUpdate has returned shows that the update starts in the job and is
	// closed by the same frame.
	pool.m_AfterFunctionJob = [&] { updatingInJob = particles->IsUpdating(); };

	// Calls the effects deferred run in every frame, simulated or not.
	int deferred = 0;
	particles->QueueDeferredCall(1, [&] { ++deferred; });
	doc->FrameUpdate(1.0f, false, false);
	EXPECT_EQ(deferred, 1);
	EXPECT_TRUE(pool.m_FunctionJobs.empty()) << "no simulation unless asked";

	particles->QueueDeferredCall(2, [&] { ++deferred; });
	doc->FrameUpdate(2.0f, true, false);
	EXPECT_EQ(deferred, 2);
	EXPECT_EQ(pool.m_FunctionJobs, std::vector<std::string>({"Async Simulate Particles"}));
	EXPECT_TRUE(updatingInJob) << "the job runs the manager's update";
	EXPECT_FALSE(particles->IsUpdating()) << "and the frame ends it";

	doc->FrameUpdate(3.0f, true, false);
	// Three frames but two jobs: the first frame did not ask for simulation.
	EXPECT_EQ(pool.m_FunctionJobs.size(), 2u) << "one job per frame";
	// Shut down first, then detached: the manager belongs to the document's services, which
	// outlive this test body, while the material system is a local that ends with it.
	particles->Shutdown();
	particles->SetMaterialSystem(nullptr);
}

TEST_F(MapDocFrameTest, TheFrameDeliversWhatTheSelectionOwes)
{
	CMapDoc* doc = NewHelperDocument(1);
	int transformed = 0;
	// A lambda without captures converts to a plain function pointer, so the counter travels as
	// the context pointer. Removing the listener takes the same pair of function and context.
	void (*onTransformed)(void*, const EventSelectedObjectsTransformed_t*) = [](void* count,
																			   const EventSelectedObjectsTransformed_t*) {
		++*static_cast<int*>(count);
	};
	doc->GetToolEventDispatcher()->AddListener<EventSelectedObjectsTransformed_t>(onTransformed, &transformed);
	// Only records that an event is owed. The frame sends it even with both flags false, and
	// sending clears the debt, so the next frame adds nothing.
	doc->GetSelection()->NotifyObjectsTransformed();
	EXPECT_EQ(transformed, 0) << "owed until the frame";
	doc->FrameUpdate(1.0f, false, false);
	EXPECT_EQ(transformed, 1);
	doc->FrameUpdate(2.0f, false, false);
	EXPECT_EQ(transformed, 1) << "delivered once";
	// The dispatcher outlives this function, and the counter does not, so the listener must go
	// before the test returns.
	doc->GetToolEventDispatcher()->RemoveListener<EventSelectedObjectsTransformed_t>(onTransformed, &transformed);
}

namespace
{
// Writes its calls to a journal owned by the test. Destroy only records and frees nothing, because
// the instances live on the test's stack.
class CRecordingSceneWorld final : public IDocumentSceneWorld
{
public:
	explicit CRecordingSceneWorld(std::vector<std::string>* journal) : m_pJournal(journal) {}
	void AdvanceFrame(float delta, float extra) override
	{
		// std::to_string prints six decimals, which is why the expected entries read "0.500000".
		m_pJournal->push_back("advance " + std::to_string(delta) + " " + std::to_string(extra));
	}
	void Destroy() override { m_pJournal->push_back("destroy"); }

private:
	std::vector<std::string>* m_pJournal;
};
} // namespace

TEST_F(MapDocFrameTest, AnAttachedSceneWorldAdvancesEachFrameAndGoesWithTheDocument)
{
	std::vector<std::string> journal;
	CRecordingSceneWorld first(&journal);
	CRecordingSceneWorld second(&journal);
	CMapDoc* doc = NewHelperDocument(1);
	// Runs with no scene world attached, yet its time counts: the first delta after attaching is
	// 1.5 - 1.0 = 0.5, the next 2.5 - 1.5 = 1.0.
	doc->FrameUpdate(1.0f, false, false);
	doc->SetSceneWorld(&first);
	EXPECT_EQ(doc->GetSceneWorld(), &first);
	doc->FrameUpdate(1.5f, false, false);
	doc->FrameUpdate(2.5f, false, false);
	EXPECT_EQ(journal, std::vector<std::string>({"advance 0.500000 -1.000000", "advance 1.000000 -1.000000"}));

	// A replaced world is destroyed; the document destroys the one it holds at its end.
	journal.clear();
	doc->SetSceneWorld(&second);
	EXPECT_EQ(journal, std::vector<std::string>({"destroy"}));
	// Ends the document while both scene worlds and the journal are still alive, as its end calls
	// Destroy on the world it holds.
	m_pDoc.reset();
	EXPECT_EQ(journal, std::vector<std::string>({"destroy", "destroy"}));
}

namespace
{
// A thinker and a timed drawing that write into one journal, to show the order of the frame's early steps.
class CJournalThinker : public CThinkableHelper
{
public:
	explicit CJournalThinker(std::vector<std::string>* journal) : m_pJournal(journal) {}
	void Think(float) override { m_pJournal->push_back("think"); }

private:
	std::vector<std::string>* m_pJournal;
};

class CJournalTimedDrawing final : public IToolRenderCallbacks
{
public:
	explicit CJournalTimedDrawing(std::vector<std::string>* journal) : m_pJournal(journal) {}
	void Render(CToolRenderContext*) override {}
	void OnTimeUpdate(double time) override { m_pJournal->push_back("time " + std::to_string(time)); }

	// Bound by the test to this object and the document's renderable world, and unbound again
	// before this object goes.
	CToolRenderable m_Renderable;

private:
	std::vector<std::string>* m_pJournal;
};

// A node whose bounds computation moves another node (as a tile mesh moves its faces' instance nodes), and whose frame
// update records whether the tile-set map manager's world is current by then.
class CFrameStepTestNode : public CMapNode
{
	DECLARE_MAP_CLASS(CFrameStepTestNode, CMapNode)

	void ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local) override
	{
		// The other node is dirtied after the base computation and on each recomputation, so one
		// bounds pass over this node is enough to make the other stale.
		CMapNode::ComputeOwnBounds(world, local);
		if (m_pMoves)
		{
			m_pMoves->MarkBoundsDirty();
			++m_nMoves;
		}
	}
	// Writes nothing without a journal, a plain entry without a watched node, and otherwise the
	// state of the watched node's bounds at this very moment of the frame.
	int32 FrameUpdateNode() override
	{
		if (m_pJournal && !m_pWatched)
			m_pJournal->push_back("frame node");
		else if (m_pJournal)
			m_pJournal->push_back(std::string("frame node, tile world ") +
								  (m_pWatched->GetBoundsState() == MAPNODE_BOUNDS_CLEAN ? "clean" : "dirty"));
		return 0x01;
	}

	CMapNode* m_pMoves = nullptr;
	CMapNode* m_pWatched = nullptr;
	std::vector<std::string>* m_pJournal = nullptr;
	int m_nMoves = 0;
};
IMPLEMENT_ELEMENT_FACTORY_LIST(CFrameStepTestNode, CFrameStepTestNode, CMapNode, 0)
} // namespace

TEST_F(MapDocFrameTest, TheTimedDrawingAdvancesAfterTheHelpersThinkOnlyInFramesThatTick)
{
	std::vector<std::string> journal;
	CRecordingSceneWorld scene(&journal);
	CMapDoc* doc = NewHelperDocument(1);
	doc->SetSceneWorld(&scene);
	ResetThinkAllHelpersClock();
	auto thinker = std::make_unique<CJournalThinker>(&journal);
	CJournalTimedDrawing timed(&journal);
	timed.m_Renderable.Bind(&timed, doc->GetRenderableWorld());
	timed.m_Renderable.SetTimeUpdates(true);
	auto* node = static_cast<CFrameStepTestNode*>(MakeNode("CFrameStepTestNode", "frame"));
	ASSERT_NE(node, nullptr);
	doc->AddObject(node);
	// Set after AddObject, so the journal holds only what the frames below cause.
	node->m_pJournal = &journal;

	doc->RegisterFrameUpdateNode(node);
	doc->FrameUpdate(0.5f, false, true);
	// The document's time starts at 0, so the first delta is 0.5. The next frame gives 0.75 - 0.5
	// = 0.25, and these values are exact in binary, so the printed text is too.
	EXPECT_EQ(journal, std::vector<std::string>({"advance 0.500000 -1.000000", "think", "time 0.500000", "frame node"}));

	journal.clear();
	doc->RegisterFrameUpdateNode(node);
	doc->FrameUpdate(0.75f, false, false);
	// "think" and "time" drop out together when the frame does not tick, while the scene world and
	// the registered node still run.
	EXPECT_EQ(journal, std::vector<std::string>({"advance 0.250000 -1.000000", "frame node"}));
	timed.m_Renderable.Unbind();
	// Detaching calls Destroy on the scene world, which writes to the journal once more, so this
	// must happen while both locals exist.
	doc->SetSceneWorld(nullptr);
}

TEST_F(MapDocFrameTest, TheTileSetMapWorldIsMadeCurrentAfterTheDocumentsBoundsAndBeforeTheProceduralPass)
{
	std::vector<std::string> journal;
	CMapDoc* doc = NewHelperDocument(1);
	CMapWorld* tileWorld = doc->GetTileSetMapManager()->GetOrCreateWorld();
	ASSERT_NE(tileWorld, nullptr);
	auto* mover = static_cast<CFrameStepTestNode*>(MakeNode("CFrameStepTestNode", "mover"));
	ASSERT_NE(mover, nullptr);
	doc->AddObject(mover);
	// Settles the bounds first, so a dirty state seen later can only come from the steps that
	// follow.
	doc->FrameUpdate(1.0f, false, false);
	ASSERT_EQ(tileWorld->GetBoundsState(), MAPNODE_BOUNDS_CLEAN);

	// The notify pass leaves it to the frame.
	tileWorld->MarkBoundsDirty();
	doc->ProcessNotifyList();
	EXPECT_NE(tileWorld->GetBoundsState(), MAPNODE_BOUNDS_CLEAN);

	// The document's own bounds pass moves it; the manager's update comes after that, before the frame nodes.
	mover->m_pMoves = tileWorld;
	mover->m_pWatched = tileWorld;
	mover->m_pJournal = &journal;
	// Makes the document's bounds pass compute the mover, which dirties the tile world again. Had
	// the manager's update run before that pass, the frame node would record "dirty".
	mover->MarkBoundsDirty();
	doc->RegisterFrameUpdateNode(mover);
	doc->FrameUpdate(2.0f, false, false);
	// A lower bound only, as the pass may compute a node's bounds more than once.
	EXPECT_GE(mover->m_nMoves, 1) << "the document's bounds pass ran the mover";
	EXPECT_EQ(journal, std::vector<std::string>({"frame node, tile world clean"}));
	EXPECT_EQ(tileWorld->GetBoundsState(), MAPNODE_BOUNDS_CLEAN);
	// Breaks the link so that a later bounds computation of the mover no longer touches the tile
	// world.
	mover->m_pMoves = nullptr;
}
