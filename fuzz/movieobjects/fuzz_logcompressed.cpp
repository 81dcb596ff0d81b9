// Bytes as the compressed key block of a layer: the first two bytes give the key count (up to 1023), the rest is the
// block. Vector3 and quaternion layers read every key in place, play at times across and beyond the keys, test for
// a single value and decompress; the decompressed values must equal the keys read in place. A float layer with the
// same block reads placeholders. The bytes are also read as one bare run stream.
#include "../dmx/dmxfuzzmodel.h"
#include "../../movieobjects/src/dmelog_compressed.h"

#include <movieobjects/dmelog.h>

#include <datamodel/dmarrayattributeop.h>

#include <cstring>
#include <vector>

namespace
{
// Float for float, bit for bit, except that any NaN equals any NaN: a block whose step and origin are both NaN
// gives a NaN whose payload depends on the order the compiler picks for the addition.
template <typename T>
bool SameKey(const T& a, const T& b)
{
	static_assert(sizeof(T) % sizeof(float) == 0);
	for (size_t i = 0; i < sizeof(T) / sizeof(float); ++i)
	{
		float x, y;
		std::memcpy(&x, reinterpret_cast<const char*>(&a) + i * sizeof(float), sizeof(float));
		std::memcpy(&y, reinterpret_cast<const char*>(&b) + i * sizeof(float), sizeof(float));
		if (std::memcmp(&x, &y, sizeof(float)) != 0 && !(x != x && y != y))
			return false;
	}
	return true;
}

template <typename T>
void Exercise(int keyCount, const CUtlBinaryBlock& block)
{
	CDmeTypedLog<T>* pLog = g_pDataModel->GetElement<CDmeTypedLog<T>>(
		g_pDataModel->CreateElement(DmeLogTypeInfo<T>::LOG_TYPE, DmeLogTypeInfo<T>::LOG_NAME));
	CDmeTypedLogLayer<T>* pLayer = pLog ? pLog->GetTypedLayer(0) : nullptr;
	if (!pLayer)
		__builtin_trap();
	std::vector<DmeTime_t> times;
	for (int i = 0; i < keyCount; ++i)
		times.push_back(DmeTime_t(10 * i));
	CDmArrayAttributeOp<DmeTime_t>(pLayer->FindAttribute("times")).CopyArray(times.data(), keyCount);
	pLayer->FindAttribute("compressed")->SetValue(block);

	std::vector<T> inPlace;
	for (int i = 0; i < keyCount; ++i)
		inPlace.push_back(pLayer->GetKeyValueAt(i));
	for (int t = -20; t < 10 * keyCount + 20; t += 7)
		pLog->GetValue(DmeTime_t(t));
	for (int i = 1; i + 1 < keyCount; ++i)
		pLayer->GetValueSkippingKey(i);
	pLayer->HasSingleValue();

	pLayer->Decompress();
	// An empty block is no compressed form: the layer was plain (and empty) all along.
	const int expected = block.Length() > 0 ? keyCount : 0;
	if (pLayer->IsCompressed() || pLayer->Values().Count() != expected)
		__builtin_trap();
	for (int i = 0; i < expected; ++i)
	{
		if (!SameKey(pLayer->Values()[i], inPlace[i]))
			__builtin_trap();
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 2 || size > (1 << 16))
		return 0;
	CFuzzDataModel model;
	const int keyCount = (data[0] | (data[1] << 8)) & 0x3FF;
	const CUtlBinaryBlock block(data + 2, static_cast<int>(size - 2));
	Exercise<Vec3D<float>>(keyCount, block);
	Exercise<QuaternionStorage>(keyCount, block);
	Exercise<float>(keyCount, block);

	const uint8* pStream = data + 2;
	const uint8* pEnd = data + size;
	for (int i = 0; i < keyCount; ++i)
	{
		float value, next;
		ReadCompressedChannelPair(i, pStream, pEnd, 1.0f, &value, &next);
		ReadQuantisedChannelValue(pStream, pEnd, i);
	}
	return 0;
}
