// The records of a render mesh and their references: draw calls hold input layouts and a material, groups the
// buffers they own, the mesh goes with its last reference.
#include <toolrenderutils/modellib/rendermesh.h>

#include <toolrenderutils/meshsystem.h>
#include <toolrenderutils/modellib/meshtriangledata.h>
#include <toolrenderutils/modellib/modelbuilder.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/toolmaterials.h>

#include <cfloat>
#include <cstring>
#include <utility>

// --- Draw calls ---------------------------------------------------------------------------------------------------

ModelDrawCall_t::ModelDrawCall_t()
{
	m_IndexBuffer.m_nValue1 = kDrawBindingUnsetSlot;
	m_SecondBuffer.m_nValue1 = kDrawBindingUnsetSlot;
	// The hash is computed from the record itself, so it comes after the slot values are set.
	m_nKeyHash = CModelBuilder::ComputeKeyHash(*this);
}

ModelDrawCall_t::ModelDrawCall_t(const ModelDrawCall_t& other)
	: m_flUVDensity(other.m_flUVDensity), m_nFormatFlags(other.m_nFormatFlags),
	  m_nFurtherIndex(other.m_nFurtherIndex), m_nFurtherWord(other.m_nFurtherWord),
	  m_FurtherEntries(other.m_FurtherEntries), m_nPrimitiveType(other.m_nPrimitiveType),
	  m_nFirstVertex(other.m_nFirstVertex), m_nVertexCount(other.m_nVertexCount), m_nFirstIndex(other.m_nFirstIndex),
	  m_nIndexCount(other.m_nIndexCount), m_VertexBuffers(other.m_VertexBuffers), m_IndexBuffer(other.m_IndexBuffer),
	  m_SecondBuffer(other.m_SecondBuffer), m_hMaterial(other.m_hMaterial)
{
	std::memcpy(m_vTint, other.m_vTint, sizeof(m_vTint));
	std::memcpy(m_FurtherBytes, other.m_FurtherBytes, sizeof(m_FurtherBytes));
	std::memcpy(m_hInputLayouts, other.m_hInputLayouts, sizeof(m_hInputLayouts));
	std::memcpy(m_Reserved, other.m_Reserved, sizeof(m_Reserved));
	// The copied handles are only bit copies until this call. It must follow the copying of the
	// layouts and the material, because it counts what this record now holds; without it two
	// destructors would drop one reference.
	TakeReferences();
	m_nKeyHash = CModelBuilder::ComputeKeyHash(*this);
}

// A move changes no reference count and takes the key hash as it stands, where a copy computes it
// again.
ModelDrawCall_t::ModelDrawCall_t(ModelDrawCall_t&& other) noexcept
	: m_flUVDensity(other.m_flUVDensity), m_nFormatFlags(other.m_nFormatFlags),
	  m_nFurtherIndex(other.m_nFurtherIndex), m_nFurtherWord(other.m_nFurtherWord),
	  m_FurtherEntries(std::move(other.m_FurtherEntries)), m_nPrimitiveType(other.m_nPrimitiveType),
	  m_nFirstVertex(other.m_nFirstVertex), m_nVertexCount(other.m_nVertexCount), m_nFirstIndex(other.m_nFirstIndex),
	  m_nIndexCount(other.m_nIndexCount), m_nKeyHash(other.m_nKeyHash),
	  m_VertexBuffers(std::move(other.m_VertexBuffers)), m_IndexBuffer(other.m_IndexBuffer),
	  m_SecondBuffer(other.m_SecondBuffer), m_hMaterial(other.m_hMaterial)
{
	std::memcpy(m_vTint, other.m_vTint, sizeof(m_vTint));
	std::memcpy(m_FurtherBytes, other.m_FurtherBytes, sizeof(m_FurtherBytes));
	std::memcpy(m_hInputLayouts, other.m_hInputLayouts, sizeof(m_hInputLayouts));
	std::memcpy(m_Reserved, other.m_Reserved, sizeof(m_Reserved));
	// The references move with the record.
	std::memset(other.m_hInputLayouts, 0, sizeof(other.m_hInputLayouts));
	// Clearing the source's handles keeps its destructor from releasing references that now belong
	// to this record.
	other.m_hMaterial = nullptr;
}

ModelDrawCall_t& ModelDrawCall_t::operator=(const ModelDrawCall_t& other)
{
	if (this != &other)
	{
		// The copy takes its references before the old ones are dropped, so a layout or material
		// held by both records cannot lose its last reference in between.
		ModelDrawCall_t copy(other);
		*this = std::move(copy);
	}
	return *this;
}

ModelDrawCall_t& ModelDrawCall_t::operator=(ModelDrawCall_t&& other) noexcept
{
	// Without this test a self-move would destroy the record and then build it from its own
	// remains.
	if (this != &other)
	{
		DropReferences();
		// The record is destroyed and rebuilt in place, which leaves the list of members to the
		// move constructor. Nothing may throw between the two steps, or a dead object would
		// remain.
		this->~ModelDrawCall_t();
		::new (static_cast<void*>(this)) ModelDrawCall_t(std::move(other));
	}
	return *this;
}

ModelDrawCall_t::~ModelDrawCall_t()
{
	DropReferences();
}

// Each filled layout slot takes its own reference, so a layout in two slots is counted twice.
// DropReferences walks the same slots and gives back the same number.
void ModelDrawCall_t::TakeReferences()
{
	IRenderDevice* device = GetRenderDevice();
	for (const RenderInputLayoutHandle_t layout : m_hInputLayouts)
	{
		if (layout && device)
			device->AddInputLayoutRef(layout);
	}
	AddResourceReference(m_hMaterial);
}

void ModelDrawCall_t::DropReferences()
{
	IRenderDevice* device = GetRenderDevice();
	for (RenderInputLayoutHandle_t& layout : m_hInputLayouts)
	{
		if (layout && device)
			device->ReleaseInputLayout(layout);
		// The slot is cleared even when there is no device, so a second call finds no layout to
		// release. Move assignment relies on this, as the destructor it runs calls this method
		// again.
		layout = RENDER_INPUT_LAYOUT_INVALID;
	}
	ReleaseMaterialHandle(m_hMaterial);
}

// --- Draw-call groups ---------------------------------------------------------------------------------------------

ModelDrawCallGroup_t::ModelDrawCallGroup_t()
	: m_vMins(FLT_MAX, FLT_MAX, FLT_MAX), m_vMaxs(-FLT_MAX, -FLT_MAX, -FLT_MAX), m_DrawCalls(1)
{
}

// The ownership flag is copied and stays set in the source. Single ownership therefore rests on
// the moved-from lists being empty, since a handle left there would be released by both groups.
ModelDrawCallGroup_t::ModelDrawCallGroup_t(ModelDrawCallGroup_t&& other) noexcept
	: m_vMins(other.m_vMins), m_vMaxs(other.m_vMaxs), m_DrawCalls(std::move(other.m_DrawCalls)),
	  m_FurtherEntriesA(std::move(other.m_FurtherEntriesA)), m_FurtherEntriesB(std::move(other.m_FurtherEntriesB)),
	  m_nFurtherValue(other.m_nFurtherValue), m_bOwnsSharedBuffers(other.m_bOwnsSharedBuffers),
	  m_SharedBuffers(std::move(other.m_SharedBuffers)), m_ReleasedBuffers(std::move(other.m_ReleasedBuffers)),
	  m_Buffers(std::move(other.m_Buffers))
{
	std::memcpy(m_FurtherData, other.m_FurtherData, sizeof(m_FurtherData));
}

ModelDrawCallGroup_t& ModelDrawCallGroup_t::operator=(ModelDrawCallGroup_t&& other) noexcept
{
	if (this != &other)
	{
		this->~ModelDrawCallGroup_t();
		::new (static_cast<void*>(this)) ModelDrawCallGroup_t(std::move(other));
	}
	return *this;
}

ModelDrawCallGroup_t::~ModelDrawCallGroup_t()
{
	ReleaseBuffers();
}

// Three lists follow three rules: m_Buffers goes by the flag of each entry, m_ReleasedBuffers is
// released in full, and m_SharedBuffers only when the group owns it. Handles that are not owned
// keep their value.
void ModelDrawCallGroup_t::ReleaseBuffers()
{
	IRenderDevice* device = GetRenderDevice();
	// The handle is taken by reference so that the reset reaches the list entry and a repeated
	// call releases nothing twice.
	auto release = [device](RenderBufferHandle_t& buffer) {
		if (buffer && device)
			device->ReleaseBuffer(buffer);
		buffer = RENDER_BUFFER_HANDLE_INVALID;
	};
	for (ModelGroupBuffer_t& entry : m_Buffers)
	{
		if (entry.m_bOwned)
			release(entry.m_hBuffer);
	}
	for (RenderBufferHandle_t& buffer : m_ReleasedBuffers)
		release(buffer);
	if (m_bOwnsSharedBuffers)
	{
		for (RenderBufferHandle_t& buffer : m_SharedBuffers)
			release(buffer);
	}
}

// --- Render meshes ------------------------------------------------------------------------------------------------

CRenderMesh::CRenderMesh(const char* debugName) : m_DrawCallGroups(1), m_DebugName(debugName) {}

// The mesh gives up one reference on the ray-trace shape but deletes its triangle records
// outright. The draw-call groups release their buffers in their own destructors, after this body.
CRenderMesh::~CRenderMesh()
{
	if (m_pRayTraceShape)
		m_pRayTraceShape->Release();
	m_TriangleData.PurgeAndDeleteElements();
}

void CRenderMesh::Release()
{
	// fetch_sub returns the count before the subtraction, so 1 marks the last reference, and only
	// one caller can see it. The mesh must come from new, and a caller must not touch it after
	// giving up its reference.
	if (m_nRefCount.fetch_sub(1) == 1)
		delete this;
}

int32 CRenderMesh::GetDrawCallCount() const
{
	int32 count = 0;
	for (const ModelDrawCallGroup_t& group : m_DrawCallGroups)
		count += group.m_DrawCalls.Count();
	return count;
}

// The index runs through all groups in order. With groups of 3 and 2 draw calls, index 4 becomes 1
// in the second group, and index 5 runs past the end and gives null.
const ModelDrawCall_t* CRenderMesh::GetDrawCall(int32 index) const
{
	// A negative index would pass the comparison with the first group's count, so it is turned
	// away first.
	if (index < 0)
		return nullptr;
	for (const ModelDrawCallGroup_t& group : m_DrawCallGroups)
	{
		if (index < group.m_DrawCalls.Count())
			return &group.m_DrawCalls[index];
		index -= group.m_DrawCalls.Count();
	}
	return nullptr;
}
