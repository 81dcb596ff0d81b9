// Resampling of a cell's blend records into 16 x 16 texels, and the three textures of a grid made on the render device
// with their per-cell uploads.
#include <mapdoclib/tiles/orraflowtextures.h>

#include <bitmap/imageformat.h>
#include <plinth0/utlvector.h>
#include <plinth2/rendercontextptr.h>

#include <bit>
#include <cmath>
#include <cstring>

const int g_OrraFlowMapTexelChannels[4] = {ORRA_BLEND_FLOW_X, ORRA_BLEND_FLOW_Y, ORRA_BLEND_FLOW_Z,
	kOrraTexelChannelOpaque};
const int g_OrraFogFlowMapTexelChannels[4] = {ORRA_BLEND_FOG_FLOW_X, ORRA_BLEND_FOG_FLOW_Y, ORRA_BLEND_FOG_FLOW_Z,
	kOrraTexelChannelOpaque};
// The opacity sits in the second channel; the others stay white.
const int g_OrraFogOpacityTexelChannels[4] = {kOrraTexelChannelOpaque, ORRA_BLEND_FOG_OPACITY,
	kOrraTexelChannelOpaque, kOrraTexelChannelOpaque};

OrraCellSampleCorners_t GetOrraCellSampleCorners(int column, int row)
{
	const float u = 0.25f + 0.5f * float(column);
	const float w = 0.25f + 0.5f * float(row);
	const int i = int(std::floor(u));
	const int j = int(std::floor(w));
	OrraCellSampleCorners_t corners;
	corners.m_nCorner[0] = i + 9 * j;
	corners.m_nCorner[1] = i + 1 + 9 * j;
	corners.m_nCorner[2] = i + 9 * (j + 1);
	corners.m_nCorner[3] = i + 1 + 9 * (j + 1);
	corners.m_flU = u - float(i);
	corners.m_flW = w - float(j);
	return corners;
}

float OrraBilerp(const OrraCellSampleCorners_t& corners, const float values[4])
{
	const float u = corners.m_flU;
	const float low = values[0] + (values[1] - values[0]) * u;
	const float high = values[2] + (values[3] - values[2]) * u;
	return low + (high - low) * corners.m_flW;
}

float OrraBilerpRecordByte(const uint8* records, const OrraCellSampleCorners_t& corners, int byte)
{
	float values[4];
	for (int k = 0; k < 4; ++k)
		values[k] = float(records[corners.m_nCorner[k] * kOrraBlendRecordBytes + byte]);
	return OrraBilerp(corners, values);
}

void SampleOrraCellTexels(const uint8* records, const int channels[4], uint8 out[kOrraCellTexelBlockBytes])
{
	// Sample (c, r) lies between records c / 2 and c / 2 + 1 at 1/4 (even c) or 3/4 (odd c), and likewise for rows.
	// With quarter fractions the bilerp of whole bytes is a multiple of 1/16 that floats hold exactly, so weights in
	// quarters, summed over the two axes in turn and divided by 16 with truncation, give the same byte as the float
	// bilerp of GetOrraCellSampleCorners truncated.
	// The four channels go together, one 16-bit lane each of a 64-bit word: no sum exceeds 16 x 255, so no lane
	// carries into the next, and an opaque channel, reading 255 from every record, comes out 255.
	constexpr int kSide = 9;
	constexpr uint64 kLaneLowBytes = 0x00FF00FF00FF00FFull;
	uint64 opaque = 0;
	for (int channel = 0; channel < 4; ++channel)
	{
		if (channels[channel] == kOrraTexelChannelOpaque)
			opaque |= uint64(255) << (16 * channel);
	}
	uint64 lattice[kSide * kSide];
	for (uint64& lanes : lattice)
		lanes = opaque;
	for (int channel = 0; channel < 4; ++channel)
	{
		const int byte = channels[channel];
		if (byte == kOrraTexelChannelOpaque)
			continue;
		const uint8* values = records + byte;
		for (int n = 0; n < kSide * kSide; ++n)
			lattice[n] |= uint64(values[size_t(n) * kOrraBlendRecordBytes]) << (16 * channel);
	}
	uint64 across[kSide][kOrraCellTexels];
	for (int j = 0; j < kSide; ++j)
	{
		const uint64* row = lattice + kSide * j;
		for (int i = 0; i + 1 < kSide; ++i)
		{
			across[j][2 * i] = 3 * row[i] + row[i + 1];
			across[j][2 * i + 1] = row[i] + 3 * row[i + 1];
		}
	}
	// Lane k is packed into byte k of a 32-bit word, which a little-endian store puts at channel k of the texel.
	static_assert(std::endian::native == std::endian::little);
	for (int r = 0; r < kOrraCellTexels; ++r)
	{
		const uint64* low = across[r >> 1];
		const uint64* high = across[(r >> 1) + 1];
		const uint64 w = (r & 1) ? 3 : 1;
		uint8* texels = out + 4 * kOrraCellTexels * r;
		for (int c = 0; c < kOrraCellTexels; ++c)
		{
			const uint64 lanes = (((4 - w) * low[c] + w * high[c]) >> 4) & kLaneLowBytes;
			const uint64 pairs = lanes | (lanes >> 8);
			const uint32 texel = uint32(pairs & 0xFFFFu) | uint32((pairs >> 16) & 0xFFFF0000u);
			std::memcpy(texels + 4 * c, &texel, sizeof(texel));
		}
	}
}

// The grid textures ------------------------------------------------------------------------------------------------

namespace
{
IRenderDevice* s_pOrraGridRenderDevice = nullptr;

struct OrraGridTextureInfo_t
{
	const char* m_pszName;
	uint8 m_InitialTexel[4];
	float m_vBorder[4];
};
// The initial texels equal the default blend record's flow, fog flow and fog opacity.
const OrraGridTextureInfo_t s_OrraGridTextureInfo[COrraGridTextures::TEXTURE_COUNT] = {
	{"WaterFlowMap.ztex", {10, 20, 0, 0}, {0.5f, 0.5f, 1.0f, 1.0f}},
	{"FogFlowMap.ztex", {10, 20, 0, 0}, {0.5f, 0.5f, 1.0f, 1.0f}},
	{"FogOpacity.ztex", {255, 255, 255, 255}, {1.0f, 1.0f, 1.0f, 1.0f}},
};

// The square side of the textures of a grid; 0 when the grid has no cells or the side does not fit the record.
int OrraGridTextureSide(int width, int height)
{
	if (width < 1 || height < 1)
		return 0;
	const int64 side = int64(kOrraCellTexels) * (width > height ? width : height);
	return side > 32767 ? 0 : int(side);
}
} // namespace

IRenderDevice* GetOrraGridRenderDevice()
{
	return s_pOrraGridRenderDevice;
}

void SetOrraGridRenderDevice(IRenderDevice* device)
{
	s_pOrraGridRenderDevice = device;
}

COrraGridTextures::~COrraGridTextures()
{
	Release();
}

void COrraGridTextures::ReleaseTexture(Texture_t texture)
{
	if (m_hTextures[texture] != RENDER_TEXTURE_HANDLE_INVALID && m_pDevice)
		m_pDevice->ReleaseTexture(m_hTextures[texture]);
	m_hTextures[texture] = RENDER_TEXTURE_HANDLE_INVALID;
}

void COrraGridTextures::Release()
{
	for (int t = 0; t < TEXTURE_COUNT; ++t)
		ReleaseTexture(Texture_t(t));
	m_pDevice = nullptr;
}

void COrraGridTextures::CreateTextures(const Texture_t* textures, int count, int width, int height)
{
	IRenderDevice* device = GetOrraGridRenderDevice();
	const int side = OrraGridTextureSide(width, height);
	if (!device || side == 0)
		return;
	// Handles of another device cannot be asked about or kept beside the new ones.
	if (m_pDevice && m_pDevice != device)
		Release();
	m_pDevice = device;

	CUtlVector<uint8> data;
	for (int k = 0; k < count; ++k)
	{
		const Texture_t texture = textures[k];
		RenderTextureCreateDesc_t current;
		if (m_hTextures[texture] != RENDER_TEXTURE_HANDLE_INVALID &&
			device->GetTextureDesc(m_hTextures[texture], current) && current.m_nWidth == side &&
			current.m_nHeight == side)
			continue;

		const OrraGridTextureInfo_t& info = s_OrraGridTextureInfo[texture];
		const int texels = side * side;
		data.SetCount(texels * 4);
		for (int i = 0; i < texels; ++i)
			std::memcpy(data.Base() + 4 * i, info.m_InitialTexel, 4);

		RenderTextureCreateDesc_t desc;
		desc.m_nWidth = int16(side);
		desc.m_nHeight = int16(side);
		desc.m_nDepth = 1;
		desc.m_nMipCount = 1;
		desc.m_nFlags = RENDER_TEXTURE_CREATE_DYNAMIC;
		std::memcpy(desc.m_vBorderColor, info.m_vBorder, sizeof(desc.m_vBorderColor));
		desc.m_nAddressMode = RENDER_TEXTURE_ADDRESS_CLAMP;
		desc.m_Format = IMAGE_FORMAT_RGBA8888;
		const RenderTextureHandle_t made =
			device->CreateTexture2D(info.m_pszName, desc, data.Base(), IMAGE_FORMAT_RGBA8888, uint64(data.Count()));
		ReleaseTexture(texture);
		m_hTextures[texture] = made;
	}
}

void COrraGridTextures::CreateFlowMapTextures(int width, int height)
{
	const Texture_t textures[] = {WATER_FLOW_MAP, FOG_FLOW_MAP};
	CreateTextures(textures, 2, width, height);
}

void COrraGridTextures::CreateFogOpacityTexture(int width, int height)
{
	const Texture_t textures[] = {FOG_OPACITY};
	CreateTextures(textures, 1, width, height);
}

void COrraGridTextures::Upload(const char* contextName, const Texture_t* textures, const uint8* const* blocks,
	int count, int cellX, int cellY)
{
	bool any = false;
	for (int k = 0; k < count; ++k)
		any |= m_hTextures[textures[k]] != RENDER_TEXTURE_HANDLE_INVALID;
	if (!m_pDevice || !any)
		return;
	CRenderContextPtr context(0, m_pDevice, nullptr, contextName);
	if (!context.Get())
		return;
	RenderTextureBox_t box;
	box.m_nX = kOrraCellTexels * cellX;
	box.m_nY = kOrraCellTexels * cellY;
	box.m_nZ = 0;
	box.m_nWidth = kOrraCellTexels;
	box.m_nHeight = kOrraCellTexels;
	box.m_nDepth = 1;
	for (int k = 0; k < count; ++k)
	{
		if (m_hTextures[textures[k]] != RENDER_TEXTURE_HANDLE_INVALID)
			context->WriteTexture(m_hTextures[textures[k]], box, blocks[k], IMAGE_FORMAT_RGBA8888,
				kOrraCellTexelBlockBytes);
	}
	context->Submit();
}

void COrraGridTextures::UpdateFlowMap(int cellX, int cellY, const uint8* records)
{
	if (!records)
		return;
	uint8 flow[kOrraCellTexelBlockBytes];
	uint8 fogFlow[kOrraCellTexelBlockBytes];
	SampleOrraCellTexels(records, g_OrraFlowMapTexelChannels, flow);
	SampleOrraCellTexels(records, g_OrraFogFlowMapTexelChannels, fogFlow);
	const Texture_t textures[] = {WATER_FLOW_MAP, FOG_FLOW_MAP};
	const uint8* const blocks[] = {flow, fogFlow};
	Upload("CMapOrraTileGrid::UpdateFlowMap(7259): ", textures, blocks, 2, cellX, cellY);
}

void COrraGridTextures::UpdateFogOpacity(int cellX, int cellY, const uint8* records)
{
	if (!records)
		return;
	uint8 opacity[kOrraCellTexelBlockBytes];
	SampleOrraCellTexels(records, g_OrraFogOpacityTexelChannels, opacity);
	const Texture_t textures[] = {FOG_OPACITY};
	const uint8* const blocks[] = {opacity};
	Upload("CMapOrraTileGrid::UpdateFogOpacity(7156): ", textures, blocks, 1, cellX, cellY);
}
