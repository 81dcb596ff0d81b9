// A hand-written keyvalues2 map with entities (duplicate keys in two letter cases, a key-types element, connections
// with a parameter map, relay plugs and nested keys) loaded by a document of helper level 0, saved, and loaded again.
#include "gamedatanodetestsupport.h"

#include <keyvalues3/kv3file.h>
#include <logtestsupport/logcapture.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/entities/mapentity.h>
#include <plinth0/strtools_text.h>

#include <fstream>
#include <sstream>

namespace
{
class MapEntityRoadTest : public GameDataNodeDocTest
{
protected:
	static std::string ReadText(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}
	std::string CopyFixture()
	{
		const std::string path = MapPath("entityroad.zmap");
		std::ofstream(path, std::ios::binary) << ReadText(QUARN_TEST_SOURCE_DIR "/data/entityroad.zmap.kv2");
		return path;
	}
	static CMapEntity* Entity(CMapDoc* doc, const char* name)
	{
		CMapEntityIONode* node = doc->GetWorld()->FindEntityByName(name, false);
		return node ? node->AsMapEntity() : nullptr;
	}
	// The saved text with every element id blanked: the elements a save makes for connections, relay plugs and
	// parameter maps get fresh ids each time.
	std::string Save(CMapDoc* doc, const char* name)
	{
		const std::string path = MapPath(name);
		EXPECT_EQ(GetMapFileManager().SaveMapFile(doc, 1, path.c_str(), false), MAP_FILE_SAVE_OK);
		std::string text = ReadText(path);
		const std::string marker = "\"elementid\" \"";
		for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
			text.replace(at + marker.size(), 36, std::string(36, '-'));
		return text;
	}
	// The entity's nested keys as text; empty when it has none.
	static std::string NestedText(const CMapEntity* entity)
	{
		const KeyValues3* nested = entity ? entity->GetNestedKeys() : nullptr;
		if (!nested || !nested->IsTable())
			return "";
		CUtlString text;
		CUtlString error;
		EXPECT_TRUE(SaveKV3Text_NoHeader(nested, &error, &text)) << error.Get();
		return text.Get() ? text.Get() : "";
	}
};
} // namespace

TEST_F(MapEntityRoadTest, AHandWrittenMapLoadsSavesAndLoadsBackEqual)
{
	const std::string path = CopyFixture();
	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_EQ(doc->GetHelperMode(), 0);
	testsupport::CLogCapture log;
	ASSERT_TRUE(CMapDoc::LoadMap(doc.get(), path.c_str()));

	CMapEntity* crate = Entity(doc.get(), "crate");
	CMapEntity* guard = Entity(doc.get(), "guard");
	ASSERT_NE(crate, nullptr);
	ASSERT_NE(guard, nullptr);
	// Placement keys moved into the transform; classes bound; no helpers at level 0.
	EXPECT_EQ(crate->GetOrigin(), Vector(1, 2, 3));
	EXPECT_EQ(crate->GetAngles().y, 90.0f);
	EXPECT_EQ(crate->GetKeyValue("origin"), nullptr);
	EXPECT_EQ(crate->GetKeyValue("angles"), nullptr);
	EXPECT_EQ(guard->GetOrigin(), Vector(-64, 0, 0));
	EXPECT_EQ(crate->GetClass(), gamedatanodetest::FixtureConfig().FindClass("prop_static"));
	EXPECT_EQ(guard->GetClass(), gamedatanodetest::FixtureConfig().FindClass("npc_soldier"));
	EXPECT_EQ(crate->GetHelpers().Count(), 0);
	// One of the two spellings of "model" stays, and the duplicate is reported once.
	int models = 0;
	for (CDmAttribute* key = crate->FirstKey(); key; key = crate->NextKey(key))
		models += Z_stricmp_fast(CMapGameDataNode::GetKeyName(key), "model") == 0 ? 1 : 0;
	EXPECT_EQ(models, 1);
	int duplicateLines = 0;
	for (const testsupport::LoggedLine_t& line : log.m_Lines)
		duplicateLines += line.m_Text.find("odel") != std::string::npos ? 1 : 0;
	EXPECT_EQ(duplicateLines, 1) << log.All();
	// Connections: the senders are the loading entity's name; the parameter map came back.
	ASSERT_EQ(crate->GetConnectionCount(), 2);
	for (int32 i = 0; i < 2; ++i)
	{
		EXPECT_STREQ(crate->GetConnection(i)->GetSenderName(), "crate");
	}
	EXPECT_EQ(crate->GetConnection(0)->m_flDelay, 0.5f);
	EXPECT_EQ(crate->GetConnection(1)->m_nTargetType, ENTITY_IO_TARGET_ENTITYNAME);
	ASSERT_TRUE(crate->GetConnection(1)->m_ParamMap.IsTable());
	ASSERT_EQ(crate->GetRelayPlugCount(), 2);
	EXPECT_STREQ(crate->GetRelayPlug(0)->GetDescription(), "goes in");
	EXPECT_EQ(crate->GetRelayPlug(1)->m_PlugType, PLUG_TYPE_RELAY_PREFAB_OUTBOUND);
	// The typed key keeps its type in the export.
	EXPECT_EQ(crate->GetProperties()->GetKeyType("health"), AT_INT);
	// The nested keys came in from the file and left no attribute behind.
	const std::string nested = NestedText(crate);
	EXPECT_NE(nested.find("graph_keys"), std::string::npos) << nested;
	EXPECT_NE(nested.find("speed"), std::string::npos) << nested;
	EXPECT_EQ(crate->CDmElement::FindAttribute("nestedKeys"), nullptr);

	const std::string saved = Save(doc.get(), "saved.zmap");
	EXPECT_EQ(crate->GetConnectionCount(), 2) << "saving keeps the connections";
	EXPECT_EQ(crate->GetConnectionElementHandles().Count(), 0) << "and drops their elements";
	doc.reset();

	auto again = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(again.get(), MapPath("saved.zmap").c_str()));
	CMapEntity* crate2 = Entity(again.get(), "crate");
	ASSERT_NE(crate2, nullptr);
	EXPECT_EQ(crate2->GetOrigin(), Vector(1, 2, 3));
	EXPECT_EQ(crate2->GetConnectionCount(), 2);
	EXPECT_EQ(crate2->GetRelayPlugCount(), 2);
	EXPECT_EQ(NestedText(crate2), nested) << "the nested keys survive a save and a load";
	EXPECT_NE(saved.find("\"nestedKeys\""), std::string::npos);
	EXPECT_EQ(Save(again.get(), "saved_again.zmap"), saved);
}
