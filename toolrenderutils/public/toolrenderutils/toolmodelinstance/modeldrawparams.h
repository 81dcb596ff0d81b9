// What the caller of a tool model instance's Render asks of one draw, and the look of the skeleton overlay. The
// defaults are what attached instances are drawn with.
#pragma once

#include <plinth0/platform.h>

#include <cfloat>

class IModelInstanceRenderContext;

struct ModelDrawParams_t
{
	// Any component other than FLT_MAX tints the scene object.
	float m_vTint[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
	// Given to the scene system when not 0.
	int32 m_nObjectId = 0;
	// Bytes red, green, blue, alpha; null takes the applied group configuration's tint colour.
	const uint8* m_pColor = nullptr;
	// When not empty, the material group of the draw instead of the applied group configuration's.
	const char* m_pMaterialGroup = nullptr;
	// Copied to the scene object's flag bit 0x200 (second word).
	bool m_bFlagged = false;
	// Set: no physics overlay.
	bool m_bNoOverlays = false;
	bool m_bWithBoneAttachedObjects = true;
	// FLT_MAX takes the host's distance.
	float m_flFadeMinDistance = FLT_MAX;
	float m_flFadeMaxDistance = FLT_MAX;
	// Negative takes the host's mode.
	int32 m_nShadowMode = -1;
	// 0 to 7 forced; negative takes the instance's level; anything else is automatic.
	int32 m_nLod = -1;
	bool m_bEmissive = true;
	float m_flEmissiveFactor = 1.0f;
	// Told of every scene object and asked for remaps and tints; null means the instance itself.
	IModelInstanceRenderContext* m_pRenderContextOverride = nullptr;
	// Handed to the physics debug-mesh request.
	const void* m_pPhysicsOverlayInputs[2] = {nullptr, nullptr};

	bool HasTint() const { return m_vTint[0] != FLT_MAX || m_vTint[1] != FLT_MAX || m_vTint[2] != FLT_MAX; }
};

// Colours are packed bytes red, green, blue, alpha from the low byte.
struct ModelSkeletonStyle_t
{
	uint32 m_nLineColor = 0x8000c8c8;
	uint32 m_nPointColor = 0x8000ffff;
	uint32 m_nHighlightColor = 0x800080ff;
	// The name token of the bone drawn in the highlight colour (0: none).
	uint32 m_nHighlightToken = 0;
	float m_flPointSize = 2.0f;
	float m_flLineWidth = 1.5f;
};
