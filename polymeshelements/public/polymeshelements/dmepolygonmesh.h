// The element form of a polygon mesh: the half-edge records as integer arrays in record order, the values of the
// four component kinds as typed, named streams, the material names and the subdivision patches of the corners.
// A mesh node builds it just before its map file is written and reads it back just after the file is loaded, so
// this form is the whole of the mesh's stored shape.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmeclassmacros.h>

class CPolygonMesh;
class CPolygonMeshComponentData;

// How the subdivision evaluation fills one stream: the kind, and for kind 0 the subdivision stream (data type and
// slot) it reads.
class CDmePolygonMeshSubdivisiondataBinding : public CDmElement
{
	DME_ELEMENT_CLASS(CDmePolygonMeshSubdivisiondataBinding, CDmElement)

public:
	void OnConstruction() override;
	void OnDestruction() override;

	CDmVar<int> m_nTargetDataType;
	CDmVar<int> m_nTargetStreamIndex;
	CDmVar<int> m_nStreamSourceType;
};

// One named, typed stream. "data" is made by the writer with the array type of the stream's data type.
class CDmePolygonMeshDataStream : public CDmElement
{
	DME_ELEMENT_CLASS(CDmePolygonMeshDataStream, CDmElement)

public:
	void OnConstruction() override;
	void OnDestruction() override;

	CDmVar<CUtlSymbolLarge> m_StandardAttributeName;
	CDmVar<CUtlSymbolLarge> m_SemanticName;
	CDmVar<int> m_nSemanticIndex;
	CDmVar<int> m_nVertexBufferLocation;
	CDmVar<int> m_nDataStateFlags;
	CDmElementVar<CDmePolygonMeshSubdivisiondataBinding> m_SubdivisionBinding;
};

// The values of one component kind: its element count and its streams in stream-id order.
class CDmePolygonMeshDataArray : public CDmElement
{
	DME_ELEMENT_CLASS(CDmePolygonMeshDataArray, CDmElement)

public:
	void OnConstruction() override;
	void OnDestruction() override;

	// Replaces size and streams with the set's (the old stream elements are unlinked, not destroyed).
	void CopyFrom(const CPolygonMeshComponentData& data);
	// Fills an empty set: element count, then every stream that reads back (see the source for what is skipped).
	void CopyTo(CPolygonMeshComponentData& data) const;

	CDmVar<int> m_nSize;
	CDmElementArrayVar<CDmePolygonMeshDataStream> m_Streams;
};

// Subdivision levels of the corners and the patch streams: every corner of level L > 0 holds (2^(L-1) + 1)^2
// values in each stream, corners in half-edge record order.
class CDmePolygonMeshSubdivisionData : public CDmElement
{
	DME_ELEMENT_CLASS(CDmePolygonMeshSubdivisionData, CDmElement)

public:
	void OnConstruction() override;
	void OnDestruction() override;

	void CopyFrom(const CPolygonMeshComponentData& faceVertexData);
	// Into face-vertex data whose element count is already set.
	void CopyTo(CPolygonMeshComponentData& faceVertexData) const;

	CDmArrayVar<int> m_SubdivisionLevels;
	CDmElementArrayVar<CDmePolygonMeshDataStream> m_Streams;
};

class CDmePolygonMesh : public CDmElement
{
	DME_ELEMENT_CLASS(CDmePolygonMesh, CDmElement)

public:
	void OnConstruction() override;
	void OnDestruction() override;

	// Replaces the element's content with the mesh (null: nothing happens). The mesh is not changed.
	void CopyFromPolygonMesh(const CPolygonMesh* pMesh);
	// Replaces the mesh's content with the element's; an element that does not hold together leaves an empty mesh
	// (only the material names are kept). The element is not changed.
	void CopyToPolygonMesh(CPolygonMesh* pMesh) const;

	CDmArrayVar<int> m_VertexEdgeIndices;
	CDmArrayVar<int> m_VertexDataIndices;
	CDmArrayVar<int> m_EdgeVertexIndices;
	CDmArrayVar<int> m_EdgeOppositeIndices;
	CDmArrayVar<int> m_EdgeNextIndices;
	CDmArrayVar<int> m_EdgeFaceIndices;
	CDmArrayVar<int> m_EdgeDataIndices;
	CDmArrayVar<int> m_EdgeVertexDataIndices;
	CDmArrayVar<int> m_FaceEdgeIndices;
	CDmArrayVar<int> m_FaceDataIndices;
	CDmArrayVar<CUtlSymbolLarge> m_Materials;
	CDmElementVar<CDmePolygonMeshDataArray> m_VertexData;
	CDmElementVar<CDmePolygonMeshDataArray> m_FaceVertexData;
	CDmElementVar<CDmePolygonMeshDataArray> m_EdgeData;
	CDmElementVar<CDmePolygonMeshDataArray> m_FaceData;
	CDmElementVar<CDmePolygonMeshSubdivisionData> m_SubdivisionData;
};
