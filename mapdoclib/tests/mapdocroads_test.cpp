// The two roads the map conversion drives a document along, each ending in a file equal byte for byte to a stored one:
// a new map built and saved, and that map loaded, activated, baked (its instances collapsed) and saved again.
#include "mapdoctestsupport.h"

#include <mapdoclib/document/buildnumber.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
// The fixture holds the first road because the second test needs the file it writes as its own
// starting point. The static helpers read, prepare and dump the texts that both tests compare.
class MapDocRoadTest : public MapDocTest
{
protected:
	// Binary mode keeps the line ends as they are on disk, which a byte for byte comparison needs.
	// A file that cannot be opened gives an empty string, not an error.
	static std::string ReadText(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}
	// The stored file with the build's own number in place of "@BUILD@" (the number's formula is tested apart).
	static std::string Expected(const char* name)
	{
		std::string text = ReadText(std::string(QUARN_TEST_SOURCE_DIR) + "/data/" + name);
		const std::string marker = "@BUILD@";
		const size_t at = text.find(marker);
		// Only the first marker is replaced, and a stored file without one is compared as it
		// stands.
		if (at != std::string::npos)
			text.replace(at, marker.size(), std::to_string(GetBuildNumber()));
		return text;
	}
	// Has the signature of a pre-save hook and ignores the context pointer. Numbering the elements
	// just before the save makes their ids depend on the order in the tree, so they repeat from
	// run to run.
	static void CountIds(CMapRootElement* root, void*) { AssignCountingIds(root); }
	static void Dump(const char* variable, const std::string& text)
	{
		// The environment variable's value is the path to write to; when it is unset nothing is
		// written. The tests dump before they compare, so the text is there even when the
		// comparison fails.
		if (const char* path = std::getenv(variable))
		{
			std::ofstream(path, std::ios::binary) << text;
		}
	}

	// Road 1: a new map with plain nodes, a prototype node and two instances showing it.
	std::string BuildAndSaveNewMap(const std::string& path)
	{
		auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		EXPECT_TRUE(doc->NewMap(path.c_str()));
		const DmFileHandle_t file = doc->GetFileId();
		auto make = [file](const char* type, const char* name, uint64 referenceId, const Vector& origin) {
			CMapNode* node = g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement(type, name, file));
			node->SetReferenceID(referenceId);
			// The seed is derived from the reference id, so it is the same in every run: 0x101
			// gives 257.
			node->SetRandomSeed(int32(referenceId));
			node->SetOrigin(origin);
			return node;
		};
		CMapNode* crate = make("MapNode", "crate", 0x101, Vector(16, 0, 0));
		doc->AddObject(crate, nullptr);
		doc->AddObject(make("MapNode", "lamp", 0x102, Vector(0, 0, 32)), crate);
		CMapNode* prototype = make("CMapGroup", "prototype", 0x103, Vector(0, 0, 0));
		doc->AddObject(prototype, nullptr);
		doc->AddObject(make("CMapTestNode", "leg", 0x104, Vector(0, 8, 0)), prototype);
		doc->AddObject(make("CMapTestNode", "top", 0x105, Vector(0, 0, 8)), prototype);
		for (int i = 0; i < 2; ++i)
		{
			// The first pass makes inst_a with id 0x106 at x = 64, the second inst_b with id 0x107
			// at x = 128.
			auto* instance = static_cast<CTestLocalInstance*>(
				make("CTestLocalInstance", i ? "inst_b" : "inst_a", 0x106 + i, Vector(64.0f * float(i + 1), 0, 0)));
			instance->SetTarget(prototype);
			doc->AddObject(instance, nullptr);
		}
		doc->GetWorld()->SetRandomSeed(1);
		doc->SetPreSaveHook(&CountIds, nullptr);
		EXPECT_EQ(GetMapFileManager().SaveMapFile(doc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
		doc.reset();
		return ReadText(path);
	}
};
} // namespace

TEST_F(MapDocRoadTest, NewMapSavesAsTheStoredFile)
{
	const std::string saved = BuildAndSaveNewMap(MapPath("road1.zmap"));
	Dump("MAPDOC_ROAD1_DUMP", saved);
	EXPECT_EQ(saved, Expected("road1.zmap.kv2"));
	// ReadText gives an empty string for an unreadable file, and two empty strings would compare
	// equal; this search fails on an empty one.
	EXPECT_NE(saved.find("\"map_asset_references\""), std::string::npos);
	EXPECT_EQ(GetMapFileManager().GetOpenFileCount(), 0) << "destroying the document closes its file";
}

TEST_F(MapDocRoadTest, LoadedMapBakedSavesAsTheStoredFile)
{
	const std::string path = MapPath("road1.zmap");
	// Makes its own input, so the test does not depend on the other one having run.
	BuildAndSaveNewMap(path);

	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(doc.get(), path.c_str()));
	doc->Activate(0);
	doc->BakeInstances(0, 0);
	CMapWorld* world = doc->GetWorld();
	ASSERT_NE(world, nullptr);
	EXPECT_EQ(world->FindNodeByName("inst_a"), nullptr);
	EXPECT_EQ(world->FindNodeByName("prototype"), nullptr) << "a target nobody shows any more goes with its instance";
	CUtlVector<CMapNode*> groups;
	CMapDoc::CollectNodesOfClass(world, "CMapGroup", MAPNODE_FILTER_KIND_OF_CLASS, &groups);
	// Each of the two instances leaves one group holding copies of "leg" and "top". The prototype
	// was a CMapGroup too, so the count would be 3 if it had stayed.
	ASSERT_EQ(groups.Count(), 2);
	for (CMapNode* group : groups)
	{
		EXPECT_EQ(group->GetChildCount(), 2) << group->GetName();
	}
	const std::string out = MapPath("road2.zmap");
	// The hook belongs to the document it was set on, so the loaded one needs it set again.
	doc->SetPreSaveHook(&CountIds, nullptr);
	EXPECT_EQ(GetMapFileManager().SaveMapFile(doc.get(), 1, out.c_str(), false), MAP_FILE_SAVE_OK);
	doc.reset();
	const std::string saved = ReadText(out);
	Dump("MAPDOC_ROAD2_DUMP", saved);
	EXPECT_EQ(saved, Expected("road2.zmap.kv2"));
	EXPECT_NE(saved.find("\"map_asset_references\""), std::string::npos);
}
