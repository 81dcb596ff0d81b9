// Filling a render mesh: draw-call groups and draw calls, their ranges and buffers, the key hash every draw call
// carries, and the input layouts a draw gets from its vertex buffers (fitted to its material's inputs).
#include <toolrenderutils/modellib/modelbuilder.h>

#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/toolmaterials.h>
#include <toolrenderutils/toolmaterialsystem.h>

#include <meshutils/vertexlayout.h>
#include <plinth0/hashes.h>
#include <plinth0/murmurhash.h>

#include <cstring>

namespace
{
constexpr uint32 kKeyHashSeed = 0x3501A674u;
// A layout fitted to a material's signature has at most this many fields.
constexpr int kMaxPackedLayoutFields = 16;

uint32 HashBytes(const void* data, int bytes)
{
	return MurmurHash2(data, bytes, kKeyHashSeed);
}

template <class T>
uint32 HashValue(const T& value)
{
	// Hashes the raw bytes of the object, so T must be a type without padding, such as the
	// integers and handles passed here.
	return HashBytes(&value, int(sizeof(T)));
}

// The 32 bytes of a binding: buffer handle (8), 8 bytes, the two values, layout handle (8).
uint32 HashBinding(const ModelBufferBinding_t& binding)
{
	// Fields are copied one by one to fixed offsets, so the hash does not depend on how the struct
	// is laid out or padded in memory.
	uint8 bytes[32];
	const uint64 buffer = binding.m_hBuffer;
	std::memcpy(bytes + 0, &buffer, 8);
	std::memcpy(bytes + 8, &binding.m_nReserved, 8);
	std::memcpy(bytes + 16, &binding.m_nValue0, 4);
	std::memcpy(bytes + 20, &binding.m_nValue1, 4);
	std::memcpy(bytes + 24, &binding.m_hLayout, 8);
	return HashBytes(bytes, int(sizeof(bytes)));
}
} // namespace

// The pointer leads into the mesh's growing list: adding another group may move the elements, so
// finish with it or fetch it again.
ModelDrawCallGroup_t* CModelBuilder::AddDrawCallGroup(CRenderMesh* mesh)
{
	if (!mesh)
		return nullptr;
	return &mesh->m_DrawCallGroups[mesh->m_DrawCallGroups.AddToTail()];
}

// As with groups, the returned pointer may go stale once another draw call is added to the same
// group.
ModelDrawCall_t* CModelBuilder::AddDrawCall(ModelDrawCallGroup_t* group)
{
	if (!group)
		return nullptr;
	return &group->m_DrawCalls[group->m_DrawCalls.AddToTail()];
}

void CModelBuilder::SetDrawRange(ModelDrawCall_t* draw, int32 primitiveType, int32 firstVertex, int32 vertexCount,
	int32 firstIndex, int32 indexCount)
{
	draw->m_nPrimitiveType = primitiveType;
	draw->m_nFirstVertex = firstVertex;
	draw->m_nVertexCount = vertexCount;
	draw->m_nFirstIndex = firstIndex;
	draw->m_nIndexCount = indexCount;
	UpdateKeyHash(draw);
}

// Buffers keep the order in which they are added, and that order enters the key hash. The
// binding's layout handle is not set here; BuildInputLayouts asks the buffer for one when it is
// empty.
void CModelBuilder::AddVertexBuffer(ModelDrawCall_t* draw, RenderBufferHandle_t buffer, int32 value0, int32 value1)
{
	ModelBufferBinding_t binding;
	binding.m_hBuffer = buffer;
	binding.m_nValue0 = value0;
	binding.m_nValue1 = value1;
	draw->m_VertexBuffers.AddToTail(binding);
	UpdateKeyHash(draw);
}

// No rehash is needed, since the key hash does not cover the flags. BuildInputLayouts does read
// them, so set them before calling it.
void CModelBuilder::SetFormatFlags(ModelDrawCall_t* draw, uint16 flags)
{
	draw->m_nFormatFlags = flags;
}

void CModelBuilder::SetIndexBuffer(ModelDrawCall_t* draw, RenderBufferHandle_t buffer)
{
	draw->m_IndexBuffer.m_hBuffer = buffer;
	draw->m_IndexBuffer.m_nValue0 = 0;
	draw->m_IndexBuffer.m_nValue1 = kDrawBindingUnsetSlot;
	UpdateKeyHash(draw);
}

void CModelBuilder::SetMaterial(ModelDrawCall_t* draw, ResourceHandle_t material)
{
	// The new reference is taken before the old one is dropped; otherwise setting the same
	// material again could free it in between.
	AddResourceReference(material);
	ReleaseMaterialHandle(draw->m_hMaterial);
	draw->m_hMaterial = material;
}

// Chains the range, input layouts, vertex buffers, index buffer and second buffer in a fixed
// order. Material and format flags stay out. Code that changes a covered field directly must call
// UpdateKeyHash afterwards, or the stored hash goes stale.
uint32 CModelBuilder::ComputeKeyHash(const ModelDrawCall_t& draw)
{
	uint32 hash = HashValue(draw.m_nPrimitiveType);
	hash = HashCombine(hash, HashValue(draw.m_nFirstVertex));
	hash = HashCombine(hash, HashValue(draw.m_nVertexCount));
	hash = HashCombine(hash, HashValue(draw.m_nFirstIndex));
	hash = HashCombine(hash, HashValue(draw.m_nIndexCount));
	for (const RenderInputLayoutHandle_t layout : draw.m_hInputLayouts)
		hash = HashCombine(hash, HashValue(layout));
	for (const ModelBufferBinding_t& binding : draw.m_VertexBuffers)
		hash = HashCombine(hash, HashBinding(binding));
	hash = HashCombine(hash, HashBinding(draw.m_IndexBuffer));
	hash = HashCombine(hash, HashBinding(draw.m_SecondBuffer));
	return hash;
}

void CModelBuilder::UpdateKeyHash(ModelDrawCall_t* draw)
{
	draw->m_nKeyHash = ComputeKeyHash(*draw);
}

// The first byte counts only when it is exactly 1, the others whenever they are nonzero: {1, 0, 1,
// 0} gives 0x1 | 0x8 = 0x9. Bit 0x4, which BuildInputLayouts tests, is never set here.
uint16 CModelBuilder::VertexFormatFlagsToDrawFlags(const uint8 flags[4])
{
	uint16 out = 0;
	if (flags[0] == 1)
		out |= 0x1;
	if (flags[1] || flags[2])
		out |= 0x8;
	if (flags[3])
		out |= 0x10;
	return out;
}

// Takes over the caller's reference: none is added for the new buffer, and the one it replaces is
// released. Index 3 on an empty list first creates four invalid slots, then fills the last.
void CModelBuilder::SetRenderBufferSlot(CUtlLeanVector<RenderBufferHandle_t>& list, int32 index,
	RenderBufferHandle_t buffer)
{
	if (index < 0)
		return;
	while (list.Count() <= index)
		list.AddToTail(RENDER_BUFFER_HANDLE_INVALID);
	if (list[index] == buffer)
		return;
	if (list[index])
	{
		if (IRenderDevice* device = GetRenderDevice())
			device->ReleaseBuffer(list[index]);
	}
	list[index] = buffer;
}

// Collects one layout per vertex buffer that has one, fits it to the material's signature where
// possible, and replaces the draw's three slots. Add the buffers and set material and flags first,
// since all of them are read here.
void CModelBuilder::BuildInputLayouts(ModelDrawCall_t* draw)
{
	IRenderDevice* device = GetRenderDevice();
	if (!draw || !device)
		return;
	const ShaderInputSignatureList_t* signature = nullptr;
	// Fitting needs flag 0x4 and a material that is still referenced; otherwise the signature
	// stays null and layouts are used as they are.
	if ((draw->m_nFormatFlags & 0x4) && draw->m_hMaterial && draw->m_hMaterial->m_nRefCount.load() > 0)
	{
		if (IToolMaterialSystem* materials = GetMaterialSystem())
			signature = materials->GetMaterialInputSignature(draw->m_hMaterial);
	}
	IRenderContext* context = device->CreateScopedRenderContext(0, "InputLayoutBuilder");

	CUtlVector<RenderInputLayoutHandle_t> layouts;
	// Layouts made here for a signature; the draw's slots hold references of their own.
	CUtlVector<RenderInputLayoutHandle_t> made;
	for (const ModelBufferBinding_t& binding : draw->m_VertexBuffers)
	{
		RenderInputLayoutHandle_t layout = binding.m_hLayout;
		if (!layout && context)
			layout = context->GetBufferVertexLayout(binding.m_hBuffer);
		// A buffer without a layout is left out, so the list can be shorter than the vertex
		// buffers and its positions need not match theirs.
		if (!layout)
			continue;
		const InputLayoutElement_t* fields = nullptr;
		int fieldCount = 0;
		if (signature && device->GetInputLayoutFields(layout, &fields, &fieldCount) && fields && fieldCount > 0)
		{
			InputLayoutElement_t packed[kMaxPackedLayoutFields];
			std::memset(packed, 0, sizeof(packed));
			const int packedCount = BuildShaderInputLayout(packed, kMaxPackedLayoutFields, fields, fieldCount,
				*signature, nullptr, 0, nullptr, 0);
			// If no fitted layout can be created, the buffer's own layout stays in use.
			if (const RenderInputLayoutHandle_t fitted = device->CreateInputLayout(nullptr, packedCount, packed))
			{
				made.AddToTail(fitted);
				layout = fitted;
			}
		}
		layouts.AddToTail(layout);
	}

	RenderInputLayoutHandle_t slots[3] = {};
	device->FillDrawInputLayouts(3, slots, layouts.Count(), layouts.Base());
	// Old layouts are released after the new slots are filled, so one that appears in both keeps a
	// reference throughout.
	for (RenderInputLayoutHandle_t& old : draw->m_hInputLayouts)
	{
		if (old)
			device->ReleaseInputLayout(old);
	}
	std::memcpy(draw->m_hInputLayouts, slots, sizeof(slots));
	// Drops the creation references. Doing this before the slots were filled could destroy a
	// layout the draw is about to use.
	for (const RenderInputLayoutHandle_t layout : made)
		device->ReleaseInputLayout(layout);

	if (context)
	{
		context->Submit();
		device->ReleaseRenderContext(context);
	}
	// The layouts are part of the key hash, so it is recomputed once the slots have their final
	// values.
	UpdateKeyHash(draw);
}
