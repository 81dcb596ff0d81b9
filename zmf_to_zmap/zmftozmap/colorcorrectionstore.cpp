// Stored form of the colour-correction layers and their mask: schema descriptions, class defaults and the
// member-by-member save and load of every kind.
#include <zmftozmap/colorcorrectionlayers.h>

#include "postprocesstransfer.h"

#include <zmftozmap/zmftozmap.h>

#include <keyvalues3/keyvalues3.h>
#include <plinth0/logging.h>

namespace
{
using Levels_t = CLevelsColorCorrectionLayer;
// Each row ties the stored key to a pointer to member, and Save and Load both walk this same
// table, so a row added here covers both directions. The string is the key in the file: renaming
// the C++ member must leave it alone, or stored layers no longer match.
const PostProcessMember_t<Levels_t, int32> kLevelsPoints[] = {
	{"m_nInputBlackPointRGB", &Levels_t::m_nInputBlackPointRGB},
	{"m_nInputBlackPointR", &Levels_t::m_nInputBlackPointR},
	{"m_nInputBlackPointG", &Levels_t::m_nInputBlackPointG},
	{"m_nInputBlackPointB", &Levels_t::m_nInputBlackPointB},
	{"m_nInputWhitePointRGB", &Levels_t::m_nInputWhitePointRGB},
	{"m_nInputWhitePointR", &Levels_t::m_nInputWhitePointR},
	{"m_nInputWhitePointG", &Levels_t::m_nInputWhitePointG},
	{"m_nInputWhitePointB", &Levels_t::m_nInputWhitePointB},
	{"m_nOutputBlackPointRGB", &Levels_t::m_nOutputBlackPointRGB},
	{"m_nOutputBlackPointR", &Levels_t::m_nOutputBlackPointR},
	{"m_nOutputBlackPointG", &Levels_t::m_nOutputBlackPointG},
	{"m_nOutputBlackPointB", &Levels_t::m_nOutputBlackPointB},
	{"m_nOutputWhitePointRGB", &Levels_t::m_nOutputWhitePointRGB},
	{"m_nOutputWhitePointR", &Levels_t::m_nOutputWhitePointR},
	{"m_nOutputWhitePointG", &Levels_t::m_nOutputWhitePointG},
	{"m_nOutputWhitePointB", &Levels_t::m_nOutputWhitePointB},
};
// The gammas need a table of their own because PostProcessMember_t fixes the member type as a
// template argument: a row for int32 members cannot hold a pointer to a float member.
const PostProcessMember_t<Levels_t, float> kLevelsGammas[] = {
	{"m_flGammaRGB", &Levels_t::m_flGammaRGB},
	{"m_flGammaR", &Levels_t::m_flGammaR},
	{"m_flGammaG", &Levels_t::m_flGammaG},
	{"m_flGammaB", &Levels_t::m_flGammaB},
};

using Vibrance_t = CVibranceColorCorrectionLayer;
const PostProcessMember_t<Vibrance_t, int32> kVibranceMembers[] = {
	{"m_nVibrance", &Vibrance_t::m_nVibrance},
	{"m_nSaturation", &Vibrance_t::m_nSaturation},
};

using BrightnessContrast_t = CBrightnessContrastColorCorrectionLayer;
const PostProcessMember_t<BrightnessContrast_t, int32> kBrightnessContrastMembers[] = {
	{"m_nBrightness", &BrightnessContrast_t::m_nBrightness},
	{"m_nContrast", &BrightnessContrast_t::m_nContrast},
};

using Balance_t = CColorBalanceColorCorrectionLayer;
// Three colour axes, each with an S, M and H member, make nine rows. m_bPreserveLuminosity is a
// bool and cannot sit in an int32 table, so Save and Load of this kind handle it on its own.
const PostProcessMember_t<Balance_t, int32> kBalanceMembers[] = {
	{"m_nRedCyanBalS", &Balance_t::m_nRedCyanBalS},
	{"m_nRedCyanBalM", &Balance_t::m_nRedCyanBalM},
	{"m_nRedCyanBalH", &Balance_t::m_nRedCyanBalH},
	{"m_nGreenMagentaBalS", &Balance_t::m_nGreenMagentaBalS},
	{"m_nGreenMagentaBalM", &Balance_t::m_nGreenMagentaBalM},
	{"m_nGreenMagentaBalH", &Balance_t::m_nGreenMagentaBalH},
	{"m_nBlueYellowBalS", &Balance_t::m_nBlueYellowBalS},
	{"m_nBlueYellowBalM", &Balance_t::m_nBlueYellowBalM},
	{"m_nBlueYellowBalH", &Balance_t::m_nBlueYellowBalH},
};

using Tint_t = CColorTintColorCorrectionLayer;
const PostProcessMember_t<Tint_t, int32> kTintMembers[] = {
	{"m_nTintColorR", &Tint_t::m_nTintColorR},
	{"m_nTintColorG", &Tint_t::m_nTintColorG},
	{"m_nTintColorB", &Tint_t::m_nTintColorB},
	{"m_nStrength", &Tint_t::m_nStrength},
};

using HueSaturation_t = CHueSaturationColorCorrectionLayer;
// Three groups of seven, hue, saturation and brightness, each with a master value followed by the
// same six colour ranges: 21 rows. A row pointing at a neighbour's member would still compile,
// since they are all int32, so check key against member when editing.
const PostProcessMember_t<HueSaturation_t, int32> kHueSaturationMembers[] = {
	{"m_nHueMaster", &HueSaturation_t::m_nHueMaster},
	{"m_nHueRed", &HueSaturation_t::m_nHueRed},
	{"m_nHueYellow", &HueSaturation_t::m_nHueYellow},
	{"m_nHueGreen", &HueSaturation_t::m_nHueGreen},
	{"m_nHueCyan", &HueSaturation_t::m_nHueCyan},
	{"m_nHueBlue", &HueSaturation_t::m_nHueBlue},
	{"m_nHueMagenta", &HueSaturation_t::m_nHueMagenta},
	{"m_nSaturationMaster", &HueSaturation_t::m_nSaturationMaster},
	{"m_nSaturationRed", &HueSaturation_t::m_nSaturationRed},
	{"m_nSaturationYellow", &HueSaturation_t::m_nSaturationYellow},
	{"m_nSaturationGreen", &HueSaturation_t::m_nSaturationGreen},
	{"m_nSaturationCyan", &HueSaturation_t::m_nSaturationCyan},
	{"m_nSaturationBlue", &HueSaturation_t::m_nSaturationBlue},
	{"m_nSaturationMagenta", &HueSaturation_t::m_nSaturationMagenta},
	{"m_nBrightnessMaster", &HueSaturation_t::m_nBrightnessMaster},
	{"m_nBrightnessRed", &HueSaturation_t::m_nBrightnessRed},
	{"m_nBrightnessYellow", &HueSaturation_t::m_nBrightnessYellow},
	{"m_nBrightnessGreen", &HueSaturation_t::m_nBrightnessGreen},
	{"m_nBrightnessCyan", &HueSaturation_t::m_nBrightnessCyan},
	{"m_nBrightnessBlue", &HueSaturation_t::m_nBrightnessBlue},
	{"m_nBrightnessMagenta", &HueSaturation_t::m_nBrightnessMagenta},
};

using Mask_t = CLayerMask;
// Only the int32 members of the mask; m_bInverted is saved and loaded by separate calls next to
// the use of this table.
const PostProcessMember_t<Mask_t, int32> kMaskMembers[] = {
	{"m_nLumMaskCenter", &Mask_t::m_nLumMaskCenter},
	{"m_nLumMaskWidth", &Mask_t::m_nLumMaskWidth},
	{"m_nLumMaskShape", &Mask_t::m_nLumMaskShape},
};

using Curves_t = CCurvesColorCorrectionLayer;
// Curves hold vectors of points instead of single numbers, so they have their own row type and go
// through LoadCurvePoints and SaveCurvePoints rather than the shared member helpers.
struct CurveMember_t
{
	// Serves as the stored key and also as the curve's name in the warning about a refused curve.
	const char* m_pszName;
	// A pointer to member, not to data: it must be applied to a layer with this->* and owns
	// nothing.
	CUtlVector<Vector2D> Curves_t::*m_pPoints;
};
const CurveMember_t kCurveMembers[] = {
	{"m_curvePointsRGB", &Curves_t::m_curvePointsRGB},
	{"m_curvePointsR", &Curves_t::m_curvePointsR},
	{"m_curvePointsG", &Curves_t::m_curvePointsG},
	{"m_curvePointsB", &Curves_t::m_curvePointsB},
};

// Adds a vector's storage to the context's byte count, rounded up to whole blocks of 16 bytes. It
// writes no data itself, so it goes with the call that stores the elements.
void AddSavedVectorBytes(CKV3TransferSaveContext* context, int count, int elementSize)
{
	// Adding 15 and clearing the low four bits rounds up to a multiple of 16: 3 elements of 8
	// bytes are 24, 24 + 15 = 39, and the mask leaves 32. A count of 0 adds 0, and an exact
	// multiple stays as it is. Widening count to int64 first keeps the product from overflowing
	// int.
	context->m_nSavedBytes += uint64((int64(count) * elementSize + 15) & ~int64(15));
}

// The array member's element count: 0 for anything but an array.
int ArrayCount(const KeyValues3* value)
{
	// The conditional binds more loosely than ||, so either form of array gives its count. A
	// lookup table may therefore be stored as a general or a typed array.
	return value->IsArray() || value->IsTypedArray() ? value->GetArrayElementCount() : 0;
}

// The loaded vector sized to the stored array. Always heap storage: a refused curve is replaced in place.
template <class T>
void SizeLoadedVector(CUtlVector<T>& out, int count)
{
	// The old elements go first, so nothing of an earlier load survives. The new slots are only
	// sized here: the caller has to write every one of them or empty the vector again.
	out.RemoveAll();
	out.SetCount(count);
}

// Reads one curve as an array of x, y pairs into out, replacing what it held. It does not judge
// the points; the caller runs IsUsableCurve on the result before any spline is built from them.
void LoadCurvePoints(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults,
	CUtlVector<Vector2D>& out)
{
	bool pushed;
	// BeginMember returns a const value, while the element access below goes through a non-const
	// pointer, hence the cast; the value is only read. The flag it sets in pushed has to reach the
	// matching EndMember.
	KeyValues3* value = const_cast<KeyValues3*>(context->BeginMember(KV3MemberName_t(name), defaults, &pushed));
	// A value for which IsArray is false counts as a curve of no points, which Load then replaces
	// by the straight line.
	const int n = value->IsArray() ? value->GetArrayElementCount() : 0;
	SizeLoadedVector(out, n);
	for (int i = 0; i < n; ++i)
	{
		// Every index pushed is popped at the end of the same pass, so the context is back at the
		// curve's own name before the next element and before EndMember. An early continue in this
		// loop would break that balance.
		context->PushArrayIndex(i);
		// Zeroed anew for each element because the result of the read is not checked: an element
		// that fills in nothing becomes the point (0, 0) rather than repeating the previous one.
		float xy[2] = {0.0f, 0.0f};
		value->GetArrayElement(i)->GetFloatArray(2, xy);
		out[i] = Vector2D(xy[0], xy[1]);
		context->PopMemberName();
	}
	context->EndMember(pushed);
}

// A curve must have points with x strictly rising (NaN never rises); the spline and its evaluation rely on it.
bool IsUsableCurve(const CUtlVector<Vector2D>& points)
{
	// An empty curve is refused here; a curve of one point passes, as the loop below has no pair
	// to compare.
	if (points.Count() == 0)
		return false;
	// The comparison is negated on purpose: with NaN on either side, > is false and the curve is
	// refused, whereas a test with <= would let it through. For x of 0, 128, 128 the pass at i = 2
	// finds 128 > 128 false and refuses the curve, so equal x count as not rising.
	for (int i = 1; i < points.Count(); ++i)
		if (!(points[i].x > points[i - 1].x))
			return false;
	return true;
}

// Writes the form LoadCurvePoints reads: an outer array with one inner array of two floats per
// point. The two functions have to change together.
void SaveCurvePoints(CKV3TransferSaveContext* context, const char* name, const CUtlVector<Vector2D>& points)
{
	KeyValues3* member = context->CreateMember(KV3MemberName_t(name));
	// Without a member to write to, the curve is skipped and its bytes are not counted either.
	if (!member)
		return;
	// The array gets its full length first, so that GetArrayElement(i) below has an element to
	// fill for every point.
	member->SetArrayElementCount(points.Count());
	for (int i = 0; i < points.Count(); ++i)
	{
		const float xy[2] = {points[i].x, points[i].y};
		member->GetArrayElement(i)->SetFloatArray(2, xy, KV3_SUBTYPE_ARRAY);
	}
	AddSavedVectorBytes(context, points.Count(), int(sizeof(Vector2D)));
}
} // namespace

// Ties each enumerator to the name the schema knows it by. A new layer type needs a row here as
// well as its own class description, Save and Load.
SCHEMA_BEGIN_ENUM(LayerType_t)
	SCHEMA_ENUMERATOR("LAYER_TYPE_LEVELS", LAYER_TYPE_LEVELS)
	SCHEMA_ENUMERATOR("LAYER_TYPE_VIBRANCE", LAYER_TYPE_VIBRANCE)
	SCHEMA_ENUMERATOR("LAYER_TYPE_BRIGHTNESS_CONTRAST", LAYER_TYPE_BRIGHTNESS_CONTRAST)
	SCHEMA_ENUMERATOR("LAYER_TYPE_LUT", LAYER_TYPE_LUT)
	SCHEMA_ENUMERATOR("LAYER_TYPE_COLOR_BALANCE", LAYER_TYPE_COLOR_BALANCE)
	SCHEMA_ENUMERATOR("LAYER_TYPE_COLOR_TINT", LAYER_TYPE_COLOR_TINT)
	SCHEMA_ENUMERATOR("LAYER_TYPE_HUE_SATURATION", LAYER_TYPE_HUE_SATURATION)
	SCHEMA_ENUMERATOR("LAYER_TYPE_CURVES", LAYER_TYPE_CURVES)
	SCHEMA_ENUMERATOR("LAYER_TYPE_TONEMAPPING", LAYER_TYPE_TONEMAPPING)
	SCHEMA_ENUMERATOR("LAYER_TYPE_BLOOM", LAYER_TYPE_BLOOM)
	SCHEMA_ENUMERATOR("LAYER_TYPE_VIGNETTE", LAYER_TYPE_VIGNETTE)
	SCHEMA_ENUMERATOR("LAYER_TYPE_LOCAL_CONTRAST", LAYER_TYPE_LOCAL_CONTRAST)
	SCHEMA_ENUMERATOR("LAYER_TYPE_FOG_SCATTERING", LAYER_TYPE_FOG_SCATTERING)
	SCHEMA_ENUMERATOR("MAX_LAYER_TYPES", MAX_LAYER_TYPES)
SCHEMA_END_ENUM()

// ---- mask ----

SCHEMA_BEGIN_CLASS(CLayerMask)
	SCHEMA_CLASS_MODULE("zmf_to_zmap")
	SCHEMA_CLASS_METADATA(SCHEMA_META("MGetKV3ClassDefaults", "CLayerMask::GetSchemaClassDefaults"))
	SCHEMA_FIELD(m_nLumMaskCenter)
	SCHEMA_FIELD(m_nLumMaskWidth)
	SCHEMA_FIELD(m_nLumMaskShape)
	SCHEMA_FIELD(m_bInverted)
SCHEMA_END_CLASS()

const SchemaClassBinding* CLayerMask::GetSchemaBinding() const
{
	return Schema_StaticBinding();
}

// The scope is built on the first call and shared by all later ones; initialisation of a local
// static runs once even when several threads arrive together. Callers borrow the pointer and must
// not free it.
const KV3TransferScope* CLayerMask::GetSchemaClassDefaults()
{
	static const KV3TransferScope* s_pScope = BuildPostProcessDefaults<CLayerMask>("CLayerMask");
	return s_pScope;
}

// The mask is not a layer and has no base members to write, so this is its whole record.
void CLayerMask::Save(CKV3TransferSaveContext* context) const
{
	SavePostProcessMembers(*this, kMaskMembers, context);
	SavePostProcessValue(context, "m_bInverted", m_bInverted);
}

void CLayerMask::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope* defaults = GetSchemaClassDefaults();
	LoadPostProcessMembers(*this, kMaskMembers, context, defaults);
	LoadPostProcessValue(context, "m_bInverted", defaults, &m_bInverted);
}

// ---- base ----

SCHEMA_BEGIN_CLASS(CColorCorrectionLayer)
	SCHEMA_CLASS_MODULE("zmf_to_zmap")
	SCHEMA_CLASS_METADATA(SCHEMA_META("MGetKV3ClassDefaults", "CColorCorrectionLayer::GetSchemaClassDefaults"))
	SCHEMA_FIELD(m_name)
	SCHEMA_FIELD(m_nOpacityPercent)
	SCHEMA_FIELD(m_bVisible)
	SCHEMA_FIELD(m_pLayerMask)
SCHEMA_END_CLASS()

const SchemaClassBinding* CColorCorrectionLayer::GetSchemaBinding() const
{
	return Schema_StaticBinding();
}

// The base has no scope of its own. LoadBaseMembers takes the scope of the kind being loaded
// instead, so the base members use that kind's defaults.
const KV3TransferScope* CColorCorrectionLayer::GetSchemaClassDefaults()
{
	return nullptr;
}

// Writes the members all layers share. Each kind calls this before it writes its own, so the base
// keys come first in a layer's record.
void CColorCorrectionLayer::Save(CKV3TransferSaveContext* context) const
{
	// Get() is tested because it may give null for a name never set; the literal stands in so that
	// SaveMemberString is not handed a null pointer.
	context->SaveMemberString(KV3MemberName_t("m_name"), m_name.Get() ? m_name.Get() : "");
	SavePostProcessValue(context, "m_nOpacityPercent", m_nOpacityPercent);
	SavePostProcessValue(context, "m_bVisible", m_bVisible);
	// The mask is held by pointer, so its member is created first and SavePostProcessPointer fills
	// it. A null m_pLayerMask goes through the same call, with no separate branch here.
	if (KeyValues3* mask = context->CreateMember(KV3MemberName_t("m_pLayerMask")))
		SavePostProcessPointer(context, mask, m_pLayerMask);
}

// The loading half of the base, called by each kind's Load with its own class defaults. It has to
// run before the kind's members: the lookup table and curves layers print m_name in their
// warnings.
void CColorCorrectionLayer::LoadBaseMembers(CKV3TransferLoadContext* context, const KV3TransferScope* defaults)
{
	context->LoadMemberStringWithDefault(KV3MemberName_t("m_name"), defaults, &m_name);
	LoadPostProcessValue(context, "m_nOpacityPercent", defaults, &m_nOpacityPercent);
	LoadPostProcessValue(context, "m_bVisible", defaults, &m_bVisible);
	// The layer owns its mask, so loading over a layer that already has one must free it or it
	// would leak; deleting null does nothing. The pointer must therefore be null or owned on
	// entry, and nothing may read it until it is assigned below.
	delete m_pLayerMask;
	bool pushed;
	const KeyValues3* mask = context->BeginMember(KV3MemberName_t("m_pLayerMask"), defaults, &pushed);
	// The layer takes ownership of the returned mask, and the next load deletes it.
	m_pLayerMask = LoadPostProcessPointerAs<CLayerMask>(context, *mask);
	context->EndMember(pushed);
}

// ---- kinds ----

// The schema binding getter and class defaults of a kind.
#define COLOR_CORRECTION_LAYER_COMMON(ClassName)                                                                      \
	const SchemaClassBinding* ClassName::GetSchemaBinding() const { return Schema_StaticBinding(); }                 \
	const KV3TransferScope* ClassName::GetSchemaClassDefaults()                                                       \
	{                                                                                                                \
		static const KV3TransferScope* s_pScope = BuildPostProcessDefaults<ClassName>(#ClassName);                   \
		return s_pScope;                                                                                             \
	}

// For use between SCHEMA_BEGIN_CLASS and the fields of a kind. The class name is turned into text
// and joined to the literal after it, so CBloomLayer gives "CBloomLayer::GetSchemaClassDefaults".
// The mask and the base spell these lines out themselves because they do not derive from
// CColorCorrectionLayer.
#define COLOR_CORRECTION_LAYER_SCHEMA(ClassName)                                                                      \
	SCHEMA_CLASS_MODULE("zmf_to_zmap")                                                                                \
	SCHEMA_BASE(CColorCorrectionLayer)                                                                                \
	SCHEMA_CLASS_METADATA(SCHEMA_META("MGetKV3ClassDefaults", #ClassName "::GetSchemaClassDefaults"))

// The schema describes the members but does not drive Save and Load, which follow the tables at
// the top. A field added only here would be described yet neither saved nor loaded, so schema and
// tables have to be kept in step: here 16 points and 4 gammas.
SCHEMA_BEGIN_CLASS(CLevelsColorCorrectionLayer)
	COLOR_CORRECTION_LAYER_SCHEMA(CLevelsColorCorrectionLayer)
	SCHEMA_FIELD(m_nInputBlackPointRGB)
	SCHEMA_FIELD(m_nInputBlackPointR)
	SCHEMA_FIELD(m_nInputBlackPointG)
	SCHEMA_FIELD(m_nInputBlackPointB)
	SCHEMA_FIELD(m_nInputWhitePointRGB)
	SCHEMA_FIELD(m_nInputWhitePointR)
	SCHEMA_FIELD(m_nInputWhitePointG)
	SCHEMA_FIELD(m_nInputWhitePointB)
	SCHEMA_FIELD(m_nOutputBlackPointRGB)
	SCHEMA_FIELD(m_nOutputBlackPointR)
	SCHEMA_FIELD(m_nOutputBlackPointG)
	SCHEMA_FIELD(m_nOutputBlackPointB)
	SCHEMA_FIELD(m_nOutputWhitePointRGB)
	SCHEMA_FIELD(m_nOutputWhitePointR)
	SCHEMA_FIELD(m_nOutputWhitePointG)
	SCHEMA_FIELD(m_nOutputWhitePointB)
	SCHEMA_FIELD(m_flGammaRGB)
	SCHEMA_FIELD(m_flGammaR)
	SCHEMA_FIELD(m_flGammaG)
	SCHEMA_FIELD(m_flGammaB)
SCHEMA_END_CLASS()
COLOR_CORRECTION_LAYER_COMMON(CLevelsColorCorrectionLayer)

void CLevelsColorCorrectionLayer::Save(CKV3TransferSaveContext* context) const
{
	// The class name in front selects the base version; a plain Save(context) would call this
	// method again without end.
	CColorCorrectionLayer::Save(context);
	SavePostProcessMembers(*this, kLevelsPoints, context);
	SavePostProcessMembers(*this, kLevelsGammas, context);
}

void CLevelsColorCorrectionLayer::Load(CKV3TransferLoadContext* context)
{
	// The unqualified call finds this kind's own static function, which hides the one in the base
	// that returns null. The one scope then serves both the base members and those of the kind.
	const KV3TransferScope* defaults = GetSchemaClassDefaults();
	LoadBaseMembers(context, defaults);
	LoadPostProcessMembers(*this, kLevelsPoints, context, defaults);
	LoadPostProcessMembers(*this, kLevelsGammas, context, defaults);
}

SCHEMA_BEGIN_CLASS(CVibranceColorCorrectionLayer)
	COLOR_CORRECTION_LAYER_SCHEMA(CVibranceColorCorrectionLayer)
	SCHEMA_FIELD(m_nVibrance)
	SCHEMA_FIELD(m_nSaturation)
SCHEMA_END_CLASS()
COLOR_CORRECTION_LAYER_COMMON(CVibranceColorCorrectionLayer)

void CVibranceColorCorrectionLayer::Save(CKV3TransferSaveContext* context) const
{
	CColorCorrectionLayer::Save(context);
	SavePostProcessMembers(*this, kVibranceMembers, context);
}

void CVibranceColorCorrectionLayer::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope* defaults = GetSchemaClassDefaults();
	LoadBaseMembers(context, defaults);
	LoadPostProcessMembers(*this, kVibranceMembers, context, defaults);
}

SCHEMA_BEGIN_CLASS(CBrightnessContrastColorCorrectionLayer)
	COLOR_CORRECTION_LAYER_SCHEMA(CBrightnessContrastColorCorrectionLayer)
	SCHEMA_FIELD(m_nBrightness)
	SCHEMA_FIELD(m_nContrast)
SCHEMA_END_CLASS()
COLOR_CORRECTION_LAYER_COMMON(CBrightnessContrastColorCorrectionLayer)

void CBrightnessContrastColorCorrectionLayer::Save(CKV3TransferSaveContext* context) const
{
	CColorCorrectionLayer::Save(context);
	SavePostProcessMembers(*this, kBrightnessContrastMembers, context);
}

void CBrightnessContrastColorCorrectionLayer::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope* defaults = GetSchemaClassDefaults();
	LoadBaseMembers(context, defaults);
	LoadPostProcessMembers(*this, kBrightnessContrastMembers, context, defaults);
}

SCHEMA_BEGIN_CLASS(CColorLookupColorCorrectionLayer)
	COLOR_CORRECTION_LAYER_SCHEMA(CColorLookupColorCorrectionLayer)
	SCHEMA_FIELD(m_fileName)
	SCHEMA_FIELD(m_lut)
	SCHEMA_FIELD(m_nDim)
SCHEMA_END_CLASS()
COLOR_CORRECTION_LAYER_COMMON(CColorLookupColorCorrectionLayer)

void CColorLookupColorCorrectionLayer::Save(CKV3TransferSaveContext* context) const
{
	CColorCorrectionLayer::Save(context);
	context->SaveMemberString(KV3MemberName_t("m_fileName"), m_fileName.Get() ? m_fileName.Get() : "");
	// When the member cannot be created, the table and its byte count are both left out, while the
	// dimension below is still written.
	if (KeyValues3* lut = context->CreateMember(KV3MemberName_t("m_lut")))
	{
		// The table is stored as one flat run of floats; its shape is known only from m_nDim,
		// saved after it.
		lut->SetFloatArray(m_lut.Count(), m_lut.Base(), KV3_SUBTYPE_ARRAY);
		AddSavedVectorBytes(context, m_lut.Count(), int(sizeof(float)));
	}
	SavePostProcessValue(context, "m_nDim", m_nDim);
}

// Table and dimension are separate members that may disagree, so the check that they fit waits
// until both are read.
void CColorLookupColorCorrectionLayer::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope* defaults = GetSchemaClassDefaults();
	LoadBaseMembers(context, defaults);
	context->LoadMemberStringWithDefault(KV3MemberName_t("m_fileName"), defaults, &m_fileName);
	bool pushed;
	KeyValues3* lut = const_cast<KeyValues3*>(context->BeginMember(KV3MemberName_t("m_lut"), defaults, &pushed));
	const int n = ArrayCount(lut);
	SizeLoadedVector(m_lut, n);
	// The slots were only sized, not filled, so a failed read empties the vector rather than
	// leaving values that never came from the file. The warning below is then not given, because
	// it asks for a table with elements; a layer stored without a table passes just as quietly.
	if (n > 0 && !lut->GetFloatArray(n, m_lut.Base()))
		m_lut.RemoveAll();
	context->EndMember(pushed);
	LoadPostProcessValue(context, "m_nDim", defaults, &m_nDim);
	// A table that does not match its dimension cannot be looked up: keep none rather than read past it.
	if (m_lut.Count() > 0 && !HasUsableTable())
	{
		// The warning comes before the table is dropped, since it prints the number of values
		// found. m_nDim keeps its loaded value.
		Log_Warning(LOG_ZMFTOZMAP, "Lookup table layer \"%s\": %d values do not make a table of dimension %d; table ignored\n",
			m_name.Get(), m_lut.Count(), m_nDim);
		// Purge frees the memory too, where RemoveAll would keep the block of a table that is no
		// longer used.
		m_lut.Purge();
	}
}

SCHEMA_BEGIN_CLASS(CColorBalanceColorCorrectionLayer)
	COLOR_CORRECTION_LAYER_SCHEMA(CColorBalanceColorCorrectionLayer)
	SCHEMA_FIELD(m_nRedCyanBalS)
	SCHEMA_FIELD(m_nRedCyanBalM)
	SCHEMA_FIELD(m_nRedCyanBalH)
	SCHEMA_FIELD(m_nGreenMagentaBalS)
	SCHEMA_FIELD(m_nGreenMagentaBalM)
	SCHEMA_FIELD(m_nGreenMagentaBalH)
	SCHEMA_FIELD(m_nBlueYellowBalS)
	SCHEMA_FIELD(m_nBlueYellowBalM)
	SCHEMA_FIELD(m_nBlueYellowBalH)
	SCHEMA_FIELD(m_bPreserveLuminosity)
SCHEMA_END_CLASS()
COLOR_CORRECTION_LAYER_COMMON(CColorBalanceColorCorrectionLayer)

void CColorBalanceColorCorrectionLayer::Save(CKV3TransferSaveContext* context) const
{
	CColorCorrectionLayer::Save(context);
	SavePostProcessMembers(*this, kBalanceMembers, context);
	// Written apart from kBalanceMembers for its type; the Load below has the matching call, and
	// dropping either one would lose the setting on a round trip.
	SavePostProcessValue(context, "m_bPreserveLuminosity", m_bPreserveLuminosity);
}

void CColorBalanceColorCorrectionLayer::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope* defaults = GetSchemaClassDefaults();
	LoadBaseMembers(context, defaults);
	LoadPostProcessMembers(*this, kBalanceMembers, context, defaults);
	LoadPostProcessValue(context, "m_bPreserveLuminosity", defaults, &m_bPreserveLuminosity);
}

SCHEMA_BEGIN_CLASS(CColorTintColorCorrectionLayer)
	COLOR_CORRECTION_LAYER_SCHEMA(CColorTintColorCorrectionLayer)
	SCHEMA_FIELD(m_nTintColorR)
	SCHEMA_FIELD(m_nTintColorG)
	SCHEMA_FIELD(m_nTintColorB)
	SCHEMA_FIELD(m_nStrength)
	SCHEMA_FIELD(m_bPreserveLuminosity)
SCHEMA_END_CLASS()
COLOR_CORRECTION_LAYER_COMMON(CColorTintColorCorrectionLayer)

void CColorTintColorCorrectionLayer::Save(CKV3TransferSaveContext* context) const
{
	CColorCorrectionLayer::Save(context);
	SavePostProcessMembers(*this, kTintMembers, context);
	SavePostProcessValue(context, "m_bPreserveLuminosity", m_bPreserveLuminosity);
}

// Same order as this kind's Save: base members, the int32 table, then the bool that the table
// cannot hold.
void CColorTintColorCorrectionLayer::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope* defaults = GetSchemaClassDefaults();
	LoadBaseMembers(context, defaults);
	LoadPostProcessMembers(*this, kTintMembers, context, defaults);
	LoadPostProcessValue(context, "m_bPreserveLuminosity", defaults, &m_bPreserveLuminosity);
}

SCHEMA_BEGIN_CLASS(CHueSaturationColorCorrectionLayer)
	COLOR_CORRECTION_LAYER_SCHEMA(CHueSaturationColorCorrectionLayer)
	SCHEMA_FIELD(m_nHueMaster)
	SCHEMA_FIELD(m_nHueRed)
	SCHEMA_FIELD(m_nHueYellow)
	SCHEMA_FIELD(m_nHueGreen)
	SCHEMA_FIELD(m_nHueCyan)
	SCHEMA_FIELD(m_nHueBlue)
	SCHEMA_FIELD(m_nHueMagenta)
	SCHEMA_FIELD(m_nSaturationMaster)
	SCHEMA_FIELD(m_nSaturationRed)
	SCHEMA_FIELD(m_nSaturationYellow)
	SCHEMA_FIELD(m_nSaturationGreen)
	SCHEMA_FIELD(m_nSaturationCyan)
	SCHEMA_FIELD(m_nSaturationBlue)
	SCHEMA_FIELD(m_nSaturationMagenta)
	SCHEMA_FIELD(m_nBrightnessMaster)
	SCHEMA_FIELD(m_nBrightnessRed)
	SCHEMA_FIELD(m_nBrightnessYellow)
	SCHEMA_FIELD(m_nBrightnessGreen)
	SCHEMA_FIELD(m_nBrightnessCyan)
	SCHEMA_FIELD(m_nBrightnessBlue)
	SCHEMA_FIELD(m_nBrightnessMagenta)
SCHEMA_END_CLASS()
COLOR_CORRECTION_LAYER_COMMON(CHueSaturationColorCorrectionLayer)

void CHueSaturationColorCorrectionLayer::Save(CKV3TransferSaveContext* context) const
{
	CColorCorrectionLayer::Save(context);
	SavePostProcessMembers(*this, kHueSaturationMembers, context);
}

void CHueSaturationColorCorrectionLayer::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope* defaults = GetSchemaClassDefaults();
	LoadBaseMembers(context, defaults);
	LoadPostProcessMembers(*this, kHueSaturationMembers, context, defaults);
}

// The point vectors name their schema type explicitly through PostProcessVector2DVectorType. Only
// the points are described and stored; the splines are derived from them and rebuilt on load.
SCHEMA_BEGIN_CLASS(CCurvesColorCorrectionLayer)
	COLOR_CORRECTION_LAYER_SCHEMA(CCurvesColorCorrectionLayer)
	SCHEMA_FIELD_AS(m_curvePointsRGB, PostProcessVector2DVectorType())
	SCHEMA_FIELD_AS(m_curvePointsR, PostProcessVector2DVectorType())
	SCHEMA_FIELD_AS(m_curvePointsG, PostProcessVector2DVectorType())
	SCHEMA_FIELD_AS(m_curvePointsB, PostProcessVector2DVectorType())
SCHEMA_END_CLASS()
COLOR_CORRECTION_LAYER_COMMON(CCurvesColorCorrectionLayer)

void CCurvesColorCorrectionLayer::Save(CKV3TransferSaveContext* context) const
{
	CColorCorrectionLayer::Save(context);
	for (const CurveMember_t& curve : kCurveMembers)
		SaveCurvePoints(context, curve.m_pszName, this->*curve.m_pPoints);
}

// Each curve is judged by itself: a bad one is replaced by the straight line while the others keep
// their loaded points, so one damaged curve does not cost the whole layer.
void CCurvesColorCorrectionLayer::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope* defaults = GetSchemaClassDefaults();
	LoadBaseMembers(context, defaults);
	for (const CurveMember_t& curve : kCurveMembers)
	{
		// A reference to the layer's own vector, so that the replacement below changes the member
		// and not a copy.
		CUtlVector<Vector2D>& points = this->*curve.m_pPoints;
		LoadCurvePoints(context, curve.m_pszName, defaults, points);
		if (IsUsableCurve(points))
			continue;
		// Without points, or with x not rising, there is no spline to evaluate: the curve stays the straight line.
		Log_Warning(LOG_ZMFTOZMAP, "Curves layer \"%s\": %s has no points or its x do not rise; the straight curve is kept\n",
			m_name.Get(), curve.m_pszName);
		// The refused points must go before the line is added, or the line would be appended to
		// them. The two points make output equal input over 0 to 255, so x = 128 gives 128, and
		// they pass IsUsableCurve themselves because 255 > 0.
		points.Purge();
		points.AddToTail(Vector2D(0.0f, 0.0f));
		points.AddToTail(Vector2D(255.0f, 255.0f));
	}
	// Has to come last: by now all four curves hold either their loaded points or the straight
	// line, so each has points with rising x to build from. Without this call the splines would
	// not follow the newly loaded points.
	UpdateCurveSplines();
}

// The effect layers: base members, then the parameter record as a plain table.
#define COLOR_CORRECTION_EFFECT_LAYER(ClassName)                                                                      \
	SCHEMA_BEGIN_CLASS(ClassName)                                                                                    \
		COLOR_CORRECTION_LAYER_SCHEMA(ClassName)                                                                     \
		SCHEMA_FIELD(m_params)                                                                                       \
	SCHEMA_END_CLASS()                                                                                               \
	COLOR_CORRECTION_LAYER_COMMON(ClassName)                                                                         \
	void ClassName::Save(CKV3TransferSaveContext* context) const                                                      \
	{                                                                                                                \
		CColorCorrectionLayer::Save(context);                                                                        \
		SavePostProcessNested(context, "m_params", [&] { m_params.Save(context); });                                 \
	}                                                                                                                \
	void ClassName::Load(CKV3TransferLoadContext* context)                                                            \
	{                                                                                                                \
		const KV3TransferScope* defaults = GetSchemaClassDefaults();                                                 \
		LoadBaseMembers(context, defaults);                                                                          \
		LoadPostProcessNested(context, "m_params", defaults,                                                         \
			[&] { m_params.Load(context, g_KV3ClassDefaultsMarker); });                                              \
	}

// Each line expands to the schema, binding getter, class defaults, Save and Load of one layer. The
// class must have an m_params member with Save(context) and a Load that also accepts
// g_KV3ClassDefaultsMarker; the layer's own scope goes to LoadPostProcessNested, not to the
// record. A kind with further members would need them written out like those above, since this
// macro handles only the base and m_params.
COLOR_CORRECTION_EFFECT_LAYER(CToneMappingLayer)
COLOR_CORRECTION_EFFECT_LAYER(CBloomLayer)
COLOR_CORRECTION_EFFECT_LAYER(CVignetteLayer)
COLOR_CORRECTION_EFFECT_LAYER(CLocalContrastLayer)
COLOR_CORRECTION_EFFECT_LAYER(CFogScatteringLayer)
