// Session step 20: a light's hue and saturation become a color; an animated tint is driven by red, green and blue
// controls through a color pack operator.
#include "updatehelpers.h"
#include "updatesteps.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>

#include <mathlib/colorspace.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{
// The match is on the exact type symbol, so a light whose type is not in this list passes through
// the step unchanged.
const CDmInternedName s_LightTypes[] = {
	CDmInternedName("DmeLight"),
	CDmInternedName("DmeDirectionalLight"),
	CDmInternedName("DmePointLight"),
	CDmInternedName("DmeSpotLight"),
	CDmInternedName("DmeAmbientLight"),
	CDmInternedName("DmeProjectedLight"),
};
const CDmInternedName s_DmeAnimationSet("DmeAnimationSet");
const CDmInternedName s_DmeControlGroup("DmeControlGroup");

bool IsLight(const CDmElement* pElement)
{
	for (const CDmInternedName& type : s_LightTypes)
		if (IsElementType(pElement, type))
			return true;
	return false;
}

// Red, green and blue of a hue in turns (wrapped into 0..1) and a saturation, at full value. A hue or saturation
// that is not a number leaves the colour black.
Vector HueSaturationToRGB(float hue, float saturation)
{
	// Saturation goes on unclamped. A hue of -0.25 becomes 0.75 and so 270 degrees; a hue of
	// exactly 1 is left alone and becomes 360 degrees.
	Vector rgb(0, 0, 0);
	if (!std::isfinite(hue) || !std::isfinite(saturation))
		return rgb;
	if (hue < 0.0f || hue > 1.0f)
		hue -= std::floor(hue);
	rgb = HSVtoRGB(hue * 360.0f, saturation, 1.0f);
	return rgb;
}

uint8 ToByte(float component)
{
	// A component of 1 scales to 255.999 and gives 255; 0.5 gives 127. The clamps come before the
	// cast because converting a float outside the range of the byte is undefined.
	const float scaled = component * 255.999f;
	return scaled <= 0.0f ? 0 : scaled >= 255.0f ? 255 : static_cast<uint8>(scaled);
}

CDmElement* CreateInFile(const char* type, const char* name, DmFileHandle_t file, const CDmElement* pMarkFrom)
{
	CDmElement* pElement = CreateDmElement(type, name, file);
	// The new element takes the mark of the element it is made for. CopyPassMark accepts a null
	// element, so a failed creation passes through as null.
	CopyPassMark(pElement, pMarkFrom);
	return pElement;
}

// Builds a control holding the value, and a channel that copies it to the operator's attribute. A
// null operator or clip ends the work early, but pGroup is dereferenced unchecked, so the caller
// must have found a group first.
CDmElement* CreateFloatControlChannel(CDmElement* pOperator, const char* attribute, const char* controlName,
	CDmElement* pClip, CDmElement* pSet, CDmElement* pGroup, float value, float defaultValue)
{
	if (!pOperator || !pClip || !attribute || !*attribute)
		return nullptr;
	CDmElement* pControl = CreateInFile("DmElement", controlName, pGroup->GetFileId(), pClip);
	if (!pControl)
		return nullptr;
	pControl->SetValue("value", value);
	pControl->SetValue("defaultValue", defaultValue);
	if (pSet)
	{
		// The control is listed only where an element array already exists; a missing attribute,
		// or one of another type, is left as it is.
		CDmAttribute* pSetControls = pSet->FindAttribute("controls");
		if (pSetControls && pSetControls->GetType() == AT_ELEMENT_ARRAY)
			CDmElementArrayRef(pSetControls).AddToTail(pControl->GetHandle());
	}
	CDmAttribute* pGroupControls = pGroup->FindAttribute("controls");
	if (pGroupControls && pGroupControls->GetType() == AT_ELEMENT_ARRAY)
		CDmElementArrayRef(pGroupControls).AddToTail(pControl->GetHandle());

	const std::string channelName = std::string(attribute) + " channel";
	CDmElement* pChannel = CreateInFile("DmeChannel", channelName.c_str(), pClip->GetFileId(), pClip);
	if (!pChannel)
		return nullptr;
	pControl->SetValue("channel", pChannel->GetHandle());
	CDmElement* pLog = CreateInFile("DmeFloatLog", "float log", pClip->GetFileId(), pClip);
	CDmElement* pLayer = pLog ? CreateInFile("DmeFloatLogLayer", "float log", pClip->GetFileId(), pClip) : nullptr;
	if (!pLayer)
		return nullptr;
	// One key at time 0 holds the static value, so the component has a value even when Resample
	// adds nothing.
	CDmArrayRef<DmeTime_t>(pLayer, "times", true).AddToTail(DmeTime_t(0));
	CDmArrayRef<float>(pLayer, "values", true).AddToTail(value);
	// This comes last because ConnectChannel dereferences the channel, log and layer without
	// checks, and puts the channel into the clip once the rest is set.
	ConnectChannel(pChannel, pLog, pLayer, pClip, 3, pControl, "value", pOperator, attribute);
	return pChannel;
}

// Carries the operator's packed color to the target. Its log layer gets no keys here; the
// animation stays in the three float channels that feed the operator.
CDmElement* CreateColorChannel(CDmElement* pOperator, const char* fromAttribute, CDmElement* pTarget,
	const char* toAttribute, CDmElement* pClip)
{
	if (!pOperator || !pTarget || !pClip || !fromAttribute || !*fromAttribute || !toAttribute || !*toAttribute)
		return nullptr;
	const std::string channelName = std::string(toAttribute) + " channel";
	CDmElement* pChannel = CreateInFile("DmeChannel", channelName.c_str(), pClip->GetFileId(), pClip);
	CDmElement* pLog = pChannel ? CreateInFile("DmeColorLog", "color log", pClip->GetFileId(), pClip) : nullptr;
	CDmElement* pLayer = pLog ? CreateInFile("DmeColorLogLayer", "color log", pClip->GetFileId(), pClip) : nullptr;
	if (!pLayer)
		return nullptr;
	ConnectChannel(pChannel, pLog, pLayer, pClip, 1, pOperator, fromAttribute, pTarget, toAttribute);
	return pChannel;
}

// The shorter array decides: 5 times with 4 values make 4 keys, so an index below the count is
// valid in both. A missing or mistyped array counts as no keys.
int KeyCount(const CDmElement* pLayer)
{
	const CDmAttribute* pTimes = pLayer->FindAttribute("times");
	const CDmAttribute* pValues = pLayer->FindAttribute("values");
	if (!pTimes || pTimes->GetType() != AT_TIME_ARRAY || !pValues || pValues->GetType() != AT_FLOAT_ARRAY)
		return 0;
	const int times = pTimes->GetArrayCount();
	const int values = pValues->GetArrayCount();
	return times < values ? times : values;
}

// Samples a layer at times that only grow, as the resampling asks for them: the key after a time is never before
// the key after an earlier time, so the search goes on from where the last one stopped instead of from the start.
class CLayerSampler
{
public:
	// Keeps pointers to the layer's own arrays, not copies, so the layer must outlive the sampler.
	// With no keys they stay null, and Sample returns the default before using them.
	CLayerSampler(const CDmElement* pLayer, float defaultValue) : m_nKeys(KeyCount(pLayer)), m_flDefault(defaultValue)
	{
		if (m_nKeys > 0)
		{
			m_pTimes = &pLayer->FindAttribute("times")->ArrayStorage<DmeTime_t>();
			m_pValues = &pLayer->FindAttribute("values")->ArrayStorage<float>();
		}
	}

	float Sample(DmeTime_t t)
	{
		const int k = m_nKeys;
		if (k == 0)
			return m_flDefault;
		const CUtlVector<DmeTime_t>& times = *m_pTimes;
		const CUtlVector<float>& values = *m_pValues;
		// Times at or outside the ends take the end values. Past both tests, t lies strictly
		// between the first and last key, so a key before the found one exists.
		if (!(times[0] < t))
			return values[0];
		if (!(t < times[k - 1]))
			return values[k - 1];
		// With keys at ticks 0, 100 and 200 and values 0, 1 and 3, t = 150 stops at e = 2, u is
		// 0.5 and the result is 2. The stored index makes a later call with a smaller t
		// unreliable.
		for (int e = m_nNext; e < k; ++e)
			if (!(times[e] < t))
			{
				m_nNext = e;
				const float u = FractionOfTimeRange(t, times[e - 1], times[e], false);
				return (1.0f - u) * values[e - 1] + u * values[e];
			}
		m_nNext = k;
		return values[k - 1];
	}

private:
	const CUtlVector<DmeTime_t>* m_pTimes = nullptr;
	const CUtlVector<float>* m_pValues = nullptr;
	int m_nKeys;
	float m_flDefault;
	// Index of the key that ends the current interval; it starts at 1 because the interval begins
	// at the key before it.
	int m_nNext = 1;
};

// Appends (t, value), or moves the last key there when it lies within 0.001 of the line to the new key.
void AddResampledKey(CDmElement* pLayer, DmeTime_t t, float value)
{
	CDmArrayRef<DmeTime_t> times(pLayer, "times", true);
	CDmArrayRef<float> values(pLayer, "values", true);
	const int k = KeyCount(pLayer);
	// Two keys are needed to have a line to test. With (0, 0) and (200, 0.1), a new (400, 0.2)
	// gives u = 0.5 and a predicted 0.1, so the last key moves to 400 and the count stays at two.
	if (k > 1)
	{
		const float u = FractionOfTimeRange(times[k - 1], times[k - 2], t, false);
		if (std::fabs(values[k - 1] - ((1.0f - u) * values[k - 2] + u * value)) < 0.001f)
		{
			times.Set(k - 1, t);
			values.Set(k - 1, value);
			return;
		}
	}
	times.AddToTail(t);
	values.AddToTail(value);
}

// Hue and saturation cannot be converted key by key, since each color component depends on both,
// so both are sampled at shared times. All five channels need a log with exactly one layer;
// otherwise the components keep the key they were created with.
void Resample(CDmElement* pHueChannel, CDmElement* pSaturationChannel, CDmElement* const pComponents[3],
	float hue, float saturation)
{
	CDmElement* pHue = GetSingleLogLayer(pHueChannel);
	CDmElement* pSaturation = GetSingleLogLayer(pSaturationChannel);
	CDmElement* pLayers[3];
	for (int c = 0; c < 3; ++c)
		pLayers[c] = GetSingleLogLayer(pComponents[c]);
	if (!pHue || !pSaturation || !pLayers[0] || !pLayers[1] || !pLayers[2])
		return;
	// The limits start reversed, so if neither layer has two keys, first stays above last and the
	// function returns below.
	int64_t first = 2147483647, last = -2147483647;
	if (KeyCount(pHue) >= 2)
	{
		const CUtlVector<DmeTime_t>& times = pHue->FindAttribute("times")->ArrayStorage<DmeTime_t>();
		first = times[0].GetTenthsOfMS();
		last = times[KeyCount(pHue) - 1].GetTenthsOfMS();
	}
	// The range is the union of both: hue over 0 to 10000 and saturation over 5000 to 20000 give 0
	// to 20000. A layer with fewer than two keys does not widen it but is still sampled, as a
	// constant.
	if (const int ns = KeyCount(pSaturation); ns >= 2)
	{
		const CUtlVector<DmeTime_t>& times = pSaturation->FindAttribute("times")->ArrayStorage<DmeTime_t>();
		last = std::max<int64_t>(last, times[ns - 1].GetTenthsOfMS());
		first = std::min<int64_t>(first, times[0].GetTenthsOfMS());
	}
	if (first >= last)
		return;
	for (CDmElement* pLayer : pLayers)
	{
		FindOrAddAttribute(pLayer, "times", AT_TIME_ARRAY);
		FindOrAddAttribute(pLayer, "values", AT_FLOAT_ARRAY);
	}
	constexpr int64_t kStep = 200; // 0.02 seconds
	CLayerSampler hueSampler(pHue, hue), saturationSampler(pSaturation, saturation);
	// The 64-bit counter cannot wrap when a step is added near the top of the 32-bit range, and
	// the cast is exact because ticks stays within first and last.
	for (int64_t ticks = first; ticks <= last; ticks += kStep)
	{
		const DmeTime_t t(static_cast<int32>(ticks));
		const Vector rgb = HueSaturationToRGB(hueSampler.Sample(t), saturationSampler.Sample(t));
		for (int c = 0; c < 3; ++c)
			AddResampledKey(pLayers[c], t, rgb[c]);
	}
}

// By handles: in a damaged file the channels, controls and lists may be one another.
void RemoveAndDestroy(DmElementHandle_t hElement, DmElementHandle_t hListOwner1, const char* name1,
	DmElementHandle_t hListOwner2, const char* name2)
{
	// An earlier call may already have destroyed this element, for instance when hue and
	// saturation share one control; then nothing is left to do.
	CDmElement* pElement = ResolveElement(hElement);
	if (!pElement)
		return;
	// The lists are cleaned while the element still exists. An invalid owner handle resolves to
	// null and is skipped, which is how callers pass a single list.
	RemoveFromElementArray(ResolveElement(hListOwner1), name1, pElement);
	RemoveFromElementArray(ResolveElement(hListOwner2), name2, pElement);
	g_pDataModel->DestroyElement(hElement);
}

DmElementHandle_t HandleOf(const CDmElement* pElement)
{
	return pElement ? pElement->GetHandle() : DMELEMENT_HANDLE_INVALID;
}
} // namespace

// Returns true when there is nothing to convert or the whole conversion ran, and false when the
// static color was set but the channels, clip, animation set or group needed for the animation
// were not found.
bool UpdateSessionV20_LightHueSaturation(CDmElement* pLight)
{
	if (!IsLight(pLight))
		return true;
	const CDmAttribute* pHueAttr = pLight->FindAttribute("hue");
	const CDmAttribute* pSatAttr = pLight->FindAttribute("saturation");
	const bool bHue = pHueAttr && pHueAttr->GetType() == AT_FLOAT;
	const bool bSat = pSatAttr && pSatAttr->GetType() == AT_FLOAT;
	// One float attribute is enough, and the other then counts as 0: a hue without saturation
	// gives white.
	if (!bHue && !bSat)
		return true;
	// Both values are copied out before the attributes are removed, because the attribute pointers
	// must not be used afterwards.
	const float hue = bHue ? pHueAttr->GetValue<float>() : 0.0f;
	const float saturation = bSat ? pSatAttr->GetValue<float>() : 0.0f;
	pLight->RemoveAttribute("hue");
	pLight->RemoveAttribute("saturation");
	const Vector rgb = HueSaturationToRGB(hue, saturation);
	pLight->SetValue("color", Color(ToByte(rgb.x), ToByte(rgb.y), ToByte(rgb.z), 255));

	// Channels name their target attribute by string, so they can still be found after the
	// attributes are gone.
	CDmElement* pHueChannel = FindReferringChannel(pLight, "hue", CHANNEL_TO);
	CDmElement* pSatChannel = FindReferringChannel(pLight, "saturation", CHANNEL_TO);
	if (!pHueChannel && !pSatChannel)
		return false;
	CDmElement* pHueControl = ReadElement(pHueChannel, "fromElement");
	CDmElement* pSatControl = ReadElement(pSatChannel, "fromElement");
	CDmElement* pClip = FindChannelsClip(pHueChannel);
	if (!pClip)
		pClip = FindChannelsClip(pSatChannel);
	if (!pClip)
		return false;
	// One control stands for both when looking for the owners: the set and group listing it will
	// also receive the new controls.
	CDmElement* pControl = pHueControl ? pHueControl : pSatControl;
	CDmElement* pSet = nullptr;
	CDmElement* pGroup = nullptr;
	if (pControl)
		for (const DmAttributeReference_t* pRef = g_pDataModel->FirstAttributeReference(pControl->GetHandle()); pRef;
			 pRef = g_pDataModel->NextAttributeReference(pRef))
		{
			const CDmAttribute* pAttr = g_pDataModel->GetAttributeOfReference(pRef);
			if (!pAttr || std::strcmp(pAttr->GetName(), "controls") != 0)
				continue;
			if (IsElementType(pAttr->GetOwner(), s_DmeAnimationSet))
				pSet = pAttr->GetOwner();
			else if (IsElementType(pAttr->GetOwner(), s_DmeControlGroup))
				pGroup = pAttr->GetOwner();
		}
	if (!pSet || !pGroup)
		return false;

	// The operator gets no pass mark of its own.
	CDmElement* pOperator = CreateDmElement("DmePackColorOperator", "color_pack", pLight->GetFileId());
	if (pOperator)
	{
		CDmAttribute* pOperators = pSet->FindAttribute("operators");
		if (pOperators && pOperators->GetType() == AT_ELEMENT_ARRAY)
			CDmElementArrayRef(pOperators).AddToTail(pOperator->GetHandle());
	}
	// The order red, green, blue must match the indexes of rgb, because Resample writes component
	// c to entry c. If the operator could not be created, all three entries are null and Resample
	// returns early.
	CDmElement* const pComponents[3] = {
		CreateFloatControlChannel(pOperator, "red", "color_red", pClip, pSet, pGroup, rgb.x, 1.0f),
		CreateFloatControlChannel(pOperator, "green", "color_green", pClip, pSet, pGroup, rgb.y, 1.0f),
		CreateFloatControlChannel(pOperator, "blue", "color_blue", pClip, pSet, pGroup, rgb.z, 1.0f),
	};
	CreateColorChannel(pOperator, "color", pLight, "color", pClip);
	if (pHueChannel && pSatChannel)
		Resample(pHueChannel, pSatChannel, pComponents, hue, saturation);

	// Handles are taken before anything is destroyed, since one removal could leave another of
	// these pointers dangling. The removals follow Resample because it still reads the old logs.
	const DmElementHandle_t hClip = HandleOf(pClip), hGroup = HandleOf(pGroup), hSet = HandleOf(pSet);
	const DmElementHandle_t hSatChannel = HandleOf(pSatChannel), hHueControl = HandleOf(pHueControl),
							hSatControl = HandleOf(pSatControl);
	RemoveAndDestroy(HandleOf(pHueChannel), hClip, "channels", DMELEMENT_HANDLE_INVALID, nullptr);
	RemoveAndDestroy(hSatChannel, hClip, "channels", DMELEMENT_HANDLE_INVALID, nullptr);
	RemoveAndDestroy(hHueControl, hGroup, "controls", hSet, "controls");
	RemoveAndDestroy(hSatControl, hGroup, "controls", hSet, "controls");
	return true;
}
