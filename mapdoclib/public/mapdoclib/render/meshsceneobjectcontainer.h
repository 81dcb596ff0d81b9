// The mesh scene objects that the document library makes of the render data of polygon meshes: the faces of a
// selection, the triangles or wireframe of a render data, or one object per material group of the model built from it.
#pragma once

#include <toolrenderutils/meshsceneobjectcontainer.h>

#include <meshutils/polygonmeshhandle.h>

class CPolygonMeshRenderData;
class CPolygonMeshInstanceRenderData;

// What to draw of a render data and the flags of the objects; the creators write into m_nMode (the index count of
// faces drawn on their own, the layer token of the render data's shared buffers).
struct MeshSceneObjectMode_t
{
	int32 m_nMode = 0;
	uint64 m_nObjectFlags = 0;
};

enum MeshSceneObjectModes_t : int32
{
	MESH_OBJECTS_MATERIAL_GROUPS = 0,
	MESH_OBJECTS_TRIANGLES = 1,
	MESH_OBJECTS_WIREFRAME = 2,
	MESH_OBJECTS_SUBDIVIDED_WIREFRAME = 3,
};

// The faces drawn on their own as triangles (mode 1) or wireframe (mode 2); the container owns the buffers.
CMeshSceneObjectContainer* CreateFacesSceneObjectContainer(CToolRenderContext* context, const matrix3x4_t* transform,
	const FaceHandle_t* faces, int count, CPolygonMeshRenderData* renderData, MeshSceneObjectMode_t* mode);
// Mode 0: one object per drawable material group of the render data's model (instance buffers and materials taken
// from instance); modes 1 to 3: the shared triangles, wireframe or subdivided-face wireframe.
CMeshSceneObjectContainer* CreateRenderDataSceneObjectContainer(CToolRenderContext* context,
	const matrix3x4_t* transform, CPolygonMeshRenderData* renderData, const CPolygonMeshInstanceRenderData* instance,
	MeshSceneObjectMode_t* mode);
// The objects of the material groups of the render data's model, appended to out; the model, whose objects they
// are, goes to outModel (the caller releases it through the mesh system after deleting the objects).
void CreateMaterialGroupSceneObjects(CToolRenderContext* context, CPolygonMeshRenderData* renderData,
	const CPolygonMeshInstanceRenderData* instance, uint64 objectFlags, int descKind, CUtlVector<CSceneObject*>* out,
	ResourceHandle_t* outModel);
