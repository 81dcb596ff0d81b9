// The navigation data node tests: the shared debug view settings and environment put back to their process start,
// and a document with one navigation data node.
#pragma once

#include "mapdoctestsupport.h"

#include <mapdoclib/bake/mapnavdata.h>

inline void ResetNavDebugView()
{
	CMapNavData::NavDebugDrawMode = NAV_DEBUG_DRAW_MESH;
	CMapNavData::NavDebugStageIndex = -1;
	CMapNavData::NavDebugTriangleMeshIndex = -1;
	CMapNavData::NavDebugHideAreas = false;
	CMapNavData::NavDebugShowInternal = false;
	CMapNavData::NavDebugMeshParameter = 0.005f;
	CMapNavData::DestroySharedRayTraceEnvironment();
}

class NavDataDocTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		ResetNavDebugView();
		NewDocument("nav.zmap");
	}
	void TearDown() override
	{
		ResetNavDebugView();
		MapDocTest::TearDown();
	}
	CMapNavData* AddNavData(CMapNode* parent = nullptr, const char* name = "navdata")
	{
		auto* node = static_cast<CMapNavData*>(MakeNode("CMapNavData", name));
		if (node)
			m_pDoc->AddObject(node, parent);
		return node;
	}
	// Removes the node from the document and destroys it.
	void DestroyNode(CMapNode* node)
	{
		const DmElementHandle_t handle = node->GetHandle();
		m_pDoc->RemoveObjectDefault(node);
		if (IsAlive(handle))
			g_pDataModel->DestroyElement(handle);
	}
};
