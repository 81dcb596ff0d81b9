// The external-map list of a document: maps nobody uses are dropped (and destroyed) before the others update;
// document collection, all or only those that need drawing.
#include "mapdoctestsupport.h"

#include <mapdoclib/instances/mapexternalmap.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
class CMovingProvider : public IExternalMapTransformProvider
{
public:
	bool HasChanged() override { return m_bChanged; }
	void GetTransform(CTransform* out) override { *out = m_Transform; }
	bool IsBusy() override { return false; }

	CTransform m_Transform;
	bool m_bChanged = false;
};

class ExternalMapListTest : public MapDocTest
{
protected:
	// A saved empty map under the name, its source document closed.
	std::string WriteMap(const char* name)
	{
		NewDocument((std::string("source_") + name).c_str());
		EXPECT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
		m_pDoc.reset();
		const std::string path = MapPath(name);
		std::filesystem::copy_file(MapPath(std::string("source_") + name), path);
		return path;
	}
	CExternalMap* AddMap(CMapDoc* doc, const std::string& path, IExternalMapTransformProvider* provider)
	{
		auto* map = new CExternalMap(EXTERNAL_MAP_PLAIN, path.c_str());
		EXPECT_TRUE(CMapDoc::LoadMap(map->GetMapDoc(), path.c_str()));
		if (provider)
			map->AddTransformProvider(provider);
		doc->GetExternalMaps().Add(map);
		return map;
	}
};
} // namespace

TEST_F(ExternalMapListTest, UpdateDropsUnusedMapsThenUpdatesTheRestAndCollectsTheirDocuments)
{
	const std::string paths[] = {WriteMap("a.zmap"), WriteMap("b.zmap"), WriteMap("c.zmap"), WriteMap("d.zmap")};
	CMapDoc* doc = NewDocument("shows.zmap");
	CMovingProvider still, moving;
	moving.m_bChanged = true;
	moving.m_Transform = CTransform(Vector(4, 0, 0), 1.0f, Quaternion());
	ExternalMapList& list = doc->GetExternalMaps();
	CExternalMap* a = AddMap(doc, paths[0], &still);
	AddMap(doc, paths[1], nullptr);
	CExternalMap* c = AddMap(doc, paths[2], &moving);
	AddMap(doc, paths[3], nullptr);

	CUtlVector<CMapDoc*> docs;
	list.CollectDocuments(false, docs);
	EXPECT_EQ(docs.Count(), 4);

	list.Update(2.0f, 7);
	ASSERT_EQ(list.Count(), 2);
	EXPECT_EQ(list.Get(0), a);
	EXPECT_EQ(list.Get(1), c);
	// The unused maps are gone with their map files; the updated one follows its provider.
	EXPECT_LT(GetMapFileManager().FindOpenFile(paths[1].c_str()), 0);
	EXPECT_LT(GetMapFileManager().FindOpenFile(paths[3].c_str()), 0);
	EXPECT_EQ(c->GetTransform(), moving.m_Transform);

	docs.RemoveAll();
	list.CollectDocuments(false, docs);
	ASSERT_EQ(docs.Count(), 2);
	EXPECT_EQ(docs[0], a->GetMapDoc());
	EXPECT_EQ(docs[1], c->GetMapDoc());
	docs.RemoveAll();
	list.CollectDocuments(true, docs);
	ASSERT_EQ(docs.Count(), 1);
	EXPECT_EQ(docs[0], c->GetMapDoc());

	// The document's frame drops a map its provider let go of.
	a->RemoveTransformProvider(&still);
	doc->FrameUpdate(3.0f, false, false);
	EXPECT_EQ(list.Count(), 1);

	// Destroying the showing document destroys its external maps.
	m_pDoc.reset();
	EXPECT_LT(GetMapFileManager().FindOpenFile(paths[2].c_str()), 0);
}
