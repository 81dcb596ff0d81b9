// Smart-prop documents with models: a resource system serving test models (bounds, meshes of draw calls with vertex
// counts and materials, material groups) under the names the fixture definitions place.
#pragma once

#include "modelhelpertestsupport.h"
#include "smartproptestsupport.h"

#include <mapdoclib/smartprop/mapsmartpropinstance.h>
#include <toolrenderutils/toolmodel.h>
#include <toolrenderutils/toolservices.h>

#include <memory>
#include <vector>

class SmartPropModelDocTest : public SmartPropDocTest
{
protected:
	void SetUp() override
	{
		SmartPropDocTest::SetUp();
		SetToolResourceSystem(&m_Resources);
		// The crate: 16 wide, 16 high from its origin; two draw calls; a "blue" material group.
		m_pCrate = AddModel("models/props/crate.zmdl", {{24, 12}}, Vector(-8, -8, 0), Vector(8, 8, 16));
		modeltest::SetReplacingMaterialGroups(*m_pCrate, {{"blue", {{"materials/m0_0.zmat", "materials/blue.zmat"}}}},
			modeltest::SharedTestMaterials());
		m_pBarrel = AddModel("models/props/barrel.zmdl", {{30}}, Vector(-8, -8, 0), Vector(8, 8, 16));
	}
	void TearDown() override
	{
		// The document's items hold model references: they go first.
		m_pDoc.reset();
		SetToolResourceSystem(nullptr);
		SmartPropDocTest::TearDown();
	}

	CModelAccess* AddModel(const char* name, std::vector<std::vector<int>> meshes, Vector mins, Vector maxs)
	{
		m_Models.push_back(MakeModel(name, std::move(meshes), mins, maxs));
		m_Resources.Add(name, m_Models.back().get());
		return m_Models.back().get();
	}

	CTestToolResources m_Resources;
	std::vector<std::unique_ptr<CModelAccess>> m_Models;
	CModelAccess* m_pCrate = nullptr;
	CModelAccess* m_pBarrel = nullptr;
};
