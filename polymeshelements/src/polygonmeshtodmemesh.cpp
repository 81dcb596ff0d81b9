// Polygon meshes handed to the map builder as element meshes: one vertex index per face corner, numbered in face
// order; vertex streams become fields indexed through each corner's vertex, face-vertex streams fields with one value
// per corner; one face set per lightmap scale-bias value and material.
#include <polymeshelements/dmemeshpolygonmesh.h>

#include <datamodel/datamodel.h>
#include <meshutils/polygonmesh.h>
#include <movieobjects/dmefaceset.h>
#include <movieobjects/dmematerial.h>
#include <movieobjects/dmemesh.h>
#include <movieobjects/dmevertexdata.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
constexpr int s_ArrayTypes[POLYGONMESH_DATA_TYPE_COUNT] = {
	AT_FLOAT_ARRAY, AT_VECTOR2_ARRAY, AT_VECTOR3_ARRAY, AT_VECTOR4_ARRAY, AT_INT_ARRAY};

bool IsConvertedStream(const char* pszName)
{
	return strcasecmp(pszName, "blendweights") != 0 && strcasecmp(pszName, "blendindices") != 0;
}

// Writes every converted stream of the set as a field: value i of the field is the stream's value at
// pValueIndices[i] (or the stream's values as they are when null); the field's entries are pEntries.
void WriteFields(CDmeVertexData& state, const CPolygonMeshComponentData& data, const CUtlVector<int>* pValueIndices,
	const CUtlVector<int>& entries)
{
	const PolygonMeshStreamTable_t& table = data.GetStreamTable();
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
		{
			const PolygonMeshStreamId_t id = MakePolygonMeshStreamId(nType, nSlot);
			void* pValues = nullptr;
			int nComponents = 0;
			if (!table.GetEntry(id)->m_bInUse || !data.GetStreamData(&pValues, &nComponents, id) || !IsConvertedStream(table.GetName(id)))
				continue;
			char name[256];
			snprintf(name, sizeof(name), "%s$%i", table.GetName(id), table.GetEntry(id)->m_nSemanticIndex);
			const int nField = state.CreateField(name, s_ArrayTypes[nType]);
			if (nField < 0)
				continue;
			const int nValueSize = nComponents * 4;
			const uint8* pSource = static_cast<const uint8*>(pValues);
			CUtlVector<uint8> gathered;
			int nCount = data.GetElementCount();
			if (pValueIndices)
			{
				nCount = pValueIndices->Count();
				gathered.SetCount(nCount * nValueSize);
				for (int k = 0; k < nCount; ++k)
				{
					const int i = (*pValueIndices)[k];
					if (i >= 0 && i < data.GetElementCount())
						std::memcpy(gathered.Base() + k * nValueSize, pSource + size_t(i) * nValueSize, size_t(nValueSize));
					else
						std::memset(gathered.Base() + k * nValueSize, 0, size_t(nValueSize));
				}
				pSource = gathered.Base();
			}
			state.AddVertexData(nField, nCount);
			if (nCount > 0)
				state.SetVertexData(nField, 0, nCount, s_ArrayTypes[nType] - AT_ARRAY_OFFSET, pSource);
			if (entries.Count() > 0)
				state.SetVertexIndices(nField, 0, entries.Count(), entries.Base());
		}
	}
}

// The face data's int stream of a standard attribute, when in use.
const int* StandardFaceInts(const CPolygonMeshComponentData& faceData, int nStandard)
{
	const PolygonMeshStreamId_t id = faceData.GetStreamTable().GetStandardStream(nStandard);
	if (id == POLYGONMESH_INVALID_STREAM || GetStreamDataType(id) != POLYGONMESH_DATA_INT)
		return nullptr;
	return faceData.GetStreamValues<int>(id);
}

struct FaceEntry_t
{
	int m_nBias;
	int m_nMaterial;
	int m_nFirstVertexIndex;
	int m_nCorners;
};
} // namespace

bool ConvertPolygonMeshToDmeMesh(CDmeMesh* pDmeMesh, const CPolygonMesh* pMesh)
{
	if (!pDmeMesh || !pMesh)
		return false;
	const CHalfEdgeMesh& topology = pMesh->GetTopology();
	const CPolygonMeshComponentData& faceData = pMesh->GetFaceData();
	const int* pBias = StandardFaceInts(faceData, PMSA_LIGHTMAPSCALEBIAS);
	const int* pMaterials = StandardFaceInts(faceData, PMSA_MATERIALINDEX);

	// Corners of every face in record order: A holds the face-vertex data index, B the vertex data index.
	CUtlVector<int> cornerData;
	CUtlVector<int> vertexData;
	CUtlVector<FaceEntry_t> faces;
	const int nHalfEdges = pMesh->GetHalfEdgeCount();
	for (int f = 0; f < pMesh->GetFaceCount(); ++f)
	{
		const FaceHandle_t hFace = topology.m_Faces.HandleOfRecord(f);
		const int nData = pMesh->GetFaceDataIndex(hFace);
		const bool bHasData = nData >= 0 && nData < faceData.GetElementCount();
		FaceEntry_t face{pBias && bHasData ? pBias[nData] : 0, pMaterials && bHasData ? pMaterials[nData] : -1,
			cornerData.Count(), 0};
		const HalfEdgeHandle_t hFirst = pMesh->GetFaceFirstHalfEdge(hFace);
		HalfEdgeHandle_t h = hFirst;
		// A face loop never holds more half-edges than the mesh has; the bound only guards a broken one.
		for (int nSteps = 0; nSteps < nHalfEdges && topology.IsHalfEdgeValid(h); ++nSteps)
		{
			cornerData.AddToTail(pMesh->GetFaceVertexDataIndex(h));
			vertexData.AddToTail(pMesh->GetVertexDataIndex(pMesh->GetHalfEdgeVertex(h)));
			++face.m_nCorners;
			h = pMesh->GetHalfEdgeNext(h);
			if (h == hFirst)
				break;
		}
		faces.AddToTail(face);
	}

	CDmeVertexData* pState = pDmeMesh->FindOrCreateBaseState("bind");
	if (!pState)
		return false;
	pDmeMesh->SetCurrentBaseState("bind");
	pState->AddVertexIndices(cornerData.Count());
	CUtlVector<int> identity;
	identity.SetCount(cornerData.Count());
	for (int k = 0; k < identity.Count(); ++k)
		identity[k] = k;
	WriteFields(*pState, pMesh->GetVertexData(), nullptr, vertexData);
	WriteFields(*pState, pMesh->GetFaceVertexData(), &cornerData, identity);

	// Face sets: scale-bias values in increasing order (the range always holds 0, but only values with faces give
	// sets), materials in index order within each, faces in record order within each set.
	CUtlVector<int> order;
	for (int f = 0; f < faces.Count(); ++f)
	{
		if (faces[f].m_nMaterial >= 0 && faces[f].m_nMaterial < pMesh->GetMaterialCount())
			order.AddToTail(f);
	}
	std::stable_sort(order.begin(), order.end(), [&faces](int a, int b) {
		if (faces[a].m_nBias != faces[b].m_nBias)
			return faces[a].m_nBias < faces[b].m_nBias;
		return faces[a].m_nMaterial < faces[b].m_nMaterial;
	});
	const DmFileHandle_t hFile = pDmeMesh->GetFileId();
	for (int nStart = 0; nStart < order.Count();)
	{
		const FaceEntry_t& key = faces[order[nStart]];
		int nEnd = nStart;
		int nIndices = 0;
		while (nEnd < order.Count() && faces[order[nEnd]].m_nBias == key.m_nBias && faces[order[nEnd]].m_nMaterial == key.m_nMaterial)
			nIndices += faces[order[nEnd++]].m_nCorners + 1;

		CDmeMaterial* pMaterial = g_pDataModel->GetElement<CDmeMaterial>(g_pDataModel->CreateElement("DmeMaterial", "material", hFile));
		CDmeFaceSet* pFaceSet = g_pDataModel->GetElement<CDmeFaceSet>(g_pDataModel->CreateElement("DmeFaceSet", "faceSet", hFile));
		if (!pMaterial || !pFaceSet)
			return false;
		const char* pszMaterial = pMesh->GetMaterialName(key.m_nMaterial);
		pMaterial->SetMtlName(pszMaterial ? pszMaterial : "");
		CUtlVector<int> indices;
		indices.EnsureCapacity(nIndices);
		for (int i = nStart; i < nEnd; ++i)
		{
			const FaceEntry_t& face = faces[order[i]];
			for (int c = 0; c < face.m_nCorners; ++c)
				indices.AddToTail(face.m_nFirstVertexIndex + c);
			indices.AddToTail(-1);
		}
		pFaceSet->AddIndices(indices.Count());
		pFaceSet->SetIndices(0, indices.Count(), indices.Base());
		pFaceSet->SetValue("lightmapScaleBias", key.m_nBias);
		pFaceSet->SetMaterial(pMaterial);
		pDmeMesh->AddFaceSet(pFaceSet);
		nStart = nEnd;
	}
	return true;
}
