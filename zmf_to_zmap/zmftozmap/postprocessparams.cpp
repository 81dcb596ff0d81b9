// Parameter records of the post-processing effects: schema descriptions, the working tone-mapping defaults and the
// member-by-member KeyValues3 form.
#include <zmftozmap/postprocessparams.h>

#include "postprocesstransfer.h"

#include <appframework/iapplication.h>
#include <appframework/interfaces.h>
#include <plinth0/keyvalues.h>

#include <iterator>

namespace
{
// A distinct address only: loads compare against it and take their own class defaults instead.
const KV3TransferScope s_ClassDefaultsMarker(nullptr, nullptr);

using Tonemap_t = PostProcessingTonemapParameters_t;
// The position of each row matters: kTonemapPresets is read by the same index in
// InitDefaultTonemapParameters, and Load and Save walk the rows in this order. The compiler checks
// the member pointer but not the text beside it, so a misspelled key would compile and change the
// stored name.
const PostProcessMember_t<Tonemap_t, float> kTonemapMembers[] = {
	{"m_flExposureBias", &Tonemap_t::m_flExposureBias},
	{"m_flShoulderStrength", &Tonemap_t::m_flShoulderStrength},
	{"m_flLinearStrength", &Tonemap_t::m_flLinearStrength},
	{"m_flLinearAngle", &Tonemap_t::m_flLinearAngle},
	{"m_flToeStrength", &Tonemap_t::m_flToeStrength},
	{"m_flToeNum", &Tonemap_t::m_flToeNum},
	{"m_flToeDenom", &Tonemap_t::m_flToeDenom},
	{"m_flWhitePoint", &Tonemap_t::m_flWhitePoint},
	{"m_flLuminanceSource", &Tonemap_t::m_flLuminanceSource},
	{"m_flExposureBiasShadows", &Tonemap_t::m_flExposureBiasShadows},
	{"m_flExposureBiasHighlights", &Tonemap_t::m_flExposureBiasHighlights},
	{"m_flMinShadowLum", &Tonemap_t::m_flMinShadowLum},
	{"m_flMaxShadowLum", &Tonemap_t::m_flMaxShadowLum},
	{"m_flMinHighlightLum", &Tonemap_t::m_flMinHighlightLum},
	{"m_flMaxHighlightLum", &Tonemap_t::m_flMaxHighlightLum},
};

using Bloom_t = PostProcessingBloomParameters_t;
// Only the plain float members can sit in this list. The enum m_blendMode and the arrays
// m_flBlurWeight and m_vBlurTint are handled by hand in Load and Save, before and after the walk
// over these rows.
const PostProcessMember_t<Bloom_t, float> kBloomMembers[] = {
	{"m_flBloomStrength", &Bloom_t::m_flBloomStrength},
	{"m_flScreenBloomStrength", &Bloom_t::m_flScreenBloomStrength},
	{"m_flBlurBloomStrength", &Bloom_t::m_flBlurBloomStrength},
	{"m_flBloomThreshold", &Bloom_t::m_flBloomThreshold},
	{"m_flBloomThresholdWidth", &Bloom_t::m_flBloomThresholdWidth},
	{"m_flSkyboxBloomStrength", &Bloom_t::m_flSkyboxBloomStrength},
	{"m_flBloomStartValue", &Bloom_t::m_flBloomStartValue},
	{"m_flComputeBloomStrength", &Bloom_t::m_flComputeBloomStrength},
	{"m_flComputeBloomThreshold", &Bloom_t::m_flComputeBloomThreshold},
	{"m_flComputeBloomRadius", &Bloom_t::m_flComputeBloomRadius},
	{"m_flComputeBloomEffectsScale", &Bloom_t::m_flComputeBloomEffectsScale},
	{"m_flComputeBloomLensDirtStrength", &Bloom_t::m_flComputeBloomLensDirtStrength},
	{"m_flComputeBloomLensDirtBlackLevel", &Bloom_t::m_flComputeBloomLensDirtBlackLevel},
};

using LocalContrast_t = PostProcessingLocalContrastParameters_t;
// Every field of the record's schema description is a float and has a row here, so Load and Save
// need just one call each. A member of another type would need its own list or its own call.
const PostProcessMember_t<LocalContrast_t, float> kLocalContrastMembers[] = {
	{"m_flLocalContrastStrength", &LocalContrast_t::m_flLocalContrastStrength},
	{"m_flLocalContrastEdgeStrength", &LocalContrast_t::m_flLocalContrastEdgeStrength},
	{"m_flLocalContrastVignetteStart", &LocalContrast_t::m_flLocalContrastVignetteStart},
	{"m_flLocalContrastVignetteEnd", &LocalContrast_t::m_flLocalContrastVignetteEnd},
	{"m_flLocalContrastVignetteBlur", &LocalContrast_t::m_flLocalContrastVignetteBlur},
};

using FogScattering_t = PostProcessingFogScatteringParameters_t;
// These rows cover the whole record too. A float added to the record has to be added here as well
// as to the schema description, otherwise it is described but neither loaded nor saved.
const PostProcessMember_t<FogScattering_t, float> kFogScatteringMembers[] = {
	{"m_fRadius", &FogScattering_t::m_fRadius},
	{"m_fScale", &FogScattering_t::m_fScale},
	{"m_fCubemapScale", &FogScattering_t::m_fCubemapScale},
	{"m_fVolumetricScale", &FogScattering_t::m_fVolumetricScale},
	{"m_fGradientScale", &FogScattering_t::m_fGradientScale},
};

// The working tone-mapping sets: default and linear, in member order.
struct TonemapPreset_t
{
	// Used when UseLinearTonemapDefaults returns false, which includes the case where no game info
	// can be reached.
	float m_flDefault;
	// Used when the game info asks for linear tone mapping. From m_flLuminanceSource (index 8)
	// onward both sets hold the same numbers, so the choice changes only members among the first
	// eight.
	float m_flLinear;
};
// Row i belongs to kTonemapMembers[i]. For example, the eighth row {4.0f, 1.5f} has index 7 and so
// sets m_flWhitePoint: 4.0 by default, 1.5 for linear.
const TonemapPreset_t kTonemapPresets[] = {
	{0.0f, 0.0f}, {0.15f, 0.0f}, {0.5f, 0.001f}, {0.1f, 0.001f}, {0.2f, 1.0f}, {0.02f, 1.0f}, {0.3f, 1.0f},
	{4.0f, 1.5f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.5f}, {2.0f, 2.0f}, {8.0f, 8.0f},
};
// Both tables have 15 rows. This catches a row added to only one of them, but not two rows
// swapped, which would compile and give members each other's values.
static_assert(std::size(kTonemapPresets) == std::size(kTonemapMembers), "one preset per tone-mapping member");

// Answers false whenever a link in the chain is absent: no application, no game info, no
// Engine2/RenderingPipeline section or no Tonemapping_DefaultFilmicLinear key. Nothing is cached,
// so every call looks at the game info again.
bool UseLinearTonemapDefaults()
{
	KeyValues* gameInfo = g_pApplication ? g_pApplication->GetGameInfo() : nullptr;
	// The cast to const selects the const overload of FindKey, since this is a pure lookup in game
	// info that belongs to the application.
	const KeyValues* pipeline = gameInfo ? static_cast<const KeyValues*>(gameInfo)->FindKey("Engine2/RenderingPipeline") : nullptr;
	// The fallback of 0 makes an absent key mean the default set; any non-zero number selects the
	// linear one.
	return pipeline && pipeline->GetInt("Tonemapping_DefaultFilmicLinear", 0) != 0;
}
} // namespace

// ResolvePostProcessDefaults compares pointers with this from another source file, so it needs
// external linkage although it is const. The scope behind it is built from two nulls and must not
// be used for lookups: a load has to resolve the marker to a real scope first. Its value is a
// plain address, so it is set before any dynamic initialisation runs.
const KV3TransferScope* const g_KV3ClassDefaultsMarker = &s_ClassDefaultsMarker;

// The quoted names are also file format: SavePostProcessEnum writes them and LoadPostProcessEnum
// matches them exactly. After a rename, files holding the old name would miss the lookup and go
// through the int32 conversion instead.
SCHEMA_BEGIN_ENUM(BloomBlendMode_t)
	SCHEMA_ENUMERATOR("BLOOM_BLEND_ADD", BLOOM_BLEND_ADD)
	SCHEMA_ENUMERATOR("BLOOM_BLEND_SCREEN", BLOOM_BLEND_SCREEN)
	SCHEMA_ENUMERATOR("BLOOM_BLEND_BLUR", BLOOM_BLEND_BLUR)
SCHEMA_END_ENUM()

SCHEMA_BEGIN_ENUM(ViewFadeMode_t)
	SCHEMA_ENUMERATOR("VIEW_FADE_CONSTANT_COLOR", VIEW_FADE_CONSTANT_COLOR)
	SCHEMA_ENUMERATOR("VIEW_FADE_MODULATE", VIEW_FADE_MODULATE)
	SCHEMA_ENUMERATOR("VIEW_FADE_MOD2X", VIEW_FADE_MOD2X)
SCHEMA_END_ENUM()

SCHEMA_BEGIN_CLASS(PostProcessingTonemapParameters_t)
	SCHEMA_CLASS_MODULE("zmf_to_zmap")
	SCHEMA_CLASS_METADATA(SCHEMA_META("MGetKV3ClassDefaults", "PostProcessingTonemapParameters_t::GetKV3ClassDefaults"))
	SCHEMA_FIELD(m_flExposureBias)
	SCHEMA_FIELD(m_flShoulderStrength)
	SCHEMA_FIELD(m_flLinearStrength)
	SCHEMA_FIELD(m_flLinearAngle)
	SCHEMA_FIELD(m_flToeStrength)
	SCHEMA_FIELD(m_flToeNum)
	SCHEMA_FIELD(m_flToeDenom)
	SCHEMA_FIELD(m_flWhitePoint)
	SCHEMA_FIELD(m_flLuminanceSource)
	SCHEMA_FIELD(m_flExposureBiasShadows)
	SCHEMA_FIELD(m_flExposureBiasHighlights)
	SCHEMA_FIELD(m_flMinShadowLum)
	SCHEMA_FIELD(m_flMaxShadowLum)
	SCHEMA_FIELD(m_flMinHighlightLum)
	SCHEMA_FIELD(m_flMaxHighlightLum)
SCHEMA_END_CLASS()

SCHEMA_BEGIN_CLASS(PostProcessingBloomParameters_t)
	SCHEMA_CLASS_MODULE("zmf_to_zmap")
	SCHEMA_CLASS_METADATA(SCHEMA_META("MGetKV3ClassDefaults", "PostProcessingBloomParameters_t::GetKV3ClassDefaults"))
	SCHEMA_FIELD(m_blendMode)
	SCHEMA_FIELD(m_flBloomStrength)
	SCHEMA_FIELD(m_flScreenBloomStrength)
	SCHEMA_FIELD(m_flBlurBloomStrength)
	SCHEMA_FIELD(m_flBloomThreshold)
	SCHEMA_FIELD(m_flBloomThresholdWidth)
	SCHEMA_FIELD(m_flSkyboxBloomStrength)
	SCHEMA_FIELD(m_flBloomStartValue)
	SCHEMA_FIELD(m_flComputeBloomStrength)
	SCHEMA_FIELD(m_flComputeBloomThreshold)
	SCHEMA_FIELD(m_flComputeBloomRadius)
	SCHEMA_FIELD(m_flComputeBloomEffectsScale)
	SCHEMA_FIELD(m_flComputeBloomLensDirtStrength)
	SCHEMA_FIELD(m_flComputeBloomLensDirtBlackLevel)
	SCHEMA_FIELD(m_flBlurWeight)
	SCHEMA_FIELD_AS(m_vBlurTint, PostProcessFixedArrayType(PostProcessVectorType(), kBlurCount, int32(sizeof(Vector))))
SCHEMA_END_CLASS()

SCHEMA_BEGIN_CLASS(PostProcessingVignetteParameters_t)
	SCHEMA_CLASS_MODULE("zmf_to_zmap")
	SCHEMA_CLASS_METADATA(SCHEMA_META("MGetKV3ClassDefaults", "PostProcessingVignetteParameters_t::GetKV3ClassDefaults"))
	SCHEMA_FIELD(m_flVignetteStrength)
	SCHEMA_FIELD_AS(m_vCenter, PostProcessVector2DType())
	SCHEMA_FIELD(m_flRadius)
	SCHEMA_FIELD(m_flRoundness)
	SCHEMA_FIELD(m_flFeather)
	SCHEMA_FIELD_AS(m_vColorTint, PostProcessVectorType())
SCHEMA_END_CLASS()

SCHEMA_BEGIN_CLASS(PostProcessingLocalContrastParameters_t)
	SCHEMA_CLASS_MODULE("zmf_to_zmap")
	SCHEMA_CLASS_METADATA(
		SCHEMA_META("MGetKV3ClassDefaults", "PostProcessingLocalContrastParameters_t::GetKV3ClassDefaults"))
	SCHEMA_FIELD(m_flLocalContrastStrength)
	SCHEMA_FIELD(m_flLocalContrastEdgeStrength)
	SCHEMA_FIELD(m_flLocalContrastVignetteStart)
	SCHEMA_FIELD(m_flLocalContrastVignetteEnd)
	SCHEMA_FIELD(m_flLocalContrastVignetteBlur)
SCHEMA_END_CLASS()

SCHEMA_BEGIN_CLASS(PostProcessingFogScatteringParameters_t)
	SCHEMA_CLASS_MODULE("zmf_to_zmap")
	SCHEMA_CLASS_METADATA(
		SCHEMA_META("MGetKV3ClassDefaults", "PostProcessingFogScatteringParameters_t::GetKV3ClassDefaults"))
	SCHEMA_FIELD(m_fRadius)
	SCHEMA_FIELD(m_fScale)
	SCHEMA_FIELD(m_fCubemapScale)
	SCHEMA_FIELD(m_fVolumetricScale)
	SCHEMA_FIELD(m_fGradientScale)
SCHEMA_END_CLASS()

SCHEMA_BEGIN_CLASS(PostProcessingResource_t)
	SCHEMA_CLASS_MODULE("zmf_to_zmap")
	SCHEMA_CLASS_METADATA(SCHEMA_META("MGetKV3ClassDefaults", "PostProcessingResource_t::GetKV3ClassDefaults"))
	SCHEMA_FIELD(m_bHasTonemapParams)
	SCHEMA_FIELD(m_toneMapParams)
	SCHEMA_FIELD(m_bHasBloomParams)
	SCHEMA_FIELD(m_bloomParams)
	SCHEMA_FIELD(m_bHasVignetteParams)
	SCHEMA_FIELD(m_vignetteParams)
	SCHEMA_FIELD(m_bHasLocalContrastParams)
	SCHEMA_FIELD(m_localConstrastParams)
	SCHEMA_FIELD(m_nColorCorrectionVolumeDim)
	SCHEMA_FIELD_AS(m_colorCorrectionVolumeData,
		PostProcessAtomicType("CUtlBinaryBlock", int32(sizeof(CUtlBinaryBlock)), int32(alignof(CUtlBinaryBlock))))
	SCHEMA_FIELD(m_bHasColorCorrection)
	SCHEMA_FIELD(m_bHasFogScatteringParams)
	SCHEMA_FIELD(m_fogScatteringParams)
SCHEMA_END_CLASS()

void InitDefaultTonemapParameters(PostProcessingTonemapParameters_t& params)
{
	// Read once before the loop, so that all members come from the same set and the game info is
	// searched only once.
	const bool linear = UseLinearTonemapDefaults();
	// Overwrites all 15 members, whatever they held before. With i = 7 the member is
	// m_flWhitePoint, which becomes 1.5 if linear is true and 4.0 otherwise.
	for (size_t i = 0; i < std::size(kTonemapMembers); ++i)
		params.*kTonemapMembers[i].m_pMember = linear ? kTonemapPresets[i].m_flLinear : kTonemapPresets[i].m_flDefault;
}

// ---- tone mapping ----

const KV3TransferScope* PostProcessingTonemapParameters_t::GetKV3ClassDefaults()
{
	// The null class name makes a plain table without "_class". The static's initialiser runs Save
	// on a default-constructed record, so Save must not call GetKV3ClassDefaults: that would
	// re-enter the initialisation that is still running. The table is built on the first call and
	// stays the same until exit.
	static const KV3TransferScope* s_pScope = BuildPostProcessDefaults<PostProcessingTonemapParameters_t>(nullptr);
	return s_pScope;
}

// The own defaults are fetched even when the caller passes a scope of its own, so the first load
// also builds the defaults table. A member that the file leaves out is taken from the resolved
// scope.
void PostProcessingTonemapParameters_t::Load(CKV3TransferLoadContext* context, const KV3TransferScope* defaults)
{
	LoadPostProcessMembers(*this, kTonemapMembers, context, ResolvePostProcessDefaults(defaults, GetKV3ClassDefaults()));
}

void PostProcessingTonemapParameters_t::Save(CKV3TransferSaveContext* context) const
{
	SavePostProcessMembers(*this, kTonemapMembers, context);
}

// ---- bloom ----

const KV3TransferScope* PostProcessingBloomParameters_t::GetKV3ClassDefaults()
{
	// The saved defaults include the blend mode, the blur weights and the tints, because they come
	// from the full Save below and not only from the float list.
	static const KV3TransferScope* s_pScope = BuildPostProcessDefaults<PostProcessingBloomParameters_t>(nullptr);
	return s_pScope;
}

// Reads the members in the order Save writes them: blend mode, floats, blur weights, tints. A key
// changed here must be changed in Save too, which also produces the defaults table.
void PostProcessingBloomParameters_t::Load(CKV3TransferLoadContext* context, const KV3TransferScope* defaults)
{
	// Resolved once up front because all the reads below use it. Passing the marker on would make
	// them look in a scope that holds nothing.
	defaults = ResolvePostProcessDefaults(defaults, GetKV3ClassDefaults());
	// A separate int32 is needed because the enum loader writes through an int32 pointer. It
	// starts from the current mode, so it has a defined value in any case.
	int32 mode = m_blendMode;
	// The null pointer carries only a type, which selects the enum whose binding is returned.
	LoadPostProcessEnum(context, "m_blendMode", defaults, Schema_EnumBinding(static_cast<BloomBlendMode_t*>(nullptr)),
		&mode);
	// A number that matches no enumerator is kept as it is, and SavePostProcessEnum writes it back
	// as an int32.
	m_blendMode = BloomBlendMode_t(mode);
	LoadPostProcessMembers(*this, kBloomMembers, context, defaults);
	LoadPostProcessFloats(context, "m_flBlurWeight", defaults, m_flBlurWeight, kBlurCount);

	// Element by element: missing tints read as null (zeros), tints past the fifth are ignored.
	bool pushed;
	// The fallback works on the whole member: the default tints are used only if m_vBlurTint is
	// absent. An array that is present but short gives zeros for the rest, not the default tints.
	// The pushed flag must go back to EndMember unchanged.
	const KeyValues3* tints = context->BeginMember(KV3MemberName_t("m_vBlurTint"), defaults, &pushed);
	KeyValues3* array = const_cast<KeyValues3*>(tints);
	// Anything that is not an array counts as 0 elements. With three stored tints count is 3, so
	// tints 0 to 2 are read and the remaining ones become zero.
	const int count = array->IsArray() || array->IsTypedArray() ? array->GetArrayElementCount() : 0;
	if (array->IsTypedArray())
		array = nullptr; // a flat typed array holds numbers, not triples: read every tint from null
	for (int i = 0; i < kBlurCount; ++i)
	{
		// Reset for each tint, so that a skipped element is zero and does not repeat the previous
		// one.
		float xyz[3] = {0.0f, 0.0f, 0.0f};
		if (array && i < count)
		{
			// Each PushArrayIndex has to be matched by PopMemberName before the next round, or the
			// indices would pile up in the context.
			context->PushArrayIndex(i);
			array->GetArrayElement(i)->GetFloatArray(3, xyz);
			context->PopMemberName();
		}
		m_vBlurTint[i] = Vector(xyz[0], xyz[1], xyz[2]);
	}
	context->EndMember(pushed);
}

void PostProcessingBloomParameters_t::Save(CKV3TransferSaveContext* context) const
{
	SavePostProcessEnum(context, "m_blendMode", Schema_EnumBinding(static_cast<BloomBlendMode_t*>(nullptr)),
		m_blendMode);
	SavePostProcessMembers(*this, kBloomMembers, context);
	SavePostProcessFloats(context, "m_flBlurWeight", m_flBlurWeight, kBlurCount);
	// When the context gives no member, the tints are skipped and the save goes on.
	if (KeyValues3* tints = context->CreateMember(KV3MemberName_t("m_vBlurTint")))
	{
		// The elements must exist before the loop fetches them by index.
		tints->SetArrayElementCount(kBlurCount);
		for (int i = 0; i < kBlurCount; ++i)
		{
			const float xyz[3] = {m_vBlurTint[i].x, m_vBlurTint[i].y, m_vBlurTint[i].z};
			// Each tint becomes its own array of three numbers inside the outer array. Load
			// depends on this nesting, as it reads a flat typed array as all zeros.
			tints->GetArrayElement(i)->SetFloatArray(3, xyz, KV3_SUBTYPE_ARRAY);
		}
	}
}

// ---- vignette ----

const KV3TransferScope* PostProcessingVignetteParameters_t::GetKV3ClassDefaults()
{
	static const KV3TransferScope* s_pScope = BuildPostProcessDefaults<PostProcessingVignetteParameters_t>(nullptr);
	return s_pScope;
}

// Written out by hand because the floats and the vectors alternate; the keys and their order match
// Save.
void PostProcessingVignetteParameters_t::Load(CKV3TransferLoadContext* context, const KV3TransferScope* defaults)
{
	defaults = ResolvePostProcessDefaults(defaults, GetKV3ClassDefaults());
	LoadPostProcessValue(context, "m_flVignetteStrength", defaults, &m_flVignetteStrength);
	// Needs no initial values, because LoadPostProcessFloats sets all n entries to zero before it
	// reads. The same goes for tint below.
	float center[2];
	LoadPostProcessFloats(context, "m_vCenter", defaults, center, 2);
	m_vCenter = Vector2D(center[0], center[1]);
	LoadPostProcessValue(context, "m_flRadius", defaults, &m_flRadius);
	LoadPostProcessValue(context, "m_flRoundness", defaults, &m_flRoundness);
	LoadPostProcessValue(context, "m_flFeather", defaults, &m_flFeather);
	float tint[3];
	LoadPostProcessFloats(context, "m_vColorTint", defaults, tint, 3);
	m_vColorTint = Vector(tint[0], tint[1], tint[2]);
}

void PostProcessingVignetteParameters_t::Save(CKV3TransferSaveContext* context) const
{
	SavePostProcessValue(context, "m_flVignetteStrength", m_flVignetteStrength);
	// The vector is copied into an array because SavePostProcessFloats takes a pointer to n
	// consecutive floats.
	const float center[2] = {m_vCenter.x, m_vCenter.y};
	SavePostProcessFloats(context, "m_vCenter", center, 2);
	SavePostProcessValue(context, "m_flRadius", m_flRadius);
	SavePostProcessValue(context, "m_flRoundness", m_flRoundness);
	SavePostProcessValue(context, "m_flFeather", m_flFeather);
	const float tint[3] = {m_vColorTint.x, m_vColorTint.y, m_vColorTint.z};
	SavePostProcessFloats(context, "m_vColorTint", tint, 3);
}

// ---- local contrast ----

const KV3TransferScope* PostProcessingLocalContrastParameters_t::GetKV3ClassDefaults()
{
	// Each record type has its own instantiation of BuildPostProcessDefaults, and with it its own
	// static context and scope, so the defaults of different records do not mix.
	static const KV3TransferScope* s_pScope = BuildPostProcessDefaults<PostProcessingLocalContrastParameters_t>(nullptr);
	return s_pScope;
}

void PostProcessingLocalContrastParameters_t::Load(CKV3TransferLoadContext* context, const KV3TransferScope* defaults)
{
	LoadPostProcessMembers(*this, kLocalContrastMembers, context, ResolvePostProcessDefaults(defaults, GetKV3ClassDefaults()));
}

void PostProcessingLocalContrastParameters_t::Save(CKV3TransferSaveContext* context) const
{
	SavePostProcessMembers(*this, kLocalContrastMembers, context);
}

// ---- fog scattering ----

const KV3TransferScope* PostProcessingFogScatteringParameters_t::GetKV3ClassDefaults()
{
	static const KV3TransferScope* s_pScope = BuildPostProcessDefaults<PostProcessingFogScatteringParameters_t>(nullptr);
	return s_pScope;
}

void PostProcessingFogScatteringParameters_t::Load(CKV3TransferLoadContext* context, const KV3TransferScope* defaults)
{
	LoadPostProcessMembers(*this, kFogScatteringMembers, context, ResolvePostProcessDefaults(defaults, GetKV3ClassDefaults()));
}

void PostProcessingFogScatteringParameters_t::Save(CKV3TransferSaveContext* context) const
{
	SavePostProcessMembers(*this, kFogScatteringMembers, context);
}

// ---- resource ----

const KV3TransferScope* PostProcessingResource_t::GetKV3ClassDefaults()
{
	// The nested records reach this table through their Save methods, not through their own
	// GetKV3ClassDefaults, so the nested defaults are those of a default-constructed resource.
	static const KV3TransferScope* s_pScope = BuildPostProcessDefaults<PostProcessingResource_t>(nullptr);
	return s_pScope;
}

// Every nested record is written whether its flag is set or not, so a reader has to check the
// m_bHas flag to know if a record applies. The order of the calls is the order of creation in the
// table.
void PostProcessingResource_t::Save(CKV3TransferSaveContext* context) const
{
	context->SaveMemberBool(KV3MemberName_t("m_bHasTonemapParams"), m_bHasTonemapParams);
	// The nested helper first makes a table and pushes it, so the keys of the inner Save land
	// there. Calling the inner Save directly would put them among the resource's own keys. At the
	// depth limit the table stays without members.
	SavePostProcessNested(context, "m_toneMapParams", [&] { m_toneMapParams.Save(context); });
	context->SaveMemberBool(KV3MemberName_t("m_bHasBloomParams"), m_bHasBloomParams);
	SavePostProcessNested(context, "m_bloomParams", [&] { m_bloomParams.Save(context); });
	context->SaveMemberBool(KV3MemberName_t("m_bHasVignetteParams"), m_bHasVignetteParams);
	SavePostProcessNested(context, "m_vignetteParams", [&] { m_vignetteParams.Save(context); });
	context->SaveMemberBool(KV3MemberName_t("m_bHasLocalContrastParams"), m_bHasLocalContrastParams);
	// The key has the same spelling as the member and its schema field. Correcting it in one place
	// only would make the stored name and the description disagree.
	SavePostProcessNested(context, "m_localConstrastParams", [&] { m_localConstrastParams.Save(context); });
	context->SaveMemberInt32(KV3MemberName_t("m_nColorCorrectionVolumeDim"), m_nColorCorrectionVolumeDim);
	if (KeyValues3* blob = context->CreateMember(KV3MemberName_t("m_colorCorrectionVolumeData")))
	{
		const int size = m_colorCorrectionVolumeData.Length();
		blob->SetBinaryBlob(static_cast<const uint8*>(m_colorCorrectionVolumeData.Get()), size);
		// Counts the blob rounded up to a multiple of 16: 20 bytes count as 32, 16 stay 16 and an
		// empty volume adds 0. The blob itself is stored with its exact size.
		context->m_nSavedBytes += uint64((size + 15) & ~15);
	}
	context->SaveMemberBool(KV3MemberName_t("m_bHasColorCorrection"), m_bHasColorCorrection);
	context->SaveMemberBool(KV3MemberName_t("m_bHasFogScatteringParams"), m_bHasFogScatteringParams);
	SavePostProcessNested(context, "m_fogScatteringParams", [&] { m_fogScatteringParams.Save(context); });
}
