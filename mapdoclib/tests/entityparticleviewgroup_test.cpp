// The particle view group a document's host hands the particle library for an entity of that document.
#include "entityhelpertestsupport.h"

#include <mapdoclib/entities/mapdocentityservices.h>
#include <mapdoclib/entities/particleshost.h>
#include <mapdoclib/nodes/mapinstancepath.h>

#include <gtest/gtest.h>

#include <string>

TEST_F(EntityHelperTest, EachDocumentHasOneParticleViewGroupNamedAfterItsFile)
{
	// The fixture makes the first document. The second is a local that gets its entity services by
	// an explicit call, so two documents with services are open at once.
	CMapDoc* first = NewHelperDocument(3);
	CMapDoc second(nullptr, 3, 3);
	ASSERT_TRUE(second.NewMap(MapPath("second.zmap").c_str()));
	CreateMapDocEntityServices(&second);
	m_ServicedDocs.push_back(&second);
	CMapGameDataNode* here = AddEntity("info_target");
	// Created under the second document's file id and then added to that document, so the lookup
	// from this node has to end at the second document and not at the fixture's.
	auto* there = static_cast<CMapGameDataNode*>(
		g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement("CMapGameDataNode", "there", second.GetFileId())));
	second.AddObject(there, nullptr);

	CMapInstancePath path;
	// Both bindings share one empty path, so only the node can make the two groups differ.
	const ParticleControlPointBinding_t hereBinding{&path, here};
	const ParticleControlPointBinding_t thereBinding{&path, there};
	void* hereGroup = CParticlesLibHost_MapDocLib::GetParticleViewGroup(&hereBinding);
	void* thereGroup = CParticlesLibHost_MapDocLib::GetParticleViewGroup(&thereBinding);
	ASSERT_NE(hereGroup, nullptr);
	ASSERT_NE(thereGroup, nullptr);
	EXPECT_NE(hereGroup, thereGroup);
	EXPECT_EQ(CParticlesLibHost_MapDocLib::GetParticleViewGroup(&hereBinding), hereGroup); // made once
	EXPECT_EQ(hereGroup, GetMapDocParticleViewGroup(first));
	EXPECT_EQ(static_cast<MapDocParticleViewGroup_t*>(thereGroup)->m_Name.Get(),
		std::string(second.GetFileName()) + " AllViewsParticles");

	// A node outside any document, or no binding, has no group.
	CMapNode* loose = MakeNode("CMapGameDataNode", "loose");
	// This node was made but never added to a document, which is the case that has to give null.
	const ParticleControlPointBinding_t looseBinding{&path, loose};
	EXPECT_EQ(CParticlesLibHost_MapDocLib::GetParticleViewGroup(&looseBinding), nullptr);
	EXPECT_EQ(CParticlesLibHost_MapDocLib::GetParticleViewGroup(nullptr), nullptr);
	// The node leaves the document before the local document goes out of scope at the end of the
	// test.
	second.RemoveObject(there, MAPDOC_REMOVE_EMPTY_PARENT);
}
