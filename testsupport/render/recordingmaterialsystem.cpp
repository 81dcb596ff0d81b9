/*
 * Answers material queries from entries a test fills in beforehand and logs the draw setups asked
 * for. AddMaterial and the setters write to m_Materials; mode and signature queries read the same
 * entries and give null until the material counts as loaded. SetPendingSteps, called after
 * AddMaterial, delays that, and RunPendingLoadStep counts the delay down. SetupMaterialForDrawing
 * draws nothing and returns the preset m_bSetupAnswer.
 */
#include <rendertestsupport/recordingmaterialsystem.h>

#include <cstring>

namespace rendertest
{
// The handle points at the name record and the record at the text of m_Name, so the object must
// stay in place while the handle is used.
CTestMaterial::CTestMaterial(const char* name) : m_Name(name ? name : "")
{
	m_NameRecord.m_pszName = m_Name.c_str();
	m_Handle.m_pName = &m_NameRecord;
	m_Handle.m_nRefCount = 1;
}

CRecordingMaterialSystem::Material_t* CRecordingMaterialSystem::Find(ResourceHandle_t material)
{
	const auto it = m_Materials.find(material);
	return it == m_Materials.end() ? nullptr : &it->second;
}

// Replaces the modes, which ends mode pointers handed out earlier, but keeps attributes and
// signature.
void CRecordingMaterialSystem::AddMaterial(ResourceHandle_t material, std::vector<uint32> layers)
{
	Material_t& entry = m_Materials[material];
	entry.m_bLoaded = true;
	entry.m_Modes.clear();
	for (uint32 layer : layers)
	{
		Mode_t mode;
		mode.m_hMaterial = material;
		mode.m_nLayerToken = layer;
		entry.m_Modes.push_back(mode);
	}
}

// With 2 steps, two calls of RunPendingLoadStep find the material pending and the second loads it.
// With 0 or less it stays unloaded until the step limit.
void CRecordingMaterialSystem::SetPendingSteps(ResourceHandle_t material, int steps)
{
	Material_t& entry = m_Materials[material];
	entry.m_bLoaded = false;
	entry.m_nPendingSteps = steps;
}

void CRecordingMaterialSystem::SetIntAttribute(ResourceHandle_t material, CUtlStringToken name, int32 value)
{
	m_Materials[material].m_IntAttributes[name.GetHashCode()] = value;
}

void CRecordingMaterialSystem::SetInputSignature(ResourceHandle_t material,
	std::vector<ShaderInputSignatureEntry_t> entries)
{
	Material_t& entry = m_Materials[material];
	entry.m_bHasSignature = true;
	entry.m_Signature = std::move(entries);
	// Taken after the move, so that the list points into the entry's own vector.
	entry.m_SignatureList.m_nCount = int32(entry.m_Signature.size());
	entry.m_SignatureList.m_pEntries = entry.m_Signature.data();
}

bool CRecordingMaterialSystem::RunPendingLoadStep()
{
	// From the limit on, each call first marks all materials loaded, so a loop that runs until
	// nothing is pending comes to an end.
	if (++m_nLoadSteps >= kStepLimit)
		for (auto& [handle, entry] : m_Materials)
			entry.m_bLoaded = true;
	bool pending = false;
	for (auto& [handle, entry] : m_Materials)
	{
		if (entry.m_bLoaded || entry.m_nPendingSteps <= 0)
			continue;
		pending = true;
		if (--entry.m_nPendingSteps == 0)
			entry.m_bLoaded = true;
	}
	return pending;
}

bool CRecordingMaterialSystem::IsMaterialLoaded(ResourceHandle_t material)
{
	const Material_t* entry = Find(material);
	return entry && entry->m_bLoaded;
}

const IMaterialMode* CRecordingMaterialSystem::GetMaterialModeForLayer(ResourceHandle_t material, uint32 layerToken)
{
	Material_t* entry = Find(material);
	if (!entry || !entry->m_bLoaded)
		return nullptr;
	for (const Mode_t& mode : entry->m_Modes)
		if (mode.m_nLayerToken == layerToken)
			return &mode;
	return nullptr;
}

// Works before the material is loaded too; out is untouched on false.
bool CRecordingMaterialSystem::GetMaterialIntAttribute(ResourceHandle_t material, CUtlStringToken name, int32& out)
{
	const Material_t* entry = Find(material);
	if (!entry)
		return false;
	const auto it = entry->m_IntAttributes.find(name.GetHashCode());
	if (it == entry->m_IntAttributes.end())
		return false;
	out = it->second;
	return true;
}

const ShaderInputSignatureList_t* CRecordingMaterialSystem::GetMaterialInputSignature(ResourceHandle_t material)
{
	const Material_t* entry = Find(material);
	return entry && entry->m_bLoaded && entry->m_bHasSignature ? &entry->m_SignatureList : nullptr;
}

bool CRecordingMaterialSystem::SetupMaterialForDrawing(const IMaterialMode* mode, const CRenderAttributeBlock* params,
	IRenderContext* context, RenderInputLayoutHandle_t layout, const uint64* regionA, const uint64* regionB,
	int32 passes, int32 flags)
{
	Setup_t setup;
	// The cast relies on mode coming from GetMaterialModeForLayer.
	if (const auto* known = static_cast<const Mode_t*>(mode))
	{
		setup.m_hMaterial = known->m_hMaterial;
		setup.m_nLayerToken = known->m_nLayerToken;
	}
	setup.m_pParams = params;
	setup.m_pContext = context;
	setup.m_hLayout = layout;
	setup.m_bRegionA = regionA != nullptr;
	setup.m_bRegionB = regionB != nullptr;
	setup.m_nPasses = passes;
	setup.m_nFlags = flags;
	m_Setups.push_back(setup);
	return m_bSetupAnswer;
}

ShaderInputSignatureEntry_t MakeSignatureEntry(const char* attribute, const char* semantic, int32 semanticIndex)
{
	ShaderInputSignatureEntry_t entry;
	// The zero fill and the copy of at most size - 1 characters keep both names terminated; longer
	// names are cut.
	std::memset(&entry, 0, sizeof(entry));
	std::strncpy(entry.m_pAttributeName, attribute, sizeof(entry.m_pAttributeName) - 1);
	std::strncpy(entry.m_pSemanticName, semantic, sizeof(entry.m_pSemanticName) - 1);
	entry.m_nSemanticIndex = semanticIndex;
	return entry;
}
} // namespace rendertest
