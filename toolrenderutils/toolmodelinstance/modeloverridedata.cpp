// Per-instance override data of a model: extra vertex streams in device buffers and a material remap.
#include <toolrenderutils/toolmodelinstance/modeloverridedata.h>

#include <meshutils/mesh.h>
#include <meshutils/vertexlayout.h>
#include <plinth0/utlstringtoken.h>
#include <toolrenderutils/modellib/meshtriangledata.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/modelbuilder.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/toolmaterials.h>
#include <toolrenderutils/toolmatsysutils.h>
#include <toolrenderutils/toolservices.h>

#include <cstring>

namespace
{
// Name given to the device for both the input layouts and the vertex buffers made here.
constexpr const char* kAdditionalVertexData = "AdditionalVertexData";
// The data type the four-float forms describe their one attribute with.
constexpr int32 kFourFloatDataType = 11;
// Blend weights the packed layout may keep.
constexpr int kPackedBlendWeightLimit = 4;
// Scene objects that carry draw nodes have this bit in their second flag word.
constexpr uint64 kSceneObjectHasDrawNodes = 0x2;

// Takes one reference per entry, so a handle listed twice is held twice. DropReferences gives back
// one per entry, which keeps the two in balance.
void TakeReferences(const CUtlVector<ResourceHandle_t>& handles)
{
	for (ResourceHandle_t handle : handles)
		AddResourceReference(handle);
}

void DropReferences(CUtlVector<ResourceHandle_t>& handles)
{
	for (ResourceHandle_t& handle : handles)
		ReleaseResourceReference(GetResourceHandleUtils(), handle);
	handles.RemoveAll();
}

// Mesh, draw and name token together are a stream's identity. Names are compared by their hash,
// not as text.
bool SameStream(const ModelVertexStream_t& stream, int32 mesh, int32 draw, uint32 token)
{
	return stream.m_nMeshIndex == mesh && stream.m_nDrawIndex == draw && stream.m_nNameToken == token;
}

// Gives the stream's buffer back (a shared one to the pool, an own one destroyed) and forgets every handle, so
// that a stream never keeps a handle to a buffer it gave away.
void ReleaseStreamBuffer(ModelVertexStream_t& stream)
{
	IRenderDevice* device = GetRenderDevice();
	if (device)
	{
		// A stream holds either a shared buffer or one of its own, and each goes back by a
		// different call. The shared handle is tested first.
		if (stream.m_hSharedBuffer != RENDER_BUFFER_HANDLE_INVALID)
			device->ReturnSharedStreamBuffer(stream.m_hSharedBuffer);
		else if (stream.m_hVertexBuffer != RENDER_BUFFER_HANDLE_INVALID)
			device->ReleaseBuffer(stream.m_hVertexBuffer);
		// The layout made for a shared buffer holds the reference its creation gave.
		if (stream.m_hInputLayout != RENDER_INPUT_LAYOUT_INVALID)
			device->ReleaseInputLayout(stream.m_hInputLayout);
	}
	stream.m_hSharedBuffer = RENDER_BUFFER_HANDLE_INVALID;
	stream.m_hVertexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	stream.m_hInputLayout = RENDER_INPUT_LAYOUT_INVALID;
	stream.m_nStride = 0;
}

// Appends the streams not yet in the list (same mesh, draw and name: the first one stays).
void GatherUniqueStreams(const CModelOverrideData* data, CUtlVector<const ModelVertexStream_t*>& out)
{
	// Null data is allowed and adds nothing.
	if (!data)
		return;
	// The list points into the data's own stream vector, so it is valid only until a stream is
	// added or removed. Callers bind it at once and then drop it.
	for (const ModelVertexStream_t& stream : data->GetVertexStreams())
	{
		bool seen = false;
		for (const ModelVertexStream_t* earlier : out)
			seen = seen || SameStream(*earlier, stream.m_nMeshIndex, stream.m_nDrawIndex, stream.m_nNameToken);
		if (!seen)
			out.AddToTail(&stream);
	}
}

// Walks the draw nodes: consecutive nodes of one model mesh and mesh group continue one render mesh's draws,
// any other node starts the next render mesh at draw 0.
void BindStreamsToDrawNodes(const CUtlVector<const ModelVertexStream_t*>& streams, CSceneObject* object)
{
	ISceneSystem* scene = GetSceneSystem();
	if (!object || !scene || !(object->m_nFlags2 & kSceneObjectHasDrawNodes))
		return;
	// With nodes of mesh A (3 draws), A again in the same group (2 draws) and B, the second node
	// has ordinal 0 and first draw 3, and B has ordinal 1 and first draw 0. A stream for mesh 0,
	// draw 4 therefore binds to the second node as its draw 1.
	int32 ordinal = 0;
	int32 firstDraw = 0;
	const SceneObjectDrawNode_t* previous = nullptr;
	CUtlVector<ModelVertexStreamBinding_t> bindings;
	for (SceneObjectDrawNode_t* node = object->m_pDrawNodes; node; node = node->m_pNext)
	{
		if (previous)
		{
			if (node->m_pModelMesh == previous->m_pModelMesh && node->m_nMeshGroupValue == previous->m_nMeshGroupValue)
				firstDraw += previous->m_nDrawCount;
			else
			{
				++ordinal;
				firstDraw = 0;
			}
		}
		previous = node;

		bindings.RemoveAll();
		for (const ModelVertexStream_t* stream : streams)
		{
			// Skips streams without a buffer, which an update that could not finish leaves in the
			// list, and those outside this node's half-open draw range.
			if (!stream->HasBuffer() || stream->m_nMeshIndex != ordinal || stream->m_nDrawIndex < firstDraw ||
				stream->m_nDrawIndex >= firstDraw + node->m_nDrawCount)
				continue;
			ModelVertexStreamBinding_t& binding = bindings[bindings.AddToTail()];
			// The scene system gets the index within the node, while the stream counts draws
			// across the whole render mesh.
			binding.m_nDrawIndex = stream->m_nDrawIndex - firstDraw;
			binding.m_nFormatFlags = stream->m_nFormatFlags;
			// Handles are copied without taking a reference here; the stream remains the one that
			// releases them.
			binding.m_hVertexBuffer = stream->m_hVertexBuffer;
			binding.m_hSharedBuffer = stream->m_hSharedBuffer;
			binding.m_nOffset = stream->m_nOffset;
			binding.m_nStride = stream->m_nStride;
			binding.m_hInputLayout = stream->m_hInputLayout;
		}
		// A node with no matching stream is left as it is.
		if (bindings.Count() > 0)
			scene->SetDrawNodeExtraVertexStreams(object, node, bindings.Base(), bindings.Count());
	}
}
} // namespace

// --- Material remap -----------------------------------------------------------------------------------------------

MaterialRemapTable::~MaterialRemapTable()
{
	RemoveAll();
}

void MaterialRemapTable::Assign(const MaterialRemapTable& other)
{
	// Needed, not just a shortcut: the swaps below would empty the source before it is copied.
	if (&other == this)
		return;
	// References on the copies first, so that a handle in both tables never drops to zero on the way.
	TakeReferences(other.m_ReplacedMaterials);
	TakeReferences(other.m_Replacements);
	CUtlVector<ResourceHandle_t> oldReplaced, oldReplacements;
	// The old lists are moved aside so that their references are dropped only after the new lists
	// are in place.
	oldReplaced.Swap(m_ReplacedMaterials);
	oldReplacements.Swap(m_Replacements);
	m_ReplacedMaterials.AddMultipleToTail(other.m_ReplacedMaterials.Count(), other.m_ReplacedMaterials.Base());
	m_Replacements.AddMultipleToTail(other.m_Replacements.Count(), other.m_Replacements.Base());
	DropReferences(oldReplaced);
	DropReferences(oldReplacements);
}

// Takes over the contents of both lists: they come back empty whether or not the table accepted
// them. The table takes references of its own, and as in Assign the new ones come before the old
// are dropped.
void MaterialRemapTable::Set(CUtlVector<ResourceHandle_t>& replaced, CUtlVector<ResourceHandle_t>& replacements)
{
	// Entries are paired by index, so lists of different length are refused and the table stays as
	// it was.
	if (replaced.Count() == replacements.Count())
	{
		TakeReferences(replaced);
		TakeReferences(replacements);
		CUtlVector<ResourceHandle_t> oldReplaced, oldReplacements;
		oldReplaced.Swap(m_ReplacedMaterials);
		oldReplacements.Swap(m_Replacements);
		m_ReplacedMaterials.AddMultipleToTail(replaced.Count(), replaced.Base());
		m_Replacements.AddMultipleToTail(replacements.Count(), replacements.Base());
		DropReferences(oldReplaced);
		DropReferences(oldReplacements);
	}
	replaced.Purge();
	replacements.Purge();
}

// Looks the material up among the replaced ones and returns the entry at the same index. A
// material that is not listed comes back unchanged, so callers can pass any handle. No reference
// is added to the result.
ResourceHandle_t MaterialRemapTable::Remap(ResourceHandle_t material) const
{
	const int32 index = m_ReplacedMaterials.Find(material);
	return index >= 0 && index < m_Replacements.Count() ? m_Replacements[index] : material;
}

ResourceHandle_t MaterialRemapTable::GetMaterial(int32 index) const
{
	// Unlike Remap, an index outside the list gives null.
	return index >= 0 && index < m_Replacements.Count() ? m_Replacements[index] : nullptr;
}

ResourceHandle_t MaterialRemapTable::GetReplacedMaterial(int32 index) const
{
	return index >= 0 && index < m_ReplacedMaterials.Count() ? m_ReplacedMaterials[index] : nullptr;
}

void MaterialRemapTable::RemoveAll()
{
	DropReferences(m_ReplacedMaterials);
	DropReferences(m_Replacements);
}

// --- Streams ------------------------------------------------------------------------------------------------------

CModelOverrideData::~CModelOverrideData()
{
	// Stream buffers and layouts are plain device handles, so they have to be given back by hand
	// before the list goes.
	ReleaseAllVertexStreams();
}

int32 CModelOverrideData::FindVertexStream(int32 mesh, int32 draw, const char* name) const
{
	const uint32 token = CUtlStringToken(name).GetHashCode();
	for (int32 i = 0; i < m_VertexStreams.Count(); ++i)
	{
		if (SameStream(m_VertexStreams[i], mesh, draw, token))
			return i;
	}
	return -1;
}

// The returned reference points into the vector and is good only until the next stream is added or
// removed. A new stream has its identity but no buffer; UpdateVertexBuffer fills in the rest.
ModelVertexStream_t& CModelOverrideData::FindOrAddVertexStream(int32 mesh, int32 draw, const char* name)
{
	const int32 found = FindVertexStream(mesh, draw, name);
	if (found >= 0)
		return m_VertexStreams[found];
	ModelVertexStream_t& stream = m_VertexStreams[m_VertexStreams.AddToTail()];
	stream.m_nMeshIndex = mesh;
	stream.m_nDrawIndex = draw;
	stream.m_nNameToken = CUtlStringToken(name).GetHashCode();
	return stream;
}

void CModelOverrideData::RemoveVertexStream(int32 mesh, int32 draw, const char* name)
{
	const int32 found = FindVertexStream(mesh, draw, name);
	if (found < 0)
		return;
	// The buffer has to go first, since Remove discards the handles needed to release it.
	ReleaseStreamBuffer(m_VertexStreams[found]);
	m_VertexStreams.Remove(found);
}

void CModelOverrideData::ReleaseAllVertexStreams()
{
	// Runs from the tail so that no remaining entry has to move down on removal.
	for (int32 i = m_VertexStreams.Count() - 1; i >= 0; --i)
	{
		ReleaseStreamBuffer(m_VertexStreams[i]);
		m_VertexStreams.Remove(i);
	}
}

// The key is the pointer passed to the last update that got a buffer. It is only stored and handed
// back here, never read through, so a caller can compare it with its current data. Null can mean
// either no stream or a null key.
const void* CModelOverrideData::GetVertexStreamDataKey(int32 mesh, int32 draw, const char* name) const
{
	const int32 found = FindVertexStream(mesh, draw, name);
	return found >= 0 ? m_VertexStreams[found].m_pDataKey : nullptr;
}

void CModelOverrideData::UpdateVertexBuffer(const ModelVertexBufferRequest_t& request, bool pack)
{
	UpdateVertexBuffer(request.m_hMaterial, request.m_nMeshIndex, request.m_nDrawIndex, request.m_pStreamName,
		request.m_pDataKey, request.m_nVertexCount, request.m_nStride, request.m_pVertexData,
		request.m_nAttributeCount, request.m_pAttributes, pack);
}

// Describes the data as one attribute of four floats, hence the stride of 16 bytes. This form asks
// for full precision and for packing; the one taking a material handle does neither.
void CModelOverrideData::UpdateVertexBuffer(const MeshMaterialDescription_t& draw, int32 mesh, int32 drawIndex,
	const char* name, const float* vertices, int32 vertexCount, const void* dataKey)
{
	MeshAttribute_t attribute;
	attribute.m_AttributeName = name ? name : "";
	attribute.m_nComponentCount = 4;
	attribute.m_bFullPrecision = 1;
	attribute.m_nDataType = kFourFloatDataType;
	// The attribute lives on this stack frame, which is enough because the called form copies it.
	UpdateVertexBuffer(draw.m_hMaterial, mesh, drawIndex, name, dataKey, vertexCount, 16, vertices, 1, &attribute,
		true);
}

void CModelOverrideData::UpdateVertexBuffer(ResourceHandle_t material, int32 mesh, int32 drawIndex,
	const char* name, const float* vertices, int32 vertexCount, const void* dataKey)
{
	MeshAttribute_t attribute;
	attribute.m_AttributeName = name ? name : "";
	attribute.m_nComponentCount = 4;
	attribute.m_nDataType = kFourFloatDataType;
	UpdateVertexBuffer(material, mesh, drawIndex, name, dataKey, vertexCount, 16, vertices, 1, &attribute, false);
}

// The form the others end in. It finds or adds the stream, gives up the old buffer, builds a
// vertex layout against the material's input signature, then tries a shared buffer before making
// its own. Every early return leaves the stream in the list without a buffer, and
// BindStreamsToDrawNodes passes over it.
void CModelOverrideData::UpdateVertexBuffer(ResourceHandle_t material, int32 mesh, int32 drawIndex,
	const char* name, const void* dataKey, int32 vertexCount, int32 stride, const void* vertices,
	int32 attributeCount, const MeshAttribute_t* attributes, bool pack)
{
	ModelVertexStream_t& stream = FindOrAddVertexStream(mesh, drawIndex, name);
	// Released before anything can fail, so old vertices are never left bound under a new request.
	ReleaseStreamBuffer(stream);

	// Waits while the material system loads the material; without a signature the stream keeps no buffer.
	CUtlVector<ShaderInputSignatureEntry_t> signatureEntries;
	if (!material || material->m_nRefCount.load() < 1 || !GetMaterialInputSignature(material, signatureEntries))
		return;

	// Only points at signatureEntries, which must therefore outlive the packing call below.
	ShaderInputSignature_t signature;
	signature.m_Main.m_nCount = signatureEntries.Count();
	signature.m_Main.m_pEntries = signatureEntries.Base();
	// The packer renames digit-suffixed attributes in place: it works on copies.
	CUtlVector<MeshAttribute_t> descriptors;
	// A null attribute array counts as empty, whatever the count says.
	for (int32 i = 0; attributes && i < attributeCount; ++i)
		descriptors.AddToTail(attributes[i]);
	uint8 report[4] = {};
	CUtlVector<InputLayoutElement_t> layout;
	CUtlVector<int> descriptorIndices;
	// A result of 0 means the packer produced no layout. A single four-float "normal" element with
	// index 1 then stands in, so that the buffer is still created with a description.
	if (BuildPackedVertexData(nullptr, descriptors.Base(), descriptors.Count(), report, layout, descriptorIndices,
			&signature, pack ? 1u : 0u, kPackedBlendWeightLimit) == 0)
	{
		InputLayoutElement_t fallback;
		// Zeroing the element also keeps the semantic name terminated, since the copy stops one
		// byte short of the array's end.
		std::memset(&fallback, 0, sizeof(fallback));
		std::strncpy(fallback.m_pSemanticName, "normal", sizeof(fallback.m_pSemanticName) - 1);
		fallback.m_nSemanticIndex = 1;
		fallback.m_Format = RENDER_FORMAT_R32G32B32A32_FLOAT;
		layout.AddToTail(fallback);
	}
	// Read after packing, because the packer fills the report. The flags are set even if no device
	// is found below.
	stream.m_nFormatFlags = CModelBuilder::VertexFormatFlagsToDrawFlags(report);

	IRenderDevice* device = GetRenderDevice();
	if (!device)
		return;
	// Given the vertices directly, so this path needs no upload. An invalid handle means that no
	// shared buffer is to be had, and the stream gets its own.
	const RenderBufferHandle_t shared = device->GetSharedStreamBuffer(vertexCount, stride, vertices);
	if (shared != RENDER_BUFFER_HANDLE_INVALID)
	{
		stream.m_hSharedBuffer = shared;
		stream.m_nOffset = 0;
		stream.m_nStride = int16(stride);
		// A shared buffer is requested without a layout, so the stream holds one beside it, which
		// ReleaseStreamBuffer gives back.
		stream.m_hInputLayout = device->CreateInputLayout(kAdditionalVertexData, layout.Count(), layout.Base());
	}
	else
	{
		const RenderBufferHandle_t own =
			device->CreateVertexBuffer(kAdditionalVertexData, vertexCount, stride, layout.Base(), layout.Count(), nullptr);
		// A device that could not make the buffer leaves the stream without one: nothing is uploaded.
		if (own == RENDER_BUFFER_HANDLE_INVALID)
			return;
		stream.m_hVertexBuffer = own;
		stream.m_nOffset = 0;
		// The layout went into the buffer at creation. The stream therefore keeps no layout handle
		// and stores -1 instead of the real stride.
		stream.m_nStride = -1;
		if (IRenderContext* context = device->CreateScopedRenderContext(0, "CModelOverrideData::UpdateVertexBuffer"))
		{
			// Multiplied in 64 bits: 40 million vertices of 64 bytes are 2.56 billion bytes, more
			// than an int32 can hold.
			if (vertices && vertexCount > 0 && stride > 0)
				context->UploadBuffer(own, vertices, uint64(stride) * uint64(vertexCount));
			// Submitted and released even when there was nothing to upload, so the context is not
			// left open.
			context->Submit();
			device->ReleaseRenderContext(context);
		}
	}
	// Reached only once the stream has a buffer, so an update that gave up earlier does not record
	// its key.
	stream.m_pDataKey = dataKey;
}

// --- Material group -----------------------------------------------------------------------------------------------

void CModelOverrideData::SetMaterialGroup(const char* groupName)
{
	// Looked up once, on the first call, and kept for all instances.
	static const uint64 s_nModelType = ResourceTypeCodeFromExtension("zmdl");
	if (!groupName || !*groupName || m_ModelName.IsEmpty() || !m_ModelName.IsOfType(s_nModelType))
		return;
	IToolResourceSystem* resources = GetToolResourceSystem();
	ToolResourceHandle_t handle = resources ? resources->FindResource(m_ModelName.GetName(), false) : nullptr;
	// The model is only looked up, and one that is not fully loaded changes nothing; the caller
	// has to call again once it is.
	if (!handle || resources->GetStatus(handle) != TOOL_RESOURCE_STATUS_LOADED)
		return;
	const CModel* model = static_cast<const CModel*>(resources->GetData(handle));
	if (!model)
		return;
	// Group 0 is the one being replaced, so choosing it would map each material to itself; the
	// call returns and leaves the table alone. An unknown name gives a negative row.
	const int32 row = model->FindMaterialGroupByToken(CUtlStringToken(groupName));
	if (row == 0)
		return;
	CUtlVector<ResourceHandle_t> replaced, replacements;
	model->GetMaterialGroupMaterials(0, replaced);
	// For a negative row the replacements stay empty. Set then sees two different counts, as long
	// as group 0 has materials, and keeps the current table.
	if (row > 0)
		model->GetMaterialGroupMaterials(row, replacements);
	m_MaterialRemap.Set(replaced, replacements);
}

// --- Draw nodes ---------------------------------------------------------------------------------------------------

void ApplyVertexStreams(const CModelOverrideData* data, CSceneObject* object)
{
	CUtlVector<const ModelVertexStream_t*> streams;
	GatherUniqueStreams(data, streams);
	BindStreamsToDrawNodes(streams, object);
}

// Duplicates are dropped across the whole list, so for the same mesh, draw and name the earlier
// data wins. Everything is gathered before binding, because a node's streams are handed over in a
// single call.
void ApplyVertexStreamsOfAll(const CUtlVector<const CModelOverrideData*>& data, CSceneObject* object)
{
	CUtlVector<const ModelVertexStream_t*> streams;
	for (const CModelOverrideData* entry : data)
		GatherUniqueStreams(entry, streams);
	BindStreamsToDrawNodes(streams, object);
}
