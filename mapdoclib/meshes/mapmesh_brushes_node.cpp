// The mesh node's constructions from brush polygons and position polygons, its pivot centring, the bad-face clean-up
// and the material assignment of static overlays, over the editor-mesh functions of mapmesh_brushes.cpp.
#include "mapmesh_brushes.h"

#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmeshedit.h>

// The mesh node's constructions -----------------------------------------------------------------------------------

CMapMesh* CreateMapMesh(DmFileHandle_t file, const char* elementName, const char* fileName, int line)
{
	return dynamic_cast<CMapMesh*>(
		CreateMapNodeElement(CMapMesh::GetStaticTypeSymbol(), elementName, file, fileName, line));
}

void CMapMesh::ConstructFromTexturePlanePolygons(const CUtlVector<TexturePlanePolygon_t>& polygons, int32 flags)
{
	ConstructMeshFromTexturePlanePolygons(m_Mesh, polygons, flags, m_flSmoothingAngle);
}

void CMapMesh::ApplyPolygonDisplacements(const CUtlVector<TexturePlanePolygon_t>& polygons,
	const CUtlVector<FaceHandle_t>& faces, PolygonMeshStreamId_t tint, PolygonMeshStreamId_t blend,
	PolygonMeshStreamId_t blend1)
{
	ApplyPolygonDisplacementsToMesh(m_Mesh, polygons, faces, tint, blend, blend1);
}

void CMapMesh::InitializeFromPolygonGroup(const CUtlVector<PolygonGroupPolygon_t>& polygons, const char* material,
	int32 textureMode, PolygonMeshHandleList_t* faces)
{
	// One edit around the mesh build and the pivot move, as one user action.
	CPolygonMeshScopedEdit edit(&m_Mesh, "InitializeFromPolygonGroup");
	matrix3x4_t local;
	GetLocalMatrix(local);
	InitializeMeshFromPolygonGroup(m_Mesh, polygons, material, textureMode, m_flSmoothingAngle, local, faces);
	SetOrigin(Vector(0.0f, 0.0f, 0.0f));
	CenterPivotOnMesh();
}

void CMapMesh::CenterPivotOnMesh()
{
	matrix3x4_t local;
	GetLocalMatrix(local);
	Vector mins, maxs;
	m_Mesh.GetBounds(nullptr, nullptr, &mins, &maxs, &local);
	// Halves first: corners near the end of a float's range would overflow their sum, and an infinite pivot turns
	// every vertex into no number when the mesh moves onto it.
	SetPivotPosition(mins * 0.5f + maxs * 0.5f);
	MarkBoundsDirty(false);
}

void CMapMesh::RemoveBadFaces()
{
	::RemoveBadFaces(m_Mesh);
}

void CMapMesh::AssignMaterialToAllFaces(const char* material)
{
	PolygonMeshHandleList_t faces;
	m_Mesh.m_Topology.GetAllFaces(faces);
	BeginTransform(0, uint32(GetDefaultTextureLockFlags()));
	m_Mesh.AssignMaterialToFaces(faces.Base(), faces.Count(), material);
	EndTransform();
	// A material is none of the streams a particle snapshot of the mesh holds: the snapshot is not filled again.
	MarkRenderDirty(1);
	PostUpdate(MAPNODE_NOTIFY_CHANGED);
}
