// Drawing calls of paths and cables that the tool render context keeps no record of yet: polylines, tubes, marker
// shapes, spheres, triangle lists, point sets, draw layers and picking scopes with their object. Without a GPU
// renderer each call is kept per context in draw order, with the render mode, colour, line thickness, layer and
// render flags it was drawn in, so the drawing can be checked. The context's view is measured by a fixed number of
// world units per pixel (1 until set), as an orthographic view at any depth.
#pragma once

#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <plinth0/utlvector.h>

class CMeshSceneObjectContainer;
class CToolRenderContext;
struct ResourceHandleRecord_t;

struct PathDrawCall_t
{
	enum Kind_t : int32
	{
		POLYLINE = 0,
		TUBE,
		SHAPE,
		SPHERE,
		TRIANGLES,
		POINTS,
		BEGIN_PICKING,
		END_PICKING,
		RENDER_MESH,
	};
	int32 m_nKind = POLYLINE;
	int32 m_nRenderMode = -1; // the top of the context's mode stack, -1 without one
	Color m_Color{255, 255, 255, 255};
	float m_flLineThickness = 0.0f;
	int32 m_nLayer = 0;
	uint64 m_nRenderFlags = 0;
	bool m_bPicking = false; // a picking scope was open
	// Polyline and tube points, the shape's position, the sphere's centre, triangle corners (three per triangle) or
	// the points of a point set.
	CUtlVector<Vector> m_Points;
	CUtlVector<Vector> m_Normals; // triangles: one per corner when given
	bool m_bClosed = false; // polylines
	float m_flSize = 0.0f; // shape size, sphere radius, tube start radius
	float m_flEndRadius = 0.0f; // tubes
	int32 m_nShapeKind = 0;
	int32 m_nSegments = 0; // tube sides; sphere segments per direction
	uint8 m_Flags[3] = {0, 0, 0}; // shapes: the first is the highlight byte
	const void* m_pObject = nullptr; // picking scopes: the hit-test object
	// Render meshes: the material drawn with (null for none) and the container that draws the mesh.
	const ResourceHandleRecord_t* m_pMaterial = nullptr;
	CMeshSceneObjectContainer* m_pContainer = nullptr;
};

// A prebuilt render mesh to draw: its vertex and index buffers with their counts, bounds, material, colour,
// transform and render flags.
struct PathRenderMeshDesc_t
{
	const void* m_pVertexBuffer = nullptr;
	const void* m_pIndexBuffer = nullptr;
	int32 m_nVertexCount = 0;
	int32 m_nIndexCount = 0;
	Vector m_vMins{0.0f, 0.0f, 0.0f};
	Vector m_vMaxs{0.0f, 0.0f, 0.0f};
	ResourceHandleRecord_t* m_hMaterial = nullptr;
	Color m_Color{255, 255, 255, 255};
	matrix3x4_t m_Transform;
	uint64 m_nRenderFlags = 0;
};

// Every call also sets the context's colour to the one it draws in.
void PathDrawPolyline(CToolRenderContext* context, const Vector* points, int count, bool closed, Color color);
void PathDrawTube(CToolRenderContext* context, const Vector* points, int count, float startRadius, float endRadius,
	int sides, Color color);
void PathDrawShape(CToolRenderContext* context, float size, int32 kind, Color color, const Vector& position,
	uint8 highlight, uint8 flag1, uint8 flag2);
void PathDrawSphere(CToolRenderContext* context, const Vector& center, float radius, int segments, Color color);
// A triangle list, three corners per triangle, in one colour; normals optional (one per corner).
void PathDrawTriangles(CToolRenderContext* context, const Vector* corners, const Vector* normals, int cornerCount,
	Color color);
void PathDrawPoints(CToolRenderContext* context, const Vector* points, int count, Color color);
// Draws the mesh through a scene-object container (kept with the call and handed to the context) tinted with the
// colour, scalar 1 and alpha 255; null, drawing nothing, for a mesh without vertices or indices.
CMeshSceneObjectContainer* DrawRenderMeshWithTint(CToolRenderContext* context, const PathRenderMeshDesc_t& mesh);
// A picking scope around a node's hit-test object (the context's own scope opens and closes with it).
void PathBeginPicking(CToolRenderContext* context, const void* hitTestObject);
void PathEndPicking(CToolRenderContext* context);
void PathSetDrawLayer(CToolRenderContext* context, int32 layer);
int32 PathGetDrawLayer(const CToolRenderContext* context);

// The world size that the pixels cover at the point in the context's view.
float GetWorldSizeOfPixels(const CToolRenderContext* context, int pixels, const Vector& point);
void SetWorldUnitsPerPixel(const CToolRenderContext* context, float units);

// The calls made into a context so far (null when none), and forgetting them with the context's layer and view scale
// (the render-mesh containers are freed with them).
const CUtlVector<PathDrawCall_t*>* GetPathDrawCalls(const CToolRenderContext* context);
void ClearPathDrawCalls(const CToolRenderContext* context);
