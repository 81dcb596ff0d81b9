/*
 * Keeps a list of colour stops, reads and writes it as KV3, and blends between neighbouring stops.
 * Evaluate finds its stop by binary search, so the stops must be in ascending position;
 * LoadFromKV3 sorts them after reading, and other code that changes them has to keep that order.
 */
#include <mathlib/colorgradient.h>

#include <keyvalues3/keyvalues3.h>

#include <algorithm>

void CColorGradient::LoadFromKV3(const KeyValues3* source)
{
	KeyValues3* table = const_cast<KeyValues3*>(source);
	KeyValues3* stops = table && table->IsTable() ? table->FindMemberNoHint(KV3MemberName_t("m_Stops")) : nullptr;
	// A missing or mistyped list counts as empty, so loading it clears the stops already held.
	const int n = stops && stops->IsArray() ? stops->GetArrayElementCount() : 0;
	m_Stops.SetCount(n);
	for (int i = 0; i < n; ++i)
	{
		KeyValues3* e = stops->GetArrayElement(i);
		KeyValues3* pos = e->IsTable() ? e->FindMemberNoHint(KV3MemberName_t("m_flPosition")) : nullptr;
		KeyValues3* color = e->IsTable() ? e->FindMemberNoHint(KV3MemberName_t("m_Color")) : nullptr;
		const float32 p = pos ? float32(pos->GetDouble()) : 0.0f;
		// Clamped with a NaN check so a NaN position cannot break the sort's ordering.
		m_Stops[i].m_flPosition = p > 0.0f ? (p < 1.0f ? p : 1.0f) : 0.0f;
		m_Stops[i].m_Color = color ? color->GetColor() : Color(0, 0, 0, 255);
	}
	std::sort(m_Stops.begin(), m_Stops.end(),
		[](const ColorGradientStop_t& a, const ColorGradientStop_t& b) { return a.m_flPosition < b.m_flPosition; });
}

void CColorGradient::SaveToKV3(KeyValues3* table) const
{
	if (!table)
		return;
	// An existing table is kept, so members other than m_Stops survive the save.
	if (!table->IsTable())
		table->SetToEmptyTable();
	KeyValues3* stops = table->FindOrCreateMember(KV3MemberName_t("m_Stops"));
	stops->SetArrayElementCount(m_Stops.Count(), KV3_TYPE_TABLE);
	for (int i = 0; i < m_Stops.Count(); ++i)
	{
		KeyValues3* e = stops->GetArrayElement(i);
		e->SetToEmptyTable();
		e->SetMemberFloat(KV3MemberName_t("m_flPosition"), m_Stops[i].m_flPosition);
		e->SetMemberColor(KV3MemberName_t("m_Color"), m_Stops[i].m_Color);
	}
}

Color CColorGradient::GetStopColor(int index) const
{
	if (index < 0 || index >= m_Stops.Count())
		return Color(255, 255, 255, 255);
	return m_Stops[index].m_Color;
}

Color CColorGradient::Evaluate(float32 x) const
{
	const int n = m_Stops.Count();
	int lo = 0, hi = n - 1, i = -2;
	while (lo <= hi)
	{
		const int mid = (lo + hi) >> 1;
		if (x > m_Stops[mid].m_flPosition)
			lo = mid + 1;
		else if (x < m_Stops[mid].m_flPosition)
			hi = mid - 1;
		else
		{
			i = mid;
			break;
		}
	}
	// Without an exact hit, hi ends on the last stop below x, or at -1 before the first. For stops
	// at 0.2 and 0.6, x = 0.4 ends with hi = 0 and blends with t = 0.5.
	if (i == -2)
		i = hi;
	if (i < 0)
		return n > 0 ? m_Stops[0].m_Color : Color(255, 255, 255, 255);
	if (i == n - 1)
		return m_Stops[i].m_Color;
	const ColorGradientStop_t& a = m_Stops[i];
	const ColorGradientStop_t& b = m_Stops[i + 1];
	// Stops at nearly the same position form a hard edge; returning here avoids dividing by almost
	// zero.
	const float32 d = b.m_flPosition - a.m_flPosition;
	if (d < 0.00001f)
		return a.m_Color;
	// A position that is no number stopped the search as an exact hit; it takes that stop's colour, as a hit does,
	// since converting a NaN blend to a byte has no defined result.
	if (x != x)
		return a.m_Color;
	const float32 t = (x - a.m_flPosition) / d;
	// The difference is taken as int so that falling channels work, and the result is truncated:
	// 10 to 0 at t = 0.25 gives 7.
	auto blend = [t](uint8 ci, uint8 cj) { return uint8(int(float32(int(cj) - int(ci)) * t + float32(ci))); };
	return Color(blend(a.m_Color.r(), b.m_Color.r()), blend(a.m_Color.g(), b.m_Color.g()), blend(a.m_Color.b(), b.m_Color.b()),
		blend(a.m_Color.a(), b.m_Color.a()));
}
