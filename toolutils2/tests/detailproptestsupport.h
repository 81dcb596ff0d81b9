// The detail-prop manager's tests: a scratch mod holding the fixture materials and the fixture type file (loaded
// through the resource module, its handle put where the manifest would put it), a tool resource system that serves
// test models by name (counting references, recording which names each loading scope asked for and forwarding
// change notices to its listeners), a fixture mesh of two materials with corner layer values, and a renderable world
// with one tool view over the recording scene system, which knows the clutter description.
#pragma once

#include "toolrecordtesthelpers.h"

#include <toolutils2/detailpropmanager.h>
#include <toolutils2/detailprops/cluttersceneobject.h>
#include <toolutils2/detailprops/detailproptypezdata.h>

#include <keyvalues3/resourcename.h>
#include <modeltestsupport/testmodels.h>
#include <plinth0/threadpool.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <resourcesystem/toolmaterialresources.h>
#include <testsupport/filebytes.h>
#include <testsupport/materialmod.h>
#include <toolrenderutils/toolmaterials.h>
#include <toolrenderutils/toolrenderableworld.h>
#include <toolrenderutils/toolservices.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct ToolResource_t
{
	std::string m_Name;
	const void* m_pData = nullptr;
	int32 m_nStatus = 0;
	int32 m_nRefs = 0;
};

namespace detailproptest
{
class CTestModelResources final : public IToolResourceSystem
{
public:
	// A model the system knows and loads.
	void AddModel(const char* name, const Vector& mins, const Vector& maxs)
	{
		m_Models.push_back(modeltest::MakeTestModel(modeltest::DescribeMeshes(name, {{}}, mins, maxs),
			modeltest::SharedTestMaterials()));
		auto resource = std::make_unique<ToolResource_t>();
		resource->m_Name = name;
		resource->m_pData = m_Models.back().get();
		m_Resources[name] = std::move(resource);
	}
	ToolResource_t* Get(const char* name) const
	{
		const auto it = m_Resources.find(name ? name : "");
		return it == m_Resources.end() ? nullptr : it->second.get();
	}

	ToolResourceHandle_t FindResource(const char* typedName, bool load) override
	{
		ToolResource_t* resource = Get(typedName);
		if (load)
		{
			m_Loads.push_back((m_Scopes.empty() ? std::string() : m_Scopes.back() + ": ") + (typedName ? typedName : ""));
			if (resource)
				resource->m_nStatus = TOOL_RESOURCE_STATUS_LOADED;
		}
		return resource;
	}
	ToolResourceHandle_t LoadResourceStrong(const char* typedName, const char* /*context*/) override
	{
		ToolResourceHandle_t resource = FindResource(typedName, true);
		if (resource)
			AddRef(resource);
		return resource;
	}
	int32 GetStatus(ToolResourceHandle_t handle) override { return handle ? handle->m_nStatus : 0; }
	uint32 GetFlags(ToolResourceHandle_t) override { return 0; }
	const char* GetName(ToolResourceHandle_t handle) override { return handle ? handle->m_Name.c_str() : nullptr; }
	const void* GetData(ToolResourceHandle_t handle) override
	{
		return handle && handle->m_nStatus == TOOL_RESOURCE_STATUS_LOADED ? handle->m_pData : nullptr;
	}
	const void* GetRecord(ToolResourceHandle_t handle) override { return handle; }
	void AddRef(ToolResourceHandle_t handle) override { ++handle->m_nRefs; }
	void Release(ToolResourceHandle_t handle) override { --handle->m_nRefs; }
	int32 GetRefCount(ToolResourceHandle_t handle) override { return handle ? handle->m_nRefs : 0; }
	void BeginLoadingScope(const char* name) override
	{
		m_Scopes.push_back(name ? name : "");
		++m_nScopes;
	}
	void EndLoadingScope() override { m_Scopes.pop_back(); }
	void RegisterListener(IToolsResourceListener* listener) override { m_Listeners.push_back(listener); }
	void UnregisterListener(IToolsResourceListener* listener) override
	{
		m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), listener), m_Listeners.end());
	}
	void NotifyResourcesChanged(const ToolResourceChange_t* changes, int32 count) override
	{
		const std::vector<IToolsResourceListener*> listeners = m_Listeners;
		for (IToolsResourceListener* listener : listeners)
			listener->OnResourcesChanged(changes, count);
	}
	// One notice of a kind for a name.
	void Notify(int32 kind, const char* name)
	{
		const ToolResourceChange_t change{kind, name};
		NotifyResourcesChanged(&change, 1);
	}

	// "<scope>: <name>" of every loading lookup, in order.
	std::vector<std::string> m_Loads;
	int m_nScopes = 0;
	std::vector<IToolsResourceListener*> m_Listeners;

private:
	std::vector<std::string> m_Scopes;
	std::vector<std::unique_ptr<CModel>> m_Models;
	std::map<std::string, std::unique_ptr<ToolResource_t>> m_Resources;
};

// A thread pool of the given workers (0: everything runs on the calling thread) for one test.
struct CThreadPoolHolder
{
	explicit CThreadPoolHolder(int workers) : m_pPool(CreateThreadPool(workers)) {}
	~CThreadPoolHolder() { DestroyThreadPool(m_pPool); }
	CThreadPoolHolder(const CThreadPoolHolder&) = delete;
	CThreadPoolHolder& operator=(const CThreadPoolHolder&) = delete;
	IThreadPool* m_pPool;
};

class CCountingOwner final : public IDetailPropManagerOwner
{
public:
	void InvalidateAll() override { ++m_nInvalidations; }
	int m_nInvalidations = 0;
};

inline DetailPropObjectKey_t Key(std::initializer_list<int32> ids)
{
	DetailPropObjectKey_t key;
	for (int32 id : ids)
		key.AddToTail(id);
	return key;
}

inline matrix3x4_t Translation(const Vector& offset)
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	m.SetColumn(3, offset);
	return m;
}

// Turned about z by a quarter, then moved.
inline matrix3x4_t QuarterTurnThenMove(const Vector& offset)
{
	matrix3x4_t m = Translation(offset);
	m[0][0] = 0.0f;
	m[0][1] = -1.0f;
	m[1][0] = 1.0f;
	m[1][1] = 0.0f;
	return m;
}

inline DetailPropCornerAttributes_t Corner(float layer0, float layer1, float layer2)
{
	DetailPropCornerAttributes_t corner;
	corner.m_flLayers[0] = layer0;
	corner.m_flLayers[1] = layer1;
	corner.m_flLayers[2] = layer2;
	corner.m_flPlacementScalar = 1.0f;
	return corner;
}

// The geometry a node hands over: one material per triangle, three corners and three attribute records each.
struct TestMesh_t
{
	void AddTriangle(ResourceHandle_t material, const Vector (&corners)[3], const DetailPropCornerAttributes_t (&attributes)[3])
	{
		m_Materials.AddToTail(material);
		for (int i = 0; i < 3; ++i)
		{
			m_Corners.AddToTail(corners[i]);
			m_Attributes.AddToTail(attributes[i]);
		}
	}
	CUtlVector<ResourceHandle_t> m_Materials;
	CUtlVector<Vector> m_Corners;
	CUtlVector<DetailPropCornerAttributes_t> m_Attributes;
};

inline const char* const kFixtureMaterials[] = {"meadow.zmat", "scree.zmat", "plain.zmat", "mossy.zmat"};

inline rendertest::CScopedRenderServices::Options_t WithoutDevice()
{
	rendertest::CScopedRenderServices::Options_t options;
	options.m_bRenderDevice = false;
	return options;
}

// The fixture mod: materials and type file loaded, test models served, the schema module installed; a world to draw
// in.
class DetailPropManagerTest : public ::testing::Test
{
public:
	void SetUp() override
	{
		toolrecordtest::InstallModule();
		ASSERT_TRUE(m_Mod.IsReady());
		for (const char* file : kFixtureMaterials)
		{
			const std::string name = m_Mod.Name(file);
			m_Mod.WriteContentFile(name, Fixture(std::string("materials/") + file));
			ASSERT_TRUE(m_Materials[file].SetByName(name.c_str())) << name;
		}
		m_Mod.WriteContentFile(kDetailPropTypesFileName, Fixture("detail_prop_types.zdata"));
		CResourceNameTyped name;
		name.SetName(kDetailPropTypesFileName);
		m_hTypeFile = GetToolMaterialResources()->FindOrBlockingLoad(name, "test");
		ASSERT_NE(m_hTypeFile, nullptr);
		DetailPropTypesManifestEntry().m_hHandle = m_hTypeFile;
		// Every model the type file names but one ("missing"), all bounded by the same box.
		for (const char* model : {"models/detail/grass_tuft.zmdl", "models/detail/grass_flower.zmdl",
				 "models/detail/pebble.zmdl"})
			m_Models.AddModel(model, Vector(-1.0f, -2.0f, 0.0f), Vector(1.0f, 2.0f, 4.0f));
		SetToolResourceSystem(&m_Models);

		m_Services.Scene().AddSceneObjectDesc(&m_ClutterDesc);
		m_pWorld = std::make_unique<CToolRenderableWorld>("detail props", false);
		m_pView = std::make_unique<rendertest::CTestToolView>(m_pWorld.get());
		m_pView->Host().m_bPicking = false;
	}
	void TearDown() override
	{
		m_pView.reset();
		m_pWorld.reset();
		SetToolResourceSystem(nullptr);
		DetailPropTypesManifestEntry().m_hHandle = nullptr;
		ReleaseResourceReference(GetResourceHandleUtils(), m_hTypeFile);
		m_Materials.clear();
	}

	static std::string Fixture(const std::string& file)
	{
		return testsupport::ReadFileBytes(std::string(QUARN_TEST_SOURCE_DIR "/fixtures/") + file);
	}
	ResourceHandle_t Material(const char* file) { return m_Materials[file].Get(); }

	// Meadow (grass in layers 0 and 2) on 0..24 x 0..30, scree (rocks in layer 1) on 24..60 x 0..40, a plain
	// triangle between them; the materials' triangles interleaved. Meadow's layer 0 runs from 0 at x = 0 to 1 at
	// x = 24 and its layer 2 is 0.8; scree's layer 1 is 1 at y = 0 and 0.5 at y = 40.
	TestMesh_t FixtureMesh()
	{
		const ResourceHandle_t meadow = Material("meadow.zmat");
		const ResourceHandle_t scree = Material("scree.zmat");
		const DetailPropCornerAttributes_t m0 = Corner(0.0f, 0.0f, 0.8f), m1 = Corner(1.0f, 0.0f, 0.8f);
		const DetailPropCornerAttributes_t s0 = Corner(0.0f, 1.0f, 0.0f), s1 = Corner(0.0f, 0.5f, 0.0f);
		TestMesh_t mesh;
		mesh.AddTriangle(meadow, {Vector(0, 0, 0), Vector(24, 0, 0), Vector(24, 30, 0)}, {m0, m1, m1});
		mesh.AddTriangle(scree, {Vector(24, 0, 0), Vector(60, 0, 0), Vector(60, 40, 0)}, {s0, s0, s1});
		mesh.AddTriangle(Material("plain.zmat"), {Vector(0, 30, 0), Vector(24, 30, 0), Vector(0, 40, 0)},
			{m0, m0, m0});
		mesh.AddTriangle(meadow, {Vector(0, 0, 0), Vector(24, 30, 0), Vector(0, 30, 0)}, {m0, m1, m0});
		mesh.AddTriangle(scree, {Vector(24, 0, 0), Vector(60, 40, 0), Vector(24, 40, 0)}, {s0, s1, s1});
		return mesh;
	}
	void Update(CDetailPropManager& manager, const DetailPropObjectKey_t& key, int32 seed,
		const matrix3x4_t& transform, const TestMesh_t& mesh)
	{
		manager.UpdateObject(key, seed, transform, mesh.m_Materials, mesh.m_Corners, mesh.m_Attributes);
	}
	// The world's updater runs over the tool view: dirty renderables draw (or, hidden, are told so).
	void Draw() { m_pView->Update(); }
	bool IsDrawingDirty(const CDetailPropManager& manager) const
	{
		return manager.GetRenderable().IsDirtyInView(m_pView->Main());
	}

	testsupport::CMaterialTestMod m_Mod;
	std::map<std::string, CMaterialHandle> m_Materials;
	ResourceHandle_t m_hTypeFile = nullptr;
	CTestModelResources m_Models;
	rendertest::CScopedRenderServices m_Services{WithoutDevice()};
	CClutterSceneObjectDesc m_ClutterDesc;
	std::unique_ptr<CToolRenderableWorld> m_pWorld;
	std::unique_ptr<rendertest::CTestToolView> m_pView;
};

// Floats as the shortest text that reads back to the same value.
inline std::string Number(float value)
{
	char text[32];
	std::snprintf(text, sizeof(text), "%.9g", double(value));
	return text;
}

inline std::string DumpInstance(const DetailPropInstance_t& instance)
{
	char word[16];
	std::snprintf(word, sizeof(word), "%08x", instance.m_nWord);
	return "  (" + Number(instance.m_vOrigin.x) + " " + Number(instance.m_vOrigin.y) + " " +
		Number(instance.m_vOrigin.z) + ") scale " + Number(instance.m_flScale) + " rotation (" +
		Number(instance.m_Rotation[0]) + " " + Number(instance.m_Rotation[1]) + " " + Number(instance.m_Rotation[2]) +
		" " + Number(instance.m_Rotation[3]) + ") word " + word + "\n";
}

// Point lists ordered by model name and material group (the order of equal keys kept), each with its values and
// instances.
inline std::string DumpPointLists(const CUtlVector<DetailPropModelPoints_t>& lists)
{
	std::vector<const DetailPropModelPoints_t*> sorted;
	for (const DetailPropModelPoints_t& list : lists)
		sorted.push_back(&list);
	std::stable_sort(sorted.begin(), sorted.end(), [](const DetailPropModelPoints_t* a, const DetailPropModelPoints_t* b) {
		const int byName = std::strcmp(a->m_ModelName.Get(), b->m_ModelName.Get());
		return byName != 0 ? byName < 0 : std::strcmp(a->m_MaterialGroup.Get(), b->m_MaterialGroup.Get()) < 0;
	});
	std::string text;
	for (const DetailPropModelPoints_t* list : sorted)
	{
		text += "\"" + std::string(list->m_ModelName.Get()) + "\" group \"" + list->m_MaterialGroup.Get() +
			"\" fade " + Number(list->m_flStartFadeSize) + " " + Number(list->m_flEndFadeSize) + " shadows " +
			(list->m_bCastStaticShadows ? "1" : "0") + " instances " + std::to_string(list->m_Instances.Count()) +
			"\n";
		for (const DetailPropInstance_t& instance : list->m_Instances)
			text += DumpInstance(instance);
	}
	return text;
}
} // namespace detailproptest
