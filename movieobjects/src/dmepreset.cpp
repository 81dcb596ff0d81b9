// Presets, preset groups, procedural preset settings and animation sets with their control index.
#include <movieobjects/dmeanimationset.h>
#include <movieobjects/dmecontrolgroup.h>
#include <movieobjects/dmepreset.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>

#include <cctype>
#include <string>
#include <unordered_map>

// Declares the attributes of the preset classes and of animation sets, and keeps for each
// animation set a map from control name to control handle, so that FindControl needs no walk over
// the controls. The map follows the "controls" array through the added and removed callbacks, and
// Resolve rebuilds it from the array. It is created in OnConstruction, emptied in OnDestruction
// and freed by the destructor, and the methods that use it tolerate its absence.
IMPLEMENT_DME_CLASS(DmePreset, CDmePreset, CDmElement)
IMPLEMENT_DME_CLASS(DmePresetGroup, CDmePresetGroup, CDmElement)
IMPLEMENT_DME_CLASS(DmePresetGroupInfo, CDmePresetGroupInfo, CDmElement)
IMPLEMENT_DME_CLASS(DmeProceduralPresetSettings, CDmeProceduralPresetSettings, CDmElement)
IMPLEMENT_DME_CLASS(DmeAnimationSet, CDmeAnimationSet, CDmElement)

void CDmePreset::OnConstruction()
{
	m_ControlValues.Init(this, "controlValues");
}

void CDmePresetGroup::OnConstruction()
{
	m_Presets.Init(this, "presets");
	m_bVisible.InitAndSet(this, "visible", true);
	m_bReadOnly.Init(this, "readonly");
}

void CDmePresetGroupInfo::OnConstruction()
{
	m_FilenameBase.Init(this, "filenameBase");
	m_PresetGroups.Init(this, "presetGroups");
}

void CDmeProceduralPresetSettings::OnConstruction()
{
	m_flJitterScale.InitAndSet(this, "jitterscale", 1.0f);
	m_flSmoothScale.InitAndSet(this, "smoothscale", 1.0f);
	m_flJitterScaleVector.InitAndSet(this, "jitterscale_vector", 2.5f);
	m_flSmoothScaleVector.InitAndSet(this, "smoothscale_vector", 2.5f);
	m_nJitterIterations.InitAndSet(this, "jitteriterations", 5);
	m_nSmoothIterations.InitAndSet(this, "smoothiterations", 5);
	// One twelfth of a second, rounded to the nearest tick.
	m_StaggerInterval.InitAndSet(this, "staggerinterval", DmeTime_t::FromSeconds(1.0f / 12.0f));
}

// --- Animation set ------------------------------------------------------------------------------------------------

// Names compare without regard to letter case: the key is the lower-cased copy of the name.
struct CDmeAnimationSet::ControlIndex_t
{
	std::unordered_map<std::string, DmElementHandle_t> m_ByName;

	static std::string Key(const char* name)
	{
		// A null name gets the same key as an empty one.
		std::string key(name ? name : "");
		// The cast to unsigned char is needed because std::tolower is undefined for negative
		// values, which a plain char can hold for non-ASCII text.
		for (char& c : key)
			c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
		return key;
	}
};

CDmeAnimationSet::~CDmeAnimationSet()
{
	delete m_pControlIndex;
}

void CDmeAnimationSet::OnConstruction()
{
	// The index is made before "controls" is bound, so the array callbacks find it ready. An index
	// that already exists is kept.
	if (!m_pControlIndex)
		m_pControlIndex = new ControlIndex_t;
	m_Controls.Init(this, "controls", FATTRIB_HAS_CALLBACK);
	m_PresetGroups.Init(this, "presetGroups");
	m_PhonemeMap.Init(this, "phonememap");
	if (CDmAttribute* pPhonemes = m_PhonemeMap.GetAttribute())
		pPhonemes->SetElementTypeSymbol(g_pDataModel->GetSymbol("DmePhonemeMapping"));
	m_Operators.Init(this, "operators");
	if (CDmAttribute* pOperators = m_Operators.GetAttribute())
		pOperators->SetElementTypeSymbol(g_pDataModel->GetSymbol("DmeOperator"));
	m_RootControlGroup.Init(this, "rootControlGroup", FATTRIB_MUSTCOPY);
	// During unserializing the root group comes from the data, so none is created here.
	if (!g_pDataModel->IsUnserializing())
	{
		const DmElementHandle_t hRoot = g_pDataModel->CreateElement("DmeControlGroup", nullptr, GetFileId());
		m_RootControlGroup.Set(hRoot);
	}
}

void CDmeAnimationSet::OnDestruction()
{
	// The map is only emptied here and stays allocated until the destructor, so a lookup in
	// between finds nothing rather than a stale handle.
	if (m_pControlIndex)
		m_pControlIndex->m_ByName.clear();
}

CDmeControlGroup* CDmeAnimationSet::GetRootControlGroup() const
{
	return m_RootControlGroup.GetElement();
}

// The key is a copy of the name at this moment. A control renamed afterwards is not found under
// its new name until Resolve rebuilds the index.
void CDmeAnimationSet::IndexControl(int index)
{
	CDmElement* pControl = g_pDataModel->GetElement(m_Controls.GetHandle(index));
	if (!pControl || !m_pControlIndex)
		return;
	// emplace keeps the control already indexed under the name.
	m_pControlIndex->m_ByName.emplace(ControlIndex_t::Key(pControl->GetName()), pControl->GetHandle());
}

void CDmeAnimationSet::OnAttributeArrayElementAdded(CDmAttribute* pAttribute, int first, int last)
{
	if (pAttribute != m_Controls.GetAttribute())
		return;
	// Both ends of the range are inclusive.
	for (int i = first; i <= last; ++i)
		IndexControl(i);
}

void CDmeAnimationSet::OnAttributeArrayElementRemoved(CDmAttribute* pAttribute, int first, int last)
{
	if (pAttribute != m_Controls.GetAttribute() || !m_pControlIndex)
		return;
	// The handles are read from the array itself, so the callback relies on the entries still
	// being in place when it runs. The test against the count keeps the walk inside the array.
	for (int i = first; i <= last && i < m_Controls.Count(); ++i)
	{
		// The name goes whatever control it indexes: of two same-named controls, removing either drops the name.
		if (CDmElement* pControl = g_pDataModel->GetElement(m_Controls.GetHandle(i)))
			m_pControlIndex->m_ByName.erase(ControlIndex_t::Key(pControl->GetName()));
	}
}

void CDmeAnimationSet::Resolve()
{
	if (!m_pControlIndex)
		return;
	// Clearing first matters because IndexControl never replaces an entry, so an outdated one
	// would win over the current control. Walking in array order then gives a shared name to its
	// first control.
	m_pControlIndex->m_ByName.clear();
	for (int i = 0; i < m_Controls.Count(); ++i)
	{
		// The walk stops at the first entry that does not resolve.
		if (!g_pDataModel->GetElement(m_Controls.GetHandle(i)))
			break;
		IndexControl(i);
	}
}

CDmElement* CDmeAnimationSet::FindControl(const char* name) const
{
	if (!m_pControlIndex)
		return nullptr;
	const auto it = m_pControlIndex->m_ByName.find(ControlIndex_t::Key(name));
	// The map holds handles, not pointers, so each lookup resolves the control anew.
	return it == m_pControlIndex->m_ByName.end() ? nullptr : g_pDataModel->GetElement(it->second);
}

int CDmeAnimationSet::ControlIndexCount() const
{
	// Counts distinct names rather than controls: "Jaw" and "jaw" together count as one.
	return m_pControlIndex ? static_cast<int>(m_pControlIndex->m_ByName.size()) : 0;
}
