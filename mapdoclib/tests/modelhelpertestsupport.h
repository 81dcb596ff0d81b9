// Model helper tests: a resource system that serves models and materials from a table the test fills (with counted
// references and the loading scopes it saw), models built from a short description, and an entity in a document.
#pragma once

#include "entitytestsupport.h"

#include <mapdoclib/entities/extravertexdata.h>
#include <mapdoclib/entities/modelhelper.h>
#include <gamedata/gamedataclass.h>
#include <toolrenderutils/toolmodel.h>
#include <toolrenderutils/toolservices.h>
#include <modeltestsupport/testmaterials.h>
#include <modeltestsupport/testmodels.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

struct ToolResource_t
{
	std::string m_Name;
	const void* m_pData = nullptr;
	int32 m_nStatus = 0;
	uint32 m_nFlags = 0;
	int32 m_nRefs = 0;
	bool m_bLoadable = true;
};

class CTestToolResources final : public IToolResourceSystem
{
public:
	// A resource the system can load; data may be null (a name without data).
	ToolResource_t* Add(const char* name, const void* data, bool loaded = false)
	{
		auto& slot = m_Resources[name];
		slot = std::make_unique<ToolResource_t>();
		slot->m_Name = name;
		slot->m_pData = data;
		slot->m_nStatus = loaded ? TOOL_RESOURCE_STATUS_LOADED : 0;
		return slot.get();
	}
	ToolResource_t* Get(const char* name)
	{
		const auto it = m_Resources.find(name);
		return it == m_Resources.end() ? nullptr : it->second.get();
	}

	ToolResourceHandle_t FindResource(const char* typedName, bool load) override
	{
		m_Lookups.push_back(std::string(load ? "load " : "find ") + (typedName ? typedName : ""));
		ToolResource_t* resource = typedName ? Get(typedName) : nullptr;
		if (resource && load && resource->m_bLoadable)
			resource->m_nStatus = TOOL_RESOURCE_STATUS_LOADED;
		if (resource && load && !resource->m_bLoadable)
			resource->m_nFlags |= TOOL_RESOURCE_FLAG_FAILED;
		return resource;
	}
	ToolResourceHandle_t LoadResourceStrong(const char* typedName, const char* /*context*/) override
	{
		ToolResourceHandle_t handle = FindResource(typedName, true);
		if (handle)
			AddRef(handle);
		return handle;
	}
	int32 GetStatus(ToolResourceHandle_t handle) override { return handle->m_nStatus; }
	uint32 GetFlags(ToolResourceHandle_t handle) override { return handle->m_nFlags; }
	const char* GetName(ToolResourceHandle_t handle) override { return handle->m_Name.c_str(); }
	const void* GetData(ToolResourceHandle_t handle) override
	{
		return handle->m_nStatus == TOOL_RESOURCE_STATUS_LOADED ? handle->m_pData : nullptr;
	}
	const void* GetRecord(ToolResourceHandle_t handle) override { return handle; }
	void AddRef(ToolResourceHandle_t handle) override { ++handle->m_nRefs; }
	void Release(ToolResourceHandle_t handle) override { --handle->m_nRefs; }
	int32 GetRefCount(ToolResourceHandle_t handle) override { return handle->m_nRefs; }
	void BeginLoadingScope(const char* name) override { m_Scopes.push_back(name); }
	void EndLoadingScope() override {}
	void RegisterListener(IToolsResourceListener*) override {}
	void UnregisterListener(IToolsResourceListener*) override {}
	void NotifyResourcesChanged(const ToolResourceChange_t*, int32) override {}

	std::vector<std::string> m_Lookups;
	std::vector<std::string> m_Scopes;

private:
	std::map<std::string, std::unique_ptr<ToolResource_t>> m_Resources;
};

// A model: meshes given as lists of draw-call vertex counts, materials "materials/m<mesh>_<call>.zmat", every mesh
// bounded by (mins, maxs).
inline std::unique_ptr<CModelAccess> MakeModel(const char* name, std::vector<std::vector<int>> meshes,
	Vector mins = Vector(-1, -2, -3), Vector maxs = Vector(1, 2, 3))
{
	return modeltest::MakeTestModel(modeltest::DescribeMeshes(name, meshes, mins, maxs),
		modeltest::SharedTestMaterials());
}

inline CGameDataHelper Declaration(const char* name, std::vector<const char*> parameters)
{
	CGameDataHelper declaration;
	declaration.m_Name = name;
	for (const char* p : parameters)
		declaration.m_Parameters.AddToTail(CUtlString(p));
	return declaration;
}

class ModelHelperTest : public EntityNodeTest
{
protected:
	void SetUp() override
	{
		EntityNodeTest::SetUp();
		SetToolResourceSystem(&m_Resources);
		m_pBox = MakeModel("models/box.zmdl", {{4, 6}, {3}});
		m_Resources.Add("models/box.zmdl", m_pBox.get());
		m_pEntity = static_cast<CMapGameDataNode*>(MakeNode("CMapGameDataNode", "prop"));
		m_pDoc->AddObject(m_pEntity, nullptr);
	}
	void TearDown() override
	{
		m_pHelper.reset();
		SetToolResourceSystem(nullptr);
		EntityNodeTest::TearDown();
	}
	// A "studio" helper showing the box model on the entity.
	CModelHelper* MakeHelper(std::vector<const char*> parameters = {"models/box.mdl"})
	{
		const CGameDataHelper declaration = Declaration("studio", parameters);
		m_pHelper.reset(static_cast<CModelHelper*>(CModelHelper::Create(&declaration, m_pEntity)));
		return m_pHelper.get();
	}
	static std::vector<Vec4D<float>> Values(int count, float base)
	{
		std::vector<Vec4D<float>> values;
		for (int i = 0; i < count; ++i)
			values.push_back(Vec4D<float>(base + float(i), 0.0f, 0.0f, 1.0f));
		return values;
	}

	CTestToolResources m_Resources;
	std::unique_ptr<CModelAccess> m_pBox;
	CMapGameDataNode* m_pEntity = nullptr;
	std::unique_ptr<CModelHelper> m_pHelper;
};
