// Render buffers of a projected overlay group: the overlay surface's vertex record, the packed layout the group's
// material reads, the vertex and index buffers and the ray-tracing geometry; and the built-in CPU-side device used
// while no renderer is installed.
#include <mapdoclib/overlays/staticoverlayinstancedata.h>
#include <mapdoclib/overlays/staticoverlayrenderdevice.h>

#include "../nodes/mapdoclog.h"

#include <mapdoclib/nodes/mapnode.h>
#include <meshutils/mesh.h>
#include <meshutils/vertexlayout.h>
#include <plinth2/rendersystem.h>
#include <toolrenderutils/renderservices.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// --- The built-in device -----------------------------------------------------------------------------------------

namespace
{
// Builds the GPU-ready form of a projected overlay group through a replaceable device.
// BuildRenderDataForPolygonGroup works out which surface streams the material reads, drops the
// group's old buffers, then creates, locks, fills and unlocks a vertex and an index buffer, and
// adds ray-tracing geometry where the device offers it. The group remembers the device that made
// its buffers and gives them back to that same one. This class is the device used by default: it
// keeps each buffer's bytes in memory and copies them to the render device, when one exists, at
// unlock.
class CCpuStaticOverlayRenderDevice final : public IStaticOverlayRenderDevice
{
public:
	StaticOverlayRenderBuffer_t* CreateBuffer(bool indexBuffer, int32 elementCount, int32 elementSize,
		const char* name, const char* group) override
	{
		// The byte size is an int: a count whose bytes do not fit is refused, never wrapped to a short buffer.
		if (elementCount < 0 || elementSize < 0 || int64(elementCount) * elementSize > std::numeric_limits<int>::max())
			return nullptr;
		auto* buffer = new StaticOverlayRenderBuffer_t;
		buffer->m_Name = name;
		buffer->m_Group = group;
		buffer->m_bIndexBuffer = indexBuffer;
		buffer->m_nElementCount = elementCount;
		buffer->m_nElementSize = elementSize;
		// The range check above guarantees that this product fits an int.
		buffer->m_Bytes.SetCount(elementCount * elementSize);
		// Bytes that no stream writes must still have a defined value. The count test keeps memset
		// away from an empty array, whose base may be null.
		if (buffer->m_Bytes.Count())
			std::memset(buffer->m_Bytes.Base(), 0, size_t(buffer->m_Bytes.Count()));
		// The render device takes 32-bit indices only.
		IRenderDevice* device = GetRenderDevice();
		// The render device's copy is optional. An empty buffer, or an index buffer of 2-byte
		// elements, keeps its bytes here but gets no render handle, and UnlockBuffer then returns
		// early for it. No initial data is passed for vertices because the contents follow at
		// unlock.
		if (device && elementCount > 0 && (!indexBuffer || elementSize == 4))
			buffer->m_hRenderBuffer = indexBuffer
				? device->CreateIndexBuffer(name, elementCount, group)
				: device->CreateVertexBuffer(name, elementCount, elementSize, nullptr, 0, group);
		return buffer;
	}
	void DestroyBuffer(StaticOverlayRenderBuffer_t* buffer) override
	{
		if (buffer && buffer->m_hRenderBuffer)
		{
			// The render device can be gone by the time a buffer dies; the record itself is
			// deleted either way.
			if (IRenderDevice* device = GetRenderDevice())
				device->ReleaseBuffer(buffer->m_hRenderBuffer);
		}
		delete buffer;
	}
	void* LockBuffer(const char* /*contextName*/, StaticOverlayRenderBuffer_t* buffer) override
	{
		// Nothing is actually locked: the caller writes straight into the memory copy, and the
		// render device sees the change only after UnlockBuffer.
		return buffer ? buffer->m_Bytes.Base() : nullptr;
	}
	// The bytes written under the lock go to the render device's copy.
	void UnlockBuffer(StaticOverlayRenderBuffer_t* buffer) override
	{
		IRenderDevice* device = GetRenderDevice();
		if (!buffer || !buffer->m_hRenderBuffer || !device)
			return;
		if (IRenderContext* context = device->CreateRenderContext(0, 0, nullptr))
		{
			// The whole buffer is sent on each unlock, however little was written.
			context->UploadBuffer(buffer->m_hRenderBuffer, buffer->m_Bytes.Base(), uint64(buffer->m_Bytes.Count()));
			device->ReleaseRenderContext(context);
		}
	}
	// No renderer, no ray tracing.
	int32 QueryCapability(uint32 /*token*/) override { return 0; }
	StaticOverlayRayTraceGeometry_t* CreateRayTraceGeometry(const char*, const StaticOverlayRenderBuffer_t*,
		const StaticOverlayRenderBuffer_t*, int32, int32, int32) override
	{
		return nullptr;
	}
	void DestroyRayTraceGeometry(StaticOverlayRayTraceGeometry_t* geometry) override { delete geometry; }
};

CCpuStaticOverlayRenderDevice s_CpuOverlayDevice;
// Null selects the built-in device, so a valid device is available before any renderer is
// installed and after one is removed.
IStaticOverlayRenderDevice* s_pOverlayDevice = nullptr;
} // namespace

IStaticOverlayRenderDevice* GetStaticOverlayRenderDevice()
{
	return s_pOverlayDevice ? s_pOverlayDevice : &s_CpuOverlayDevice;
}

void SetStaticOverlayRenderDevice(IStaticOverlayRenderDevice* device)
{
	// The pointer is only stored, not owned. Groups that already hold buffers keep using the
	// device saved in their m_pDevice, so a replaced device has to stay alive until those groups
	// have released them.
	s_pOverlayDevice = device;
}

// --- Buffers of a group ------------------------------------------------------------------------------------------

StaticOverlayPolygonGroup_t::~StaticOverlayPolygonGroup_t()
{
	ReleaseBuffers();
}

void StaticOverlayPolygonGroup_t::ReleaseBuffers()
{
	// Buffers go back to the device that created them, even if another has been installed since.
	IStaticOverlayRenderDevice* device = m_pDevice ? m_pDevice : GetStaticOverlayRenderDevice();
	// The ray-tracing geometry was created from the two buffers, so it goes before them.
	if (m_pRayTraceGeometry)
		device->DestroyRayTraceGeometry(m_pRayTraceGeometry);
	if (m_pVertexBuffer)
		device->DestroyBuffer(m_pVertexBuffer);
	if (m_pIndexBuffer)
		device->DestroyBuffer(m_pIndexBuffer);
	// Clearing the pointers makes a second call harmless, as when the destructor runs after an
	// explicit release.
	m_pRayTraceGeometry = nullptr;
	m_pVertexBuffer = nullptr;
	m_pIndexBuffer = nullptr;
	m_pDevice = nullptr;
	m_nIndexCount = 0;
	m_nVertexCount = 0;
}

// --- The overlay surface vertex ----------------------------------------------------------------------------------

namespace
{
// Has to equal the end of the last row in s_OverlayVertexStreams: the projection direction starts
// at value 25 and has 4 values, which makes 29.
constexpr int kOverlayVertexValues = 29;
constexpr int32 kOverlayTypeFloat2 = 41;
constexpr int32 kOverlayTypeFloat3 = 42;
constexpr int32 kOverlayTypeFloat4 = 43;
constexpr int32 kOverlayTypeInt = 2;
constexpr int32 kOverlayRayTracePositionFormat = 6;

// One row of the table that ties a shader input to its place in the full vertex record.
struct OverlayVertexStream_t
{
	const char* m_pName;
	int32 m_nSemanticIndex;
	// Counted in 32-bit values, not bytes: texcoord starts at value 10, which is byte 40 of the
	// record.
	int32 m_nFirstValue;
	int32 m_nValueCount;
	int32 m_nType;
};
// The input record: 29 32-bit values per vertex.
constexpr OverlayVertexStream_t s_OverlayVertexStreams[] = {
	{"position", 0, 0, 3, kOverlayTypeFloat3},
	{"normal", 0, 3, 3, kOverlayTypeFloat3},
	{"tangent", 0, 6, 4, kOverlayTypeFloat4},
	{"texcoord", 0, 10, 2, kOverlayTypeFloat2},
	{"VertexPaintTintColor", 0, 12, 4, kOverlayTypeFloat4},
	{"VertexPaintBlendParams", 0, 16, 4, kOverlayTypeFloat4},
	{"VertexGenericIntegerData", 0, 20, 1, kOverlayTypeInt},
	{"color", 1, 21, 4, kOverlayTypeFloat4},
	{"OverlayProjectionDirection", 0, 25, 4, kOverlayTypeFloat4},
};
constexpr int kOverlayVertexStreamCount = int(sizeof(s_OverlayVertexStreams) / sizeof(s_OverlayVertexStreams[0]));

// The packed vertex chosen for one material. The two lists run in parallel: m_Streams[e] is the
// row of s_OverlayVertexStreams that feeds m_Elements[e].
struct OverlayPackedLayout_t
{
	CUtlVector<InputLayoutElement_t> m_Elements;
	CUtlVector<int> m_Streams; // the stream row of each element
	// Bytes from one packed vertex to the next.
	int m_nSize = 0;
};

// The layout the material's vertex inputs read. Without a usable material or inputs, every stream is kept so
// that the buffer still carries the whole surface.
void BuildOverlayPackedLayout(ResourceHandle_t material, OverlayPackedLayout_t& layout)
{
	// Descriptor i describes table row i. The stream numbers that come back can therefore index
	// s_OverlayVertexStreams directly.
	MeshAttribute_t descriptors[kOverlayVertexStreamCount];
	for (int i = 0; i < kOverlayVertexStreamCount; ++i)
	{
		const OverlayVertexStream_t& s = s_OverlayVertexStreams[i];
		descriptors[i].m_AttributeName = s.m_pName;
		descriptors[i].m_nSemanticIndex = s.m_nSemanticIndex;
		descriptors[i].m_nOffset = s.m_nFirstValue;
		descriptors[i].m_nComponentCount = s.m_nValueCount;
		descriptors[i].m_nDataType = s.m_nType;
	}
	std::vector<std::string> inputs;
	CUtlVector<ShaderInputSignatureEntry_t> entries;
	if (GetMaterialVertexInputs(material, inputs))
	{
		for (const std::string& input : inputs)
		{
			// The reference is taken after the list has grown and is not kept past this pass,
			// since the next AddToTail may move the entries.
			ShaderInputSignatureEntry_t& entry = entries[entries.AddToTail()];
			// Zeroing first means the strncpy calls below, which copy at most size - 1 characters,
			// leave a terminated string even for a name that is too long.
			std::memset(&entry, 0, sizeof(entry));
			// An input whose lookup fills in nothing keeps its own name as the semantic, with
			// index 0.
			const char* semantic = input.c_str();
			int semanticIndex = 0;
			FindVertexSemantic(input.c_str(), -1, nullptr, nullptr, &semantic, &semanticIndex);
			std::strncpy(entry.m_pAttributeName, input.c_str(), sizeof(entry.m_pAttributeName) - 1);
			std::strncpy(entry.m_pSemanticName, semantic, sizeof(entry.m_pSemanticName) - 1);
			entry.m_nSemanticIndex = semanticIndex;
		}
	}
	ShaderInputSignature_t signature;
	signature.m_Main.m_nCount = entries.Count();
	// The signature points into the entry list, so the list must not grow or go away before the
	// layout has been built.
	signature.m_Main.m_pEntries = entries.Base();
	// Only the stride, the elements and their streams are taken from this call;
	// BuildRenderDataForPolygonGroup copies the vertex bytes itself.
	layout.m_nSize = BuildPackedVertexData(nullptr, descriptors, kOverlayVertexStreamCount, nullptr, layout.m_Elements,
		layout.m_Streams, entries.IsEmpty() ? nullptr : &signature, PACKED_VERTEX_FULL_PRECISION, 4);
}

void WriteVector(float* out, const float* values, int count)
{
	std::memcpy(out, values, sizeof(float) * size_t(count));
}
} // namespace

// Rebuilds the buffers, bounds and counts of one group from its projected triangles. The owner
// serves only to name the node in the warning and may be null.
void BuildRenderDataForPolygonGroup(StaticOverlayPolygonGroup_t& group, const CMapNode* owner)
{
	OverlayPackedLayout_t layout;
	BuildOverlayPackedLayout(group.m_hMaterial.Get(), layout);

	// Releasing before the checks means a group that can't be drawn ends up with no buffers
	// instead of outdated ones. The dirty flag is cleared here too, so such a group isn't retried
	// until something marks it again.
	group.ReleaseBuffers();
	group.m_bRenderDirty = false;
	// The positions are an unindexed triangle list, three entries per triangle; fewer than three
	// give nothing to draw.
	const int vertexCount = group.m_Positions.Count();
	if (vertexCount < 3)
		return;
	// Buffer sizes are 32-bit byte counts on every device (the vertex buffer is the larger of the two); a surface
	// projected onto millions of faces could pass that, and is left undrawn rather than given a wrapped size.
	if (int64(vertexCount) * layout.m_nSize > std::numeric_limits<int32>::max())
	{
		// With a stride of 116 bytes, for example, 18,512,790 vertices still fit and one more does
		// not.
		Log_Warning(GetMapDocLogChannel(),
			"Static overlay \"%s\" (node id %d): %d projected vertices of %d bytes each pass the largest render "
			"buffer; that material group is not drawn\n",
			owner ? owner->GetName() : "", owner ? owner->GetNodeID() : -1, vertexCount, layout.m_nSize);
		return;
	}

	IStaticOverlayRenderDevice* device = GetStaticOverlayRenderDevice();
	// Stored before anything is created, so that ReleaseBuffers reaches the right device whichever
	// of the later steps succeed.
	group.m_pDevice = device;
	const char* contextName = "BuildRenderDataForPolygonGroup(478): ";
	group.m_pVertexBuffer = device->CreateBuffer(false, vertexCount, layout.m_nSize, "OverlaySurfaceVertices",
		"OverlaySurface");
	group.m_pIndexBuffer = device->CreateBuffer(true, vertexCount, 4, "OverlaySurfaceIndices", "OverlaySurface");
	// If a buffer can't be created or locked its pointer stays null. The loop below then skips
	// those writes but still computes the bounds.
	uint8* vertexBytes =
		group.m_pVertexBuffer ? static_cast<uint8*>(device->LockBuffer(contextName, group.m_pVertexBuffer)) : nullptr;
	uint32* indices =
		group.m_pIndexBuffer ? static_cast<uint32*>(device->LockBuffer(contextName, group.m_pIndexBuffer)) : nullptr;

	// An optional array is read only when it has exactly one entry per vertex. Otherwise each
	// vertex takes a constant, such as white tint or zero paint, and no index can run past a
	// shorter array.
	const bool tintPerVertex = group.m_TintColors.Count() == vertexCount;
	const bool blendPerVertex = group.m_BlendParams.Count() == vertexCount;
	const bool paintPerVertex = group.m_PaintColors.Count() == vertexCount;
	const bool normalPerVertex = group.m_Normals.Count() == vertexCount;
	const bool uvPerVertex = group.m_Texcoords.Count() == vertexCount;
	const Vector& d = group.m_vProjectionDirection;
	// The box starts inside out, so the first corner replaces both ends on every axis.
	Vector mins(FLT_MAX, FLT_MAX, FLT_MAX), maxs(-FLT_MAX, -FLT_MAX, -FLT_MAX);

	const int triangleCount = vertexCount / 3;
	for (int t = 0; t < triangleCount; ++t)
	{
		// First vertex of the triangle: t = 2 covers vertices 6, 7 and 8.
		const int w = 3 * t;
		Vector corners[3];
		Vector2D uvs[3];
		for (int k = 0; k < 3; ++k)
		{
			corners[k] = group.m_Positions[w + k];
			uvs[k] = uvPerVertex ? group.m_Texcoords[w + k] : Vector2D(0.0f, 0.0f);
		}
		// The gradients belong to the whole triangle, while the tangent is worked out per corner
		// because it also depends on that corner's normal.
		Vector gradU, gradV;
		ComputeUVGradients(corners, uvs, &gradU, &gradV);
		for (int k = 0; k < 3; ++k)
		{
			const int v = w + k;
			const Vector normal = normalPerVertex ? group.m_Normals[v] : Vector(0.0f, 0.0f, 1.0f);
			Vector4D tangent;
			ComputeTangentFromUVGradients(gradU, gradV, normal, &tangent);
			const Vector4D tint = tintPerVertex ? group.m_TintColors[v] : Vector4D(1.0f, 1.0f, 1.0f, 1.0f);
			const Vector4D blend = blendPerVertex ? group.m_BlendParams[v] : Vector4D(0.0f, 0.0f, 0.0f, 0.0f);
			const Vector4D paint = paintPerVertex ? group.m_PaintColors[v] : Vector4D(0.0f, 0.0f, 0.0f, 0.0f);
			const float facing = d.Dot(normal);
			// Maps each component from -1..1 to 0..1. A direction of (0, 0, -1) against a normal
			// of (0, 0, 1) has facing -1 and is stored as (0.5, 0.5, 0, 0).
			const float direction[4] = {d.x * 0.5f + 0.5f, d.y * 0.5f + 0.5f, d.z * 0.5f + 0.5f, facing * 0.5f + 0.5f};

			// The full record is filled for every vertex, whatever the material reads. The offsets
			// written below must match the first-value column of s_OverlayVertexStreams.
			float record[kOverlayVertexValues] = {};
			WriteVector(record + 0, &corners[k].x, 3);
			WriteVector(record + 3, &normal.x, 3);
			WriteVector(record + 6, &tangent.x, 4);
			WriteVector(record + 10, &uvs[k].x, 2);
			WriteVector(record + 12, &tint.x, 4);
			WriteVector(record + 16, &blend.x, 4);
			// This value is an integer: copying its bits keeps it exact, where a conversion to
			// float would change what the shader reads.
			std::memcpy(record + 20, &group.m_nMaterialAdjustWord, 4);
			WriteVector(record + 21, &paint.x, 4);
			WriteVector(record + 25, direction, 4);

			if (vertexBytes)
			{
				// Widened before multiplying, so the byte offset is not computed in 32-bit int.
				uint8* packed = vertexBytes + size_t(v) * size_t(layout.m_nSize);
				for (int e = 0; e < layout.m_Elements.Count(); ++e)
				{
					// Copies just the streams the layout kept, each from its place in the record
					// to its packed offset; a position moves 3 values, or 12 bytes.
					const OverlayVertexStream_t& stream = s_OverlayVertexStreams[layout.m_Streams[e]];
					std::memcpy(packed + layout.m_Elements[e].m_nOffset, record + stream.m_nFirstValue,
						sizeof(float) * size_t(stream.m_nValueCount));
				}
			}
			for (int axis = 0; axis < 3; ++axis)
			{
				mins[axis] = std::min(mins[axis], corners[k][axis]);
				maxs[axis] = std::max(maxs[axis], corners[k][axis]);
			}
		}
		if (indices)
		{
			// Corners are not shared between triangles, so each index is simply its own vertex
			// number.
			indices[w] = uint32(w);
			indices[w + 1] = uint32(w + 1);
			indices[w + 2] = uint32(w + 2);
		}
	}
	// Only a buffer that was really locked is unlocked; with the built-in device this is also the
	// moment of upload.
	if (vertexBytes)
		device->UnlockBuffer(group.m_pVertexBuffer);
	if (indices)
		device->UnlockBuffer(group.m_pIndexBuffer);
	group.m_vBoundsMins = mins;
	group.m_vBoundsMaxs = maxs;
	group.m_nIndexCount = vertexCount;
	group.m_nVertexCount = vertexCount;

	// Comes after the unlocks because the geometry is made from the finished buffers, and it needs
	// both of them. The built-in device reports 0 here, so its groups get none.
	if (device->QueryCapability(STATIC_OVERLAY_RAY_TRACING_CAPABILITY) && group.m_pVertexBuffer && group.m_pIndexBuffer)
	{
		group.m_pRayTraceGeometry = device->CreateRayTraceGeometry("BuildRenderDataForPolygonGroup",
			group.m_pVertexBuffer, group.m_pIndexBuffer, triangleCount, vertexCount, kOverlayRayTracePositionFormat);
	}
}
