// A node reports the resources it uses to a registration table through its class's asset collection.
#include "mapnodetestfixture.h"

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/mapassetreferences.h>
#include <mapdoclib/document/mapresourcetable.h>

namespace
{
// A node class that offers one named pair, and one more when the table takes generated content.
class CResourceOfferingNode : public CMapNode
{
	DECLARE_MAP_CLASS(CResourceOfferingNode, CMapNode)
	void CollectAssetReferences(MapAssetReferenceList_t* list) override
	{
		if (!list || !list->m_pTable)
			return;
		list->m_pTable->RegisterNamedReference("material", "stone");
		if (list->m_pTable->IncludesGeneratedContent())
			list->m_pTable->RegisterNamedReference("material", "generated");
	}
};
IMPLEMENT_ELEMENT_FACTORY_LIST(TestResourceOfferingNode, CResourceOfferingNode, CMapNode, 0)
} // namespace

TEST_F(MapNodeTest, RegisteringResourcesPassesTheClassOffersToTheTable)
{
	ResetDmElementFactoryInstallation();
	InstallDmElementFactories();
	auto* node = g_pDataModel->GetElement<CResourceOfferingNode>(
		g_pDataModel->CreateElement("TestResourceOfferingNode", "offering", m_hFile));
	ASSERT_NE(node, nullptr);
	struct Case_t
	{
		int m_nTableFlags;
		int m_nExpectedGenerated;
	};
	for (const Case_t& c : {Case_t{0, 0}, Case_t{1, 1}})
	{
		SCOPED_TRACE(c.m_nTableFlags);
		CMapResourceRegistrationTable table(c.m_nTableFlags);
		node->RegisterResources(&table);
		EXPECT_EQ(table.GetNamedReferenceUses("material", "stone"), 1);
		EXPECT_EQ(table.GetNamedReferenceUses("material", "generated"), c.m_nExpectedGenerated)
			<< "the table's own answer reaches the class";
	}
	// A plain node offers nothing and a missing table takes nothing.
	CMapResourceRegistrationTable plain(1);
	m_pWorld->RegisterResources(&plain);
	EXPECT_EQ(plain.GetNamedReferenceCount(), 0);
	node->RegisterResources(nullptr);
	g_pDataModel->DestroyElement(node->GetHandle());
}
