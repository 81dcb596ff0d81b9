#include <meshutils/mesh.h>

#include <meshutils/meshutilsregistrations.h>

#include "meshweldpass.h"

#include <plinth0/keyvalues.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

const MeshAttribute_t& GetDefaultMeshAttribute()
{
	static const MeshAttribute_t s_Default = [] {
		LinkMeshUtilsRegistrations();
		MeshAttribute_t a;
		a.m_AttributeName = "position";
		a.m_nComponentCount = 3;
		a.m_nDataType = 42;
		return a;
	}();
	return s_Default;
}

CMesh::CMesh() : m_pKeyValues(std::make_unique<KeyValues>("meshUtilsKeyValues")) {}

CMesh::~CMesh()
{
	FreeMeshData();
}

void CMesh::FreeMeshData()
{
	if (m_bOwnsData)
	{
		delete[] m_pVertices;
		delete[] m_pAttributes;
		delete[] m_pIndices;
	}
	m_pVertices = nullptr;
	m_pAttributes = nullptr;
	m_pIndices = nullptr;
	m_nVertexCount = m_nFloatsPerVertex = m_nAttributeCount = m_nIndexCount = 0;
	m_bOwnsData = false;
}

void CMesh::AllocateMesh(int nVertexCount, int nIndexCount, int nFloatsPerVertex, const MeshAttribute_t* pAttributes,
	int nAttributeCount)
{
	// The descriptors may be this mesh's own: copy them before freeing.
	const int attributeCount = pAttributes ? nAttributeCount : 1;
	MeshAttribute_t* attributes = new MeshAttribute_t[size_t(attributeCount > 0 ? attributeCount : 0)];
	for (int i = 0; i < attributeCount; ++i)
		attributes[i] = pAttributes ? pAttributes[i] : GetDefaultMeshAttribute();
	FreeMeshData();
	m_nVertexCount = nVertexCount;
	m_nIndexCount = nIndexCount;
	m_nFloatsPerVertex = nFloatsPerVertex;
	m_nAttributeCount = attributeCount;
	m_bOwnsData = true;
	m_pVertices = new float[size_t(nVertexCount) * size_t(nFloatsPerVertex)];
	m_pIndices = new int32[size_t(nIndexCount)];
	m_pAttributes = attributes;
}

void CMesh::CopyFrom(const CMesh& other)
{
	if (&other == this)
		return;
	AllocateMesh(other.m_nVertexCount, other.m_nIndexCount, other.m_nFloatsPerVertex, other.m_pAttributes,
		other.m_nAttributeCount);
	if (other.m_nVertexCount && other.m_nFloatsPerVertex)
	{
		std::memcpy(m_pVertices, other.m_pVertices,
			sizeof(float) * size_t(other.m_nVertexCount) * size_t(other.m_nFloatsPerVertex));
	}
	if (other.m_nIndexCount)
		std::memcpy(m_pIndices, other.m_pIndices, sizeof(int32) * size_t(other.m_nIndexCount));
	m_Material = other.m_Material;
	m_Name = other.m_Name;
	m_pOriginElement = other.m_pOriginElement;
	m_nMeshId = other.m_nMeshId;
	m_bNoCollapse = other.m_bNoCollapse;
	m_bPackToSharedVB = other.m_bPackToSharedVB;
	m_bUseBaseVertex = other.m_bUseBaseVertex;
	m_bUseTintColor = other.m_bUseTintColor;
	m_vTintColor = other.m_vTintColor;
	m_nCollisionType = other.m_nCollisionType;
	m_pKeyValues.reset(other.m_pKeyValues->MakeCopy());
	m_flLightmapScale = other.m_flLightmapScale;
}

void CMesh::AppendMesh(const CMesh& other, bool bIndicesAreFinal)
{
	// A mesh without a layout takes other's; otherwise other's rows are taken to have this mesh's layout.
	const bool takeLayout = m_nFloatsPerVertex == 0;
	const MeshAttribute_t* srcAttributes = takeLayout ? other.m_pAttributes : m_pAttributes;
	const int attributeCount = takeLayout ? other.m_nAttributeCount : m_nAttributeCount;
	const size_t stride = size_t(takeLayout ? other.m_nFloatsPerVertex : m_nFloatsPerVertex);

	const int vertexCount = m_nVertexCount + other.m_nVertexCount;
	const int indexCount = m_nIndexCount + other.m_nIndexCount;
	float* vertices = new float[size_t(vertexCount) * stride];
	int32* indices = new int32[size_t(indexCount)];
	MeshAttribute_t* attributes = new MeshAttribute_t[size_t(attributeCount > 0 ? attributeCount : 0)];
	for (int i = 0; i < attributeCount; ++i)
		attributes[i] = srcAttributes[i];
	if (m_nVertexCount && stride)
		std::memcpy(vertices, m_pVertices, sizeof(float) * size_t(m_nVertexCount) * stride);
	if (other.m_nVertexCount && stride)
	{
		std::memcpy(vertices + size_t(m_nVertexCount) * stride, other.m_pVertices,
			sizeof(float) * size_t(other.m_nVertexCount) * stride);
	}
	if (m_nIndexCount)
		std::memcpy(indices, m_pIndices, sizeof(int32) * size_t(m_nIndexCount));
	const int32 offset = bIndicesAreFinal ? 0 : m_nVertexCount;
	for (int i = 0; i < other.m_nIndexCount; ++i)
		indices[m_nIndexCount + i] = other.m_pIndices[i] + offset;

	FreeMeshData();
	m_pVertices = vertices;
	m_pIndices = indices;
	m_pAttributes = attributes;
	m_nVertexCount = vertexCount;
	m_nIndexCount = indexCount;
	m_nFloatsPerVertex = int32(stride);
	m_nAttributeCount = attributeCount;
	m_bOwnsData = true;
}

namespace
{
bool StartsWithNoCase(const char* text, const char* prefix)
{
	for (; *prefix; ++text, ++prefix)
	{
		if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
			return false;
	}
	return true;
}

// Whether a mesh of nCount vertices has vertex i: a damaged mesh may name vertices past its end.
bool IsVertexOf(int i, int nCount)
{
	return uint32(i) < uint32(nCount);
}

// The new index of vertex i through table, -1 for a vertex the table does not know.
int RemappedVertex(const CUtlVector<int>& table, int i)
{
	return IsVertexOf(i, table.Count()) ? table[i] : -1;
}

void RemapEntries(CUtlVector<int>* pVertexRemap, const CUtlVector<int>& table)
{
	if (!pVertexRemap)
		return;
	for (int& e : *pVertexRemap)
	{
		if (e != -1)
			e = RemappedVertex(table, e);
	}
}

// Which representative each row of input welds to (remap[v], an index in unique) and the representative rows, in order.
void WeldRows(const CMesh& input, const float* pTolerances, CUtlVector<int>& remap, CUtlVector<const float*>& unique)
{
	const int n = input.m_nVertexCount;
	remap.RemoveAll();
	remap.AddMultipleToTailUninitialized(n);
	remap.FillWithValue(-1);
	if (input.m_nFloatsPerVertex >= 3 && n > 0)
		WeldMeshRows(input, pTolerances, remap, unique);
	else
	{
		// Rows too short for a spatial key: every vertex stays.
		for (int v = 0; v < n; ++v)
			remap[v] = unique.AddToTail(input.Vertex(v));
	}
}

// Rows of a position alone are the common case: a copy of known size is done in place rather than by a call.
void CopyRow(float* pTo, const float* pFrom, int nFloats)
{
	if (nFloats == 3)
		std::memcpy(pTo, pFrom, 3 * sizeof(float));
	else
		std::memcpy(pTo, pFrom, sizeof(float) * size_t(nFloats));
}
} // namespace

int CMesh::WeldFrom(const CMesh& input, const float* pTolerances, int nToleranceCount, CUtlVector<int>* pVertexRemap)
{
	if (nToleranceCount != input.m_nFloatsPerVertex || &input == this)
		return 0;
	CUtlVector<int> remap;
	CUtlVector<const float*> unique;
	WeldRows(input, pTolerances, remap, unique);

	// The unique rows point into input, which is not this mesh: copy them straight into the new block.
	const int floats = input.m_nFloatsPerVertex;
	const int uniqueCount = unique.Count();
	AllocateMesh(uniqueCount, input.m_nIndexCount, floats, input.m_pAttributes, input.m_nAttributeCount);
	for (int i = 0; i < uniqueCount; ++i)
		CopyRow(Vertex(i), unique[i], floats);
	for (int i = 0; i < input.m_nIndexCount; ++i)
		m_pIndices[i] = RemappedVertex(remap, input.m_pIndices[i]);
	RemapEntries(pVertexRemap, remap);
	return input.m_nVertexCount - uniqueCount;
}

int CMesh::RemoveDegenerateTrianglesFrom(const CMesh& input, CUtlVector<int>* pVertexRemap)
{
	if (&input == this)
		return 0;
	CUtlVector<int> newIndex;
	newIndex.SetCount(input.m_nVertexCount);
	newIndex.FillWithValue(-1);
	CUtlVector<int> oldOfNew;
	oldOfNew.EnsureCapacityExact(input.m_nVertexCount);
	int outIndexCount = 0;
	const int triangleCount = input.m_nIndexCount / 3;
	// A triangle naming a vertex the mesh does not have is dropped as a degenerate one is.
	const auto isDropped = [&](const int32* tri) {
		return tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2] || !IsVertexOf(tri[0], input.m_nVertexCount) ||
			   !IsVertexOf(tri[1], input.m_nVertexCount) || !IsVertexOf(tri[2], input.m_nVertexCount);
	};
	for (int t = 0; t < triangleCount; ++t)
	{
		const int32* tri = input.m_pIndices + 3 * t;
		if (isDropped(tri))
			continue;
		for (int k = 0; k < 3; ++k)
		{
			if (newIndex[tri[k]] == -1)
				newIndex[tri[k]] = oldOfNew.AddToTail(tri[k]);
		}
		outIndexCount += 3;
	}
	const int floats = input.m_nFloatsPerVertex;
	AllocateMesh(oldOfNew.Count(), outIndexCount, floats, input.m_pAttributes, input.m_nAttributeCount);
	int written = 0;
	for (int t = 0; t < triangleCount; ++t)
	{
		const int32* tri = input.m_pIndices + 3 * t;
		if (isDropped(tri))
			continue;
		for (int k = 0; k < 3; ++k)
			m_pIndices[written++] = newIndex[tri[k]];
	}
	for (int i = 0; i < oldOfNew.Count(); ++i)
		std::memcpy(Vertex(i), input.Vertex(oldOfNew[i]), sizeof(float) * size_t(floats));
	RemapEntries(pVertexRemap, newIndex);
	return input.m_nVertexCount - oldOfNew.Count();
}

int CMesh::WeldVertices(float flTolerance, CUtlVector<int>* pVertexRemap)
{
	CUtlVector<float> tolerances;
	tolerances.SetCount(m_nFloatsPerVertex);
	tolerances.FillWithValue(flTolerance);
	auto setRange = [&](int first, int count, float value) {
		for (int f = first; f < first + count && f < m_nFloatsPerVertex; ++f)
		{
			if (f >= 0)
				tolerances[f] = value;
		}
	};
	for (int a = 0; a < m_nAttributeCount; ++a)
	{
		const MeshAttribute_t& attr = m_pAttributes[a];
		const char* name = attr.m_AttributeName.Get();
		if (StartsWithNoCase(name, "texcoord"))
			setRange(attr.m_nOffset, attr.m_nComponentCount, 1.0f / 2048.0f);
		if (StartsWithNoCase(name, "lightmap"))
			setRange(attr.m_nOffset, attr.m_nComponentCount, 0.0f);
		if (StartsWithNoCase(name, "tangent"))
		{
			setRange(attr.m_nOffset, attr.m_nComponentCount < 3 ? attr.m_nComponentCount : 3, 0.001f);
			if (attr.m_nComponentCount == 4)
				setRange(attr.m_nOffset + 3, 1, 0.0f);
		}
		if (attr.m_bExtraSet)
			setRange(attr.m_nOffset, attr.m_nComponentCount, 1e9f);
		if (attr.m_nDataType == 34)
			setRange(attr.m_nOffset, attr.m_nComponentCount, 0.0f);
	}
	// What welding into a temporary mesh and then dropping its degenerate triangles gives, without building the
	// temporary mesh: the triangles are read through the weld's remap, and the kept rows copied once.
	CUtlVector<int> remap;
	CUtlVector<const float*> unique;
	WeldRows(*this, tolerances.Base(), remap, unique);
	CUtlVector<int> newIndex;
	newIndex.AddMultipleToTailUninitialized(unique.Count());
	newIndex.FillWithValue(-1);
	// Which representative each new vertex is, in order of first use; at most every representative, and one place
	// more for the write the loop below makes whether or not a vertex is new.
	CUtlVector<int> oldOfNew;
	oldOfNew.AddMultipleToTailUninitialized(unique.Count() + 1);
	int* pOldOfNew = oldOfNew.Base();
	int newCount = 0;
	// The kept triangles are written as they are found, so the triangles are read once; their count is known only
	// at the end, when they are copied into the new block as one.
	CUtlVector<int> kept;
	kept.AddMultipleToTailUninitialized(m_nIndexCount - m_nIndexCount % 3);
	int* pKept = kept.Base();
	int outIndexCount = 0;
	const int triangleCount = m_nIndexCount / 3;
	const int* pRemap = remap.Base();
	int* pNewIndex = newIndex.Base();
	for (int t = 0; t < triangleCount; ++t)
	{
		const int32* tri = m_pIndices + 3 * t;
		// Names a vertex the mesh does not have: the three checks as one, negative indices being huge unsigned.
		if (!IsVertexOf(int(std::max({uint32(tri[0]), uint32(tri[1]), uint32(tri[2])})), m_nVertexCount))
			continue;
		const int a = pRemap[tri[0]], b = pRemap[tri[1]], c = pRemap[tri[2]];
		if (a == b || b == c || a == c)
			continue;
		// Whether a vertex is used for the first time follows no pattern a branch could learn: the new index is
		// selected, and the writes made either way.
		auto keep = [&](int k) {
			const int before = pNewIndex[k];
			const bool bFirstUse = before < 0;
			pOldOfNew[newCount] = k;
			const int index = bFirstUse ? newCount : before;
			pNewIndex[k] = index;
			newCount += bFirstUse ? 1 : 0;
			pKept[outIndexCount++] = index;
		};
		keep(a);
		keep(b);
		keep(c);
	}
	// The rows copied point into this mesh's block, which stays until the new one is filled.
	CMesh out;
	const int floats = m_nFloatsPerVertex;
	out.AllocateMesh(newCount, outIndexCount, floats, m_pAttributes, m_nAttributeCount);
	if (outIndexCount > 0)
		std::memcpy(out.m_pIndices, pKept, sizeof(int) * size_t(outIndexCount));
	for (int i = 0; i < newCount; ++i)
		CopyRow(out.Vertex(i), unique[pOldOfNew[i]], floats);
	RemapEntries(pVertexRemap, remap);
	RemapEntries(pVertexRemap, newIndex);
	const int removed = m_nVertexCount - newCount;

	FreeMeshData();
	m_pVertices = out.m_pVertices;
	m_pIndices = out.m_pIndices;
	m_pAttributes = out.m_pAttributes;
	m_nVertexCount = out.m_nVertexCount;
	m_nIndexCount = out.m_nIndexCount;
	m_nFloatsPerVertex = out.m_nFloatsPerVertex;
	m_nAttributeCount = out.m_nAttributeCount;
	m_bOwnsData = true;
	out.m_pVertices = nullptr;
	out.m_pIndices = nullptr;
	out.m_pAttributes = nullptr;
	out.m_bOwnsData = false;
	return removed;
}

int FindVertexIslands(int nVertexCount, int nIndexCount, const int32* pIndices, CUtlVector<int>& islandOfVertex)
{
	CUtlVector<int> parent, rank;
	parent.SetCount(nVertexCount);
	rank.SetCount(nVertexCount);
	for (int v = 0; v < nVertexCount; ++v)
	{
		parent[v] = v;
		rank[v] = 0;
	}
	auto find = [&](int v) {
		int root = v;
		while (parent[root] != root)
			root = parent[root];
		while (parent[v] != root)
		{
			const int next = parent[v];
			parent[v] = root;
			v = next;
		}
		return root;
	};
	auto unite = [&](int a, int b) {
		const int ra = find(a), rb = find(b);
		if (ra == rb)
			return;
		if (rank[ra] < rank[rb])
			parent[ra] = rb;
		else if (rank[rb] < rank[ra])
			parent[rb] = ra;
		else
		{
			parent[rb] = ra;
			++rank[ra];
		}
	};
	for (int i = 0; i + 2 < nIndexCount; i += 3)
	{
		// A triangle naming a vertex past the end joins nothing.
		if (!IsVertexOf(pIndices[i], nVertexCount) || !IsVertexOf(pIndices[i + 1], nVertexCount) ||
			!IsVertexOf(pIndices[i + 2], nVertexCount))
			continue;
		unite(pIndices[i], pIndices[i + 1]);
		unite(pIndices[i + 1], pIndices[i + 2]);
		unite(pIndices[i + 2], pIndices[i]);
	}
	CUtlVector<int> islandOfRoot;
	islandOfRoot.SetCount(nVertexCount);
	islandOfRoot.FillWithValue(-1);
	islandOfVertex.SetCount(nVertexCount);
	int islands = 0;
	for (int v = 0; v < nVertexCount; ++v)
	{
		const int r = find(v);
		if (islandOfRoot[r] == -1)
			islandOfRoot[r] = islands++;
		islandOfVertex[v] = islandOfRoot[r];
	}
	return islands;
}
