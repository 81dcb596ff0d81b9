// Movie-object step 3: stereo controls keep a left and a right value instead of a value and a balance, the balance
// operators go, and every log layer keeps its key times as a time_array.
#include "updatehelpers.h"
#include "updatesteps.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>

#include <plinth0/strtools_text.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
// Rewrites pairs of value and balance as left and right values through StereoSplit, about a
// neutral value that each caller chooses. The entry point at the end picks the work by element
// type; animation sets take the longest path. There the stereo controls are converted with their
// channels and logs, then the balance operators are destroyed, then the presets are visited. The
// operators must outlast the controls, because a control finds its left and right channels through
// them.
const CDmInternedName s_LogLayerTypes[] = {
	CDmInternedName("DmeLogLayer"),
	CDmInternedName("DmeIntLogLayer"),
	CDmInternedName("DmeFloatLogLayer"),
	CDmInternedName("DmeBoolLogLayer"),
	CDmInternedName("DmeColorLogLayer"),
	CDmInternedName("DmeVector2LogLayer"),
	CDmInternedName("DmeVector3LogLayer"),
	CDmInternedName("DmeVector4LogLayer"),
	CDmInternedName("DmeQAngleLogLayer"),
	CDmInternedName("DmeQuaternionLogLayer"),
	CDmInternedName("DmeVMatrixLogLayer"),
	CDmInternedName("DmeStringLogLayer"),
	CDmInternedName("DmeTimeLogLayer"),
};
const CDmInternedName s_DmeCombinationOperator("DmeCombinationOperator");
const CDmInternedName s_DmePreset("DmePreset");
const CDmInternedName s_DmeAnimationSet("DmeAnimationSet");
const CDmInternedName s_DmeBalanceToStereo("DmeBalanceToStereoCalculatorOperator");

// Facial controls whose neutral value lies in the middle of their range.
const char* const kBipolarFacialControlNames[] = {"TongueWidth", "TongueV", "TongueH", "TongueD", "TongueCurl",
	"ScalpD", "NostrilFlare", "NoseV", "LipUpV", "LipsV", "LipLoV", "JawV", "JawH", "JawD", "FoldLipUp", "FoldLipLo",
	"CheekH", "BrowInV", "CloseLid"};

// The layer's "times" is a time_array afterwards (an int_array keeps its numbers as ticks).
bool EnsureTimeArray(CDmElement* pLayer)
{
	// True for a layer that is already converted, so a layer may be reached on its own or through
	// its stereo control in either order. A null layer, a missing "times" or another type gives
	// false.
	CDmAttribute* pTimes = pLayer ? pLayer->FindAttribute("times") : nullptr;
	if (!pTimes)
		return false;
	if (pTimes->GetType() == AT_INT_ARRAY)
		pTimes->ChangeType(AT_TIME_ARRAY);
	return pTimes->GetType() == AT_TIME_ARRAY;
}

// Both value arrays run parallel to "controls": entry i holds the value of control i in x and its
// balance in y, which become left and right, while z is kept. Controls that are not stereo keep
// their entry as it is.
bool UpdateCombinationOperator(CDmElement* pOperator)
{
	CDmAttribute* pControls = pOperator->FindAttribute("controls");
	CDmAttribute* pValues = pOperator->FindAttribute("controlValues");
	CDmAttribute* pLagged = pOperator->FindAttribute("controlValuesLagged");
	if (!pControls || pControls->GetType() != AT_ELEMENT_ARRAY || !pValues || pValues->GetType() != AT_VECTOR3_ARRAY ||
		!pLagged || pLagged->GetType() != AT_VECTOR3_ARRAY)
		return false;
	const CUtlVector<DmElementHandle_t>& controls = pControls->ArrayStorage<DmElementHandle_t>();
	for (int i = 0; i < controls.Count(); ++i)
	{
		CDmElement* pControl = ResolveElement(controls[i]);
		if (!pControl || !ReadBool(pControl, "stereo"))
			continue;
		const CDmAttribute* pRaw = pControl->FindAttribute("rawControlNames");
		if (!pRaw || pRaw->GetType() != AT_STRING_ARRAY)
			continue;
		// Two raw names put the neutral value at 0.5; any other count gives 0.
		const float neutral = pRaw->GetArrayCount() == 2 ? 0.5f : 0.0f;
		for (CDmAttribute* pArray : {pValues, pLagged})
		{
			// A value array shorter than the control list is as unusable as a missing one.
			CDmArrayRef<Vec3D<float>> values(pArray);
			if (i >= values.Count())
				return false;
			Vec3D<float> v = values[i];
			float left, right;
			StereoSplit(v.x, v.y, neutral, &left, &right);
			values.Set(i, Vec3D<float>(left, right, v.z));
		}
	}
	return true;
}

bool UpdatePresetStereoValues(CDmElement* pPreset)
{
	const CDmAttribute* pValues = pPreset ? pPreset->FindAttribute("controlValues") : nullptr;
	if (!pValues || pValues->GetType() != AT_ELEMENT_ARRAY)
		return true;
	const bool bNeutralPreset =
		Z_stricmp_fast(pPreset->GetName(), "zero") == 0 || Z_stricmp_fast(pPreset->GetName(), "one") == 0;
	const CUtlVector<DmElementHandle_t> entries = pValues->ArrayStorage<DmElementHandle_t>();
	for (int i = 0; i < entries.Count(); ++i)
	{
		CDmElement* pValue = ResolveElement(entries[i]);
		if (!pValue)
			break;
		// Entries without a balance keep their "value". The split removes "balance", so a preset
		// reached both as an element and through its animation set is converted once.
		if (!pValue->FindAttribute("balance"))
			continue;
		float neutral = 0.0f;
		// Compared with exact letter case, unlike the preset name above; a name outside the table
		// keeps the neutral value 0.
		for (const char* name : kBipolarFacialControlNames)
			if (std::strcmp(pValue->GetName(), name) == 0)
				neutral = 0.5f;
		const float value = ReadFloat(pValue, "value");
		float balance = ReadFloat(pValue, "balance");
		pValue->RemoveAttribute("value");
		pValue->RemoveAttribute("balance");
		if (bNeutralPreset)
			balance = 0.5f;
		float left, right;
		StereoSplit(value, balance, neutral, &left, &right);
		pValue->SetValue("leftValue", left);
		pValue->SetValue("rightValue", right);
	}
	return true;
}

// The owner that lists the set in "animationSets" within the set's file.
CDmElement* FindSetOwner(CDmElement* pSet)
{
	// Goes backwards through the references that point at the set. An owner in another file is
	// passed over, and null means that none qualified.
	for (const DmAttributeReference_t* pRef = g_pDataModel->FirstAttributeReference(pSet->GetHandle()); pRef;
		 pRef = g_pDataModel->NextAttributeReference(pRef))
	{
		const CDmAttribute* pAttr = g_pDataModel->GetAttributeOfReference(pRef);
		if (!pAttr || std::strcmp(pAttr->GetName(), "animationSets") != 0)
			continue;
		CDmElement* pOwner = ResolveElement(pAttr->GetOwner() ? pAttr->GetOwner()->GetHandle() : DMELEMENT_HANDLE_INVALID);
		if (pOwner && pOwner->GetFileId() == pSet->GetFileId())
			return pOwner;
	}
	return nullptr;
}

void RemoveFromChannels(CDmAttribute* pChannels, const CDmElement* pChannel)
{
	CDmElementArrayRef channels(pChannels);
	const int index = channels.Find(pChannel->GetHandle());
	if (index >= 0)
		channels.Remove(index);
}

// Interpolates between keys k-1 and k of (times, values) at time t.
float InterpolateAt(const CUtlVector<DmeTime_t>& times, const CUtlVector<float>& values, int k, DmeTime_t t)
{
	// The differences in double: ticks far apart (a damaged file's extremes) overflow an int.
	const double span = double(times[k].GetTenthsOfMS()) - double(times[k - 1].GetTenthsOfMS());
	// Two keys at one time (only out-of-order times of a damaged file reach here) leave no span to blend over: the
	// earlier key holds, rather than an infinite or undefined value entering the log.
	if (span == 0.0)
		return values[k - 1];
	// Needs k of at least 1. With keys at 100 and 300 holding 0 and 1, a t of 150 gives r = 0.25
	// and a result of 0.25.
	const double r = (double(t.GetTenthsOfMS()) - double(times[k - 1].GetTenthsOfMS())) / span;
	return float(r) * (values[k] - values[k - 1]) + values[k - 1];
}

// Merges the value log and the balance log into the left and right logs. False when the value arrays are shorter
// than their times (treated as missing values).
bool MergeValueAndBalanceLogs(CDmElement* pValueLayer, CDmElement* pBalanceLayer, CDmElement* pLeft,
	CDmElement* pRight, float defaultValue, float defaultBalance)
{
	const CUtlVector<DmeTime_t>& vt = pValueLayer->FindAttribute("times")->ArrayStorage<DmeTime_t>();
	const CUtlVector<DmeTime_t>& bt = pBalanceLayer->FindAttribute("times")->ArrayStorage<DmeTime_t>();
	const CDmAttribute* pVv = pValueLayer->FindAttribute("values");
	const CDmAttribute* pBv = pBalanceLayer->FindAttribute("values");
	const int n = vt.Count();
	const int m = bt.Count();
	static const CUtlVector<float> s_None;
	const CUtlVector<float>& vv = pVv && pVv->GetType() == AT_FLOAT_ARRAY ? pVv->ArrayStorage<float>() : s_None;
	const CUtlVector<float>& bv = pBv && pBv->GetType() == AT_FLOAT_ARRAY ? pBv->ArrayStorage<float>() : s_None;
	// Tested before any output is written, so on false the left and right layers keep their keys.
	// A missing or wrongly typed array counts as empty and passes only if its layer has no times.
	if (vv.Count() < n || bv.Count() < m)
		return false;

	// Results gather in local arrays because the inputs are references into the layers' own
	// storage: if an output layer were also an input, writing at once would change what is being
	// read.
	CUtlVector<DmeTime_t> times;
	CUtlVector<float> lefts, rights;
	const int reserve = std::max(n, m);
	times.EnsureCapacity(reserve);
	lefts.EnsureCapacity(reserve);
	rights.EnsureCapacity(reserve);
	// Walks both sorted time lists in step and writes one key for a time they share. Value times
	// 0, 10 and balance times 5, 10 give keys at 0, 5 and 10: at 5 the value is interpolated, at
	// 10 both logs have a key.
	int i = 0, j = 0;
	while (i < n || j < m)
	{
		DmeTime_t t;
		float q, p;
		if (i < n && j < m)
		{
			if (vt[i] < bt[j])
			{
				t = vt[i];
				q = vv[i];
				// Before the first balance key there is nothing to interpolate from, so that key's
				// balance holds. The value side does the same below.
				p = j > 0 ? InterpolateAt(bt, bv, j, t) : bv[j];
				++i;
			}
			else if (bt[j] < vt[i])
			{
				t = bt[j];
				p = bv[j];
				q = i > 0 ? InterpolateAt(vt, vv, i, t) : vv[i];
				++j;
			}
			else
			{
				t = vt[i];
				q = vv[i];
				p = bv[j];
				++i;
				++j;
			}
		}
		else if (i < n)
		{
			t = vt[i];
			q = vv[i];
			// Past the last balance key its balance holds; with an empty balance log the control's
			// default is used for every key.
			p = m > 0 ? bv[m - 1] : defaultBalance;
			++i;
		}
		else
		{
			t = bt[j];
			p = bv[j];
			q = n > 0 ? vv[n - 1] : defaultValue;
			++j;
		}
		float left, right;
		StereoSplit(q, p, defaultValue, &left, &right);
		times.AddToTail(t);
		lefts.AddToTail(left);
		rights.AddToTail(right);
	}
	for (CDmElement* pLayer : {pLeft, pRight})
	{
		CDmArrayRef<DmeTime_t> layerTimes(pLayer, "times");
		CDmArrayRef<float> layerValues(pLayer, "values");
		const CUtlVector<float>& side = pLayer == pLeft ? lefts : rights;
		for (int k = 0; k < times.Count(); ++k)
		{
			layerTimes.AddToTail(times[k]);
			layerValues.AddToTail(side[k]);
		}
	}
	return true;
}

// Tests that "times" is present but not its type, which EnsureTimeArray settles afterwards.
bool LayerHasTimesAndFloatValues(CDmElement* pLayer)
{
	const CDmAttribute* pValues = pLayer->FindAttribute("values");
	return pLayer->FindAttribute("times") && pValues && pValues->GetType() == AT_FLOAT_ARRAY;
}

// False stops the update: the control's operator or a result channel is missing, or a log is unusable.
bool ConvertStereoControl(CDmElement* pOwner, CDmElement* pControl)
{
	// A control reached again (listed twice, or shared by two sets) already holds its left and right values and
	// none of the old ones: converting it again would replace them by those of the removed attributes, zeros.
	static const char* const kOldNames[] = {
		"value", "balance", "defaultValue", "defaultBalance", "valuechannel", "balancechannel"};
	if (pControl->FindAttribute("leftValue") && pControl->FindAttribute("rightValue") &&
		std::none_of(std::begin(kOldNames), std::end(kOldNames),
			[pControl](const char* name) { return pControl->FindAttribute(name) != nullptr; }))
		return true;
	// The old attributes are read before the loop below removes them. Their absence, together with
	// the new left and right values, is what marks the control as converted.
	const float value = ReadFloat(pControl, "value");
	const float balance = ReadFloat(pControl, "balance");
	const float defaultValue = ReadFloat(pControl, "defaultValue");
	const float defaultBalance = ReadFloat(pControl, "defaultBalance");
	CDmElement* pValueChannel = ReadElement(pControl, "valuechannel");
	CDmElement* pBalanceChannel = ReadElement(pControl, "balancechannel");
	for (const char* name : kOldNames)
		pControl->RemoveAttribute(name);

	// The current value is split about the control's default, the default itself about 0.
	float left, right;
	StereoSplit(value, balance, defaultValue, &left, &right);
	pControl->SetValue("leftValue", left);
	pControl->SetValue("rightValue", right);
	StereoSplit(defaultValue, defaultBalance, 0.0f, &left, &right);
	pControl->SetValue("defaultLeftValue", left);
	pControl->SetValue("defaultRightValue", right);

	// Without both channels there are no logs to merge, and the split values above complete the
	// control.
	if (!pValueChannel || !pBalanceChannel)
		return true;
	CDmElement* pClip = FindChannelsClipUnderRoot(pOwner, pValueChannel);
	CDmAttribute* pChannels = pClip ? pClip->FindAttribute("channels") : nullptr;
	if (!pChannels || pChannels->GetType() != AT_ELEMENT_ARRAY)
		return true;
	RemoveFromChannels(pChannels, pValueChannel);
	RemoveFromChannels(pChannels, pBalanceChannel);

	// Must run while the value channel and the operator still exist: the channel's target is the
	// operator, and the channels fed by its "result_left" and "result_right" are the ones that
	// stay.
	CDmElement* pOperator = ReadElement(pValueChannel, "toElement");
	CDmElement* pLeftChannel = FindReferringChannel(pOperator, "result_left", CHANNEL_FROM);
	CDmElement* pRightChannel = FindReferringChannel(pOperator, "result_right", CHANNEL_FROM);
	if (!pOperator || !pLeftChannel || !pRightChannel)
		return false;
	pControl->SetValue("leftvaluechannel", pLeftChannel->GetHandle());
	pControl->SetValue("rightvaluechannel", pRightChannel->GetHandle());
	const int mode = ReadInt(pValueChannel, "mode");
	// The remaining channels now read from the control instead of the operator, so they no longer
	// depend on it when it is destroyed later. They take over the value channel's mode.
	pLeftChannel->SetValue("fromElement", pControl->GetHandle());
	pLeftChannel->SetValue("fromAttribute", "leftValue");
	pLeftChannel->SetValue("mode", mode);
	pRightChannel->SetValue("fromElement", pControl->GetHandle());
	pRightChannel->SetValue("fromAttribute", "rightValue");
	pRightChannel->SetValue("mode", mode);

	CDmElement* pValueLayer = GetSingleLogLayer(pValueChannel);
	CDmElement* pBalanceLayer = GetSingleLogLayer(pBalanceChannel);
	CDmElement* pLeftLayer = GetSingleLogLayer(pLeftChannel);
	CDmElement* pRightLayer = GetSingleLogLayer(pRightChannel);
	// If one of the four layers is not found, the new wiring stands, but no keys are merged and
	// the old channels are not destroyed.
	if (!pValueLayer || !pBalanceLayer || !pLeftLayer || !pRightLayer)
		return true;
	if (!EnsureTimeArray(pValueLayer) || !EnsureTimeArray(pBalanceLayer))
		return false;
	if (!LayerHasTimesAndFloatValues(pLeftLayer) || !LayerHasTimesAndFloatValues(pRightLayer))
		return false;
	if (!EnsureTimeArray(pLeftLayer) || !EnsureTimeArray(pRightLayer))
		return false;
	if (!MergeValueAndBalanceLogs(pValueLayer, pBalanceLayer, pLeftLayer, pRightLayer, defaultValue, defaultBalance))
		return false;
	// By handle: in a damaged file one of these may be another, or be reached from another.
	const DmElementHandle_t hValueLayer = pValueLayer->GetHandle();
	const DmElementHandle_t hBalanceLayer = pBalanceLayer->GetHandle();
	const DmElementHandle_t hBalanceChannel = pBalanceChannel->GetHandle();
	g_pDataModel->DestroyElement(pValueChannel->GetHandle());
	g_pDataModel->DestroyElement(hBalanceChannel);
	// Each handle is looked up just before its destruction, so a layer that went with the
	// channels, or one layer under both handles, is not destroyed twice.
	for (DmElementHandle_t hLayer : {hValueLayer, hBalanceLayer})
		if (CDmElement* pLayer = g_pDataModel->GetElement(hLayer))
			pLayer->DestroyElementTree(TD_ALL);
	return true;
}

bool UpdateAnimationSet(CDmElement* pSet)
{
	CDmElement* pOwner = FindSetOwner(pSet);
	if (!pOwner)
		return true;
	const DmElementHandle_t hSet = pSet->GetHandle();
	const DmElementHandle_t hOwner = pOwner->GetHandle();
	const CDmAttribute* pControls = pSet->FindAttribute("controls");
	if (pControls && pControls->GetType() == AT_ELEMENT_ARRAY)
	{
		const CUtlVector<DmElementHandle_t> controls = pControls->ArrayStorage<DmElementHandle_t>();
		for (int i = 0; i < controls.Count(); ++i)
		{
			// A conversion destroys channels and logs; in a damaged file those may include the set or its owner.
			pSet = g_pDataModel->GetElement(hSet);
			pOwner = g_pDataModel->GetElement(hOwner);
			if (!pSet)
				return true;
			CDmElement* pControl = ResolveElement(controls[i]);
			// With the owner gone the remaining controls are skipped, but the operators and
			// presets below are still handled.
			if (!pControl || !pOwner)
				continue;
			if (!pControl->FindAttribute("multi") || !ReadBool(pControl, "multi"))
				for (const char* name : {"multilevel", "defaultMultilevel", "multilevelchannel"})
					pControl->RemoveAttribute(name);
			// Stereo controls are split; the others lose their balance attributes and keep
			// "value".
			if (pControl->FindAttribute("combo") && ReadBool(pControl, "combo"))
			{
				if (!ConvertStereoControl(pOwner, pControl))
					return false;
			}
			else
				for (const char* name : {"balance", "defaultBalance", "balancechannel"})
					pControl->RemoveAttribute(name);
		}
	}
	// The last conversion may have destroyed the set after the check at the top of the loop, so it
	// is fetched once more.
	pSet = g_pDataModel->GetElement(hSet);
	if (!pSet)
		return true;
	CDmAttribute* pOperators = pSet->FindAttribute("operators");
	if (pOperators && pOperators->GetType() == AT_ELEMENT_ARRAY)
	{
		CDmElementArrayRef operators(pOperators);
		// Runs backwards so that a removal does not shift entries still to be visited. Destroying
		// an operator may shorten the list, hence the index checks. Entries that do not resolve
		// are dropped along with the balance operators; other operators stay.
		for (int i = operators.Count() - 1; i >= 0; --i)
		{
			if (i >= operators.Count())
				continue;
			CDmElement* pOperator = ResolveElement(operators[i]);
			if (pOperator && !IsElementType(pOperator, s_DmeBalanceToStereo))
				continue;
			if (pOperator)
				g_pDataModel->DestroyElement(pOperator->GetHandle());
			if (i < operators.Count())
				operators.Remove(i);
		}
	}
	const CDmAttribute* pPresetGroups = pSet->FindAttribute("presetGroups");
	if (pPresetGroups && pPresetGroups->GetType() == AT_ELEMENT_ARRAY)
	{
		const CUtlVector<DmElementHandle_t> groups = pPresetGroups->ArrayStorage<DmElementHandle_t>();
		for (int g = 0; g < groups.Count(); ++g)
		{
			CDmElement* pGroup = ResolveElement(groups[g]);
			const CDmAttribute* pPresets = pGroup ? pGroup->FindAttribute("presets") : nullptr;
			if (!pPresets || pPresets->GetType() != AT_ELEMENT_ARRAY)
				continue;
			const CUtlVector<DmElementHandle_t> presets = pPresets->ArrayStorage<DmElementHandle_t>();
			for (int p = 0; p < presets.Count(); ++p)
				if (!UpdatePresetStereoValues(ResolveElement(presets[p])))
					return false;
		}
	}
	return true;
}
} // namespace

bool UpdateV3_StereoControls(CDmElement* pElement)
{
	// The first matching type decides the result, so an element gets one treatment at most; types
	// not named here pass unchanged with true.
	for (const CDmInternedName& type : s_LogLayerTypes)
		if (IsElementType(pElement, type))
			return EnsureTimeArray(pElement);
	if (IsElementType(pElement, s_DmeCombinationOperator))
		return UpdateCombinationOperator(pElement);
	if (IsElementType(pElement, s_DmePreset))
		return UpdatePresetStereoValues(pElement);
	if (IsElementType(pElement, s_DmeAnimationSet))
		return UpdateAnimationSet(pElement);
	return true;
}
