// The physics system's debug meshes of a model's physics data: the request a tool model instance fills (the model's
// skeleton and physics data, the colours and styles of the overlay) and the record of render-device buffers the
// physics system answers with, from which the scene system makes debug-mesh scene objects. The importer has no
// physics: no service is installed and no overlay is drawn; tests install their own.
#pragma once

#include <plinth0/platform.h>
#include <plinth2/rendersystem.h>

#include <cstddef>

struct ModelSkeleton_t;
struct PhysicsModelData_t;

// What the values mean is the physics system's; bytes not named here are left as they are.
struct PhysicsDebugMeshRequest_t
{
	const ModelSkeleton_t* m_pSkeleton = nullptr;
	// A counted reference (CModel::GetPhysics); the requester releases it after the request.
	const PhysicsModelData_t* m_pPhysicsData = nullptr;
	float m_flSize = 0.0f;
	int32 m_nFirst = 0;
	int32 m_nSecond = 0;
	uint8 m_nFillAlpha = 0;
	uint8 m_nEdgeAlpha = 0;
	uint8 m_Reserved30[2] = {};
	uint32 m_nColor = 0;
	uint32 m_nEdgeColor = 0;
	uint32 m_nHighlightColor = 0;
	uint32 m_nFlags = 0;
	uint8 m_Reserved48[12] = {};
	int32 m_nValue60 = 0;
	uint8 m_Reserved64[8] = {};
	const void* m_pReserved72 = nullptr;
	const void* m_pInput1 = nullptr;
	const void* m_pInput0 = nullptr;
};
static_assert(offsetof(PhysicsDebugMeshRequest_t, m_flSize) == 16);
static_assert(offsetof(PhysicsDebugMeshRequest_t, m_nFillAlpha) == 28);
static_assert(offsetof(PhysicsDebugMeshRequest_t, m_nColor) == 32);
static_assert(offsetof(PhysicsDebugMeshRequest_t, m_nFlags) == 44);
static_assert(offsetof(PhysicsDebugMeshRequest_t, m_nValue60) == 60);
static_assert(offsetof(PhysicsDebugMeshRequest_t, m_pInput1) == 80);
static_assert(offsetof(PhysicsDebugMeshRequest_t, m_pInput0) == 88);

// One debug mesh (56 bytes): two render-device buffers that its holder destroys, and what the scene system draws.
struct PhysicsDebugMesh_t
{
	RenderBufferHandle_t m_hVertexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	RenderBufferHandle_t m_hIndexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	int32 m_nVertexCount = 0;
	int32 m_nIndexCount = 0;
	float m_vMins[3] = {};
	float m_vMaxs[3] = {};
	uint8 m_Reserved[16] = {};
};
static_assert(sizeof(PhysicsDebugMesh_t) == 56);

class IPhysicsDebugMeshes
{
public:
	// False when the physics system makes no debug mesh of the request.
	virtual bool CreateDebugMesh(const PhysicsDebugMeshRequest_t& request, PhysicsDebugMesh_t& out) = 0;

protected:
	~IPhysicsDebugMeshes() = default;
};

// Null while no physics system is installed.
IPhysicsDebugMeshes* GetPhysicsDebugMeshes();
void SetPhysicsDebugMeshes(IPhysicsDebugMeshes* physics);
