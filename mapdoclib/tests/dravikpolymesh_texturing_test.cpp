// Texture projection of editor-mesh faces: texture coordinates from the face axes, the texture sizes of materials,
// the fit of axes back to texture coordinates, and the fresh axes of the texture algorithm.
#include "dravikpolymeshtestsupport.h"

#include <mapdoclib/meshes/dravikmeshtexturealgorithm.h>
#include <mathlib/textureaxes.h>
#include <mathlib/vectorbasis.h>
#include <meshutils/triangulatedpolygon.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace DravikMeshTest;

namespace
{
template <class T> T* FaceValues(CDravikPolyMesh& mesh, int nStandard)
{
	return mesh.m_FaceData.GetStreamValues<T>(mesh.m_FaceData.GetStreamTable().GetStandardStream(nStandard));
}

Vector2D* CornerTexcoords(CDravikPolyMesh& mesh)
{
	return mesh.m_FaceVertexData.GetStreamValues<Vector2D>(
	    mesh.m_FaceVertexData.GetStreamTable().GetStandardStream(PMSA_TEXCOORD));
}

struct FaceTexture_t
{
	Vector4D m_AxisU;
	Vector4D m_AxisV;
	Vector2D m_Scale;
	int m_nMaterial = 0;
};

void SetFaceTexture(CDravikPolyMesh& mesh, const FaceHandle_t& hFace, const FaceTexture_t& texture)
{
	const int nFace = mesh.GetFaceDataIndex(hFace);
	FaceValues<Vector4D>(mesh, PMSA_TEXTUREAXISU)[nFace] = texture.m_AxisU;
	FaceValues<Vector4D>(mesh, PMSA_TEXTUREAXISV)[nFace] = texture.m_AxisV;
	FaceValues<Vector2D>(mesh, PMSA_TEXTURESCALE)[nFace] = texture.m_Scale;
	FaceValues<int>(mesh, PMSA_MATERIALINDEX)[nFace] = texture.m_nMaterial;
}

// The texture coordinate of the face corner at a vertex.
Vector2D TexcoordAt(CDravikPolyMesh& mesh, const FaceHandle_t& hFace, const VertexHandle_t& hVertex)
{
	return CornerTexcoords(mesh)[mesh.GetFaceVertexDataIndex(mesh.FindFaceHalfEdgeToVertex(hVertex, hFace))];
}

// Installs texturing settings for one test and puts the built-in ones back after it.
class ScopedTextureScale
{
public:
	explicit ScopedTextureScale(float flScale)
	{
		m_Settings.m_flDefaultTextureScale = flScale;
		SetMapTextureSettings(&m_Settings);
	}
	~ScopedTextureScale() { SetMapTextureSettings(nullptr); }

private:
	MapTextureSettings_t m_Settings;
};

const FaceTexture_t s_FloorTexture{Vector4D(1, 0, 0, 0), Vector4D(0, -1, 0, 0), Vector2D(0.25f, 0.25f), 0};
} // namespace

TEST(DravikPolyMeshTexturing, MaterialsWithoutHandlesTakeTheDefaultSize)
{
	struct Case_t
	{
		float m_flScale;
		float m_flSize;
	} cases[] = {
	    {0.25f, 512.0f}, {0.5f, 256.0f}, {0.0f, 512.0f} /* 0 counts as 0.25 */, {-1.0f, 128.0f} /* divides by 1 */};
	for (const Case_t& c : cases)
	{
		ScopedTextureScale scale(c.m_flScale);
		CDravikPolyMesh mesh;
		mesh.FindOrAddMaterial("materials/a.zmat");
		mesh.FindOrAddMaterial("materials/b.zmat");
		CUtlVector<Vector2D> sizes;
		mesh.GetMaterialTextureSizes(sizes, 0);
		ASSERT_EQ(sizes.Count(), 2);
		for (const Vector2D& size : sizes)
			EXPECT_EQ(size, Vector2D(c.m_flSize, c.m_flSize)) << "scale " << c.m_flScale;
	}
}

TEST(DravikPolyMeshTexturing, AxesProjectPositionsToTexcoords)
{
	ScopedTextureScale scale(0.25f);
	struct Case_t
	{
		const char* m_pName;
		Vector2D m_Scale;
		int m_nMaterial;
		float m_flDefaultScale;
		Vector2D m_Expected;
	} cases[] = {
	    {"worked example", Vector2D(0.25f, 0.25f), 0, 1.0f, Vector2D(1.0f, -0.5f)},
	    {"zero scale takes the default", Vector2D(0.0f, 0.0f), 0, 0.25f, Vector2D(1.0f, -0.5f)},
	    {"zero scale, other default", Vector2D(0.0f, 0.0f), 0, 0.5f, Vector2D(0.5f, -0.25f)},
	    {"non-finite scale takes the default", Vector2D(std::numeric_limits<float>::infinity(), 0.25f), 0, 0.5f,
	     Vector2D(0.5f, -0.5f)},
	    // A material index past the material list reads the default size instead of past the size list.
	    {"material index outside the list", Vector2D(0.25f, 0.25f), 7, 1.0f, Vector2D(1.0f, -0.5f)},
	};
	for (const Case_t& c : cases)
	{
		CDravikPolyMesh mesh;
		mesh.FindOrAddMaterial("materials/floor.zmat");
		const Built_t face = Build(mesh, {{0, 0, 0}, {256, 0, 0}, {128, 64, 0}}, {{0, 1, 2}});
		FaceTexture_t texture = s_FloorTexture;
		texture.m_Scale = c.m_Scale;
		texture.m_nMaterial = c.m_nMaterial;
		SetFaceTexture(mesh, face.m_Faces[0], texture);
		mesh.ComputeTexcoordsFromTextureAxes(List({face.m_Faces[0]}), 0, Identity(), c.m_flDefaultScale);
		const Vector2D uv = TexcoordAt(mesh, face.m_Faces[0], face.m_Vertices[2]);
		EXPECT_FLOAT_EQ(uv.x, c.m_Expected.x) << c.m_pName;
		EXPECT_FLOAT_EQ(uv.y, c.m_Expected.y) << c.m_pName;
	}
}

TEST(DravikPolyMeshTexturing, ProjectionHonoursTransformSetsAndNonFiniteResults)
{
	ScopedTextureScale scale(0.25f);
	CDravikPolyMesh mesh;
	mesh.FindOrAddMaterial("materials/floor.zmat");
	const Built_t strip = QuadStrip(mesh, 2);
	SetFaceTexture(mesh, strip.m_Faces[0], s_FloorTexture);
	FaceTexture_t broken = s_FloorTexture;
	broken.m_AxisU.x = std::numeric_limits<float>::quiet_NaN();
	SetFaceTexture(mesh, strip.m_Faces[1], broken);
	Vector2D* pUVs = CornerTexcoords(mesh);
	for (int i = 0; i < mesh.m_FaceVertexData.GetElementCount(); ++i)
		pUVs[i] = Vector2D(9.0f, 9.0f);

	// A set the mesh does not have changes nothing.
	mesh.ComputeTexcoordsFromTextureAxes(List(strip.m_Faces), 1, Identity(), 0.25f);
	EXPECT_EQ(TexcoordAt(mesh, strip.m_Faces[0], strip.m_Vertices[0]), Vector2D(9.0f, 9.0f));

	mesh.ComputeTexcoordsFromTextureAxes(List(strip.m_Faces), 3, Translation(Vector(128, 64, 0)), 0.25f);
	// Vertex 0 sits at the origin; the transform carries it to (128, 64, 0).
	const Vector2D uv = TexcoordAt(mesh, strip.m_Faces[0], strip.m_Vertices[0]);
	EXPECT_FLOAT_EQ(uv.x, 1.0f);
	EXPECT_FLOAT_EQ(uv.y, -0.5f);
	// A projection that is not finite gives (0, 0).
	EXPECT_EQ(TexcoordAt(mesh, strip.m_Faces[1], strip.m_Vertices[4]), Vector2D(0.0f, 0.0f));
}

TEST(DravikPolyMeshTexturing, FittedAxesReproduceTheTexcoordsUpToWholeTiles)
{
	ScopedTextureScale scale(0.25f);
	CDravikPolyMesh mesh;
	mesh.FindOrAddMaterial("materials/wall.zmat");
	// A slanted quad, textured with turned axes, odd scales and shifts.
	const Built_t face = Build(mesh, {{0, 0, 0}, {100, 0, 30}, {100, 80, 30}, {0, 80, 0}}, {{0, 1, 2, 3}});
	const Vector u = NormalizedVector(Vector(100, 0, 30));
	const Vector v = Vector(0, -1, 0);
	SetFaceTexture(
	    mesh, face.m_Faces[0],
	    FaceTexture_t{Vector4D(u.x, u.y, u.z, 37.0f), Vector4D(v.x, v.y, v.z, -211.0f), Vector2D(0.3f, 0.7f), 0});
	const matrix3x4_t transform = Translation(Vector(16, -8, 4));
	mesh.ComputeTexcoordsFromTextureAxes(List(face.m_Faces), 0, transform, 0.25f);
	std::vector<Vector2D> before;
	for (const VertexHandle_t& h : face.m_Vertices)
		before.push_back(TexcoordAt(mesh, face.m_Faces[0], h));

	mesh.SetTextureAxisFitPending();
	mesh.FitTextureAxesToTexcoords(face.m_Faces.data(), 1, transform);
	EXPECT_FALSE(mesh.IsTextureAxisFitPending());
	mesh.ComputeTexcoordsFromTextureAxes(List(face.m_Faces), 0, transform, 0.25f);
	for (size_t i = 0; i < face.m_Vertices.size(); ++i)
	{
		const Vector2D after = TexcoordAt(mesh, face.m_Faces[0], face.m_Vertices[i]);
		const float du = after.x - before[i].x, dv = after.y - before[i].y;
		EXPECT_NEAR(du, std::round(du), 1e-3f) << "corner " << i;
		EXPECT_NEAR(dv, std::round(dv), 1e-3f) << "corner " << i;
	}
	// The same tile offset at every corner: the fit moved the whole mapping, not single corners.
	const Vector2D offset0 = TexcoordAt(mesh, face.m_Faces[0], face.m_Vertices[0]) - before[0];
	for (size_t i = 1; i < face.m_Vertices.size(); ++i)
	{
		const Vector2D offset = TexcoordAt(mesh, face.m_Faces[0], face.m_Vertices[i]) - before[i];
		EXPECT_NEAR(offset.x, offset0.x, 1e-3f);
		EXPECT_NEAR(offset.y, offset0.y, 1e-3f);
	}
}

TEST(DravikPolyMeshTexturing, FitsOfFacesOfManyCornersReadEveryCorner)
{
	// A slanted polygon whose last corner's texture coordinates stand apart, so that the fit's triangle takes it: the
	// fit is, bit for bit, the triangle's axes over every corner in loop order, on both sides of the sixteen corners
	// a face's points keep in place.
	ScopedTextureScale scale(0.25f);
	for (const int n : {5, 16, 17, 23})
	{
		CDravikPolyMesh mesh;
		mesh.FindOrAddMaterial("materials/wall.zmat");
		std::vector<Vector> positions;
		std::vector<int> loop;
		for (int i = 0; i < n; ++i)
		{
			const float a = 6.2831853f * float(i) / float(n);
			positions.push_back(Vector(50.0f * std::cos(a), 40.0f * std::sin(a), 12.0f * std::cos(a) + 3.0f));
			loop.push_back(i);
		}
		const Built_t face = Build(mesh, positions, {loop});
		SetFaceTexture(mesh, face.m_Faces[0], s_FloorTexture);
		PolygonMeshHandleList_t corners;
		mesh.GetFaceHalfEdges(face.m_Faces[0], corners);
		ASSERT_EQ(corners.Count(), n);
		const matrix3x4_t transform = Translation(Vector(16, -8, 4));
		std::vector<Vector> points;
		std::vector<Vector2D> uvs;
		for (int i = 0; i < n; ++i)
		{
			const Vector p = Position(mesh, mesh.GetHalfEdgeVertex(corners[i]));
			const Vector2D uv = i == n - 1 ? Vector2D(9.5f, -7.25f) : Vector2D(0.01f * p.x + 0.002f * float(i % 3), 0.013f * p.y);
			CornerTexcoords(mesh)[mesh.GetFaceVertexDataIndex(corners[i])] = uv;
			points.push_back(Matrix3x4TransformPoint(transform, p));
			uvs.push_back(uv);
		}
		mesh.FitTextureAxesToTexcoords(face.m_Faces.data(), 1, transform);

		Vector triangle[3];
		Vector2D triangleUVs[3];
		FindBestUVCorner(points.data(), uvs.data(), n, triangle, triangleUVs);
		Vector4D axisU, axisV;
		Vector2D fitScale;
		ASSERT_TRUE(ComputeTextureAxesFromUVs(triangle, triangleUVs, Vector2D(512, 512), &axisU, &axisV, &fitScale))
		    << n << " corners";
		const int nFace = mesh.GetFaceDataIndex(face.m_Faces[0]);
		EXPECT_EQ(std::memcmp(&FaceValues<Vector4D>(mesh, PMSA_TEXTUREAXISU)[nFace], &axisU, sizeof(Vector4D)), 0)
		    << n << " corners";
		EXPECT_EQ(std::memcmp(&FaceValues<Vector4D>(mesh, PMSA_TEXTUREAXISV)[nFace], &axisV, sizeof(Vector4D)), 0)
		    << n << " corners";
		EXPECT_EQ(std::memcmp(&FaceValues<Vector2D>(mesh, PMSA_TEXTURESCALE)[nFace], &fitScale, sizeof(Vector2D)), 0)
		    << n << " corners";
	}
}

TEST(DravikPolyMeshTexturing, FacesThatCannotBeFittedGetTheDefaultAxes)
{
	ScopedTextureScale scale(0.25f);
	CDravikPolyMesh mesh;
	mesh.FindOrAddMaterial("materials/a.zmat");
	// Collinear corners, and a proper triangle whose corners all share one texture coordinate.
	const Built_t built =
	    Build(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 5, 0}, {1, 5, 0}, {0, 6, 0}}, {{0, 1, 2}, {3, 4, 5}});
	for (const FaceHandle_t& hFace : built.m_Faces)
		SetFaceTexture(mesh, hFace, s_FloorTexture);
	Vector2D* pUVs = CornerTexcoords(mesh);
	for (int i = 0; i < mesh.m_FaceVertexData.GetElementCount(); ++i)
		pUVs[i] = Vector2D(0.5f, 0.5f);
	mesh.FitTextureAxesToTexcoords(built.m_Faces.data(), int(built.m_Faces.size()), Identity());
	for (const FaceHandle_t& hFace : built.m_Faces)
	{
		const int nFace = mesh.GetFaceDataIndex(hFace);
		EXPECT_EQ(FaceValues<Vector4D>(mesh, PMSA_TEXTUREAXISU)[nFace], Vector4D(1, 0, 0, 0));
		EXPECT_EQ(FaceValues<Vector4D>(mesh, PMSA_TEXTUREAXISV)[nFace], Vector4D(0, 1, 0, 0));
		EXPECT_EQ(FaceValues<Vector2D>(mesh, PMSA_TEXTURESCALE)[nFace], Vector2D(1, 1));
	}
}

TEST(DravikPolyMeshTexturing, AlgorithmGivesAFloorFreshAxesAlignedToTheTransform)
{
	ScopedTextureScale scale(0.25f);
	CDravikPolyMesh mesh;
	mesh.FindOrAddMaterial("materials/floor.zmat");
	const Built_t quad = QuadStrip(mesh, 1);
	CInitializeUsingComputeTextureAxes algorithm(0, 15, Translation(Vector(600, -100, 0)));
	Vector u(0, 0, 1), v(1, 1, 1);
	float shifts[2] = {3.0f, 4.0f};
	float scales[2] = {2.0f, 2.0f};
	algorithm.ComputeAxes(mesh, quad.m_Faces[0], Identity(), 0, u, v, shifts, scales);
	EXPECT_EQ(u, Vector(1, 0, 0));
	EXPECT_EQ(v, Vector(0, -1, 0));
	EXPECT_FLOAT_EQ(scales[0], 0.25f);
	EXPECT_FLOAT_EQ(scales[1], 0.25f);
	// Without a material the size is 128 / 0.25 = 512: 600 mod 512 = 88, -100 mod 512 (truncating) = -100.
	EXPECT_FLOAT_EQ(shifts[0], 88.0f / 0.25f);
	EXPECT_FLOAT_EQ(shifts[1], 100.0f / 0.25f);

	// Without the force flag a face that has axes keeps them.
	CInitializeUsingComputeTextureAxes keep(0, 2 | 4 | 8, Translation(Vector(600, -100, 0)));
	Vector u2(0, 0, 1), v2(1, 1, 1);
	float shifts2[2] = {3.0f, 4.0f};
	float scales2[2] = {2.0f, 2.0f};
	keep.ComputeAxes(mesh, quad.m_Faces[0], Identity(), 0, u2, v2, shifts2, scales2);
	EXPECT_EQ(u2, Vector(0, 0, 1));
	EXPECT_EQ(v2, Vector(1, 1, 1));
	EXPECT_FLOAT_EQ(scales2[0], 2.0f);
}

// Fresh axes that keep the face's scales: a stored scale of 0 or one that is not a number (a damaged file) is read as
// the projection reads it, the default scale, so the shifts lined up with the transform stay numbers.
TEST(DravikPolyMeshTexturing, AlgorithmAlignsShiftsOfFacesWithoutAUsableScaleByTheDefaultScale)
{
	ScopedTextureScale scale(0.25f);
	CDravikPolyMesh mesh;
	const Built_t quad = QuadStrip(mesh, 1);
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	const float stored[][2] = {{0.0f, 0.0f}, {nan, 0.0f}, {0.0f, inf}, {nan, nan}};
	for (const float* pStored : stored)
	{
		SCOPED_TRACE(testing::Message() << pStored[0] << " " << pStored[1]);
		CInitializeUsingComputeTextureAxes algorithm(0, 1 | 2, Translation(Vector(600, -100, 0)));
		Vector u(0, 0, 1), v(1, 1, 1);
		float shifts[2] = {3.0f, 4.0f};
		float scales[2] = {pStored[0], pStored[1]};
		algorithm.ComputeAxes(mesh, quad.m_Faces[0], Identity(), 0, u, v, shifts, scales);
		EXPECT_EQ(u, Vector(1, 0, 0));
		EXPECT_EQ(v, Vector(0, -1, 0));
		// Size 128 / 0.25 = 512: 600 mod 512 = 88 and -100 stays -100, each divided by the default scale.
		EXPECT_FLOAT_EQ(shifts[0], 88.0f / 0.25f);
		EXPECT_FLOAT_EQ(shifts[1], 100.0f / 0.25f);
	}
}
