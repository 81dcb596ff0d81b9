// The scene system: light cookie ids to texture resources, from a table that whoever builds the scene fills, and
// the scene objects that draw particle collections.
#include <particles/iparticlescenesystem.h>
#include <texturelib/lightsimservices.h>
#include <toolrenderutils/toolservices.h>

#include <plinth0/interface.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

// Declared outside the unnamed namespace because the overrides below must use the same type that
// IParticleSceneSystem names in its signatures.
struct ParticleSceneObject_t
{
	// Destroying the record does not release the collection; ReleaseParticleObject hands it to the
	// collection system for that.
	IParticleCollection* m_pCollection;
	void* m_pParent;
	// Starts with all 64 bits set, so a new object is in every view until SetViewMask narrows it.
	uint64 m_nViewMask;
};

namespace
{
// A scene light: what the light helpers set on it, kept until its container releases it.
struct ToolSceneLight_t
{
	void* m_pScene = nullptr;
	bool m_bCastShadows = false;
	uint32 m_nFlags = 0;
	float m_flFadeSquared = 0.0f;
	float m_flShadowFadeSquared = 0.0f;
	int32 m_nUpdates = 0;
};

// Counts slots, not live textures: a released slot stays in the vector as null and still counts
// towards the 64.
constexpr int32 kMaxCookieTextures = 64;
constexpr const char kDefaultTextureName[] = "materials/default/default_color.ztex";

class CSceneSystem final : public CBaseAppSystem<ILightSimSceneSystem>,
						   public IParticleSceneSystem,
						   public IToolSceneSystem
{
public:
	int GetLevel() override { return 2; }

	// The resource system, for the default texture; a scene system without one hands out none.
	bool Connect(CreateInterfaceFn factory) override
	{
		// The factory's void pointer must first become the IAppSystem it was exported as; that
		// object is then asked for its tool interface. Connect succeeds even when either lookup
		// finds nothing, and m_pResources then stays null.
		if (factory)
		{
			auto* resources = static_cast<IAppSystem*>(factory(RESOURCESYSTEM_INTERFACE_VERSION, nullptr));
			if (resources)
				m_pResources = static_cast<IToolResourceSystem*>(resources->QueryInterface(TOOL_RESOURCE_SYSTEM_INTERFACE_VERSION));
		}
		return true;
	}
	void Disconnect() override
	{
		// The texture has to be released while m_pResources is still set. Clearing the handle as
		// well makes GetDefaultTexture load it again after a later Connect.
		if (m_pResources && m_hDefaultTexture)
			m_pResources->Release(m_hDefaultTexture);
		m_hDefaultTexture = nullptr;
		m_pResources = nullptr;
	}

	void* QueryInterface(const char* interfaceName) override
	{
		// Each base sits at its own offset in the object, so the cast to the named interface must
		// come before the conversion to void*. Returning plain this would give the caller the
		// wrong table of methods.
		if (interfaceName && !strcmp(interfaceName, PARTICLE_SCENE_SYSTEM_INTERFACE_VERSION))
			return static_cast<IParticleSceneSystem*>(this);
		if (interfaceName && !strcmp(interfaceName, TOOL_SCENE_SYSTEM_INTERFACE_VERSION))
			return static_cast<IToolSceneSystem*>(this);
		return nullptr;
	}

	// --- The tools' face ---------------------------------------------------------------------------------------

	int32 GetCookieIndex(ToolResourceHandle_t texture) override
	{
		// Released slots hold null, so a search for null can succeed: with slot 0 released it
		// finds index 0. The test of texture below turns that into -1.
		const auto it = std::find(m_CookieTextures.begin(), m_CookieTextures.end(), texture);
		return texture && it != m_CookieTextures.end() ? int32(it - m_CookieTextures.begin()) : -1;
	}
	int32 GetCookieIndexByToken(uint32 nameToken) override
	{
		const auto it = m_CookieTokens.find(nameToken);
		return it == m_CookieTokens.end() ? -1 : it->second;
	}
	// A full table refuses the texture; the caller releases it.
	bool RegisterCookieTexture(ToolResourceHandle_t texture) override
	{
		if (!texture)
			return false;
		// Registering a texture twice succeeds without a second slot, so its index does not
		// change.
		if (GetCookieIndex(texture) >= 0)
			return true;
		if (int32(m_CookieTextures.size()) >= kMaxCookieTextures)
			return false;
		// The index is the slot's position, so the push comes before the token is recorded with
		// size - 1. Without a resource system, or without a name, the texture is found by handle
		// alone. Two textures with one name share a token, which then leads to the later one.
		m_CookieTextures.push_back(texture);
		if (m_pResources)
		{
			if (const char* name = m_pResources->GetName(texture))
				m_CookieTokens[MakeStringToken(name).GetHashCode()] = int32(m_CookieTextures.size() - 1);
		}
		return true;
	}
	// The slot stays, so the other cookies keep their indices.
	void ReleaseCookieTexture(ToolResourceHandle_t texture) override
	{
		const int32 index = GetCookieIndex(texture);
		if (index < 0)
			return;
		m_CookieTextures[index] = nullptr;
		// The map is keyed by token, so finding the entries of one index takes a full walk. erase
		// returns the next iterator, which keeps the loop valid after a removal.
		for (auto it = m_CookieTokens.begin(); it != m_CookieTokens.end();)
			it = it->second == index ? m_CookieTokens.erase(it) : std::next(it);
	}
	void* CreateSceneLight(const LightDescription_t& /*description*/, void* scene) override
	{
		// The light's own address serves as both map key and caller's handle. The raw pointer is
		// taken before ownership moves into the map.
		auto light = std::make_unique<ToolSceneLight_t>();
		light->m_pScene = scene;
		ToolSceneLight_t* result = light.get();
		m_Lights.emplace(result, std::move(light));
		return result;
	}
	// Erasing by address never reads through the pointer, so null or an already released light
	// changes nothing.
	void ReleaseSceneLight(void* light) override { m_Lights.erase(static_cast<ToolSceneLight_t*>(light)); }
	void SetLightCastShadows(void* light, bool castShadows) override
	{
		if (ToolSceneLight_t* l = FindLight(light))
			l->m_bCastShadows = castShadows;
	}
	void SetLightFlags(void* light, uint32 flags) override
	{
		if (ToolSceneLight_t* l = FindLight(light))
			l->m_nFlags = flags;
	}
	void SetLightFadeDistances(void* light, float fadeSquared, float shadowFadeSquared) override
	{
		if (ToolSceneLight_t* l = FindLight(light))
		{
			l->m_flFadeSquared = fadeSquared;
			l->m_flShadowFadeSquared = shadowFadeSquared;
		}
	}
	void UpdateLight(void* light) override
	{
		if (ToolSceneLight_t* l = FindLight(light))
			++l->m_nUpdates;
	}
	// Flag words take effect on the next frame: the notices are recorded per object until then.
	void NotifyRenderFlagsChanged(void* sceneObject) override
	{
		if (sceneObject)
			++m_FlagNotices[sceneObject];
	}
	ToolResourceHandle_t GetDefaultTexture() override
	{
		// Loaded on first use and kept until Disconnect. A failed load leaves the handle null, so
		// the next call tries again.
		if (!m_hDefaultTexture && m_pResources)
			m_hDefaultTexture = m_pResources->LoadResourceStrong(kDefaultTextureName, "SceneSystem default texture");
		return m_hDefaultTexture;
	}

	LightSimResourceHandle_t GetLightCookieTexture(int32 cookieId) override
	{
		const auto it = m_Cookies.find(cookieId);
		return it == m_Cookies.end() ? 0 : it->second;
	}
	void SetLightCookieTexture(int32 cookieId, LightSimResourceHandle_t handle) override
	{
		// Zero is what GetLightCookieTexture returns for an unknown id, so setting zero removes
		// the entry instead of storing it.
		if (handle)
			m_Cookies[cookieId] = handle;
		else
			m_Cookies.erase(cookieId);
	}

	// Effects come and go on simulation threads too, so the object table has its own lock.
	ParticleSceneObject_t* CreateParticleObject(IParticleCollection* collection, void* ownerSceneObject) override
	{
		if (!collection || !ownerSceneObject)
			return nullptr;
		auto object = std::make_unique<ParticleSceneObject_t>(ParticleSceneObject_t{collection, ownerSceneObject, ~uint64(0)});
		ParticleSceneObject_t* result = object.get();
		std::lock_guard<std::mutex> lock(m_ObjectLock);
		m_Objects.emplace(result, std::move(object));
		return result;
	}
	void SetViewMask(ParticleSceneObject_t* object, uint64 mask) override
	{
		std::lock_guard<std::mutex> lock(m_ObjectLock);
		// The address is looked up before it is dereferenced, so a mask set on an object no longer
		// in the table is dropped.
		if (m_Objects.count(object))
			object->m_nViewMask = mask;
	}
	uint64 GetViewMask(ParticleSceneObject_t* object) override
	{
		std::lock_guard<std::mutex> lock(m_ObjectLock);
		return m_Objects.count(object) ? object->m_nViewMask : 0;
	}
	void ReleaseParticleObject(ParticleSceneObject_t* object, IParticleCollectionSystem* collections) override
	{
		// Ownership leaves the table under the lock, but the collection is released after the
		// inner scope has ended. std::mutex is not recursive, so a release that called back into
		// this object table while the lock was held would deadlock. A second release of the same
		// object finds no entry and returns early.
		std::unique_ptr<ParticleSceneObject_t> owned;
		{
			std::lock_guard<std::mutex> lock(m_ObjectLock);
			const auto it = m_Objects.find(object);
			if (it == m_Objects.end())
				return;
			owned = std::move(it->second);
			m_Objects.erase(it);
		}
		if (collections)
			collections->ReleaseCollection(owned->m_pCollection);
	}
	int GetParticleObjectCount() override
	{
		std::lock_guard<std::mutex> lock(m_ObjectLock);
		return int(m_Objects.size());
	}

private:
	ToolSceneLight_t* FindLight(void* light)
	{
		// The lookup doubles as the validity test for the setters: a pointer that CreateSceneLight
		// did not hand out, or that has been released, gives null and the setter does nothing.
		const auto it = m_Lights.find(static_cast<ToolSceneLight_t*>(light));
		return it == m_Lights.end() ? nullptr : it->second.get();
	}

	IToolResourceSystem* m_pResources = nullptr;
	ToolResourceHandle_t m_hDefaultTexture = nullptr;
	std::vector<ToolResourceHandle_t> m_CookieTextures;
	std::unordered_map<uint32, int32> m_CookieTokens;
	std::unordered_map<ToolSceneLight_t*, std::unique_ptr<ToolSceneLight_t>> m_Lights;
	std::unordered_map<void*, int32> m_FlagNotices;
	std::unordered_map<int32, LightSimResourceHandle_t> m_Cookies;
	std::mutex m_ObjectLock;
	std::unordered_map<ParticleSceneObject_t*, std::unique_ptr<ParticleSceneObject_t>> m_Objects;
};
} // namespace

// Exported under the light simulation interface; the particle and tool interfaces are reached from
// it through QueryInterface.
EXPOSE_SINGLE_INTERFACE(CSceneSystem, ILightSimSceneSystem, SCENESYSTEM_INTERFACE_VERSION);
DEFINE_MODULE_CREATEINTERFACE()
