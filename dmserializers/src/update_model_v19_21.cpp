// Model steps 19 to 21: channels clips refer to their model, the first clip's frame rate and duration go to the
// root's prefix element, and the model gets an axis system chosen from its old up axis and its exporter, with
// export tags on the model root.
#include "updatehelpers.h"
#include "updatesteps.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>

#include <plinth0/strtools_text.h>

#include <cstring>
#include <string>

namespace
{
const CDmInternedName s_DmElement("DmElement");
const CDmInternedName s_DmeModel("DmeModel");
const CDmInternedName s_DmeAnimationList("DmeAnimationList");
const CDmInternedName s_DmeChannelsClip("DmeChannelsClip");
const CDmInternedName s_DmeVertexData("DmeVertexData");

// Exporters, by the value files and tags know them: 0 none recognised, 1 to 7 the applications of the table below.
enum DmxModelExporter_t
{
	// The values are also the positions in kExporterNames, so the enum and that array must change
	// together.
	DMX_MODEL_SOURCE_UNKNOWN = 0,
	DMX_MODEL_SOURCE_APP1 = 1, // its up axis Y is stored as convention 3 with forward parity 1
	DMX_MODEL_SOURCE_APP2 = 2,
	DMX_MODEL_SOURCE_APP3 = 3, // also recognised by patterned element ids
	DMX_MODEL_SOURCE_LEVEL_EDITOR = 4,
	DMX_MODEL_SOURCE_APP5 = 5,
	DMX_MODEL_SOURCE_CONVERTER = 6,
	DMX_MODEL_SOURCE_SCRIPTS = 7,
};

// These are the names written to the "app" tag. Entry 0 stands in for values out of range and does
// not reach a tag, because WriteExportTags skips the unknown exporter.
const char* const kExporterNames[] = {"DMX_MODEL_SOURCE_UNKNOWN", "maya", "modo", "sketchup", "Dravik temp export",
	"houdini", "zir2azo", "zqutils_py"};

struct ExporterTag_t
{
	const char* m_pApp;
	DmxModelExporter_t m_Exporter;
};
// Used for reading only, and several tags may lead to one exporter: "dmfbxserializer" is read as
// value 6, whose name for writing is "zir2azo".
const ExporterTag_t kExporterTags[] = {
	{"maya", DMX_MODEL_SOURCE_APP1},
	{"modo", DMX_MODEL_SOURCE_APP2},
	{"sketchup", DMX_MODEL_SOURCE_APP3},
	{"dravik", DMX_MODEL_SOURCE_LEVEL_EDITOR},
	{"houdini", DMX_MODEL_SOURCE_APP5},
	{"zir2azo", DMX_MODEL_SOURCE_CONVERTER},
	{"dmfbxserializer", DMX_MODEL_SOURCE_CONVERTER},
};

// (upAxis, forwardParity, coordSys) of conventions 1 to 3.
const int kAxisSystems[3][3] = {{2, 2, 0}, {3, 1, 0}, {3, -2, 0}};

const char* GetModelExporterName(int exporter)
{
	return kExporterNames[exporter >= 0 && exporter <= 7 ? exporter : 0];
}

bool GetAxisSystemForConvention(int* pUpAxis, int* pForwardParity, int* pCoordSys, int convention)
{
	// Outside 1 to 3 the outputs are left unset, so the caller must check the result. Convention 3
	// reads row 2 and gives 3, -2, 0.
	if (convention < 1 || convention > 3)
		return false;
	*pUpAxis = kAxisSystems[convention - 1][0];
	*pForwardParity = kAxisSystems[convention - 1][1];
	*pCoordSys = kAxisSystems[convention - 1][2];
	return true;
}

CDmElement* ElementOfType(const CDmElement* pOwner, const char* name, const CDmInternedName& type)
{
	CDmElement* pElement = ReadElement(pOwner, name);
	// Null both when the attribute gives no element and when the element has another type.
	return IsElementType(pElement, type) ? pElement : nullptr;
}

CDmElement* FindModel(CDmElement* pElement)
{
	// A model stands for itself, and a plain element leads to one through "model" or, failing
	// that, "skeleton". Elements of other types have no model here, even if they refer to one.
	if (IsElementType(pElement, s_DmeModel))
		return pElement;
	if (!IsElementType(pElement, s_DmElement))
		return nullptr;
	if (CDmElement* pModel = ElementOfType(pElement, "model", s_DmeModel))
		return pModel;
	return ElementOfType(pElement, "skeleton", s_DmeModel);
}

// A plain element is a model root when its "model" is a model, or (without that) its "skeleton" is one.
bool IsPlainModelRoot(CDmElement* pElement)
{
	if (!IsElementType(pElement, s_DmElement))
		return false;
	if (ElementOfType(pElement, "model", s_DmeModel))
		return true;
	CDmElement* pSkeleton = ReadElement(pElement, "skeleton");
	return pSkeleton && IsElementType(pSkeleton, s_DmeModel);
}

CDmElement* FindModelRoot(CDmElement* pElement)
{
	// A plain element can only be its own root. A model does not know its root, so the elements
	// that refer to it are searched instead.
	if (!pElement)
		return nullptr;
	if (IsElementType(pElement, s_DmElement))
		return IsPlainModelRoot(pElement) ? pElement : nullptr;
	if (!IsElementType(pElement, s_DmeModel))
		return nullptr;
	// An owner that is itself a model is passed over, so asking an owner whether it is its own root never comes
	// back to a model: the look-up goes one level up at most, whatever cycles the file holds.
	CUtlVector<CDmElement*> owners;
	FindReferringElements(owners, pElement, "model", true, 0);
	FindReferringElements(owners, pElement, "skeleton", true, 0);
	for (CDmElement* pOwner : owners)
		if (pOwner != pElement && !IsElementType(pOwner, s_DmeModel) && IsPlainModelRoot(pOwner))
			return pOwner;
	// A model can be without a root. Callers then work on the model alone, and no export tags are
	// written.
	return nullptr;
}

bool IsPatternedId(const DmElementId_t& id)
{
	// An id counts as patterned when its first ten bytes are equal and have one of these six
	// values. Ten bytes of 0xCC match, nine of them followed by 0xCD do not, and the bytes after
	// the tenth are not looked at.
	const unsigned char first = id.m_Value[0];
	if (first != 0xAA && first != 0xBB && first != 0xCC && first != 0xDD && first != 0xEE && first != 0xFF)
		return false;
	for (int i = 1; i <= 9; ++i)
		if (id.m_Value[i] != first)
			return false;
	return true;
}

// Counts the elements reachable from pStart once each, by their flag bit (set to mark as they are counted).
void CountPatternedElementIds(int* pPatterned, int* pOther, CDmElement* pStart, bool bMark, int bit)
{
	// Everything to be counted must carry the opposite of bMark in this bit beforehand, since an
	// element that already has bMark is taken as counted and is not followed. The list replaces
	// recursion, so a long chain cannot exhaust the call stack.
	CUtlVector<CDmElement*> pending;
	if (pStart)
		pending.AddToTail(pStart);
	while (pending.Count())
	{
		CDmElement* pElement = pending.Tail();
		pending.RemoveMultiple(pending.Count() - 1, 1);
		// An element can be pending more than once: if two parents are handled before their shared
		// child, both add it, and this test lets only the first entry count.
		if (pElement->IsFlagSet(bit) == bMark)
			continue;
		pElement->SetFlag(bit, bMark);
		++*(IsPatternedId(pElement->GetId()) ? pPatterned : pOther);
		pElement->ForEachReference(TD_ALL, [&](CDmAttribute*, int, DmElementHandle_t h) {
			if (CDmElement* pChild = ResolveElement(h))
				if (pChild->IsFlagSet(bit) != bMark)
					pending.AddToTail(pChild);
		});
	}
}

// Gives an exporter, or -1 when this element does not tell, so that the caller can ask the next
// source. Attribute order matters: the first element attribute whose name contains "exporttags"
// settles the answer, and a "makefile" after it is not considered.
int ExporterFromTags(const CDmElement* pElement)
{
	for (const CDmAttribute* pAttr = pElement->FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
	{
		if (pAttr->GetType() != AT_ELEMENT)
			continue;
		CDmElement* pTarget = ResolveElement(*static_cast<const DmElementHandle_t*>(pAttr->GetValueStorage()));
		if (Z_stristr_fast(pAttr->GetName(), "exporttags"))
		{
			const char* app = pTarget ? ReadString(pTarget, "app") : nullptr;
			if (app && *app)
			{
				for (const ExporterTag_t& tag : kExporterTags)
					if (Z_stricmp_fast(app, tag.m_pApp) == 0)
						return tag.m_Exporter;
				// A prefix is enough here, so that "Dravik temp export", the name this code writes
				// for the level editor, is recognised again although the table holds only
				// "dravik".
				if (Z_strnicmp_fast(app, "dravik", 6) == 0)
					return DMX_MODEL_SOURCE_LEVEL_EDITOR;
			}
			return -1; // this element says no more
		}
		if (Z_stricmp_fast(pAttr->GetName(), "makefile") == 0 && pTarget &&
			Z_stricmp_fast(pTarget->GetName(), "zqUtils.py") == 0)
			return DMX_MODEL_SOURCE_SCRIPTS;
	}
	return -1;
}

int GetModelExporter(CDmElement* pElement)
{
	CDmElement* pModel = FindModel(pElement);
	if (!pModel)
		return DMX_MODEL_SOURCE_UNKNOWN;
	CDmElement* pRoot = FindModelRoot(pModel);
	// The sources are asked from the most to the least direct: the tags of the root, those of the
	// model, the model's name, and last the pattern of the element ids.
	for (CDmElement* pSource : {pRoot, pModel})
		if (pSource)
			if (const int exporter = ExporterFromTags(pSource); exporter >= 0)
				return exporter;
	if (Z_stricmp_fast(pModel->GetName(), "zqDmxIO SketchUpScene") == 0)
		return DMX_MODEL_SOURCE_APP3;
	if (Z_stricmp_fast(pModel->GetName(), "zqDmxIO houdiniSceneIO") == 0)
		return DMX_MODEL_SOURCE_APP5;
	// Counting uses flag bit 1, because bit 0 carries the pass mark of the update walk and must
	// survive. The elements first get the opposite mark, and the count then sets them back to
	// bMark one by one.
	const bool bMark = pElement->IsFlagSet(1);
	pElement->SetFlagRecursive(!bMark, TD_ALL, 1);
	int patterned = 0, other = 0;
	CountPatternedElementIds(&patterned, &other, pElement, bMark, 1);
	// Six patterned ids decide for this exporter; five are still taken as chance and give unknown.
	return patterned >= 6 ? DMX_MODEL_SOURCE_APP3 : DMX_MODEL_SOURCE_UNKNOWN;
}

int GetModelUpAxisConvention(CDmElement* pElement)
{
	CDmElement* pModel = FindModel(pElement);
	if (!pModel)
		return 0;
	bool bZUp = false;
	const CDmAttribute* pUp = pModel->FindAttribute("upAxis");
	const char* up = pUp ? pUp->GetStringValue() : nullptr;
	if (up && *up)
	{
		// Only the first letter counts, and a Y settles the convention without asking for the
		// exporter.
		if (up[0] == 'Y' || up[0] == 'y')
			return 1;
		bZUp = up[0] == 'Z' || up[0] == 'z';
	}
	// Here the text starts with Z, with some other letter, or is missing. With "Z", exporter 1
	// gives convention 3 and an unknown one gives 2; without it they give 1 and 0. The result 0
	// means that no convention fits, and the version 21 step then returns false.
	switch (GetModelExporter(pElement))
	{
	case DMX_MODEL_SOURCE_UNKNOWN: return bZUp ? 2 : 0;
	case DMX_MODEL_SOURCE_APP1: return bZUp ? 3 : 1;
	case DMX_MODEL_SOURCE_APP2:
	case DMX_MODEL_SOURCE_APP3:
	case DMX_MODEL_SOURCE_LEVEL_EDITOR: return 2;
	default: return 0;
	}
}

// Gives the element and everything it reaches the current pass's mark, so the walk hands none of them to the step.
void MarkReachVisited(CDmElement* pElement)
{
	// The mark is read from the element itself, so the walk must have marked it before the step
	// runs. It is then flipped, so that the recursive call starts from an element that does not
	// yet have the mark it sets.
	const bool bMark = pElement->IsFlagSet(0);
	pElement->SetFlag(0, !bMark);
	pElement->SetFlagRecursive(bMark, TD_ALL, 0);
}

void WriteExportTags(CDmElement* pRoot, int exporter)
{
	CDmAttribute* pTags = nullptr;
	for (CDmAttribute* pAttr = pRoot->FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
		if (Z_stristr_fast(pAttr->GetName(), "exporttags"))
		{
			pTags = pAttr;
			break;
		}
	if (pTags)
		pTags->SetName("exportTags");
	else
		pTags = FindOrAddAttribute(pRoot, "exportTags", AT_ELEMENT);
	if (!pTags)
		return;
	CDmElement* pTagsElement = pTags->GetType() == AT_ELEMENT
								   ? ResolveElement(*static_cast<const DmElementHandle_t*>(pTags->GetValueStorage()))
								   : nullptr;
	if (pTagsElement)
		pTagsElement->SetName("exportTags");
	else
	{
		pTagsElement = CreateDmElement("DmeExportTags", "exportTags", pRoot->GetFileId());
		if (pTagsElement && pTags->GetType() == AT_ELEMENT)
			pTags->SetValue(pTagsElement->GetHandle());
	}
	// An existing tags element keeps its other attributes, and with an unknown exporter its "app"
	// stays as it was. A recognised one is rewritten in this code's spelling, so "dmfbxserializer"
	// becomes "zir2azo".
	if (pTagsElement && exporter != DMX_MODEL_SOURCE_UNKNOWN)
		pTagsElement->SetValue("app", GetModelExporterName(exporter));
}
} // namespace

bool UpdateV19_ChannelsClipSkeleton(CDmElement* pElement)
{
	// Vertex data has nothing to do with clips: it is handed to the version 15 step for its stream
	// names, and that step's result is returned.
	if (IsElementType(pElement, s_DmeVertexData))
		return UpdateV15_VertexStreamNames(pElement);
	if (!IsElementType(pElement, s_DmElement))
		return true;
	CDmElement* pModel = ElementOfType(pElement, "skeleton", s_DmeModel);
	CDmElement* pList = ElementOfType(pElement, "animationList", s_DmeAnimationList);
	const CDmAttribute* pAnimations = pList ? pList->FindAttribute("animations") : nullptr;
	if (!pModel || !pAnimations || pAnimations->GetType() != AT_ELEMENT_ARRAY)
		return true;
	// This is a copy of the handle list, so writing to the clips below cannot disturb the loop.
	const CUtlVector<DmElementHandle_t> clips = pAnimations->ArrayStorage<DmElementHandle_t>();
	for (int i = 0; i < clips.Count(); ++i)
	{
		CDmElement* pClip = ResolveElement(clips[i]);
		if (!IsElementType(pClip, s_DmeChannelsClip))
			continue;
		const CDmAttribute* pSkeleton = pClip->FindAttribute("skeleton");
		// A missing skeleton is added and an element reference is replaced, whatever it pointed
		// to. An attribute of another type is left alone.
		if (!pSkeleton || pSkeleton->GetType() == AT_ELEMENT)
			pClip->SetValue("skeleton", pModel->GetHandle());
	}
	return true;
}

bool UpdateV20_AnimationInfo(CDmElement* pElement)
{
	if (!IsElementType(pElement, s_DmElement) || !ElementOfType(pElement, "skeleton", s_DmeModel))
		return true;
	CDmElement* pList = ElementOfType(pElement, "animationList", s_DmeAnimationList);
	const CDmAttribute* pAnimations = pList ? pList->FindAttribute("animations") : nullptr;
	if (!pAnimations || pAnimations->GetType() != AT_ELEMENT_ARRAY)
		return true;
	CDmElement* pClip = nullptr;
	// A reference is enough here, since the loop only reads and nothing is written until it has
	// ended.
	const CUtlVector<DmElementHandle_t>& clips = pAnimations->ArrayStorage<DmElementHandle_t>();
	// The loop stops at the first channels clip, and the rates and durations of later clips are
	// not considered.
	for (int i = 0; i < clips.Count() && !pClip; ++i)
		if (CDmElement* pEntry = ResolveElement(clips[i]); IsElementType(pEntry, s_DmeChannelsClip))
			pClip = pEntry;
	if (!pClip)
		return true;

	CDmElement* pPrefix = nullptr;
	const CDmAttribute* pPrefixAttr = pElement->FindAttribute("$prefix_attribute$");
	if (!pPrefixAttr)
	{
		// The new element keeps no pass mark: the walk may hand it to this step later, which leaves it alone.
		pPrefix = CreateDmElement("$prefix_element$", "", pElement->GetFileId());
		pElement->SetValue("$prefix_attribute$", pPrefix ? pPrefix->GetHandle() : DMELEMENT_HANDLE_INVALID);
	}
	else if (pPrefixAttr->GetType() == AT_ELEMENT)
		pPrefix = ResolveElement(*static_cast<const DmElementHandle_t*>(pPrefixAttr->GetValueStorage()));
	// Reached with null when the element could not be created, when the handle resolves to
	// nothing, or when the attribute has another type. The step still reports success and writes
	// no values.
	if (!pPrefix)
		return true;
	// The whole-number rate is stored as a float, 30 as 30.0. Without a rate on the clip no value
	// is written, whereas the duration below is written in either case, as zero when there is no
	// time frame.
	if (pClip->FindAttribute("frameRate"))
		pPrefix->SetValue("anim_frameRate", float(ReadInt(pClip, "frameRate")));
	DmeTime_t duration(0);
	if (CDmElement* pTimeFrame = ReadElement(pClip, "timeFrame"))
		duration = ReadTime(pTimeFrame, "duration");
	pPrefix->SetValue("anim_duration", duration);
	return true;
}

bool UpdateModelV21_AxisSystemAndExportTags(CDmElement* pElement)
{
	// The type must be corrected before FindModel runs, because that accepts only "DmElement" as a
	// plain element.
	if (std::strcmp(pElement->GetTypeString(), "DmeElement") == 0)
		pElement->SetType("DmElement");
	if (CDmElement* pModel = FindModel(pElement))
	{
		// Exporter and convention are both worked out before anything is changed: the convention
		// depends on "upAxis", which is removed below, and the exporter on tags that are rewritten
		// at the end.
		const int exporter = GetModelExporter(pElement);
		const int convention = GetModelUpAxisConvention(pElement);
		int axis[3];
		if (!GetAxisSystemForConvention(&axis[0], &axis[1], &axis[2], convention))
			return false;
		const char* up = ReadString(pModel, "upAxis");
		// The text is copied because it is still compared after the attribute it came from has
		// been removed.
		const std::string upText = up ? up : "";
		const CDmAttribute* pUp = pModel->FindAttribute("upAxis");
		if (pUp && pUp->GetType() == AT_STRING)
			pModel->RemoveAttribute("upAxis");
		CDmElement* pOld = ReadElement(pModel, "axisSystem");
		if (pOld && Z_stricmp_fast(pOld->GetTypeString(), "DmeAxisSystem") == 0)
		{
			// For exporter 1 with up axis Y, an old system of 3 and 1 is replaced by 3, -2, 0, the
			// values of convention 3.
			if (exporter == DMX_MODEL_SOURCE_APP1 && Z_stricmp_fast(upText.c_str(), "Y") == 0 &&
				ReadInt(pOld, "upAxis") == 3 && ReadInt(pOld, "forwardParity") == 1)
			{
				axis[0] = 3;
				axis[1] = -2;
				axis[2] = 0;
			}
			else
			{
				// Values of an existing axis system win over the convention, which only fills the
				// gaps: with convention 1 and an old element that holds just upAxis 3, the result
				// is 3, 2, 0.
				axis[0] = ReadInt(pOld, "upAxis", axis[0]);
				axis[1] = ReadInt(pOld, "forwardParity", axis[1]);
				axis[2] = ReadInt(pOld, "coordSys", axis[2]);
			}
		}
		if (CDmElement* pAxis = CreateDmElement("DmeAxisSystem", "axisSystem", pModel->GetFileId()))
		{
			pAxis->SetValue("upAxis", axis[0]);
			pAxis->SetValue("forwardParity", axis[1]);
			pAxis->SetValue("coordSys", axis[2]);
			// The attribute name comes from the new element's name, "axisSystem", so a reference
			// to an old axis system is replaced.
			pModel->SetValue(pAxis->GetName(), pAxis->GetHandle());
		}
		if (CDmElement* pRoot = FindModelRoot(pModel))
			WriteExportTags(pRoot, exporter);
	}
	// Without this the walk could go on from a root to its model and run the step again. By then
	// "upAxis" is gone, so an unknown exporter would give convention 0 and the step would fail.
	MarkReachVisited(pElement);
	return true;
}

bool UpdateV21_ModelAxisSystem(CDmElement* pElement)
{
	if (FindModel(pElement))
		return UpdateModelV21_AxisSystemAndExportTags(pElement);
	// An element without a model also closes off everything it reaches, so the step does not
	// search for models further down.
	MarkReachVisited(pElement);
	return true;
}
