// The key tools of log layers on fuzzed layers and arguments. The first byte picks the mode:
// - even: a layer of a fuzzed value type from fuzzed times and values, optionally with a fuzzed compressed block and
//   a curve info, goes through one fuzzed operation (copies, resampling, range samples and interpolation, moved
//   range edges, respacing, key time repair, compression) with fuzzed arguments. Afterwards a plain layer keeps
//   one value per time and the curve types are none or one per key.
// - odd: Vector3 or quaternion values through Compress and Decompress: either the layer stays plain with the
//   warning, or every decoded channel lies within one step of its value.
#include "../dmx/dmxfuzzmodel.h"
#include "../../movieobjects/src/dmelog_blend.h"
#include "../../movieobjects/src/dmelog_compressed.h"

#include <movieobjects/dmelog.h>

#include <datamodel/dmarrayattributeop.h>
#include <mathlib/quaternion.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Takes fixed-size values off the front of the input; zeros once it runs out.
class Reader
{
public:
	Reader(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}
	template <typename V>
	V Take()
	{
		V v{};
		const size_t k = sizeof(V) < m_n ? sizeof(V) : m_n;
		std::memcpy(&v, m_p, k);
		m_p += k;
		m_n -= k;
		return v;
	}
	// A tick count near the keys most of the time, anywhere now and then.
	DmeTime_t Time()
	{
		const int32 raw = Take<int32>();
		return DmeTime_t((raw & 0x10000) ? raw : (raw % 4000));
	}
	size_t Left() const { return m_n; }
	const uint8_t* Data() const { return m_p; }

private:
	const uint8_t* m_p;
	size_t m_n;
};

template <typename T>
CDmeTypedLog<T>* NewLog()
{
	return g_pDataModel->GetElement<CDmeTypedLog<T>>(
		g_pDataModel->CreateElement(DmeLogTypeInfo<T>::LOG_TYPE, DmeLogTypeInfo<T>::LOG_NAME));
}

template <typename T>
void Fill(Reader& in, CDmeTypedLogLayer<T>* pLayer, int count)
{
	CUtlVector<DmeTime_t> times;
	CUtlVector<T> values;
	int32 t = in.Take<int16>();
	for (int i = 0; i < count; ++i)
	{
		t += in.Take<uint8>() % 64; // ascending, with ties
		times.AddToTail(DmeTime_t(t));
		uint8 raw[sizeof(T)] = {};
		for (size_t b = 0; b < sizeof(T); ++b)
			raw[b] = in.Take<uint8>();
		T v{};
		if constexpr (std::is_same_v<T, bool>)
			v = raw[0] & 1;
		else if constexpr (std::is_same_v<T, CUtlSymbolLarge>)
			v = CUtlSymbolLarge();
		else
			std::memcpy(static_cast<void*>(&v), raw, sizeof(T));
		values.AddToTail(v);
	}
	CDmArrayAttributeOp<DmeTime_t>(pLayer->FindAttribute("times")).CopyArray(times.Base(), count);
	CDmArrayAttributeOp<T>(pLayer->FindAttribute("values")).CopyArray(values.Base(), count);
}

void CheckShape(const CDmeLogLayer* pLayer)
{
	if (!pLayer->IsCompressed())
	{
		if (pLayer->FindAttribute("values")->GetArrayCount() != pLayer->GetKeyCount())
			__builtin_trap();
	}
	const int curves = pLayer->CurveTypes().Count();
	if (curves != 0 && curves != pLayer->GetKeyCount())
		__builtin_trap();
}

template <typename T>
void Operate(Reader& in)
{
	CDmeTypedLog<T>* pLog = NewLog<T>();
	CDmeTypedLogLayer<T>* pLayer = pLog->GetTypedLayer(0);
	const uint8 flags = in.Take<uint8>();
	Fill(in, pLayer, in.Take<uint8>() % 24);
	if (flags & 1)
		pLog->GetOrCreateCurveInfo();
	if (flags & 2)
	{
		const int length = in.Take<uint8>();
		if (static_cast<size_t>(length) <= in.Left())
		{
			pLayer->FindAttribute("compressed")->SetValue(CUtlBinaryBlock(in.Data(), length));
			in.Take<uint8>(); // move on a little; the rest of the block bytes also feed the arguments
		}
	}
	CDmeTypedLogLayer<T>* pOther = static_cast<CDmeTypedLogLayer<T>*>(pLog->AddNewLayer(true));
	if (!pOther)
		__builtin_trap();
	Fill(in, pOther, in.Take<uint8>() % 16);
	pLog->ResetLayerCurveTypes();
	CDmeTypedLogLayer<T>* pInput = (flags & 4) ? pLayer : pOther;

	const DmeTime_t a = in.Time(), b = in.Time(), c = in.Time(), d = in.Time();
	const int mask = in.Take<uint8>() & 15;
	LogTimeSelection selection;
	{
		// Near the keys: blends resample the selection at its interval, so its span bounds the work.
		DmeTime_t sorted[4] = {a, b, c, d};
		for (DmeTime_t& t : sorted)
			t = DmeTime_t(t.GetTenthsOfMS() % 40000);
		std::sort(sorted, sorted + 4, [](DmeTime_t x, DmeTime_t y) { return x < y; });
		for (int i = 0; i < 4; ++i)
			selection.SelectionTimes[i] = sorted[i];
		if (flags & 32)
			selection.SelectionTimes[0] = DMETIME_MINTIME;
		if (flags & 64)
			selection.SelectionTimes[3] = DMETIME_MAXTIME;
		selection.FalloffInCurveType = in.Take<uint8>() % 20;
		selection.FalloffOutCurveType = in.Take<uint8>() % 20;
		// An open falloff resampled at a fine interval asks for billions of sample times (a cost, not a fault).
		const bool open = (flags & 96) != 0;
		selection.ResampleInterval = DmeTime_t(open ? 0 : in.Take<int8>() * 8);
		selection.Amount = in.Take<int8>() / 32.0f;
		selection.ComponentMask = mask;
	}
	const int first = in.Take<int8>(), last = in.Take<int8>();
	switch (in.Take<uint8>() % 19)
	{
	case 0: pLayer->CopyReversedLayer(pInput, a); break;
	case 1: pLayer->CopyPartialLayer(pInput, a, b, flags & 8); break;
	// Sampling ranges stay small: the key count grows with the range over the step.
	case 2:
		pLayer->ResampleFromLayer(pInput, DmeTime_t(in.Take<int16>()), DmeTime_t(in.Take<int16>()), flags & 8,
			DmeTime_t(in.Take<int8>() * 16 + 8));
		break;
	case 3:
	{
		int first = 0, last = 0;
		const double interval = (in.Take<int8>() + 1) * 0.01;
		const DmeTime_t start((flags & 32) ? DMETIME_MINTIME : DmeTime_t(in.Take<int16>()));
		const DmeTime_t end((flags & 64) ? DMETIME_MAXTIME : DmeTime_t(in.Take<int16>()));
		pLayer->ResampleAtInterval(interval, in.Take<int8>() * 0.01, flags & 8, start, end, &first, &last);
		break;
	}
	case 4: pLog->ResampleAtFrameRate(TickFrameRate_t{uint16(in.Take<uint8>() % 61), uint16(in.Take<uint16>() % 10001)}); break;
	case 5:
	{
		CUtlVector<DmeTime_t> times;
		CUtlVector<T> values;
		pLayer->GetSamplesInTimeRange(a, b, times, values, flags & 8);
		if (times.Count() != values.Count())
			__builtin_trap();
		TypedAttributeValue holder(AT_STRING_ARRAY);
		pLayer->GetSamplesInTimeRangeUntyped(a, b, times, &holder, flags & 16);
		break;
	}
	case 6: pLayer->InterpolateKeysInTimeRange(a, b, mask, flags & 8, flags & 16); break;
	case 7: pLayer->CopyKeysMovingRangeEdges(pInput, a, b, c, d, mask); break;
	case 8:
	{
		LogTimeSelection s;
		DmeTime_t sorted[4] = {a, b, c, d};
		std::sort(sorted, sorted + 4, [](DmeTime_t x, DmeTime_t y) { return x < y; });
		for (int i = 0; i < 4; ++i)
			s.SelectionTimes[i] = (flags & (16 << (i & 1))) && (i == 0 || i == 3) ? (i == 0 ? DMETIME_MINTIME : DMETIME_MAXTIME) : sorted[i];
		float strength;
		std::memcpy(&strength, &c, sizeof(float));
		pLayer->RespaceKeysByValueChange(&s, (flags & 64) ? strength : mask / 8.0f, nullptr);
		break;
	}
	case 9: pLayer->MakeKeyTimesUnique(in.Take<int8>(), in.Take<int8>()); break;
	case 10:
		pLayer->Compress();
		pLayer->Decompress();
		break;
	// The blends, smoothing and component tools of the key-tool set.
	case 11: pLog->BlendTopLayerWithLayer(selection, in.Take<uint8>() % 3); break;
	case 12:
	{
		CDmeLogLayer* pOutput = pLog->CreateDetachedLayer();
		pLog->BlendLayersUsingTimeSelection(selection, pLayer, pOther, pOutput);
		if (pOutput)
			g_pDataModel->DestroyElement(pOutput->GetHandle());
		break;
	}
	case 13: pLayer->SmoothKeys(first, last, in.Take<uint8>() % 40, (flags & 128) ? selection.SelectionTimes : nullptr,
			selection.Amount, mask); break;
	case 14:
	{
		CUtlVector<DmeTime_t> sampleTimes;
		TypedAttributeValue sampleValues(DmeLogTypeInfo<T>::ARRAY_TYPE);
		pOther->GetSamplesInTimeRangeUntyped(DMETIME_MINTIME, DMETIME_MAXTIME, sampleTimes, &sampleValues, false);
		if (flags & 128)
			sampleValues.As<CUtlVector<T>>().RemoveMultiple(0, sampleValues.As<CUtlVector<T>>().Count() / 2);
		pLayer->BlendValuesUsingTimeSelection(selection.SelectionTimes, sampleTimes, sampleValues, selection.Amount, mask);
		break;
	}
	case 15: pLog->GetComponent(a, in.Take<int8>()); pLayer->GetComponent(b, in.Take<int8>()); break;
	case 16: RestoreUnmaskedComponents(pLayer, pInput, mask); break;
	case 17:
	{
		CUtlVector<DmeTime_t> times;
		for (int i = 0; i < pLayer->GetKeyCount(); ++i)
			times.AddToTail(pLayer->GetKeyTime(i));
		AddResampleTimes(times, in.Take<uint8>() % (times.Count() + 1), DmeTime_t(in.Take<int16>()),
			DmeTime_t(in.Take<int16>()), DmeTime_t(in.Take<int8>()));
		break;
	}
	default:
	{
		pLayer->SplineToTimesUsingTimeSelection(first, last, pOther->Times().Get(), selection.SelectionTimes,
			selection.Amount, mask);
		// The curve is sampled about twice per step over the whole selection: an open one (MIN to MAX) at a step of
		// a few ticks asks for billions of samples (a cost, not a fault), so open selections take coarse steps.
		const int step = in.Take<int8>() * ((flags & 96) != 0 ? 131072 : 1);
		pLayer->BezierSmoothUsingTimeSelection(first, last, DmeTime_t(step), selection.SelectionTimes, selection.Amount,
			mask);
		break;
	}
	}
	CheckShape(pLayer);
	CheckShape(pOther);
}

// Compress and decompress fuzzed values: plain with the warning, or each channel within a step of its value.
template <typename T>
void RoundTrip(Reader& in)
{
	CDmeTypedLog<T>* pLog = NewLog<T>();
	CDmeTypedLogLayer<T>* pLayer = pLog->GetTypedLayer(0);
	const int count = in.Take<uint8>() % 64;
	std::vector<DmeTime_t> times;
	std::vector<T> values;
	for (int i = 0; i < count; ++i)
	{
		times.push_back(DmeTime_t(10 * i));
		T v;
		if constexpr (std::is_same_v<T, QuaternionStorage>)
		{
			v = AnglesToQuaternion(QAngle(in.Take<int16>() * 0.01f, in.Take<int16>() * 0.01f, in.Take<int16>() * 0.01f));
			if (in.Take<uint8>() == 0xFF)
				v.x = in.Take<float>(); // now and then a raw component, NaN and infinity included
		}
		else
			v = Vector(in.Take<float>(), in.Take<float>(), in.Take<float>());
		values.push_back(v);
	}
	CDmArrayAttributeOp<DmeTime_t>(pLayer->FindAttribute("times")).CopyArray(times.data(), count);
	CDmArrayAttributeOp<T>(pLayer->FindAttribute("values")).CopyArray(values.data(), count);
	pLayer->Compress();
	if (!pLayer->IsCompressed())
	{
		if (pLayer->Values().Count() != count)
			__builtin_trap();
		return;
	}
	const CCompressedKeyBlockReader reader(pLayer->CompressedBlock());
	if constexpr (std::is_same_v<T, Vector>)
	{
		for (int i = 0; i < count; ++i)
		{
			const Vector decoded = pLayer->GetKeyValueAt(i);
			for (int ch = 0; ch < 3; ++ch)
			{
				const float d = values[i][ch] - values[0][ch];
				if (std::isfinite(d) && std::fabs(d) < 3000.0f && !(std::fabs(decoded[ch] - values[i][ch]) <= reader.StepSize(ch) * 1.01f + std::fabs(values[i][ch]) * 1e-6f))
					__builtin_trap();
			}
		}
	}
	else
	{
		// Channels are the roll, pitch and yaw in radians, wrapped into [-pi, pi).
		for (int i = 0; i < count; ++i)
		{
			const QAngle angles = QuaternionToAngles(values[i]);
			float channels[3] = {angles.z * 0.017453292f, angles.x * 0.017453292f, angles.y * 0.017453292f};
			for (int ch = 0; ch < 3; ++ch)
			{
				float a = channels[ch];
				if (!std::isfinite(a))
					continue;
				while (a >= 3.1415927f)
					a -= 6.2831855f;
				while (a < -3.1415927f)
					a += 6.2831855f;
				if (!(std::fabs(reader.ReadChannel(ch, i) - a) <= reader.StepSize(ch) * 1.01f + 1e-5f))
					__builtin_trap();
			}
		}
	}
	pLayer->Decompress();
	if (pLayer->IsCompressed() || pLayer->Values().Count() != count)
		__builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 2 || size > 4096)
		return 0;
	CFuzzDataModel model;
	Reader in(data + 2, size - 2);
	if (data[0] & 1)
	{
		if (data[1] & 1)
			RoundTrip<QuaternionStorage>(in);
		else
			RoundTrip<Vector>(in);
		return 0;
	}
	switch (data[1] % 14)
	{
	case 0: Operate<uint8>(in); break;
	case 1: Operate<int>(in); break;
	case 2: Operate<float>(in); break;
	case 3: Operate<Vec2D<float>>(in); break;
	case 4: Operate<Vec3D<float>>(in); break;
	case 5: Operate<Vec4D<float>>(in); break;
	case 6: Operate<CUtlSymbolLarge>(in); break;
	case 7: Operate<Color>(in); break;
	case 8: Operate<DmeTime_t>(in); break;
	case 9: Operate<QAngle>(in); break;
	case 10: Operate<QuaternionStorage>(in); break;
	case 11: Operate<VMatrix>(in); break;
	case 12: Operate<uint64>(in); break;
	default: Operate<bool>(in); break;
	}
	return 0;
}
