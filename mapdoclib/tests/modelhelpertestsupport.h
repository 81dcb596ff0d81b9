// Model helper tests: models served by the shared test resource system, models built from a short description,
// and an entity in a document.
#pragma once

#include "entitytestsupport.h"

#include <mapdoclib/entities/extravertexdata.h>
#include <mapdoclib/entities/mapentitybuild.h>
#include <mapdoclib/entities/modelhelper.h>
#include <gamedata/gamedataclass.h>
#include <toolrenderutils/toolmodel.h>
#include <toolrenderutils/toolservices.h>
#include <modeltestsupport/testmaterials.h>
#include <modeltestsupport/testmodels.h>
#include <modeltestsupport/testtoolresources.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// A model: meshes given as lists of draw-call vertex counts, materials "materials/m<mesh>_<call>.zmat", every mesh
// bounded by (mins, maxs).
inline std::unique_ptr<CModelAccess> MakeModel(const char* name, std::vector<std::vector<int>> meshes,
	Vector mins = Vector(-1, -2, -3), Vector maxs = Vector(1, 2, 3))
{
	return modeltest::MakeTestModel(modeltest::DescribeMeshes(name, meshes, mins, maxs),
		modeltest::SharedTestMaterials());
}

// Appends a pair of the shared test materials to a remap table.
inline void AppendRemap(MaterialRemapTable& table, const char* from, const char* to)
{
	CUtlVector<ResourceHandle_t> replaced, replacements;
	for (int32 i = 0; i < table.GetCount(); ++i)
	{
		replaced.AddToTail(table.GetReplacedMaterial(i));
		replacements.AddToTail(table.GetMaterial(i));
	}
	replaced.AddToTail(modeltest::SharedTestMaterials().Get(from));
	replacements.AddToTail(modeltest::SharedTestMaterials().Get(to));
	table.Set(replaced, replacements);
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
