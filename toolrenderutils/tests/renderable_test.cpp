// Renderables, their bindings and the renderable world: binding and unbinding, dirty marks per scene view and their
// masks, the update of a scene view (items, partial updates, hidden renderables, empty bindings, the serial flag,
// parallel and ordered passes), tool views and deferred releases, time updates and hit tests through instance paths.
#include <toolrenderutils/renderablebinding.h>
#include <toolrenderutils/renderableupdater.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/toolrenderable.h>
#include <toolrenderutils/toolrenderableworld.h>
#include <toolrenderutils/toolrendercallbacks.h>
#include <toolrenderutils/toolrendercontext.h>
#include <toolrenderutils/toolrenderitem.h>
#include <toolrenderutils/toolsceneview.h>

#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>

#include <plinth0/threadid.h>
#include <toolrenderutils/hittestable.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using rendertest::CTestToolView;
using rendertest::VertexListsOf;

// The tests bind recording renderables to a world, mark them dirty, update a tool view, and then
// read back the calls, bindings and scene objects that resulted. A mark creates or finds a binding
// for each scene view its mask allows and queues it there; the update drains that queue, calls
// back into the renderable and fills the binding's container lists. The fixture supplies the
// services, the world and the tool views, while each test owns its renderables, which therefore
// end before the fixture is torn down. Scene view kinds 0 to 3 belong to the world and 4 to 7 to
// each tool view, and a mask holds one bit per kind.
class CPickOwner final : public IHitTestable
{
public:
	void HitTest(CHitTestContext*) override {}
	bool IsSelectedForHitTest() override { return false; }
};

// A renderable that records what the updater asks of it and draws a line (or what the test gives) per Render.
class CTestRenderable final : public IToolRenderCallbacks
{
public:
	// Hands out a copy of m_Items, so a test can change the items between updates. With m_Items
	// empty the updater still calls Render once, and what it draws goes to the binding's base
	// list.
	void GatherRenderItems(CUtlVector<ToolRenderItem_t>& items, CToolSceneView* view, int updateKind) override
	{
		++m_nGathers;
		m_nLastUpdateKind = updateKind;
		m_GatherViews.push_back(view);
		items.RemoveAll();
		for (const ToolRenderItem_t& item : m_Items)
			items.AddToTail(item);
	}
	void UpdateRenderData(CToolRenderContext* context) override
	{
		Note("data");
		if (m_DrawInData)
			m_DrawInData(context);
	}
	// The transforms are recorded before the draw, so they show the state the updater set up and
	// not what a test's lambda pushes. Those vectors are filled outside the mutex, so one
	// renderable must not be rendered by two threads at once.
	void Render(CToolRenderContext* context) override
	{
		Note("render");
		m_BaseTransforms.push_back(context->GetBaseTransform());
		m_RenderTopTransforms.push_back(context->GetTopTransform());
		if (m_Draw)
			m_Draw(context);
		else
			context->DrawLine(Vector(0, 0, 0), Vector(1, 0, 0));
	}
	void RenderFinished(CToolRenderContext* context) override
	{
		Note("finished");
		if (m_DrawInFinished)
			m_DrawInFinished(context);
	}
	void RenderHidden(ISceneWorld*) override { Note("hidden"); }
	void OnTimeUpdate(double time) override
	{
		m_Times.push_back(time);
		if (m_OnTime)
			m_OnTime();
	}

	int Count(const char* what) const
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		return int(std::count(m_Calls.begin(), m_Calls.end(), std::string(what)));
	}

	// The test binds and marks this member; the enclosing object only serves as its callbacks.
	CToolRenderable m_Renderable;
	std::vector<ToolRenderItem_t> m_Items;
	std::function<void(CToolRenderContext*)> m_Draw;
	std::function<void(CToolRenderContext*)> m_DrawInData;
	std::function<void(CToolRenderContext*)> m_DrawInFinished;
	std::function<void()> m_OnTime;
	std::vector<std::string> m_Calls;
	std::vector<CToolSceneView*> m_GatherViews;
	std::vector<matrix3x4_t> m_BaseTransforms;
	std::vector<matrix3x4_t> m_RenderTopTransforms;
	std::vector<double> m_Times;
	std::set<ThreadId_t> m_Threads;
	int m_nGathers = 0;
	int m_nLastUpdateKind = 0;
	int m_nOrder = -1;

private:
	// Calls and thread ids are stored under one lock because parallel updates can reach the
	// callbacks from worker threads.
	void Note(const char* what)
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		m_Calls.push_back(what);
		m_Threads.insert(ThreadGetCurrentId());
	}
	// Mutable so that the const Count can lock it.
	mutable std::mutex m_Mutex;
};

// Builds an item with only its path set; the other fields keep their defaults, which leave it
// enabled. A single id such as {7} stands for something seen directly, and {3, 7} for the same
// node seen through instance 3.
ToolRenderItem_t Item(std::initializer_list<int> path)
{
	ToolRenderItem_t item;
	for (int id : path)
		item.m_Path.AddToTail(id);
	return item;
}

// The fourth column of the 3x4 matrix holds the translation, so only the three [row][3] entries
// differ from identity.
matrix3x4_t Translation(float x, float y, float z)
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	m[0][3] = x;
	m[1][3] = y;
	m[2][3] = z;
	return m;
}

class RenderableWorldTest : public ::testing::Test
{
protected:
	void SetUp() override { m_pWorld = std::make_unique<CToolRenderableWorld>("Dravik", false); }
	// Views go before the world they registered with. A test may already have reset the world
	// itself, in which case the second step does nothing.
	void TearDown() override
	{
		m_Views.clear();
		m_pWorld.reset();
	}
	// The views are held by pointer, so references returned earlier stay valid when the vector
	// grows.
	CTestToolView& AddView()
	{
		m_Views.push_back(std::make_unique<CTestToolView>(m_pWorld.get()));
		return *m_Views.back();
	}
	void Bind(CTestRenderable& r) { r.m_Renderable.Bind(&r, m_pWorld.get()); }

	// Declared ahead of the world and the views, so the services exist before them and are
	// destroyed after them.
	rendertest::CScopedRenderServices m_Services;
	std::unique_ptr<CToolRenderableWorld> m_pWorld;
	std::vector<std::unique_ptr<CTestToolView>> m_Views;
};

TEST_F(RenderableWorldTest, TheWorldMakesItsFourSharedSceneViewsByName)
{
	const char* names[4] = {"Dravik SceneWorld AllViews", "Dravik AllViewsDirectLight", "Dravik AllViewsIndirectLight",
		"Dravik AllViewsParticles"};
	for (int kind = 0; kind < 4; ++kind)
	{
		CToolSceneView* view = m_pWorld->GetSharedSceneView(kind);
		ASSERT_NE(view, nullptr) << kind;
		EXPECT_EQ(view->GetKind(), kind);
		EXPECT_EQ(view->GetIndex(), kind);
		EXPECT_EQ(view->GetToolView(), nullptr);
		EXPECT_STREQ(view->GetSceneWorld()->GetName(), names[kind]);
		EXPECT_NE(m_Services.Scene().FindWorld(names[kind]), nullptr);
	}
	// A tool view brings four of its own, indexed 4 x registration + kind.
	CTestToolView& first = AddView();
	// The second view has registration index 1, so its kinds 4 to 7 get indices 8 to 11, clear of
	// the first view's 4 to 7 and the world's 0 to 3.
	CTestToolView& second = AddView();
	EXPECT_EQ(second.View().GetRegistrationIndex(), 1);
	for (int kind = 4; kind < 8; ++kind)
	{
		EXPECT_EQ(first.SceneView(kind)->GetIndex(), kind);
		EXPECT_EQ(second.SceneView(kind)->GetIndex(), 4 + kind);
		EXPECT_EQ(second.SceneView(kind)->GetKind(), kind);
	}
}

TEST(RenderableWorldWithoutSceneSystem, HasNoSceneViewsAndMarksMakeNoBindings)
{
	rendertest::CScopedRenderServices::Options_t options;
	options.m_bSceneSystem = false;
	rendertest::CScopedRenderServices services(options);
	CToolRenderableWorld world("Dravik", true);
	for (int kind = 0; kind < 4; ++kind)
		EXPECT_EQ(world.GetSharedSceneView(kind), nullptr);
	CTestToolView view(&world);
	EXPECT_EQ(view.View().GetRegistrationIndex(), 0);
	EXPECT_EQ(view.Main(), nullptr);
	CTestRenderable r;
	// All eight kinds are let through, so the mask cannot be the reason that no binding appears.
	r.m_Renderable.SetViewMask(0xFF);
	r.m_Renderable.Bind(&r, &world);
	r.m_Renderable.MarkDirty(1);
	EXPECT_EQ(r.m_Renderable.GetBindingSlotCount(), 0);
	view.Update();
	world.MarkAllDirty();
	EXPECT_EQ(r.m_nGathers, 0);
	EXPECT_EQ(r.Count("render"), 0);
	EXPECT_EQ(world.GetDeferredReleaseCount(), 0);
}

TEST_F(RenderableWorldTest, MarksReachOnlyTheViewsOfTheMaskAndQueueOnce)
{
	CTestToolView& a = AddView();
	CTestToolView& b = AddView();
	CTestRenderable r;
	Bind(r);
	// 32 is 1 << 5, the bit of kind 5, the main view.
	EXPECT_EQ(r.m_Renderable.GetViewMask(), 32u);
	// A null tool view addresses all registered ones, and 255 lets kinds 0 to 7 pass, so what
	// remains is decided by the renderable's own mask.
	r.m_Renderable.MarkDirty(nullptr, 255, TOOL_RENDER_DIRTY_REDRAW);
	// The default mask: the main view of each tool view, none of the world's.
	for (int kind = 0; kind < 4; ++kind)
		EXPECT_EQ(r.m_Renderable.GetBinding(m_pWorld->GetSharedSceneView(kind)), nullptr) << kind;
	for (CTestToolView* view : {&a, &b})
	{
		for (int kind = 4; kind < 8; ++kind)
			EXPECT_EQ(r.m_Renderable.GetBinding(view->SceneView(kind)) != nullptr, kind == 5) << kind;
		EXPECT_TRUE(view->View().HasDirty());
	}
	// Twice before an update: queued once, the bits combined into a full rebuild.
	r.m_Renderable.MarkDirty(nullptr, 255, TOOL_RENDER_DIRTY_REBUILD);
	CRenderableBinding* binding = r.m_Renderable.GetBinding(a.Main());
	EXPECT_EQ(a.Main()->GetDirtyList().Count(), 1);
	// Redraw (2) and rebuild (1) are combined to 3. When both are set the rebuild wins, which is
	// why the update reports kind 1 below.
	EXPECT_EQ(binding->GetDirtyBits(), 3u);
	EXPECT_EQ(binding->GetDirtyIndex(), 0);
	a.Update();
	EXPECT_EQ(r.m_nLastUpdateKind, 1);
	EXPECT_FALSE(a.View().HasDirty());
	EXPECT_EQ(a.Main()->GetDirtyList().Count(), 0);

	// One tool view only, and a mask that the renderable's own mask narrows.
	CTestRenderable wide;
	// The mask is 0x39, kinds 0, 3, 4 and 5.
	wide.m_Renderable.SetViewMask(0x1 | 0x8 | 0x10 | 0x20);
	Bind(wide);
	// 0x39 & 0x18 leaves kinds 3 and 4. Naming a tool view keeps the mark out of the other tool
	// views, but the world's shared view of kind 3 is still reached.
	wide.m_Renderable.MarkDirty(&b.View(), 0x18, 1);
	EXPECT_EQ(wide.m_Renderable.GetBinding(a.Main()), nullptr);
	EXPECT_NE(wide.m_Renderable.GetBinding(b.SceneView(4)), nullptr);
	EXPECT_EQ(wide.m_Renderable.GetBinding(b.Main()), nullptr);
	EXPECT_NE(wide.m_Renderable.GetBinding(m_pWorld->GetSharedSceneView(3)), nullptr);
	EXPECT_EQ(wide.m_Renderable.GetBinding(m_pWorld->GetSharedSceneView(0)), nullptr);
}

TEST_F(RenderableWorldTest, AViewMaskBitThatReadsNegativeCountsAsMissing)
{
	// The kind's bit is read as a signed word: bit 31 is negative and so never lets a mark through.
	CToolSceneView* view31 = new CToolSceneView(nullptr, 31, "kind 31");
	CToolSceneView* view30 = new CToolSceneView(nullptr, 30, "kind 30");
	CTestRenderable r;
	Bind(r);
	// Sets bits 31 and 30 only. As signed words the first reads negative and the second as
	// 0x40000000, which is positive, so the two views differ in nothing but the sign.
	r.m_Renderable.SetViewMask(0xC0000000u);
	CRenderableBinding* binding31 = r.m_Renderable.GetOrCreateBinding(view31);
	binding31->MarkDirty(1);
	EXPECT_EQ(binding31->GetDirtyBits(), 0u);
	EXPECT_EQ(view31->GetDirtyList().Count(), 0);
	CRenderableBinding* binding30 = r.m_Renderable.GetOrCreateBinding(view30);
	binding30->MarkDirty(1);
	EXPECT_EQ(binding30->GetDirtyBits(), 1u);
	EXPECT_EQ(view30->GetDirtyList().Count(), 1);
	// Slots are addressed by the view's index, so a binding in view 31 stretches the array to 32
	// slots even though just two are filled.
	EXPECT_EQ(r.m_Renderable.GetBindingSlotCount(), 32);
	// The bindings refer to the views, so they are dropped before the views are destroyed.
	r.m_Renderable.Unbind();
	view31->Destroy(m_pWorld.get());
	view30->Destroy(m_pWorld.get());
}

TEST_F(RenderableWorldTest, MarksDuringTheUpdateOfTheirViewAreLost)
{
	CTestToolView& view = AddView();
	CTestRenderable first, second;
	Bind(first);
	Bind(second);
	// Both marks are made while the main view is being updated: one on the renderable being drawn,
	// one on a renderable that was not queued.
	first.m_Draw = [&](CToolRenderContext* context) {
		context->DrawLine(Vector(0, 0, 0), Vector(1, 0, 0));
		first.m_Renderable.MarkDirty(1);
		second.m_Renderable.MarkDirty(1);
	};
	first.m_Renderable.MarkDirty(1);
	view.Update();
	EXPECT_EQ(first.Count("render"), 1);
	EXPECT_FALSE(first.m_Renderable.IsDirtyInView(view.Main()));
	EXPECT_FALSE(second.m_Renderable.IsDirtyInView(view.Main()));
	EXPECT_EQ(view.Main()->GetDirtyList().Count(), 0);
	// A second update shows that the marks were dropped and not put off: the second renderable is
	// still not drawn.
	view.Update();
	EXPECT_EQ(second.Count("render"), 0);
}

TEST_F(RenderableWorldTest, WithoutParallelUpdatesBindingsUpdateInTheOrderMarked)
{
	CTestToolView& view = AddView();
	std::vector<std::unique_ptr<CTestRenderable>> renderables;
	std::vector<int> order;
	for (int i = 0; i < 5; ++i)
	{
		renderables.push_back(std::make_unique<CTestRenderable>());
		CTestRenderable* r = renderables.back().get();
		// The index is captured by value, since the loop variable is gone by the time the update
		// calls the lambda.
		r->m_Draw = [&order, i](CToolRenderContext* context) {
			order.push_back(i);
			context->DrawLine(Vector(0, 0, 0), Vector(1, 0, 0));
		};
		Bind(*r);
	}
	// The marking order differs from the binding order, so a pass that walked the renderables as
	// bound would give 0 to 4 and fail.
	for (int i : {3, 1, 4, 0, 2})
		renderables[i]->m_Renderable.MarkDirty(1);
	view.Update();
	EXPECT_EQ(order, (std::vector<int>{3, 1, 4, 0, 2}));
}

TEST_F(RenderableWorldTest, TheScreenSpaceViewGathersNoItemsAndDrawsOnce)
{
	CTestToolView& view = AddView();
	CTestRenderable r;
	r.m_Renderable.SetViewMask(0x10);
	// If the items were gathered, Render would run twice; here they must have no effect.
	r.m_Items = {Item({1}), Item({2})};
	Bind(r);
	r.m_Renderable.MarkDirty(1);
	view.Update();
	EXPECT_EQ(r.m_nGathers, 0);
	EXPECT_EQ(r.Count("render"), 1);
	// Data comes first, then the draw, then the finish, each once for the pass.
	EXPECT_EQ(r.m_Calls, (std::vector<std::string>{"data", "render", "finished"}));
	EXPECT_EQ(VertexListsOf(r.m_Renderable, view.SceneView(4)).size(), 1u);
}

TEST_F(RenderableWorldTest, ItemsAreDrawnUnderTheirTransformsIntoListsOfTheirOwn)
{
	CTestToolView& view = AddView();
	CTestRenderable r;
	r.m_Items = {Item({7}), Item({3, 7}), Item({4, 7})};
	r.m_Items[1].m_Transform = Translation(100, 0, 0);
	r.m_Items[2].m_bEnabled = 0;
	// This line is drawn outside any item, so it must end up in the base list and not in an item's
	// list.
	r.m_DrawInData = [](CToolRenderContext* context) { context->DrawLine(Vector(0, 0, 5), Vector(0, 0, 6)); };
	Bind(r);
	r.m_Renderable.MarkDirty(1);
	view.Update();
	// The disabled item is not drawn; the two others each once, under their transforms.
	EXPECT_EQ(r.Count("render"), 2);
	ASSERT_EQ(r.m_RenderTopTransforms.size(), 2u);
	// Items are drawn in the order gathered, so index 1 is the item with the transform.
	EXPECT_EQ(r.m_RenderTopTransforms[1].GetOrigin(), Vector(100, 0, 0));
	CRenderableBinding* binding = r.m_Renderable.GetBinding(view.Main());
	ASSERT_NE(binding, nullptr);
	EXPECT_EQ(binding->GetBaseList().Count(), 1) << "what UpdateRenderData drew";
	// The disabled item has a list too, which stays empty; lists are matched to items by path, not
	// by whether something was drawn.
	ASSERT_EQ(binding->GetInstanceListCount(), 3);
	EXPECT_EQ(binding->GetInstanceList(0)->GetInstancePath(), r.m_Items[0].m_Path);
	EXPECT_EQ(binding->GetInstanceList(1)->GetInstancePath(), r.m_Items[1].m_Path);
	EXPECT_EQ(binding->GetInstanceList(0)->Count(), 1);
	EXPECT_EQ(binding->GetInstanceList(1)->Count(), 1);
	EXPECT_EQ(binding->GetInstanceList(2)->Count(), 0);
	// The line of the second item went through its transform when the item was popped.
	const std::vector<ColoredVertex_t> moved =
		rendertest::VerticesOf(VertexListsOf(*binding->GetInstanceList(1), RENDER_PRIM_LINES));
	// The default line runs from (0,0,0) to (1,0,0); moved by 100 along x, its ends are at 100 and
	// 101.
	ASSERT_EQ(moved.size(), 2u);
	EXPECT_EQ(moved[0].m_vPosition, Vector(100, 0, 0));
	EXPECT_EQ(moved[1].m_vPosition, Vector(101, 0, 0));

	// All items disabled: only what UpdateRenderData and RenderFinished draw.
	CTestRenderable disabled;
	disabled.m_Items = {Item({1}), Item({5, 1})};
	for (ToolRenderItem_t& item : disabled.m_Items)
		item.m_bEnabled = 0;
	disabled.m_DrawInData = r.m_DrawInData;
	// ASSERT_TRUE returns from this lambda alone, so a failed push skips both the draw and the pop
	// and leaves push and pop balanced.
	disabled.m_DrawInFinished = [](CToolRenderContext* context) {
		ASSERT_TRUE(context->PushRenderMode(5));
		context->DrawLine(Vector(0, 0, 7), Vector(0, 0, 8));
		context->PopRenderMode();
	};
	Bind(disabled);
	disabled.m_Renderable.MarkDirty(1);
	view.Update();
	EXPECT_EQ(disabled.Count("render"), 0);
	CRenderableBinding* only = disabled.m_Renderable.GetBinding(view.Main());
	ASSERT_NE(only, nullptr);
	// One container holds the line from UpdateRenderData and another the line drawn under render
	// mode 5.
	EXPECT_EQ(only->GetBaseList().Count(), 2);
	EXPECT_EQ(only->GetInstanceList(0)->Count() + only->GetInstanceList(1)->Count(), 0);
}

TEST_F(RenderableWorldTest, ARedrawKeepsWhatItemsSeenThroughInstancesDrew)
{
	CTestToolView& view = AddView();
	CTestRenderable r;
	r.m_Items = {Item({7}), Item({3, 7})};
	r.m_Items[1].m_bOnPartialUpdates = 0; // seen through an instance
	Bind(r);
	r.m_Renderable.MarkDirty(1);
	view.Update();
	CRenderableBinding* binding = r.m_Renderable.GetBinding(view.Main());
	// The count is asserted first because list 1 is fetched next by index.
	ASSERT_EQ(binding->GetInstanceListCount(), 2);
	CRenderableContainerList* throughInstance = binding->GetInstanceList(1);
	IToolSceneObjectContainer* kept = throughInstance->Get(0);
	// The object's record, not its address: a later object may be made in the memory of a released one.
	const rendertest::SceneObjectRecord_t* keptRecord =
		m_Services.Scene().FindRecord(dynamic_cast<CSceneObject*>(kept));
	ASSERT_NE(keptRecord, nullptr);
	const int renders = r.Count("render");

	// 2 asks for a redraw. It skips items whose m_bOnPartialUpdates is 0, so their lists and
	// objects have to survive it untouched.
	r.m_Renderable.MarkDirty(2);
	view.Update();
	EXPECT_EQ(r.m_nLastUpdateKind, 2);
	EXPECT_EQ(r.Count("render"), renders + 1) << "only the item seen directly";
	ASSERT_EQ(binding->GetInstanceListCount(), 2);
	EXPECT_EQ(binding->GetInstanceList(1), throughInstance);
	ASSERT_EQ(throughInstance->Count(), 1);
	EXPECT_EQ(throughInstance->Get(0), kept);
	EXPECT_EQ(binding->GetInstanceList(0)->Count(), 1);
	EXPECT_TRUE(keptRecord->m_bLive) << "still alive";

	// An item that vanishes takes its list and its objects along.
	r.m_Items.pop_back();
	// A rebuild gathers the items again and drops lists whose path is no longer among them. The
	// record outlives the object, so its live flag can still be read afterwards.
	r.m_Renderable.MarkDirty(1);
	view.Update();
	ASSERT_EQ(binding->GetInstanceListCount(), 1);
	EXPECT_EQ(binding->GetInstanceList(0)->GetInstancePath(), r.m_Items[0].m_Path);
	EXPECT_FALSE(keptRecord->m_bLive);
}

TEST_F(RenderableWorldTest, EmptyBindingsAreDeletedAndHiddenRenderablesClearWhatTheyDrew)
{
	CTestToolView& view = AddView();
	CTestRenderable r;
	r.m_Draw = [](CToolRenderContext*) {}; // draws nothing
	Bind(r);
	// The binding exists as soon as the mark is made, before anything is drawn; the update then
	// finds it empty and deletes it. Pointers to a binding should therefore not be kept across an
	// update that may draw nothing.
	r.m_Renderable.MarkDirty(1);
	EXPECT_NE(r.m_Renderable.GetBinding(view.Main()), nullptr);
	view.Update();
	EXPECT_EQ(r.m_Renderable.GetBinding(view.Main()), nullptr) << "left empty, deleted after the pass";
	r.m_Renderable.MarkDirty(1);
	EXPECT_NE(r.m_Renderable.GetBinding(view.Main()), nullptr) << "a new one";

	CTestRenderable shown;
	shown.m_Items = {Item({9}), Item({2, 9})};
	Bind(shown);
	shown.m_Renderable.MarkDirty(1);
	view.Update();
	ASSERT_EQ(VertexListsOf(shown.m_Renderable, view.Main()).size(), 2u);
	// Hiding queues the renderable by itself: the next update calls RenderHidden without any mark
	// from the test, clears what was drawn, and the emptied binding goes too.
	shown.m_Renderable.SetVisible(false);
	EXPECT_FALSE(shown.m_Renderable.IsVisible());
	view.Update();
	EXPECT_EQ(shown.Count("hidden"), 1);
	EXPECT_EQ(shown.m_Renderable.GetBinding(view.Main()), nullptr);
	// Hidden: marks are ignored; showing again marks a rebuild.
	shown.m_Renderable.MarkDirty(1);
	EXPECT_EQ(shown.m_Renderable.GetBinding(view.Main()), nullptr);
	shown.m_Renderable.SetVisible(true);
	view.Update();
	EXPECT_EQ(VertexListsOf(shown.m_Renderable, view.Main()).size(), 2u);

	// Unbound: visibility does not change, not even the flag.
	CTestRenderable unbound;
	// With no world there is nothing to clear, and the call returns without touching the flag.
	unbound.m_Renderable.SetVisible(false);
	EXPECT_TRUE(unbound.m_Renderable.IsVisible());
}

TEST_F(RenderableWorldTest, SerialRenderablesUpdateOnTheCallingThreadAfterTheParallelPass)
{
	// Without this the pass runs in the order marked, and serial renderables would not be told
	// apart from the rest.
	m_pWorld->SetParallelUpdates(true);
	CTestToolView& view = AddView();
	constexpr int kCount = 400;
	std::vector<std::unique_ptr<CTestRenderable>> renderables;
	std::vector<int> order;
	std::mutex orderMutex;
	for (int i = 0; i < kCount; ++i)
	{
		renderables.push_back(std::make_unique<CTestRenderable>());
		CTestRenderable* r = renderables.back().get();
		// Picks 0, 100, 200 and 300, spread through the queue so that they are not last merely by
		// position.
		const bool serial = i % 100 == 0;
		r->m_Renderable.SetSerialUpdate(serial);
		r->m_Draw = [&order, &orderMutex, i](CToolRenderContext* context) {
			{
				// The lock covers the push alone, so the drawing below can overlap between
				// threads.
				std::lock_guard<std::mutex> lock(orderMutex);
				order.push_back(i);
			}
			for (int k = 0; k < 20; ++k)
				context->DrawLine(Vector(float(k), 0, 0), Vector(float(k), 1, 0));
		};
		Bind(*r);
		r->m_Renderable.MarkDirty(1);
	}
	const ThreadId_t caller = ThreadGetCurrentId();
	view.Update();
	// This has to hold before the next step, which reads the last four entries.
	ASSERT_EQ(int(order.size()), kCount);
	// The four serial ones come last, the last pushed first, all on this thread.
	std::vector<int> serialOrder(order.end() - 4, order.end());
	// Sorted because the check is about which renderables come last, not about their order among
	// themselves.
	std::sort(serialOrder.begin(), serialOrder.end());
	EXPECT_EQ(serialOrder, (std::vector<int>{0, 100, 200, 300}));
	for (int i = 0; i < kCount; ++i)
	{
		CTestRenderable& r = *renderables[i];
		// 20 lines with two vertices each make 40; a lower or higher count would mean that draws
		// of different threads were lost or mixed.
		EXPECT_EQ(int(rendertest::VerticesOf(VertexListsOf(r.m_Renderable, view.Main())).size()), 40) << i;
		EXPECT_FALSE(r.m_Renderable.IsDirtyInView(view.Main()));
		if (i % 100 == 0)
		{
			// The set holds the caller's id alone, so none of the callbacks ran on a worker.
			EXPECT_EQ(r.m_Threads, (std::set<ThreadId_t>{caller})) << i;
		}
	}
	EXPECT_FALSE(view.Main()->IsBusy());
}

TEST_F(RenderableWorldTest, ToolViewsLeaveHolesAndTheirSceneWorldsAreReleasedLater)
{
	CTestToolView& a = AddView();
	CTestToolView& b = AddView();
	CTestToolView& c = AddView();
	CTestRenderable r;
	Bind(r);
	r.m_Renderable.MarkDirty(1);
	// The mark reached all three views, but only this one is updated, so one container exists in
	// total.
	b.Update();
	ASSERT_NE(r.m_Renderable.GetBinding(b.Main()), nullptr);
	ISceneWorld* mainWorld = b.Main()->GetSceneWorld();
	// The name is copied now because the view gives up its scene views when it is unregistered,
	// and b.Main() is null from then on.
	const std::string mainName = mainWorld->GetName();
	CUtlVector<IToolSceneObjectContainer*> before;
	r.m_Renderable.CollectContainers(before);
	EXPECT_EQ(before.Count(), 1);

	// Removing the middle view keeps its slot, so the registration index of the third view, and
	// the scene view indices derived from it, do not shift.
	m_pWorld->UnregisterToolView(&b.View());
	EXPECT_EQ(m_pWorld->GetToolViewSlotCount(), 3) << "a hole in the middle";
	CUtlVector<CToolView*> views;
	m_pWorld->CollectToolViews(views);
	ASSERT_EQ(views.Count(), 2);
	EXPECT_EQ(views[0], &a.View());
	EXPECT_EQ(views[1], &c.View());
	EXPECT_EQ(b.View().GetWorld(), nullptr);
	EXPECT_EQ(b.Main(), nullptr);
	CUtlVector<IToolSceneObjectContainer*> containers;
	r.m_Renderable.CollectContainers(containers);
	EXPECT_EQ(containers.Count(), 0) << "the view's bindings went with it";
	// The four scene worlds of the view's own kinds wait here; they are still unreleased until
	// ReleaseDeferred runs.
	EXPECT_EQ(m_pWorld->GetDeferredReleaseCount(), 4);
	EXPECT_FALSE(m_Services.Scene().FindWorld(mainName.c_str())->IsReleased());
	m_pWorld->ReleaseDeferred();
	EXPECT_TRUE(m_Services.Scene().FindWorld(mainName.c_str())->IsReleased());
	EXPECT_EQ(m_pWorld->GetDeferredReleaseCount(), 0);

	// The last one shrinks the vector past the hole.
	m_pWorld->UnregisterToolView(&c.View());
	// Slot 2 is freed at the end and slot 1 was already empty, so both are trimmed and only the
	// first view's slot remains.
	EXPECT_EQ(m_pWorld->GetToolViewSlotCount(), 1);
	// A new view takes the first hole.
	CTestToolView& d = AddView();
	EXPECT_EQ(d.View().GetRegistrationIndex(), 1);
}

TEST_F(RenderableWorldTest, TimeUpdatesReachTheListAsItWasWhenThePassBegan)
{
	CTestRenderable leaving, staying;
	Bind(leaving);
	Bind(staying);
	leaving.m_Renderable.SetTimeUpdates(true);
	staying.m_Renderable.SetTimeUpdates(true);
	staying.m_Renderable.SetTimeUpdates(true); // listed once
	EXPECT_EQ(m_pWorld->GetFlagList(CToolRenderableWorld::FLAG_LIST_TIME_UPDATES).Count(), 2);
	// The renderable takes itself off the list in the middle of the pass. The one behind it must
	// still get 1.5, which it would miss if removal shifted the list being walked.
	leaving.m_OnTime = [&] { leaving.m_Renderable.SetTimeUpdates(false); };
	m_pWorld->UpdateTimedRenderables(1.5);
	m_pWorld->UpdateTimedRenderables(2.5);
	EXPECT_EQ(leaving.m_Times, (std::vector<double>{1.5}));
	EXPECT_EQ(staying.m_Times, (std::vector<double>{1.5, 2.5}));

	// The other two lists follow their flags too, and binding puts a renderable on the lists its flags name.
	CTestRenderable listed;
	listed.m_Renderable.SetListedFlag4(true);
	listed.m_Renderable.SetListedFlag8(true);
	// Flags set before binding are remembered but put the renderable on no list until it has a
	// world.
	EXPECT_EQ(m_pWorld->GetFlagList(CToolRenderableWorld::FLAG_LIST_4).Count(), 0) << "unbound";
	Bind(listed);
	EXPECT_EQ(m_pWorld->GetFlagList(CToolRenderableWorld::FLAG_LIST_4).Count(), 1);
	EXPECT_EQ(m_pWorld->GetFlagList(CToolRenderableWorld::FLAG_LIST_8).Count(), 1);
	listed.m_Renderable.SetListedFlag8(false);
	EXPECT_EQ(m_pWorld->GetFlagList(CToolRenderableWorld::FLAG_LIST_8).Count(), 0);
	listed.m_Renderable.Unbind();
	EXPECT_EQ(m_pWorld->GetFlagList(CToolRenderableWorld::FLAG_LIST_4).Count(), 0);
	// -1 means the renderable is no longer in the world's list.
	EXPECT_EQ(listed.m_Renderable.GetListIndex(), -1);
	EXPECT_EQ(listed.m_Renderable.GetCallbacks(), nullptr);
}

class CTestTransformProvider final : public IToolRenderableWorld
{
public:
	void GetWorldTransform(matrix3x4_t& out) const override { out = Translation(0, 0, 1000); }
};

TEST_F(RenderableWorldTest, TheWorldTransformIsTheContextsBaseAndBindingsMoveTheirContainers)
{
	CTestToolView& view = AddView();
	CTestTransformProvider provider;
	m_pWorld->SetTransformProvider(&provider);
	CTestRenderable r;
	// 0x30 is kinds 4 and 5, screen space and main, so one update renders twice and records two
	// base transforms.
	r.m_Renderable.SetViewMask(0x30);
	Bind(r);
	r.m_Renderable.MarkDirty(1);
	view.Update();
	ASSERT_EQ(r.m_BaseTransforms.size(), 2u);
	EXPECT_EQ(r.m_BaseTransforms[0].GetOrigin(), Vector(0, 0, 1000));
	// The provider is a local and ends before the fixture destroys the world, so it is taken out
	// here. Without one the world transform falls back to identity.
	m_pWorld->SetTransformProvider(nullptr);
	matrix3x4_t identity;
	EXPECT_EQ(m_pWorld->GetWorldTransform(identity).GetOrigin(), Vector(0, 0, 0));

	// The renderable's transform reaches every container, except in the screen-space view.
	r.m_Renderable.SetTransform(Translation(5, 6, 7));
	const std::vector<CVertexListSceneObject*> main = VertexListsOf(r.m_Renderable, view.Main());
	const std::vector<CVertexListSceneObject*> screen = VertexListsOf(r.m_Renderable, view.SceneView(4));
	ASSERT_EQ(main.size(), 1u);
	ASSERT_EQ(screen.size(), 1u);
	EXPECT_EQ(main[0]->m_Transform.GetOrigin(), Vector(5, 6, 7));
	EXPECT_EQ(screen[0]->m_Transform.GetOrigin(), Vector(0, 0, 0));
	// A binding made later starts from it.
	CTestToolView& later = AddView();
	r.m_Renderable.MarkDirty(1);
	later.Update();
	EXPECT_EQ(VertexListsOf(r.m_Renderable, later.Main())[0]->m_Transform.GetOrigin(), Vector(5, 6, 7));
}

TEST_F(RenderableWorldTest, EveryContextOfTheUpdateCarriesTheWorldsOwnTextureCache)
{
	ASSERT_NE(m_pWorld->GetTextureCache(), nullptr);
	// A second world rules out a cache shared by all worlds, which would satisfy the pointer
	// comparison below as well.
	CToolRenderableWorld other("other", false);
	EXPECT_NE(other.GetTextureCache(), m_pWorld->GetTextureCache()) << "one cache per world";
	CTestToolView& view = AddView();
	CTestRenderable r;
	std::vector<CToolTextureCache*> caches;
	r.m_Draw = [&](CToolRenderContext* context) { caches.push_back(context->GetTextureCache()); };
	Bind(r);
	r.m_Renderable.MarkDirty(1);
	view.Update();
	ASSERT_EQ(caches.size(), 1u);
	EXPECT_EQ(caches[0], m_pWorld->GetTextureCache());
}

TEST_F(RenderableWorldTest, DestroyingTheWorldUnbindsItsRenderables)
{
	CTestRenderable r;
	CTestToolView* view = &AddView();
	Bind(r);
	r.m_Renderable.MarkDirty(1);
	view->Update();
	// The world goes first here, while the renderable and the tool view still exist, so it has to
	// detach both and release the objects they held.
	m_pWorld.reset();
	EXPECT_FALSE(r.m_Renderable.IsBound());
	EXPECT_EQ(r.m_Renderable.GetBindingSlotCount(), 0);
	EXPECT_EQ(view->View().GetWorld(), nullptr);
	EXPECT_EQ(m_Services.Scene().CountLiveObjects(), 0);
}

class CPickView final : public IHitTestView
{
public:
	const CViewCamera* GetHitTestCamera() const override { return nullptr; }
	// Notes the length of the path it is asked about, or -1 when there is none, so the test can
	// see how often and with what the view was consulted.
	CToolView* GetHitTestToolView(CHitTestContext*, const CMapNodeIdPath* path, void*) override
	{
		m_Paths.push_back(path ? path->Count() : -1);
		return m_pView;
	}
	CToolView* m_pView = nullptr;
	std::vector<int> m_Paths;
};

TEST_F(RenderableWorldTest, HitTestsFindWhatWasDrawnDirectlyOrThroughTheNamedInstance)
{
	CTestToolView& view = AddView();
	CPickOwner direct, throughInstance;
	CTestRenderable r;
	r.m_Items = {Item({7}), Item({3, 7})};
	r.m_Items[1].m_Transform = Translation(0, 100, 0);
	r.m_Draw = [&](CToolRenderContext* context) {
		// A square facing -x at x = 10, its own owner per item.
		const bool instanced = context->GetCurrentRenderItem() != nullptr;
		context->BeginPicking(instanced ? &throughInstance : &direct, instanced ? 2 : 1, nullptr);
		context->DrawQuad(Vector(10, -1, -1), Vector(10, -1, 1), Vector(10, 1, 1), Vector(10, 1, -1),
			Color(255, 255, 255, 255), true);
		context->EndPicking();
	};
	Bind(r);
	r.m_Renderable.MarkDirty(1);
	view.Update();

	CPickView pickView;
	pickView.m_pView = &view.View();
	SweptRay ray;
	ray.Init(Vector(0, 0, 0), Vector(20, 0, 0)); // start and end
	CHitTestContext atOrigin(&pickView, ray, 0);
	r.m_Renderable.HitTest(&atOrigin);
	// The ray crosses the square at its centre, a point on both diagonals, so the number of hits
	// is not pinned to one.
	ASSERT_GE(atOrigin.GetHitCount(), 1);
	for (const HitTestRecord_t& hit : atOrigin.GetHits())
	{
		EXPECT_EQ(hit.m_pObject, &direct);
		EXPECT_EQ(hit.m_nSubId, 1u);
		// Distance is a fraction of the ray: the square at x = 10 on a ray from 0 to 20 gives 0.5.
		EXPECT_FLOAT_EQ(hit.m_flDistance, 0.5f);
	}

	// Through the instance with id 3 (drawn 100 units along y): only that item's square.
	SweptRay shifted;
	// The ray runs at y = 100, which misses the direct square spanning y from -1 to 1 and meets
	// the one moved there by its item's transform.
	shifted.Init(Vector(0, 100, 0), Vector(20, 100, 0));
	CHitTestContext throughPath(&pickView, shifted, 0);
	r.m_Renderable.HitTest(&throughPath);
	EXPECT_EQ(throughPath.GetHitCount(), 0) << "an empty path does not reach into instances";
	CMapNodeIdPath instance;
	// The path names the instance only, without the node's own id 7 at the end.
	instance.AddToTail(3);
	r.m_Renderable.HitTestInstance(&throughPath, instance, nullptr);
	ASSERT_GE(throughPath.GetHitCount(), 1);
	EXPECT_EQ(throughPath.GetHits()[0].m_pObject, &throughInstance);
	EXPECT_EQ(throughPath.GetHits()[0].m_nSubId, 2u);
	// The two plain hit tests passed no path, and the instance test passed one of length 1.
	EXPECT_EQ(pickView.m_Paths, (std::vector<int>{-1, -1, 1}));
	r.m_Renderable.HitTestInstance(&throughPath, CMapNodeIdPath(), nullptr);
	EXPECT_EQ(pickView.m_Paths.size(), 3u) << "an empty instance path tests nothing";
}
} // namespace

TEST_F(RenderableWorldTest, ARenderableGoneWhileQueuedLeavesTheOthersQueuedAndDrawn)
{
	CTestToolView& view = AddView();
	// Held by pointer so that each can be destroyed at a chosen moment while its binding is queued
	// or drawn.
	auto first = std::make_unique<CTestRenderable>();
	auto second = std::make_unique<CTestRenderable>();
	auto third = std::make_unique<CTestRenderable>();
	for (CTestRenderable* r : {first.get(), second.get(), third.get()})
	{
		Bind(*r);
		r->m_Renderable.MarkDirty(nullptr, 255, TOOL_RENDER_DIRTY_REBUILD);
	}
	ASSERT_EQ(view.Main()->GetDirtyList().Count(), 3);
	// The first goes before the update: the last queued takes its place and knows its new index.
	first.reset();
	ASSERT_EQ(view.Main()->GetDirtyList().Count(), 2);
	CRenderableBinding* moved = third->m_Renderable.GetBinding(view.Main());
	ASSERT_NE(moved, nullptr);
	// The list and the stored index must agree after the move; a stale index would make a later
	// removal take out the wrong entry.
	EXPECT_EQ(view.Main()->GetDirtyList()[moved->GetDirtyIndex()], moved);
	view.Update();
	EXPECT_EQ(second->Count("render"), 1);
	EXPECT_EQ(third->Count("render"), 1);
	// These renderables give no items, so their line is in the base list.
	EXPECT_EQ(VertexListsOf(third->m_Renderable.GetBinding(view.Main())->GetBaseList(), RENDER_PRIM_LINES).size(), 1u);

	// One that drew goes between updates: what it drew goes with it, and the next update draws only the one marked.
	second.reset();
	third->m_Renderable.MarkDirty(nullptr, 255, TOOL_RENDER_DIRTY_REBUILD);
	view.Update();
	EXPECT_EQ(third->Count("render"), 2);
	EXPECT_EQ(VertexListsOf(third->m_Renderable.GetBinding(view.Main())->GetBaseList(), RENDER_PRIM_LINES).size(), 1u);
}
