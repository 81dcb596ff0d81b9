// Writes navigation files of any version from a small description, for the tests, fuzz seeds and benchmarks of the
// navigation library. Area records of version 31 and later are written by the areas themselves (CNavArea::Save, on
// a scratch mesh); everything else field by field in the layout of the version asked for.
#pragma once

#include <navlib/navgenparams.h>

#include <mathlib/vector.h>

#include <string>
#include <vector>

class KeyValues3;

namespace navtest
{
struct Connection_t
{
	uint32 m_nTarget = 0;
	uint32 m_nEdge = 255; // written from version 21 on
};

struct Area_t
{
	uint32 m_nID = 0;
	uint64 m_nAttributes = 0;
	uint8 m_nHull = 0;
	int32 m_nPolygon = -1;         // version 31 on: a polygon of the geometry block
	std::vector<Vector> m_Corners; // before version 31: version 20-30 corners in order; up to 19 corners 0-3 are
	                               // NW, NE (its z), SE and SW (its z)
	int32 m_nStoredCornerCount = -1; // version 20-30: written instead of the corner count when not -1
	std::vector<Connection_t> m_Connections[4];
	uint16 m_nPlaceEntry = 0; // version 5-22
	std::vector<uint32> m_LaddersUp, m_LaddersDown;
};

struct Ladder_t
{
	uint32 m_nID = 0;
	float m_flWidth = 20.0f;
	Vector m_vTop;
	Vector m_vBottom;
	float m_flLength = 0.0f;
	uint32 m_nDirection = 0;
	uint32 m_Areas[7] = {}; // top 0-3, bottom 0-2 (ids, 0 none)
};

struct Polygon_t
{
	std::vector<int32> m_Corners;
	uint32 m_nOwner = 0xFFFFFFFFu; // version 35 on
	int32 m_nStoredCornerCount = -1; // written instead of the corner count when not -1
};

struct MovableMesh_t
{
	std::string m_sPath;
	float m_Transform[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
};

struct Link_t
{
	Vector m_vStart;
	Vector m_vEnd;
	uint8 m_Data[48] = {};
};

struct FileDesc_t
{
	uint32 m_nMagic = 0xFEEDFACE;
	uint32 m_nVersion = 36;
	uint32 m_nSubVersion = 0;
	bool m_bAnalyzed = true;

	std::vector<std::string> m_Places; // each written with its terminator
	std::vector<int> m_PlaceStoredLengths; // when given for a place: its stored length (bytes written as the length)
	bool m_bHasUnnamedAreas = false;

	std::vector<Vector> m_Vertices;
	std::vector<Polygon_t> m_Polygons;
	int32 m_nGeometryFlags = 0;
	std::vector<Vector> m_Gravity;
	std::vector<MovableMesh_t> m_MovableMeshes;

	std::vector<Area_t> m_Areas;
	std::vector<Ladder_t> m_Ladders;
	std::vector<Link_t> m_Links;

	uint32 m_nParamsVersion = 13; // the block's own version E
	CNavGenParams m_Params;
	int32 m_nOldHullCountField = 1; // E <= 4: the stored n (hull count n + 1)

	// Version 36: the three KeyValues3 documents as bytes (empty: an empty table in the binary encoding).
	std::string m_KV3[3];
};

std::string WriteNavFile(const FileDesc_t& desc);

// A KeyValues3 document as a block of a navigation file: binary as SaveKV3 writes it, text followed by a zero.
std::string KV3BlockBytes(const KeyValues3& value, bool bBinary);

// A description of a small mesh of the given version: two unit squares side by side (ids 1 and 2, a two-way
// connection between them), a place, a ladder and, where the version has them, a link and the parameters.
FileDesc_t MakeTwoSquareFile(uint32 version);

// A version-36 file of a grid of squares sharing their corners, each connected to its four neighbours (the border
// ones wrap around), with the given number of ladders.
FileDesc_t MakeGridFile(int areas, int ladders);
} // namespace navtest
