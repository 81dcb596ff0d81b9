// Resampling of a cell's blend records into 16 x 16 texels.
#include <mapdoclib/tiles/orraflowtextures.h>

#include <cmath>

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
	for (int r = 0; r < kOrraCellTexels; ++r)
	{
		for (int c = 0; c < kOrraCellTexels; ++c)
		{
			const OrraCellSampleCorners_t corners = GetOrraCellSampleCorners(c, r);
			uint8* texel = out + 4 * (c + kOrraCellTexels * r);
			for (int channel = 0; channel < 4; ++channel)
			{
				const int byte = channels[channel];
				// Bilerped bytes stay within 0..255, so truncation is the whole conversion.
				texel[channel] =
					byte == kOrraTexelChannelOpaque ? 255 : uint8(OrraBilerpRecordByte(records, corners, byte));
			}
		}
	}
}
