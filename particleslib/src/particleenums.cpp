/*
 * Pairs the enumerators of the particle enums with their spelled names, so that loading can turn
 * text into numbers and saving can turn numbers back into text. One static array per enum feeds
 * one row of a master table. Callers reach a row by enum name, by index or through a named
 * accessor, then scan its array with the two member functions. What is handed out points into
 * static data, so callers may keep it and must not free it. The named accessors rely on the order
 * of the master table's rows.
 */
#include <particleslib/particleenums.h>

#include <cstring>
#include <iterator>

// Stringizing the enumerator keeps text and number in step: E(PF_BIAS_TYPE_GAIN) becomes
// {"PF_BIAS_TYPE_GAIN", PF_BIAS_TYPE_GAIN}. The text is also what saved data holds, so renaming an
// enumerator stops existing data from matching by name.
#define E(name) {#name, name}

namespace
{
// The INVALID and COUNT entries are listed too, so their names convert like the others; a
// successful lookup alone does not prove that the value selects a real input type.
const ParticleEnumerator_t s_FloatType[] = {E(PF_TYPE_INVALID), E(PF_TYPE_LITERAL), E(PF_TYPE_NAMED_VALUE),
	E(PF_TYPE_RANDOM_UNIFORM), E(PF_TYPE_RANDOM_BIASED), E(PF_TYPE_COLLECTION_AGE), E(PF_TYPE_ENDCAP_AGE),
	E(PF_TYPE_CONTROL_POINT_COMPONENT), E(PF_TYPE_CONTROL_POINT_CHANGE_AGE), E(PF_TYPE_CONTROL_POINT_SPEED),
	E(PF_TYPE_PARTICLE_DETAIL_LEVEL), E(PF_TYPE_CONCURRENT_DEF_COUNT), E(PF_TYPE_CLOSEST_CAMERA_DISTANCE),
	E(PF_TYPE_SNAPSHOT_COUNT), E(PF_TYPE_RENDERER_CAMERA_DISTANCE), E(PF_TYPE_RENDERER_CAMERA_DOT_PRODUCT),
	E(PF_TYPE_PARTICLE_NOISE), E(PF_TYPE_PARTICLE_AGE), E(PF_TYPE_PARTICLE_AGE_NORMALIZED),
	E(PF_TYPE_PARTICLE_FLOAT), E(PF_TYPE_PARTICLE_INITIAL_FLOAT), E(PF_TYPE_PARTICLE_VECTOR_COMPONENT),
	E(PF_TYPE_PARTICLE_INITIAL_VECTOR_COMPONENT), E(PF_TYPE_PARTICLE_SPEED), E(PF_TYPE_PARTICLE_NUMBER),
	E(PF_TYPE_PARTICLE_NUMBER_NORMALIZED), E(PF_TYPE_PARTICLE_ROPE_SEGMENT),
	E(PF_TYPE_PARTICLE_ROPE_SEGMENT_NORMALIZED), E(PF_TYPE_PARTICLE_SCREENSPACE_CAMERA_DISTANCE),
	E(PF_TYPE_PARTICLE_SCREENSPACE_CAMERA_DOT_PRODUCT), E(PF_TYPE_COUNT)};
const ParticleEnumerator_t s_BiasType[] = {E(PF_BIAS_TYPE_INVALID), E(PF_BIAS_TYPE_STANDARD), E(PF_BIAS_TYPE_GAIN),
	E(PF_BIAS_TYPE_EXPONENTIAL), E(PF_BIAS_TYPE_COUNT)};
// The three noise enums have no INVALID or COUNT entry in their tables.
const ParticleEnumerator_t s_NoiseType[] = {E(PF_NOISE_TYPE_PERLIN), E(PF_NOISE_TYPE_SIMPLEX),
	E(PF_NOISE_TYPE_WORLEY), E(PF_NOISE_TYPE_CURL)};
const ParticleEnumerator_t s_NoiseModifier[] = {E(PF_NOISE_MODIFIER_NONE), E(PF_NOISE_MODIFIER_LINES),
	E(PF_NOISE_MODIFIER_CLUMPS), E(PF_NOISE_MODIFIER_RINGS)};
const ParticleEnumerator_t s_NoiseTurbulence[] = {E(PF_NOISE_TURB_NONE), E(PF_NOISE_TURB_HIGHLIGHT),
	E(PF_NOISE_TURB_FEEDBACK), E(PF_NOISE_TURB_LOOPY), E(PF_NOISE_TURB_CONTRAST), E(PF_NOISE_TURB_ALTERNATE)};
const ParticleEnumerator_t s_RandomMode[] = {E(PF_RANDOM_MODE_INVALID), E(PF_RANDOM_MODE_CONSTANT),
	E(PF_RANDOM_MODE_VARYING), E(PF_RANDOM_MODE_COUNT)};
const ParticleEnumerator_t s_InputMode[] = {E(PF_INPUT_MODE_INVALID), E(PF_INPUT_MODE_CLAMPED),
	E(PF_INPUT_MODE_LOOPED), E(PF_INPUT_MODE_COUNT)};
const ParticleEnumerator_t s_MapType[] = {E(PF_MAP_TYPE_INVALID), E(PF_MAP_TYPE_DIRECT), E(PF_MAP_TYPE_MULT),
	E(PF_MAP_TYPE_REMAP), E(PF_MAP_TYPE_REMAP_BIASED), E(PF_MAP_TYPE_CURVE), E(PF_MAP_TYPE_NOTCHED),
	E(PF_MAP_TYPE_ROUND), E(PF_MAP_TYPE_COUNT)};
const ParticleEnumerator_t s_RoundType[] = {E(PF_ROUND_TYPE_INVALID), E(PF_ROUND_TYPE_NEAREST),
	E(PF_ROUND_TYPE_FLOOR), E(PF_ROUND_TYPE_CEIL), E(PF_ROUND_TYPE_COUNT)};
const ParticleEnumerator_t s_TransformType[] = {E(PT_TYPE_INVALID), E(PT_TYPE_NAMED_VALUE),
	E(PT_TYPE_CONTROL_POINT), E(PT_TYPE_CONTROL_POINT_RANGE), E(PT_TYPE_COUNT)};
const ParticleEnumerator_t s_ModelType[] = {E(PM_TYPE_INVALID), E(PM_TYPE_NAMED_VALUE_MODEL),
	E(PM_TYPE_NAMED_VALUE_EHANDLE), E(PM_TYPE_CONTROL_POINT), E(PM_TYPE_COUNT)};
const ParticleEnumerator_t s_VecType[] = {E(PVEC_TYPE_INVALID), E(PVEC_TYPE_LITERAL), E(PVEC_TYPE_LITERAL_COLOR),
	E(PVEC_TYPE_NAMED_VALUE), E(PVEC_TYPE_PARTICLE_VECTOR), E(PVEC_TYPE_PARTICLE_INITIAL_VECTOR),
	E(PVEC_TYPE_PARTICLE_VELOCITY), E(PVEC_TYPE_CP_VALUE), E(PVEC_TYPE_CP_RELATIVE_POSITION),
	E(PVEC_TYPE_CP_RELATIVE_DIR), E(PVEC_TYPE_CP_RELATIVE_RANDOM_DIR), E(PVEC_TYPE_FLOAT_COMPONENTS),
	E(PVEC_TYPE_FLOAT_INTERP_CLAMPED), E(PVEC_TYPE_FLOAT_INTERP_OPEN), E(PVEC_TYPE_FLOAT_INTERP_GRADIENT),
	E(PVEC_TYPE_RANDOM_UNIFORM), E(PVEC_TYPE_RANDOM_UNIFORM_OFFSET), E(PVEC_TYPE_CP_DELTA),
	E(PVEC_TYPE_CLOSEST_CAMERA_POSITION), E(PVEC_TYPE_COUNT)};
// The closing entry breaks the naming pattern of the others, so code that filters by the PATTACH_
// prefix would miss it.
const ParticleEnumerator_t s_Attachment[] = {E(PATTACH_INVALID), E(PATTACH_ABSORIGIN), E(PATTACH_ABSORIGIN_FOLLOW),
	E(PATTACH_CUSTOMORIGIN), E(PATTACH_CUSTOMORIGIN_FOLLOW), E(PATTACH_POINT), E(PATTACH_POINT_FOLLOW),
	E(PATTACH_EYES_FOLLOW), E(PATTACH_OVERHEAD_FOLLOW), E(PATTACH_WORLDORIGIN), E(PATTACH_ROOTBONE_FOLLOW),
	E(PATTACH_RENDERORIGIN_FOLLOW), E(PATTACH_MAIN_VIEW), E(PATTACH_WATERWAKE), E(PATTACH_CENTER_FOLLOW),
	E(PATTACH_CUSTOM_GAME_STATE_1), E(PATTACH_HEALTHBAR), E(MAX_PATTACH_TYPES)};

// The count comes from the array itself, so adding an enumerator needs no second edit; s_BiasType
// gives 5. The argument must be a real array, since std::size rejects a pointer.
#define INFO(name, table) {name, table, int32(std::size(table))}
// Row order is part of the contract: the accessors at the end of the file index it by number.
// Append new rows at the end, or renumber the accessors with them.
const ParticleEnumInfo_t s_Enums[] = {
	INFO("ParticleFloatType_t", s_FloatType),
	INFO("ParticleFloatBiasType_t", s_BiasType),
	INFO("PFNoiseType_t", s_NoiseType),
	INFO("PFNoiseModifier_t", s_NoiseModifier),
	INFO("PFNoiseTurbulence_t", s_NoiseTurbulence),
	INFO("ParticleFloatRandomMode_t", s_RandomMode),
	INFO("ParticleFloatInputMode_t", s_InputMode),
	INFO("ParticleFloatMapType_t", s_MapType),
	INFO("ParticleFloatRoundType_t", s_RoundType),
	INFO("ParticleTransformType_t", s_TransformType),
	INFO("ParticleModelType_t", s_ModelType),
	INFO("ParticleVecType_t", s_VecType),
	INFO("ParticleAttachment_t", s_Attachment),
};
} // namespace

// The match is exact and case-sensitive: "PF_BIAS_TYPE_GAIN" is found at the third entry,
// "pf_bias_type_gain" gives nullptr.
const ParticleEnumerator_t* ParticleEnumInfo_t::FindByName(const char* name) const
{
	// strcmp must not be given a null pointer.
	if (!name)
		return nullptr;
	for (int32 i = 0; i < m_nCount; ++i)
		if (std::strcmp(m_pEnumerators[i].m_pszName, name) == 0)
			return &m_pEnumerators[i];
	// ReadEnum takes this as the signal to convert the value as a number instead.
	return nullptr;
}

// If two enumerators shared a number, the earlier entry would give the name.
const char* ParticleEnumInfo_t::NameOf(int32 value) const
{
	for (int32 i = 0; i < m_nCount; ++i)
		if (m_pEnumerators[i].m_nValue == value)
			return m_pEnumerators[i].m_pszName;
	// The enum writers store the bare number in this case, so a value without a name still
	// survives a save and a load.
	return nullptr;
}

int32 GetParticleEnumCount()
{
	return int32(std::size(s_Enums));
}

// The index must lie in 0 to GetParticleEnumCount() - 1; it is not checked here.
const ParticleEnumInfo_t& GetParticleEnum(int32 index)
{
	return s_Enums[index];
}

const ParticleEnumInfo_t* FindParticleEnum(const char* name)
{
	// A null name fails the test on each row and so ends in nullptr.
	for (const ParticleEnumInfo_t& info : s_Enums)
		if (name && std::strcmp(info.m_pszName, name) == 0)
			return &info;
	return nullptr;
}

// Each index below must be the position of the matching INFO row, counted from 0; a wrong one
// still compiles but makes members convert with another enum's names.
const ParticleEnumInfo_t& ParticleFloatTypeEnum() { return s_Enums[0]; }
const ParticleEnumInfo_t& ParticleFloatBiasTypeEnum() { return s_Enums[1]; }
const ParticleEnumInfo_t& PFNoiseTypeEnum() { return s_Enums[2]; }
const ParticleEnumInfo_t& PFNoiseModifierEnum() { return s_Enums[3]; }
const ParticleEnumInfo_t& PFNoiseTurbulenceEnum() { return s_Enums[4]; }
const ParticleEnumInfo_t& ParticleFloatRandomModeEnum() { return s_Enums[5]; }
const ParticleEnumInfo_t& ParticleFloatInputModeEnum() { return s_Enums[6]; }
const ParticleEnumInfo_t& ParticleFloatMapTypeEnum() { return s_Enums[7]; }
const ParticleEnumInfo_t& ParticleFloatRoundTypeEnum() { return s_Enums[8]; }
const ParticleEnumInfo_t& ParticleTransformTypeEnum() { return s_Enums[9]; }
const ParticleEnumInfo_t& ParticleModelTypeEnum() { return s_Enums[10]; }
const ParticleEnumInfo_t& ParticleVecTypeEnum() { return s_Enums[11]; }
const ParticleEnumInfo_t& ParticleAttachmentEnum() { return s_Enums[12]; }
