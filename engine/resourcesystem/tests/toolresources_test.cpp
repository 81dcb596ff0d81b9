// The tools' faces of the resource and scene system modules: typed lookups, failure flags, counted handles,
// listeners, cookie textures, scene lights and the default texture.
#include <mathlib/lightdescription.h>
#include <texturelib/lightsimservices.h>
#include <toolrenderutils/toolservices.h>

#include <plinth0/interface.h>
#include <plinth0/plat_module.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Loads a module by name and keeps its interface factory; both pointers stay null when the load
// fails. Nothing here unloads the module, so interfaces taken from it are not tied to the lifetime
// of the Module_t.
struct Module_t
{
	explicit Module_t(const char* name)
	{
		int error = 0;
		m_pModule = Plat_LoadModule(name, &error);
		m_pFactory = m_pModule ? Plat_GetModuleInterfaceFactory(m_pModule) : nullptr;
	}
	PlatModule_t m_pModule = nullptr;
	CreateInterfaceFn m_pFactory = nullptr;
};

// Goes in two steps: the factory yields the ILightSimResourceSystem, and its QueryInterface yields
// the tools' interface. A failure at either step gives null, which the tests assert on before
// using the result.
IToolResourceSystem* ToolResources(const Module_t& module)
{
	auto* system = module.m_pFactory
		? static_cast<ILightSimResourceSystem*>(module.m_pFactory(RESOURCESYSTEM_INTERFACE_VERSION, nullptr))
		: nullptr;
	return system ? static_cast<IToolResourceSystem*>(system->QueryInterface(TOOL_RESOURCE_SYSTEM_INTERFACE_VERSION))
				  : nullptr;
}

// Turns each change into text such as "2 models/crate.zmdl", so one vector comparison checks
// kinds, names, order and the number of deliveries.
class RecordingListener final : public IToolsResourceListener
{
public:
	void OnResourcesChanged(const ToolResourceChange_t* changes, int32 count) override
	{
		for (int32 i = 0; i < count; ++i)
			m_Names.push_back(std::to_string(changes[i].m_nKind) + " " + changes[i].m_pName);
	}
	std::vector<std::string> m_Names;
};

TEST(ToolResourceSystem, LookupsLoadingFailuresAndCounts)
{
	Module_t module("resourcesystem");
	IToolResourceSystem* resources = ToolResources(module);
	ASSERT_NE(resources, nullptr);
	// Without loading, an unknown name gives null.
	EXPECT_EQ(resources->FindResource("models/crate.zmdl", false), nullptr);
	// No loader and no file: the lookup with loading gives a handle marked failed.
	ToolResourceHandle_t model = resources->FindResource("Models\\Crate.zmdl", true);
	ASSERT_NE(model, nullptr);
	// The name is stored in lower case with forward slashes, so differently spelt requests share
	// one record.
	EXPECT_STREQ(resources->GetName(model), "models/crate.zmdl");
	EXPECT_NE(resources->GetStatus(model), TOOL_RESOURCE_STATUS_LOADED);
	EXPECT_NE(resources->GetFlags(model) & TOOL_RESOURCE_FLAG_FAILED, 0u);
	EXPECT_EQ(resources->GetData(model), nullptr);
	// The failed record stays findable, even by a lookup that does not load.
	EXPECT_EQ(resources->FindResource("models/crate.zmdl", false), model);
	// Unlike FindResource, the strong load gives null for a failed resource instead of a flagged
	// handle.
	EXPECT_EQ(resources->LoadResourceStrong("models/crate.zmdl", "test"), nullptr);
	EXPECT_EQ(resources->FindResource("", true), nullptr);

	// The lookups above took no reference: two AddRef calls bring the count to exactly 2.
	resources->AddRef(model);
	resources->AddRef(model);
	EXPECT_EQ(resources->GetRefCount(model), 2);
	resources->Release(model);
	resources->Release(model);
	// One release more than was added: the count goes 2, 1, 0 and then stays at 0.
	resources->Release(model);
	EXPECT_EQ(resources->GetRefCount(model), 0);

	RecordingListener listener;
	resources->RegisterListener(&listener);
	// Registering the same listener twice must not double its notices: the two changes sent below
	// are recorded as two entries, not four.
	resources->RegisterListener(&listener);
	const ToolResourceChange_t changes[] = {{2, "models/crate.zmdl"}, {1, "materials/a.zmat"}};
	resources->NotifyResourcesChanged(changes, 2);
	resources->UnregisterListener(&listener);
	// Sent after unregistering, so it must leave no third entry.
	resources->NotifyResourcesChanged(changes, 1);
	EXPECT_EQ(listener.m_Names, (std::vector<std::string>{"2 models/crate.zmdl", "1 materials/a.zmat"}));
}

TEST(ToolSceneSystem, CookiesLightsNoticesAndDefaultTexture)
{
	Module_t resourceModule("resourcesystem");
	Module_t sceneModule("scenesystem");
	ASSERT_NE(sceneModule.m_pFactory, nullptr);
	auto* scene = static_cast<ILightSimSceneSystem*>(sceneModule.m_pFactory(SCENESYSTEM_INTERFACE_VERSION, nullptr));
	ASSERT_NE(scene, nullptr);
	// The scene system gets the resource module's factory before its tools' interface is queried
	// and used.
	ASSERT_TRUE(scene->Connect(resourceModule.m_pFactory));
	auto* tools = static_cast<IToolSceneSystem*>(scene->QueryInterface(TOOL_SCENE_SYSTEM_INTERFACE_VERSION));
	ASSERT_NE(tools, nullptr);
	IToolResourceSystem* resources = ToolResources(resourceModule);
	ASSERT_NE(resources, nullptr);

	// 65 handles, one more than the 64 cookie slots, so that the last one tests the full table.
	std::vector<ToolResourceHandle_t> textures;
	for (int i = 0; i < 65; ++i)
		textures.push_back(resources->FindResource(("textures/cookie" + std::to_string(i) + ".ztex").c_str(), true));
	EXPECT_EQ(tools->GetCookieIndex(textures[0]), -1);
	for (int i = 0; i < 64; ++i)
		EXPECT_TRUE(tools->RegisterCookieTexture(textures[i]));
	EXPECT_FALSE(tools->RegisterCookieTexture(textures[64]));
	// Slots are handed out in order of registration, starting at 0.
	EXPECT_EQ(tools->GetCookieIndex(textures[5]), 5);
	EXPECT_EQ(tools->GetCookieIndexByToken(MakeStringToken("textures/cookie7.ztex").GetHashCode()), 7);
	// Releasing slot 5 must not shift the later ones: texture 6 keeps index 6, while texture 5 is
	// gone from lookups both by handle and by token.
	tools->ReleaseCookieTexture(textures[5]);
	EXPECT_EQ(tools->GetCookieIndex(textures[5]), -1);
	EXPECT_EQ(tools->GetCookieIndex(textures[6]), 6);
	EXPECT_EQ(tools->GetCookieIndexByToken(MakeStringToken("textures/cookie5.ztex").GetHashCode()), -1);

	// The scene object is passed as a bare address, so a local int can stand in for one.
	int sceneObject = 0;
	tools->NotifyRenderFlagsChanged(&sceneObject);
	const LightDescription_t description{};
	void* light = tools->CreateSceneLight(description, &sceneObject);
	ASSERT_NE(light, nullptr);
	// The distances 400 and 500 are passed squared, as 160000 and 250000.
	tools->SetLightFadeDistances(light, 400.0f * 400.0f, 500.0f * 500.0f);
	tools->UpdateLight(light);
	// Released last, since the calls above still need the light.
	tools->ReleaseSceneLight(light);
	// The default texture comes from the resource system once and is held.
	ToolResourceHandle_t fallback = tools->GetDefaultTexture();
	EXPECT_EQ(fallback, nullptr) << "no default texture file exists in the test tree";
	scene->Disconnect();
}
} // namespace
