// What a smart-prop part is drawn with: its colour (the node's alpha applied), its per-part render parameters, and
// whether it goes into a clutter batch instead of being drawn as a model.
#pragma once

#include <plinth0/color.h>
#include <plinth0/platform.h>

#include <cfloat>

class CSmartPropResourceItem;
class CToolRenderContext;
struct SmartPropBuildSettings_t;
struct SmartPropClutterBatches_t;
struct SmartPropPart_t;
struct ModelDrawParams_t;

// The highlight word of a part below the node's active element path.
constexpr uint32 kSmartPropHighlightWord = 0x1D001CD8u;

struct SmartPropPartRenderParams_t
{
	Color m_Color{255, 255, 255, 255};
	uint32 m_nHighlight = 0;
	const char* m_pMaterialGroup = "";
	int32 m_nLodLevel = -1;
	bool m_bNotSolid = false;
	float m_flFadeMinDistance = FLT_MAX;
	float m_flFadeMaxDistance = FLT_MAX;
	int32 m_nShadows = 0;
	bool m_bEmissive = true;
	float m_flEmissiveBoost = 1.0f;
	const char* m_pSurfacePropertyOverride = "";
};

bool IsSmartPropDetailPart(const SmartPropPart_t& part);
// The part's tint with alpha (node alpha x part alpha) / 255.
Color ComputeSmartPropPartColor(const SmartPropPart_t& part, int32 nodeAlpha);
void FillSmartPropPartRenderParams(const SmartPropPart_t& part, const SmartPropBuildSettings_t& settings,
	SmartPropPartRenderParams_t& out);
// What the part's model instance is drawn with: colour (the bytes red, green, blue, alpha, kept alive by the caller
// for the draw), material group, LOD, fade distances, shadow mode and emissive settings of the part.
void FillSmartPropModelDrawParams(const SmartPropPartRenderParams_t& part, const uint8* colour, ModelDrawParams_t& out);
// Whether the active game configuration asks for detail parts as clutter instances ("SmartPropInstanceRendering").
bool IsSmartPropInstanceRenderingOn();
// With instance rendering on, a detail part goes into its batch at the context's current transform (true);
// otherwise nothing happens (false) and the part is drawn as a model.
bool AddSmartPropPartToClutter(CToolRenderContext* context, bool instanceRendering, const CSmartPropResourceItem* item,
	const SmartPropPart_t& part, Color colour, SmartPropClutterBatches_t& batches);
