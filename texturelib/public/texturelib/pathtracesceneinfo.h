// The record in which a region of the map is handed to the light simulation's path tracer: lights with bounds and
// cookies, the sky as a latitude-longitude image with its orientation, sky and ambient colours, ambient-occlusion
// settings, the region's bounds and the material records. The tracer reads it by offset, so its layout is fixed.
#pragma once

#include <texturelib/pathtracematerials.h>

#include <cstddef>

struct FloatBitMap_t;
struct LoggingMetaData_t;

// The least form of a light description: 300 bytes, of which the path-trace code reads the intensity, the colour and
// the cookie id, plus the bounds of the light's reach that its owner sets from the light's shape.
struct LightShapeDesc_t
{
	float m_vBoundsMins[3];	 // set by the owner; empty (largest float) until then
	float m_vBoundsMaxs[3];
	uint8 m_Shape24[128];
	float m_flIntensity;	 // 152
	float m_flRange;		 // 156: 0 for a light that reaches everywhere
	uint8 m_Shape160[20];
	float m_vColor[3];		 // 180
	uint8 m_Shape192[4];
	int32 m_nLightCookieId; // 196; -1 for none
	uint8 m_Shape200[100];

	LightShapeDesc_t();
	void SetBounds(const float mins[3], const float maxs[3]);
	void GetBounds(float mins[3], float maxs[3]) const;
	// True when the float at 156 is exactly 0 and the bounds reach, on every axis, just inside +-262,144.
	bool IsUnbounded() const;
};
static_assert(sizeof(LightShapeDesc_t) == 300);
static_assert(offsetof(LightShapeDesc_t, m_flIntensity) == 152);
static_assert(offsetof(LightShapeDesc_t, m_flRange) == 156);
static_assert(offsetof(LightShapeDesc_t, m_vColor) == 180);
static_assert(offsetof(LightShapeDesc_t, m_nLightCookieId) == 196);

// The caller's light group information: byte 9 is the group index (-1 for none, else 0 to 7).
struct PathTraceLightGroupInfo_t
{
	uint8 m_Unused[9] = {};
	int8 m_nGroupIndex = -1;
};
static_assert(offsetof(PathTraceLightGroupInfo_t, m_nGroupIndex) == 9);

struct PathTraceLight_t
{
	LightShapeDesc_t m_Desc;
	uint8 m_nGroupOrdinal; // 255 without a group
	uint8 m_nFlags;		   // never 0; bit 0: counts as sky light
	uint8 m_Pad302[2];
	float m_vBoundsMins[3];
	float m_vBoundsMaxs[3];
	int8 m_nGroupIndex; // 0 to 7, or -1
	uint8 m_Pad329[3];
};
static_assert(sizeof(PathTraceLight_t) == 332);
static_assert(offsetof(PathTraceLight_t, m_nGroupOrdinal) == 300);
static_assert(offsetof(PathTraceLight_t, m_nFlags) == 301);
static_assert(offsetof(PathTraceLight_t, m_vBoundsMins) == 304);
static_assert(offsetof(PathTraceLight_t, m_vBoundsMaxs) == 316);
static_assert(offsetof(PathTraceLight_t, m_nGroupIndex) == 328);

// The lights: count, then the element pointer and the capacity.
struct PathTraceLightVector_t
{
	int32 m_nCount = 0;
	PathTraceLight_t* m_pElements = nullptr;
	int32 m_nCapacity = 0;
};
static_assert(sizeof(PathTraceLightVector_t) == 24);

// Cookie id to owned bitmap, ordered by id.
struct PathTraceCookieEntry_t
{
	int32 m_nCookieId;
	FloatBitMap_t* m_pBitmap;
};
struct PathTraceCookieMap_t
{
	int32 m_nCount = 0;
	int32 m_nCapacity = 0;
	PathTraceCookieEntry_t* m_pEntries = nullptr;
	uint8 m_Reserved[24] = {};

	const FloatBitMap_t* Find(int32 cookieId) const;
};
static_assert(sizeof(PathTraceCookieMap_t) == 40);

struct PathTraceAOSettings_t
{
	int32 m_nValue0 = 0;
	float m_flValue1 = 0.0f;
	float m_flValue2 = 0.0f;
	float m_flValue3 = 0.0f;
	int32 m_nValue4 = 0;
};
static_assert(sizeof(PathTraceAOSettings_t) == 20);

class CPathTraceSceneInfoBase
{
public:
	CPathTraceSceneInfoBase();
	~CPathTraceSceneInfoBase();
	CPathTraceSceneInfoBase(const CPathTraceSceneInfoBase&) = delete;
	CPathTraceSceneInfoBase& operator=(const CPathTraceSceneInfoBase&) = delete;

	void SetSceneBounds(const PathTraceSceneNode_t* pScene);
	void AddLight(const LightShapeDesc_t& desc, int32 nFlags, const PathTraceLightGroupInfo_t* pGroup);
	void SetSkyColors(const float skyColor[3], const float ambientColor[3]);
	void SetAmbientOcclusionSettings(int32 n0, float fl1, float fl2, float fl3, int32 n4);
	bool LoadSky(const char* pSkyName, float flBrightnessLimit);
	void SetSkyOrientation(const float rows[3][4]);
	void ScaleSky(const float color[3]);
	void ApplySkyLight(const float color[3], float flWeight);
	void LoadLightCookies();

	// The provider's side of the record. The region it sets up is kept here, so the record never points at a
	// description its provider has dropped: bounds only, no materials of its own.
	void SetUpForRegion(const float mins[3], const float maxs[3]);
	// The two values the provider hands the tracer (at 168 and 172): the bounce light's scale and the direct sky
	// light's scale, the latter whole as the tracer reads it.
	float& BounceScale() { return m_flProviderValue; }
	int32& DirectSkyScale() { return m_nProviderValue; }

	// The record, as the tracer reads it.
	PathTraceLightVector_t m_Lights;
	PathTraceCookieMap_t m_LightCookies;
	PathTraceAOSettings_t m_AOSettings;
	float m_vSkyColor[3] = {0, 0, 0};
	float m_vAmbientColor[3] = {0, 0, 0};
	uint8 m_Pad108[4] = {};
	FloatBitMap_t* m_pSky = nullptr;
	float m_SkyOrientation[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
	float m_flProviderValue = 0.0f;
	int32 m_nProviderValue = 0;
	float m_flRegionRadius = 0.0f;
	float m_vRegionCenter[3] = {0, 0, 0};
	float m_vBoundsMins[3];
	float m_vBoundsMaxs[3];
	uint8 m_Reserved216[72] = {};
	uint8 m_nGroupCounters[8] = {};
	const PathTraceSceneNode_t* m_pRegion = nullptr;
	CPathTraceMaterialLookup m_Materials;
	// Past the tracer's part of the record.
	PathTraceSceneNode_t m_OwnRegion;
};

// The image attachment of a log message: tag "ImageFmt", a 48-byte big-endian header (width, height, format, pixel
// byte count, 32-character name) and the pixels as ABGR8888 (with alpha) or BGR888.
void MakeImageLogMetaData(LoggingMetaData_t& out, const char* pName, const FloatBitMap_t& bitmap);

// The offsets the tracer reads (the class holds a non-trivial member, hence the pragma).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CPathTraceSceneInfoBase, m_Lights) == 0);
static_assert(offsetof(CPathTraceSceneInfoBase, m_LightCookies) == 24);
static_assert(offsetof(CPathTraceSceneInfoBase, m_AOSettings) == 64);
static_assert(offsetof(CPathTraceSceneInfoBase, m_vSkyColor) == 84);
static_assert(offsetof(CPathTraceSceneInfoBase, m_vAmbientColor) == 96);
static_assert(offsetof(CPathTraceSceneInfoBase, m_pSky) == 112);
static_assert(offsetof(CPathTraceSceneInfoBase, m_SkyOrientation) == 120);
static_assert(offsetof(CPathTraceSceneInfoBase, m_flProviderValue) == 168);
static_assert(offsetof(CPathTraceSceneInfoBase, m_nProviderValue) == 172);
static_assert(offsetof(CPathTraceSceneInfoBase, m_flRegionRadius) == 176);
static_assert(offsetof(CPathTraceSceneInfoBase, m_vRegionCenter) == 180);
static_assert(offsetof(CPathTraceSceneInfoBase, m_vBoundsMins) == 192);
static_assert(offsetof(CPathTraceSceneInfoBase, m_vBoundsMaxs) == 204);
static_assert(offsetof(CPathTraceSceneInfoBase, m_nGroupCounters) == 288);
static_assert(offsetof(CPathTraceSceneInfoBase, m_pRegion) == 296);
static_assert(offsetof(CPathTraceSceneInfoBase, m_Materials) == 304);
#pragma GCC diagnostic pop
