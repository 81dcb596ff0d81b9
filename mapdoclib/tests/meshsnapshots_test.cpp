// Referenced mesh snapshots over a test model: sharing, confirming, keeping painted geometry, short-name upgrades
// and user registration by material.
#include <datamodel/datamodel.h>
#include <dmxtestsupport/datamodeltest.h>
#include <gtest/gtest.h>
#include <mapdoclib/document/meshsnapshots.h>
#include <mapdoclib/entities/baseentitystandins.h>
#include <plinth0/murmurhash.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// The vertices come first so that a test can write TestDrawCall_t{{...}} with vertices alone and
// get the default material. Reordering the members would break those initializers.
struct TestDrawCall_t
{
	std::vector<MeshSystemVertex_t> m_Vertices;
	// Null is a valid value here: it makes a draw call without a material, whose stored geometry
	// may be refilled. The pointer is borrowed, so it has to outlive the model, as a string
	// literal does.
	const char* m_pMaterial = "materials/paint.zmat";
};

// Every getter reads m_Meshes afresh, so a test changes the model by editing that vector between
// two registrations.
class TestModel : public IMeshSnapshotModel
{
public:
	// References are only counted. The model is a fixture member, so a release must not delete it.
	void AddRef() override { ++m_nRefs; }
	void Release() override { --m_nRefs; }
	bool IsValid() const override { return true; }
	const char* GetResourceName() const override { return "models/props/crate.zmdl"; }
	int32 GetMeshCount() const override { return int32(m_Meshes.size()); }
	// Null for a mesh that is not there, which the key test relies on. The pointer belongs to the
	// string in m_Meshes and dies with it.
	const char* GetMeshName(int32 mesh) const override
	{
		return mesh >= 0 && mesh < GetMeshCount() ? m_Meshes[mesh].first.c_str() : nullptr;
	}
	int32 GetDrawCallCount(int32 mesh) const override
	{
		return mesh >= 0 && mesh < GetMeshCount() ? int32(m_Meshes[mesh].second.size()) : 0;
	}
	// Neither index is checked here, so callers must stay within GetMeshCount and
	// GetDrawCallCount.
	const char* GetDrawCallMaterial(int32 mesh, int32 drawCall) const override
	{
		return m_Meshes[mesh].second[drawCall].m_pMaterial;
	}
	void GetDrawCallVertices(int32 mesh, int32 drawCall, CUtlVector<MeshSystemVertex_t>* out) const override
	{
		const std::vector<MeshSystemVertex_t>& v = m_Meshes[mesh].second[drawCall].m_Vertices;
		// Replaces the content, so a vector reused for several draw calls does not pile up their
		// vertices.
		out->RemoveAll();
		out->AddMultipleToTail(int(v.size()), v.data());
	}
	// Everything but the normal follows from x, so expected values can be worked out by hand: x =
	// 2 gives position (2, 4, 6) and texture coordinate (2, -1).
	static MeshSystemVertex_t Vertex(float x)
	{
		// The braces initialize the fields not set below. The tests hash the raw bytes of
		// vertices, so stray values there would change the hash.
		MeshSystemVertex_t v{};
		v.m_vPosition = Vector(x, 2 * x, 3 * x);
		v.m_vNormal = Vector(0, 0, 1);
		v.m_vTexcoord0 = Vector2D(x, 1 - x);
		return v;
	}

	// The outer index is the mesh, with its name and draw calls; the inner index is the draw call.
	std::vector<std::pair<std::string, std::vector<TestDrawCall_t>>> m_Meshes;
	int m_nRefs = 0;
};

class TestMaterials : public IMeshSnapshotMaterialQuery
{
public:
	bool HasMaterialParameter(CBaseHelper* helper, int32 mesh, int32 drawCall, const char* parameter) override
	{
		EXPECT_STREQ(parameter, "VertexPaintBlendParams");
		// A draw call counts as painted unless it is listed. Only the presence of the key matters,
		// not the bool stored with it.
		return !m_Unpainted.count({helper, mesh, drawCall});
	}
	std::map<std::tuple<CBaseHelper*, int32, int32>, bool> m_Unpainted;
};

// The context is the address of the fixture's m_nEvents, as given to AddListener.
void CountEvent(void* context, const EventMeshSnapshotUpdated_t* /*payload*/)
{
	++*static_cast<int*>(context);
}

class MeshSnapshotTest : public DataModelTest
{
protected:
	void SetUp() override
	{
		DataModelTest::SetUp();
		m_pRoot = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "root"));
		// Must exist before Snapshots() is called, which uses the found attribute without a null
		// check.
		m_pRoot->CreateAttribute("m_ReferencedMeshSnapshots", AT_ELEMENT_ARRAY);
		m_Model.m_Meshes.push_back({"body", {TestDrawCall_t{{TestModel::Vertex(1), TestModel::Vertex(2)}}}});
		m_Global.AddListener<EventMeshSnapshotUpdated_t>(&CountEvent, &m_nEvents);
		MeshSnapshotDispatch_t dispatch;
		dispatch.m_pGlobalDispatcher = &m_Global;
		SetMeshSnapshotDispatch(dispatch);
	}
	void TearDown() override
	{
		// Puts an empty dispatch back, since the one set in SetUp points to m_Global, which dies
		// with the fixture.
		SetMeshSnapshotDispatch(MeshSnapshotDispatch_t());
		for (DmElementHandle_t handle : Snapshots())
			g_pDataModel->DestroyElement(handle);
		DataModelTest::TearDown();
	}
	// The live array and not a copy, so tests can add and remove handles through it.
	CUtlVector<DmElementHandle_t>& Snapshots()
	{
		return m_pRoot->FindAttribute("m_ReferencedMeshSnapshots")->ArrayStorage<DmElementHandle_t>();
	}
	CDmeReferencedMeshSnapshot* Snapshot(int i)
	{
		return static_cast<CDmeReferencedMeshSnapshot*>(g_pDataModel->GetElement(Snapshots()[i]));
	}

	CDmElement* m_pRoot = nullptr;
	TestModel m_Model;
	TestMaterials m_Materials;
	CToolEventDispatcher m_Global;
	int m_nEvents = 0;
	// Two distinct helpers, told apart by address in the users and in m_Unpainted.
	CBaseHelper m_HelperA{nullptr};
	CBaseHelper m_HelperB{nullptr};
};

TEST_F(MeshSnapshotTest, TwoHelpersShareOneSnapshotThatIsFilledOnceAndThenConfirmed)
{
	// The first registration creates and fills the snapshot but does not confirm it: its user
	// waits in state 2 and no event is posted.
	RegisterMeshSnapshotUsers(m_pRoot, &m_HelperA, &m_Model, false, &m_Materials);
	ASSERT_EQ(Snapshots().Count(), 1);
	CDmeReferencedMeshSnapshot* snapshot = Snapshot(0);
	EXPECT_STREQ(snapshot->m_MeshResourceName.String(), "models/props/crate.zmdl:body");
	ASSERT_EQ(snapshot->m_DrawCalls.Count(), 1);
	CDmeDrawCallSnapshot* drawCall = snapshot->GetDrawCall(0);
	ASSERT_NE(drawCall, nullptr);
	ASSERT_EQ(drawCall->m_Positions.Count(), 2);
	EXPECT_EQ(drawCall->m_Positions[1], Vector(2, 4, 6));
	EXPECT_EQ(drawCall->m_Texcoords[1], Vector2D(2, -1));
	EXPECT_STREQ(drawCall->m_Material.String(), "materials/paint.zmat");
	// The hash covers the raw bytes of all vertices of the draw call, here two times the vertex
	// size, so a change in any field shows.
	const std::vector<MeshSystemVertex_t>& vertices = m_Model.m_Meshes[0].second[0].m_Vertices;
	EXPECT_EQ(static_cast<uint32>(drawCall->m_nHash),
		MurmurHash2(vertices.data(), int(vertices.size() * sizeof(MeshSystemVertex_t)), 0x31415926u));
	EXPECT_FALSE(snapshot->IsMatched());
	EXPECT_EQ(snapshot->GetUsers()[0].m_nState, 2);
	EXPECT_EQ(m_nEvents, 0);

	// The mesh is unchanged, so this call confirms the stored data. That moves the first helper's
	// user from state 2 to 0 as well, not just the new one.
	RegisterMeshSnapshotUsers(m_pRoot, &m_HelperB, &m_Model, false, &m_Materials);
	EXPECT_EQ(Snapshots().Count(), 1) << "one snapshot per mesh";
	ASSERT_EQ(snapshot->GetUsers().Count(), 2);
	EXPECT_TRUE(snapshot->IsMatched());
	EXPECT_EQ(snapshot->GetUsers()[0].m_nState, 0);
	EXPECT_EQ(snapshot->GetUsers()[1].m_nState, 0);
	EXPECT_EQ(m_nEvents, 2) << "a snapshot that has just matched is posted twice";

	snapshot->Update(m_pRoot, MeshSnapshotMesh_t{&m_Model, 0});
	EXPECT_EQ(m_nEvents, 3) << "an already matched one once";
	EXPECT_GT(m_Model.m_nRefs, 0);
}

TEST_F(MeshSnapshotTest, ChangedVertexDataKeepsThePaintedGeometry)
{
	RegisterMeshSnapshotUsers(m_pRoot, &m_HelperA, &m_Model, false, &m_Materials);
	CDmeReferencedMeshSnapshot* snapshot = Snapshot(0);
	const int oldHash = snapshot->GetDrawCall(0)->m_nHash;
	// The snapshot is not told of this edit; IsUpToDate has to find it by looking at the model.
	m_Model.m_Meshes[0].second[0].m_Vertices[0] = TestModel::Vertex(9);
	EXPECT_FALSE(snapshot->IsUpToDate());
	RegisterMeshSnapshotUsers(m_pRoot, &m_HelperA, &m_Model, true, &m_Materials);
	EXPECT_EQ(snapshot->GetDrawCall(0)->m_nHash, oldHash);
	// Still Vertex(1). A refill would have stored Vertex(9), which is (9, 18, 27).
	EXPECT_EQ(snapshot->GetDrawCall(0)->m_Positions[0], Vector(1, 2, 3));
	EXPECT_EQ(snapshot->GetUsers()[0].m_nState, 2) << "users are not reset";
}

TEST_F(MeshSnapshotTest, AnUnpaintedSnapshotIsRefilledFromTheChangedMesh)
{
	// Without a material on its first draw call nothing is painted on the stored geometry: a changed mesh is
	// taken again, and the users are told to update.
	m_Model.m_Meshes[0].second[0].m_pMaterial = nullptr;
	RegisterMeshSnapshotUsers(m_pRoot, &m_HelperA, &m_Model, false, &m_Materials);
	// The second registration confirms the first. Without it there would be no match to lose
	// below, and no event for it.
	RegisterMeshSnapshotUsers(m_pRoot, &m_HelperB, &m_Model, false, &m_Materials);
	CDmeReferencedMeshSnapshot* snapshot = Snapshot(0);
	ASSERT_TRUE(snapshot->IsMatched());
	EXPECT_STREQ(snapshot->GetDrawCall(0)->m_Material.String(), "");
	// Kept as a handle because looking it up after the refill gives null, while a pointer would
	// dangle.
	const DmElementHandle_t oldDrawCall = snapshot->m_DrawCalls[0];
	const DmElementHandle_t userElement = g_pDataModel->CreateElement("DmElement", "paint");
	ASSERT_NE(g_pDataModel->GetElement(userElement), nullptr);
	// Gives one user an element of its own, so that the refill has something to destroy.
	snapshot->GetUsers()[0].m_hElement = userElement;
	// Matching has already posted events, so only the difference from here on is checked.
	const int eventsBefore = m_nEvents;

	m_Model.m_Meshes[0].second[0].m_Vertices = {TestModel::Vertex(7), TestModel::Vertex(8), TestModel::Vertex(9)};
	RegisterMeshSnapshotUsers(m_pRoot, &m_HelperA, &m_Model, true, &m_Materials);
	ASSERT_EQ(snapshot->m_DrawCalls.Count(), 1);
	CDmeDrawCallSnapshot* drawCall = snapshot->GetDrawCall(0);
	ASSERT_NE(drawCall, nullptr);
	EXPECT_EQ(g_pDataModel->GetElement(oldDrawCall), nullptr) << "the old draw call is destroyed";
	ASSERT_EQ(drawCall->m_Positions.Count(), 3);
	EXPECT_EQ(drawCall->m_Positions[2], Vector(9, 18, 27));
	EXPECT_EQ(drawCall->m_Normals[2], Vector(0, 0, 1));
	EXPECT_EQ(drawCall->m_Texcoords[0], Vector2D(7, -6));
	const std::vector<MeshSystemVertex_t>& vertices = m_Model.m_Meshes[0].second[0].m_Vertices;
	EXPECT_EQ(static_cast<uint32>(drawCall->m_nHash),
		MurmurHash2(vertices.data(), int(vertices.size() * sizeof(MeshSystemVertex_t)), 0x31415926u));
	// Being up to date and being matched are separate: the refill brings the first back, and only
	// a later confirmation the second.
	EXPECT_TRUE(snapshot->IsUpToDate());
	EXPECT_FALSE(snapshot->IsMatched()) << "a refilled snapshot is matched again only when confirmed";
	EXPECT_EQ(m_nEvents, eventsBefore + 1) << "losing the match is posted once";
	ASSERT_EQ(snapshot->GetUsers().Count(), 2);
	// Both users are reset, also that of helper B, which took no part in the last registration.
	for (const MeshSnapshotUser_t& user : snapshot->GetUsers())
	{
		EXPECT_EQ(user.m_nState, 2);
		EXPECT_EQ(user.m_hElement, DMELEMENT_HANDLE_INVALID);
	}
	EXPECT_EQ(g_pDataModel->GetElement(userElement), nullptr) << "per-user data goes with the old geometry";
}

TEST_F(MeshSnapshotTest, SnapshotsStoredUnderTheMeshNameAloneAreUpgraded)
{
	CDmElement* old = g_pDataModel->GetElement(g_pDataModel->CreateElement("CDmeReferencedMeshSnapshot", "old"));
	old->SetValue("m_MeshResourceName", "body");
	// Comes first, so the search has to step over it to reach the old snapshot.
	Snapshots().AddToTail(DMELEMENT_HANDLE_INVALID);
	Snapshots().AddToTail(old->GetHandle());
	const MeshSnapshotMesh_t mesh{&m_Model, 0};
	EXPECT_EQ(FindReferencedMeshSnapshot(m_pRoot, mesh), old) << "handles that do not resolve are skipped";
	// The lookup itself rewrites the stored name: "body" gains the model's resource name in front.
	EXPECT_STREQ(static_cast<CDmeReferencedMeshSnapshot*>(old)->m_MeshResourceName.String(),
		"models/props/crate.zmdl:body");
	// TearDown destroys each handle in the array, so the invalid one is taken out first.
	Snapshots().Remove(0);

	CUtlString key;
	// The model has one mesh, so index 5 has no name, and the key is still formed with a
	// placeholder.
	GetMeshSnapshotKey(MeshSnapshotMesh_t{&m_Model, 5}, &key);
	EXPECT_STREQ(key.Get(), "models/props/crate.zmdl:<null>");
}

TEST_F(MeshSnapshotTest, UsersFollowTheVertexPaintParameterAndTheHelper)
{
	// Users are kept per helper and draw call: two helpers times two draw calls make the four
	// expected below.
	m_Model.m_Meshes[0].second.push_back(TestDrawCall_t{{TestModel::Vertex(5)}});
	RegisterMeshSnapshotUsers(m_pRoot, &m_HelperA, &m_Model, false, &m_Materials);
	RegisterMeshSnapshotUsers(m_pRoot, &m_HelperB, &m_Model, false, &m_Materials);
	CDmeReferencedMeshSnapshot* snapshot = Snapshot(0);
	EXPECT_EQ(snapshot->GetUsers().Count(), 4);

	// Registering again asks for the parameter anew, so helper A loses its user for draw call 1
	// and keeps the one for draw call 0.
	m_Materials.m_Unpainted[{&m_HelperA, 0, 1}] = true;
	RegisterMeshSnapshotUsers(m_pRoot, &m_HelperA, &m_Model, false, &m_Materials);
	EXPECT_EQ(snapshot->FindUser(&m_HelperA, 0, 1), -1);
	EXPECT_GE(snapshot->FindUser(&m_HelperA, 0, 0), 0);

	// Takes away both users of helper B at once. Of four users, one went with the parameter and
	// two go here, which leaves one.
	UnregisterMeshSnapshotUser(m_pRoot, &m_HelperB);
	EXPECT_EQ(snapshot->GetUsers().Count(), 1);
	EXPECT_EQ(snapshot->GetUsers()[0].m_pHelper, &m_HelperA);
}
} // namespace
