// Smart-prop instance tests: a document with the smart-prop definition library and a resource system serving two
// test models (a crate with draw calls of 4, 6 and 3 vertices, a barrel with one of 5) named like the parts of the
// crates fixture.
#pragma once

#include "modelhelpertestsupport.h"
#include "smartproptestsupport.h"

#include <memory>

class SmartPropInstanceTest : public SmartPropDocTest
{
protected:
	void SetUp() override
	{
		SmartPropDocTest::SetUp();
		SetToolResourceSystem(&m_Resources);
		// Two meshes: draw calls of 4 and 6 vertices, then one of 3: 13 bakeable vertices.
		m_pCrate = MakeModel("models/props/crate.zmdl", {{4, 6}, {3}});
		m_pBarrel = MakeModel("models/props/barrel.zmdl", {{5}});
		m_Resources.Add("models/props/crate.zmdl", m_pCrate.get());
		m_Resources.Add("models/props/barrel.zmdl", m_pBarrel.get());
	}
	void TearDown() override
	{
		SmartPropDocTest::TearDown();
		SetToolResourceSystem(nullptr);
	}
	// The crates fixture placed and evaluated: a crate part and a barrel part.
	CMapSmartProp* AddCrates()
	{
		NewDocument();
		CMapSmartProp* node = AddSmartProp("crates", "smartprops/crates.zsmart");
		RunProceduralPass();
		return node;
	}

	CTestToolResources m_Resources;
	std::unique_ptr<CModelAccess> m_pCrate;
	std::unique_ptr<CModelAccess> m_pBarrel;
};
