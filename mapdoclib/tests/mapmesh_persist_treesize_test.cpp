// The "meshData" tree of a mesh node goes whole after the write whatever its size: trees are gathered in a short
// list first and only much larger ones take the data model's general walk, so the sizes around that list's length
// (and foreign elements hanging from any depth of the tree) are the cases that matter.
#include "dravikpolymeshtestsupport.h"
#include "elementtreetestsupport.h"
#include "maptestfixture.h"

#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/utlbuffer.h>
#include <polymeshelements/dmepolygonmesh.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
int CountLive(const std::vector<DmElementHandle_t>& handles)
{
	int n = 0;
	for (const DmElementHandle_t h : handles)
		n += g_pDataModel->GetElement(h) ? 1 : 0;
	return n;
}
} // namespace

class MapMeshTreeSizeTest : public MapWorldTest
{
protected:
	void SetUp() override
	{
		MapWorldTest::SetUp();
		InstallDmxEncodings();
		InstallDmxFormatUpdaters();
	}
};

// Trees grown to sizes on both sides of 64 elements; half of the extra elements hang under stream elements (one
// level down), the others under one foreign element that is itself shared by two attributes of the mesh element.
TEST_F(MapMeshTreeSizeTest, TreesOfEverySizeAroundTheShortListGoWholeAfterTheWrite)
{
	// 0: the tree as the writer makes it, with the foreign element only.
	const int sizes[] = {0, 63, 64, 65, 66, 130};
	for (const int nSize : sizes)
	{
		SCOPED_TRACE("tree of " + std::to_string(nSize) + " elements");
		const std::string name = "box" + std::to_string(nSize);
		auto* node = static_cast<CMapMesh*>(Add(m_pWorld, name.c_str(), "CMapMesh"));
		DravikMeshTest::Box(node->GetMesh(), Vector(0, 0, 0), Vector(2, 2, 2));
		node->PreSaveToFile();
		CDmePolygonMesh* pElement = g_pDataModel->GetElement<CDmePolygonMesh>(node->GetMeshDataHandle());
		ASSERT_NE(pElement, nullptr);
		const DmFileHandle_t hFile = pElement->GetFileId();
		const DmElementHandle_t hForeign = g_pDataModel->CreateElement("DmElement", "foreign", hFile);
		pElement->SetValue<DmElementHandle_t>("foreign", hForeign);
		pElement->SetValue<DmElementHandle_t>("sameForeign", hForeign);
		CDmArrayRef<DmElementHandle_t> foreignList(g_pDataModel->GetElement(hForeign), "children", true);
		CDmePolygonMeshDataStream* pStream = pElement->m_VertexData->m_Streams[0];
		ASSERT_NE(pStream, nullptr);
		CDmArrayRef<DmElementHandle_t> streamList(pStream, "extra", true);
		int nTree = int(ReachableElementHandles(pElement->GetHandle()).size());
		for (int i = 0; nTree < nSize; ++i, ++nTree)
		{
			const DmElementHandle_t h = g_pDataModel->CreateElement("DmElement", "extra", hFile);
			if (i % 2)
				foreignList.AddToTail(h);
			else
				streamList.AddToTail(h);
		}
		const std::vector<DmElementHandle_t> tree = ReachableElementHandles(pElement->GetHandle());
		if (nSize > 0)
		{
			ASSERT_EQ(int(tree.size()), nSize);
		}

		CUtlBuffer buf;
		ASSERT_TRUE(g_pDmxFileIO->Serialize(buf, "binary", "dmx", m_pWorld->GetHandle()));
		node->PostSaveToFile();
		EXPECT_EQ(CountLive(tree), 0);
		EXPECT_EQ(node->GetMeshDataHandle(), DMELEMENT_HANDLE_INVALID);
	}
}
