// The names of the stream elements a write makes: the semantic name, a colon and the semantic index, cut to 255
// characters however long the semantic name is.
#include "polymeshelementstest.h"
#include "polygonmeshtestsupport.h"

#include <polymeshelements/dmepolygonmesh.h>

#include <string>

using namespace PolyMeshElementsTest;
using namespace PolygonMeshTest;

namespace
{
class ElementFormStreamNames : public ElementTest
{
};
} // namespace

TEST_F(ElementFormStreamNames, SemanticNameColonIndexCutTo255Characters)
{
	struct Case_t
	{
		// Holds the full semantic name handed to AddStream, which may itself be longer than the
		// 255 characters an element name keeps.
		std::string m_Semantic;
		int m_nIndex;
		std::string m_Expected;
	};
	// The last three rows sit at the cut: 253 letters plus ":123" make 257 characters, so the
	// index loses two digits; 254 plus ":5" make 256 and end at the colon; 300 letters lose the
	// colon and index altogether.
	const Case_t cases[] = {
		{"weight", 0, "weight:0"},
		{"weight", 1, "weight:1"},
		{"paint", 127, "paint:127"},
		{std::string(253, 'w'), 123, std::string(253, 'w') + ":1"},
		{std::string(254, 'w'), 5, std::string(254, 'w') + ":"},
		{std::string(300, 'w'), 7, std::string(255, 'w')},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_Expected.substr(0, 12) + " (" + std::to_string(c.m_Expected.size()) + " characters)");
		CPolygonMesh mesh;
		Quad(mesh);
		const PolygonMeshStreamId_t id =
			mesh.m_VertexData.AddStream(POLYGONMESH_DATA_FLOAT, c.m_Semantic.c_str(), c.m_nIndex, 0, 0, nullptr, -1);
		ASSERT_NE(id, POLYGONMESH_INVALID_STREAM);
		// Elements are written for streams in use, so the stream is marked before the copy.
		mesh.m_VertexData.SetStreamUsed(id, true);
		CDmePolygonMesh* pElement =
			g_pDataModel->GetElement<CDmePolygonMesh>(g_pDataModel->CreateElement("CDmePolygonMesh", "meshData"));
		pElement->CopyFromPolygonMesh(&mesh);
		const CDmePolygonMeshDataArray* pVertices = pElement->m_VertexData;
		// The search compares whole semantic names, so it also shows that the cut applies to the
		// element's name and not to the stored semantic.
		const CDmePolygonMeshDataStream* pFound = nullptr;
		for (int i = 0; i < pVertices->m_Streams.Count(); ++i)
		{
			if (pVertices->m_Streams[i]->m_SemanticName.GetString() == c.m_Semantic)
				pFound = pVertices->m_Streams[i];
		}
		ASSERT_NE(pFound, nullptr);
		EXPECT_EQ(std::string(pFound->GetName()), c.m_Expected);
		pElement->DestroyElementTree();
	}
}
