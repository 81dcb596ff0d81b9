// What a navigation generator hands to a mesh: vertices and one polygon per area with its connections, movable
// meshes, ladders, the 80-byte link records and the generation parameters.
#pragma once

#include <navlib/navgeometry.h>
#include <navlib/navgenparams.h>

class CNavMesh;

struct NavGeneratedConnection_t
{
	int32 m_nTarget = -1; // index of the target polygon (and area)
	uint8 m_nTargetEdge = 0;
	bool m_bRemoved = false;
};

struct NavGeneratedPolygon_t
{
	static constexpr uint32 FLAG_PLANE_PORTALS = 0x8;
	static constexpr uint32 FLAG_0x10 = 0x10;

	int32 m_nVertexCount = 0;
	int32 m_Vertices[NavPolygon_t::MAX_VERTICES] = {-1, -1, -1, -1};
	int32 m_nMovableMeshIndex = -1;
	CUtlVector<NavGeneratedConnection_t> m_Connections[NavPolygon_t::MAX_VERTICES]; // per edge
	uint32 m_nFlags = 0;
	int32 m_nKind = 0;
	uint8 m_nHullIndex = 0;
};

struct NavGeneratedLadder_t
{
	Vector m_vTop;
	Vector m_vBottom;
	float m_flWidth = 0.0f;
	Vector2D m_vFacing;
	int32 m_Areas[7] = {-1, -1, -1, -1, -1, -1, -1}; // top slots 0-3, bottom slots 0-2; area indices
};

// A link record: two points and 48 bytes of the link's own data.
struct NavGeneratedLink_t
{
	Vector m_vStart;
	Vector m_vEnd;
	uint8 m_Data[48] = {};
	uint16 m_nIndex = 0xFFFF;
	uint8 m_Reserved0[2] = {};
	uint8 m_bSkip = 0; // byte 76: a record with it set is not taken over by a mesh
	uint8 m_Reserved1[3] = {};
};
static_assert(sizeof(NavGeneratedLink_t) == 80, "link record layout");

struct NavGeneratedMesh_t
{
	CUtlVector<Vec3D<double>> m_Vertices;
	CUtlVector<NavGravity_t> m_VertexGravity; // one per vertex
	CUtlVector<NavGeneratedPolygon_t> m_Polygons;
	CUtlVector<NavMovableMeshRecord_t> m_MovableMeshes;
	CUtlVector<NavGeneratedLadder_t> m_Ladders;
};

class INavMeshGenerator
{
public:
	virtual CNavGenParams GetGenerationParams() const = 0;
	virtual int GetLinkCount() const = 0;
	virtual const NavGeneratedLink_t& GetLink(int i) const = 0;
	// Told once the areas of a new mesh exist, before its post-load step.
	virtual void OnAreasBuilt(CNavMesh* /*pMesh*/) {}

protected:
	~INavMeshGenerator() = default;
};
