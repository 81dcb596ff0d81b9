// The navigation debug meshes' buffers on the render device and the writer that fills them.
#include <mapdoclib/bake/navdebugrendermesh.h>

#include <meshutils/vertexlayout.h>
#include <toolrenderutils/renderservices.h>

#include <cfloat>
#include <cstdio>
#include <cstring>

namespace
{
// Creates the vertex and index buffers of a debug mesh and fills them through a writer that works
// for the length of its lifetime. The writer's constructor creates and locks the buffers,
// AddVertex and AddIndex write into the locked memory, and the destructor unlocks it and stores
// counts and bounds in the mesh. A writer without a mesh writes nothing and only counts and grows
// its bounds. The mesh must therefore outlive its writer.
struct NavDebugVertexElement_t
{
	const char* m_pName;
	uint32 m_nFormat;
	int16 m_nOffset;
};

// Offsets are running byte sums and must match NavDebugVertex_t: three floats put the normal at 12
// and the tangent at 24, the tangent's four floats put the color at 40.
const NavDebugVertexElement_t s_VertexElements[] = {
	{"position", RENDER_FORMAT_R32G32B32_FLOAT, 0},
	{"normal", RENDER_FORMAT_R32G32B32_FLOAT, 12},
	{"tangent", RENDER_FORMAT_R32G32B32A32_FLOAT, 24},
	{"color", RENDER_FORMAT_R8G8B8A8_UNORM, 40},
};
constexpr int kVertexElementCount = int(sizeof(s_VertexElements) / sizeof(s_VertexElements[0]));

void FillVertexLayout(InputLayoutElement_t (&out)[kVertexElementCount])
{
	// Zeroing first keeps the names terminated, since the copies below stop one byte short of each
	// array.
	std::memset(out, 0, sizeof(out));
	for (int i = 0; i < kVertexElementCount; ++i)
	{
		std::strncpy(out[i].m_pSemanticName, s_VertexElements[i].m_pName, sizeof(out[i].m_pSemanticName) - 1);
		std::strncpy(out[i].m_pShaderAttributeName, s_VertexElements[i].m_pName,
			sizeof(out[i].m_pShaderAttributeName) - 1);
		out[i].m_Format = s_VertexElements[i].m_nFormat;
		out[i].m_nOffset = s_VertexElements[i].m_nOffset;
	}
}

// Every vertex gets the same normal along +z and tangent along +x; only position and color vary.
void FillVertex(NavDebugVertex_t& out, const Vector& position, const uint8 color[4])
{
	out.m_Position[0] = position.x;
	out.m_Position[1] = position.y;
	out.m_Position[2] = position.z;
	out.m_Normal[0] = 0.0f;
	out.m_Normal[1] = 0.0f;
	out.m_Normal[2] = 1.0f;
	out.m_Tangent[0] = 1.0f;
	out.m_Tangent[1] = 0.0f;
	out.m_Tangent[2] = 0.0f;
	out.m_Tangent[3] = 1.0f;
	std::memcpy(out.m_Color, color, 4);
}
} // namespace

// Creates only the buffers that are missing, so the capacities have no effect on one that already
// exists. If just one creation succeeds the result is false, but that handle stays in the mesh for
// a later call or Release.
bool NavDebugRenderMesh::CreateBuffers(int vertexCapacity, int indexCapacity, const char* name)
{
	IRenderDevice* device = m_pDevice ? m_pDevice : GetRenderDevice();
	if (!device)
		return false;
	m_pDevice = device;
	char bufferName[160];
	if (m_hVertexBuffer == RENDER_BUFFER_HANDLE_INVALID)
	{
		InputLayoutElement_t layout[kVertexElementCount];
		FillVertexLayout(layout);
		std::snprintf(bufferName, sizeof(bufferName), "%sVertices", name ? name : "");
		m_hVertexBuffer = device->CreateVertexBuffer(bufferName, vertexCapacity, int(sizeof(NavDebugVertex_t)), layout,
			kVertexElementCount, kNavDebugMeshUsageName);
	}
	if (m_hIndexBuffer == RENDER_BUFFER_HANDLE_INVALID)
	{
		std::snprintf(bufferName, sizeof(bufferName), "%sIndices", name ? name : "");
		m_hIndexBuffer = device->CreateIndexBuffer(bufferName, indexCapacity, kNavDebugMeshUsageName);
	}
	return m_hVertexBuffer != RENDER_BUFFER_HANDLE_INVALID && m_hIndexBuffer != RENDER_BUFFER_HANDLE_INVALID;
}

// Buffers go back through the device CreateBuffers stored; then the whole mesh, counts and bounds
// included, returns to its default state.
void NavDebugRenderMesh::Release()
{
	if (m_pDevice)
	{
		for (RenderBufferHandle_t handle : {m_hVertexBuffer, m_hIndexBuffer, m_hExtraResource})
		{
			if (handle != RENDER_BUFFER_HANDLE_INVALID)
				m_pDevice->ReleaseBuffer(handle);
		}
	}
	*this = NavDebugRenderMesh();
}

// The writer ------------------------------------------------------------------------------------------------------------

CNavDebugMeshWriter::CNavDebugMeshWriter() : m_vMins(FLT_MAX, FLT_MAX, FLT_MAX), m_vMaxs(-FLT_MAX, -FLT_MAX, -FLT_MAX)
{
}

// If setup fails, both capacities end at 0, so AddVertex and AddIndex return before they touch the
// null pointers.
CNavDebugMeshWriter::CNavDebugMeshWriter(NavDebugRenderMesh* mesh, IRenderContext* context, int vertexCapacity,
	int indexCapacity, const char* name)
	: m_pMesh(mesh), m_pContext(context), m_vMins(FLT_MAX, FLT_MAX, FLT_MAX), m_vMaxs(-FLT_MAX, -FLT_MAX, -FLT_MAX)
{
	// Room for the single vertex and index an empty mesh uploads.
	m_nVertexCapacity = vertexCapacity > 1 ? vertexCapacity : 1;
	m_nIndexCapacity = indexCapacity > 1 ? indexCapacity : 1;
	if (!mesh || !context || !mesh->CreateBuffers(m_nVertexCapacity, m_nIndexCapacity, name))
	{
		m_nVertexCapacity = m_nIndexCapacity = 0;
		return;
	}
	// The buffers of an earlier build are kept: only as much of them as they hold is written.
	RenderBufferDesc_t desc;
	// The smaller number wins: a request for 150 vertices on a kept buffer of 100 gives 100, a
	// request for 60 stays 60.
	if (mesh->m_pDevice->GetBufferDesc(mesh->m_hVertexBuffer, desc) && desc.m_nElementCount < m_nVertexCapacity)
		m_nVertexCapacity = desc.m_nElementCount;
	if (mesh->m_pDevice->GetBufferDesc(mesh->m_hIndexBuffer, desc) && desc.m_nElementCount < m_nIndexCapacity)
		m_nIndexCapacity = desc.m_nElementCount;
	m_pVertices = static_cast<NavDebugVertex_t*>(
		context->LockBuffer(mesh->m_hVertexBuffer, 0, uint64(m_nVertexCapacity) * sizeof(NavDebugVertex_t)));
	m_pIndices = static_cast<int32*>(context->LockBuffer(mesh->m_hIndexBuffer, 0, uint64(m_nIndexCapacity) * 4));
	// Both locks are needed; if one fails, the other is undone here, because the destructor
	// unlocks only through non-null pointers.
	if (!m_pVertices || !m_pIndices)
	{
		if (m_pVertices)
			context->UnlockBuffer(mesh->m_hVertexBuffer);
		if (m_pIndices)
			context->UnlockBuffer(mesh->m_hIndexBuffer);
		m_pVertices = nullptr;
		m_pIndices = nullptr;
		m_nVertexCapacity = m_nIndexCapacity = 0;
	}
}

CNavDebugMeshWriter::~CNavDebugMeshWriter()
{
	if (!m_pMesh)
		return;
	if (m_pVertices)
	{
		// The placeholder is written without raising the count, so the mesh still reports 0
		// vertices.
		if (m_nVertexCount == 0)
		{
			static const uint8 s_White[4] = {255, 255, 255, 255};
			FillVertex(m_pVertices[0], Vector(0.0f, 0.0f, 0.0f), s_White);
		}
		m_pContext->UnlockBuffer(m_pMesh->m_hVertexBuffer);
	}
	if (m_pIndices)
	{
		if (m_nIndexCount == 0)
			m_pIndices[0] = 0;
		m_pContext->UnlockBuffer(m_pMesh->m_hIndexBuffer);
	}
	m_pMesh->m_nVertexCount = m_nVertexCount;
	m_pMesh->m_nIndexCount = m_nIndexCount;
	m_pMesh->m_vMins = m_vMins;
	m_pMesh->m_vMaxs = m_vMaxs;
}

// Returns the new vertex's index for use with AddIndex. When the buffer is full the vertex is
// dropped, the bounds stay as they are and the result equals the capacity.
int CNavDebugMeshWriter::AddVertex(const Vector& position, const uint8 color[4])
{
	if (m_pMesh)
	{
		if (m_nVertexCount >= m_nVertexCapacity)
			return m_nVertexCount;
		FillVertex(m_pVertices[m_nVertexCount], position, color);
	}
	GrowBounds(position);
	return m_nVertexCount++;
}

void CNavDebugMeshWriter::AddIndex(int index)
{
	if (m_pMesh)
	{
		if (m_nIndexCount >= m_nIndexCapacity)
			return;
		m_pIndices[m_nIndexCount] = index;
	}
	++m_nIndexCount;
}

void CNavDebugMeshWriter::GrowBounds(const Vector& point)
{
	// Two separate tests, because the bounds start inverted: a first point with x = 5 must set
	// both minimum and maximum to 5.
	for (int axis = 0; axis < 3; ++axis)
	{
		if (point[axis] < m_vMins[axis])
			m_vMins[axis] = point[axis];
		if (point[axis] > m_vMaxs[axis])
			m_vMaxs[axis] = point[axis];
	}
}

// Replaces the bounds gathered so far; vertices added afterwards can still grow them.
void CNavDebugMeshWriter::SetBounds(const Vector& mins, const Vector& maxs)
{
	m_vMins = mins;
	m_vMaxs = maxs;
}
