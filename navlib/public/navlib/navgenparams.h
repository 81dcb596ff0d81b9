// The settings a navigation mesh is generated with: voxel and region settings and one record per agent hull.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CNavFileReader;

struct NavGenHull_t
{
	bool m_bEnabled = true;
	float m_flRadius = 15.0f;
	int32 m_nBorderErosion = -1;
	float m_flHeight = 71.0f;
	bool m_bShortHeightEnabled = false;
	float m_flShortHeight = 35.5f;
	bool m_bCrawlEnabled = false;
	float m_flCrawlHeight = 17.5f;
	float m_flMaxClimb = 17.5f;
	int32 m_nMaxSlope = 50;
	float m_flMaxJumpDownDist = 240.0f;
	float m_flMaxJumpHorizDistBase = 64.0f;
	float m_flMaxJumpUpDist = 0.0f;
	bool m_bFlowMapGenerationEnabled = false;
	float m_flFlowMapNodeMaxRadius = 0.0f;
};

class CNavGenParams
{
public:
	bool m_bUseProjectDefaults = true;
	float m_flTileSize = 128.0f;
	float m_flCellSize = 2.0f;
	float m_flCellHeight = 2.0f;
	int32 m_nRegionMinSize = 8;
	int32 m_nRegionMergeSize = 20;
	float m_flDetailSampleDist = 120.0f;
	float m_flDetailSampleMaxError = 2.0f;
	int32 m_nEdgeMaxLen = 1200;
	float m_flEdgeMaxError = 51.0f;
	int32 m_nVertsPerPoly = 4;
	float m_flSmallAreaOnEdgeRemovalSize = -1.0f;
	CUtlString m_sAgentHullPreset;
	CUtlString m_sAgentHullsZDataOverride;
	CUtlVector<NavGenHull_t> m_Hulls;
	uint8 m_nFurtherFlag = 0;  // cleared when the parameters come from the element
	uint8 m_nTrailingFlag = 0; // stored from block version 10 on, compared with the project defaults

	// The eleven numeric generation values (tile size to small-area removal size) equal, floats exactly.
	bool ScalarsEqual(const CNavGenParams& other) const;
	void CopyScalarsFrom(const CNavGenParams& other);

	// The generation-parameter block of a navigation file (layout by the block's own version). Fields the block
	// lacks keep the project defaults. False when the block is corrupt or ends early.
	bool LoadFromFile(CNavFileReader& reader, int fileVersion);
	// The parameters a mesh of a file older than version 25 was built with.
	void SetOldFileDefaults();
	// True when the parameters equal the project defaults in every compared value (see the source).
	bool MatchesProjectDefaults() const;
};

// The process-wide project defaults (one default hull); set before the first mesh exists and never changed.
const CNavGenParams& GetProjectDefaultNavGenParams();
const NavGenHull_t& GetProjectDefaultNavGenHull();

// Makes the hull list count copies of one hull.
void SetUniformHulls(CNavGenParams& params, int count, const NavGenHull_t& hull);
// The parameters a generation uses: without a preset, the project defaults (when asked for) or the parameters;
// with a preset, the parameters with the project defaults' numeric values and use-project-defaults off.
CNavGenParams GetEffectiveParams(const CNavGenParams& params);

extern const char* const kNavGenParamsDifferMessage;
