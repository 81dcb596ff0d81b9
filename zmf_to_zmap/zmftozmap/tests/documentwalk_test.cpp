// The old map walk: the required blocks, unreadable maps, cameras, visibility groups, groups, the referenced-map
// list, the 3D skybox fix-up and the undo state around the walk.
#include "compiledfacestestsupport.h"
#include "zmftozmaptestsupport.h"

#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdocevents.h>
#include <mapdoclib/document/mapworldsearches.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/instances/mapopaquedatablob.h>
#include <mapdoclib/instances/mapprefab.h>
#include <mapdoclib/selection/mapselectionset.h>

#include <cmath>

namespace
{
// Lists the sets directly below the root set in their order, without looking into them. No root
// set gives an empty list.
std::vector<std::string> ZmfWalkSetNames(CMapDoc* doc)
{
	std::vector<std::string> names;
	CMapSelectionSet* top = doc->GetRootElement()->GetRootSelectionSet();
	for (int i = 0; top && i < top->GetChildCount(); ++i)
		names.push_back(top->GetChild(i)->GetName());
	return names;
}

// The active camera is an index counted from 0, so "1" means the second camera.
const char* const kZmfWalkCameras = "cameras\n{\n\t\"activecamera\" \"1\"\n"
									"\tcamera\n\t{\n\t\t\"position\" \"[1 2 3]\"\n\t\t\"look\" \"[4 5 6]\"\n\t}\n"
									"\tcamera\n\t{\n\t\t\"position\" \"[-7 8.5 9]\"\n\t\t\"look\" \"[0 0 1]\"\n\t}\n}\n";
} // namespace

TEST_F(ZmfConverterTest, WalkNeedsVersionInfoViewSettingsAndWorld)
{
	struct Case_t
	{
		const char* m_pName;
		std::string m_Text;
	};
	// Each text lacks one of the three required blocks and is otherwise whole. The entity added to
	// it below would show up in the world if the walk began to build before checking them.
	const Case_t cases[] = {
		{"no viewsettings", "versioninfo\n{\n}\nworld\n{\n}\n"},
		{"no versioninfo", "viewsettings\n{\n}\nworld\n{\n}\n"},
		{"no world", "versioninfo\n{\n}\nviewsettings\n{\n}\n"},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		CZMFtoZMAP converter;
		// Drops the document of the case before, so that the child count below belongs to this
		// walk alone.
		m_pDoc.reset();
		EXPECT_FALSE(WalkMap(converter, c.m_Text + ZmfEntityText("info_target")));
		EXPECT_NE(Logged().find("CZMFtoZMAP: Missing a required top-level key.\n"), std::string::npos);
		EXPECT_NE(Logged().find("Failed to construct map document from provided zmf data.\n"), std::string::npos);
		// Nothing is built: the world keeps no child.
		EXPECT_EQ(m_pDoc->GetWorld()->GetChildCount(), 0);
		// A failed walk also lets go of the document and does not keep a pointer to it in the
		// converter.
		EXPECT_EQ(converter.m_pDoc, nullptr);
	}
}

TEST_F(ZmfConverterTest, WalkNamesAMapItCannotReadOrParse)
{
	// Calls the converter directly, because both cases turn on the path: one names no file, the
	// other a file whose text breaks off.
	CZMFtoZMAP converter;
	CMapDoc* doc = NewDocument();
	const std::string missing = m_OldContent + "/maps/missing.zmf";
	EXPECT_FALSE(converter.ConstructDocument(missing.c_str(), doc, false, nullptr));
	EXPECT_NE(Logged().find(missing), std::string::npos);

	// The block is never closed, so the file can be read but not parsed.
	const std::string broken = WriteOldContentFile("maps/broken.zmf", "versioninfo\n{\n\t\"a\" \"b\"\n");
	EXPECT_FALSE(converter.ConstructDocument(broken.c_str(), doc, false, nullptr));
	EXPECT_NE(Logged().find("can't parse map file " + broken), std::string::npos);
}

TEST_F(ZmfConverterTest, MapWithoutVisGroupsStillConvertsAndSaysSo)
{
	CZMFtoZMAP converter;
	// Visibility groups are optional, unlike the three blocks above: their absence is logged and
	// the walk still succeeds.
	EXPECT_TRUE(WalkMap(converter, ZmfMapText("")));
	EXPECT_NE(Logged().find("CZMFtoZMAP: missing visgroups key\n"), std::string::npos);
}

TEST_F(ZmfConverterTest, CamerasBecomeStoredCamerasWithTheActiveOneAsDefault)
{
	CZMFtoZMAP converter;
	ASSERT_TRUE(WalkMap(converter, ZmfMapText("", "", kZmfWalkCameras)));
	CMapRootElement* root = m_pDoc->GetRootElement();
	CStoredCameras* stored = g_pDataModel->GetElement<CStoredCameras>(root->m_h3DCameras);
	ASSERT_NE(stored, nullptr);
	EXPECT_EQ(stored->m_nActiveCamera, 1);
	ASSERT_EQ(stored->m_Cameras.Count(), 2);
	CStoredCamera* second = g_pDataModel->GetElement<CStoredCamera>(stored->m_Cameras[1]);
	ASSERT_NE(second, nullptr);
	// The default camera is the stored element itself and no copy, so the two handles are equal.
	EXPECT_EQ(root->m_hDefaultCamera, stored->m_Cameras[1]);
	EXPECT_FLOAT_EQ(second->m_vPosition.x, -7.0f);
	EXPECT_FLOAT_EQ(second->m_vPosition.y, 8.5f);
	EXPECT_FLOAT_EQ(second->m_vLookAt.z, 1.0f);
	CStoredCamera* first = g_pDataModel->GetElement<CStoredCamera>(stored->m_Cameras[0]);
	EXPECT_FLOAT_EQ(first->m_vLookAt.y, 5.0f);
}

TEST_F(ZmfConverterTest, CameraNumbersThatAreNoNumberReadAsZero)
{
	// The third look number is past a float's range, which the scan reads as infinite.
	const char* const cameras = "cameras\n{\n\t\"activecamera\" \"0\"\n"
								"\tcamera\n\t{\n\t\t\"position\" \"[nan inf -inf]\"\n\t\t\"look\" \"[4 5 1e39]\"\n\t}\n}\n";
	CZMFtoZMAP converter;
	ASSERT_TRUE(WalkMap(converter, ZmfMapText("", "", cameras)));
	CMapRootElement* root = m_pDoc->GetRootElement();
	CStoredCameras* stored = g_pDataModel->GetElement<CStoredCameras>(root->m_h3DCameras);
	ASSERT_NE(stored, nullptr);
	ASSERT_EQ(stored->m_Cameras.Count(), 1);
	CStoredCamera* camera = g_pDataModel->GetElement<CStoredCamera>(stored->m_Cameras[0]);
	ASSERT_NE(camera, nullptr);
	// A number that is not finite becomes 0 by itself, and the camera is kept.
	EXPECT_EQ(camera->m_vPosition.x, 0.0f);
	EXPECT_EQ(camera->m_vPosition.y, 0.0f);
	EXPECT_EQ(camera->m_vPosition.z, 0.0f);
	// Its finite neighbours are not touched: "[4 5 1e39]" reads as (4, 5, 0).
	EXPECT_EQ(camera->m_vLookAt.x, 4.0f);
	EXPECT_EQ(camera->m_vLookAt.y, 5.0f);
	EXPECT_EQ(camera->m_vLookAt.z, 0.0f);
}

TEST_F(ZmfConverterTest, VisGroupsBecomeTopLevelSetsWithUniqueNames)
{
	// Covers a nested group, a second group with a used name, a repeated id with a group inside
	// it, id 0, a group without a name, and a key that is no visgroup.
	const std::string visGroups = "visgroups\n{\n"
								  "\tvisgroup\n\t{\n\t\t\"name\" \"Trees\"\n\t\t\"visgroupid\" \"3\"\n"
								  "\t\tvisgroup\n\t\t{\n\t\t\t\"name\" \"Bushes\"\n\t\t\t\"visgroupid\" \"5\"\n\t\t}\n"
								  "\t}\n"
								  "\tvisgroup\n\t{\n\t\t\"name\" \"Trees\"\n\t\t\"visgroupid\" \"4\"\n\t}\n"
								  "\tvisgroup\n\t{\n\t\t\"name\" \"Again\"\n\t\t\"visgroupid\" \"3\"\n"
								  "\t\tvisgroup\n\t\t{\n\t\t\t\"name\" \"Lost\"\n\t\t\t\"visgroupid\" \"9\"\n\t\t}\n"
								  "\t}\n"
								  "\tvisgroup\n\t{\n\t\t\"name\" \"Zero\"\n\t\t\"visgroupid\" \"0\"\n\t}\n"
								  "\tvisgroup\n\t{\n\t\t\"visgroupid\" \"6\"\n\t}\n"
								  "\tother\n\t{\n\t\t\"name\" \"Other\"\n\t\t\"visgroupid\" \"7\"\n\t}\n"
								  "}\n";
	// One entity joins the groups 3, 5 and 4; nobody joins the unnamed group 6.
	const std::string member = ZmfEntityText("info_target", "",
		"\teditor\n\t{\n\t\t\"visgroupid\" \"3\"\n\t\t\"visgroupid\" \"5\"\n\t\t\"visgroupid\" \"4\"\n\t}\n");
	CZMFtoZMAP converter;
	ASSERT_TRUE(WalkMap(converter, ZmfMapText("", member, visGroups)));
	// The second "Trees" takes the name the manager offers once "Trees" exists; the set nobody joined is dropped
	// by the geometry post-pass.
	const std::vector<std::string> names = ZmfWalkSetNames(m_pDoc.get());
	// Three of the four recorded sets are left, since the unnamed one has no member.
	ASSERT_EQ(names.size(), 3u);
	EXPECT_EQ(names[0], "Trees");
	// "Bushes" lies inside "Trees" in the old map, but its set stands beside that of its parent.
	EXPECT_EQ(names[1], "Bushes");
	EXPECT_NE(names[2], "Trees");
	EXPECT_EQ(names[2], "Trees0");
	// The ids recorded are 3, 5, 4 and 6. Dropping the empty set of group 6 from the document does
	// not take its id out of this table.
	EXPECT_EQ(converter.m_VisGroupSetsById.Count(), 4);
	EXPECT_TRUE(converter.m_VisGroupSetsById.HasElement(5));
	// The duplicate's sub-groups are not visited.
	EXPECT_FALSE(converter.m_VisGroupSetsById.HasElement(9));
	EXPECT_NE(Logged().find("Multiple VisGroups with the same id: 3\n"), std::string::npos);
	EXPECT_NE(Logged().find("Encounter visgroup with no id, skipping\n"), std::string::npos);
}

// Set names are told apart without regard to letter case, as the selection-set manager tells them; a unique name
// that another set already holds in other letters is that set.
TEST_F(ZmfConverterTest, VisGroupNamesDifferingInLetterCaseAreOneName)
{
	// Ids start at 1 because a group with id 0 is skipped.
	std::string visGroups = "visgroups\n{\n";
	const char* const names[] = {"Trees", "trees", "TREES0", "Trees"};
	for (int i = 0; i < 4; ++i)
	{
		visGroups += "\tvisgroup\n\t{\n\t\t\"name\" \"" + std::string(names[i]) + "\"\n\t\t\"visgroupid\" \"" +
			std::to_string(i + 1) + "\"\n\t}\n";
	}
	visGroups += "}\n";
	// The entity joins groups 1 to 3 so that their sets outlive the removal of empty ones. Group 4
	// needs no member, as it ends up sharing the set of group 2.
	const std::string member = ZmfEntityText("info_target", "",
		"\teditor\n\t{\n\t\t\"visgroupid\" \"1\"\n\t\t\"visgroupid\" \"2\"\n\t\t\"visgroupid\" \"3\"\n\t}\n");
	CZMFtoZMAP converter;
	ASSERT_TRUE(WalkMap(converter, ZmfMapText("", member, visGroups)));
	const std::vector<std::string> sets = ZmfWalkSetNames(m_pDoc.get());
	ASSERT_EQ(sets.size(), 3u);
	EXPECT_EQ(sets[0], "Trees");
	// "trees" meets "Trees" and gets a 0 added. "TREES0" then meets "trees0" and becomes
	// "TREES00", each keeping its own letters.
	EXPECT_EQ(sets[1], "trees0");
	EXPECT_EQ(sets[2], "TREES00");
	// The last "Trees" is offered "Trees0", which is the set "trees0" already made.
	ASSERT_EQ(converter.m_VisGroupSetsById.Count(), 4);
	// Ids 2 and 4 therefore lead to one set, and four ids share three sets.
	EXPECT_EQ(converter.m_VisGroupSetsById[converter.m_VisGroupSetsById.Find(4)],
		converter.m_VisGroupSetsById[converter.m_VisGroupSetsById.Find(2)]);
}

TEST_F(ZmfConverterTest, WorldGroupsBecomeGroupNodesRecordedById)
{
	// Id 7 twice, id 0, no id at all, and id 12: two usable groups are left, 7 and 12.
	const std::string groups = "\tgroup\n\t{\n\t\t\"id\" \"7\"\n\t}\n"
							   "\tgroup\n\t{\n\t\t\"id\" \"7\"\n\t}\n"
							   "\tgroup\n\t{\n\t\t\"id\" \"0\"\n\t}\n"
							   "\tgroup\n\t{\n\t}\n"
							   "\tgroup\n\t{\n\t\t\"id\" \"12\"\n\t}\n";
	CZMFtoZMAP converter;
	ASSERT_TRUE(WalkMap(converter, ZmfMapText(groups)));
	EXPECT_EQ(converter.m_GroupsById.Count(), 2);
	std::vector<CMapNode*> children = ZmfChildren(m_pDoc->GetWorld());
	// The post-processing volume comes last.
	ASSERT_EQ(children.size(), 3u);
	// Takes the post-processing volume off, so that the loop sees nothing but groups.
	children.pop_back();
	for (CMapNode* child : children)
		EXPECT_TRUE(child->IsKindOfMapClass("CMapGroup"));
	// The group of the first id 7 is the one recorded and comes first in the world; the repeated
	// id adds no node.
	EXPECT_EQ(children[0], converter.m_GroupsById.Element(converter.m_GroupsById.Find(7)));
	EXPECT_NE(Logged().find("Multiple groups with the same id: 7\n"), std::string::npos);
	const std::string text = Logged();
	const std::string skip = "Encounter group with no id, skipping\n";
	// The message has to appear twice, once for id 0 and once for the group without an id, so the
	// second search starts behind the first hit.
	const std::size_t first = text.find(skip);
	ASSERT_NE(first, std::string::npos);
	EXPECT_NE(text.find(skip, first + 1), std::string::npos);
}

TEST_F(ZmfConverterTest, GroupsMoveToTheMiddleOfTheirMembersWhoStayWhereTheyAre)
{
	const std::string groups = "\tgroup\n\t{\n\t\t\"id\" \"7\"\n\t}\n";
	// Both entities name group 7 in their editor block, which makes them its children and not
	// direct children of the world.
	const std::string members =
		ZmfEntityText("info_target", "\t\"origin\" \"100 20 0\"\n", "\teditor\n\t{\n\t\t\"groupid\" \"7\"\n\t}\n") +
		ZmfEntityText("info_target", "\t\"origin\" \"300 -40 64\"\n", "\teditor\n\t{\n\t\t\"groupid\" \"7\"\n\t}\n");
	CZMFtoZMAP converter;
	ASSERT_TRUE(WalkMap(converter, ZmfMapText(groups, members)));
	CMapGroup* group = converter.m_GroupsById.Element(converter.m_GroupsById.Find(7));
	ASSERT_EQ(group->GetChildCount(), 2);
	// The middle of the members' bounds, whatever size the entities' own boxes have.
	Vector mins, maxs;
	group->GetWorldBoundsMinsMaxs(mins, maxs);
	const Vector middle = (mins + maxs) * 0.5f;
	EXPECT_NEAR(group->GetOrigin().x, middle.x, 1e-3f);
	EXPECT_NEAR(group->GetOrigin().y, middle.y, 1e-3f);
	EXPECT_NEAR(group->GetOrigin().z, middle.z, 1e-3f);
	// Holds whatever the box sizes are, because the members stand at x = 100 and x = 300 and the
	// middle has to fall between them.
	EXPECT_GT(group->GetOrigin().x, 100.0f);
	EXPECT_LT(group->GetOrigin().x, 300.0f);
	// The members keep the origins written in the map, so moving the group to their middle must
	// not carry them along.
	EXPECT_EQ(group->GetChild(0)->GetOrigin(), Vector(100, 20, 0));
	EXPECT_EQ(group->GetChild(1)->GetOrigin(), Vector(300, -40, 64));
}

TEST_F(ZmfConverterTest, GroupsOfMembersFarOutTakeAMiddleThatIsANumber)
{
	// Members near the end of a float's range: the sum of their bounds overflows, their middle does not.
	struct Case_t
	{
		const char* m_pName;
		const char* m_pFirst;
		const char* m_pSecond;
		float m_flLow;
		float m_flHigh;
	};
	// 3e38 + 3.2e38 is 6.2e38, past the largest float of about 3.4e38, so adding first and halving
	// afterwards gives infinity. The middle itself, near 3.1e38, fits.
	const Case_t cases[] = {
		{"both far out on +x", "3e38 0 0", "3.2e38 0 0", 3e38f, 3.2e38f},
		{"both far out on -x", "-3.2e38 0 0", "-3e38 0 0", -3.2e38f, -3e38f},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		const std::string groups = "\tgroup\n\t{\n\t\t\"id\" \"7\"\n\t}\n";
		const std::string members = ZmfEntityText("info_target", std::string("\t\"origin\" \"") + c.m_pFirst + "\"\n",
										"\teditor\n\t{\n\t\t\"groupid\" \"7\"\n\t}\n") +
			ZmfEntityText("info_target", std::string("\t\"origin\" \"") + c.m_pSecond + "\"\n",
				"\teditor\n\t{\n\t\t\"groupid\" \"7\"\n\t}\n");
		CZMFtoZMAP converter;
		m_pDoc.reset();
		ASSERT_TRUE(WalkMap(converter, ZmfMapText(groups, members)));
		CMapGroup* group = converter.m_GroupsById.Element(converter.m_GroupsById.Find(7));
		ASSERT_EQ(group->GetChildCount(), 2);
		const Vector origin = group->GetOrigin();
		// Checked apart from the limits below so that a failure says plainly that the number was
		// not finite.
		EXPECT_TRUE(std::isfinite(origin.x)) << origin.x;
		EXPECT_GE(origin.x, c.m_flLow);
		EXPECT_LE(origin.x, c.m_flHigh);
		EXPECT_EQ(origin.y, 0.0f);
		EXPECT_EQ(origin.z, 0.0f);
	}
}

TEST_F(ZmfConverterTest, ReferencedMapsAreHandedOverOnceInPlaceOfTheCallersList)
{
	// One file is named by two instances and another by a skybox reference, so three entities give
	// two referenced maps.
	const std::string instances = ZmfEntityText("func_instance", "\t\"file\" \"instances/door.zmf\"\n") +
		ZmfEntityText("func_instance", "\t\"file\" \"instances/door.zmf\"\n") +
		ZmfEntityText("skybox_reference", "\t\"file\" \"sky/skybox.zmf\"\n");
	CZMFtoZMAP converter;
	CUtlVector<CUtlString> referenced;
	// An entry from before the walk shows that the list is replaced and not added to.
	referenced.AddToTail(CUtlString("kept.zmf"));
	ASSERT_TRUE(WalkMap(converter, ZmfMapText("", instances), false, &referenced));
	ASSERT_EQ(referenced.Count(), 2);
	// The paths are handed over with "maps/" in front, which the entities leave out.
	EXPECT_STREQ(referenced[0].Get(), "maps/instances/door.zmf");
	EXPECT_STREQ(referenced[1].Get(), "maps/sky/skybox.zmf");
	// Two prefab nodes for the one file, the skybox reference's entity and the post-processing volume.
	EXPECT_EQ(m_pDoc->GetWorld()->GetChildCount(), 4);
}

TEST_F(ZmfConverterTest, AMapThatCannotBeBuiltHandsOverAnEmptyList)
{
	CZMFtoZMAP converter;
	CUtlVector<CUtlString> referenced;
	referenced.AddToTail(CUtlString("kept.zmf"));
	// The text has no view settings, so the walk stops before it meets the instance.
	EXPECT_FALSE(WalkMap(converter,
		"versioninfo\n{\n}\nworld\n{\n}\n" + ZmfEntityText("func_instance", "\t\"file\" \"instances/door.zmf\"\n"),
		false, &referenced));
	// The list is emptied even on failure, so a caller does not take old entries for the
	// references of this map.
	EXPECT_EQ(referenced.Count(), 0);
}

TEST_F(ZmfConverterTest, TheWorldIsBuiltInBulkWithoutAddedEvents)
{
	CMapDoc* doc = NewDocument();
	int added = 0;
	// The listener is a plain function without captures, so the counter reaches it through the
	// context pointer.
	doc->GetToolEventDispatcher()->AddListener<EventObjectAddedToDocument_t>(
		[](void* count, const EventObjectAddedToDocument_t*) { ++*static_cast<int*>(count); }, &added);
	// Nodes added before the walk are announced; those of the walk are not.
	doc->AddObject(CreateMapGroup(doc->GetFileId(), "before", __FILE__, __LINE__));
	// Proves that the listener works. Without it, a count that stays the same after the walk would
	// show nothing.
	ASSERT_EQ(added, 1);
	CZMFtoZMAP converter;
	ASSERT_TRUE(WalkMap(converter, ZmfMapText("", ZmfEntityText("info_target") + ZmfEntityText("info_target"))));
	// The two entities and the post-processing volume were added during the walk, yet the count
	// below stays at 1.
	EXPECT_GE(doc->GetWorld()->GetChildCount(), 3);
	EXPECT_EQ(added, 1);
	// The bulk state ends with the walk.
	EXPECT_FALSE(doc->GetWorld()->IsLoading());
	// A node added after the walk is announced again, so the bulk state does not outlast it.
	doc->AddObject(CreateMapGroup(doc->GetFileId(), "after", __FILE__, __LINE__));
	EXPECT_EQ(added, 2);
}

TEST_F(ZmfConverterTest, SkyboxMapIsMarkedAndGetsTheSavedSun)
{
	// The list names "sky_", which the map name sky_island.zmf used below contains. The list has
	// its effect only together with the fixup3DSkybox switch set next.
	m_pTree->Write("q2/game/newmod/" + std::string("import_scripts/quarn1import_map_zmfskyboxlist.txt"),
		"// skies\nsky_\n");
	SetImportBlock("\"fixup3DSkybox\" \"1\"");
	CZMFtoZMAP converter;
	// Stands for the sun kept from a map converted earlier; the walk is expected to add it to the
	// skybox map as an entity.
	converter.m_pSavedLightEnvironment = new KeyValues("entity");
	converter.m_pSavedLightEnvironment->SetString("classname", "light_environment");
	ASSERT_TRUE(WalkMap(converter, ZmfMapText("", ZmfEntityText("sky_camera")), true, nullptr, "sky_island.zmf"));
	EXPECT_EQ(GetMapUsageType(m_pDoc->GetWorld()), MAP_USAGE_SKYBOX);
	// The sky camera and the appended light each made an entity node.
	EXPECT_EQ(m_pDoc->GetWorld()->GetChildCount(), 2);
	EXPECT_NE(Logged().find("Found 3D Skybox reference ZMF: "), std::string::npos);

	// Without the switch the same map is an ordinary one.
	SetImportBlock("");
	// Map text, name and list stay the same, so the switch is what decides the usage type.
	CZMFtoZMAP plain;
	m_pDoc.reset();
	ASSERT_TRUE(WalkMap(plain, ZmfMapText("", ZmfEntityText("sky_camera")), true, nullptr, "sky_island.zmf"));
	EXPECT_EQ(GetMapUsageType(m_pDoc->GetWorld()), MAP_USAGE_STANDARD);
}

TEST_F(ZmfConverterTest, WalkRestoresUndoRecordingAndTheHistoryPause)
{
	CZMFtoZMAP converter;
	// The document exists before recording is switched on: the walk makes every element with it off.
	NewDocument();
	// The walk has to put back whatever state it found, so the test tries it once with recording
	// on and once, further down, with it off.
	g_pDataModel->SetUndoEnabled(true);
	CHistory* history = GetActiveHistory();
	const int pauseBefore = history->GetPauseFlag();
	ASSERT_TRUE(WalkMap(converter, ZmfMapText("")));
	const bool restored = g_pDataModel->IsUndoEnabled();
	// Recording is switched off before the result is checked, so no check that fails can leave it
	// on for the tests that follow.
	g_pDataModel->SetUndoEnabled(false);
	EXPECT_TRUE(restored);
	EXPECT_EQ(history->GetPauseFlag(), pauseBefore);
	// This walk fails for lack of the other required blocks, and the early way out must not leave
	// recording changed either.
	EXPECT_FALSE(WalkMap(converter, "versioninfo\n{\n}\n"));
	EXPECT_FALSE(g_pDataModel->IsUndoEnabled());
}

namespace
{
class ZmfWalkDetailNumberingTest : public ZmfCompiledMapTest
{
protected:
	// The path of the detail blob under the document's detail group; empty when the walk stored none.
	std::string StoredDetailPath() const
	{
		for (CMapNode* child : ZmfChildren(m_pDoc->GetWorld()))
		{
			// The detail group is known by its name among the children of the world; other nodes
			// are passed over.
			if (!child || std::string(child->GetName()) != "Q1 Detail Grass Data")
				continue;
			for (CMapNode* inside : ZmfChildren(child))
			{
				// The cast gives null for a node that is no data blob, so the first blob in the
				// group is the one reported.
				if (const CMapOpaqueDataBlob* blob = dynamic_cast<CMapOpaqueDataBlob*>(inside))
					return blob->GetPath();
			}
		}
		return "";
	}
};
} // namespace

// The map the user named numbers its detail data 1; the maps it references continue the count when instances stay
// apart, keep nothing when they are merged into it, and the next named map starts at 1 again.
TEST_F(ZmfWalkDetailNumberingTest, DetailDataIsNumberedAcrossTheMapsOfARun)
{
	SetMapMode(0);
	bsptest::CCompiledMapWriter writer;
	writer.AddGameLump(COMPILED_GAME_LUMP_DETAIL, 4, std::string(92, '\x2a'));
	LoadCompiledMap(writer);
	// One walk of the run: whether the map is a referenced one, whether instances are merged, and
	// the detail path expected, empty for none.
	struct Step_t
	{
		bool m_bReferenced;
		bool m_bMerge;
		const char* m_pPath;
	};
	// The count runs 1, 2, 3 over a named map and two referenced ones. The merged reference stores
	// nothing. The second named map goes back to 1, although merging is on, and the reference
	// after it gets 2.
	const Step_t steps[] = {
		{false, false, "/detailsystem/detailgrass_1.zdetail"},
		{true, false, "/detailsystem/detailgrass_2.zdetail"},
		{true, false, "/detailsystem/detailgrass_3.zdetail"},
		{true, true, ""},
		{false, true, "/detailsystem/detailgrass_1.zdetail"},
		{true, false, "/detailsystem/detailgrass_2.zdetail"},
	};
	// One converter makes all six walks, since the numbering has to carry on from one walk to the
	// next; a new one for each step would not test that.
	CZMFtoZMAP converter;
	int index = 0;
	for (const Step_t& step : steps)
	{
		SCOPED_TRACE(index++);
		SetMergeInstances(step.m_bMerge);
		// Each step gets a document of its own, so a blob stored by the step before cannot be
		// found again.
		m_pDoc.reset();
		ASSERT_TRUE(WalkMap(converter, ZmfMapText(""), step.m_bReferenced));
		EXPECT_EQ(StoredDetailPath(), step.m_pPath);
	}
}
