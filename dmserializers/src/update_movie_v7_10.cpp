// Movie-object steps 7 to 10: models list their joints, selection groups become a control-group tree, multi-level
// controls get a control element of their own, and combo and transform controls drop attributes they no longer use.
#include "updatehelpers.h"
#include "updatesteps.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>

#include <plinth0/strtools_text.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
const CDmInternedName s_DmeModel("DmeModel");
const CDmInternedName s_DmeJoint("DmeJoint");
const CDmInternedName s_DmeDag("DmeDag");
const CDmInternedName s_DmeAnimationSet("DmeAnimationSet");
const CDmInternedName s_DmePreset("DmePreset");

// The animation set's "controls" by name for the plain entries of its selection groups, so that each finds its
// control without a scan of the list. It answers what a scan in list order would: the first control that is still a
// valid element and whose name matches without regard to ASCII letter case. The step adds nothing to that list; it
// only destroys selection groups, which may be listed there too, so destroyed controls are passed over. Should the
// list change length, or an entry that did not resolve come to resolve, the index is built again.
class CSetControlsByName
{
public:
	CDmElement* FindFirst(CDmElement* pSet, const char* name)
	{
		const CDmElementArrayRef controls(pSet, "controls");
		bool bStale = pSet->GetHandle() != m_hSet || controls.Count() != m_nCount;
		for (size_t i = 0; !bStale && i < m_Unresolved.size(); ++i)
			bStale = ResolveElement(m_Unresolved[i]) != nullptr;
		if (bStale)
			Build(pSet, controls);
		const auto it = m_Buckets.find(Folded(name));
		if (it == m_Buckets.end())
			return nullptr;
		for (const DmElementHandle_t handle : it->second)
			if (CDmElement* pControl = ResolveElement(handle))
				return pControl;
		return nullptr;
	}

private:
	static std::string Folded(const char* name)
	{
		std::string key(name ? name : "");
		for (char& c : key)
			c = Z_ToLowerAscii(c);
		return key;
	}

	void Build(const CDmElement* pSet, const CDmElementArrayRef& controls)
	{
		m_hSet = pSet->GetHandle();
		m_nCount = controls.Count();
		m_Buckets.clear();
		m_Unresolved.clear();
		for (int i = 0; i < controls.Count(); ++i)
		{
			const DmElementHandle_t handle = controls[i];
			if (const CDmElement* pControl = ResolveElement(handle))
				m_Buckets[Folded(pControl->GetName())].push_back(handle);
			else if (handle != DMELEMENT_HANDLE_INVALID)
				m_Unresolved.push_back(handle);
		}
	}

	DmElementHandle_t m_hSet = DMELEMENT_HANDLE_INVALID;
	int m_nCount = -1;
	std::unordered_map<std::string, std::vector<DmElementHandle_t>> m_Buckets; // in list order
	std::vector<DmElementHandle_t> m_Unresolved;
};

// A plain entry: the set's first control of the entry's name joins the parent group's controls.
void AddNamedControl(CSetControlsByName& index, CDmElement* pSet, CDmElement* pParent, const CDmElement* pEntry)
{
	if (CDmElement* pControl = index.FindFirst(pSet, pEntry->GetName()))
	{
		CDmAttribute* pParentControls = pParent->FindAttribute("controls");
		if (IsElementArray(pParentControls))
			CDmElementArrayRef(pParentControls).AddToTail(pControl->GetHandle());
	}
}

// Turns a selection entry and the entries below it into control groups, depth first in entry order. The nesting
// comes from the file: an explicit stack, and an entry already on the path from the top (a cycle) is not entered
// again.
void ConvertSelectionGroup(CSetControlsByName& index, CDmElement* pSet, CDmElement* pTopParent, CDmElement* pTopEntry)
{
	if (!pSet || !pTopParent || !pTopEntry)
		return;
	struct Pending_t
	{
		DmElementHandle_t m_hParent;
		DmElementHandle_t m_hEntry;
		size_t m_nDepth; // entries above it on the path
	};
	std::vector<Pending_t> pending{{pTopParent->GetHandle(), pTopEntry->GetHandle(), 0}};
	std::vector<DmElementHandle_t> path;
	std::unordered_multiset<DmElementHandle_t> onPath;
	while (!pending.empty())
	{
		const Pending_t item = pending.back();
		pending.pop_back();
		while (path.size() > item.m_nDepth)
		{
			onPath.erase(onPath.find(path.back()));
			path.pop_back();
		}
		CDmElement* pParent = ResolveElement(item.m_hParent);
		CDmElement* pEntry = ResolveElement(item.m_hEntry);
		if (!pParent || !pEntry)
			continue;
		if (!ReadBool(pEntry, "isGroup"))
		{
			AddNamedControl(index, pSet, pParent, pEntry);
			continue;
		}
		if (onPath.count(item.m_hEntry))
			continue;
		CDmElement* pGroup = CreateControlGroup(pEntry->GetName(), pParent);
		if (!pGroup)
			continue;
		const CDmAttribute* pColor = pEntry->FindAttribute("treeColor");
		if (pColor && pColor->GetType() == AT_COLOR)
			pGroup->SetValue("groupColor", pColor->GetValue<Color>());
		const CDmAttribute* pControls = pEntry->FindAttribute("controls");
		if (!IsElementArray(pControls))
			continue;
		path.push_back(item.m_hEntry);
		onPath.insert(item.m_hEntry);
		const CUtlVector<DmElementHandle_t>& entries = pControls->ArrayStorage<DmElementHandle_t>();
		for (int i = entries.Count() - 1; i >= 0; --i)
			pending.push_back(Pending_t{pGroup->GetHandle(), entries[i], path.size()});
	}
}

CDmElement* CreateMultiElement(const char* controlName, DmFileHandle_t file, const CDmElement* pMarkFrom)
{
	char name[256 + 6];
	std::snprintf(name, sizeof(name), "multi_%.255s", controlName);
	CDmElement* pElement = CreateDmElement("DmElement", name, file);
	CopyPassMark(pElement, pMarkFrom);
	return pElement;
}

// The controls of one group; false when a control is missing from the set's controls or a sub-group cannot be made.
bool ConvertGroupMultiLevelControls(CDmAttribute* pSetControls, CDmElement* pGroup)
{
	CDmAttribute* pControlsAttr = pGroup->FindAttribute("controls");
	if (!IsElementArray(pControlsAttr))
		return true;
	CDmElementArrayRef groupControls(pControlsAttr);
	for (int i = 0; i < groupControls.Count();)
	{
		CDmElement* pControl = ResolveElement(groupControls[i]);
		if (!pControl)
		{
			++i;
			continue;
		}
		bool bRemoved = false;
		CDmElement* pLevelChannel = ReadElement(pControl, "multilevelchannel");
		if (ReadBool(pControl, "multi") && pLevelChannel)
		{
			CDmElement* pMulti = CreateMultiElement(pControl->GetName(), pControl->GetFileId(), pGroup);
			if (pMulti)
			{
				pMulti->SetValue("value", ReadFloat(pControl, "multilevel"));
				pMulti->SetValue("defaultValue", ReadFloat(pControl, "defaultMultilevel"));
				pMulti->SetValue("channel", pLevelChannel->GetHandle());
			}
			CDmElementArrayRef setControls(pSetControls);
			const int at = setControls.Find(pControl->GetHandle());
			if (at < 0)
				return false;
			setControls.Remove(at);
			setControls.InsertBefore(0, pControl->GetHandle());
			setControls.InsertBefore(1, pMulti ? pMulti->GetHandle() : DMELEMENT_HANDLE_INVALID);
			pLevelChannel->SetValue("fromElement", pMulti ? pMulti->GetHandle() : DMELEMENT_HANDLE_INVALID);
			pLevelChannel->SetValue("fromAttribute", "value");
			CDmElement* pSub = CreateControlGroup(pControl->GetName(), pGroup);
			CDmAttribute* pSubControls = pSub ? pSub->FindAttribute("controls") : nullptr;
			if (!IsElementArray(pSubControls))
				return false;
			CDmElementArrayRef(pSubControls).AddToTail(pControl->GetHandle());
			CDmElementArrayRef(pSubControls).AddToTail(pMulti ? pMulti->GetHandle() : DMELEMENT_HANDLE_INVALID);
			CDmElementArrayRef refreshed(pGroup, "controls");
			const int own = refreshed.Find(pControl->GetHandle());
			if (own >= 0)
			{
				refreshed.Remove(own);
				bRemoved = own <= i;
			}
		}
		for (const char* name : {"multi", "multilevel", "defaultMultilevel", "multilevelchannel"})
			pControl->RemoveAttribute(name);
		if (!bRemoved)
			++i;
		groupControls.Init(pGroup, "controls");
	}
	return true;
}

// The groups below the group first (in child order, each before its parent), then the group itself. The tree comes
// from the file: an explicit stack, and each group is taken once, so a cycle ends. Only the group's own result
// counts; its sub-groups' results are not used.
bool ConvertMultiLevelControls(CDmAttribute* pSetControls, CDmElement* pRootGroup)
{
	if (!pRootGroup)
		return true;
	struct Pending_t
	{
		DmElementHandle_t m_hGroup;
		bool m_bChildrenDone;
	};
	std::vector<Pending_t> pending{{pRootGroup->GetHandle(), false}};
	std::unordered_set<DmElementHandle_t> seen{pRootGroup->GetHandle()};
	bool bResult = true;
	while (!pending.empty())
	{
		const Pending_t item = pending.back();
		pending.pop_back();
		CDmElement* pGroup = ResolveElement(item.m_hGroup);
		if (!pGroup)
			continue;
		if (item.m_bChildrenDone)
		{
			const bool ok = ConvertGroupMultiLevelControls(pSetControls, pGroup);
			if (item.m_hGroup == pRootGroup->GetHandle())
				bResult = ok;
			continue;
		}
		pending.push_back(Pending_t{item.m_hGroup, true});
		const CDmAttribute* pChildren = pGroup->FindAttribute("children");
		if (!IsElementArray(pChildren))
			continue;
		const CUtlVector<DmElementHandle_t>& children = pChildren->ArrayStorage<DmElementHandle_t>();
		for (int i = children.Count() - 1; i >= 0; --i)
			if (ResolveElement(children[i]) && seen.insert(children[i]).second)
				pending.push_back(Pending_t{children[i], false});
	}
	return bResult;
}

bool ConvertPresetMultiLevels(CDmElement* pPreset)
{
	CDmAttribute* pValues = pPreset->FindAttribute("controlValues");
	if (!IsElementArray(pValues))
		return true;
	CDmElementArrayRef values(pValues);
	for (int i = 0; i < values.Count(); ++i)
	{
		CDmElement* pValue = ResolveElement(values[i]);
		const CDmAttribute* pLevel = pValue ? pValue->FindAttribute("multilevel") : nullptr;
		if (!pLevel || pLevel->GetType() != AT_FLOAT)
			continue;
		CDmElement* pMulti = CreateMultiElement(pValue->GetName(), pValue->GetFileId(), pPreset);
		if (pMulti)
			pMulti->SetValue("value", pLevel->GetValue<float>());
		values.InsertBefore(i + 1, pMulti ? pMulti->GetHandle() : DMELEMENT_HANDLE_INVALID);
		pValue->RemoveAttribute("multilevel");
		++i; // past the inserted element
	}
	return true;
}
} // namespace

bool UpdateV7_ModelJointList(CDmElement* pModel)
{
	if (!IsElementType(pModel, s_DmeModel))
		return true;
	const CDmAttribute* pTransforms = pModel->FindAttribute("jointTransforms");
	if (!IsElementArray(pTransforms))
		return true;
	CDmAttribute* pJoints = FindOrAddAttribute(pModel, "jointList", AT_ELEMENT_ARRAY);
	if (!IsElementArray(pJoints))
		return true;
	CDmElementArrayRef joints(pJoints);
	joints.RemoveAll();
	const CUtlVector<DmElementHandle_t> transforms = pTransforms->ArrayStorage<DmElementHandle_t>();
	for (int i = 0; i < transforms.Count(); ++i)
	{
		CDmElement* pTransform = ResolveElement(transforms[i]);
		if (!pTransform)
			continue;
		CUtlVector<CDmElement*> referrers;
		FindReferringElements(referrers, pTransform, "transform", true, 0);
		for (int r = 0; r < referrers.Count(); ++r)
			if (IsElementType(referrers[r], s_DmeJoint) || IsElementType(referrers[r], s_DmeDag))
			{
				joints.AddToTail(referrers[r]->GetHandle());
				break;
			}
	}
	pModel->RemoveAttribute("jointTransforms");
	return true;
}

bool UpdateV8_ControlGroups(CDmElement* pSet)
{
	if (!IsElementType(pSet, s_DmeAnimationSet))
		return true;
	CDmElement* pRoot = CreateControlGroup("rootGroup", pSet);
	pSet->SetValue("rootControlGroup", pRoot ? pRoot->GetHandle() : DMELEMENT_HANDLE_INVALID);
	const CDmAttribute* pGroups = pSet->FindAttribute("selectionGroups");
	if (!IsElementArray(pGroups))
		return true;
	const DmElementHandle_t hSet = pSet->GetHandle();
	const DmElementHandle_t hRoot = pRoot ? pRoot->GetHandle() : DMELEMENT_HANDLE_INVALID;
	const CUtlVector<DmElementHandle_t> groups = pGroups->ArrayStorage<DmElementHandle_t>();
	CSetControlsByName controlsByName;
	for (int i = 0; i < groups.Count(); ++i)
	{
		// In a damaged file an entry may be the set itself: resolved anew after each destruction.
		pSet = g_pDataModel->GetElement(hSet);
		if (!pSet)
			return true;
		CDmElement* pEntry = ResolveElement(groups[i]);
		if (!pEntry)
			continue;
		ConvertSelectionGroup(controlsByName, pSet, ResolveElement(hRoot), pEntry);
		g_pDataModel->DestroyElement(pEntry->GetHandle());
	}
	if ((pSet = g_pDataModel->GetElement(hSet)) != nullptr)
		pSet->RemoveAttribute("selectionGroups");
	return true;
}

bool UpdateV9_MultiLevelControls(CDmElement* pElement)
{
	if (IsElementType(pElement, s_DmeAnimationSet))
	{
		CDmAttribute* pControls = pElement->FindAttribute("controls");
		if (!IsElementArray(pControls))
			return false;
		ConvertMultiLevelControls(pControls, ReadElement(pElement, "rootControlGroup"));
		return true;
	}
	if (IsElementType(pElement, s_DmePreset))
		return ConvertPresetMultiLevels(pElement);
	return true;
}

bool UpdateV10_ControlAttributeCleanup(CDmElement* pSet)
{
	if (!IsElementType(pSet, s_DmeAnimationSet))
		return true;
	const CDmAttribute* pControls = pSet->FindAttribute("controls");
	if (!IsElementArray(pControls))
		return false;
	const CUtlVector<DmElementHandle_t>& controls = pControls->ArrayStorage<DmElementHandle_t>();
	// A control listed twice is cleaned once: its second entry would find the flags of a transform side gone, read
	// it as neither side and drop the channel and value it kept the first time.
	std::unordered_set<DmElementHandle_t> cleaned;
	for (int i = 0; i < controls.Count(); ++i)
	{
		CDmElement* pControl = ResolveElement(controls[i]);
		if (!pControl || !cleaned.insert(controls[i]).second)
			continue;
		if (pControl->FindAttribute("combo"))
		{
			if (ReadBool(pControl, "combo"))
			{
				pControl->SetValue("defaultValue",
					(ReadFloat(pControl, "defaultLeftValue") + ReadFloat(pControl, "defaultRightValue")) * 0.5f);
				pControl->RemoveAttribute("value");
				pControl->RemoveAttribute("channel");
			}
			else
				for (const char* name : {"rightValue", "leftValue", "rightvaluechannel", "leftvaluechannel"})
					pControl->RemoveAttribute(name);
			for (const char* name : {"combo", "defaultLeftValue", "defaultRightValue"})
				pControl->RemoveAttribute(name);
			continue;
		}
		if (!ReadBool(pControl, "isPosition"))
		{
			pControl->RemoveAttribute("position");
			pControl->RemoveAttribute("valuePosition");
		}
		if (!ReadBool(pControl, "isOrientation"))
		{
			pControl->RemoveAttribute("orientation");
			pControl->RemoveAttribute("valueOrientation");
		}
		for (const char* name : {"transform", "isPosition", "isOrientation"})
			pControl->RemoveAttribute(name);
	}
	return true;
}
