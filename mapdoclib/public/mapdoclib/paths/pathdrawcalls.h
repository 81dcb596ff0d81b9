// Drawing calls of paths and cables over the tool render context: polylines, tubes, marker shapes, spheres, triangle
// lists, vertex batches, prebuilt render meshes, picking scopes with their object and draw layers. Each call also sets
// the context's colour to the one it draws in.
#pragma once

#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <plinth0/utlvector.h>

class CMeshSceneObjectContainer;
class CToolRenderContext;
class IHitTestable;
struct ResourceHandleRecord_t;

// A prebuilt render mesh to draw: its vertex and index buffers with their counts, bounds, material, colour,
// transform and render flags.
struct PathRenderMeshDesc_t
{
	// Render-device buffers (0 for none).
	uint32 m_hVertexBuffer = 0;
	uint32 m_hIndexBuffer = 0;
	int32 m_nVertexCount = 0;
	int32 m_nIndexCount = 0;
	Vector m_vMins{0.0f, 0.0f, 0.0f};
	Vector m_vMaxs{0.0f, 0.0f, 0.0f};
	ResourceHandleRecord_t* m_hMaterial = nullptr;
	Color m_Color{255, 255, 255, 255};
	matrix3x4_t m_Transform;
	uint64 m_nRenderFlags = 0;
};

void PathDrawPolyline(CToolRenderContext* context, const Vector* points, int count, bool closed, Color color);
void PathDrawTube(CToolRenderContext* context, const Vector* points, int count, float startRadius, float endRadius,
	int sides, Color color);
// A handle shape; the first byte draws it without depth test (the highlighted marker).
void PathDrawShape(CToolRenderContext* context, float size, int32 kind, Color color, const Vector& position,
	uint8 highlight, uint8 flag1, uint8 flag2);
// segments slices and stacks.
void PathDrawSphere(CToolRenderContext* context, const Vector& center, float radius, int segments, Color color);
// A triangle list, three corners per triangle, in one colour; normals optional (one per corner).
void PathDrawTriangles(CToolRenderContext* context, const Vector* corners, const Vector* normals, int cornerCount,
	Color color);
// A batch of vertices at the points, in one colour, handed to the context's triangle list as they are.
void PathDrawPoints(CToolRenderContext* context, const Vector* points, int count, Color color);
// Draws the mesh through a mesh scene-object container handed to the context (its binding owns it) under the
// mesh's transform, tinted with the colour, scalar 1 and alpha 255; null, drawing nothing, for a mesh without
// vertices, indices or buffers, or without a scene system.
CMeshSceneObjectContainer* DrawRenderMeshWithTint(CToolRenderContext* context, const PathRenderMeshDesc_t& mesh);
// A picking scope around a node's hit-test object.
void PathBeginPicking(CToolRenderContext* context, IHitTestable* hitTestObject);
void PathEndPicking(CToolRenderContext* context);
// The context's tool layer number (0 none).
void PathSetDrawLayer(CToolRenderContext* context, int32 layer);
int32 PathGetDrawLayer(const CToolRenderContext* context);

// The world size that the pixels cover at the point in the context's view (0 without a view).
float PathWorldSizeOfPixels(const CToolRenderContext* context, int pixels, const Vector& point);
