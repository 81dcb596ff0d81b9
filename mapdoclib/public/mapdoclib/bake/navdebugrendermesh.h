// One render mesh of the navigation data node: a vertex and an index buffer of the render device with the counts
// written into them and the box of the written positions, and the vertex writer the node's builders fill it with.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth2/rendersystem.h>

// The 44-byte vertex of every navigation debug mesh.
struct NavDebugVertex_t
{
	float m_Position[3];
	float m_Normal[3];  // always (0, 0, 1)
	float m_Tangent[4]; // always (1, 0, 0, 1)
	uint8 m_Color[4];   // red, green, blue, alpha
};
static_assert(sizeof(NavDebugVertex_t) == 44);

// The buffers' usage name.
inline constexpr const char* kNavDebugMeshUsageName = "NavMesh";

struct NavDebugRenderMesh
{
	void* m_hMaterial = nullptr; // null: the render context's current material
	int32 m_nVertexCount = 0;
	int32 m_nIndexCount = 0;
	RenderBufferHandle_t m_hVertexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	RenderBufferHandle_t m_hIndexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	RenderBufferHandle_t m_hExtraResource = RENDER_BUFFER_HANDLE_INVALID; // not made here; released with the mesh
	Vector m_vMins{0.0f, 0.0f, 0.0f};
	Vector m_vMaxs{0.0f, 0.0f, 0.0f};
	// The device the buffers belong to, so that they go back to it whichever device is installed later.
	IRenderDevice* m_pDevice = nullptr;

	// Makes the buffers the mesh lacks on the installed render device ("<name>Vertices", "<name>Indices"); a buffer
	// the mesh has is kept as it is. False when the device is missing or refuses one.
	bool CreateBuffers(int vertexCapacity, int indexCapacity, const char* name);
	// Gives every buffer back and zeroes the record.
	void Release();
	bool HasGeometry() const { return m_nVertexCount > 0 && m_nIndexCount > 0; }
};

// Fills one mesh inside one build. With a mesh it writes into the mesh's locked buffers; without one it only counts,
// so that a builder can run its loops twice, first to size the buffers exactly and then to fill them.
class CNavDebugMeshWriter
{
public:
	// Counting only.
	CNavDebugMeshWriter();
	// Makes the buffers with these capacities (at least one entry each) and locks them. A mesh whose buffers could not
	// be made or locked writes nothing.
	CNavDebugMeshWriter(NavDebugRenderMesh* mesh, IRenderContext* context, int vertexCapacity, int indexCapacity,
		const char* name);
	// Unlocks; a mesh that received no vertex (no index) uploads one zero vertex (index 0) and keeps its count 0.
	~CNavDebugMeshWriter();
	CNavDebugMeshWriter(const CNavDebugMeshWriter&) = delete;
	CNavDebugMeshWriter& operator=(const CNavDebugMeshWriter&) = delete;

	// The index the vertex got; writes stop at the capacity (the vertex still counts as written when only counting).
	int AddVertex(const Vector& position, const uint8 color[4]);
	void AddIndex(int index);
	void AddLine(int a, int b)
	{
		AddIndex(a);
		AddIndex(b);
	}
	void AddTriangle(int a, int b, int c)
	{
		AddIndex(a);
		AddIndex(b);
		AddIndex(c);
	}
	// Grows the box without writing a vertex (projected points of the edge meshes).
	void GrowBounds(const Vector& point);

	int GetVertexCount() const { return m_nVertexCount; }
	int GetIndexCount() const { return m_nIndexCount; }
	const Vector& GetMins() const { return m_vMins; }
	const Vector& GetMaxs() const { return m_vMaxs; }
	// The box of another writer taken over as this one's (two meshes sharing one box).
	void SetBounds(const Vector& mins, const Vector& maxs);

private:
	NavDebugRenderMesh* m_pMesh = nullptr;
	IRenderContext* m_pContext = nullptr;
	NavDebugVertex_t* m_pVertices = nullptr;
	int32* m_pIndices = nullptr;
	int m_nVertexCapacity = 0;
	int m_nIndexCapacity = 0;
	int m_nVertexCount = 0;
	int m_nIndexCount = 0;
	Vector m_vMins;
	Vector m_vMaxs;
};
