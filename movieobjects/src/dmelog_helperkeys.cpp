// Helper keys: the keys a flattening writes one tick apart at the edges of a merged layer, so the merged curve keeps
// each layer's value up to its edge and steps to the value beneath within one tick. Also the trace format of values.
#include "dmelog_flatten.h"

#include <mathlib/curveinterpolation.h>

#include <cstdio>
#include <string>

namespace
{
// Types whose values the traces do not spell out.
void Format(const uint8&, char* pOut, std::size_t size)
{
	snprintf(pOut, size, "GenericType");
}
void Format(const CUtlSymbolLarge&, char* pOut, std::size_t size)
{
	snprintf(pOut, size, "GenericType");
}
void Format(const VMatrix&, char* pOut, std::size_t size)
{
	snprintf(pOut, size, "GenericType");
}
void Format(const uint64&, char* pOut, std::size_t size)
{
	snprintf(pOut, size, "GenericType");
}

void Format(const int& v, char* pOut, std::size_t size)
{
	snprintf(pOut, size, "%d", v);
}
void Format(const float& v, char* pOut, std::size_t size)
{
	snprintf(pOut, size, "%f", static_cast<double>(v));
}
void Format(const Vec2D<float>& v, char* pOut, std::size_t size)
{
	snprintf(pOut, size, "%f,%f", static_cast<double>(v.x), static_cast<double>(v.y));
}
void Format(const Vec3D<float>& v, char* pOut, std::size_t size)
{
	snprintf(pOut, size, "[%f %f %f]", static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z));
}
void Format(const Vec4D<float>& v, char* pOut, std::size_t size)
{
	snprintf(pOut, size, "%f,%f,%f,%f", static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z),
		static_cast<double>(v.w));
}
// The four channels as one little-endian word: alpha in the top digits, red in the bottom ones.
void Format(const Color& v, char* pOut, std::size_t size)
{
	snprintf(pOut, size, "%08x", v.GetRawColor());
}
void Format(const DmeTime_t& v, char* pOut, std::size_t size)
{
	snprintf(pOut, size, "%d", v.GetTenthsOfMS());
}
void Format(const QAngle& v, char* pOut, std::size_t size)
{
	snprintf(pOut, size, "[%f %f %f]", static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z));
}
void Format(const QuaternionStorage& v, char* pOut, std::size_t size)
{
	snprintf(pOut, size, "[%f %f %f %f]", static_cast<double>(v.x), static_cast<double>(v.y),
		static_cast<double>(v.z), static_cast<double>(v.w));
}
void Format(const bool& v, char* pOut, std::size_t size)
{
	snprintf(pOut, size, "%s", v ? "true" : "false");
}
} // namespace

template <typename T>
void FormatLogTraceValue(const T& value, char* pOut, std::size_t size)
{
	Format(value, pOut, size);
}

template <typename T>
void CDmeTypedLogLayer<T>::AddHelperKey(CDmeTypedLog<T>* pLog, DmeTime_t time, const T& value, const char* pLabel)
{
	const CDmeCurveInfo* pCurveInfo = pLog ? pLog->GetCurveInfo() : nullptr;
	const int curveType = pCurveInfo ? pCurveInfo->GetDefaultCurveType() : 0;
	if (pLabel)
	{
		char text[256];
		FormatLogTraceValue(value, text, sizeof(text));
		std::string curveText;
		if (pCurveInfo)
			CurveTypesToString(curveText, curveType, false);
		Msg("Adding %s helper key at %d value %s%s%s%s\n", pLabel, time.GetTenthsOfMS(), text,
			pCurveInfo ? " [curvetype " : "", curveText.c_str(), pCurveInfo ? "]" : "");
	}
	// No redundancy test: the key the caller asks for is the one that lands, as the layer's last key.
	SetKey(time, value, curveType, false);
}

#define INSTANTIATE(T)                                                                                                 \
	template void CDmeTypedLogLayer<T>::AddHelperKey(CDmeTypedLog<T>*, DmeTime_t, const T&, const char*);             \
	template void FormatLogTraceValue<T>(const T&, char*, std::size_t);
DME_LOG_FOR_EACH_TYPE(INSTANTIATE)
#undef INSTANTIATE
