// Set-up of the tests of polygon-mesh render data and its scene-object containers: small meshes built in code
// (positions, per-corner texture coordinates and normals, face material indices and flags) and the tool renderer's
// services with the display-less render device, the tools' mesh system and two materials that take a position and a
// texture coordinate.
#pragma once

#include <mapdoclib/render/polygonmeshrenderdata.h>

#include <meshsystem/toolmeshsystem.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <toolrenderutils/renderservices.h>

#include <meshutils/polygonmesh.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace PolygonMeshRenderTest
{
struct TestMesh_t
{
	CPolygonMesh m_Mesh;
	std::vector<VertexHandle_t> m_Vertices;
	std::vector<FaceHandle_t> m_Faces;
	uint16 m_Position = 0xFFFF;
	uint16 m_Texcoord = 0xFFFF;
	uint16 m_Normal = 0xFFFF;
	uint16 m_MaterialIndex = 0xFFFF;
	uint16 m_FaceFlags = 0xFFFF;
};

// The half-edges of a face from its first one: corner i is the i-th vertex the face was made with.
inline std::vector<HalfEdgeHandle_t> FaceCorners(const CPolygonMesh& mesh, const FaceHandle_t& face)
{
	std::vector<HalfEdgeHandle_t> corners;
	HalfEdgeHandle_t h = mesh.GetFaceFirstHalfEdge(face);
	const int count = mesh.GetFaceVertexCount(face);
	for (int i = 0; i < count; ++i, h = mesh.GetHalfEdgeNext(h))
		corners.push_back(h);
	return corners;
}

// Faces as loops of vertex indices. Every corner gets the texture coordinate of its place in the unit square (corner
// 0 at (0, 0), then (1, 0), (1, 1), (0, 1), repeating) times uvScale and the normal (0, 0, 1); every face material 0.
inline void BuildTestMesh(TestMesh_t& m, const std::vector<Vector>& positions, const std::vector<std::vector<int>>& faces,
	int materialCount = 1, float uvScale = 1.0f)
{
	CPolygonMesh& mesh = m.m_Mesh;
	m.m_Position = mesh.m_VertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	m.m_Texcoord = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	m.m_Normal = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_NORMAL);
	m.m_MaterialIndex = mesh.m_FaceData.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX);
	m.m_FaceFlags = mesh.m_FaceData.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_FLAGS);
	ASSERT_NE(m.m_Position, 0xFFFF);
	ASSERT_NE(m.m_Texcoord, 0xFFFF);
	ASSERT_NE(m.m_Normal, 0xFFFF);
	for (int i = 0; i < materialCount; ++i)
	{
		char name[32];
		std::snprintf(name, sizeof(name), "materials/m%d.zmat", i);
		mesh.FindOrAddMaterial(name);
	}
	m.m_Vertices.resize(positions.size());
	ASSERT_TRUE(mesh.AddVertices(int(positions.size()), m.m_Vertices.data()));
	Vector* p = mesh.m_VertexData.GetStreamValues<Vector>(m.m_Position);
	for (size_t i = 0; i < positions.size(); ++i)
		p[mesh.GetVertexDataIndex(m.m_Vertices[i])] = positions[i];
	for (const std::vector<int>& loop : faces)
	{
		std::vector<VertexHandle_t> handles;
		for (int v : loop)
			handles.push_back(m.m_Vertices[size_t(v)]);
		FaceHandle_t face;
		ASSERT_TRUE(mesh.AddFace(handles.data(), int(handles.size()), &face, nullptr));
		m.m_Faces.push_back(face);
	}
	static const Vector2D kUnit[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
	Vector2D* uv = mesh.m_FaceVertexData.GetStreamValues<Vector2D>(m.m_Texcoord);
	Vector* normal = mesh.m_FaceVertexData.GetStreamValues<Vector>(m.m_Normal);
	for (const FaceHandle_t& face : m.m_Faces)
	{
		const std::vector<HalfEdgeHandle_t> corners = FaceCorners(mesh, face);
		for (size_t c = 0; c < corners.size(); ++c)
		{
			const int index = mesh.GetFaceVertexDataIndex(corners[c]);
			uv[index] = Vector2D(kUnit[c % 4].x * uvScale, kUnit[c % 4].y * uvScale);
			normal[index] = Vector(0.0f, 0.0f, 1.0f);
		}
	}
}

inline void SetFaceInt(TestMesh_t& m, uint16 stream, int face, int value)
{
	m.m_Mesh.m_FaceData.GetStreamValues<int>(stream)[m.m_Mesh.GetFaceDataIndex(m.m_Faces[size_t(face)])] = value;
	m.m_Mesh.m_FaceData.BumpChangeCounters(3);
}

// The unit cube at the origin, faces wound outwards: {0,2,3,1}, {4,5,7,6}, {0,1,5,4}, {2,6,7,3}, {0,4,6,2},
// {1,3,7,5} with vertex i at (i & 1, (i >> 1) & 1, (i >> 2) & 1).
inline void BuildCube(TestMesh_t& m, int materialCount)
{
	std::vector<Vector> p;
	for (int i = 0; i < 8; ++i)
		p.push_back(Vector(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
	BuildTestMesh(m, p, {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}},
		materialCount);
}

// Bytes [0, bytes) of a device buffer; empty when it cannot be read.
inline std::vector<uint8> ReadBufferBytes(RenderBufferHandle_t buffer, int64 bytes)
{
	std::vector<uint8> out(size_t(bytes > 0 ? bytes : 0));
	IRenderDevice* device = GetRenderDevice();
	if (!device || out.empty() || !device->ReadBuffer(buffer, 0, out.data(), uint64(bytes)))
		out.clear();
	return out;
}

inline std::vector<float> ReadBufferFloats(RenderBufferHandle_t buffer, int count)
{
	const std::vector<uint8> bytes = ReadBufferBytes(buffer, int64(count) * 4);
	std::vector<float> out(bytes.size() / 4);
	if (!out.empty())
		std::memcpy(out.data(), bytes.data(), bytes.size());
	return out;
}

inline std::vector<int32> ReadBufferInts(RenderBufferHandle_t buffer, int count)
{
	const std::vector<uint8> bytes = ReadBufferBytes(buffer, int64(count) * 4);
	std::vector<int32> out(bytes.size() / 4);
	if (!out.empty())
		std::memcpy(out.data(), bytes.data(), bytes.size());
	return out;
}

// The services of a test: scene, material and render-device stand-ins and the tools' mesh system, with two
// materials "materials/stone.zmat" and "materials/wood.zmat" whose shaders read "posxyz" and "uv".
class CRenderDataTest : public ::testing::Test
{
protected:
	static rendertest::CScopedRenderServices::Options_t Options()
	{
		rendertest::CScopedRenderServices::Options_t options;
		options.m_bMeshSystem = false;
		return options;
	}
	void SetUp() override
	{
		ASSERT_NE(m_Services.Device(), nullptr);
		SetMeshSystem(&m_MeshSystem);
		for (ResourceHandle_t material : {m_Stone.Get(), m_Wood.Get()})
		{
			m_Services.Materials().AddMaterial(material);
			m_Services.Materials().SetInputSignature(material, {rendertest::MakeSignatureEntry("posxyz", "POSITION", 0),
				rendertest::MakeSignatureEntry("uv", "TEXCOORD", 0)});
		}
	}

	// Materials outlive the mesh system's models, which outlive the services.
	rendertest::CTestMaterial m_Stone{"materials/stone.zmat"};
	rendertest::CTestMaterial m_Wood{"materials/wood.zmat"};
	CToolMeshSystem m_MeshSystem;
	rendertest::CScopedRenderServices m_Services{Options()};
};
} // namespace PolygonMeshRenderTest
