// The triangle mesh: allocation, copy and append, vertex welding, degenerate triangles and islands.
#include <meshutils/mesh.h>

#include <plinth0/keyvalues.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// The data type and the extra-set flag both influence how far apart two values may lie and still
// weld, as WeldTolerancesPerAttribute shows.
MeshAttribute_t Attribute(const char* name, int offset, int count, int dataType = 35, bool extraSet = false)
{
	MeshAttribute_t a;
	a.m_AttributeName = name;
	a.m_nOffset = offset;
	a.m_nComponentCount = count;
	a.m_nDataType = dataType;
	a.m_bExtraSet = extraSet ? 1 : 0;
	return a;
}

// Builds a mesh from literal rows. The vertex count is rows.size() / floats, so 9 floats at 3 per
// vertex give 3 vertices. Rows must hold whole vertices: the copy takes every float, and a
// remainder would run past the count allocated for. An empty attribute list is passed as null,
// which gives the mesh a single default position attribute.
void Fill(CMesh& mesh, const std::vector<MeshAttribute_t>& attributes, int floats, const std::vector<float>& rows,
	const std::vector<int>& indices)
{
	const int vertexCount = int(rows.size()) / floats;
	mesh.AllocateMesh(vertexCount, int(indices.size()), floats, attributes.empty() ? nullptr : attributes.data(),
		int(attributes.size()));
	// AllocateMesh has to run first, since it provides both buffers written here.
	std::memcpy(mesh.m_pVertices, rows.data(), rows.size() * sizeof(float));
	std::memcpy(mesh.m_pIndices, indices.data(), indices.size() * sizeof(int));
}

// Copies the indices into a vector so that EXPECT_EQ can compare whole lists and print them on
// failure.
std::vector<int> Indices(const CMesh& mesh)
{
	return std::vector<int>(mesh.m_pIndices, mesh.m_pIndices + mesh.m_nIndexCount);
}
} // namespace

TEST(Mesh, FreshMeshAndDefaultDescriptor)
{
	CMesh mesh;
	EXPECT_EQ(mesh.m_nVertexCount, 0);
	EXPECT_EQ(mesh.m_nCollisionType, 255);
	EXPECT_EQ(mesh.m_flLightmapScale, 1.0f);
	EXPECT_FALSE(mesh.m_bOwnsData);
	EXPECT_STREQ(mesh.GetKeyValues()->GetName(), "meshUtilsKeyValues");

	// With a null attribute array the count of 7 is ignored and one three-component position
	// attribute is made.
	mesh.AllocateMesh(4, 6, 3, nullptr, 7);
	ASSERT_EQ(mesh.m_nAttributeCount, 1);
	EXPECT_STREQ(mesh.m_pAttributes[0].m_AttributeName.Get(), "position");
	EXPECT_EQ(mesh.m_pAttributes[0].m_nComponentCount, 3);
	EXPECT_EQ(mesh.m_pAttributes[0].m_nDataType, 42);
	EXPECT_TRUE(mesh.m_bOwnsData);
	mesh.FreeMeshData();
	EXPECT_EQ(mesh.m_pVertices, nullptr);
	EXPECT_EQ(mesh.m_nIndexCount, 0);
	EXPECT_FALSE(mesh.m_bOwnsData);
}

TEST(Mesh, CopyFromCopiesDataAndSettings)
{
	CMesh source;
	Fill(source, {Attribute("position", 0, 3, 42)}, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
	source.m_Material.Set("materials/rock.zmat");
	source.m_nCollisionType = 3;
	source.m_flLightmapScale = 0.5f;
	source.GetKeyValues()->SetInt("density", 7);
	CMesh copy;
	copy.CopyFrom(source);
	EXPECT_EQ(Indices(copy), Indices(source));
	EXPECT_EQ(copy.Vertex(1)[0], 1.0f);
	EXPECT_STREQ(copy.m_Material.Get(), "materials/rock.zmat");
	EXPECT_EQ(copy.m_nCollisionType, 3);
	EXPECT_EQ(copy.m_flLightmapScale, 0.5f);
	EXPECT_EQ(copy.GetKeyValues()->GetInt("density"), 7);
	// The copy must have its own vertex buffer; a shared one would be changed or freed through
	// either mesh.
	EXPECT_NE(copy.m_pVertices, source.m_pVertices);
}

TEST(Mesh, AppendOffsetsIndicesUnlessFinal)
{
	const std::vector<float> tri = {0, 0, 0, 1, 0, 0, 0, 1, 0};
	for (bool final : {false, true})
	{
		CMesh mesh, other;
		Fill(other, {Attribute("position", 0, 3, 42)}, 3, tri, {0, 1, 2});
		mesh.AppendMesh(other, final); // takes other's layout
		EXPECT_EQ(mesh.m_nFloatsPerVertex, 3);
		// The mesh now holds 3 vertices, so the appended indices 0, 1, 2 become 3, 4, 5. With
		// final set they are taken as they stand and still name the first three vertices.
		mesh.AppendMesh(other, final);
		EXPECT_EQ(mesh.m_nVertexCount, 6);
		const std::vector<int> expect = final ? std::vector<int>{0, 1, 2, 0, 1, 2} : std::vector<int>{0, 1, 2, 3, 4, 5};
		EXPECT_EQ(Indices(mesh), expect) << final;
		EXPECT_TRUE(mesh.m_bOwnsData);
	}
}

TEST(Mesh, WeldSharedEdgeLeavesFourVertices)
{
	CMesh mesh;
	// Two triangles of a unit square, each with its own copy of the diagonal's ends: vertices 3
	// and 4 repeat 0 and 2. Vertex 5 is the fourth distinct position and becomes output vertex 3.
	Fill(mesh, {Attribute("position", 0, 3, 42)}, 3,
		{0, 0, 0, 1, 0, 0, 1, 1, 0, /**/ 0, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 3, 4, 5});
	// The weld rewrites the list in place: each entry goes in as an old vertex number and comes
	// out as the new one, and -1 stays -1.
	CUtlVector<int> remap;
	for (int i = 0; i < 6; ++i)
		remap.AddToTail(i);
	remap.AddToTail(-1);
	EXPECT_EQ(mesh.WeldVertices(0.01f, &remap), 2);
	EXPECT_EQ(mesh.m_nVertexCount, 4);
	EXPECT_EQ(Indices(mesh), (std::vector<int>{0, 1, 2, 0, 2, 3}));
	EXPECT_EQ(remap[3], 0);
	EXPECT_EQ(remap[4], 2);
	EXPECT_EQ(remap[6], -1);
}

TEST(Mesh, WeldTolerancesPerAttribute)
{
	struct Case_t
	{
		const char* m_pszName;
		int m_nDataType;
		bool m_bExtraSet;
		// Added to one float of vertex 1, which otherwise equals vertex 0, so this value alone
		// decides whether the two weld.
		float m_flDelta;
		int m_nRemoved;
	};
	const Case_t cases[] = {
		{"texcoord", 35, false, 0.001f, 0},   // beyond 1/2048
		{"TEXCOORD1", 35, false, 0.0004f, 1}, // within 1/2048
		{"lightmapUV", 35, false, 0.0001f, 0},
		{"blendindices", 34, false, 0.0001f, 0}, // int data: bit-equal only
		{"blendindices", 34, false, 0.0f, 1},
		{"color", 35, true, 50.0f, 1}, // extra sets never keep vertices apart
		{"color", 35, false, 0.05f, 0},
	};
	for (const Case_t& c : cases)
	{
		CMesh mesh;
		Fill(mesh, {Attribute("position", 0, 3, 42), Attribute(c.m_pszName, 3, 2, c.m_nDataType, c.m_bExtraSet)}, 5,
			{0, 0, 0, 0.5f, 0.5f, 0, 0, 0, 0.5f + c.m_flDelta, 0.5f, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0},
			{0, 2, 3, 1, 2, 3});
		EXPECT_EQ(mesh.WeldVertices(0.01f, nullptr), c.m_nRemoved) << c.m_pszName << " " << c.m_flDelta;
	}
}

TEST(Mesh, WeldComparesWithTheFirstVertexOfAnOutputVertex)
{
	// A chain 0, 0.6, 1.2 with tolerance 1: the third is within 1 of the second but not of the first.
	CMesh input, out;
	// 0.6 joins vertex 0. 1.2 is then measured against 0, not 0.6, and being more than 1 away it
	// starts output vertex 1.
	Fill(input, {}, 3, {0, 0, 0, 0.6f, 0, 0, 1.2f, 0, 0}, {0, 1, 2});
	const float tolerances[3] = {1, 1, 1};
	EXPECT_EQ(out.WeldFrom(input, tolerances, 3, nullptr), 1);
	EXPECT_EQ(Indices(out), (std::vector<int>{0, 0, 1}));

	// One tolerance short: refused, target untouched.
	CMesh untouched;
	EXPECT_EQ(untouched.WeldFrom(input, tolerances, 2, nullptr), 0);
	EXPECT_EQ(untouched.m_nVertexCount, 0);
}

TEST(Mesh, WeldDropsCollapsedTrianglesAndTheirVertices)
{
	CMesh mesh;
	// Vertices 0 and 1 lie 0.001 apart and weld, so the first triangle collapses and its remaining
	// two vertices go with it. Old vertices 3, 4, 5 become 0, 1, 2, which is why entry 4 maps to 1
	// and entry 2 to -1.
	Fill(mesh, {}, 3, {0, 0, 0, 0.001f, 0, 0, 0, 1, 0, 5, 5, 5, 6, 5, 5, 5, 6, 5}, {0, 1, 2, 3, 4, 5});
	CUtlVector<int> remap;
	remap.AddToTail(2);
	remap.AddToTail(4);
	EXPECT_EQ(mesh.WeldVertices(0.01f, &remap), 3); // one welded, two only the collapsed triangle used
	EXPECT_EQ(mesh.m_nVertexCount, 3);
	EXPECT_EQ(remap[0], -1);
	EXPECT_EQ(remap[1], 1);
}

TEST(Mesh, WeldManyVerticesAtTheOriginKeyedByTheirNextFloats)
{
	// 200 vertices at the origin in 100 pairs told apart by their normals.
	std::vector<float> rows;
	std::vector<int> indices;
	// Rows i and i + 100 are equal, so each pair's twins lie far apart in the mesh.
	for (int i = 0; i < 200; ++i)
	{
		const float n = float(i % 100);
		rows.insert(rows.end(), {0, 0, 0, n, 0, 0});
	}
	for (int i = 0; i + 2 < 200; i += 3)
		indices.insert(indices.end(), {i, i + 1, i + 2});
	CMesh input, out;
	Fill(input, {Attribute("position", 0, 3, 42), Attribute("normal", 3, 3, 42)}, 6, rows, indices);
	std::vector<float> tolerances(6, 0.01f);
	EXPECT_EQ(out.WeldFrom(input, tolerances.data(), 6, nullptr), 100);
	EXPECT_EQ(out.m_nVertexCount, 100);
	EXPECT_EQ(out.m_pIndices[3 * 34], 2); // vertex 102 is the twin of vertex 2
}

TEST(Mesh, RemoveDegenerateRenumbersByFirstUse)
{
	CMesh input, out;
	Fill(input, {}, 3, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0}, {0, 0, 1, 4, 2, 3});
	CUtlVector<int> remap;
	remap.AddToTail(4);
	remap.AddToTail(0);
	// The result counts removed vertices, not triangles: one triangle is dropped, but vertices 0
	// and 1 go with it.
	EXPECT_EQ(out.RemoveDegenerateTrianglesFrom(input, &remap), 2);
	// The surviving triangle 4, 2, 3 is numbered in the order its corners are met, so old vertex 4
	// becomes 0 despite being the highest.
	EXPECT_EQ(Indices(out), (std::vector<int>{0, 1, 2}));
	EXPECT_EQ(out.Vertex(0)[0], 4.0f);
	EXPECT_EQ(remap[0], 0);
	EXPECT_EQ(remap[1], -1);
}

TEST(Mesh, VertexIslands)
{
	CUtlVector<int> islands;
	const int32 twoTriangles[] = {0, 1, 2, 3, 4, 5};
	EXPECT_EQ(FindVertexIslands(6, 6, twoTriangles, islands), 2);
	EXPECT_EQ(std::vector<int>(islands.begin(), islands.end()), (std::vector<int>{0, 0, 0, 1, 1, 1}));

	// Numbered by lowest vertex; an unused vertex is an island of its own.
	const int32 mixed[] = {5, 3, 1, 0, 2, 4};
	// The triangle 0, 2, 4 comes second but holds the lowest vertex, so it is island 0. Vertex 6
	// is in no triangle and gets island 2. The list left from the previous call is replaced, not
	// extended.
	EXPECT_EQ(FindVertexIslands(7, 6, mixed, islands), 3);
	EXPECT_EQ(std::vector<int>(islands.begin(), islands.end()), (std::vector<int>{0, 1, 0, 1, 0, 1, 2}));
}

// A damaged mesh may name vertices it does not have. Such a triangle is dropped like a degenerate one by every
// operation that rebuilds the triangles, and never joins vertices into an island; the rest of the mesh is kept.
TEST(Mesh, TrianglesNamingMissingVerticesAreDropped)
{
	const std::vector<float> rows = {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5, 6, 5, 5};
	// Vertices 0-4; only the first triangle is whole.
	const std::vector<int> indices = {0, 1, 2, 3, 4, 5, -1, 3, 4, 3, 4, 0x7FFFFFFF};

	CMesh input, out;
	Fill(input, {}, 3, rows, indices);
	CUtlVector<int> remap;
	remap.AddToTail(3);
	remap.AddToTail(9);
	remap.AddToTail(2);
	EXPECT_EQ(out.RemoveDegenerateTrianglesFrom(input, &remap), 2);
	EXPECT_EQ(Indices(out), (std::vector<int>{0, 1, 2}));
	EXPECT_EQ(remap[0], -1) << "vertex 3 was only used by damaged triangles";
	EXPECT_EQ(remap[1], -1) << "the caller's list named no vertex of the mesh";
	EXPECT_EQ(remap[2], 2);

	CMesh welded;
	Fill(welded, {}, 3, rows, indices);
	// Nothing lies within the tolerance; the two vertices removed are 3 and 4, left without a
	// whole triangle.
	EXPECT_EQ(welded.WeldVertices(0.01f, nullptr), 2);
	EXPECT_EQ(Indices(welded), (std::vector<int>{0, 1, 2}));
	EXPECT_EQ(welded.m_nVertexCount, 3);

	// A plain weld keeps the index count; a missing vertex is marked -1 rather than read from past the remap.
	CMesh weldedFrom;
	const std::vector<float> tolerances(3, 0.01f);
	// WeldFrom alone drops neither triangles nor unused vertices, so with nothing to weld it
	// returns 0 and all 12 indices remain.
	EXPECT_EQ(weldedFrom.WeldFrom(input, tolerances.data(), 3, nullptr), 0);
	EXPECT_EQ(Indices(weldedFrom), (std::vector<int>{0, 1, 2, 3, 4, -1, -1, 3, 4, 3, 4, -1}));

	CUtlVector<int> islands;
	// Vertices 3 and 4 appear together only in damaged triangles, so they stay separate islands 1
	// and 2.
	EXPECT_EQ(FindVertexIslands(5, int(indices.size()), indices.data(), islands), 3);
	EXPECT_EQ(std::vector<int>(islands.begin(), islands.end()), (std::vector<int>{0, 0, 0, 1, 2}));
}
