// What the element classes own and take with them: a data array or subdivision element destroys every stream element
// of its list, however long the list (the handles are copied aside on the stack for the lists the writer makes, and
// on the heap for longer ones a file may hold), also when some of them are gone already; the mesh element's own
// children are unnamed elements of its file.
#include "polymeshelementstest.h"
#include "polygonmeshtestsupport.h"

#include <polymeshelements/dmepolygonmesh.h>

#include <string>
#include <vector>

using namespace PolyMeshElementsTest;
using namespace PolygonMeshTest;

namespace
{
class ElementFormDestroy : public ElementTest
{
protected:
	// count stream elements, each with a binding, in the list of a new element of type E.
	template <class E>
	E* NewOwnerWithStreams(int nCount, std::vector<DmElementHandle_t>& owned)
	{
		E* pOwner = g_pDataModel->GetElement<E>(g_pDataModel->CreateElement(E::GetStaticTypeSymbol(), "owner"));
		for (int i = 0; i < nCount; ++i)
		{
			const std::string name = "stream" + std::to_string(i);
			auto* pStream = g_pDataModel->GetElement<CDmePolygonMeshDataStream>(
				g_pDataModel->CreateElement(CDmePolygonMeshDataStream::GetStaticTypeSymbol(), name.c_str()));
			const DmElementHandle_t hBinding = g_pDataModel->CreateElement(
				CDmePolygonMeshSubdivisiondataBinding::GetStaticTypeSymbol(), "subdivisionBinding");
			pStream->m_SubdivisionBinding.Set(hBinding);
			pOwner->m_Streams.AddToTail(pStream);
			owned.push_back(pStream->GetHandle());
			owned.push_back(hBinding);
		}
		return pOwner;
	}
	static int CountLive(const std::vector<DmElementHandle_t>& handles)
	{
		int n = 0;
		for (const DmElementHandle_t h : handles)
			n += g_pDataModel->GetElement(h) ? 1 : 0;
		return n;
	}
};

// Around the length that fits the stack copy (30 streams: six slots of five types), and far beyond it.
constexpr int s_DestroyListLengths[] = {0, 1, 29, 30, 31, 75};

TEST_F(ElementFormDestroy, DataArrayTakesEveryStreamOfItsListWhateverItsLength)
{
	for (const int nCount : s_DestroyListLengths)
	{
		SCOPED_TRACE(std::to_string(nCount) + " streams");
		std::vector<DmElementHandle_t> owned;
		const int nBefore = g_pDataModel->GetLiveElementCount();
		CDmePolygonMeshDataArray* pArray = NewOwnerWithStreams<CDmePolygonMeshDataArray>(nCount, owned);
		ASSERT_EQ(CountLive(owned), 2 * nCount);
		g_pDataModel->DestroyElement(pArray->GetHandle());
		EXPECT_EQ(CountLive(owned), 0);
		EXPECT_EQ(g_pDataModel->GetLiveElementCount(), nBefore);
	}
}

TEST_F(ElementFormDestroy, SubdivisionDataTakesEveryStreamOfItsListWhateverItsLength)
{
	for (const int nCount : s_DestroyListLengths)
	{
		SCOPED_TRACE(std::to_string(nCount) + " streams");
		std::vector<DmElementHandle_t> owned;
		const int nBefore = g_pDataModel->GetLiveElementCount();
		CDmePolygonMeshSubdivisionData* pData = NewOwnerWithStreams<CDmePolygonMeshSubdivisionData>(nCount, owned);
		g_pDataModel->DestroyElement(pData->GetHandle());
		EXPECT_EQ(CountLive(owned), 0);
		EXPECT_EQ(g_pDataModel->GetLiveElementCount(), nBefore);
	}
}

// Leaves destroyed before their owners (as a tree destroyed from its far end is), and a list that names one stream
// twice: the owner destroys what is left, each element once.
TEST_F(ElementFormDestroy, StreamsGoneBeforeTheirOwnerAndRepeatedEntriesAreTakenOnce)
{
	for (const int nCount : {3, 40})
	{
		SCOPED_TRACE(std::to_string(nCount) + " streams");
		std::vector<DmElementHandle_t> owned;
		const int nBefore = g_pDataModel->GetLiveElementCount();
		CDmePolygonMeshDataArray* pArray = NewOwnerWithStreams<CDmePolygonMeshDataArray>(nCount, owned);
		pArray->m_Streams.AddToTail(owned[0]);
		// Every other stream and the last binding go first.
		for (size_t i = 0; i < owned.size(); i += 4)
			g_pDataModel->DestroyElement(owned[i]);
		g_pDataModel->DestroyElement(owned.back());
		ASSERT_GT(CountLive(owned), 0);
		g_pDataModel->DestroyElement(pArray->GetHandle());
		EXPECT_EQ(CountLive(owned), 0);
		EXPECT_EQ(g_pDataModel->GetLiveElementCount(), nBefore);
	}
}

// A mesh element destroyed on its own takes its five children, also when some of them went first (as in a tree
// destroyed from its leaves); a stream takes its binding unless that went first.
TEST_F(ElementFormDestroy, MeshElementAndStreamTakeTheChildrenThatAreLeft)
{
	for (const int nGoneFirst : {0, 1, 3, 5})
	{
		SCOPED_TRACE(std::to_string(nGoneFirst) + " children gone first");
		const int nBefore = g_pDataModel->GetLiveElementCount();
		CDmePolygonMesh* pMesh = g_pDataModel->GetElement<CDmePolygonMesh>(
			g_pDataModel->CreateElement(CDmePolygonMesh::GetStaticTypeSymbol(), "meshData"));
		ASSERT_NE(pMesh, nullptr);
		const DmElementHandle_t children[5] = {pMesh->m_VertexData.GetHandle(), pMesh->m_FaceVertexData.GetHandle(),
			pMesh->m_EdgeData.GetHandle(), pMesh->m_FaceData.GetHandle(), pMesh->m_SubdivisionData.GetHandle()};
		const std::vector<DmElementHandle_t> owned(children, children + 5);
		ASSERT_EQ(CountLive(owned), 5);
		for (int i = 0; i < nGoneFirst; ++i)
			g_pDataModel->DestroyElement(children[(2 * i) % 5]);
		EXPECT_EQ(CountLive(owned), 5 - nGoneFirst);
		g_pDataModel->DestroyElement(pMesh->GetHandle());
		EXPECT_EQ(CountLive(owned), 0);
		EXPECT_EQ(g_pDataModel->GetLiveElementCount(), nBefore);
	}
	for (const bool bBindingGoneFirst : {false, true})
	{
		SCOPED_TRACE(bBindingGoneFirst ? "binding gone first" : "binding left");
		const int nBefore = g_pDataModel->GetLiveElementCount();
		auto* pStream = g_pDataModel->GetElement<CDmePolygonMeshDataStream>(
			g_pDataModel->CreateElement(CDmePolygonMeshDataStream::GetStaticTypeSymbol(), "stream:0"));
		const DmElementHandle_t hBinding = g_pDataModel->CreateElement(
			CDmePolygonMeshSubdivisiondataBinding::GetStaticTypeSymbol(), "subdivisionBinding");
		pStream->m_SubdivisionBinding.Set(hBinding);
		if (bBindingGoneFirst)
			g_pDataModel->DestroyElement(hBinding);
		g_pDataModel->DestroyElement(pStream->GetHandle());
		EXPECT_EQ(g_pDataModel->GetElement(hBinding), nullptr);
		EXPECT_EQ(g_pDataModel->GetLiveElementCount(), nBefore);
	}
}

// The five children a mesh element makes for itself are unnamed, of their attribute's type and in the mesh's file.
TEST_F(ElementFormDestroy, MeshElementChildrenAreUnnamedElementsOfItsFile)
{
	const DmFileHandle_t hFile = g_pDataModel->FindOrCreateFileId("children.dmx");
	CDmePolygonMesh* pMesh = g_pDataModel->GetElement<CDmePolygonMesh>(
		g_pDataModel->CreateElement(CDmePolygonMesh::GetStaticTypeSymbol(), "meshData", hFile));
	ASSERT_NE(pMesh, nullptr);
	const CDmElement* children[5] = {pMesh->m_VertexData.GetElement(), pMesh->m_FaceVertexData.GetElement(),
		pMesh->m_EdgeData.GetElement(), pMesh->m_FaceData.GetElement(), pMesh->m_SubdivisionData.GetElement()};
	for (int i = 0; i < 5; ++i)
	{
		SCOPED_TRACE(i);
		ASSERT_NE(children[i], nullptr);
		EXPECT_STREQ(children[i]->GetName(), "");
		EXPECT_EQ(children[i]->GetFileId(), hFile);
		EXPECT_STREQ(children[i]->GetTypeString(), i < 4 ? "CDmePolygonMeshDataArray" : "CDmePolygonMeshSubdivisionData");
	}
	pMesh->DestroyElementTree();
}
} // namespace
