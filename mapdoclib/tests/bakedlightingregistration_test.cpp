// Stored lighting reaches the nodes as they take their places in the document: every record once when the map is
// loaded, and the record of a placement when a node is registered for it later, never twice for one registration;
// nodes collapsed out of instances get their placement's lighting on themselves when the records are baked.
#include "bakedlightingtestsupport.h"

#include <mapdoclib/bake/bakedlightinghandoff.h>
#include <mapdoclib/document/nodeinstancedata.h>
#include <mapdoclib/nodes/mapworld.h>

#include <map>
#include <utility>

namespace
{
constexpr int32 kRegistrationBoxVertices = 24;

// The real hand-off, counting what it is given per node and placement.
class CCountingHandOff final : public INodeInstanceLightingSink
{
public:
	using Key_t = std::pair<const CMapNode*, std::vector<int32>>;

	bool ApplyVertexLighting(CMapNode* node, const CMapInstancePath& path, const CNodeInstanceData& data) override
	{
		++m_Handed[KeyOf(node, path)];
		return GetBakedLightingHandOff().ApplyVertexLighting(node, path, data);
	}
	bool StoreVertexLightingOnNode(CMapNode* node, const CMapInstancePath& path,
		const CNodeInstanceData& data) override
	{
		++m_StoredOnNodes;
		return GetBakedLightingHandOff().StoreVertexLightingOnNode(node, path, data);
	}
	int Count(const CMapNode* node, const CMapInstancePath& path) const
	{
		auto it = m_Handed.find(KeyOf(node, path));
		return it == m_Handed.end() ? 0 : it->second;
	}
	int Total() const
	{
		int total = 0;
		for (const auto& entry : m_Handed)
			total += entry.second;
		return total;
	}

	std::map<Key_t, int> m_Handed;
	int m_StoredOnNodes = 0;

private:
	static Key_t KeyOf(const CMapNode* node, const CMapInstancePath& path)
	{
		CMapNodeIdPath ids;
		path.BuildNodeIdPath(node, ids);
		std::vector<int32> out;
		for (int32 i = 0; i < ids.Count(); ++i)
			out.push_back(ids[i]);
		return {node, out};
	}
};

// The values the mesh keeps for the placement, or empty.
std::vector<Vector4D> PlacementLighting(const CMapMesh* mesh, const CMapInstancePath& path)
{
	const CNodeInstanceRenderData* data = mesh->FindInstanceData(path);
	const PolygonMeshStreamId_t stream =
		mesh->GetMesh().FindExtraAttributeStream(DRAVIK_EXTRA_ATTRIBUTE_PER_VERTEX_LIGHTING);
	const IStreamDataBuffer* buffer = data ? data->FindStream(stream, 1) : nullptr;
	if (!buffer)
		return {};
	const auto* values = reinterpret_cast<const Vector4D*>(buffer->GetFloats());
	return std::vector<Vector4D>(values, values + buffer->GetCount());
}

CMapInstancePath PathThrough(CMapNode* instance)
{
	CMapInstancePath path;
	path.AddToTail(instance);
	return path;
}

void Fill(CNodeInstanceData* record, const std::vector<Vector4D>& values)
{
	ASSERT_NE(record, nullptr);
	for (const Vector4D& v : values)
		record->GetVertexColors().AddToTail(v);
}
} // namespace

class BakedLightingRegistrationTest : public BakedLightingDocTest
{
};

TEST_F(BakedLightingRegistrationTest, ALoadedMapHandsEachRecordOnceToItsMeshWhereverItIsSeen)
{
	// A mesh in the world, and one inside a group that an instance shows.
	CMapMesh* loose = AddBoxMesh("loose", Vector(0, 0, 0));
	CMapNode* shown = AddNode("shown", nullptr, "CMapGroup");
	CMapMesh* inner = AddBoxMesh("inner", Vector(10, 0, 0), shown);
	CTestLocalInstance* instance = AddInstance("placed", shown);
	const std::vector<Vector4D> looseValues = BakedLightingValues(kRegistrationBoxVertices, 20);
	const std::vector<Vector4D> innerValues = BakedLightingValues(kRegistrationBoxVertices, 60);
	CNodeInstanceDataStore* store = m_pDoc->GetNodeInstanceDataStore();
	Fill(store->GetOrCreate(loose, CMapInstancePath()), looseValues);
	Fill(store->GetOrCreate(inner, PathThrough(instance)), innerValues);
	const int32 looseId = loose->GetNodeID();
	const int32 innerId = inner->GetNodeID();
	const int32 instanceId = instance->GetNodeID();
	const std::string path = MapPath("bakedlighting.zmap");
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
	m_pDoc.reset();
	GetMapFileManager().RemoveAllOpenFiles();

	m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	CCountingHandOff counting;
	m_pDoc->GetNodeInstanceDataStore()->SetLightingSink(&counting);
	ASSERT_TRUE(m_pDoc->LoadMap(path.c_str()));
	CMapWorld* world = m_pDoc->GetWorld();
	auto* loadedLoose = dynamic_cast<CMapMesh*>(world->FindNodeByNodeID(looseId));
	auto* loadedInner = dynamic_cast<CMapMesh*>(world->FindNodeByNodeID(innerId));
	CMapNode* loadedInstance = world->FindNodeByNodeID(instanceId);
	ASSERT_NE(loadedLoose, nullptr);
	ASSERT_NE(loadedInner, nullptr);
	ASSERT_NE(loadedInstance, nullptr);
	const CMapInstancePath through = PathThrough(loadedInstance);

	EXPECT_EQ(PlacementLighting(loadedLoose, CMapInstancePath()), looseValues);
	EXPECT_EQ(PlacementLighting(loadedInner, through), innerValues);
	EXPECT_EQ(counting.Count(loadedLoose, CMapInstancePath()), 1);
	EXPECT_EQ(counting.Count(loadedInner, through), 1);
	EXPECT_EQ(counting.Total(), 2);

	// Registered again for the places it already has: moved inside the shown group, the instance's target set anew.
	CMapNode* loadedShown = loadedInner->GetParent();
	ASSERT_NE(loadedShown, nullptr);
	CMapNode* subgroup = MakeNode("CMapGroup", "subgroup");
	m_pDoc->AddObject(subgroup, loadedShown);
	subgroup->AddChild(loadedInner);
	static_cast<CMapInstance*>(loadedInstance)->SetTarget(loadedShown);
	loadedLoose->GetParent()->AddChild(loadedLoose);
	EXPECT_EQ(counting.Count(loadedInner, through), 1);
	EXPECT_EQ(counting.Total(), 2);
	EXPECT_EQ(counting.m_StoredOnNodes, 0);
}

TEST_F(BakedLightingRegistrationTest, ANodeRegisteredLaterForAPlacementGetsItsOwnRecord)
{
	CMapNode* shown = AddNode("shown", nullptr, "CMapGroup");
	CMapMesh* mesh = AddBoxMesh("mesh", Vector(0, 0, 0), shown);
	CMapNode* empty = AddNode("empty", nullptr, "CMapGroup");
	CTestLocalInstance* first = AddInstance("first", shown);
	CTestLocalInstance* second = AddInstance("second", shown);
	CCountingHandOff counting;
	CNodeInstanceDataStore* store = m_pDoc->GetNodeInstanceDataStore();
	store->SetLightingSink(&counting);
	const std::vector<Vector4D> values = BakedLightingValues(kRegistrationBoxVertices, 7);
	Fill(store->GetOrCreate(mesh, PathThrough(second)), values);
	second->SetTarget(empty);
	EXPECT_EQ(counting.Total(), 0) << "a record is handed when its node registers, not when it is made";

	// The second instance shows the mesh again: the mesh is registered for that placement.
	second->SetTarget(shown);
	EXPECT_EQ(PlacementLighting(mesh, PathThrough(second)), values);
	EXPECT_TRUE(PlacementLighting(mesh, PathThrough(first)).empty()) << "no record for the first placement";
	EXPECT_EQ(counting.Count(mesh, PathThrough(second)), 1);
	EXPECT_EQ(counting.Total(), 1);

	// Shown elsewhere and back, moved among its siblings: already handed.
	second->SetTarget(empty);
	second->SetTarget(shown);
	shown->AddChild(mesh);
	EXPECT_EQ(counting.Count(mesh, PathThrough(second)), 1);

	// No longer present there, or taken out of the document: the next registration hands the record again.
	CUtlVector<CMapInstancePath> paths;
	paths.AddToTail(PathThrough(second));
	m_pDoc->SetNodeInstancePathPresence(mesh, paths, false);
	m_pDoc->SetNodeInstancePathPresence(mesh, paths, true);
	EXPECT_EQ(counting.Count(mesh, PathThrough(second)), 2);
	m_pDoc->RemoveObject(mesh, MAPDOC_REMOVE_KEEP_ELEMENT);
	m_pDoc->AddObject(mesh, shown);
	EXPECT_EQ(counting.Count(mesh, PathThrough(second)), 3);
	EXPECT_EQ(PlacementLighting(mesh, PathThrough(second)), values);
	EXPECT_EQ(counting.Total(), 3);
}

TEST_F(BakedLightingRegistrationTest, ADocumentWithoutRecordsHandsNothing)
{
	// The converter's road: nodes and instances added, instances baked with flags 0, no record stored.
	CCountingHandOff counting;
	m_pDoc->GetNodeInstanceDataStore()->SetLightingSink(&counting);
	CMapNode* shown = AddNode("shown", nullptr, "CMapGroup");
	AddBoxMesh("mesh", Vector(0, 0, 0), shown);
	AddInstance("placed", shown);
	m_pDoc->BakeInstances(0, 0);
	EXPECT_EQ(counting.Total(), 0);
	EXPECT_EQ(counting.m_StoredOnNodes, 0);
	EXPECT_EQ(m_pDoc->GetNodeInstanceDataStore()->Count(), 0);
}

TEST_F(BakedLightingRegistrationTest, CollapsedNodesKeepTheirPlacementsLightingWhenTheRecordsAreBaked)
{
	CMapNode* shown = AddNode("shown", nullptr, "CMapGroup");
	CMapMesh* inner = AddBoxMesh("inner", Vector(0, 0, 0), shown);
	CTestLocalInstance* instance = AddInstance("placed", shown);
	CCountingHandOff counting;
	m_pDoc->GetNodeInstanceDataStore()->SetLightingSink(&counting);
	const std::vector<Vector4D> values = BakedLightingValues(kRegistrationBoxVertices, 3);
	Fill(m_pDoc->GetNodeInstanceDataStore()->GetOrCreate(inner, PathThrough(instance)), values);

	m_pDoc->BakeInstances(0, 0x08);
	CUtlVector<CMapNode*> meshes;
	CMapDoc::CollectNodesOfClass(m_pDoc->GetWorld(), "CMapMesh", MAPNODE_FILTER_KIND_OF_CLASS, &meshes);
	ASSERT_EQ(meshes.Count(), 1);
	auto* collapsed = static_cast<CMapMesh*>(meshes[0]);
	ASSERT_NE(collapsed, inner);
	EXPECT_EQ(counting.m_StoredOnNodes, 1);
	const CDravikPolyMesh& poly = collapsed->GetMesh();
	ExpectSameLighting(poly.GetFaceVertexData().GetStreamValues<Vector4D>(
						   poly.FindExtraAttributeStream(DRAVIK_EXTRA_ATTRIBUTE_PER_VERTEX_LIGHTING)),
		values, "collapsed mesh stream");
	EXPECT_EQ(counting.Total(), 0) << "nothing per placement";
}

TEST_F(BakedLightingRegistrationTest, ANodeSeenThroughNestedInstancesGetsItsRecordWhenTheOuterInstanceLinksAgain)
{
	// The mesh lies in "inner"; an instance in "outer" shows "inner"; an instance in the world shows "outer".
	CMapNode* inner = AddNode("inner", nullptr, "CMapGroup");
	CMapMesh* mesh = AddBoxMesh("mesh", Vector(0, 0, 0), inner);
	CMapNode* outer = AddNode("outer", nullptr, "CMapGroup");
	CTestLocalInstance* nested = AddInstance("nested", inner, outer);
	CTestLocalInstance* placed = AddInstance("placed", outer);
	CMapNode* empty = AddNode("empty", nullptr, "CMapGroup");
	CCountingHandOff counting;
	CNodeInstanceDataStore* store = m_pDoc->GetNodeInstanceDataStore();
	store->SetLightingSink(&counting);
	CMapInstancePath through;
	through.AddToTail(placed);
	through.AddToTail(nested);
	const std::vector<Vector4D> values = BakedLightingValues(kRegistrationBoxVertices, 31);
	Fill(store->GetOrCreate(mesh, through), values);

	placed->SetTarget(empty);
	placed->SetTarget(outer);
	EXPECT_EQ(counting.Count(mesh, through), 1);
	EXPECT_TRUE(PlacementLighting(mesh, through) == values);
	EXPECT_TRUE(PlacementLighting(mesh, PathThrough(nested)).empty()) << "the nested instance alone is no place";

	// Linked again with the record handed: nothing more.
	placed->SetTarget(empty);
	placed->SetTarget(outer);
	EXPECT_EQ(counting.Count(mesh, through), 1);
	EXPECT_EQ(counting.Total(), 1);
}

TEST_F(BakedLightingRegistrationTest, EveryPlaceThroughALatticeOfNestedMapsIsHandedOnce)
{
	// Three levels of maps, each holding three instances of the one below; each lower map also lies inside the one
	// above it, as a folder of a prefab would, and is reached there only through the instances that show it. One
	// more instance in the middle map shows the top map, a loop the walk must leave.
	constexpr int kWide = 3;
	CMapNode* top = AddNode("top", nullptr, "CMapGroup");
	CMapNode* middle = AddNode("middle", top, "CMapGroup");
	CMapNode* leaf = AddNode("leaf", middle, "CMapGroup");
	CMapMesh* mesh = AddBoxMesh("mesh", Vector(0, 0, 0), leaf);
	std::vector<CTestLocalInstance*> ofMiddle, ofLeaf;
	for (int i = 0; i < kWide; ++i)
	{
		ofMiddle.push_back(AddInstance("of_middle", middle, top));
		ofLeaf.push_back(AddInstance("of_leaf", leaf, middle));
	}
	AddInstance("back_to_top", top, middle);
	CMapNode* empty = AddNode("empty", nullptr, "CMapGroup");
	CTestLocalInstance* placed = AddInstance("placed", top);

	CCountingHandOff counting;
	CNodeInstanceDataStore* store = m_pDoc->GetNodeInstanceDataStore();
	store->SetLightingSink(&counting);
	std::vector<CMapInstancePath> places;
	for (CTestLocalInstance* a : ofMiddle)
	{
		for (CTestLocalInstance* b : ofLeaf)
		{
			CMapInstancePath path;
			path.AddToTail(placed);
			path.AddToTail(a);
			path.AddToTail(b);
			places.push_back(path);
			Fill(store->GetOrCreate(mesh, path), BakedLightingValues(kRegistrationBoxVertices, int(places.size())));
		}
	}

	placed->SetTarget(empty);
	placed->SetTarget(top);
	for (size_t i = 0; i < places.size(); ++i)
	{
		EXPECT_EQ(counting.Count(mesh, places[i]), 1) << "place " << i;
		EXPECT_TRUE(PlacementLighting(mesh, places[i]) == BakedLightingValues(kRegistrationBoxVertices, int(i) + 1))
			<< "place " << i;
	}
	EXPECT_EQ(counting.Total(), kWide * kWide);
}
