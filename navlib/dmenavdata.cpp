// The navigation-settings element, its factory, and the copies between it and the generation parameters.
#include <navlib/dmenavdata.h>

#include <navlib/navgenparams.h>
#include <navlib/navhulls.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <plinth0/logging.h>

// Stores navigation generation settings as named attributes of a data model element and copies
// them to and from CNavGenParams. The per-hull settings are kept as parallel arrays, one per
// NavGenHull_t field, so index i in each of them describes hull i, and m_nAgentNumHulls says how
// many entries count. Construction fills the attributes from the project defaults, Resolve fits
// the arrays to the hull count, and the copy back to the parameters fills gaps by itself, so it
// does not need Resolve to run first.
IMPLEMENT_ELEMENT_FACTORY_LIST(CDmeNavData, CDmeNavData, CDmElement, 0)

CUtlSymbolLarge CDmeNavData::s_TypeSymbol;

CDmeNavData::~CDmeNavData()
{
	// The attributes point into the members; they go first, with undo off so nothing records the removal.
	const bool bUndo = g_pDataModel && g_pDataModel->IsUndoEnabled();
	// Undo is switched on again below only if it was on here, so a destruction that runs while a
	// caller has undo disabled leaves it disabled. A null g_pDataModel counts as undo being off.
	if (bUndo)
		g_pDataModel->SetUndoEnabled(false);
	RemoveAllAttributes();
	if (bUndo)
		g_pDataModel->SetUndoEnabled(true);
}

// An invalid symbol matches, as do this class's own symbol and that of CDmElement, its direct
// base.
bool CDmeNavData::IsA(CUtlSymbolLarge type) const
{
	return !type.IsValid() || type == s_TypeSymbol || type == CDmElement::GetStaticTypeSymbol();
}

// The result counts the steps from this class up to the type: 0 for the class itself, 1 for
// CDmElement or an invalid symbol, -1 for an unrelated type. The validity test in front keeps an
// invalid symbol from giving 0 if s_TypeSymbol is itself still invalid.
int CDmeNavData::GetInheritanceDepth(CUtlSymbolLarge type) const
{
	if (type.IsValid() && type == s_TypeSymbol)
		return 0;
	return !type.IsValid() || type == CDmElement::GetStaticTypeSymbol() ? 1 : -1;
}

void CDmeNavData::OnConstruction()
{
	const CNavGenParams& d = GetProjectDefaultNavGenParams();
	// The strings name the attributes in the data model independently of the member names, so
	// renaming a member is harmless while changing a string makes a different attribute.
	m_bUseProjectDefaults.InitAndSet(this, "settingsUseProjectDefaults", true);
	m_flTileSize.InitAndSet(this, "settingsTileSize", d.m_flTileSize);
	m_flCellSize.InitAndSet(this, "settingsCellSize", d.m_flCellSize);
	m_flCellHeight.InitAndSet(this, "settingsCellHeight", d.m_flCellHeight);
	m_nRegionMinSize.InitAndSet(this, "settingsRegionMinSize", d.m_nRegionMinSize);
	m_nRegionMergeSize.InitAndSet(this, "settingsRegionMergeSize", d.m_nRegionMergeSize);
	m_flDetailSampleDist.InitAndSet(this, "settingsDetailSampleDist", d.m_flDetailSampleDist);
	m_flDetailSampleMaxError.InitAndSet(this, "settingsDetailSampleMaxError", d.m_flDetailSampleMaxError);
	m_nVertsPerPoly.InitAndSet(this, "settingsVertsPerPoly", d.m_nVertsPerPoly);
	m_nEdgeMaxLen.InitAndSet(this, "settingsEdgeMaxLen", d.m_nEdgeMaxLen);
	m_flEdgeMaxError.InitAndSet(this, "settingsEdgeMaxError", d.m_flEdgeMaxError);
	m_flSmallAreaOnEdgeRemovalSize.InitAndSet(this, "settingsSmallAreaOnEdgeRemovalSize",
		d.m_flSmallAreaOnEdgeRemovalSize);
	// Neither of these two strings takes a value from the defaults. The arrays below are also only
	// created at this point; the loop at the end fills them.
	m_AgentHullPreset.Init(this, "settingsAgentHullPreset");
	m_AgentHullsZDataOverride.Init(this, "settingsAgentHullsZDataOverride");
	// The count comes from the same list the loop below walks, so count and array lengths agree
	// from the start.
	m_nAgentNumHulls.InitAndSet(this, "settingsAgentNumHulls", d.m_Hulls.Count());
	m_AgentEnabled.Init(this, "settingsAgentEnabled");
	m_AgentRadius.Init(this, "settingsAgentRadius");
	m_AgentHeight.Init(this, "settingsAgentHeight");
	m_AgentShortHeightEnabled.Init(this, "settingsAgentShortHeightEnabled");
	m_AgentShortHeight.Init(this, "settingsAgentShortHeight");
	m_AgentCrawlEnabled.Init(this, "settingsAgentCrawlEnabled");
	m_AgentCrawlHeight.Init(this, "settingsAgentCrawlHeight");
	m_AgentMaxClimb.Init(this, "settingsAgentMaxClimb");
	m_AgentMaxSlope.Init(this, "settingsAgentMaxSlope");
	m_AgentMaxJumpDownDist.Init(this, "settingsAgentMaxJumpDownDist");
	m_AgentMaxJumpHorizDistBase.Init(this, "settingsAgentMaxJumpHorizDistBase");
	m_AgentMaxJumpUpDist.Init(this, "settingsAgentMaxJumpUpDist");
	m_AgentBorderErosion.Init(this, "settingsAgentBorderErosion");
	// Each pass appends one entry to each array. Skipping an array for one hull would shift its
	// later entries against the others.
	for (const NavGenHull_t& hull : d.m_Hulls)
	{
		m_AgentEnabled.AddToTail(hull.m_bEnabled);
		m_AgentRadius.AddToTail(hull.m_flRadius);
		m_AgentHeight.AddToTail(hull.m_flHeight);
		m_AgentShortHeightEnabled.AddToTail(hull.m_bShortHeightEnabled);
		m_AgentShortHeight.AddToTail(hull.m_flShortHeight);
		m_AgentCrawlEnabled.AddToTail(hull.m_bCrawlEnabled);
		m_AgentCrawlHeight.AddToTail(hull.m_flCrawlHeight);
		m_AgentMaxClimb.AddToTail(hull.m_flMaxClimb);
		m_AgentMaxSlope.AddToTail(hull.m_nMaxSlope);
		m_AgentMaxJumpDownDist.AddToTail(hull.m_flMaxJumpDownDist);
		m_AgentMaxJumpHorizDistBase.AddToTail(hull.m_flMaxJumpHorizDistBase);
		m_AgentMaxJumpUpDist.AddToTail(hull.m_flMaxJumpUpDist);
		m_AgentBorderErosion.AddToTail(hull.m_nBorderErosion);
	}
}

// Limits the stored count to 0..MAX_HULLS, so that -1 gives 0. The attribute itself keeps its
// value, so a count that is too large warns again on each call.
int CDmeNavData::GetUsableHullCount() const
{
	const int n = m_nAgentNumHulls.Get();
	if (n < 0)
		return 0;
	if (n > MAX_HULLS)
	{
		Warning("CDmeNavData '%s': settingsAgentNumHulls %d is above %d; %d hulls are used.\n", GetName(), n,
			MAX_HULLS, MAX_HULLS);
		return MAX_HULLS;
	}
	return n;
}

namespace
{
// Brings the array to n entries while keeping those already there: with 2 entries and n = 4 it
// appends value twice, with 5 entries and n = 3 it drops the last two.
template <class T>
void FitArray(CDmArrayVar<T>& array, int n, const T& value)
{
	while (array.Count() < n)
	{
		// Without this exit a refused append would leave Count() below n and the loop would never
		// end.
		if (array.AddToTail(value) < 0)
			return; // the attribute refuses the change
	}
	array.SetCount(n);
}

// Reads one entry without changing the array, which lets the copy from a const element cope with
// arrays shorter than the hull count.
template <class T>
T EntryOr(const CDmArrayVar<T>& array, int i, const T& fallback)
{
	return array.IsValidIndex(i) ? array[i] : fallback;
}
} // namespace

// Entries below the usable count keep their values and surplus ones are lost. Missing ones are
// taken from the single default hull, whatever their index, and not from the matching hull of the
// project's list as in OnConstruction. A count of 0 empties the arrays.
void CDmeNavData::Resolve()
{
	const int n = GetUsableHullCount();
	const NavGenHull_t& h = GetProjectDefaultNavGenHull();
	FitArray(m_AgentEnabled, n, h.m_bEnabled);
	FitArray(m_AgentRadius, n, h.m_flRadius);
	FitArray(m_AgentHeight, n, h.m_flHeight);
	FitArray(m_AgentShortHeightEnabled, n, h.m_bShortHeightEnabled);
	FitArray(m_AgentShortHeight, n, h.m_flShortHeight);
	FitArray(m_AgentCrawlEnabled, n, h.m_bCrawlEnabled);
	FitArray(m_AgentCrawlHeight, n, h.m_flCrawlHeight);
	FitArray(m_AgentMaxClimb, n, h.m_flMaxClimb);
	FitArray(m_AgentMaxSlope, n, h.m_nMaxSlope);
	FitArray(m_AgentMaxJumpDownDist, n, h.m_flMaxJumpDownDist);
	FitArray(m_AgentMaxJumpHorizDistBase, n, h.m_flMaxJumpHorizDistBase);
	FitArray(m_AgentMaxJumpUpDist, n, h.m_flMaxJumpUpDist);
	FitArray(m_AgentBorderErosion, n, h.m_nBorderErosion);
}

// Overwrites the whole element: the single values are assigned and the arrays rebuilt from
// p.m_Hulls, so nothing of the element's earlier hulls remains.
void CopyNavGenParamsToElement(const CNavGenParams& p, CDmeNavData& e)
{
	e.m_bUseProjectDefaults = p.m_bUseProjectDefaults;
	e.m_flTileSize = p.m_flTileSize;
	e.m_flCellSize = p.m_flCellSize;
	e.m_flCellHeight = p.m_flCellHeight;
	e.m_nRegionMinSize = p.m_nRegionMinSize;
	e.m_nRegionMergeSize = p.m_nRegionMergeSize;
	e.m_flDetailSampleDist = p.m_flDetailSampleDist;
	e.m_flDetailSampleMaxError = p.m_flDetailSampleMaxError;
	e.m_nEdgeMaxLen = p.m_nEdgeMaxLen;
	e.m_flEdgeMaxError = p.m_flEdgeMaxError;
	e.m_nVertsPerPoly = p.m_nVertsPerPoly;
	e.m_flSmallAreaOnEdgeRemovalSize = p.m_flSmallAreaOnEdgeRemovalSize;
	e.m_AgentHullPreset.Set(p.m_sAgentHullPreset.Get());
	e.m_AgentHullsZDataOverride.Set(p.m_sAgentHullsZDataOverride.Get());
	e.m_nAgentNumHulls = p.m_Hulls.Count();
	// The loop below appends, so the arrays must be emptied first; otherwise copying 3 hulls twice
	// would leave 6 entries in each.
	e.m_AgentEnabled.RemoveAll();
	e.m_AgentRadius.RemoveAll();
	e.m_AgentHeight.RemoveAll();
	e.m_AgentShortHeightEnabled.RemoveAll();
	e.m_AgentShortHeight.RemoveAll();
	e.m_AgentCrawlEnabled.RemoveAll();
	e.m_AgentCrawlHeight.RemoveAll();
	e.m_AgentMaxClimb.RemoveAll();
	e.m_AgentMaxSlope.RemoveAll();
	e.m_AgentMaxJumpDownDist.RemoveAll();
	e.m_AgentMaxJumpHorizDistBase.RemoveAll();
	e.m_AgentMaxJumpUpDist.RemoveAll();
	e.m_AgentBorderErosion.RemoveAll();
	for (const NavGenHull_t& hull : p.m_Hulls)
	{
		e.m_AgentEnabled.AddToTail(hull.m_bEnabled);
		e.m_AgentRadius.AddToTail(hull.m_flRadius);
		e.m_AgentHeight.AddToTail(hull.m_flHeight);
		e.m_AgentShortHeightEnabled.AddToTail(hull.m_bShortHeightEnabled);
		e.m_AgentShortHeight.AddToTail(hull.m_flShortHeight);
		e.m_AgentCrawlEnabled.AddToTail(hull.m_bCrawlEnabled);
		e.m_AgentCrawlHeight.AddToTail(hull.m_flCrawlHeight);
		e.m_AgentMaxClimb.AddToTail(hull.m_flMaxClimb);
		e.m_AgentMaxSlope.AddToTail(hull.m_nMaxSlope);
		e.m_AgentMaxJumpDownDist.AddToTail(hull.m_flMaxJumpDownDist);
		e.m_AgentMaxJumpHorizDistBase.AddToTail(hull.m_flMaxJumpHorizDistBase);
		e.m_AgentMaxJumpUpDist.AddToTail(hull.m_flMaxJumpUpDist);
		e.m_AgentBorderErosion.AddToTail(hull.m_nBorderErosion);
	}
}

void CopyNavGenParamsFromElement(const CDmeNavData& e, CNavGenParams& p)
{
	// The element has no attribute for this field, so it is set to a fixed value instead of
	// keeping what p held before.
	p.m_nFurtherFlag = 0;
	p.m_bUseProjectDefaults = e.m_bUseProjectDefaults;
	p.m_flTileSize = e.m_flTileSize;
	p.m_flCellSize = e.m_flCellSize;
	p.m_flCellHeight = e.m_flCellHeight;
	p.m_nRegionMinSize = e.m_nRegionMinSize;
	p.m_nRegionMergeSize = e.m_nRegionMergeSize;
	p.m_flDetailSampleDist = e.m_flDetailSampleDist;
	p.m_flDetailSampleMaxError = e.m_flDetailSampleMaxError;
	p.m_nEdgeMaxLen = e.m_nEdgeMaxLen;
	p.m_flEdgeMaxError = e.m_flEdgeMaxError;
	p.m_nVertsPerPoly = e.m_nVertsPerPoly;
	p.m_flSmallAreaOnEdgeRemovalSize = e.m_flSmallAreaOnEdgeRemovalSize;
	// The arrays may be shorter or longer than this count: longer ones are read only up to n,
	// shorter ones are completed from the default hull in the result, and the element stays
	// unchanged.
	const int n = e.GetUsableHullCount();
	const NavGenHull_t& d = GetProjectDefaultNavGenHull();
	CUtlVector<NavGenHull_t> hulls;
	hulls.SetCount(n);
	for (int i = 0; i < n; ++i)
	{
		NavGenHull_t& hull = hulls[i];
		hull.m_bEnabled = EntryOr(e.m_AgentEnabled, i, d.m_bEnabled);
		hull.m_flRadius = EntryOr(e.m_AgentRadius, i, d.m_flRadius);
		hull.m_flHeight = EntryOr(e.m_AgentHeight, i, d.m_flHeight);
		hull.m_bShortHeightEnabled = EntryOr(e.m_AgentShortHeightEnabled, i, d.m_bShortHeightEnabled);
		hull.m_flShortHeight = EntryOr(e.m_AgentShortHeight, i, d.m_flShortHeight);
		hull.m_bCrawlEnabled = EntryOr(e.m_AgentCrawlEnabled, i, d.m_bCrawlEnabled);
		hull.m_flCrawlHeight = EntryOr(e.m_AgentCrawlHeight, i, d.m_flCrawlHeight);
		hull.m_flMaxClimb = EntryOr(e.m_AgentMaxClimb, i, d.m_flMaxClimb);
		hull.m_nMaxSlope = EntryOr(e.m_AgentMaxSlope, i, d.m_nMaxSlope);
		hull.m_flMaxJumpDownDist = EntryOr(e.m_AgentMaxJumpDownDist, i, d.m_flMaxJumpDownDist);
		hull.m_flMaxJumpHorizDistBase = EntryOr(e.m_AgentMaxJumpHorizDistBase, i, d.m_flMaxJumpHorizDistBase);
		hull.m_flMaxJumpUpDist = EntryOr(e.m_AgentMaxJumpUpDist, i, d.m_flMaxJumpUpDist);
		hull.m_nBorderErosion = EntryOr(e.m_AgentBorderErosion, i, d.m_nBorderErosion);
	}
	p.m_Hulls = hulls;
	// Runs last, once p.m_Hulls holds the element's hulls. The local list is passed as well, so
	// the full set stays readable apart from p.
	SelectHulls(p, e.m_AgentHullPreset.GetString(), CUtlString(e.m_AgentHullsZDataOverride.GetString()), hulls);
}
