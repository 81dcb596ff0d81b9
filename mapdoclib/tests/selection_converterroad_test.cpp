// The road the map conversion drives the selection along: a new map with meshes and entities made in code, stored
// sets made as the conversion makes them (one-node sets per object, a repeated visibility-group name made unique),
// stored face and vertex sets, hidden bits 1 and 2, meshes welded along their open edges; saved as keyvalues2 it
// equals a stored file byte for byte, and loaded back it has the same sets, contents and bits, with bit 4 cleared.
#include "mapmeshtestsupport.h"

#include <mapdoclib/document/buildnumber.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/meshmerge.h>
#include <mapdoclib/selection/objectselectionset.h>
#include <mapdoclib/selection/polyfaceselectionset.h>
#include <mapdoclib/selection/polyvertexselectionset.h>
#include <mapdoclib/selection/visibilitymgr.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
std::string ReadText(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// A unit box at `offset` with its -X side (open -1), its +X side (open +1) or no side left open.
void FillOpenBox(CMapMesh* node, const Vector& offset, int open)
{
	std::vector<Vector> p;
	for (int i = 0; i < 8; ++i)
		p.push_back(offset + Vector(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
	const std::vector<std::vector<int>> sides = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}};
	std::vector<std::vector<int>> faces = sides;
	if (open != -1)
		faces.push_back({0, 4, 6, 2});
	if (open != 1)
		faces.push_back({1, 3, 7, 5});
	const DravikMeshTest::Built_t built = DravikMeshTest::Build(node->GetMesh(), p, faces);
	node->GetMesh().AssignMaterialToFaces(built.m_Faces.data(), int(built.m_Faces.size()), "materials/dev/a.zmat");
}

class SelectionConverterRoadTest : public MapMeshDocTest
{
protected:
	CSelectionSetManager* Manager(CMapDoc* doc) { return doc->GetRootElement()->GetSelectionSetManager(); }
	// What the conversion does per object of a visibility group.
	void FileNode(CMapDoc* doc, const char* group, CMapNode* node)
	{
		CMapSelectionSet* set = Manager(doc)->GetOrCreateSelectionSet(group, nullptr);
		CObjectSelectionSet one(node);
		set->AddItemsFromSelection(&one, SELECTION_MODE_ADD, 0);
	}
	static void CountIds(CMapRootElement* root, void*) { AssignCountingIds(root); }
};

std::vector<std::string> NodeNames(ISelectionSet* set)
{
	std::vector<std::string> names;
	CUtlVector<CMapNode*> nodes;
	if (set)
		set->GetObjects(&nodes);
	for (CMapNode* node : nodes)
		names.push_back(node->GetName());
	return names;
}
} // namespace

TEST_F(SelectionConverterRoadTest, ConvertedSetsSaveAsTheStoredFileAndLoadBack)
{
	CMapDoc* doc = NewDocument("selroad.zmap");
	doc->GetWorld()->SetRandomSeed(1);
	CMapMesh* left = NewMesh("left");
	FillOpenBox(left, Vector(0, 0, 0), 1);
	doc->AddObject(left, nullptr);
	CMapMesh* right = NewMesh("right");
	FillOpenBox(right, Vector(1, 0, 0), -1);
	doc->AddObject(right, nullptr);
	CMapMesh* apart = NewMesh("apart");
	FillOpenBox(apart, Vector(5, 0, 0), 0);
	doc->AddObject(apart, nullptr);
	CMapNode* lamp = AddNode("lamp");
	CMapNode* crate = AddNode("crate");
	// Fixed seeds keep the file the same from run to run.
	int seed = 2;
	for (CMapNode* node : {static_cast<CMapNode*>(left), static_cast<CMapNode*>(right), static_cast<CMapNode*>(apart), lamp, crate})
		node->SetRandomSeed(seed++);

	// Welding: the two open halves become one closed mesh, the separate box stays.
	CUtlVector<CMapNode*> meshes, welded;
	meshes.AddToTail(left);
	meshes.AddToTail(right);
	meshes.AddToTail(apart);
	MergeOpenEdgesAndMeshes(*doc, meshes, &welded);
	ASSERT_EQ(welded.Count(), 2);
	auto* walls = static_cast<CMapMesh*>(welded[0]);

	// Visibility groups: "walls" twice in the old map, so the second group gets a unique name.
	FileNode(doc, "walls", walls);
	FileNode(doc, "walls", lamp);
	ASSERT_NE(Manager(doc)->FindSelectionSet("WALLS", nullptr), nullptr);
	CUtlString second;
	Manager(doc)->MakeUniqueName("walls", &second);
	EXPECT_STREQ(second.Get(), "walls0");
	CObjectSelectionSet crateSet(crate);
	Manager(doc)->CreateStoredSelectionSet(second.Get(), &crateSet, nullptr);
	// Component sets.
	CUtlVector<CMapNode*> wallNode;
	wallNode.AddToTail(walls);
	CPolyFaceSelectionSet faces;
	faces.SelectObjects(wallNode, SELECTION_MODE_REPLACE);
	ASSERT_GT(faces.GetCount(), 0);
	Manager(doc)->CreateStoredSelectionSet("wall faces", &faces, nullptr);
	CPolyVertexSelectionSet vertices;
	vertices.SelectObjects(wallNode, SELECTION_MODE_REPLACE);
	Manager(doc)->CreateStoredSelectionSet("wall corners", &vertices, nullptr);
	// Hidden in the old editor (bit 1) and hidden automatically (bit 2); bit 4 is transient.
	CVisibilityMgr* visibility = CVisibilityMgr::GetForWorld(doc->GetWorld());
	visibility->SetHiddenFlags(lamp, VISIBILITY_HIDDEN);
	visibility->SetHiddenFlags(crate, VISIBILITY_HIDDEN_AUTO | VISIBILITY_HIDDEN_TRANSIENT);
	const int faceCount = faces.GetCount();
	const int vertexCount = vertices.GetCount();

	doc->SetPreSaveHook(&CountIds, nullptr);
	ASSERT_EQ(GetMapFileManager().SaveMapFile(doc, 1, nullptr, false), MAP_FILE_SAVE_OK);
	std::string saved = ReadText(MapPath("selroad.zmap"));
	if (const char* path = std::getenv("SELECTION_ROAD_DUMP"))
	{
		std::ofstream(path, std::ios::binary) << saved;
	}
	std::string expected = ReadText(std::string(QUARN_TEST_SOURCE_DIR) + "/data/selection_road.zmap.kv2");
	const size_t marker = expected.find("@BUILD@");
	if (marker != std::string::npos)
		expected.replace(marker, 7, std::to_string(GetBuildNumber()));
	EXPECT_EQ(saved, expected);
	m_pDoc.reset();
	GetMapFileManager().RemoveAllOpenFiles();

	auto loaded = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(loaded->LoadMap(MapPath("selroad.zmap").c_str()));
	CSelectionSetManager* manager = Manager(loaded.get());
	CUtlVector<CUtlString> names;
	manager->GetAllSelectionSetNames(&names);
	std::vector<std::string> list;
	for (const CUtlString& name : names)
		list.push_back(name.Get());
	// The automatically hidden crate comes back plainly hidden and gathered in a set of its own.
	EXPECT_EQ(list, (std::vector<std::string>{"walls", "walls0", "wall faces", "wall corners", "Old Auto Hidden", ""}));
	EXPECT_EQ(NodeNames(manager->FindSelectionSet("Old Auto Hidden", nullptr)->GetSelectionData()),
		std::vector<std::string>{"crate"});
	EXPECT_EQ(NodeNames(manager->FindSelectionSet("walls", nullptr)->GetSelectionData()),
		(std::vector<std::string>{"left", "lamp"}));
	EXPECT_EQ(NodeNames(manager->FindSelectionSet("walls0", nullptr)->GetSelectionData()),
		std::vector<std::string>{"crate"});
	ISelectionSet* loadedFaces = manager->FindSelectionSet("wall faces", nullptr)->GetSelectionData();
	ASSERT_NE(loadedFaces, nullptr);
	EXPECT_EQ(loadedFaces->GetCount(), faceCount);
	ISelectionSet* loadedVertices = manager->FindSelectionSet("wall corners", nullptr)->GetSelectionData();
	ASSERT_NE(loadedVertices, nullptr);
	EXPECT_EQ(loadedVertices->GetCount(), vertexCount);

	CMapWorld* world = loaded->GetWorld();
	CVisibilityMgr* bits = CVisibilityMgr::GetForWorld(world);
	ASSERT_NE(bits, nullptr);
	EXPECT_EQ(bits->GetHiddenFlags(world->FindNodeByName("lamp")), VISIBILITY_HIDDEN);
	EXPECT_EQ(bits->GetHiddenFlags(world->FindNodeByName("crate")), VISIBILITY_HIDDEN)
		<< "bit 4 is cleared and bit 2 becomes bit 1";
	EXPECT_FALSE(world->FindNodeByName("lamp")->IsVisible());
	loaded.reset();
}

// A stored file whose node set names an element the file does not hold, and one that is not a node (another stored
// set), loads the set with the nodes that remain, in order; the other sets load as saved.
TEST_F(SelectionConverterRoadTest, AStoredSetLoadsOnlyTheEntriesThatNameNodes)
{
	std::string text = ReadText(std::string(QUARN_TEST_SOURCE_DIR) + "/data/selection_road.zmap.kv2");
	const size_t marker = text.find("@BUILD@");
	if (marker != std::string::npos)
		text.replace(marker, 7, std::to_string(GetBuildNumber()));
	// "walls" lists "left" and then "lamp"; "left" gives way to a missing element and to the set "walls0".
	const std::string left = "\"element\" \"11000000-0000-0000-0000-000000000000\",";
	const size_t at = text.find(left);
	ASSERT_NE(at, std::string::npos);
	text.replace(at, left.size(),
		"\"element\" \"7f000000-0000-0000-0000-000000000000\",\n"
		"\"element\" \"0a000000-0000-0000-0000-000000000000\",");
	std::ofstream(MapPath("damagedsets.zmap"), std::ios::binary) << text;

	auto loaded = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(loaded->LoadMap(MapPath("damagedsets.zmap").c_str()));
	CSelectionSetManager* manager = Manager(loaded.get());
	CMapSelectionSet* walls = manager->FindSelectionSet("walls", nullptr);
	ASSERT_NE(walls, nullptr);
	EXPECT_EQ(NodeNames(walls->GetSelectionData()), std::vector<std::string>{"lamp"});
	EXPECT_EQ(NodeNames(manager->FindSelectionSet("walls0", nullptr)->GetSelectionData()),
		std::vector<std::string>{"crate"});
	CUtlVector<CUtlString> names;
	manager->GetAllSelectionSetNames(&names);
	// The stored sets, and the set the load gathers the automatically hidden "crate" into; the hidden "lamp" is
	// still held by "walls", so no node is gathered as lost.
	EXPECT_EQ(names.Count(), 6);
	CMapSelectionSet* oldAuto = manager->FindSelectionSet("Old Auto Hidden", nullptr);
	ASSERT_NE(oldAuto, nullptr);
	EXPECT_EQ(NodeNames(oldAuto->GetSelectionData()), std::vector<std::string>{"crate"});
	EXPECT_EQ(manager->FindSelectionSet("lost_hidden_nodes", nullptr), nullptr);
	loaded.reset();
}
