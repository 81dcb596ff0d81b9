/*
 * Holds a one-dimensional curve of keys joined by cubic Hermite segments, with a tangent mode for
 * each side of each key. Loading reads the keys and modes, then puts the keys in strictly rising
 * order and derives the slopes from the modes. Evaluation uses just the stored slopes, so
 * ComputeSlopes has to run again after a key or mode is changed. Points and modes are parallel
 * arrays matched by index.
 */
#include <mathlib/piecewisecurve.h>

#include <keyvalues3/keyvalues3.h>
#include <plinth0/strtools.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <strings.h>

namespace
{
// Indexed by the tangent type value. These names are what gets saved, while the display names
// below are never parsed back.
const char* const s_TangentNames[] = {"CURVE_TANGENT_LINEAR", "CURVE_TANGENT_SPLINE", "CURVE_TANGENT_FREE",
	"CURVE_TANGENT_MIRROR", "CURVE_TANGENT_SINE"};
const char* const s_TangentDisplayNames[] = {"Linear", "Spline", "Free", "Mirror", "Sine"};

// Shape constants of the Sine mode, in the segment's normalised parameter.
constexpr float32 kSineSteep = 1.60305f;
constexpr float32 kSineShallow = 0.0413377f;

float32 MemberFloat(KeyValues3* table, const char* name)
{
	KeyValues3* v = table ? table->FindMemberNoHint(KV3MemberName_t(name)) : nullptr;
	return v ? float32(v->GetDouble()) : 0.0f;
}

int32 MemberTangent(KeyValues3* table, const char* name)
{
	KeyValues3* v = table ? table->FindMemberNoHint(KV3MemberName_t(name)) : nullptr;
	// A missing mode becomes type 0, but a string that matches no name becomes the spline type.
	// Plain numbers are taken unchecked, which lets values written by SetTangent come back.
	if (!v)
		return 0;
	if (v->IsString())
		return CurveTangentTypeFromString(v->GetString());
	return int32(v->GetInt64());
}

Vec2D<float> MemberVec2(KeyValues3* table, const char* name)
{
	KeyValues3* v = table ? table->FindMemberNoHint(KV3MemberName_t(name)) : nullptr;
	float32 xy[2] = {0.0f, 0.0f};
	// A failed read may have changed one component, so both are reset together.
	if (v && !v->GetFloatArray(2, xy))
		xy[0] = xy[1] = 0.0f;
	return {xy[0], xy[1]};
}

void SetTangent(KeyValues3* table, const char* name, int32 type)
{
	// A type without a name is stored as its number, so it survives a save and load.
	if (const char* text = CurveTangentTypeToString(type))
		table->SetMemberString(KV3MemberName_t(name), text);
	else
		table->SetMemberInt(KV3MemberName_t(name), type);
}
} // namespace

const char* CurveTangentTypeToString(int32 type)
{
	return type >= 0 && type <= 4 ? s_TangentNames[type] : nullptr;
}

const char* CurveTangentTypeDisplayName(int32 type)
{
	return type >= 0 && type <= 4 ? s_TangentDisplayNames[type] : nullptr;
}

int32 CurveTangentTypeFromString(const char* name)
{
	// Case is ignored. A null name matches nothing and ends up as spline, like an unknown one.
	for (int i = 0; i < 5; ++i)
	{
		if (name && strcasecmp(name, s_TangentNames[i]) == 0)
			return i;
	}
	return CURVE_TANGENT_SPLINE;
}

void CPiecewiseCurve::LoadFromKV3(const KeyValues3* source)
{
	KeyValues3* table = const_cast<KeyValues3*>(source);
	// Anything but a table is treated like no source at all: the curve becomes empty and its
	// domain zero.
	if (table && !table->IsTable())
		table = nullptr;

	KeyValues3* spline = table ? table->FindMemberNoHint(KV3MemberName_t("m_spline")) : nullptr;
	const int points = spline && spline->IsArray() ? spline->GetArrayElementCount() : 0;
	m_spline.SetCount(points);
	for (int i = 0; i < points; ++i)
	{
		KeyValues3* e = spline->GetArrayElement(i);
		PiecewiseCurvePoint_t& p = m_spline[i];
		p.x = MemberFloat(e, "x");
		p.y = MemberFloat(e, "y");
		// Stored slopes matter for sides in the free mode; for the other named modes ComputeSlopes
		// replaces them below.
		p.m_flSlopeIncoming = MemberFloat(e, "m_flSlopeIncoming");
		p.m_flSlopeOutgoing = MemberFloat(e, "m_flSlopeOutgoing");
	}

	KeyValues3* tangents = table ? table->FindMemberNoHint(KV3MemberName_t("m_tangents")) : nullptr;
	const int modes = tangents && tangents->IsArray() ? tangents->GetArrayElementCount() : 0;
	m_tangents.SetCount(modes);
	for (int i = 0; i < modes; ++i)
	{
		KeyValues3* e = tangents->GetArrayElement(i);
		m_tangents[i].m_nIncomingTangent = MemberTangent(e, "m_nIncomingTangent");
		m_tangents[i].m_nOutgoingTangent = MemberTangent(e, "m_nOutgoingTangent");
	}

	m_vDomainMins = MemberVec2(table, "m_vDomainMins");
	m_vDomainMaxs = MemberVec2(table, "m_vDomainMaxs");
	ComputeSlopes();
}

void CPiecewiseCurve::SaveToKV3(KeyValues3* table) const
{
	if (!table)
		return;
	if (!table->IsTable())
		table->SetToEmptyTable();

	KeyValues3* spline = table->FindOrCreateMember(KV3MemberName_t("m_spline"));
	spline->SetArrayElementCount(m_spline.Count(), KV3_TYPE_TABLE);
	for (int i = 0; i < m_spline.Count(); ++i)
	{
		KeyValues3* e = spline->GetArrayElement(i);
		// The array may be left from an earlier save, so each entry is emptied first and stale
		// members do not survive.
		e->SetToEmptyTable();
		e->SetMemberFloat(KV3MemberName_t("x"), m_spline[i].x);
		e->SetMemberFloat(KV3MemberName_t("y"), m_spline[i].y);
		e->SetMemberFloat(KV3MemberName_t("m_flSlopeIncoming"), m_spline[i].m_flSlopeIncoming);
		e->SetMemberFloat(KV3MemberName_t("m_flSlopeOutgoing"), m_spline[i].m_flSlopeOutgoing);
	}

	KeyValues3* tangents = table->FindOrCreateMember(KV3MemberName_t("m_tangents"));
	tangents->SetArrayElementCount(m_tangents.Count(), KV3_TYPE_TABLE);
	for (int i = 0; i < m_tangents.Count(); ++i)
	{
		KeyValues3* e = tangents->GetArrayElement(i);
		e->SetToEmptyTable();
		SetTangent(e, "m_nIncomingTangent", m_tangents[i].m_nIncomingTangent);
		SetTangent(e, "m_nOutgoingTangent", m_tangents[i].m_nOutgoingTangent);
	}

	const float32 mins[2] = {m_vDomainMins.x, m_vDomainMins.y};
	const float32 maxs[2] = {m_vDomainMaxs.x, m_vDomainMaxs.y};
	table->SetMemberFloatArray(KV3MemberName_t("m_vDomainMins"), 2, mins);
	table->SetMemberFloatArray(KV3MemberName_t("m_vDomainMaxs"), 2, maxs);
}

void CPiecewiseCurve::NormalizePoints()
{
	// Each key needs its modes, so the longer array is cut to the shorter: 5 points with 3 mode
	// entries leave 3 keys.
	int n = std::min(m_spline.Count(), m_tangents.Count());
	// A key whose input is no number or infinite has no place on the curve: every width and slope beside it
	// would be NaN. It goes with its tangent modes; the other keys keep their order.
	int kept = 0;
	for (int i = 0; i < n; ++i)
	{
		if (!std::isfinite(m_spline[i].x))
			continue;
		// Compacts in place. kept never passes i, so no key is overwritten before it has been
		// read.
		if (kept != i)
		{
			m_spline[kept] = m_spline[i];
			m_tangents[kept] = m_tangents[i];
		}
		++kept;
	}
	n = kept;
	m_spline.SetCount(n);
	m_tangents.SetCount(n);
	for (int i = 1; i < n; ++i)
	{
		// From 2048 on a step of 0.0001 is lost to rounding; one representable step still keeps the keys apart,
		// so no segment is left without width for the slopes to divide by.
		const float32 prev = m_spline[i - 1].x;
		const float32 floor = std::max(prev + 0.0001f, std::nextafter(prev, std::numeric_limits<float32>::infinity()));
		// Keys are pushed up, not sorted, so each one builds on the corrected key before it:
		// inputs 1, 1, 0.5 become 1, 1.0001, 1.0002.
		m_spline[i].x = std::max(m_spline[i].x, floor);
	}
}

void CPiecewiseCurve::ComputeSlopes()
{
	// Must come first: it makes both arrays equally long and every width positive, which the
	// divisions and indexing below rely on.
	NormalizePoints();
	const int n = m_spline.Count();
	const int last = n - 1;
	for (int i = 0; i < n; ++i)
	{
		PiecewiseCurvePoint_t& p = m_spline[i];
		// L and R are the segments to the left and right of the key. An end key has no segment on
		// one side, and its values there stay 0.
		float32 dxL = 0, dyL = 0, sL = 0, dxR = 0, dyR = 0, sR = 0;
		if (i > 0)
		{
			dxL = p.x - m_spline[i - 1].x;
			dyL = p.y - m_spline[i - 1].y;
			sL = dyL / dxL;
		}
		if (i < last)
		{
			dxR = m_spline[i + 1].x - p.x;
			dyR = m_spline[i + 1].y - p.y;
			sR = dyR / dxR;
		}
		// The spline slope joins the two neighbours directly, and an end key uses its one segment.
		// For keys (0,0), (1,2), (3,4) the middle key has sL = 2, sR = 1 and sC = 4/3.
		float32 sC = 0.0f;
		if (i > 0 && i < last)
			sC = (m_spline[i + 1].y - m_spline[i - 1].y) / (m_spline[i + 1].x - m_spline[i - 1].x);
		else if (i == 0 && i < last)
			sC = sR;
		else if (i == last && i > 0)
			sC = sL;

		const int32 in = m_tangents[i].m_nIncomingTangent;
		const int32 out = m_tangents[i].m_nOutgoingTangent;
		switch (in)
		{
		case CURVE_TANGENT_LINEAR: p.m_flSlopeIncoming = sL; break;
		case CURVE_TANGENT_SPLINE: p.m_flSlopeIncoming = sC; break;
		// A placeholder until the outgoing slope is known; if both sides mirror each other, it
		// leaves both at 0.
		case CURVE_TANGENT_MIRROR: p.m_flSlopeIncoming = 0.0f; break;
		case CURVE_TANGENT_SINE:
		{
			const float32 c = dyL > 0.0f ? -kSineShallow : -kSineSteep;
			// The constants apply to a segment of width 1, so dividing by the width turns them
			// into real slopes. The first key has no segment on this side and keeps the bare
			// constant.
			p.m_flSlopeIncoming = dxL == 0.0f ? c : c / dxL;
			break;
		}
		// The free mode lands here and keeps the slope that was loaded or set, as does a number
		// that names no mode.
		default: break;
		}
		switch (out)
		{
		case CURVE_TANGENT_LINEAR: p.m_flSlopeOutgoing = sR; break;
		case CURVE_TANGENT_SPLINE: p.m_flSlopeOutgoing = sC; break;
		// Copies the incoming slope worked out just above, so the incoming switch has to run
		// first.
		case CURVE_TANGENT_MIRROR: p.m_flSlopeOutgoing = p.m_flSlopeIncoming; break;
		case CURVE_TANGENT_SINE:
		{
			const float32 c = dyR > 0.0f ? kSineSteep : kSineShallow;
			p.m_flSlopeOutgoing = dxR == 0.0f ? c : c / dxR;
			break;
		}
		default: break;
		}
		// An incoming mirror is settled last, because it copies the finished outgoing slope.
		if (in == CURVE_TANGENT_MIRROR)
			p.m_flSlopeIncoming = p.m_flSlopeOutgoing;
	}
}

float32 CPiecewiseCurve::Evaluate(float32 x) const
{
	// With fewer than two keys there is no segment, and the input itself is returned within the
	// domain's y limits.
	float32 y = x;
	const int n = m_spline.Count();
	if (n >= 2)
	{
		// Searches for the key that ends the segment. Starting at 1 keeps k - 1 valid and stops
		// the unsigned hi from wrapping below zero.
		uint32 lo = 1, hi = uint32(n - 1), mid = 1;
		int k = -1;
		while (lo <= hi)
		{
			mid = (lo + hi) / 2;
			if (x > m_spline[int(mid)].x)
				lo = mid + 1;
			else if (x < m_spline[int(mid)].x)
				hi = mid - 1;
			else
			{
				k = int(mid);
				break;
			}
		}
		// Without an exact hit, the last key probed is either the segment's end or the one before
		// it. For keys at 0, 1, 3 and x = 2, the search stops at key 2, so the segment runs from 1
		// to 3.
		if (k < 0)
			k = (x < m_spline[int(mid)].x || int(mid) == n - 1) ? int(mid) : int(mid) + 1;

		const PiecewiseCurvePoint_t& p0 = m_spline[k - 1];
		const PiecewiseCurvePoint_t& p1 = m_spline[k];
		const float32 dx = p1.x - p0.x;
		const float32 dy = p1.y - p0.y;
		float32 t = dx == 0.0f ? x - p0.x : (x - p0.x) / dx;
		// Input outside the keys is held at the nearest end, so the curve goes on flat there.
		t = t < 0.0f ? 0.0f : std::min(t, 1.0f);
		const float32 m0 = p0.m_flSlopeOutgoing;
		const float32 m1 = p1.m_flSlopeIncoming;
		// Hermite cubic in nested form, with slopes multiplied by dx because t runs from 0 to 1.
		// It gives p0.y at t = 0 and p1.y at t = 1; from (0,0) to (2,4) with zero slopes, t = 0.5
		// gives 2.
		y = p0.y + t * (m0 * dx + t * (3.0f * dy - (2.0f * m0 + m1) * dx + t * ((m0 + m1) * dx - 2.0f * dy)));
	}
	// Steep slopes can carry the cubic past its keys, so the result is limited to the domain in y.
	// The upper limit is applied last and wins if the two cross.
	return std::min(std::max(y, m_vDomainMins.y), m_vDomainMaxs.y);
}
