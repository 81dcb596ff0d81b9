// The material face of the resource system as the editor's meshes use it: a blocking find-or-load of a resource by
// typed name into a counted handle, the fallback resource of a type, the 64-bit value the system keeps per handle and
// the material object of a loaded material (attributes by string token, vertex inputs, sizes). Typed data files
// ("zdata", KeyValues3 text) load through it too; the resource-handle utilities answer their root. Handles are the
// counted records of keyvalues3/resourcehandle.h; the last reference goes to the resource-handle utilities
// ("ResourceHandleUtils001", an IResourceHandleService), which free the resource's data.
//
// The face is reached through QueryInterface of "ResourceSystem013".
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <plinth0/utlstringtoken.h>

#define TOOL_MATERIAL_RESOURCES_INTERFACE_VERSION "ToolMaterialResources001"
#define RESOURCE_HANDLE_UTILS_INTERFACE_VERSION "ResourceHandleUtils001"

class CResourceNameTyped;

// Flags of a resource handle.
enum ResourceHandleFlags_t : uint32
{
	RESOURCE_HANDLE_FLAG_FAILED = 2, // the last load failed: the resource has no data
};

// A loaded material. Its attributes are the members of its "Attributes" and "SystemAttributes" blocks (the first
// block wins when both name one); each getter says whether the material has the attribute.
class IToolMaterial
{
public:
	// A number, a bool or a text holding a whole number.
	virtual bool GetIntAttribute(CUtlStringToken name, int32& out) const = 0;
	// A bool, a number (non-zero is true) or a text "true"/"false"/number.
	virtual bool GetBoolAttribute(CUtlStringToken name, bool& out) const = 0;
	// The attribute as text (numbers in their shortest form); null when absent.
	virtual const char* GetStringAttribute(CUtlStringToken name) const = 0;

	// The vertex inputs the material's shader reads, by input name ("uv", "VertexPaintTintColor", ...).
	virtual int32 GetVertexInputCount() const = 0;
	virtual const char* GetVertexInputName(int32 index) const = 0;

	// The texel size the material maps texture-coordinate set 0 or 1 to; 0 when it declares none.
	virtual int32 GetMappingWidth(bool secondSet) const = 0;
	virtual int32 GetMappingHeight(bool secondSet) const = 0;
	// The size of the material's colour texture; defaultSize when it has none or the texture cannot be read.
	virtual int32 GetTextureWidth(int32 defaultSize) const = 0;
	virtual int32 GetTextureHeight(int32 defaultSize) const = 0;

protected:
	~IToolMaterial() = default;
};

class IToolMaterialResources
{
public:
	// The resource of the name, loaded before the call returns when it was not; one reference is taken for the
	// caller (reason labels the work). Null when the name cannot be a resource or no file of that name exists; a
	// file that exists but cannot be read gives its handle flagged RESOURCE_HANDLE_FLAG_FAILED.
	virtual ResourceHandle_t FindOrBlockingLoad(const CResourceNameTyped& name, const char* reason) = 0;
	// The resource that stands in for a failed one of the type (the error material for "zmat"), always loaded; no
	// reference is taken. Null for a type without one.
	virtual ResourceHandle_t GetFallbackResource(uint64 typeCode) = 0;
	virtual uint32 GetResourceFlags(ResourceHandle_t handle) = 0;
	// The 64-bit value the resource system keeps for the handle (the hash of its name); 0 for null.
	virtual uint64 GetResourceValue(ResourceHandle_t handle) = 0;
	// The material of a loaded "zmat" resource; null for anything else.
	virtual const IToolMaterial* GetMaterial(ResourceHandle_t handle) = 0;
	// Reads the resource's file again (what a change on disk makes the resource system do) and then tells every
	// data-file listener of its name, whatever the new read gave. False when no file of the name exists any more.
	virtual bool ReloadResource(ResourceHandle_t handle) = 0;

protected:
	~IToolMaterialResources() = default;
};
