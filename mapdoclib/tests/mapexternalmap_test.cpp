// External maps, with the tests as their host: the type check of a loaded map and its message, the sky camera of a
// skybox map, the placement that follows one provider, the particle refresh that waits for a busy provider, and
// release of the embedded document.
#include "mapmeshtestsupport.h"

#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/mapworldsearches.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/instances/mapexternalmap.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/selection/documenthooks.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/toolrenderableworld.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// One message as the handler from SetUp received it. The text is copied into a string, so it can
// be checked after the call that showed it has returned.
struct ShownMessage_t
{
	std::string m_Text;
	int m_nKind;
};
// The handler lambda captures nothing, so it records here and not in the fixture. SetUp empties
// the list; a test that writes several maps clears it again before the load it checks.
std::vector<ShownMessage_t> g_Messages;

// A provider whose answers the test sets directly through its public fields. The map is given its
// address, so a changed field shows at the map's next query without adding the provider again.
class CTestProvider : public IExternalMapTransformProvider
{
public:
	bool HasChanged() override
	{
		// Counted before the answer, so a provider that says false still shows that it was asked.
		++m_nChangeQueries;
		return m_bChanged;
	}
	void GetTransform(CTransform* out) override { *out = m_Transform; }
	bool IsBusy() override { return m_bBusy; }

	CTransform m_Transform;
	bool m_bChanged = false;
	bool m_bBusy = false;
	int m_nChangeQueries = 0;
};

// Documents come in two roles here: m_pDoc only builds and saves source maps inside WriteMap,
// while each map under test loads the written file into the document it embeds.
class MapExternalMapTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		g_Messages.clear();
		// The previous handler is kept so that TearDown can put it back; otherwise later tests in
		// the process would still report into g_Messages.
		m_pfnOldHandler = SetDocumentMessageHandler([](const char* text, int kind) {
			g_Messages.push_back(ShownMessage_t{text, kind});
		});
		// Registered by address: tests flip m_bSkybox3dInMainView on m_Config afterwards and the
		// maps see the new value at once.
		SetActiveGameConfig(&m_Config);
	}
	void TearDown() override
	{
		// The active config points into this fixture, so it must be cleared before the fixture's
		// members are destroyed.
		SetActiveGameConfig(nullptr);
		SetDocumentMessageHandler(m_pfnOldHandler);
		MapDocTest::TearDown();
	}

	// Writes a map of the usage type under the name, with sky cameras at the given x positions (scale = x / 10 when
	// x is not 0; the x = 0 camera has no scale key).
	std::string WriteMap(const char* name, int32 usageType, const std::vector<float>& cameras = {},
		bool withMesh = false)
	{
		// The map is saved under a "source_" name and copied to the name asked for, so the
		// returned path is one the file manager has not opened. A load from it reads the disk and
		// not a copy of m_pDoc's data.
		NewDocument((std::string("source_") + name).c_str());
		SetMapUsageType(m_pDoc->GetWorld(), usageType);
		if (withMesh)
		{
			auto* mesh = static_cast<CMapMesh*>(MakeNode("CMapMesh", "mesh"));
			MapMeshTest::FillBox(mesh, Vector(0, 0, 0), Vector(8, 8, 8));
			m_pDoc->AddObject(mesh, nullptr);
		}
		// Cameras are added in the order given, and the sky camera tests rely on that for which
		// one comes first. An x of 40 gives origin (40, 1, 2) and scale 4.
		for (float x : cameras)
		{
			CMapEntity* camera = CMapEntity::CreateNode(m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
			m_pDoc->AddObject(camera, nullptr);
			camera->SetKeyValue("classname", "sky_camera");
			if (x != 0.0f)
				camera->SetKeyValue("scale", std::to_string(x / 10.0f).c_str());
			camera->SetOrigin(Vector(x, 1, 2));
		}
		EXPECT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
		const std::string path = MapPath(name);
		// Without an overwrite option copy_file throws when the target exists, so a test must use
		// a new name for each map it writes.
		std::filesystem::copy_file(MapPath(std::string("source_") + name), path);
		// Drops the source document and its reference to the source file. m_pDoc is null from here
		// until the next WriteMap makes a new one.
		m_pDoc.reset();
		return path;
	}
	// Loading into the embedded document is enough to run the type check and the camera lookup;
	// callers need not call OnDocumentLoaded. EXPECT is used because the ASSERT macros cannot
	// return from a function that has a result.
	static std::unique_ptr<CExternalMap> Show(int32 kind, const std::string& path)
	{
		auto map = std::make_unique<CExternalMap>(kind, path.c_str());
		EXPECT_TRUE(CMapDoc::LoadMap(map->GetMapDoc(), path.c_str()));
		return map;
	}
	static CTransform Placement(const Vector& position, float scale, float yawDegrees)
	{
		// The scale is the second constructor argument, between position and rotation. A yaw of 90
		// turns the x axis onto the y axis.
		return CTransform(position, scale, AnglesToQuaternion(QAngle(0, yawDegrees, 0)));
	}
	static CUtlVector<CMapNode*> WorldNodes(CExternalMap* map)
	{
		CUtlVector<CMapNode*> nodes;
		// The world is put in by hand ahead of its descendants, so a mark on the world node itself
		// is seen too.
		nodes.AddToTail(map->GetMapDoc()->GetWorld());
		nodes[0]->CollectDescendants(&nodes, nullptr, MAPNODE_FILTER_NONE, MAPNODE_ORDER_PARENT_FIRST);
		return nodes;
	}
	// The tool view the map is shown in (made and handed to the map on first use).
	rendertest::CTestToolView& ViewOf(CExternalMap* map)
	{
		for (auto& entry : m_Views)
		{
			if (entry.first == map)
				return *entry.second;
		}
		// Held by unique_ptr because the map keeps a pointer to the view: the vector may move its
		// entries as it grows, but the view stays where it is. The fixture owns the view, so it
		// also outlives a map the test destroys.
		m_Views.emplace_back(map, std::make_unique<rendertest::CTestToolView>(nullptr));
		map->SetToolView(0, &m_Views.back().second->View());
		return *m_Views.back().second;
	}
	bool AnyBindingDirty(CExternalMap* map)
	{
		// On first use this also creates the view and hands it to the map, so tests call
		// ClearBindings first to start from a known state.
		rendertest::CTestToolView& view = ViewOf(map);
		for (CMapNode* node : WorldNodes(map))
		{
			if (node->GetToolRenderable().IsDirtyInView(view.Main()))
				return true;
		}
		return false;
	}
	// Updating the view draws what is marked and so clears the marks. Any node found dirty
	// afterwards was marked by the step under test.
	void ClearBindings(CExternalMap* map) { ViewOf(map).Update(); }

	// Declared before m_Views so that it is destroyed after them: the tool views go while the
	// render services still exist.
	rendertest::CScopedRenderServices m_Services;
	std::vector<std::pair<CExternalMap*, std::unique_ptr<rendertest::CTestToolView>>> m_Views;

	CEditorGameConfig m_Config;
	DocumentMessageHandler_t m_pfnOldHandler = nullptr;
};

// One row of the type check: the kind the host asks for, the usage type stored in the map, and the
// outcome. A null message start means that no message may be shown.
struct TypeCheckCase_t
{
	int32 m_nKind;
	int32 m_nUsageType;
	bool m_bLoaded;
	const char* m_pszMessageStart;
};
} // namespace

TEST_F(MapExternalMapTest, ALoadedMapCountsAsLoadedOnlyWhenItsTypeMatchesTheKind)
{
	// The first row shows that a plain external map accepts a map of another type; the other two
	// kinds are tried with a matching and a wrong type.
	const TypeCheckCase_t cases[] = {
		{EXTERNAL_MAP_PLAIN, MAP_USAGE_SKYBOX, true, nullptr},
		{EXTERNAL_MAP_SKYBOX, MAP_USAGE_SKYBOX, true, nullptr},
		{EXTERNAL_MAP_SKYBOX, MAP_USAGE_STANDARD, false, "The selected skybox map is not marked as a skybox map: "},
		{EXTERNAL_MAP_SHARED_ENVIRONMENT, MAP_USAGE_SHARED_ENVIRONMENT, true, nullptr},
		{EXTERNAL_MAP_SHARED_ENVIRONMENT, MAP_USAGE_SKYBOX, false,
			"The selected map is not marked as a shared environment: "},
	};
	int n = 0;
	for (const TypeCheckCase_t& c : cases)
	{
		// The running number gives each case a file of its own, typed0.zmap to typed4.zmap.
		const std::string path = WriteMap(("typed" + std::to_string(n++) + ".zmap").c_str(), c.m_nUsageType);
		g_Messages.clear();
		std::unique_ptr<CExternalMap> map = Show(c.m_nKind, path);
		EXPECT_EQ(map->IsLoaded(), c.m_bLoaded) << c.m_nKind << " " << c.m_nUsageType;
		if (c.m_pszMessageStart)
		{
			ASSERT_EQ(g_Messages.size(), 1u);
			EXPECT_EQ(g_Messages[0].m_nKind, 1024);
			// rfind with position 0 can only match at the start, so this checks a prefix without
			// searching the whole text.
			EXPECT_EQ(g_Messages[0].m_Text.rfind(c.m_pszMessageStart, 0), 0u) << g_Messages[0].m_Text;
			EXPECT_NE(g_Messages[0].m_Text.find("<pre> " + path + " </pre>"), std::string::npos);
		}
		else
			EXPECT_TRUE(g_Messages.empty());
		// The map of the wrong type stays loaded in its document.
		EXPECT_NE(map->GetMapDoc()->GetWorld(), nullptr);
	}
}

TEST_F(MapExternalMapTest, WithoutAWorldNothingIsCheckedAndTheMapCountsAsLoaded)
{
	for (int32 kind : {EXTERNAL_MAP_SKYBOX, EXTERNAL_MAP_SHARED_ENVIRONMENT})
	{
		CExternalMap map(kind, "maps/none.zmap");
		ASSERT_EQ(map.GetMapDoc()->GetWorld(), nullptr);
		// Nothing was loaded, so the notification is sent by hand to reach the check with a null
		// world. The camera values must then stay at their defaults, origin zero and scale 1.
		map.OnDocumentLoaded(map.GetMapDoc());
		EXPECT_TRUE(map.IsLoaded());
		EXPECT_EQ(map.GetSkyCameraOrigin(), Vector(0, 0, 0));
		EXPECT_FLOAT_EQ(map.GetSkyScale(), 1.0f);
	}
	EXPECT_TRUE(g_Messages.empty());
}

TEST_F(MapExternalMapTest, TheMessageEscapesMarkupCharactersOfThePath)
{
	CUtlString text;
	// The formatter is static and needs no map. The ampersands that the escapes themselves bring
	// in must not be escaped a second time.
	CExternalMap::FormatWrongTypeMessage(EXTERNAL_MAP_SKYBOX, "maps/<b>sky&sea</b>.zmap", &text);
	EXPECT_STREQ(text.Get(),
		"The selected skybox map is not marked as a skybox map: <pre> maps/&lt;b&gt;sky&amp;sea&lt;/b&gt;.zmap </pre> "
		"In the skybox map, go to Map > Map Properties and set Map Type to '3D Skybox'\n");
	// A path holding the closing tag must not end the preformatted block early. The same string is
	// passed again, so the call has to replace the old text and not append to it.
	CExternalMap::FormatWrongTypeMessage(EXTERNAL_MAP_SHARED_ENVIRONMENT, "a</pre><script>", &text);
	EXPECT_STREQ(text.Get(),
		"The selected map is not marked as a shared environment: <pre> a&lt;/pre&gt;&lt;script&gt; </pre> In the "
		"shared map, go to Map > Map Properties and set Map Type to 'Shared Environment'\n");

	// The path the host gave is what the shown message carries, escaped.
	const std::string path = WriteMap("plain.zmap", MAP_USAGE_STANDARD);
	// The name given to the constructor differs on purpose from the file loaded next, which shows
	// which of the two the message uses.
	CExternalMap map(EXTERNAL_MAP_SHARED_ENVIRONMENT, "shared<&>.zmap");
	ASSERT_TRUE(CMapDoc::LoadMap(map.GetMapDoc(), path.c_str()));
	ASSERT_EQ(g_Messages.size(), 1u);
	EXPECT_NE(g_Messages[0].m_Text.find("<pre> shared&lt;&amp;&gt;.zmap </pre>"), std::string::npos);
	EXPECT_EQ(g_Messages[0].m_Text.find("shared<"), std::string::npos);
}

TEST_F(MapExternalMapTest, ASkyboxTakesTheFirstVisibleSkyCameraUnlessTheSkyboxIsDrawnInTheMainView)
{
	const std::string path = WriteMap("sky.zmap", MAP_USAGE_SKYBOX, {40.0f, 80.0f});
	std::unique_ptr<CExternalMap> map = Show(EXTERNAL_MAP_SKYBOX, path);
	ASSERT_TRUE(map->IsLoaded());
	EXPECT_EQ(map->GetSkyCameraOrigin(), Vector(40, 1, 2));
	EXPECT_FLOAT_EQ(map->GetSkyScale(), 4.0f);

	// The first camera hidden: the second is taken.
	CUtlVector<CMapNode*> cameras;
	ASSERT_TRUE(FindEntitiesByClassName(map->GetMapDoc()->GetWorld(), &cameras, "sky_camera", 0));
	ASSERT_EQ(cameras.Count(), 2);
	cameras[0]->SetVisible(false);
	// Running the load step again looks the camera up afresh. The hidden one at 40 is passed over,
	// and the one at 80 gives scale 8.
	map->OnDocumentLoaded(map->GetMapDoc());
	EXPECT_EQ(map->GetSkyCameraOrigin(), Vector(80, 1, 2));
	EXPECT_FLOAT_EQ(map->GetSkyScale(), 8.0f);

	// Only the notification is sent; the document keeps its world and cameras, which lets the next
	// step use the same map again.
	map->OnDocumentUnloaded(map->GetMapDoc());
	EXPECT_FALSE(map->IsLoaded());
	EXPECT_EQ(map->GetSkyCameraOrigin(), Vector(0, 0, 0));
	EXPECT_FLOAT_EQ(map->GetSkyScale(), 1.0f);

	// Drawn in the main view, the skybox is placed by its provider and no camera is looked up.
	m_Config.m_bSkybox3dInMainView = true;
	// The camera at 80 is still there and visible, so the zero origin and scale 1 come from the
	// switch and not from a missing camera.
	map->OnDocumentLoaded(map->GetMapDoc());
	EXPECT_TRUE(map->IsLoaded());
	EXPECT_EQ(map->GetSkyCameraOrigin(), Vector(0, 0, 0));
	EXPECT_FLOAT_EQ(map->GetSkyScale(), 1.0f);
}

TEST_F(MapExternalMapTest, ASkyCameraWithoutAScaleKeyHasScaleOne)
{
	const std::string path = WriteMap("noscale.zmap", MAP_USAGE_SKYBOX, {0.0f});
	std::unique_ptr<CExternalMap> map = Show(EXTERNAL_MAP_SKYBOX, path);
	// The y and z of 1 and 2 prove that the camera was found; with no camera the origin would be
	// (0, 0, 0) and the scale would be 1 as well.
	EXPECT_EQ(map->GetSkyCameraOrigin(), Vector(0, 1, 2));
	EXPECT_FLOAT_EQ(map->GetSkyScale(), 1.0f);
}

TEST_F(MapExternalMapTest, ThePlacementFollowsExactlyOneProviderAndDirtiesTheDrawingOnlyWhenItChanges)
{
	const std::string path = WriteMap("plain.zmap", MAP_USAGE_STANDARD);
	std::unique_ptr<CExternalMap> map = Show(EXTERNAL_MAP_PLAIN, path);
	CTestProvider first, second;
	first.m_Transform = Placement(Vector(10, 0, 0), 1.0f, 90.0f);
	map->AddTransformProvider(&first);
	// Clears the marks left from loading, so the dirty check after the update sees the new
	// placement only.
	ClearBindings(map.get());

	map->UpdateTransform();
	EXPECT_EQ(map->GetTransform(), first.m_Transform);
	EXPECT_TRUE(AnyBindingDirty(map.get()));
	EXPECT_EQ(map->GetParticleRefreshCount(), 1);

	// The same transform again: nothing dirtied, nothing refreshed.
	ClearBindings(map.get());
	map->UpdateTransform();
	EXPECT_FALSE(AnyBindingDirty(map.get()));
	EXPECT_EQ(map->GetParticleRefreshCount(), 1);

	// Two providers: the identity, and the map stays alive.
	map->AddTransformProvider(&second);
	map->UpdateTransform();
	EXPECT_EQ(map->GetTransform(), g_IdentityTransform);
	EXPECT_TRUE(map->IsAlive());

	map->RemoveTransformProvider(&first);
	map->RemoveTransformProvider(&second);
	// Alive means having at least one provider. The object itself still exists until its owner
	// destroys it.
	EXPECT_FALSE(map->IsAlive());
}

TEST_F(MapExternalMapTest, ABusyProviderHoldsTheParticleRefreshUntilItIsDoneThenItRunsOnce)
{
	const std::string path = WriteMap("plain.zmap", MAP_USAGE_STANDARD);
	std::unique_ptr<CExternalMap> map = Show(EXTERNAL_MAP_PLAIN, path);
	CTestProvider provider;
	provider.m_bBusy = true;
	map->AddTransformProvider(&provider);
	// Each pass moves the map, so each would call for a refresh on its own. While the provider is
	// busy the three collapse into one pending refresh and the count stays 0.
	for (float x : {1.0f, 2.0f, 3.0f})
	{
		provider.m_Transform = Placement(Vector(x, 0, 0), 1.0f, 0.0f);
		map->UpdateTransform();
		EXPECT_TRUE(map->IsParticleRefreshPending());
	}
	EXPECT_EQ(map->GetParticleRefreshCount(), 0);
	provider.m_bBusy = false;
	// The transform has not changed since the last pass, yet the update must still run the refresh
	// that was held back.
	map->UpdateTransform();
	EXPECT_FALSE(map->IsParticleRefreshPending());
	EXPECT_EQ(map->GetParticleRefreshCount(), 1);
	// A further update shows that the pending mark was cleared and the refresh does not repeat.
	map->UpdateTransform();
	EXPECT_EQ(map->GetParticleRefreshCount(), 1);
}

TEST_F(MapExternalMapTest, SkyboxesAndSharedEnvironmentsArePlacedByTheirKindAndTheMainViewSwitch)
{
	const std::string path = WriteMap("sky.zmap", MAP_USAGE_SKYBOX);
	CTestProvider provider;
	provider.m_Transform = Placement(Vector(5, 6, 7), 2.0f, 90.0f);

	// A skybox outside the main view keeps the provider's transform but draws at the identity, dirtying nothing.
	std::unique_ptr<CExternalMap> sky = Show(EXTERNAL_MAP_SKYBOX, path);
	sky->AddTransformProvider(&provider);
	ClearBindings(sky.get());
	sky->UpdateTransform();
	// GetTransform reports what the provider gave, while GetWorldTransform below is what the map
	// is drawn with. For a skybox outside the main view the two differ.
	EXPECT_EQ(sky->GetTransform(), provider.m_Transform);
	EXPECT_FALSE(AnyBindingDirty(sky.get()));
	EXPECT_FALSE(sky->IsParticleRefreshPending());
	matrix3x4_t m;
	sky->GetWorldTransform(m);
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 4; ++c)
			EXPECT_EQ(m[r][c], identity[r][c]);

	// In the main view: turn 90 with scale 2 doubles the rotation part, the origin column stays.
	m_Config.m_bSkybox3dInMainView = true;
	// No UpdateTransform is needed after the switch: the matrix is worked out from the stored
	// transform and the current config when asked for.
	sky->GetWorldTransform(m);
	// The first column is the turned x axis: (1, 0, 0) turned by 90 is (0, 1, 0), and scale 2
	// makes it (0, 2, 0).
	const Vector x = Vector(m[0][0], m[1][0], m[2][0]);
	EXPECT_NEAR(x.x, 0.0f, 1e-5f);
	EXPECT_NEAR(x.y, 2.0f, 1e-5f);
	EXPECT_NEAR(m[2][2], 2.0f, 1e-5f);
	EXPECT_EQ(Vector(m[0][3], m[1][3], m[2][3]), Vector(5, 6, 7));
	// Only z changes, from 7 to 8. Some change is needed, because an update with an equal
	// transform marks nothing.
	provider.m_Transform = Placement(Vector(5, 6, 8), 2.0f, 90.0f);
	sky->UpdateTransform();
	EXPECT_TRUE(AnyBindingDirty(sky.get()));

	// A shared environment is always at the identity.
	const std::string sharedPath = WriteMap("shared.zmap", MAP_USAGE_SHARED_ENVIRONMENT);
	std::unique_ptr<CExternalMap> shared = Show(EXTERNAL_MAP_SHARED_ENVIRONMENT, sharedPath);
	// The provider still holds a moved, turned and scaled transform, so an identity result means
	// that it was ignored.
	shared->AddTransformProvider(&provider);
	shared->UpdateTransform();
	EXPECT_EQ(shared->GetTransform(), g_IdentityTransform);
	shared->GetWorldTransform(m);
	EXPECT_EQ(m[0][3], 0.0f);
	EXPECT_EQ(m[0][0], 1.0f);
}

TEST_F(MapExternalMapTest, NeedsRenderAsksTheProvidersInOrderOnlyWhileLoaded)
{
	// Despite its name this map is of the standard type, so it fails the check when shown as a
	// skybox.
	const std::string path = WriteMap("sky.zmap", MAP_USAGE_STANDARD);
	std::unique_ptr<CExternalMap> map = Show(EXTERNAL_MAP_SKYBOX, path);
	CTestProvider first, second;
	first.m_bChanged = true;
	map->AddTransformProvider(&first);
	map->AddTransformProvider(&second);
	// Wrong type: not loaded, not drawn, nobody asked.
	EXPECT_FALSE(map->NeedsRender());
	EXPECT_EQ(first.m_nChangeQueries, 0);

	const std::string plainPath = WriteMap("plain.zmap", MAP_USAGE_STANDARD);
	std::unique_ptr<CExternalMap> plain = Show(EXTERNAL_MAP_PLAIN, plainPath);
	// Added in the reverse order: the second provider answers false and is asked first, so the
	// query goes on to the first, which answers true. Both counts become 1.
	plain->AddTransformProvider(&second);
	plain->AddTransformProvider(&first);
	EXPECT_TRUE(plain->NeedsRender());
	EXPECT_EQ(second.m_nChangeQueries, 1);
	EXPECT_EQ(first.m_nChangeQueries, 1);
	first.m_bChanged = false;
	second.m_bChanged = true;
	// Now the provider asked first answers true and the query stops there: its count goes to 2 and
	// the other stays at 1.
	EXPECT_TRUE(plain->NeedsRender());
	EXPECT_EQ(second.m_nChangeQueries, 2);
	EXPECT_EQ(first.m_nChangeQueries, 1);
}

TEST_F(MapExternalMapTest, LoadingHidesToolMaterialsOnEveryMesh)
{
	// The two cameras put nodes other than meshes in the world, and the search by type below must
	// leave them out.
	const std::string path = WriteMap("plain.zmap", MAP_USAGE_STANDARD, {10.0f, 20.0f}, true);
	std::unique_ptr<CExternalMap> map = Show(EXTERNAL_MAP_PLAIN, path);
	CMapDoc* doc = map->GetMapDoc();
	CUtlVector<CMapNode*> meshes;
	doc->GetWorld()->CollectDescendants(&meshes, "CMapMesh", MAPNODE_FILTER_NONE, MAPNODE_ORDER_PARENT_FIRST);
	ASSERT_EQ(meshes.Count(), 1);
	EXPECT_EQ(static_cast<CMapMeshBase*>(meshes[0])->GetToolMaterialDisplayMode(), uint32(MAPMESH_HIDE_TOOL_MATERIALS));

	// Opened as an ordinary document the same map keeps its tool materials shown.
	std::filesystem::copy_file(path, MapPath("again.zmap"));
	CMapDoc plain(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(&plain, MapPath("again.zmap").c_str()));
	// Emptied so that the count below covers the second document alone; the old entry points into
	// the first one.
	meshes.RemoveAll();
	plain.GetWorld()->CollectDescendants(&meshes, "CMapMesh", MAPNODE_FILTER_NONE, MAPNODE_ORDER_PARENT_FIRST);
	ASSERT_EQ(meshes.Count(), 1);
	EXPECT_EQ(static_cast<CMapMeshBase*>(meshes[0])->GetToolMaterialDisplayMode(), 0u);
}

TEST_F(MapExternalMapTest, DestroyingTheMapReleasesItsMapFile)
{
	const std::string path = WriteMap("plain.zmap", MAP_USAGE_STANDARD);
	std::unique_ptr<CExternalMap> map = Show(EXTERNAL_MAP_PLAIN, path);
	// The index is not negative while a record for the path is open. The embedded document holds
	// the only reference, so destroying the map must close the record.
	ASSERT_GE(GetMapFileManager().FindOpenFile(path.c_str()), 0);
	map.reset();
	EXPECT_LT(GetMapFileManager().FindOpenFile(path.c_str()), 0);
	EXPECT_TRUE(g_Messages.empty());
}

TEST_F(MapExternalMapTest, TheEmbeddedWorldIsDrawnUnderTheMapsTransformInTheHostsViews)
{
	const std::string path = WriteMap("plain.zmap", MAP_USAGE_STANDARD);
	std::unique_ptr<CExternalMap> map = Show(EXTERNAL_MAP_PLAIN, path);
	CToolRenderableWorld* world = map->GetMapDoc()->GetRenderableWorld();
	// The map registers itself as the transform source of its embedded world, so the world's
	// matrix below comes from the map, which in turn follows its provider.
	EXPECT_EQ(world->GetTransformProvider(), map.get());
	CTestProvider provider;
	provider.m_Transform = Placement(Vector(10, 20, 30), 1.0f, 0.0f);
	map->AddTransformProvider(&provider);
	map->UpdateTransform();
	matrix3x4_t drawn;
	world->GetWorldTransform(drawn);
	EXPECT_EQ(drawn.GetOrigin(), Vector(10, 20, 30));

	// The host's view is registered with the embedded world; a frame of the map draws what is marked.
	rendertest::CTestToolView& view = ViewOf(map.get());
	EXPECT_EQ(view.View().GetWorld(), world);
	EXPECT_EQ(map->GetToolView(0), &view.View());
	// Marks everything first, so the clean result after Update shows that the map's own frame drew
	// the view.
	world->MarkAllDirty();
	EXPECT_TRUE(AnyBindingDirty(map.get()));
	map->Update(0.0f, 0);
	EXPECT_FALSE(AnyBindingDirty(map.get()));

	// Destroying the map takes the view out of the world it showed.
	map->RemoveTransformProvider(&provider);
	// The view reference stays valid because the fixture owns the view. The view must let go of
	// the world here, since that world is destroyed together with the map.
	map.reset();
	EXPECT_EQ(view.View().GetWorld(), nullptr);
	EXPECT_EQ(view.View().GetRegistrationIndex(), -1);
}
