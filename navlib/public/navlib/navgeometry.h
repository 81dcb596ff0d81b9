// The polygon geometry of the areas of one navigation mesh: vertices with reference counts and an optional gravity
// direction each, and polygons of at most four vertices. Freed slots go onto free lists and are reused, so the
// indices areas hold stay valid while other areas come and go.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlintstring.h>
#include <plinth0/utlvector.h>

class CNavFileReader;

// The gravity direction of one vertex.
struct NavGravity_t
{
	Vector m_vGravity{0.0f, 0.0f, 0.0f};
	bool m_bIsDefault = true; // the default gravity (0, 0, -1); m_vGravity is then not used

	static NavGravity_t FromVector(const Vector& v);
	bool operator==(const NavGravity_t&) const = default;
};

inline constexpr Vector kNavDefaultGravity{0.0f, 0.0f, -1.0f};

struct NavPolygon_t
{
	static constexpr int MAX_VERTICES = 4;
	int32 m_Vertices[MAX_VERTICES] = {-1, -1, -1, -1}; // winding order; the first m_nVertexCount are used
	int8 m_nVertexCount = 0;
};

// One movable mesh as a navigation file stores it.
struct NavMovableMeshRecord_t
{
	float m_Transform[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
	CUtlIntString<int, 6> m_MeshIdPath; // node-ID path of the document node that owns the movable mesh
};

// A polygon of a generator's output.
struct NavGeneratedPolygon_t;

class NavGeometryManager
{
public:
	static constexpr int FLAG_GRAVITY = 0x1; // per-vertex gravity is kept

	int AllocateVertex();
	int AddVertex(const Vector& position, const NavGravity_t& gravity);
	int AllocatePolygon(const NavPolygon_t& polygon);
	// n new vertices (nothing is welded) and a polygon over them; returns the polygon index.
	int AddPolygon(int n, const Vector* positions, const NavGravity_t* gravities);
	// Drops the polygon's vertex references; vertices that reach 0 and the polygon index go onto the free lists.
	void ReleasePolygon(int polygon);
	void EnableGravity(int bits) { m_nFlags |= bits; }
	int AppendDefaultGravity(int n);
	// Empties vertices, polygons and the free lists; the flags and the gravity list are kept.
	void Clear();
	void Purge();

	// The geometry block of a navigation file. polygonOwners gets one movable-mesh index per polygon (-1 none).
	// False with a message when the block is corrupt or ends early.
	bool LoadGeometry(CNavFileReader& reader, int version, CUtlVector<int32>& polygonOwners,
		CUtlVector<NavMovableMeshRecord_t>& movableMeshes);
	void BuildFromGeneratedGeometry(const CUtlVector<Vec3D<double>>& vertices,
		const CUtlVector<NavGravity_t>& vertexGravity, const CUtlVector<NavGeneratedPolygon_t>& polygons,
		bool bGravityNeeded);
	// Decimal integers between separators ("12:7::3" gives 12, 7, 3); true when at least one was read.
	static bool ParseMeshIdPath(CUtlIntString<int, 6>& out, const char* text, char separator);

	int GetFlags() const { return m_nFlags; }
	int GetVertexCount() const { return m_Positions.Count(); }
	int GetPolygonCount() const { return m_Polygons.Count(); }
	bool IsValidPolygon(int polygon) const { return polygon >= 0 && polygon < m_Polygons.Count(); }
	const NavPolygon_t& GetPolygon(int polygon) const { return m_Polygons[polygon]; }
	const Vector& GetPosition(int vertex) const { return m_Positions[vertex]; }
	int GetRefCount(int vertex) const { return m_RefCounts[vertex]; }
	const CUtlVector<NavGravity_t>& GetGravity() const { return m_Gravity; }
	const CUtlVector<int32>& GetFreeVertices() const { return m_FreeVertices; }
	const CUtlVector<int32>& GetFreePolygons() const { return m_FreePolygons; }
	// Corner i of a polygon, (0, 0, 0) for a corner the polygon does not have.
	Vector GetPolygonCorner(int polygon, int i) const
	{
		if (!IsValidPolygon(polygon))
			return Vector();
		const NavPolygon_t& p = m_Polygons[polygon];
		if (i < 0 || i >= p.m_nVertexCount)
			return Vector();
		const int vertex = p.m_Vertices[i];
		return vertex >= 0 && vertex < m_Positions.Count() ? m_Positions[vertex] : Vector();
	}

private:
	int m_nFlags = 0;
	CUtlVector<NavGravity_t> m_Gravity;
	CUtlVector<Vector> m_Positions;
	CUtlVector<int32> m_RefCounts; // -1 for a freed slot
	CUtlVector<int32> m_FreeVertices;
	CUtlVector<NavPolygon_t> m_Polygons;
	CUtlVector<int32> m_FreePolygons;
};
