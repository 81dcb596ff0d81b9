// ITerrainDataSource: what a terrain layer publishes and its consumers sample. Every layer holds exactly one, as its
// second base; consumers reach it through a CTerrainInput wired to the layer's output "Out".
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth2/rendersystem.h>

class CMapTerrainLayer;

class ITerrainDataSource
{
public:
	virtual const CMapTerrainLayer* GetLayer() const = 0;
	virtual CMapTerrainLayer* GetLayer() = 0;
	virtual void SampleAtPositions(const Vec3D<float>* positions, int count, float* out, int outCount) = 0;
	virtual void SampleAtPoints(const Vec2D<float>* points, int count, float* out, int outCount) = 0;
	virtual bool DisplacePositions(Vec3D<float>* positions, int count) = 0;
	// 12 floats per position.
	virtual void GetSurfaceTransforms(const Vec3D<float>* positions, int count, float* out) = 0;
	virtual void SampleHeights(const Vec2D<float>* points, int count, float* out, int outCount) = 0;

	// ---- r2: layer texture ----
	// The layer texture (no reference is added); 0 until the first build.
	virtual RenderTextureHandle_t GetTexture() const { return m_hTexture; }
	// The layer texture, holding one reference of its own.
	RenderTextureHandle_t m_hTexture = RENDER_TEXTURE_HANDLE_INVALID;
	// ---- end ----

protected:
	~ITerrainDataSource() = default;

public:
	// World extent of the grid along x and y (the terrain's x and y scales); (0, 0) until the layer joins a terrain.
	Vec2D<float> m_vSize{0.0f, 0.0f};
	// Sample columns and rows; 0 until a layer sets its resolution.
	int m_nWidth = 0;
	int m_nHeight = 0;
};
