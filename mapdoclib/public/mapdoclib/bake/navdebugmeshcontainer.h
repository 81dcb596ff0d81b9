// The scene-object container that draws one navigation debug mesh from its device buffers. Without a GPU renderer
// the container is the record of the draw: the mesh's buffers, counts and bounds, the material, the render state it
// was made under (render mode, layer, line thickness, flag words) and the tint and render scalar it was given.
#pragma once

#include <mapdoclib/bake/navdebugrendermesh.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/color.h>
#include <toolrenderutils/toolsceneobjectcontainer.h>

class CToolRenderContext;

class CNavDebugMeshSceneObjectContainer final : public IToolSceneObjectContainer
{
public:
	// Null for a mesh without vertices or without indices; a mesh without a material takes the context's current
	// one. The buffers stay the mesh's: the container only names them.
	static CNavDebugMeshSceneObjectContainer* Create(CToolRenderContext* context, const NavDebugRenderMesh& mesh,
		uint64 flags, uint16 shortFlags);

	// The meshes are not picked; the node's hit test uses its own environment.
	void HitTest(CHitTestContext* /*context*/, bool /*cullBackFaces*/) override {}
	void UpdateTransform(const matrix3x4_t& transform) override { m_NodeTransform = transform; }
	void Release() override { delete this; }

	void SetTint(const Color& color, float strength, uint8 alpha)
	{
		m_TintColor = color;
		m_flTintStrength = strength;
		m_nTintAlpha = alpha;
	}
	// Kept only when above 0.
	void SetRenderScalar(float value)
	{
		if (value > 0.0f)
			m_flRenderScalar = value;
	}

	const void* m_hMaterial = nullptr;
	int32 m_nVertexCount = 0;
	int32 m_nIndexCount = 0;
	RenderBufferHandle_t m_hVertexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	RenderBufferHandle_t m_hIndexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	Vector m_vMins{0.0f, 0.0f, 0.0f};
	Vector m_vMaxs{0.0f, 0.0f, 0.0f};
	int32 m_nRenderMode = 0;
	int32 m_nLayer = 0;
	float m_flLineThickness = 0.0f;
	uint64 m_nFlags = 0;
	uint16 m_nShortFlags = 0;
	Color m_TintColor{255, 255, 255, 255};
	float m_flTintStrength = 0.0f;
	uint8 m_nTintAlpha = 255;
	float m_flRenderScalar = 0.0f;
	matrix3x4_t m_NodeTransform;

private:
	CNavDebugMeshSceneObjectContainer() { SetIdentityMatrix3x4(m_NodeTransform); }
	~CNavDebugMeshSceneObjectContainer() = default;
};

// One mesh drawn into the context: layer 2 and the render mode while it is drawn, the line thickness, a container
// for the mesh (none for an empty mesh) tinted with the colour at strength 1 (white at strength 0 without one) and
// given the scalar; then thickness 0, the mode popped and layer 0. Answers the container handed to the context.
CNavDebugMeshSceneObjectContainer* DrawNavDebugMesh(const NavDebugRenderMesh& mesh, CToolRenderContext* context,
	int renderMode, const Color* tint, float lineThickness, float scalar, uint64 containerFlags);
