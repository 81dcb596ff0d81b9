// The faces through which editor parts reach a node without knowing its class: interactive transforms, the node as
// root of its tool attributes, and its share of the world's ray-trace environment.
#pragma once

#include <mathlib/matrix3x4.h>
#include <plinth0/color.h>
#include <plinth0/utlvector.h>
#include <toolattributes/toolattrinterfaces.h>

class CMapInstancePath;
class RayTracingEnvironment;
struct RayTraceMaterialReplacements_t;

// What a transform tool keeps to put nodes back where they were.
class ITransformationBaseline
{
public:
	virtual ~ITransformationBaseline() = default;
};

class ITransformable
{
public:
	virtual void BeginTransform(int32 mode, uint32 flags) = 0;
	virtual void EndTransform() = 0;
	virtual ITransformationBaseline* CreateTransformationBaseline() = 0;
	virtual void RestoreTransformationBaseline(ITransformationBaseline* baseline) = 0;

protected:
	~ITransformable() = default;
};

// A node as the root object of its tool attributes.
class IMapNodeToolAttrRoot : public IToolAttr_Table
{
public:
	virtual void GetToolAttributes(const HToolAttrTableInstance& instance, CUtlVector<IBaseToolAttr*>* out) = 0;
	virtual void GetEmbeddedPropertyKeys(const HToolAttrTableInstance& instance, CUtlString* helpContext,
		CUtlString* helpId) = 0;
	virtual bool ToolAttrRootQueryA() { return false; }
	virtual bool ToolAttrRootQueryB() { return false; }
	virtual const char* ToolAttrRootText() { return ""; }
	virtual bool ToolAttrRootQueryC() { return false; }
	virtual bool ToolAttrRootQueryD() { return false; }
	virtual bool ToolAttrRootQueryE() { return false; }
	virtual void CopyInstance(HToolAttrTableInstance* out, const HToolAttrTableInstance& instance) { *out = instance; }
	virtual IBaseToolAttr* FindRootAttribute(const HToolAttrTableInstance& instance, const char* name) = 0;
	virtual void ToolAttrRootSlot11() {}
	virtual void* GetRootObject() = 0;

protected:
	~IMapNodeToolAttrRoot() = default;
};

// The flags a node's ray-trace owner record carries.
enum : uint32
{
	RAYTRACE_OWNER_HIDDEN = 0x20,
	RAYTRACE_OWNER_MANAGED_WORLD = 0x1000000,
	RAYTRACE_OWNER_TRANSFORM_MODE_1 = 0x2000000,
	RAYTRACE_OWNER_TRANSFORM_MODE_2 = 0x4000000,
};

class IRaytraceEnvironmentOwner
{
public:
	virtual void* GetRaytraceMesh() { return nullptr; }
	virtual bool IsRaytraceOwnerValid() { return true; }
	virtual void GetRaytraceTransform(matrix3x4_t& out) = 0;
	virtual void GetRaytraceInstancePaths(CUtlVector<CMapInstancePath>& out) = 0;
	// Fills the material replacement lists of the instance seen through `path`; nothing replaced by default.
	virtual void BuildRaytraceData(const CMapInstancePath& /*path*/, RayTraceMaterialReplacements_t& /*replacements*/)
	{
	}
	virtual void GetRaytraceColor(Color& out) = 0;
	virtual uint32 GetRaytraceEnvironmentFlags() = 0;
	// The owner's own environment; null while it has no geometry.
	virtual RayTracingEnvironment* GetRaytraceGeometry() { return nullptr; }
	// Whether GetRaytraceTransform places the geometry (tolerance for the test of an identity transform).
	virtual bool UsesRaytraceTransform(float /*tolerance*/) { return true; }

protected:
	~IRaytraceEnvironmentOwner() = default;
};
