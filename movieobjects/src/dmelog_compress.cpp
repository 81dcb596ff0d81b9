// Key compression within an error bound: every channel of every key becomes a signed 16-bit count of steps from
// the first key, so no key is dropped and each decodes to within one step of its value.
#include "dmelog_compress.h"
#include "dmelog_compressed.h"

#include <movieobjects/dmelog.h>

#include <datamodel/datamodel.h>
#include <plinth0/logging.h>
#include <plinth0/utlbinaryblock.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace
{
constexpr int MAX_RUN_KEYS = 255;
constexpr float PI_F = 3.1415927f;
constexpr float TWO_PI_F = 6.2831855f;
constexpr float RADIANS_PER_DEGREE = 0.017453292f;

// The deviation span every channel's step covers, so small motions keep a fine but bounded step.
constexpr float VECTOR_SPAN = 128.0f;
constexpr float ROTATION_SPAN = 0.39269909f;

void PutLE16(uint8* p, int16 v)
{
	const uint16 u = static_cast<uint16>(v);
	p[0] = static_cast<uint8>(u & 0xFF);
	p[1] = static_cast<uint8>(u >> 8);
}
void PutLE32(uint8* p, uint32 u)
{
	for (int i = 0; i < 4; ++i)
		p[i] = static_cast<uint8>(u >> (8 * i));
}
void PutFloat(uint8* p, float f)
{
	uint32 u;
	std::memcpy(&u, &f, 4);
	PutLE32(p, u);
}

} // namespace

// Held inside int16: a conversion of a quotient outside it would be undefined, and a NaN deviation (no part of the
// span) reads as the origin.
int16 QuantiseDeviation(float deviation, float step)
{
	const float q = std::trunc(deviation / step);
	if (!(q == q))
		return 0;
	if (q >= 32767.0f)
		return 32767;
	if (q <= -32768.0f)
		return -32768;
	return static_cast<int16>(q);
}

namespace
{

// An angle wrapped into [-pi, pi). Non-finite angles pass through: the bound turns an infinite one away.
float WrapAngle(float a)
{
	if (!std::isfinite(a))
		return a;
	if (std::fabs(a) > 1000.0f)
		a = std::remainder(a, TWO_PI_F); // far out, a subtraction of 2 pi may no longer change a
	while (a >= PI_F)
		a -= TWO_PI_F;
	while (a < -PI_F)
		a += TWO_PI_F;
	return a;
}

// Channels of one key: x, y, z of a vector; roll, pitch, yaw (radians, wrapped) of a rotation.
void Channels(const Vec3D<float>& v, float out[3])
{
	out[0] = v.x;
	out[1] = v.y;
	out[2] = v.z;
}
void Channels(const QuaternionStorage& q, float out[3])
{
	const QAngle angles = QuaternionToAngles(q);
	out[0] = WrapAngle(angles.z * RADIANS_PER_DEGREE);
	out[1] = WrapAngle(angles.x * RADIANS_PER_DEGREE);
	out[2] = WrapAngle(angles.y * RADIANS_PER_DEGREE);
	// A rotation with no finite angle cannot be stored within the bound: its angle counts as infinitely far, so the
	// bound turns the layer away with its warning.
	for (int c = 0; c < 3; ++c)
	{
		if (!std::isfinite(out[c]))
			out[c] = std::numeric_limits<float>::infinity();
	}
}

template <typename T>
bool CompressTyped(const T* pValues, int count, CUtlBinaryBlock& block, float maxStep, float span)
{
	if (count < 3 || !pValues)
		return false;
	std::vector<float> channels(static_cast<size_t>(count) * 3);
	for (int i = 0; i < count; ++i)
		Channels(pValues[i], &channels[static_cast<size_t>(i) * 3]);

	// One zero-filled scratch buffer that every encoding fits.
	std::vector<uint8> buffer(static_cast<size_t>(count) * 12 + 40, 0);
	std::vector<int16> quantised(static_cast<size_t>(count));
	int size = COMPRESSED_HEADER_SIZE;
	for (int c = 0; c < 3; ++c)
	{
		const float origin = channels[c];
		float lo = -span, hi = span;
		for (int i = 1; i < count; ++i)
		{
			const float d = channels[static_cast<size_t>(i) * 3 + c] - origin;
			if (d < lo)
				lo = d;
			if (d > hi)
				hi = d;
		}
		float step = -lo > hi ? -lo / 32768.0f : hi / 32767.0f;
		// Every key decodes from the first key's value: one that is no finite number would turn them all into it.
		if (!std::isfinite(origin))
			step = hi = std::numeric_limits<float>::infinity();
		if (!(step <= maxStep))
		{
			Warning("compression error would be too large %f [%f %f]\n", step, lo, hi);
			return false;
		}
		PutFloat(&buffer[4 * c], step);
		PutFloat(&buffer[12 + 4 * c], origin);
		if (c > 0)
			PutLE32(&buffer[24 + 4 * (c - 1)], static_cast<uint32>(size));
		quantised[0] = 0;
		for (int i = 1; i < count; ++i)
			quantised[i] = QuantiseDeviation(channels[static_cast<size_t>(i) * 3 + c] - origin, step);
		size += EncodeQuantisedRuns(quantised.data(), count, &buffer[size]);
	}
	block.Set(buffer.data(), size);
	return true;
}
} // namespace

int EncodeQuantisedRuns(const int16* pValues, int count, uint8* pOut)
{
	if (count <= 0)
		return 0;
	int runStart = 0; // byte offset of the open run's header
	int literals = 1, keys = 1;
	int size = 4;
	PutLE16(&pOut[2], pValues[0]);
	auto close = [&]() {
		pOut[runStart] = static_cast<uint8>(literals);
		pOut[runStart + 1] = static_cast<uint8>(keys);
	};
	auto open = [&](int16 v) {
		close();
		runStart = size;
		literals = keys = 1;
		PutLE16(&pOut[size + 2], v);
		size += 4;
	};
	auto append = [&](int16 v) {
		PutLE16(&pOut[size], v);
		size += 2;
		++literals;
		++keys;
	};
	for (int k = 1; k < count; ++k)
	{
		const int16 v = pValues[k];
		if (keys == MAX_RUN_KEYS)
			open(v);
		else if (v == pValues[k - 1])
		{
			if (keys != literals)
				++keys; // the run repeats its last literal already
			else if (k == count - 1 || pValues[k + 1] == v)
				++keys; // the run starts repeating
			else
				append(v);
		}
		else if (keys == literals)
			append(v);
		else
			open(v);
	}
	close();
	return size;
}

bool CompressValues(const Vec3D<float>* pValues, int count, CUtlBinaryBlock& block, float maxStep)
{
	return CompressTyped(pValues, count, block, maxStep, VECTOR_SPAN);
}
bool CompressValues(const QuaternionStorage* pValues, int count, CUtlBinaryBlock& block, float maxStep)
{
	return CompressTyped(pValues, count, block, maxStep, ROTATION_SPAN);
}

template <typename T>
void CDmeTypedLogLayer<T>::Compress()
{
	if (IsCompressed())
		return;
	g_pDataModel->PushUndo("CDmeTypedLogLayer::Compress", "CDmeTypedLogLayer::Compress", 256);
	CUtlBinaryBlock block;
	// A layer read from a file can hold fewer values than times: the block would give every time a key, and those
	// past the values would decode as the first key's value, so such a layer stays plain.
	if constexpr (std::is_same_v<T, Vec3D<float>> || std::is_same_v<T, QuaternionStorage>)
	{
		if (m_values.Count() >= m_times.Count())
			CompressValues(m_values.Base(), m_values.Count(), block, COMPRESSION_MAX_STEP);
	}
	if (block.Length() > 0)
	{
		m_compressed.Set(block);
		m_values.RemoveAll();
	}
	g_pDataModel->PopUndo();
}

#define DME_LOG_COMPRESS_INSTANTIATE(T) template void CDmeTypedLogLayer<T>::Compress();
DME_LOG_FOR_EACH_TYPE(DME_LOG_COMPRESS_INSTANTIATE)
#undef DME_LOG_COMPRESS_INSTANTIATE
