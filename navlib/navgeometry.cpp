// Shared vertices and polygons of a navigation mesh, with free lists, and their geometry block in a navigation file.
#include <navlib/navgeometry.h>

#include "navfinite.h"

#include <navlib/navfilereader.h>
#include <navlib/navgenerated.h>

#include <plinth0/logging.h>
#include <plinth0/utlstring.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

// Keeps the vertices and polygons of a mesh in arrays addressed by index: polygons name vertices
// by number, and a reference count per vertex tells when its slot can be reused. Adding takes a
// freed slot before growing an array, and releasing a polygon gives back its slot and those of
// vertices that no polygon uses any more. Loading from a file and building from generated data
// append vertices in order, so the vertex numbers they are given serve directly as indices.
// Gravity sits in a separate array indexed like the vertices.
NavGravity_t NavGravity_t::FromVector(const Vector& v)
{
	NavGravity_t g;
	if (v == kNavDefaultGravity)
		return g;
	g.m_vGravity = v;
	g.m_bIsDefault = false;
	return g;
}

int NavGeometryManager::AllocateVertex()
{
	// The slot freed last is reused first: after 3 and then 7 are freed, the next calls return 7,
	// then 3. The count goes from -1 back to 0, and the old position stays until the caller
	// overwrites it.
	if (m_FreeVertices.Count() > 0)
	{
		const int vertex = m_FreeVertices.Tail();
		m_FreeVertices.RemoveMultipleFromTail(1);
		m_RefCounts[vertex] = 0;
		return vertex;
	}
	// Both arrays grow by one together, so the index returned for the count is valid for the
	// position too.
	m_Positions.AddToTail();
	return m_RefCounts.AddToTail(0);
}

int NavGeometryManager::AddVertex(const Vector& position, const NavGravity_t& gravity)
{
	const int vertex = AllocateVertex();
	m_Positions[vertex] = position;
	if (m_nFlags & FLAG_GRAVITY)
	{
		// The array can be shorter than the vertex list, for instance after vertices were added
		// with the flag off. The gap is filled with defaults: with 2 entries and vertex 5, 5 + 1 -
		// 2 = 4 are appended and index 5 becomes valid.
		if (m_Gravity.Count() <= vertex)
			m_Gravity.AddMultipleToTail(vertex + 1 - m_Gravity.Count());
		m_Gravity[vertex] = gravity;
	}
	return vertex;
}

int NavGeometryManager::AllocatePolygon(const NavPolygon_t& polygon)
{
	if (m_FreePolygons.Count() > 0)
	{
		const int index = m_FreePolygons.Tail();
		m_FreePolygons.RemoveMultipleFromTail(1);
		m_Polygons[index] = polygon;
		return index;
	}
	return m_Polygons.AddToTail(polygon);
}

int NavGeometryManager::AddPolygon(int n, const Vector* positions, const NavGravity_t* gravities)
{
	NavPolygon_t polygon;
	n = n < 0 ? 0 : n > NavPolygon_t::MAX_VERTICES ? NavPolygon_t::MAX_VERTICES : n;
	polygon.m_nVertexCount = int8(n);
	// Each corner gets a vertex of its own; equal positions are not merged.
	for (int i = 0; i < n; ++i)
		polygon.m_Vertices[i] = AddVertex(positions[i], gravities ? gravities[i] : NavGravity_t());
	// AllocateVertex leaves the count at 0, and ReleasePolygon passes over vertices with no
	// references, so without this step they could never be freed.
	for (int i = 0; i < n; ++i)
		++m_RefCounts[polygon.m_Vertices[i]];
	return AllocatePolygon(polygon);
}

void NavGeometryManager::ReleasePolygon(int index)
{
	if (!IsValidPolygon(index))
		return;
	const NavPolygon_t& polygon = m_Polygons[index];
	for (int i = 0; i < polygon.m_nVertexCount; ++i)
	{
		const int vertex = polygon.m_Vertices[i];
		if (vertex < 0 || vertex >= m_RefCounts.Count() || m_RefCounts[vertex] <= 0)
			continue;
		// The value -1 marks a vertex that is on the free list, and the test above keeps it from
		// being listed twice. A vertex shared by two polygons drops from 2 to 1 on the first
		// release and is freed on the second.
		if (--m_RefCounts[vertex] == 0)
		{
			m_FreeVertices.AddToTail(vertex);
			m_RefCounts[vertex] = -1;
		}
	}
	m_FreePolygons.AddToTail(index);
}

// Returns the index of the first new entry: with 10 entries and n of 5 the result is 10, and the
// new ones are 10 to 14.
int NavGeometryManager::AppendDefaultGravity(int n)
{
	const int before = m_Gravity.Count();
	m_Gravity.AddMultipleToTail(n);
	return before;
}

// Gravity and flags are left alone, which is why LoadGeometry has to reset the gravity of the
// vertices it loads.
void NavGeometryManager::Clear()
{
	m_Positions.RemoveAll();
	m_RefCounts.RemoveAll();
	m_FreeVertices.RemoveAll();
	m_Polygons.RemoveAll();
	m_FreePolygons.RemoveAll();
}

void NavGeometryManager::Purge()
{
	m_Gravity.Purge();
	m_Positions.Purge();
	m_RefCounts.Purge();
	m_FreeVertices.Purge();
	m_Polygons.Purge();
	m_FreePolygons.Purge();
}

// Collects the numbers between separators: "12:-3:7" gives 12, -3, 7. Pieces that are empty or do
// not begin with a number are skipped, so "4::x5" gives only 4. The output is emptied first in
// every case, and the result is true when at least one number was found.
bool NavGeometryManager::ParseMeshIdPath(CUtlIntString<int, 6>& out, const char* text, char separator)
{
	out.RemoveAll();
	if (!text)
		return false;
	bool bAny = false;
	const char* p = text;
	for (;;)
	{
		const char* end = std::strchr(p, separator);
		const size_t length = end ? size_t(end - p) : std::strlen(p);
		if (length > 0)
		{
			// Read as "%d" would: leading blanks and a sign allowed, the piece's tail ignored.
			const CUtlString piece(p, int(length));
			char* stop = nullptr;
			const long value = std::strtol(piece.Get(), &stop, 10);
			// strtol leaves stop at the start when it finds no number, which tells such a piece
			// apart from a real 0.
			if (stop != piece.Get())
			{
				out.AddToTail(int(value));
				bAny = true;
			}
		}
		if (!end)
			break;
		p = end + 1;
	}
	return bAny;
}

namespace
{
} // namespace

// Fields are read strictly in file order: vertices, polygons (each followed by its owner from
// version 35), flags and gravity from version 32, movable meshes from version 35. A failure leaves
// whatever was read so far in place, so the contents are complete only when the result is true.
bool NavGeometryManager::LoadGeometry(CNavFileReader& in, int version, CUtlVector<int32>& polygonOwners,
	CUtlVector<NavMovableMeshRecord_t>& movableMeshes)
{
	in.SetBlock("geometry");
	Clear();
	const int32 vertexCount = in.GetInt32();
	if (vertexCount < 0 || !in.CheckCount(uint64(vertexCount), sizeof(Vector), "vertex"))
		return in.Fail("vertex count %d is out of range", vertexCount);
	// Clear emptied the free lists, so the vertices take the indices in order, as AddVertex would give them.
	m_Positions.EnsureCapacityExact(vertexCount);
	m_RefCounts.EnsureCapacityExact(vertexCount);
	const uint8* stored = in.TakeCounted(uint32(vertexCount) * uint32(sizeof(Vector)));
	// The capacity was reserved above, so the append does not move the array and Base() is right
	// whichever operand is evaluated first.
	Vector* positions = m_Positions.Base() + m_Positions.AddMultipleToTailUninitialized(vertexCount);
	int loaded = 0;
	while (loaded < vertexCount)
	{
		// Copied bytewise because the file data need not be aligned for a Vector.
		std::memcpy(&positions[loaded], stored + size_t(loaded) * sizeof(Vector), sizeof(Vector));
		if (!IsFinite(positions[loaded]))
			break;
		++loaded;
	}
	// Only the vertices before the first bad one are kept: if number 6 of 10 is not finite, loaded
	// is 6 and the last 4 are removed. The failure is reported after counts and gravity have been
	// brought in line.
	m_Positions.RemoveMultipleFromTail(vertexCount - loaded);
	m_RefCounts.SetCount(loaded);
	// AddVertex also gives every vertex the default gravity while the kept flags ask for gravity.
	if (m_nFlags & FLAG_GRAVITY)
	{
		if (m_Gravity.Count() < loaded)
			m_Gravity.AddMultipleToTail(loaded - m_Gravity.Count());
		for (int i = 0; i < loaded; ++i)
			m_Gravity[i] = NavGravity_t();
	}
	if (loaded < vertexCount)
		return in.Fail("vertex %d has a coordinate that is not a finite number", loaded);

	const int32 polygonCount = in.GetInt32();
	// The smallest record is one corner-count byte, plus a four-byte owner from version 35, hence
	// 5 or 1. This bounds the count before memory is reserved for it.
	const uint32 minPolygonBytes = version >= 35 ? 5 : 1;
	if (polygonCount < 0 || !in.CheckCount(uint64(polygonCount), minPolygonBytes, "polygon"))
		return in.Fail("polygon count %d is out of range", polygonCount);
	m_Polygons.EnsureCapacityExact(polygonCount);
	polygonOwners.SetCount(polygonCount);
	for (int i = 0; i < polygonCount; ++i)
		polygonOwners[i] = -1;
	for (int i = 0; i < polygonCount; ++i)
	{
		// A polygon record holds four corners; a larger count (a signed byte above 127 included) is corrupt.
		const uint8 stored = in.GetUInt8();
		if (stored > NavPolygon_t::MAX_VERTICES)
			return in.Fail("polygon %d has %u corners (at most %d)", i, unsigned(stored), NavPolygon_t::MAX_VERTICES);
		const int corners = stored;
		NavPolygon_t polygon;
		polygon.m_nVertexCount = int8(corners);
		for (int c = 0; c < corners; ++c)
		{
			const int32 vertex = in.GetInt32();
			// Checked before the value is used, so a read past the end is not reported as a bad
			// vertex number.
			if (!in.IsValid())
				return false;
			if (vertex < 0 || vertex >= vertexCount)
				return in.Fail("polygon %d names vertex %d of %d", i, vertex, vertexCount);
			polygon.m_Vertices[c] = vertex;
		}
		if (version >= 35)
		{
			const uint32 owner = in.GetUInt32();
			polygonOwners[i] = owner == 0xFFFFFFFFu ? -1 : int32(owner);
		}
		// The free list is empty here too: AllocatePolygon would append.
		m_Polygons.AddToTail(polygon);
		// Counted per corner, so a vertex named twice by one polygon counts twice, just as
		// ReleasePolygon lowers it twice.
		int32* refCounts = m_RefCounts.Base();
		for (int c = 0; c < corners; ++c)
			++refCounts[polygon.m_Vertices[c]];
	}

	if (version >= 32)
	{
		// The file's flags replace the kept ones, and the defaults written for the vertices above
		// are dropped in favour of the file's own list.
		m_nFlags = in.GetInt32();
		m_Gravity.RemoveAll();
		if (m_nFlags & FLAG_GRAVITY)
		{
			const int32 gravityCount = in.GetInt32();
			if (gravityCount < 0 || !in.CheckCount(uint64(gravityCount), sizeof(Vector), "gravity"))
				return in.Fail("gravity count %d is out of range", gravityCount);
			AppendDefaultGravity(gravityCount);
			for (int i = 0; i < gravityCount; ++i)
				m_Gravity[i] = NavGravity_t::FromVector(in.GetVector());
		}
	}

	if (version >= 35)
	{
		const int32 movableCount = in.GetInt32();
		// A path of at least its terminator and a 3x4 transform.
		if (movableCount < 0 || !in.CheckCount(uint64(movableCount), 1 + 12 * 4, "movable mesh"))
			return in.Fail("movable mesh count %d is out of range", movableCount);
		movableMeshes.EnsureCapacity(movableCount);
		CUtlString path;
		for (int i = 0; i < movableCount; ++i)
		{
			NavMovableMeshRecord_t& record = movableMeshes[movableMeshes.AddToTail()];
			in.GetString(path);
			// A bad path only warns. The record stays with an empty path, and its transform is
			// still read so that the next record starts at the right byte.
			if (!ParseMeshIdPath(record.m_MeshIdPath, path.Get(), ':'))
				Warning("MovableMesh: Unable to parse mesh id string '%s'. This movable mesh will probably not work.\n",
					path.Get());
			in.Get(record.m_Transform, sizeof(record.m_Transform));
		}
	}
	// The reads since the last check are not tested one by one; a failure among them shows up
	// here.
	return in.IsValid();
}

// Corner numbers are taken over unchanged as vertex indices, so the manager must hold no vertices
// on entry. With 100 already present, corner 0 would name the old vertex 0 and not the new vertex
// 100.
void NavGeometryManager::BuildFromGeneratedGeometry(const CUtlVector<Vec3D<double>>& vertices,
	const CUtlVector<NavGravity_t>& vertexGravity, const CUtlVector<NavGeneratedPolygon_t>& polygons,
	bool bGravityNeeded)
{
	m_Positions.EnsureCapacity(vertices.Count());
	m_RefCounts.EnsureCapacity(vertices.Count());
	for (const Vec3D<double>& v : vertices)
	{
		const int vertex = AllocateVertex();
		m_Positions[vertex] = Vector(float(v.x), float(v.y), float(v.z));
		if (m_nFlags & FLAG_GRAVITY)
		{
			if (m_Gravity.Count() <= vertex)
				m_Gravity.AddMultipleToTail(vertex + 1 - m_Gravity.Count());
			m_Gravity[vertex] = NavGravity_t();
		}
	}
	m_Polygons.EnsureCapacity(polygons.Count());
	for (const NavGeneratedPolygon_t& generated : polygons)
	{
		NavPolygon_t polygon;
		const int n = generated.m_nVertexCount < 0 ? 0
			: generated.m_nVertexCount > NavPolygon_t::MAX_VERTICES ? NavPolygon_t::MAX_VERTICES
																	 : generated.m_nVertexCount;
		polygon.m_nVertexCount = int8(n);
		for (int c = 0; c < n; ++c)
			polygon.m_Vertices[c] = generated.m_Vertices[c];
		AllocatePolygon(polygon);
		for (int c = 0; c < n; ++c)
		{
			const int vertex = polygon.m_Vertices[c];
			if (vertex >= 0 && vertex < m_RefCounts.Count())
				++m_RefCounts[vertex];
		}
	}
	Msg("NavGeometryManager -> Computing Vertex Attributes...\n");
	EnableGravity(bGravityNeeded ? FLAG_GRAVITY : 0);
	m_Gravity.RemoveAll();
	if (m_nFlags & FLAG_GRAVITY)
	{
		// One entry that is not default is enough to take the whole list; if all are default, the
		// array stays empty and is filled below.
		for (const NavGravity_t& g : vertexGravity)
		{
			if (!g.m_bIsDefault)
			{
				m_Gravity = vertexGravity;
				break;
			}
		}
	}
	// This also runs when gravity is not needed, so the array then still has one default entry per
	// vertex.
	if (m_Gravity.Count() == 0)
		AppendDefaultGravity(m_Positions.Count());
	Msg("NavGeometryManager -> Computing Vertex Attributes - done\n");
}
