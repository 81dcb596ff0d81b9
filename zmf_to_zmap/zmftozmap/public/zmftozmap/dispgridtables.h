// The shared topology of displacement grids of one power: which vertex depends on which when the grid is refined
// as a quadtree, the leaf triangle fans, and how a side of one grid lines up with a side of a neighbouring grid in
// each of four relative orientations. Built once per power at start-up; read-only afterwards.
#pragma once

#include <plinth0/platform.h>

// Grid positions: x is the column, y the row, each 0 .. N with N = 2^power; the vertex index of (x, y) is
// y * (N + 1) + x.
struct DispGridPos_t
{
	int16 x = -1;
	int16 y = -1;
};

// A position and the side across which it lies in the neighbouring grid (-1: in this grid).
struct DispGridLink_t
{
	DispGridPos_t m_Pos;
	int16 m_nSide = -1;
};

struct DispGridVertexInfo_t
{
	DispGridLink_t m_Parents[2];
	DispGridLink_t m_Dependents[4];
	// Quadtree depth + 1 for a node centre, -1 for any other vertex.
	int16 m_nLevel = -1;
	// The parent node's centre; (-1, -1) for the root and for vertices that are not node centres.
	DispGridPos_t m_ParentCentre;
};

inline constexpr int DISP_GRID_MIN_POWER = 2;
inline constexpr int DISP_GRID_MAX_POWER = 4;
inline constexpr int DISP_GRID_MAX_SIDE = (1 << DISP_GRID_MAX_POWER) + 1;
inline constexpr int DISP_GRID_MAX_VERTICES = DISP_GRID_MAX_SIDE * DISP_GRID_MAX_SIDE;
inline constexpr int DISP_GRID_MAX_TRIANGLES = 2 << (2 * DISP_GRID_MAX_POWER);

// The tables of one power. Arrays are sized for the largest power; only the first vertexCount (or triangleCount)
// entries mean anything.
struct DispGridTables_t
{
	DispGridVertexInfo_t vertexInfo[DISP_GRID_MAX_VERTICES];
	// Per node centre (by its vertex index): the midpoints of its right, top, left and bottom edges.
	DispGridPos_t nodeEdgeMidpoints[DISP_GRID_MAX_VERTICES][4];
	// Per node centre: its children's centres in the order (+,+), (-,+), (-,-), (+,-).
	DispGridPos_t nodeChildCentres[DISP_GRID_MAX_VERTICES][4];
	// Per node centre: the first end of each of its four edges.
	DispGridPos_t nodeEdgeStarts[DISP_GRID_MAX_VERTICES][4];
	// Per vertex: the vertex indices of the segment of which it is the midpoint.
	uint16 segmentEnds[DISP_GRID_MAX_VERTICES][2];
	// Eight triangles around every leaf centre.
	int16 leafFans[DISP_GRID_MAX_TRIANGLES][3];
	int32 triangleCount;
	int32 power;
	DispGridPos_t rootCentre;
	int32 sideVertexCount;
	int32 cellsPerSide;
	int32 halfSide;
	int32 vertexCount;
	// Entry 0: the number of quadtree nodes; entry m >= 1: the breadth-first index of the first node at depth
	// power - m.
	int32 nodeCounts[4];
	DispGridPos_t sideStarts[4];
	DispGridPos_t sideSteps[4];
	// [side][orientation]: where the neighbour's opposite side starts and how it steps, seen from this grid.
	DispGridPos_t oppositeSideStarts[4][4];
	DispGridPos_t oppositeSideSteps[4][4];
	DispGridPos_t corners[4];
};

// Fills the tables of a power from scratch (every vertex record -1, every other array zero first). Powers outside
// 2 .. 4 leave the tables cleared and return false.
bool BuildDispGridTables(DispGridTables_t& tables, int power);

// The recursive steps of the build, offered for the neighbour queries that walk the same quadtree.
void BuildDispGridNode(DispGridTables_t& tables, DispGridPos_t centre, DispGridPos_t a, DispGridPos_t b,
	DispGridPos_t segmentEnd1, DispGridPos_t segmentEnd2, DispGridPos_t parentCentre, int depth);
void BuildDispGridFans(DispGridTables_t& tables, DispGridPos_t centre, int depth, int* triangle);

// The start-up tables of a power; null for powers without tables (below 2, above 4).
const DispGridTables_t* GetDispGridTables(int power);
