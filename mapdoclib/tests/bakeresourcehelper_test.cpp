// The bake-resource helper: its resource triples from the helper declaration (names that would leave the cache folder
// dropped), the files a bake writes, one preview object per instance path drawn with the entries an update leaves
// out released, the attribute table the objects are told, and the scene objects they hand back.
#include "mapdoctestsupport.h"

#include <keyvalues3/keyvalues3.h>
#include <logtestsupport/logcapture.h>
#include <mapdoclib/bake/bakeresourcehelper.h>
#include <mapdoclib/document/startupregistrations.h>
#include <mapdoclib/entities/mapentity.h>
#include <plinth0/globalobjects.h>
#include <plinth0/murmurhash.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/simplesceneobjectcontainer.h>
#include <toolrenderutils/toolrenderitem.h>

#include <gamedata/gamedataclass.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace
{
constexpr const char kFactoryName[] = "test_bake_preview_factory";

CMapNodeIdPath IdPath(std::initializer_list<int> ids)
{
	CMapNodeIdPath path;
	for (int id : ids)
		path.AddToTail(id);
	return path;
}

std::string PathOf(const char* base, const char* map, std::initializer_list<int> ids, const char* extension)
{
	CUtlString out;
	BuildBakeResourcePath(base, map, IdPath(ids), extension, &out);
	return out.Get();
}

struct PreviewLog_t
{
	int m_nCreated = 0;
	std::vector<int> m_Releases; // the flag of every release
};

class CFakePreview final : public IBakeResourcePreviewObject
{
public:
	explicit CFakePreview(PreviewLog_t* log) : m_pLog(log) {}
	void Release(int flag) override
	{
		m_pLog->m_Releases.push_back(flag);
		if (flag == 1)
			delete this;
	}
	void SetAttributes(const KeyValues3& attributes) override
	{
		m_Attributes.CopyFrom(attributes);
		++m_nAttributeCalls;
	}
	CSceneObject* CreateSceneObject(const matrix3x4_t& worldMatrix, ISceneWorld* sceneWorld) override
	{
		m_Matrix = worldMatrix;
		ISceneSystem* scene = GetSceneSystem();
		if (!m_bMakeObject || !scene)
			return nullptr;
		return scene->CreateSceneObject(scene->FindSceneObjectDesc("BaseSceneObjectDesc"), 0, 0, sceneWorld);
	}
	bool FollowsNode() override { return true; }

	PreviewLog_t* m_pLog;
	KeyValues3 m_Attributes{KV3_TYPE_TABLE};
	int m_nAttributeCalls = 0;
	matrix3x4_t m_Matrix{};
	bool m_bMakeObject = true;
};

// A bake-resource helper that records the redraws it is asked for.
class CRedrawCountingBakeHelper final : public CBakeResourceHelper
{
public:
	using CBakeResourceHelper::CBakeResourceHelper;
	void MarkRenderDirty(uint32 flags) override
	{
		m_Redraws.push_back(flags);
		CBakeResourceHelper::MarkRenderDirty(flags);
	}
	std::vector<uint32> m_Redraws;
};

class CFakePreviewFactory final : public IBakeResourcePreviewFactory
{
public:
	IBakeResourcePreviewObject* Create(int flag) override
	{
		m_Flags.push_back(flag);
		if (m_bRefuse)
			return nullptr;
		++m_Log.m_nCreated;
		return new CFakePreview(&m_Log);
	}
	PreviewLog_t m_Log;
	std::vector<int> m_Flags;
	bool m_bRefuse = false;
};
} // namespace

class BakeResourceHelperTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument("bakeresource.zmap");
		RegisterGlobalObject(kFactoryName, &m_Factory);
	}
	void TearDown() override
	{
		RegisterGlobalObject(kFactoryName, nullptr);
		MapDocTest::TearDown();
	}
	CMapEntity* AddEntity(const char* className)
	{
		auto* entity = static_cast<CMapEntity*>(MakeNode("CMapEntity", "probe_volume"));
		m_pDoc->AddObject(entity);
		entity->SetKeyValue("classname", className);
		return entity;
	}
	// A helper of an entity with the irradiance and sky resources.
	std::unique_ptr<CBakeResourceHelper> MakeHelper(CMapNode* owner, const char* factory = kFactoryName)
	{
		CUtlVector<CUtlString> parameters;
		for (const char* p : {"irradiance_texture,sky_texture", "ztex,ztex", "irradiance,sky", factory})
			parameters.AddToTail(CUtlString(p));
		return std::make_unique<CBakeResourceHelper>(owner, parameters);
	}
	CFakePreview* Preview(const CBakeResourceHelper& helper, int entry)
	{
		return static_cast<CFakePreview*>(helper.GetEntryObject(entry));
	}

	CFakePreviewFactory m_Factory;
};

TEST_F(BakeResourceHelperTest, ResourceTriplesComeOnlyFromListsOfOneLength)
{
	struct Case_t
	{
		std::vector<const char*> m_Parameters;
		std::vector<std::string> m_Triples; // "key ext base"
		const char* m_pFactory;
	};
	const Case_t cases[] = {
		{{"irr,sky", "ztex,ktx", "irradiance,skybox", "factory"}, {"irr ztex irradiance", "sky ktx skybox"}, "factory"},
		{{"a,b", "x,y", "n"}, {}, ""},
		{{"", "", "", "factory"}, {}, "factory"},
		{{"a", "x", "n"}, {"a x n"}, ""},
		// No trimming: blanks belong to the names.
		{{"a, b", "x,y", "n, m"}, {"a x n", " b y  m"}, ""},
		{{}, {}, ""},
	};
	CMapEntity* entity = AddEntity("info_target");
	for (const Case_t& c : cases)
	{
		CUtlVector<CUtlString> parameters;
		for (const char* p : c.m_Parameters)
			parameters.AddToTail(CUtlString(p));
		CBakeResourceHelper helper(entity, parameters);
		const CUtlSymbolTable& symbols = GetBakeResourceSymbolTable();
		std::vector<std::string> triples;
		for (const BakeResourceKey_t& triple : helper.GetResourceKeys())
			triples.push_back(std::string(symbols.String(triple.m_Key)) + " " + symbols.String(triple.m_Extension) + " " +
				symbols.String(triple.m_BaseName));
		EXPECT_EQ(triples, c.m_Triples) << c.m_Parameters.size();
		EXPECT_STREQ(helper.GetFactoryName(), c.m_pFactory);
	}
}

TEST_F(BakeResourceHelperTest, ANameThatWouldLeaveTheCacheFolderDropsItsTripleWithAWarning)
{
	CMapEntity* entity = AddEntity("func_combined_light_probe_volume");
	testsupport::CLogCapture log;
	CUtlVector<CUtlString> parameters;
	for (const char* p : {"keep,up,slash,back,ext", "ztex,ztex,ztex,ztex,..", "irradiance,../x,sub/x,sub\\x,y", ""})
		parameters.AddToTail(CUtlString(p));
	CBakeResourceHelper helper(entity, parameters);
	ASSERT_EQ(helper.GetResourceKeys().Count(), 1);
	EXPECT_STREQ(GetBakeResourceSymbolTable().String(helper.GetResourceKeys()[0].m_Key), "keep");
	const testsupport::LoggedLine_t* warning = log.Find("'../x.ztex' of key 'up'");
	ASSERT_NE(warning, nullptr) << log.All();
	EXPECT_EQ(warning->m_Severity, LS_WARNING);
	EXPECT_TRUE(log.Has("Entity 'func_combined_light_probe_volume'"));
	for (const char* key : {"'slash'", "'back'", "'ext'"})
		EXPECT_TRUE(log.Has(key)) << key;
}

TEST_F(BakeResourceHelperTest, BakedFilesLieInTheCacheFolderBesideTheMap)
{
	EXPECT_EQ(PathOf("irradiance", "maps/test.zmap", {7, 12}, "ztex"),
		"_bakeresourcecache/maps/test_baked/irradiance_7_12.ztex");
	EXPECT_EQ(PathOf("irradiance", "maps/test.zmap", {}, "ztex"), "_bakeresourcecache/maps/test_baked/irradiance.ztex");
	EXPECT_EQ(PathOf("sky", "maps\\sub\\test.zmap", {3}, "ztex"), "_bakeresourcecache/maps/sub/test_baked/sky_3.ztex");

	// A map under a content root: the root, its mod folder (two for an addon), the cache, the rest of the path.
	const std::string root = m_Folder + "/content/";
	g_pFullFileSystem->AddSearchPath(root.c_str(), "CONTENTROOT");
	EXPECT_EQ(PathOf("irradiance", (root + "mymod/maps/test.zmap").c_str(), {7}, "ztex"),
		root + "mymod/_bakeresourcecache/maps/test_baked/irradiance_7.ztex");
	EXPECT_EQ(PathOf("irradiance", (root + "mymod_addons/extra/maps/test.zmap").c_str(), {}, "ztex"),
		root + "mymod_addons/extra/_bakeresourcecache/maps/test_baked/irradiance.ztex");
	g_pFullFileSystem->RemoveSearchPath(root.c_str(), "CONTENTROOT");

	// Ids stop before the first one that would take their text past 255 characters.
	std::vector<int> many(40, 1234567);
	CMapNodeIdPath longPath;
	for (int id : many)
		longPath.AddToTail(id);
	CUtlString out;
	BuildBakeResourcePath("b", "m.zmap", longPath, "e", &out);
	// Seven characters for the first id, eight for each further one: 32 ids take 255.
	std::string ids = "1234567";
	for (int i = 1; i < 32; ++i)
		ids += "_1234567";
	EXPECT_EQ(std::string(out.Get()), "_bakeresourcecache/m_baked/b_" + ids + ".e");
}

TEST_F(BakeResourceHelperTest, AMapPathThatStepsUpStillBakesInsideTheCacheFolder)
{
	// A document outside every content folder keeps its own file name as the map path, steps up included.
	struct Case_t
	{
		const char* m_pMap;
		const char* m_pExpected;
	};
	const Case_t cases[] = {
		{"../test.zmap", "_bakeresourcecache/test_baked/irradiance_7.ztex"},
		{"maps/../../../etc/test.zmap", "_bakeresourcecache/etc/test_baked/irradiance_7.ztex"},
		{"..\\..\\test.zmap", "_bakeresourcecache/test_baked/irradiance_7.ztex"},
		{"maps/./sub/../test.zmap", "_bakeresourcecache/maps/test_baked/irradiance_7.ztex"},
		{"/maps//test.zmap", "_bakeresourcecache/maps/test_baked/irradiance_7.ztex"},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(PathOf("irradiance", c.m_pMap, {7}, "ztex"), c.m_pExpected) << c.m_pMap;

	// Under a content root the rest of the path is placed below the mod's cache folder the same way.
	const std::string root = m_Folder + "/content/";
	g_pFullFileSystem->AddSearchPath(root.c_str(), "CONTENTROOT");
	EXPECT_EQ(PathOf("irradiance", (root + "mymod/maps/../test.zmap").c_str(), {7}, "ztex"),
		root + "mymod/_bakeresourcecache/test_baked/irradiance_7.ztex");
	g_pFullFileSystem->RemoveSearchPath(root.c_str(), "CONTENTROOT");
}

TEST_F(BakeResourceHelperTest, EveryInstancePathDrawnKeepsOnePreviewObjectUntilAnUpdateLeavesItOut)
{
	CMapEntity* entity = AddEntity("func_combined_light_probe_volume");
	auto helper = MakeHelper(entity);
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	helper->UpdateRenderData(nullptr);
	EXPECT_TRUE(helper->RenderInstance(IdPath({7}), identity, nullptr, nullptr));
	EXPECT_TRUE(helper->RenderInstance(IdPath({7, 12}), identity, nullptr, nullptr));
	EXPECT_TRUE(helper->RenderInstance(IdPath({7}), identity, nullptr, nullptr));
	helper->PostRender(nullptr);
	ASSERT_EQ(helper->GetEntryCount(), 2);
	EXPECT_EQ(m_Factory.m_Log.m_nCreated, 2);
	EXPECT_EQ(m_Factory.m_Flags, (std::vector<int>{0, 0}));
	EXPECT_EQ(Preview(*helper, 0)->m_nAttributeCalls, 2);

	// The next update draws only [7]: the entry of [7, 12] is released and removed.
	helper->UpdateRenderData(nullptr);
	EXPECT_FALSE(helper->IsEntryUsed(0));
	helper->RenderInstance(IdPath({7}), identity, nullptr, nullptr);
	helper->PostRender(nullptr);
	ASSERT_EQ(helper->GetEntryCount(), 1);
	EXPECT_TRUE(helper->GetEntryPath(0) == IdPath({7}));
	EXPECT_EQ(m_Factory.m_Log.m_Releases, std::vector<int>{1});

	// An update that draws nothing empties the helper; so does its destruction.
	helper->RenderInstance(IdPath({1}), identity, nullptr, nullptr);
	helper->UpdateRenderData(nullptr);
	helper->RenderInstance(IdPath({1}), identity, nullptr, nullptr);
	helper->PostRender(nullptr);
	EXPECT_EQ(helper->GetEntryCount(), 1);
	helper.reset();
	EXPECT_EQ(m_Factory.m_Log.m_Releases, (std::vector<int>{1, 1, 1}));
}

TEST_F(BakeResourceHelperTest, EntriesMovedIntoFreedPlacesAreStillFoundByTheirPaths)
{
	CMapEntity* entity = AddEntity("func_combined_light_probe_volume");
	auto helper = MakeHelper(entity);
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	// Paths of one and of two ids, so that prefixes and equal tails sit side by side.
	std::vector<CMapNodeIdPath> paths;
	for (int id = 1; id <= 12; ++id)
	{
		paths.push_back(IdPath({id}));
		paths.push_back(IdPath({3, id}));
	}
	helper->UpdateRenderData(nullptr);
	for (const CMapNodeIdPath& path : paths)
		ASSERT_TRUE(helper->RenderInstance(path, identity, nullptr, nullptr));
	helper->PostRender(nullptr);
	ASSERT_EQ(helper->GetEntryCount(), 24);

	// Every third path is left out: the last entries move into the freed places.
	std::vector<CMapNodeIdPath> kept;
	for (size_t i = 0; i < paths.size(); ++i)
	{
		if (i % 3 != 0)
			kept.push_back(paths[i]);
	}
	helper->UpdateRenderData(nullptr);
	for (const CMapNodeIdPath& path : kept)
		helper->RenderInstance(path, identity, nullptr, nullptr);
	helper->PostRender(nullptr);
	ASSERT_EQ(helper->GetEntryCount(), 16);
	EXPECT_EQ(m_Factory.m_Log.m_Releases.size(), 8u);

	// Drawing the kept paths again reaches their own objects and makes none.
	helper->UpdateRenderData(nullptr);
	for (const CMapNodeIdPath& path : kept)
		helper->RenderInstance(path, identity, nullptr, nullptr);
	helper->PostRender(nullptr);
	EXPECT_EQ(m_Factory.m_Log.m_nCreated, 24);
	ASSERT_EQ(helper->GetEntryCount(), 16);
	for (int i = 0; i < helper->GetEntryCount(); ++i)
	{
		EXPECT_NE(std::find(kept.begin(), kept.end(), helper->GetEntryPath(i)), kept.end()) << "entry " << i;
		EXPECT_EQ(Preview(*helper, i)->m_nAttributeCalls, 3) << "entry " << i;
	}
	// A path left out before gets a new entry of its own.
	helper->UpdateRenderData(nullptr);
	helper->RenderInstance(paths[0], identity, nullptr, nullptr);
	EXPECT_EQ(m_Factory.m_Log.m_nCreated, 25);
}

TEST_F(BakeResourceHelperTest, WithoutAFactoryOrAnObjectNothingIsStored)
{
	CMapEntity* entity = AddEntity("func_combined_light_probe_volume");
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	auto unnamed = MakeHelper(entity, "");
	EXPECT_FALSE(unnamed->RenderInstance(IdPath({7}), identity, nullptr, nullptr));
	auto unknown = MakeHelper(entity, "no_such_factory");
	EXPECT_FALSE(unknown->RenderInstance(IdPath({7}), identity, nullptr, nullptr));
	m_Factory.m_bRefuse = true;
	auto refused = MakeHelper(entity);
	EXPECT_FALSE(refused->RenderInstance(IdPath({7}), identity, nullptr, nullptr));
	EXPECT_EQ(unnamed->GetEntryCount() + unknown->GetEntryCount() + refused->GetEntryCount(), 0);
	// The owner must be a game-data node.
	m_Factory.m_bRefuse = false;
	auto plain = MakeHelper(AddNode("plain"));
	EXPECT_FALSE(plain->RenderInstance(IdPath({7}), identity, nullptr, nullptr));
	EXPECT_EQ(m_Factory.m_Log.m_nCreated, 0);
}

TEST_F(BakeResourceHelperTest, ThePreviewObjectIsToldTheKeysAndTheFilesOfTheEmptyResourceKeys)
{
	CMapEntity* entity = AddEntity("func_combined_light_probe_volume");
	entity->SetOrigin(Vector(1, 2, 3));
	entity->SetKeyValue("sky_texture", "materials/sky.ztex");
	entity->SetKeyValue("irradiance_texture", "");
	auto helper = MakeHelper(entity);
	KeyValues3 table(KV3_TYPE_TABLE);
	helper->BuildAttributes(IdPath({7, 12}), &table);

	EXPECT_STREQ(table.GetMemberString("classname"), "func_combined_light_probe_volume");
	EXPECT_STREQ(table.GetMemberString("sky_texture"), "materials/sky.ztex");
	KeyValues3* origin = table.FindMemberNoHint("origin");
	ASSERT_NE(origin, nullptr);
	EXPECT_EQ(origin->GetSubType(), KV3_SUBTYPE_VECTOR);
	ASSERT_EQ(origin->GetArrayElementCount(), 3);
	EXPECT_EQ(origin->GetArrayElement(2)->GetFloat(), 3.0f);
	ASSERT_NE(table.FindMemberNoHint("angles"), nullptr);
	ASSERT_NE(table.FindMemberNoHint("box_mins"), nullptr);
	ASSERT_NE(table.FindMemberNoHint("box_maxs"), nullptr);
	EXPECT_FALSE(table.GetMemberBool("is_selected_in_dravik", true));
	EXPECT_FALSE(table.GetMemberBool("show_lpv_sample_grid", true));
	// The empty key names the file a bake would write for this instance path (the map is under no content root).
	CUtlString map;
	m_pDoc->GetContentRelativeFileName(&map);
	CUtlString expected;
	BuildBakeResourcePath("irradiance", map.Get(), IdPath({7, 12}), "ztex", &expected);
	EXPECT_STREQ(table.GetMemberString("irradiance_texture"), expected.Get());
	EXPECT_NE(std::string(expected.Get()).find("_baked/irradiance_7_12.ztex"), std::string::npos);
	EXPECT_TRUE(table.GetMemberBool("dravik_preview_lighting", false));
	EXPECT_FALSE(table.GetMemberBool("force_cubemap_array", true));
	// The handshake: the hash of the path for base "handshake" with no map and no extension.
	const std::string handshake = "_bakeresourcecache_baked/handshake_7_12.";
	EXPECT_EQ(table.GetMemberInt("handshake"),
		int32(MurmurHash2(handshake.data(), int(handshake.size()), 0x31415926u)));

	// With every resource key set there is no preview lighting at all; an entity of another class has no box.
	entity->SetKeyValue("irradiance_texture", "materials/irr.ztex");
	entity->SetKeyValue("classname", "info_target");
	entity->SetSelected(1);
	helper->BuildAttributes(IdPath({7}), &table);
	for (const char* name : {"dravik_preview_lighting", "force_cubemap_array", "handshake", "box_mins", "box_maxs"})
		EXPECT_EQ(table.FindMemberNoHint(name), nullptr) << name;
	EXPECT_TRUE(table.GetMemberBool("is_selected_in_dravik", false));
}

TEST_F(BakeResourceHelperTest, ASceneObjectOfThePreviewIsWrappedAtTheEntitysWorldMatrix)
{
	rendertest::CScopedRenderServices services;
	ISceneWorld* world = services.Scene().CreateSceneWorld("bake");
	CMapEntity* entity = AddEntity("func_combined_light_probe_volume");
	entity->SetOrigin(Vector(10, 0, 0));
	auto helper = MakeHelper(entity);
	matrix3x4_t context;
	SetIdentityMatrix3x4(context);
	context.m_flMatVal[2][3] = 5.0f; // the drawing's own transform moves up by 5
	IToolSceneObjectContainer* container = nullptr;
	ASSERT_TRUE(helper->RenderInstance(IdPath({4}), context, world, &container));
	ASSERT_NE(container, nullptr);
	auto* simple = static_cast<CSimpleSceneObjectContainer*>(container);
	EXPECT_NE(simple->GetSceneObject(), nullptr);
	EXPECT_TRUE(simple->FollowsNode());
	EXPECT_EQ(simple->GetLocalTransform().GetOrigin(), Vector(10, 0, 5));
	EXPECT_EQ(Preview(*helper, 0)->m_Matrix.GetOrigin(), Vector(10, 0, 5));
	container->Release();

	// A preview object that makes no scene object leaves the drawing without one.
	Preview(*helper, 0)->m_bMakeObject = false;
	ASSERT_TRUE(helper->RenderInstance(IdPath({4}), context, world, &container));
	EXPECT_EQ(container, nullptr);
	helper.reset();
	world->Release();
}

TEST_F(BakeResourceHelperTest, TheKindIsRegisteredAndTheHelperNeverStandsForTheEntity)
{
	CMapEntity* entity = AddEntity("info_target");
	CGameDataHelper declaration;
	declaration.m_Name = "bakeresource";
	for (const char* p : {"irr", "ztex", "irradiance", kFactoryName})
		declaration.m_Parameters.AddToTail(CUtlString(p));
	CBaseHelper* helper = CMapNodeFactory::CreateHelper(&declaration, entity, 1, 0);
	ASSERT_NE(helper, nullptr);
	auto* bake = dynamic_cast<CBakeResourceHelper*>(helper);
	ASSERT_NE(bake, nullptr);
	EXPECT_EQ(bake->GetResourceKeys().Count(), 1);
	EXPECT_STREQ(bake->GetFactoryName(), kFactoryName);
	EXPECT_FALSE(bake->ReplacesDefaultBox());
	EXPECT_EQ(bake->GetTransformCapabilities(), 3);
	delete helper;
}

TEST_F(BakeResourceHelperTest, ADrawIntoAContextKeysItsEntryByTheRenderItemAndHandsTheContextTheSceneObject)
{
	rendertest::CScopedRenderServices services;
	CMapEntity* entity = AddEntity("info_target");
	entity->SetOrigin(Vector(10, 0, 0));
	auto helper = MakeHelper(entity);
	rendertest::CTestDrawing drawing;

	// Drawn directly: the entity's own id; the container is the context's, at the entity's world matrix.
	helper->UpdateRenderData(&drawing.Context());
	helper->Render(&drawing.Context());
	helper->PostRender(&drawing.Context());
	ASSERT_EQ(helper->GetEntryCount(), 1);
	EXPECT_TRUE(helper->GetEntryPath(0) == IdPath({entity->GetNodeID()}));
	ASSERT_EQ(drawing.List().Count(), 1);
	auto* simple = dynamic_cast<CSimpleSceneObjectContainer*>(drawing.List().Get(0));
	ASSERT_NE(simple, nullptr);
	EXPECT_EQ(simple->GetLocalTransform().GetOrigin(), Vector(10, 0, 0));

	// Seen through an instance: the item's path keys the entry, the context's transform places the object; the
	// entry of the direct draw, not drawn in this update, goes.
	drawing.Reset();
	ToolRenderItem_t item;
	item.m_Path = IdPath({7, entity->GetNodeID()});
	item.m_Transform.m_flMatVal[2][3] = 5.0f;
	drawing->SetRenderItem(&drawing.List(), &item);
	drawing->PushTransformConcat(item.m_Transform);
	helper->UpdateRenderData(&drawing.Context());
	helper->Render(&drawing.Context());
	helper->PostRender(&drawing.Context());
	ASSERT_EQ(helper->GetEntryCount(), 1);
	EXPECT_TRUE(helper->GetEntryPath(0) == item.m_Path);
	ASSERT_EQ(drawing.List().Count(), 1);
	simple = dynamic_cast<CSimpleSceneObjectContainer*>(drawing.List().Get(0));
	ASSERT_NE(simple, nullptr);
	EXPECT_EQ(simple->GetLocalTransform().GetOrigin(), Vector(10, 0, 5));
	EXPECT_EQ(m_Factory.m_Log.m_Releases, std::vector<int>({1}));
	drawing.Reset();
	helper.reset();
}

TEST_F(BakeResourceHelperTest, AChildChangeRedrawsThePreviewOfACombinedLightProbeVolumeOnly)
{
	// The volume's box comes from its children: a change of one changes what the preview shows.
	struct Case_t
	{
		const char* m_pClass;
		std::vector<uint32> m_Redraws;
	};
	const Case_t cases[] = {
		{"func_combined_light_probe_volume", {1}},
		{"Func_Combined_Light_Probe_Volume", {1}},
		{"env_light_probe_volume", {}},
	};
	for (const Case_t& c : cases)
	{
		CMapEntity* entity = AddEntity(c.m_pClass);
		CUtlVector<CUtlString> parameters;
		for (const char* p : {"irradiance_texture", "ztex", "irradiance", kFactoryName})
			parameters.AddToTail(CUtlString(p));
		auto* helper = new CRedrawCountingBakeHelper(entity, parameters);
		CBaseHelper* added = helper;
		entity->AddHelpers(&added, 1, m_pDoc.get());
		ASSERT_EQ(entity->GetHelpers().Count(), 1) << c.m_pClass;
		CMapNode* child = AddNode("box_child", entity);
		helper->m_Redraws.clear();
		child->PostUpdate(MAPNODE_NOTIFY_TRANSFORMED);
		EXPECT_EQ(helper->m_Redraws, c.m_Redraws) << c.m_pClass;
	}
}
