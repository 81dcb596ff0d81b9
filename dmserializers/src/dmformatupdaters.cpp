#include <dmserializers/dmformatupdaters.h>

#include "mapupdate.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>

#include <plinth0/logging.h>

#include <algorithm>
#include <vector>

namespace
{
// One element of the walk: where its attribute walk stands, and the child whose walk it waits for.
struct WalkFrame_t
{
	DmElementHandle_t m_hElement;
	CDmAttribute* m_pAttr;  // the attribute being walked; re-found by name after each child's walk
	CUtlSymbolLarge m_Name; // its name
	int m_nIndex;           // element_array: the last entry taken; element: 0 once its value was taken
	DmElementHandle_t m_hChild; // the child just handed to the step, stored back once its walk ends
};

CDmElement* ResolveWalkElement(DmElementHandle_t h)
{
	CDmElement* pElement = g_pDataModel->GetElement(h);
	const CUtlSymbolLarge base = CDmElement::GetStaticTypeSymbol();
	return pElement && (!base.IsValid() || pElement->IsA(base)) ? pElement : nullptr;
}

// Marks the element, runs the step and, when the element survives it, opens its frame.
bool EnterElement(DmElementStepFn_t step, CDmElement* pElement, bool bPass, std::vector<WalkFrame_t>& stack)
{
	const DmElementHandle_t h = pElement->GetHandle();
	pElement->SetFlag(0, bPass);
	if (!step(pElement))
		return false;
	// A step may destroy the element it was handed: nothing below a destroyed element is walked.
	if (CDmElement* pAfter = g_pDataModel->GetElement(h))
	{
		CDmAttribute* pFirst = pAfter->FirstAttribute();
		stack.push_back(WalkFrame_t{h, pFirst, pFirst ? pFirst->GetNameSymbol() : CUtlSymbolLarge(), -1,
			DMELEMENT_HANDLE_INVALID});
	}
	return true;
}
} // namespace

bool ApplyStepToElementTree(DmElementStepFn_t step, CDmElement** ppElement, bool bPass)
{
	// The order of the recursive walk with an explicit stack, since the graph's depth comes from the file: an
	// element is handed to the step before its children; its attributes are taken newest first, each read anew
	// after the previous child's walk (a step may have changed it), array entries by index while below the current
	// count, and each child's handle is stored back where it was read once its walk is done.
	CDmElement* pStart = ppElement ? *ppElement : nullptr;
	if (!pStart || pStart->IsFlagSet(0) == bPass)
		return true;
	std::vector<WalkFrame_t> stack;
	if (!EnterElement(step, pStart, bPass, stack))
		return false;
	while (!stack.empty())
	{
		WalkFrame_t& frame = stack.back();
		CDmElement* pElement = g_pDataModel->GetElement(frame.m_hElement);
		if (!pElement)
		{
			stack.pop_back();
			continue;
		}
		if (frame.m_hChild != DMELEMENT_HANDLE_INVALID)
		{
			const DmElementHandle_t hChild = frame.m_hChild;
			frame.m_hChild = DMELEMENT_HANDLE_INVALID;
			frame.m_pAttr = pElement->FindAttribute(frame.m_Name);
			if (!frame.m_pAttr)
			{
				// The attribute went away during the child's walk: its place in the list is lost.
				stack.pop_back();
				continue;
			}
			if (frame.m_pAttr->GetType() == AT_ELEMENT)
				frame.m_pAttr->SetValue<DmElementHandle_t>(hChild);
			else if (frame.m_pAttr->GetType() == AT_ELEMENT_ARRAY &&
					 frame.m_nIndex < frame.m_pAttr->ArrayStorage<DmElementHandle_t>().Count())
				CDmElementArrayRef(frame.m_pAttr).Set(frame.m_nIndex, hChild);
		}
		CDmAttribute* pAttr = frame.m_pAttr;
		if (!pAttr)
		{
			stack.pop_back();
			continue;
		}
		DmElementHandle_t hChild = DMELEMENT_HANDLE_INVALID;
		bool bTaken = false;
		const int type = pAttr->GetType();
		if (type == AT_ELEMENT && frame.m_nIndex < 0)
		{
			hChild = *static_cast<const DmElementHandle_t*>(pAttr->GetValueStorage());
			frame.m_nIndex = 0;
			bTaken = true;
		}
		else if (type == AT_ELEMENT_ARRAY)
		{
			const CUtlVector<DmElementHandle_t>& arr = pAttr->ArrayStorage<DmElementHandle_t>();
			if (frame.m_nIndex + 1 < arr.Count())
			{
				hChild = arr[++frame.m_nIndex];
				bTaken = true;
			}
		}
		if (!bTaken)
		{
			frame.m_pAttr = pAttr->NextAttribute();
			frame.m_Name = frame.m_pAttr ? frame.m_pAttr->GetNameSymbol() : CUtlSymbolLarge();
			frame.m_nIndex = -1;
			continue;
		}
		CDmElement* pChild = ResolveWalkElement(hChild);
		if (!pChild || pChild->IsFlagSet(0) == bPass)
			continue; // already handed to this step: its walk would end at once and change nothing
		frame.m_hChild = hChild;
		if (!EnterElement(step, pChild, bPass, stack)) // may grow the stack: frame is not used after this
			return false;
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
