// The five element classes of the polygon-mesh form: their attributes and the children they own.
#include <polymeshelements/dmepolygonmesh.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <meshutils/polygonmeshstreams.h>
#include <movieobjects/dmeelementcast.h>

#include <algorithm>

IMPLEMENT_DME_CLASS(CDmePolygonMeshSubdivisiondataBinding, CDmePolygonMeshSubdivisiondataBinding, CDmElement)
IMPLEMENT_DME_CLASS(CDmePolygonMeshDataStream, CDmePolygonMeshDataStream, CDmElement)
IMPLEMENT_DME_CLASS(CDmePolygonMeshDataArray, CDmePolygonMeshDataArray, CDmElement)
IMPLEMENT_DME_CLASS(CDmePolygonMeshSubdivisionData, CDmePolygonMeshSubdivisionData, CDmElement)
IMPLEMENT_DME_CLASS(CDmePolygonMesh, CDmePolygonMesh, CDmElement)

namespace
{
void DestroyIfAlive(DmElementHandle_t handle)
{
	if (handle != DMELEMENT_HANDLE_INVALID && g_pDataModel->GetElement(handle))
		g_pDataModel->DestroyElement(handle);
}

// Handles are copied first: destroying an element edits the arrays that refer to it. A data array holds at most a
// stream per slot of each type, so the copy nearly always fits on the stack.
template <class E>
void DestroyArrayElements(CDmElementArrayVar<E>& array)
{
	constexpr int ON_STACK = POLYGONMESH_STREAM_ENTRIES;
	const int nCount = array.Count();
	if (nCount == 0)
		return;
	DmElementHandle_t stackCopy[ON_STACK];
	CUtlVector<DmElementHandle_t> heapCopy;
	const DmElementHandle_t* pHandles = stackCopy;
	if (nCount <= ON_STACK)
		std::copy(array.Get().Base(), array.Get().Base() + nCount, stackCopy);
	else
	{
		heapCopy = array.Get();
		pHandles = heapCopy.Base();
	}
	for (int i = 0; i < nCount; ++i)
		DestroyIfAlive(pHandles[i]);
	array.RemoveAll();
}

template <class E>
void DestroyChild(CDmElementVar<E>& child)
{
	const DmElementHandle_t handle = child.GetHandle();
	child.Set(DMELEMENT_HANDLE_INVALID);
	DestroyIfAlive(handle);
}

// A new unnamed child in the owner's file, except while a file is read: the file sets the attribute then.
template <class E>
void CreateOwnedChild(CDmElement* pOwner, CDmElementVar<E>& child)
{
	if (g_pDataModel->IsUnserializing())
		return;
	// Type and (empty) name as symbols: the data model then picks the factory without comparing type texts.
	child.Set(g_pDataModel->CreateElement(E::GetStaticTypeSymbol(), CUtlSymbolLarge(), pOwner->GetFileId(), nullptr));
}
} // namespace

void CDmePolygonMeshSubdivisiondataBinding::OnConstruction()
{
	BaseClass::OnConstruction();
	m_nTargetDataType.Init(this, "targetDataType");
	m_nTargetStreamIndex.Init(this, "targetStreamIndex");
	m_nStreamSourceType.Init(this, "streamSourceType");
}

void CDmePolygonMeshSubdivisiondataBinding::OnDestruction()
{
	BaseClass::OnDestruction();
}

void CDmePolygonMeshDataStream::OnConstruction()
{
	BaseClass::OnConstruction();
	m_StandardAttributeName.Init(this, "standardAttributeName");
	m_SemanticName.Init(this, "semanticName");
	m_nSemanticIndex.Init(this, "semanticIndex");
	m_nVertexBufferLocation.Init(this, "vertexBufferLocation");
	m_nDataStateFlags.Init(this, "dataStateFlags");
	m_SubdivisionBinding.Init(this, "subdivisionBinding", FATTRIB_MUSTCOPY);
}

void CDmePolygonMeshDataStream::OnDestruction()
{
	DestroyChild(m_SubdivisionBinding);
	BaseClass::OnDestruction();
}

void CDmePolygonMeshDataArray::OnConstruction()
{
	BaseClass::OnConstruction();
	m_nSize.Init(this, "size");
	m_Streams.Init(this, "streams", FATTRIB_MUSTCOPY);
}

void CDmePolygonMeshDataArray::OnDestruction()
{
	DestroyArrayElements(m_Streams);
	BaseClass::OnDestruction();
}

void CDmePolygonMeshSubdivisionData::OnConstruction()
{
	BaseClass::OnConstruction();
	m_SubdivisionLevels.Init(this, "subdivisionLevels");
	m_Streams.Init(this, "streams", FATTRIB_MUSTCOPY);
}

void CDmePolygonMeshSubdivisionData::OnDestruction()
{
	DestroyArrayElements(m_Streams);
	BaseClass::OnDestruction();
}

void CDmePolygonMesh::OnConstruction()
{
	BaseClass::OnConstruction();
	m_VertexEdgeIndices.Init(this, "vertexEdgeIndices");
	m_VertexDataIndices.Init(this, "vertexDataIndices");
	m_EdgeVertexIndices.Init(this, "edgeVertexIndices");
	m_EdgeOppositeIndices.Init(this, "edgeOppositeIndices");
	m_EdgeNextIndices.Init(this, "edgeNextIndices");
	m_EdgeFaceIndices.Init(this, "edgeFaceIndices");
	m_EdgeDataIndices.Init(this, "edgeDataIndices");
	m_EdgeVertexDataIndices.Init(this, "edgeVertexDataIndices");
	m_FaceEdgeIndices.Init(this, "faceEdgeIndices");
	m_FaceDataIndices.Init(this, "faceDataIndices");
	m_Materials.Init(this, "materials");
	m_VertexData.Init(this, "vertexData", FATTRIB_MUSTCOPY);
	m_FaceVertexData.Init(this, "faceVertexData", FATTRIB_MUSTCOPY);
	m_EdgeData.Init(this, "edgeData", FATTRIB_MUSTCOPY);
	m_FaceData.Init(this, "faceData", FATTRIB_MUSTCOPY);
	m_SubdivisionData.Init(this, "subdivisionData", FATTRIB_MUSTCOPY);
	CreateOwnedChild(this, m_VertexData);
	CreateOwnedChild(this, m_FaceVertexData);
	CreateOwnedChild(this, m_EdgeData);
	CreateOwnedChild(this, m_FaceData);
	CreateOwnedChild(this, m_SubdivisionData);
}

void CDmePolygonMesh::OnDestruction()
{
	DestroyChild(m_VertexData);
	DestroyChild(m_FaceVertexData);
	DestroyChild(m_EdgeData);
	DestroyChild(m_FaceData);
	DestroyChild(m_SubdivisionData);
	BaseClass::OnDestruction();
}
