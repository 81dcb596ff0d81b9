// Movie-object steps 16 and 17: a transform's position and orientation control pair becomes one transform control
// (and a preset's pair of values one value element); procedural preset groups and flags go.
#include "updatehelpers.h"
#include "updatesteps.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>

#include <plinth0/strtools_text.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
const CDmInternedName s_DmeAnimationSet("DmeAnimationSet");
const CDmInternedName s_DmePreset("DmePreset");
const CDmInternedName s_DmeTransformControl("DmeTransformControl");
const CDmInternedName s_DmeControlGroup("DmeControlGroup");
const CDmInternedName s_DmeRigAnimSetElements("DmeRigAnimSetElements");
const CDmInternedName s_DmeRig("DmeRig");

CUtlVector<CDmElement*> ReferringOwners(const CDmElement* pElement, const char* name)
{
	CUtlVector<CDmElement*> owners;
	FindReferringElements(owners, pElement, name, true, 0);
	return owners;
}

// The lists a pass over an animation set removes from.
constexpr const char* PASS_LIST_NAMES[] = {"controls", "children", "elementList", "displaySetElements"};

// Removals from the lists of one pass over an animation set: the set's "controls", the groups' "controls" and
// "children", the rigs' "elementList" and "displaySetElements". Any of them may hold every control of the set, and
// the merges remove from the front; taking each entry out at once would shift every entry behind it. So a removed
// entry is cleared to the invalid handle on the spot (its reference goes at once, before the destroy that follows)
// and the cleared places of a list are removed together when the pass ends. Until then the pass only appends to
// these lists and reads them from their first place that is not cleared, where the cleared places cannot match a
// value; a group whose lists are about to be copied is settled first, and the places of an element about to be
// destroyed are forgotten with it.
class CPassRemovals
{
public:
	void Remove(CDmElement* pOwner, const char* name, DmElementHandle_t value)
	{
		CDmAttribute* pAttr = pOwner ? pOwner->FindAttribute(name) : nullptr;
		if (!IsElementArray(pAttr))
			return;
		if (g_pDataModel->IsUndoEnabledForElement(pOwner))
		{
			// The undo stack keeps the plain removal.
			RemoveFromElementArray(pOwner, name, value);
			return;
		}
		Pending_t& pending = m_Pending[pAttr];
		const int index = FindFirstArrayEntry(pAttr, value, pending.m_nLead);
		if (index < 0 || !CDmArrayAttributeOp<DmElementHandle_t>(pAttr).Set(index, DMELEMENT_HANDLE_INVALID))
			return;
		pending.m_Indices.push_back(index);
		const CUtlVector<DmElementHandle_t>& entries = pAttr->ArrayStorage<DmElementHandle_t>();
		while (pending.m_nLead < entries.Count() && entries[pending.m_nLead] == DMELEMENT_HANDLE_INVALID)
			++pending.m_nLead;
	}
	// Every entry of the list before this place is the invalid handle.
	int Lead(const CDmAttribute* pAttr) const
	{
		const auto it = m_Pending.find(pAttr);
		return it == m_Pending.end() ? 0 : it->second.m_nLead;
	}
	// Removes the cleared places of the owner's lists.
	void Settle(const CDmElement* pOwner)
	{
		for (const char* name : PASS_LIST_NAMES)
			if (const auto it = m_Pending.find(pOwner->FindAttribute(name)); it != m_Pending.end())
			{
				Apply(it->first, it->second);
				m_Pending.erase(it);
			}
	}
	void Forget(const CDmElement* pOwner)
	{
		for (const char* name : PASS_LIST_NAMES)
			m_Pending.erase(pOwner->FindAttribute(name));
	}
	// The lists are independent of each other, so the order in which they are settled does not show.
	void SettleAll()
	{
		for (auto& [pAttr, pending] : m_Pending)
			Apply(pAttr, pending);
		m_Pending.clear();
	}

private:
	struct Pending_t
	{
		std::vector<int> m_Indices; // the cleared places
		int m_nLead = 0;
	};
	static void Apply(const CDmAttribute* pAttr, Pending_t& pending)
	{
		if (pending.m_Indices.empty())
			return;
		std::sort(pending.m_Indices.begin(), pending.m_Indices.end());
		CDmArrayAttributeOp<DmElementHandle_t>(const_cast<CDmAttribute*>(pAttr))
			.RemoveIndices(pending.m_Indices.data(), int(pending.m_Indices.size()));
	}

	std::unordered_map<const CDmAttribute*, Pending_t> m_Pending;
};

void AppendIfArray(CDmElement* pOwner, const char* name, DmElementHandle_t value)
{
	CDmAttribute* pAttr = pOwner ? pOwner->FindAttribute(name) : nullptr;
	if (IsElementArray(pAttr))
		CDmElementArrayRef(pAttr).AddToTail(value);
}

CDmElement* MergeControlGroupIntoParent(CDmElement* pGroup, CDmElement* pFallback, CPassRemovals& removals)
{
	if (!IsElementType(pGroup, s_DmeControlGroup) || (pFallback && !IsElementType(pFallback, s_DmeControlGroup)))
		return nullptr;
	CDmElement* pTarget = nullptr;
	const CUtlVector<CDmElement*> parents = ReferringOwners(pGroup, "children");
	for (CDmElement* pParent : parents)
		if (IsElementType(pParent, s_DmeControlGroup))
		{
			pTarget = pParent;
			break;
		}
	if (!pTarget)
		pTarget = pFallback;
	if (!pTarget || pTarget == pGroup)
		return pTarget;
	removals.Settle(pGroup);
	CDmAttribute* pGroupControls = pGroup->FindAttribute("controls");
	CDmAttribute* pTargetControls = pTarget->FindAttribute("controls");
	if (IsElementArray(pGroupControls) && IsElementArray(pTargetControls))
	{
		const CUtlVector<DmElementHandle_t> controls = pGroupControls->ArrayStorage<DmElementHandle_t>();
		for (int i = 0; i < controls.Count(); ++i)
		{
			CDmElement* pControl = ResolveElement(controls[i]);
			CDmElementArrayRef(pTargetControls).AddToTail(pControl ? controls[i] : DMELEMENT_HANDLE_INVALID);
		}
		CDmElementArrayRef(pGroupControls).RemoveAll();
	}
	CDmAttribute* pTargetChildren = pTarget->FindAttribute("children");
	if (IsElementArray(pTargetChildren))
	{
		CDmAttribute* pGroupChildren = pGroup->FindAttribute("children");
		if (IsElementArray(pGroupChildren))
		{
			const CUtlVector<DmElementHandle_t> children = pGroupChildren->ArrayStorage<DmElementHandle_t>();
			for (int i = 0; i < children.Count(); ++i)
			{
				CDmElement* pChild = ResolveElement(children[i]);
				CDmElementArrayRef(pTargetChildren).AddToTail(pChild ? children[i] : DMELEMENT_HANDLE_INVALID);
			}
			CDmElementArrayRef(pGroupChildren).RemoveAll();
		}
		removals.Remove(pTarget, "children", pGroup->GetHandle());
	}
	return pTarget;
}

void RemoveControlFromListsAndDestroy(CDmElement* pControl, CPassRemovals& removals)
{
	if (!pControl)
		return;
	for (const char* name : {"controls", "elementList", "displaySetElements"})
		for (CDmElement* pOwner : ReferringOwners(pControl, name))
			removals.Remove(pOwner, name, pControl->GetHandle());
	removals.Forget(pControl);
	g_pDataModel->DestroyElement(pControl->GetHandle());
}

void MergeTransformControlPair(CDmElement* pControl, CDmElement* pSet, CPassRemovals& removals)
{
	if (!IsElementType(pControl, s_DmeTransformControl))
		return;
	const char* baseName = ReadString(pControl, "baseName");
	const std::string name = baseName ? baseName : "";
	CDmElement* pGroup = nullptr;
	for (CDmElement* pOwner : ReferringOwners(pControl, "controls"))
		if (IsElementType(pOwner, s_DmeControlGroup))
		{
			pGroup = pOwner;
			break;
		}
	if (!pGroup)
		return;

	CDmElement* pPosition = nullptr;
	CDmElement* pOrientation = nullptr;
	CDmElement* pPositionChannel = nullptr;
	CDmElement* pOrientationChannel = nullptr;
	// The walk reads the group's list in place: it changes nothing, and stops at the pair, which the merges before
	// it have left at the front.
	const CDmAttribute* pGroupControls = pGroup->FindAttribute("controls");
	static const CUtlVector<DmElementHandle_t> s_NoEntries;
	const CUtlVector<DmElementHandle_t>& entries =
		IsElementArray(pGroupControls) ? pGroupControls->ArrayStorage<DmElementHandle_t>() : s_NoEntries;
	for (int i = removals.Lead(pGroupControls); i < entries.Count() && !(pPosition && pOrientation); ++i)
	{
		CDmElement* pEntry = ResolveElement(entries[i]);
		if (!pEntry)
			continue;
		const CDmAttribute* pPos = pEntry->FindAttribute("position");
		const CDmAttribute* pRot = pEntry->FindAttribute("orientation");
		if (pPos && pPos->GetType() == AT_ELEMENT)
		{
			pPosition = pEntry;
			pPositionChannel = ReadElement(pEntry, "position");
		}
		else if (pRot && pRot->GetType() == AT_ELEMENT)
		{
			pOrientation = pEntry;
			pOrientationChannel = ReadElement(pEntry, "orientation");
		}
	}
	if (pControl != pPosition && pControl != pOrientation)
		return;

	const Vec3D<float> position = pPosition ? ReadVector3(pPosition, "valuePosition") : Vec3D<float>();
	const QuaternionStorage orientation = pOrientation
											  ? ReadQuaternion(pOrientation, "valueOrientation")
											  : QuaternionStorage(0, 0, 0, 1);
	CDmElement* pMerged = CreateDmElement("DmeTransformControl", name.c_str(), pControl->GetFileId());
	if (!pMerged)
		return;
	CopyPassMark(pMerged, pControl);
	const DmElementHandle_t hMerged = pMerged->GetHandle();
	pMerged->SetValue("positionChannel", pPositionChannel ? pPositionChannel->GetHandle() : DMELEMENT_HANDLE_INVALID);
	pMerged->SetValue("orientationChannel",
		pOrientationChannel ? pOrientationChannel->GetHandle() : DMELEMENT_HANDLE_INVALID);
	pMerged->SetValue("valuePosition", position);
	pMerged->SetValue("valueOrientation", orientation);
	for (CDmElement* pChannel : {pPositionChannel, pOrientationChannel})
		if (pChannel)
			pChannel->SetValue("fromElement", hMerged);
	if (CDmElement* pDisplaySet = ReadElement(pControl, "displaySet"))
		pMerged->SetValue("displaySet", pDisplaySet->GetHandle());
	AppendIfArray(pSet, "controls", hMerged);
	for (CDmElement* pOwner : ReferringOwners(pControl, "elementList"))
		if (IsElementType(pOwner, s_DmeRigAnimSetElements) && ReadElement(pOwner, "animationSet") == pSet)
			AppendIfArray(pOwner, "elementList", hMerged);
	for (CDmElement* pOwner : ReferringOwners(pControl, "displaySetElements"))
		if (IsElementType(pOwner, s_DmeRig))
			AppendIfArray(pOwner, "displaySetElements", hMerged);
	if (CDmElement* pTarget = MergeControlGroupIntoParent(pGroup, ReadElement(pSet, "rootControlGroup"), removals))
		AppendIfArray(pTarget, "controls", hMerged);
	const DmElementHandle_t hOrientation = pOrientation ? pOrientation->GetHandle() : DMELEMENT_HANDLE_INVALID;
	RemoveControlFromListsAndDestroy(pPosition, removals);
	RemoveControlFromListsAndDestroy(ResolveElement(hOrientation), removals);
}

std::string Lower(const std::string& text)
{
	std::string lower(text);
	std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
	return lower;
}

void MergePresetValuePairs(CDmElement* pPreset)
{
	CDmAttribute* pValues = pPreset->FindAttribute("controlValues");
	if (!IsElementArray(pValues) || pValues->GetArrayCount() == 0)
		return;
	std::unordered_map<std::string, CDmElement*> merged; // keys lower-cased: base names ignore letter case
	CUtlVector<DmElementHandle_t> kept;
	const CUtlVector<DmElementHandle_t> entries = pValues->ArrayStorage<DmElementHandle_t>();
	for (int i = 0; i < entries.Count(); ++i)
	{
		CDmElement* pEntry = ResolveElement(entries[i]);
		if (!pEntry)
			continue;
		const bool bPosition = pEntry->FindAttribute("valuePosition") != nullptr;
		const bool bOrientation = pEntry->FindAttribute("valueOrientation") != nullptr;
		if (bPosition == bOrientation)
		{
			kept.AddToTail(entries[i]);
			continue;
		}
		const char* name = pEntry->GetName();
		const char* suffix = std::strstr(name, bPosition ? " - pos" : " - rot");
		if (!suffix)
		{
			kept.AddToTail(entries[i]);
			continue;
		}
		const std::string baseName(name, std::min<size_t>(size_t(suffix - name), 255));
		CDmElement*& pMerged = merged[Lower(baseName)];
		if (!pMerged)
		{
			pMerged = CreateDmElement("DmElement", baseName.c_str(), pPreset->GetFileId());
			if (!pMerged)
				continue;
			CopyPassMark(pMerged, pPreset);
			kept.AddToTail(pMerged->GetHandle());
		}
		if (bPosition)
			pMerged->SetValue("valuePosition", ReadVector3(pEntry, "valuePosition"));
		else
			pMerged->SetValue("valueOrientation", ReadQuaternion(pEntry, "valueOrientation"));
	}
	CDmElementArrayRef(pValues).CopyArray(kept.Base(), kept.Count());
}
} // namespace

bool UpdateV16_TransformControlPairs(CDmElement* pElement)
{
	if (IsElementType(pElement, s_DmeAnimationSet))
	{
		const DmElementHandle_t hSet = pElement->GetHandle();
		const CUtlVector<DmElementHandle_t> controls = CopyElementArray(pElement, "controls");
		CPassRemovals removals;
		for (int i = 0; i < controls.Count(); ++i)
		{
			// A merge destroys the pair; in a damaged file the set may be one of them.
			CDmElement* pSet = g_pDataModel->GetElement(hSet);
			if (!pSet)
				break;
			if (CDmElement* pControl = ResolveElement(controls[i]))
				MergeTransformControlPair(pControl, pSet, removals);
		}
		removals.SettleAll();
	}
	else if (IsElementType(pElement, s_DmePreset))
		MergePresetValuePairs(pElement);
	return true;
}

bool UpdateV17_ProceduralPresets(CDmElement* pElement)
{
	if (IsElementType(pElement, s_DmeAnimationSet))
	{
		CDmAttribute* pGroups = pElement->FindAttribute("presetGroups");
		if (IsElementArray(pGroups))
		{
			CDmElementArrayRef groups(pGroups);
			for (int i = groups.Count() - 1; i >= 0; --i)
			{
				CDmElement* pGroup = ResolveElement(groups[i]);
				if (!pGroup || std::strcmp(pGroup->GetName(), "procedural") == 0 ||
					std::strcmp(pGroup->GetName(), "Procedural") == 0)
					groups.Remove(i);
			}
		}
	}
	else if (IsElementType(pElement, s_DmePreset))
		pElement->RemoveAttribute("procedural");
	return true;
}
