// Cube maps of old textures: face reorientation, seamless borders and the hemisphere view.
#include <texturelib/ztftexture.h>

#include <bitmap/imagetransform.h>
#include <plinth0/platform.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// The cube vertex at each face's corners 0 to 3, for the normal and the sky layout.
constexpr int kCornerVertices[2][6][4] = {
	{{5, 1, 0, 4}, {2, 6, 7, 3}, {7, 6, 0, 1}, {2, 3, 5, 4}, {3, 7, 1, 5}, {4, 0, 6, 2}},
	{{7, 6, 5, 4}, {0, 1, 2, 3}, {3, 2, 6, 7}, {4, 5, 1, 0}, {6, 2, 1, 5}, {3, 7, 4, 0}},
};

bool IsDXTTarget(ImageFormat fmt)
{
	return fmt == IMAGE_FORMAT_DXT1 || fmt == IMAGE_FORMAT_DXT5 || fmt == IMAGE_FORMAT_DXT5_NM;
}

// Texel of corner i on a face of side n: x is the far column for corners 2 and 3, y the far row for 0 and 3.
void CornerTexel(int nCorner, int nSide, int& x, int& y)
{
	// Corners run 0 to 3 around the face. With nSide 4 they are (0,3), (0,0), (3,0) and (3,3), the
	// same order as the vertex lists in kCornerVertices.
	x = (nCorner == 2 || nCorner == 3) ? nSide - 1 : 0;
	y = (nCorner == 0 || nCorner == 3) ? nSide - 1 : 0;
}

enum ReorientStep_t
{
	// ReorientCubeMapFaces runs the two steps of a row from left to right. A quarter turn and a
	// mirror do not commute, so swapping the entries of a row changes the result.
	QUARTER_TURN,
	HALF_TURN,
	MIRROR_H,
	MIRROR_V,
	NO_STEP,
};
constexpr ReorientStep_t kReorientSteps[6][2] = {
	{QUARTER_TURN, MIRROR_V}, {QUARTER_TURN, MIRROR_H}, {HALF_TURN, MIRROR_H},
	{MIRROR_H, NO_STEP},      {QUARTER_TURN, MIRROR_V}, {MIRROR_H, QUARTER_TURN},
};
} // namespace

// Derives the cube's topology from the vertex lists alone: two faces share an edge when both list
// the same two vertices side by side, and a corner is the set of three faces that name one vertex.
// The edge and corner numbers stored here are the ones ComputeEdgeWalk and CornerTexel expect.
void BuildCubeMapEdgeTables(bool bSkyLayout, CubeMapEdge_t (&edges)[12], CubeMapCorner_t (&corners)[8])
{
	const auto& L = kCornerVertices[bSkyLayout ? 1 : 0];
	int nEdges = 0;
	for (int a = 1; a < 6; ++a)
		for (int i = 0; i < 4; ++i)
		{
			const int c = L[a][i], d = L[a][(i + 1) % 4];
			// Comparing only with lower-numbered faces finds each shared edge once, with the
			// higher face as A.
			for (int b = 0; b < a; ++b)
				for (int j = 0; j < 4; ++j)
				{
					const int e = L[b][j], f = L[b][(j + 1) % 4];
					// The count test keeps writes inside the 12-entry array.
					if (!((c == e && d == f) || (c == f && d == e)) || nEdges == 12)
						continue;
					CubeMapEdge_t& edge = edges[nEdges++];
					edge.m_nFaceA = a;
					edge.m_nFaceB = b;
					edge.m_nEdgeA = i;
					edge.m_nEdgeB = j;
					edge.m_nVertex[0] = e;
					edge.m_nVertex[1] = f;
					// True when the faces walk the edge in opposite directions. In the normal
					// layout, face 2 edge 0 runs from vertex 7 to 6 and face 1 edge 1 from 6 to 7,
					// so the first entry is reversed.
					edge.m_bReversed = c != e;
				}
		}
	for (int v = 0; v < 8; ++v)
	{
		int n = 0;
		// A face lists a vertex at most once, so n grows by at most one per face and testing it
		// here is enough to stay within three entries.
		for (int face = 0; face < 6 && n < 3; ++face)
			for (int k = 0; k < 4; ++k)
				if (L[face][k] == v)
				{
					corners[v].m_nFace[n] = face;
					corners[v].m_nCorner[n] = k;
					++n;
				}
	}
}

// Edge i runs from corner i to corner i + 1, with 3 wrapping to 0. For nSide 4, edge 0 goes from
// (0,3) to (0,0) with step (0,-1), and edge 3 from (3,3) to (0,3) with step (-1,0). On a side of 1
// both ends coincide and the step is zero.
void CZTFTexture::ComputeEdgeWalk(int nEdge, int nSide, int& x0, int& y0, int& x1, int& y1, int& dx, int& dy)
{
	CornerTexel(nEdge & 3, nSide, x0, y0);
	CornerTexel((nEdge + 1) & 3, nSide, x1, y1);
	dx = (x1 > x0) - (x1 < x0);
	dy = (y1 > y0) - (y1 < y0);
}

void CZTFTexture::ReorientCubeMapFaces()
{
	if (!IsCubeMap() || !HoldsImages())
		return;
	for (int level = 0; level < m_nMipCount; ++level)
	{
		int nSide;
		ComputeMipLevelDimensions(level, &nSide, nullptr, nullptr);
		for (int frame = 0; frame < m_nFrameCount; ++frame)
			for (int face = 0; face < 6 && face < m_nFaceCount; ++face)
			{
				uint8* p = ImageData(frame, face, level);
				for (ReorientStep_t step : kReorientSteps[face])
					switch (step)
					{
					case QUARTER_TURN: ImageLoader::RotateSquareImage90CCW(p, p, nSide, m_Format); break;
					case HALF_TURN: ImageLoader::RotateSquareImage180(p, p, nSide, m_Format); break;
					case MIRROR_H: ImageLoader::MirrorImageHorizontally(p, p, nSide, nSide, m_Format); break;
					case MIRROR_V: ImageLoader::MirrorImageVertically(p, p, nSide, nSide, m_Format); break;
					case NO_STEP: break;
					}
			}
	}
}

void CZTFTexture::BlendCubeMapBorders(int nStage, ImageFormat targetFormat, bool bSkyLayout)
{
	if (m_Format != IMAGE_FORMAT_RGBA8888 || !IsCubeMap() || !HoldsImages())
		return;
	// Borders are blended once: before compression to DXT at stage 1, otherwise at a later stage.
	if ((nStage == 1) == IsDXTTarget(targetFormat))
		return;
	// The topology is the same for all levels and frames, so it is built once, before the loops.
	CubeMapEdge_t edges[12];
	CubeMapCorner_t corners[8];
	BuildCubeMapEdgeTables(bSkyLayout, edges, corners);
	for (int level = 0; level < m_nMipCount; ++level)
		for (int frame = 0; frame < m_nFrameCount; ++frame)
		{
			// Edges skip their end texels and corners touch nothing else, so no border texel is
			// averaged by both passes.
			for (const CubeMapEdge_t& edge : edges)
				BlendCubeMapFaceEdges(frame, level, edge);
			for (const CubeMapCorner_t& corner : corners)
				BlendCubeMapCorner(frame, level, corner);
		}
}

void CZTFTexture::BlendCubeMapFaceEdges(int nFrame, int nLevel, const CubeMapEdge_t& edge)
{
	if (m_Format != IMAGE_FORMAT_RGBA8888)
		Plat_FatalError("BlendCubeMapFaceEdges: unsupported image format (%d)", int(m_Format));
	int w, h;
	ComputeMipLevelDimensions(nLevel, &w, &h, nullptr);
	if (w < 2 || h < 2)
		return;
	int ax, ay, aEndX, aEndY, adx, ady;
	ComputeEdgeWalk(edge.m_nEdgeA, w, ax, ay, aEndX, aEndY, adx, ady);
	int bx, by, bEndX, bEndY, bdx, bdy;
	ComputeEdgeWalk(edge.m_nEdgeB, w, bx, by, bEndX, bEndY, bdx, bdy);
	// Walking B from its other end makes both walks visit the same cube vertices in the same
	// order; without this, texels from opposite ends of the edge would be averaged together.
	if (edge.m_bReversed)
	{
		std::swap(bx, bEndX);
		std::swap(by, bEndY);
		bdx = -bdx;
		bdy = -bdy;
	}
	uint8* pA = ImageData(nFrame, edge.m_nFaceA, nLevel);
	uint8* pB = ImageData(nFrame, edge.m_nFaceB, nLevel);
	// Starts one texel in and stops before the end, because the corner texels belong to three
	// faces and are left to BlendCubeMapCorner. A side of 4 blends texels 1 and 2; a side of 2
	// blends nothing here.
	ax += adx, ay += ady, bx += bdx, by += bdy;
	for (; ax != aEndX || ay != aEndY; ax += adx, ay += ady, bx += bdx, by += bdy)
	{
		uint8* a = pA + (int64(ay) * w + ax) * 4;
		uint8* b = pB + (int64(by) * w + bx) * 4;
		// The sum is formed as int before the cast, so it cannot wrap; halves are dropped, as with
		// 10 and 13 giving 11. Both faces get the same value, which closes the seam.
		for (int c = 0; c < 4; ++c)
			a[c] = b[c] = uint8((a[c] + b[c]) / 2);
	}
}

void CZTFTexture::BlendCubeMapCorner(int nFrame, int nLevel, const CubeMapCorner_t& corner)
{
	int w;
	ComputeMipLevelDimensions(nLevel, &w, nullptr, nullptr);
	uint8* p[3];
	for (int i = 0; i < 3; ++i)
	{
		int x, y;
		CornerTexel(corner.m_nCorner[i], w, x, y);
		p[i] = ImageData(nFrame, corner.m_nFace[i], nLevel) + (int64(y) * w + x) * 4;
	}
	// All three texels get one truncated mean per channel: 255, 0 and 1 give 85. The right-hand
	// side is computed before the first store, so no input is overwritten early.
	for (int c = 0; c < 4; ++c)
		p[0][c] = p[1][c] = p[2][c] = uint8((p[0][c] + p[1][c] + p[2][c]) / 3);
}

// Draws the cube map as seen on a half sphere, averaging four samples for each target texel. The
// two unnamed size arguments are ignored: pTarget must hold m_nWidth * m_nHeight texels of 4
// bytes. When a check fails, the target is left untouched.
void CZTFTexture::RenderHemisphereView(uint8* pTarget, int, int, int nDirection, int nFrame)
{
	// The faces are read as 4 bytes a texel; a texture without six such faces has nothing to render.
	if (!pTarget || !HoldsImages() || !IsCubeMap() || m_nFaceCount < 6 || m_nWidth < 2 || nFrame < 0 || nFrame >= m_nFrameCount ||
		ImageLoader::GetMemRequired64(1, 1, 1, 1, m_Format) != 4 ||
		ImageLoader::ImageFormatInfo(m_Format)->IsBlockCompressed())
		return;
	const int nWidth = m_nWidth, nHeight = m_nHeight;
	const float r = float(nWidth / 2);
	const float half = float(nWidth) / 2.0f;
	auto sample = [&](float x, float y, uint8* pOut) {
		// Points outside the disc get z = 0 and so look along the rim. Their vector is longer than
		// 1, which does no harm since the projection divides by the largest component.
		const float z = (x * x + y * y > r * r) ? 0.0f : std::sqrt(r * r - x * x - y * y);
		const float X = x / r, Y = y / r, Z = z / r;
		float a, b, c;
		// Turns the view so that the face numbered nDirection is in the middle. At the disc's
		// centre X = Y = 0 and Z = 1, so direction 0 gives a = 1 and face 0, and direction 3 gives
		// b = -1 and face 3.
		switch (nDirection)
		{
		case 0: a = Z, b = Y, c = -X; break;
		case 1: a = -Z, b = Y, c = X; break;
		case 2: a = -X, b = Z, c = Y; break;
		case 3: a = X, b = -Z, c = Y; break;
		case 5: a = -X, b = Y, c = -Z; break;
		default: a = X, b = Y, c = Z; break;
		}
		const float fa = std::fabs(a), fb = std::fabs(b), fc = std::fabs(c);
		int face;
		float u, v;
		// The component of largest magnitude picks the face and its sign picks which of the pair.
		// Ties go to b over a and to c over both, so the divisor is never zero.
		if (fa > fb && fa > fc)
		{
			face = a >= 0 ? 0 : 1;
			u = (a >= 0 ? -c : c) * half / fa;
			v = -b * half / fa;
		}
		else if (fb >= fa && fb > fc)
		{
			face = b >= 0 ? 2 : 3;
			u = a * half / fb;
			v = (b >= 0 ? c : -c) * half / fb;
		}
		else
		{
			face = c >= 0 ? 4 : 5;
			u = a * half / fc;
			v = (c >= 0 ? -b : b) * half / fc;
		}
		// u and v reach from -half to half. At width 64, u = 32 would give column 64, so the clamp
		// brings it back to 63.
		const int col = std::clamp(int(u + half), 0, nWidth - 1);
		const int row = std::clamp(int(v + half), 0, nWidth - 1);
		const uint8* p = ImageData(nFrame, face, 0) + (int64(row) * nWidth + col) * 4;
		for (int k = 0; k < 4; ++k)
			pOut[k] = p[k];
	};
	for (int i = 0; i < nHeight; ++i)
		for (int j = 0; j < nWidth; ++j)
		{
			const float x = float(j - nWidth / 2), y = float(nHeight / 2 - i);
			const float px[4] = {x, x + 0.25f, x + 0.25f, x};
			const float py[4] = {y, y, y + 0.25f, y + 0.25f};
			int sum[4] = {};
			for (int k = 0; k < 4; ++k)
			{
				uint8 s[4];
				sample(px[k], py[k], s);
				for (int ch = 0; ch < 4; ++ch)
					sum[ch] += s[ch];
			}
			uint8* out = pTarget + (int64(i) * nWidth + j) * 4;
			// Four bytes sum to at most 1020, so the shift by 2 yields at most 255.
			for (int ch = 0; ch < 4; ++ch)
				out[ch] = uint8(sum[ch] >> 2);
		}
}
