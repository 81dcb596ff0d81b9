// Face by face over the standard face streams: removing faces that cannot be cut into triangles, face flag bits,
// lightmap scale, removing an extra attribute stream again, and the per-face reads of the selections, the tile code
// and the map builder.
#include <mapdoclib/meshes/dravikmeshstreams.h>
#include <mapdoclib/meshes/dravikpolymesh.h>

#include <meshutils/polygonmeshedit.h>
#include <meshutils/polygonmeshtexcoordsets.h>
#include <plinth0/utlstringtoken.h>
#include <toolrenderutils/toolmaterials.h>

namespace
{
// Marks "no face read yet" in GetCommonLightmapScaleBias, so the first face's value is taken
// without a comparison.
constexpr int NO_LIGHTMAP_VALUE = 2147483647;

PolygonMeshStreamId_t FaceIntStream(const CPolygonMesh& mesh, int nStandardAttribute)
{
	// The type is checked because callers read and write the values as int. A missing stream and
	// one of another type both come out as the invalid id, so callers test for one thing only.
	const PolygonMeshStreamId_t id = mesh.m_FaceData.GetStreamTable().GetStandardStream(nStandardAttribute);
	return GetStreamDataType(id) == POLYGONMESH_DATA_INT ? id : POLYGONMESH_INVALID_STREAM;
}

// The face's value of an int face stream; the fallback when the face or the stream does not resolve.
int ReadFaceInt(const CPolygonMesh& mesh, const FaceHandle_t& hFace, int nStandardAttribute, int nFallback)
{
	const int* pValues = mesh.m_FaceData.GetStreamValues<int>(FaceIntStream(mesh, nStandardAttribute));
	const int nData = mesh.GetFaceDataIndex(hFace);
	return pValues && nData >= 0 ? pValues[nData] : nFallback;
}

// The numbering must match the array order in CDravikPolyMesh::AddExtraAttributeStream, since a
// row's stream is looked up and removed in the array it was added to. An unknown kind gives null,
// which callers treat as no stream.
CPolygonMeshComponentData* GetComponentData(CPolygonMesh& mesh, int nKind)
{
	switch (nKind)
	{
	case 0:
		return &mesh.m_VertexData;
	case 1:
		return &mesh.m_FaceVertexData;
	case 2:
		return &mesh.m_EdgeData;
	case 3:
		return &mesh.m_FaceData;
	default:
		return nullptr;
	}
}

// Opens an int face stream for writing; null when it is missing, not an int stream or already open.
int* BeginFaceIntWrite(CPolygonMesh& mesh, PolygonMeshStreamId_t id)
{
	void* pValues = nullptr;
	// Each successful open has to be paired with EndStreamWrite on the same id. Callers that get
	// null return without closing, as nothing was opened for them.
	if (id == POLYGONMESH_INVALID_STREAM || !mesh.BeginStreamWrite(mesh.m_FaceData, id, &pValues))
		return nullptr;
	return static_cast<int*>(pValues);
}
} // namespace

// ---- Editing operations ----

void RemoveBadFaces(CDravikPolyMesh& mesh)
{
	// The test reads positions only: a refresh a build left for later stays so unless a face goes.
	CPolygonMeshScopedEdit edit(&mesh, "RemoveBadFaces", false, true, true);
	for (FaceHandle_t hFace = mesh.GetFirstFace(); mesh.m_Topology.IsFaceHandleValid(hFace);)
	{
		// The next face is found from the table index, which stays meaningful after the removal.
		const FaceHandle_t hCurrent = hFace;
		if (!CanTriangulateFace(mesh, hCurrent))
		{
			// What the build left for later is made while the mesh still has the shape the build
			// gave it, so this has to come before the removal.
			mesh.RunDeferredRefresh();
			mesh.RemoveFace(hCurrent, true);
		}
		hFace = mesh.GetNextFace(hCurrent);
	}
}

// Sets or clears the given bits and keeps the others: flags 5 with bits 2 set become 7, and with
// bits 4 cleared become 1. A face listed twice ends up the same as one listed once, and handles
// without a record are skipped.
void SetFaceFlags(CDravikPolyMesh& mesh, const FaceHandle_t* pFaces, int nCount, int nBits, bool bSet)
{
	// Tested before the edit opens, so an empty call does not start one.
	if (nCount <= 0 || !pFaces)
		return;
	CPolygonMeshScopedEdit edit(&mesh, "SetFaceFlags");
	const PolygonMeshStreamId_t id = FaceIntStream(mesh, PMSA_FLAGS);
	int* pFlags = BeginFaceIntWrite(mesh, id);
	if (!pFlags)
		return;
	for (int i = 0; i < nCount; ++i)
	{
		const int nData = mesh.GetFaceDataIndex(pFaces[i]);
		if (nData < 0)
			continue;
		pFlags[nData] = bSet ? (pFlags[nData] | nBits) : (pFlags[nData] & ~nBits);
	}
	mesh.MarkFacesChanged(pFaces, nCount, DRAVIK_FACE_CHANGE_FLAGS);
	mesh.EndStreamWrite(mesh.m_FaceData, id);
}

void SetFlagsOnAllFaces(CDravikPolyMesh& mesh, int nBits, bool bSet)
{
	CPolygonMeshScopedEdit edit(&mesh, "SetFlagsOnAllFaces");
	const PolygonMeshStreamId_t id = FaceIntStream(mesh, PMSA_FLAGS);
	int* pFlags = BeginFaceIntWrite(mesh, id);
	if (!pFlags)
		return;
	// Goes by record rather than by face, so no handle has to be resolved for each value.
	const int nRecords = mesh.m_FaceData.GetElementCount();
	// A plain pass over the dense array, which the compiler turns into wide integer operations.
	if (bSet)
	{
		for (int i = 0; i < nRecords; ++i)
			pFlags[i] |= nBits;
	}
	else
	{
		for (int i = 0; i < nRecords; ++i)
			pFlags[i] &= ~nBits;
	}
	mesh.EndStreamWrite(mesh.m_FaceData, id);
}

// Overwrites the value outright, with no range check on nValue. Faces without a record are
// skipped.
void SetLightmapScaleBias(CDravikPolyMesh& mesh, const PolygonMeshHandleList_t& faces, int nValue)
{
	CPolygonMeshScopedEdit edit(&mesh, "SetLightmapScaleBias");
	const PolygonMeshStreamId_t id = FaceIntStream(mesh, PMSA_LIGHTMAPSCALEBIAS);
	int* pValues = BeginFaceIntWrite(mesh, id);
	if (!pValues)
		return;
	for (const FaceHandle_t& hFace : faces)
	{
		const int nData = mesh.GetFaceDataIndex(hFace);
		if (nData >= 0)
			pValues[nData] = nValue;
	}
	mesh.EndStreamWrite(mesh.m_FaceData, id);
}

void RemoveExtraAttributeStream(CDravikPolyMesh& mesh, int nRow)
{
	CPolygonMeshScopedEdit edit(&mesh, "RemoveExtraAttributeStream");
	const DravikExtraAttribute_t* pRow = GetDravikExtraAttribute(nRow);
	CPolygonMeshComponentData* pData = pRow ? GetComponentData(mesh, pRow->m_nComponentKind) : nullptr;
	if (!pData)
		return;
	const PolygonMeshStreamId_t id = FindDataStream(*pData, pRow->m_pszName, pRow->m_nSemanticIndex);
	if (id == POLYGONMESH_INVALID_STREAM)
		return;
	RemoveDataStream(*pData, id);
	if (pData->IsFaceVertexData())
	{
		// The companion is looked up by name and semantic index, not through the binding kept in
		// the attribute's own table entry, so it can still be found after that stream has been
		// removed.
		const PolygonMeshStreamId_t subdivisionId =
		    FindSubdivisionStream(*pData, pRow->m_pszName, pRow->m_nSemanticIndex);
		if (subdivisionId != POLYGONMESH_INVALID_STREAM)
			RemoveSubdivisionStream(*pData, subdivisionId);
	}
}

void CDravikPolyMesh::RemovePerVertexLighting()
{
	RemoveExtraAttributeStream(*this, DRAVIK_EXTRA_ATTRIBUTE_PER_VERTEX_LIGHTING);
}

// ---- Queries ----

int CDravikPolyMesh::GetFaceFlags(const FaceHandle_t& hFace) const
{
	return ReadFaceInt(*this, hFace, PMSA_FLAGS, 0);
}

// Gives -1 for an index outside the material list as well as for a missing face or stream: with
// three materials a stored 3 reads as -1. Code that needs the stored number goes to ReadFaceInt
// instead.
int CDravikPolyMesh::GetFaceMaterialIndex(const FaceHandle_t& hFace) const
{
	const int nIndex = ReadFaceInt(*this, hFace, PMSA_MATERIALINDEX, -1);
	return nIndex >= 0 && nIndex < GetMaterialCount() ? nIndex : -1;
}

const char* CDravikPolyMesh::GetFaceMaterialName(const FaceHandle_t& hFace) const
{
	return GetMaterialName(GetFaceMaterialIndex(hFace));
}

CMaterialHandle CDravikPolyMesh::GetFaceMaterial(const FaceHandle_t& hFace) const
{
	// The index is tested again against the handle list because that is the array read here. A
	// face without a usable material gets an empty handle.
	const int nIndex = GetFaceMaterialIndex(hFace);
	return nIndex >= 0 && nIndex < m_MaterialHandles.Count() ? m_MaterialHandles[nIndex] : CMaterialHandle();
}

void CDravikPolyMesh::GetFaceTextureParameters(const FaceHandle_t& hFace, int nSet, Vector4D* pAxisU, Vector4D* pAxisV,
                                               Vector2D* pScale) const
{
	// A postponed fit would still change the axes, so it is made before they are read.
	MakeDeferredTextureAxisFit();
	const int nData = GetFaceDataIndex(hFace);
	// Outputs are left untouched when the set or the face does not resolve, so callers should give
	// them starting values. Each pointer may be null, and each value is written only if its own
	// stream exists.
	if (!HasTexcoordSet(nSet) || nData < 0)
		return;
	const TexcoordSetAttributes_t& attributes = GetTexcoordSetAttributes(nSet);
	const PolygonMeshStreamTable_t& table = m_FaceData.GetStreamTable();
	const Vector4D* pU = m_FaceData.GetStreamValues<Vector4D>(table.GetStandardStream(attributes.m_nFirstAxis));
	const Vector4D* pV = m_FaceData.GetStreamValues<Vector4D>(table.GetStandardStream(attributes.m_nSecondAxis));
	const Vector2D* pS = m_FaceData.GetStreamValues<Vector2D>(table.GetStandardStream(attributes.m_nScale));
	if (pAxisU && pU)
		*pAxisU = pU[nData];
	if (pAxisV && pV)
		*pAxisV = pV[nData];
	if (pScale && pS)
		*pScale = pS[nData];
}

// Adds to the list without clearing it, so results of several calls can be gathered. The stored
// index is compared unchecked: asking for -1 also returns every face when the mesh has no material
// index stream.
void CDravikPolyMesh::GetFacesWithMaterial(int nMaterial, PolygonMeshHandleList_t& out) const
{
	for (FaceHandle_t hFace = GetFirstFace(); m_Topology.IsFaceHandleValid(hFace); hFace = GetNextFace(hFace))
	{
		if (ReadFaceInt(*this, hFace, PMSA_MATERIALINDEX, -1) == nMaterial)
			out.AddToTail(hFace);
	}
}

// Clears the list first, then takes faces that have at least one of the bits: bits 6 match a face
// whose flags are 2. Zero bits match nothing. The result follows the order of the records, not of
// the face walk.
void CDravikPolyMesh::GetFacesWithFlags(int nBits, PolygonMeshHandleList_t& out) const
{
	out.RemoveAll();
	const int* pFlags = m_FaceData.GetStreamValues<int>(FaceIntStream(*this, PMSA_FLAGS));
	if (!pFlags)
		return;
	for (int i = 0; i < m_FaceData.GetElementCount(); ++i)
	{
		if (pFlags[i] & nBits)
			out.AddToTail(m_FaceData.m_Owners[i]);
	}
}

// With bContinue the value from an earlier call is kept and compared too, so one answer can span
// several lists or meshes. Values 2, 2, 5 return false with nValue left at 2. An empty list
// returns true, and in a fresh call nValue then stays at the marker.
bool CDravikPolyMesh::GetCommonLightmapScaleBias(const PolygonMeshHandleList_t& faces, int& nValue,
                                                 bool bContinue) const
{
	if (!bContinue)
		nValue = NO_LIGHTMAP_VALUE;
	for (const FaceHandle_t& hFace : faces)
	{
		// A face whose value cannot be read counts as 0, so it can disagree with the others.
		const int nFaceValue = ReadFaceInt(*this, hFace, PMSA_LIGHTMAPSCALEBIAS, 0);
		if (nValue != NO_LIGHTMAP_VALUE && nValue != nFaceValue)
			return false;
		nValue = nFaceValue;
	}
	return true;
}

void CDravikPolyMesh::SplitFacesByTileBase(PolygonMeshHandleList_t& tileBase, PolygonMeshHandleList_t& others) const
{
	tileBase.RemoveAll();
	others.RemoveAll();
	const CUtlStringToken attribute("tools.tilebase");
	for (FaceHandle_t hFace = GetFirstFace(); m_Topology.IsFaceHandleValid(hFace); hFace = GetNextFace(hFace))
	{
		const int nMaterial = GetFaceMaterialIndex(hFace);
		// A face without a usable material handle goes to the others, so the two lists together
		// cover every face walked.
		const bool bTileBase = nMaterial >= 0 && nMaterial < m_MaterialHandles.Count() &&
		                       GetMaterialIntAttribute(m_MaterialHandles[nMaterial], attribute, 0) != 0;
		(bTileBase ? tileBase : others).AddToTail(hFace);
	}
}

// One shared bit is enough to exclude: flags 6 fail against mask 4. Without a flags stream the
// flags read as 0 and the mask excludes nothing, whereas the edge and vertex tests return false in
// that case.
bool CDravikPolyMesh::IsFaceIncluded(const FaceHandle_t& hFace, int nExcludeMask, bool bCheckMaterial) const
{
	if (!m_Topology.IsFaceHandleValid(hFace) || (GetFaceFlags(hFace) & nExcludeMask))
		return false;
	return !bCheckMaterial || IsMaterialIncluded(ReadFaceInt(*this, hFace, PMSA_MATERIALINDEX, -1));
}

bool CDravikPolyMesh::IsEdgeIncluded(const HalfEdgeHandle_t& hHalfEdge, int nExcludeMask) const
{
	if (!m_Topology.IsHalfEdgeValid(hHalfEdge) || FaceIntStream(*this, PMSA_FLAGS) == POLYGONMESH_INVALID_STREAM)
		return false;
	FaceHandle_t hFirst, hSecond;
	GetEdgeFaces(hHalfEdge, &hFirst, &hSecond);
	// One included face is enough. A side without a valid face fails the handle test in
	// IsFaceIncluded, so on an open edge the other side decides.
	return IsFaceIncluded(hFirst, nExcludeMask, true) || IsFaceIncluded(hSecond, nExcludeMask, true);
}

bool CDravikPolyMesh::IsVertexIncluded(const VertexHandle_t& hVertex, int nExcludeMask) const
{
	// A vertex with no half-edge belongs to no face and is turned away before its faces are
	// gathered.
	if (!m_Topology.IsVertexValid(hVertex) || FaceIntStream(*this, PMSA_FLAGS) == POLYGONMESH_INVALID_STREAM ||
	    !m_Topology.IsHalfEdgeValid(m_Topology.GetVertexHalfEdge(hVertex)))
		return false;
	PolygonMeshHandleList_t faces;
	m_Topology.GetVertexFaces(hVertex, faces);
	for (const FaceHandle_t& hFace : faces)
	{
		if (IsFaceIncluded(hFace, nExcludeMask, true))
			return true;
	}
	return false;
}

bool CDravikPolyMesh::HasMaterialHandle(const CMaterialHandle& hMaterial) const
{
	// An empty handle is never reported as present, even if the list itself holds empty entries.
	if (hMaterial.IsEmpty())
		return false;
	for (const CMaterialHandle& h : m_MaterialHandles)
	{
		if (h == hMaterial)
			return true;
	}
	return false;
}

PolygonMeshStreamId_t CDravikPolyMesh::FindExtraAttributeStream(int nRow) const
{
	const DravikExtraAttribute_t* pRow = GetDravikExtraAttribute(nRow);
	// The cast is there because GetComponentData takes a mutable mesh; here the array is only
	// searched. An unknown row or component kind ends as the invalid id.
	CPolygonMeshComponentData* pData =
	    pRow ? GetComponentData(const_cast<CDravikPolyMesh&>(*this), pRow->m_nComponentKind) : nullptr;
	return pData ? FindDataStream(*pData, pRow->m_pszName, pRow->m_nSemanticIndex) : POLYGONMESH_INVALID_STREAM;
}
