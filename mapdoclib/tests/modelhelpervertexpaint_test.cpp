// Model helpers as users of the map's referenced mesh snapshots: a helper whose extra vertex data paints draw calls
// is recorded for exactly those, the snapshot of each painted mesh is made and filled once, and the helper is taken
// out again when its paint or its model goes or it is destroyed. Snapshot events reach the listeners of the map.
#include "modelhelpertestsupport.h"

#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/document/meshsnapshots.h>
#include <mapdoclib/nodes/mapworld.h>

#include <modeltestsupport/testtriangles.h>
#include <modeltestsupport/transformchecks.h>
#include <toolrenderutils/modellib/modelbuilder.h>

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace
{
constexpr const char kPaint[] = "VertexPaintBlendParams";
constexpr const char kLighting[] = "PerVertexLighting";

std::vector<MeshTriangleVertex_t> Vertices(int count, float base)
{
	std::vector<MeshTriangleVertex_t> vertices;
	for (int i = 0; i < count; ++i)
		vertices.push_back(modeltest::MakeTestVertex(Vector(base + float(i), base * 2.0f, float(i) * 0.5f), {{0, 1.0f}},
			Vector(0.0f, 0.0f, 1.0f), Vector2D(float(i), base)));
	return vertices;
}

using User_t = std::tuple<const CBaseHelper*, int32, int32>;

class ModelHelperVertexPaintTest : public ModelHelperTest
{
protected:
	void SetUp() override
	{
		ModelHelperTest::SetUp();
		// "body": draw calls of 3 and 4 vertices; "trim": one of 3.
		CModelBuilder record;
		const ResourceHandle_t material = modeltest::SharedTestMaterials().Get("materials/paint.zmat");
		modeltest::RenderMeshRef_t body("body");
		modeltest::SetMeshSkeleton(*body, {{"root", nullptr, modeltest::At(0, 0, 0)}});
		modeltest::AddTestTriangleData(*body, Vertices(3, 0.0f), {0, 1, 2}, material);
		modeltest::AddTestTriangleData(*body, Vertices(4, 10.0f), {0, 1, 2, 0, 2, 3}, material);
		record.AddRenderMesh(body.Get(), ~0ull, 0x1);
		modeltest::RenderMeshRef_t trim("trim");
		modeltest::SetMeshSkeleton(*trim, {{"root", nullptr, modeltest::At(0, 0, 0)}});
		modeltest::AddTestTriangleData(*trim, Vertices(3, 20.0f), {0, 1, 2}, material);
		record.AddRenderMesh(trim.Get(), ~0ull, 0x1);
		m_Resources.Add("models/painted.zmdl",
			m_MeshSystem.Get().GetModel(m_MeshSystem.CreateModel("models/painted.zmdl", record)));

		m_Global.AddListener<EventMeshSnapshotUpdated_t>(&OnSnapshotEvent, this);
		MeshSnapshotDispatch_t dispatch;
		dispatch.m_pGlobalDispatcher = &m_Global;
		SetMeshSnapshotDispatch(dispatch);
	}
	void TearDown() override
	{
		SetMeshSnapshotDispatch(MeshSnapshotDispatch_t());
		ModelHelperTest::TearDown();
	}
	static void OnSnapshotEvent(void* context, const EventMeshSnapshotUpdated_t* event)
	{
		static_cast<ModelHelperVertexPaintTest*>(context)->m_Events.push_back(event->m_pSnapshot);
	}

	CMapRootElement* Root() { return m_pDoc->GetRootElement(); }
	int32 SnapshotCount() { return Root()->m_ReferencedMeshSnapshots.Count(); }
	CDmeReferencedMeshSnapshot* Snapshot(const char* key)
	{
		for (DmElementHandle_t handle : Root()->m_ReferencedMeshSnapshots)
		{
			auto* snapshot = static_cast<CDmeReferencedMeshSnapshot*>(g_pDataModel->GetElement(handle));
			if (snapshot && snapshot->m_MeshResourceName.String() &&
				std::string(snapshot->m_MeshResourceName.String()) == key)
				return snapshot;
		}
		return nullptr;
	}
	std::set<User_t> Users(const char* key)
	{
		std::set<User_t> users;
		if (CDmeReferencedMeshSnapshot* snapshot = Snapshot(key))
		{
			for (const MeshSnapshotUser_t& user : snapshot->GetUsers())
				users.insert(User_t(user.m_pHelper, user.m_nMesh, user.m_nDrawCall));
		}
		return users;
	}
	// Every user entry of every snapshot of the map.
	int32 AllUserCount()
	{
		int32 count = 0;
		for (DmElementHandle_t handle : Root()->m_ReferencedMeshSnapshots)
		{
			if (auto* snapshot = static_cast<CDmeReferencedMeshSnapshot*>(g_pDataModel->GetElement(handle)))
				count += snapshot->GetUsers().Count();
		}
		return count;
	}
	static void Write(CModelHelper* helper, int32 mesh, int32 drawCall, const char* field, int count)
	{
		const std::vector<Vec4D<float>> values = Values(count, float(mesh * 10 + drawCall));
		helper->SetExtraVertexField(mesh, drawCall, field, values.data(), count);
	}

	// Declared after the fixture's document, which goes in TearDown: the models outlive their instances.
	modeltest::CScopedToolMeshSystem m_MeshSystem;
	CToolEventDispatcher m_Global;
	std::vector<const CDmeReferencedMeshSnapshot*> m_Events;
};
} // namespace

TEST_F(ModelHelperVertexPaintTest, PaintedDrawCallsAreRecordedAndTheirSnapshotFilledOnce)
{
	CModelHelper* helper = MakeHelper({"models/painted.mdl"});
	ASSERT_NE(helper, nullptr);
	Write(helper, 0, 1, kPaint, 4);
	Write(helper, 1, 0, kPaint, 3);
	Write(helper, 0, 0, kLighting, 3);

	ASSERT_EQ(SnapshotCount(), 2);
	EXPECT_EQ(Users("models/painted.zmdl:body"), (std::set<User_t>{{helper, 0, 1}}));
	EXPECT_EQ(Users("models/painted.zmdl:trim"), (std::set<User_t>{{helper, 1, 0}}));

	// Filled from the mesh system's records of the mesh: every draw call, its vertices, material and hash.
	CDmeReferencedMeshSnapshot* body = Snapshot("models/painted.zmdl:body");
	ASSERT_NE(body, nullptr);
	ASSERT_EQ(body->m_DrawCalls.Count(), 2);
	const CDmeDrawCallSnapshot* second = body->GetDrawCall(1);
	ASSERT_NE(second, nullptr);
	const std::vector<MeshTriangleVertex_t> expected = Vertices(4, 10.0f);
	ASSERT_EQ(second->m_Positions.Count(), 4);
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_EQ(second->m_Positions[i], expected[size_t(i)].m_vPosition) << i;
		EXPECT_EQ(second->m_Texcoords[i], expected[size_t(i)].m_vTexCoord) << i;
	}
	EXPECT_STREQ(second->m_Material.String(), "materials/paint.zmat");
	CUtlVector<MeshSystemVertex_t> records;
	records.SetCount(4);
	std::memcpy(static_cast<void*>(records.Base()), expected.data(), 4 * sizeof(MeshSystemVertex_t));
	EXPECT_EQ(static_cast<uint32>(second->m_nHash), HashMeshSnapshotVertices(records));
	EXPECT_TRUE(body->IsUpToDate());

	// Every later refresh finds the same snapshots and entries: nothing is made or filled again.
	const DmElementHandle_t firstCall = body->m_DrawCalls[0];
	const DmElementHandle_t secondCall = body->m_DrawCalls[1];
	helper->OnAddedToWorld(m_pDoc->GetWorld());
	helper->UploadExtraVertexData();
	Write(helper, 0, 1, kPaint, 4);
	EXPECT_EQ(SnapshotCount(), 2);
	ASSERT_EQ(body->m_DrawCalls.Count(), 2);
	EXPECT_EQ(body->m_DrawCalls[0], firstCall);
	EXPECT_EQ(body->m_DrawCalls[1], secondCall);
	EXPECT_EQ(body->GetUsers().Count(), 1);
	EXPECT_EQ(Users("models/painted.zmdl:trim").size(), 1u);
}

TEST_F(ModelHelperVertexPaintTest, AHelperWithoutThePaintFieldRegistersNothing)
{
	CModelHelper* helper = MakeHelper({"models/painted.mdl"});
	ASSERT_NE(helper, nullptr);
	Write(helper, 0, 0, kLighting, 3);
	Write(helper, 0, 1, "VertexPaintBlend", 4);
	helper->OnAddedToWorld(m_pDoc->GetWorld());
	helper->UploadExtraVertexData();
	EXPECT_EQ(SnapshotCount(), 0);
	EXPECT_TRUE(m_Events.empty());
}

// What takes a painting helper out of the snapshots' users, and what is left.
TEST_F(ModelHelperVertexPaintTest, LosingThePaintOrTheModelTakesTheHelperOut)
{
	enum Change_t
	{
		REMOVE_FIELD,
		NEW_MODEL,
		SAME_MODEL_AGAIN,
	};
	const struct
	{
		Change_t m_Change;
		const char* m_pName;
		size_t m_nBodyUsersAfter;
	} cases[] = {
		{REMOVE_FIELD, "the paint field removed", 0},
		{NEW_MODEL, "another model", 0},
		// The model set again: the old instance's entries go, the new one records the paint anew.
		{SAME_MODEL_AGAIN, "the same model set again", 1},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		CModelHelper* helper = MakeHelper({"models/painted.mdl"});
		ASSERT_NE(helper, nullptr);
		Write(helper, 0, 1, kPaint, 4);
		ASSERT_EQ(Users("models/painted.zmdl:body").size(), 1u);
		switch (c.m_Change)
		{
		case REMOVE_FIELD:
			EXPECT_TRUE(helper->RemoveExtraVertexField(0, 1, kPaint));
			break;
		case NEW_MODEL:
			ASSERT_TRUE(helper->SetModel("models/box.mdl", helper->GetFlags(), "", nullptr));
			break;
		case SAME_MODEL_AGAIN:
			ASSERT_TRUE(helper->SetModel("models/painted.mdl", helper->GetFlags(), "", nullptr));
			break;
		}
		EXPECT_EQ(Users("models/painted.zmdl:body").size(), c.m_nBodyUsersAfter);
		// The snapshot itself stays with the map: the paint data belongs to its geometry.
		EXPECT_NE(Snapshot("models/painted.zmdl:body"), nullptr);
		m_pHelper.reset();
		EXPECT_EQ(AllUserCount(), 0);
		RemoveExtraVertexData(m_pEntity);
	}
}

TEST_F(ModelHelperVertexPaintTest, ADestroyedHelperLeavesNoUserBehind)
{
	// Destroyed on its owner in the map, and destroyed after it moved to a node outside any map (its records stay
	// with the map it registered with until then).
	for (bool moved : {false, true})
	{
		SCOPED_TRACE(moved ? "moved out of the map" : "in the map");
		CModelHelper* helper = MakeHelper({"models/painted.mdl"});
		ASSERT_NE(helper, nullptr);
		Write(helper, 0, 0, kPaint, 3);
		Write(helper, 1, 0, kPaint, 3);
		ASSERT_EQ(AllUserCount(), 2);
		if (moved)
		{
			CMapNode* outside = MakeNode("CMapGameDataNode", "loose");
			helper->SetOwner(outside);
			EXPECT_EQ(AllUserCount(), 2);
		}
		m_pHelper.reset();
		EXPECT_EQ(AllUserCount(), 0);
		EXPECT_EQ(SnapshotCount(), 2);
	}
}

TEST_F(ModelHelperVertexPaintTest, SnapshotEventsReachTheMapsListenersWhenTheSnapshotIsConfirmed)
{
	CModelHelper* helper = MakeHelper({"models/painted.mdl"});
	ASSERT_NE(helper, nullptr);
	Write(helper, 0, 1, kPaint, 4);
	CDmeReferencedMeshSnapshot* body = Snapshot("models/painted.zmdl:body");
	ASSERT_NE(body, nullptr);
	// Made and filled: the entry waits for an update, nothing is posted yet.
	EXPECT_TRUE(m_Events.empty());
	EXPECT_FALSE(body->IsMatched());
	ASSERT_EQ(body->GetUsers().Count(), 1);
	EXPECT_EQ(body->GetUsers()[0].m_nState, 2);

	// A reload confirms it against the model: matched (posted), users current (posted again).
	ASSERT_NE(helper->GetInstance(), nullptr);
	helper->GetInstance()->OnModelReloaded();
	EXPECT_TRUE(body->IsMatched());
	EXPECT_EQ(body->GetUsers()[0].m_nState, 0);
	EXPECT_EQ(m_Events, (std::vector<const CDmeReferencedMeshSnapshot*>{body, body}));

	// A second helper painting the same draw call joins the matched snapshot: one more post.
	m_Events.clear();
	CMapGameDataNode* other = static_cast<CMapGameDataNode*>(MakeNode("CMapGameDataNode", "prop"));
	m_pDoc->AddObject(other, nullptr);
	const CGameDataHelper declaration = Declaration("studio", {"models/painted.mdl"});
	std::unique_ptr<CModelHelper> second(static_cast<CModelHelper*>(CModelHelper::Create(&declaration, other)));
	ASSERT_NE(second, nullptr);
	Write(second.get(), 0, 1, kPaint, 4);
	EXPECT_EQ(Users("models/painted.zmdl:body"), (std::set<User_t>{{helper, 0, 1}, {second.get(), 0, 1}}));
	EXPECT_EQ(m_Events, (std::vector<const CDmeReferencedMeshSnapshot*>{body}));
	second.reset();
	EXPECT_EQ(Users("models/painted.zmdl:body"), (std::set<User_t>{{helper, 0, 1}}));
}

// With no dispatchers installed the document that shows the map posts the snapshot's events: on its own dispatcher,
// then on the global one, and not while its events are suppressed.
TEST_F(ModelHelperVertexPaintTest, SnapshotEventsGoThroughTheDocumentOfTheMap)
{
	SetMeshSnapshotDispatch(MeshSnapshotDispatch_t());
	// The snapshots a dispatcher passed on, for as long as it lives.
	struct Listener_t
	{
		Listener_t(CToolEventDispatcher* dispatcher) : m_pDispatcher(dispatcher)
		{
			m_pDispatcher->AddListener<EventMeshSnapshotUpdated_t>(&Record, this);
		}
		~Listener_t() { m_pDispatcher->RemoveListener<EventMeshSnapshotUpdated_t>(&Record, this); }
		static void Record(void* context, const EventMeshSnapshotUpdated_t* event)
		{
			static_cast<Listener_t*>(context)->m_Events.push_back(event->m_pSnapshot);
		}
		CToolEventDispatcher* m_pDispatcher;
		std::vector<const CDmeReferencedMeshSnapshot*> m_Events;
	};
	Listener_t document(m_pDoc->GetToolEventDispatcher());
	Listener_t global(&GetGlobalToolEventDispatcher()->m_Dispatcher);

	CModelHelper* helper = MakeHelper({"models/painted.mdl"});
	ASSERT_NE(helper, nullptr);
	Write(helper, 0, 1, kPaint, 4);
	CDmeReferencedMeshSnapshot* body = Snapshot("models/painted.zmdl:body");
	ASSERT_NE(body, nullptr);
	m_pDoc->PushEventSuppression();
	helper->GetInstance()->OnModelReloaded();
	m_pDoc->PopEventSuppression();
	EXPECT_TRUE(body->IsMatched());
	EXPECT_TRUE(document.m_Events.empty());
	EXPECT_TRUE(global.m_Events.empty());

	helper->GetInstance()->OnModelReloaded();
	EXPECT_EQ(document.m_Events, (std::vector<const CDmeReferencedMeshSnapshot*>{body}));
	EXPECT_EQ(global.m_Events, (std::vector<const CDmeReferencedMeshSnapshot*>{body}));
	EXPECT_TRUE(m_Events.empty());
}
