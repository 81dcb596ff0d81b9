// Buffers that their owner filled itself, drawn as one mesh or line object of the scene.
#include <toolrenderutils/toolrendercontext.h>

#include <toolrenderutils/meshsceneobjectcontainer.h>

namespace
{
// Unpacks the colour lowest byte first, so 0x80402010 gives out = {0x10, 0x20, 0x40, 0x80}.
void ColorBytes(uint32 color, uint8 out[4])
{
	for (int i = 0; i < 4; ++i)
		out[i] = uint8((color >> (8 * i)) & 0xFF);
}

// Pure copying: the handles go over as they are, and the primitive type is not part of the
// description, so each caller passes it separately.
MeshDrawDescription_t DescribeDraw(const MeshBufferDescription_t& buffers, ResourceHandle_t material,
	const MeshBounds_t& bounds)
{
	MeshDrawDescription_t draw;
	draw.m_hMaterial = material;
	draw.m_nVertexCount = buffers.m_nVertexCount;
	draw.m_nIndexCount = buffers.m_nIndexCount;
	draw.m_hVertexBuffer = buffers.m_hVertexBuffer;
	draw.m_hIndexBuffer = buffers.m_hIndexBuffer;
	draw.m_vMins = bounds.m_vMins;
	draw.m_vMaxs = bounds.m_vMaxs;
	return draw;
}
} // namespace

CMeshSceneObjectContainer* CToolRenderContext::DrawMeshBuffers(const MeshBufferDescription_t& buffers,
	ResourceHandle_t material, uint32 color, const MeshBounds_t& bounds, const matrix3x4_t& matrix, uint64 renderFlags)
{
	const MeshDrawDescription_t draw = DescribeDraw(buffers, material, bounds);
	// The transform is on the stack just for the creation call; popping straight after it, before
	// the null test, keeps the stack balanced when no container comes back.
	PushTransform(matrix, false);
	CMeshSceneObjectContainer* container =
		CreateMeshSceneObjectContainerForPrimitive(this, &matrix, &draw, renderFlags, RENDER_PRIM_TRIANGLES);
	PopTransform();
	if (container)
	{
		uint8 tint[4];
		ColorBytes(color, tint);
		// The tint is applied to the finished container, so the context's current colour plays no
		// part in the result and stays unchanged.
		container->SetTint(tint, 1.0f, 255);
	}
	return container;
}

CMeshSceneObjectContainer* CToolRenderContext::DrawLineBuffers(const MeshBufferDescription_t& buffers, uint32 color,
	const MeshBounds_t& bounds, const matrix3x4_t& matrix)
{
	// Lines pass a null material, and the render flags below are 0.
	const MeshDrawDescription_t draw = DescribeDraw(buffers, nullptr, bounds);
	// The container takes the current colour as its tint.
	const uint32 previous = GetColor();
	SetColor(color);
	PushTransform(matrix, false);
	CMeshSceneObjectContainer* container =
		CreateMeshSceneObjectContainerForPrimitive(this, &matrix, &draw, 0, RENDER_PRIM_LINES);
	PopTransform();
	// Restored whether or not a container was made, so the caller's colour survives a failed
	// creation.
	SetColor(previous);
	return container;
}
