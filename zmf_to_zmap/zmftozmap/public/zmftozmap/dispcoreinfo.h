// The displacement of an old brush side: a grid of (2^power + 1)^2 vertices laid over the side's four-cornered
// face and pushed off it along per-vertex directions. ReadDisplacementBlock reads a side's "dispinfo" block into
// one; once the converter has set the base quadrilateral from the brush face, Build lays out the grid (positions,
// normals, tangent frames, texture coordinates) and its triangle list.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class KeyValues;
struct DispGridTables_t;

// Displacement powers the converter accepts: the grid tables and the mesh builder's patches exist for these only.
inline constexpr int DISP_MIN_POWER = 2;
inline constexpr int DISP_MAX_POWER = 4;
// Flags bit: the vertices carry multiblend data.
inline constexpr uint32 DISP_FLAG_MULTIBLEND = 0x40000000u;
inline constexpr uint16 DISP_NO_NEIGHBOUR = 0xFFFFu;

// One side of the base quadrilateral and its neighbours; only the neighbour indices are set by the converter.
struct DispSideLinkPart_t
{
	uint16 m_nNeighbour = DISP_NO_NEIGHBOUR;
	uint8 m_Unused[4] = {};
};
struct DispSideLink_t
{
	DispSideLinkPart_t m_Parts[2];
};
struct DispCornerLinks_t
{
	uint16 m_Neighbours[4] = {DISP_NO_NEIGHBOUR, DISP_NO_NEIGHBOUR, DISP_NO_NEIGHBOUR, DISP_NO_NEIGHBOUR};
	uint8 m_nCount = 0;
};

// The four-cornered face the grid is laid on.
struct DispBaseQuad_t
{
	int32 m_nPointCount = 0;
	Vector m_Points[4];
	Vector m_Normals[4];
	Vector2D m_TexCoords[4];
	DispSideLink_t m_SideLinks[4];
	DispCornerLinks_t m_CornerLinks[4];
	// The face's texture axes; only the sign of the tangent frame depends on them.
	Vector m_vSAxis;
	Vector m_vTAxis;
	int32 m_nStartCorner = -1;
	Vector m_vStartPosition;
};

struct DispVertex_t
{
	Vector m_vFieldDirection;
	float m_flFieldDistance = 0.0f;
	// Kept from the old data; the grid is built without it.
	Vector m_vOffsetNormal;
	Vector m_vOffset;
	Vector m_vPosition;
	// The point on the base quadrilateral.
	Vector m_vFlatPosition;
	Vector m_vNormal;
	Vector m_vTangentS;
	Vector m_vTangentT;
	Vector2D m_vTexCoord;
	// 0 .. 255.
	float m_flAlpha = 0.0f;
	Vector4D m_vMultiblend;
	Vector4D m_vAlphaBlend;
	Vector m_Colors[4] = {Vector(1, 1, 1), Vector(1, 1, 1), Vector(1, 1, 1), Vector(1, 1, 1)};
};

struct DispTriangle_t
{
	uint16 m_nIndices[3] = {};
	uint16 m_nFlags = 0;
};

// What neighbour queries over displacements ask of one displacement.
class CDispUtilsHelper
{
public:
	virtual ~CDispUtilsHelper() = default;
	// The grid tables of this displacement's power; null for powers without tables.
	virtual const DispGridTables_t* GridTables() const = 0;
	virtual const DispSideLink_t* SideLink(int side) const = 0;
	virtual const DispCornerLinks_t* CornerLinks(int corner) const = 0;
	// The displacement at that index of the displacement list; null for DISP_NO_NEIGHBOUR or without a list.
	virtual CDispUtilsHelper* DispByIndex(uint16 index) const = 0;
};

class CCoreDispInfo : public CDispUtilsHelper
{
public:
	CCoreDispInfo() = default;
	~CCoreDispInfo() override = default;
	CCoreDispInfo(const CCoreDispInfo&) = delete;
	CCoreDispInfo& operator=(const CCoreDispInfo&) = delete;

	// Stores the power and flags (the multiblend bit cleared: no multiblend data is given here) and allocates the
	// cleared vertex, index and triangle arrays. A power outside DISP_MIN_POWER .. DISP_MAX_POWER allocates
	// nothing and returns false.
	bool Setup(int32 power, uint32 flags);
	// Picks the base corner nearest the start position (while none is picked yet) and turns the corners so that it
	// comes first.
	void FindStartCorner();
	void RotateCornersToStart();
	// Lays out the grid from the base quadrilateral; false, changing nothing, unless it has exactly four points and
	// the arrays are set up.
	bool Build();

	// CDispUtilsHelper
	const DispGridTables_t* GridTables() const override;
	const DispSideLink_t* SideLink(int side) const override;
	const DispCornerLinks_t* CornerLinks(int corner) const override;
	CDispUtilsHelper* DispByIndex(uint16 index) const override;

	int32 GetPower() const { return m_nPower; }
	// Vertices per grid side, N + 1.
	int32 GetSideVertexCount() const { return (1 << m_nPower) + 1; }
	uint32 GetFlags() const { return m_nFlags; }
	bool IsMultiblend() const { return (m_nFlags & DISP_FLAG_MULTIBLEND) != 0; }
	void SetMultiblend(bool on) { m_nFlags = on ? (m_nFlags | DISP_FLAG_MULTIBLEND) : (m_nFlags & ~DISP_FLAG_MULTIBLEND); }

	DispBaseQuad_t& GetBaseQuad() { return m_BaseQuad; }
	const DispBaseQuad_t& GetBaseQuad() const { return m_BaseQuad; }
	CUtlVector<DispVertex_t>& GetVertices() { return m_Vertices; }
	const CUtlVector<DispVertex_t>& GetVertices() const { return m_Vertices; }
	const CUtlVector<DispTriangle_t>& GetTriangles() const { return m_Triangles; }
	const CUtlVector<uint16>& GetIndices() const { return m_Indices; }
	int32 GetIndexCount() const { return m_nIndexCount; }
	void SetDispList(CCoreDispInfo* const* list, int count)
	{
		m_pDispList = list;
		m_nDispListCount = count;
	}

private:
	void BuildPositions(int n, float invN);
	void BuildNormals(int n);
	void BuildTangents();
	void BuildTexCoords(int n, float invN);
	void BuildIndices(int n);

	int32 m_nPower = 0;
	DispBaseQuad_t m_BaseQuad;
	CUtlVector<DispVertex_t> m_Vertices;
	CUtlVector<DispTriangle_t> m_Triangles;
	uint32 m_nFlags = 0;
	int32 m_nIndexCount = 0;
	CUtlVector<uint16> m_Indices;
	CCoreDispInfo* const* m_pDispList = nullptr;
	int m_nDispListCount = 0;
};

// Reads a side's "dispinfo" block; null (with a warning) when the power is missing or outside
// DISP_MIN_POWER .. DISP_MAX_POWER, a needed sub-block is missing, or any row read for it fails. The caller owns
// the result; its grid is built later, once the base quadrilateral is set.
CCoreDispInfo* ReadDisplacementBlock(KeyValues* dispInfo);

// Reads the row of a sub-block into exactly count floats; false (the list emptied) when the row is missing, holds a
// different number of items, or an item is not a number.
bool ParseFloatList(KeyValues* block, const char* rowName, CUtlVector<float>& out, int count);
