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
// A member name as a template argument, so that each name is interned once: these elements are made by the
// thousand in every mesh save and load, and binding by symbol spares a look-up of the text each time.
template <size_t N>
struct MemberText_t
{
	constexpr MemberText_t(const char (&text)[N]) { std::copy_n(text, N, m_Text); }
	char m_Text[N];
};

template <MemberText_t Text>
CUtlSymbolLarge MemberName()
{
	static const CUtlSymbolLarge s_Symbol = DmInternString(Text.m_Text);
	return s_Symbol;
}

// True when the element was alive (and is now destroyed).
bool DestroyIfAlive(DmElementHandle_t handle)
{
	if (handle == DMELEMENT_HANDLE_INVALID || !g_pDataModel->GetElement(handle))
		return false;
	g_pDataModel->DestroyElement(handle);
	return true;
}

// Handles are copied first: destroying an element edits the arrays that refer to it. A data array holds at most a
// stream per slot of each type, so the copy nearly always fits on the stack. When every stream was already gone (a
// tree destroyed from its leaves), the list is left as it is, as DestroyChild leaves a gone child: the attribute goes
// with its owner right after.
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
	bool bAnyAlive = false;
	for (int i = 0; i < nCount; ++i)
		bAnyAlive = DestroyIfAlive(pHandles[i]) || bAnyAlive;
	if (bAnyAlive)
		array.RemoveAll();
}

// A child already gone (a tree destroyed from its leaves) leaves nothing to do: the attribute goes with its owner
// right after, so clearing it would only be a change of a value no one reads again.
template <class E>
void DestroyChild(CDmElementVar<E>& child)
{
	const DmElementHandle_t handle = child.GetHandle();
	if (handle == DMELEMENT_HANDLE_INVALID || !g_pDataModel->GetElement(handle))
		return;
	child.Set(DMELEMENT_HANDLE_INVALID);
	g_pDataModel->DestroyElement(handle);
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
	m_nTargetDataType.Init(this, MemberName<"targetDataType">());
	m_nTargetStreamIndex.Init(this, MemberName<"targetStreamIndex">());
	m_nStreamSourceType.Init(this, MemberName<"streamSourceType">());
}

void CDmePolygonMeshSubdivisiondataBinding::OnDestruction()
{
	BaseClass::OnDestruction();
}

void CDmePolygonMeshDataStream::OnConstruction()
{
	BaseClass::OnConstruction();
	m_StandardAttributeName.Init(this, MemberName<"standardAttributeName">());
	m_SemanticName.Init(this, MemberName<"semanticName">());
	m_nSemanticIndex.Init(this, MemberName<"semanticIndex">());
	m_nVertexBufferLocation.Init(this, MemberName<"vertexBufferLocation">());
	m_nDataStateFlags.Init(this, MemberName<"dataStateFlags">());
	m_SubdivisionBinding.Init(this, MemberName<"subdivisionBinding">(), FATTRIB_MUSTCOPY);
}

void CDmePolygonMeshDataStream::OnDestruction()
{
	DestroyChild(m_SubdivisionBinding);
	BaseClass::OnDestruction();
}

void CDmePolygonMeshDataArray::OnConstruction()
{
	BaseClass::OnConstruction();
	m_nSize.Init(this, MemberName<"size">());
	m_Streams.Init(this, MemberName<"streams">(), FATTRIB_MUSTCOPY);
}

void CDmePolygonMeshDataArray::OnDestruction()
{
	DestroyArrayElements(m_Streams);
	BaseClass::OnDestruction();
}

void CDmePolygonMeshSubdivisionData::OnConstruction()
{
	BaseClass::OnConstruction();
	m_SubdivisionLevels.Init(this, MemberName<"subdivisionLevels">());
	m_Streams.Init(this, MemberName<"streams">(), FATTRIB_MUSTCOPY);
}

void CDmePolygonMeshSubdivisionData::OnDestruction()
{
	DestroyArrayElements(m_Streams);
	BaseClass::OnDestruction();
}

void CDmePolygonMesh::OnConstruction()
{
	BaseClass::OnConstruction();
	m_VertexEdgeIndices.Init(this, MemberName<"vertexEdgeIndices">());
	m_VertexDataIndices.Init(this, MemberName<"vertexDataIndices">());
	m_EdgeVertexIndices.Init(this, MemberName<"edgeVertexIndices">());
	m_EdgeOppositeIndices.Init(this, MemberName<"edgeOppositeIndices">());
	m_EdgeNextIndices.Init(this, MemberName<"edgeNextIndices">());
	m_EdgeFaceIndices.Init(this, MemberName<"edgeFaceIndices">());
	m_EdgeDataIndices.Init(this, MemberName<"edgeDataIndices">());
	m_EdgeVertexDataIndices.Init(this, MemberName<"edgeVertexDataIndices">());
	m_FaceEdgeIndices.Init(this, MemberName<"faceEdgeIndices">());
	m_FaceDataIndices.Init(this, MemberName<"faceDataIndices">());
	m_Materials.Init(this, MemberName<"materials">());
	m_VertexData.Init(this, MemberName<"vertexData">(), FATTRIB_MUSTCOPY);
	m_FaceVertexData.Init(this, MemberName<"faceVertexData">(), FATTRIB_MUSTCOPY);
	m_EdgeData.Init(this, MemberName<"edgeData">(), FATTRIB_MUSTCOPY);
	m_FaceData.Init(this, MemberName<"faceData">(), FATTRIB_MUSTCOPY);
	m_SubdivisionData.Init(this, MemberName<"subdivisionData">(), FATTRIB_MUSTCOPY);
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
