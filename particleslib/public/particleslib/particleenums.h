// The enumerations of the particle inputs and named values, as 32-bit values with their enumerator tables. A
// value outside a table is legal and travels as a number.
#pragma once

#include <plinth0/platform.h>

// Enumerators without an initializer count up from the one before, so inserting one in the middle
// renumbers all that follow. CParticleFloatInput keeps the type as a plain int32, which lets it
// hold numbers that have no enumerator here.
enum ParticleFloatType_t : int32
{
	// Outside the range 0 to PF_TYPE_COUNT - 1. A CParticleRemapFloatInput starts with this type,
	// whatever literal it is given.
	PF_TYPE_INVALID = -1,
	PF_TYPE_LITERAL = 0,
	PF_TYPE_NAMED_VALUE,
	PF_TYPE_RANDOM_UNIFORM,
	PF_TYPE_RANDOM_BIASED,
	PF_TYPE_COLLECTION_AGE,
	PF_TYPE_ENDCAP_AGE,
	PF_TYPE_CONTROL_POINT_COMPONENT,
	PF_TYPE_CONTROL_POINT_CHANGE_AGE,
	PF_TYPE_CONTROL_POINT_SPEED,
	PF_TYPE_PARTICLE_DETAIL_LEVEL,
	PF_TYPE_CONCURRENT_DEF_COUNT,
	PF_TYPE_CLOSEST_CAMERA_DISTANCE,
	PF_TYPE_SNAPSHOT_COUNT,
	PF_TYPE_RENDERER_CAMERA_DISTANCE,
	PF_TYPE_RENDERER_CAMERA_DOT_PRODUCT,
	PF_TYPE_PARTICLE_NOISE,
	PF_TYPE_PARTICLE_AGE,
	PF_TYPE_PARTICLE_AGE_NORMALIZED,
	PF_TYPE_PARTICLE_FLOAT,
	PF_TYPE_PARTICLE_INITIAL_FLOAT,
	PF_TYPE_PARTICLE_VECTOR_COMPONENT,
	PF_TYPE_PARTICLE_INITIAL_VECTOR_COMPONENT,
	PF_TYPE_PARTICLE_SPEED,
	PF_TYPE_PARTICLE_NUMBER,
	PF_TYPE_PARTICLE_NUMBER_NORMALIZED,
	PF_TYPE_PARTICLE_ROPE_SEGMENT,
	PF_TYPE_PARTICLE_ROPE_SEGMENT_NORMALIZED,
	PF_TYPE_PARTICLE_SCREENSPACE_CAMERA_DISTANCE,
	PF_TYPE_PARTICLE_SCREENSPACE_CAMERA_DOT_PRODUCT,
	// One past the last type: literal is 0, the screen-space dot product is 28, so this is 29. A
	// new type placed directly before it leaves the existing numbers alone.
	PF_TYPE_COUNT,
};

enum ParticleFloatMapType_t : int32
{
	PF_MAP_TYPE_INVALID = -1,
	// The default of m_nMapType.
	PF_MAP_TYPE_DIRECT = 0,
	PF_MAP_TYPE_MULT,
	PF_MAP_TYPE_REMAP,
	PF_MAP_TYPE_REMAP_BIASED,
	PF_MAP_TYPE_CURVE,
	PF_MAP_TYPE_NOTCHED,
	PF_MAP_TYPE_ROUND,
	PF_MAP_TYPE_COUNT,
};

enum ParticleFloatRandomMode_t : int32
{
	PF_RANDOM_MODE_INVALID = -1,
	PF_RANDOM_MODE_CONSTANT = 0,
	PF_RANDOM_MODE_VARYING,
	PF_RANDOM_MODE_COUNT,
};

enum ParticleFloatInputMode_t : int32
{
	PF_INPUT_MODE_INVALID = -1,
	PF_INPUT_MODE_CLAMPED = 0,
	PF_INPUT_MODE_LOOPED,
	PF_INPUT_MODE_COUNT,
};

enum ParticleFloatRoundType_t : int32
{
	PF_ROUND_TYPE_INVALID = -1,
	PF_ROUND_TYPE_NEAREST = 0,
	PF_ROUND_TYPE_FLOOR,
	PF_ROUND_TYPE_CEIL,
	PF_ROUND_TYPE_COUNT,
};

enum ParticleFloatBiasType_t : int32
{
	PF_BIAS_TYPE_INVALID = -1,
	PF_BIAS_TYPE_STANDARD = 0,
	PF_BIAS_TYPE_GAIN,
	PF_BIAS_TYPE_EXPONENTIAL,
	PF_BIAS_TYPE_COUNT,
};

// The three noise enumerations have neither an invalid nor a count enumerator. Code that walks
// them needs the m_nCount of their ParticleEnumInfo_t, and -1 has no name here. Zero is the
// default in CParticleFloatInput for each of them.
enum PFNoiseType_t : int32
{
	PF_NOISE_TYPE_PERLIN = 0,
	PF_NOISE_TYPE_SIMPLEX,
	PF_NOISE_TYPE_WORLEY,
	PF_NOISE_TYPE_CURL,
};

enum PFNoiseModifier_t : int32
{
	PF_NOISE_MODIFIER_NONE = 0,
	PF_NOISE_MODIFIER_LINES,
	PF_NOISE_MODIFIER_CLUMPS,
	PF_NOISE_MODIFIER_RINGS,
};

enum PFNoiseTurbulence_t : int32
{
	PF_NOISE_TURB_NONE = 0,
	PF_NOISE_TURB_HIGHLIGHT,
	PF_NOISE_TURB_FEEDBACK,
	PF_NOISE_TURB_LOOPY,
	PF_NOISE_TURB_CONTRAST,
	PF_NOISE_TURB_ALTERNATE,
};

enum ParticleVecType_t : int32
{
	PVEC_TYPE_INVALID = -1,
	PVEC_TYPE_LITERAL = 0,
	PVEC_TYPE_LITERAL_COLOR,
	PVEC_TYPE_NAMED_VALUE,
	PVEC_TYPE_PARTICLE_VECTOR,
	PVEC_TYPE_PARTICLE_INITIAL_VECTOR,
	PVEC_TYPE_PARTICLE_VELOCITY,
	PVEC_TYPE_CP_VALUE,
	PVEC_TYPE_CP_RELATIVE_POSITION,
	PVEC_TYPE_CP_RELATIVE_DIR,
	PVEC_TYPE_CP_RELATIVE_RANDOM_DIR,
	PVEC_TYPE_FLOAT_COMPONENTS,
	PVEC_TYPE_FLOAT_INTERP_CLAMPED,
	PVEC_TYPE_FLOAT_INTERP_OPEN,
	PVEC_TYPE_FLOAT_INTERP_GRADIENT,
	PVEC_TYPE_RANDOM_UNIFORM,
	PVEC_TYPE_RANDOM_UNIFORM_OFFSET,
	PVEC_TYPE_CP_DELTA,
	PVEC_TYPE_CLOSEST_CAMERA_POSITION,
	PVEC_TYPE_COUNT,
};

// Here and in ParticleModelType_t invalid is 0, not -1 as in the float and vector types. A zeroed
// field therefore means invalid here but literal there, and PT_TYPE_COUNT is 4 with only 1 to 3
// naming a usable type.
enum ParticleTransformType_t : int32
{
	PT_TYPE_INVALID = 0,
	PT_TYPE_NAMED_VALUE,
	PT_TYPE_CONTROL_POINT,
	PT_TYPE_CONTROL_POINT_RANGE,
	PT_TYPE_COUNT,
};

enum ParticleModelType_t : int32
{
	PM_TYPE_INVALID = 0,
	PM_TYPE_NAMED_VALUE_MODEL,
	PM_TYPE_NAMED_VALUE_EHANDLE,
	PM_TYPE_CONTROL_POINT,
	PM_TYPE_COUNT,
};

enum ParticleAttachment_t : int32
{
	PATTACH_INVALID = -1,
	PATTACH_ABSORIGIN = 0,
	PATTACH_ABSORIGIN_FOLLOW,
	PATTACH_CUSTOMORIGIN,
	PATTACH_CUSTOMORIGIN_FOLLOW,
	PATTACH_POINT,
	PATTACH_POINT_FOLLOW,
	PATTACH_EYES_FOLLOW,
	PATTACH_OVERHEAD_FOLLOW,
	PATTACH_WORLDORIGIN,
	PATTACH_ROOTBONE_FOLLOW,
	PATTACH_RENDERORIGIN_FOLLOW,
	PATTACH_MAIN_VIEW,
	PATTACH_WATERWAKE,
	PATTACH_CENTER_FOLLOW,
	PATTACH_CUSTOM_GAME_STATE_1,
	PATTACH_HEALTHBAR,
	// The count under another naming pattern: attachments run from 0 to 15, so this is 16.
	MAX_PATTACH_TYPES,
};

struct ParticleEnumerator_t
{
	const char* m_pszName;
	// A plain int32 rather than an enum type, so that one row layout serves all the enumerations.
	int32 m_nValue;
};

// Holds bare pointers and frees nothing: the rows and strings must outlive every copy of the
// struct.
struct ParticleEnumInfo_t
{
	const char* m_pszName;
	const ParticleEnumerator_t* m_pEnumerators;
	// The number of rows at m_pEnumerators, which need not match a COUNT enumerator.
	int32 m_nCount;

	// Exact, case-sensitive match; null when no enumerator has the name.
	const ParticleEnumerator_t* FindByName(const char* name) const;
	// The first enumerator with the value, or null.
	const char* NameOf(int32 value) const;
};

// The thirteen enumerations, in registration order.
int32 GetParticleEnumCount();
// The index runs from 0 to GetParticleEnumCount() - 1. A reference cannot report a bad index the
// way FindParticleEnum reports an unknown name with null, so check the range first.
const ParticleEnumInfo_t& GetParticleEnum(int32 index);
// Null for a name that is not one of them.
const ParticleEnumInfo_t* FindParticleEnum(const char* name);

// Direct access to each table without an index or a name lookup. These are not in the order of the
// enum declarations above: the bias type, for example, comes second here.
const ParticleEnumInfo_t& ParticleFloatTypeEnum();
const ParticleEnumInfo_t& ParticleFloatBiasTypeEnum();
const ParticleEnumInfo_t& PFNoiseTypeEnum();
const ParticleEnumInfo_t& PFNoiseModifierEnum();
const ParticleEnumInfo_t& PFNoiseTurbulenceEnum();
const ParticleEnumInfo_t& ParticleFloatRandomModeEnum();
const ParticleEnumInfo_t& ParticleFloatInputModeEnum();
const ParticleEnumInfo_t& ParticleFloatMapTypeEnum();
const ParticleEnumInfo_t& ParticleFloatRoundTypeEnum();
const ParticleEnumInfo_t& ParticleTransformTypeEnum();
const ParticleEnumInfo_t& ParticleModelTypeEnum();
const ParticleEnumInfo_t& ParticleVecTypeEnum();
const ParticleEnumInfo_t& ParticleAttachmentEnum();
