// Movie-object steps 1 and 2: float seconds become time attributes; selection groups get group elements with
// control lists, and transform controls split into a position and an orientation control.
#include "updatehelpers.h"
#include "updatesteps.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>

#include <plinth0/strtools_text.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
struct TimeAttributeRule_t
{
	CDmInternedName m_Type;
	const char* m_Removed[2];
	const char* m_Renamed[3][2];
	const char* m_ToTime[6];
};

// Renames run before the conversions; conversions run in the listed order.
const TimeAttributeRule_t s_TimeRules[] = {
	{CDmInternedName("DmeProjectedLight"), {"textureFrame"}, {}, {"animationTime"}},
	{CDmInternedName("DmeFilmClip"), {"lights"}, {}, {"fadeIn", "fadeOut"}},
	{CDmInternedName("DmeBookmark"), {}, {}, {"time", "duration"}},
	{CDmInternedName("DmeTimeFrame"), {},
		{{"startTime", "start"}, {"durationTime", "duration"}, {"offsetTime", "offset"}},
		{"start", "duration", "offset"}},
	{CDmInternedName("DmeTimeSelection"), {}, {},
		{"falloff_left", "falloff_right", "hold_left", "hold_right", "resampleinterval"}},
	{CDmInternedName("DmeProceduralPresetSettings"), {}, {}, {"staggerinterval"}},
	{CDmInternedName("DmeGameParticleSystem"), {}, {}, {"simulationTime", "startTime", "emissionStopTime", "endTime"}},
	{CDmInternedName("DmeCamera"), {}, {}, {"shutterSpeed"}},
	{CDmInternedName("DmeIntCurveInfo"), {}, {}, {"rightEdgeTime"}},
	{CDmInternedName("DmeFloatCurveInfo"), {}, {}, {"rightEdgeTime"}},
	{CDmInternedName("DmeBoolCurveInfo"), {}, {}, {"rightEdgeTime"}},
	{CDmInternedName("DmeColorCurveInfo"), {}, {}, {"rightEdgeTime"}},
	{CDmInternedName("DmeVector2CurveInfo"), {}, {}, {"rightEdgeTime"}},
	{CDmInternedName("DmeVector3CurveInfo"), {}, {}, {"rightEdgeTime"}},
	{CDmInternedName("DmeVector4CurveInfo"), {}, {}, {"rightEdgeTime"}},
	{CDmInternedName("DmeQAngleCurveInfo"), {}, {}, {"rightEdgeTime"}},
	{CDmInternedName("DmeQuaternionCurveInfo"), {}, {}, {"rightEdgeTime"}},
	{CDmInternedName("DmeVMatrixCurveInfo"), {}, {}, {"rightEdgeTime"}},
	{CDmInternedName("DmeStringCurveInfo"), {}, {}, {"rightEdgeTime"}},
	{CDmInternedName("DmeTimeCurveInfo"), {}, {}, {"rightEdgeTime"}},
};

const CDmInternedName s_DmeAnimationSet("DmeAnimationSet");

CDmElement* CreateMarked(const char* name, CDmElement* pSet)
{
	CDmElement* pElement = CreateDmElement("DmElement", name, pSet->GetFileId());
	CopyPassMark(pElement, pSet);
	return pElement;
}

// Turns selection entry m, whose control t is a transform, into a group of its position and orientation sides;
// true when t left the animation set's "controls".
bool SplitTransformControl(CDmElement* pSet, CDmElement* pEntry, CDmElement* pControl)
{
	pEntry->SetValue("isGroup", true);
	CDmAttribute* pEntryControls = FindOrAddAttribute(pEntry, "controls", AT_ELEMENT_ARRAY);
	const char* name = pEntry->GetName();
	CDmElement* pSides[2] = {};
	for (int side = 0; side < 2; ++side)
	{
		const bool bPosition = side == 0;
		char sideName[512];
		std::snprintf(sideName, sizeof(sideName), "%s - %s", name, bPosition ? "pos" : "rot");
		CDmElement* pSide = CreateMarked(sideName, pSet);
		if (pSide)
		{
			pSide->SetValue("transform", true);
			pSide->SetValue("isPosition", bPosition);
			pSide->SetValue("isOrientation", !bPosition);
			pSide->SetValue("baseName", name);
			const char* channelName = bPosition ? "position" : "orientation";
			if (bPosition)
				pSide->SetValue("valuePosition", ReadVector3(pControl, "valuePosition"));
			else
				pSide->SetValue("valueOrientation", ReadQuaternion(pControl, "valueOrientation"));
			if (CDmElement* pChannel = ReadElement(pControl, channelName))
			{
				pSide->SetValue(channelName, pChannel->GetHandle());
				pChannel->SetValue("fromElement", pSide->GetHandle());
			}
		}
		pSides[side] = pSide;
		if (CDmElement* pListed = CreateMarked(sideName, pSet))
		{
			pListed->SetValue("isGroup", false);
			if (pEntryControls && pEntryControls->GetType() == AT_ELEMENT_ARRAY)
				CDmElementArrayRef(pEntryControls).AddToTail(pListed->GetHandle());
		}
	}
	CDmElementArrayRef setControls(pSet, "controls");
	const int index = setControls.Find(pControl->GetHandle());
	const int countBefore = setControls.Count();
	if (index >= 0)
		setControls.Remove(index);
	const bool bRemoved = setControls.Count() < countBefore;
	for (CDmElement* pSide : pSides)
		setControls.AddToTail(pSide ? pSide->GetHandle() : DMELEMENT_HANDLE_INVALID);
	return bRemoved;
}

// The animation set's "controls" by name, so that each selection entry finds its control without a scan of the
// list. It answers what a scan in list order would: the first control whose name matches without regard to ASCII
// letter case. It follows the list as the step changes it: a split removes the control it found (the first of its
// name, so the front of its bucket) and appends at the tail, which Sync picks up by position.
class CControlsByName
{
public:
	explicit CControlsByName(CDmElement* pSet) : m_pSet(pSet) {}

	CDmElement* Find(const char* name)
	{
		Sync();
		const auto it = m_Buckets.find(Folded(name));
		if (it == m_Buckets.end() || it->second.m_nHead == it->second.m_Handles.size())
			return nullptr;
		return ResolveElement(it->second.m_Handles[it->second.m_nHead]);
	}

	// After a split that took the control of this name out of the list.
	void OnRemoved(const char* name)
	{
		Bucket_t& bucket = m_Buckets[Folded(name)];
		if (bucket.m_nHead == bucket.m_Handles.size())
			return;
		++bucket.m_nHead;
		--m_nIndexed;
	}

private:
	struct Bucket_t
	{
		std::vector<DmElementHandle_t> m_Handles; // in list order
		size_t m_nHead = 0;                       // those before it have left the list
	};

	static std::string Folded(const char* name)
	{
		std::string key(name ? name : "");
		for (char& c : key)
			c = Z_ToLowerAscii(c);
		return key;
	}

	// Takes in the entries appended since the last call. An entry that did not resolve is kept aside: should a new
	// element come to own its handle, the index is built again from the list.
	void Sync()
	{
		for (const DmElementHandle_t handle : m_Unresolved)
			if (ResolveElement(handle))
			{
				m_Buckets.clear();
				m_Unresolved.clear();
				m_nIndexed = 0;
				break;
			}
		const CDmElementArrayRef controls(m_pSet, "controls");
		for (; m_nIndexed < controls.Count(); ++m_nIndexed)
		{
			const DmElementHandle_t handle = controls[m_nIndexed];
			if (const CDmElement* pControl = ResolveElement(handle))
				m_Buckets[Folded(pControl->GetName())].m_Handles.push_back(handle);
			else if (handle != DMELEMENT_HANDLE_INVALID)
				m_Unresolved.push_back(handle);
		}
	}

	CDmElement* m_pSet;
	std::unordered_map<std::string, Bucket_t> m_Buckets;
	std::vector<DmElementHandle_t> m_Unresolved;
	int m_nIndexed = 0; // leading entries of the list that the buckets account for
};
} // namespace

bool UpdateV1_TimeAttributes(CDmElement* pElement)
{
	for (const TimeAttributeRule_t& rule : s_TimeRules)
	{
		if (!IsElementType(pElement, rule.m_Type))
			continue;
		for (const char* name : rule.m_Removed)
			if (name)
				pElement->RemoveAttribute(name);
		for (const auto& rename : rule.m_Renamed)
			if (rename[0])
				pElement->RenameAttribute(rename[0], rename[1]);
		for (const char* name : rule.m_ToTime)
			if (name)
				if (CDmAttribute* pAttr = pElement->FindAttribute(name))
					pAttr->ChangeType(AT_TIME);
		break;
	}
	return true;
}

bool UpdateV2_SelectionGroups(CDmElement* pSet)
{
	if (!IsElementType(pSet, s_DmeAnimationSet))
		return true;
	const CDmAttribute* pGroupsAttr = pSet->FindAttribute("selectionGroups");
	const CDmAttribute* pControlsAttr = pSet->FindAttribute("controls");
	if (!pGroupsAttr || pGroupsAttr->GetType() != AT_ELEMENT_ARRAY || !pControlsAttr ||
		pControlsAttr->GetType() != AT_ELEMENT_ARRAY)
		return true;

	// The handles are copied: the passes create elements, and a group may appear more than once.
	const CUtlVector<DmElementHandle_t> groups = pGroupsAttr->ArrayStorage<DmElementHandle_t>();
	for (int g = 0; g < groups.Count(); ++g)
	{
		CDmElement* pGroup = ResolveElement(groups[g]);
		if (!pGroup)
			continue;
		pGroup->RenameAttribute("selectedControls", "selectedControls2");
		CDmAttribute* pSelected = pGroup->FindAttribute("selectedControls2");
		if (pSelected && pSelected->GetType() == AT_STRING_ARRAY)
		{
			CDmAttribute* pControls = FindOrAddAttribute(pGroup, "controls", AT_ELEMENT_ARRAY);
			if (pControls && pControls->GetType() == AT_ELEMENT_ARRAY)
			{
				const CUtlVector<CUtlSymbolLarge> names = pSelected->ArrayStorage<CUtlSymbolLarge>();
				for (int i = 0; i < names.Count(); ++i)
				{
					CDmElement* pEntry = CreateMarked(names[i].String(), pSet);
					if (!pEntry)
						continue;
					pEntry->SetValue("isGroup", false);
					CDmElementArrayRef(pControls).AddToTail(pEntry->GetHandle());
				}
			}
			pGroup->RemoveAttribute("selectedControls2");
		}
		pGroup->SetValue("isGroup", true);
	}

	CControlsByName controlsByName(pSet);
	for (int g = 0; g < groups.Count(); ++g)
	{
		CDmElement* pGroup = ResolveElement(groups[g]);
		const CDmAttribute* pControls = pGroup ? pGroup->FindAttribute("controls") : nullptr;
		if (!pControls || pControls->GetType() != AT_ELEMENT_ARRAY)
			continue;
		const CUtlVector<DmElementHandle_t> entries = pControls->ArrayStorage<DmElementHandle_t>();
		for (int i = 0; i < entries.Count(); ++i)
		{
			CDmElement* pEntry = ResolveElement(entries[i]);
			if (!pEntry)
				continue;
			CDmElement* pControl = controlsByName.Find(pEntry->GetName());
			if (pControl && ReadBool(pControl, "transform") && SplitTransformControl(pSet, pEntry, pControl))
				controlsByName.OnRemoved(pControl->GetName());
		}
	}
	return true;
}
