// Element meshes of older map files rebuilt as polygon meshes: every position value becomes a vertex, every vertex
// index of the element mesh a face-vertex data element, every face of every face set a face.
#include <polymeshelements/dmemeshpolygonmesh.h>

#include <datamodel/dmarrayattributeop.h>
#include <keyvalues3/resourcename.h>
#include <meshutils/polygonmesh.h>
#include <movieobjects/dmeelementcast.h>
#include <movieobjects/dmefaceset.h>
#include <movieobjects/dmematerial.h>
#include <movieobjects/dmemesh.h>
#include <movieobjects/dmevertexdata.h>
#include <plinth0/color.h>
#include <plinth0/logging.h>
#include <plinth0/utlstring.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// A face whose corners name vertex indices the state does not have: never handed to the mesh.
constexpr int FACE_RESULT_BAD_CORNER = 7;

const char* FaceResultText(int nCode)
{
	// This code is given out by the conversion below, not by the mesh, so its text has to come
	// from here as well. Other codes, including the 6 used for a face without a result, go to the
	// mesh's own table.
	if (nCode == FACE_RESULT_BAD_CORNER)
		return "Face used a vertex index outside the element mesh's vertex indices.";
	return CPolygonMesh::GetAddFaceResultString(nCode);
}

// Fields that carry a standard attribute, by base name (any case) and semantic index.
struct FieldStandard_t
{
	// A row maps a range of semantic indices to consecutive standard attributes, starting with
	// m_nFirstAttribute for m_nFirstIndex.
	const char* m_pszBaseName;
	int m_nFirstIndex;
	int m_nLastIndex;
	int m_nFirstAttribute;
};
// The two texcoord rows cover one index each, and both spellings of the blend weight name lead to
// the same attributes.
constexpr FieldStandard_t s_FieldStandards[] = {
	{"position", 0, 0, PMSA_POSITION},
	{"normal", 0, 0, PMSA_NORMAL},
	{"texcoord", 0, 0, PMSA_TEXCOORD},
	{"texcoord", 1, 1, PMSA_TEXCOORD1},
	{"tangent", 0, 0, PMSA_TANGENT},
	{"blendweight", 0, 3, PMSA_BLENDWEIGHT0},
	{"blendweights", 0, 3, PMSA_BLENDWEIGHT0},
	{"blendindices", 0, 3, PMSA_BLENDINDEX0},
};

int FindFieldStandard(const char* pszBaseName, int nSemanticIndex)
{
	for (const FieldStandard_t& row : s_FieldStandards)
	{
		// "blendweight" with index 2 gives PMSA_BLENDWEIGHT0 + 2, which relies on the four
		// attributes being numbered in sequence. "texcoord" with index 2 matches no row and gives
		// -1.
		if (nSemanticIndex >= row.m_nFirstIndex && nSemanticIndex <= row.m_nLastIndex && !strcasecmp(pszBaseName, row.m_pszBaseName))
			return row.m_nFirstAttribute + nSemanticIndex - row.m_nFirstIndex;
	}
	return -1;
}

// The stream data type of a field's value array: vector3, vector4, vector2, float, int, and color (as a 4-vector).
int StreamTypeOfValues(int nArrayType)
{
	// Fields of other types get no stream at all. Colors and 4-vectors share one stream type,
	// which is why that type is filled in two passes later.
	switch (nArrayType)
	{
	case AT_VECTOR3_ARRAY: return POLYGONMESH_DATA_VEC3;
	case AT_VECTOR4_ARRAY: return POLYGONMESH_DATA_VEC4;
	case AT_VECTOR2_ARRAY: return POLYGONMESH_DATA_VEC2;
	case AT_FLOAT_ARRAY: return POLYGONMESH_DATA_FLOAT;
	case AT_INT_ARRAY: return POLYGONMESH_DATA_INT;
	case AT_COLOR_ARRAY: return POLYGONMESH_DATA_VEC4;
	default: return -1;
	}
}

// Base name and semantic index of a field, through its "vertexFormat" entry.
void GetFieldSemantics(const CDmeVertexDataBase& state, int nField, CUtlString& baseName, int& nSemanticIndex)
{
	// FieldName counts fields while GetFieldName counts format entries, so the entry has to be
	// found by comparing names, in any case.
	const char* pszField = state.FieldName(nField);
	for (int i = 0; i < state.FormatCount(); ++i)
	{
		const char* pszFormat = state.GetFieldName(i);
		if (pszFormat && !strcasecmp(pszFormat, pszField))
		{
			char buffer[256];
			state.GetSemanticName(i, buffer, sizeof(buffer));
			baseName = buffer;
			nSemanticIndex = state.GetSemanticIndex(i);
			return;
		}
	}
	// Without a format entry the name is cut at the dollar sign and the index is 0, whatever
	// number follows: "paint$1" gives "paint" and 0.
	const char* pszDollar = std::strchr(pszField, '$');
	baseName.Set(pszField, pszDollar ? static_cast<int>(pszDollar - pszField) : static_cast<int>(std::strlen(pszField)));
	nSemanticIndex = 0;
}

const CUtlVector<int>* GetIndexArray(const CDmeVertexDataBase& state, int nField)
{
	CDmAttribute* pIndices = state.GetIndexAttribute(nField);
	if (!pIndices || pIndices->GetType() != AT_INT_ARRAY)
		return nullptr;
	// The pointer refers to the attribute's own array and is not owned.
	return &CDmArrayRef<int>(pIndices).Get();
}

// One pass of step 5: every face-vertex stream of the type whose field holds values of nArrayType.
template <class T, class Convert>
void FillCornerStreams(CPolygonMeshComponentData& corners, const CDmeVertexDataBase& state, int nStreamType, int nArrayType,
	const Convert& convert)
{
	// Works from the stream back to its field by name. T is the type stored in the field, and the
	// stream's type is whatever convert returns, so Color values can fill a Vector4D stream.
	const int nVertexIndices = state.VertexCount();
	const PolygonMeshStreamTable_t& table = corners.GetStreamTable();
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
	{
		const PolygonMeshStreamId_t id = MakePolygonMeshStreamId(nStreamType, nSlot);
		if (!table.GetEntry(id)->m_bInUse || !corners.IsStreamUsed(id))
			continue;
		const char* pszName = table.GetName(id);
		const int nSemanticIndex = table.GetEntry(id)->m_nSemanticIndex;
		char fieldName[64];
		// Stream "normal" with index 0 looks for "normal$0" first and then for plain "normal". A
		// higher index has no such second chance.
		snprintf(fieldName, sizeof(fieldName), "%s$%i", pszName, nSemanticIndex);
		int nField = state.FindFieldIndex(fieldName);
		if (nField < 0 && nSemanticIndex == 0)
			nField = state.FindFieldIndex(pszName);
		if (nField < 0)
			continue;
		CDmAttribute* pValues = state.GetValueAttribute(nField);
		const CUtlVector<int>* pIndices = GetIndexArray(state, nField);
		// The type test keeps the two passes over 4-vector streams apart: a color field is left
		// alone by the Vector4D pass and the other way round. The index array must have one entry
		// per vertex index, because the loop below reads that many.
		if (!pValues || pValues->GetType() != nArrayType || !pIndices || pIndices->Count() != nVertexIndices)
			continue;
		const CUtlVector<T>& values = CDmArrayRef<T>(pValues).Get();
		// An empty array has no value 0 to fall back on.
		if (values.Count() == 0)
			continue;
		auto* pTarget = corners.GetStreamValues<decltype(convert(values[0]))>(id);
		if (!pTarget)
			continue;
		for (int j = 0; j < nVertexIndices; ++j)
		{
			const int nValue = (*pIndices)[j];
			// An index outside the values takes value 0: with three values, both 5 and -1 read
			// values[0].
			pTarget[j] = convert(values[nValue >= 0 && nValue < values.Count() ? nValue : 0]);
		}
		// Called once per stream after its values are written, with the stream's own state flags.
		corners.BumpChangeCounters(table.GetEntry(id)->m_nDataStateFlags);
	}
}

void FlipTexcoord(CPolygonMeshComponentData& corners, const CDmeVertexDataBase& state, const char* pszField)
{
	const int nField = state.FindFieldIndex(pszField);
	if (nField < 0)
		return;
	CUtlString baseName;
	int nSemanticIndex = 0;
	GetFieldSemantics(state, nField, baseName, nSemanticIndex);
	// The stream is looked up by the same name and index under which the layout step registered
	// the field.
	const PolygonMeshStreamId_t id = corners.FindStream(baseName.Get(), nSemanticIndex);
	Vector2D* pValues = id != POLYGONMESH_INVALID_STREAM ? corners.GetStreamValues<Vector2D>(id) : nullptr;
	if (!pValues)
		return;
	// Changes the stream in place, 0.25 becoming 0.75, so a second call on the same stream would
	// undo the first.
	for (int i = 0; i < corners.GetElementCount(); ++i)
		pValues[i].y = 1.0f - pValues[i].y;
	corners.BumpChangeCounters(corners.GetStreamInfo(id).m_nDataStateFlags);
}

struct CollectedFace_t
{
	// An index into the material list, which face sets of equal material name share.
	int m_nMaterial;
	int m_nFirst; // first entry in the flat corner lists
	int m_nCount;
	int m_nFaceSet;
	// Where the face begins in the index list of its face set; reported for faces that could not
	// be added.
	int m_nStartOffset;
	bool m_bBadCorner;
};
} // namespace

// Converts the state named "bind". False can mean that there is no such state, but also that some
// faces were left out of a mesh that was otherwise built.
bool ConvertDmeMeshToPolygonMesh(CPolygonMesh* pMesh, CDmeMesh* pDmeMesh, bool bKeepVCoordinates, bool bReportFailures)
{
	if (!pMesh || !pDmeMesh)
		return false;
	CDmeVertexData* pBind = pDmeMesh->FindBaseState("bind");
	if (!pBind)
		return false;
	pBind->FieldCount(); // brings the field table and the vertex index count up to date
	return ConvertDmeMeshStateToPolygonMesh(pMesh, pDmeMesh, pBind, bKeepVCoordinates, bReportFailures, nullptr);
}

// Collects layouts, values and faces first and hands them to the mesh in one call. The result is
// true when all collected faces were added, which includes a mesh with none. Faces of fewer than
// three corners are not collected and do not affect it.
bool ConvertDmeMeshStateToPolygonMesh(CPolygonMesh* pMesh, CDmeMesh* pDmeMesh, CDmeVertexDataBase* pState,
	bool bKeepVCoordinates, bool bReportFailures, DmeMeshFailedFaces_t* pFailedFaces)
{
	if (!pMesh || !pDmeMesh || !pState)
		return false;
	const CDmeVertexDataBase& state = *pState;
	const int nVertexIndices = state.VertexCount();

	// 1-2. Stream layouts: the position field gives the one vertex stream, every other field a face-vertex stream.
	const int nPositionField = state.GetStandardFieldIndex(VERTEX_FIELD_POSITION);
	PolygonMeshStreamTable_t vertexTable;
	PolygonMeshStreamTable_t cornerTable;
	// Without a position field there are no vertices, and the corners collected below all get
	// vertex -1.
	if (nPositionField >= 0)
	{
		CUtlString baseName;
		int nSemanticIndex = 0;
		GetFieldSemantics(state, nPositionField, baseName, nSemanticIndex);
		vertexTable.AddStream(POLYGONMESH_DATA_VEC3, baseName.Get(), nSemanticIndex, 0,
			GetPolygonMeshStandardAttribute(PMSA_POSITION)->m_nDataStateFlags, nullptr, PMSA_POSITION);
	}
	// With this flag set, fields that match no standard attribute are dropped; by default they are
	// kept as streams without state flags.
	const bool bIgnoreInvalid = state.GetValue<bool>("__ignoreInvalidAttributes", false);
	for (int nField = 0; nField < state.FieldCount(); ++nField)
	{
		if (nField == nPositionField)
			continue;
		const CDmAttribute* pValues = state.GetValueAttribute(nField);
		const int nType = pValues ? StreamTypeOfValues(pValues->GetType()) : -1;
		// A missing value attribute has type -1, so the first test also protects the pointer used
		// by the second.
		if (nType < 0 || pValues->GetArrayCount() < 1)
			continue;
		CUtlString baseName;
		int nSemanticIndex = 0;
		GetFieldSemantics(state, nField, baseName, nSemanticIndex);
		const int nStandard = FindFieldStandard(baseName.Get(), nSemanticIndex);
		if (nStandard < 0 && bIgnoreInvalid)
			continue;
		const int nFlags = nStandard >= 0 ? GetPolygonMeshStandardAttribute(nStandard)->m_nDataStateFlags : 0;
		cornerTable.AddStream(nType, baseName.Get(), nSemanticIndex, 0, nFlags, nullptr, nStandard);
	}

	// 3. One vertex per position value.
	CPolygonMeshComponentData vertexData;
	vertexData.InitFromLayout(vertexTable);
	if (nPositionField >= 0)
	{
		const CUtlVector<Vector>& positions = CDmArrayRef<Vector>(state.GetValueAttribute(nPositionField)).Get();
		// The count is set before the stream pointer is fetched, so that the pointer refers to
		// storage of the final size.
		vertexData.SetRecordCount(positions.Count());
		const PolygonMeshStreamId_t id = vertexTable.GetStandardStream(PMSA_POSITION);
		if (Vector* pTarget = vertexData.GetStreamValues<Vector>(id))
		{
			for (int i = 0; i < positions.Count(); ++i)
				pTarget[i] = positions[i];
			vertexData.BumpChangeCounters(vertexData.GetStreamInfo(id).m_nDataStateFlags);
		}
	}

	// 4-6. One face-vertex data element per vertex index, filled type by type.
	CPolygonMeshComponentData cornerData(ComponentHandleWithListPointer_t{}, true);
	cornerData.InitFaceVertexDataFromLayout(cornerTable, PolygonMeshStreamTable_t());
	// The element number equals the vertex index of the element mesh, so a corner's index can be
	// used directly as its data index.
	cornerData.SetRecordCount(nVertexIndices);
	const auto same = [](const auto& v) { return v; };
	FillCornerStreams<float>(cornerData, state, POLYGONMESH_DATA_FLOAT, AT_FLOAT_ARRAY, same);
	FillCornerStreams<Vector2D>(cornerData, state, POLYGONMESH_DATA_VEC2, AT_VECTOR2_ARRAY, same);
	FillCornerStreams<Vector>(cornerData, state, POLYGONMESH_DATA_VEC3, AT_VECTOR3_ARRAY, same);
	FillCornerStreams<Vector4D>(cornerData, state, POLYGONMESH_DATA_VEC4, AT_VECTOR4_ARRAY, same);
	FillCornerStreams<int>(cornerData, state, POLYGONMESH_DATA_INT, AT_INT_ARRAY, same);
	// Second pass over the 4-vector streams, for fields stored as colors: bytes become 0 to 1, so
	// 51 gives 0.2.
	FillCornerStreams<Color>(cornerData, state, POLYGONMESH_DATA_VEC4, AT_COLOR_ARRAY, [](const Color& c) {
		return Vector4D(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
	});
	// Must come after the fill passes, since it changes the values they wrote.
	if (!bKeepVCoordinates && state.GetFlipVCoordinates())
	{
		FlipTexcoord(cornerData, state, "texcoord$0");
		FlipTexcoord(cornerData, state, "texcoord$1");
	}

	// 7-8. Faces of three or more indices, face set by face set.
	const CUtlVector<int>* pPositionIndices = nPositionField >= 0 ? GetIndexArray(state, nPositionField) : nullptr;
	CUtlVector<CUtlString> materials;
	CUtlVector<CollectedFace_t> faces;
	CUtlVector<int> vertexIndices;
	CUtlVector<int> cornerIndices;
	const uint64 nMaterialType = ResourceTypeCodeFromExtension("zmat");
	for (int nSet = 0; nSet < pDmeMesh->FaceSetCount(); ++nSet)
	{
		const CDmeFaceSet* pFaceSet = pDmeMesh->GetFaceSet(nSet);
		if (!pFaceSet)
			continue;
		// Face sets whose material is missing or of another element type keep this name.
		CUtlString material("materials/error.zmat");
		if (const CDmeMaterial* pMaterial = DmeCast<CDmeMaterial>(pFaceSet->GetMaterial()))
			FixupResourceNameForTypeTo(pMaterial->GetMaterialName(), nMaterialType, material);
		// Equal names share one index, in order of first use. The comparison is case-sensitive and
		// made on the adjusted name.
		int nMaterial = -1;
		for (int i = 0; i < materials.Count() && nMaterial < 0; ++i)
		{
			if (!std::strcmp(materials[i].Get(), material.Get()))
				nMaterial = i;
		}
		if (nMaterial < 0)
			nMaterial = materials.AddToTail(material);

		const CUtlVector<int>& indices = pFaceSet->GetIndices();
		for (int s = 0; s < indices.Count();)
		{
			// A face runs up to the next -1 or the end of the list, so the last one needs no
			// terminator. In 0 1 2 -1 3 4 -1 5 6 7 the runs start at 0, 4 and 7, and the middle
			// one is too short to be collected.
			int nEnd = s;
			while (nEnd < indices.Count() && indices[nEnd] != -1)
				++nEnd;
			if (nEnd - s >= 3)
			{
				// Taken before the corners are appended, so m_nFirst is the position of the face's
				// first corner in both lists.
				CollectedFace_t face{nMaterial, vertexIndices.Count(), nEnd - s, nSet, s, false};
				for (int j = s; j < nEnd; ++j)
				{
					const int k = indices[j];
					face.m_bBadCorner = face.m_bBadCorner || k < 0 || k >= nVertexIndices;
					const bool bInside = k >= 0 && k < nVertexIndices;
					// Both lists get an entry even for a bad corner, which keeps them parallel. A
					// valid corner without a position index gets vertex -1 but does not mark the
					// face as bad; the mesh decides about it.
					vertexIndices.AddToTail(bInside && pPositionIndices && k < pPositionIndices->Count() ? (*pPositionIndices)[k] : -1);
					cornerIndices.AddToTail(bInside ? k : -1);
				}
				faces.AddToTail(face);
			}
			s = nEnd + 1;
		}
	}

	// 9-10. The faces whose corners all name real vertex indices go to the mesh.
	CUtlVector<int> built; // collected face of each face handed over
	CUtlVector<int> counts;
	CUtlVector<int> buildVertices;
	CUtlVector<int> buildCorners;
	CUtlVector<int> faceMaterials;
	for (int f = 0; f < faces.Count(); ++f)
	{
		const CollectedFace_t& face = faces[f];
		if (face.m_bBadCorner)
			continue;
		// Remembers which collected face each handed-over face came from, because skipping bad
		// ones shifts the numbers.
		built.AddToTail(f);
		counts.AddToTail(face.m_nCount);
		faceMaterials.AddToTail(face.m_nMaterial);
		for (int j = 0; j < face.m_nCount; ++j)
		{
			buildVertices.AddToTail(vertexIndices[face.m_nFirst + j]);
			buildCorners.AddToTail(cornerIndices[face.m_nFirst + j]);
		}
	}
	CPolygonMeshComponentData faceData;
	faceData.InitFromLayout(PolygonMeshStreamTable_t());
	// The face data has one element per handed-over face, not per collected face, and carries just
	// the material index.
	const PolygonMeshStreamId_t materialStream = faceData.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX);
	faceData.SetRecordCount(built.Count());
	if (int* pMaterials = faceData.GetStreamValues<int>(materialStream))
	{
		for (int i = 0; i < built.Count(); ++i)
			pMaterials[i] = faceMaterials[i];
	}
	// These pointers refer to the strings in materials, which must not change before the call
	// below.
	CUtlVector<const char*> materialNames;
	for (const CUtlString& name : materials)
		materialNames.AddToTail(name.Get());
	CUtlVector<AddFaceResult_t> buildResults;
	// The flat corner lists are divided by counts: with counts 3 and 4, the second face uses
	// entries 3 to 6.
	pMesh->BuildFromFaceArrays(vertexData, counts.Base(), counts.Count(), buildVertices.Base(), buildCorners.Base(), cornerData,
		faceData, materialNames.Base(), materialNames.Count(), &buildResults);

	CUtlVector<AddFaceResult_t> results;
	results.SetCount(faces.Count());
	// Faces that were held back keep this code; the loop below overwrites it for the others.
	for (int f = 0; f < faces.Count(); ++f)
		results[f].m_nCode = FACE_RESULT_BAD_CORNER;
	// If face 1 of three was bad, built is {0, 2}, and the mesh's result 1 belongs to collected
	// face 2. A face for which the mesh returned no result is marked as failed.
	for (int i = 0; i < built.Count(); ++i)
	{
		if (i < buildResults.Count())
			results[built[i]] = buildResults[i];
		else
			results[built[i]].m_nCode = 6;
	}

	// 11-13. What was left out, in one count and, when asked, face by face.
	if (pFailedFaces)
	{
		// Emptied before it is sized, so nothing from an earlier call remains. There is one list
		// per face set, including those without failures.
		pFailedFaces->RemoveAll();
		pFailedFaces->SetCount(pDmeMesh->FaceSetCount());
	}
	int nAdded = 0;
	// Code 0 means the face was added.
	for (const AddFaceResult_t& result : results)
		nAdded += result.m_nCode == 0 ? 1 : 0;
	if (nAdded < faces.Count())
		Warning("Conversion from DmeMesh to PolygonMesh removed %i of %i faces.\n", faces.Count() - nAdded, faces.Count());
	if (bReportFailures || pFailedFaces)
	{
		for (int f = 0; f < faces.Count(); ++f)
		{
			if (results[f].m_nCode == 0)
				continue;
			// Filed under the face set with the offset of the face in that set's indices, while
			// the printed number below counts collected faces across all sets.
			if (pFailedFaces)
				(*pFailedFaces)[faces[f].m_nFaceSet].AddToTail({faces[f].m_nStartOffset, results[f]});
			if (bReportFailures)
				Warning(" Failed to add face %i: %s\n", f, FaceResultText(results[f].m_nCode));
		}
	}
	return nAdded == faces.Count();
}
