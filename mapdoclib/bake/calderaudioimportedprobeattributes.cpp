// The tool attributes of an imported probe: its baked data read-only and always at its default, each shown only for
// the probe type it belongs to, plus the live-audition settings of the parent box and the source-probe switch.
#include <mapdoclib/bake/calderaudioimportedprobe.h>

#include "calderaudioattributes.h"

#include <mapdoclib/bake/calderaudioimportedprobebox.h>
#include <toolattributes/concretetoolattrs.h>

namespace
{
using Probe_t = CCalderAudioImportedProbeNode;
template <typename T>
using ProbeGetSet_t = CConcreteToolAttrGetSet<T, Probe_t>;
// The first alias passes values through a getter and an optional setter. This one hands out
// references to the member itself, which suits records and lists.
template <typename T>
using ProbeModify_t = CConcreteToolAttrGetForModify<T, Probe_t>;

// Hidden callbacks (owner and attribute): each hides its attribute unless the probe holds the data it shows.
template <int32 Type>
bool HiddenUnlessProbeType(Probe_t* probe, const IBaseToolAttr*)
{
	// The type is a template argument so that each instance is a plain function that fits the
	// attribute's callback pointer. A lambda capturing the type would not convert to one.
	return probe->m_nProbeType != Type;
}

bool HiddenUnlessPathingOrOcclusion(Probe_t* probe, const IBaseToolAttr*)
{
	// These are the same two types the box treats as source dependent, so the switch appears only
	// where a source has meaning.
	return probe->m_nProbeType != CALDERAUDIO_PROBE_PATHING && probe->m_nProbeType != CALDERAUDIO_PROBE_OCCLUSION;
}

bool HiddenWhenClusterNegative(Probe_t* probe, const IBaseToolAttr*)
{
	// Index 0 is a real cluster and stays visible; only negative values, such as the initial -1,
	// are hidden.
	return probe->m_nClusterIndex < 0;
}

bool HiddenWhenMovableReverbNegative(Probe_t* probe, const IBaseToolAttr*)
{
	return probe->m_nMovableReverbIndex < 0;
}

bool HiddenUnlessLiveReverb(Probe_t* probe, const IBaseToolAttr*)
{
	// Needs a reverb probe, a parent box and live audition switched on. The box is looked up on
	// each call, so the answer follows the switch and any change of parent.
	const CCalderAudioImportedProbeBoxNode* box = probe->GetParentBox();
	return !(probe->m_nProbeType == CALDERAUDIO_PROBE_REVERB && box && box->GetLiveAudition());
}

bool WritableWhileNotSource(Probe_t* probe)
{
	// The source cannot be unset from its own attribute. It stops being the source when the box is
	// given another index.
	return !probe->IsSource();
}

// Values kept by the parent box.
bool GetLiveAudition(Probe_t* probe)
{
	const CCalderAudioImportedProbeBoxNode* box = probe->GetParentBox();
	return box && box->GetLiveAudition();
}

void SetLiveAudition(Probe_t* probe, bool live)
{
	CCalderAudioImportedProbeBoxNode* box = probe->GetParentBox();
	if (!box)
		return;
	// The setting lives in the box, so switching it on one probe switches it for all its siblings.
	// Switching it off also puts the box's reverb scale back to 1.
	box->SetLiveAudition(live);
	// Other attributes show or hide with live audition.
	CCalderAudioImportedProbeBoxNode::NotifyAttributeListChanged(probe);
}

float GetReverbScale(Probe_t* probe)
{
	const CCalderAudioImportedProbeBoxNode* box = probe->GetParentBox();
	// With no box the result is 1, the same value a new box starts with.
	return box ? box->GetReverbScale() : 1.0f;
}

void SetReverbScale(Probe_t* probe, float scale)
{
	if (CCalderAudioImportedProbeBoxNode* box = probe->GetParentBox())
		box->SetReverbScale(scale);
}

bool GetReverbScaleDefault(Probe_t* probe, float* out)
{
	// Without a box there is nothing to reset, so no default is reported and out is left
	// untouched.
	if (!probe->GetParentBox())
		return false;
	*out = 1.0f;
	return true;
}

// Whatever value is written, the probe becomes the source.
void SetAsSource(Probe_t* probe, bool /*value*/)
{
	CCalderAudioImportedProbeBoxNode* box = probe->GetParentBox();
	if (!box)
		return;
	// The box ignores this call unless its selected type is pathing or occlusion. Otherwise it
	// sets the source flag on every child probe by comparing indices, which also clears the flag
	// on the previous source.
	box->SetProbeIndexSource(probe->m_nProbeIndex);
	CCalderAudioImportedProbeBoxNode::NotifyAttributeListChanged(probe);
}

template <typename Attr>
Attr& Describe(Attr& attribute, const char* displayName, const char* description)
{
	// The attribute comes back with its own type, so a call can be followed directly by a further
	// setting such as m_nAutoExpand.
	attribute.m_DisplayName = displayName;
	attribute.m_Description = description;
	return attribute;
}

// Baked data: read-only, never shown as changed, optionally shown for one kind of probe.
template <typename Attr>
Attr& DescribeBaked(Attr& attribute, const char* displayName, const char* description,
	bool (*hidden)(Probe_t*, const IBaseToolAttr*))
{
	Describe(attribute, displayName, description);
	attribute.m_bIgnoreDefault = true;
	// Null is passed for the fields that every type of probe shows.
	attribute.m_pfnIsSuppressedForAttribute = hidden;
	return attribute;
}
} // namespace

void CCalderAudioImportedProbeNode::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	// The base attributes go first, so the probe's own follow them in the list.
	GetAttributeTable_CMapNode(out);
	GetAttributeTable_CCalderAudioImportedProbeNode(out);
}

void CCalderAudioImportedProbeNode::GetAttributeTable_CCalderAudioImportedProbeNode(CUtlVector<IBaseToolAttr*>* out)
{
// Pastes the member's name into both the variable and the attribute name, so renaming a member
// renames its attribute as well. The null setter leaves the attribute with no way to write.
#define PROBE_GETTER(T, member) ProbeGetSet_t<T> s_##member(#member, [](Probe_t* p) { return p->member; }, nullptr)
// The return types are spelled out because a lambda would otherwise return a copy, and the
// attribute needs a reference to the probe's own record.
#define PROBE_RECORD(T, member)                                                                                        \
	ProbeModify_t<T> s_##member(#member, [](Probe_t* p) -> const T& { return p->member; },                             \
		[](Probe_t* p) -> T& { return p->member; })

	// One set of static attributes serves all probes, which is why each callback takes the probe
	// as an argument. They are built on the first call and last until the program ends, so the
	// receiver of the list must not delete them.
	static PROBE_GETTER(CalderAudioImportedProbeType_t, m_nProbeType);
	static PROBE_GETTER(int32, m_nProbeIndex);
	static PROBE_GETTER(int32, m_nClusterIndex);
	static PROBE_GETTER(int32, m_nMovableReverbIndex);
	static PROBE_GETTER(float, m_flProbeRadius);
	static PROBE_RECORD(CCalderAudioBandValues, m_reverbTimes);
	static PROBE_RECORD(CCalderAudioSignal, m_IR);
	// This attribute and the next have no member in the probe. They read and write the parent box.
	static ProbeGetSet_t<bool> s_LiveParameterUpdate("m_bLiveParameterUpdate", &GetLiveAudition, &SetLiveAudition);
	static ProbeGetSet_t<float> s_ReverbScales("m_reverbScales", &GetReverbScale, &SetReverbScale);
	static PROBE_RECORD(CCalderAudioAmbisonicValues, m_pathingCoeffs);
	static PROBE_RECORD(CCalderAudioBandValues, m_pathingEQ);
	static PROBE_GETTER(float, m_flPathingDistanceRatio);
	static PROBE_GETTER(Vector, m_vPathingDirection);
	static PROBE_GETTER(float, m_flOcclusionValue);
	static PROBE_GETTER(float, m_flOcclusionDeviation);
	static PROBE_GETTER(float, m_flOcclusionDistanceRatio);
	static PROBE_GETTER(float, m_flOcclusionReflectionRatio);
	static PROBE_GETTER(float, m_flDimensionsInOutValue);
	static PROBE_GETTER(float, m_flDimensionsSizeValue);
	static PROBE_RECORD(CUtlVector<float>, m_vDimensionsOutsideField);
	static PROBE_RECORD(CUtlVector<float>, m_vDimensionsInsideSizeField);
	static PROBE_RECORD(CCalderAudioMaterialValues, m_materialsValues);
	static ProbeGetSet_t<bool> s_SetAsSource("SetAsSource", [](Probe_t* p) { return p->IsSource(); }, &SetAsSource);
#undef PROBE_GETTER
#undef PROBE_RECORD

	// The initialiser runs once, on the first call, after the attributes above have been built.
	// Run on every call, it would add the probe type choices again each time.
	static const bool s_bSetUp = [] {
		constexpr int32 kReverb = CALDERAUDIO_PROBE_REVERB;
		constexpr int32 kPathing = CALDERAUDIO_PROBE_PATHING;
		constexpr int32 kOcclusion = CALDERAUDIO_PROBE_OCCLUSION;
		constexpr int32 kDimensions = CALDERAUDIO_PROBE_DIMENSIONS;
		constexpr int32 kMaterials = CALDERAUDIO_PROBE_MATERIALS;

		DescribeBaked(s_m_nProbeType, "Probe Type", "Type of data stored inside the probe.", nullptr);
		// The box fills its own type attribute with the same helper, so both offer the same names
		// and values.
		AddCalderAudioProbeTypeChoices(&s_m_nProbeType);
		DescribeBaked(s_m_nProbeIndex, "Probe Index", "Index of the probe.", nullptr);
		DescribeBaked(s_m_nClusterIndex, "Cluster Index",
			"Index of the cluster which the probe belongs to and looks up reverb from.", &HiddenWhenClusterNegative);
		DescribeBaked(s_m_nMovableReverbIndex, "Movable Reverb Index",
			"Index of the movable reverb within which the probe exists.", &HiddenWhenMovableReverbNegative);
		DescribeBaked(s_m_flProbeRadius, "Probe Radius", "Influence radius of the probe.", nullptr);
		DescribeBaked(s_m_reverbTimes, "Reverb Times", "RT60 for low, mid, and high frequency bands for the probe.",
			&HiddenUnlessProbeType<kReverb>)
			.m_nAutoExpand = 1;
		DescribeBaked(s_m_IR, "Reverb IR", "Reverb impulse response for the probe.", &HiddenUnlessProbeType<kReverb>)
			.m_nAutoExpand = 1;

		// The two live settings can be edited, so they use Describe and set their callbacks one by
		// one instead of going through DescribeBaked, which turns default handling off.
		Describe(s_LiveParameterUpdate, "Live Audition", "Updates the paramter of the active probe on the mix graph.");
		s_LiveParameterUpdate.m_pfnIsSuppressedForAttribute = &HiddenUnlessProbeType<kReverb>;
		Describe(s_ReverbScales, "Reverb Scales", "Reverb scale for low, mid, and high frequency bands for the probe.");
		// Lets the scale be compared with and reset to 1, which the baked fields do not offer.
		s_ReverbScales.m_pfnGetDefaultValue = &GetReverbScaleDefault;
		// The limits of 0.1 and 3.0 belong to the attribute alone. The box's SetReverbScale stores
		// whatever it is given, so other callers have to keep to the range themselves.
		s_ReverbScales.SetFloatRange(0.1f, 3.0f, 0.05f);
		s_ReverbScales.m_nAutoExpand = 1;
		s_ReverbScales.m_pfnIsSuppressedForAttribute = &HiddenUnlessLiveReverb;

		DescribeBaked(s_m_pathingCoeffs, "Pathing Ceofficients", "Pathing coefficients for 1st order Ambisonics.",
			&HiddenUnlessProbeType<kPathing>)
			.m_nAutoExpand = 1;
		DescribeBaked(s_m_pathingEQ, "Pathing EQ", "Pathing EQ for low, mid, and high frequency bands.",
			&HiddenUnlessProbeType<kPathing>)
			.m_nAutoExpand = 1;
		DescribeBaked(s_m_flPathingDistanceRatio, "Pathing Distance Ratio",
			"Ratio between shortest distance and pathing distance between the probes.",
			&HiddenUnlessProbeType<kPathing>);
		DescribeBaked(s_m_vPathingDirection, "Pathing Direction", "Direction of the path reaching the probe.",
			&HiddenUnlessProbeType<kPathing>);

		DescribeBaked(s_m_flOcclusionValue, "Occlusion Value",
			"Occlusion value between the source and selected probe.", &HiddenUnlessProbeType<kOcclusion>);
		DescribeBaked(s_m_flOcclusionDeviation, "Occlusion Deviation",
			"Occlusion path deviation between the source and selected probe.", &HiddenUnlessProbeType<kOcclusion>);
		DescribeBaked(s_m_flOcclusionDistanceRatio, "Occlusion Path Ratio",
			"Occlusion path ratio of direct path over shortest path between the source and selected probe.",
			&HiddenUnlessProbeType<kOcclusion>);
		DescribeBaked(s_m_flOcclusionReflectionRatio, "Occlusion Reflection Ratio",
			"Occlusion ratio of indirect reflection energy over direct energy between the source and selected probe.",
			&HiddenUnlessProbeType<kOcclusion>);

		DescribeBaked(s_m_flDimensionsInOutValue, "Dimensions InOut Fraction",
			"Higher the fraction, more open the space around the probe.", &HiddenUnlessProbeType<kDimensions>);
		DescribeBaked(s_m_flDimensionsSizeValue, "Dimensions Size", "Estimated size of the space around the probe.",
			&HiddenUnlessProbeType<kDimensions>);
		DescribeBaked(s_m_vDimensionsOutsideField, "Outside Direction Field",
			"Ambisonics field of how to reach to nearby outside probes.", &HiddenUnlessProbeType<kDimensions>);
		DescribeBaked(s_m_vDimensionsInsideSizeField, "Inside Small Direction Field",
			"Ambisonics field of how to reach to nearby inside probes in small spaces.",
			&HiddenUnlessProbeType<kDimensions>);

		DescribeBaked(s_m_materialsValues, "Material Values", "The most active materials around the probe.",
			&HiddenUnlessProbeType<kMaterials>)
			.m_nAutoExpand = 1;

		// Not baked data, but it shares the helper because it too has no meaningful default and is
		// shown only for certain types. Unlike the getters above it has a setter, hence the
		// writable check that follows.
		DescribeBaked(s_SetAsSource, "Set As Source", "Set the probe as source.", &HiddenUnlessPathingOrOcclusion);
		s_SetAsSource.m_pfnIsWritable = &WritableWhileNotSource;
		return true;
	}();
	(void)s_bSetUp;

	// The order here is the order in which the attributes are handed out. A new attribute needs an
	// entry in this array as well as its declaration and its setup, or it never reaches the list.
	IBaseToolAttr* const all[] = {&s_m_nProbeType, &s_m_nProbeIndex, &s_m_nClusterIndex, &s_m_nMovableReverbIndex,
		&s_m_flProbeRadius, &s_m_reverbTimes, &s_m_IR, &s_LiveParameterUpdate, &s_ReverbScales, &s_m_pathingCoeffs,
		&s_m_pathingEQ, &s_m_flPathingDistanceRatio, &s_m_vPathingDirection, &s_m_flOcclusionValue,
		&s_m_flOcclusionDeviation, &s_m_flOcclusionDistanceRatio, &s_m_flOcclusionReflectionRatio,
		&s_m_flDimensionsInOutValue, &s_m_flDimensionsSizeValue, &s_m_vDimensionsOutsideField,
		&s_m_vDimensionsInsideSizeField, &s_m_materialsValues, &s_SetAsSource};
	for (IBaseToolAttr* attribute : all)
		out->AddToTail(attribute);
}
