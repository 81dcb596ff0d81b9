// Find and replace of face materials on mesh nodes.
#include <mapdoclib/selection/meshmaterialreplace.h>

#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/selection/polyfaceselectionset.h>
#include <mapdoclib/selection/selection.h>
#include <plinth0/strtools_text.h>

#include <cstring>
#include <string>
#include <unordered_set>

bool MatchMeshMaterialName(const char* name, const char* search, const char* replacement, int matchMode,
	CUtlString& newName)
{
	if (!name || !search)
		return false;
	if (!replacement)
		replacement = "";
	switch (matchMode)
	{
	case MESH_MATERIAL_MATCH_EQUAL:
		if (Z_stricmp_fast(name, search) != 0)
			return false;
		newName.Set(replacement);
		return true;
	case MESH_MATERIAL_MATCH_CONTAINS:
		if (!Z_stristr_fast(name, search))
			return false;
		newName.Set(replacement);
		return true;
	case MESH_MATERIAL_MATCH_REPLACE_TEXT:
	{
		const char* found = Z_stristr_fast(name, search);
		if (!found)
			return false;
		std::string text(name, found);
		text += replacement;
		text += found + std::strlen(search);
		newName.Set(text.c_str());
		return true;
	}
	default:
		return false;
	}
}

namespace
{
// The document selection's face set.
constexpr int kFaceSelectionMode = 5;

} // namespace

int MeshMaterialReplaceRequest_t::FindSelectedMesh(const CMapMesh* mesh)
{
	if (m_nIndexedMeshes > m_SelectedMeshes.Count())
	{
		m_SelectedMeshIndex.RemoveAll();
		m_nIndexedMeshes = 0;
	}
	// Meshes appended since the last lookup; the first of equal entries keeps its place.
	for (; m_nIndexedMeshes < m_SelectedMeshes.Count(); ++m_nIndexedMeshes)
		m_SelectedMeshIndex.Insert(m_SelectedMeshes[m_nIndexedMeshes], m_nIndexedMeshes);
	const int found = m_SelectedMeshIndex.Find(mesh);
	if (found == m_SelectedMeshIndex.InvalidIndex())
		return -1;
	const int index = m_SelectedMeshIndex.Element(found);
	if (m_SelectedMeshes[index] == mesh)
		return index;
	// The list was changed behind the index: a search answers.
	return m_SelectedMeshes.Find(const_cast<CMapMesh*>(mesh));
}

void ReplaceMaterialsOnMesh(MeshMaterialReplaceRequest_t& request, CMapMesh* mesh)
{
	CMapDoc* doc = request.m_pDoc;
	if (!mesh || !doc || !doc->IsNodeInActiveEditScope(mesh))
		return;

	const PolygonMeshHandleList_t* restriction = nullptr;
	// The selected faces by handle word (index and serial): a mesh whose every face is selected is then looked up
	// once per face, not once per face and selected face.
	std::unordered_set<uint32> selected;
	if (mesh->IsVisible())
	{
		if (request.m_nScope == MESH_MATERIAL_SCOPE_SELECTED_FACES)
		{
			const int index = request.FindSelectedMesh(mesh);
			if (index < 0)
				return;
			restriction = &request.m_SelectedFaces[index];
			selected.reserve(size_t(restriction->Count()));
			for (const FaceHandle_t& face : *restriction)
				selected.insert(face.m_nHandle);
		}
	}
	else if (request.m_nScope != MESH_MATERIAL_SCOPE_ALL)
		return;

	// Names and faces are read before the first assignment: a new name joins the material list and may match the
	// search text again, and faces given a new material must not be taken up by a later material of the list.
	CDravikPolyMesh& polyMesh = mesh->GetMesh();
	const int materialCount = polyMesh.GetMaterialCount();
	CUtlVector<CUtlString> newNames;
	CUtlVector<PolygonMeshHandleList_t> facesPerMaterial;
	newNames.SetCount(materialCount);
	facesPerMaterial.SetCount(materialCount);
	for (int i = 0; i < materialCount; ++i)
	{
		if (!MatchMeshMaterialName(polyMesh.GetMaterialName(i), request.m_Search.Get(), request.m_Replacement.Get(),
				request.m_nMatchMode, newNames[i]))
			continue;
		PolygonMeshHandleList_t faces;
		polyMesh.GetFacesWithMaterial(i, faces);
		for (const FaceHandle_t& face : faces)
		{
			if (!restriction || selected.count(face.m_nHandle))
				facesPerMaterial[i].AddToTail(face);
		}
	}

	bool changed = false;
	for (int i = 0; i < materialCount; ++i)
	{
		const PolygonMeshHandleList_t& faces = facesPerMaterial[i];
		if (faces.Count() == 0)
			continue;
		// Recorded as any edited node is (children with it); a history that does not record marks the map changed.
		if (CHistory* history = doc->GetActiveHistoryForDocument())
			history->MarkModified(mesh, 1);
		mesh->AssignMaterialToFaces(faces, newNames[i].Get());
		request.m_nFacesChanged += faces.Count();
		changed = true;
	}
	if (changed)
		++request.m_nMeshesChanged;
}

void ReplaceMeshMaterials(CMapDoc& doc, const char* search, const char* replacement, int matchMode, int scope,
	bool furtherFlag, CMapNode* root, int* meshesChanged, int* facesChanged)
{
	MeshMaterialReplaceRequest_t request;
	request.m_Search.Set(search ? search : "");
	request.m_Replacement.Set(replacement ? replacement : "");
	request.m_nMatchMode = matchMode;
	request.m_nScope = scope;
	request.m_pDoc = &doc;
	request.m_bFurtherFlag = furtherFlag;
	if (scope == MESH_MATERIAL_SCOPE_SELECTED_FACES)
	{
		CSelection* selection = doc.GetSelection();
		ISelectionSet* set = selection ? selection->GetSelectionSetOfMode(kFaceSelectionMode) : nullptr;
		if (set && *set->GetSelectionKind() == CPolyFaceSelectionSet::s_nKind)
			static_cast<CPolyFaceSelectionSet*>(set)->GroupFacesByMesh(request.m_SelectedFaces, request.m_SelectedMeshes);
	}

	if (!root)
		root = doc.GetWorld();
	CUtlVector<CMapNode*> meshes;
	CMapDoc::CollectNodesOfClass(root, "CMapMesh", 0, &meshes);
	for (CMapNode* node : meshes)
	{
		CMapNode* mesh = node ? node->AsMapMesh() : nullptr;
		if (mesh)
			ReplaceMaterialsOnMesh(request, static_cast<CMapMesh*>(mesh));
	}
	if (meshesChanged)
		*meshesChanged = request.m_nMeshesChanged;
	if (facesChanged)
		*facesChanged = request.m_nFacesChanged;
}
