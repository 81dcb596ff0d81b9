#include "terraintestsupport.h"

#include <datamodel/dmelementfactory.h>
#include <plinth0/plat_module.h>
#include <plinth2/rendersystem.h>
#include <toolattributes/concretetoolattrs.h>

#include <cstring>

IRenderDevice* TerrainEmptyRenderDevice()
{
	// The static runs the lambda once, so a failed load is remembered too: later calls return the
	// same null without trying again.
	static IRenderDevice* s_pDevice = [] {
		auto* mgr = static_cast<IRenderDeviceMgr*>(
			Plat_LoadModuleInterface("rendersystemempty", RENDER_DEVICE_MGR_INTERFACE_VERSION));
		CreateInterfaceFn factory = mgr ? mgr->CreateDevice(0, 0, 0) : nullptr;
		return factory ? static_cast<IRenderDevice*>(factory(RENDER_DEVICE_INTERFACE_VERSION, nullptr)) : nullptr;
	}();
	return s_pDevice;
}

IMPLEMENT_ELEMENT_FACTORY_LIST(CTerrainTestLayer, CTerrainTestLayer, CMapTerrainElement, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CTerrainTestFeature, CTerrainTestFeature, CMapTerrainFeature, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CTerrainRecordingLayer, CTerrainRecordingLayer, CMapTerrainLayer, 0)

const CMapClassInfo& CTerrainRecordingLayer::GetClassInfo()
{
	static CMapClassInfo s_Info("CTerrainRecordingLayer", "CMapTerrainLayer", &CreateMapNodeOfType<CTerrainRecordingLayer>);
	return s_Info;
}

void CTerrainRecordingLayer::GetSampleValues(const int* sampleIndices, int count, float* out, int outCount)
{
	// Every index asked for is recorded, even those that do not fit in out. With count 5 and
	// outCount 3, five indices are recorded and three values written.
	for (int k = 0; k < count; ++k)
		m_Asked.push_back(sampleIndices[k]);
	for (int k = 0; k < count && k < outCount; ++k)
		out[k] = 1.0f;
}

const CMapClassInfo& CTerrainTestLayer::GetClassInfo()
{
	static CMapClassInfo s_Info("CTerrainTestLayer", "CMapTerrainElement", &CreateMapNodeOfType<CTerrainTestLayer>);
	// The comma expression makes the static's initialiser set the display name once, on the first
	// call.
	static const bool s_bNamed = (s_Info.SetDisplayName("Test Layer"), true);
	(void)s_bNamed;
	return s_Info;
}

bool CTerrainTestLayer::IsMapClass(const char* name) const
{
	return MapClassNameEquals(name, "CTerrainTestLayer") || (m_pAlsoMapClass && MapClassNameEquals(name, m_pAlsoMapClass));
}

bool CTerrainTestLayer::IsKindOfMapClass(const char* name) const
{
	// The C++ class does not derive from CMapTerrainLayer although this claims the kind, so the
	// answer does not justify a static_cast to that type; GetLayer returns null.
	return IsMapClass(name) || MapClassNameEquals(name, "CMapTerrainLayer") || CMapTerrainElement::IsKindOfMapClass(name);
}

void CTerrainTestLayer::GetInputs(CUtlVector<CTerrainInput*>* out)
{
	for (CTerrainInput& input : m_TestInputs)
		out->AddToTail(&input);
}

CTerrainInput& CTerrainTestLayer::AddInput(const char* name)
{
	// Adding an input can move the vector's storage, so references and GetInputs pointers obtained
	// earlier hold only until the next call.
	CTerrainInput& input = m_TestInputs[m_TestInputs.AddToTail()];
	input.Init(this, name);
	return input;
}

namespace
{
class CTerrainTestJob final : public ITerrainElementUpdateJob
{
public:
	// The alive count spans construction to destruction, so 0 after a pass means that every job
	// made was deleted. The layer keeps no pointer to its jobs.
	CTerrainTestJob(int* runs, int* alive) : m_pRuns(runs), m_pAlive(alive) { ++*m_pAlive; }
	~CTerrainTestJob() override { --*m_pAlive; }
	void Execute() override { ++*m_pRuns; }

private:
	int* m_pRuns;
	int* m_pAlive;
};
} // namespace

void CTerrainTestLayer::CreateUpdateJobs(const CUtlVector<TerrainUpdateRecord*>*, CUtlVector<ITerrainElementUpdateJob*>* out)
{
	// A job dereferences both counters unchecked, so without them none is made, whatever
	// m_nJobsToMake says.
	if (!m_pJobsRun || !m_pJobsAlive)
		return;
	for (int i = 0; i < m_nJobsToMake; ++i)
		out->AddToTail(new CTerrainTestJob(m_pJobsRun, m_pJobsAlive));
}

void CTerrainTestLayer::PerformUpdate(const CUtlVector<ITerrainElementUpdateJob*>* jobs,
	const CUtlVector<TerrainUpdateRecord*>* sources, CUtlVector<TerrainRegion_t>* outRegions)
{
	// The counter is shared and RunFrame does not reset it: a lone layer whose 3 jobs run before
	// each update sees 3, then 6.
	m_nJobsRunAtUpdate = m_pJobsRun ? *m_pJobsRun : 0;
	m_nJobsHandedBack = jobs ? jobs->Count() : 0;
	m_nSourceRecordsSeen = sources ? sources->Count() : 0;
	if (m_pJournal)
		m_pJournal->m_Updates.push_back(GetName());
	outRegions->AddVectorToTail(m_RegionsToReport);
}

bool CTerrainTestLayer::DisplacePositions(Vec3D<float>* positions, int count)
{
	for (int i = 0; i < count; ++i)
		positions[i].z += m_flLift;
	return true;
}

const CMapClassInfo& CTerrainTestFeature::GetClassInfo()
{
	static CMapClassInfo s_Info("CTerrainTestFeature", "CMapTerrainFeature", &CreateMapNodeOfType<CTerrainTestFeature>);
	static const bool s_bNamed = (s_Info.SetDisplayName("Test Feature"), true);
	(void)s_bNamed;
	return s_Info;
}

bool CTerrainTestFeature::IsMapClass(const char* name) const
{
	return MapClassNameEquals(name, "CTerrainTestFeature") || (m_bGround && MapClassNameEquals(name, "CMapTerrainGround"));
}

bool CTerrainTestFeature::IsKindOfMapClass(const char* name) const
{
	return IsMapClass(name) || CMapTerrainFeature::IsKindOfMapClass(name);
}

void CTerrainTestFeature::OnConstruction()
{
	CMapTerrainFeature::OnConstruction();
	m_Input.Init(this, "heightInput");
}

void CTerrainTestFeature::MakeGround()
{
	m_bGround = true;
	m_Input.Init(this, "displacementInput");
}

void CTerrainTestFeature::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	CMapTerrainElement::GetAttributeTable(out);
	GetAttributeTable_CTerrainTestFeature(out);
}

void CTerrainTestFeature::GetAttributeTable_CTerrainTestFeature(CUtlVector<IBaseToolAttr*>* out)
{
	// The table receives a pointer, so the attribute must outlive the call. One object serves
	// every feature because the accessors take the feature as argument.
	static CConcreteToolAttrGetForModify<CTerrainInput, CTerrainTestFeature> s_Input(
		"heightInput", [](CTerrainTestFeature* f) -> const CTerrainInput& { return f->m_Input; },
		[](CTerrainTestFeature* f) -> CTerrainInput& { return f->m_Input; });
	out->AddToTail(&s_Input);
}

void CTerrainTestFeature::PerformUpdate(const CUtlVector<ITerrainElementUpdateJob*>*,
	const CUtlVector<TerrainUpdateRecord*>*, CUtlVector<TerrainRegion_t>* outRegions)
{
	if (m_pJournal)
		m_pJournal->m_Updates.push_back(GetName());
	outRegions->AddVectorToTail(m_RegionsToReport);
}

void CTerrainTestFeature::CopyFrom(CMapNode* other, int32 flags)
{
	CMapTerrainFeature::CopyFrom(other, flags);
	// The kind check guards the cast. Ground state, journal and regions are not copied here.
	if (other && other->IsKindOfMapClass("CTerrainTestFeature"))
		m_Input = static_cast<CTerrainTestFeature*>(other)->m_Input;
}
