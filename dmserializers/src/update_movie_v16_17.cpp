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

// Removals from the long lists of one pass over an animation set: its "controls" and the parent groups' "children".
// Taking each entry out at once would shift every entry behind it, and the merges remove from the front. So a removed
// entry is cleared to the invalid handle on the spot (its reference goes at once, before the destroy that follows)
// and the cleared places are removed together when the pass ends. Until then the pass only appends to these lists
// and looks values up in them, which the cleared places cannot match; a group whose lists are about to be copied is
// settled first, and the places of an element about to be destroyed are forgotten with it.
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
		Pending_t& pending = Find(pOwner, pAttr);
		const int index = FindFirstArrayEntry(pAttr, value, pending.m_nLead);
		if (index < 0 || !CDmArrayAttributeOp<DmElementHandle_t>(pAttr).Set(index, DMELEMENT_HANDLE_INVALID))
			return;
		pending.m_Indices.push_back(index);
		const CUtlVector<DmElementHandle_t>& entries = pAttr->ArrayStorage<DmElementHandle_t>();
		while (pending.m_nLead < entries.Count() && entries[pending.m_nLead] == DMELEMENT_HANDLE_INVALID)
			++pending.m_nLead;
	}
	// Removes the cleared places of the owner's lists.
	void Settle(const CDmElement* pOwner)
	{
		for (size_t i = m_Pending.size(); i-- > 0;)
			if (m_Pending[i].m_pOwner == pOwner)
			{
				Apply(m_Pending[i]);
				m_Pending.erase(m_Pending.begin() + std::ptrdiff_t(i));
			}
	}
	void Forget(const CDmElement* pOwner)
	{
		std::erase_if(m_Pending, [pOwner](const Pending_t& pending) { return pending.m_pOwner == pOwner; });
	}
	void SettleAll()
	{
		for (Pending_t& pending : m_Pending)
			Apply(pending);
		m_Pending.clear();
	}

private:
	struct Pending_t
	{
		const CDmElement* m_pOwner;
		CDmAttribute* m_pAttribute;
		std::vector<int> m_Indices; // the cleared places
		int m_nLead; // every entry before it is the invalid handle
	};
	Pending_t& Find(const CDmElement* pOwner, CDmAttribute* pAttr)
	{
		for (Pending_t& pending : m_Pending)
			if (pending.m_pAttribute == pAttr)
				return pending;
		return m_Pending.emplace_back(Pending_t{pOwner, pAttr, {}, 0});
	}
	static void Apply(Pending_t& pending)
	{
		if (pending.m_Indices.empty())
			return;
		std::sort(pending.m_Indices.begin(), pending.m_Indices.end());
		CDmArrayAttributeOp<DmElementHandle_t>(pending.m_pAttribute)
			.RemoveIndices(pending.m_Indices.data(), int(pending.m_Indices.size()));
	}

	std::vector<Pending_t> m_Pending;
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

void RemoveControlFromListsAndDestroy(CDmElement* pControl, const CDmElement* pSet, CPassRemovals& removals)
{
	if (!pControl)
		return;
	for (const char* name : {"controls", "elementList", "displaySetElements"})
	{
		const bool bSetControls = std::strcmp(name, "controls") == 0;
		const CUtlVector<CDmElement*> owners = ReferringOwners(pControl, name);
		for (CDmElement* pOwner : owners)
		{
			if (bSetControls && pOwner == pSet)
				removals.Remove(pOwner, name, pControl->GetHandle());
			else
				RemoveFromElementArray(pOwner, name, pControl->GetHandle());
		}
	}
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
	const CUtlVector<DmElementHandle_t> entries = CopyElementArray(pGroup, "controls");
	for (int i = 0; i < entries.Count() && !(pPosition && pOrientation); ++i)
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
	RemoveControlFromListsAndDestroy(pPosition, pSet, removals);
	RemoveControlFromListsAndDestroy(ResolveElement(hOrientation), pSet, removals);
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
