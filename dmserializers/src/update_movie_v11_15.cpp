// Movie-object steps 11 to 15: display sets move from animation set groups to animation sets, bookmarks into
// bookmark sets, animation set groups dissolve into the clip's animation sets, constraint back references go, and
// vertex streams gain a semantic index.
#include "updatehelpers.h"
#include "updatesteps.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>

#include <plinth0/strtools_text.h>

#include <cstring>
#include <unordered_set>

namespace
{
// Five update steps each take one element, return true without changes when its type is not
// theirs, and otherwise rewrite it in place. Their order matters: display sets and bookmarks are
// read out of the animation set groups first, because the flattening step then destroys those
// groups. The group walks use a stack instead of recursion and hold handles, which are resolved
// again after anything may have been destroyed. The last two steps stand alone: one drops
// attributes, the other renames vertex streams through a table.
const CDmInternedName s_DmeAnimationSetGroup("DmeAnimationSetGroup");
const CDmInternedName s_DmeAnimationSet("DmeAnimationSet");
const CDmInternedName s_DmeFilmClip("DmeFilmClip");
const CDmInternedName s_DmeDag("DmeDag");
const CDmInternedName s_DmeVertexData("DmeVertexData");
// Types that lose "embeddedTarget" in step 14.
const CDmInternedName s_ConstraintTypes[] = {
	CDmInternedName("DmeRigPointConstraintOperator"),
	CDmInternedName("DmeRigOrientConstraintOperator"),
	CDmInternedName("DmeRigAimConstraintOperator"),
	CDmInternedName("DmeRigRotationConstraintOperator"),
	CDmInternedName("DmeRigParentConstraintOperator"),
	CDmInternedName("DmeRigIKConstraintOperator"),
};

struct StreamRename_t
{
	const char* m_pOld;
	const char* m_pNew; // null: the name stays, and the search ends here
};
// Rows match whole names, so each "Indices" name needs its own row beside the plain one. No new
// name appears as an old name, so renaming twice gives the same result as renaming once.
const StreamRename_t kStreamRenames[] = {
	{"positions", "position$0"},
	{"normals", "normal$0"},
	{"tangents", "tangent$0"},
	{"textureCoordinates", "texcoord$0"},
	{"colors", "color$0"},
	{"jointWeights", "blendweights$0"},
	{"jointIndices", "blendindices$0"},
	{"balance", "balance$0"},
	{"speed", "speed$0"},
	{"wrinkle", "wrinkle$0"},
	{"weightweight$0", nullptr},
	{"positionsIndices", "position$0Indices"},
	{"normalsIndices", "normal$0Indices"},
	{"tangentsIndices", "tangent$0Indices"},
	{"textureCoordinatesIndices", "texcoord$0Indices"},
	{"colorsIndices", "color$0Indices"},
	{"jointWeightsIndices", "blendweights$0Indices"},
	{"jointIndicesIndices", "blendindices$0Indices"},
	{"balanceIndices", "balance$0Indices"},
	{"speedIndices", "speed$0Indices"},
	{"wrinkleIndices", "wrinkle$0Indices"},
	{"weightweight$0Indices", nullptr},
};

// The new stream name for a name, or null when it stays.
const char* RenamedStream(const char* name)
{
	// The comparison ignores letter case: "Positions" also becomes "position$0".
	for (const StreamRename_t& row : kStreamRenames)
		if (Z_stricmp_fast(name, row.m_pOld) == 0)
			return row.m_pNew;
	return nullptr;
}

// Finds the animation sets that use a display set by walking references backwards, from the
// display set to its controls and from those to the sets that list them. The first set found takes
// the original and every later one a shallow copy. With sets A and B, A lists the original and B
// the copy. If no set is found, nothing is appended.
void MoveDisplaySet(CDmElement* pGroup, CDmElement* pDisplaySet)
{
	CUtlVector<CDmElement*> controls;
	FindReferringElements(controls, pDisplaySet, "displaySet", true, 0);
	CUtlVector<CDmElement*> sets;
	for (int c = 0; c < controls.Count(); ++c)
	{
		CUtlVector<CDmElement*> owners;
		FindReferringElements(owners, controls[c], "controls", true, 0);
		// Several controls of one set usually share a display set, so the Find keeps that set from
		// being entered twice.
		for (int o = 0; o < owners.Count(); ++o)
			if (IsElementType(owners[o], s_DmeAnimationSet) && sets.Find(owners[o]) < 0)
				sets.AddToTail(owners[o]);
	}
	for (int i = 0; i < sets.Count(); ++i)
	{
		CDmElement* pSet = sets[i];
		CDmElement* pTarget = pDisplaySet;
		if (i > 0)
		{
			pTarget = pDisplaySet->Copy(TD_SHALLOW);
			if (!pTarget)
				continue;
			// The copy and what was copied with it are not handed to this step again in this pass.
			const bool bMark = GetPassMark(pGroup);
			pTarget->SetFlag(0, !bMark);
			pTarget->SetFlagRecursive(bMark, TD_SHALLOW, 0);
			const CUtlVector<DmElementHandle_t> setControls = CopyElementArray(pSet, "controls");
			for (int c = 0; c < setControls.Count(); ++c)
			{
				CDmElement* pControl = ResolveElement(setControls[c]);
				// Only controls that point at the original move to the copy; those with another
				// display set keep theirs.
				if (pControl && ReadElement(pControl, "displaySet") == pDisplaySet)
					pControl->SetValue("displaySet", pTarget->GetHandle());
			}
		}
		AppendToElementArray(pSet, "displaySets", pTarget);
	}
}

// The bookmark-set list R, viewed through its owner and attribute.
void MoveBookmarksToBookmarkSet(CDmAttribute* pSetsAttr, CDmElement* pElement, const char* setName, bool bForce)
{
	// May be null. With bForce a set is still created, and its bookmark list is then left empty.
	CDmAttribute* pBookmarks = pElement->FindAttribute("bookmarks");
	if (bForce || (IsElementArray(pBookmarks) && pBookmarks->GetArrayCount() > 0))
	{
		CDmElement* pOwner = pSetsAttr->GetOwner();
		// The new set gets the file id of the list's owner, not that of pElement, which may be a
		// group.
		CDmElement* pSet = CreateDmElement("DmeBookmarkSet", setName, pOwner->GetFileId());
		if (pSet)
		{
			CopyPassMark(pSet, pOwner);
			CDmElementArrayRef(pSetsAttr).AddToTail(pSet->GetHandle());
			CDmAttribute* pNew = FindOrAddAttribute(pSet, "bookmarks", AT_ELEMENT_ARRAY);
			if (pBookmarks && pNew)
				pNew->SetValueFromAttribute(pBookmarks);
		}
	}
	// Goes even when it was empty and no set was made for it.
	if (pBookmarks)
		pElement->RemoveAttributeByPtr(pBookmarks);
}

void MoveGroupBookmarksToBookmarkSets(CDmAttribute* pSetsAttr, CDmElement* pRootGroup)
{
	// Depth first, a group before its sub-groups, with a stack; each group is taken once, so a cycle ends.
	CUtlVector<DmElementHandle_t> pending;
	std::unordered_set<DmElementHandle_t> seen;
	if (pRootGroup)
		pending.AddToTail(pRootGroup->GetHandle());
	while (pending.Count())
	{
		CDmElement* pGroup = ResolveElement(pending.Tail());
		pending.RemoveMultiple(pending.Count() - 1, 1);
		if (!pGroup || !seen.insert(pGroup->GetHandle()).second)
			continue;
		MoveBookmarksToBookmarkSet(pSetsAttr, pGroup, pGroup->GetName(), false);
		const CUtlVector<DmElementHandle_t> children = CopyElementArray(pGroup, "children");
		// Pushed last to first so that they pop in list order: for children A and B, A and
		// everything below it come before B.
		for (int i = children.Count() - 1; i >= 0; --i)
			pending.AddToTail(children[i]);
	}
}

// Appends the sets of a group tree to the clip's list and destroys the groups on the way. For a
// root G with children A and B, the stack after G's first visit holds G (expanded), B, A from
// bottom to top. A is therefore handled and destroyed first, then B, and G last.
void FlattenAnimationSetGroup(CDmAttribute* pSetsAttr, CDmElement* pRootGroup)
{
	if (!pRootGroup || !IsElementArray(pSetsAttr))
		return;
	// Pre-order for the sets, and each group destroyed after its sub-groups: a stack of (group, children done).
	struct Pending_t
	{
		DmElementHandle_t m_hGroup;
		bool m_bExpanded;
	};
	CUtlVector<Pending_t> pending;
	std::unordered_set<DmElementHandle_t> seen;
	// Kept as a handle because pSetsAttr cannot be used to reach its owner once the clip is
	// destroyed.
	const DmElementHandle_t hClip = pSetsAttr->GetOwner()->GetHandle();
	pending.AddToTail(Pending_t{pRootGroup->GetHandle(), false});
	while (pending.Count())
	{
		const Pending_t top = pending.Tail();
		pending.RemoveMultiple(pending.Count() - 1, 1);
		// In a damaged file a group may be the clip that owns the list: once it is gone, so is the list.
		if (!g_pDataModel->GetElement(hClip))
			return;
		CDmElement* pGroup = ResolveElement(top.m_hGroup);
		if (!pGroup)
			continue;
		// Second visit: everything pushed above this entry, meaning the sub-groups, has been dealt
		// with.
		if (top.m_bExpanded)
		{
			g_pDataModel->DestroyElement(top.m_hGroup);
			continue;
		}
		// A group reached again through a cycle or a second parent is not expanded twice, so its
		// sets are appended once.
		if (!seen.insert(top.m_hGroup).second)
			continue;
		const CUtlVector<DmElementHandle_t> sets = CopyElementArray(pGroup, "animationSets");
		// Handles that no longer resolve are dropped here. The append comes before the group is
		// destroyed, so the clip already lists the sets by then.
		for (int i = 0; i < sets.Count(); ++i)
			if (ResolveElement(sets[i]))
				CDmElementArrayRef(pSetsAttr).AddToTail(sets[i]);
		pending.AddToTail(Pending_t{top.m_hGroup, true});
		const CUtlVector<DmElementHandle_t> children = CopyElementArray(pGroup, "children");
		for (int i = children.Count() - 1; i >= 0; --i)
			pending.AddToTail(Pending_t{children[i], false});
	}
}
} // namespace

bool UpdateV11_DisplaySetsToAnimationSets(CDmElement* pGroup)
{
	if (!IsElementType(pGroup, s_DmeAnimationSetGroup))
		return true;
	// Works on a copy of the list; the attribute itself goes only after every display set has been
	// placed.
	const CUtlVector<DmElementHandle_t> displaySets = CopyElementArray(pGroup, "displaySets");
	for (int i = 0; i < displaySets.Count(); ++i)
		if (CDmElement* pDisplaySet = ResolveElement(displaySets[i]))
			MoveDisplaySet(pGroup, pDisplaySet);
	pGroup->RemoveAttribute("displaySets");
	return true;
}

bool UpdateV12_BookmarkSets(CDmElement* pClip)
{
	if (!IsElementType(pClip, s_DmeFilmClip))
		return true;
	// Index 0 is the "default set" when the list is new, since that set is appended before any
	// from the groups.
	pClip->SetValue("activeBookmarkSet", 0);
	CDmAttribute* pSets = FindOrAddAttribute(pClip, "bookmarkSets", AT_ELEMENT_ARRAY);
	if (!IsElementArray(pSets))
		return true;
	// Forced, so a clip without bookmarks still gets this set. Groups add one only when they have
	// bookmarks.
	MoveBookmarksToBookmarkSet(pSets, pClip, "default set", true);
	const CUtlVector<DmElementHandle_t> groups = CopyElementArray(pClip, "animationSetGroups");
	for (int i = 0; i < groups.Count(); ++i)
		MoveGroupBookmarksToBookmarkSets(pSets, ResolveElement(groups[i]));
	return true;
}

bool UpdateV13_FlattenAnimationSetGroups(CDmElement* pClip)
{
	if (!IsElementType(pClip, s_DmeFilmClip))
		return true;
	// Flattening can destroy the clip itself in a damaged file, so pClip is fetched again from
	// this handle before each use.
	const DmElementHandle_t hClip = pClip->GetHandle();
	const CUtlVector<DmElementHandle_t> groups = CopyElementArray(pClip, "animationSetGroups");
	for (int i = 0; i < groups.Count(); ++i)
	{
		if (!(pClip = g_pDataModel->GetElement(hClip)))
			return true;
		FlattenAnimationSetGroup(FindOrAddAttribute(pClip, "animationSets", AT_ELEMENT_ARRAY), ResolveElement(groups[i]));
	}
	if ((pClip = g_pDataModel->GetElement(hClip)) != nullptr)
	{
		// A clip that had no groups still ends up with an "animationSets" list.
		FindOrAddAttribute(pClip, "animationSets", AT_ELEMENT_ARRAY);
		pClip->RemoveAttribute("animationSetGroups");
	}
	return true;
}

bool UpdateV14_ConstraintBackReferences(CDmElement* pElement)
{
	if (IsElementType(pElement, s_DmeDag))
		pElement->RemoveAttribute("parentConstraint");
	else
		for (const CDmInternedName& type : s_ConstraintTypes)
			if (IsElementType(pElement, type))
			{
				pElement->RemoveAttribute("embeddedTarget");
				break;
			}
	return true;
}

// Renames both the attributes that hold the streams and the entries of "vertexFormat" that name
// them. Both go through the same table, so they keep matching: "normals" becomes "normal$0" in
// either place.
bool UpdateV15_VertexStreamNames(CDmElement* pElement)
{
	if (!IsElementType(pElement, s_DmeVertexData))
		return true;
	for (CDmAttribute* pAttr = pElement->FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
	{
		if (pAttr->GetType() == AT_STRING_ARRAY && std::strcmp(pAttr->GetName(), "vertexFormat") == 0)
		{
			CDmArrayRef<CUtlSymbolLarge> entries(pAttr);
			for (int i = 0; i < entries.Count(); ++i)
				if (const char* renamed = RenamedStream(entries[i].String()))
					entries.Set(i, g_pDataModel->GetSymbol(renamed));
			continue;
		}
		if (const char* renamed = RenamedStream(pAttr->GetName()))
			pAttr->SetName(renamed);
	}
	return true;
}
