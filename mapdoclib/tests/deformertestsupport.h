// A node whose deformation mode a test sets and which counts how often its geometry was invalidated, and the
// fixture of the deformer tests: a document, lattice deformers switched on in the active game configuration.
#pragma once

#include "mapdoctestsupport.h"

#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/transform/mapdeformer.h>
#include <mapdoclib/transform/mapdeformerlattice.h>
#include <mapdoclib/transform/maplatticecontrolpointlocator.h>

// Equal lengths and equal points, in order.
inline bool SamePoints(const CUtlVector<Vector>& a, const CUtlVector<Vector>& b)
{
	if (a.Count() != b.Count())
		return false;
	for (int i = 0; i < a.Count(); ++i)
	{
		if (!(a[i] == b[i]))
			return false;
	}
	return true;
}

// The lattice's locator of one control point; null when it has none.
inline CMapLatticeControlPointLocator* LatticeLocatorAt(const CMapDeformerLattice* lattice, int32 index)
{
	CUtlVector<CMapLatticeControlPointLocator*> locators;
	lattice->GetControlPointLocators(&locators);
	for (CMapLatticeControlPointLocator* locator : locators)
	{
		if (locator->GetControlPointIndex() == index)
			return locator;
	}
	return nullptr;
}

class CTestDeformableNode : public CMapNode
{
	DECLARE_MAP_CLASS(CTestDeformableNode, CMapNode)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	int32 GetDeformationMode() const override { return m_nDeformationMode; }
	void InvalidateGeometry() override { ++m_nInvalidations; }

	int32 m_nDeformationMode = MAPNODE_DEFORM_SELF;
	int m_nInvalidations = 0;
};

class DeformerTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		CEditorGameConfig* config = GetActiveGameConfig();
		ASSERT_NE(config, nullptr);
		m_bWasEnabled = config->m_bLatticeDeformerEnabled;
		// The importer leaves them off; the editor's tests switch them on as a game with compute skinning does.
		config->m_bLatticeDeformerEnabled = true;
		NewDocument();
	}
	void TearDown() override
	{
		GetActiveGameConfig()->m_bLatticeDeformerEnabled = m_bWasEnabled;
		MapDocTest::TearDown();
	}
	CTestDeformableNode* AddDeformable(const char* name, CMapNode* parent, int32 mode = MAPNODE_DEFORM_SELF)
	{
		auto* node = static_cast<CTestDeformableNode*>(AddNode(name, parent, "CTestDeformableNode"));
		node->m_nDeformationMode = mode;
		return node;
	}
	template <typename T>
	T* AddTyped(const char* type, const char* name, CMapNode* parent = nullptr)
	{
		return static_cast<T*>(AddNode(name, parent, type));
	}

	bool m_bWasEnabled = false;
};
