// The engine services that the light simulation's preparation (materials, skies, cookies) calls, each reduced to
// the calls it makes: the resource system ("ResourceSystem013"), the render device ("RenderDevice003"), the scene
// system ("SceneSystem_002") and the material objects the resource system hands out. Stand-in modules under
// engine/ implement them; the library reaches them through LightSimServices().
#pragma once

#include <bitmap/imageformat.h>
#include <plinth0/appsystem.h>
#include <plinth0/utlstringtoken.h>
#include <plinth2/rendersystem.h>
#include <plinth2/resourcesystem.h>

class IFileSystem;

#define SCENESYSTEM_INTERFACE_VERSION "SceneSystem_002"
#define RESOURCESYSTEM_INTERFACE_VERSION "ResourceSystem013"

// A resource by handle: stable for the name for the life of the resource system; 0 is none.
using LightSimResourceHandle_t = uint64;

// Four-character resource types, packed little-endian.
constexpr uint32 MakeResourceType(const char (&code)[5])
{
	return uint32(uint8(code[0])) | uint32(uint8(code[1])) << 8 | uint32(uint8(code[2])) << 16 |
		uint32(uint8(code[3])) << 24;
}
constexpr uint32 RESOURCE_TYPE_MATERIAL = MakeResourceType("zmat");
constexpr uint32 RESOURCE_TYPE_TEXTURE = MakeResourceType("ztex");

// A texture as a material parameter names it: the texture resource's name, owned by the material.
using MaterialTexture_t = const char*;

// A loaded material: its parameters by name token; each getter says whether the material has the parameter.
class ILightSimMaterial
{
public:
	virtual bool GetIntParam(CUtlStringToken name, int32& out) const = 0;
	virtual bool GetFloatParam(CUtlStringToken name, float& out) const = 0;
	virtual bool GetVectorParam(CUtlStringToken name, float out[3]) const = 0;
	virtual bool GetTextureParam(CUtlStringToken name, MaterialTexture_t& out) const = 0;

protected:
	~ILightSimMaterial() = default;
};

// Resource data of type "zmat": a count of 0 or a null object means there is no material.
struct MaterialResourceData_t
{
	int32 m_nCount = 0;
	const ILightSimMaterial* m_pMaterial = nullptr;
};

// Resource data of type "ztex": what the compiled file's texture header says.
struct TextureResourceData_t
{
	int32 m_nWidth = 0;
	int32 m_nHeight = 0;
	int32 m_nDepth = 1;
	int32 m_nMipCount = 0;
	int32 m_nImages = 1;
	uint16 m_nCompiledFlags = 0; // the CompiledTextureFlags_t of the file
	ImageFormat m_Format = IMAGE_FORMAT_UNKNOWN;
};

class ILightSimResourceSystem : public IResourceSystem
{
public:
	// The handle of a resource name (normalised first); 0 for a name that cannot be a resource.
	virtual LightSimResourceHandle_t FindOrCreateResourceHandle(const char* name) = 0;
	// The resource's data for that type (RESOURCE_TYPE_MATERIAL: MaterialResourceData_t, RESOURCE_TYPE_TEXTURE:
	// TextureResourceData_t), or null. It lives as long as the resource system.
	virtual const void* GetResourceData(LightSimResourceHandle_t handle, uint32 type) = 0;
	// The resource's name ("materials/sky.zmat"); null for an unknown handle.
	virtual const char* GetResourceName(LightSimResourceHandle_t handle) = 0;
	// The handle of the texture a material parameter names.
	virtual LightSimResourceHandle_t GetTextureResourceHandle(MaterialTexture_t texture) = 0;
	// A material loaded by name; callerTag says who asks. Null when it cannot be loaded.
	virtual const ILightSimMaterial* LoadMaterial(const char* name, const char* callerTag) = 0;
};

// Flags of a texture description.
enum RenderTextureFlags_t : uint32
{
	RENDER_TEXTURE_CUBE_MAP = 0x20,
};

struct RenderTextureDesc_t
{
	int16 m_nWidth = 0;
	int16 m_nHeight = 0;
	int16 m_nDepth = 0;
	int16 m_nMipCount = 0;
	ImageFormat m_Format = IMAGE_FORMAT_UNKNOWN;
	uint32 m_nFlags = 0;
};

class ILightSimRenderDevice : public IRenderDevice
{
public:
	// The description of a texture resource (its "ztex" resource data); false when there is none.
	virtual bool DescribeTexture(const TextureResourceData_t* texture, RenderTextureDesc_t& out) = 0;
	// The mean colour of the texture a material parameter names; false when it cannot be read.
	virtual bool GetTextureReflectivity(MaterialTexture_t texture, float out[3]) = 0;
};

class ILightSimSceneSystem : public IAppSystem
{
public:
	// The texture resource of a light cookie id; 0 for none.
	virtual LightSimResourceHandle_t GetLightCookieTexture(int32 cookieId) = 0;
	// Fills the table GetLightCookieTexture answers from; handle 0 removes the id.
	virtual void SetLightCookieTexture(int32 cookieId, LightSimResourceHandle_t handle) = 0;
};

struct LightSimServices_t
{
	ILightSimResourceSystem* m_pResourceSystem = nullptr;
	ILightSimRenderDevice* m_pRenderDevice = nullptr;
	ILightSimSceneSystem* m_pSceneSystem = nullptr;
	IFileSystem* m_pFileSystem = nullptr; // null: g_pFullFileSystem
};

// The services the light-simulation code calls; every call checks for a missing one.
LightSimServices_t& LightSimServices();
// The file system to read with: the one set, else g_pFullFileSystem.
IFileSystem* LightSimFileSystem();
