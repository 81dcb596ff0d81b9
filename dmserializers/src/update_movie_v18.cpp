// Movie-object step 18: display sets go; animation sets driven by a rig get their control groups reorganised.
#include "updatehelpers.h"
#include "updatesteps.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>

#include <plinth0/strtools_text.h>

#include <unordered_set>

namespace
{
// Handles one element per call, by type: a display set is destroyed, an animation set or other
// element loses its display set attribute, and a rig has its control groups rearranged. For a rig,
// each entry of "animSetList" leads to an animation set whose root control group is the tree the
// helpers search and edit. Controls listed by the rig entry move into "Rig" groups, finger groups
// leave the arms, and groups left empty drop out last.
const CDmInternedName s_DmeControlDisplaySet("DmeControlDisplaySet");
const CDmInternedName s_DmeAnimationSet("DmeAnimationSet");
const CDmInternedName s_DmeRig("DmeRig");
const CDmInternedName s_DmeTransformControl("DmeTransformControl");

const Color kGroupColor(0, 128, 255, 255);
const Color kControlColor(200, 200, 200, 255);

// The first child group of that name (letter case ignored); recursively, depth first with a group tested before its
// sub-groups. Iterative with a visited set: the group tree comes from the file and may be deep or cyclic.
CDmElement* FindChildGroup(CDmElement* pParent, const char* name, bool bRecursive)
{
	if (!pParent)
		return nullptr;
	CUtlVector<DmElementHandle_t> pending;
	std::unordered_set<DmElementHandle_t> seen{pParent->GetHandle()};
	const CUtlVector<DmElementHandle_t> top = CopyElementArray(pParent, "children");
	// Pushed in reverse because the stack is popped from its tail: children A, B go in as B, A, so
	// A is tested first.
	for (int i = top.Count() - 1; i >= 0; --i)
		pending.AddToTail(top[i]);
	while (pending.Count())
	{
		CDmElement* pChild = ResolveElement(pending.Tail());
		pending.RemoveMultiple(pending.Count() - 1, 1);
		if (!pChild)
			continue;
		if (Z_stricmp_fast(pChild->GetName(), name) == 0)
			return pChild;
		// A group reached again is not expanded again, which ends the walk on a cycle. Without
		// bRecursive no sub-group is pushed, so just the direct children are tested.
		if (!bRecursive || !seen.insert(pChild->GetHandle()).second)
			continue;
		const CUtlVector<DmElementHandle_t> children = CopyElementArray(pChild, "children");
		for (int i = children.Count() - 1; i >= 0; --i)
			pending.AddToTail(children[i]);
	}
	return nullptr;
}

// Searches the whole tree under pParent, so the group returned may sit deeper than a direct child.
// pParent must not be null. A new group is created in the parent's file.
CDmElement* FindOrAddChildGroup(CDmElement* pMarkFrom, CDmElement* pParent, const char* name)
{
	if (CDmElement* pFound = FindChildGroup(pParent, name, true))
		return pFound;
	CDmElement* pGroup = CreateDmElement("DmeControlGroup", name, pParent->GetFileId());
	if (!pGroup)
		return nullptr;
	CopyPassMark(pGroup, pMarkFrom);
	CDmAttribute* pChildren = pParent->FindAttribute("children");
	if (IsElementArray(pChildren))
		CDmElementArrayRef(pChildren).AddToTail(pGroup->GetHandle());
	return pGroup;
}

// The first element found listing the group in "children" counts as the old parent. If it is
// already the new parent nothing changes, which avoids listing the group twice.
void ReparentControlGroup(CDmElement* pGroup, CDmElement* pNewParent)
{
	if (!pGroup || !pNewParent)
		return;
	CUtlVector<CDmElement*> owners;
	FindReferringElements(owners, pGroup, "children", true, 0);
	CDmElement* pOld = owners.Count() ? owners[0] : nullptr;
	if (pOld == pNewParent)
		return;
	CDmAttribute* pChildren = FindOrAddAttribute(pNewParent, "children", AT_ELEMENT_ARRAY);
	if (IsElementArray(pChildren))
		CDmElementArrayRef(pChildren).AddToTail(pGroup->GetHandle());
	if (pOld)
		RemoveFromElementArray(pOld, "children", pGroup->GetHandle());
}

// Unlinks transform controls that have neither a position nor an orientation channel; one of the
// two is enough to stay. They leave the set's list and then other "controls" lists that refer to
// them. The elements are not destroyed here.
void RemoveEmptyTransformControls(CDmElement* pSet)
{
	const CUtlVector<DmElementHandle_t> controls = CopyElementArray(pSet, "controls");
	CUtlVector<CDmElement*> empty;
	for (int i = 0; i < controls.Count(); ++i)
	{
		CDmElement* pControl = ResolveElement(controls[i]);
		if (IsElementType(pControl, s_DmeTransformControl) && !ReadElement(pControl, "positionChannel") &&
			!ReadElement(pControl, "orientationChannel"))
			empty.AddToTail(pControl);
	}
	for (CDmElement* pControl : empty)
	{
		RemoveFromElementArray(pSet, "controls", pControl->GetHandle());
		CUtlVector<CDmElement*> owners;
		FindReferringElements(owners, pControl, "controls", true, 0);
		for (CDmElement* pOwner : owners)
			RemoveFromElementArray(pOwner, "controls", pControl->GetHandle());
	}
}

void SetChildGroupVisibility(CDmElement* pParent, const char* name, bool bVisible, bool bSnappable)
{
	if (CDmElement* pGroup = FindChildGroup(pParent, name, true))
	{
		pGroup->SetValue("visible", bVisible);
		pGroup->SetValue("snappable", bSnappable);
	}
}

// False when the group or a group below it holds a control entry. Iterative with a visited set.
bool IsControlGroupEmpty(CDmElement* pGroup)
{
	CUtlVector<DmElementHandle_t> pending;
	std::unordered_set<DmElementHandle_t> seen;
	pending.AddToTail(pGroup->GetHandle());
	while (pending.Count())
	{
		CDmElement* pCurrent = ResolveElement(pending.Tail());
		pending.RemoveMultiple(pending.Count() - 1, 1);
		if (!pCurrent || !seen.insert(pCurrent->GetHandle()).second)
			continue;
		const CDmAttribute* pControls = pCurrent->FindAttribute("controls");
		if (IsElementArray(pControls) && pControls->GetArrayCount() > 0)
			return false;
		const CUtlVector<DmElementHandle_t> children = CopyElementArray(pCurrent, "children");
		for (int i = 0; i < children.Count(); ++i)
			pending.AddToTail(children[i]);
	}
	return true;
}

// Works in two phases: controls that pRigElements lists in "elementList" are appended to the
// destination, then the destination's entries are removed from the origin. A null originName
// stands for the root group's own controls.
void MoveRigControlsToGroup(CDmElement* pRig, CDmElement* pRigElements, CDmElement* pRoot, const char* originName,
	const char* destinationName, bool bTransformOnly)
{
	CDmElement* pOrigin = originName ? FindChildGroup(pRoot, originName, true) : pRoot;
	if (!pOrigin || !IsElementArray(pOrigin->FindAttribute("controls")))
		return;
	CDmAttribute* pDestinationControls = nullptr;
	bool bLookedUp = false;
	const CUtlVector<DmElementHandle_t> controls = CopyElementArray(pOrigin, "controls");
	for (int i = 0; i < controls.Count(); ++i)
	{
		CDmElement* pControl = ResolveElement(controls[i]);
		if (!pControl || (bTransformOnly && !IsElementType(pControl, s_DmeTransformControl)))
			continue;
		CUtlVector<CDmElement*> owners;
		FindReferringElements(owners, pControl, "elementList", true, 0);
		if (owners.Find(pRigElements) < 0)
			continue;
		// The destination is looked up at the first control that qualifies, so a rig without
		// matching controls adds no empty group.
		if (!bLookedUp)
		{
			bLookedUp = true;
			if (CDmElement* pDestination = FindOrAddChildGroup(pRig, pRoot, destinationName))
				pDestinationControls = FindOrAddAttribute(pDestination, "controls", AT_ELEMENT_ARRAY);
		}
		if (IsElementArray(pDestinationControls))
			CDmElementArrayRef(pDestinationControls).AddToTail(pControl->GetHandle());
	}
	if (!IsElementArray(pDestinationControls))
		return;
	// Uses the whole destination list, so a control that was there before this call leaves the
	// origin as well.
	const CUtlVector<DmElementHandle_t> moved = pDestinationControls->ArrayStorage<DmElementHandle_t>();
	for (int i = 0; i < moved.Count(); ++i)
		if (ResolveElement(moved[i]))
			RemoveFromElementArray(pOrigin, "controls", moved[i]);
}

void ReorganizeRigControlGroups(CDmElement* pRig, CDmElement* pRigElements)
{
	CDmElement* pSet = ReadElement(pRigElements, "animationSet");
	if (!IsElementType(pSet, s_DmeAnimationSet))
		return;
	// Runs before the moves, or controls without channels could be carried into the Rig groups.
	RemoveEmptyTransformControls(pSet);
	CDmElement* pRoot = ReadElement(pSet, "rootControlGroup");
	if (!pRoot)
		return;
	MoveRigControlsToGroup(pRig, pRigElements, pRoot, nullptr, "RigHelpers", false);
	MoveRigControlsToGroup(pRig, pRigElements, pRoot, "Body", "RigBody", true);
	MoveRigControlsToGroup(pRig, pRigElements, pRoot, "Arms", "RigArms", true);
	MoveRigControlsToGroup(pRig, pRigElements, pRoot, "Legs", "RigLegs", true);
	MoveRigControlsToGroup(pRig, pRigElements, pRoot, "Root", "RigRoot", true);

	// The finger groups come out of Arms, which is made invisible below. An existing Fingers group
	// may lie deeper in the tree, hence the move to the root; a new one is already there.
	if (CDmElement* pArms = FindChildGroup(pRoot, "Arms", true))
		if (CDmElement* pFingers = FindOrAddChildGroup(pRig, pRoot, "Fingers"))
		{
			ReparentControlGroup(pFingers, pRoot);
			if (CDmElement* pRight = FindChildGroup(pArms, "Fingers_R", false))
			{
				// Once renamed and moved, the group no longer matches "Fingers_R" under Arms, so
				// another rig entry for the same set leaves it alone.
				pRight->SetName("RightFingers");
				ReparentControlGroup(pRight, pFingers);
			}
			if (CDmElement* pLeft = FindChildGroup(pArms, "Fingers_L", false))
			{
				pLeft->SetName("LeftFingers");
				ReparentControlGroup(pLeft, pFingers);
			}
		}

	for (const char* name : {"Arms", "Legs", "Body", "Root", "Other", "Unknown", "Attachments"})
		SetChildGroupVisibility(pRoot, name, false, true);
	for (const char* name : {"RigHelpers", "RigConstraints"})
		SetChildGroupVisibility(pRoot, name, false, false);

	CDmAttribute* pHidden = FindOrAddAttribute(pRigElements, "hiddenGroups", AT_STRING_ARRAY);
	if (pHidden && pHidden->GetType() == AT_STRING_ARRAY)
		for (const char* name : {"Body", "Arms", "Legs", "Root", "Other", "Unknown"})
			CDmArrayRef<CUtlSymbolLarge>(pHidden).AddToTail(g_pDataModel->GetSymbol(name));

	// Follows the moves because they can empty a group: a Body without sub-groups whose controls
	// all went to RigBody is dropped here. Just the root's direct children are coloured and
	// checked.
	const CUtlVector<DmElementHandle_t> children = CopyElementArray(pRoot, "children");
	CUtlVector<DmElementHandle_t> emptyGroups;
	for (int i = 0; i < children.Count(); ++i)
	{
		CDmElement* pGroup = ResolveElement(children[i]);
		if (!pGroup)
			continue;
		pGroup->SetValue("groupColor", kGroupColor);
		pGroup->SetValue("controlColor", kControlColor);
		if (IsControlGroupEmpty(pGroup))
			emptyGroups.AddToTail(children[i]);
	}
	for (int i = 0; i < emptyGroups.Count(); ++i)
		RemoveFromElementArray(pRoot, "children", emptyGroups[i]);
}
} // namespace

bool UpdateV18_RemoveDisplaySets(CDmElement* pElement)
{
	if (IsElementType(pElement, s_DmeControlDisplaySet))
		g_pDataModel->DestroyElement(pElement->GetHandle());
	else if (IsElementType(pElement, s_DmeAnimationSet))
		pElement->RemoveAttribute("displaySets");
	else if (IsElementType(pElement, s_DmeRig))
	{
		// The attribute also marks a rig still to be done. It is removed after the last entry, so
		// a repeated call ends here instead of appending the hidden names again.
		if (!pElement->FindAttribute("displaySetElements"))
			return true;
		const CUtlVector<DmElementHandle_t> entries = CopyElementArray(pElement, "animSetList");
		for (int i = 0; i < entries.Count(); ++i)
			if (CDmElement* pRigElements = ResolveElement(entries[i]))
				ReorganizeRigControlGroups(pElement, pRigElements);
		pElement->RemoveAttribute("displaySetElements");
	}
	else
		pElement->RemoveAttribute("displaySet");
	return true;
}
