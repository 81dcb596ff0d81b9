// Model access for callers outside the renderer: draw-call materials, material groups, override
// data that remembers which stream change each buffer was built from, and a model instance that takes its model
// through a counted resource handle.
#include <mathlib/matrix3x4.h>
#include <toolrenderutils/hittestcontext.h>
#include <toolrenderutils/toolmodel.h>
#include <toolrenderutils/toolrender.h>
#include <toolrenderutils/toolservices.h>
#include <modeltestsupport/testmaterials.h>
#include <modeltestsupport/testmodels.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

struct ToolResource_t
{
	std::string m_Name;
	const void* m_pData = nullptr;
	int32 m_nRefs = 0;
};

namespace
{
// Serves models by name; every one counts as loaded.
class ToolModelAccessResources final : public IToolResourceSystem
{
public:
	ToolResource_t* Add(const char* name, const void* data)
	{
		auto& slot = m_Resources[name];
		slot = std::make_unique<ToolResource_t>();
		slot->m_Name = name;
		slot->m_pData = data;
		return slot.get();
	}
	ToolResourceHandle_t FindResource(const char* typedName, bool) override
	{
		const auto it = m_Resources.find(typedName ? typedName : "");
		return it == m_Resources.end() ? nullptr : it->second.get();
	}
	ToolResourceHandle_t LoadResourceStrong(const char* typedName, const char*) override
	{
		ToolResourceHandle_t handle = FindResource(typedName, true);
		if (handle)
			AddRef(handle);
		return handle;
	}
	int32 GetStatus(ToolResourceHandle_t) override { return TOOL_RESOURCE_STATUS_LOADED; }
	uint32 GetFlags(ToolResourceHandle_t) override { return 0; }
	const char* GetName(ToolResourceHandle_t handle) override { return handle->m_Name.c_str(); }
	const void* GetData(ToolResourceHandle_t handle) override { return handle->m_pData; }
	const void* GetRecord(ToolResourceHandle_t handle) override { return handle; }
	void AddRef(ToolResourceHandle_t handle) override { ++handle->m_nRefs; }
	void Release(ToolResourceHandle_t handle) override { --handle->m_nRefs; }
	int32 GetRefCount(ToolResourceHandle_t handle) override { return handle->m_nRefs; }
	void BeginLoadingScope(const char*) override {}
	void EndLoadingScope() override {}
	void RegisterListener(IToolsResourceListener*) override {}
	void UnregisterListener(IToolsResourceListener*) override {}
	void NotifyResourcesChanged(const ToolResourceChange_t*, int32) override {}

private:
	std::map<std::string, std::unique_ptr<ToolResource_t>> m_Resources;
};

// Two meshes: (3 and 5 vertices) and a physics mesh (4); material group "blue" replacing m0_0.
std::unique_ptr<CModel> ToolModelAccessModel(modeltest::CTestMaterials& materials)
{
	modeltest::TestModelDesc_t desc;
	desc.m_Name = "models/crate.zmdl";
	desc.m_Meshes.push_back({"body", {{3, "materials/m0_0.zmat"}, {5, "materials/m0_1.zmat"}}, Vector(-1, -2, -3),
		Vector(1, 1, 1)});
	modeltest::TestMeshDesc_t physics{"physics", {{4, "materials/phys.zmat"}}, Vector(0, 0, 0), Vector(1, 2, 3)};
	physics.m_bPhysics = true;
	desc.m_Meshes.push_back(physics);
	modeltest::AddReplacingMaterialGroup(desc, "blue", {{"materials/m0_0.zmat", "materials/blue.zmat"}});
	return modeltest::MakeTestModel(desc, materials);
}

TEST(ToolModelAccess, DrawCallMaterialsAndMaterialGroups)
{
	modeltest::CTestMaterials materials;
	auto model = ToolModelAccessModel(materials);
	EXPECT_STREQ(GetDrawCallMaterial(model.get(), 0, 1), "materials/m0_1.zmat");
	EXPECT_EQ(GetDrawCallMaterial(model.get(), 0, 2), nullptr);
	EXPECT_EQ(GetDrawCallMaterial(model.get(), 2, 0), nullptr);
	EXPECT_EQ(GetDrawCallMaterial(nullptr, 0, 0), nullptr);
	EXPECT_EQ(GetModelDataCount(model.get()), 2);
	EXPECT_EQ(GetModelDataCount(nullptr), 0);
	EXPECT_STREQ(model->GetMaterialGroupName(1), "blue");
}

TEST(ToolModelAccess, OverrideDataRemapsThroughGroupThenTable)
{
	modeltest::CTestMaterials materials;
	auto model = ToolModelAccessModel(materials);
	CModelOverrideData data(nullptr);
	data.InitForModelItem(model.get());
	EXPECT_STREQ(data.GetModelName(), "models/crate.zmdl");
	EXPECT_STREQ(data.GetRemappedMaterial(model.get(), "materials/m0_0.zmat"), "materials/m0_0.zmat");
	data.SetMaterialGroup("BLUE");
	EXPECT_STREQ(data.GetRemappedMaterial(model.get(), "materials/m0_0.zmat"), "materials/blue.zmat");
	data.GetRemapTable().Add("materials/blue.zmat", "materials/red.zmat");
	EXPECT_STREQ(data.GetRemappedMaterial(model.get(), "materials/m0_0.zmat"), "materials/red.zmat");
	EXPECT_STREQ(data.GetRemappedMaterial(model.get(), "materials/m0_1.zmat"), "materials/m0_1.zmat");
}

TEST(ToolModelAccess, OverrideDataRecordsStreamVersionsAndUpdates)
{
	modeltest::CTestMaterials materials;
	auto model = ToolModelAccessModel(materials);
	CModelOverrideData data(nullptr);
	data.InitForModelItem(model.get());
	int32 version = -7;
	EXPECT_FALSE(data.GetStreamVersion(0, 1, "PerVertexLighting", &version));
	EXPECT_EQ(version, -7);

	const uint32 values[5] = {1, 2, 3, 4, 5};
	VertexBufferUpdateRequest_t request;
	request.m_FieldName = "PerVertexLighting";
	request.m_nMesh = 0;
	request.m_nDrawCall = 1;
	request.m_nValueCount = 5;
	request.m_nStride = 4;
	request.m_pValues = values;
	request.m_nVersion = 3;
	data.UpdateVertexBuffer(request, 0);
	request.m_nVersion = 4;
	data.UpdateVertexBuffer(request, 0);
	ASSERT_TRUE(data.GetStreamVersion(0, 1, "pervertexlighting", &version));
	EXPECT_EQ(version, 4);
	EXPECT_EQ(data.GetUpdateCount(), 2);
	ASSERT_EQ(data.GetVertexBuffers().Count(), 1);
	EXPECT_EQ(data.GetVertexBuffers()[0].m_Bytes.Count(), 20);

	data.InitForModelItem(model.get());
	EXPECT_EQ(data.GetUpdateCount(), 0);
	EXPECT_FALSE(data.GetStreamVersion(0, 1, "PerVertexLighting", nullptr));
}

TEST(ToolModelAccess, InstanceTakesModelThroughCountedHandle)
{
	ToolModelAccessResources resources;
	modeltest::CTestMaterials materials;
	auto model = ToolModelAccessModel(materials);
	ToolResource_t* resource = resources.Add("models/crate.zmdl", model.get());
	SetToolResourceSystem(&resources);
	{
		CBaseToolsModelInstance instance(nullptr, 0);
		instance.Init(0x10, "crate");
		EXPECT_EQ(instance.GetCreationFlags(), 0x10u);
		EXPECT_STREQ(instance.GetDebugName(), "crate");
		Vector mins(9, 9, 9), maxs(9, 9, 9);
		instance.GetOriginAndAngles(&mins, &maxs);
		EXPECT_EQ(mins, Vector(0, 0, 0));
		EXPECT_EQ(maxs, Vector(0, 0, 0));

		instance.SetModel(resource);
		EXPECT_EQ(resource->m_nRefs, 1);
		EXPECT_EQ(instance.GetModel(), model.get());
		instance.GetOriginAndAngles(&mins, &maxs);
		EXPECT_EQ(mins, Vector(-1, -2, -3));
		EXPECT_EQ(maxs, Vector(1, 2, 3));

		CToolRenderContext context;
		EXPECT_EQ(instance.GetSceneFlags(&context), 0x1u);
		context.SetSelectionPass(true);
		EXPECT_EQ(instance.GetSceneFlags(&context), 0x3u);
		instance.Render(&context, nullptr);
		EXPECT_EQ(instance.GetRenderCount(), 1);
	}
	EXPECT_EQ(resource->m_nRefs, 0);
	SetToolResourceSystem(nullptr);
}

TEST(ToolModelAccess, IntersectRayPlacesBoundsByMatrix)
{
	modeltest::CTestMaterials materials;
	auto model = ToolModelAccessModel(materials);
	CBaseToolsModelInstance instance(model.get(), 0);
	matrix3x4_t shifted;
	SetIdentityMatrix3x4(shifted);
	shifted[0][3] = 100.0f;
	float fraction = -1.0f;
	// From x = 90 towards +x over 20 units: enters the box (x 99..101) at 9 / 20.
	ASSERT_TRUE(instance.IntersectRay(shifted, Vector(90, 0, 0), Vector(20, 0, 0), &fraction));
	EXPECT_FLOAT_EQ(fraction, 0.45f);
	EXPECT_FALSE(instance.IntersectRay(shifted, Vector(90, 5, 0), Vector(20, 0, 0), &fraction));
	EXPECT_FALSE(instance.IntersectRay(shifted, Vector(0, 0, 0), Vector(20, 0, 0), &fraction));
	CBaseToolsModelInstance empty(nullptr, 0);
	EXPECT_FALSE(empty.IntersectRay(shifted, Vector(90, 0, 0), Vector(20, 0, 0), &fraction));
}
TEST(ToolModelAccess, HitTestAddsOneRecordPerRayThatMeetsTheBounds)
{
	modeltest::CTestMaterials materials;
	auto model = ToolModelAccessModel(materials);
	CBaseToolsModelInstance instance(model.get(), 0);
	matrix3x4_t shifted;
	SetIdentityMatrix3x4(shifted);
	shifted[0][3] = 100.0f;
	CHitTestContext pick(Vector(90, 5, 0), Vector(20, 0, 0)); // beside the box
	EXPECT_FALSE(instance.HitTest(&pick, nullptr, shifted, nullptr));
	pick.AddRay(Vector(90, 0, 0), Vector(20, 0, 0));
	pick.AddRay(Vector(100, 0, -13), Vector(0, 0, 20));
	int owner = 0;
	IHitTestable* object = reinterpret_cast<IHitTestable*>(&owner);
	ASSERT_TRUE(instance.HitTest(&pick, object, shifted, nullptr));
	ASSERT_EQ(pick.GetHitCount(), 2);
	EXPECT_EQ(pick.GetHits()[0].m_pObject, object);
	EXPECT_FLOAT_EQ(pick.GetHits()[0].m_flDistance, 0.45f);
	EXPECT_FLOAT_EQ(pick.GetHits()[0].m_vPosition.x, 99.0f);
	EXPECT_FLOAT_EQ(pick.GetHits()[1].m_flDistance, 0.5f);
	EXPECT_FLOAT_EQ(pick.GetHits()[1].m_vPosition.z, -3.0f);
}
} // namespace
