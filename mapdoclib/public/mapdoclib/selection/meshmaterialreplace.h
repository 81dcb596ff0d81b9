// Find and replace of face materials on the mesh nodes of a document: every face whose material name matches a
// search text gets a new material, over the whole document, the visible meshes, or only the faces of the current
// face selection. Reports how many meshes and faces it changed.
#pragma once

#include <meshutils/polygonmeshhandle.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CMapDoc;
class CMapMesh;
class CMapNode;

// How a material name is tested against the search text (case is ignored by all three).
enum MeshMaterialMatchMode_t
{
	MESH_MATERIAL_MATCH_EQUAL = 0,          // the whole name; becomes the replacement
	MESH_MATERIAL_MATCH_CONTAINS = 1,       // a part of the name; the whole name becomes the replacement
	MESH_MATERIAL_MATCH_REPLACE_TEXT = 2,   // a part of the name; its first occurrence becomes the replacement
};

// Which meshes and faces take part.
enum MeshMaterialScope_t
{
	MESH_MATERIAL_SCOPE_SELECTED_FACES = 0, // visible meshes with selected faces; only those faces
	MESH_MATERIAL_SCOPE_VISIBLE = 1,        // every face of visible meshes
	MESH_MATERIAL_SCOPE_ALL = 2,            // every face of visible and hidden meshes
};

// One call's request and its counts. For the selected-faces scope the face selection is given grouped by mesh:
// the meshes in first-seen order and, per mesh, its selected faces.
struct MeshMaterialReplaceRequest_t
{
	CUtlString m_Search;
	CUtlString m_Replacement;
	int m_nMatchMode = MESH_MATERIAL_MATCH_EQUAL;
	int m_nScope = MESH_MATERIAL_SCOPE_VISIBLE;
	CMapDoc* m_pDoc = nullptr;
	CUtlVector<CMapMesh*> m_SelectedMeshes;
	CUtlVector<CUtlVector<FaceHandle_t>> m_SelectedFaces;
	bool m_bFurtherFlag = false; // carried for the caller; the replacement does not read it
	int m_nFacesChanged = 0;
	int m_nMeshesChanged = 0;

	// The position of a mesh in m_SelectedMeshes, or -1. The meshes are indexed by hash as they are first looked up
	// (and again when the list was shortened), so a selection spread over thousands of meshes is not searched once
	// per mesh of the document.
	int FindSelectedMesh(const CMapMesh* mesh);

private:
	CUtlHashMap<const CMapMesh*, int> m_SelectedMeshIndex;
	int m_nIndexedMeshes = 0;
};

// The name a material takes under the match mode, or false when it does not match.
bool MatchMeshMaterialName(const char* name, const char* search, const char* replacement, int matchMode,
	CUtlString& newName);

// Replaces the matching materials of one mesh node under the request's scope; adds to the request's counts.
void ReplaceMaterialsOnMesh(MeshMaterialReplaceRequest_t& request, CMapMesh* mesh);

// Visits every mesh node below root (the document's world when null). For the selected-faces scope the face
// selection is the document selection's face set. Each count pointer may be null.
void ReplaceMeshMaterials(CMapDoc& doc, const char* search, const char* replacement, int matchMode, int scope,
	bool furtherFlag, CMapNode* root, int* meshesChanged, int* facesChanged);
