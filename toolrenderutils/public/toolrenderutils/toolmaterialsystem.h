// The material system ("ZMaterialSystem2_001") as the tool renderer calls it: pending material loads, a loaded
// material's answers (its mode for a view layer, integer attributes, vertex input signature) and the set-up of a
// material for one draw. An engine service outside the tools, reached through GetMaterialSystem()
// (toolrenderutils/renderservices.h); null when absent. Materials are the counted resource handles of
// keyvalues3/resourcehandle.h.
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <plinth0/platform.h>
#include <plinth0/utlstringtoken.h>
#include <plinth2/rendersystem.h>

class IRenderContext;
class CRenderAttributeBlock;
struct ShaderInputSignatureList_t;

// How a material draws in one layer; the material system's own record, derived from this.
class IMaterialMode
{
protected:
	~IMaterialMode() = default;
};

// The value handed to the draw set-up after the two regions.
constexpr int32 MATERIAL_SETUP_ALL_PASSES = 0x7FFFFFFF;

class IToolMaterialSystem
{
public:
	// Runs one step of the pending material loads; false when nothing was pending (a material that is still not
	// loaded then never will be).
	virtual bool RunPendingLoadStep() = 0;
	virtual bool IsMaterialLoaded(ResourceHandle_t material) = 0;
	// Null: the material does not draw in that layer.
	virtual const IMaterialMode* GetMaterialModeForLayer(ResourceHandle_t material, uint32 layerToken) = 0;
	virtual bool GetMaterialIntAttribute(ResourceHandle_t material, CUtlStringToken name, int32& out) = 0;
	// The inputs the material's shader reads; null when it has no signature.
	virtual const ShaderInputSignatureList_t* GetMaterialInputSignature(ResourceHandle_t material) = 0;
	// Sets the material up for drawing; the caller draws only when this answers true. regionA and regionB may be
	// null.
	virtual bool SetupMaterialForDrawing(const IMaterialMode* mode, const CRenderAttributeBlock* params,
		IRenderContext* context, RenderInputLayoutHandle_t layout, const uint64* regionA, const uint64* regionB,
		int32 passes, int32 flags) = 0;

protected:
	~IToolMaterialSystem() = default;
};
