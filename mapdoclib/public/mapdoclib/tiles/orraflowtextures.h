// Resampling a cell's 9 x 9 blend records at 16 x 16 points, shared by the flow and fog textures, the grass sampler
// and the export of the global maps; and the per-cell texel blocks of the three grid textures.
#pragma once

#include <mapdoclib/tiles/orrablend.h>
#include <plinth0/platform.h>
#include <plinth2/rendersystem.h>

// A blend record's size, for the readers here; the byte layout is the blend lattice's.
constexpr int kOrraBlendRecordBytes = ORRA_BLEND_BYTE_COUNT;

// Texels per cell side of the grid textures, and bytes of one cell's block (four channels per texel).
constexpr int kOrraCellTexels = 16;
constexpr int kOrraCellTexelBlockBytes = kOrraCellTexels * kOrraCellTexels * 4;

// Sample (column, row) of a cell, 0..15 each, lies at (0.25 + 0.5 column, 0.25 + 0.5 row) of the cell's 9 x 9 record
// lattice: its four surrounding records (cell-local indices: low-low, high-low, low-high, high-high) and the
// fractions between them.
struct OrraCellSampleCorners_t
{
	int m_nCorner[4];
	float m_flU;
	float m_flW;
};
OrraCellSampleCorners_t GetOrraCellSampleCorners(int column, int row);
// lerp(lerp(v0, v1, u), lerp(v2, v3, u), w) over the corners' values.
float OrraBilerp(const OrraCellSampleCorners_t& corners, const float values[4]);
// The bilerp of one byte of the four corner records (records: 81 of kOrraBlendRecordBytes each).
float OrraBilerpRecordByte(const uint8* records, const OrraCellSampleCorners_t& corners, int byte);

// Where a texel channel comes from: a record byte, or the constant 255.
constexpr int kOrraTexelChannelOpaque = -1;
// Fills one cell's 16 x 16 texel block (texel (c, r) at byte 4 (c + 16 r)); each channel is its record byte
// resampled and truncated to 8 bits, or 255.
void SampleOrraCellTexels(const uint8* records, const int channels[4], uint8 out[kOrraCellTexelBlockBytes]);

// The channel sources of the three grid textures.
extern const int g_OrraFlowMapTexelChannels[4];
extern const int g_OrraFogFlowMapTexelChannels[4];
extern const int g_OrraFogOpacityTexelChannels[4];

// The render device the grids make their textures on; none by default (no textures are made). Null removes it.
IRenderDevice* GetOrraGridRenderDevice();
void SetOrraGridRenderDevice(IRenderDevice* device);

// The three textures of one grid, 16 x 16 texels per cell on a square of N = 16 max(W, H) texels: the water flow map,
// the fog flow map and the fog opacity map. Each handle holds one reference on the device that made it.
class COrraGridTextures
{
public:
	enum Texture_t
	{
		WATER_FLOW_MAP = 0,
		FOG_FLOW_MAP = 1,
		FOG_OPACITY = 2,
		TEXTURE_COUNT = 3,
	};

	COrraGridTextures() = default;
	~COrraGridTextures();
	COrraGridTextures(const COrraGridTextures&) = delete;
	COrraGridTextures& operator=(const COrraGridTextures&) = delete;

	// (Re)make the textures for a grid of width x height cells when a handle is missing or its square size differs,
	// filled with their initial texels; nothing below 1 x 1 or without a device.
	void CreateFlowMapTextures(int width, int height);
	void CreateFogOpacityTexture(int width, int height);
	// Upload one cell's texels (cellX, cellY) resampled from its 81 blend records into the box of the cell.
	void UpdateFlowMap(int cellX, int cellY, const uint8* records);
	void UpdateFogOpacity(int cellX, int cellY, const uint8* records);
	// Hands every handle back.
	void Release();

	RenderTextureHandle_t GetTexture(Texture_t texture) const { return m_hTextures[texture]; }
	IRenderDevice* GetDevice() const { return m_pDevice; }

private:
	void CreateTextures(const Texture_t* textures, int count, int width, int height);
	void ReleaseTexture(Texture_t texture);
	void Upload(const char* contextName, const Texture_t* textures, const uint8* const* blocks, int count,
		int cellX, int cellY);

	IRenderDevice* m_pDevice = nullptr;
	RenderTextureHandle_t m_hTextures[TEXTURE_COUNT] = {};
};
