// What the level editor's navigation-data node holds: one navigation mesh with the debug data of its generation,
// and flat queries over them that check every index and answer zero values instead of failing.
#pragma once

#include <navlib/navarea.h>

#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CKeyValues3Context;
class CNavMesh;

struct NavDebugPolygon_t
{
	static constexpr int MAX_VERTICES = 11;
	int32 m_nVertexCount = 0;
	int32 m_Indices[MAX_VERTICES] = {};
	uint8 m_nFirstFlag = 0;  // "marked"
	uint8 m_nSecondFlag = 0; // kind
};

struct NavDebugStage_t
{
	CUtlString m_sName;
	CUtlVector<Vector> m_Points;
	CUtlVector<NavDebugPolygon_t> m_Polygons;
};

// Raw triangles of a generation step: coloured vertices and index triples.
struct NavDebugTriangleVertex_t
{
	Vector m_vPosition;
	uint8 m_Color[4] = {255, 255, 255, 255}; // red, green, blue, alpha
};

struct NavDebugTriangleMesh_t
{
	CUtlVector<NavDebugTriangleVertex_t> m_Vertices;
	CUtlVector<int32> m_Indices; // three per triangle
};

// Generation debug blocks: each holds three lists, the last of whose entries own one further allocation each.
struct NavGenerationDebug_t
{
	struct Entry_t
	{
		void* m_pData = nullptr;
	};
	struct Block_t
	{
		CUtlVector<int32> m_First;
		CUtlVector<float> m_Second;
		CUtlVector<Entry_t> m_Third;
		~Block_t();
	};
	float m_flValue = -1.0f;
	CUtlVector<Block_t*> m_Blocks;

	NavGenerationDebug_t() = default;
	~NavGenerationDebug_t();
	NavGenerationDebug_t(const NavGenerationDebug_t&) = delete;
	NavGenerationDebug_t& operator=(const NavGenerationDebug_t&) = delete;
};

class INavGenerationDebugOwner
{
public:
	virtual ~INavGenerationDebugOwner() = default;
};

struct NavBounds_t
{
	Vector m_vMin;
	Vector m_vMax;
};

class NavMeshHolder
{
public:
	using MeshFactory_t = CNavMesh* (*)();

	explicit NavMeshHolder(MeshFactory_t factory);
	~NavMeshHolder();
	NavMeshHolder(const NavMeshHolder&) = delete;
	NavMeshHolder& operator=(const NavMeshHolder&) = delete;

	// The areas' extents and every point a debug polygon uses, each axis widened to at least 0.001.
	NavBounds_t GetBounds() const;

	CNavMesh* m_pMesh = nullptr;
	CUtlVector<NavDebugStage_t>* m_pDebugStages = nullptr;
	CUtlVector<NavDebugTriangleMesh_t>* m_pDebugTriangleMeshes = nullptr;
	NavGenerationDebug_t* m_pGenerationDebug = nullptr;
	INavGenerationDebugOwner* m_pGenerationDebugOwner = nullptr; // when set, owns m_pGenerationDebug
	CKeyValues3Context* m_pKV3Context = nullptr;
};

// The factory the navigation-data node passes: a new, empty CNavMesh.
CNavMesh* CreateEmptyNavMesh();

// Area queries by position in the mesh's area list.
int GetAreaCount(const NavMeshHolder* pHolder);
Vector GetAreaCenter(const NavMeshHolder* pHolder, int area);
Vector GetAreaNormal(const NavMeshHolder* pHolder, int area);
uint64 GetAreaAttributes(const NavMeshHolder* pHolder, int area);
bool AreaHasFlags(const NavMeshHolder* pHolder, int area, uint32 mask);
int GetAreaEdgeCount(const NavMeshHolder* pHolder, int area);
Vector GetAreaVertex(const NavMeshHolder* pHolder, int area, int vertex);
void GetAreaEdge(const NavMeshHolder* pHolder, int area, int edge, Vector& a, Vector& b);
int GetAreaConnectionCount(const NavMeshHolder* pHolder, int area);
int GetEdgeConnectionCount(const NavMeshHolder* pHolder, int area, int edge);
// The outgoing list of the edge, or null when it holds nothing.
const CNavCountedList<NavConnection_t>* GetEdgeConnections(const NavMeshHolder* pHolder, int area, int edge);

// Ladder queries by position in the mesh's ladder list.
struct NavLadderAreaIterator_t
{
	const NavMeshHolder* m_pHolder = nullptr;
	int32 m_nSlot = -1;
	int32 m_nLadder = 0;
	bool m_bDone = true;
};
int GetLadderCount(const NavMeshHolder* pHolder);
Vector GetLadderTop(const NavMeshHolder* pHolder, int ladder);
Vector GetLadderBottom(const NavMeshHolder* pHolder, int ladder);
int GetLadderAreaCount(const NavMeshHolder* pHolder, int ladder);
void BeginLadderAreas(NavLadderAreaIterator_t& it, const NavMeshHolder* pHolder, int ladder);
void NextLadderArea(NavLadderAreaIterator_t& it);
bool LadderAreaDone(const NavLadderAreaIterator_t& it);
int GetLadderAreaSlot(const NavLadderAreaIterator_t& it);
int GetLadderAreaIndex(const NavLadderAreaIterator_t& it);

// Debug-stage queries.
int GetDebugStageCount(const NavMeshHolder* pHolder);
int GetDebugStagePolygonCount(const NavMeshHolder* pHolder, int stage);
int GetDebugPolygonVertexCount(const NavMeshHolder* pHolder, int stage, int polygon);
Vector GetDebugPolygonVertex(const NavMeshHolder* pHolder, int stage, int polygon, int vertex);
uint8 GetDebugPolygonFirstFlag(const NavMeshHolder* pHolder, int stage, int polygon);
uint8 GetDebugPolygonSecondFlag(const NavMeshHolder* pHolder, int stage, int polygon);
