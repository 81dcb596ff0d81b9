#include <dmserializers/dmformatupdaters.h>

#include "mapupdate.h"

#include <datamodel/datamodel.h>

#include <plinth0/logging.h>

#include <algorithm>
#include <vector>

bool ApplyStepToElementTree(DmElementStepFn_t step, CDmElement** ppElement, bool bPass)
{
	// An explicit stack: the graph's depth comes from the file and must not decide the depth of our own stack.
	CDmElement* pStart = ppElement ? *ppElement : nullptr;
	if (!pStart)
		return true;
	std::vector<DmElementHandle_t> pending{pStart->GetHandle()};
	const CUtlSymbolLarge baseType = CDmElement::GetStaticTypeSymbol();
	while (!pending.empty())
	{
		const DmElementHandle_t h = pending.back();
		pending.pop_back();
		CDmElement* pElement = g_pDataModel->GetElement(h);
		if (!pElement || pElement->IsFlagSet(0) == bPass)
			continue;
		pElement->SetFlag(0, bPass);
		if (!step(pElement))
			return false;
		pElement = g_pDataModel->GetElement(h);
		if (!pElement)
			continue; // the step destroyed it: nothing below it is walked
		std::vector<DmElementHandle_t> children;
		for (CDmAttribute* pAttr = pElement->FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
		{
			if (pAttr->GetType() == AT_ELEMENT)
			{
				CDmElement* pChild = pAttr->GetValueElement();
				if (pChild && (!baseType.IsValid() || pChild->IsA(baseType)))
					children.push_back(pChild->GetHandle());
			}
			else if (pAttr->GetType() == AT_ELEMENT_ARRAY)
			{
				const CUtlVector<DmElementHandle_t>& arr = pAttr->ArrayStorage<DmElementHandle_t>();
				for (int i = 0; i < arr.Count(); ++i)
					if (g_pDataModel->GetElement(arr[i]))
						children.push_back(arr[i]);
			}
		}
		// Reversed onto the stack so children are visited in attribute order.
		pending.insert(pending.end(), children.rbegin(), children.rend());
	}
	return true;
}

bool CDmFormatUpdater::Update(CDmElement** ppRoot, int sourceVersion)
{
	m_nFailedStep = 0;
	if (!ppRoot || !*ppRoot || sourceVersion > m_nVersion)
		return false;
	int index = std::max(sourceVersion - 1, 0);
	if (index >= m_nStepCount)
		return true;
	if (!m_pSteps)
	{
		// The steps of this format are not part of this program yet: an older graph cannot be brought forward.
		Warning("Update: no update steps for format '%s' version %d (current %d)\n", m_pName, sourceVersion,
			m_nVersion);
		return false;
	}
	bool bPass = true;
	for (; m_pSteps[index]; ++index, bPass = !bPass)
		if (!m_pSteps[index](ppRoot, bPass))
		{
			m_nFailedStep = index + 1;
			return false;
		}
	return true;
}

namespace
{
// Formats whose step tables are not written yet carry a null table and their step count.
#define FORMAT(name, desc, ext, version, encoding) \
	CDmFormatUpdater(name, desc, ext, version, encoding, nullptr, (version) - 1)
CDmFormatUpdater s_Formats[] = {
	FORMAT("dmx", "Generic DMX", "dmx", 22, "binary"),
	FORMAT("movieobjects", "Generic MovieObjects", "dmx", 22, "binary"),
	FORMAT("krt", "Generic KRT", "dmx", 22, "binary"),
	FORMAT("krt_settings", "KRT Settings", "dmx", 22, "keyvalues2"),
	FORMAT("krt_session", "KRT Session", "dmx", 22, "binary"),
	FORMAT("krt_trackgroup", "KRT TrackGroup", "dmx", 22, "binary"),
	FORMAT("pcf", "Particle Configuration File", "pcf", 2, "binary"),
	FORMAT("gui", "Compiled GUI file", "gui", 1, "keyvalues2"),
	FORMAT("schema", "Schema description file", "sch", 1, "keyvalues2"),
	CDmFormatUpdater("preset", "Preset File", "dmx", 4, "keyvalues2", nullptr, 3),
	FORMAT("facial_animation", "Facial Animation File", "dmx", 22, "binary"),
	FORMAT("model", "DMX Model", "dmx", 22, "binary"),
	FORMAT("zed", "Zgui editor file", "zed", 1, "keyvalues2"),
	FORMAT("zmks", "Make sheet file", "zmks", 1, "keyvalues2"),
	FORMAT("mp_preprocess", "DMX Model Pipeline Preprocess File", "mpp", 1, "keyvalues2"),
	FORMAT("mp_root", "DMX Model Pipeline Root Script File", "root", 1, "keyvalues2"),
	FORMAT("mp_model", "DMX Model Pipeline Model Script File", "model", 1, "keyvalues2"),
	FORMAT("mp_anim", "DMX Model Pipeline Animation Script File", "anim", 1, "keyvalues2"),
	FORMAT("mp_physics", "DMX Model Pipeline Physics Script File", "physics", 1, "keyvalues2"),
	FORMAT("mp_hitbox", "DMX Model Pipeline Hitbox Script File", "hitbox", 1, "keyvalues2"),
	FORMAT("mp_materialgroup", "DMX Model Pipeline Material Group Script File", "materialgroup", 1, "keyvalues2"),
	FORMAT("mp_keyvalues", "DMX Model Pipeline KeyValues Script File", "keyvalues", 1, "keyvalues2"),
	FORMAT("mp_eyes", "DMX Model Pipeline Eyes Script File", "eyes", 1, "keyvalues2"),
	FORMAT("mp_bonemask", "DMX Model Pipeline Bone Mask Script File", "bonemask", 1, "keyvalues2"),
	FORMAT("ztex", "Texture Configuration File", "ztex", 1, "keyvalues2"),
	FORMAT("world", "World Files", "zwrld", 1, "binary"),
	FORMAT("worldnode", "World Node Files", "zwnod", 1, "binary"),
	FORMAT("virtualvolumetexture", "Virual volume texture file", "zvtx", 1, "binary"),
	CDmFormatUpdater("zmap", "Zorfin Map File", "zmap", 40, "binary", g_ZmapUpdateSteps, ZMAP_UPDATE_STEP_COUNT),
	FORMAT("zanim", "Animation Configuration File", "zanim", 1, "keyvalues2"),
	FORMAT("animflags", "Animation Bone Flags", "animflags", 1, "keyvalues2_noids"),
};
#undef FORMAT
} // namespace

int GetDmFormatUpdaterCount()
{
	return static_cast<int>(sizeof(s_Formats) / sizeof(s_Formats[0]));
}

IDmFormatUpdater* GetDmFormatUpdater(int index)
{
	return index >= 0 && index < GetDmFormatUpdaterCount() ? &s_Formats[index] : nullptr;
}
