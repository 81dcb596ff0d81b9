// The imported probe node: its baked data, the switches its box sets on it, and the visibility rules of its kind.
#include <mapdoclib/bake/calderaudioimportedprobe.h>

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/bake/calderaudiodrawing.h>
#include <mapdoclib/bake/calderaudioimportedprobebox.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <plinth0/strtools_text.h>

IMPLEMENT_ELEMENT_FACTORY_LIST(CCalderAudioImportedProbeNode, CCalderAudioImportedProbeNode, CMapNode, 0)

const CMapClassInfo& CCalderAudioImportedProbeNode::GetClassInfo()
{
	static CMapClassInfo s_Info("CCalderAudioImportedProbeNode", "CMapNode",
		&CreateMapNodeOfType<CCalderAudioImportedProbeNode>);
	return s_Info;
}

static CMapClassRegistration s_CalderAudioImportedProbeRegistration(&CCalderAudioImportedProbeNode::GetClassInfo);

bool CCalderAudioImportedProbeNode::IsKindOfMapClassByName(const char* className) const
{
	return className && Z_stricmp_fast(className, "CCalderAudioImportedProbeNode") == 0;
}

void CCalderAudioImportedProbeNode::OnConstruction()
{
	CMapNode::OnConstruction();
	m_nDisplayedProbeType = CALDERAUDIO_PROBE_REVERB;
	m_bRenderProbeRadius = false;
	m_bRenderClusteredProbesOnly = false;
	m_bIsSource = false;
	m_nProbeType = CALDERAUDIO_PROBE_REVERB;
	m_nProbeIndex = -1;
	m_nClusterIndex = -1;
	m_nMovableReverbIndex = -1;
	m_flProbeRadius = 3.0f;
	m_reverbTimes = CCalderAudioBandValues();
	m_pathingCoeffs = CCalderAudioAmbisonicValues();
	m_pathingCoeffs.m_flOrder0 = 1.0f;
	m_pathingEQ = CCalderAudioBandValues();
	m_flPathingDistanceRatio = 1.0f;
	m_vPathingDirection = Vector(1.0f, 0.0f, 0.0f);
	m_flDisplayRadius = 12.0f;
	SetTransformLocked(true);
}

void CCalderAudioImportedProbeNode::PostLoadFromFile()
{
	CMapNode::PostLoadFromFile();
	SetTransformLocked(true);
}

bool CCalderAudioImportedProbeNode::PassesProbeFilter(uint32 flags) const
{
	if (m_nProbeType != m_nDisplayedProbeType)
		return false;
	if (IsClustered() != m_bRenderClusteredProbesOnly)
		return false;
	return PassesVisibilityFilter(flags);
}

void CCalderAudioImportedProbeNode::SetIsSource(bool isSource)
{
	m_bIsSource = isSource;
	MarkRenderDirty(1);
}

void CCalderAudioImportedProbeNode::SetDisplayedProbeType(int32 type)
{
	m_nDisplayedProbeType = type;
	if (CMapDoc* doc = GetMapDoc())
		doc->AddNodeToNotifyList(this);
	MarkRenderDirty(1);
}

void CCalderAudioImportedProbeNode::SetRenderClusteredProbesOnly(bool clusteredOnly)
{
	m_bRenderClusteredProbesOnly = clusteredOnly;
	if (CMapDoc* doc = GetMapDoc())
		doc->AddNodeToNotifyList(this);
	MarkRenderDirty(1);
}

void CCalderAudioImportedProbeNode::SetRenderProbeRadius(bool render)
{
	m_bRenderProbeRadius = render;
	MarkRenderDirty(1);
}

CCalderAudioImportedProbeBoxNode* CCalderAudioImportedProbeNode::GetParentBox() const
{
	CMapNode* parent = GetParent();
	return parent && parent->IsKindOfMapClass("CCalderAudioImportedProbeBoxNode")
		? static_cast<CCalderAudioImportedProbeBoxNode*>(parent)
		: nullptr;
}

bool CCalderAudioImportedProbeNode::IsSelectedAlone() const
{
	const CMapNode* parent = GetParent();
	return IsSelected() && parent && !parent->IsSelected();
}

void CCalderAudioImportedProbeNode::GetDrawInput(CalderAudioProbeDrawInput_t* out) const
{
	out->m_vCentre = GetOrigin();
	out->m_nProbeType = m_nProbeType;
	out->m_bSelected = IsSelected();
	out->m_bSelectedAlone = IsSelectedAlone();
	out->m_bRenderProbeRadius = m_bRenderProbeRadius;
	out->m_bIsSource = m_bIsSource;
	out->m_flProbeRadius = m_flProbeRadius;
	out->m_flDisplayRadius = m_flDisplayRadius;
	out->m_vPathingDirection = m_vPathingDirection;
	out->m_flOcclusionValue = m_flOcclusionValue;
	out->m_flInOutThreshold = m_flInOutThreshold;
	out->m_flDimensionsInOutValue = m_flDimensionsInOutValue;
	out->m_flDimensionsSizeValue = m_flDimensionsSizeValue;
	out->m_pOutsideDistances = &m_OutsideDistances;
	out->m_pOutsideDirections = &m_OutsideDirections;
	out->m_pInsideDistances = &m_InsideDistances;
	out->m_pInsideDirections = &m_InsideDirections;
}
