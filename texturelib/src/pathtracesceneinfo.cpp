/*
 * Gathers what a path tracer has to know about the light in one scene: the region and its
 * materials, a growing array of lights, a sorted map of light cookies, and a sky image with the
 * ambient colour derived from it. Order matters, because LoadLightCookies and ApplySkyLight walk
 * the lights added so far, and ApplySkyLight also reads the sky image, sky colours and
 * orientation. ScaleSky and ApplySkyLight alter the sky in place, so repeated calls compound. The
 * arrays, the cookie bitmaps and the sky belong to the object, while the scene node is only
 * pointed to.
 */
#include <texturelib/pathtracesceneinfo.h>

#include "skysample.h"

#include <texturelib/compiledtexture.h>
#include <texturelib/skytexture.h>

#include <bitmap/floatbitmap.h>
#include <bitmap/imageconvert.h>
#include <bitmap/imagelimits.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/memalloc.h>
#include <plinth0/utlbuffer.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr float PI = 3.14159265358979323846f;
// Counts pixel bytes only, without the header. A 1024 x 1024 image with alpha needs exactly
// 4194304 bytes and still passes, because only larger sizes are turned away.
constexpr uint32 IMAGE_ATTACHMENT_LIMIT = 4194304;
constexpr int IMAGE_ATTACHMENT_HEADER = 48;
// ApplySkyLight divides by the literal 262144, which is 512 x 512, so the two have to change
// together.
constexpr int SKY_INTEGRAL_STEPS = 512;

// Shifting makes the stored order independent of the host: 0x01020304 becomes the bytes 01 02 03
// 04.
void PutBigEndian(uint8* p, uint32 value)
{
	p[0] = uint8(value >> 24);
	p[1] = uint8(value >> 16);
	p[2] = uint8(value >> 8);
	p[3] = uint8(value);
}

// The header of the image attachment; name copied within its 32-byte field.
void WriteAttachmentHeader(uint8* header, uint32 width, uint32 height, uint32 format, uint32 count, const char* name)
{
	std::memset(header, 0, IMAGE_ATTACHMENT_HEADER);
	PutBigEndian(header, width);
	PutBigEndian(header + 4, height);
	PutBigEndian(header + 8, format);
	PutBigEndian(header + 12, count);
	// At most 31 characters go into a field that is already zeroed, so even a shortened name ends
	// in a zero.
	if (name)
		std::strncpy(reinterpret_cast<char*>(header + 16), name, 31);
}
} // namespace

// The bounds start inverted, minimum above maximum, so an unset box holds no point and IsUnbounded
// turns it down. The cookie id has to be set to -1 after the zeroing, because LoadLightCookies
// takes 0 as a real id.
LightShapeDesc_t::LightShapeDesc_t()
{
	std::memset(static_cast<void*>(this), 0, sizeof(*this));
	for (int k = 0; k < 3; ++k)
	{
		m_vBoundsMins[k] = FLT_MAX;
		m_vBoundsMaxs[k] = -FLT_MAX;
	}
	m_nLightCookieId = -1;
}

void LightShapeDesc_t::SetBounds(const float mins[3], const float maxs[3])
{
	std::memcpy(m_vBoundsMins, mins, sizeof(m_vBoundsMins));
	std::memcpy(m_vBoundsMaxs, maxs, sizeof(m_vBoundsMaxs));
}

void LightShapeDesc_t::GetBounds(float mins[3], float maxs[3]) const
{
	std::memcpy(mins, m_vBoundsMins, sizeof(m_vBoundsMins));
	std::memcpy(maxs, m_vBoundsMaxs, sizeof(m_vBoundsMaxs));
}

// True when the range is zero and the box reaches across both limits on every axis. The limits are
// the floats just inside plus and minus 262144, so a box of exactly that size counts as unbounded.
bool LightShapeDesc_t::IsUnbounded() const
{
	if (m_flRange != 0.0f)
		return false;
	const float low = std::nextafter(-262144.0f, 0.0f);
	const float high = std::nextafter(262144.0f, 0.0f);
	float mins[3], maxs[3];
	GetBounds(mins, maxs);
	for (int k = 0; k < 3; ++k)
		if (!(mins[k] <= low && maxs[k] >= low && mins[k] <= high && maxs[k] >= high))
			return false;
	return true;
}

// A binary search, which relies on the entries being sorted by ascending id, as LoadLightCookies
// keeps them. The bitmap returned still belongs to the map; an id that is not there, or an empty
// map, gives null.
const FloatBitMap_t* PathTraceCookieMap_t::Find(int32 cookieId) const
{
	const PathTraceCookieEntry_t* begin = m_pEntries;
	const PathTraceCookieEntry_t* end = begin + m_nCount;
	const PathTraceCookieEntry_t* it = std::lower_bound(begin, end, cookieId,
		[](const PathTraceCookieEntry_t& e, int32 id) { return e.m_nCookieId < id; });
	return it != end && it->m_nCookieId == cookieId ? it->m_pBitmap : nullptr;
}

CPathTraceSceneInfoBase::CPathTraceSceneInfoBase()
{
	for (int k = 0; k < 3; ++k)
	{
		m_vBoundsMins[k] = FLT_MAX;
		m_vBoundsMaxs[k] = -FLT_MAX;
	}
}

// The two arrays come from realloc and go back through free, which runs no destructors, so the
// cookie bitmaps have to be deleted one by one before their array goes.
CPathTraceSceneInfoBase::~CPathTraceSceneInfoBase()
{
	std::free(m_Lights.m_pElements);
	for (int32 i = 0; i < m_LightCookies.m_nCount; ++i)
		delete m_LightCookies.m_pEntries[i].m_pBitmap;
	std::free(m_LightCookies.m_pEntries);
	delete m_pSky;
}

// Keeps the pointer, so the node has to outlive its use here. The material list is rebuilt on each
// call; a null scene empties it and clears the region but leaves the centre, radius and bounds as
// they were.
void CPathTraceSceneInfoBase::SetSceneBounds(const PathTraceSceneNode_t* pScene)
{
	m_pRegion = pScene;
	m_Materials.ClearMaterials();
	if (!pScene)
		return;
	float diagonal = 0.0f;
	for (int k = 0; k < 3; ++k)
	{
		m_vRegionCenter[k] = (pScene->m_vMins[k] + pScene->m_vMaxs[k]) * 0.5f;
		const float d = pScene->m_vMaxs[k] - pScene->m_vMins[k];
		diagonal += d * d;
	}
	m_flRegionRadius = std::sqrt(diagonal);
	// The bounds are taken only while they are still inverted, so a later call with another scene
	// does not replace them.
	if (m_vBoundsMins[0] > m_vBoundsMaxs[0])
	{
		std::memcpy(m_vBoundsMins, pScene->m_vMins, sizeof(m_vBoundsMins));
		std::memcpy(m_vBoundsMaxs, pScene->m_vMaxs, sizeof(m_vBoundsMaxs));
	}
	for (int32 i = 0; i < pScene->m_nMaterialCount; ++i)
		m_Materials.AddMaterial(pScene->m_pMaterials[i]);
	for (int32 i = 0; i < pScene->m_nChildCount; ++i)
		if (const PathTraceSceneChild_t* child = pScene->m_ppChildren[i])
			m_Materials.AddSceneMaterials(child->m_pNode, child);
}

// Only the low byte of the flags is kept, and a light with none of those bits set is not stored at
// all.
void CPathTraceSceneInfoBase::AddLight(const LightShapeDesc_t& desc, int32 nFlags, const PathTraceLightGroupInfo_t* pGroup)
{
	if ((nFlags & 0xff) == 0)
		return;
	if (m_Lights.m_nCount == m_Lights.m_nCapacity)
	{
		const int32 capacity = std::max(8, m_Lights.m_nCapacity * 2);
		// Capacity runs 8, 16, 32 and so on. The result goes to a local first: when realloc fails
		// the old array is still valid and still owned, and just this light is dropped.
		void* grown = std::realloc(m_Lights.m_pElements, sizeof(PathTraceLight_t) * std::size_t(capacity));
		if (!grown)
			return;
		m_Lights.m_pElements = static_cast<PathTraceLight_t*>(grown);
		m_Lights.m_nCapacity = capacity;
	}
	PathTraceLight_t& light = m_Lights.m_pElements[m_Lights.m_nCount++];
	// Grown memory holds arbitrary bytes, so the slot is zeroed before its fields are filled.
	std::memset(static_cast<void*>(&light), 0, sizeof(light));
	light.m_Desc = desc;
	light.m_nFlags = uint8(nFlags & 0xff);
	desc.GetBounds(light.m_vBoundsMins, light.m_vBoundsMaxs);
	// A group index outside 0 to 7 is no group: the counters have eight places.
	const int group = pGroup ? pGroup->m_nGroupIndex : -1;
	light.m_nGroupIndex = int8(group >= 0 && group < 8 ? group : -1);
	light.m_nGroupOrdinal = 255;
	// Ordinals count up within each group: the first light of group 2 gets 0, the next gets 1.
	// Lights without a group keep 255.
	if (light.m_nGroupIndex != -1)
		light.m_nGroupOrdinal = m_nGroupCounters[light.m_nGroupIndex]++;
}

void CPathTraceSceneInfoBase::SetSkyColors(const float skyColor[3], const float ambientColor[3])
{
	std::memcpy(m_vSkyColor, skyColor, sizeof(m_vSkyColor));
	std::memcpy(m_vAmbientColor, ambientColor, sizeof(m_vAmbientColor));
}

void CPathTraceSceneInfoBase::SetAmbientOcclusionSettings(int32 n0, float fl1, float fl2, float fl3, int32 n4)
{
	m_AOSettings = PathTraceAOSettings_t{n0, fl1, fl2, fl3, n4};
}

// The previous sky is deleted before loading starts, so a failed load leaves no sky rather than
// the old one. 256 is the largest side asked of LoadSkyTexture.
bool CPathTraceSceneInfoBase::LoadSky(const char* pSkyName, float flBrightnessLimit)
{
	delete m_pSky;
	m_pSky = new FloatBitMap_t;
	if (!LoadSkyTexture(pSkyName, m_pSky, flBrightnessLimit, 256))
	{
		delete m_pSky;
		m_pSky = nullptr;
		return false;
	}
	return true;
}

void CPathTraceSceneInfoBase::SetSkyOrientation(const float rows[3][4])
{
	std::memcpy(m_SkyOrientation, rows, sizeof(m_SkyOrientation));
}

void CPathTraceSceneInfoBase::ScaleSky(const float color[3])
{
	if (!m_pSky)
		return;
	for (int c = 0; c < 3; ++c)
		for (int z = 0; z < m_pSky->Depth(); ++z)
			for (int y = 0; y < m_pSky->Height(); ++y)
				for (int x = 0; x < m_pSky->Width(); ++x)
					m_pSky->Pixel(x, y, z, c) *= color[c];
}

// Sums the sky colour, the unbounded lights and the mean of the sky image, then blends that sum,
// tinted by color, into the ambient colour. A weight that is zero, negative or not a number
// changes nothing.
void CPathTraceSceneInfoBase::ApplySkyLight(const float color[3], float flWeight)
{
	if (!(flWeight > 0.0f))
		return;
	double sum[3] = {m_vSkyColor[0], m_vSkyColor[1], m_vSkyColor[2]};
	for (int32 i = 0; i < m_Lights.m_nCount; ++i)
	{
		const PathTraceLight_t& light = m_Lights.m_pElements[i];
		// Only lights with flag bit 0 set and no bounds count as sky light; a negative intensity
		// adds nothing.
		if (!(light.m_nFlags & 1) || !light.m_Desc.IsUnbounded())
			continue;
		const float intensity = std::max(light.m_Desc.m_flIntensity, 0.0f);
		for (int k = 0; k < 3; ++k)
			sum[k] += light.m_Desc.m_vColor[k] * intensity;
	}

	if (m_pSky && !m_pSky->IsEmpty())
	{
		const int W = m_pSky->Width();
		const int H = m_pSky->Height();
		const float(&R)[3][4] = m_SkyOrientation;
		// Cosine-weighted mean over the hemisphere of the third axis: 512 x 512 samples.
		double integral[3] = {0, 0, 0};
		float cosPhi[SKY_INTEGRAL_STEPS], sinPhi[SKY_INTEGRAL_STEPS];
		for (int j = 0; j < SKY_INTEGRAL_STEPS; ++j)
		{
			const float phi = 2.0f * PI * (float(j) + 0.5f) / float(SKY_INTEGRAL_STEPS);
			cosPhi[j] = std::cos(phi);
			sinPhi[j] = std::sin(phi);
		}
		for (int i = 0; i < SKY_INTEGRAL_STEPS; ++i)
		{
			// Points spread evenly over the unit disc and lifted onto the hemisphere are already
			// cosine-weighted, so a plain average is enough. With d = 0.25 the disc radius is 0.5
			// and the height about 0.866.
			const float d = (float(i) + 0.5f) / float(SKY_INTEGRAL_STEPS);
			const float sd = std::sqrt(d);
			const float up = std::sqrt(std::max(0.0f, 1.0f - d));
			float rowSum[3] = {0, 0, 0};
			for (int j = 0; j < SKY_INTEGRAL_STEPS; ++j)
			{
				const float a = cosPhi[j] * sd;
				const float b = sinPhi[j] * sd;
				float dir[3];
				// The rows of the orientation serve as the axes of the hemisphere, the third
				// pointing up. Rounding can push a component slightly past 1, for which acos below
				// would return no number, hence the clamp.
				for (int k = 0; k < 3; ++k)
					dir[k] = std::clamp(a * R[0][k] + b * R[1][k] + up * R[2][k], -1.0f, 1.0f);
				float u = std::atan2(dir[1], dir[0]) / (2.0f * PI);
				if (u < 0.0f)
					u += 1.0f;
				const float v = std::acos(dir[2]) / PI;
				// Longitude runs against the columns: u = 0 lands on the centre of the last column
				// and u near 1 on the first. With W = 256, u = 0 gives x = 255.5. The top row is
				// straight up.
				const float x = float(W - 1) * (1.0f - u) + 0.5f;
				const float y = float(H - 1) * v + 0.5f;
				float rgb[3];
				SampleRGBBilinearClamped(*m_pSky, x, y, rgb);
				for (int c = 0; c < 3; ++c)
					rowSum[c] += rgb[c];
			}
			// Each row is summed in float and the rows in double, which keeps small values from
			// being lost against a growing total.
			for (int c = 0; c < 3; ++c)
				integral[c] += rowSum[c];
		}
		for (int c = 0; c < 3; ++c)
			sum[c] += integral[c] * (1.0 / 262144.0);

		// Texels below the horizon lose the sky light's share.
		const float keep = flWeight < 1.0f ? 1.0f - flWeight : 0.0f;
		std::vector<float> columnCos(static_cast<std::size_t>(W)), columnSin(static_cast<std::size_t>(W));
		for (int c = 0; c < W; ++c)
		{
			// The inverse of the column mapping, taken at texel centres: with W = 4, column 0
			// faces 315 degrees.
			const float phi = (1.0f - (float(c) + 0.5f) / float(W)) * 2.0f * PI;
			columnCos[std::size_t(c)] = std::cos(phi);
			columnSin[std::size_t(c)] = std::sin(phi);
		}
		for (int r = 0; r < H; ++r)
		{
			const float theta = (float(r) + 0.5f) / float(H) * PI;
			const float sinTheta = std::sin(theta);
			const float cosTheta = std::cos(theta);
			for (int c = 0; c < W; ++c)
			{
				const float t[3] = {sinTheta * columnCos[std::size_t(c)], sinTheta * columnSin[std::size_t(c)], cosTheta};
				// The dot product with the up axis is the height above the horizon, and a texel
				// exactly on it counts as below. A weight of 0.25 leaves such texels at 0.75, and
				// a weight of 1 or more turns them black.
				if (R[2][0] * t[0] + R[2][1] * t[1] + R[2][2] * t[2] <= 0.0f)
					for (int ch = 0; ch < 3; ++ch)
						m_pSky->Pixel(c, r, 0, ch) *= keep;
			}
		}
	}
	// For example, ambient 0.4, color 1, sum 2 and weight 0.25 give 0.3 + 0.5 = 0.8.
	for (int k = 0; k < 3; ++k)
		m_vAmbientColor[k] = (1.0f - flWeight) * m_vAmbientColor[k] + flWeight * (color[k] * float(sum[k]));
}

// Loads the cookies of the lights added so far that are not yet in the map, so it can run again
// after more lights arrive. Failed ids are remembered for one call only, and a later call tries
// them again.
void CPathTraceSceneInfoBase::LoadLightCookies()
{
	ILightSimSceneSystem* scene = LightSimServices().m_pSceneSystem;
	ILightSimResourceSystem* resources = LightSimServices().m_pResourceSystem;
	ILightSimRenderDevice* device = LightSimServices().m_pRenderDevice;
	IFileSystem* fs = LightSimFileSystem();
	if (!scene || !resources || !device || !fs)
		return;
	FloatBitMap_t work;
	// Ids tried in this pass, sorted: many lights share a cookie, and one that failed would otherwise be read and
	// reported again for each of them.
	std::vector<int32> tried;
	for (int32 i = 0; i < m_Lights.m_nCount; ++i)
	{
		const int32 cookieId = m_Lights.m_pElements[i].m_Desc.m_nLightCookieId;
		if (cookieId == -1 || m_LightCookies.Find(cookieId))
			continue;
		const auto place = std::lower_bound(tried.begin(), tried.end(), cookieId);
		if (place != tried.end() && *place == cookieId)
			continue;
		tried.insert(place, cookieId);
		const LightSimResourceHandle_t handle = scene->GetLightCookieTexture(cookieId);
		if (!handle)
			continue;
		const char* name = resources->GetResourceName(handle);
		const std::string fileName = std::string(name ? name : "") + "_c";
		const auto* data = static_cast<const TextureResourceData_t*>(resources->GetResourceData(handle, RESOURCE_TYPE_TEXTURE));
		RenderTextureDesc_t desc;
		CUtlBuffer file;
		// A cookie that cannot be read is skipped; the other lights still get theirs.
		if (!data || !device->DescribeTexture(data, desc))
		{
			Warning("CPathTraceSceneInfoBase - Could not read light cookie %s\n", fileName.c_str());
			continue;
		}
		const int w = desc.m_nWidth;
		const int h = desc.m_nHeight;
		// Its RGBA copy and float bitmaps are sized from the header: one beyond the image size limits is skipped
		// before its file is read.
		if (w >= 1 && h >= 1 && !IsImageSizeAllowed(w, h))
		{
			Warning("CPathTraceSceneInfoBase - Light cookie %s of %dx%d texels is beyond the image size limits\n",
				fileName.c_str(), w, h);
			continue;
		}
		if (!fs->ReadFile(fileName.c_str(), "GAME", file))
		{
			Warning("CPathTraceSceneInfoBase - Could not read light cookie %s\n", fileName.c_str());
			continue;
		}
		CUtlBuffer chain;
		// Levels are stored smallest first, so the largest one is the last levelSize bytes of the
		// chain. At 256 x 256 in RGBA8888 with two levels, the chain is 327680 bytes and the
		// largest level starts at 65536.
		const int64 chainSize = ImageLoader::GetMemRequired64(w, h, 1, std::max<int>(desc.m_nMipCount, 1), desc.m_Format);
		const int64 levelSize = ImageLoader::GetMemRequired64(w, h, 1, 1, desc.m_Format);
		if (!DecompressTextureBits(file, chain) || w < 1 || h < 1 || chainSize > chain.TellPut())
		{
			Warning("CPathTraceSceneInfoBase - Could not read light cookie %s\n", fileName.c_str());
			continue;
		}
		std::vector<uint8> rgba(std::size_t(w) * std::size_t(h) * 4);
		const auto* level = static_cast<const uint8*>(chain.Base()) + (chainSize - levelSize);
		if (!ImageLoader::ConvertImageFormat(level, desc.m_Format, rgba.data(), IMAGE_FORMAT_RGBA8888, w, h))
		{
			Warning("CPathTraceSceneInfoBase - Could not convert light cookie %s\n", fileName.c_str());
			continue;
		}
		work.Init(w, h, 1, FBM_ATTR_RGBA_MASK);
		work.Clear(0, 0, 0, 0);
		work.LoadFromBuffer(rgba.data(), rgba.size(), IMAGE_FORMAT_RGBA8888, FBM_GAMMA_SRGB);

		if (m_LightCookies.m_nCount == m_LightCookies.m_nCapacity)
		{
			const int32 capacity = std::max(4, m_LightCookies.m_nCapacity * 2);
			// Growth comes before the insert position is worked out, since realloc may move the
			// array and leave older pointers dangling. When it fails the loop ends, and the
			// cookies already stored stay usable.
			void* grown = std::realloc(m_LightCookies.m_pEntries, sizeof(PathTraceCookieEntry_t) * std::size_t(capacity));
			if (!grown)
				break;
			m_LightCookies.m_pEntries = static_cast<PathTraceCookieEntry_t*>(grown);
			m_LightCookies.m_nCapacity = capacity;
		}
		PathTraceCookieEntry_t* end = m_LightCookies.m_pEntries + m_LightCookies.m_nCount;
		// Inserting in place keeps the order that Find searches by: adding 5 to 3 and 9 moves only
		// 9. Each entry gets its own heap bitmap, because work is refilled for the next cookie.
		PathTraceCookieEntry_t* at = std::lower_bound(m_LightCookies.m_pEntries, end, cookieId,
			[](const PathTraceCookieEntry_t& e, int32 id) { return e.m_nCookieId < id; });
		std::memmove(at + 1, at, sizeof(PathTraceCookieEntry_t) * std::size_t(end - at));
		*at = PathTraceCookieEntry_t{cookieId, new FloatBitMap_t(&work)};
		++m_LightCookies.m_nCount;

		// Building the attachment encodes the whole image, so it is done only when the channel
		// would print the message.
		if (LoggingSystem_IsChannelEnabled(LOG_GENERAL, LS_MESSAGE))
		{
			LoggingMetaData_t attachment;
			MakeImageLogMetaData(attachment, fileName.c_str(), work);
			LoggingSystem_LogEx(LOG_GENERAL, LS_MESSAGE, __FILE__, __LINE__, __func__, &attachment, Color(),
				"CPathTraceSceneInfoBase - Loaded light cookie %s\n", fileName.c_str());
		}
	}
}

// Lays out a header followed by the pixels. When the image is too large or cannot be encoded, the
// attachment is a header alone, with zero sizes, format 0xffffffff and the reason in the name
// field.
void MakeImageLogMetaData(LoggingMetaData_t& out, const char* pName, const FloatBitMap_t& bitmap)
{
	out.SetTypeTag("ImageFmt");
	const bool alpha = bitmap.HasChannel(FBM_ATTR_ALPHA);
	const ImageFormat fmt = alpha ? IMAGE_FORMAT_ABGR8888 : IMAGE_FORMAT_BGR888;
	// Negative sides are raised to zero before the cast, which would otherwise turn them into huge
	// sizes, and the product is formed in 64 bits.
	const uint64 bytes = uint64(std::max(bitmap.Width(), 0)) * uint64(std::max(bitmap.Height(), 0)) * (alpha ? 4u : 3u);
	if (bytes > IMAGE_ATTACHMENT_LIMIT)
	{
		WriteAttachmentHeader(static_cast<uint8*>(out.AllocData(IMAGE_ATTACHMENT_HEADER)), 0, 0, 0xffffffffu, 0,
			"Image Too Large");
		return;
	}
	auto* block = static_cast<uint8*>(out.AllocData(uint32(IMAGE_ATTACHMENT_HEADER + bytes)));
	FloatBitmapEncodeSettings_t settings;
	settings.m_nFlags = 0;
	settings.m_nQuality = 2;
	settings.m_nChannelMask = 15;
	if (!bitmap.WriteToBuffer(block + IMAGE_ATTACHMENT_HEADER, bytes, fmt, settings))
	{
		WriteAttachmentHeader(static_cast<uint8*>(out.AllocData(IMAGE_ATTACHMENT_HEADER)), 0, 0, 0xffffffffu, 0,
			"Float Bitmap Failure");
		return;
	}
	WriteAttachmentHeader(block, uint32(bitmap.Width()), uint32(bitmap.Height()), uint32(fmt), uint32(bytes), pName);
}
