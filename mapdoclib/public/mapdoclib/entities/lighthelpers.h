// The helpers that preview lights: the light helper ("light") builds its entity's light description, turns it into
// a preview scene light and animates it with light styles; the sky-light helper ("bakeskylight") holds the sky keys of
// an environment light for the light helper's preview and for the light export.
#pragma once

struct matrix3x4_t;

#include <mapdoclib/entities/boxhelpers.h>
#include <mapdoclib/entities/stringtokenmaps.h>
#include <plinth0/color.h>
#include <plinth0/utlstring.h>
#include <toolrenderutils/renderparameterblock.h>
#include <toolrenderutils/toolsceneobjectcontainer.h>
#include <toolrenderutils/toolservices.h>

struct EntityLightDesc_t;

// A preview scene light as the light helper configures it; the scene system's own light (when one is installed) is
// created from the same description and kept beside it.
struct PreviewSceneLight_t
{
	PreviewSceneLight_t();
	~PreviewSceneLight_t();
	PreviewSceneLight_t(const PreviewSceneLight_t&) = delete;
	PreviewSceneLight_t& operator=(const PreviewSceneLight_t&) = delete;

	void* m_pSceneSystemLight = nullptr;
	Vector m_vColor{0.0f, 0.0f, 0.0f};
	bool m_bCastShadows = false;
	uint64 m_nFlags = 0;
	float m_flFadeMinDistSq = 0.0f;
	float m_flFadeMaxDistSq = 0.0f;
	float m_flShadowFadeMinDistSq = 0.0f;
	float m_flShadowFadeMaxDistSq = 0.0f;
	// How often the scene system was told to take the light's new colour.
	int32 m_nUpdateCount = 0;
	CRenderVectorMap m_VectorAttributes;
	CStringTokenIntMap m_IntAttributes;
	CStringTokenStringMap m_StringAttributes;
};

// One preview scene light of a light helper and its colour before the light style.
struct LightSceneObjectEntry_t
{
	PreviewSceneLight_t* m_pLight = nullptr;
	Vector m_vUnmodulatedColor{0.0f, 0.0f, 0.0f};
};

class CLightHelperBase : public CThinkableHelper
{
public:
	~CLightHelperBase() override;

	int32 GetSceneLightCount() const { return m_SceneLights.Count(); }
	const LightSceneObjectEntry_t& GetSceneLightEntry(int i) const { return m_SceneLights[i]; }
	PreviewSceneLight_t* GetSceneLight(int i) const { return m_SceneLights[i].m_pLight; }

protected:
	void ClearSceneLights();
	PreviewSceneLight_t* AddSceneLight(const Vector& color);

	CUtlVector<LightSceneObjectEntry_t> m_SceneLights;
};

class CLightSceneObjectContainer;
class CSceneObject;

class CLightHelper : public CLightHelperBase
{
public:
	CLightHelper();
	// Containers still held by a render context forget their owner.
	~CLightHelper() override;

	// The light scene-object containers made for this helper (each leaves the list when its context releases it).
	CUtlVector<CLightSceneObjectContainer*>& GetLightContainers() { return m_LightContainers; }
	int32 GetContainerCount() const { return m_LightContainers.Count(); }
	CSceneObject* GetContainerLightObject(int index) const;
	const Vector& GetContainerColor(int index) const;

	void Render(CToolRenderContext* context) override;
	void PostRender(CToolRenderContext* context) override;
	void OnKeyValueChanged(const char* key, const char* value) override;
	int32 GetTransformCapabilities() const override { return 3; }
	void AddToBounds(BoundingBox_t& fullExtent, BoundingBox_t& worldBounds, BoundingBox_t& localBounds,
		BoundingBox_t& displayBounds) override;
	void Think(float seconds) override;

	// The brightness of a pattern at a style time (seconds).
	static float ComputeStyleBrightness(const char* pattern, float time);
	// The built-in pattern of a style (null outside 0 to 11).
	static const char* GetStylePattern(int32 style);
	// The pattern in effect: the "pattern" key, else the style's for styles 2 to 11, else null.
	const char* GetActivePattern() const;
	void ApplyLightStyle();
	// Builds the preview scene light of the owner (render pass 1): false when no scene light was made.
	// The light is placed by the given parent transform (the render context's current one), the identity when null.
	bool BuildSceneLight(const matrix3x4_t* parentTransform = nullptr);
	// A light container per scene light, over a scene object in the context's scene world; none without a scene
	// system (a conversion installs none).
	void CreateLightContainers(CToolRenderContext* context);
	// The truncation-error text of the owner's light, empty when there is none to show.
	void FormatTruncationError(CUtlString* out) const;

	float GetStyleTime() const { return m_flStyleTime; }
	int32 GetStyle() const { return m_nStyle; }
	const char* GetPattern() const { return m_Pattern.Get() ? m_Pattern.Get() : ""; }
	float GetFadeMinDist() const { return m_flFadeMinDist; }
	float GetFadeMaxDist() const { return m_flFadeMaxDist; }
	bool GetRenderToCubeMaps() const { return m_bRenderToCubeMaps; }
	float GetMinRoughness() const { return m_flMinRoughness; }
	const char* GetCookieName() const { return m_CookieName.Get() ? m_CookieName.Get() : ""; }
	ToolResourceHandle_t GetCookieTexture() const { return m_CookieTexture.Get(); }
	void SetPreviewEnabled(bool enabled) { m_bPreviewEnabled = enabled; }

private:
	// Releases the current cookie in the scene system and takes the named "ztex" texture (null: none).
	void SetCookieTexture(const char* name);

	CToolStrongHandle m_CookieTexture;
	CUtlString m_CookieName;
	float m_flStyleTime = 0.0f;
	CUtlString m_Pattern;
	float m_flFadeMinDist = -1.0f;
	float m_flFadeMaxDist = 0.0f;
	float m_flShadowFadeMinDist = -1.0f;
	float m_flShadowFadeMaxDist = 0.0f;
	int32 m_nStyle = 0;
	bool m_bPreviewEnabled = true;
	bool m_bRenderToCubeMaps = true;
	float m_flMinRoughness = 0.0f;
	CUtlVector<CLightSceneObjectContainer*> m_LightContainers;
};

class CBakeSkyLightHelper : public CBaseHelper
{
public:
	void OnKeyValueChanged(const char* key, const char* value) override;
	bool ReplacesDefaultBox() const override { return false; }

	// Linear sky colour x sky intensity x brightness scale.
	Vector GetSkyColor() const;
	// Linear colour of the ambient bounce, alpha / 255 as w.
	void GetAmbientBounceColor(float out[4]) const;
	float GetBounceScale() const { return m_bSkyBounceLight ? m_flSkyBounceScale * m_flBrightnessScale : 0.0f; }
	float GetDirectScale() const { return m_bSkyDirectLight ? m_flBrightnessScale : 0.0f; }
	float GetSkyTextureScale() const { return m_flBrightnessScale * m_flSkyTextureScale; }
	float GetSunlightMinBrightness() const { return m_flSunlightMinBrightness; }
	const char* GetSkyTexture() const { return m_SkyTexture.Get() ? m_SkyTexture.Get() : ""; }
	Color GetRawSkyColor() const { return m_SkyColor; }
	float GetSkyIntensity() const { return m_flSkyIntensity; }
	float GetBrightnessScale() const { return m_flBrightnessScale; }

private:
	Color m_SkyColor{0, 0, 0, 0};
	float m_flSkyIntensity = 0.0f;
	CUtlString m_SkyTexture;
	float m_flSkyTextureScale = 1.0f;
	float m_flBrightnessScale = 1.0f;
	Color m_AmbientBounceColor{0, 0, 0, 0};
	float m_flSunlightMinBrightness = 32.0f;
	bool m_bSkyDirectLight = true;
	bool m_bSkyBounceLight = true;
	float m_flSkyBounceScale = 1.0f;
};

// The first sky-light helper of a node, or null.
CBakeSkyLightHelper* FindBakeSkyLightHelper(const CMapNode* node);

// The sky render attributes a light helper gives its scene light: K the sky colour, B and w the bounce colour and
// weight, C the light's colour, d the z of its direction. Writes the three channel attributes (0, 0, a, b).
void ComputeSkyChannelAttributes(const Vector& sky, const float bounce[4], const Vector& lightColor, float directionZ,
	float channels[3][4]);

CBaseHelper* CreateLightHelper(const CGameDataHelper* declaration, CMapNode* owner);
CBaseHelper* CreateBakeSkyLightHelper(const CGameDataHelper* declaration, CMapNode* owner);
