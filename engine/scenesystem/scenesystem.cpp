// The scene system as the light simulation uses it: light cookie ids to texture resources, from a table that
// whoever builds the scene fills.
#include <texturelib/lightsimservices.h>

#include <plinth0/interface.h>

#include <unordered_map>

namespace
{
class CSceneSystem final : public CBaseAppSystem<ILightSimSceneSystem>
{
public:
	int GetLevel() override { return 2; }

	LightSimResourceHandle_t GetLightCookieTexture(int32 cookieId) override
	{
		const auto it = m_Cookies.find(cookieId);
		return it == m_Cookies.end() ? 0 : it->second;
	}
	void SetLightCookieTexture(int32 cookieId, LightSimResourceHandle_t handle) override
	{
		if (handle)
			m_Cookies[cookieId] = handle;
		else
			m_Cookies.erase(cookieId);
	}

private:
	std::unordered_map<int32, LightSimResourceHandle_t> m_Cookies;
};
} // namespace

EXPOSE_SINGLE_INTERFACE(CSceneSystem, ILightSimSceneSystem, SCENESYSTEM_INTERFACE_VERSION);
DEFINE_MODULE_CREATEINTERFACE()
