// The film tool's legacy updaters: files written before the DMX header existed carry "krt_v1" to "krt_v9"; each
// updater converts the graph by one version and hands it to the next, so one call brings a file to "krt_v10".
#include "importkrt.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelement.h>
#include <datamodel/dmxfileio.h>

#include <mathlib/quaternion.h>
#include <mathlib/saturate.h>
#include <mathlib/vectorbasis.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <unordered_set>
#include <vector>

namespace
{
// Ties the type names of a log, its layer and its curve info to the type of the log's value array.
// A row found through one name gives the others, which versions 2 and 3 rely on.
struct LogType_t
{
	const char* m_pLog;
	const char* m_pLayer;
	const char* m_pCurveInfo;
	int m_nValuesType;
};
const LogType_t s_LogTypes[] = {
	{"DmeIntLog", "DmeIntLogLayer", "DmeIntCurveInfo", AT_INT_ARRAY},
	{"DmeFloatLog", "DmeFloatLogLayer", "DmeFloatCurveInfo", AT_FLOAT_ARRAY},
	{"DmeBoolLog", "DmeBoolLogLayer", "DmeBoolCurveInfo", AT_BOOL_ARRAY},
	{"DmeColorLog", "DmeColorLogLayer", "DmeColorCurveInfo", AT_COLOR_ARRAY},
	{"DmeVector2Log", "DmeVector2LogLayer", "DmeVector2CurveInfo", AT_VECTOR2_ARRAY},
	{"DmeVector3Log", "DmeVector3LogLayer", "DmeVector3CurveInfo", AT_VECTOR3_ARRAY},
	{"DmeVector4Log", "DmeVector4LogLayer", "DmeVector4CurveInfo", AT_VECTOR4_ARRAY},
	{"DmeQAngleLog", "DmeQAngleLogLayer", "DmeQAngleCurveInfo", AT_QANGLE_ARRAY},
	{"DmeQuaternionLog", "DmeQuaternionLogLayer", "DmeQuaternionCurveInfo", AT_QUATERNION_ARRAY},
	{"DmeVMatrixLog", "DmeVMatrixLogLayer", "DmeVMatrixCurveInfo", AT_VMATRIX_ARRAY},
};

bool IsTypeNoCase(const CDmElement* pElement, const char* type)
{
	return Z_stricmp_fast(pElement->GetTypeString(), type) == 0;
}

const LogType_t* FindLogRow(const CDmElement* pElement)
{
	// Null means the element is not a typed log. The plain "DmeLog" that version 1 accepts has no
	// row, so versions 2 and 3 pass it by.
	for (const LogType_t& row : s_LogTypes)
		if (IsTypeNoCase(pElement, row.m_pLog))
			return &row;
	return nullptr;
}

const LogType_t* FindLayerRow(const CDmElement* pElement)
{
	for (const LogType_t& row : s_LogTypes)
		if (IsTypeNoCase(pElement, row.m_pLayer))
			return &row;
	return nullptr;
}

CDmElement* Resolve(DmElementHandle_t h)
{
	return h == DMELEMENT_HANDLE_INVALID ? nullptr : g_pDataModel->GetElement(h);
}

// The attribute of that name when it has the type, none when it has another, a new one when there is none.
CDmAttribute* FindOrCreate(CDmElement* pElement, const char* name, int typeId)
{
	CDmAttribute* pAttr = pElement->FindAttribute(name);
	if (!pAttr)
		return pElement->CreateAttribute(name, typeId);
	return pAttr->GetType() == typeId ? pAttr : nullptr;
}

// Pushes the valid elements the element's attributes refer to, in attribute order (array entries by index).
void PushReferencedElements(const CDmElement* pElement, std::vector<CDmElement*>& stack)
{
	for (const CDmAttribute* pAttr = pElement->FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
	{
		if (pAttr->GetType() == AT_ELEMENT)
		{
			if (CDmElement* pChild = Resolve(pAttr->GetValue<DmElementHandle_t>()))
				stack.push_back(pChild);
		}
		else if (pAttr->GetType() == AT_ELEMENT_ARRAY)
			for (const DmElementHandle_t h : pAttr->ArrayStorage<DmElementHandle_t>())
				if (CDmElement* pChild = Resolve(h))
					stack.push_back(pChild);
	}
}

// Every element reachable from the root, each once, ordered by address. An explicit stack: the depth of the graph
// comes from the file.
std::set<CDmElement*> CollectGraph(CDmElement* pRoot)
{
	std::set<CDmElement*> elements;
	std::vector<CDmElement*> stack;
	if (pRoot)
		stack.push_back(pRoot);
	while (!stack.empty())
	{
		CDmElement* pElement = stack.back();
		stack.pop_back();
		// This test ends the walk when elements refer to each other in a circle, and keeps a
		// shared element from being fixed twice.
		if (!elements.insert(pElement).second)
			continue;
		PushReferencedElements(pElement, stack);
	}
	return elements;
}

template <typename Fn>
void ForEachInGraph(CDmElement* pRoot, Fn&& fn)
{
	// The graph is gathered in full before the first fix-up runs, so the layers, curve infos and
	// preset groups that fix-ups create are not visited in the same pass. The order follows
	// addresses: a fix-up must not count on parents coming before children.
	for (CDmElement* pElement : CollectGraph(pRoot))
		fn(pElement);
}

// Appends entry index of one array attribute to another of the same type.
void AppendArrayEntry(CDmAttribute* pTo, const CDmAttribute* pFrom, int index)
{
	// The same T is used for both arrays, so the caller must have matched the types and checked
	// the index; FixupV2Element does so before its copy loop.
	DmDispatchValueType(pFrom->GetType(),
		[&]<typename T>()
		{
			CDmArrayRef<T>(pTo).AddToTail(pFrom->ArrayStorage<T>()[index]);
		});
}

// Version 1: time frames and log times from seconds to ticks.
void ConvertTimeFrameAttribute(CDmElement* pElement, const char* oldName, const char* newName)
{
	// Zero also stands for a missing or wrongly typed attribute. Otherwise 1.5 seconds give
	// floor(15000.5) = 15000 ticks, ten thousand to the second.
	float value = 0.0f;
	CDmAttribute* pOld = pElement->FindAttribute(oldName);
	if (!pOld)
	{
		Warning("*** Problem in file encountered!\n");
		Warning("*** TimeFrame \"%s\" is missing attribute \"%s\"!\n", pElement->GetName(), oldName);
		Warning("*** Setting new attribute \"%s\" to 0\n", newName);
	}
	else if (pOld->GetType() == AT_FLOAT)
	{
		value = pOld->GetValue<float>();
		pElement->RemoveAttributeByPtr(pOld);
	}
	else
	{
		Warning("*** Problem in file encountered!\n");
		Warning("*** TimeFrame \"%s\" has attribute \"%s\" with an unexpected type (expected float)!\n",
			pElement->GetName(), oldName);
	}
	// Reached in all three cases above, so the new attribute is written even when the old one
	// could not be used.
	CDmAttribute* pNew = FindOrCreate(pElement, newName, AT_INT);
	if (!pNew)
	{
		Warning("*** Converter error - element \"%s\" already has a non-int attribute \"%s\"!\n", pElement->GetName(),
			newName);
		return;
	}
	// A damaged file's seconds may lie beyond what an int of ticks holds (or be no number): held to the range.
	pNew->SetValue<int>(SaturateToInt32(std::floor(value * 10000.0f + 0.5f)));
}

void FixupV1Element(CDmElement* pElement)
{
	if (std::strcmp(pElement->GetTypeString(), "DmeTimeFrame") == 0)
	{
		ConvertTimeFrameAttribute(pElement, "start", "startTime");
		ConvertTimeFrameAttribute(pElement, "duration", "durationTime");
		ConvertTimeFrameAttribute(pElement, "offset", "offsetTime");
	}
	bool bLog = std::strcmp(pElement->GetTypeString(), "DmeLog") == 0;
	for (const LogType_t& row : s_LogTypes)
		bLog = bLog || std::strcmp(pElement->GetTypeString(), row.m_pLog) == 0;
	if (!bLog)
		return;
	CDmAttribute* pTimes = pElement->FindAttribute("times");
	if (!pTimes)
	{
		Warning("*** Problem in file encountered!\n");
		Warning("*** Log \"%s\" is missing attribute \"%s\"!\n", pElement->GetName(), "times");
	}
	else if (pTimes->GetType() != AT_INT_ARRAY)
	{
		Warning("*** Problem in file encountered!\n");
		Warning("*** Log \"%s\" has attribute \"%s\" with an unexpected type (expected int array)!\n",
			pElement->GetName(), "times");
	}
	else
	{
		CDmArrayRef<int> times(pTimes);
		// Each time grows tenfold: 250 becomes 2500. The product is formed as a double because
		// 300000000 times ten does not fit an int; it is then held at the limit.
		for (int i = 0; i < times.Count(); ++i)
			times.Set(i, SaturateToInt32(static_cast<double>(times[i]) * 10.0));
	}
}

// Version 2: a log's times, values and curve types move into its first layer.
void FixupV2Element(CDmElement* pLog)
{
	const LogType_t* pRow = FindLogRow(pLog);
	if (!pRow)
		return;
	const CDmAttribute* pTimes = pLog->FindAttribute("times");
	CDmAttribute* pUseCurveTypes = FindOrCreate(pLog, "usecurvetypes", AT_BOOL);
	const bool bCurveTypes = pUseCurveTypes && pUseCurveTypes->GetValue<bool>();
	const CDmAttribute* pCurveTypes = bCurveTypes ? pLog->FindAttribute("curvetypes") : nullptr;
	const CDmAttribute* pValues = pLog->FindAttribute("values");
	if (pValues)
	{
		// Every value needs its time (and its curve type when those are carried): a shorter list would be read past
		// its end, so such a log is left as it is.
		const int count = pValues->GetArrayCount();
		// The number of values governs the copy. Three values with five times pass, and the layer
		// receives the first three times; three values with two times do not pass.
		const bool bTimesOk = pTimes && pTimes->GetType() == AT_INT_ARRAY && pTimes->GetArrayCount() >= count;
		const bool bCurvesOk =
			!bCurveTypes || (pCurveTypes && pCurveTypes->GetType() == AT_INT_ARRAY && pCurveTypes->GetArrayCount() >= count);
		const bool bValuesOk = pValues->GetType() == pRow->m_nValuesType;
		if (!bTimesOk || !bCurvesOk || !bValuesOk)
		{
			Warning("*** Problem in file encountered!\n");
			Warning("*** Log \"%s\" has fewer times or curve types than values, or values of another type; it is "
					"left unconverted!\n",
				pLog->GetName());
			return;
		}
	}
	CDmAttribute* pLayers = FindOrCreate(pLog, "layers", AT_ELEMENT_ARRAY);
	if (!pLayers)
		return;
	CDmElementArrayRef layers(pLayers);
	CDmElement* pLayer = layers.Count() > 0 ? Resolve(layers[0]) : nullptr;
	// A layer is created only for an empty list. When the list has entries but the first does not
	// resolve, the log keeps its old times and values.
	if (!pLayer && layers.Count() == 0)
	{
		pLayer = Resolve(g_pDataModel->CreateElement(pRow->m_pLayer, pRow->m_pLayer, pLog->GetFileId()));
		if (pLayer)
			layers.AddToTail(pLayer->GetHandle());
	}
	if (!pLayer)
		return;
	if (pValues)
	{
		CDmAttribute* pLayerValues = FindOrCreate(pLayer, "values", pRow->m_nValuesType);
		CDmAttribute* pLayerTimes = FindOrCreate(pLayer, "times", AT_INT_ARRAY);
		CDmAttribute* pLayerCurves = bCurveTypes ? FindOrCreate(pLayer, "curvetypes", AT_INT_ARRAY) : nullptr;
		for (int i = 0; i < pValues->GetArrayCount(); ++i)
		{
			if (pLayerTimes)
				AppendArrayEntry(pLayerTimes, pTimes, i);
			if (pLayerValues)
				AppendArrayEntry(pLayerValues, pValues, i);
			if (pLayerCurves)
				AppendArrayEntry(pLayerCurves, pCurveTypes, i);
		}
	}
	// The back reference lasts for one version: FixupV3Element takes it off the layers again.
	if (CDmAttribute* pOwner = FindOrCreate(pLayer, "ownerlog", AT_ELEMENT))
		pOwner->SetValue<DmElementHandle_t>(pLog->GetHandle());
	// These come last because pTimes, pValues and pCurveTypes point at the attributes removed
	// here. "usecurvetypes" stays, as version 3 decides by it.
	pLog->RemoveAttribute("times");
	pLog->RemoveAttribute("values");
	pLog->RemoveAttribute("curvetypes");
}

// Version 3: a log's curve settings move into a curve-info element.
void FixupV3Element(CDmElement* pElement)
{
	if (FindLayerRow(pElement))
	{
		pElement->RemoveAttribute("ownerlog");
		return;
	}
	const LogType_t* pRow = FindLogRow(pElement);
	if (!pRow)
		return;
	CDmElement* pCurveInfo = nullptr;
	// Only a log that uses curve types gets a curve info, made under the log's own file id.
	if (const CDmAttribute* pUse = pElement->FindAttribute("usecurvetypes"); pUse && pUse->GetValue<bool>())
		pCurveInfo = Resolve(g_pDataModel->CreateElement(pRow->m_pCurveInfo, "curve info", pElement->GetFileId()));
	pElement->RemoveAttribute("usecurvetypes");
	struct Move_t
	{
		const char* m_pFrom;
		const char* m_pTo;
		int m_nType; // AT_UNKNOWN: the log attribute's own type
	};
	// Rows with AT_UNKNOWN take the type found in the file: a float "left_edge_value" becomes a
	// float "leftEdgeValue", a vector stays a vector.
	static const Move_t s_Moves[] = {{"defaultcurvetype", "defaultCurveType", AT_INT},
		{"defaultedgezerovalue", "defaultEdgeZeroValue", AT_UNKNOWN}, {"useedgeinfo", "useEdgeInfo", AT_BOOL},
		{"rightedgetime", "rightEdgeTime", AT_INT}, {"left_edge_active", "leftEdgeActive", AT_BOOL},
		{"right_edge_active", "rightEdgeActive", AT_BOOL}, {"left_edge_curvetype", "leftEdgeCurveType", AT_INT},
		{"right_edge_curvetype", "rightEdgeCurveType", AT_INT}, {"left_edge_value", "leftEdgeValue", AT_UNKNOWN},
		{"right_edge_value", "rightEdgeValue", AT_UNKNOWN}};
	// Without a curve info the settings have no new home, so the old names are simply taken off
	// the log.
	if (!pCurveInfo)
	{
		for (const Move_t& move : s_Moves)
			pElement->RemoveAttribute(move.m_pFrom);
		return;
	}
	// The log keeps its settings through a reference to the new element; without it they would be lost on save.
	pElement->SetValue<DmElementHandle_t>("curveinfo", pCurveInfo->GetHandle());
	for (const Move_t& move : s_Moves)
	{
		CDmAttribute* pFrom = pElement->FindAttribute(move.m_pFrom);
		if (!pFrom)
			continue;
		const int type = move.m_nType != AT_UNKNOWN ? move.m_nType : pFrom->GetType();
		CDmAttribute* pTo = FindOrCreate(pCurveInfo, move.m_pTo, type);
		if (!pTo)
		{
			Warning("*** Problem in converter encountered!\n");
			Warning("*** Unable to find or add attribute \"%s\" to element \"%s\"!\n", move.m_pTo, pCurveInfo->GetName());
		}
		else if (move.m_nType != AT_UNKNOWN && pFrom->GetType() != move.m_nType)
		{
			Warning("*** Problem in file encountered!\n");
			Warning("*** Element \"%s\" has attribute \"%s\" with an unexpected type!\n", pElement->GetName(),
				move.m_pFrom);
		}
		else
			pTo->SetValueOfType(type, pFrom->GetValueStorage());
		// Removal must follow the copy, which reads from pFrom's storage. It also runs after
		// either warning, so the old name disappears regardless.
		pElement->RemoveAttributeByPtr(pFrom);
	}
}

// The old tone map scale becomes the bloom scale: 0.5 ends as bloomScale 0.5 and toneMapScale 1.
// It has to be read before the reset.
void FixupV4Element(CDmElement* pElement)
{
	if (!IsTypeNoCase(pElement, "DmeCamera"))
		return;
	const float scale = pElement->GetValue<float>("toneMapScale");
	if (CDmAttribute* pBloom = FindOrCreate(pElement, "bloomScale", AT_FLOAT))
		pBloom->SetValue<float>(scale);
	pElement->SetValue<float>("toneMapScale", 1.0f);
}

// Only the type name changes. Version 6 looks for "DmeProjectedLight", so the lights renamed here
// get their orientation there; the two steps depend on this order.
void FixupV5Element(CDmElement* pElement)
{
	if (IsTypeNoCase(pElement, "DmeSpotLight"))
		pElement->SetType("DmeProjectedLight");
}

// Replaces a light's direction vector by an orientation built from three axes: the direction as
// forward, then left, then up from those two.
void FixupV6Element(CDmElement* pElement)
{
	if (!IsTypeNoCase(pElement, "DmeProjectedLight"))
		return;
	const Vector d = pElement->GetValue<Vector>("direction", Vector(0, 0, 0));
	pElement->RemoveAttribute("direction");
	// The cross product of world up and the direction: d = (1, 0, 0) gives left (0, 1, 0), and up
	// becomes (0, 0, 1).
	Vector left(-d.y, d.x, 0.0f);
	// A nearly vertical direction leaves a left axis shorter than about 0.001, too little to
	// normalize. The x axis then replaces world up: d = (0, 0, -1) gives left (0, 1, 0) and up (1,
	// 0, 0).
	if (left.LengthSqr() < 1.0000001e-6f)
		left = Vector(0.0f, -d.z, d.y);
	NormalizeVectorInPlace(left);
	const Vector up = d.Cross(left);
	const Quaternion orientation = AxesToQuaternion(d, left, up);
	CDmAttribute* pOrientation = pElement->FindAttribute("orientation");
	if (!pOrientation)
		pOrientation = pElement->CreateAttribute("orientation", AT_QUATERNION);
	// An orientation already stored as angles keeps that type, so the same rotation is written as
	// angles instead.
	if (pOrientation->GetType() == AT_QANGLE)
		pOrientation->SetValue<QAngle>(QuaternionToAngles(orientation));
	else
		pOrientation->SetValue<QuaternionStorage>(orientation);
}

// Moves an animation set's flat list of presets into one new group named "custom", listed in
// "presetGroups". Each failure returns before the first preset is touched, so an unconverted set
// keeps its presets.
void FixupV7Element(CDmElement* pSet)
{
	if (!IsTypeNoCase(pSet, "DmeAnimationSet"))
		return;
	if (CDmAttribute* pPresets = pSet->FindAttribute("presets"); pPresets && pPresets->GetType() == AT_ELEMENT_ARRAY)
	{
		const CUtlSymbolLarge baseType = CDmElement::GetStaticTypeSymbol();
		CDmAttribute* pGroups = pSet->FindAttribute("presetGroups");
		if (pGroups && pGroups->GetType() != AT_ELEMENT_ARRAY)
		{
			// A group the set cannot list would hold its presets where nothing reaches them: they stay where they are.
			Warning("*** Problem in file encountered!\n");
			Warning("*** AnimationSet \"%s\" has attribute \"%s\" with an unexpected type (expected element array); "
					"its presets are left unconverted!\n",
				pSet->GetName(), "presetGroups");
			return;
		}
		CDmElement* pGroup = Resolve(g_pDataModel->CreateElement(baseType, "custom", pSet->GetFileId()));
		if (!pGroup)
		{
			Warning("*** Problem in converter encountered!\n");
			Warning("*** Unable to create a preset group for AnimationSet \"%s\"; its presets are left unconverted!\n",
				pSet->GetName());
			return;
		}
		if (!pGroups)
		{
			pGroups = pSet->CreateAttribute("presetGroups", AT_ELEMENT_ARRAY);
			pGroups->SetElementTypeSymbol(baseType);
		}
		pGroup->SetType("DmePresetGroup");
		CDmAttribute* pGroupPresets = pGroup->FindAttribute("presets");
		if (!pGroupPresets)
		{
			pGroupPresets = pGroup->CreateAttribute("presets", AT_ELEMENT_ARRAY);
			pGroupPresets->SetElementTypeSymbol(baseType);
		}
		// The group joins the set before any preset moves, so a refusal can still be undone by
		// destroying the empty group.
		if (CDmElementArrayRef(pGroups).AddToTail(pGroup->GetHandle()) < 0)
		{
			// The set's list refuses the group (it asks for another element type): the presets stay where they are.
			g_pDataModel->DestroyElement(pGroup->GetHandle());
			Warning("*** Problem in file encountered!\n");
			Warning("*** AnimationSet \"%s\" refuses a preset group in \"%s\"; its presets are left unconverted!\n",
				pSet->GetName(), "presetGroups");
			return;
		}
		CDmElementArrayRef groupPresets(pGroupPresets);
		// The handles are copied first, so the loop does not depend on the lists being changed.
		// Handles that do not resolve are not carried over.
		const CUtlVector<DmElementHandle_t> old = pPresets->ArrayStorage<DmElementHandle_t>();
		for (const DmElementHandle_t h : old)
		{
			if (CDmElement* pPreset = Resolve(h))
			{
				pPreset->SetType("DmePreset");
				groupPresets.AddToTail(h);
			}
		}
		CDmElementArrayRef(pPresets).RemoveAll();
	}
	// Also removes a "presets" attribute that is not an element array. The early returns above
	// skip this line, which is what preserves unconverted presets.
	pSet->RemoveAttribute("presets");
}

void FixupV8Element(CDmElement* pSet)
{
	if (!IsTypeNoCase(pSet, "DmeAnimationSet"))
		return;
	const CDmAttribute* pControls = pSet->FindAttribute("controls");
	if (!pControls || pControls->GetType() != AT_ELEMENT_ARRAY)
		return;
	const CUtlVector<DmElementHandle_t> controls = pControls->ArrayStorage<DmElementHandle_t>();
	for (const DmElementHandle_t h : controls)
	{
		CDmElement* pControl = Resolve(h);
		// Controls marked "transform" are left alone, their "midpoint" included; a control without
		// the mark counts as an ordinary one.
		if (!pControl || pControl->GetValue<bool>("transform", false))
			continue;
		// A default already in the file wins; 0.5 only fills a gap, here and below.
		if (!pControl->FindAttribute("defaultBalance"))
			pControl->SetValue<float>("defaultBalance", 0.5f);
		if (!pControl->FindAttribute("defaultMultilevel"))
			pControl->SetValue<float>("defaultMultilevel", 0.5f);
		pControl->RemoveAttribute("midpoint");
	}
}

void FixupV9Element(CDmElement* pElement)
{
	static const char* const s_LightTypes[] = {"DmeLight", "DmeDirectionalLight", "DmeProjectedLight", "DmePointLight",
		"DmeSpotLight", "DmeAmbientLight"};
	if (std::none_of(std::begin(s_LightTypes), std::end(s_LightTypes),
			[pElement](const char* type) { return IsTypeNoCase(pElement, type); }))
		return;
	const CDmAttribute* pColor = pElement->FindAttribute("color");
	if (!pColor || pColor->GetType() != AT_VECTOR4)
		return;
	const Vector4D v = pColor->GetValue<Vector4D>();
	// The floats are taken as already on the 0 to 255 scale, so nothing is multiplied: 127.9
	// becomes 127, 300 becomes 255 and -4 becomes 0.
	auto byte = [](float f)
	{
		// Truncated toward zero, then clamped; a value that is not a number becomes 0.
		if (!(f > 0.0f))
			return 0;
		return f >= 255.0f ? 255 : static_cast<int>(f);
	};
	const Color color(byte(v.x), byte(v.y), byte(v.z), byte(v.w));
	// The old attribute has to go first, since the new value has another type under the same name;
	// v keeps the old value.
	pElement->RemoveAttribute("color");
	pElement->SetValue<Color>("color", color);
}

// Version 1 has its own walk instead of ForEachInGraph: it fixes an element as soon as it is
// reached and follows references in attribute order, so warnings appear in that order.
class CImportKRTV1 final : public CKRTBaseImporter
{
public:
	CImportKRTV1() : CKRTBaseImporter("krt_v1", "krt_v2") {}
	void DoFixup(CDmElement* pRoot) override
	{
		// The visited set lives for one update; the walk uses an explicit stack in the recursive walk's order.
		m_Visited.clear();
		std::vector<CDmElement*> stack;
		if (pRoot)
			stack.push_back(pRoot);
		while (!stack.empty())
		{
			CDmElement* pElement = stack.back();
			stack.pop_back();
			if (!m_Visited.insert(pElement).second)
				continue;
			FixupV1Element(pElement);
			const size_t first = stack.size();
			PushReferencedElements(pElement, stack);
			// The stack hands out its last entry first, so the new entries are turned round:
			// children A, B, C lie as C, B, A and A is visited next. Entries below the mark keep
			// their place.
			std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
		}
		m_Visited.clear();
	}

private:
	std::set<CDmElement*> m_Visited;
};

// The fix-up is a template argument, so each version becomes a class of its own that runs one
// function over the graph.
template <void (*Fixup)(CDmElement*)>
class CImportKRTGraph final : public CKRTBaseImporter
{
public:
	CImportKRTGraph(const char* name, const char* next) : CKRTBaseImporter(name, next) {}
	void DoFixup(CDmElement* pRoot) override { ForEachInGraph(pRoot, Fixup); }
};

using CImportKRTV2 = CImportKRTGraph<FixupV2Element>;
using CImportKRTV3 = CImportKRTGraph<FixupV3Element>;
using CImportKRTV4 = CImportKRTGraph<FixupV4Element>;
using CImportKRTV5 = CImportKRTGraph<FixupV5Element>;
using CImportKRTV6 = CImportKRTGraph<FixupV6Element>;
using CImportKRTV7 = CImportKRTGraph<FixupV7Element>;
using CImportKRTV8 = CImportKRTGraph<FixupV8Element>;
using CImportKRTV9 = CImportKRTGraph<FixupV9Element>;

CImportKRTV1 s_ImportKRTV1;
// The second name must match the first name of the following object, since the chain is followed
// by name; a mismatch would end the update early without an error.
CImportKRTV2 s_ImportKRTV2("krt_v2", "krt_v3");
CImportKRTV3 s_ImportKRTV3("krt_v3", "krt_v4");
CImportKRTV4 s_ImportKRTV4("krt_v4", "krt_v5");
CImportKRTV5 s_ImportKRTV5("krt_v5", "krt_v6");
CImportKRTV6 s_ImportKRTV6("krt_v6", "krt_v7");
CImportKRTV7 s_ImportKRTV7("krt_v7", "krt_v8");
CImportKRTV8 s_ImportKRTV8("krt_v8", "krt_v9");
CImportKRTV9 s_ImportKRTV9("krt_v9", "krt_v10");
} // namespace

bool CKRTBaseImporter::IsLatestVersion() const
{
	// Being latest depends on what is registered: "krt_v9" is the latest as long as nothing
	// answers to "krt_v10".
	return !g_pDmxFileIO->FindLegacyUpdater(m_pNextVersion);
}

bool CKRTBaseImporter::Update(CDmElement** ppRoot)
{
	// The chain is walked here rather than by each updater calling the next, so our own stack does not grow with
	// the number of versions.
	for (CKRTBaseImporter* pUpdater = this;;)
	{
		pUpdater->DoFixup(ppRoot ? *ppRoot : nullptr);
		IDmLegacyUpdater* pNext = pUpdater->m_pNextVersion ? g_pDmxFileIO->FindLegacyUpdater(pUpdater->m_pNextVersion)
		                                                  : nullptr;
		// The end of the chain counts as success. The fix-ups return nothing and report trouble as
		// warnings, so damaged data does not fail the update.
		if (!pNext)
			return true;
		// The loop needs m_pNextVersion, a member of this class. An updater of another class found
		// under the next name therefore runs its own Update for the rest.
		pUpdater = dynamic_cast<CKRTBaseImporter*>(pNext);
		if (!pUpdater)
			return pNext->Update(ppRoot);
	}
}

void InstallDmxLegacyUpdaters()
{
	IDmLegacyUpdater* const updaters[] = {&s_ImportKRTV1, &s_ImportKRTV2, &s_ImportKRTV3, &s_ImportKRTV4,
		&s_ImportKRTV5, &s_ImportKRTV6, &s_ImportKRTV7, &s_ImportKRTV8, &s_ImportKRTV9};
	// The lookup by name lets this be called twice: names already registered are passed over.
	for (IDmLegacyUpdater* pUpdater : updaters)
		if (!g_pDmxFileIO->FindLegacyUpdater(pUpdater->GetName()))
			g_pDmxFileIO->AddLegacyUpdater(pUpdater);
}
