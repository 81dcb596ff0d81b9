// The element that stores a level's navigation generation settings in map documents: one attribute per scalar
// setting, the hull preset, the hull data-file override, the hull count and one array per hull field.
#pragma once

#include <datamodel/dmelement.h>
#include <datamodel/dmvar.h>

class CNavGenParams;

class CDmeNavData : public CDmElement
{
public:
	// More hulls than this are not taken from a file.
	static constexpr int MAX_HULLS = 1024;

	CDmeNavData(DmElementHandle_t handle, const char* typeName, const DmElementId_t& id, const char* name,
		DmFileHandle_t file)
		: CDmElement(handle, typeName, id, name, file)
	{
	}
	~CDmeNavData() override;

	static CUtlSymbolLarge GetStaticTypeSymbol() { return s_TypeSymbol; }
	static void SetTypeSymbol(CUtlSymbolLarge symbol) { s_TypeSymbol = symbol; }

	bool IsA(CUtlSymbolLarge type) const override;
	int GetInheritanceDepth(CUtlSymbolLarge type) const override;
	// Fits the thirteen hull arrays to the hull count, new entries taking the project default hull's values.
	void Resolve() override;
	int GetObjectSize() const override { return static_cast<int>(sizeof(CDmeNavData)); }
	void OnConstruction() override;

	// settingsAgentNumHulls as it can be used: a negative count reads 0, one above MAX_HULLS is clamped with a
	// warning naming the element.
	int GetUsableHullCount() const;

	CDmVar<bool> m_bUseProjectDefaults;
	CDmVar<float> m_flTileSize;
	CDmVar<float> m_flCellSize;
	CDmVar<float> m_flCellHeight;
	CDmVar<int> m_nRegionMinSize;
	CDmVar<int> m_nRegionMergeSize;
	CDmVar<float> m_flDetailSampleDist;
	CDmVar<float> m_flDetailSampleMaxError;
	CDmVar<int> m_nEdgeMaxLen;
	CDmVar<float> m_flEdgeMaxError;
	CDmVar<int> m_nVertsPerPoly;
	CDmVar<float> m_flSmallAreaOnEdgeRemovalSize;
	CDmVar<CUtlSymbolLarge> m_AgentHullPreset;
	CDmVar<CUtlSymbolLarge> m_AgentHullsZDataOverride;
	CDmVar<int> m_nAgentNumHulls;
	CDmArrayVar<bool> m_AgentEnabled;
	CDmArrayVar<float> m_AgentRadius;
	CDmArrayVar<float> m_AgentHeight;
	CDmArrayVar<bool> m_AgentShortHeightEnabled;
	CDmArrayVar<float> m_AgentShortHeight;
	CDmArrayVar<bool> m_AgentCrawlEnabled;
	CDmArrayVar<float> m_AgentCrawlHeight;
	CDmArrayVar<float> m_AgentMaxClimb;
	CDmArrayVar<int> m_AgentMaxSlope;
	CDmArrayVar<float> m_AgentMaxJumpDownDist;
	CDmArrayVar<float> m_AgentMaxJumpHorizDistBase;
	CDmArrayVar<float> m_AgentMaxJumpUpDist;
	CDmArrayVar<int> m_AgentBorderErosion;

private:
	static CUtlSymbolLarge s_TypeSymbol;
};

// Before a document is saved: the element takes the parameters (the flow-map fields have no attributes).
void CopyNavGenParamsToElement(const CNavGenParams& params, CDmeNavData& element);
// After a document was loaded: the parameters take the element's values, hull i from entry i of each array (an
// entry an array lacks takes the project default hull's value), then the hull list is chosen from the element's
// preset, override path and these hulls.
void CopyNavGenParamsFromElement(const CDmeNavData& element, CNavGenParams& params);
