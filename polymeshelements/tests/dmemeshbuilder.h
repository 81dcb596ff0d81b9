// Element meshes built in code for the conversion tests: a mesh with a "bind" state, fields given as values and
// per-vertex-index entries, and face sets with or without a material.
#pragma once

#include <movieobjects/dmefaceset.h>
#include <movieobjects/dmematerial.h>
#include <movieobjects/dmemesh.h>
#include <movieobjects/dmevertexdata.h>

#include <datamodel/datamodel.h>

#include <gtest/gtest.h>

#include <vector>

namespace PolyMeshElementsTest
{
class CDmeMeshBuilder
{
public:
	explicit CDmeMeshBuilder(const char* pszState = "bind")
	{
		m_pMesh = g_pDataModel->GetElement<CDmeMesh>(g_pDataModel->CreateElement("DmeMesh", "mesh"));
		m_pState = m_pMesh->FindOrCreateBaseState(pszState);
	}

	// A field of value type nType (an attribute array type) with its values; its entries are set by Finish.
	template <class T>
	CDmeMeshBuilder& Field(const char* pszName, int nType, const std::vector<T>& values, const std::vector<int>& indices)
	{
		const int nField = m_pState->CreateField(pszName, nType);
		EXPECT_GE(nField, 0) << pszName;
		m_pState->AddVertexData(nField, static_cast<int>(values.size()));
		if (!values.empty())
			m_pState->SetVertexData(nField, 0, static_cast<int>(values.size()), nType - AT_ARRAY_OFFSET, values.data());
		m_Fields.push_back({nField, indices});
		return *this;
	}
	CDmeMeshBuilder& Positions(const std::vector<Vector>& values, const std::vector<int>& indices)
	{
		return Field("position$0", AT_VECTOR3_ARRAY, values, indices);
	}
	// A face set of faces closed by -1; a null material name gives a face set without material.
	CDmeMeshBuilder& Faces(const std::vector<int>& faces, const char* pszMaterial)
	{
		CDmeFaceSet* pFaceSet = g_pDataModel->GetElement<CDmeFaceSet>(g_pDataModel->CreateElement("DmeFaceSet", "faces"));
		pFaceSet->AddIndices(static_cast<int>(faces.size()));
		if (!faces.empty())
			pFaceSet->SetIndices(0, static_cast<int>(faces.size()), faces.data());
		if (pszMaterial)
		{
			CDmeMaterial* pMaterial = g_pDataModel->GetElement<CDmeMaterial>(g_pDataModel->CreateElement("DmeMaterial", "material"));
			pMaterial->SetMtlName(pszMaterial);
			pFaceSet->SetMaterial(pMaterial);
		}
		m_pMesh->AddFaceSet(pFaceSet);
		return *this;
	}
	// Gives the state as many vertex indices as the longest entry list and writes every field's entries.
	CDmeMesh* Finish()
	{
		size_t nCount = 0;
		for (const Field_t& field : m_Fields)
			nCount = field.m_Indices.size() > nCount ? field.m_Indices.size() : nCount;
		m_pState->AddVertexIndices(static_cast<int>(nCount));
		for (const Field_t& field : m_Fields)
		{
			if (!field.m_Indices.empty())
				m_pState->SetVertexIndices(field.m_nField, 0, static_cast<int>(field.m_Indices.size()), field.m_Indices.data());
		}
		return m_pMesh;
	}

	CDmeMesh* m_pMesh = nullptr;
	CDmeVertexData* m_pState = nullptr;

private:
	struct Field_t
	{
		int m_nField;
		std::vector<int> m_Indices;
	};
	std::vector<Field_t> m_Fields;
};
} // namespace PolyMeshElementsTest
