// The imported probe box: the kind of data its probes show, their radius and cluster switches, the source probe, the
// live-audition settings the probes expose, and the load of the selected probe's data through the provider.
#include <mapdoclib/bake/calderaudioimportedprobebox.h>

#include "calderaudioattributes.h"

#include <appframework/interfaces.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/bake/audioprobedataprovider.h>
#include <mapdoclib/bake/calderaudioimportedprobe.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapnodeevents.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <plinth0/strtools_text.h>
#include <toolattributes/concretetoolattrs.h>

IMPLEMENT_ELEMENT_FACTORY_LIST(CCalderAudioImportedProbeBoxNode, CCalderAudioImportedProbeBoxNode, CMapNode, 0)

namespace
{
using Box_t = CCalderAudioImportedProbeBoxNode;
template <typename T>
using BoxAttr_t = CConcreteToolAttrGetSet<T, Box_t>;

bool IsSourceDependent(CalderAudioImportedProbeType_t type)
{
	// Only these types hold values measured against a chosen source probe. The test decides both
	// whether the source index can be edited and whether SetProbeIndexSource does anything.
	return type == CALDERAUDIO_PROBE_PATHING || type == CALDERAUDIO_PROBE_OCCLUSION;
}

bool IsSoundSystemConnected()
{
	// The lookup gives the address of a pointer, so two things are tested: that the global exists
	// and that it has been filled in.
	void** global = FindInterfaceGlobal("SoundSystem001");
	return global && *global;
}
} // namespace

void AddCalderAudioProbeTypeChoices(CBaseToolAttr* attribute)
{
	attribute->AddChoice("Reverb Probe", CALDERAUDIO_PROBE_REVERB, "");
	attribute->AddChoice("Pathing Probe", CALDERAUDIO_PROBE_PATHING, "");
	attribute->AddChoice("Occlusion Probe", CALDERAUDIO_PROBE_OCCLUSION, "");
	attribute->AddChoice("Dimensions Probe", CALDERAUDIO_PROBE_DIMENSIONS, "");
	attribute->AddChoice("Materials Probe", CALDERAUDIO_PROBE_MATERIALS, "");
}

// Identity ------------------------------------------------------------------------------------------------------------

const CMapClassInfo& CCalderAudioImportedProbeBoxNode::GetClassInfo()
{
	static CMapClassInfo s_Info("CCalderAudioImportedProbeBoxNode", "CMapNode", &CreateMapNodeOfType<Box_t>);
	return s_Info;
}

static CMapClassRegistration s_CalderAudioBoxRegistration(&CCalderAudioImportedProbeBoxNode::GetClassInfo);

bool CCalderAudioImportedProbeBoxNode::IsKindOfMapClassByName(const char* className) const
{
	return className && Z_stricmp_fast(className, "CCalderAudioImportedProbeBoxNode") == 0;
}

// Node operations -----------------------------------------------------------------------------------------------------

void CCalderAudioImportedProbeBoxNode::OnConstruction()
{
	CMapNode::OnConstruction();
	m_nSelectedProbeType = CALDERAUDIO_PROBE_REVERB;
	// Starts dirty so that the first frame update looks for a selected probe.
	m_bDirty = true;
	m_nProbeIndexSource = 0;
	// Stays null until a provider is assigned, so each use in the box tests it first.
	m_pProvider = nullptr;
	m_bRenderProbeRadius = false;
	m_bRenderClusteredProbesOnly = false;
	m_bLiveAudition = false;
	m_flReverbScale = 1.0f;
	SetTransformLocked(true);
}

void CCalderAudioImportedProbeBoxNode::PostLoadFromFile()
{
	CMapNode::PostLoadFromFile();
	SetTransformLocked(true);
}

void CCalderAudioImportedProbeBoxNode::OnDestruction()
{
	// Playback is stopped before the settings are reset and the base class takes the node down.
	// The box does not delete the provider.
	if (m_pProvider)
		m_pProvider->Stop();
	m_nProbeIndexSource = 0;
	m_bDirty = true;
	m_bLiveAudition = false;
	m_flReverbScale = 1.0f;
	CMapNode::OnDestruction();
}

void CCalderAudioImportedProbeBoxNode::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	GetAttributeTable_CMapNode(out);
	GetAttributeTable_CCalderAudioImportedProbeBoxNode(out);
}

void CCalderAudioImportedProbeBoxNode::GetAttributeTable_CCalderAudioImportedProbeBoxNode(
	CUtlVector<IBaseToolAttr*>* out)
{
	// The callbacks go through the box's own setters, not its fields, so an edit also reaches the
	// child probes and marks what has to be redrawn.
	static BoxAttr_t<CalderAudioImportedProbeType_t> s_SelectedProbeType(
		"m_nSelectedProbeType", [](Box_t* box) { return box->GetSelectedProbeType(); },
		[](Box_t* box, CalderAudioImportedProbeType_t type) { box->SetSelectedProbeType(type); });
	static BoxAttr_t<bool> s_RenderProbeRadius(
		"m_bRenderProbeRadius", [](Box_t* box) { return box->GetRenderProbeRadius(); },
		[](Box_t* box, bool render) { box->SetRenderProbeRadius(render); });
	static BoxAttr_t<bool> s_RenderClusteredProbesOnly(
		"m_bRenderClusteredProbesOnly", [](Box_t* box) { return box->GetRenderClusteredProbesOnly(); },
		[](Box_t* box, bool clusteredOnly) { box->SetRenderClusteredProbesOnly(clusteredOnly); });
	static BoxAttr_t<int32> s_ProbeIndexSource(
		"m_nProbeIndexSource", [](Box_t* box) { return box->GetProbeIndexSource(); },
		[](Box_t* box, int32 index) { box->SetProbeIndexSource(index); });
	static const bool s_bSetUp = [] {
		s_SelectedProbeType.m_DisplayName = "Probe Type";
		s_SelectedProbeType.m_Description = "Type of probes to filter for visualization.";
		s_SelectedProbeType.m_bIgnoreDefault = true;
		AddCalderAudioProbeTypeChoices(&s_SelectedProbeType);

		s_RenderProbeRadius.m_DisplayName = "Render Probe Radius";
		s_RenderProbeRadius.m_Description = "Flag to choose whether to render influence radius of the probe.";

		s_RenderClusteredProbesOnly.m_DisplayName = "Show Clustered Probes Only";
		s_RenderClusteredProbesOnly.m_Description = "Flag to choose whether to render the clustered probes.";
		// Asks the provider each time, so the switch is read-only with no provider, with any
		// selected type but reverb, or when nothing is clustered.
		s_RenderClusteredProbesOnly.m_pfnIsWritable = [](Box_t* box) { return box->HasClusteredData(); };

		s_ProbeIndexSource.m_DisplayName = "Source Probe Index";
		s_ProbeIndexSource.m_Description = "Index for source probe when visualizing source dependent data. Editing "
										   "disabled for listener-centric data like baked reverb.";
		s_ProbeIndexSource.m_bIgnoreDefault = true;
		// Matches the early return in SetProbeIndexSource, so the field is locked exactly when a
		// new index would be ignored.
		s_ProbeIndexSource.m_pfnIsWritable = [](Box_t* box) {
			return IsSourceDependent(box->GetSelectedProbeType());
		};
		return true;
	}();
	(void)s_bSetUp;
	IBaseToolAttr* const all[] = {&s_SelectedProbeType, &s_RenderProbeRadius, &s_RenderClusteredProbesOnly,
		&s_ProbeIndexSource};
	for (IBaseToolAttr* attribute : all)
		out->AddToTail(attribute);
}

void CCalderAudioImportedProbeBoxNode::RegisterRenderables(CMapDoc* doc)
{
	CMapNode::RegisterRenderables(doc);
	// The frame update is what calls UpdateSelectedProbe. Without this registration, marking the
	// box dirty would load nothing.
	if (doc)
		doc->RegisterFrameUpdateNode(this);
}

int32 CCalderAudioImportedProbeBoxNode::FrameUpdateNode()
{
	// Setters only raise the dirty flag and the load waits for this call, so several changes
	// within one frame cost one load.
	UpdateSelectedProbe();
	return 0;
}

void CCalderAudioImportedProbeBoxNode::OnSelectionStateChanged(int32 /*state*/)
{
	m_bDirty = true;
	MarkRenderDirty(1);
	// The probes are redrawn too, because their colour and radius depend on whether their parent
	// is selected.
	MarkRenderDirtyInSubtree("CCalderAudioImportedProbeNode");
}

void CCalderAudioImportedProbeBoxNode::CollectProbes(CUtlVector<CCalderAudioImportedProbeNode*>* out) const
{
	// Looks at direct children only, so a probe nested deeper is not found. Results are appended
	// and the list is not cleared first.
	for (int i = 0; i < GetChildCount(); ++i)
	{
		CMapNode* child = GetChild(i);
		if (child && child->IsKindOfMapClass("CCalderAudioImportedProbeNode"))
			out->AddToTail(static_cast<CCalderAudioImportedProbeNode*>(child));
	}
}

void CCalderAudioImportedProbeBoxNode::NotifyAttributeListChanged(CMapNode* node)
{
	if (!node)
		return;
	// The event points at this local array, so its contents hold only while DispatchNodeEvent
	// runs. A handler that wants the nodes later has to copy them.
	CMapNode* const nodes[] = {node};
	EventMapNodeAttributeListChanged_t event;
	event.m_pNodes = nodes;
	event.m_nCount = 1;
	node->DispatchNodeEvent(event);
}

// Settings ------------------------------------------------------------------------------------------------------------

bool CCalderAudioImportedProbeBoxNode::HasClusteredData() const
{
	if (m_nSelectedProbeType != CALDERAUDIO_PROBE_REVERB || !m_pProvider)
		return false;
	// Asks about the data as a whole first, then entry by entry. With two entries the queries are
	// {-1, false}, {0, true} and {1, true}, and the first yes ends the search.
	if (m_pProvider->HasClusteredData(CalderAudioClusterQuery_t{-1, false}))
		return true;
	const int32 count = m_pProvider->GetEntryCount();
	for (int32 i = 0; i < count; ++i)
	{
		if (m_pProvider->HasClusteredData(CalderAudioClusterQuery_t{i, true}))
			return true;
	}
	return false;
}

void CCalderAudioImportedProbeBoxNode::SetSelectedProbeType(CalderAudioImportedProbeType_t type)
{
	m_bDirty = true;
	// The type has to be stored before SetProbeIndexSource is called below, as that method decides
	// by it whether to do anything.
	m_nSelectedProbeType = type;
	CUtlVector<CCalderAudioImportedProbeNode*> probes;
	CollectProbes(&probes);
	for (CCalderAudioImportedProbeNode* probe : probes)
		probe->SetDisplayedProbeType(type);
	// Passes the unchanged index again on purpose: for pathing and occlusion this renews the
	// source flags, and for occlusion it also loads the values. For the other types it returns at
	// once.
	SetProbeIndexSource(m_nProbeIndexSource);
	MarkRenderDirty(1);
	// Which of the box's attributes can be edited depends on the type, so the list has to be
	// refreshed.
	NotifyAttributeListChanged(this);
}

void CCalderAudioImportedProbeBoxNode::SetRenderProbeRadius(bool render)
{
	m_bRenderProbeRadius = render;
	CUtlVector<CCalderAudioImportedProbeNode*> probes;
	CollectProbes(&probes);
	// Each probe draws from its own copy of the switch, so the box's value has to be handed down.
	// No data depends on it, so the box is not marked dirty for a load.
	for (CCalderAudioImportedProbeNode* probe : probes)
		probe->SetRenderProbeRadius(render);
	MarkRenderDirty(1);
}

void CCalderAudioImportedProbeBoxNode::SetRenderClusteredProbesOnly(bool clusteredOnly)
{
	m_bRenderClusteredProbesOnly = clusteredOnly;
	// The box has already stored the new value at this point. Without clustered data it is not
	// handed down and the probes keep the setting they had.
	if (!HasClusteredData())
		return;
	CUtlVector<CCalderAudioImportedProbeNode*> probes;
	CollectProbes(&probes);
	for (CCalderAudioImportedProbeNode* probe : probes)
		probe->SetRenderClusteredProbesOnly(clusteredOnly);
	MarkRenderDirty(1);
}

void CCalderAudioImportedProbeBoxNode::SetProbeIndexSource(int32 probeIndex)
{
	if (!IsSourceDependent(m_nSelectedProbeType))
		return;
	m_nProbeIndexSource = probeIndex;
	CUtlVector<CCalderAudioImportedProbeNode*> probes;
	CollectProbes(&probes);
	// Every occlusion probe is coloured by its value against the source, so a new source means
	// loading them all. For pathing, data is loaded only for the selected probe, in
	// UpdateSelectedProbe.
	if (m_nSelectedProbeType == CALDERAUDIO_PROBE_OCCLUSION && m_pProvider)
	{
		for (CCalderAudioImportedProbeNode* probe : probes)
		{
			if (probe->m_nProbeType == CALDERAUDIO_PROBE_OCCLUSION)
				m_pProvider->LoadProbe(probe, this, CalderAudioProbeRequest_t{probe->m_nProbeIndex, probeIndex, -1, -1});
		}
	}
	// Runs over all child probes whatever their type, so the old source loses its flag in the same
	// pass. With index 5, each probe numbered 5 becomes the source and the rest do not.
	for (CCalderAudioImportedProbeNode* probe : probes)
		probe->SetIsSource(probe->m_nProbeIndex == probeIndex);
	MarkRenderDirty(1);
}

void CCalderAudioImportedProbeBoxNode::SetLiveAudition(bool live)
{
	m_bLiveAudition = live;
	if (!live)
	{
		// The scale goes back to 1 so that the next live audition starts without the old setting.
		m_flReverbScale = 1.0f;
		m_bDirty = true;
		MarkRenderDirty(1);
	}
	m_bDirty = true;
	// The provider is told to stop only when live audition is switched off and a sound system is
	// present.
	if (!live && IsSoundSystemConnected() && m_pProvider)
		m_pProvider->Stop();
}

void CCalderAudioImportedProbeBoxNode::SetReverbScale(float scale)
{
	m_flReverbScale = scale;
	// Leads to a new load of the selected probe at the next frame update, which is how a changed
	// scale reaches the provider: LoadProbe is given this box.
	m_bDirty = true;
	MarkRenderDirty(1);
}

void CCalderAudioImportedProbeBoxNode::UpdateSelectedProbe()
{
	if (!m_bDirty)
		return;
	// Cleared before the tests below, so a pass that ends early is not repeated on the next frame.
	// It takes another change of selection or setting to mark the box again.
	m_bDirty = false;
	if (IsSelected() || !m_pProvider)
		return;
	CUtlVector<CCalderAudioImportedProbeNode*> probes;
	CollectProbes(&probes);
	for (CCalderAudioImportedProbeNode* probe : probes)
	{
		if (!probe->IsSelected())
			continue;
		// The request holds the probe, the source, the cluster and the movable reverb, with -1
		// where a slot does not apply. Reverb fills the last two and pathing fills the source.
		// Occlusion is loaded in SetProbeIndexSource, and the remaining types load nothing here.
		if (m_nSelectedProbeType == CALDERAUDIO_PROBE_REVERB)
			m_pProvider->LoadProbe(probe, this,
				CalderAudioProbeRequest_t{probe->m_nProbeIndex, -1, probe->m_nClusterIndex, probe->m_nMovableReverbIndex});
		else if (m_nSelectedProbeType == CALDERAUDIO_PROBE_PATHING)
			m_pProvider->LoadProbe(probe, this, CalderAudioProbeRequest_t{probe->m_nProbeIndex, m_nProbeIndexSource, -1, -1});
		probe->MarkRenderDirty(1);
		// The probe's attributes show the data just loaded, so they are refreshed along with its
		// drawing.
		NotifyAttributeListChanged(probe);
		// Only the first selected probe in child order is loaded, even when several are selected.
		break;
	}
	MarkRenderDirty(1);
}
