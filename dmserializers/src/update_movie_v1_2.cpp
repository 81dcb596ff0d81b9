// Movie-object steps 1 and 2: float seconds become time attributes; selection groups get group elements with
// control lists, and transform controls split into a position and an orientation control.
#include "updatehelpers.h"
#include "updatesteps.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>

#include <plinth0/strtools_text.h>

#include <cstdio>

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

// Turns selection entry m, whose control t is a transform, into a group of its position and orientation sides.
void SplitTransformControl(CDmElement* pSet, CDmElement* pEntry, CDmElement* pControl)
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
	if (index >= 0)
		setControls.Remove(index);
	for (CDmElement* pSide : pSides)
		setControls.AddToTail(pSide ? pSide->GetHandle() : DMELEMENT_HANDLE_INVALID);
}

CDmElement* FindControlByName(CDmElement* pSet, const char* name)
{
	CDmElementArrayRef controls(pSet, "controls");
	for (int i = 0; i < controls.Count(); ++i)
	{
		CDmElement* pControl = ResolveElement(controls[i]);
		if (pControl && Z_stricmp_fast(pControl->GetName(), name) == 0)
			return pControl;
	}
	return nullptr;
}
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
			CDmElement* pControl = FindControlByName(pSet, pEntry->GetName());
			if (pControl && ReadBool(pControl, "transform"))
				SplitTransformControl(pSet, pEntry, pControl);
		}
	}
	return true;
}
