// The scene system: light cookie ids to texture resources, from a table that whoever builds the scene fills, and
// the scene objects that draw particle collections.
#include <particles/iparticlescenesystem.h>
#include <texturelib/lightsimservices.h>

#include <plinth0/interface.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

struct ParticleSceneObject_t
{
	IParticleCollection* m_pCollection;
	void* m_pParent;
	uint64 m_nViewMask;
};

namespace
{
class CSceneSystem final : public CBaseAppSystem<ILightSimSceneSystem>, public IParticleSceneSystem
{
public:
	int GetLevel() override { return 2; }

	void* QueryInterface(const char* interfaceName) override
	{
		if (interfaceName && !strcmp(interfaceName, PARTICLE_SCENE_SYSTEM_INTERFACE_VERSION))
			return static_cast<IParticleSceneSystem*>(this);
		return nullptr;
	}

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
	std::unordered_map<int32, LightSimResourceHandle_t> m_Cookies;
	std::mutex m_ObjectLock;
	std::unordered_map<ParticleSceneObject_t*, std::unique_ptr<ParticleSceneObject_t>> m_Objects;
};
} // namespace

EXPOSE_SINGLE_INTERFACE(CSceneSystem, ILightSimSceneSystem, SCENESYSTEM_INTERFACE_VERSION);
DEFINE_MODULE_CREATEINTERFACE()
