// Triangle lists into a "CDmeMesh" element: one face set ("faceSet", each triangle closed by -1) with an optional
// material, and the fields of the "bind" base state with identity index lists.
#include <mapdoclib/paths/dmemeshtriangles.h>

#include <datamodel/datamodel.h>
#include <movieobjects/dmefaceset.h>
#include <movieobjects/dmematerial.h>
#include <movieobjects/dmemesh.h>
#include <movieobjects/dmevertexdata.h>

namespace
{
// Adds the field with n values of the array type (components floats each) and the identity index list.
void AddTriangleField(CDmeVertexData& state, const char* name, int arrayType, const float* values, int n,
	const CUtlVector<int>& identity)
{
	const int field = state.CreateField(name, arrayType);
	// A field that can't be created is left out, and the rest of the mesh is still filled.
	if (field < 0)
		return;
	state.AddVertexData(field, n);
	// The field is created with an array type but its data is set by element type; subtracting the
	// offset turns one into the other.
	state.SetVertexData(field, 0, n, arrayType - AT_ARRAY_OFFSET, values);
	state.SetVertexIndices(field, 0, identity.Count(), identity.Base());
}

// True when an optional list covers every vertex. The component count is for lists of plain
// floats: 6 vertices need 24 tangent floats but only 6 normals, whose entries are whole vectors.
template <typename T>
bool HasPerVertex(const CUtlVector<T>* list, int n, int components)
{
	return list && list->Count() == n * components;
}
} // namespace

// Without indices, positions or one full triangle the mesh is left untouched.
void FillDmeMeshFromTriangles(CDmeMesh* mesh, const DmeMeshTriangles_t& triangles)
{
	if (!mesh || !triangles.m_pIndices || !triangles.m_pPositions)
		return;
	const CUtlVector<int32>& indices = *triangles.m_pIndices;
	// Indices beyond the last full triangle are dropped: 7 indices give 2 triangles.
	const int triangleCount = indices.Count() / 3;
	if (triangleCount < 1 || triangles.m_pPositions->Count() == 0)
		return;
	const DmFileHandle_t file = mesh->GetFileId();

	CDmeFaceSet* faceSet =
		g_pDataModel->GetElement<CDmeFaceSet>(g_pDataModel->CreateElement("DmeFaceSet", "faceSet", file));
	if (!faceSet)
		return;
	CUtlVector<int> faces;
	// Three corners and the closing -1 per triangle, so triangle 1 fills slots 4 to 7.
	faces.SetCount(4 * triangleCount);
	for (int t = 0; t < triangleCount; ++t)
	{
		faces[4 * t] = indices[3 * t];
		faces[4 * t + 1] = indices[3 * t + 1];
		faces[4 * t + 2] = indices[3 * t + 2];
		faces[4 * t + 3] = -1;
	}
	faceSet->AddIndices(faces.Count());
	faceSet->SetIndices(0, faces.Count(), faces.Base());
	mesh->AddFaceSet(faceSet);
	// The material is optional; without a name the face set simply has none.
	if (triangles.m_pszMaterial && *triangles.m_pszMaterial)
	{
		CDmeMaterial* material =
			g_pDataModel->GetElement<CDmeMaterial>(g_pDataModel->CreateElement("DmeMaterial", "material", file));
		if (material)
		{
			material->SetMtlName(triangles.m_pszMaterial);
			faceSet->SetMaterial(material);
		}
	}

	CDmeVertexData* state = mesh->FindOrCreateBaseState("bind");
	if (!state)
		return;
	mesh->SetCurrentBaseState("bind");
	const int n = triangles.m_pPositions->Count();
	// The vertex indices are added before any field, because each field then sets its index list
	// over that same range of n.
	const int first = state->AddVertexIndices(n);
	(void)first;
	// Entry i refers to value i in every field, so a face index selects the position, normal and
	// other values of one input vertex directly.
	CUtlVector<int> identity;
	identity.SetCount(n);
	for (int i = 0; i < n; ++i)
		identity[i] = i;

	AddTriangleField(*state, "position$0", AT_VECTOR3_ARRAY, &triangles.m_pPositions->Base()->x, n, identity);
	if (HasPerVertex(triangles.m_pNormals, n, 1))
		AddTriangleField(*state, "normal$0", AT_VECTOR3_ARRAY, &triangles.m_pNormals->Base()->x, n, identity);
	if (HasPerVertex(triangles.m_pTangents, n, 4))
		AddTriangleField(*state, "tangent$0", AT_VECTOR4_ARRAY, triangles.m_pTangents->Base(), n, identity);
	if (HasPerVertex(triangles.m_pTexCoords, n, 2))
		AddTriangleField(*state, "texcoord$0", AT_VECTOR2_ARRAY, triangles.m_pTexCoords->Base(), n, identity);
	// Colours and alphas are independent: either one alone still writes the four-component field,
	// with alpha 1 when only colours are given and black when only alphas are.
	const bool colors = HasPerVertex(triangles.m_pTintColors, n, 1);
	const bool alphas = HasPerVertex(triangles.m_pTintAlphas, n, 1);
	if (colors || alphas)
	{
		CUtlVector<float> tint;
		tint.SetCount(4 * n);
		for (int i = 0; i < n; ++i)
		{
			const Vector rgb = colors ? (*triangles.m_pTintColors)[i] : Vector(0.0f, 0.0f, 0.0f);
			tint[4 * i] = rgb.x;
			tint[4 * i + 1] = rgb.y;
			tint[4 * i + 2] = rgb.z;
			tint[4 * i + 3] = alphas ? (*triangles.m_pTintAlphas)[i] : 1.0f;
		}
		AddTriangleField(*state, "VertexPaintTintColor$0", AT_VECTOR4_ARRAY, tint.Base(), n, identity);
	}
}
