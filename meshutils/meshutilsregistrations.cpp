// Start-up registrations of the mesh utilities and the model library's share of them.
#include <meshutils/meshutilsregistrations.h>

#include <appframework/convar.h>
#include <plinth0/convartypes.h>
#include <plinth0/globalsymbol.h>

#include <cstring>

namespace
{
struct FloatVar_t
{
	ConVarHandle m_Handle;
	float m_flDefault;
};

// Copies the default as raw bytes, so size must match the type and fit in m_DefaultValue; neither
// is checked here.
ConVarSetup_t Setup(int16 type, const void* defaultValue, size_t size)
{
	ConVarSetup_t setup;
	setup.m_eType = type;
	setup.m_bHasDefault = true;
	std::memcpy(setup.m_DefaultValue, defaultValue, size);
	return setup;
}

// T decides how many bytes of the default are stored, so the argument's C++ type has to agree with
// the EConVarType: 1.0f stores four bytes, while a plain 1.0 would store eight for a Float32
// variable.
template <class T>
void Register(ConVarHandle* handle, const char* name, uint64 flags, const char* help, int16 type, T value)
{
	RegisterConVar(handle, name, flags, help, Setup(type, &value, sizeof(T)));
}

// T must be the type the variable was registered with. The bytes are copied out, which asks
// nothing of the storage's alignment.
template <class T>
T Read(const ConVarHandle& handle, T fallback)
{
	// Until the store takes the variable the handle holds zeros, not the default.
	const void* value = handle.IsValid() ? handle.GetValuePtr(-1) : nullptr;
	if (!value)
		return fallback;
	T out;
	std::memcpy(&out, value, sizeof(T));
	return out;
}

const LoggingChannelID_t s_ModelLibChannel = LoggingSystem_RegisterLoggingChannel("modellib");

// Shared by the registration and by the getter's fallback, so a read before the variable is
// available gives the same value as its default.
constexpr float kDefaultMergeTolerance = 1e-07f;
constexpr float kDefaultSampleOffset = 0.0001f;

// Declared ahead of s_bConVars, as objects in one file are initialized from top to bottom and the
// registration takes their addresses.
ConVarHandle s_CurvatureInvert, s_CurvaturePasses, s_CurvatureWeight;
ConVarHandle s_IsoMergeTolerance, s_IsoRemoveInterior, s_IsoSampleOffset;
ConVarHandle s_DefaultPreviewSequence;
ConCommandHandle s_DumpConvertInfo;

// The bool exists only so that its initializer runs the registrations at start-up.
const bool s_bConVars = [] {
	Register(&s_CurvatureInvert, "mesh_calculate_curvature_smooth_invert", 0x6000, "", EConVarType_Bool, false);
	Register(&s_CurvaturePasses, "mesh_calculate_curvature_smooth_pass_count", 0x6000, "", EConVarType_Int32, int32(3));
	Register(&s_CurvatureWeight, "mesh_calculate_curvature_smooth_weight", 0x6000, "", EConVarType_Float32, 1.0f);
	Register(&s_IsoMergeTolerance, "dravik_isosurface_merge_tolerance", 0x2000, nullptr, EConVarType_Float32,
		kDefaultMergeTolerance);
	Register(&s_IsoRemoveInterior, "dravik_isosurface_remove_interior", 0x2000, nullptr, EConVarType_Bool, true);
	Register(&s_IsoSampleOffset, "dravik_isosurface_sample_offset", 0x2000, nullptr, EConVarType_Float32,
		kDefaultSampleOffset);
	// Goes around Setup because no default is given here; GetModelDefaultPreviewSequenceName turns
	// a missing text into an empty one.
	ConVarSetup_t stringSetup;
	stringSetup.m_eType = EConVarType_String;
	RegisterConVar(&s_DefaultPreviewSequence, "model_default_preview_sequence_name", 0x2080, nullptr, stringSetup);
	ConCommandCallbackInfo_t callback;
	// The cast to void* removes the compiler's check of the signature, so a change to
	// ModelDumpConvertInfo's parameters would still compile here.
	callback.m_pCallback = reinterpret_cast<void*>(&ModelDumpConvertInfo);
	RegisterConCommand(&s_DumpConvertInfo, "model_dump_convert_info", callback,
		"Print model load-time conversion info", 0x1, {});
	return true;
}();

// Gait names of the movement code, interned once.
const CGlobalSymbol s_GaitSymbols[] = {
	MakeGlobalSymbol("fast"),
	MakeGlobalSymbol("medium"),
	MakeGlobalSymbol("slow"),
	MakeGlobalSymbol("very_fast"),
};

// Draw flags of the model library: member name, bit and the name's token.
const ModelDrawFlag_t s_DrawFlags[kModelDrawFlagCount] = {
	{"m_bUseShadowFastPath", 0x2, MakeStringToken("m_bUseShadowFastPath")},
	{"m_bUseCompressedNormalTangent", 0x1, MakeStringToken("m_bUseCompressedNormalTangent")},
	{"m_bIsNotMatchedToMaterial", 0x4, MakeStringToken("m_bIsNotMatchedToMaterial")},
	{"m_bHasBakedLightingFromVertexStream", 0x8, MakeStringToken("m_bHasBakedLightingFromVertexStream")},
	{"m_bHasBakedLightingFromLightMap", 0x10, MakeStringToken("m_bHasBakedLightingFromLightMap")},
	{"m_bCanBatchWithDynamicShaderConstants", 0x20, MakeStringToken("m_bCanBatchWithDynamicShaderConstants")},
	{"m_bDrawLast", 0x40, MakeStringToken("m_bDrawLast")},
	{"m_bBakedTwoSided", 0x80, MakeStringToken("m_bBakedTwoSided")},
	{"m_bOnlyShadow", 0x100, MakeStringToken("m_bOnlyShadow")},
	{"m_bNoShadow", 0x200, MakeStringToken("m_bNoShadow")},
};

const bool s_bSemanticNames = [] {
	SetVertexSemanticAttributeName(27, "bentnormal");
	return true;
}();
} // namespace

// Does nothing when called. A reference to it makes the linker take this object file out of a
// static library, and with it the initializers above.
void LinkMeshUtilsRegistrations() {}

// The table has kModelDrawFlagCount entries and no terminator. An index is not a bit number: entry
// 0 has bit 0x2 and entry 1 has 0x1.
const ModelDrawFlag_t* GetModelDrawFlagTable()
{
	return s_DrawFlags;
}

// The order is by name, not by speed: 0 is "fast", 2 is "slow", 3 is "very_fast". Any other index
// gives a default-constructed symbol, and the bound 4 must follow the array's length.
CGlobalSymbol GetGaitSymbol(int i)
{
	return i >= 0 && i < 4 ? s_GaitSymbols[i] : CGlobalSymbol();
}

const ConVarHandle& GetIsosurfaceSampleOffsetConVar()
{
	return s_IsoSampleOffset;
}

// The text is not copied and belongs to the variable's storage, so a caller that needs it beyond a
// change of the variable should copy it. The result is never null.
const char* GetModelDefaultPreviewSequenceName()
{
	// The storage holds the text pointer of a CUtlString; null is an empty text.
	const void* value = s_DefaultPreviewSequence.IsValid() ? s_DefaultPreviewSequence.GetValuePtr(-1) : nullptr;
	const char* text = value ? *static_cast<const char* const*>(value) : nullptr;
	return text ? text : "";
}

const ConVarHandle& GetModelDefaultPreviewSequenceConVar()
{
	return s_DefaultPreviewSequence;
}

LoggingChannelID_t GetModelLibChannel()
{
	return s_ModelLibChannel;
}

// Gives 0.0001 while the variable has no storage to read.
float GetIsosurfaceSampleOffset()
{
	return Read(s_IsoSampleOffset, kDefaultSampleOffset);
}

float GetIsosurfaceMergeTolerance()
{
	return Read(s_IsoMergeTolerance, kDefaultMergeTolerance);
}

bool GetIsosurfaceRemoveInterior()
{
	// Read as a byte rather than through Read, so that any nonzero value counts as true; copying a
	// byte other than 0 or 1 into a bool would be undefined.
	const void* value = s_IsoRemoveInterior.IsValid() ? s_IsoRemoveInterior.GetValuePtr(-1) : nullptr;
	return value ? *static_cast<const uint8*>(value) != 0 : true;
}

void ModelDumpConvertInfo(int, const char* const*)
{
	// No model library is loaded in this program: no conversions have run.
	const int conversions = 0;
	// The division below uses 1 in place of a zero count, so the line reads 0.000ms each instead
	// of NaN.
	const double seconds = 0.0;
	Log_Msg(GetModelLibChannel(), "Model conversion: %d conversions in %.3fsec (%.3fms each)\n", conversions, seconds,
		seconds * 1000.0 / (conversions ? conversions : 1));
}
